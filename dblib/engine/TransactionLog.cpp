/*
 * Keeps an append-only log of a database's transactions and replays such logs into a database.
 * After a header with the database's id come chunks of kind, length, checksum and payload; a 'T'
 * chunk with sequence number and time closes each record. TransactionLog cuts an incomplete tail
 * when it opens the file, appends records and renames the log for a backup, under FMutex within
 * the process and with Follow against renames by other processes. LogReader accepts whole, intact
 * records only, and ApplyLogRecords applies those that directly follow the sequence number kept in
 * dbsys_log.
 */
#include "dblib/engine/TransactionLog.h"

#include "dblib/engine/Sqlite.h"
#include "dblib/engine/Status.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>
#include <utility>

namespace dblib {

namespace {

constexpr char kMagic[8] = {'O', 'R', 'V', 'L', 'O', 'G', '0', '1'};
constexpr size_t kIdBytes = 16;
// 8 + 16 = 24 bytes, so the first record starts at offset 24.
constexpr size_t kHeaderBytes = sizeof kMagic + kIdBytes;
// Kind, length and checksum: 13 bytes. The numbers are copied in the machine's own byte order, on
// writing as on reading.
constexpr size_t kChunkHead = 1 + 4 + 8;
// Append splits longer changesets: 40 MiB become chunks of 16, 16 and 8 MiB with the kinds 'C',
// 'c', 'c'. Readers refuse a longer chunk, so a smaller limit would make existing logs unreadable.
constexpr size_t kChunkBytes = size_t{16} << 20;
// What a scan or copy of the log reads at a time.
constexpr size_t kReadBytes = size_t{64} << 10;
// The longest bare name the communication area carries whole.
constexpr size_t kMostNameBytes = 69;

struct FileCloser {
  int fd;
  ~FileCloser() {
    if (fd >= 0)
      ::close(fd);
  }
};

// A full disk gets a code of its own; every other system error is a general error with the
// system's text.
[[noreturn]] void ThrowSystem(const std::string& what, int error) {
  throw SqlError(error == ENOSPC ? kDiskFull : kGeneralError, what + ": " + std::strerror(error));
}

// A payload's checksum taken in pieces, each but the last a multiple of 8 bytes long.
class Checksummer {
public:
  // FS2 sums the running values of FS1, which makes the order of the words count: the words 1, 2
  // give FS1 = 3 and FS2 = 4, while 2, 1 give 3 and 5.
  void Add(const char* data, size_t n) {
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
      uint64_t word;
      std::memcpy(&word, data + i, 8);
      FS1 += word;
      FS2 += FS1;
    }
    if (i < n) {
      // A short tail is padded with zeros to a full word. That is why only the last piece may be
      // short: padding in the middle would change the sum.
      uint64_t word = 0;
      std::memcpy(&word, data + i, n - i);
      FS1 += word;
      FS2 += FS1;
    }
    FLength += n;
  }
  // The halves of FS2 are swapped before mixing. The length tells payloads apart that differ only
  // in trailing zeros; an empty payload gives 0.
  uint64_t Value() const { return FS1 ^ (FS2 << 32 | FS2 >> 32) ^ FLength; }

private:
  uint64_t FS1 = 0, FS2 = 0, FLength = 0;
};

uint64_t Checksum(const char* data, size_t n) {
  Checksummer sum;
  sum.Add(data, n);
  return sum.Value();
}

// Writes at explicit offsets, leaving the descriptor's own position alone, and resumes after an
// interrupted or partial write.
void WriteAll(int fd, const char* data, size_t n, uint64_t offset, const std::string& path) {
  while (n > 0) {
    ssize_t written = ::pwrite(fd, data, n, static_cast<off_t>(offset));
    if (written < 0) {
      if (errno == EINTR)
        continue;
      ThrowSystem(path, errno);
    }
    data += written;
    n -= static_cast<size_t>(written);
    offset += static_cast<uint64_t>(written);
  }
}

// Reads exactly n bytes at offset; false when the file ends first.
bool ReadAll(int fd, char* data, size_t n, uint64_t offset) {
  while (n > 0) {
    ssize_t got = ::pread(fd, data, n, static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR)
      continue;
    // A read error counts like the end of the file; callers learn only that the bytes are not
    // there.
    if (got <= 0)
      return false;
    data += got;
    n -= static_cast<size_t>(got);
    offset += static_cast<uint64_t>(got);
  }
  return true;
}

// A created or renamed file's directory entry is durable only once its folder is synced. This is a
// best effort: failures are not reported.
void SyncFolder(const std::string& path) {
  std::string folder = path.substr(0, path.find_last_of('/') + 1);
  int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
}

// Keeps the final slash, so a file name can be appended directly; a path without a slash gives an
// empty string, as npos + 1 is 0.
std::string Folder(const std::string& path) {
  return path.substr(0, path.find_last_of('/') + 1);
}

std::string Header(const std::string& databaseId) {
  std::string header(kMagic, sizeof kMagic);
  header += databaseId;
  // Pads or cuts to 24 bytes, so the records begin at the same offset whatever the id's length.
  header.resize(kHeaderBytes, '\0');
  return header;
}

// A new file of that path holding bytes, durable; created 0600, never through a link.
int CreateFile(const std::string& path, const std::string& bytes, bool replace) {
  // Without replace an existing file is an error, so a log is not overwritten by mistake; with it,
  // the remains of an earlier attempt are emptied. The caller owns the returned descriptor.
  int fd = ::open(path.c_str(),
                  O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | (replace ? O_TRUNC : O_EXCL), 0600);
  if (fd < 0)
    ThrowSystem(path, errno);
  try {
    WriteAll(fd, bytes.data(), bytes.size(), 0, path);
    if (::fdatasync(fd) != 0)
      ThrowSystem(path, errno);
  } catch (...) {
    ::close(fd);
    throw;
  }
  return fd;
}

// Doubles inner quotes, so any table or column name can stand in the built SQL: a"b becomes
// "a""b".
std::string QuoteName(const std::string& name) {
  std::string quoted = "\"";
  for (char c : name)
    quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
  return quoted + "\"";
}

// Any conflict, such as a missing row or a duplicate key, aborts the whole changeset instead of
// being skipped.
int RejectConflict(void*, int, sqlite3_changeset_iter*) {
  return SQLITE_CHANGESET_ABORT;
}

[[noreturn]] void DoesNotFit(const std::string& what) {
  throw SqlError(kBadLogFile, "a change of the log does not fit the database: " + what);
}

// The tables a changeset names must exist with its columns: SQLite would skip the others.
void CheckChangesetTables(sqlite3* db, const std::string& bytes, bool byRowid) {
  sqlite3_changeset_iter* iter = nullptr;
  if (sqlite3changeset_start(&iter, static_cast<int>(bytes.size()),
                             const_cast<char*>(bytes.data())) != SQLITE_OK)
    DoesNotFit("the changeset cannot be read");
  std::string last;
  int rc;
  SqliteStatement columns(db, "SELECT count(*) FROM pragma_table_info(?, 'main')");
  while ((rc = sqlite3changeset_next(iter)) == SQLITE_ROW) {
    const char* table = nullptr;
    int count = 0, op = 0, indirect = 0;
    sqlite3changeset_op(iter, &table, &count, &op, &indirect);
    // Consecutive changes mostly concern one table, so the query runs only when the name changes.
    if (last == table)
      continue;
    last = table;
    columns.Reset();
    columns.Bind(1, last);
    if (!columns.Step() || columns.Integer(0) != count - (byRowid ? 1 : 0)) {
      sqlite3changeset_finalize(iter);
      DoesNotFit("the table " + last);
    }
  }
  if (sqlite3changeset_finalize(iter) != SQLITE_OK || rc != SQLITE_DONE)
    DoesNotFit("the changeset is damaged");
}

// The iterator gives a null pointer for a column the change does not mention; binding NULL then
// also clears the parameter.
void BindOrNull(sqlite3_stmt* statement, int index, sqlite3_value* value) {
  if (value)
    sqlite3_bind_value(statement, index, value);
  else
    sqlite3_bind_null(statement, index);
}

// Changes of tables without a primary key, keyed by rowid (the first column).
void ApplyRowidChangeset(sqlite3* db, const std::string& bytes) {
  // Runs one statement per change, in the changeset's order. Column 0 is the rowid and column i
  // belongs to names[i - 1]; this relies on CheckChangesetTables having compared the column counts
  // first.
  sqlite3_changeset_iter* iter = nullptr;
  if (sqlite3changeset_start(&iter, static_cast<int>(bytes.size()),
                             const_cast<char*>(bytes.data())) != SQLITE_OK)
    DoesNotFit("the changeset cannot be read");
  // Finalizes the iterator on every way out, including exceptions from preparing or stepping a
  // statement.
  struct IterCloser {
    sqlite3_changeset_iter* iter;
    ~IterCloser() { sqlite3changeset_finalize(iter); }
  } closer{iter};
  std::string table;
  std::vector<std::string> names;
  int rc;
  while ((rc = sqlite3changeset_next(iter)) == SQLITE_ROW) {
    const char* name = nullptr;
    int count = 0, op = 0, indirect = 0;
    sqlite3changeset_op(iter, &name, &count, &op, &indirect);
    if (table != name) {
      table = name;
      names.clear();
      SqliteStatement info(db, "SELECT name FROM pragma_table_info(?, 'main') ORDER BY cid");
      info.Bind(1, table);
      while (info.Step())
        names.push_back(QuoteName(info.Text(0)));
    }
    std::string sql;
    // An insert carries only new values and a delete only old ones. An update has both, with its
    // key among the old values and null for new values of unchanged columns.
    auto value = [&](bool fresh, int i) {
      sqlite3_value* v = nullptr;
      if (fresh)
        sqlite3changeset_new(iter, i, &v);
      else
        sqlite3changeset_old(iter, i, &v);
      return v;
    };
    // For a table t with columns a and b: INSERT INTO "t"(rowid, "a", "b") VALUES(?1, ?2, ?3).
    if (op == SQLITE_INSERT) {
      sql = "INSERT INTO " + QuoteName(table) + "(rowid";
      for (const auto& n : names)
        sql += ", " + n;
      sql += ") VALUES(?1";
      for (size_t i = 0; i < names.size(); ++i)
        sql += ", ?" + std::to_string(i + 2);
      sql += ")";
    } else if (op == SQLITE_DELETE) {
      sql = "DELETE FROM " + QuoteName(table) + " WHERE rowid = ?1";
    } else {
      // Each column takes two parameters, a flag and a value: ?2 and ?3 for the first, ?4 and ?5
      // for the second. The flag separates a column set to NULL from one left unchanged, as both
      // bind NULL as their value.
      sql = "UPDATE " + QuoteName(table) + " SET ";
      for (size_t i = 0; i < names.size(); ++i)
        sql += (i ? ", " : "") + names[i] + " = CASE WHEN ?" + std::to_string(2 * i + 2) +
               " THEN ?" + std::to_string(2 * i + 3) + " ELSE " + names[i] + " END";
      sql += " WHERE rowid = ?1";
    }
    StatementHandle statement = PrepareOne(db, sql);
    sqlite3_stmt* s = statement.get();
    BindOrNull(s, 1, value(op == SQLITE_INSERT, 0));
    for (int i = 1; i <= static_cast<int>(names.size()) && op != SQLITE_DELETE; ++i) {
      sqlite3_value* v = value(true, i);
      if (op == SQLITE_INSERT) {
        BindOrNull(s, i + 1, v);
      } else {
        sqlite3_bind_int(s, 2 * i, v ? 1 : 0);
        BindOrNull(s, 2 * i + 1, v);
      }
    }
    int step = sqlite3_step(s);
    if (step != SQLITE_DONE)
      ThrowSqlite(db, step);
    // Updating or deleting a rowid that does not exist succeeds in SQLite with no row changed.
    // Here it means that the database is not in the state the log was written for.
    if (sqlite3_changes(db) != 1)
      DoesNotFit("a row of " + table);
  }
  if (rc != SQLITE_DONE)
    DoesNotFit("the changeset is damaged");
}

// Runs inside the transaction of ApplyLogRecords, so an entry that throws also undoes the entries
// of its record applied before it.
void ApplyEntry(sqlite3* db, const LogEntry& entry) {
  switch (entry.kind) {
  case LogEntry::kChangeset: {
    CheckChangesetTables(db, entry.bytes, false);
    int rc = sqlite3changeset_apply(db, static_cast<int>(entry.bytes.size()),
                                    const_cast<char*>(entry.bytes.data()), nullptr, RejectConflict,
                                    nullptr);
    if (rc != SQLITE_OK)
      DoesNotFit(sqlite3_errstr(rc));
    break;
  }
  case LogEntry::kRowidChangeset:
    CheckChangesetTables(db, entry.bytes, true);
    ApplyRowidChangeset(db, entry.bytes);
    break;
  case LogEntry::kDefinition:
    ExecSql(db, entry.bytes);
    break;
  }
}

// Wall-clock time, stored for information; records are ordered by their sequence, since this clock
// can be set back.
int64_t NowMilliseconds() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

} // namespace

