// The query side of the cursor: prepare under a pooled number, describe into the fetch
// window, bind the host variables, declare and open, close with auto-commit, unprepare.
#include "sqlanywhere/OrvAsa.h"

#include "platform/rtl/Convert.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

using namespace vcl;

namespace orv {

namespace {

// Whether a described column is of a long kind, which the server cursor must stand on to be
// read through its stream.
bool IsLongColumn(const Tsqlvar& Var) {
  // The mask drops the lowest bit and those above bit 9, so that a type and its odd neighbour
  // share one case: 449 and 448 both give 448.
  const Integer key = Var.sqltype & 0x3FE;
  const Integer length = Var.sqllen;
  switch (key) {
  case 456:
  case 528:
  case 640:
    return true;
  case 448:
  case 452:
  case 460:
  case 628:
  case 632:
  case 636:
    // These kinds count as long only by their declared length: 8192 is still an ordinary column,
    // 8193 is long, and so is a length that reads as negative.
    return length < 0 || length > 8192;
  default:
    return false;
  }
}

// Columns the describe after the prepare has room for: a result of no more columns needs no
// describe of its own for its window.
constexpr unsigned kFirstDescribeColumns = 16;

} // namespace

// The argument list depends on the library version. From 12 on, the entry point held in
// dbpp_prepare_describe takes one argument more, so it is called through another type; a call with
// the wrong list would corrupt the arguments. Below 7 the older dbpp_prepare is used.
void TAsaSQL::CallPrepare(SmallInt& Stmt, const AnsiString& Text) {
  char* text = const_cast<char*>(Text.c_str());
  const char* name = szOrvaneLibraryShortAnsiName;
  if (sql_lib_version >= 12)
    reinterpret_cast<TAsaPrepareDescribe12Proc*>(reinterpret_cast<void (*)()>(
        dbpp_prepare_describe))(Area(), nullptr, name, &Stmt, text, nullptr, nullptr, 1, 0, 0);
  else if (sql_lib_version >= 7)
    dbpp_prepare_describe(Area(), nullptr, name, &Stmt, text, nullptr, nullptr, 1, 0);
  else
    dbpp_prepare(Area(), minfo_ptr, nullptr, name, &Stmt, text, nullptr, 1);
}

Integer TAsaSQL::WindowRows(Integer Columns) const {
  if (Columns <= 0)
    return FMaxFetchCount;
  // Keeps columns times rows within 32767: 100 columns allow at most 327 rows. The quotient
  // reaches 0 above 32767 columns, hence the lower bound of 1. FMaxFetchCount must be at least 1
  // for the clamp to be valid.
  return std::clamp<Integer>(32767 / Columns, 1, FMaxFetchCount);
}

bool TAsaSQL::InternalPrepare(const String& SQL) {
  if (!InternalPrepareOpen(SQL))
    return false;
  // One server statement serves both the open and the execute side; InternalUnprepareOpen relies
  // on the two numbers being equal to clear both.
  stmt_exec = stmt_open;
  return TOrvaneSQL::InternalPrepareExecute(SQL);
}

bool TAsaSQL::InternalPrepareOpen(const String& SQL) {
  InternalNeedLibrary();
  TAsaSessionOperation operation(AsaSession());
  multi_result_set = false;
  TAsaStatementPool* pool = AsaSession()->FStatementPool;
  stmt_open = static_cast<SmallInt>(pool->Next());
  CallPrepare(stmt_open, StringToAnsi(SQL));
  if (!Check(nullptr, 0, 0, FWantExceptions))
    return false;

  // The number is marked as used only once the server has accepted the prepare; the return above
  // leaves nothing to drop.
  pool->Use(stmt_open);
  Tsqlda* area = alloc_sqlda_noind(kFirstDescribeColumns);
  bool result = false;
  // From here on a failure drops the statement again.
  auto finish = [&] {
    // The first describe's area goes on success as well: DescribeWindow has copied what it needs
    // into sqlda_open.
    free_sqlda_noind(area);
    if (result)
      return;
    free_sqlda_noind(sqlda_open);
    sqlda_open = nullptr;
    InternalDropStatement(stmt_open);
  };
  try {
    CallStatement(dbpp_describe, nullptr, szOrvaneLibraryShortAnsiName, &stmt_open, area, 9u);
    if (Check(nullptr, 0, 0, FWantExceptions)) {
      // With several result sets possible, no window is laid out here: the columns are known only
      // from the open cursor, and InternalOpen calls InternalDescribeOpen for them.
      multi_result_set = Area()->sqlerrd[2] == 0 && sql_lib_version > 4;
      if (multi_result_set) {
        pool->Clear();
        result = true;
      } else {
        // A statement without columns gets no window.
        if (area->sqld > 0)
          DescribeWindow(area);
        result = true;
      }
    }
    if (result) {
      TOrvaneSQL::InternalPrepareOpen(SQL);
      if (FAfterPrepare)
        FAfterPrepare(this);
    }
  } catch (...) {
    finish();
    throw;
  }
  finish();
  return result;
}

bool TAsaSQL::InternalDescribePrepare() {
  free_sqlda_noind(sqlda_open);
  // An area without room for columns still brings back their number in sqld, which DescribeWindow
  // uses to size the real one.
  sqlda_open = alloc_sqlda_noind(0);
  CallStatement(dbpp_describe, nullptr, szOrvaneLibraryShortAnsiName, &stmt_open, sqlda_open, 1u);
  if (!Check(nullptr, 0, 0, FWantExceptions))
    return false;
  DescribeWindow(sqlda_open);
  return true;
}

// Builds the area for the whole window in sqlda_open. Described may be sqlda_open itself, as in
// InternalDescribePrepare, so everything needed from it is read before the old area is freed.
void TAsaSQL::DescribeWindow(Tsqlda* Described) {
  const Integer columns = Described->sqld;
  FFetchCount = WindowRows(columns);
  // One descriptor for each column of each row: 5 columns and 20 rows take 100. The describe fills
  // the first 5, and LayOutWindow derives the other 95.
  Tsqlda* window = alloc_sqlda_noind(static_cast<unsigned>(columns * FFetchCount));
  const bool described = Described->sqln >= columns;
  if (described)
    std::memcpy(&AsaSqlVar(window, 0), &AsaSqlVar(Described, 0), sizeof(Tsqlvar) * columns);
  free_sqlda_noind(sqlda_open);
  sqlda_open = window;
  if (!described)
    CallStatement(dbpp_describe, nullptr, szOrvaneLibraryShortAnsiName, &stmt_open, sqlda_open, 1u);
  // The describe leaves the column count in sqld; an array fetch needs all descriptors of the
  // window to count.
  sqlda_open->sqld = sqlda_open->sqln;
  LayOutWindow(columns, true);
}

void TAsaSQL::DescribeCursorInto(Integer Variables) {
  free_sqlda_noind(sqlda_open);
  sqlda_open = alloc_sqlda_noind(static_cast<unsigned>(Variables));
  CallStatement(dbpp_describe_cursor, CursorNameArg(), sqlda_open, 1u);
}

// Describes the result through the open cursor, in up to three steps: the column count, then one
// row of descriptors to look for long columns, then an area for the full window if it has more
// than one row.
bool TAsaSQL::InternalDescribeOpen(bool ReadOnly) {
  free_sqlda_noind(sqlda_open);
  InternalFreeOpenBuffer();
  sqlda_open = alloc_sqlda_noind(0);
  CallStatement(dbpp_describe_cursor, CursorNameArg(), sqlda_open, 1u);
  if (!Check(nullptr, 0, 0, FWantExceptions))
    return false;
  const Integer columns = sqlda_open->sqld;
  DescribeCursorInto(columns);
  // An updatable cursor fetches single rows, so that the server's position and the current row
  // stay together for positioned operations.
  FFetchCount = ReadOnly ? WindowRows(columns) : 1;
  for (Integer j = 0; j < columns; ++j)
    if (IsLongColumn(AsaSqlVar(sqlda_open, j)))
      FFetchCount = 1;
  if (FFetchCount > 1)
    DescribeCursorInto(columns * FFetchCount);
  sqlda_open->sqld = sqlda_open->sqln;
  LayOutWindow(columns, false);
  return true;
}

// Works in two passes, because addresses in FBuffer exist only after the allocation: first the
// field definitions and the row sizes, then the data and indicator pointers. Expects FFetchCount
// to be set and sqlda_open to have room for Columns * FFetchCount descriptors.
void TAsaSQL::LayOutWindow(Integer Columns, bool StatementNames) {
  bool longNames = false;
  FRecordSize = 0;
  FNullsBufSize = 0;
  FFieldDefs->Clear();
  Pointer area = sqlda_open;
  for (Integer j = 0; j < Columns; ++j) {
    if (AsaSqlVar(sqlda_open, j).sqlname.length >= 30)
      longNames = true;
    InternalInitFieldDef(FFieldDefs, true, j, area, FBlobSize + 4);
    FRecordSize += FFieldDefs->GetItem(j)->Size();
    FNullsBufSize += 2;
  }
  // Must come before the streams are created below: they are registered under the field's name,
  // and BindLongColumn looks them up by it.
  if (longNames && sql_lib_version > 4)
    ReadLongNames(Columns, StatementNames);

  InternalAllocOpenBuffer();
  FBlobManager->Clear();
  for (Integer j = 0; j < Columns; ++j) {
    TOrvaneFieldDef* def = FFieldDefs->GetItem(j);
    Tsqlvar& var = AsaSqlVar(sqlda_open, j);
    var.sqldata = FBuffer + def->Offset();
    var.sqlind = reinterpret_cast<int16_t*>(FNullsBuffer) + j;
    if (IsLongKind(def->DataType()))
      InternalCreateBlobStream(def->Name());
  }
  // Every further row repeats the row before it one row further on in the buffers.
  Tsqlvar* vars = &AsaSqlVar(sqlda_open, 0);
  // With 3 columns and 40 bytes a row, descriptor 4 (second row, second column) copies descriptor
  // 1, its data 40 bytes and its indicator 3 places further on. Each copy builds on the previous
  // row, so the order must be ascending.
  for (Integer k = Columns; k < Columns * FFetchCount; ++k) {
    vars[k] = vars[k - Columns];
    vars[k].sqldata = static_cast<Byte*>(vars[k].sqldata) + FRecordSize;
    vars[k].sqlind += Columns;
  }
}

void TAsaSQL::ReadLongNames(Integer Columns, bool StatementNames) {
  Tsqlda* area = alloc_sqlda_noind(static_cast<unsigned>(Columns));
  for (Integer j = 0; j < Columns; ++j) {
    AsaSqlVar(area, j).sqltype = 460;
    AsaSqlVar(area, j).sqllen = 128;
  }
  area->sqld = area->sqln;
  Tsqlda* filled = fill_sqlda(area);
  // Without memory for the names the fields keep those from the ordinary describe; only the bare
  // area is left to free.
  if (!filled) {
    free_sqlda_noind(area);
    return;
  }
  if (StatementNames)
    CallStatement(dbpp_describe_names, nullptr, szOrvaneLibraryShortAnsiName, &stmt_open, nullptr,
                  filled, 5u, 1u);
  else
    CallStatement(dbpp_describe_names, nullptr, nullptr, nullptr, CursorNameArg(), filled, 5u, 1u);
  for (Integer j = 0; j < Columns; ++j) {
    TOrvaneFieldDef* def = FFieldDefs->GetItem(j);
    const char* text = static_cast<const char*>(AsaSqlVar(filled, j).sqldata);
    if (!def || !text)
      continue;
    // The length is bounded by the buffer, as a name that fills all 128 bytes may have no
    // terminator.
    const size_t length = strnlen(text, 128);
    if (length >= 29)
      def->SetName(AnsiToString(std::string_view(text, length)));
  }
  free_filled_sqlda(filled);
}

bool TAsaSQL::InternalBindOpenVariables(TStrings* BlobVars) {
  if (sqlda_openbind)
    free_sqlda(sqlda_openbind);
  sqlda_openbind = nullptr;
  Pointer area = nullptr;
  bool result = false;
  try {
    result = InternalBindVariables(stmt_open, FVariablesQuery, area, BlobVars);
  } catch (...) {
    // The area may have been allocated before the exception; storing it lets the next bind or the
    // unprepare free it.
    sqlda_openbind = static_cast<Tsqlda*>(area);
    InternalDropBlobVariables(BlobVars);
    BlobVars->Clear();
    throw;
  }
  sqlda_openbind = static_cast<Tsqlda*>(area);
  if (!result && BlobVars) {
    InternalDropBlobVariables(BlobVars);
    BlobVars->Clear();
  }
  FVariablesQuery->SetIsBound(result);
  return result;
}

bool TAsaSQL::InternalIsUniDirectional() {
  return FCursorType == actNoScroll;
}

bool TAsaSQL::InternalOpen(bool ReadOnly, TStrings* BlobVars) {
  TAsaSession* session = AsaSession();
  TAsaSessionOperation operation(session);
  unsigned flags = ReadOnly ? AsaCursorReadOnly : AsaCursorUpdatable;
  switch (FCursorType) {
  case actFixedScroll:
    flags |= AsaCursorFixedScroll;
    break;
  case actInsensitive:
    flags |= AsaCursorInsensitive;
    break;
  case actNoScroll:
    flags |= AsaCursorNoScroll;
    break;
  case actUnique:
    flags |= AsaCursorUnique;
    break;
  default:
    break;
  }
  unsigned isolation = 0;
  if (FTransIsolation != atUnchanged) {
    flags |= AsaCursorIsolation;
    // Level 0 is a real level, so the enumeration is shifted by one against it: an FTransIsolation
    // of 1 sends 0. The flag above tells that apart from an unchanged level.
    isolation = FTransIsolation - 1u;
  }
  if (FBeforeOpen)
    FBeforeOpen(this);

  // The name is derived from the statement number, so cursors of different prepared statements do
  // not collide.
  FCursorName = String(szOrvaneLibraryShortName) + u"-" + IntToStr(stmt_open);
  FCursorAnsiName = StringToAnsi(FCursorName);
  CallStatement(dbpp_declare, CursorNameArg(), nullptr, szOrvaneLibraryShortAnsiName, &stmt_open,
                flags);
  CallStatement(dbpp_open, CursorNameArg(), nullptr, szOrvaneLibraryShortAnsiName, &stmt_open,
                sqlda_openbind, 0u, isolation, flags);
  // The open's error is set aside and its row count read before the blob variables are dropped,
  // since those statements write their own results into the same area.
  CheckPushError();
  const Integer openCode = session->LastErrorCode();
  // The server reports an estimated count as a negative number; -250 is kept as 250. Last and
  // InternalMoveToLast number their rows from it, so positions counted from the end can be
  // approximate.
  FRowCount = std::abs(Area()->sqlerrd[2]);
  InternalDropBlobVariables(BlobVars);
  CheckPopError(FWantExceptions);
  if (openCode == 0)
    Check(nullptr, 0, 0, FWantExceptions);
  // Only negative codes are errors; a positive one is a warning and the open goes on.
  if (session->LastErrorCode() < 0)
    return false;

  bool result = true;
  try {
    ignore_blanks = session->FTrimBlanks;
    if (multi_result_set || FCursorType == actUnique) {
      if (session->LastErrorCode() == 105)
        RaiseLastError(EAsaException::StaticClass(), LoadResString(ORV_ERR_CURS_NOT_QUERY), 0);
      result = InternalDescribeOpen(ReadOnly);
    } else {
      // Set again at every open, because FirstFetchClamp may have shrunk FFetchCount to the size
      // of an earlier result.
      FFetchCount = FFieldDefs->AnyBlob() || !ReadOnly ? 1 : FPreparedFetchCount;
    }
  } catch (...) {
    // The server has opened the cursor already, so the base's open step runs on this path too
    // before the exception goes on.
    FStillInProc = result && multi_result_set;
    TOrvaneSQL::InternalOpen(ReadOnly, BlobVars);
    throw;
  }
  FStillInProc = result && multi_result_set;
  TOrvaneSQL::InternalOpen(ReadOnly, BlobVars);
  // Lets the first fetch fit the window to a small result: 3 rows delivered into a window of 20
  // make FFetchCount 3.
  FFirstFetchOp = true;
  return result;
}

void TAsaSQL::InternalClose() {
  if (!FOpened) {
    TOrvaneSQL::InternalClose();
    return;
  }
  if (FBeforeClose && !IsDestroying())
    FBeforeClose(this);
  CallStatement(dbpp_close, CursorNameArg());
  // The commit follows the close, and comes before the base's step and the AfterClose event, so a
  // handler finds the work committed.
  InternalAutoCommit();
  FStillInProc = false;
  TOrvaneSQL::InternalClose();
  if (FAfterClose && !IsDestroying())
    FAfterClose(this);
}

void TAsaSQL::InternalUnprepareOpen() {
  // The areas are freed before the test for a prepared statement, as they may exist without one.
  if (sqlda_open)
    free_sqlda_noind(sqlda_open);
  if (sqlda_openbind)
    free_sqlda(sqlda_openbind);
  sqlda_open = nullptr;
  sqlda_openbind = nullptr;
  if (!FIsPreparedOpen || stmt_open == 0) {
    TOrvaneSQL::InternalUnprepareOpen();
    return;
  }
  // A shared statement is dropped once, here; stmt_exec must not go on naming it.
  if (stmt_exec == stmt_open)
    stmt_exec = 0;
  multi_result_set = false;
  InternalDropStatement(stmt_open);
  TOrvaneSQL::InternalUnprepareOpen();
  if (FAfterUnprepare && !IsDestroying())
    FAfterUnprepare(this);
}

void TAsaSQL::InternalDropStatement(SmallInt& Stmt) {
  AsaSession()->FStatementPool->Drop(Stmt);
  CallStatement(dbpp_dropstmt, nullptr, szOrvaneLibraryShortAnsiName, &Stmt);
}

// Commits only outside an explicit transaction and with AutoCommit on. A failed commit is rolled
// back, and its error stays in the area for the caller's next Check, as in EndPositioned.
void TAsaSQL::InternalAutoCommit() {
  TAsaSession* session = AsaSession();
  if (session->InTransaction() || !session->AutoCommit())
    return;
  CallStatement(dbpp_commit, 0u);
  Tsqlca* area = Area();
  const int32_t code = area->sqlcode;
  // Five characters of SQLSTATE and the terminator. State and code are saved because the rollback
  // overwrites both, and its success would hide the failed commit.
  char state[6];
  std::memcpy(state, area->sqlstate, sizeof state);
  if (code < 0)
    CallStatement(dbpp_rollback, 0u);
  std::memcpy(area->sqlstate, state, sizeof state);
  area->sqlcode = code;
}

} // namespace orv
