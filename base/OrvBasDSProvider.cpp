// What a data provider asks of every dataset (parameters, transactions, update errors, applying
// an update through OnUpdateRecord), and the query dataset's own part with ExecSQL.
#include "base/OrvBasDS.h"
#include "base/OrvUtil.h"

using namespace vcl;

namespace orv {

namespace {

TParamType FrameworkParamType(TOrvaneParamType Role) {
  switch (Role) {
  case optInput:
    return ptInput;
  case optInputOutput:
    return ptInputOutput;
  case optOutput:
    return ptOutput;
  case optResult:
    return ptResult;
  default:
    return ptUnknown;
  }
}

} // namespace

VCL_IMPLEMENT_CLASS(TOrvaneCustomDataset)

// Every dataset

String TOrvaneDataset::PSGetQuoteChar() {
  return u"\"";
}

bool TOrvaneDataset::PSIsSQLBased() {
  return true;
}

bool TOrvaneDataset::PSIsSQLSupported() {
  return true;
}

bool TOrvaneDataset::PSInTransaction() {
  TOrvaneSession* session = GetSession();
  return session && session->InTransaction();
}

// A start that fails lets the flag go only when it set it: a transaction the dataset opened
// before keeps the session.
void TOrvaneDataset::PSStartTransaction() {
  const bool wasSet = SetDBFlag(4, true);
  try {
    if (TOrvaneSession* session = GetSession())
      session->StartTransaction();
  } catch (...) {
    if (!wasSet)
      SetDBFlag(4, false);
    throw;
  }
}

void TOrvaneDataset::PSEndTransaction(bool Commit) {
  TryFinally(
      [this, Commit] {
        if (TOrvaneSession* session = GetSession()) {
          if (Commit)
            session->Commit();
          else
            session->Rollback();
        }
      },
      [this] { SetDBFlag(4, false); });
}

TParams* TOrvaneDataset::PSGetParams() {
  FPSParams->Clear();
  for (Integer i = 0; i < FParams->Count(); ++i) {
    TOrvaneParam* param = FParams->GetParam(i);
    FPSParams->CreateParam(ftUnknown, param->Name(), FrameworkParamType(param->ParamType()))
        ->SetValue(param->Value());
  }
  return FPSParams;
}

void TOrvaneDataset::PSSetParams(TParams* Params) {
  if (Params && Params->Count() > 0)
    FParams->Assign(Params);
  Close();
}

std::unique_ptr<EUpdateError> TOrvaneDataset::PSGetUpdateException(const Exception& E,
                                                                   const EUpdateError* Prev) {
  if (const auto* error = dynamic_cast<const EOrvaneDatasetError*>(&E))
    return std::make_unique<EUpdateError>(E.Message(), String(), error->ErrorCode(),
                                          Prev ? Prev->ErrorCode() : 0, &E);
  return inherited::PSGetUpdateException(E, Prev);
}

bool TOrvaneDataset::PSUpdateRecord(TUpdateKind UpdateKind, TDataSet* Delta) {
  if (!FOnUpdateRecord)
    return false;
  TUpdateAction action = uaFail;
  FOnUpdateRecord(Delta, UpdateKind, action);
  return action == uaApplied;
}

// The framework's buffers follow the re-opened cursor.
void TOrvaneDataset::PSReset() {
  inherited::PSReset();
  if (!IsCursorOpen() || StillInProc())
    return;
  UpdateCursorPos();
  InternalRefresh();
  Resync({});
}

// The query dataset

void TOrvaneCustomDataset::ExecSQL() {
  CheckInactive();
  SetDBFlag(2, true);
  TryFinally([this] { CreateCursor(false); }, [this] { SetDBFlag(2, false); });
}

void TOrvaneCustomDataset::PSExecute() {
  ExecSQL();
}

String TOrvaneCustomDataset::PSGetTableName() {
  return OrvGetTableNameFromSQL(FSQL->Text());
}

void TOrvaneCustomDataset::PSSetCommandText(const String& CommandText) {
  if (CommandText.empty())
    return;
  Owned<TStringList> text(TStringList::Create());
  text->SetText(CommandText);
  SetQuery(text.get());
}

TIndexDef* TOrvaneCustomDataset::PSGetDefaultOrder() {
  if (TIndexDef* order = inherited::PSGetDefaultOrder())
    return order;
  if (FIndexFields->Count() == 0)
    return nullptr;
  String fields;
  String descending;
  for (Integer i = 0; i < FIndexFields->Count(); ++i) {
    const TOrvaneIndexDef* item = FIndexFields->GetItem(i);
    // The provider reads DescFields as naming fields of Fields.
    OrvConcateField(fields, u";", item->Name());
    if (item->Descending())
      OrvConcateField(descending, u";", item->Name());
  }
  TIndexDef* order = TIndexDef::Create();
  order->SetFields(fields);
  order->SetDescFields(descending);
  return order;
}

} // namespace orv
