#pragma once
// Positioned statements on the row a cursor stands on: an update of the entries an area names,
// an insert through the cursor that writes the stored row back as a fetch would, a delete.
// What makes them possible is settled when the cursor opens: the base tables whose row
// identities the cursor keeps, and the base column behind each of its columns. A column that
// is an expression, or whose value belongs to no single row of a base table, is refused by the
// statement that would change it, never by the open.
//
// Each statement first takes the database's write lock (held until commit or rollback, waiting
// at most blocking_timeout), then compares the row as it is now with the row as the cursor
// fetched it: a row another connection changed answers kRowChanged, a row that is gone
// kRowDeleted, so that nothing is overwritten unseen.
#include "dblib/client/SqlRecords.h"
#include "dblib/engine/Inference.h"
#include "dblib/engine/Rewrite.h"
#include "dblib/engine/Types.h"

#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace dblib {

class Connection;
class Cursor;

// A table of the cursor's FROM clause whose rows have identities.
struct BaseTable {
  std::string sql;   // the table as the statements name it
  std::string name;  // the table's own name
  std::string alias; // what qualifies its columns in the cursor's query
};

// The base column behind a column of the cursor.
struct ColumnTarget {
  int table = -1;      // index into the target's tables; -1 when the column cannot change
  std::string column;  // the base column's name
  SqlType type;        // its declared type, which host values written into it are read for
  int scale = -1;      // a decimal's scale, to which values written into it are rounded
  std::string refusal; // why it cannot change
};

struct UpdateTarget {
  std::vector<BaseTable> tables;
  std::vector<ColumnTarget> columns; // one per column of the cursor
  // The FROM clause is one base table alone: rows can be inserted and deleted.
  bool singleTable = false;
  // The cursor's select list for one row of that table by its identity, bound to the open's
  // parameters and the identity at rowParameter.
  std::string rowSql;
  int rowParameter = 0;

  // Finds the base column behind each column from a prepared statement whose first columns
  // are the cursor's.
  void Resolve(sqlite3_stmt* statement, const std::vector<ResultColumn>& columns,
               const std::vector<Piece>& pieces, const SelectShape& shape);
};

// The target of a keyset cursor over the shape's one table; rowSql reads its rows.
std::unique_ptr<UpdateTarget> KeysetTarget(const SelectShape& shape, std::string rowSql,
                                           int rowParameter);
// The target of a cursor that stores its rows and is not read-only. query becomes the text
// the cursor runs: the statement's own with the identities of the target's tables after the
// select list. A query whose rows are no rows of base tables (grouped, distinct, compound)
// gets a target without tables.
std::unique_ptr<UpdateTarget> StoredTarget(sqlite3* db, const std::vector<Piece>& pieces,
                                           const std::optional<SelectShape>& shape, int parameters,
                                           std::string& query);

// The entry points' work; each answers the rows it changed (sqlerrd[2]).
int64_t UpdateRow(Connection& connection, Cursor& cursor, const Tsqlda* area);
int64_t InsertRow(Connection& connection, Cursor& cursor, const Tsqlda* input, Tsqlda* output);
int64_t DeleteRow(Connection& connection, Cursor& cursor);

} // namespace dblib
