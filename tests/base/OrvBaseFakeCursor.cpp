/*
 * Simulates a server cursor on a table held in memory, for tests that need no database. Fetching
 * copies a window of Rows into the fetch buffer, and one row of it becomes the current row; Modify
 * and Append turn the current buffers back into values and store them in Rows. Long values stay
 * out of the window and are loaded by the blob stream when first read, using the cursor's row
 * position. Calls records the order of operations, and preset error codes make chosen steps fail
 * through the session's last error.
 */
#include "OrvBaseFakeCursor.h"
#include "OrvBasDSTestTools.h"

#include "platform/rtl/Convert.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Memory.h"

#include <algorithm>
#include <cstring>

using namespace vcl;
using namespace orv;

namespace basetest {

VCL_IMPLEMENT_CLASS(TFakeSQL)
VCL_IMPLEMENT_CLASS(TFakeBlobStream)
VCL_IMPLEMENT_CLASS(TFakeDataset)

namespace {

// The bytes of a long value as the server holds them: 8-bit text, UTF-8 or binary.
std::string LongBytes(TOrvaneFieldTypes kind, const Variant& value) {
  // Wide text is held as UTF-8 here, while the blob stream hands it out as UTF-16.
  if (kind == otWideMemo)
    return StringToUtf8(value.AsString());
  if (kind == otBlob) {
    const TBytes bytes = value.AsBytes();
    return std::string(bytes.begin(), bytes.end());
  }
  return value.AsAnsiString();
}

} // namespace

// Events go into the same list as the method calls, so a test can check how the two interleave.
void TFakeSQL::LogEvents() {
  // The inner lambda keeps only the name pointer, so log must be given strings that outlive the
  // handlers, as the literals below do.
  auto log = [this](const char* name) {
    return [this, name](TObject*) { Calls.push_back(std::string("event ") + name); };
  };
  SetBeforeOpen(log("BeforeOpen"));
  SetAfterOpen(log("AfterOpen"));
  SetBeforeClose(log("BeforeClose"));
  SetAfterClose(log("AfterClose"));
  SetAfterPrepare(log("AfterPrepare"));
  SetAfterUnprepare(log("AfterUnprepare"));
}

// A position before the first or after the last row, or a negative column number, reads as Null.
Variant TFakeSQL::ServerValue(Integer fieldNo) const {
  if (FRowPos < 0 || FRowPos >= static_cast<Integer>(Rows.size()) || fieldNo < 0)
    return Null();
  return Rows[FRowPos][fieldNo];
}

// If the open half fails, the execute half is not tried and does not appear in Calls.
bool TFakeSQL::InternalPrepare(const String& sql) {
  Calls.push_back("Prepare");
  return InternalPrepareOpen(sql) && InternalPrepareExecute(sql);
}

bool TFakeSQL::InternalPrepareOpen(const String& sql) {
  InternalNeedLibrary();
  Calls.push_back("PrepareOpen");
  // The word fail anywhere in the statement makes preparing fail with -1 before a column is
  // described.
  if (sql.find(u"fail") != String::npos)
    return Fail(-1);
  // The match is case-sensitive and allows no leading blanks. A procedure gets its columns later,
  // in InternalOpen.
  if (sql.starts_with(u"select"))
    DescribeColumns();
  inherited::InternalPrepareOpen(sql);
  if (FAfterPrepare)
    FAfterPrepare(this);
  return true;
}

// The order matters: the record size, null buffer size and fetch count must be known before the
// buffers are allocated, and a blob stream is created by the name of a column already described.
void TFakeSQL::DescribeColumns() {
  FBlobManager->Clear();
  FFieldDefs->Clear();
  for (const TFakeColumn& c : Columns)
    InternalAddFieldDef(FFieldDefs, true, c.Name, c.Kind, ExtTypeOf(c.Kind), c.Size, c.Size, 0, 0,
                        true, c.Key);
  FRecordSize = FFieldDefs->Size();
  // Each column has a two-byte null indicator.
  FNullsBufSize = 2 * FFieldDefs->Count();
  // At least one row is requested even for an empty table. With 3 rows and a maximum of 10 the
  // count is 3; with no rows it is 1.
  FFetchCount = std::min<Integer>(MaxFetchCount(), std::max<Integer>(1, Rows.size()));
  InternalAllocOpenBuffer();
  for (const TFakeColumn& c : Columns)
    if (IsLongKind(c.Kind))
      InternalCreateBlobStream(c.Name);
}

// No values are transferred; only the bound flag is set.
bool TFakeSQL::InternalBindOpenVariables(TStrings*) {
  Calls.push_back("BindOpen");
  FVariablesQuery->SetIsBound(true);
  return true;
}

bool TFakeSQL::InternalOpen(bool readOnly, TStrings* blobVariables) {
  Calls.push_back(readOnly ? "Open(read)" : "Open(write)");
  // A preset open error returns before BeforeOpen fires and before the base class opens anything.
  if (OpenError)
    return Fail(OpenError);
  if (FBeforeOpen)
    FBeforeOpen(this);
  if (IsProcedure())
    DescribeColumns();
  inherited::InternalOpen(readOnly, blobVariables);
  FRowCount = static_cast<Integer>(Rows.size());
  // FillWindow lowers FFetchCount on a short window, so a reopened cursor takes it back from the
  // prepared count.
  FFetchCount = FPreparedFetchCount;
  FStillInProc = IsProcedure();
  return true;
}

// Closing a cursor that is not open is neither logged nor announced by events, but the base class
// still runs.
void TFakeSQL::InternalClose() {
  if (!FOpened)
    return inherited::InternalClose();
  Calls.push_back("Close");
  // Handlers are not called while the object is being destroyed.
  if (FBeforeClose && !IsDestroying())
    FBeforeClose(this);
  FStillInProc = false;
  inherited::InternalClose();
  if (FAfterClose && !IsDestroying())
    FAfterClose(this);
}

void TFakeSQL::InternalUnprepareOpen() {
  Calls.push_back("UnprepareOpen");
  inherited::InternalUnprepareOpen();
  if (FAfterUnprepare && !IsDestroying())
    FAfterUnprepare(this);
}

bool TFakeSQL::InternalPrepareExecute(const String& sql) {
  InternalNeedLibrary();
  Calls.push_back("PrepareExecute");
  if (sql.find(u"fail") != String::npos)
    return Fail(-1);
  return inherited::InternalPrepareExecute(sql);
}

bool TFakeSQL::InternalBindExecVariables(TStrings*) {
  Calls.push_back("BindExec");
  FVariablesExecIn->SetIsBound(true);
  return true;
}

// Outputs supplies the results by position, not by name, so it must hold at least one entry for
// each output variable already declared.
bool TFakeSQL::InternalExecute(TStrings*) {
  Calls.push_back("Execute");
  TOrvaneVariableDefs* out = FVariablesExecOut;
  // The buffer is saved before results are written, so a test can see what it held when execution
  // began.
  OutputBufferAtExecute.assign(out->Buffer(), out->Buffer() + out->BufSize());
  // If no output variables were declared, they are described from the values in Outputs.
  if (out->Count() == 0 && !Outputs.empty()) {
    for (const auto& [name, value] : Outputs) {
      Integer length = 0;
      TOrvaneFieldTypes kind = InternalGetVariableTypeAndLength(value, length);
      InternalAddFieldDef(out, false, name, kind, ExtTypeOf(kind), length, 0, 0, 0, true,
                          kiRegularField);
    }
    // The buffer is sized only now because the total is known once the last variable has been
    // added.
    out->SetBufSize(out->Size());
  }
  for (Integer i = 0; i < out->Count(); ++i) {
    const TOrvaneFieldDef* def = out->GetItem(i);
    // Without a blob stream, long values are written into the buffer itself.
    PutFieldData(out->Buffer(), def->Offset(), def->Size(), def->DataType(), Outputs[i].second,
                 nullptr);
  }
  SetRowsProcessed(1);
  return true;
}

void TFakeSQL::InternalUnprepareExecute() {
  Calls.push_back("UnprepareExecute");
  inherited::InternalUnprepareExecute();
  if (FAfterUnprepare && !IsDestroying())
    FAfterUnprepare(this);
}

// These lengths include what PutFieldData adds: text of 8193 bytes leaves 8192 for content beside
// its terminator, and binary data gives two bytes to its length.
Integer TFakeSQL::InternalGetVariableLength(TOrvaneFieldTypes kind) {
  switch (kind) {
  case otString:
  case otWideString:
    return 8193;
  case otInteger:
    return 4;
  case otBoolean:
    return 1;
  case otBinary:
  case otMemo:
  case otBlob:
  case otWideMemo:
    return 32767;
  case otUnknown:
    return 0;
  default:
    return 8;
  }
}

bool TFakeSQL::InternalFetchFirst() {
  Calls.push_back("FetchFirst");
  if (FillWindow(0))
    return true;
  // An empty result stands before the first row with both end flags set.
  EmptyWindow(-1);
  FBOF = true;
  FEOF = true;
  return false;
}

bool TFakeSQL::InternalFetchNext() {
  Calls.push_back("FetchNext");
  // The new window starts after the current row, not after the last row held in the old window.
  return FillWindow(FRowPos + 1);
}

// Loads up to FPreparedFetchCount rows starting at first and makes the first of them current. With
// 5 rows, a prepared count of 3 and first = 3, two rows are loaded. When nothing is left, the row
// position and the current row buffers stay as they were, and the caller decides where the cursor
// ends up.
bool TFakeSQL::FillWindow(Integer first) {
  const Integer available = static_cast<Integer>(Rows.size()) - first;
  if (available <= 0 || first < 0) {
    FFetchedRows = 0;
    FEOF = true;
    return false;
  }
  const Integer n = std::min(FPreparedFetchCount, available);
  // Null columns write no data and short text leaves its tail untouched, so bytes of earlier rows
  // must be wiped first.
  std::memset(FBuffer, 0, NativeInt(FPreparedFetchCount) * FRecordSize);
  std::memset(FNullsBuffer, 0, NativeInt(FPreparedFetchCount) * FNullsBufSize);
  for (Integer i = 0; i < n; ++i) {
    Byte* row = FBuffer + i * FRecordSize;
    Byte* nulls = FNullsBuffer + i * FNullsBufSize;
    for (Integer c = 0; c < FFieldDefs->Count(); ++c) {
      const TOrvaneFieldDef* def = FFieldDefs->GetItem(c);
      const Variant& value = Rows[first + i][c];
      PutNullIndicator(nulls, c, VarIsNull(value));
      // A long column gets only its null indicator here; its bytes come later through
      // TFakeBlobStream::Load.
      if (!VarIsNull(value) && !IsLongKind(def->DataType()))
        PutFieldData(row, def->Offset(), def->Size(), def->DataType(), value, nullptr);
    }
  }
  FFetchedRows = n;
  FFetchCount = std::min(FFetchCount, n);
  FWindowStart = first;
  // FWindowStart must be set first, because MakeCurrent derives the row position from it.
  MakeCurrent(0);
  FBOF = false;
  FEOF = false;
  return true;
}

// Puts the cursor at rowPos with no row loaded: -1 is before the first row, the row count is after
// the last, and a value between them is a row still to be fetched.
void TFakeSQL::EmptyWindow(Integer rowPos) {
  FFetchedRows = 0;
  FFetchPos = 0;
  FWindowStart = rowPos;
  FRowPos = rowPos;
  if (FRecordSize > 0) {
    std::memset(FCurrBuffer, 0, FRecordSize);
    std::memset(FOldBuffer, 0, FRecordSize);
  }
  if (FNullsBufSize > 0) {
    // Two bytes of 0xFF read as -1, so every column counts as null.
    std::memset(FCurrNullsBuffer, 0xFF, FNullsBufSize);
    std::memset(FOldNullsBuffer, 0xFF, FNullsBufSize);
  }
  FBlobManager->ClearBlobs();
}

// Returns false so that a failing step can record its error and leave in one statement.
bool TFakeSQL::Fail(Integer code) {
  FSession->SetLastError(u"fake failure " + IntToStr(code));
  FSession->SetLastErrorCode(code);
  return false;
}

void TFakeSQL::MakeCurrent(Integer fetchPos) {
  FFetchPos = fetchPos;
  FRowPos = FWindowStart + fetchPos;
  std::memcpy(FCurrBuffer, FBuffer + fetchPos * FRecordSize, FRecordSize);
  // The old buffers start as a copy of the row, so later edits of the current buffers leave the
  // fetched values intact.
  std::memcpy(FOldBuffer, FCurrBuffer, FRecordSize);
  std::memcpy(FCurrNullsBuffer, FNullsBuffer + fetchPos * FNullsBufSize, FNullsBufSize);
  std::memcpy(FOldNullsBuffer, FCurrNullsBuffer, FNullsBufSize);
  // Loaded long values belong to the previous row and must be dropped, or the next read would
  // return them for this one.
  FBlobManager->ClearBlobs();
}

bool TFakeSQL::Next() {
  if (FetchError)
    return Fail(FetchError);
  if (FFetchPos + 1 < FFetchedRows) {
    MakeCurrent(FFetchPos + 1);
    return true;
  }
  // FillWindow sets FEOF when it fails, so the earlier state is read first. From row 2 of 3 the
  // cursor moves to position 3, and a further call leaves it at 3.
  const bool wasEof = FEOF;
  if (FillWindow(FRowPos + 1))
    return true;
  EmptyWindow(wasEof ? FRowPos : FRowPos + 1);
  FEOF = true;
  return false;
}

// Backwards, the window ends at the row before the current one.
bool TFakeSQL::Prev() {
  // The previous row may still be in the window, and then no refill is needed.
  if (FFetchPos > 0) {
    MakeCurrent(FFetchPos - 1);
    return true;
  }
  // From a position after the end this gives the last row: with 3 rows and position 3 the target
  // is 2.
  const Integer target = std::min<Integer>(FRowPos, static_cast<Integer>(Rows.size())) - 1;
  if (target < 0) {
    EmptyWindow(-1);
    FBOF = true;
    return false;
  }
  // With target 2 and a prepared count of 2 the window covers rows 1 and 2, and index 1 becomes
  // current. Near the start, first stops at 0 and the window may reach past the target.
  const Integer first = std::max<Integer>(0, target - FPreparedFetchCount + 1);
  FillWindow(first);
  MakeCurrent(target - first);
  return true;
}

bool TFakeSQL::Curr() {
  if (FRowPos < 0 || FRowPos >= static_cast<Integer>(Rows.size())) {
    EmptyWindow(FRowPos);
    return false;
  }
  // FillWindow clears both flags, but reading the same row again must not change them.
  const bool bof = FBOF;
  const bool eof = FEOF;
  FillWindow(FRowPos);
  FBOF = bof;
  FEOF = eof;
  return true;
}

bool TFakeSQL::Resume() {
  if (!FOpened || !IsProcedure())
    return inherited::Resume();
  Calls.push_back("Resume");
  // ResumeError takes precedence; with no result left, 105 is recorded instead. Either way the
  // procedure counts as finished.
  if (ResumeError || MoreResults.empty()) {
    FStillInProc = false;
    return Fail(ResumeError ? ResumeError : 105);
  }
  Columns = MoreResults.front().Columns;
  Rows = MoreResults.front().Rows;
  // The entry is removed only after both its columns and its rows have been copied.
  MoreResults.erase(MoreResults.begin());
  DescribeColumns();
  FRowCount = static_cast<Integer>(Rows.size());
  EmptyWindow(-1);
  FBOF = false;
  // Next must see FEOF cleared, or it would keep an empty result at position -1 instead of moving
  // to 0. An empty result also returns false, but without calling Fail.
  FEOF = false;
  return Next();
}

// Reads the current row back into one value per column. A long column that is not null is read
// through its stream, found by column name.
std::vector<Variant> TFakeSQL::CurrentValues() {
  std::vector<Variant> values;
  for (Integer c = 0; c < FFieldDefs->Count(); ++c) {
    const TOrvaneFieldDef* def = FFieldDefs->GetItem(c);
    TOrvaneBlobStream* blob =
        IsLongKind(def->DataType()) ? FBlobManager->BlobByName(def->Name()) : nullptr;
    values.push_back(
        GetNullIndicator(FCurrNullsBuffer, c)
            ? Null()
            : GetFieldData(FCurrBuffer, def->Offset(), def->Size(), def->DataType(), blob));
  }
  return values;
}

bool TFakeSQL::Modify() {
  if (PositionedError)
    return Fail(PositionedError);
  // The values are collected before the streams are cleared, because edited long values exist only
  // there. A position outside Rows makes at() throw.
  Rows.at(static_cast<size_t>(FRowPos)) = CurrentValues();
  FBlobManager->ClearBlobs();
  return true;
}

bool TFakeSQL::Append() {
  if (PositionedError)
    return Fail(PositionedError);
  // The new row goes to the end of the table, and the cursor position does not follow it.
  Rows.push_back(CurrentValues());
  FRowCount = static_cast<Integer>(Rows.size());
  FBlobManager->ClearBlobs();
  return true;
}

bool TFakeSQL::Delete() {
  if (PositionedError)
    return Fail(PositionedError);
  // The cursor must be on a row. FRowPos is kept, so a following Curr loads the row that moved
  // into its place.
  Rows.erase(Rows.begin() + FRowPos);
  FRowCount = static_cast<Integer>(Rows.size());
  return true;
}

// The cursor stops before the first row, so the next fetch starts at row 0.
bool TFakeSQL::InternalMoveToFirst() {
  Calls.push_back("MoveToFirst");
  EmptyWindow(-1);
  FBOF = true;
  FEOF = Rows.empty();
  return true;
}

bool TFakeSQL::InternalMoveToLast() {
  Calls.push_back("MoveToLast");
  // Standing one past the last row lets Prev load the last one.
  EmptyWindow(static_cast<Integer>(Rows.size()));
  FBOF = Rows.empty();
  FEOF = true;
  return true;
}

// Positions outside the table go to the matching end, which adds a second entry to Calls. Inside
// it, the row is not loaded; Curr can then read it.
bool TFakeSQL::InternalMoveTo(Integer rowPos) {
  Calls.push_back("MoveTo");
  const auto count = static_cast<Integer>(Rows.size());
  if (rowPos < 0)
    return InternalMoveToFirst();
  if (rowPos >= count)
    return InternalMoveToLast();
  EmptyWindow(rowPos);
  FBOF = false;
  FEOF = false;
  return true;
}

TOrvaneBlobStream* TFakeSQL::InternalCreateBlobStream(const String& fieldName) {
  return TFakeBlobStream::Create(FBlobManager, fieldName);
}

Variant TFakeSQL::GetFieldData(Byte* buffer, Integer offset, Integer size, TOrvaneFieldTypes kind,
                               TOrvaneBlobStream* blob) {
  const Byte* p = buffer + offset;
  // Offsets are packed and may be unaligned, so values are copied out. The argument only sets the
  // type, and its value is overwritten.
  auto read = [p]<class T>(T value) {
    std::memcpy(&value, p, sizeof value);
    return value;
  };
  switch (kind) {
  case otInteger:
    return read(Integer(0));
  case otInt64:
    return read(Int64(0));
  case otFloat:
  case otCurrency:
    return read(Double(0));
  case otDate:
  case otTime:
  case otDateTime:
    return Variant::FromDateTime(read(Double(0)));
  case otBoolean:
    return *p != 0;
  case otString:
    // The column size limits the search for the terminator.
    return AnsiToString(std::string_view(reinterpret_cast<const char*>(p),
                                         strnlen(reinterpret_cast<const char*>(p), size)));
  case otWideString:
    return Utf8ToString(std::string_view(reinterpret_cast<const char*>(p),
                                         strnlen(reinterpret_cast<const char*>(p), size)));
  case otBinary:
    // Binary data starts with a two-byte length, followed by the bytes.
    return StrToVarByte(reinterpret_cast<const char*>(p + 2), read(uint16_t(0)));
  case otMemo:
  case otBlob:
  case otWideMemo: {
    TBytes bytes(static_cast<size_t>(blob->Size()));
    // An earlier read may have left the stream elsewhere, so it is rewound.
    blob->Seek(0, soFromBeginning);
    blob->Read(bytes.data(), static_cast<Integer>(bytes.size()));
    if (kind == otBlob)
      return StrToVarByte(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (kind == otMemo)
      return AnsiToString(
          std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    // The stream delivers UTF-16, two bytes per code unit.
    return String(reinterpret_cast<const char16_t*>(bytes.data()), bytes.size() / 2);
  }
  default:
    return Null();
  }
}

void TFakeSQL::PutFieldData(Byte* buffer, Integer offset, Integer size, TOrvaneFieldTypes kind,
                            const Variant& value, TOrvaneBlobStream* blob) {
  Byte* p = buffer + offset;
  auto write = [p](auto v) { std::memcpy(p, &v, sizeof v); };
  auto writeText = [p, size](const std::string& text) {
    // One byte is kept for the terminator: a size of 4 stores abcdef as abc. The cut counts bytes,
    // not characters.
    const size_t n = std::min(text.size(), static_cast<size_t>(std::max(size - 1, 0)));
    std::memcpy(p, text.data(), n);
    p[n] = 0;
  };
  switch (kind) {
  case otInteger:
    return write(SetVarToInt(value));
  case otInt64:
    return write(SetVarToInt64(value));
  case otFloat:
  case otCurrency:
    return write(SetVarToFloat(value));
  case otDate:
  case otTime:
  case otDateTime:
    return write(SetVarToDateTime(value));
  case otBoolean:
    *p = SetVarToBoolean(value) ? 1 : 0;
    return;
  case otString:
    return writeText(StringToAnsi(SetVarToStr(value)));
  case otWideString:
    return writeText(StringToUtf8(SetVarToStr(value)));
  case otBinary: {
    const TBytes bytes = value.AsBytes();
    // The length is cut to the room left after its two-byte prefix.
    const auto n = static_cast<uint16_t>(std::min<size_t>(bytes.size(), size - 2));
    std::memcpy(p, &n, 2);
    std::memcpy(p + 2, bytes.data(), n);
    return;
  }
  case otMemo:
  case otBlob:
  case otWideMemo: {
    if (!blob) // a long host variable keeps its bytes in the buffer
      return writeText(LongBytes(kind, value));
    // Emptying the stream first keeps the tail of a longer old value from surviving.
    blob->Truncate();
    if (kind == otWideMemo) {
      const String text = value.AsString();
      blob->Write(text.data(), static_cast<Integer>(text.size() * 2));
    } else {
      const std::string bytes = LongBytes(kind, value);
      blob->Write(bytes.data(), static_cast<Integer>(bytes.size()));
    }
    return;
  }
  default:
    return;
  }
}

// The indicator of column n is at byte 2 * n, so column 3 starts at byte 6; only -1 means null.
bool TFakeSQL::GetNullIndicator(Byte* buffer, Integer fieldNo) {
  int16_t indicator = 0;
  std::memcpy(&indicator, buffer + 2 * fieldNo, 2);
  return indicator == -1;
}

void TFakeSQL::PutNullIndicator(Byte* buffer, Integer fieldNo, bool isNull) {
  const int16_t indicator = isNull ? -1 : 0;
  std::memcpy(buffer + 2 * fieldNo, &indicator, 2);
}

void TFakeBlobStream::Load() {
  // An edited value must not be overwritten by the stored one, and a value already loaded is not
  // fetched again.
  if (FIsDirty || FBlobBuf)
    return;
  auto* sql = static_cast<TFakeSQL*>(FManager->SQL());
  const Integer fieldNo = GetFieldNo();
  const Variant value = sql->ServerValue(fieldNo);
  if (VarIsNull(value))
    return;
  const std::string bytes = LongBytes(sql->FieldDefs()->GetItem(fieldNo)->DataType(), value);
  void* buffer = nullptr;
  ReallocMem(buffer, static_cast<NativeInt>(bytes.size()));
  if (buffer)
    std::memcpy(buffer, bytes.data(), bytes.size());
  FBlobBuf = static_cast<char*>(buffer);
  FBlobSize = static_cast<Integer>(bytes.size());
  // A value for which no buffer was allocated counts as null.
  FIsNull = FBlobBuf == nullptr;
}

Integer TFakeBlobStream::GetBlobSize() {
  if (FIsDirty)
    return inherited::GetBlobSize();
  Load();
  // The size must match what Read delivers: abc is held as 3 UTF-8 bytes but reported as 6.
  return IsWideMemo()
             ? 2 * static_cast<Integer>(Utf16LengthOfUtf8(std::string_view(FBlobBuf, FBlobSize)))
             : FBlobSize;
}

Integer TFakeBlobStream::Read(void* buffer, Integer count) {
  Load();
  std::string content(FBlobBuf ? FBlobBuf : "", FBlobSize);
  // Conversion comes before positioning, so FBlobPos counts UTF-16 bytes. A character split
  // between two reads is therefore put together correctly.
  if (IsWideMemo()) {
    const String text = Utf8ToString(content);
    content.assign(reinterpret_cast<const char*>(text.data()), text.size() * 2);
  }
  const Integer available = static_cast<Integer>(content.size()) - FBlobPos;
  // With 10 bytes of content at position 8, a request for 4 returns 2; at or past the end it
  // returns 0.
  const Integer n = std::clamp(count, 0, std::max(available, 0));
  if (n > 0)
    std::memcpy(buffer, content.data() + FBlobPos, n);
  FBlobPos += n;
  return n;
}

namespace {

// The fake keeps a date-time value as a TDateTime.
const TStampFormat FakeStamps{[](const Byte* place) { return ReadValue<double>(place); },
                              [](Byte* place, TDateTime value, bool) { WriteValue(place, value); }};

} // namespace

// The conversion is done by a shared helper, and FakeStamps tells it how date-time values are
// stored. FieldToRecBuf uses the same format, so both directions agree.
void TFakeDataset::RecBufToField(TOrvaneFieldDef* def, Byte* recBuf, void* fieldBuf) {
  ColumnToField(def, recBuf, fieldBuf, FakeStamps);
}

void TFakeDataset::FieldToRecBuf(TOrvaneFieldDef* def, Byte* recBuf, const void* fieldBuf) {
  FieldToColumn(def, recBuf, fieldBuf, FakeStamps);
}

// Only 8-bit text and the listed number kinds report their column size; other kinds, including
// Boolean, date-time and wide text, give 0.
Integer TFakeDataset::RecBufFieldSize(TOrvaneFieldDef* def) {
  switch (def->DataType()) {
  case otString:
  case otInteger:
  case otInt64:
  case otFloat:
  case otCurrency:
    return def->Size();
  default:
    return 0;
  }
}

} // namespace basetest