// Sets no limit, so the scan ends with the file. A failed open passes -1 on, which the other
// constructor reports.
LogReader::LogReader(const std::string& path)
    : LogReader(::open(path.c_str(), O_RDONLY | O_CLOEXEC), UINT64_MAX, path) {}

// Takes over the descriptor and closes it also when the header is refused, because the destructor
// does not run after a constructor throws.
LogReader::LogReader(int fd, uint64_t end, std::string path)
    : FFd(fd), FPath(std::move(path)), FLimit(end) {
  if (FFd < 0)
    throw SqlError(kBadLogFile, FPath + ": " + std::strerror(errno));
  char header[kHeaderBytes];
  if (FLimit < kHeaderBytes || !ReadAll(FFd, header, kHeaderBytes, 0) ||
      std::memcmp(header, kMagic, sizeof kMagic) != 0) {
    ::close(FFd);
    throw SqlError(kBadLogFile, FPath);
  }
  FDatabaseId.assign(header + sizeof kMagic, kIdBytes);
  // Both ends start behind the header, so the record is empty until Next has succeeded once.
  FValidEnd = FRecordStart = kHeaderBytes;
}

LogReader::~LogReader() {
  ::close(FFd);
}

// Reads from the last accepted record up to the next 'T' chunk. The members change only when the
// whole record has passed its checks, so after false ValidEnd is still the end of the last good
// record.
bool LogReader::Next() {
  FBuffer.resize(kReadBytes);
  uint64_t offset = FValidEnd;
  // The kind of the entry a continuation may extend.
  char open = 0;
  for (;;) {
    char head[kChunkHead];
    if (offset + kChunkHead > FLimit || !ReadAll(FFd, head, kChunkHead, offset))
      return false;
    char kind = head[0];
    uint32_t length;
    uint64_t checksum;
    std::memcpy(&length, head + 1, 4);
    std::memcpy(&checksum, head + 5, 8);
    // The length is tested before the payload is read, so a damaged head cannot lead beyond the
    // limit.
    if (length > kChunkBytes || offset + kChunkHead + length > FLimit)
      return false;
    // A continuation must follow a chunk of its own kind: 'C', 'c' is accepted, while 'D', 'c'
    // ends the scan. The 16 bytes of 'T' are two 8-byte numbers.
    bool known = kind == 'C' || kind == 'R' || kind == 'D' || (kind == 'c' && open == 'C') ||
                 (kind == 'r' && open == 'R') || (kind == 'T' && length == 16);
    if (!known)
      return false;
    offset += kChunkHead;
    Checksummer sum;
    for (size_t left = length; left > 0;) {
      // The buffer's 65536 bytes are a multiple of 8, as Checksummer needs: a payload of 100000
      // bytes is summed as 65536 and 34464.
      size_t n = std::min(left, FBuffer.size());
      if (!ReadAll(FFd, FBuffer.data(), n, offset))
        return false;
      sum.Add(FBuffer.data(), n);
      offset += n;
      left -= n;
    }
    if (sum.Value() != checksum)
      return false;
    if (kind == 'T') {
      // The 16 bytes came in one read and are still in the buffer, sequence first, as Append
      // writes them.
      std::memcpy(&FSequence, FBuffer.data(), 8);
      std::memcpy(&FTime, FBuffer.data() + 8, 8);
      // The old end becomes the record's start, so it must be saved before FValidEnd moves on.
      FRecordStart = FValidEnd;
      FValidEnd = offset;
      return true;
    }
    if (kind != 'c' && kind != 'r')
      open = kind;
  }
}

