#include "dblib/engine/Backup.h"

#include "dblib/engine/Connection.h"
#include "dblib/engine/Sqlite.h"
#include "dblib/engine/Status.h"

#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace dblib {

namespace {

constexpr int32_t kMostPageBytes = 16384;
// sqlerrmc carries 69 bytes of a name before its terminator.
constexpr size_t kMostNameBytes = 69;
constexpr int kBinaryType = 524;

std::string BareName(const std::string& path) {
  std::string name = path.substr(path.find_last_of('/') + 1);
  if (name.size() > kMostNameBytes) {
    name.resize(kMostNameBytes);
    while (!name.empty() && (static_cast<unsigned char>(name.back()) & 0xC0) == 0x80)
      name.pop_back();
    if (!name.empty() && static_cast<unsigned char>(name.back()) >= 0xC0)
      name.pop_back();
  }
  return name;
}

struct HandleCloser {
  sqlite3* db = nullptr;
  ~HandleCloser() { sqlite3_close_v2(db); }
};

sqlite3* OpenPlain(const std::string& path, int flags) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, flags | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
    std::string message = db ? sqlite3_errmsg(db) : "cannot open";
    sqlite3_close_v2(db);
    throw SqlError(kGeneralError, path + ": " + message);
  }
  return db;
}

// The committed state of the database into the file at copy, in one step (one read
// transaction, so that the copy is consistent); the database's page size.
int32_t CopyDatabase(const std::string& database, const std::string& copy) {
  HandleCloser source{OpenPlain(database, SQLITE_OPEN_READONLY)};
  HandleCloser target{OpenPlain(copy, SQLITE_OPEN_READWRITE)};
  sqlite3_busy_timeout(source.db, 5000);
  // No journal beside the copy: it is written once and thrown away on failure.
  ExecSql(target.db, "PRAGMA journal_mode = OFF");
  sqlite3_backup* backup = sqlite3_backup_init(target.db, "main", source.db, "main");
  if (!backup)
    throw SqlError(kGeneralError, std::string("backup: ") + sqlite3_errmsg(target.db));
  int rc = sqlite3_backup_step(backup, -1);
  sqlite3_backup_finish(backup);
  if (rc != SQLITE_DONE)
    ThrowSqlite(target.db, rc);
  SqliteStatement size(source.db, "PRAGMA page_size");
  return size.Step() ? static_cast<int32_t>(size.Integer(0)) : 4096;
}

// Runs body holding the database's write lock, which the log is renamed under (engines of other
// processes append to it under that lock): the connection's own when it holds it, else that of
// a handle of its own that waits at most wait milliseconds. SqlError(kLogBusy) when another
// connection keeps it longer.
template <class Body>
void WithWriteLock(Connection& connection, const std::string& path, int wait, Body body) {
  if (sqlite3_txn_state(connection.Handle(), "main") == SQLITE_TXN_WRITE)
    return body();
  HandleCloser lock{OpenPlain(path, SQLITE_OPEN_READWRITE)};
  sqlite3_busy_timeout(lock.db, wait);
  int rc = sqlite3_exec(lock.db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
  if ((rc & 0xff) == SQLITE_BUSY)
    throw SqlError(kLogBusy);
  if (rc != SQLITE_OK)
    ThrowSqlite(lock.db, rc);
  struct Release {
    sqlite3* db;
    ~Release() { sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr); }
  } release{lock.db};
  body();
}

} // namespace

Backup::Backup(Connection& connection)
    : FConnection(connection), FDatabase(connection.GetDatabase()) {
  if (!FDatabase)
    throw SqlError(kNotInUtility);
  {
    SystemMode system(connection.Guard());
    auto user = FindUser(connection.Handle(), connection.User().name);
    if (!user || user->id != connection.User().id || !user->dba)
      throw SqlError(kPermissionDenied, "only a DBA may back up the database");
  }
  if (!FDatabase->TryBeginBackup())
    throw SqlError(kBackupRunning);
  try {
    const std::string& path = FDatabase->Path();
    size_t slash = path.find_last_of('/');
    std::string pattern =
        path.substr(0, slash + 1) + "." + path.substr(slash + 1) + ".backup-XXXXXX";
    int fd = ::mkstemp(pattern.data());
    if (fd < 0)
      throw SqlError(kGeneralError, pattern + ": " + std::strerror(errno));
    ::close(fd);
    FCopy = pattern;
    FPageSize = std::min(CopyDatabase(path, FCopy), kMostPageBytes);
  } catch (...) {
    if (!FCopy.empty())
      ::unlink(FCopy.c_str());
    FDatabase->EndBackup();
    throw;
  }
}

