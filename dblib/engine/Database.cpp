/*
 * Creates, checks, starts, opens and deletes database files, and keeps users and their options in
 * reserved tables inside them. CreateFile writes the application id and the format row, and
 * CheckOurs demands both before CheckFile or OpenHandle accepts a file. Start prepares the
 * catalogue and log state under the write lock and then applies the records the log hands over.
 * Handles from OpenHandle carry an authorizer that reads the caller's HandleGuard, so the guard
 * must outlive the handle; the handles used internally here do not get it from this code.
 */
#include "dblib/engine/Database.h"

#include "dblib/engine/Catalogue.h"
#include "dblib/engine/ConnectionString.h"
#include "dblib/engine/Sqlite.h"
#include "dblib/engine/Status.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace dblib {

namespace {

constexpr const char* kReservedPrefix = "dbsys_";
constexpr int kApplicationId = 0x4F524442;
// Compared for equality, so a file with a lower or a higher format is refused alike.
constexpr int kFormatVersion = 1;

// SQLite passes nil for names an action does not have; nil is not reserved. Letter case is ignored
// because SQLite ignores it in names.
bool Reserved(const char* name) {
  return name && strncasecmp(name, kReservedPrefix, std::strlen(kReservedPrefix)) == 0;
}

// One count for all handles of the process, hence atomic. Relaxed order is enough as the count
// guards no other data.
std::atomic<uint64_t> gDefinitionsPrepared{0};

bool ChangesSchema(int action) {
  switch (action) {
  case SQLITE_CREATE_INDEX:
  case SQLITE_CREATE_TABLE:
  case SQLITE_CREATE_TEMP_INDEX:
  case SQLITE_CREATE_TEMP_TABLE:
  case SQLITE_CREATE_TEMP_TRIGGER:
  case SQLITE_CREATE_TEMP_VIEW:
  case SQLITE_CREATE_TRIGGER:
  case SQLITE_CREATE_VIEW:
  case SQLITE_CREATE_VTABLE:
  case SQLITE_DROP_INDEX:
  case SQLITE_DROP_TABLE:
  case SQLITE_DROP_TEMP_INDEX:
  case SQLITE_DROP_TEMP_TABLE:
  case SQLITE_DROP_TEMP_TRIGGER:
  case SQLITE_DROP_TEMP_VIEW:
  case SQLITE_DROP_TRIGGER:
  case SQLITE_DROP_VIEW:
  case SQLITE_DROP_VTABLE:
  case SQLITE_ALTER_TABLE:
    return true;
  default:
    return false;
  }
}

// SQLite calls this while it compiles a statement, once for each action in it. SQLITE_DENY makes
// the compilation fail; SQLITE_IGNORE on a read puts NULL in place of the column.
int Authorize(void* data, int action, const char* a, const char* b, const char*, const char*) {
  auto* guard = static_cast<HandleGuard*>(data);
  // Counted before the system mode check, so the engine's own definitions count too. The count
  // rises at the preparing, whether or not the statement is allowed or ever run.
  if (ChangesSchema(action))
    gDefinitionsPrepared.fetch_add(1, std::memory_order_relaxed);
  if (guard->systemMode)
    return SQLITE_OK;
  switch (action) {
  case SQLITE_PRAGMA:
    // SQLite itself can run quick_check inside an ALTER TABLE, for instance to test a new CHECK
    // against the rows there are. Without this exception such a statement would be denied.
    return guard->alteringTable && a && strcasecmp(a, "quick_check") == 0 ? SQLITE_OK : SQLITE_DENY;
  case SQLITE_ATTACH:
  case SQLITE_DETACH:
  // Covers BEGIN, COMMIT and ROLLBACK, which therefore need system mode; savepoints are let
  // through below.
  case SQLITE_TRANSACTION:
    return SQLITE_DENY;
  case SQLITE_READ:
    // The hash reads as NULL instead of failing the statement, so a SELECT * over the user table
    // still works.
    return Reserved(a) && b && strcasecmp(b, "password_hash") == 0 ? SQLITE_IGNORE : SQLITE_OK;
  case SQLITE_SELECT:
  case SQLITE_FUNCTION:
  case SQLITE_RECURSIVE:
  case SQLITE_SAVEPOINT:
    return SQLITE_OK;
  // Both names matter: an index i on dbsys_user arrives with a = i and b = dbsys_user and is
  // denied because of b. Inserts, updates and deletes also end up here, with the table in a.
  default:
    // Creating, changing and dropping: a or b names the table, view, index or trigger.
    return Reserved(a) || Reserved(b) ? SQLITE_DENY : SQLITE_OK;
  }
}

// sqlite3_close_v2 accepts a handle that still has statements and frees it once the last of them
// is finalized.
struct HandleCloser {
  sqlite3* db;
  ~HandleCloser() { sqlite3_close_v2(db); }
};

sqlite3* OpenFile(const std::string& path, int flags) {
  sqlite3* db = nullptr;
  // No caller here passes SQLITE_OPEN_CREATE, so a missing file is an error and not a new
  // database. NOMUTEX leaves out SQLite's own locking: a handle must not be used by two threads at
  // once.
  int rc = sqlite3_open_v2(path.c_str(), &db, flags | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    // A failed open usually still yields a handle, which holds the message and has to be closed.
    // The text is copied first because closing frees it.
    std::string message = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    sqlite3_close_v2(db);
    throw SqlError(kCannotStartDatabase, path + ": " + message);
  }
  sqlite3_extended_result_codes(db, 1);
  return db;
}

// A file is ours when it is an SQLite database with our application id and format row.
void CheckOurs(sqlite3* db, const std::string& path) {
  try {
    SqliteStatement id(db, "PRAGMA application_id");
    if (!id.Step() || id.Integer(0) != kApplicationId)
      throw SqlError(kBadDatabaseFile, path);
    SqliteStatement format(db, "SELECT value FROM dbsys_info WHERE key = 'format'");
    if (!format.Step() || format.Integer(0) != kFormatVersion)
      throw SqlError(kBadDatabaseFile, path);
  } catch (const SqlError& e) {
    // A lock timeout says nothing about whose file it is, so it keeps its own code. Any other
    // failure, such as a missing dbsys_info table, means the file is not ours.
    if (e.Code() == kLockTimeout)
      throw;
    throw SqlError(kBadDatabaseFile, path);
  }
}

} // namespace

