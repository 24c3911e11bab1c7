#pragma once
// Unit OrvProps: the property editors that choose a database file, a client-library file and a
// folder through a dialog, and the component editor whose one verb shows the about box. The
// drivers register them for their own classes.
#include "platform/designide/ComponentEditors.h"
#include "platform/designide/PropertyEditors.h"

namespace orv {

// A database file chosen in a file-open dialog; the value becomes its full path.
class TOrvaneDBFileProperty : public vcl::TStringProperty {
  VCL_CLASS(TOrvaneDBFileProperty, vcl::TStringProperty)

  static TOrvaneDBFileProperty* Create(vcl::TDesigner* Designer, vcl::Integer PropCount) {
    return vcl::Construct(new TOrvaneDBFileProperty(Designer, PropCount));
  }
  void Edit() override;
  // paDialog, paRevertable.
  vcl::TPropertyAttributes GetAttributes() override;

protected:
  using inherited::inherited;
};

// A client-library file chosen in a file-open dialog; the value becomes its name alone.
class TOrvaneLibFileProperty : public vcl::TStringProperty {
  VCL_CLASS(TOrvaneLibFileProperty, vcl::TStringProperty)

  static TOrvaneLibFileProperty* Create(vcl::TDesigner* Designer, vcl::Integer PropCount) {
    return vcl::Construct(new TOrvaneLibFileProperty(Designer, PropCount));
  }
  void Edit() override;
  // paDialog, paRevertable.
  vcl::TPropertyAttributes GetAttributes() override;

protected:
  using inherited::inherited;
};

// A folder chosen in the folder dialog.
class TOrvanePathProperty : public vcl::TStringProperty {
  VCL_CLASS(TOrvanePathProperty, vcl::TStringProperty)

  static TOrvanePathProperty* Create(vcl::TDesigner* Designer, vcl::Integer PropCount) {
    return vcl::Construct(new TOrvanePathProperty(Designer, PropCount));
  }
  void Edit() override;
  // paDialog, paRevertable.
  vcl::TPropertyAttributes GetAttributes() override;

protected:
  using inherited::inherited;
};

// One verb, "Abo&ut Orvane 1.98l...", which runs Edit; a driver's descendant supplies Edit.
class TOrvaneAboutComponentEditor : public vcl::TComponentEditor {
  VCL_CLASS(TOrvaneAboutComponentEditor, vcl::TComponentEditor)

  static TOrvaneAboutComponentEditor* Create(vcl::TComponent* AComponent,
                                             vcl::TDesigner* ADesigner) {
    return vcl::Construct(new TOrvaneAboutComponentEditor(AComponent, ADesigner));
  }
  void ExecuteVerb(vcl::Integer Index) override;
  vcl::String GetVerb(vcl::Integer Index) override;
  vcl::Integer GetVerbCount() override;

protected:
  using inherited::inherited;
};

} // namespace orv