// Reads the record Next accepted a second time, now keeping its payloads. Since the file may have
// changed in between, the checks are repeated, and a failure throws instead of ending the log.
// Chunks 'C', 'c', 'D' give two entries.
std::vector<LogEntry> LogReader::Entries() {
  auto changed = [&] {
    throw SqlError(kBadLogFile, FPath + ": the log changed while it was read");
  };
  std::vector<LogEntry> entries;
  for (uint64_t offset = FRecordStart; offset < FValidEnd;) {
    char head[kChunkHead];
    if (!ReadAll(FFd, head, kChunkHead, offset))
      changed();
    char kind = head[0];
    uint32_t length;
    uint64_t checksum;
    std::memcpy(&length, head + 1, 4);
    std::memcpy(&checksum, head + 5, 8);
    if (kind == 'T')
      break;
    bool continues = kind == 'c' || kind == 'r';
    if (length > kChunkBytes || (continues && entries.empty()))
      changed();
    if (!continues)
      entries.push_back({static_cast<LogEntry::Kind>(kind), {}});
    std::string& bytes = entries.back().bytes;
    size_t from = bytes.size();
    bytes.resize(from + length);
    if (!ReadAll(FFd, bytes.data() + from, length, offset + kChunkHead) ||
        Checksum(bytes.data() + from, length) != checksum)
      changed();
    offset += kChunkHead + length;
  }
  return entries;
}