void ConfigureHandle(sqlite3* db, HandleGuard& guard) {
  // Defensive mode bars SQL from damaging the file, for example by writing to the schema table
  // directly.
  sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
  sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
  // Views, triggers and other schema parts may then call only functions marked as harmless.
  sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
  // A double-quoted name is always a name: one that names nothing fails (and may then be a
  // variable) instead of standing for a string.
  sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
  ExecSql(db, "PRAGMA synchronous = FULL; PRAGMA foreign_keys = ON");
  InstallFunctions(db);
  sqlite3_set_authorizer(db, Authorize, &guard);
}

uint64_t DefinitionsPrepared() {
  return gDefinitionsPrepared.load(std::memory_order_relaxed);
}

std::string Database::ResolveExisting(const std::string& path) {
  if (path.empty())
    throw SqlError(kCannotStartDatabase, "no database file given");
  char resolved[PATH_MAX];
  struct stat info {};
  // realpath follows symbolic links, so different ways to one file give the same path and the log
  // is looked for beside the real file. Folders and devices are refused along with missing files.
  if (!realpath(path.c_str(), resolved) || stat(resolved, &info) != 0 || !S_ISREG(info.st_mode))
    throw SqlError(kCannotStartDatabase, path + ": the file does not exist");
  return resolved;
}

void Database::CheckFile(const std::string& path, bool everyPage) {
  HandleCloser handle{OpenFile(path, SQLITE_OPEN_READWRITE)};
  sqlite3_busy_timeout(handle.db, 5000);
  CheckOurs(handle.db, path);
  if (!everyPage)
    return;
  std::string verdict;
  try {
    // Stops at the first problem found; a sound file gives the single row "ok". An error while
    // checking becomes the verdict itself, except a lock timeout, which does not speak against the
    // file.
    SqliteStatement check(handle.db, "PRAGMA quick_check(1)");
    verdict = check.Step() ? check.Text(0) : "no verdict";
  } catch (const SqlError& e) {
    if (e.Code() == kLockTimeout)
      throw;
    verdict = e.what();
  }
  if (verdict != "ok")
    throw SqlError(kBadDatabaseFile, path + ": " + verdict);
}

