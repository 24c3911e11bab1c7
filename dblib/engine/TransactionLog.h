#pragma once
// The transaction log of a database: a file beside it to which every committed transaction is
// appended, durable before its commit returns. A record holds the transaction's changes in
// SQLite's changeset format and its definition statements, in the order they happened, with
// the transaction's sequence number (kept in the database too) and time. A database copy and
// the logs that followed it bring a database up to date again.
//
// The file: "ORVLOG01", the database's 16-byte identity, then chunks of a kind byte, a 32-bit
// length, a 64-bit checksum of the payload and the payload. Kinds: 'C' a changeset of tables
// with a primary key ('c' continues it), 'R' a changeset of tables without one, whose rows
// carry their rowid as a first key column ('r' continues it), 'D' a definition statement, 'T'
// the end of a record (sequence and time, 64 bits each). What follows the last complete record
// is the remnant of an interrupted append and is cut off.
#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace dblib {

struct LogEntry {
  enum Kind : char { kChangeset = 'C', kRowidChangeset = 'R', kDefinition = 'D' };
  Kind kind;
  std::string bytes; // the changeset, or the SQL text
};

// Reads a log file record by record: what it holds at once is a fixed buffer and the
// entries of one record, whatever the file's length.
class LogReader {
public:
  // SqlError(kBadLogFile) for a file that is no transaction log.
  explicit LogReader(const std::string& path);
  // Reads the file fd names up to end at most; the reader closes fd.
  LogReader(int fd, uint64_t end, std::string path);
  ~LogReader();
  LogReader(const LogReader&) = delete;
  LogReader& operator=(const LogReader&) = delete;

  const std::string& DatabaseId() const { return FDatabaseId; }
  // Steps over the next complete record, checking its chunks; false when none follows (the
  // end of the file or of its last complete record).
  bool Next();
  int64_t Sequence() const { return FSequence; }
  int64_t Time() const { return FTime; } // milliseconds since 1970
  // The entries of the record Next stepped over, read from the file again.
  std::vector<LogEntry> Entries();
  // The end of the last complete record stepped over.
  uint64_t ValidEnd() const { return FValidEnd; }

private:
  int FFd = -1;
  std::string FPath;
  uint64_t FLimit;
  std::string FDatabaseId;
  uint64_t FValidEnd = 0, FRecordStart = 0;
  int64_t FSequence = 0, FTime = 0;
  std::vector<char> FBuffer;
};

// The records with a sequence above the database's applied to it in order, each in a
// transaction of its own, with triggers and foreign-key actions off (the log holds what they
// did). SqlError(kBadLogFile) for a log of another database, a gap in the sequence or changes
// that do not fit the database. The handle must be in autocommit mode.
void ApplyLogRecords(sqlite3* db, LogReader& log);

// Brings a database file (a backup copy, not running) up to date from the logs that followed
// it, oldest first; records it holds already are skipped.
void RecoverDatabase(const std::string& databaseFile, const std::vector<std::string>& logFiles);

// The log's state in the database: its identity, the sequence of the last transaction logged,
// the log file's name (empty: named after the database file; none: no log).
struct LogState {
  std::string databaseId;
  int64_t sequence = 0;
  bool enabled = true;
  std::string fileName;
};
// Creates the log's state when the file lacks it (enabled, named after the database file).
LogState EnsureLogState(sqlite3* db);
void CreateLogState(sqlite3* db, bool enabled, const std::string& fileName);

// The log file of a running database. Engines of several processes may run one database: what
// writes the log or reads its end does so holding the database's write lock (SQLite's), so that
// they take turns; a file another process renamed is left for the new log at the next append.
class TransactionLog {
public:
  // Opens the log at path, creating it when missing, after a rename interrupted by a crash has
  // been completed; what follows its last complete record is cut off. SqlError(kBadLogFile)
  // for a file that is no log of this database.
  TransactionLog(std::string path, std::string databaseId);
  ~TransactionLog();
  TransactionLog(const TransactionLog&) = delete;
  TransactionLog& operator=(const TransactionLog&) = delete;

  const std::string& Path() const { return FPath; }
  std::string FileName() const;
  const std::string& DatabaseId() const { return FDatabaseId; }
  // The records the file held when it was opened, once: those the database lacks are applied
  // before its first connection (a crash between a record's append and its commit leaves one).
  std::unique_ptr<LogReader> TakeOpeningRecords();

  // Appends a record at the file's end and makes it durable; the offset where it begins.
  uint64_t Append(int64_t sequence, const std::vector<LogEntry>& entries);
  // Cuts the log back to a record's start (its commit failed).
  void Truncate(uint64_t offset);

  // The length now up to the end of its last whole record, and a descriptor of the current
  // file for reading it (the caller closes it; it keeps reading that file after a rename).
  uint64_t Length();
  int OpenForReading();
  // Gives the current file a new unique name in its folder and starts an empty log; records
  // appended since the backup read length bytes go on in the new log. The new name, bare.
  std::string Rename(uint64_t length);
  // Deletes a file of that bare name that Rename made; false for any other name.
  bool DeleteRenamed(const std::string& name);

private:
  // The log's name without ".log", with the time: the start of a renamed log's name.
  std::string RenamedStem() const;
  uint64_t End() const;
  // Opens the file the path names again when the descriptor holds another one.
  void Follow();

  std::string FPath;
  std::string FDatabaseId;
  std::mutex FMutex;
  int FFd = -1;
  std::set<std::string> FRenamed;
  // The file as it was opened, up to the end of its last complete record.
  int FOpeningFd = -1;
  uint64_t FOpeningEnd = 0;
};

} // namespace dblib