// Returns the single row, creating table and row if needed. After an insert the loop reads again,
// because the random id is made inside SQLite.
LogState EnsureLogState(sqlite3* db) {
  ExecSql(db, "CREATE TABLE IF NOT EXISTS dbsys_log(id INTEGER PRIMARY KEY CHECK (id = 1),"
              " database_id BLOB NOT NULL, sequence INTEGER NOT NULL, log_file TEXT)");
  for (;;) {
    SqliteStatement read(db, "SELECT database_id, sequence, log_file IS NOT NULL, log_file"
                             " FROM dbsys_log");
    if (read.Step())
      return {read.Text(0), read.Integer(1), read.Integer(2) != 0, read.Text(3)};
    ExecSql(db, "INSERT INTO dbsys_log VALUES(1, randomblob(16), 0, '')");
  }
}

// Unlike EnsureLogState, this fails if the table exists. A log_file of NULL marks logging as off,
// which is why only the enabled form has a parameter.
void CreateLogState(sqlite3* db, bool enabled, const std::string& fileName) {
  ExecSql(db, "CREATE TABLE dbsys_log(id INTEGER PRIMARY KEY CHECK (id = 1),"
              " database_id BLOB NOT NULL, sequence INTEGER NOT NULL, log_file TEXT)");
  SqliteStatement insert(db, enabled ? "INSERT INTO dbsys_log VALUES(1, randomblob(16), 0, ?)"
                                     : "INSERT INTO dbsys_log VALUES(1, randomblob(16), 0, NULL)");
  if (enabled)
    insert.Bind(1, fileName);
  insert.Step();
}

