// The dataset over a cursor: construction and destruction, record buffers, fetching with the
// record filter, field access, the per-record blob cache and bookmarks.
#include "base/OrvBasDS.h"
#include "platform/db/DBConsts.h"

#include <algorithm>
#include <cstring>

using namespace vcl;

namespace orv {

VCL_IMPLEMENT_CLASS(TOrvaneIndexDef)
VCL_IMPLEMENT_CLASS(TOrvaneIndexDefs)
VCL_IMPLEMENT_CLASS(TOrvaneDataLink)
VCL_IMPLEMENT_CLASS(
    TOrvaneDataset,
    {
        Property(u"Active", &TDataSet::Active, &TDataSet::SetActive).WithDefault(false),
        Property(u"AutoCalcFields", &TDataSet::AutoCalcFields, &TDataSet::SetAutoCalcFields)
            .WithDefault(true),
        Property(u"Filtered", &TDataSet::Filtered, &TDataSet::SetFiltered).WithDefault(false),
        Property(u"BeforeOpen", &TDataSet::BeforeOpen, &TDataSet::SetBeforeOpen),
        Property(u"AfterOpen", &TDataSet::AfterOpen, &TDataSet::SetAfterOpen),
        Property(u"BeforeClose", &TDataSet::BeforeClose, &TDataSet::SetBeforeClose),
        Property(u"AfterClose", &TDataSet::AfterClose, &TDataSet::SetAfterClose),
        Property(u"BeforeInsert", &TDataSet::BeforeInsert, &TDataSet::SetBeforeInsert),
        Property(u"AfterInsert", &TDataSet::AfterInsert, &TDataSet::SetAfterInsert),
        Property(u"BeforeEdit", &TDataSet::BeforeEdit, &TDataSet::SetBeforeEdit),
        Property(u"AfterEdit", &TDataSet::AfterEdit, &TDataSet::SetAfterEdit),
        Property(u"BeforePost", &TDataSet::BeforePost, &TDataSet::SetBeforePost),
        Property(u"AfterPost", &TDataSet::AfterPost, &TDataSet::SetAfterPost),
        Property(u"BeforeCancel", &TDataSet::BeforeCancel, &TDataSet::SetBeforeCancel),
        Property(u"AfterCancel", &TDataSet::AfterCancel, &TDataSet::SetAfterCancel),
        Property(u"BeforeDelete", &TDataSet::BeforeDelete, &TDataSet::SetBeforeDelete),
        Property(u"AfterDelete", &TDataSet::AfterDelete, &TDataSet::SetAfterDelete),
        Property(u"BeforeScroll", &TDataSet::BeforeScroll, &TDataSet::SetBeforeScroll),
        Property(u"AfterScroll", &TDataSet::AfterScroll, &TDataSet::SetAfterScroll),
        Property(u"BeforeRefresh", &TDataSet::BeforeRefresh, &TDataSet::SetBeforeRefresh),
        Property(u"AfterRefresh", &TDataSet::AfterRefresh, &TDataSet::SetAfterRefresh),
        Property(u"OnCalcFields", &TDataSet::OnCalcFields, &TDataSet::SetOnCalcFields),
        Property(u"OnDeleteError", &TDataSet::OnDeleteError, &TDataSet::SetOnDeleteError),
        Property(u"OnEditError", &TDataSet::OnEditError, &TDataSet::SetOnEditError),
        Property(u"OnFilterRecord", &TDataSet::OnFilterRecord, &TOrvaneDataset::SetOnFilterRecord),
        Property(u"OnNewRecord", &TDataSet::OnNewRecord, &TDataSet::SetOnNewRecord),
        Property(u"OnPostError", &TDataSet::OnPostError, &TDataSet::SetOnPostError),
        Property(u"OnUpdateRecord", &TOrvaneDataset::OnUpdateRecord,
                 &TOrvaneDataset::SetOnUpdateRecord),
    })

namespace {

// A cursor buffer of no bytes may be nil.
void CopyBytes(Byte* Dest, const Byte* Src, Integer Size) {
  if (Size > 0)
    std::memcpy(Dest, Src, static_cast<size_t>(Size));
}

} // namespace

// Index definitions

TOrvaneIndexDef::TOrvaneIndexDef(TOrvaneIndexDefs* Owner, const String& Name, bool Descending)
    : FOwner(Owner), FName(Name), FDescending(Descending) {
  if (FOwner)
    FOwner->FItems->Add(this);
}

void TOrvaneIndexDef::Destroy() {
  if (FOwner)
    FOwner->FItems->Remove(this);
  inherited::Destroy();
}

TOrvaneIndexDefs::TOrvaneIndexDefs(TOrvaneDataset* DataSet)
    : FDataSet(DataSet), FItems(TTypedList<TOrvaneIndexDef>::Create()),
      FFields(TTypedList<TField>::Create()) {}

void TOrvaneIndexDefs::Destroy() {
  Clear();
  FItems.reset();
  FFields.reset();
  inherited::Destroy();
}

void TOrvaneIndexDefs::Add(const String& Name, bool Descending) {
  TField* field = FDataSet ? FDataSet->FieldByName(Name) : nullptr;
  TOrvaneIndexDef::Create(this, Name, Descending);
  if (field)
    FFields->Add(field);
}

void TOrvaneIndexDefs::Clear() {
  FFields->Clear();
  while (FItems->Count() > 0)
    FItems->Items(FItems->Count() - 1)->Free();
}

// Construction and destruction

TOrvaneDataset::TOrvaneDataset(TComponent* AOwner) : TDataSet(AOwner) {
  FSQL = TStringList::Create();
  FSQL->SetOnChange([this](TObject* Sender) { QueryChanged(Sender); });
  FParams = TOrvaneParams::Create(this);
  FDataLink = TOrvaneDataLink::Create(this);
  FKeyFields = TTypedList<TField>::Create();
  FIndexFields = TOrvaneIndexDefs::Create(this);
  FPSParams = TParams::Create(this);
}

void TOrvaneDataset::AfterConstruction() {
  inherited::AfterConstruction();
  FOrvaneSQL = CreateOrvaneSQL();
}

void TOrvaneDataset::Destroy() {
  Destroying();
  TEveryStep steps;
  if (FOrvaneSQL)
    steps.Run([this] { Disconnect(); });
  FreeAndNil(FPSParams);
  FreeAndNil(FIndexFields);
  FreeAndNil(FKeyFields);
  FreeAndNil(FSQL);
  FreeAndNil(FParams);
  FreeAndNil(FDataLink);
  steps.Run([this] { FreeAndNil(FOrvaneSQL); });
  steps.Run([this] { inherited::Destroy(); });
  steps.RaiseFirstFailure();
}

void TOrvaneDataset::Disconnect() {
  Close();
  UnPrepare();
}

void TOrvaneDataset::Check(bool Status) {
  if (!Status)
    OrvaneCheckError(FOrvaneSQL->LastError(), FOrvaneSQL->LastErrorCode());
}

void TOrvaneDataset::CheckUnPrepared() {
  if (FPrepared)
    DatabaseError(SOrvDataSetPrepared, this);
}

TOrvaneSQL* TOrvaneDataset::CreateOrvaneSQL() {
  AbstractError();
}

void TOrvaneDataset::RecBufToField(TOrvaneFieldDef* /*FieldDef*/, Byte* /*RecBuf*/,
                                   void* /*FieldBuf*/) {
  AbstractError();
}

void TOrvaneDataset::FieldToRecBuf(TOrvaneFieldDef* /*FieldDef*/, Byte* /*RecBuf*/,
                                   const void* /*FieldBuf*/) {
  AbstractError();
}

// Record buffers

Integer TOrvaneDataset::BlobSlotCount() const {
  return (FBookmarkOfs - FBlobCacheOfs) / static_cast<Integer>(sizeof(TBytes*));
}

TBytes* TOrvaneDataset::BlobSlot(TRecordBuffer Buffer, Integer Index) const {
  return ReadValue<TBytes*>(Buffer + FBlobCacheOfs + Index * Integer(sizeof(TBytes*)));
}

TRecordBuffer TOrvaneDataset::AllocRecordBuffer() {
  auto* buffer = new Byte[static_cast<size_t>(FRecBufSize)]();
  for (Integer i = 0; i < BlobSlotCount(); ++i)
    WriteValue(buffer + FBlobCacheOfs + i * Integer(sizeof(TBytes*)), new TBytes());
  return buffer;
}

void TOrvaneDataset::FreeRecordBuffer(TRecordBuffer& Buffer) {
  if (!Buffer)
    return;
  for (Integer i = 0; i < BlobSlotCount(); ++i)
    delete BlobSlot(Buffer, i);
  delete[] Buffer;
  Buffer = nullptr;
}

void TOrvaneDataset::InternalInitRecord(TRecordBuffer Buffer) {
  std::memset(Buffer, 0, static_cast<size_t>(RowSize()));
  std::memset(Buffer + FNullsBufferOfs, 0xFF, static_cast<size_t>(NullsSize()));
}

void TOrvaneDataset::InitRecord(TRecordBuffer Buffer) {
  inherited::InitRecord(Buffer);
  ClearBlobCache(Buffer);
  const TOrvaneBookmark bookmark{-1, bfInserted, {}};
  SetBookmarkData(Buffer, &bookmark);
}

void TOrvaneDataset::ClearCalcFields(TRecordBuffer Buffer) {
  std::memset(Buffer + RowSize(), 0, static_cast<size_t>(CalcFieldsSize()));
}

// Also while CacheBlobs is off, so that a value cached for an earlier record never survives
// into the record the buffer holds now.
void TOrvaneDataset::ClearBlobCache(TRecordBuffer Buffer) {
  const Integer slots = BlobSlotCount();
  for (Integer i = 0; i < slots; ++i)
    BlobSlot(Buffer, i)->clear();
}

Word TOrvaneDataset::GetRecordSize() {
  return static_cast<Word>(RowSize());
}

TGetResult TOrvaneDataset::GetRecord(TRecordBuffer Buffer, TGetMode GetMode, bool DoCheck) {
  for (;;) {
    TOrvaneSQL* cursor = FOrvaneSQL;
    bool fetched = false;
    switch (GetMode) {
    case gmCurrent:
      fetched = cursor->Curr();
      break;
    case gmNext:
      fetched = cursor->Next();
      break;
    case gmPrior:
      fetched = cursor->Prev();
      break;
    }
    TGetResult result = grOK;
    if (!fetched) {
      if (GetMode != gmNext && cursor->Bof())
        result = grBOF;
      else if (GetMode != gmPrior && cursor->Eof())
        result = grEOF;
      else
        result = grError;
    }
    if (result == grError) {
      if (DoCheck)
        Check(false);
      return grError;
    }
    CopyBytes(Buffer + FNullsBufferOfs, cursor->CurrNullsBuffer(), NullsSize());
    if (result != grOK) {
      const TOrvaneBookmark bookmark{-1, result == grBOF ? Byte(bfBOF) : Byte(bfEOF), {}};
      SetBookmarkData(Buffer, &bookmark);
      return result;
    }
    CopyBytes(Buffer, cursor->CurrBuffer(), RowSize());
    // Written before the calculated fields, so that OnCalcFields sees the record's number.
    const TOrvaneBookmark bookmark{cursor->RowPos(), bfCurrent, {}};
    SetBookmarkData(Buffer, &bookmark);
    if (FBookmarkOfs != FBlobCacheOfs) // only with blob fields
      ClearBlobCache(Buffer);
    GetCalcFields(Buffer);
    if (!Filtered() || !OnFilterRecord() || RecordFilter(Buffer))
      return grOK;
    if (GetMode == gmCurrent) {
      const TOrvaneBookmark none{-1, bfEOF, {}};
      SetBookmarkData(Buffer, &none);
      return grEOF;
    }
  }
}

bool TOrvaneDataset::RecordFilter(TRecordBuffer Buffer) {
  bool accept = true;
  const TDataSetState saved = SetTempState(dsFilter);
  FFilterBuffer = Buffer;
  try {
    OnFilterRecord()(this, accept);
  } catch (...) {
    OrvApplicationHandleException(this);
  }
  RestoreState(saved);
  return accept;
}

void TOrvaneDataset::SetFiltered(bool Value) {
  if (!Active()) {
    inherited::SetFiltered(Value);
    return;
  }
  CheckBrowseMode();
  if (Value != Filtered())
    inherited::SetFiltered(Value);
  First();
}

void TOrvaneDataset::SetOnFilterRecord(TFilterRecordEvent Value) {
  if (!Active()) {
    inherited::SetOnFilterRecord(std::move(Value));
    return;
  }
  CheckBrowseMode();
  inherited::SetOnFilterRecord(std::move(Value));
  if (Filtered())
    First();
}

bool TOrvaneDataset::FindRecord(bool Restart, bool GoForward) {
  CheckBrowseMode();
  DoBeforeScroll();
  SetFound(false);
  UpdateCursorPos();
  CursorPosChanged();
  if (Restart)
    Check(GoForward ? FOrvaneSQL->MoveToFirst() : FOrvaneSQL->MoveToLast());
  const bool found = GetRecord(TempBuffer(), GoForward ? gmNext : gmPrior, false) == grOK;
  if (found) {
    Resync({rmExact, rmCenter});
    SetFound(true);
    DoAfterScroll();
  }
  return found;
}

// Field access

bool TOrvaneDataset::GetActiveRecBuf(TRecordBuffer& Buffer) {
  switch (State()) {
  case dsBrowse:
  case dsBlockRead:
    Buffer = IsEmpty() ? nullptr : ActiveBuffer();
    break;
  case dsEdit:
  case dsInsert:
  case dsNewValue:
    Buffer = ActiveBuffer();
    break;
  case dsCalcFields:
    Buffer = CalcBuffer();
    break;
  case dsFilter:
    Buffer = FFilterBuffer;
    break;
  case dsOldValue:
    Buffer = GetOldRecord();
    break;
  default:
    Buffer = nullptr;
  }
  return Buffer != nullptr;
}

// The old row's null indicators come along, so that a column that was NULL when fetched
// reads as NULL, not as a present zero.
TRecordBuffer TOrvaneDataset::GetOldRecord() {
  UpdateCursorPos();
  if (!FOrvaneSQL->Opened())
    return nullptr;
  CopyBytes(FOldRecBuf, FOrvaneSQL->OldBuffer(), RowSize());
  CopyBytes(FOldRecBuf + FNullsBufferOfs, FOrvaneSQL->OldNullsBuffer(), NullsSize());
  return FOldRecBuf;
}

// A field number beyond the cursor's columns (a field bound to another statement's columns)
// has no descriptor and so reaches no memory of the record.
TOrvaneFieldDef* TOrvaneDataset::ColumnOf(TField* Field) const {
  return FOrvaneSQL->FieldDefs()->GetItem(Field->FieldNo() - 1);
}

const Byte* TOrvaneDataset::CalcFieldPlace(TField* Field, TRecordBuffer Record) {
  switch (State()) {
  case dsBrowse:
  case dsEdit:
  case dsInsert:
  case dsCalcFields:
    return Record + RowSize() + Field->Offset();
  default:
    return nullptr;
  }
}

bool TOrvaneDataset::GetFieldData(TField* Field, void* Buffer) {
  TRecordBuffer record = ReadRecord();
  if (!record)
    return false;
  const Integer fieldNo = Field->FieldNo();
  if (fieldNo > 0) {
    TOrvaneFieldDef* def = FOrvaneSQL->FieldDefs()->GetItem(fieldNo - 1);
    if (!def)
      return false;
    const bool present = !FOrvaneSQL->GetNullIndicator(record + FNullsBufferOfs, fieldNo - 1);
    if (present && Buffer)
      RecBufToField(def, record + def->Offset(), Buffer);
    return present;
  }
  const Byte* place = CalcFieldPlace(Field, record);
  if (!place)
    return false;
  if (place[0] && Buffer)
    std::memcpy(Buffer, place + 1, static_cast<size_t>(Field->DataSize()));
  return place[0] != 0;
}

bool TOrvaneDataset::GetFieldDataInPlace(TField* Field, const Byte*& Data) {
  // Browsing a column read in the record is the path of nearly every read: it looks at no
  // other state, and keeps little across its one call.
  if (State() == dsBrowse && !IsEmpty()) {
    const Integer fieldNo = Field->FieldNo();
    const TOrvaneFieldDef* def = FOrvaneSQL->FieldDefs()->GetItem(fieldNo - 1);
    if (def && ReadsInPlace(Field, def)) {
      TRecordBuffer record = ActiveBuffer();
      Data = record + def->Offset();
      if (FOrvaneSQL->GetNullIndicator(record + FNullsBufferOfs, fieldNo - 1))
        Data = nullptr;
      return true;
    }
  }
  return ReadInPlace(Field, Data);
}

bool TOrvaneDataset::ReadInPlace(TField* Field, const Byte*& Data) {
  Data = nullptr;
  TRecordBuffer record = ReadRecord();
  if (!record)
    return true;
  const Integer fieldNo = Field->FieldNo();
  if (fieldNo > 0) {
    TOrvaneFieldDef* def = FOrvaneSQL->FieldDefs()->GetItem(fieldNo - 1);
    if (!def)
      return true;
    if (!ReadsInPlace(Field, def))
      return false;
    if (!FOrvaneSQL->GetNullIndicator(record + FNullsBufferOfs, fieldNo - 1))
      Data = record + def->Offset();
    return true;
  }
  const Byte* place = CalcFieldPlace(Field, record);
  if (place && place[0])
    Data = place + 1;
  return true;
}

void TOrvaneDataset::SetFieldData(TField* Field, const void* Buffer) {
  const TDataSetState state = State();
  if (!dsWriteModes.Contains(state))
    DatabaseError(SNotEditing, this);
  TRecordBuffer record = nullptr;
  if (!GetActiveRecBuf(record))
    DatabaseError(SNotEditing, this);
  if (Field->FieldNo() > 0) {
    if (state == dsCalcFields)
      DatabaseError(SNotEditing, this);
    if (Field->ReadOnly() && state != dsSetKey && state != dsFilter)
      DatabaseErrorFmt(SFieldReadOnly, {Field->DisplayName()}, this);
    TOrvaneFieldDef* def = ColumnOf(Field);
    if (!def)
      DatabaseErrorFmt(SFieldNotFound, {Field->DisplayName()}, this);
    Field->Validate(Buffer);
    if (Buffer)
      FieldToRecBuf(def, record + def->Offset(), Buffer);
    FOrvaneSQL->PutNullIndicator(record + FNullsBufferOfs, Field->FieldNo() - 1, !Buffer);
  } else {
    Byte* place = record + RowSize() + Field->Offset();
    place[0] = Buffer ? 1 : 0;
    if (Buffer)
      std::memcpy(place + 1, Buffer, static_cast<size_t>(Field->DataSize()));
  }
  if (state != dsCalcFields && state != dsFilter && state != dsNewValue)
    DataEvent(deFieldChange, reinterpret_cast<NativeInt>(Field));
}

bool TOrvaneDataset::GetCurrentRecord(TRecordBuffer Buffer) {
  if (IsEmpty() || GetBookmarkFlag(ActiveBuffer()) != bfCurrent)
    return false;
  UpdateCursorPos();
  if (!Buffer)
    return false;
  CopyBytes(Buffer, FOrvaneSQL->CurrBuffer(), RowSize());
  return true;
}

Integer TOrvaneDataset::Translate(const char* Src, char* Dest, bool ToOem) {
  const Integer result = inherited::Translate(Src, Dest, ToOem);
  if (result > 0)
    if (TOrvaneSession* session = GetSession())
      session->TranslateChar(Src, Dest, static_cast<Integer>(std::strlen(Src)), ToOem);
  return result;
}

// Blob cache

const TBytes& TOrvaneDataset::GetBlobData(TField* Field, TRecordBuffer Buffer) {
  return *BlobSlot(Buffer, Field->Offset());
}

void TOrvaneDataset::SetBlobData(TField* Field, TRecordBuffer Buffer, const TBytes& Value) {
  if (Buffer == ActiveBuffer())
    *BlobSlot(Buffer, Field->Offset()) = Value;
}

// Bookmarks

TOrvaneBookmark TOrvaneDataset::ReadBookmark(TRecordBuffer Buffer) const {
  return ReadValue<TOrvaneBookmark>(Buffer + FBookmarkOfs);
}

void TOrvaneDataset::GetBookmarkData(TRecordBuffer Buffer, void* Data) {
  std::memcpy(Data, Buffer + FBookmarkOfs, sizeof(TOrvaneBookmark));
}

void TOrvaneDataset::SetBookmarkData(TRecordBuffer Buffer, const void* Data) {
  std::memcpy(Buffer + FBookmarkOfs, Data, sizeof(TOrvaneBookmark));
}

TBookmarkFlag TOrvaneDataset::GetBookmarkFlag(TRecordBuffer Buffer) {
  return static_cast<TBookmarkFlag>(Buffer[FBookmarkOfs + offsetof(TOrvaneBookmark, BookmarkFlag)]);
}

void TOrvaneDataset::SetBookmarkFlag(TRecordBuffer Buffer, TBookmarkFlag Value) {
  Buffer[FBookmarkOfs + offsetof(TOrvaneBookmark, BookmarkFlag)] = Value;
}

void TOrvaneDataset::InternalGotoBookmark(const void* Bookmark) {
  const Integer row = ReadValue<TOrvaneBookmark>(Bookmark).BookmarkData;
  TOrvaneSQL* cursor = FOrvaneSQL;
  if (cursor->MoveTo(row) && !cursor->Curr() && (cursor->Bof() || cursor->Eof())) {
    cursor->MoveTo(row);
    cursor->Curr();
  }
}

void TOrvaneDataset::InternalSetToRecord(TRecordBuffer Buffer) {
  InternalGotoBookmark(Buffer + FBookmarkOfs);
}

Integer TOrvaneDataset::CompareBookmarks(const TBookmark& Bookmark1, const TBookmark& Bookmark2) {
  if (Bookmark1.empty() || Bookmark2.empty())
    return Bookmark1.empty() == Bookmark2.empty() ? 0 : (Bookmark2.empty() ? -1 : 1);
  if (!IsCursorOpen())
    return 2;
  const Integer row1 = ReadValue<TOrvaneBookmark>(Bookmark1.data()).BookmarkData;
  const Integer row2 = ReadValue<TOrvaneBookmark>(Bookmark2.data()).BookmarkData;
  return row1 < row2 ? -1 : (row1 > row2 ? 1 : 0);
}

bool TOrvaneDataset::BookmarkValid(const TBookmark& Bookmark) {
  if (!IsCursorOpen())
    return false;
  CursorPosChanged();
  if (Bookmark.size() < sizeof(TOrvaneBookmark))
    return false;
  const Integer row = ReadValue<TOrvaneBookmark>(Bookmark.data()).BookmarkData;
  const Integer count = RecordCount();
  return row >= 0 && (count <= 0 || row < count);
}

void TOrvaneDataset::InternalFirst() {
  Check(FOrvaneSQL->MoveToFirst());
  FIsLast = false;
}

void TOrvaneDataset::InternalLast() {
  Check(FOrvaneSQL->MoveToLast());
  FIsLast = true;
}

} // namespace orv
