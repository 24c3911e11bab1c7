/*
 * Carries one connection from login to close and runs its requests and its transaction on one
 * SQLite handle. TryBegin claims the connection through one atomic word and End frees it; in
 * between SQLite calls back into Progress and Busy, which fire the caller's wait events and stop
 * the work once a cancel or drop is seen. Writes enter through EnterTransaction and leave through
 * Commit or Rollback, which also settle the database's writer count and the actions kept in
 * FAtCommit. Close serves End, a failed Open and the destructor, so a second call finds no handle
 * and returns.
 */
#include "dblib/engine/Connection.h"

#include "dblib/engine/Alerts.h"
#include "dblib/engine/Backup.h"
#include "dblib/engine/Catalogue.h"
#include "dblib/engine/ChangeRecorder.h"
#include "dblib/engine/ConnectionString.h"
#include "dblib/engine/Engine.h"
#include "dblib/engine/Sqlite.h"
#include "dblib/engine/Status.h"
#include "dblib/engine/Workspace.h"

#include <thread>
#include <utility>

namespace dblib {

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kWaitInterval = std::chrono::milliseconds(100);
constexpr int kProgressSteps = 1000;

// A NULL argument reads as an empty name and so gives NULL, as an unknown name does.
void ConnectionAttribute(sqlite3_context* context, int, sqlite3_value** args) {
  auto* connection = static_cast<Connection*>(sqlite3_user_data(context));
  auto name = reinterpret_cast<const char*>(sqlite3_value_text(args[0]));
  std::string attribute = name ? LowerCase(name) : std::string();
  auto text = [context](const std::string& value) {
    // SQLITE_TRANSIENT makes SQLite copy the text, because some of the strings passed here are
    // temporaries.
    sqlite3_result_text(context, value.c_str(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
  };
  if (attribute == "number") {
    sqlite3_result_int(context, connection->Number());
  } else if (attribute == "user") {
    text(connection->User().name);
  } else if (attribute == "database") {
    text(connection->DatabaseName());
  } else if (attribute == "engine") {
    auto engine = connection->GetEngine();
    text(engine ? engine->Name() : std::string());
  } else {
    sqlite3_result_null(context);
  }
}

} // namespace

Connection::Connection(std::weak_ptr<Engine> engine, std::shared_ptr<Database> database,
                       int libraryVersion)
    : FEngine(std::move(engine)), FDatabase(std::move(database)), FLibraryVersion(libraryVersion),
      FWorkspace(std::make_unique<Workspace>()) {}

Connection::~Connection() {
  Close();
}

std::string Connection::DatabaseName() const {
  return FDatabase ? FDatabase->Name() : std::string("utility_db");
}

void Connection::Open(const std::string& user, const std::string& password,
                      const std::string& utilityFingerprint, bool utilityLogin) {
  try {
    if (IsUtility()) {
      if (!utilityLogin || !EqualNoCase(user, "DBA") || utilityFingerprint.empty() ||
          !SameFingerprint(SecretFingerprint(password), utilityFingerprint))
        throw SqlError(kLoginRefused);
      if (sqlite3_open_v2(":memory:", &FDb, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) !=
          SQLITE_OK)
        throw SqlError(kOutOfMemory);
      ConfigureHandle(FDb, FGuard);
      InstallHandlers();
      FUser = {kFirstDbaUserId, "DBA", {}, true};
    } else {
      FDb = FDatabase->OpenHandle(FGuard);
      InstallHandlers();
      SystemMode system(FGuard);
      // An empty or unknown user, a user with no stored password and a wrong password all end in
      // the same error, so the caller cannot tell them apart.
      auto record = user.empty() ? std::nullopt : FindUser(FDb, user);
      if (!record || record->passwordHash.empty() ||
          !FDatabase->Logins().Verify(record->name, record->passwordHash, password))
        throw SqlError(kLoginRefused);
      FUser = *record;
      LoadStoredOptions();
      EnsureCatalogue(FDb);
      // The recorder comes after EnsureCatalogue, so that whatever that call writes is not
      // recorded. A recorder made earlier would refuse a commit of recorded changes that does not
      // go through it.
      if (TransactionLog* log = FDatabase->Log())
        FRecorder = std::make_unique<ChangeRecorder>(FDb, FGuard, *log);
    }
  } catch (...) {
    // The handle may be open by now, with handlers that point to this object; Close ends both
    // before the error goes on.
    Close();
    throw;
  }
}

void Connection::InstallHandlers() {
  sqlite3_progress_handler(FDb, kProgressSteps, Progress, this);
  sqlite3_busy_handler(FDb, Busy, this);
  sqlite3_create_function(FDb, "connection_attribute", 1, SQLITE_UTF8, this, ConnectionAttribute,
                          nullptr, nullptr);
}

void Connection::LoadStoredOptions() {
  // The options for all users go in first and the user's own second, so that the user's win: 0
  // stored for all and 500 for the user gives 500.
  for (int64_t owner : {kPublicOptionsId, FUser.id}) {
    for (const auto& [name, value] : StoredOptions(FDb, owner)) {
      try {
        FOptions.Set(name, value);
      } catch (const SqlError&) {
        // A stored value this engine no longer accepts keeps the default.
      }
    }
  }
}

bool Connection::TryBegin(RequestEvents* events) {
  unsigned idle = 0;
  // Only the step from exactly 0 to busy succeeds, so a start from within a callback of the
  // running request fails too. Acquire pairs with the release in End: the new owner sees the plain
  // members as the last one left them.
  if (!FRequest.compare_exchange_strong(idle, kRequestBusy, std::memory_order_acquire))
    return false;
  FOwner.store(std::this_thread::get_id(), std::memory_order_relaxed);
  FEvents = events;
  FLastWait = {};
  return true;
}

void Connection::End() {
  FEvents = nullptr;
  // SQLite ends a transaction by itself on some failures (an interrupted write among them).
  if (FWriting && FDb && sqlite3_get_autocommit(FDb))
    SetWriting(false);
  if (FDropped)
    Close();
  FOwner.store(std::thread::id(), std::memory_order_relaxed);
  // Clears a cancel together with the request it was meant for.
  FRequest.store(0, std::memory_order_release);
}

bool Connection::Cancel() {
  unsigned state = FRequest.load();
  // When End clears the word first, the exchange fails and reloads state, and the loop ends with
  // false. Wake comes after the mark, because a sleeping request tests the mark when it is woken.
  while (state & kRequestBusy)
    if (FRequest.compare_exchange_weak(state, state | kRequestCancel)) {
      Wake();
      return true;
    }
  return false;
}

void Connection::Drop() {
  FDropped = true;
  Wake();
  CloseIfDropped();
}

void Connection::CloseIfDropped() {
  // Claims the free connection just to let End close it. When TryBegin fails, the close is left to
  // the End of the running request.
  if (FDropped && TryBegin(nullptr))
    End();
}

void Connection::SetBackup(std::unique_ptr<Backup> backup) {
  FBackup = std::move(backup);
}

void Connection::Close() {
  FBackup.reset();
  if (!FDb)
    return;
  // Statements and cursors go first: sqlite3_close_v2 keeps a handle alive while statements on it
  // are not finalized.
  FWorkspace->Clear();
  FAtCommit.clear();
  // The rollback must not be interrupted by a cancel or drop that is pending.
  sqlite3_progress_handler(FDb, 0, nullptr, nullptr);
  sqlite3_busy_handler(FDb, nullptr, nullptr);
  if (!sqlite3_get_autocommit(FDb)) {
    SystemMode system(FGuard);
    sqlite3_exec(FDb, "ROLLBACK", nullptr, nullptr, nullptr);
  }
  EndSubscriptions(*this);
  SetWriting(false);
  // The recorder works on the handle, so it goes while the handle is still open.
  FRecorder.reset();
  sqlite3_close_v2(FDb);
  FDb = nullptr;
}

void Connection::SetWriting(bool writing) {
  // Returning when nothing changes keeps AddWriter and RemoveWriter paired, so that a connection
  // counts once however many writes it makes.
  if (FWriting == writing || !FDatabase)
    return;
  FWriting = writing;
  if (writing)
    FDatabase->AddWriter();
  else
    FDatabase->RemoveWriter();
}

void Connection::FireWaitIfDue() {
  auto now = Clock::now();
  // The interval starts at the first progress of a request (within microseconds of its start),
  // so that a short request reads no clock at all.
  if (FLastWait == Clock::time_point{})
    FLastWait = now;
  // With the interval started at 0 ms, calls at 40 and 90 ms do nothing; one at 105 ms fires Wait,
  // and the next is due from 205 ms.
  if (FEvents && now - FLastWait >= kWaitInterval) {
    FLastWait = now;
    FEvents->Wait();
  }
}

void Connection::CheckInterrupt() {
  FireWaitIfDue();
  if (Interrupted())
    throw SqlError(kCancelled);
}

void Connection::SleepUntil(Clock::time_point until) {
  std::unique_lock lock(FSleepMutex);
  // The condition is tested under the mutex that Wake takes too, so a Wake just before the wait is
  // not lost. FWoken stays set while nobody sleeps; clearing it afterwards uses it up.
  FSleep.wait_until(lock, until, [this] { return FWoken || Interrupted(); });
  FWoken = false;
}

void Connection::Wake() {
  std::lock_guard lock(FSleepMutex);
  FWoken = true;
  FSleep.notify_all();
}

int Connection::Progress(void* self) {
  auto* connection = static_cast<Connection*>(self);
  connection->FireWaitIfDue();
  return connection->Interrupted() ? 1 : 0;
}

int Connection::Busy(void* self, int count) {
  auto* connection = static_cast<Connection*>(self);
  auto now = Clock::now();
  // Count 0 marks a new wait for a lock and restarts the clock. With a timeout of 500 the lock is
  // tried about every 5 ms until 500 ms have passed; 0 then makes SQLite give up with SQLITE_BUSY.
  // A timeout of 0 sets no limit.
  if (count == 0)
    connection->FBusySince = now;
  if (connection->Interrupted())
    return 0;
  long timeout = connection->FOptions.BlockingTimeout();
  if (timeout > 0 && now - connection->FBusySince >= std::chrono::milliseconds(timeout))
    return 0;
  connection->FireWaitIfDue();
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  return connection->Interrupted() ? 0 : 1;
}

void Connection::EnterTransaction(bool writes) {
  if (!FDb)
    return;
  if (sqlite3_get_autocommit(FDb)) {
    SystemMode system(FGuard);
    // IMMEDIATE takes the write lock here, where Busy can wait for it, and not at a later
    // statement. A read below isolation level 2 begins nothing: SQLite runs it in a transaction of
    // its own.
    if (writes) {
      FWorkspace->ReleaseSnapshots();
      ExecSql(FDb, "BEGIN IMMEDIATE");
    } else if (FOptions.IsolationLevel() >= 2) {
      ExecSql(FDb, "BEGIN DEFERRED");
    }
  }
  // A transaction that writes, also one that began by reading, is one the log records.
  if (writes && !sqlite3_get_autocommit(FDb)) {
    SetWriting(true);
    if (FRecorder)
      FRecorder->Join();
  }
}

void Connection::BeginReadSnapshot() {
  if (!FDb || !sqlite3_get_autocommit(FDb))
    return;
  SystemMode system(FGuard);
  ExecSql(FDb, "BEGIN DEFERRED");
}

void Connection::LockForWrite() {
  EnterTransaction(true);
  if (!FDb || sqlite3_txn_state(FDb, "main") == SQLITE_TXN_WRITE)
    return;
  // A write that changes nothing turns the read transaction into a write transaction. SQLite
  // does not wait for the lock of a transaction that reads already, so the wait is ours.
  SystemMode system(FGuard);
  StatementHandle write = PrepareOne(FDb, "UPDATE dbsys_info SET value = value WHERE 0");
  // Busy gets the number of the attempt as SQLite would pass it, so attempt 0 starts the timeout.
  for (int count = 0;; ++count) {
    int rc = sqlite3_step(write.get());
    sqlite3_reset(write.get());
    if (rc == SQLITE_DONE)
      return;
    if (rc != SQLITE_BUSY || !Busy(this, count))
      ThrowSqlite(FDb, rc);
  }
}

void Connection::Commit() {
  if (FDb && !sqlite3_get_autocommit(FDb)) {
    SystemMode system(FGuard);
    // When the commit throws, the steps below are skipped: the connection still counts as writing
    // and keeps its FAtCommit actions.
    auto commit = [this] { ExecSql(FDb, "COMMIT"); };
    if (FRecorder)
      FRecorder->Commit(commit);
    else
      commit();
    if (FDatabase)
      FDatabase->NoteTransactionEnded();
  }
  SetWriting(false);
  // The map is emptied before the first action runs, so an action may call AtCommit itself; what
  // it adds waits for the next commit.
  for (auto& [key, action] : std::exchange(FAtCommit, {}))
    action();
}

void Connection::Rollback() {
  FAtCommit.clear();
  if (FDb && !sqlite3_get_autocommit(FDb)) {
    SystemMode system(FGuard);
    ExecSql(FDb, "ROLLBACK");
    if (FDatabase)
      FDatabase->NoteTransactionEnded();
  }
  SetWriting(false);
}

void Connection::WriteAtOnce(const std::function<void()>& body) {
  // Inside an open transaction an error from body passes through without a rollback, since earlier
  // writes would be lost with it; the caller decides.
  if (!FDb || !sqlite3_get_autocommit(FDb)) {
    body();
    return;
  }
  EnterTransaction(true);
  try {
    body();
  } catch (...) {
    Rollback();
    throw;
  }
  Commit();
}

void Connection::AtCommit(const std::string& key, std::function<void()> action) {
  FAtCommit.insert_or_assign(key, std::move(action));
}

void Connection::SetOption(const std::string& name, const std::string& value, bool temporary,
                           bool forPublic) {
  std::string canonical = Options::CanonicalName(name);
  std::string normal = value.empty() ? std::string() : Options::Normalize(name, value);
  if (!temporary && !IsUtility()) {
    if (forPublic && !FUser.dba)
      throw SqlError(kPermissionDenied, "only a DBA sets options for all users");
    SystemMode system(FGuard);
    WriteAtOnce(
        [&] { StoreOption(FDb, forPublic ? kPublicOptionsId : FUser.id, canonical, normal); });
  }
  // Comes last, so that a refused or failed store leaves the option in use as it was.
  FOptions.Set(canonical, normal);
}

} // namespace dblib
