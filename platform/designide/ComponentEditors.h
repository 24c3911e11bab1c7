#pragma once
// Component editors: the designer's double click on a component and the verbs of its context
// menu. Editor classes are class objects that make an editor for a component and its designer;
// a descendant declares its own Create, as property editors do (see PropertyEditors.h):
//
//   static TLoginEditor* Create(vcl::TComponent* component, vcl::TDesigner* designer) {
//     return vcl::Construct(new TLoginEditor(component, designer));
//   }
#include "platform/classes/Component.h"
#include "platform/designide/Designer.h"

#include <concepts>

namespace vcl {

class TComponentEditor;

class TComponentEditorMetaClass : public TMetaClass {
public:
  using TComponentEditorFactory = TComponentEditor* (*)(TComponent* component, TDesigner* designer);

  TComponentEditorMetaClass(String name, TClass parent, TComponentEditorFactory factory,
                            std::vector<TPropInfo> properties = {});

  bool CanCreate() const override { return FFactory != nullptr; }
  // EInvalidOperation when the class has no factory.
  TComponentEditor* Create(TComponent* component, TDesigner* designer) const;
  // An editor without component and designer.
  TObject* CreateInstance() const override;

  template <class T>
  static TComponentEditorMetaClass For(String name, std::vector<TPropInfo> properties = {});

private:
  TComponentEditorFactory FFactory;
};

using TComponentEditorClass = const TComponentEditorMetaClass*;

class TComponentEditor : public TObject {
public:
  using inherited = TObject;
  static TComponentEditorClass StaticClass();
  TComponentEditorClass ClassType() const override { return StaticClass(); }

  static TComponentEditor* Create(TComponent* component, TDesigner* designer) {
    return Construct(new TComponentEditor(component, designer));
  }

  // The double click. The base runs the first verb when there is one.
  virtual void Edit();
  // Runs the verb of that index; the base has none.
  virtual void ExecuteVerb(Integer index);
  // The menu text of the verb of that index; the base: empty.
  virtual String GetVerb(Integer index);
  // The number of verbs; the base: 0.
  virtual Integer GetVerbCount();

  // The component being edited.
  TComponent* Component() const { return FComponent; }
  TDesigner* Designer() const { return FDesigner; }

protected:
  TComponentEditor(TComponent* component, TDesigner* designer)
      : FComponent(component), FDesigner(designer) {}

private:
  TComponent* FComponent;
  TDesigner* FDesigner;
};

template <class T>
TComponentEditorMetaClass TComponentEditorMetaClass::For(String name,
                                                         std::vector<TPropInfo> properties) {
  TComponentEditorFactory factory = nullptr;
  if constexpr (requires(TComponent * component, TDesigner * designer) {
                  { T::Create(component, designer) } -> std::same_as<T*>;
                })
    factory = [](TComponent* component, TDesigner* designer) -> TComponentEditor* {
      return T::Create(component, designer);
    };
  return TComponentEditorMetaClass(std::move(name), T::inherited::StaticClass(), factory,
                                   std::move(properties));
}

} // namespace vcl