// The caller owns the handle returned and must close it; it is closed here only when a step fails.
sqlite3* Database::OpenHandle(HandleGuard& guard) const {
  sqlite3* db = OpenFile(FPath, SQLITE_OPEN_READWRITE);
  try {
    sqlite3_busy_timeout(db, 5000);
    CheckOurs(db, FPath);
    // The wait of 5 seconds was for the check alone. From here on the handle reports a lock at
    // once, until someone installs another handler.
    sqlite3_busy_handler(db, nullptr, nullptr);
    ConfigureHandle(db, guard);
  } catch (...) {
    sqlite3_close_v2(db);
    throw;
  }
  return db;
}

// /data/shop.db gives /data/shop.log, and /data/shop.log gives /data/shop.log.log. A leading dot
// does not start an extension: .shop gives .shop.log. Without a slash, npos + 1 wraps to 0, so the
// folder is empty and the name is the whole path.
std::string LogPathOf(const std::string& databasePath, const std::string& logFile) {
  size_t slash = databasePath.find_last_of('/');
  std::string folder = databasePath.substr(0, slash + 1);
  if (!logFile.empty())
    return folder + logFile;
  std::string name = databasePath.substr(slash + 1);
  size_t dot = name.find_last_of('.');
  std::string log = (dot == std::string::npos || dot == 0 ? name : name.substr(0, dot)) + ".log";
  // A database file named like its log keeps both apart.
  return folder + (log == name ? name + ".log" : log);
}

void Database::Start() {
  HandleCloser handle{OpenFile(FPath, SQLITE_OPEN_READWRITE)};
  sqlite3_busy_timeout(handle.db, 5000);
  // Under the write lock: an engine of another process that runs the database may be
  // appending to the log, which is cut back here.
  ExecSql(handle.db, "BEGIN IMMEDIATE");
  std::unique_ptr<TransactionLog> log;
  try {
    EnsureCatalogue(handle.db);
    LogState state = EnsureLogState(handle.db);
    if (state.enabled)
      log = std::make_unique<TransactionLog>(LogPathOf(FPath, state.fileName), state.databaseId);
    // The transaction ends before the log's records are applied, so ApplyLogRecords starts outside
    // it.
    ExecSql(handle.db, "COMMIT");
  } catch (...) {
    // Called directly, with its result ignored, so that a failing rollback cannot replace the
    // error being rethrown.
    sqlite3_exec(handle.db, "ROLLBACK", nullptr, nullptr, nullptr);
    throw;
  }
  if (!log)
    return;
  if (std::unique_ptr<LogReader> records = log->TakeOpeningRecords())
    ApplyLogRecords(handle.db, *records);
  // The log is taken over only once its records are applied. If that throws, FLog stays as it was
  // and the local log is destroyed.
  FLog = std::move(log);
}

