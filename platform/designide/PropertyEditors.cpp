/*
 * Turns property values into text and back for one property of one or several selected objects. An
 * editor is made with a fixed number of entries, and SetPropEntry must fill each before values are
 * read, because reads dereference the entry's PropInfo. The first entry's PropInfo stands for the
 * property as a whole, and AllEqual tells whether the entries agree. Writes run through SetValues,
 * which stores into the entries in order and then notifies the designer once.
 */
#include "platform/designide/PropertyEditors.h"

#include "platform/designide/Registration.h"
#include "platform/rtl/Convert.h"
#include "platform/rtl/Format.h"

#include <algorithm>

namespace vcl {

void InvalidPropertyValue() {
  throw EPropertyError(u"Invalid property value");
}

namespace {

// The value must already hold exactly a V: nothing is converted between ordinal, float, text and
// object, so an editor used on the wrong kind of property raises.
template <class V>
V ValueOfKind(const TPropValue& value, const TPropInfo& prop) {
  if (auto v = std::get_if<V>(&value))
    return *v;
  throw EPropertyError(Format(u"Property \"%s\" holds a value of another kind", {prop.Name}));
}

} // namespace

TPropertyEditorClass TPropertyEditor::StaticClass() {
  static const auto meta = TPropertyEditorMetaClass::For<TPropertyEditor>(u"TPropertyEditor");
  return &meta;
}

TPropertyEditor::TPropertyEditor(TDesigner* designer, Integer propCount)
    : FDesigner(designer), FPropList(static_cast<size_t>(std::max(propCount, 0))) {}

// The base compares nothing, so several entries count as different; descendants that can compare
// answer with ValuesEqual.
bool TPropertyEditor::AllEqual() {
  return PropCount() == 1;
}

// Steps to the value after the current one and wraps at the end: with False and True listed,
// "True" is last, so "False" is set. A current text that is not in the list also gives the first
// value.
void TPropertyEditor::Edit() {
  if (!GetAttributes().Contains(paValueList))
    return;
  std::vector<String> values;
  GetValues([&](const String& value) { values.push_back(value); });
  if (values.empty())
    return;
  const String current = GetValue();
  auto found = std::find_if(values.begin(), values.end(),
                            [&](const String& value) { return SameText(value, current); });
  SetValue(found == values.end() || found + 1 == values.end() ? values.front() : *(found + 1));
}

TPropertyAttributes TPropertyEditor::GetAttributes() {
  return {paMultiSelect, paRevertable};
}

String TPropertyEditor::GetName() {
  const TPropInfo* prop = GetPropInfo();
  return prop ? prop->Name : String();
}

void TPropertyEditor::GetProperties(const TGetPropProc&) {}

String TPropertyEditor::GetValue() {
  return u"(unknown)";
}

void TPropertyEditor::GetValues(const TGetStrProc&) {}

void TPropertyEditor::SetValue(const String&) {}

// The first entry's Default decides whether anything is written. An entry whose own property has
// none gets its present value back, since SetValues stores into each entry.
void TPropertyEditor::Revert() {
  const TPropInfo* first = GetPropInfo();
  if (!first || !first->Default)
    return;
  SetValues([&](Integer index) {
    const TPropInfo& prop = *Entry(index).PropInfo;
    return prop.Default ? *prop.Default : GetPropValueAt(index);
  });
}

const TPropertyEditor::TInstProp& TPropertyEditor::Entry(Integer index) const {
  if (index < 0 || index >= PropCount())
    throw EListError(Format(u"List index out of bounds (%d)", {index}));
  return FPropList[static_cast<size_t>(index)];
}

TPersistent* TPropertyEditor::GetComponent(Integer index) const {
  return Entry(index).Instance;
}

const TPropInfo* TPropertyEditor::GetPropInfo() const {
  return FPropList.empty() ? nullptr : FPropList.front().PropInfo;
}

TPropertyType TPropertyEditor::GetPropType() const {
  const TPropInfo* prop = GetPropInfo();
  return prop ? PropertyTypeOf(*prop) : TPropertyType();
}

void TPropertyEditor::SetPropEntry(Integer index, TPersistent* instance,
                                   const TPropInfo* propInfo) {
  Entry(index); // EListError outside the entries
  FPropList[static_cast<size_t>(index)] = {instance, propInfo};
}

TPropValue TPropertyEditor::GetPropValueAt(Integer index) const {
  const TInstProp& entry = Entry(index);
  return vcl::GetPropValue(entry.Instance, *entry.PropInfo);
}

// Comparing with the first entry is enough, as all must match it; with one entry or none the
// answer is true.
bool TPropertyEditor::ValuesEqual() const {
  for (Integer i = 1; i < PropCount(); ++i)
    if (GetPropValueAt(i) != GetPropValueAt(0))
      return false;
  return true;
}

Int64 TPropertyEditor::GetOrdValueAt(Integer index) const {
  return ValueOfKind<Int64>(GetPropValueAt(index), *Entry(index).PropInfo);
}

double TPropertyEditor::GetFloatValueAt(Integer index) const {
  return ValueOfKind<double>(GetPropValueAt(index), *Entry(index).PropInfo);
}

String TPropertyEditor::GetStrValueAt(Integer index) const {
  return ValueOfKind<String>(GetPropValueAt(index), *Entry(index).PropInfo);
}

TObject* TPropertyEditor::GetObjectValueAt(Integer index) const {
  return ValueOfKind<TObject*>(GetPropValueAt(index), *Entry(index).PropInfo);
}

// valueFor is asked just before each store, so it can derive the value from that entry's current
// one. Stores made before a failure are not undone: if index 1 of three fails, changed is 1, so
// the designer is notified before the exception goes on. A failure at index 0 notifies nobody.
void TPropertyEditor::SetValues(const std::function<TPropValue(Integer index)>& valueFor) {
  Integer changed = 0;
  try {
    for (; changed < PropCount(); ++changed) {
      const TInstProp& entry = FPropList[static_cast<size_t>(changed)];
      vcl::SetPropValue(entry.Instance, *entry.PropInfo, valueFor(changed));
    }
  } catch (...) {
    if (changed > 0)
      Modified();
    throw;
  }
  Modified();
}

void TPropertyEditor::SetOrdValue(Int64 value) {
  SetValues([&](Integer) { return TPropValue(value); });
}

void TPropertyEditor::SetFloatValue(double value) {
  SetValues([&](Integer) { return TPropValue(value); });
}

void TPropertyEditor::SetStrValue(const String& value) {
  SetValues([&](Integer) { return TPropValue(value); });
}

void TPropertyEditor::SetObjectValue(TObject* value) {
  SetValues([&](Integer) { return TPropValue(value); });
}

// An editor made by CreateInstance has no designer.
void TPropertyEditor::Modified() {
  if (FDesigner)
    FDesigner->Modified();
}

VCL_IMPLEMENT_CLASS(TOrdinalProperty)

bool TOrdinalProperty::AllEqual() {
  return ValuesEqual();
}

VCL_IMPLEMENT_CLASS(TIntegerProperty)

String TIntegerProperty::GetValue() {
  return IntToStr(GetOrdValue());
}

void TIntegerProperty::SetValue(const String& value) {
  SetOrdValue(StrToInt64(value));
}

VCL_IMPLEMENT_CLASS(TEnumProperty)

TPropertyAttributes TEnumProperty::GetAttributes() {
  return {paMultiSelect, paValueList, paSortList, paRevertable};
}

String TEnumProperty::GetValue() {
  const Int64 value = GetOrdValue();
  String name = GetEnumName(*GetPropInfo()->EnumType, value);
  // An ordinal without a name is shown as its number instead of as blank text.
  return name.empty() ? IntToStr(value) : name;
}

void TEnumProperty::GetValues(const TGetStrProc& proc) {
  for (const String& name : GetPropInfo()->EnumType->Names)
    proc(name);
}

void TEnumProperty::SetValue(const String& value) {
  const Integer ordinal = GetEnumValue(*GetPropInfo()->EnumType, value);
  if (ordinal < 0)
    InvalidPropertyValue();
  SetOrdValue(ordinal);
}

VCL_IMPLEMENT_CLASS(TSetProperty)

TPropertyAttributes TSetProperty::GetAttributes() {
  return {paMultiSelect, paSubProperties, paReadOnly, paRevertable};
}

// Hands out one editor per set element, each over the same objects and the same set property as
// this one. The limit of 64 is the width of the ordinal that holds the set. The entries are filled
// first because proc takes over the editor.
void TSetProperty::GetProperties(const TGetPropProc& proc) {
  const auto& names = GetPropInfo()->EnumType->Names;
  for (Integer element = 0; element < static_cast<Integer>(names.size()) && element < 64;
       ++element) {
    Owned<TPropertyEditor> editor(TSetElementProperty::Create(Designer(), PropCount(), element));
    for (Integer i = 0; i < PropCount(); ++i)
      editor->SetPropEntry(i, GetComponent(i), GetPropInfo());
    proc(std::move(editor));
  }
}

// Element n is bit n: with names A, B and C, the value 5 (binary 101) gives "[A,C]" and 0 gives
// "[]".
String TSetProperty::GetValue() {
  const auto bits = static_cast<UInt64>(GetOrdValue());
  const auto& names = GetPropInfo()->EnumType->Names;
  String text = u"[";
  for (size_t element = 0; element < names.size() && element < 64; ++element)
    if ((bits >> element) & 1u) {
      if (text.size() > 1)
        text += u",";
      text += names[element];
    }
  return text + u"]";
}

VCL_IMPLEMENT_CLASS(TSetElementProperty)

bool TSetElementProperty::HasElement(Integer index) const {
  return (static_cast<UInt64>(GetOrdValueAt(index)) >> FElement) & 1u;
}

// Compares this element's bit alone, so objects whose sets differ elsewhere still count as equal.
bool TSetElementProperty::AllEqual() {
  for (Integer i = 1; i < PropCount(); ++i)
    if (HasElement(i) != HasElement(0))
      return false;
  return true;
}

TPropertyAttributes TSetElementProperty::GetAttributes() {
  // paRevertable is left out: the entries describe the whole set, so Revert would restore every
  // element's default, not just this one's.
  return {paMultiSelect, paValueList, paSortList};
}

String TSetElementProperty::GetName() {
  return GetEnumName(*GetPropInfo()->EnumType, FElement);
}

String TSetElementProperty::GetValue() {
  return GetEnumName(BooleanInfo(), HasElement(0));
}

void TSetElementProperty::GetValues(const TGetStrProc& proc) {
  for (const String& name : BooleanInfo().Names)
    proc(name);
}

void TSetElementProperty::SetValue(const String& value) {
  const Integer include = GetEnumValue(BooleanInfo(), value);
  if (include < 0)
    InvalidPropertyValue();
  const UInt64 bit = UInt64(1) << FElement;
  // Each entry's own bits are read and one is changed, so the other elements survive even where
  // the objects differ. With FElement 1, including turns 5 (101) into 7 (111) and excluding turns
  // 7 back into 5.
  SetValues([&](Integer index) {
    const auto bits = static_cast<UInt64>(GetOrdValueAt(index));
    return TPropValue(static_cast<Int64>(include ? bits | bit : bits & ~bit));
  });
}

VCL_IMPLEMENT_CLASS(TFloatProperty)

bool TFloatProperty::AllEqual() {
  return ValuesEqual();
}

String TFloatProperty::GetValue() {
  return FloatToStr(GetFloatValue());
}

void TFloatProperty::SetValue(const String& value) {
  SetFloatValue(StrToFloat(value));
}

VCL_IMPLEMENT_CLASS(TStringProperty)

bool TStringProperty::AllEqual() {
  return ValuesEqual();
}

String TStringProperty::GetValue() {
  return GetStrValue();
}

void TStringProperty::SetValue(const String& value) {
  SetStrValue(value);
}

VCL_IMPLEMENT_CLASS(TComponentNameProperty)

TPropertyAttributes TComponentNameProperty::GetAttributes() {
  // Without paMultiSelect, because one text would go to each selected component, while components
  // of one owner need distinct names.
  return {};
}

VCL_IMPLEMENT_CLASS(TClassProperty)

TPropertyAttributes TClassProperty::GetAttributes() {
  return {paMultiSelect, paSubProperties, paReadOnly};
}

// Offers the properties of the objects that the entries hold. A single entry with nil or with an
// object that is no TPersistent means no sub-properties at all, so objects always matches the
// entries one to one.
void TClassProperty::GetProperties(const TGetPropProc& proc) {
  TDesignerSelections objects;
  for (Integer i = 0; i < PropCount(); ++i) {
    auto object = dynamic_cast<TPersistent*>(GetObjectValueAt(i));
    if (!object)
      return;
    objects.push_back(object);
  }
  GetComponentProperties(objects, Designer(), proc);
}

String TClassProperty::GetValue() {
  // Names the property's declared class, so nil or an object of a descendant class gives the same
  // text.
  return u"(" + GetPropInfo()->PropClass->ClassName() + u")";
}

VCL_IMPLEMENT_CLASS(TComponentProperty)

bool TComponentProperty::AllEqual() {
  return ValuesEqual();
}

TPropertyAttributes TComponentProperty::GetAttributes() {
  return {paMultiSelect, paValueList, paSortList, paRevertable, paReference};
}

String TComponentProperty::GetValue() {
  auto component = dynamic_cast<TComponent*>(GetObjectValue());
  if (!component)
    return String();
  return Designer() ? Designer()->GetComponentName(component) : component->Name();
}

void TComponentProperty::GetValues(const TGetStrProc& proc) {
  if (Designer())
    Designer()->GetComponentNames(GetPropInfo()->PropClass, proc);
}

// Empty text clears the reference. Other text is looked up through the designer, so without one it
// is refused. The class check matters because SetObjectValue takes any TObject.
void TComponentProperty::SetValue(const String& value) {
  if (value.empty()) {
    SetObjectValue(nullptr);
    return;
  }
  TComponent* component = Designer() ? Designer()->GetComponent(value) : nullptr;
  if (!component || !component->InheritsFrom(GetPropInfo()->PropClass))
    InvalidPropertyValue();
  SetObjectValue(component);
}

} // namespace vcl
