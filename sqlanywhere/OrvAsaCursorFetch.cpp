// The fetch window: array fetches into the window, stepping within it, scrolling in both
// directions, and moves of the server cursor without data.
#include "sqlanywhere/OrvAsa.h"

#include "base/OrvUtil.h"

#include <algorithm>
#include <cstring>

using namespace vcl;

namespace orv {

namespace {

// Whether one of the indicators is -1, four at a time: a lane of -1 is one whose complement is
// zero.
bool AnyNullIndicator(const Byte* Nulls, Integer Count) {
  constexpr uint64_t ones = 0x0001000100010001u, highs = 0x8000800080008000u;
  Integer j = 0;
  for (; j + 4 <= Count; j += 4) {
    uint64_t lanes;
    std::memcpy(&lanes, Nulls + 2 * j, sizeof lanes);
    if (((~lanes - ones) & lanes & highs) != 0)
      return true;
  }
  for (; j < Count; ++j) {
    int16_t indicator;
    std::memcpy(&indicator, Nulls + 2 * j, sizeof indicator);
    if (indicator == -1)
      return true;
  }
  return false;
}

} // namespace

void TAsaSQL::RaiseNotOpened() {
  RaiseLastError(EAsaException::StaticClass(), LoadResString(ORV_ERR_CURS_NOT_OPENED), 0);
}

void TAsaSQL::CheckOpened() {
  if (!FOpened)
    RaiseNotOpened();
}

void TAsaSQL::EmptyWindow() {
  FFetchedRows = 0;
  FFetchPos = 0;
}

Integer TAsaSQL::FetchArray(unsigned Operation, Integer Offset) {
  // The fetch writes the window over the old row image.
  SettleOldRow();
  FRequestedRows = FFetchCount;
  CallStatement(dbpp_fetch_array, CursorNameArg(), Operation, Offset, sqlda_open, 0u, 0u,
                static_cast<unsigned>(static_cast<uint16_t>(FFetchCount)));
  Check(nullptr, 0, 0, FWantExceptions);
  return GetLastErrorCode();
}

Integer TAsaSQL::DeliveredRows() const {
  const Integer delivered = Area()->sqlerrd[2]; // a packed field is read by value
  return std::clamp<Integer>(delivered, 0, FFetchCount);
}

Integer TAsaSQL::FetchWindow(unsigned Operation, Integer Offset) {
  EmptyWindow();
  const Integer code = FetchArray(Operation, Offset);
  if (code == 100) {
    FFetchedRows = 0;
  } else {
    FFetchedRows = DeliveredRows();
    if (ignore_blanks && code >= 0)
      TrimFetchBuffer();
  }
  return code;
}

void TAsaSQL::FirstFetchClamp() {
  if (!FFirstFetchOp)
    return;
  FFetchCount = std::max(1, std::min(FFetchCount, FFetchedRows));
  FFirstFetchOp = false;
}

Integer TAsaSQL::MoveCursor(unsigned Operation, Integer Offset) {
  CallStatement(dbpp_fetch, CursorNameArg(), Operation, Offset, nullptr, 0u, 0u);
  Check(nullptr, 0, 0, FWantExceptions);
  return GetLastErrorCode();
}

Integer TAsaSQL::ServerRowInWindow() const {
  // The server stands on the last row delivered; an engine of major version 6 stands after it
  // when the fetch delivered fewer rows than it asked for.
  if (FFetchedRows <= 0)
    return 0;
  if (FFetchedRows < FRequestedRows && AsaSession()->sql_eng_version == 6)
    return FFetchedRows;
  return FFetchedRows - 1;
}

bool TAsaSQL::InternalFetchFirst() {
  TAsaSessionOperation operation(AsaSession());
  const Integer code = FetchWindow(1, 1);
  FBOF = FEOF = code == 100;
  FirstFetchClamp();
  FFetchPos = 0;
  ConvertFetchedBuffers();
  FRowPos = FFetchedRows > 0 ? 0 : -1;
  return FFetchedRows > 0;
}

bool TAsaSQL::First() {
  CheckOpened();
  return InternalFetchFirst();
}

bool TAsaSQL::Last() {
  CheckOpened();
  TAsaSessionOperation operation(AsaSession());
  Integer code = FetchWindow(1, -FFetchCount);
  if (code == 100) {
    // The result is smaller than the window (not yet fitted to it by a first fetch): the
    // window from the first row holds all of it.
    code = FetchWindow(1, 1);
    FirstFetchClamp();
  }
  FBOF = FEOF = code == 100;
  FFetchPos = std::max(FFetchedRows - 1, 0);
  ConvertFetchedBuffers();
  FRowPos = FFetchedRows > 0 ? FRowCount - 1 : FRowCount;
  return FFetchedRows > 0;
}

bool TAsaSQL::InternalFetchNext() {
  if (FFetchPos < FFetchedRows - 1) {
    ++FFetchPos;
    ++FRowPos;
  } else {
    TAsaSessionOperation operation(AsaSession());
    const bool wasEof = FEOF;
    const Integer code = FetchWindow(2, 1);
    if (!wasEof)
      ++FRowPos;
    FEOF = code == 100;
    if (FFetchedRows > 0)
      FBOF = false;
    FirstFetchClamp();
    FFetchPos = 0;
  }
  ConvertFetchedBuffers();
  return FFetchedRows > 0;
}

bool TAsaSQL::Next() {
  CheckOpened();
  return InternalFetchNext();
}

bool TAsaSQL::Prev() {
  CheckOpened();
  if (FFetchPos > 0) {
    --FFetchPos;
    --FRowPos;
  } else {
    TAsaSessionOperation operation(AsaSession());
    const Integer before = FFetchedRows;
    const Integer first = FRowPos;
    const Integer server = ServerRowInWindow();
    EmptyWindow();
    Integer code = 0;
    Integer position = 0;
    // Before the first row (straight after the open) nothing precedes the cursor.
    if (FRowPos < 0)
      FBOF = true;
    if (!FBOF) {
      // FFetchCount rows back from the server's row, which lies server rows after the old
      // window's first (further back when the server stands beyond a window that shrank);
      // after the end of the result the last rows arrive.
      const Integer back = std::max(FFetchCount, server + 1);
      code = FetchArray(2, -back);
      position = before > 0 ? back - server - 1 : DeliveredRows() - 1;
      if (code == 100 && first > 0) {
        // The old window began fewer than FFetchCount rows after the first row: the window
        // that ends on the row before it is fetched by its place.
        const Integer start = std::max(first - FFetchCount, 0);
        code = FetchArray(1, start + 1);
        position = first - 1 - start;
      }
      --FRowPos;
      FBOF = code == 100;
    }
    if (!FBOF) {
      FFetchedRows = DeliveredRows();
      FFetchPos = std::clamp<Integer>(position, 0, std::max(FFetchedRows - 1, 0));
      if (ignore_blanks && code >= 0)
        TrimFetchBuffer();
    }
    if (FFetchedRows > 0)
      FEOF = false;
  }
  ConvertFetchedBuffers();
  return FFetchedRows > 0;
}

bool TAsaSQL::Curr() {
  CheckOpened();
  TAsaSessionOperation operation(AsaSession());
  // The server is brought onto the current row unless it stands there already: with one row
  // a fetch it does, except after a short fetch on an engine of major version 6.
  if (FFetchedRows > 0 && (FFetchCount > 1 || ServerRowInWindow() != FFetchPos))
    MoveTo(FRowPos);
  else
    EmptyWindow();
  const Integer code = FetchArray(2, 0);
  if (code == 100) {
    FFetchedRows = 0;
  } else {
    FFetchedRows = DeliveredRows();
    FFetchCount = std::max(1, std::min(FFetchCount, FFetchedRows));
    if (ignore_blanks && code >= 0)
      TrimFetchBuffer();
  }
  FFetchPos = 0;
  ConvertFetchedBuffers();
  return FFetchedRows > 0;
}

// The moves find the window cleared by the base: it holds no row, also when they fail.

bool TAsaSQL::InternalMoveToFirst() {
  TAsaSessionOperation operation(AsaSession());
  EmptyWindow();
  Integer code = MoveCursor(1, 1);
  FEOF = code == 100;
  // Without a first row the result is empty: before its start is past its end.
  if (code == 100) {
    FBOF = true;
  } else if (code >= 0) {
    code = MoveCursor(2, -1);
    FBOF = code == 100;
  }
  ConvertFetchedBuffers();
  FRowPos = -1;
  return GetLastErrorCode() >= 0;
}

bool TAsaSQL::InternalMoveToLast() {
  TAsaSessionOperation operation(AsaSession());
  EmptyWindow();
  Integer code = MoveCursor(1, -1);
  FBOF = code == 100;
  if (code == 100) {
    FEOF = true;
  } else if (code >= 0) {
    code = MoveCursor(2, 1);
    FEOF = code == 100;
  }
  ConvertFetchedBuffers();
  FRowPos = FRowCount;
  return GetLastErrorCode() >= 0;
}

bool TAsaSQL::InternalMoveTo(Integer ARowPos) {
  TAsaSessionOperation operation(AsaSession());
  const Integer offset = ARowPos - (FRowPos - FFetchPos + ServerRowInWindow());
  EmptyWindow();
  const Integer code = MoveCursor(2, offset);
  if (code == 100) {
    const Integer direction = Area()->sqlerrd[2];
    if (direction < 0 || offset < 0)
      return InternalMoveToFirst();
    if (direction > 0 || offset > 0)
      return InternalMoveToLast();
    return true;
  }
  if (code < 0)
    return false;
  FBOF = false;
  FEOF = false;
  ConvertFetchedBuffers();
  FRowPos = ARowPos;
  return true;
}

void TAsaSQL::ConvertFetchedBuffers() {
  if (FBuffer && FRecordSize > 0) {
    if (FFetchPos >= 0 && FFetchPos < std::min(FFetchedRows, FPreparedFetchCount)) {
      const Byte* data = FBuffer + NativeInt(FFetchPos) * FRecordSize;
      const Byte* nulls = FNullsBuffer + NativeInt(FFetchPos) * FNullsBufSize;
      std::memcpy(FCurrBuffer, data, FRecordSize);
      std::memcpy(FCurrNullsBuffer, nulls, FNullsBufSize);
      // The window is never cleared: the engine writes only the indicator of a null column,
      // whose bytes still hold an earlier row's value. The indicators are read in the window:
      // reading back the bytes just written to the current row would stall on every row.
      if (AnyNullIndicator(nulls, FNullsBufSize / 2))
        ZeroNullColumns(FCurrBuffer, nulls);
      KeepOldRowIn(data, nulls);
    } else {
      // No row: every column is null, its bytes zero.
      FOldRowSource = nullptr;
      std::memset(FCurrBuffer, 0, FRecordSize);
      std::memset(FOldBuffer, 0, FRecordSize);
      std::memset(FCurrNullsBuffer, 0xFF, FNullsBufSize);
      std::memset(FOldNullsBuffer, 0xFF, FNullsBufSize);
    }
  }
  // Only long columns have streams.
  if (FBlobManager->Count() > 0)
    FBlobManager->ClearBlobs();
}

void TAsaSQL::TrimFetchBuffer() {
  for (Integer j = 0; j < FFieldDefs->Count(); ++j) {
    const TOrvaneFieldDef* def = FFieldDefs->GetItem(j);
    if (def->DataType() != otString && def->DataType() != otWideString)
      continue;
    for (Integer r = 0; r < FFetchedRows; ++r)
      OrvTrimTrailBlanks(
          reinterpret_cast<char*>(FBuffer + NativeInt(r) * FRecordSize + def->Offset()));
  }
}

} // namespace orv
