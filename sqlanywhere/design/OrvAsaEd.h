#pragma once
// Unit OrvAsaEd: the driver's design-time editors (the session's about box, the login
// component's login verb, the value list of a stored procedure's name) and their registration.
#include "base/design/OrvProps.h"

namespace orv {

// The session's double click and about verb: the about box for SQL Anywhere.
class TAsaAboutComponentEditor : public TOrvaneAboutComponentEditor {
  VCL_CLASS(TAsaAboutComponentEditor, TOrvaneAboutComponentEditor)

  static TAsaAboutComponentEditor* Create(vcl::TComponent* AComponent, vcl::TDesigner* ADesigner) {
    return vcl::Construct(new TAsaAboutComponentEditor(AComponent, ADesigner));
  }
  // Shows the about box modally with "Sybase SQL Anywhere" as the supported database.
  void Edit() override;

protected:
  using inherited::inherited;
};

// One verb, "&Login...", which runs Edit: the login component's Execute.
class TAsaLoginComponentEditor : public vcl::TComponentEditor {
  VCL_CLASS(TAsaLoginComponentEditor, vcl::TComponentEditor)

  static TAsaLoginComponentEditor* Create(vcl::TComponent* AComponent, vcl::TDesigner* ADesigner) {
    return vcl::Construct(new TAsaLoginComponentEditor(AComponent, ADesigner));
  }
  // Runs the login of a TAsaLogin, then tells the designer the form changed; a failed login
  // passes its exception on and the designer hears nothing.
  void Edit() override;
  void ExecuteVerb(vcl::Integer Index) override;
  vcl::String GetVerb(vcl::Integer Index) override;
  vcl::Integer GetVerbCount() override;

protected:
  using inherited::inherited;
};

// A stored procedure's name, chosen from the procedures of every owner on the server of the
// first selected procedure's session, as "owner.name".
class TAsaStoredProcNameProperty : public vcl::TStringProperty {
  VCL_CLASS(TAsaStoredProcNameProperty, vcl::TStringProperty)

  static TAsaStoredProcNameProperty* Create(vcl::TDesigner* Designer, vcl::Integer PropCount) {
    return vcl::Construct(new TAsaStoredProcNameProperty(Designer, PropCount));
  }
  // paValueList, paSortList, paMultiSelect.
  vcl::TPropertyAttributes GetAttributes() override;
  // Sorted by owner, then name. ORV_ERR_SESS_NIL without a session; a failed connect or
  // query passes its exception on.
  void GetValues(const vcl::TGetStrProc& Proc) override;

protected:
  using inherited::inherited;
};

namespace OrvAsaEd {
// The unit's registration: the session's file, library and folder editors and its about
// editor, the login editor and the stored procedure's name editor.
void Register();
} // namespace OrvAsaEd

} // namespace orv
