// The dataset's statement: activity flags that hold the session, prepare, open and close, the
// input values, the field definitions from the cursor's columns, the reaction to a cursor
// closed or unprepared from outside, resuming a procedure, and record counts and numbers.
#include "base/OrvBasDS.h"
#include "platform/db/DBConsts.h"
#include "platform/rtl/Convert.h"

#include <algorithm>
#include <iterator>

using namespace vcl;

namespace orv {

namespace {

// Runs Steps with Flag set; the flag is cleared afterwards, also when a step raised.
template <class F>
void WithFlag(bool& Flag, F&& Steps) {
  Flag = true;
  TryFinally(std::forward<F>(Steps), [&Flag] { Flag = false; });
}

TFieldType FieldTypeOf(TOrvaneFieldTypes Kind) {
  static constexpr TFieldType types[] = {ftUnknown,  ftString, ftInteger, ftLargeint,   ftFloat,
                                         ftCurrency, ftDate,   ftTime,    ftDateTime,   ftBoolean,
                                         ftBytes,    ftMemo,   ftBlob,    ftWideString, ftWideMemo};
  return Kind < std::size(types) ? types[Kind] : ftUnknown;
}

// The descriptor's size counts a terminating zero for text and a 16-bit length for bytes; a
// wide text's field counts characters. Sizes are 16 bits and never negative.
Integer FieldDefSizeOf(const TOrvaneFieldDef* Column) {
  Integer size = 0;
  switch (Column->DataType()) {
  case otString:
    size = Column->Size() - 1;
    break;
  case otBinary:
    size = Column->Size() - 2;
    break;
  case otWideString:
    size = Column->DisplayLen();
    break;
  default:
    break;
  }
  return std::clamp<Integer>(size, 0, 0xFFFF);
}

} // namespace

TOrvaneSession* TOrvaneDataset::GetSession() const {
  return FOrvaneSQL ? FOrvaneSQL->GetSessionObject() : nullptr;
}

void TOrvaneDataset::SetSession(TOrvaneSession* Value) {
  if (Value == GetSession())
    return;
  CheckUnPrepared();
  FOrvaneSQL->SetSession(Value);
  DataEvent(dePropertyChange, 0);
}

bool TOrvaneDataset::GetStillInProc() {
  return FOrvaneSQL->StillInProc();
}

// Activity flags

bool TOrvaneDataset::SetDBFlag(Integer Flag, bool Value) {
  const bool previous = FDBFlags.Contains(Flag);
  if (Flag < 0 || Flag > 7 || Value == previous)
    return previous;
  if (Value) {
    if (FDBFlags.Empty()) {
      TOrvaneSession* session = GetSession();
      if (!session)
        throw EOrvaneException(LoadResString(ORV_ERR_SESS_NIL), 0, 0);
      session->OpenSession(this);
    }
    FDBFlags.Include(Flag);
    return previous;
  }
  FDBFlags.Exclude(Flag);
  if (FDBFlags.Empty())
    TryFinally([this] { SetPrepared(false); },
               [this] {
                 if (TOrvaneSession* session = GetSession())
                   session->CloseSession(this);
               });
  return previous;
}

// Prepare and unprepare

void TOrvaneDataset::Prepare() {
  const bool wasSet = SetDBFlag(1, true);
  try {
    SetPrepared(true);
  } catch (...) {
    // A dataset left unprepared holds no session that only an UnPrepare would let go.
    if (!wasSet)
      SetDBFlag(1, false);
    throw;
  }
}

void TOrvaneDataset::UnPrepare() {
  SetPrepared(false);
  SetDBFlag(1, false);
}

void TOrvaneDataset::SetPrepare(bool Value) {
  if (Value)
    Prepare();
  else
    UnPrepare();
}

void TOrvaneDataset::SetPrepared(bool Value) {
  CheckInactive();
  if (Value == FPrepared)
    return;
  if (Value) {
    if (FParams->Count() == 0)
      CreateParamDesc();
    else
      SetServerParams();
    if (!FQueryMode) {
      if (FText.size() < 2)
        DatabaseError(SOrvEmptySQLStatement, this);
      PrepareSQL(FText);
    }
  } else {
    FreeStatement();
  }
  FPrepared = Value;
}

String TOrvaneDataset::TrimSQL(const String& Text) {
  size_t end = Text.size();
  while (end > 0 && Text[end - 1] <= u' ')
    --end;
  while (end > 0 && Text[end - 1] == u';')
    --end;
  return Text.substr(0, end);
}

void TOrvaneDataset::PrepareSQL(const String& Text) {
  Check(FOrvaneSQL->Prepare(TrimSQL(Text)));
  FOrvaneSQL->SetAfterUnprepare([this](TObject* Sender) { FDoAfterUnPrepare(Sender); });
}

void TOrvaneDataset::FreeStatement() {
  FOrvaneSQL->SetAfterUnprepare(nullptr);
  FOrvaneSQL->Unprepare();
}

// Opening

void TOrvaneDataset::OpenCursor(bool InfoQuery) {
  if (!FResumeMode) {
    SetDBFlag(0, true);
    FIsResumed = false;
    if (InfoQuery)
      WithFlag(FInfoQuery, [this] { CreateHandle(); });
    else
      CreateHandle();
  }
  inherited::OpenCursor(InfoQuery);
}

void TOrvaneDataset::CreateHandle() {
  CreateCursor(true);
  FOrvaneSQL->SetAfterClose([this](TObject* Sender) { FDoAfterClose(Sender); });
}

void TOrvaneDataset::CreateCursor(bool IsQuery) {
  if (FSQL->Count() == 0)
    DatabaseError(SOrvEmptySQLStatement, this);
  SetPrepared(true);
  if (FDataLink->DataSource())
    SetParamsFromCursor();
  GetCursor(IsQuery);
}

void TOrvaneDataset::GetCursor(bool IsQuery) {
  // The field definitions of a closed dataset come from the prepare's description when it
  // gave the columns: the statement is not run for them.
  if (IsQuery && FInfoQuery && FOrvaneSQL->FieldDefs()->Count() > 0)
    return;
  Variant values;
  GetParamValues(values);
  if (!IsQuery) {
    Check(FOrvaneSQL->ExecutePrepared({values}));
    return;
  }
  Check(FOrvaneSQL->OpenPrepared({values}, !CanModify()));
  // A warning that left the cursor closed is no open result set.
  if (!FOrvaneSQL->Opened())
    throw EOrvaneDatasetError(FOrvaneSQL->LastError(), FOrvaneSQL->LastErrorCode(), 0);
}

void TOrvaneDataset::GetParamValues(Variant& V) {
  V = Null();
  std::vector<Variant> values;
  std::vector<String> taken;
  for (Integer i = 0; i < FParams->Count(); ++i) {
    TOrvaneParam* param = FParams->GetParam(i);
    if (param->ParamType() == optOutput || param->ParamType() == optResult)
      continue;
    const String& name = param->Name();
    const bool positional = name.empty() || name == u"?";
    if (!positional) {
      if (std::any_of(taken.begin(), taken.end(),
                      [&name](const String& n) { return AnsiSameText(n, name); }))
        continue;
      taken.push_back(name);
    }
    if (param->IsNull())
      values.push_back(Null());
    // A 64-bit integer stays exact; only a value that is not an integer travels as a double.
    else if (param->DataType() == otInt64)
      values.push_back(VarIsOrdinal(param->Value()) ? VarAsType(param->Value(), varInt64)
                                                    : Variant(param->Value().AsDouble()));
    else
      values.push_back(param->Value());
  }
  if (values.empty())
    return;
  V = VarArrayCreate({0, static_cast<Integer>(values.size()) - 1}, varVariant);
  for (size_t i = 0; i < values.size(); ++i)
    VarArrayPut(V, values[i], {static_cast<Integer>(i)});
}

void TOrvaneDataset::InternalOpen() {
  FieldDefs()->SetUpdated(false);
  FieldDefs()->Update();
  if (DefaultFields())
    CreateFields();
  BindFields(true);
  SetBookmarkSize(sizeof(TOrvaneBookmark));
  FBlobCacheOfs = RowSize() + CalcFieldsSize();
  FBookmarkOfs = FBlobCacheOfs + BlobFieldCount() * Integer(sizeof(TBytes*));
  FNullsBufferOfs = FBookmarkOfs + Integer(sizeof(TOrvaneBookmark));
  FRecBufSize = FNullsBufferOfs + NullsSize();
  FOldRecBuf = AllocRecordBuffer();
  const TOrvaneFieldDefs* columns = FOrvaneSQL->FieldDefs();
  FInPlaceColumns.assign(static_cast<size_t>(columns->Count()), {nullptr, 0, 0, otUnknown});
  for (Integer i = 0; i < Fields()->Count(); ++i) {
    TField* field = Fields()->Fields(i);
    TOrvaneFieldDef* def = columns->GetItem(field->FieldNo() - 1);
    if (def && def->Size() <= 0xFFFF && RecBufFieldSize(def) >= field->DataSize())
      FInPlaceColumns[static_cast<size_t>(field->FieldNo() - 1)] = {
          field, def->Offset(), static_cast<uint16_t>(def->Size()), def->DataType()};
  }
  Check(FOrvaneSQL->MoveToFirst());
  FIsLast = false;
  UpdateKeyFields();
  UpdateIndexFields();
}

void TOrvaneDataset::InternalInitFieldDefs() {
  TFieldDefs* defs = FieldDefs();
  defs->Clear();
  const TOrvaneFieldDefs* columns = FOrvaneSQL->FieldDefs();
  for (Integer i = 0; i < columns->Count(); ++i) {
    const TOrvaneFieldDef* column = columns->GetItem(i);
    String name = column->Name();
    for (Integer counter = 1; defs->IndexOf(name) >= 0; ++counter)
      name = column->Name() + u"_" + IntToStr(counter);
    defs->Add(name, FieldTypeOf(column->DataType()), FieldDefSizeOf(column), false)
        ->SetFieldNo(i + 1);
  }
}

// Closing

void TOrvaneDataset::CloseCursor() {
  TryFinally([this] { inherited::CloseCursor(); },
             [this] {
               if (!FResumeMode)
                 ReleaseCursor();
             });
}

void TOrvaneDataset::ReleaseCursor() {
  FOrvaneSQL->SetAfterClose(nullptr);
  TryFinally([this] { FOrvaneSQL->Close(); }, [this] { SetDBFlag(0, false); });
}

void TOrvaneDataset::InternalClose() {
  FInPlaceColumns.clear();
  FreeRecordBuffer(FOldRecBuf);
  FIndexFields->Clear();
  FKeyFields->Clear();
  BindFields(false);
  if (DefaultFields())
    DestroyFields();
}

void TOrvaneDataset::FDoAfterClose(TObject* /*Sender*/) {
  Close();
  DataEvent(dePropertyChange, 0);
}

void TOrvaneDataset::FDoAfterUnPrepare(TObject* /*Sender*/) {
  UnPrepare();
}

// Resuming a procedure with several result sets

// The dataset closes before the cursor describes the next result set, so that no record
// buffer is ever read through the descriptors of another result set; it opens again on it.
void TOrvaneDataset::Resume() {
  if (!FOrvaneSQL->StillInProc())
    DatabaseError(SOrvStoredProcCompleted, this);
  CheckActive();
  // The end of the close that the resume held back, then Disconnect.
  const auto finish = [this] { TryFinally([this] { ReleaseCursor(); }, [this] { Disconnect(); }); };
  try {
    WithFlag(FResumeMode, [this] {
      Close();
      const bool resumed = FOrvaneSQL->Resume();
      // A failure is no end of the procedure's result sets: it is reported. The end itself
      // (code 105) and an empty next result set are no errors.
      if (!resumed)
        Check(false);
      if (FOrvaneSQL->StillInProc()) {
        FIsResumed = true;
        Open();
      }
    });
  } catch (...) {
    if (!Active()) {
      try {
        finish();
      } catch (...) {
        // The failure that stopped the resume is the one to report.
      }
    }
    throw;
  }
  if (!Active())
    finish();
}

// Counts, positions and the rest

bool TOrvaneDataset::IsSequenced() {
  return !(Filtered() && OnFilterRecord());
}

Integer TOrvaneDataset::GetRecordCount() {
  CheckActive();
  return IsSequenced() ? FOrvaneSQL->RowCount() : inherited::GetRecordCount();
}

Integer TOrvaneDataset::GetRecNo() {
  CheckActive();
  TRecordBuffer buffer = State() == dsCalcFields ? CalcBuffer() : ActiveBuffer();
  if (!buffer || (State() != dsCalcFields && IsEmpty()))
    return -1;
  const Integer row = ReadBookmark(buffer).BookmarkData;
  return row == -1 ? -1 : row + 1;
}

void TOrvaneDataset::SetRecNo(Integer Value) {
  CheckBrowseMode();
  if (!IsSequenced() || Value == RecNo())
    return;
  DoBeforeScroll();
  CursorPosChanged();
  if (FOrvaneSQL->MoveTo(Value - 1)) {
    Resync({rmCenter});
    DoAfterScroll();
  }
}

bool TOrvaneDataset::IsCursorOpen() {
  return FOrvaneSQL && FOrvaneSQL->Opened();
}

// The framework counts an opening dataset as not active; the cursor is opened for writing
// then, so the opening state counts as active here.
bool TOrvaneDataset::GetCanModify() {
  return (inherited::GetCanModify() || State() == dsOpening) && !FReadOnly && !FIsResumed;
}

TDataSource* TOrvaneDataset::GetDataSource() {
  return FDataLink->DataSource();
}

void TOrvaneDataset::SetDataSource(TDataSource* Value) {
  if (IsLinkedTo(Value))
    DatabaseError(SCircularDataLink, this);
  FDataLink->SetDataSource(Value);
}

void TOrvaneDataset::InternalHandleException() {
  OrvApplicationHandleException(this);
}

} // namespace orv
