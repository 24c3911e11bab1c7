// The cursor: session link and error forwarding, the prepare, open, execute, close and
// unprepare families, the fetch window's buffers, descriptor construction and the host-value
// array convention.
#include "base/OrvBase.h"
#include "base/OrvUtil.h"
#include "platform/rtl/Convert.h"
#include "platform/rtl/Memory.h"

#include <algorithm>
#include <cstring>

using namespace vcl;

namespace orv {

VCL_IMPLEMENT_CLASS(TOrvaneSQL)

namespace {

void FreeBuffer(Byte*& buffer) {
  FreeMem(buffer);
  buffer = nullptr;
}

Byte* NewBuffer(NativeInt size) {
  return static_cast<Byte*>(AllocMem(std::max<NativeInt>(size, 0)));
}

} // namespace

TOrvaneSQL::TOrvaneSQL(TComponent* AOwner) : TComponent(AOwner) {
  FFieldDefs = TOrvaneFieldDefs::Create();
  FVariablesQuery = TOrvaneVariableDefs::Create();
  FVariablesExecIn = TOrvaneVariableDefs::Create();
  FVariablesExecOut = TOrvaneVariableDefs::Create();
  FBlobManager = TOrvaneBlobManager::Create(this);
  FBlobVariables = TStringList::Create();
}

TOrvaneSQL::~TOrvaneSQL() {
  for (Byte** buffer :
       {&FBuffer, &FCurrBuffer, &FOldBuffer, &FNullsBuffer, &FCurrNullsBuffer, &FOldNullsBuffer})
    FreeBuffer(*buffer);
}

void TOrvaneSQL::Destroy() {
  UnprepareOpen();
  UnprepareExecute();
  SetSession(nullptr);
  FreeAndNil(FBlobManager);
  FreeAndNil(FVariablesExecOut);
  FreeAndNil(FVariablesExecIn);
  FreeAndNil(FVariablesQuery);
  FreeAndNil(FFieldDefs);
  FreeAndNil(FBlobVariables);
  inherited::Destroy();
}

TPropInfo TOrvaneSQL::PublishedProperty(const String& name) {
  if (SameText(name, u"Session"))
    return Property(u"Session", &TOrvaneSQL::GetSessionObject, &TOrvaneSQL::SetSession);
  if (SameText(name, u"WantExceptions"))
    return Property(u"WantExceptions", &TOrvaneSQL::WantExceptions, &TOrvaneSQL::SetWantExceptions)
        .WithDefault(false);
  throw EPropertyError(u"Unknown property " + name);
}

// Session link and forwarding

TOrvaneSession* TOrvaneSQL::GetSession() const {
  if (!FSession && !IsDesigning())
    throw EOrvaneException(LoadResString(ORV_ERR_SESS_NIL), 0, 0);
  return FSession;
}

TOrvaneSession* TOrvaneSQL::LinkedSession() const {
  // In the designer GetSession gives nil; an operation that needs the session still reports
  // the missing link instead of reaching through nil.
  if (TOrvaneSession* session = GetSession())
    return session;
  throw EOrvaneException(LoadResString(ORV_ERR_SESS_NIL), 0, 0);
}

void TOrvaneSQL::SetSession(TOrvaneSession* Value) {
  if (FSession)
    FSession->RemoveQuery(this);
  if (Value)
    Value->AddQuery(this);
}

bool TOrvaneSQL::Check(Pointer P, Integer A, Integer B, bool Raise) {
  return LinkedSession()->Check(P, A, B, Raise);
}

void TOrvaneSQL::CheckPushError() {
  LinkedSession()->CheckPushError();
}

bool TOrvaneSQL::CheckPopError(bool Raise) {
  return LinkedSession()->CheckPopError(Raise);
}

void TOrvaneSQL::RaiseLastError(EOrvaneExceptionClass E, const String& Msg, Integer Code) {
  LinkedSession()->RaiseLastError(E, Msg, Code);
}

String TOrvaneSQL::GetLastError() const {
  return LinkedSession()->LastError();
}

Integer TOrvaneSQL::GetLastErrorCode() const {
  return LinkedSession()->LastErrorCode();
}

void TOrvaneSQL::InternalNeedLibrary() {
  if (!FLibraryProcsDirty)
    return;
  LinkedSession()->InternalNeedLibrary();
  InternalLoadLibraryProcs();
  FLibraryProcsDirty = false;
}

void TOrvaneSQL::RaiseUsageError(const TResStringRec& Message) {
  RaiseLastError(EOrvaneException::StaticClass(), LoadResString(Message), 0);
}

// Properties

void TOrvaneSQL::SetBlobSize(Integer Value) {
  if (Value >= 0 && Value <= 32763)
    FBlobSize = Value;
}

void TOrvaneSQL::SetMaxFetchCount(Integer Value) {
  if (Value >= 1 && Value <= 1000)
    FMaxFetchCount = Value;
}

// Descriptors, host values and buffers

void TOrvaneSQL::InternalAddFieldDef(TOrvaneFieldDefs* Defs, bool Unique, const String& Name,
                                     TOrvaneFieldTypes DataType, Integer ExtDataType, Integer Size,
                                     Integer DisplayLen, Integer Precision, Integer Decimals,
                                     bool Nulls, TOrvaneKeyIndicator KeyIndicator) {
  String candidate = Name;
  if (Unique)
    for (Integer counter = 1; Defs->IndexOf(candidate) >= 0; ++counter)
      candidate = Name + u"_" + IntToStr(counter);
  TOrvaneFieldDef* def = Defs->AddFieldDef(candidate);
  def->FDataType = DataType;
  def->FExtDataType = ExtDataType;
  def->FSize = Size;
  def->FDisplayLen = DisplayLen;
  def->FPrecision = Precision;
  def->FDecimals = Decimals;
  def->FNulls = Nulls;
  def->FKeyIndicator = KeyIndicator;
}

void TOrvaneSQL::InternalCheckVarValues(const VarArgs& Values, Variant& Result) {
  const Integer high = static_cast<Integer>(Values.size()) - 1;
  if (high < 0)
    Result = Null();
  else if (VarType(Values[0]) == (varArray | varVariant))
    Result = Values[0];
  else if (high == 0 && (VarIsNull(Values[0]) || VarIsEmpty(Values[0])))
    Result = Null();
  else
    Result = VarArrayOf(Values);
}

void TOrvaneSQL::InternalSetHostValues(const VarArgs& Values, TOrvaneVariableDefs* List) {
  if (Values.empty()) {
    InternalSetVariables(nullptr, 0, List);
    return;
  }
  const bool plain = VarType(Values[0]) != (varArray | varVariant) &&
                     !(Values.size() == 1 && (VarIsNull(Values[0]) || VarIsEmpty(Values[0])));
  if (plain) {
    InternalSetVariables(Values.data(), static_cast<Integer>(Values.size()), List);
    return;
  }
  Variant values;
  InternalCheckVarValues(Values, values);
  InternalSetVariables(values, List);
}

void TOrvaneSQL::InternalAllocOpenBuffer() {
  FOldRowSource = nullptr;
  for (Byte** buffer :
       {&FBuffer, &FCurrBuffer, &FOldBuffer, &FNullsBuffer, &FCurrNullsBuffer, &FOldNullsBuffer})
    FreeBuffer(*buffer);
  FPreparedFetchCount = FFetchCount;
  FBuffer = NewBuffer(NativeInt(FPreparedFetchCount) * FRecordSize);
  FCurrBuffer = NewBuffer(FRecordSize);
  FOldBuffer = NewBuffer(FRecordSize);
  FNullsBuffer = NewBuffer(NativeInt(FNullsBufSize) * FPreparedFetchCount);
  FCurrNullsBuffer = NewBuffer(FNullsBufSize);
  FOldNullsBuffer = NewBuffer(FNullsBufSize);
  LayOutColumnSlots();
}

void TOrvaneSQL::InternalFreeOpenBuffer() {
  FOldRowSource = nullptr;
  FBlobManager->Clear();
  for (Byte** buffer :
       {&FBuffer, &FCurrBuffer, &FOldBuffer, &FNullsBuffer, &FCurrNullsBuffer, &FOldNullsBuffer})
    FreeBuffer(*buffer);
  FColumnSlots.clear();
  FPreparedFetchCount = 0;
  FRecordSize = 0;
  FNullsBufSize = 0;
}

// Prepare, open, close, unprepare

bool TOrvaneSQL::Prepare(const String& AQry) {
  String text = AQry;
  StatementToOem(text);
  Unprepare();
  return InternalPrepare(text);
}

bool TOrvaneSQL::PrepareOpen(const String& AQry) {
  String text = AQry;
  StatementToOem(text);
  UnprepareOpen();
  return InternalPrepareOpen(text);
}

bool TOrvaneSQL::PrepareExecute(const String& ASQL) {
  String text = ASQL;
  StatementToOem(text);
  UnprepareExecute();
  return InternalPrepareExecute(text);
}

bool TOrvaneSQL::OpenStatement(const String& Statement, const VarArgs& Values, bool ReadOnly,
                               bool FetchFirstWindow) {
  InternalSetHostValues(Values, FVariablesQuery);
  FBlobVariables->Clear();
  if (!FIsPreparedOpen && !InternalPrepareOpen(Statement))
    return false;
  if (!FVariablesQuery->IsBound() && !InternalBindOpenVariables(FBlobVariables))
    return false;
  bool result = InternalOpen(ReadOnly, FBlobVariables);
  if (result && FetchFirstWindow)
    result = InternalIsUniDirectional() ? InternalFetchNext() : InternalFetchFirst();
  if (result && FAfterOpen)
    FAfterOpen(this);
  return result;
}

bool TOrvaneSQL::Open(const String& SQL, const VarArgs& Values, bool ReadOnly) {
  String text = SQL;
  StatementToOem(text);
  if (text != FCurrOpenStatement)
    UnprepareOpen();
  else
    InternalClose();
  return OpenStatement(text, Values, ReadOnly, false);
}

bool TOrvaneSQL::OpenRead(const String& SQL, const VarArgs& Values) {
  String text = SQL;
  StatementToOem(text);
  if (text != FCurrOpenStatement)
    UnprepareOpen();
  else
    InternalClose();
  return OpenStatement(text, Values, true, true);
}

bool TOrvaneSQL::OpenWrite(const String& SQL, const VarArgs& Values) {
  String text = SQL;
  StatementToOem(text);
  if (text != FCurrOpenStatement || FReadOnly)
    UnprepareOpen();
  else
    InternalClose();
  return OpenStatement(text, Values, false, true);
}

bool TOrvaneSQL::OpenPrepared(const VarArgs& Values, bool ReadOnly) {
  if (!FIsPreparedOpen)
    RaiseUsageError(ORV_ERR_CURS_NOT_PREPARED);
  InternalClose();
  return OpenStatement(FCurrOpenStatement, Values, ReadOnly, false);
}

bool TOrvaneSQL::OpenReadPrepared(const VarArgs& Values) {
  if (!FIsPreparedOpen)
    RaiseUsageError(ORV_ERR_CURS_NOT_PREPARED);
  InternalClose();
  return OpenStatement(FCurrOpenStatement, Values, true, true);
}

bool TOrvaneSQL::OpenWritePrepared(const VarArgs& Values) {
  if (!FIsPreparedOpen)
    RaiseUsageError(ORV_ERR_CURS_NOT_PREPARED);
  InternalClose();
  return OpenStatement(FCurrOpenStatement, Values, false, true);
}

bool TOrvaneSQL::Describe(const String& AQry) {
  String text = AQry;
  StatementToOem(text);
  if (text != FCurrOpenStatement)
    UnprepareOpen();
  else
    InternalClose();
  if (FIsPreparedOpen)
    return true;
  return InternalPrepareOpen(text) && FFieldDefs->Count() > 0;
}

void TOrvaneSQL::Close() {
  InternalClose();
}

void TOrvaneSQL::UnprepareOpen() {
  InternalClose();
  if (FIsPreparedOpen)
    InternalUnprepareOpen();
  FVariablesQuery->Clear();
}

void TOrvaneSQL::UnprepareExecute() {
  if (FIsPreparedExecute)
    InternalUnprepareExecute();
  FVariablesExecIn->Clear();
  FVariablesExecOut->Clear();
}

void TOrvaneSQL::Unprepare() {
  UnprepareOpen();
  UnprepareExecute();
}

// Execute

bool TOrvaneSQL::ExecuteStatement(const String& Statement, const VarArgs& Values) {
  InternalSetHostValues(Values, FVariablesExecIn);
  FVariablesExecOut->ClearBuffer();
  FBlobVariables->Clear();
  if (!FIsPreparedExecute && !InternalPrepareExecute(Statement))
    return false;
  if (!FVariablesExecIn->IsBound() && !InternalBindExecVariables(FBlobVariables))
    return false;
  return InternalExecute(FBlobVariables);
}

bool TOrvaneSQL::Execute(const String& SQL, const VarArgs& Values) {
  String text = SQL;
  StatementToOem(text);
  if (text != FCurrExecStatement)
    UnprepareExecute();
  return ExecuteStatement(text, Values);
}

bool TOrvaneSQL::ExecutePrepared(const VarArgs& Values) {
  if (!FIsPreparedExecute)
    RaiseUsageError(ORV_ERR_STMT_NOT_PREPARED);
  return ExecuteStatement(FCurrExecStatement, Values);
}

Variant TOrvaneSQL::GetOutVar(const Variant& AVarName) {
  for (TOrvaneVariableDefs* list : {FVariablesExecOut, FVariablesExecIn})
    if (TOrvaneFieldDef* def = FindDescriptor(list, AVarName))
      return GetFieldData(list->Buffer(), def->Offset(), def->Size(), def->DataType(), nullptr);
  RaiseLastError(EOrvaneException::StaticClass(),
                 Format(LoadResString(ORV_ERR_PARAM_NOT_FOUND), {VarToStr(AVarName)}), 0);
}

// Moving without fetching

bool TOrvaneSQL::PrepareMove() {
  if (!FOpened)
    RaiseUsageError(ORV_ERR_CURS_NOT_OPENED);
  SettleOldRow();
  const NativeInt rows = std::min(FFetchCount, FPreparedFetchCount);
  if (FBuffer && rows > 0)
    std::memset(FBuffer, 0, rows * FRecordSize);
  if (FNullsBuffer && rows > 0)
    std::memset(FNullsBuffer, 0xFF, rows * FNullsBufSize);
  return true;
}

bool TOrvaneSQL::MoveToFirst() {
  return PrepareMove() && InternalMoveToFirst();
}

bool TOrvaneSQL::MoveToLast() {
  return PrepareMove() && InternalMoveToLast();
}

bool TOrvaneSQL::MoveTo(Integer ARowPos) {
  return PrepareMove() && InternalMoveTo(ARowPos);
}

// Base bodies of the driver slots

void TOrvaneSQL::InternalLoadLibraryProcs() {
  AbstractError();
}

void TOrvaneSQL::InternalInitFieldDef(TOrvaneFieldDefs* /*Defs*/, bool /*Unique*/,
                                      Integer /*Index*/, Pointer& /*Sqlda*/, Integer /*LongLen*/) {
  AbstractError();
}

bool TOrvaneSQL::InternalPrepare(const String& /*SQL*/) {
  AbstractError();
}

bool TOrvaneSQL::InternalPrepareOpen(const String& SQL) {
  FCurrOpenStatement = SQL;
  FIsPreparedOpen = true;
  return true;
}

bool TOrvaneSQL::InternalDescribePrepare() {
  AbstractError();
}

bool TOrvaneSQL::InternalBindOpenVariables(TStrings* /*BlobVariables*/) {
  AbstractError();
}

bool TOrvaneSQL::InternalIsUniDirectional() {
  AbstractError();
}

bool TOrvaneSQL::InternalOpen(bool ReadOnly, TStrings* /*BlobVariables*/) {
  FRowPos = -1;
  FBOF = false;
  FEOF = false;
  FReadOnly = ReadOnly;
  FOpened = true;
  return true;
}

bool TOrvaneSQL::InternalDescribeOpen(bool /*ReadOnly*/) {
  AbstractError();
}

void TOrvaneSQL::InternalClose() {
  FFetchPos = 0;
  FFetchedRows = 0;
  FRowPos = -1;
  FBOF = true;
  FEOF = true;
  FRowCount = 0;
  FOpened = false;
}

void TOrvaneSQL::InternalUnprepareOpen() {
  InternalFreeOpenBuffer();
  FFieldDefs->Clear();
  FCurrOpenStatement.clear();
  FIsPreparedOpen = false;
}

bool TOrvaneSQL::InternalPrepareExecute(const String& SQL) {
  FCurrExecStatement = SQL;
  FIsPreparedExecute = true;
  return true;
}

bool TOrvaneSQL::InternalBindExecVariables(TStrings* /*BlobVariables*/) {
  AbstractError();
}

bool TOrvaneSQL::InternalExecute(TStrings* /*BlobVariables*/) {
  AbstractError();
}

void TOrvaneSQL::InternalUnprepareExecute() {
  FCurrExecStatement.clear();
  FIsPreparedExecute = false;
}

Integer TOrvaneSQL::InternalGetVariableLength(TOrvaneFieldTypes /*DataType*/) {
  AbstractError();
}

Integer TOrvaneSQL::InternalGetVariableExtType(TOrvaneFieldTypes& /*DataType*/) {
  AbstractError();
}

bool TOrvaneSQL::InternalBindVariables(SmallInt& /*Stmt*/, TOrvaneVariableDefs* /*Variables*/,
                                       Pointer& /*Sqlda*/, TStrings* /*BlobVariables*/) {
  AbstractError();
}

bool TOrvaneSQL::InternalBindOutVariables(SmallInt& /*Stmt*/, TOrvaneVariableDefs* /*Variables*/,
                                          Pointer& /*Sqlda*/, TStrings* /*BlobVariables*/) {
  AbstractError();
}

bool TOrvaneSQL::InternalFetchFirst() {
  AbstractError();
}

bool TOrvaneSQL::InternalFetchNext() {
  AbstractError();
}

bool TOrvaneSQL::InternalMoveToFirst() {
  AbstractError();
}

bool TOrvaneSQL::InternalMoveToLast() {
  AbstractError();
}

bool TOrvaneSQL::InternalMoveTo(Integer /*RowPos*/) {
  AbstractError();
}

TOrvaneBlobStream* TOrvaneSQL::InternalCreateBlobStream(const String& /*FieldName*/) {
  AbstractError();
}

bool TOrvaneSQL::GetStillInProc() {
  return false;
}

String TOrvaneSQL::GetTableName() {
  return OrvGetTableNameFromSQL(FCurrOpenStatement);
}

Variant TOrvaneSQL::GetFieldData(Byte* /*Buffer*/, Integer /*Offset*/, Integer /*Size*/,
                                 TOrvaneFieldTypes /*DataType*/, TOrvaneBlobStream* /*Blob*/) {
  AbstractError();
}

void TOrvaneSQL::PutFieldData(Byte* /*Buffer*/, Integer /*Offset*/, Integer /*Size*/,
                              TOrvaneFieldTypes /*DataType*/, const Variant& /*Value*/,
                              TOrvaneBlobStream* /*Blob*/) {
  AbstractError();
}

bool TOrvaneSQL::Resume() {
  return false;
}

bool TOrvaneSQL::First() {
  AbstractError();
}

bool TOrvaneSQL::Last() {
  AbstractError();
}

bool TOrvaneSQL::Next() {
  AbstractError();
}

bool TOrvaneSQL::Curr() {
  AbstractError();
}

bool TOrvaneSQL::Prev() {
  AbstractError();
}

bool TOrvaneSQL::Modify() {
  AbstractError();
}

bool TOrvaneSQL::Append() {
  AbstractError();
}

bool TOrvaneSQL::Delete() {
  AbstractError();
}

bool TOrvaneSQL::GetNullIndicator(Byte* /*ABuffer*/, Integer /*FieldNo*/) {
  AbstractError();
}

void TOrvaneSQL::PutNullIndicator(Byte* /*ABuffer*/, Integer /*FieldNo*/, bool /*IsNull*/) {
  AbstractError();
}

bool TOrvaneSQL::GetBlobTruncIndicator(Byte* /*ABuffer*/, Integer /*FieldNo*/) {
  AbstractError();
}

} // namespace orv
