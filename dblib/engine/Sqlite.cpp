/*
 * Wraps SQLite's C interface so that failures leave as SqlError and statements are released by
 * their owners. Result codes from preparing, stepping and executing go to ThrowSqlite, which maps
 * them to the engine's codes, partly by reading SQLite's message text. An SQL function that fails
 * through FailFunction leaves its full error in a thread-local record, because SQLite passes on
 * only the text; ThrowSqlite picks it up on the same thread. InstallFunctions adds the division
 * and rounding helpers to one database handle.
 */
#include "dblib/engine/Sqlite.h"

#include "dblib/engine/Status.h"
#include "dblib/engine/Types.h"

#include <cctype>
#include <cstring>
#include <tuple>

namespace dblib {

namespace {

// True when only blanks, semicolons and comments follow a statement.
bool OnlyTrailer(const char* p) {
  while (*p) {
    if (std::isspace(static_cast<unsigned char>(*p)) || *p == ';') {
      ++p;
    } else if (p[0] == '-' && p[1] == '-') {
      while (*p && *p != '\n')
        ++p;
    } else if (p[0] == '/' && p[1] == '*') {
      const char* end = std::strstr(p + 2, "*/");
      // A block comment left open is not accepted as a trailer, so PrepareOne rejects the text.
      if (!end)
        return false;
      p = end + 2;
    } else {
      return false;
    }
  }
  return true;
}

constexpr const char* kDivisionByZeroMessage = "dbsys: division by zero";

// Returns its argument unchanged unless it counts as zero, so it can wrap a divisor. NULL passes
// through, while a text such as 'abc' has the numeric value 0 and fails. ThrowSqlite recognizes
// the failure by the exact message.
void Divisor(sqlite3_context* context, int, sqlite3_value** args) {
  // As in the division itself, a text or byte string counts by its numeric value.
  if (sqlite3_value_type(args[0]) != SQLITE_NULL && sqlite3_value_double(args[0]) == 0.0)
    sqlite3_result_error(context, kDivisionByZeroMessage, -1);
  else
    sqlite3_result_value(context, args[0]);
}

// Rounds floating-point values to the scale in the second argument; integers, NULL and text that
// is not numeric come back untouched.
void Scaled(sqlite3_context* context, int, sqlite3_value** args) {
  if (sqlite3_value_numeric_type(args[0]) != SQLITE_FLOAT)
    return sqlite3_result_value(context, args[0]);
  double value = sqlite3_value_double(args[0]);
  double rounded = RoundToScale(value, sqlite3_value_int(args[1]));
  // When rounding changes nothing, the original argument is returned rather than a new double.
  if (rounded == value)
    sqlite3_result_value(context, args[0]);
  else
    sqlite3_result_double(context, rounded);
}

// The part of SQLite's message after "prefix: ", or the whole message.
bool After(const std::string& message, const char* prefix, std::string& rest) {
  size_t n = std::strlen(prefix);
  if (message.compare(0, n, prefix) != 0)
    return false;
  rest = message.substr(n);
  return true;
}

// The last error a function of the engine failed with on this thread, until a statement of
// its handle reports it.
struct FunctionFailure {
  sqlite3* db = nullptr;
  std::string message;
  int32_t code = 0;
  std::string detail;
  int64_t rows = 0;
};
thread_local FunctionFailure tFunctionFailure;

} // namespace

void FailFunction(sqlite3_context* context, const SqlError& error) {
  tFunctionFailure = {sqlite3_context_db_handle(context), error.what(), error.Code(),
                      error.Detail(), error.Rows()};
  sqlite3_result_error(context, error.what(), -1);
}

void ThrowSqlite(sqlite3* db, int rc) {
  // Without a handle, as when opening gave none, the text can come only from the result code.
  std::string message = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
  int extended = db ? sqlite3_extended_errcode(db) : rc;
  std::string detail;
  if (db && tFunctionFailure.db == db && tFunctionFailure.message == message) {
    // The record is emptied before the throw, so one failure is reported once and a later error
    // with the same text is judged by its own code.
    FunctionFailure failure = std::move(tFunctionFailure);
    tFunctionFailure = {};
    throw SqlError(failure.code, failure.detail, failure.rows);
  }
  // The low byte is the primary code, so extended results take the same branch: 2067, a unique
  // violation, gives 19, SQLITE_CONSTRAINT.
  switch (rc & 0xff) {
  case SQLITE_CONSTRAINT:
    // The engine's own column constraints name the column after their label.
    for (auto [label, code, what] :
         {std::tuple{kLengthLabel, kValueTooLong, "the column "},
          {kTypeLabel, kWrongType, "the column "},
          {kPrecisionLabel, kValueOutOfRange, "the precision of the column "},
          {kScaleLabel, kValueOutOfRange, "the scale of the column "}})
      if (size_t at = message.find(label); at != std::string::npos)
        throw SqlError(code, what + QuoteName(message.substr(at + std::strlen(label))));
    switch (extended) {
    case SQLITE_CONSTRAINT_PRIMARYKEY:
    case SQLITE_CONSTRAINT_UNIQUE:
      throw SqlError(kNotUnique, message);
    case SQLITE_CONSTRAINT_NOTNULL:
      throw SqlError(kNotNull, message);
    case SQLITE_CONSTRAINT_FOREIGNKEY:
      throw SqlError(kForeignKey, message);
    case SQLITE_CONSTRAINT_CHECK:
      throw SqlError(kCheckFailed, message);
    default:
      throw SqlError(kGeneralError, message);
    }
  case SQLITE_BUSY:
  case SQLITE_LOCKED:
    throw SqlError(kLockTimeout);
  case SQLITE_INTERRUPT:
    throw SqlError(kCancelled);
  case SQLITE_AUTH:
    throw SqlError(kPermissionDenied, "the statement touches an object reserved to the engine");
  case SQLITE_FULL:
    throw SqlError(kDiskFull, message);
  case SQLITE_NOMEM:
    throw SqlError(kOutOfMemory);
  case SQLITE_IOERR:
    // SQLite's text names no cause; the system's does ("File too large" at a size limit).
    if (int error = db ? sqlite3_system_errno(db) : 0)
      throw SqlError(kGeneralError, message + ": " + std::strerror(error));
    throw SqlError(kGeneralError, message);
  case SQLITE_CORRUPT:
  case SQLITE_NOTADB:
    throw SqlError(kBadDatabaseFile, message);
  // SQLite uses this one code for many different faults, so only the message tells them apart. The
  // comparisons depend on its English wording.
  case SQLITE_ERROR:
    if (message == kDivisionByZeroMessage)
      throw SqlError(kDivisionByZero);
    if (After(message, "no such table: ", detail) || After(message, "no such view: ", detail))
      throw SqlError(kTableNotFound, detail);
    if (After(message, "no such column: ", detail))
      throw SqlError(kColumnNotFound, detail);
    if (After(message, "no such function: ", detail))
      throw SqlError(kProcedureNotFound, detail);
    if (message.find("already exists") != std::string::npos)
      throw SqlError(kItemExists, message);
    if (message.find("syntax error") != std::string::npos ||
        message.find("incomplete input") != std::string::npos ||
        message.find("unrecognized token") != std::string::npos)
      throw SqlError(kSyntaxError, message);
    throw SqlError(kGeneralError, message);
  default:
    throw SqlError(kGeneralError, message);
  }
}

// Doubles embedded quotes so that the name stays one identifier: a"b becomes "a""b".
std::string QuoteName(const std::string& name) {
  std::string quoted = "\"";
  for (char c : name) {
    quoted += c;
    if (c == '"')
      quoted += '"';
  }
  return quoted + "\"";
}

void InstallFunctions(sqlite3* db) {
  // The deterministic flag lets SQLite reuse a result for equal arguments and allow the functions
  // in indexes. The innocuous flag permits them in views and triggers even where the schema is not
  // trusted.
  constexpr int kFlags = SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS;
  // Registrations belong to a handle, so each connection that uses these functions needs its own
  // call.
  sqlite3_create_function(db, kDivisorFunction, 1, kFlags, nullptr, Divisor, nullptr, nullptr);
  sqlite3_create_function(db, kScaledFunction, 2, kFlags, nullptr, Scaled, nullptr, nullptr);
}

SqliteStatement::SqliteStatement(sqlite3* db, const std::string& sql) : FDb(db) {
  // SQLite sets the statement to null on failure, so the throw leaks nothing although the
  // destructor will not run. No tail is requested: SQL after the first statement is ignored here,
  // unlike in PrepareOne.
  int rc = sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &FStatement, nullptr);
  if (rc != SQLITE_OK)
    ThrowSqlite(db, rc);
}

