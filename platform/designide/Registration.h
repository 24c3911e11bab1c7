#pragma once
// The design-time registry: the component palette, the property editors and the component
// editors, and the look-ups that make the editors for a selection.
//
// A registration belongs to the module whose Register made it (see Packages.h): the one of
// the TRegistrationModuleScope of the calling thread, 0 (the program) outside any. Unloading a
// package takes its registrations away with UnRegisterModule.
#include "platform/designide/ComponentEditors.h"
#include "platform/designide/PropertyEditors.h"
#include "platform/os/Library.h"

#include <vector>

namespace vcl {

struct TPalettePage {
  String Name;
  std::vector<TComponentClass> Classes;
};

// Puts the classes on the palette page of that name after those it holds; a new page goes
// after the existing ones. A class already on the palette keeps its first place. Each class
// not yet in the class registry is registered there too (and leaves it with the
// registration). EInvalidOperation, before anything is registered, when a class cannot be
// created.
void RegisterComponents(const String& page, const std::vector<TComponentClass>& classes);
// The pages in the order they were made, each with its classes in registration order.
std::vector<TPalettePage> GetPalette();

// Registers editorClass for the properties of type propertyType (a class type: that class and
// its descendants; a type without its identifiers or class: every type of the kind), limited to
// instances of componentClass and its descendants unless it is nil, and to properties of that
// name (ASCII case ignored) unless it is empty. A nil editorClass hides the properties it
// applies to. EInvalidOperation when the editor class cannot be created.
void RegisterPropertyEditor(const TPropertyType& propertyType, TClass componentClass,
                            const String& propertyName, TPropertyEditorClass editorClass);
// Registers editorClass for componentClass and its descendants. EInvalidOperation when the
// editor class cannot be created.
void RegisterComponentEditor(TComponentClass componentClass, TComponentEditorClass editorClass);

// The editor class of the property prop of instances of componentClass. Of the registrations
// that apply, the most specific wins: one for the property's name over one without; then the
// one whose component class is nearest to componentClass (none counts least); then the one
// whose type is nearest to the property's type (a kind alone counts least); then the later.
// Without a registration, the platform's editor of the property's kind (for a component's
// Name, TComponentNameProperty). Nil: the property has
// no editor (hidden by a registration, or of an unknown kind).
TPropertyEditorClass GetPropertyEditorClass(TClass componentClass, const TPropInfo& prop);
// The class registered for the nearest ancestor of componentClass (the later for one class);
// TComponentEditor when there is none.
TComponentEditorClass GetComponentEditorClass(TComponentClass componentClass);

// Hands proc an editor for each published property that every selected object has, in the
// first object's property order: properties without setter only when they hold objects, and
// with several objects only properties of the same type, with the same editor class, whose
// editor has paMultiSelect. Nothing for an empty selection.
void GetComponentProperties(const TDesignerSelections& selections, TDesigner* designer,
                            const TGetPropProc& proc);
// The editor that GetComponentProperties gives for the property of that name; nil when it
// gives none.
Owned<TPropertyEditor> GetPropertyEditor(const TDesignerSelections& selections, TDesigner* designer,
                                         const String& propertyName);
// An editor of the class GetComponentEditorClass gives for the component's class.
Owned<TComponentEditor> GetComponentEditor(TComponent* component, TDesigner* designer);

// While it exists, the registrations the calling thread makes belong to module.
class TRegistrationModuleScope {
public:
  explicit TRegistrationModuleScope(HMODULE module);
  ~TRegistrationModuleScope();
  TRegistrationModuleScope(const TRegistrationModuleScope&) = delete;
  TRegistrationModuleScope& operator=(const TRegistrationModuleScope&) = delete;

private:
  HMODULE FPrevious;
};

// The module the calling thread's registrations belong to.
HMODULE RegistrationModule();
// Removes every registration of the module: its palette entries (and pages left empty), the
// classes its palette entries put into the class registry, its property and component editors.
void UnRegisterModule(HMODULE module);

} // namespace vcl
