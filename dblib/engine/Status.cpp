/*
 * Turns status codes into SQL states and message texts, and writes the result of a call into the
 * caller's communication area. An SqlError renders its text once, when it is constructed, through
 * the same look-up that WriteStatus uses for the SQL state, so a code the table lacks gets the
 * general error's wording and state on both paths. The area receives the code, the detail and the
 * state, while the rendered message travels in what() of the exception. The table is constant, so
 * threads can read it without a lock.
 */
#include "dblib/engine/Status.h"

#include <algorithm>
#include <cstring>

namespace dblib {

namespace {

// LookupStatus takes the first entry that matches, so a code belongs here once; the order of the
// rows has no other meaning. A state need not be unique (kGeneralError and kDiskFull share HY000),
// so it cannot be mapped back to a code. Each state must be five characters long, because
// WriteStatus copies five bytes. A "%1" must follow a colon, where RenderStatus cuts the message
// when there is no detail.
constexpr StatusEntry kStatusTable[] = {
    {kOk, "00000", ""},
    {kRowNotFound, "02000", "No row was found there"},
    {kMoreData, "01004", "More of the value follows"},
    {kNoResultSet, "01X01", "The procedure has completed without a further result set"},
    {kNeedsQuotes, "01X02", "The identifier needs quotes"},
    {kOutOfMemory, "HY001", "The engine ran out of memory"},
    {kDatabaseNameInUse, "08X01", "A database of this name is already running: %1"},
    {kBadStartLine, "08X02", "The engine start line is not valid: %1"},
    {kCannotStartDatabase, "08X03", "Unable to start the database: %1"},
    {kDatabaseNotFound, "08X04", "The database is not running: %1"},
    {kNilArgument, "HY009", "An argument that must be given is missing: %1"},
    {kAreaTooSmall, "07008", "The descriptor area is too small: %1"},
    {kBadConnectionString, "08X05", "The connection string is not valid: %1"},
    {kEngineRunning, "08X06", "An engine of this name is already running: %1"},
    {kEngineNotFound, "08X07", "No database engine of this name is running: %1"},
    {kNotConnected, "08003", "There is no connection on this communication area"},
    {kLoginRefused, "28000", "The user ID or password is not valid"},
    {kConnectionNotFound, "08X08", "The connection does not exist: %1"},
    {kItemExists, "42S01", "The item already exists: %1"},
    {kPermissionDenied, "42501", "Not allowed: %1"},
    {kSyntaxError, "42000", "Syntax error: %1"},
    {kUserNotFound, "42X01", "The user does not exist: %1"},
    {kTableNotFound, "42S02", "Table or view not found: %1"},
    {kColumnNotFound, "42S22", "Column not found: %1"},
    {kNotUnique, "23X01", "The primary key or a unique index would hold a value twice: %1"},
    {kForeignKey, "23X02", "A foreign key has no matching primary key: %1"},
    {kNotNull, "23502", "A column that does not allow NULL would receive NULL: %1"},
    {kBadOption, "42X02", "Unknown option: %1"},
    {kBadOptionValue, "22023", "The value is not valid for the option: %1"},
    {kCheckFailed, "23X03", "A check constraint is not satisfied: %1"},
    {kLockTimeout, "40001", "The wait for a lock held by another connection timed out"},
    {kBusyConnection, "HY010", "Another request is already running on this connection"},
    {kCancelled, "57014", "The request was cancelled"},
    {kGeneralError, "HY000", "Database error: %1"},
    {kBadDatabaseFile, "08X09", "The file is not a valid database: %1"},
    {kDiskFull, "HY000", "The disk is full: %1"},
    {kConnectionEnded, "08006", "The connection was ended by the engine"},
    {kUtilityOnly, "42X03", "This statement runs only in the utility database"},
    {kNotInUtility, "42X04", "This statement cannot run in the utility database"},
    {kDatabaseFileExists, "42X05", "The database file already exists: %1"},
    {kDatabaseRunning, "42X06", "The database file is in use by a running database: %1"},
    {kHostVariablesNotAllowed, "07X01", "Host variables are not allowed here"},
    {kBadCharset, "2C000", "Unsupported character set: %1"},
    {kBadArgument, "HY024", "An argument is not valid: %1"},
    {kFileInUse, "08X10", "The database file is already running under another name: %1"},
    {kStatementNotFound, "26000", "The statement is not prepared: %1"},
    {kCursorNotFound, "34000", "The cursor is not declared: %1"},
    {kCursorNotOpen, "24000", "The cursor is not open: %1"},
    {kCursorAlreadyOpen, "24X01", "The cursor is already open: %1"},
    {kNoCurrentRow, "24X02", "The cursor stands on no row: %1"},
    {kNotAQuery, "07005", "The statement returns no result set: %1"},
    {kNotSupported, "0A000", "Not supported by this library: %1"},
    {kConversionError, "22018", "The value cannot be converted: %1"},
    {kValueOutOfRange, "22003", "The value is out of range: %1"},
    {kValueTooLong, "22001", "The value is longer than the column allows: %1"},
    {kBadHostType, "HY004", "The host variable has a type the library does not know: %1"},
    {kVariableNotFound, "42X07", "The connection variable does not exist: %1"},
    {kTooManyStatements, "HY014", "The connection holds too many prepared statements"},
    {kNotEnoughHostVariables, "07001", "The descriptor area holds too few host variables: %1"},
    {kProcedureNotFound, "42X08", "The procedure does not exist: %1"},
    {kWrongType, "22X01", "The value does not have the type of the column: %1"},
    {kDivisionByZero, "22012", "Division by zero"},
    {kWrongArgumentCount, "42X11", "The procedure is called with arguments it does not take: %1"},
    {kNestingTooDeep, "54001", "Procedure calls nest too deeply: %1"},
    {kTooManyRows, "21000", "The query returns more than one row: %1"},
    {kReadOnlyCursor, "42X09", "The cursor was opened read-only: %1"},
    {kNotUpdatable, "42X10", "This cannot be changed through the cursor: %1"},
    {kRowChanged, "40X01", "Another connection changed the row since it was fetched: %1"},
    {kRowDeleted, "24X03", "The row the cursor stands on was deleted: %1"},
    {kTransactionOpen, "25000", "This cannot run inside the connection's transaction: %1"},
    {kLogBusy, "40X02",
     "Other connections hold uncommitted work: the transaction log cannot be renamed yet"},
    {kBadLogFile, "08X11", "The transaction log cannot be used: %1"},
    {kBackupRunning, "55X01", "A backup of this database is already running"},
    {kNoBackup, "55X02", "No backup or backup file is open on this connection: %1"},
};

} // namespace

// The span refers to the static table, so it stays valid as long as the program runs.
std::span<const StatusEntry> StatusTable() {
  return kStatusTable;
}

const StatusEntry& LookupStatus(int32_t code) {
  // A linear search is enough here, since successful calls without a detail go through WriteOk and
  // skip it.
  auto it = std::find_if(std::begin(kStatusTable), std::end(kStatusTable),
                         [code](const StatusEntry& e) { return e.code == code; });
  if (it != std::end(kStatusTable))
    return *it;
  // The fallback holds kGeneralError, not the code that was asked for. A caller that needs the
  // real code keeps it itself, as SqlError and WriteStatus do.
  static const StatusEntry unknown{kGeneralError, "HY000", "Database error: %1"};
  return unknown;
}

std::string RenderStatus(int32_t code, const std::string& detail) {
  // The detail always ends the message, after ": ".
  std::string text = LookupStatus(code).message;
  auto at = text.find("%1");
  // A message without a placeholder drops the detail: kDivisionByZero renders the same with or
  // without one. This also keeps the colon inside the kLogBusy message from being taken for a cut.
  if (at == std::string::npos)
    return text;
  // Searching backwards from the placeholder finds the colon before it. For "Syntax error: %1" the
  // placeholder is at 14 and the colon at 12, so the first 12 characters remain: "Syntax error".
  if (detail.empty())
    return text.substr(0, text.rfind(':', at));
  // One replacement only: a "%1" inside the detail itself stays as it is.
  return text.replace(at, 2, detail);
}

// The base class is initialised before the members, so the message is rendered while detail still
// holds its text; only then is it moved into FDetail.
SqlError::SqlError(int32_t code, std::string detail, int64_t rows)
    : std::runtime_error(RenderStatus(code, detail)), FCode(code), FDetail(std::move(detail)),
      FRows(rows) {}

void WriteStatus(Tsqlca* sqlca, int32_t code, const std::string& detail, int32_t rows) {
  // Callers may pass no area; the status is then dropped.
  if (!sqlca)
    return;
  // Success with a detail does not take this path, because WriteOk clears sqlerrmc.
  if (code == kOk && detail.empty())
    return WriteOk(sqlca, rows);
  // The code is stored unchanged even when the table lacks it; only the state below falls back to
  // HY000.
  sqlca->sqlcode = code;
  size_t n = std::min(detail.size(), kSqlerrmcBytes);
  // Clearing the whole field removes the rest of a longer earlier detail. As n is at most one less
  // than the field's size, the last byte stays zero and ends the text.
  std::memset(sqlca->sqlerrmc, 0, sizeof(sqlca->sqlerrmc));
  std::memcpy(sqlca->sqlerrmc, detail.data(), n);
  // The length after the cut, so it matches the bytes stored in sqlerrmc and not the full detail.
  sqlca->sqlerrml = static_cast<int16_t>(n);
  std::memset(sqlca->sqlerrd, 0, sizeof(sqlca->sqlerrd));
  sqlca->sqlerrd[2] = rows;
  std::memset(sqlca->sqlwarn, 0, sizeof(sqlca->sqlwarn));
  const char* state = LookupStatus(code).state;
  // The five characters are copied without their NUL, which the next line adds.
  std::memcpy(sqlca->sqlstate, state, 5);
  sqlca->sqlstate[5] = 0;
}

} // namespace dblib