SqliteStatement::~SqliteStatement() {
  sqlite3_finalize(FStatement);
}

// Parameters count from 1. SQLITE_TRANSIENT makes SQLite copy the text during the call, so value
// may be a temporary.
SqliteStatement& SqliteStatement::Bind(int index, const std::string& value) {
  sqlite3_bind_text(FStatement, index, value.data(), static_cast<int>(value.size()),
                    SQLITE_TRANSIENT);
  return *this;
}

SqliteStatement& SqliteStatement::Bind(int index, int64_t value) {
  sqlite3_bind_int64(FStatement, index, value);
  return *this;
}

// True means a row is ready to read and false that the statement has finished; other results leave
// as an exception.
bool SqliteStatement::Step() {
  int rc = sqlite3_step(FStatement);
  if (rc == SQLITE_ROW)
    return true;
  if (rc == SQLITE_DONE)
    return false;
  ThrowSqlite(FDb, rc);
}

void SqliteStatement::Reset() {
  sqlite3_reset(FStatement);
  // sqlite3_reset keeps the bound values, so they are cleared separately; a parameter not bound
  // again is then NULL.
  sqlite3_clear_bindings(FStatement);
}

std::string SqliteStatement::Text(int column) const {
  // The text must be fetched before its length, because the call may convert the value and change
  // its size. NULL becomes an empty string, and the explicit length preserves embedded zero bytes.
  auto text = reinterpret_cast<const char*>(sqlite3_column_text(FStatement, column));
  return text ? std::string(text, sqlite3_column_bytes(FStatement, column)) : std::string();
}

