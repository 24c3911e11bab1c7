#pragma once
// Component editors: the designer's double click on a component and the verbs of its context
// menu. Editor classes are class objects that make an editor for a component and its designer;
// a descendant declares its own Create (see EditorMetaClass.h):
//
//   static TLoginEditor* Create(vcl::TComponent* component, vcl::TDesigner* designer) {
//     return vcl::Construct(new TLoginEditor(component, designer));
//   }
#include "platform/classes/Component.h"
#include "platform/designide/Designer.h"
#include "platform/designide/EditorMetaClass.h"

namespace vcl {

class TComponentEditor;

// The class object of a component-editor class: makes an editor for a component and its
// designer.
using TComponentEditorMetaClass = TEditorMetaClass<TComponentEditor, TComponent*, TDesigner*>;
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

} // namespace vcl
