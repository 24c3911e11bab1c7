/*
 * Edits a stored procedure's parameters on a temporary copy. Edit finds the access functions
 * registered for the component's class, fills a list through them, gives the dialog the procedure
 * name and then the list, and writes the list back only after OK. The dialog adds a role box to
 * the shared controls, and the name and role decide which controls are enabled. Register has to
 * run first, because the lookup searches the registry it fills.
 */
#include "base/design/OrvPrcEd.h"

#include "platform/designide/Registration.h"

#include <mutex>
#include <vector>

using namespace vcl;

namespace orv {

namespace {

// Shared by registration and lookup. The list is touched only while the lock is held, and may hold
// one class more than once.
struct AccessRegistry {
  std::mutex lock;
  std::vector<std::pair<TClass, TOrvaneStoredProcAccess>> items;
};

AccessRegistry& Accesses() {
  static AccessRegistry registry;
  return registry;
}

} // namespace

// lbParamNamesClick is not listed here: the base class lists it, and a pointer to a virtual member
// runs the override.
VCL_IMPLEMENT_CLASS(TOrvaneProcParamsDlg, {},
                    {
                        Method(u"FormCreate", &TOrvaneProcParamsDlg::FormCreate),
                        Method(u"FormClose", &TOrvaneProcParamsDlg::FormClose),
                        Method(u"cbParamTypeChange", &TOrvaneProcParamsDlg::cbParamTypeChange),
                    })

void TOrvaneProcParamsDlg::Loaded() {
  inherited::Loaded();
  BindField(lblParamType, u"lblParamType");
  BindField(cbParamType, u"cbParamType");
}

void TOrvaneProcParamsDlg::FormCreate(TObject*) {
  // Comes before SetParams, which selects a data type by its item index.
  FillDataTypes();
}

void TOrvaneProcParamsDlg::FormClose(TObject*, TCloseAction&) {
  if (ModalResult() == mrOk)
    ApplyPendingValue();
}

void TOrvaneProcParamsDlg::SetParams(TOrvaneParams* Value) {
  FParams = Value;
  ShowParamList();
  SelectFirst();
}

void TOrvaneProcParamsDlg::lbParamNamesClick(TObject* Sender) {
  inherited::lbParamNamesClick(Sender);
  TOrvaneParam* param = SelectedParam();
  // Roles start at 1 in the type and at 0 in the box: role 1 selects item 0, role 2 item 1.
  // Without a parameter, -1 selects nothing.
  cbParamType->SetItemIndex(param ? Integer(param->ParamType()) - 1 : -1);
}

void TOrvaneProcParamsDlg::cbParamTypeChange(TObject*) {
  TOrvaneParam* param = SelectedParam();
  if (!param)
    return;
  const Integer index = cbParamType->ItemIndex();
  param->SetParamType(static_cast<TOrvaneParamType>(index + 1));
  // A role change does not run CheckControlsEnabled, so the value controls are updated here: items
  // 0 and 1 allow a value, later ones do not.
  edParamValue->SetEnabled(index == 0 || index == 1);
  cbNull->SetEnabled(index == 0 || index == 1);
}

void TOrvaneProcParamsDlg::CheckControlsEnabled(TOrvaneParam* Param) {
  // Read as soon as SetParams shows the first parameter, so the name has to be set before that
  // call.
  const bool named = !FStoredProcName.empty();
  btnNew->SetEnabled(!named);
  btnDelete->SetEnabled(Param && !named);
  for (TControl* control : std::initializer_list<TControl*>{edParamName, cbParamType, cbDataType})
    control->SetEnabled(Param != nullptr);
  const bool takesValue = Param && Param->ParamType() < optOutput;
  edParamValue->SetEnabled(takesValue);
  cbNull->SetEnabled(takesValue);
}

VCL_IMPLEMENT_CLASS(TOrvaneProcParamsProperty)

// The procedure takes the edited list through its own SetParamsList, which checks that it is
// inactive and prepares it again, so that its call statement matches the new list.
void TOrvaneProcParamsProperty::Edit() {
  auto* storedProc = As<TComponent>(GetComponent(0));
  const TOrvaneStoredProcAccess access = FindStoredProcAccess(storedProc);
  Owned<TOrvaneParams> params(TOrvaneParams::Create(nullptr));
  access.CopyParams(storedProc, params.get());
  // Declared after params so that the dialog, which keeps a bare pointer to the list, is destroyed
  // first.
  Owned<TOrvaneProcParamsDlg> dialog(TOrvaneProcParamsDlg::Create(Application()));
  dialog->SetCaption(params->GetNamePath() + u" Parameters");
  dialog->SetStoredProcName(access.StoredProcName(storedProc));
  dialog->SetParams(params.get());
  if (dialog->ShowModal() != mrOk)
    return;
  access.SetParamsList(storedProc, params.get());
  Modified();
}

TPropertyAttributes TOrvaneProcParamsProperty::GetAttributes() {
  return {paDialog};
}

void RegisterProcParamsEditor(TClass StoredProcClass, TOrvaneStoredProcAccess Access) {
  RegisterPropertyEditor(TypeInfo<TOrvaneParams*>(), StoredProcClass, u"Params",
                         TOrvaneProcParamsProperty::StaticClass());
  AccessRegistry& r = Accesses();
  std::lock_guard guard(r.lock);
  r.items.emplace_back(StoredProcClass, std::move(Access));
}

TOrvaneStoredProcAccess FindStoredProcAccess(TComponent* StoredProc) {
  AccessRegistry& r = Accesses();
  std::lock_guard guard(r.lock);
  // Climbs from the exact class to its ancestors, trying the newest entry first at each level, so
  // a later registration for the same class wins. A null component skips the loop and ends in
  // InvalidPropertyValue.
  for (TClass cls = StoredProc ? StoredProc->ClassType() : nullptr; cls; cls = cls->ClassParent())
    for (auto item = r.items.rbegin(); item != r.items.rend(); ++item)
      if (item->first == cls)
        return item->second;
  InvalidPropertyValue();
}

void OrvPrcEd::Register() {
  RegisterProcParamsEditor(TOrvaneCustomStoredProc::StaticClass(),
                           {[](TComponent* StoredProc, TOrvaneParams* Into) {
                              As<TOrvaneCustomStoredProc>(StoredProc)->CopyParams(Into);
                            },
                            [](TComponent* StoredProc) {
                              return As<TOrvaneCustomStoredProc>(StoredProc)->StoredProcName();
                            },
                            [](TComponent* StoredProc, TOrvaneParams* Value) {
                              As<TOrvaneCustomStoredProc>(StoredProc)->SetParamsList(Value);
                            }});
}

} // namespace orv