int64_t SqliteStatement::Integer(int column) const {
  return sqlite3_column_int64(FStatement, column);
}

// Runs all statements in the text and discards their rows.
void ExecSql(sqlite3* db, const std::string& sql) {
  char* error = nullptr;
  int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
  // The message copy is freed before the possible throw; ThrowSqlite reads the error from the
  // handle instead.
  sqlite3_free(error);
  if (rc != SQLITE_OK)
    ThrowSqlite(db, rc);
}

StatementHandle PrepareOne(sqlite3* db, const std::string& sql) {
  sqlite3_stmt* raw = nullptr;
  const char* tail = nullptr;
  int rc = sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &raw, &tail);
  // The handle takes the pointer before the checks, so the throws below do not leave it without an
  // owner.
  StatementHandle statement(raw);
  if (rc != SQLITE_OK)
    ThrowSqlite(db, rc);
  // Text holding only blanks or comments compiles without an error but yields no statement.
  if (!raw)
    throw SqlError(kSyntaxError, "the statement is empty");
  // The tail points into sql just past the first statement, so a closing semicolon or comment
  // passes while a second statement is refused.
  if (!OnlyTrailer(tail))
    throw SqlError(kSyntaxError, "only one statement can run at a time");
  return statement;
}

} // namespace dblib
