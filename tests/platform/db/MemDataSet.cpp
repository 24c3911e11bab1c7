/*
 * Keeps rows in memory and serves them through the dataset interface, so that tests can follow how
 * a dataset drives its cursor. Rows hold native column bytes under an id, and FCursor is an index
 * into them that may also stand one place before the first or after the last row. GetRecord copies
 * a row into a record buffer, the field methods and blob streams read and change that buffer, and
 * InternalPost or InternalAddRecord turns it back into a row. InternalOpen must compute the buffer
 * layout before a buffer is allocated, since all buffer access goes by those offsets.
 */
#include "tests/platform/db/MemDataSet.h"

#include "platform/rtl/DateTime.h"

#include <algorithm>
#include <cstring>

using namespace vcl;

namespace dbtest {

namespace {

// Four bytes of row id, then one byte for the bookmark flag; the remaining three bytes are not
// interpreted here.
constexpr Integer kBookmarkSize = 8;

} // namespace

// The blob stream of the in-memory dataset: the value of one record buffer's blob column, read
// when the stream is made and stored back when a writing stream is freed.
class TMemBlobStream : public TMemoryStream {
  VCL_CLASS(TMemBlobStream, TMemoryStream)

  static TMemBlobStream* Create(TMemDataSet* dataSet, TBlobField* field, TBlobStreamMode mode) {
    return Construct(new TMemBlobStream(dataSet, field, mode));
  }

  // Marks the stream as changed, so that a stream opened for reading and writing is stored back
  // only if something was written.
  Integer Write(const void* buffer, Integer count) override {
    FWritten = true;
    return TMemoryStream::Write(buffer, count);
  }