// Each record is applied in a transaction of its own together with its sequence number, so an
// interrupted replay goes on after the last committed record. A log without records returns before
// anything is created or compared.
void ApplyLogRecords(sqlite3* db, LogReader& log) {
  if (!log.Next())
    return;
  LogState state = EnsureLogState(db);
  if (state.databaseId != log.DatabaseId())
    throw SqlError(kBadLogFile, "the log belongs to another database");
  bool changed = false;
  int triggers = 1;
  // Ignores errors, as it also runs while an exception is on its way. Triggers return to their
  // former setting; foreign keys are switched on whatever they were before.
  auto restore = [&] {
    if (!changed)
      return;
    sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_TRIGGER, triggers, nullptr);
    sqlite3_exec(db, "PRAGMA foreign_keys = ON", nullptr, nullptr, nullptr);
  };
  try {
    do {
      int64_t sequence = log.Sequence();
      // In this loop continue goes on to log.Next(). With the database at 7 and a log of 5 to 9,
      // records 5 to 7 are skipped and 8 and 9 applied; a log starting at 9 is refused for its
      // gap.
      if (sequence <= state.sequence)
        continue;
      if (!changed) {
        changed = true;
        sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_TRIGGER, -1, &triggers);
        sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
        ExecSql(db, "PRAGMA foreign_keys = OFF");
      }
      // The sequence is read again under the write lock: an engine of another process may
      // have committed the record meanwhile.
      ExecSql(db, "BEGIN IMMEDIATE");
      try {
        int64_t current = 0;
        {
          SqliteStatement read(db, "SELECT sequence FROM dbsys_log");
          current = read.Step() ? read.Integer(0) : 0;
        }
        if (sequence <= current) {
          ExecSql(db, "ROLLBACK");
          state.sequence = current;
          continue;
        }
        if (sequence != current + 1)
          throw SqlError(kBadLogFile, "the log goes on from transaction " +
                                          std::to_string(sequence - 1) + ", the database holds " +
                                          std::to_string(current) +
                                          ": the logs between them are missing");
        for (const LogEntry& entry : log.Entries())
          ApplyEntry(db, entry);
        // Written in the same transaction as the changes, so the number and the data cannot part.
        SqliteStatement update(db, "UPDATE dbsys_log SET sequence = ?");
        update.Bind(1, sequence).Step();
        ExecSql(db, "COMMIT");
      } catch (...) {
        // The result is ignored, so that the first error is the one that reaches the caller.
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
      }
      state.sequence = sequence;
    } while (log.Next());
  } catch (...) {
    restore();
    throw;
  }
  restore();
}

