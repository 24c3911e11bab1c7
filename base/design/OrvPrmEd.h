#pragma once
// Unit OrvPrmEd: the editor of a query's parameter list in the object inspector, and the
// dialog it shows, which works on the dataset's live list. The parts both parameter dialogs
// share are here too.
#include "base/OrvBasDS.h"
#include "platform/designide/PropertyEditors.h"
#include "platform/forms/Forms.h"
#include "platform/forms/StdCtrls.h"

#include <functional>

namespace orv {

// The controls and handlers the query and the stored-procedure dialogs share. Each dialog reads
// its own form resource; this class has none.
class TOrvaneCustomParamsDlg : public vcl::TForm {
  VCL_CLASS(TOrvaneCustomParamsDlg, vcl::TForm)

  // Published handlers.
  virtual void lbParamNamesClick(vcl::TObject* Sender);
  void edParamNameChange(vcl::TObject* Sender);
  void cbDataTypeChange(vcl::TObject* Sender);
  void edParamValueEnter(vcl::TObject* Sender);
  void edParamValueExit(vcl::TObject* Sender);
  void cbNullClick(vcl::TObject* Sender);
  void btnNewClick(vcl::TObject* Sender);
  void btnDeleteClick(vcl::TObject* Sender);
  void btnHelpClick(vcl::TObject* Sender);

  TOrvaneParams* OrvaneParams() const { return FParams; }

protected:
  explicit TOrvaneCustomParamsDlg(vcl::TComponent* AOwner) : vcl::TForm(AOwner) {}
  void Loaded() override;

  // Fills cbDataType with the identifiers of the data kinds, so that an item's index is its
  // kind.
  void FillDataTypes();
  // One line per position of the list: the alias of the parameter at it.
  void ShowParamList();
  // Selects the first line and shows its parameter.
  void SelectFirst();
  // Shows the check mark without cbNullClick changing the parameter.
  void SetNull(bool Value);
  virtual void CheckControlsEnabled(TOrvaneParam* Param);
  // The parameter of the selected line, nil when none is selected.
  TOrvaneParam* SelectedParam() const;
  // On OK, a value typed but not yet taken (the dialog closed by Enter in the value edit,
  // which keeps the focus there) is taken first.
  void ApplyPendingValue();

  vcl::TGroupBox* gbParams = nullptr;
  vcl::TLabel* lblParamNames = nullptr;
  vcl::TListBox* lbParamNames = nullptr;
  vcl::TLabel* lblParamName = nullptr;
  vcl::TEdit* edParamName = nullptr;
  vcl::TLabel* lblDataType = nullptr;
  vcl::TComboBox* cbDataType = nullptr;
  vcl::TLabel* lblParamValue = nullptr;
  vcl::TEdit* edParamValue = nullptr;
  vcl::TButton* btnNew = nullptr;
  vcl::TButton* btnDelete = nullptr;
  vcl::TButton* btnOK = nullptr;
  vcl::TButton* btnCancel = nullptr;
  vcl::TButton* btnHelp = nullptr;
  vcl::TCheckBox* cbNull = nullptr;
  TOrvaneParams* FParams = nullptr;
  vcl::Variant FOldValue;
};

// The query dialog: every change reaches the live list at once; a close other than OK puts the
// copy saved by SetParams back.
class TOrvaneParamsDlg : public TOrvaneCustomParamsDlg {
  VCL_CLASS(TOrvaneParamsDlg, TOrvaneCustomParamsDlg)

  static TOrvaneParamsDlg* Create(vcl::TComponent* AOwner) {
    return vcl::Construct(new TOrvaneParamsDlg(AOwner));
  }

  // Published handlers.
  void FormCreate(vcl::TObject* Sender);
  void FormDestroy(vcl::TObject* Sender);
  void FormClose(vcl::TObject* Sender, vcl::TCloseAction& Action);
  void btnResetClick(vcl::TObject* Sender);

  void SetParams(TOrvaneParams* Value);

protected:
  explicit TOrvaneParamsDlg(vcl::TComponent* AOwner) : TOrvaneCustomParamsDlg(AOwner) {}
  ~TOrvaneParamsDlg() override;
  void Loaded() override;

  vcl::TButton* btnReset = nullptr;
  TOrvaneParams* FOrigParams = nullptr;
};

// Edits a dataset's Params in the query dialog; the designer hears of it after OK.
class TOrvaneParamsProperty : public vcl::TClassProperty {
  VCL_CLASS(TOrvaneParamsProperty, vcl::TClassProperty)

  static TOrvaneParamsProperty* Create(vcl::TDesigner* Designer, vcl::Integer PropCount) {
    return vcl::Construct(new TOrvaneParamsProperty(Designer, PropCount));
  }
  void Edit() override;
  // paDialog alone.
  vcl::TPropertyAttributes GetAttributes() override;

protected:
  using inherited::inherited;
};

// Rebuilds a dataset's parameter list from its SQL text (the dialog's Reset button).
using TOrvaneParamsResetProc = std::function<void(vcl::TComponent* Dataset)>;

// Registers TOrvaneParamsProperty for the "Params" properties (of type TOrvaneParams) of
// DatasetClass and its descendants, and how Reset rebuilds the list of such a dataset. The
// unit's Register names the query dataset class.
void RegisterParamsEditor(vcl::TClass DatasetClass, TOrvaneParamsResetProc Reset);
// The Reset procedure registered for the class of Dataset or its nearest ancestor; empty when
// there is none (Reset then does nothing).
TOrvaneParamsResetProc FindParamsReset(vcl::TComponent* Dataset);

namespace OrvPrmEd {
// The unit's registration, called when the package is installed: the query editor for the
// Params of TOrvaneCustomDataset and its descendants, whose Reset is ResetParamsList.
void Register();
} // namespace OrvPrmEd

} // namespace orv
