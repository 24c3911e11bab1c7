#pragma once
// A named cursor of a connection over a prepared query. The open chooses one of three kinds:
// - keyset: an updatable cursor over one base table keeps its rows' identities from the open
//   and reads each row's current values when it fetches it; a row deleted since the open is
//   skipped by array fetches and answers 100 to a fetch of it alone;
// - stored: every other cursor keeps its rows' values from the open in a compact row store;
// - stream: a forward-only read-only cursor with row_counts off steps SQLite without keeping
//   rows; a move backwards runs the query again, and a write of the connection stores the rows
//   first so that no old read snapshot stays open.
// A cursor over a procedure call stores the rows of the result set the procedure stands at;
// Resume runs the procedure on to its next one.
// Positions: 0 before the first row, 1 to N on a row, N + 1 after the last.
// A cursor that is not read-only also keeps what positioned statements need (Positioned.h):
// the identities of its rows in their base tables, and the current row as it was fetched.
#include "dblib/client/SqlRecords.h"
#include "dblib/engine/Inference.h"
#include "dblib/engine/Status.h"
#include "dblib/engine/Values.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace dblib {

class CallStatement;
class Connection;
class ProcedureRun;
class Statement;

// Declaration flags.
constexpr uint32_t kCursorReadOnly = 0x2;
constexpr uint32_t kCursorNoScroll = 0x4;
constexpr uint32_t kCursorIsolation = 0x40;
constexpr uint32_t kCursorInsensitive = 0x400;

class RowSource;
struct UpdateTarget;

class Cursor {
public:
  Cursor(std::string name, int16_t statement, uint32_t flags);
  ~Cursor();
  Cursor(const Cursor&) = delete;
  Cursor& operator=(const Cursor&) = delete;

  const std::string& Name() const { return FName; }
  int16_t StatementNumber() const { return FStatement; }
  bool IsOpen() const { return FSource != nullptr; }

  // Opens over the statement with the bind area's host values; the row count (0 for a stream,
  // which does not know it). flags 0: those of the declaration. A procedure that ends without
  // a result set leaves the cursor open on no rows: SqlError(kNoResultSet).
  int64_t Open(Connection& connection, Statement& statement, const Tsqlda* bind, uint32_t isolation,
               uint32_t flags);
  // The procedure's next result set, before its first row: its row count; SqlError(kNoResultSet)
  // when there is none (also for a cursor over a query).
  int64_t Resume(Connection& connection);
  void Close();
  // Moves by op (1 absolute, 2 relative) and offset and delivers up to count rows into the
  // area (none when it is nil): the rows delivered. kRowNotFound with the direction (-1 before
  // the first row, +1 after the last) when there is no row there.
  Outcome Fetch(Connection& connection, int op, int32_t offset, Tsqlda* area, int count, bool lock);
  // The piece of the current row's column (1-based) from byte offset into the area's variable:
  // kMoreData while more follows, kOk with the last piece.
  int32_t GetData(int column, int64_t offset, Tsqlda* area);
  std::string Explain(Connection& connection) const;
  const std::vector<ResultColumn>& Columns() const { return FColumns; }
  // The base table the cursor reads; empty when there is none.
  const std::string& TableName() const { return FTable; }
  // A stream in the middle of its rows stores them, so that it holds no read snapshot.
  void Release();

  // For positioned statements; the target is nil for a read-only cursor.
  const UpdateTarget* Target() const { return FTarget.get(); }
  // The current row as the cursor fetched it: SqlError(kNoCurrentRow) when the cursor stands
  // on no row it fetched, SqlError(kRowDeleted) on a row that is gone.
  const std::vector<Value>& FetchedRow();
  // The current row's identity in a table of the target; nothing when it has none there.
  std::optional<int64_t> RowId(size_t table) const;
  // The current row as a positioned update left it: its values, and the identities that
  // changed (nothing for the others).
  void RowChanged(std::vector<Value> values, const std::vector<std::optional<int64_t>>& ids);
  void RowDeleted();
  // A row inserted into the target's one table: it is read as the cursor reads its rows and
  // delivered into the area (nil: nowhere) as a fetch delivers, then it follows the cursor's
  // other rows and the cursor stands on it.
  void RowInserted(Connection& connection, int64_t rowid, Tsqlda* area);

private:
  void RequireOpen() const;
  void DeliverRow(Tsqlda* area, int64_t index);
  // Whether the host types of the window's first count rows repeat those of its first row;
  // the kinds of the first row's variables in FKinds.
  bool UniformWindow(const Tsqlda* area, int count);
  int64_t NextResultSet(Connection& connection);
  void Adopt(std::unique_ptr<RowSource> source, std::vector<ResultColumn> columns, std::string sql);
  // Keeps the source's current row as the row fetched at that position.
  void KeepFetched(int64_t position);

  std::string FName;
  int16_t FStatement;
  uint32_t FFlags;
  std::unique_ptr<ProcedureRun> FRun; // the procedure a cursor over a call reads
  std::unique_ptr<RowSource> FSource;
  std::unique_ptr<UpdateTarget> FTarget;
  std::vector<Value> FFetched; // the row fetched at position FFetchedAt (0: none)
  int64_t FFetchedAt = 0;
  std::vector<Value> FValues; // the parameters' values, taken at the open
  std::vector<ResultColumn> FColumns;
  std::vector<ColumnDelivery> FDelivery;
  std::vector<HostKind> FKinds; // those of the variables of the window being fetched
  std::vector<ValueView> FRow;  // the values of the row being delivered
  std::string FSql, FTable;
  int64_t FPosition = 0;
  int FLibraryVersion = 0;
};

} // namespace dblib
