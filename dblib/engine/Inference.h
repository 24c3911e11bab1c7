#pragma once
// The engine's own type inference at prepare time: every result column gets a type, a length,
// nullability and a name before anything runs, expressions included (SQLite types only the
// columns of tables); host variables get the type of the column they stand for.
#include "dblib/engine/Rewrite.h"
#include "dblib/engine/Types.h"

#include <sqlite3.h>

#include <optional>
#include <string>
#include <vector>

namespace dblib {

struct ResultColumn {
  std::string name;
  SqlType type;
  bool nullable = true;
  std::string table; // the table a plain column reference reads
};

// The result columns of a prepared statement; sql is the original text (for the names of
// expressions), pieces its rewritten form.
std::vector<ResultColumn> DescribeResult(sqlite3* db, sqlite3_stmt* statement,
                                         const std::string& sql, const Rewritten& statementText);
// The same with the shape of the statement's SELECT worked out before.
std::vector<ResultColumn> DescribeResult(sqlite3* db, sqlite3_stmt* statement,
                                         const std::string& sql, const Rewritten& statementText,
                                         const std::optional<SelectShape>& shape);

// The type each host variable takes from where it stands ("column = ?", the VALUES of an
// INSERT, "SET column = ?"); code 0 where nothing tells.
std::vector<SqlType> HostVariableTypes(sqlite3* db, const Rewritten& statementText);

// Whether the select list calls an aggregate or window function.
bool AggregatesRows(const std::vector<Piece>& pieces, const SelectShape& shape);

} // namespace dblib
