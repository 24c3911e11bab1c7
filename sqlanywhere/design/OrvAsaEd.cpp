#include "sqlanywhere/design/OrvAsaEd.h"

#include "base/design/OrvAbout.h"
#include "platform/designide/Registration.h"
#include "sqlanywhere/OrvAsaDS.h"
#include "sqlanywhere/OrvAsaLg.h"

using namespace vcl;

namespace orv {

namespace {

String WithoutTrailingBlanks(String text) {
  text.erase(text.find_last_not_of(u' ') + 1);
  return text;
}

} // namespace

VCL_IMPLEMENT_CLASS(TAsaAboutComponentEditor)
VCL_IMPLEMENT_CLASS(TAsaLoginComponentEditor)
VCL_IMPLEMENT_CLASS(TAsaStoredProcNameProperty)

void TAsaAboutComponentEditor::Edit() {
  Owned<TOrvaneAboutBox> box(TOrvaneAboutBox::Create(Application()));
  box->SetSupportedDatabase(u"Sybase SQL Anywhere");
  box->ShowModal();
}

void TAsaLoginComponentEditor::Edit() {
  auto* login = dynamic_cast<TAsaLogin*>(Component());
  if (!login)
    return;
  login->Execute();
  if (Designer())
    Designer()->Modified();
}

void TAsaLoginComponentEditor::ExecuteVerb(Integer Index) {
  if (Index == 0)
    Edit();
}

String TAsaLoginComponentEditor::GetVerb(Integer Index) {
  return Index == 0 ? String(u"&Login...") : String();
}

Integer TAsaLoginComponentEditor::GetVerbCount() {
  return 1;
}

TPropertyAttributes TAsaStoredProcNameProperty::GetAttributes() {
  return {paValueList, paSortList, paMultiSelect};
}

void TAsaStoredProcNameProperty::GetValues(const TGetStrProc& Proc) {
  Owned<TAsaDataset> procedures(TAsaDataset::Create(nullptr));
  procedures->SetSession(As<TOrvaneDataset>(GetComponent(0))->Session());
  procedures->SQL()->Add(u"select user_name, proc_name from sys.sysprocedure, sys.sysuserperms "
                         u"where creator=user_id order by 1,2");
  procedures->Open();
  TField* owner = procedures->FieldByName(u"user_name");
  TField* name = procedures->FieldByName(u"proc_name");
  for (; !procedures->Eof(); procedures->Next())
    Proc(WithoutTrailingBlanks(owner->AsString()) + u"." + WithoutTrailingBlanks(name->AsString()));
  procedures->Close();
}

void OrvAsaEd::Register() {
  const TPropertyType text = TypeInfo<String>();
  RegisterPropertyEditor(text, TAsaSession::StaticClass(), u"LibraryFile",
                         TOrvaneLibFileProperty::StaticClass());
  RegisterPropertyEditor(text, TAsaSession::StaticClass(), u"LibraryPath",
                         TOrvanePathProperty::StaticClass());
  RegisterPropertyEditor(text, TAsaSession::StaticClass(), u"LoginDatabase",
                         TOrvaneDBFileProperty::StaticClass());
  RegisterComponentEditor(TAsaSession::StaticClass(), TAsaAboutComponentEditor::StaticClass());
  RegisterComponentEditor(TAsaLogin::StaticClass(), TAsaLoginComponentEditor::StaticClass());
  RegisterPropertyEditor(text, TAsaStoredProc::StaticClass(), u"StoredProcName",
                         TAsaStoredProcNameProperty::StaticClass());
}

} // namespace orv
