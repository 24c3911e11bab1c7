#pragma once
// Small helpers over SQLite: a prepared statement that finalises itself, execution of
// internal SQL, quoted names, the engine's own SQL functions, and the mapping of SQLite's
// result codes to the library's status codes.
#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <string>

namespace dblib {

// Labels of the constraints the engine gives columns; a failure names the column after them.
constexpr const char* kTypeLabel = "dbsys_type:";
constexpr const char* kLengthLabel = "dbsys_length:";
constexpr const char* kPrecisionLabel = "dbsys_precision:";
constexpr const char* kScaleLabel = "dbsys_scale:";

// The function the rewrite puts around every divisor: the value itself, or the error of a
// division by zero.
constexpr const char* kDivisorFunction = "dbsys_divisor";
// dbsys_scaled(x, scale): a number, or a text that reads as one, rounded to that many decimals
// (half away from zero); any other value, and a value that needs no rounding, as it is.
constexpr const char* kScaledFunction = "dbsys_scaled";

[[noreturn]] void ThrowSqlite(sqlite3* db, int rc);

// The name in double quotes, inner quotes doubled: an identifier in SQL, a name in a message.
std::string QuoteName(const std::string& name);

// Installs the engine's own SQL functions on a handle.
void InstallFunctions(sqlite3* db);

class SqlError;
// Fails a function the engine gave SQLite with an error of the engine's: the statement that
// called the function then fails with that error's code and detail (ThrowSqlite).
void FailFunction(sqlite3_context* context, const SqlError& error);

class SqliteStatement {
public:
  SqliteStatement(sqlite3* db, const std::string& sql);
  ~SqliteStatement();
  SqliteStatement(const SqliteStatement&) = delete;
  SqliteStatement& operator=(const SqliteStatement&) = delete;

  SqliteStatement& Bind(int index, const std::string& value);
  SqliteStatement& Bind(int index, int64_t value);
  // Steps once; true while a row is available. SqlError on failure.
  bool Step();
  // Makes the statement ready to run again, its values unbound.
  void Reset();
  std::string Text(int column) const;
  int64_t Integer(int column) const;
  int Columns() const { return sqlite3_column_count(FStatement); }

private:
  sqlite3* FDb;
  sqlite3_stmt* FStatement = nullptr;
};

// Runs SQL that returns no rows; SqlError on failure.
void ExecSql(sqlite3* db, const std::string& sql);

struct StatementFinalizer {
  void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using StatementHandle = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

// Prepares exactly one statement (trailing blanks, semicolons and comments allowed); SqlError
// for an error, an empty text or a second statement.
StatementHandle PrepareOne(sqlite3* db, const std::string& sql);

} // namespace dblib
