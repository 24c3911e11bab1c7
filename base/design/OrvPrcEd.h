#pragma once
// Unit OrvPrcEd: the editor of a stored procedure's parameter list in the object inspector, and
// the dialog it shows, which works on a copy that reaches the procedure only on OK.
#include "base/design/OrvPrmEd.h"

namespace orv {

// The stored-procedure dialog: the query dialog's controls without Reset, and the role of the
// parameter. A named procedure's parameters come from the server: they can be edited, but not
// added or deleted.
class TOrvaneProcParamsDlg : public TOrvaneCustomParamsDlg {
  VCL_CLASS(TOrvaneProcParamsDlg, TOrvaneCustomParamsDlg)

  static TOrvaneProcParamsDlg* Create(vcl::TComponent* AOwner) {
    return vcl::Construct(new TOrvaneProcParamsDlg(AOwner));
  }

  // Published handlers.
  void FormCreate(vcl::TObject* Sender);
  void FormClose(vcl::TObject* Sender, vcl::TCloseAction& Action);
  void lbParamNamesClick(vcl::TObject* Sender) override;
  void cbParamTypeChange(vcl::TObject* Sender);

  void SetParams(TOrvaneParams* Value);
  const vcl::String& StoredProcName() const { return FStoredProcName; }
  void SetStoredProcName(const vcl::String& Value) { FStoredProcName = Value; }

protected:
  explicit TOrvaneProcParamsDlg(vcl::TComponent* AOwner) : TOrvaneCustomParamsDlg(AOwner) {}
  void Loaded() override;
  void CheckControlsEnabled(TOrvaneParam* Param) override;

  vcl::TLabel* lblParamType = nullptr;
  vcl::TComboBox* cbParamType = nullptr;
  vcl::String FStoredProcName;
};

// Edits a stored procedure's Params in the stored-procedure dialog, on a copy that the procedure
// takes on OK; the designer hears of it then.
class TOrvaneProcParamsProperty : public vcl::TClassProperty {
  VCL_CLASS(TOrvaneProcParamsProperty, vcl::TClassProperty)

  static TOrvaneProcParamsProperty* Create(vcl::TDesigner* Designer, vcl::Integer PropCount) {
    return vcl::Construct(new TOrvaneProcParamsProperty(Designer, PropCount));
  }
  void Edit() override;
  // paDialog alone.
  vcl::TPropertyAttributes GetAttributes() override;

protected:
  using inherited::inherited;
};

// What the editor asks of a stored procedure: its parameters copied into a list (those it has,
// or those the server describes), its procedure name, and taking a list as its own (with the
// procedure's checks and preparation).
struct TOrvaneStoredProcAccess {
  std::function<void(vcl::TComponent* StoredProc, TOrvaneParams* Into)> CopyParams;
  std::function<vcl::String(vcl::TComponent* StoredProc)> StoredProcName;
  std::function<void(vcl::TComponent* StoredProc, TOrvaneParams* Value)> SetParamsList;
};

// Registers TOrvaneProcParamsProperty for the "Params" properties (of type TOrvaneParams) of
// StoredProcClass and its descendants, with the way it reaches such a procedure. The unit's
// Register names the stored-procedure dataset class.
void RegisterProcParamsEditor(vcl::TClass StoredProcClass, TOrvaneStoredProcAccess Access);
// The access registered for the class of StoredProc or its nearest ancestor; EPropertyError
// "Invalid property value" when there is none.
TOrvaneStoredProcAccess FindStoredProcAccess(vcl::TComponent* StoredProc);

namespace OrvPrcEd {
// The unit's registration, called when the package is installed: the stored-procedure editor
// for the Params of TOrvaneCustomStoredProc and its descendants.
void Register();
} // namespace OrvPrcEd

} // namespace orv