void Database::CreateFile(const std::string& path, const std::string& dbaUser,
                          const std::string& dbaPassword, bool withLog,
                          const std::string& logFile) {
  if (path.empty())
    throw SqlError(kBadArgument, "no database file given");
  if (dbaUser.empty() || dbaUser.size() > 128)
    throw SqlError(kBadArgument, "the DBA user name must have 1 to 128 characters");
  if (dbaPassword.empty())
    throw SqlError(kBadArgument, "the DBA password must not be empty");
  // LogPathOf appends this name to the database's folder, so a slash could lead out of it.
  if (logFile.find('/') != std::string::npos || logFile == "." || logFile == "..")
    throw SqlError(kBadArgument, "the transaction log is named without a folder");
  if (std::filesystem::exists(path))
    throw SqlError(kDatabaseFileExists, path);
  if (withLog && std::filesystem::exists(LogPathOf(path, logFile)))
    throw SqlError(kDatabaseFileExists, LogPathOf(path, logFile));
  // Hashed before the file exists: a failure up to here leaves nothing on disk to remove.
  std::string hash = HashPassword(dbaPassword);
  // Exclusive creation: two creators of one file cannot both succeed. The file is its owner's
  // alone, and SQLite gives the files it makes beside it the same mode.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, S_IRUSR | S_IWUSR);
  if (fd < 0)
    throw SqlError(kCannotStartDatabase, path + ": " + std::strerror(errno));
  // The umask may have taken more than the others' access.
  int modeError = ::fchmod(fd, S_IRUSR | S_IWUSR) == 0 ? 0 : errno;
  ::close(fd);
  // The exclusive creation has succeeded, so the file is this call's own and the handler below may
  // delete it.
  try {
    if (modeError)
      throw SqlError(kCannotStartDatabase, path + ": " + std::strerror(modeError));
    HandleCloser handle{OpenFile(path, SQLITE_OPEN_READWRITE)};
    sqlite3* db = handle.db;
    // The journal mode cannot change to WAL inside a transaction, so it is set before BEGIN. WAL
    // mode and the application id are stored in the file and hold for later handles.
    ExecSql(db, "PRAGMA journal_mode = WAL; PRAGMA synchronous = FULL; PRAGMA application_id = " +
                    std::to_string(kApplicationId));
    ExecSql(db, "BEGIN IMMEDIATE;"
                "CREATE TABLE dbsys_info(key TEXT PRIMARY KEY, value TEXT NOT NULL);"
                "CREATE TABLE dbsys_user(user_id INTEGER PRIMARY KEY,"
                " user_name VARCHAR(128) NOT NULL UNIQUE COLLATE NOCASE, password_hash TEXT,"
                " is_dba INTEGER NOT NULL DEFAULT 0);"
                "CREATE TABLE dbsys_option(user_id INTEGER NOT NULL,"
                " name TEXT NOT NULL COLLATE NOCASE, value TEXT NOT NULL,"
                " PRIMARY KEY(user_id, name));"
                "INSERT INTO dbsys_user VALUES(0, 'SYS', NULL, 0);");
    SqliteStatement info(db, "INSERT INTO dbsys_info VALUES('format', ?)");
    info.Bind(1, int64_t{kFormatVersion}).Step();
    // The name is unique without regard to case, so a DBA called sys collides with the SYS row:
    // the insert fails and the new file is removed.
    SqliteStatement dba(db, "INSERT INTO dbsys_user VALUES(1, ?, ?, 1)");
    dba.Bind(1, dbaUser).Bind(2, hash).Step();
    EnsureCatalogue(db);
    CreateLogState(db, withLog, logFile);
    ExecSql(db, "COMMIT");
  } catch (...) {
    // The handle was declared inside the try block and is closed by now. The error code keeps a
    // failed removal from throwing over the original error.
    std::error_code ignored;
    for (const char* suffix : {"", "-wal", "-shm"})
      std::filesystem::remove(path + suffix, ignored);
    throw;
  }
}

void Database::DropFile(const std::string& path) {
  std::string resolved = ResolveExisting(path);
  // Throws for a file that is not one of ours, so that nothing else gets deleted by its path.
  CheckFile(resolved);
  std::string log, id;
  {
    // The block closes the handle before any file is removed. The log's path stays empty when
    // logging is off.
    HandleCloser handle{OpenFile(resolved, SQLITE_OPEN_READWRITE)};
    sqlite3_busy_timeout(handle.db, 5000);
    LogState state = EnsureLogState(handle.db);
    if (state.enabled)
      log = LogPathOf(resolved, state.fileName);
    id = state.databaseId;
  }
  // The main file goes first: should that fail, the database stays whole with its WAL.
  std::error_code error;
  if (!std::filesystem::remove(resolved, error))
    throw SqlError(kGeneralError, resolved + ": " + error.message());
  for (const char* suffix : {"-wal", "-shm"})
    std::filesystem::remove(resolved + suffix, error);
  // The log goes with its database, not a file of another one that happens to bear its name.
  if (!log.empty()) {
    // A log that cannot be read cannot be shown to belong to this database, so it is left where it
    // is.
    try {
      if (LogReader(log).DatabaseId() == id)
        std::filesystem::remove(log, error);
    } catch (const SqlError&) {
    }
  }
}