  // Stores into the buffer picked at construction, so the stream has to be freed while that buffer
  // still holds the same record. A bmWrite stream stores even when nothing was written, which
  // makes the column null.
  void Destroy() override {
    if (FBuffer && (FMode == bmWrite || FWritten)) {
      Integer column = FField->FieldNo() - 1;
      TBytes* slot = FDataSet->BlobSlot(FBuffer, column);
      slot->assign(FData.begin(), FData.end());
      // This path does not pass through SetFieldData, so the presence byte, the modified mark and
      // the change event are all handled here. An empty value counts as null.
      FBuffer[FDataSet->ColumnOffset(column)] = slot->empty() ? 0 : 1;
      FField->SetModified(true);
      try {
        FDataSet->DataEvent(deFieldChange, reinterpret_cast<NativeInt>(FField));
      } catch (...) {
        // An exception from an event handler goes to the application hook instead of leaving
        // Destroy, so the inherited cleanup below still runs.
        if (TExceptionHook hook = ApplicationHandleException())
          hook(FDataSet);
      }
    }
    inherited::Destroy();
  }

protected:
  TMemBlobStream(TMemDataSet* dataSet, TBlobField* field, TBlobStreamMode mode)
      : FDataSet(dataSet), FField(field), FMode(mode) {
    FBuffer = dataSet->GetActiveRecBuf();
    // With no current record the stream stays empty, and Destroy stores nothing.
    if (!FBuffer)
      return;
    if (mode != bmRead) {
      if (dataSet->State() != dsEdit && dataSet->State() != dsInsert)
        DatabaseError(SNotEditing, dataSet);
      if (field->ReadOnly())
        DatabaseErrorFmt(SFieldReadOnly, {field->DisplayName()}, dataSet);
    }
    // A bmWrite stream starts empty and replaces the old value; the other modes start with a copy
    // of it.
    if (mode != bmWrite) {
      const TBytes* value = dataSet->BlobSlot(FBuffer, field->FieldNo() - 1);
      if (!value->empty()) {
        // The qualified call bypasses the override above, so loading the old value does not set
        // FWritten. The seek then puts the reader at the start.
        TMemoryStream::Write(value->data(), static_cast<Integer>(value->size()));
        Seek(Int64(0), soBeginning);
      }
    }
  }

private:
  TMemDataSet* FDataSet;
  TBlobField* FField;
  TBlobStreamMode FMode;
  TRecordBuffer FBuffer = nullptr;
  bool FWritten = false;
};

VCL_IMPLEMENT_CLASS(TMemBlobStream)
VCL_IMPLEMENT_CLASS(TMemDataSet)

Integer TMemDataSet::ColumnSize(Integer column) const {
  const TMemColumn& c = FColumns[static_cast<size_t>(column)];
  switch (c.DataType) {
  case ftString:
    // One extra character leaves room for the terminating zero; the wide case counts two bytes per
    // character, so size 10 takes 22 bytes.
    return c.Size + 1;
  case ftWideString:
    return (c.Size + 1) * 2;
  case ftSmallint:
  case ftWord:
  case ftBoolean:
    return 2;
  case ftInteger:
  case ftAutoInc:
  case ftDate:
  case ftTime:
    return 4;
  case ftLargeint:
  case ftFloat:
  case ftCurrency:
  case ftBCD:
  case ftDateTime:
    return 8;
  case ftBytes:
    return c.Size;
  case ftVarBytes:
    // The data follows a two-byte length.
    return c.Size + 2;
  default:
    // Blob columns land here: they keep only the presence byte in the row, and their content lives
    // behind a pointer in the blob area.
    return 0;
  }
}

bool TMemDataSet::IsBlobColumn(Integer column) const {
  return IsBlobType(FColumns[static_cast<size_t>(column)].DataType);
}

// The column must be a blob column, since other columns have slot -1. The buffer owns the returned
// object.
TBytes* TMemDataSet::BlobSlot(TRecordBuffer buffer, Integer column) const {
  Integer slot = FBlobSlots[static_cast<size_t>(column)];
  return ReadValue<TBytes*>(buffer + FBlobOffset + slot * Integer(sizeof(void*)));
}

// Lays a buffer out as row, calculated fields, blob pointers and bookmark. For an integer, a memo
// and a string of size 10, the offsets are 0, 5 and 6 and the row takes 18 bytes. With 4 bytes of
// calculated fields and 8-byte pointers, the blob pointer sits at 22, the bookmark at 30, and the
// buffer is 38 bytes long.
void TMemDataSet::ComputeLayout() {
  FColumnOffsets.clear();
  FBlobSlots.clear();
  Integer offset = 0;
  FBlobColumnCount = 0;
  for (Integer c = 0; c < static_cast<Integer>(FColumns.size()); ++c) {
    FColumnOffsets.push_back(offset);
    offset += 1 + ColumnSize(c);
    // Blob columns are numbered among themselves, so the pointer area has no gaps for other
    // columns.
    FBlobSlots.push_back(IsBlobColumn(c) ? FBlobColumnCount++ : -1);
  }
  FRowSize = offset;
  FCalcOffset = FRowSize;
  FBlobOffset = FCalcOffset + CalcFieldsSize();
  FBookmarkOffset = FBlobOffset + FBlobColumnCount * Integer(sizeof(void*));
  FBufferSize = FBookmarkOffset + kBookmarkSize;
}

// The trailing parentheses zero the buffer, so every column starts as null. Each blob slot gets
// its own object, which lives as long as the buffer; FLiveBuffers counts buffers not yet freed.
TRecordBuffer TMemDataSet::AllocRecordBuffer() {
  auto* buffer = new Byte[static_cast<size_t>(FBufferSize)]();
  for (Integer slot = 0; slot < FBlobColumnCount; ++slot)
    WriteValue(buffer + FBlobOffset + slot * Integer(sizeof(void*)), new TBytes());
  ++FLiveBuffers;
  return buffer;
}

void TMemDataSet::FreeRecordBuffer(TRecordBuffer& buffer) {
  // The blob count must be the one the buffer was allocated with, so the layout may not change
  // while buffers are alive.
  for (Integer slot = 0; slot < FBlobColumnCount; ++slot)
    delete ReadValue<TBytes*>(buffer + FBlobOffset + slot * Integer(sizeof(void*)));
  delete[] buffer;
  buffer = nullptr;
  --FLiveBuffers;
}

// Resets the row part only. The blob objects are emptied, not replaced, and the pointers, the
// calculated fields and the bookmark stay as they are.
void TMemDataSet::InternalInitRecord(TRecordBuffer buffer) {
  std::memset(buffer, 0, static_cast<size_t>(FRowSize));
  for (Integer c = 0; c < static_cast<Integer>(FColumns.size()); ++c)
    if (IsBlobColumn(c))
      BlobSlot(buffer, c)->clear();
}

void TMemDataSet::ClearCalcFields(TRecordBuffer buffer) {
  std::memset(buffer + FCalcOffset, 0, static_cast<size_t>(CalcFieldsSize()));
}

void TMemDataSet::RowToBuffer(const Row& row, TRecordBuffer buffer) const {
  for (Integer c = 0; c < static_cast<Integer>(FColumns.size()); ++c) {
    Integer offset = FColumnOffsets[static_cast<size_t>(c)];
    bool present = row.Present[static_cast<size_t>(c)];
    const TBytes& value = row.Values[static_cast<size_t>(c)];
    buffer[offset] = present ? 1 : 0;
    if (IsBlobColumn(c)) {
      *BlobSlot(buffer, c) = present ? value : TBytes();
    } else {
      // Buffers are reused for different records, so the old bytes are cleared even when the new
      // value is null.
      std::memset(buffer + offset + 1, 0, static_cast<size_t>(ColumnSize(c)));
      if (present)
        std::memcpy(buffer + offset + 1, value.data(), value.size());
    }
  }
}

// Copies the full column width, so a string value keeps its zero padding, while a null becomes an
// empty vector with its presence flag off. The caller chooses the id: the old one for an edit, a
// fresh one for a new record.
TMemDataSet::Row TMemDataSet::BufferToRow(TRecordBuffer buffer, Integer id) const {
  Row row{id, {}, {}};
  for (Integer c = 0; c < static_cast<Integer>(FColumns.size()); ++c) {
    Integer offset = FColumnOffsets[static_cast<size_t>(c)];
    bool present = buffer[offset] != 0;
    row.Present.push_back(present);
    if (!present)
      row.Values.emplace_back();
    else if (IsBlobColumn(c))
      row.Values.push_back(*BlobSlot(buffer, c));
    else
      row.Values.emplace_back(buffer + offset + 1, buffer + offset + 1 + ColumnSize(c));
  }
  return row;
}

// Adds a row directly, without a traced step or a dataset event. Values are matched to columns by
// position, and columns beyond the end of the list become null.
void TMemDataSet::AddRow(const VarArgs& values) {
  Row row{FNextId++, {}, {}};
  for (size_t c = 0; c < FColumns.size(); ++c) {
    const Variant& v = c < values.size() ? values[c] : Null();
    const TMemColumn& column = FColumns[c];
    bool present = !VarIsNull(v) && !VarIsEmpty(v);
    row.Present.push_back(present);
    TBytes bytes;
    if (present) {
      switch (column.DataType) {
      case ftString: {
        AnsiString text = StringToAnsi(v.AsString());
        bytes.assign(static_cast<size_t>(column.Size + 1), 0);
        std::copy(text.begin(), text.end(), bytes.begin());
        break;
      }
      case ftWideString: {
        String text = v.AsString();
        bytes.assign(static_cast<size_t>(column.Size + 1) * 2, 0);
        std::memcpy(bytes.data(), text.data(), text.size() * 2);
        break;
      }
      case ftSmallint:
        bytes = NativeBytes(static_cast<SmallInt>(v.AsInteger()));
        break;
      case ftWord:
        bytes = NativeBytes(static_cast<Word>(v.AsInteger()));
        break;
      case ftInteger:
      case ftAutoInc:
        bytes = NativeBytes(v.AsInteger());
        break;
      case ftLargeint:
        bytes = NativeBytes(v.AsInt64());
        break;
      case ftFloat:
      case ftCurrency:
        bytes = NativeBytes(v.AsDouble());
        break;
      case ftBCD:
        bytes = NativeBytes(v.AsCurrency().Value);
        break;
      case ftBoolean:
        // Booleans are stored as a two-byte 0 or 1, matching the width in ColumnSize.
        bytes = NativeBytes(static_cast<Word>(v.AsBoolean() ? 1 : 0));
        break;
      case ftDate:
        // Dates and times keep just their half of the time stamp, while ftDateTime below combines
        // both into milliseconds.
        bytes = NativeBytes(DateTimeToTimeStamp(v.AsDateTime()).Date);
        break;
      case ftTime:
        bytes = NativeBytes(DateTimeToTimeStamp(v.AsDateTime()).Time);
        break;
      case ftDateTime:
        bytes = NativeBytes(TimeStampToMSecs(DateTimeToTimeStamp(v.AsDateTime())));
        break;
      case ftBytes:
        bytes = v.AsBytes();
        // Pads a short value with zeros to the fixed column width.
        bytes.resize(static_cast<size_t>(column.Size));
        break;
      case ftVarBytes: {
        TBytes data = v.AsBytes();
        // The length is taken before padding. Three bytes in a column of size 10 give a prefix of
        // 3, the three bytes and seven zeros, 12 bytes in all.
        bytes = NativeBytes(static_cast<Word>(data.size()));
        bytes.insert(bytes.end(), data.begin(), data.end());
        bytes.resize(static_cast<size_t>(column.Size + 2));
        break;
      }
      case ftMemo: {
        AnsiString text = StringToAnsi(v.AsString());
        bytes.assign(text.begin(), text.end());
        break;
      }
      case ftWideMemo: {
        String text = v.AsString();
        bytes.resize(text.size() * 2);
        std::memcpy(bytes.data(), text.data(), bytes.size());
        break;
      }
      default:
        bytes = v.AsBytes();
      }
    }
    row.Values.push_back(std::move(bytes));
  }
  FRows.push_back(std::move(row));
}

TBytes TMemDataSet::StoredBytes(Integer row, Integer column) const {
  return FRows[static_cast<size_t>(row)].Values[static_cast<size_t>(column)];
}

bool TMemDataSet::StoredIsNull(Integer row, Integer column) const {
  return !FRows[static_cast<size_t>(row)].Present[static_cast<size_t>(column)];
}

// Returns the value as it stands in the active buffer, including edits not yet posted, whereas
// StoredBytes shows what the row holds.
TBytes TMemDataSet::ActiveBytes(Integer column) {
  TRecordBuffer buffer = ActiveBuffer();
  Integer offset = FColumnOffsets[static_cast<size_t>(column)];
  if (buffer[offset] == 0)
    return TBytes();
  if (IsBlobColumn(column))
    return *BlobSlot(buffer, column);
  return TBytes(buffer + offset + 1, buffer + offset + 1 + ColumnSize(column));
}

// Bookmarks hold ids rather than indexes because inserting or deleting a row shifts the indexes
// after it. The result is -1 when no row has the id.
Integer TMemDataSet::RowIndexOfId(Integer id) const {
  auto found =
      std::find_if(FRows.begin(), FRows.end(), [id](const Row& row) { return row.Id == id; });
  return found == FRows.end() ? -1 : static_cast<Integer>(found - FRows.begin());
}

Integer TMemDataSet::BookmarkId(TRecordBuffer buffer) const {
  return ReadValue<Integer>(buffer + FBookmarkOffset);
}

// The step is recorded before the hook runs, so it stays in the trace even if the hook throws.
// Callers invoke this first, so such an exception stops them before they change anything.
void TMemDataSet::Step(const std::string& step) {
  FTrace.push_back(step);
  if (StepHook)
    StepHook(step);
}

// During the handler the state is dsFilter, which makes GetActiveRecBuf return the buffer under
// test. With no handler, every record passes.
bool TMemDataSet::Accepts(TRecordBuffer buffer) {
  TFilterRecordEvent handler = OnFilterRecord();
  if (!handler)
    return true;
  TDataSetState saved = SetTempState(dsFilter);
  FFilterBuffer = buffer;
  // A handler that throws before setting this lets the record through. The exception is caught so
  // that the state is restored afterwards.
  bool accept = true;
  try {
    handler(this, accept);
  } catch (...) {
    if (TExceptionHook hook = ApplicationHandleException())
      hook(this);
  }
  FFilterBuffer = nullptr;
  RestoreState(saved);
  return accept;
}

// Moves the cursor as asked and loads the row there, repeating for gmNext and gmPrior until a row
// passes the filter or the rows run out. With three rows and the cursor at 2, gmNext moves it to 3
// and returns grEOF; another gmNext leaves it at 3, and gmPrior then returns to 2.
TGetResult TMemDataSet::GetRecord(TRecordBuffer buffer, TGetMode getMode, bool) {
  auto count = static_cast<Integer>(FRows.size());
  for (;;) {
    switch (getMode) {
    case gmCurrent:
      break;
    case gmNext:
      if (FCursor < count)
        ++FCursor;
      break;
    case gmPrior:
      if (FCursor >= 0)
        --FCursor;
      break;
    }
    if (FCursor < 0 || FCursor >= count) {
      TBookmarkFlag flag = FCursor < 0 ? bfBOF : bfEOF;
      SetBookmarkFlag(buffer, flag);
      return flag == bfBOF ? grBOF : grEOF;
    }
    RowToBuffer(FRows[static_cast<size_t>(FCursor)], buffer);
    WriteValue(buffer + FBookmarkOffset, FRows[static_cast<size_t>(FCursor)].Id);
    SetBookmarkFlag(buffer, bfCurrent);
    GetCalcFields(buffer);
    if (!Filtered() || Accepts(buffer))
      return grOK;
    // Without this exit a rejected current record would be tested forever, because gmCurrent does
    // not move the cursor.
    if (getMode == gmCurrent) {
      SetBookmarkFlag(buffer, bfEOF);
      return grEOF;
    }
  }
}

// The copied bytes include the flag as well as the id, and SetBookmarkData likewise replaces both.
void TMemDataSet::GetBookmarkData(TRecordBuffer buffer, void* data) {
  std::memcpy(data, buffer + FBookmarkOffset, kBookmarkSize);
}

void TMemDataSet::SetBookmarkData(TRecordBuffer buffer, const void* data) {
  std::memcpy(buffer + FBookmarkOffset, data, kBookmarkSize);
}

TBookmarkFlag TMemDataSet::GetBookmarkFlag(TRecordBuffer buffer) {
  return static_cast<TBookmarkFlag>(buffer[FBookmarkOffset + 4]);
}

void TMemDataSet::SetBookmarkFlag(TRecordBuffer buffer, TBookmarkFlag value) {
  buffer[FBookmarkOffset + 4] = value;
}

void TMemDataSet::InternalGotoBookmark(const void* bookmark) {
  // A bookmark of a record that is gone leaves the cursor before the first record, where no
  // record is current.
  FCursor = RowIndexOfId(ReadValue<Integer>(bookmark));
}

void TMemDataSet::InternalSetToRecord(TRecordBuffer buffer) {
  InternalGotoBookmark(buffer + FBookmarkOffset);
}

// Stands before the first row, so the next gmNext fetches row 0; InternalLast mirrors this for
// gmPrior.
void TMemDataSet::InternalFirst() {
  FCursor = -1;
}

void TMemDataSet::InternalLast() {
  FCursor = static_cast<Integer>(FRows.size());
}

void TMemDataSet::OpenCursor(bool infoQuery) {
  Note(infoQuery ? "OpenCursor(info)" : "OpenCursor");
  inherited::OpenCursor(infoQuery);
}

void TMemDataSet::CloseCursor() {
  Note("CloseCursor");
  inherited::CloseCursor();
}

void TMemDataSet::InternalOpen() {
  Step("InternalOpen");
  // Set before the FailOpen check, so a failed open leaves the cursor marked open until
  // InternalClose runs.
  FCursorOpen = true;
  if (FailOpen)
    DatabaseError(u"The cursor cannot be opened", this);
  // Clearing the flag makes Update read the definitions again instead of keeping those from an
  // earlier open.
  FieldDefs()->SetUpdated(false);
  FieldDefs()->Update();
  if (DefaultFields())
    CreateFields();
  BindFields(true);
  SetBookmarkSize(kBookmarkSize);
  // Needs the fields in place for the size of the calculated part, and must precede the allocation
  // below.
  ComputeLayout();
  FOldBuffer = AllocRecordBuffer();
  FCursor = -1;
}

void TMemDataSet::InternalClose() {
  Step("InternalClose");
  // There is no old-value buffer if opening failed before it was allocated.
  if (FOldBuffer)
    FreeRecordBuffer(FOldBuffer);
  BindFields(false);
  if (DefaultFields())
    DestroyFields();
  FCursorOpen = false;
}

void TMemDataSet::InternalInitFieldDefs() {
  Step("InternalInitFieldDefs");
  FieldDefs()->Clear();
  for (const TMemColumn& column : FColumns)
    FieldDefs()->Add(column.Name, column.DataType, column.Size);
}

// Picks the record that field access refers to from the dataset state. A null result means there
// is no record, which the field readers report as a null value.
TRecordBuffer TMemDataSet::GetActiveRecBuf() {
  switch (State()) {
  case dsBrowse:
  case dsBlockRead:
    return IsEmpty() ? nullptr : ActiveBuffer();
  case dsEdit:
  case dsInsert:
  case dsNewValue:
    return ActiveBuffer();
  case dsCalcFields:
    return CalcBuffer();
  case dsFilter:
    return FFilterBuffer;
  case dsOldValue: {
    // The row in FRows stays unchanged until InternalPost, so the old values are loaded from it
    // into a buffer of their own. A record with no stored row has none.
    Integer index = RowIndexOfId(BookmarkId(ActiveBuffer()));
    if (index < 0)
      return nullptr;
    RowToBuffer(FRows[static_cast<size_t>(index)], FOldBuffer);
    return FOldBuffer;
  }
  default:
    return nullptr;
  }
}

// Returning true means the question is answered, with null data standing for a null value; false
// means the value cannot be given in place. The pointer leads into the record buffer, so it holds
// only while that record stays there.
bool TMemDataSet::GetFieldDataInPlace(TField* field, const Byte*& data) {
  if (!InPlaceReads)
    return false;
  data = nullptr;
  TRecordBuffer record = GetActiveRecBuf();
  if (!record)
    return true;
  if (field->FieldNo() > 0) {
    Integer column = field->FieldNo() - 1;
    if (column >= static_cast<Integer>(FColumns.size()))
      return true;
    // Blob content is not in the row, and a column narrower than the field would let a reader run
    // past its bytes.
    if (IsBlobColumn(column) || ColumnSize(column) < field->DataSize())
      return false;
    Integer offset = FColumnOffsets[static_cast<size_t>(column)];
    if (record[offset] != 0)
      data = record + offset + 1;
    return true;
  }
  TDataSetState state = State();
  // Calculated values are given only in these states. In dsFilter or dsOldValue they read as null.
  if (state != dsBrowse && state != dsEdit && state != dsInsert && state != dsCalcFields)
    return true;
  const Byte* place = record + FCalcOffset + field->Offset();
  if (place[0])
    data = place + 1;
  return true;
}

// A null buffer asks only whether there is a value. For a blob the result tells presence alone;
// the content comes from CreateBlobStream.
bool TMemDataSet::GetFieldData(TField* field, void* buffer) {
  TRecordBuffer record = GetActiveRecBuf();
  if (!record)
    return false;
  if (field->FieldNo() > 0) {
    Integer column = field->FieldNo() - 1;
    if (column >= static_cast<Integer>(FColumns.size()))
      return false;
    Integer offset = FColumnOffsets[static_cast<size_t>(column)];
    bool present = record[offset] != 0;
    if (present && buffer && !IsBlobColumn(column))
      std::memcpy(buffer, record + offset + 1, static_cast<size_t>(ColumnSize(column)));
    return present;
  }
  TDataSetState state = State();
  if (state != dsBrowse && state != dsEdit && state != dsInsert && state != dsCalcFields)
    return false;
  Byte* place = record + FCalcOffset + field->Offset();
  if (place[0] && buffer)
    std::memcpy(buffer, place + 1, static_cast<size_t>(field->DataSize()));
  return place[0] != 0;
}

void TMemDataSet::SetFieldData(TField* field, const void* buffer) {
  if (!dsWriteModes.Contains(State()))
    DatabaseError(SNotEditing, this);
  TRecordBuffer record = GetActiveRecBuf();
  if (!record)
    DatabaseError(SNotEditing, this);
  if (field->FieldNo() > 0) {
    // While calculated fields are being computed, data fields may not be changed.
    if (State() == dsCalcFields)
      DatabaseError(SNotEditing, this);
    if (field->ReadOnly() && State() != dsSetKey && State() != dsFilter)
      DatabaseErrorFmt(SFieldReadOnly, {field->DisplayName()}, this);
    // Runs before the record is touched, so a rejected value leaves the old one in place.
    field->Validate(buffer);
    Integer column = field->FieldNo() - 1;
    Integer offset = FColumnOffsets[static_cast<size_t>(column)];
    // A null buffer sets the column to null, and the bytes after the flag are then left zeroed.
    record[offset] = buffer ? 1 : 0;
    std::memset(record + offset + 1, 0, static_cast<size_t>(ColumnSize(column)));
    if (buffer)
      std::memcpy(record + offset + 1, buffer, static_cast<size_t>(ColumnSize(column)));
  } else {
    Byte* place = record + FCalcOffset + field->Offset();
    place[0] = buffer ? 1 : 0;
    if (buffer)
      std::memcpy(place + 1, buffer, static_cast<size_t>(field->DataSize()));
  }
  // Temporary states raise no change event, since the write is not a user edit of the current
  // record.
  if (State() != dsCalcFields && State() != dsFilter && State() != dsNewValue)
    DataEvent(deFieldChange, reinterpret_cast<NativeInt>(field));
}

TStream* TMemDataSet::CreateBlobStream(TField* field, TBlobStreamMode mode) {
  return TMemBlobStream::Create(this, As<TBlobField>(field), mode);
}

Integer TMemDataSet::CompareBookmarks(const TBookmark& bookmark1, const TBookmark& bookmark2) {
  if (bookmark1.empty() || bookmark2.empty())
    return inherited::CompareBookmarks(bookmark1, bookmark2);
  // Order follows row position, not id, because an inserted row can have a higher id than the rows
  // after it. A bookmark whose row is gone gets -1 and sorts before the existing rows.
  Integer a = RowIndexOfId(ReadValue<Integer>(bookmark1.data()));
  Integer b = RowIndexOfId(ReadValue<Integer>(bookmark2.data()));
  return a < b ? -1 : (a > b ? 1 : 0);
}

bool TMemDataSet::BookmarkValid(const TBookmark& bookmark) {
  // The size is checked first, so that no id is read from an empty bookmark.
  return bookmark.size() == kBookmarkSize && RowIndexOfId(ReadValue<Integer>(bookmark.data())) >= 0;
}

Integer TMemDataSet::GetRecordCount() {
  CheckActive();
  return IsSequenced() ? static_cast<Integer>(FRows.size()) : -1;
}

// Record numbers start at 1. A buffer not flagged bfCurrent, such as one for a new record, has no
// number and gives -1.
Integer TMemDataSet::GetRecNo() {
  TRecordBuffer buffer = State() == dsCalcFields ? CalcBuffer() : ActiveBuffer();
  if (!buffer || IsEmpty() || GetBookmarkFlag(buffer) != bfCurrent)
    return -1;
  Integer index = RowIndexOfId(BookmarkId(buffer));
  return index < 0 ? -1 : index + 1;
}

void TMemDataSet::SetRecNo(Integer value) {
  CheckBrowseMode();
  if (!IsSequenced() || value == RecNo())
    return;
  DoBeforeScroll();
  CursorPosChanged();
  // Numbers outside the range go to the nearest end: with five rows, 9 selects index 4 and 0
  // selects index 0.
  FCursor = std::clamp<Integer>(value - 1, 0, static_cast<Integer>(FRows.size()) - 1);
  Resync({rmCenter});
  DoAfterScroll();
}

void TMemDataSet::SetFiltered(bool value) {
  if (!Active()) {
    inherited::SetFiltered(value);
    return;
  }
  // Pending changes are settled before the filter changes, and First then fetches the records
  // again under the new setting.
  CheckBrowseMode();
  inherited::SetFiltered(value);
  First();
}

// Editing, inserting and cancelling need no work on the rows, because changes stay in the record
// buffer until they are posted.
void TMemDataSet::InternalEdit() {
  Step("InternalEdit");
}

void TMemDataSet::InternalInsert() {
  Step("InternalInsert");
}

void TMemDataSet::InternalCancel() {
  Step("InternalCancel");
}

// Inserts before the cursor row or, when appending or past the end, after the last one. With five
// rows and the cursor at 2 the new row gets index 2, or 5 when appending; a cursor at -1 inserts
// at 0. The cursor ends on the new row.
void TMemDataSet::StoreNewRecord(TRecordBuffer buffer, bool append) {
  auto count = static_cast<Integer>(FRows.size());
  Integer position = append || FCursor >= count ? count : std::max<Integer>(FCursor, 0);
  FRows.insert(FRows.begin() + position, BufferToRow(buffer, FNextId++));
  FCursor = position;
}

void TMemDataSet::InternalPost() {
  Step("InternalPost");
  TRecordBuffer buffer = ActiveBuffer();
  if (State() == dsEdit) {
    // The row is found by the id in the buffer and keeps it, so bookmarks to the record remain
    // valid after the edit.
    Integer id = BookmarkId(buffer);
    Integer index = RowIndexOfId(id);
    FRows[static_cast<size_t>(index)] = BufferToRow(buffer, id);
    FCursor = index;
  } else {
    // The bfEOF flag on the buffer marks a record to be appended.
    StoreNewRecord(buffer, GetBookmarkFlag(buffer) == bfEOF);
  }
}

void TMemDataSet::InternalAddRecord(TRecordBuffer buffer, bool append) {
  Step(append ? "InternalAddRecord(append)" : "InternalAddRecord(insert)");
  StoreNewRecord(buffer, append);
}

void TMemDataSet::InternalDelete() {
  Step("InternalDelete");
  // FCursor must stand on the row to remove; afterwards the same index refers to the row that
  // followed it.
  FRows.erase(FRows.begin() + FCursor);
}

void TMemDataSet::InternalRefresh() {
  // Nothing needs reloading, since GetRecord reads FRows afresh on each fetch.
  Step("InternalRefresh");
}

} // namespace dbtest
