#pragma once
// One connection of an engine to a database (or to the utility database): its SQLite handle,
// options, chained transaction, and the request that runs on it. A request is owned by one
// thread at a time; another thread may only ask whether one runs, cancel it, or (the engine)
// end the connection.
#include "dblib/engine/Database.h"
#include "dblib/engine/Options.h"

#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace dblib {

class Backup;
class ChangeRecorder;
class Engine;
class Workspace;

// What a running request reports to its caller (the area's callbacks).
class RequestEvents {
public:
  virtual ~RequestEvents() = default;
  virtual void Wait() = 0;
  virtual void Message(int type, const std::string& text) = 0;
  virtual void Debug(const std::string& text) = 0;
};

class Connection {
public:
  // database nil: a connection to the engine's utility database.
  Connection(std::weak_ptr<Engine> engine, std::shared_ptr<Database> database, int libraryVersion);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // Opens the handle (an in-memory one for the utility database, which evaluates
  // expressions only) and logs in; SqlError(kLoginRefused) for a refused login.
  void Open(const std::string& user, const std::string& password,
            const std::string& utilityFingerprint, bool utilityLogin);

  int Number() const { return FNumber; }
  void SetNumber(int number) { FNumber = number; }
  const UserRecord& User() const { return FUser; }
  bool IsUtility() const { return !FDatabase; }
  std::shared_ptr<Engine> GetEngine() const { return FEngine.lock(); }
  const std::shared_ptr<Database>& GetDatabase() const { return FDatabase; }
  std::string DatabaseName() const;
  int LibraryVersion() const { return FLibraryVersion; }
  Options& GetOptions() { return FOptions; }
  bool NcharUtf8() const { return FNcharUtf8; }
  void SetNcharUtf8(bool value) { FNcharUtf8 = value; }
  sqlite3* Handle() const { return FDb; }
  HandleGuard& Guard() { return FGuard; }
  // Statements, cursors and connection variables; only the request's owner touches them.
  Workspace& GetWorkspace() { return *FWorkspace; }

  // Request ownership: TryBegin fails while another request runs (on any thread).
  bool TryBegin(RequestEvents* events);
  void End();
  bool IsWorking() const { return FRequest.load() & kRequestBusy; }
  // A request runs that this thread began (the caller is one of its callbacks).
  bool WorksOnThisThread() const {
    return IsWorking() && FOwner.load() == std::this_thread::get_id();
  }
  RequestEvents* Events() const { return FEvents; }
  // Asks the running request, if any, to end with kCancelled; false when none runs.
  bool Cancel();
  bool CancelRequested() const { return FRequest.load() & kRequestCancel; }
  // For work of the engine's own between statements: the wait callback when it is due, and
  // SqlError(kCancelled) once the request is cancelled or the connection dropped.
  void CheckInterrupt();
  // For the engine's own blocking waits: sleeps until the time, or until Wake, a cancel or a
  // drop ends the sleep at once.
  void SleepUntil(std::chrono::steady_clock::time_point until);
  // Ends the connection's current sleep, or its next one; any thread may call it.
  void Wake();
  // The engine ends the connection: the running request stops, the handle is closed as soon
  // as no request holds it, and the owner learns of it at its next call.
  void Drop();
  bool IsDropped() const { return FDropped; }
  // Rolls back and closes the handle; the caller owns the request (or none runs).
  void Close();
  void CloseIfDropped();

  // Begins the chained transaction when none is open: at a statement's first write, and at
  // isolation levels 2 and 3 already at its first read, so that one snapshot serves it.
  // Before a write begins, streaming cursors give up their read snapshots.
  void EnterTransaction(bool writes);
  // Begins a read transaction whose snapshot serves until commit or rollback (a cursor opened
  // at isolation level 2 or 3).
  void BeginReadSnapshot();
  // Holds the database's write lock until commit or rollback (a row lock, a positioned
  // statement), also when a read transaction is open already; waits at most blocking_timeout.
  void LockForWrite();
  // Commits through the transaction log when the database keeps one.
  void Commit();
  void Rollback();
  // Runs an engine statement's writes: within the open transaction, or, when none is open, in
  // one of their own that commits at once (rolled back when body raises).
  void WriteAtOnce(const std::function<void()>& body);
  // What the open transaction changed, for the log; nil when the database keeps no log.
  ChangeRecorder* Recorder() const { return FRecorder.get(); }
  // The connection holds uncommitted writes.
  bool Writing() const { return FWriting; }
  // The backup the connection runs, if any; it ends with the connection.
  Backup* GetBackup() const { return FBackup.get(); }
  void SetBackup(std::unique_ptr<Backup> backup);
  // Work to run once the open transaction commits, one action per key; a rollback drops it.
  void AtCommit(const std::string& key, std::function<void()> action);
  // Stores (or, for an empty value, resets) an option for this connection, and with
  // permanent also for the user (or all users) in the database.
  void SetOption(const std::string& name, const std::string& value, bool temporary, bool forPublic);

private:
  static int Progress(void* self);
  static int Busy(void* self, int count);
  bool Interrupted() const { return CancelRequested() || FDropped; }
  void FireWaitIfDue();
  void InstallHandlers();
  void LoadStoredOptions();
  // Keeps the database's count of connections with uncommitted writes.
  void SetWriting(bool writing);

  std::weak_ptr<Engine> FEngine;
  std::shared_ptr<Database> FDatabase;
  int FLibraryVersion;
  int FNumber = 0;
  UserRecord FUser;
  Options FOptions;
  bool FNcharUtf8 = false;
  sqlite3* FDb = nullptr;
  HandleGuard FGuard;
  // The request's state in one word, so that a start, an end and a cancel each change it in
  // one atomic step: a cancel reaches the running request, never the one before or after.
  enum : unsigned { kRequestBusy = 1, kRequestCancel = 2 };
  std::atomic<unsigned> FRequest{0};
  std::atomic<std::thread::id> FOwner{};
  std::atomic<bool> FDropped{false};
  RequestEvents* FEvents = nullptr;
  std::unique_ptr<Workspace> FWorkspace;
  std::unique_ptr<ChangeRecorder> FRecorder;
  std::unique_ptr<Backup> FBackup;
  std::atomic<bool> FWriting{false};
  std::mutex FSleepMutex;
  std::condition_variable FSleep;
  bool FWoken = false;
  std::map<std::string, std::function<void()>> FAtCommit;
  std::chrono::steady_clock::time_point FLastWait;
  std::chrono::steady_clock::time_point FBusySince;
};

} // namespace dblib