// The column compares without regard to case: anna finds a user stored as Anna, and the record
// carries the stored spelling.
std::optional<UserRecord> FindUser(sqlite3* db, const std::string& name) {
  SqliteStatement s(db, "SELECT user_id, user_name, password_hash, is_dba FROM dbsys_user"
                        " WHERE user_name = ?");
  if (s.Bind(1, name).Step())
    return UserRecord{s.Integer(0), s.Text(1), s.Text(2), s.Integer(3) != 0};
  return std::nullopt;
}

void GrantConnect(sqlite3* db, const std::string& name, const std::string& password) {
  if (name.empty() || name.size() > 128)
    throw SqlError(kBadArgument, "a user name must have 1 to 128 characters");
  if (password.empty())
    throw SqlError(kBadArgument, "the password must not be empty");
  std::string hash = HashPassword(password);
  auto user = FindUser(db, name);
  if (user && user->id == kSystemUserId)
    throw SqlError(kPermissionDenied, "the system user cannot connect");
  // A user who exists gets the new password and keeps the id, the options and the DBA right.
  if (user) {
    SqliteStatement s(db, "UPDATE dbsys_user SET password_hash = ? WHERE user_id = ?");
    s.Bind(1, hash).Bind(2, user->id).Step();
  } else {
    // With ids 0 and 1 taken the new user gets 2. The DBA right is left to its default of 0.
    SqliteStatement s(db, "INSERT INTO dbsys_user(user_id, user_name, password_hash)"
                          " VALUES((SELECT max(user_id) + 1 FROM dbsys_user), ?, ?)");
    s.Bind(1, name).Bind(2, hash).Step();
  }
}

void RevokeConnect(sqlite3* db, const std::string& name) {
  auto user = FindUser(db, name);
  if (!user)
    throw SqlError(kUserNotFound, name);
  if (user->id == kSystemUserId)
    throw SqlError(kPermissionDenied, "the system user cannot be removed");
  // The options must go with the user: ids are given as the highest plus one, so the id of a
  // removed last user is used again and the next user would inherit them.
  SqliteStatement options(db, "DELETE FROM dbsys_option WHERE user_id = ?");
  options.Bind(1, user->id).Step();
  SqliteStatement s(db, "DELETE FROM dbsys_user WHERE user_id = ?");
  s.Bind(1, user->id).Step();
}

void GrantDba(sqlite3* db, const std::string& name) {
  auto user = FindUser(db, name);
  if (!user)
    throw SqlError(kUserNotFound, name);
  SqliteStatement s(db, "UPDATE dbsys_user SET is_dba = 1 WHERE user_id = ?");
  s.Bind(1, user->id).Step();
}

std::vector<std::pair<std::string, std::string>> StoredOptions(sqlite3* db, int64_t userId) {
  std::vector<std::pair<std::string, std::string>> result;
  SqliteStatement s(db, "SELECT name, value FROM dbsys_option WHERE user_id = ? ORDER BY name");
  s.Bind(1, userId);
  while (s.Step())
    result.emplace_back(s.Text(0), s.Text(1));
  return result;
}

// Deleting first makes this serve for new and changed options alike. Names match without regard to
// case, so the latest spelling replaces the earlier one. An empty value only removes the option.
void StoreOption(sqlite3* db, int64_t userId, const std::string& name, const std::string& value) {
  SqliteStatement remove(db, "DELETE FROM dbsys_option WHERE user_id = ? AND name = ?");
  remove.Bind(1, userId).Bind(2, name).Step();
  if (value.empty())
    return;
  SqliteStatement insert(db, "INSERT INTO dbsys_option VALUES(?, ?, ?)");
  insert.Bind(1, userId).Bind(2, name).Bind(3, value).Step();
}

} // namespace dblib
