#include "platform/designide/Registration.h"

#include "platform/rtl/Format.h"

#include <algorithm>
#include <mutex>
#include <tuple>

namespace vcl {

namespace {

struct TPaletteEntry {
  String Page;
  TComponentClass Class;
  HMODULE Module;
};

struct TPropertyEditorEntry {
  TPropertyType Type;
  TClass ComponentClass;
  String PropertyName;
  TPropertyEditorClass Editor;
  HMODULE Module;
};

struct TComponentEditorEntry {
  TComponentClass ComponentClass;
  TComponentEditorClass Editor;
  HMODULE Module;
};

struct TRegisteredClass {
  TClass Class;
  HMODULE Module;
};

// Entries are kept in registration order; the palette's page order is the order in which the
// pages' first entries were made.
struct TDesignRegistry {
  std::mutex Lock;
  std::vector<TPaletteEntry> Palette;
  std::vector<TPropertyEditorEntry> PropertyEditors;
  std::vector<TComponentEditorEntry> ComponentEditors;
  std::vector<TRegisteredClass> Classes;
};

TDesignRegistry& Registry() {
  static TDesignRegistry registry;
  return registry;
}

thread_local HMODULE CurrentModule = 0;

void CheckCanCreate(TClass cls) {
  if (!cls->CanCreate())
    throw EInvalidOperation(Format(u"Cannot create an instance of %s", {cls->ClassName()}));
}

// The number of ancestors: the more, the more specific a class is.
Integer Depth(TClass cls) {
  Integer depth = 0;
  for (TClass c = cls->ClassParent(); c; c = c->ClassParent())
    ++depth;
  return depth;
}

bool TypeApplies(const TPropertyType& registered, const TPropInfo& prop) {
  if (registered.Kind != prop.Kind)
    return false;
  if (registered.ClassType)
    return prop.PropClass && prop.PropClass->InheritsFrom(registered.ClassType);
  return !registered.EnumType || registered.EnumType == prop.EnumType;
}

Integer TypeSpecificity(const TPropertyType& type) {
  if (type.ClassType)
    return 1 + Depth(type.ClassType);
  return type.EnumType ? 1 : 0;
}

Integer ClassSpecificity(TClass cls) {
  return cls ? 1 + Depth(cls) : 0;
}

TPropertyEditorClass DefaultEditorClass(TClass componentClass, const TPropInfo& prop) {
  switch (prop.Kind) {
  case tkInteger:
  case tkInt64:
    return TIntegerProperty::StaticClass();
  case tkEnumeration:
    return TEnumProperty::StaticClass();
  case tkSet:
    return TSetProperty::StaticClass();
  case tkFloat:
    return TFloatProperty::StaticClass();
  case tkString:
    if (SameText(prop.Name, u"Name") && componentClass->InheritsFrom(TComponent::StaticClass()))
      return TComponentNameProperty::StaticClass();
    return TStringProperty::StaticClass();
  case tkClass:
    if (prop.PropClass && prop.PropClass->InheritsFrom(TComponent::StaticClass()))
      return TComponentProperty::StaticClass();
    return TClassProperty::StaticClass();
  default:
    return nullptr;
  }
}

// The editor for the property over the selection, or nil when the selection does not share
// it or its editor does not edit several objects at once.
Owned<TPropertyEditor> MakeEditor(const TDesignerSelections& selections, TDesigner* designer,
                                  const TPropInfo& prop) {
  if (!prop.Set && prop.Kind != tkClass)
    return nullptr;
  TPropertyEditorClass editorClass = GetPropertyEditorClass(selections[0]->ClassType(), prop);
  if (!editorClass)
    return nullptr;
  std::vector<const TPropInfo*> entries{&prop};
  for (size_t i = 1; i < selections.size(); ++i) {
    const TPropInfo* other = FindPropInfo(selections[i]->ClassType(), prop.Name);
    if (!other || (!other->Set && other->Kind != tkClass) ||
        PropertyTypeOf(*other) != PropertyTypeOf(prop) ||
        GetPropertyEditorClass(selections[i]->ClassType(), *other) != editorClass)
      return nullptr;
    entries.push_back(other);
  }
  const auto count = static_cast<Integer>(entries.size());
  Owned<TPropertyEditor> editor(editorClass->Create(designer, count));
  for (Integer i = 0; i < count; ++i)
    editor->SetPropEntry(i, selections[static_cast<size_t>(i)], entries[static_cast<size_t>(i)]);
  if (count > 1 && !editor->GetAttributes().Contains(paMultiSelect))
    return nullptr;
  return editor;
}

} // namespace

void RegisterComponents(const String& page, const std::vector<TComponentClass>& classes) {
  for (TComponentClass cls : classes) {
    CheckCanCreate(cls);
    // Another class of the name: the class registry raises its error.
    if (TClass existing = GetClass(cls->ClassName()); existing && existing != cls)
      RegisterClass(cls);
  }
  TDesignRegistry& r = Registry();
  std::lock_guard guard(r.Lock);
  for (TComponentClass cls : classes) {
    if (std::any_of(r.Palette.begin(), r.Palette.end(),
                    [&](const TPaletteEntry& e) { return e.Class == cls; }))
      continue;
    if (!GetClass(cls->ClassName())) {
      RegisterClass(cls);
      r.Classes.push_back({cls, CurrentModule});
    }
    r.Palette.push_back({page, cls, CurrentModule});
  }
}

std::vector<TPalettePage> GetPalette() {
  TDesignRegistry& r = Registry();
  std::lock_guard guard(r.Lock);
  std::vector<TPalettePage> pages;
  for (const TPaletteEntry& entry : r.Palette) {
    auto page = std::find_if(pages.begin(), pages.end(),
                             [&](const TPalettePage& p) { return p.Name == entry.Page; });
    if (page == pages.end())
      page = pages.insert(pages.end(), TPalettePage{entry.Page, {}});
    page->Classes.push_back(entry.Class);
  }
  return pages;
}

void RegisterPropertyEditor(const TPropertyType& propertyType, TClass componentClass,
                            const String& propertyName, TPropertyEditorClass editorClass) {
  if (editorClass)
    CheckCanCreate(editorClass);
  TDesignRegistry& r = Registry();
  std::lock_guard guard(r.Lock);
  r.PropertyEditors.push_back(
      {propertyType, componentClass, propertyName, editorClass, CurrentModule});
}

void RegisterComponentEditor(TComponentClass componentClass, TComponentEditorClass editorClass) {
  CheckCanCreate(editorClass);
  TDesignRegistry& r = Registry();
  std::lock_guard guard(r.Lock);
  r.ComponentEditors.push_back({componentClass, editorClass, CurrentModule});
}

TPropertyEditorClass GetPropertyEditorClass(TClass componentClass, const TPropInfo& prop) {
  TDesignRegistry& r = Registry();
  std::lock_guard guard(r.Lock);
  const TPropertyEditorEntry* best = nullptr;
  std::tuple<bool, Integer, Integer> bestRank;
  for (const TPropertyEditorEntry& entry : r.PropertyEditors) {
    if (!TypeApplies(entry.Type, prop) ||
        (entry.ComponentClass && !componentClass->InheritsFrom(entry.ComponentClass)) ||
        (!entry.PropertyName.empty() && !SameText(entry.PropertyName, prop.Name)))
      continue;
    // Equal ranks: the later entry wins.
    std::tuple rank{!entry.PropertyName.empty(), ClassSpecificity(entry.ComponentClass),
                    TypeSpecificity(entry.Type)};
    if (!best || rank >= bestRank) {
      best = &entry;
      bestRank = rank;
    }
  }
  return best ? best->Editor : DefaultEditorClass(componentClass, prop);
}

TComponentEditorClass GetComponentEditorClass(TComponentClass componentClass) {
  TDesignRegistry& r = Registry();
  std::lock_guard guard(r.Lock);
  TComponentEditorClass best = TComponentEditor::StaticClass();
  Integer bestRank = -1;
  for (const TComponentEditorEntry& entry : r.ComponentEditors)
    if (componentClass->InheritsFrom(entry.ComponentClass) &&
        ClassSpecificity(entry.ComponentClass) >= bestRank) {
      best = entry.Editor;
      bestRank = ClassSpecificity(entry.ComponentClass);
    }
  return best;
}

void GetComponentProperties(const TDesignerSelections& selections, TDesigner* designer,
                            const TGetPropProc& proc) {
  if (selections.empty())
    return;
  for (const TPropInfo* prop : GetPropList(selections[0]->ClassType()))
    if (Owned<TPropertyEditor> editor = MakeEditor(selections, designer, *prop))
      proc(std::move(editor));
}

Owned<TPropertyEditor> GetPropertyEditor(const TDesignerSelections& selections, TDesigner* designer,
                                         const String& propertyName) {
  if (selections.empty())
    return nullptr;
  const TPropInfo* prop = FindPropInfo(selections[0]->ClassType(), propertyName);
  return prop ? MakeEditor(selections, designer, *prop) : nullptr;
}

Owned<TComponentEditor> GetComponentEditor(TComponent* component, TDesigner* designer) {
  return Owned<TComponentEditor>(
      GetComponentEditorClass(component->ClassType())->Create(component, designer));
}

TRegistrationModuleScope::TRegistrationModuleScope(HMODULE module) : FPrevious(CurrentModule) {
  CurrentModule = module;
}

TRegistrationModuleScope::~TRegistrationModuleScope() {
  CurrentModule = FPrevious;
}

HMODULE RegistrationModule() {
  return CurrentModule;
}

void UnRegisterModule(HMODULE module) {
  TDesignRegistry& r = Registry();
  std::lock_guard guard(r.Lock);
  auto ofModule = [&](const auto& entry) { return entry.Module == module; };
  std::erase_if(r.Palette, ofModule);
  std::erase_if(r.PropertyEditors, ofModule);
  std::erase_if(r.ComponentEditors, ofModule);
  for (const TRegisteredClass& registered : r.Classes)
    if (registered.Module == module && GetClass(registered.Class->ClassName()) == registered.Class)
      UnRegisterClass(registered.Class);
  std::erase_if(r.Classes, ofModule);
}

} // namespace vcl