Backup::~Backup() {
  Close();
  ::unlink(FCopy.c_str());
  FDatabase->EndBackup();
}

Backup::OpenedFile Backup::Open(int file) {
  Close();
  TransactionLog* log = FDatabase->Log();
  std::string name;
  if (file == kDatabaseFile) {
    FFd = ::open(FCopy.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat info {};
    if (FFd < 0 || ::fstat(FFd, &info) != 0)
      throw SqlError(kGeneralError, FCopy + ": " + std::strerror(errno));
    FLength = static_cast<uint64_t>(info.st_size);
    name = BareName(FDatabase->Path());
  } else if (file == kLogFile && log) {
    // Only transactions the database holds: a writer of another process killed between its
    // append and its commit left a record that the rename moves on to the new log, where the
    // next append replaces it.
    int64_t committed = INT64_MAX;
    {
      HandleCloser latest{OpenPlain(FDatabase->Path(), SQLITE_OPEN_READONLY)};
      sqlite3_busy_timeout(latest.db, 5000);
      SqliteStatement read(latest.db, "SELECT sequence FROM dbsys_log");
      if (read.Step())
        committed = read.Integer(0);
    }
    FLength = log->Length(committed);
    FFd = log->OpenForReading();
    name = BareName(log->Path());
  } else {
    throw SqlError(kRowNotFound);
  }
  FFile = file;
  FRenamed.clear();
  auto pages = static_cast<int64_t>((FLength + static_cast<uint64_t>(FPageSize) - 1) /
                                    static_cast<uint64_t>(FPageSize));
  return {pages, name};
}

void Backup::Close() {
  if (FFd >= 0)
    ::close(FFd);
  FFd = -1;
}

std::string Backup::ReadPage(int64_t page, Tsqlda* area, bool rename) {
  if (FFd < 0)
    throw SqlError(kNoBackup, "no file is open");
  if (rename && FFile != kLogFile)
    throw SqlError(kBadArgument, "only the transaction log is renamed");
  if (!area)
    throw SqlError(kNilArgument, "descriptor area");
  if (area->sqln < 1 || area->sqld < 1)
    throw SqlError(kAreaTooSmall, "one variable is needed");
  Tsqlvar& var = area->sqlvar[0];
  if ((var.sqltype & 0x7FFE) != kBinaryType)
    throw SqlError(kBadHostType, std::to_string(var.sqltype));
  if (!var.sqldata)
    throw SqlError(kNilArgument, "the variable's data");
  uint64_t pageSize = static_cast<uint64_t>(FPageSize);
  uint64_t pages = (FLength + pageSize - 1) / pageSize;
  if (page < 0 || static_cast<uint64_t>(page) >= pages)
    throw SqlError(kBadArgument, "page " + std::to_string(page) + " of " + std::to_string(pages));
  uint64_t offset = static_cast<uint64_t>(page) * pageSize;
  auto length = static_cast<size_t>(std::min(pageSize, FLength - offset));
  if (var.sqllen < 2 || static_cast<size_t>(var.sqllen) - 2 < length)
    throw SqlError(kAreaTooSmall, "a page needs " + std::to_string(length + 2) + " bytes");
  bool last = static_cast<uint64_t>(page) + 1 == pages;
  // The log keeps no transaction half: its rename waits for the others' uncommitted writes.
  bool renames = rename && last && FRenamed.empty();
  if (renames && FDatabase->Writers() - (FConnection.Writing() ? 1 : 0) > 0)
    throw SqlError(kLogBusy);
  char* out = static_cast<char*>(var.sqldata);
  for (size_t done = 0; done < length;) {
    ssize_t got = ::pread(FFd, out + 2 + done, length - done, static_cast<off_t>(offset + done));
    if (got < 0 && errno == EINTR)
      continue;
    if (got <= 0)
      throw SqlError(kGeneralError, "the file cannot be read");
    done += static_cast<size_t>(got);
  }
  auto prefix = static_cast<uint16_t>(length);
  std::memcpy(out, &prefix, 2);
  if (var.sqlind)
    *var.sqlind = 0;
  if (renames)
    WithWriteLock(FConnection, FDatabase->Path(), 100,
                  [&] { FRenamed = FDatabase->Log()->Rename(FLength); });
  return rename && last ? FRenamed : std::string();
}

} // namespace dblib
