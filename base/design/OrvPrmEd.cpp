/*
 * Holds the handlers both parameter dialogs share, and the query dialog with its property editor.
 * The selected line of the list box is the link between screen and data: its index picks the
 * parameter that the handlers read and change, and lbParamNamesClick refreshes the other controls
 * from it. Handlers write straight into FParams, so the query dialog saves a copy in SetParams and
 * restores it unless the user chose OK. Reset procedures are kept in a locked registry by class
 * and looked up when the button is pressed.
 */
#include "base/design/OrvPrmEd.h"

#include "platform/designide/Registration.h"
#include "platform/rtl/Format.h"

#include <mutex>
#include <vector>

using namespace vcl;

namespace orv {

namespace {

constexpr Integer MaxParams = 255;
constexpr const char16_t* HelpKeyword = u"Params_Property";

struct ResetRegistry {
  std::mutex lock;
  std::vector<std::pair<TClass, TOrvaneParamsResetProc>> items;
};

// Built on the first call, so a registration made during static initialization finds it ready.
ResetRegistry& Resets() {
  static ResetRegistry registry;
  return registry;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// What both dialogs share

VCL_IMPLEMENT_CLASS(TOrvaneCustomParamsDlg, {},
                    {
                        Method(u"lbParamNamesClick", &TOrvaneCustomParamsDlg::lbParamNamesClick),
                        Method(u"edParamNameChange", &TOrvaneCustomParamsDlg::edParamNameChange),
                        Method(u"cbDataTypeChange", &TOrvaneCustomParamsDlg::cbDataTypeChange),
                        Method(u"edParamValueEnter", &TOrvaneCustomParamsDlg::edParamValueEnter),
                        Method(u"edParamValueExit", &TOrvaneCustomParamsDlg::edParamValueExit),
                        Method(u"cbNullClick", &TOrvaneCustomParamsDlg::cbNullClick),
                        Method(u"btnNewClick", &TOrvaneCustomParamsDlg::btnNewClick),
                        Method(u"btnDeleteClick", &TOrvaneCustomParamsDlg::btnDeleteClick),
                        Method(u"btnHelpClick", &TOrvaneCustomParamsDlg::btnHelpClick),
                    })

void TOrvaneCustomParamsDlg::Loaded() {
  inherited::Loaded();
  BindField(gbParams, u"gbParams");
  BindField(lblParamNames, u"lblParamNames");
  BindField(lbParamNames, u"lbParamNames");
  BindField(lblParamName, u"lblParamName");
  BindField(edParamName, u"edParamName");
  BindField(lblDataType, u"lblDataType");
  BindField(cbDataType, u"cbDataType");
  BindField(lblParamValue, u"lblParamValue");
  BindField(edParamValue, u"edParamValue");
  BindField(btnNew, u"btnNew");
  BindField(btnDelete, u"btnDelete");
  BindField(btnOK, u"btnOK");
  BindField(btnCancel, u"btnCancel");
  BindField(btnHelp, u"btnHelp");
  BindField(cbNull, u"cbNull");
}

void TOrvaneCustomParamsDlg::FillDataTypes() {
  cbDataType->Clear();
  // The order of Names has to follow the enumeration, because the handlers convert between item
  // index and data type by a plain cast.
  for (const String& name : TOrvaneParamDataTypeInfo().Names)
    cbDataType->Items()->Add(name);
}

void TOrvaneCustomParamsDlg::ShowParamList() {
  lbParamNames->Clear();
  for (Integer i = 0; i < FParams->Count(); ++i)
    lbParamNames->Items()->Add(FParams->GetParam(i)->Alias());
}

void TOrvaneCustomParamsDlg::SelectFirst() {
  lbParamNames->SetItemIndex(0);
  // Setting ItemIndex in code raises no OnClick, so the handler is called directly. It is virtual,
  // so the stored-procedure dialog refreshes its role box too.
  lbParamNamesClick(lbParamNames);
}

TOrvaneParam* TOrvaneCustomParamsDlg::SelectedParam() const {
  const Integer index = lbParamNames->ItemIndex();
  return index >= 0 && FParams ? FParams->GetParam(index) : nullptr;
}

void TOrvaneCustomParamsDlg::SetNull(bool Value) {
  // Changing Checked raises OnClick, and cbNullClick would then clear or overwrite the parameter
  // just being shown. The handler is therefore detached for the change and put back on both paths,
  // also when the change throws.
  TNotifyEvent click = cbNull->OnClick();
  cbNull->SetOnClick(nullptr);
  try {
    cbNull->SetChecked(Value);
  } catch (...) {
    cbNull->SetOnClick(click);
    throw;
  }
  cbNull->SetOnClick(click);
}

void TOrvaneCustomParamsDlg::CheckControlsEnabled(TOrvaneParam* Param) {
  for (TControl* control :
       std::initializer_list<TControl*>{btnDelete, edParamName, cbDataType, edParamValue, cbNull})
    control->SetEnabled(Param != nullptr);
}

void TOrvaneCustomParamsDlg::lbParamNamesClick(TObject*) {
  TOrvaneParam* param = SelectedParam();
  if (!param) {
    edParamName->Clear();
    edParamValue->Clear();
    cbDataType->SetItemIndex(-1);
    SetNull(false);
  } else {
    edParamName->SetText(param->Alias());
    cbDataType->SetItemIndex(param->DataType());
    // With an unknown data type the edit stays empty and AsString is not called.
    edParamValue->SetText(param->DataType() != otUnknown ? param->AsString() : String());
    SetNull(param->IsNull());
  }
  CheckControlsEnabled(param);
}

void TOrvaneCustomParamsDlg::edParamNameChange(TObject*) {
  const Integer index = lbParamNames->ItemIndex();
  // Emptying the name edit while no line is selected can also bring control here, and there is
  // then no parameter to rename.
  if (index < 0)
    return;
  FParams->GetParam(index)->SetAlias(edParamName->Text());
  lbParamNames->Items()->SetStrings(index, edParamName->Text());
}

void TOrvaneCustomParamsDlg::cbDataTypeChange(TObject*) {
  TOrvaneParam* param = SelectedParam();
  if (!param)
    return;
  param->SetDataType(static_cast<TOrvaneParamDataType>(cbDataType->ItemIndex()));
  // The old value does not survive a change of data type: the emptied edit is written to the
  // parameter, and the check mark is then read back from it.
  edParamValue->Clear();
  param->SetText(edParamValue->Text());
  SetNull(param->IsNull());
}

void TOrvaneCustomParamsDlg::edParamValueEnter(TObject*) {
  FOldValue = edParamValue->Text();
}

void TOrvaneCustomParamsDlg::edParamValueExit(TObject*) {
  TOrvaneParam* param = SelectedParam();
  // Text that is the same as when the edit got the focus is not written, so tabbing through the
  // edit of a null parameter leaves it null.
  if (!param || Variant(edParamValue->Text()) == FOldValue)
    return;
  param->SetText(edParamValue->Text());
  SetNull(param->IsNull());
}

void TOrvaneCustomParamsDlg::ApplyPendingValue() {
  // Calls the exit handler by hand, so its comparison with FOldValue still applies and an
  // unchanged value is not written again.
  if (ActiveControl() == edParamValue)
    edParamValueExit(edParamValue);
}

void TOrvaneCustomParamsDlg::cbNullClick(TObject*) {
  TOrvaneParam* param = SelectedParam();
  if (!param)
    return;
  // Reached by the user's clicks and not by SetNull, which detaches this handler.
  if (cbNull->Checked())
    param->Clear();
  else
    param->SetText(edParamValue->Text());
  edParamValue->Clear();
}

// The new parameter takes the first name "pN" from N = Count + 1 that the list does not hold
// yet, so that it can be seen and edited: a name the list holds stands for its first entry.
void TOrvaneCustomParamsDlg::btnNewClick(TObject*) {
  // At 255 parameters the click does nothing.
  if (FParams->Count() >= MaxParams)
    return;
  // With two parameters named p1 and p3 the search starts at p3, finds it taken and settles on p4.
  Integer number = FParams->Count() + 1;
  while (FParams->FindParam(Format(u"p%d", {number})))
    ++number;
  const String name = Format(u"p%d", {number});
  TOrvaneParam::Create(FParams, name)->SetAlias(name);
  ShowParamList();
  lbParamNames->SetItemIndex(lbParamNames->Items()->Count() - 1);
  lbParamNamesClick(lbParamNames);
}

// Frees the list's own entry at the selected line: a repeated name's later entry is not the
// first parameter of that name, which keeps its type and value.
void TOrvaneCustomParamsDlg::btnDeleteClick(TObject*) {
  const Integer index = lbParamNames->ItemIndex();
  if (index < 0)
    return;
  vcl::Free(FParams->Entry(index));
  // Line numbers double as list positions, so the lines are rebuilt after an entry goes.
  ShowParamList();
  SelectFirst();
}

void TOrvaneCustomParamsDlg::btnHelpClick(TObject*) {
  Application()->HelpKeyword(HelpKeyword);
}

// ---------------------------------------------------------------------------------------------
// Query dialog

VCL_IMPLEMENT_CLASS(TOrvaneParamsDlg, {},
                    {
                        Method(u"FormCreate", &TOrvaneParamsDlg::FormCreate),
                        Method(u"FormDestroy", &TOrvaneParamsDlg::FormDestroy),
                        Method(u"FormClose", &TOrvaneParamsDlg::FormClose),
                        Method(u"btnResetClick", &TOrvaneParamsDlg::btnResetClick),
                    })

TOrvaneParamsDlg::~TOrvaneParamsDlg() {
  // FormDestroy leaves the pointer nil, so the copy is not freed a second time here.
  vcl::Free(FOrigParams);
}

void TOrvaneParamsDlg::Loaded() {
  inherited::Loaded();
  BindField(btnReset, u"btnReset");
}

void TOrvaneParamsDlg::FormCreate(TObject*) {
  // Has no owner, so the dialog frees it. It has to exist before SetParams, which assigns into it.
  FOrigParams = TOrvaneParams::Create(nullptr);
  FillDataTypes();
}

void TOrvaneParamsDlg::FormDestroy(TObject*) {
  FreeAndNil(FOrigParams);
}

void TOrvaneParamsDlg::SetParams(TOrvaneParams* Value) {
  FParams = Value;
  // Saved before the user can change anything; this is the state that a cancel brings back.
  FOrigParams->Assign(Value);
  ShowParamList();
  SelectFirst();
}

void TOrvaneParamsDlg::FormClose(TObject*, TCloseAction&) {
  // Edits and Reset have already changed the live list, so any other way of closing copies the
  // saved list over it.
  if (ModalResult() == mrOk)
    ApplyPendingValue();
  else
    FParams->Assign(FOrigParams);
}

void TOrvaneParamsDlg::btnResetClick(TObject*) {
  // A list without an owner gives an empty procedure, and the button then does nothing.
  TOrvaneParamsResetProc reset = FindParamsReset(FParams->Owner());
  if (!reset)
    return;
  reset(FParams->Owner());
  ShowParamList();
  SelectFirst();
}

// ---------------------------------------------------------------------------------------------
// Property editor

VCL_IMPLEMENT_CLASS(TOrvaneParamsProperty)

void TOrvaneParamsProperty::Edit() {
  auto* params = As<TOrvaneParams>(GetObjectValue());
  Owned<TOrvaneParamsDlg> dialog(TOrvaneParamsDlg::Create(Application()));
  dialog->SetCaption(params->GetNamePath() + u" Parameters");
  dialog->SetParams(params);
  // The list was edited in place, so nothing is copied back. After a cancel it has been restored,
  // and the designer is not told.
  if (dialog->ShowModal() == mrOk)
    Modified();
}

TPropertyAttributes TOrvaneParamsProperty::GetAttributes() {
  return {paDialog};
}

void RegisterParamsEditor(TClass DatasetClass, TOrvaneParamsResetProc Reset) {
  RegisterPropertyEditor(TypeInfo<TOrvaneParams*>(), DatasetClass, u"Params",
                         TOrvaneParamsProperty::StaticClass());
  ResetRegistry& r = Resets();
  std::lock_guard guard(r.lock);
  r.items.emplace_back(DatasetClass, std::move(Reset));
}

TOrvaneParamsResetProc FindParamsReset(TComponent* Dataset) {
  if (!Dataset)
    return {};
  ResetRegistry& r = Resets();
  std::lock_guard guard(r.lock);
  // The nearest class wins, and within one class the newest entry. The caller gets a copy and runs
  // it after the lock is released, so a reset procedure may use the registry itself.
  for (TClass cls = Dataset->ClassType(); cls; cls = cls->ClassParent())
    for (auto item = r.items.rbegin(); item != r.items.rend(); ++item)
      if (item->first == cls)
        return item->second;
  return {};
}

void OrvPrmEd::Register() {
  RegisterParamsEditor(TOrvaneCustomDataset::StaticClass(),
                       [](TComponent* Dataset) { As<TOrvaneDataset>(Dataset)->ResetParamsList(); });
}

} // namespace orv
