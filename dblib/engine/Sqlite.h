#pragma once
// Small helpers over SQLite: a prepared statement that finalises itself, execution of
// internal SQL, and the mapping of SQLite's result codes to the library's status codes.
#include <sqlite3.h>

#include <cstdint>
#include <string>

namespace dblib {

[[noreturn]] void ThrowSqlite(sqlite3* db, int rc);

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
  std::string Text(int column) const;
  int64_t Integer(int column) const;
  int Columns() const { return sqlite3_column_count(FStatement); }

private:
  sqlite3* FDb;
  sqlite3_stmt* FStatement = nullptr;
};

// Runs SQL that returns no rows; SqlError on failure.
void ExecSql(sqlite3* db, const std::string& sql);

} // namespace dblib