// Applies the logs in the order given, so they must be listed from oldest to newest. The open
// flags do not create a missing database.
void RecoverDatabase(const std::string& databaseFile, const std::vector<std::string>& logFiles) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(databaseFile.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX,
                      nullptr) != SQLITE_OK) {
    // The text belongs to the handle and is copied before the handle is closed, which is needed
    // even after a failed open.
    std::string message = db ? sqlite3_errmsg(db) : "cannot open";
    sqlite3_close_v2(db);
    throw SqlError(kCannotStartDatabase, databaseFile + ": " + message);
  }
  struct HandleCloser {
    sqlite3* db;
    ~HandleCloser() { sqlite3_close_v2(db); }
  } closer{db};
  // Waits up to five seconds for locks held by other connections.
  sqlite3_busy_timeout(db, 5000);
  for (const std::string& file : logFiles) {
    LogReader log(file);
    ApplyLogRecords(db, log);
  }
}

TransactionLog::TransactionLog(std::string path, std::string databaseId)
    : FPath(std::move(path)), FDatabaseId(std::move(databaseId)) {
  // A rename stopped by a crash: the new log was ready, or the old one still in place.
  std::string fresh = FPath + ".new";
  struct stat info {};
  bool present = ::lstat(FPath.c_str(), &info) == 0;
  // If both files exist, the rename had not begun and the old log is complete, so the new one is
  // dropped. If only ".new" exists, the crash fell between the two renames and the second is made
  // up here.
  if (::lstat(fresh.c_str(), &info) == 0) {
    if (present)
      ::unlink(fresh.c_str());
    else if (::rename(fresh.c_str(), FPath.c_str()) != 0)
      ThrowSystem(fresh, errno);
    present = true;
  }
  if (!present) {
    FFd = CreateFile(FPath, Header(FDatabaseId), false);
    SyncFolder(FPath);
    return;
  }
  {
    LogReader scan(FPath);
    if (scan.DatabaseId() != FDatabaseId)
      throw SqlError(kBadLogFile, FPath + " belongs to another database");
    // Reading to the end finds where the last whole record stops.
    while (scan.Next()) {
    }
    FOpeningEnd = scan.ValidEnd();
  }
  FFd = ::open(FPath.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
  if (FFd < 0)
    ThrowSystem(FPath, errno);
  int error = 0;
  // Bytes after the last whole record are cut off. Otherwise the next record would follow them,
  // and readers, which stop at the damage, would not reach it.
  if (::fstat(FFd, &info) == 0 && static_cast<uint64_t>(info.st_size) > FOpeningEnd &&
      (::ftruncate(FFd, static_cast<off_t>(FOpeningEnd)) != 0 || ::fdatasync(FFd) != 0))
    error = errno;
  // The records are read again through a descriptor of their own: a backup may rename the file.
  if (!error && (FOpeningFd = ::fcntl(FFd, F_DUPFD_CLOEXEC, 0)) < 0)
    error = errno;
  // The destructor does not run after a throw here, so the descriptor is closed by hand.
  if (error) {
    ::close(FFd);
    ThrowSystem(FPath, error);
  }
}

TransactionLog::~TransactionLog() {
  if (FFd >= 0)
    ::close(FFd);
  if (FOpeningFd >= 0)
    ::close(FOpeningFd);
}

std::string TransactionLog::FileName() const {
  return FPath.substr(FPath.find_last_of('/') + 1);
}

// Hands the descriptor to the reader, which closes it; a second call returns null. The limit keeps
// out records appended after the log was opened.
std::unique_ptr<LogReader> TransactionLog::TakeOpeningRecords() {
  int fd = std::exchange(FOpeningFd, -1);
  if (fd < 0)
    return nullptr;
  return std::make_unique<LogReader>(fd, FOpeningEnd, FPath);
}

// Returns the offset where the record starts, which Truncate takes to remove it again. Checksums
// are taken before the lock, and the chunks point into the entries' bytes instead of copying them.
uint64_t TransactionLog::Append(int64_t sequence, const std::vector<LogEntry>& entries) {
  struct Chunk {
    char head[kChunkHead];
    const char* data;
    size_t length;
  };
  std::vector<Chunk> chunks;
  auto add = [&](char kind, const char* data, size_t length) {
    Chunk chunk{{}, data, length};
    chunk.head[0] = kind;
    auto n = static_cast<uint32_t>(length);
    uint64_t checksum = Checksum(data, length);
    std::memcpy(chunk.head + 1, &n, 4);
    std::memcpy(chunk.head + 5, &checksum, 8);
    chunks.push_back(chunk);
  };
  for (const LogEntry& entry : entries) {
    const char* data = entry.bytes.data();
    size_t left = entry.bytes.size();
    char kind = entry.kind;
    // The body runs at least once, so an empty entry still gets a chunk and survives a later
    // reading.
    do {
      size_t n = std::min(left, kChunkBytes);
      add(kind, data, n);
      data += n;
      left -= n;
      kind = kind == 'C' ? 'c' : kind == 'R' ? 'r' : kind;
    } while (left > 0);
  }
  char end[16];
  int64_t time = NowMilliseconds();
  std::memcpy(end, &sequence, 8);
  std::memcpy(end + 8, &time, 8);
  add('T', end, sizeof end);

  std::lock_guard lock(FMutex);
  // Must come before End(), or the record could go to a file that another process has renamed.
  Follow();
  uint64_t start = End(), offset = start;
  try {
    std::vector<iovec> pieces;
    // Starts after the last chunk was added, since the pieces point at heads inside the vector,
    // which would move if it grew.
    for (size_t i = 0; i < chunks.size(); ++i) {
      pieces.push_back({chunks[i].head, kChunkHead});
      if (chunks[i].length)
        pieces.push_back({const_cast<char*>(chunks[i].data), chunks[i].length});
    }
    for (size_t i = 0; i < pieces.size();) {
      // One call takes at most IOV_MAX pieces, so a long record may need several.
      int count = static_cast<int>(std::min<size_t>(pieces.size() - i, IOV_MAX));
      ssize_t written = ::pwritev(FFd, &pieces[i], count, static_cast<off_t>(offset));
      if (written < 0) {
        if (errno == EINTR)
          continue;
        ThrowSystem(FPath, errno);
      }
      offset += static_cast<uint64_t>(written);
      // Skip what was written, resuming within a piece written in part.
      for (auto left = static_cast<size_t>(written); left > 0 && i < pieces.size();) {
        // With pieces of 13 and 100 bytes and 50 written, the first is skipped and the second
        // resumes 37 bytes in with 63 left.
        if (left >= pieces[i].iov_len) {
          left -= pieces[i].iov_len;
          ++i;
        } else {
          pieces[i].iov_base = static_cast<char*>(pieces[i].iov_base) + left;
          pieces[i].iov_len -= left;
          left = 0;
        }
      }
      while (i < pieces.size() && pieces[i].iov_len == 0)
        ++i;
    }
    // The record must be on disk before the caller is told it was appended.
    if (::fdatasync(FFd) != 0)
      ThrowSystem(FPath, errno);
  } catch (...) {
    // Takes back whatever was written, so the next record joins the last whole one.
    if (::ftruncate(FFd, static_cast<off_t>(start)) == 0)
      ::fdatasync(FFd);
    throw;
  }
  return start;
}

// Offsets at or beyond the end change nothing, and one inside the header is ignored so that the
// header survives.
void TransactionLog::Truncate(uint64_t offset) {
  std::lock_guard lock(FMutex);
  if (offset >= End() || offset < kHeaderBytes)
    return;
  if (::ftruncate(FFd, static_cast<off_t>(offset)) == 0)
    ::fdatasync(FFd);
}

uint64_t TransactionLog::End() const {
  struct stat info {};
  return ::fstat(FFd, &info) == 0 ? static_cast<uint64_t>(info.st_size) : 0;
}

void TransactionLog::Follow() {
  // Another process's backup may have renamed the file this descriptor holds.
  struct stat open {
  }, named{};
  // Equal device and inode mean that the path still names the open file. Callers hold FMutex,
  // because FFd may be replaced.
  if (::fstat(FFd, &open) == 0 && ::stat(FPath.c_str(), &named) == 0 &&
      open.st_dev == named.st_dev && open.st_ino == named.st_ino)
    return;
  // The new descriptor is opened before the old one is closed, so a failure leaves FFd usable.
  int fd = ::open(FPath.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0)
    ThrowSystem(FPath, errno);
  ::close(FFd);
  FFd = fd;
}

// Walks the heads only, without checksums. A 'C' chunk of 100 bytes ends at 24 + 13 + 100 = 137
// and its 'T' chunk at 137 + 13 + 16 = 166; until the latter is complete the result stays 24.
uint64_t TransactionLog::Length() {
  std::lock_guard lock(FMutex);
  Follow();
  // An engine of another process may be appending: the end of the last whole record.
  uint64_t end = End(), offset = kHeaderBytes, complete = kHeaderBytes;
  char head[kChunkHead];
  while (offset + kChunkHead <= end && ReadAll(FFd, head, kChunkHead, offset)) {
    uint32_t length;
    std::memcpy(&length, head + 1, 4);
    offset += kChunkHead + length;
    if (offset > end)
      break;
    if (head[0] == 'T')
      complete = offset;
  }
  return complete;
}

// The caller owns the descriptor. The lock keeps this from falling between the two renames of
// Rename, when the path names no file.
int TransactionLog::OpenForReading() {
  std::lock_guard lock(FMutex);
  int fd = ::open(FPath.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0)
    ThrowSystem(FPath, errno);
  return fd;
}

// Swaps a final ".log" for a point and 14 digits of local time. A file named just ".log" keeps its
// name, as the stem would be empty.
std::string TransactionLog::RenamedStem() const {
  std::string stem = FileName();
  if (stem.size() > 4 && stem.compare(stem.size() - 4, 4, ".log") == 0)
    stem.resize(stem.size() - 4);
  char stamp[32];
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  std::strftime(stamp, sizeof stamp, ".%Y%m%d%H%M%S", &local);
  return stem + stamp;
}

// Gives the log's first length bytes a dated name and returns that name. With an end of 1000 and a
// length of 800, the last 200 bytes move to offset 24 of the new log and the old one is cut to
// 800.
std::string TransactionLog::Rename(uint64_t length) {
  std::lock_guard lock(FMutex);
  Follow();
  uint64_t end = End();
  length = std::max<uint64_t>(std::min(length, end), kHeaderBytes);
  // The records appended since the backup read the log begin the new one.
  uint64_t tail = end - length;
  std::string freshPath = FPath + ".new";
  int freshFd = CreateFile(freshPath, Header(FDatabaseId), true);
  std::string folder = Folder(FPath), stem = RenamedStem();
  std::string name;
  try {
    if (tail) {
      std::vector<char> buffer(kReadBytes);
      for (uint64_t done = 0; done < tail;) {
        auto n = static_cast<size_t>(std::min<uint64_t>(tail - done, buffer.size()));
        if (!ReadAll(FFd, buffer.data(), n, length + done))
          throw SqlError(kGeneralError, FPath + ": the log cannot be read");
        // Records hold no offsets, so their bytes can be copied unchanged to another place.
        WriteAll(freshFd, buffer.data(), n, kHeaderBytes + done, freshPath);
        done += n;
      }
      if (::fdatasync(freshFd) != 0)
        ThrowSystem(freshPath, errno);
    }
    // RENAME_NOREPLACE fails with EEXIST instead of overwriting, and the next attempt adds "-1",
    // "-2" and so on; any other error ends the search.
    for (int attempt = 0;; ++attempt) {
      std::string suffix = (attempt ? "-" + std::to_string(attempt) : std::string()) + ".log";
      // The suffix counts towards the 69 bytes: ".log" leaves 65 for the stem, "-1.log" leaves 63.
      std::string base = stem.substr(0, kMostNameBytes - suffix.size());
      // Cut at a character boundary.
      while (!base.empty() && (static_cast<unsigned char>(base[base.size() - 1]) & 0xC0) == 0x80)
        base.pop_back();
      // The loop above drops the continuation bytes of a UTF-8 character; this drops its lead
      // byte, so no part of it remains.
      if (!base.empty() && static_cast<unsigned char>(base.back()) >= 0xC0)
        base.pop_back();
      name = base + suffix;
      if (::renameat2(AT_FDCWD, FPath.c_str(), AT_FDCWD, (folder + name).c_str(),
                      RENAME_NOREPLACE) == 0)
        break;
      if (errno != EEXIST || attempt > 1000)
        ThrowSystem(FPath, errno);
    }
  } catch (...) {
    ::close(freshFd);
    ::unlink(freshPath.c_str());
    throw;
  }
  // Only now, with the tail synced in the new log and the old one renamed, may the old file lose
  // it.
  if (tail && ::ftruncate(FFd, static_cast<off_t>(length)) == 0)
    ::fdatasync(FFd);
  ::close(FFd);
  FFd = freshFd;
  FRenamed.insert(name);
  // A crash before this rename leaves only ".new", which the constructor then puts in place.
  if (::rename(freshPath.c_str(), FPath.c_str()) != 0)
    ThrowSystem(freshPath, errno);
  SyncFolder(FPath);
  return name;
}

// Deletes only files this object has renamed itself and returns false for other names. A file
// already gone counts as deleted; after any other failure the name stays listed, so the call can
// be repeated.
bool TransactionLog::DeleteRenamed(const std::string& name) {
  std::lock_guard lock(FMutex);
  if (FRenamed.count(name) == 0)
    return false;
  std::string path = Folder(FPath) + name;
  if (::unlink(path.c_str()) != 0 && errno != ENOENT)
    ThrowSystem(path, errno);
  FRenamed.erase(name);
  SyncFolder(FPath);
  return true;
}

} // namespace dblib
