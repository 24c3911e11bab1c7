// The dataset: construction, opening and closing, field definitions and fields, the provider
// interface's defaults.
#include "platform/db/DataSet.h"

#include "platform/db/DBConsts.h"
#include "platform/db/DataSource.h"

#include <algorithm>

namespace vcl {

VCL_IMPLEMENT_CLASS(TDataSet)

TDataSet::TDataSet(TComponent* owner) : TComponent(owner) {
  // Both collections belong to the dataset: Destroy frees them, or the destructor if they are
  // still there.
  FFieldDefs = TFieldDefs::Create(this);
  FFields = TFields::Create(this);
}

TDataSet::~TDataSet() {
  // Only when Destroy did not run to its end.
  for (TDataSource* source : FDataSources)
    source->FDataSet = nullptr;
  // Destroy leaves FFields null. Otherwise the fields are only unhooked, not deleted, so that none
  // keeps a pointer to the dataset that is going away.
  if (FFields) {
    for (TField* field : FFields->FList)
      field->FDataSet = nullptr;
    FFields->FList.clear();
  }
  vcl::Free(FFields);
  vcl::Free(FFieldDefs);
}

void TDataSet::Destroy() {
  // This comes first because CloseDataSet looks for csDestroying to leave out the close events.
  // Closing in turn must come before the fields are let go, since CloseCursor walks FFields.
  Destroying();
  SetActive(false);
  // Each pass must take its source off the list, as RemoveDataSource does, or the loop would not
  // end. Reading back() afresh each time keeps no iterator across that change.
  while (!FDataSources.empty())
    FDataSources.back()->SetDataSet(nullptr);
  for (TField* field : FFields->FList)
    field->FDataSet = nullptr;
  FFields->FList.clear();
  FreeAndNil(FFields);
  FreeAndNil(FFieldDefs);
  inherited::Destroy();
}

// Opens the dataset if its stream asked for it. SetActive only noted the wish while reading, as
// properties that come later in the stream may matter for opening. At design time a failure goes
// to the exception handler, so that loading can go on; at run time it reaches the caller.
void TDataSet::Loaded() {
  inherited::Loaded();
  if (!FStreamedActive)
    return;
  try {
    SetActive(true);
  } catch (...) {
    if (!ComponentState().Contains(csDesigning))
      throw;
    InternalHandleException();
  }
}

// --- Opening and closing ---------------------------------------------------------------------

void TDataSet::SetActive(bool value) {
  if (ComponentState().Contains(csReading)) {
    FStreamedActive = value;
    return;
  }
  if (Active() == value)
    return;
  if (value)
    OpenDataSet();
  else
    CloseDataSet();
}

// Moves the state from dsInactive through dsOpening to dsBrowse. An exception from the BeforeOpen
// handler leaves the dataset inactive with nothing to undo, as it is raised before the try.
void TDataSet::OpenDataSet() {
  DoBeforeOpen();
  SetState(dsOpening);
  try {
    OpenCursor(false);
  } catch (...) {
    // The state falls back before the cursor is cleaned up, so the dataset counts as closed even
    // when CloseCursor fails too.
    SetState(dsInactive);
    try {
      CloseCursor();
    } catch (...) {
      // The failure to open is what the caller hears of.
    }
    throw;
  }
  // The state is set before the events, so that their handlers find an open dataset. AfterScroll
  // follows only when there is a record to stand on.
  SetState(dsBrowse);
  DoAfterOpen();
  if (!IsEmpty())
    DoAfterScroll();
}

void TDataSet::CloseDataSet() {
  bool destroying = ComponentState().Contains(csDestroying);
  if (!destroying)
    DoBeforeClose();
  // Data sources hear of the inactive state while the cursor and buffers still exist; only then
  // are these taken down.
  SetState(dsInactive);
  CloseCursor();
  if (!destroying)
    DoAfterClose();
}

// With infoQuery only the field definitions are read, with no buffers set up; InitFieldDefs uses
// this on a closed dataset.
void TDataSet::OpenCursor(bool infoQuery) {
  if (infoQuery)
    InternalInitFieldDefs();
  else
    DoInternalOpen();
}

void TDataSet::DoInternalOpen() {
  // Must be read before InternalOpen, which may create fields itself. With no field present the
  // dataset works with default fields until CloseCursor clears the flag.
  FDefaultFields = FieldCount() == 0;
  InternalOpen();
  FInternalOpenComplete = true;
  UpdateBufferCount();
  FBOF = true;
}

// Also runs after a failed open and after a cursor opened only for field definitions, so neither
// it nor an InternalClose override may count on a completed InternalOpen. The buffers go before
// InternalClose, while the cursor is still there.
void TDataSet::CloseCursor() {
  FInternalOpenComplete = false;
  FreeFieldBuffers();
  ClearBuffers();
  SetBufListSize(0);
  FBufferCount = 0;
  FCalcBuffer = nullptr;
  InternalClose();
  FDefaultFields = false;
}

void TDataSet::CheckActive() {
  if (!Active())
    DatabaseError(SDataSetClosed, this);
}

void TDataSet::CheckInactive() {
  if (Active())
    DatabaseError(SDataSetOpen, this);
}

void TDataSet::CheckCanModify() {
  if (!CanModify())
    DatabaseError(SDataSetReadOnly, this);
}

// Each real change of state clears FModified and tells the data sources; setting the same state
// again does neither.
void TDataSet::SetState(TDataSetState value) {
  if (FState == value)
    return;
  FState = value;
  FModified = false;
  DataEvent(deUpdateState, 0);
}

// Switches the state without an event and without touching FModified, and raises FDisableCount.
// Every call needs a RestoreState with the value returned here: from dsBrowse, a switch to
// dsCalcFields returns dsBrowse and takes the count from 0 to 1, and the restore brings both back.
TDataSetState TDataSet::SetTempState(TDataSetState value) {
  TDataSetState previous = FState;
  FState = value;
  ++FDisableCount;
  return previous;
}

void TDataSet::RestoreState(TDataSetState value) {
  FState = value;
  --FDisableCount;
}

// --- Field definitions and fields -----------------------------------------------------------

void TDataSet::InitFieldDefs() {
  if (IsCursorOpen()) {
    InternalInitFieldDefs();
    return;
  }
  // The cursor is opened just to read the definitions and is closed again even when reading them
  // raises.
  TryFinally([&] { OpenCursor(true); }, [&] { CloseCursor(); });
}

TField* TDataSet::FieldByName(const String& fieldName) const {
  return FFields->FieldByName(fieldName);
}

void TDataSet::GetFieldList(TList* list, const String& fieldNames) const {
  for (const String& name : SplitNames(fieldNames))
    list->Add(FieldByName(name));
}

// "A" gives the plain value of field A; "A;B" gives a Variant array with A at index 0 and B at
// index 1.
Variant TDataSet::GetFieldValue(const String& fieldNames) const {
  return GetNamedValues(
      fieldNames, [this](const String& name) { return FieldByName(name); },
      [](TField* field) { return field->Value(); });
}

void TDataSet::SetFieldValue(const String& fieldNames, const Variant& value) {
  SetNamedValues(
      fieldNames, value, [this](const String& name) { return FieldByName(name); },
      [](TField* field, const Variant& v) { field->SetValue(v); });
}

// Definitions of unknown type or marked hidden get no field.
void TDataSet::CreateFields() {
  for (Integer i = 0; i < FFieldDefs->Count(); ++i) {
    TFieldDef* def = FFieldDefs->Items(i);
    if (def->DataType() != ftUnknown && !def->Attributes().Contains(faHiddenCol))
      def->CreateField(this);
  }
}

// Ties each field to its place in the record, or with binding false resets its number and offset
// to 0. Both totals start again from zero on each call, so binding twice does not add up.
void TDataSet::BindFields(bool binding) {
  FCalcFieldsSize = 0;
  FBlobFieldCount = 0;
  for (TField* field : FFields->FList) {
    if (!binding) {
      field->Bind(false);
      field->FFieldNo = 0;
      field->FOffset = 0;
      continue;
    }
    // Calculated and lookup fields have no definition to match, so they get the number -1 and a
    // place in the calculated area. fkInternalCalc fields take the other branch and do need a
    // definition.
    if (field->FieldKind() == fkCalculated || field->FieldKind() == fkLookup) {
      if (field->IsBlob())
        DatabaseErrorFmt(SNotCalculatedKind, {field->DisplayName()}, this);
      if (field->FieldKind() == fkLookup &&
          (!field->LookupDataSet() || field->KeyFields().empty() ||
           field->LookupKeyFields().empty() || field->LookupResultField().empty()))
        DatabaseErrorFmt(SLookupInfoError, {field->DisplayName()}, this);
      field->FFieldNo = -1;
      field->FOffset = FCalcFieldsSize;
      // Each field takes one byte more than its data: sizes 4 and 8 give offsets 0 and 5 and a
      // total of 14.
      FCalcFieldsSize += field->DataSize() + 1;
    } else {
      TFieldDef* def = FFieldDefs->FindDef(field->FieldName());
      if (!def)
        DatabaseErrorFmt(SFieldNotFound, {field->DisplayName()}, this);
      if (def->DataType() != field->DataType())
        DatabaseErrorFmt(SFieldTypeMismatch,
                         {field->DisplayName(), FieldTypeName(field->DataType()),
                          FieldTypeName(def->DataType())},
                         this);
      field->FFieldNo = def->FieldNo();
      // A persistent field takes the definition's size, so that its buffer holds the value.
      field->FSize = def->Size();
      // For a blob FOffset is no byte position but its index among the blob fields: 0, 1, 2 and so
      // on.
      if (field->IsBlob())
        field->FOffset = FBlobFieldCount++;
    }
    field->Bind(true);
  }
}

void TDataSet::DestroyFields() {
  FFields->Clear();
}

void TDataSet::AddField(TField* field) {
  FFields->Add(field);
  // While loading, fields arrive one after another and no event is sent for them; RemoveField
  // likewise stays quiet during destruction.
  if (!ComponentState().Contains(csLoading))
    DataEvent(deFieldListChange, 0);
}

void TDataSet::RemoveField(TField* field) {
  FFields->Remove(field);
  if (!ComponentState().Contains(csDestroying))
    DataEvent(deFieldListChange, 0);
}

// Stops at the first required data field that is null. Read-only fields are passed over, and the
// focus moves first because raising the error ends the method.
void TDataSet::CheckRequiredFields() {
  for (TField* field : FFields->FList)
    if (field->Required() && !field->ReadOnly() && field->FieldKind() == fkData &&
        field->IsNull()) {
      field->FocusControl();
      DatabaseErrorFmt(SFieldRequired, {field->DisplayName()}, this);
    }
}

void TDataSet::FreeFieldBuffers() {
  for (TField* field : FFields->FList)
    field->FreeBuffers();
}

// Follows the chain from source to dataset to that dataset's own source, and is true when it meets
// this dataset. Linking to such a source would close a circle. A null source or one without
// dataset ends the walk with false.
bool TDataSet::IsLinkedTo(TDataSource* dataSource) {
  while (dataSource) {
    TDataSet* dataSet = dataSource->DataSet();
    if (!dataSet)
      break;
    if (dataSet == this)
      return true;
    dataSource = dataSet->DataSource();
  }
  return false;
}

void TDataSet::AddDataSource(TDataSource* dataSource) {
  FDataSources.push_back(dataSource);
  dataSource->FDataSet = this;
  UpdateBufferCount();
  dataSource->UpdateState();
}

void TDataSet::RemoveDataSource(TDataSource* dataSource) {
  // The back pointer is cleared before UpdateState, so that the source already finds itself
  // without a dataset; AddDataSource sets it first for the same reason.
  dataSource->FDataSet = nullptr;
  std::erase(FDataSources, dataSource);
  dataSource->UpdateState();
  UpdateBufferCount();
}

// --- Abstract slots and defaults ------------------------------------------------------------

TRecordBuffer TDataSet::AllocRecordBuffer() {
  // A dataset class must override these slots as far as it uses them. Those with a result have no
  // return statement, which holds only because AbstractError does not return.
  AbstractError();
}
void TDataSet::FreeRecordBuffer(TRecordBuffer&) {
  AbstractError();
}
void TDataSet::InternalInitRecord(TRecordBuffer) {
  AbstractError();
}
TGetResult TDataSet::GetRecord(TRecordBuffer, TGetMode, bool) {
  AbstractError();
}
void TDataSet::GetBookmarkData(TRecordBuffer, void*) {
  AbstractError();
}
void TDataSet::SetBookmarkData(TRecordBuffer, const void*) {
  AbstractError();
}
TBookmarkFlag TDataSet::GetBookmarkFlag(TRecordBuffer) {
  AbstractError();
}
void TDataSet::SetBookmarkFlag(TRecordBuffer, TBookmarkFlag) {
  AbstractError();
}
void TDataSet::InternalGotoBookmark(const void*) {
  AbstractError();
}
void TDataSet::InternalSetToRecord(TRecordBuffer) {
  AbstractError();
}
void TDataSet::InternalFirst() {
  AbstractError();
}
void TDataSet::InternalLast() {
  AbstractError();
}
void TDataSet::InternalOpen() {
  AbstractError();
}
void TDataSet::InternalClose() {
  AbstractError();
}
void TDataSet::InternalInitFieldDefs() {
  AbstractError();
}
bool TDataSet::IsCursorOpen() {
  AbstractError();
}
bool TDataSet::GetFieldData(TField*, void*) {
  AbstractError();
}
void TDataSet::SetFieldData(TField*, const void*) {
  AbstractError();
}
TStream* TDataSet::CreateBlobStream(TField*, TBlobStreamMode) {
  AbstractError();
}

// The flag is set last, so that nothing the two steps before write into the buffer can replace
// bfInserted.
void TDataSet::InitRecord(TRecordBuffer buffer) {
  InternalInitRecord(buffer);
  ClearCalcFields(buffer);
  SetBookmarkFlag(buffer, bfInserted);
}

void TDataSet::ClearCalcFields(TRecordBuffer) {}

Word TDataSet::GetRecordSize() {
  return 0;
}

bool TDataSet::GetCurrentRecord(TRecordBuffer) {
  return false;
}

bool TDataSet::GetFieldDataInPlace(TField*, const Byte*&) {
  return false;
}

// Copies without converting and gives the length without the closing zero. dest must have room for
// src and its zero. Equal pointers skip the copy, as strcpy does not allow overlap; a null src
// gives 0 and leaves dest untouched.
Integer TDataSet::Translate(const char* src, char* dest, bool) {
  if (!src)
    return 0;
  if (src != dest)
    std::strcpy(dest, src);
  return static_cast<Integer>(std::strlen(dest));
}

void TDataSet::InternalHandleException() {
  if (TExceptionHook hook = ApplicationHandleException())
    hook(this);
}

bool TDataSet::GetCanModify() {
  return Active();
}

// -1 cannot be confused with the 0 of an empty dataset; a class that can count overrides this.
Integer TDataSet::GetRecordCount() {
  return -1;
}

Integer TDataSet::GetRecNo() {
  return -1;
}

void TDataSet::SetRecNo(Integer) {}

// Unlike the abstract slots, these steps are optional: a class without work to do at that point
// can leave them out.
void TDataSet::InternalEdit() {}
void TDataSet::InternalInsert() {}
void TDataSet::InternalCancel() {}
void TDataSet::InternalPost() {}
void TDataSet::InternalDelete() {}
void TDataSet::InternalRefresh() {}
void TDataSet::InternalAddRecord(TRecordBuffer, bool) {}

// --- Events ------------------------------------------------------------------------------------

namespace {

// The handler is copied, so that it may replace itself; an unset one costs no copy.
void Fire(const TDataSetNotifyEvent& event, TDataSet* dataSet) {
  if (event) {
    TDataSetNotifyEvent handler = event;
    handler(dataSet);
  }
}

} // namespace

void TDataSet::DoBeforeOpen() {
  Fire(FBeforeOpen, this);
}
void TDataSet::DoAfterOpen() {
  Fire(FAfterOpen, this);
}
void TDataSet::DoBeforeClose() {
  Fire(FBeforeClose, this);
}
void TDataSet::DoAfterClose() {
  Fire(FAfterClose, this);
}
void TDataSet::DoBeforeInsert() {
  Fire(FBeforeInsert, this);
}
void TDataSet::DoAfterInsert() {
  Fire(FAfterInsert, this);
}
void TDataSet::DoBeforeEdit() {
  Fire(FBeforeEdit, this);
}
void TDataSet::DoAfterEdit() {
  Fire(FAfterEdit, this);
}
void TDataSet::DoBeforePost() {
  Fire(FBeforePost, this);
}
void TDataSet::DoAfterPost() {
  Fire(FAfterPost, this);
}
void TDataSet::DoBeforeCancel() {
  Fire(FBeforeCancel, this);
}
void TDataSet::DoAfterCancel() {
  Fire(FAfterCancel, this);
}
void TDataSet::DoBeforeDelete() {
  Fire(FBeforeDelete, this);
}
void TDataSet::DoAfterDelete() {
  Fire(FAfterDelete, this);
}
void TDataSet::DoBeforeScroll() {
  Fire(FBeforeScroll, this);
}
void TDataSet::DoAfterScroll() {
  Fire(FAfterScroll, this);
}
void TDataSet::DoBeforeRefresh() {
  Fire(FBeforeRefresh, this);
}
void TDataSet::DoAfterRefresh() {
  Fire(FAfterRefresh, this);
}
void TDataSet::DoOnCalcFields() {
  Fire(FOnCalcFields, this);
}
void TDataSet::DoOnNewRecord() {
  Fire(FOnNewRecord, this);
}

// --- Provider interface ------------------------------------------------------------------------

void TDataSet::PSEndTransaction(bool) {}

// Running a command or statement raises unless overridden, since a silent default would pass for
// success. The queries around them answer with empty, null or false instead.
void TDataSet::PSExecute() {
  DatabaseErrorFmt(SProviderNotSupported, {u"executing its command"}, this);
}

Integer TDataSet::PSExecuteStatement(const String&, TParams*, TDataSet**) {
  DatabaseErrorFmt(SProviderNotSupported, {u"executing SQL statements"}, this);
}

String TDataSet::PSGetCommandText() {
  return String();
}

TPSCommandType TDataSet::PSGetCommandType() {
  return ctUnknown;
}

TIndexDef* TDataSet::PSGetDefaultOrder() {
  return nullptr;
}

TIndexDefs* TDataSet::PSGetIndexDefs(TIndexOptions) {
  return nullptr;
}

// Joins the names of the fields flagged pfInKey in field order: ID and LINE give "ID;LINE", the
// form SplitNames reads. Without such a field the result is empty.
String TDataSet::PSGetKeyFields() {
  String result;
  for (TField* field : FFields->FList)
    if (field->ProviderFlags().Contains(pfInKey))
      result += (result.empty() ? u"" : u";") + field->FieldName();
  return result;
}

TParams* TDataSet::PSGetParams() {
  return nullptr;
}

String TDataSet::PSGetQuoteChar() {
  return String();
}

String TDataSet::PSGetTableName() {
  return String();
}

std::unique_ptr<EUpdateError> TDataSet::PSGetUpdateException(const Exception& e,
                                                             const EUpdateError* prev) {
  // The previous error's code is carried along, or 0 when prev is null.
  return std::make_unique<EUpdateError>(e.Message(), String(), 1, prev ? prev->ErrorCode() : 0, &e);
}

bool TDataSet::PSInTransaction() {
  return false;
}

bool TDataSet::PSIsSQLBased() {
  return false;
}

bool TDataSet::PSIsSQLSupported() {
  return false;
}

void TDataSet::PSReset() {}

void TDataSet::PSSetCommandText(const String&) {}

void TDataSet::PSSetParams(TParams*) {}

void TDataSet::PSStartTransaction() {}

// The base applies no update and says so with false.
bool TDataSet::PSUpdateRecord(TUpdateKind, TDataSet*) {
  return false;
}

} // namespace vcl
