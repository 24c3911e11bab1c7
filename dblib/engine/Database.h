#pragma once
// Database files and their catalogue. A database is one SQLite file in WAL mode; everything
// the engine knows of it (users, stored options) lives inside the file in tables whose names
// begin with the reserved prefix "dbsys_", which user statements can neither create nor
// change.
#include "dblib/engine/Passwords.h"
#include "dblib/engine/TransactionLog.h"

#include <sqlite3.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace dblib {

constexpr int64_t kSystemUserId = 0;
constexpr int64_t kFirstDbaUserId = 1;
constexpr int64_t kPublicOptionsId = -1;

struct UserRecord {
  int64_t id = 0;
  std::string name;
  std::string passwordHash; // empty: the user cannot connect
  bool dba = false;
};

// Per handle: whether the engine itself is running statements (the authorizer then lets
// them reach the reserved tables), and whether a user's ALTER TABLE is prepared or run (SQLite
// then checks the table's rows against an added column's constraints with quick_check).
struct HandleGuard {
  bool systemMode = false;
  bool alteringTable = false;
};

// Sets a flag of a guard for the scope.
class GuardScope {
public:
  GuardScope(bool& flag, bool value) : FFlag(flag), FOld(flag) { flag = value; }
  ~GuardScope() { FFlag = FOld; }
  GuardScope(const GuardScope&) = delete;
  GuardScope& operator=(const GuardScope&) = delete;

private:
  bool& FFlag;
  bool FOld;
};

class SystemMode : public GuardScope {
public:
  explicit SystemMode(HandleGuard& guard) : GuardScope(guard.systemMode, true) {}
};

// A database running in an engine, under a name.
class Database {
public:
  Database(std::string name, std::string path) : FName(std::move(name)), FPath(std::move(path)) {}
  const std::string& Name() const { return FName; }
  const std::string& Path() const { return FPath; }
  LoginCache& Logins() { return FLogins; }
  // Counts the transactions its connections ended, so that a connection learns cheaply that
  // another one may have committed changes.
  uint64_t TransactionsEnded() const { return FTransactionsEnded; }
  void NoteTransactionEnded() { ++FTransactionsEnded; }

  // Readies the file for its first connection: catalogue and log state complete, the log
  // opened (created when missing) and the transactions it holds beyond the file applied.
  void Start();
  // The transaction log; nil when the database keeps none.
  TransactionLog* Log() const { return FLog.get(); }
  // Connections that hold uncommitted writes.
  void AddWriter() { ++FWriters; }
  void RemoveWriter() { --FWriters; }
  int Writers() const { return FWriters; }
  // One backup at a time.
  bool TryBeginBackup() { return !FBackupRunning.exchange(true); }
  void EndBackup() { FBackupRunning = false; }

  // A new handle on the file, checked to be a database of this engine, configured for
  // durable commits and guarded by the authorizer; SqlError on failure.
  sqlite3* OpenHandle(HandleGuard& guard) const;

  // The absolute, resolved path of an existing file; SqlError(kCannotStartDatabase) when it
  // does not exist.
  static std::string ResolveExisting(const std::string& path);
  // Creates a new database file with its catalogue and its first DBA user; its transaction log
  // (none without withLog) is named logFile, in its folder, or after the file when empty.
  static void CreateFile(const std::string& path, const std::string& dbaUser,
                         const std::string& dbaPassword, bool withLog = true,
                         const std::string& logFile = {});
  // Deletes a database file of this engine (with its WAL files); refuses other files.
  static void DropFile(const std::string& path);
  // Opens and checks a file without keeping it open; with everyPage, SQLite's quick check
  // reads every page as well, so that a damaged file is refused.
  static void CheckFile(const std::string& path, bool everyPage = false);

private:
  std::string FName;
  std::string FPath;
  LoginCache FLogins;
  std::unique_ptr<TransactionLog> FLog;
  std::atomic<int> FWriters{0};
  std::atomic<bool> FBackupRunning{false};
  std::atomic<uint64_t> FTransactionsEnded{0};
};

// The log of a database file: logFile in its folder, or the file's name with ".log" for its
// extension when empty.
std::string LogPathOf(const std::string& databasePath, const std::string& logFile);

// Catalogue operations; the caller's handle must be in system mode.
std::optional<UserRecord> FindUser(sqlite3* db, const std::string& name);
void GrantConnect(sqlite3* db, const std::string& name, const std::string& password);
void RevokeConnect(sqlite3* db, const std::string& name);
void GrantDba(sqlite3* db, const std::string& name);
std::vector<std::pair<std::string, std::string>> StoredOptions(sqlite3* db, int64_t userId);
void StoreOption(sqlite3* db, int64_t userId, const std::string& name, const std::string& value);

// Installs the configuration every handle gets: busy behaviour is the caller's, the rest here.
void ConfigureHandle(sqlite3* db, HandleGuard& guard);
// How many definitions (creating, altering or dropping a table, view, index or trigger) the
// handles of this process have prepared so far.
uint64_t DefinitionsPrepared();

} // namespace dblib
