#include "dblib/engine/Alerts.h"

#include "dblib/engine/Connection.h"
#include "dblib/engine/ConnectionString.h"
#include "dblib/engine/Sqlite.h"
#include "dblib/engine/Status.h"
#include "dblib/engine/Workspace.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <optional>
#include <signal.h>
#include <sstream>
#include <string>
#include <unistd.h>

namespace dblib {

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kPollInterval = std::chrono::milliseconds(100);
constexpr int64_t kMostSubscriptions = 10000;
constexpr int64_t kMostHandle = INT32_MAX;
constexpr size_t kMostNameLength = 128;

// What the procedures answer.
enum AlertCode : int64_t {
  kAlertOk = 0,
  kAlertBadHandle = -1,
  kAlertStopped = -2,
  kAlertBadName = -3,
  kAlertNoneWaiting = -4,
  kAlertTimeout = -5,
  kAlertNoSubscribers = -6,
  kAlertNoHandle = -7,
};

constexpr const char* kAlertTables =
    "CREATE TABLE IF NOT EXISTS dbsys_alert_subscriber(handle INTEGER PRIMARY KEY,"
    " names TEXT NOT NULL, user_id INTEGER NOT NULL, process TEXT NOT NULL,"
    " stopped INTEGER NOT NULL DEFAULT 0);"
    "CREATE TABLE IF NOT EXISTS dbsys_alert_message(id INTEGER PRIMARY KEY,"
    " handle INTEGER NOT NULL REFERENCES dbsys_alert_subscriber(handle) ON DELETE CASCADE,"
    " msg_name TEXT NOT NULL, msg, msg_param);"
    "CREATE INDEX IF NOT EXISTS dbsys_alert_queue ON dbsys_alert_message(handle, id)";

// Processes: a subscription records its process as "boot/pid/start", the boot's id and the
// process's start time, so that a process that ended is not taken for a new one of its number.
std::string FirstLine(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line;
}

const std::string& BootId() {
  static const std::string id = FirstLine("/proc/sys/kernel/random/boot_id");
  return id;
}

// The start time of a process in clock ticks since boot; empty when it does not run.
std::string StartTime(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The command name, in parentheses, may hold blanks and parentheses itself.
  size_t close = stat.rfind(')');
  if (close == std::string::npos)
    return {};
  std::istringstream fields(stat.substr(close + 1));
  std::string field;
  for (int number = 3; fields >> field; ++number)
    if (number == 22)
      return field;
  return {};
}

std::string ProcessIdentity() {
  static std::mutex mutex;
  static pid_t pid = 0;
  static std::string identity;
  std::lock_guard lock(mutex);
  if (pid != getpid()) {
    pid = getpid();
    identity = BootId() + "/" + std::to_string(pid) + "/" + StartTime(pid);
  }
  return identity;
}

bool ProcessAlive(const std::string& identity) {
  size_t first = identity.find('/'), second = identity.find('/', first + 1);
  if (first == std::string::npos || second == std::string::npos ||
      identity.compare(0, first, BootId()) != 0 || first != BootId().size())
    return false;
  pid_t pid = static_cast<pid_t>(std::atol(identity.substr(first + 1, second - first - 1).c_str()));
  if (pid <= 0)
    return false;
  std::string start = identity.substr(second + 1);
  if (start.empty())
    return kill(pid, 0) == 0 || errno == EPERM;
  return StartTime(pid) == start;
}

// What the process knows of the subscriptions of its own connections and of the receives
// waiting, by database file.
class Hub {
public:
  static Hub& Get() {
    static auto* hub = new Hub;
    return *hub;
  }

  void Add(const std::string& path, int64_t handle, Connection* owner) {
    std::lock_guard lock(FMutex);
    FOwners[{path, handle}] = owner;
  }
  void Remove(const std::string& path, int64_t handle, Connection* owner) {
    std::lock_guard lock(FMutex);
    auto it = FOwners.find({path, handle});
    if (it != FOwners.end() && it->second == owner)
      FOwners.erase(it);
  }
  Connection* Owner(const std::string& path, int64_t handle) {
    std::lock_guard lock(FMutex);
    auto it = FOwners.find({path, handle});
    return it == FOwners.end() ? nullptr : it->second;
  }
  // Forgets the subscriptions of a connection; their handles.
  std::vector<int64_t> Release(Connection* owner) {
    std::lock_guard lock(FMutex);
    std::vector<int64_t> handles;
    for (auto it = FOwners.begin(); it != FOwners.end();) {
      if (it->second == owner) {
        handles.push_back(it->first.second);
        it = FOwners.erase(it);
      } else {
        ++it;
      }
    }
    return handles;
  }

  void Sleeping(const std::string& path, Connection* connection) {
    std::lock_guard lock(FMutex);
    FSleepers.emplace(path, connection);
  }
  void Awake(const std::string& path, Connection* connection) {
    std::lock_guard lock(FMutex);
    auto [begin, end] = FSleepers.equal_range(path);
    for (auto it = begin; it != end; ++it) {
      if (it->second == connection) {
        FSleepers.erase(it);
        return;
      }
    }
  }
  // Wakes the receives waiting on the file; they look at their queues again.
  void Wake(const std::string& path) {
    std::lock_guard lock(FMutex);
    auto [begin, end] = FSleepers.equal_range(path);
    for (auto it = begin; it != end; ++it)
      it->second->Wake();
  }

private:
  std::mutex FMutex;
  std::map<std::pair<std::string, int64_t>, Connection*> FOwners;
  std::multimap<std::string, Connection*> FSleepers;
};

// A receive that waits, registered for the wake-ups of its file.
class Sleeper {
public:
  Sleeper(std::string path, Connection& connection)
      : FPath(std::move(path)), FConnection(connection) {
    Hub::Get().Sleeping(FPath, &FConnection);
  }
  ~Sleeper() { Hub::Get().Awake(FPath, &FConnection); }
  Sleeper(const Sleeper&) = delete;
  Sleeper& operator=(const Sleeper&) = delete;

private:
  std::string FPath;
  Connection& FConnection;
};

const std::string& PathOf(const Connection& connection) {
  return connection.GetDatabase()->Path();
}

// Once the transaction commits, the receives of this process that wait on the file look at
// their queues.
void WakeAtCommit(Connection& connection) {
  std::string path = PathOf(connection);
  connection.AtCommit("alerts", [path] { Hub::Get().Wake(path); });
}

Value Code(int64_t code) {
  return Value::From({SQLITE_INTEGER, code, 0, nullptr, 0});
}

std::optional<int64_t> IntegerOf(const Value& value) {
  if (value.type != SQLITE_INTEGER)
    return std::nullopt;
  return value.integer;
}

std::string Trimmed(const std::string& text) {
  size_t begin = text.find_first_not_of(" \t\r\n");
  if (begin == std::string::npos)
    return {};
  return text.substr(begin, text.find_last_not_of(" \t\r\n") - begin + 1);
}

// The names of a subscription text as the table keeps them: ";a;b;", trimmed, in lower case,
// empty ones left out.
std::string SubscriptionNames(const Value& text) {
  std::string names = ";";
  std::istringstream parts(text.type == SQLITE_NULL ? std::string() : TextOf(text.View()));
  for (std::string part; std::getline(parts, part, ';');) {
    std::string name = LowerCase(Trimmed(part));
    if (!name.empty())
      names += name + ";";
  }
  return names;
}

// A message name, trimmed; empty when it cannot name a message.
std::string MessageName(const Value& value) {
  std::string name = value.type == SQLITE_NULL ? std::string() : Trimmed(TextOf(value.View()));
  if (name.size() > kMostNameLength || name.find(';') != std::string::npos)
    return {};
  return name;
}

// The procedures that commit at once need their connection without a transaction: streams
// store their rows, a transaction that has only read ends; one that has written, or a
// statement still running (a function's caller), refuses.
void LeaveTransaction(Connection& connection) {
  connection.GetWorkspace().ReleaseSnapshots();
  sqlite3* db = connection.Handle();
  for (sqlite3_stmt* s = sqlite3_next_stmt(db, nullptr); s; s = sqlite3_next_stmt(db, s))
    if (sqlite3_stmt_busy(s))
      throw SqlError(kTransactionOpen, "a statement of the connection is running");
  if (sqlite3_txn_state(db, "main") == SQLITE_TXN_WRITE)
    throw SqlError(kTransactionOpen, "it has written; commit or roll back first");
  connection.Commit();
}

// Runs work in a transaction of its own that commits at once; its result.
template <class Work>
int64_t AtOnce(Connection& connection, Work work) {
  LeaveTransaction(connection);
  connection.EnterTransaction(true);
  try {
    int64_t result;
    {
      SystemMode system(connection.Guard());
      result = work(connection.Handle());
    }
    connection.Commit();
    return result;
  } catch (...) {
    try {
      connection.Rollback();
    } catch (const SqlError&) {
      // The handle closes with the connection, which rolls back.
    }
    throw;
  }
}

// A subscription lives while its connection does: one of this process while the hub knows
// it, one of another process while that process runs.
bool Alive(const std::string& path, int64_t handle, const std::string& process) {
  return process == ProcessIdentity() ? Hub::Get().Owner(path, handle) != nullptr
                                      : ProcessAlive(process);
}

// Removes the subscriptions that outlived their connections (a process that ended, a close
// that could not remove its own), with their queues.
void Sweep(const std::string& path, sqlite3* db) {
  std::vector<int64_t> dead;
  {
    std::map<std::string, bool> processes;
    std::string own = ProcessIdentity();
    SqliteStatement s(db, "SELECT handle, process FROM dbsys_alert_subscriber");
    while (s.Step()) {
      int64_t handle = s.Integer(0);
      std::string process = s.Text(1);
      bool alive;
      if (process == own) {
        alive = Hub::Get().Owner(path, handle) != nullptr;
      } else {
        auto [it, added] = processes.try_emplace(process, false);
        if (added)
          it->second = ProcessAlive(process);
        alive = it->second;
      }
      if (!alive)
        dead.push_back(handle);
    }
  }
  SqliteStatement remove(db, "DELETE FROM dbsys_alert_subscriber WHERE handle = ?");
  for (int64_t handle : dead) {
    remove.Reset();
    remove.Bind(1, handle).Step();
  }
}

// The lowest handle from that one on that no subscription holds; 0 when none is left.
int64_t FreeHandle(sqlite3* db, int64_t from) {
  SqliteStatement s(db, "SELECT min(h) FROM (SELECT ?1 AS h UNION ALL SELECT handle + 1 FROM"
                        " dbsys_alert_subscriber WHERE handle >= ?1) WHERE h <= ?2 AND h NOT IN"
                        " (SELECT handle FROM dbsys_alert_subscriber)");
  s.Bind(1, from).Bind(2, kMostHandle).Step();
  return s.Integer(0);
}

// Handles count up, so that an old handle does not name a new subscription soon; past the
// highest they begin again at the lowest free one.
int64_t NextHandle(sqlite3* db) {
  SqliteStatement last(db, "SELECT value FROM dbsys_info WHERE key = 'alert_handle'");
  int64_t from = last.Step() ? std::atoll(last.Text(0).c_str()) + 1 : 1;
  int64_t handle = FreeHandle(db, from < 1 || from > kMostHandle ? 1 : from);
  if (handle == 0)
    handle = FreeHandle(db, 1);
  SqliteStatement store(db, "INSERT OR REPLACE INTO dbsys_info VALUES('alert_handle', ?)");
  store.Bind(1, std::to_string(handle)).Step();
  return handle;
}

Value Subscribe(Connection& connection, std::vector<Value>& parameters) {
  std::string names = SubscriptionNames(parameters[0]);
  const std::string& path = PathOf(connection);
  int64_t handle = 0;
  try {
    return Code(AtOnce(connection, [&](sqlite3* db) -> int64_t {
      Sweep(path, db);
      SqliteStatement count(db, "SELECT count(*) FROM dbsys_alert_subscriber");
      if (count.Step() && count.Integer(0) >= kMostSubscriptions)
        return kAlertNoHandle;
      handle = NextHandle(db);
      if (handle == 0)
        return kAlertNoHandle;
      SqliteStatement insert(db, "INSERT INTO dbsys_alert_subscriber(handle, names, user_id,"
                                 " process) VALUES(?, ?, ?, ?)");
      insert.Bind(1, handle)
          .Bind(2, names)
          .Bind(3, connection.User().id)
          .Bind(4, ProcessIdentity())
          .Step();
      // Known before the commit, so that no other connection's sweep takes it for dead.
      Hub::Get().Add(path, handle, &connection);
      return handle;
    }));
  } catch (...) {
    if (handle != 0)
      Hub::Get().Remove(path, handle, &connection);
    throw;
  }
}

// The subscription's stop or its oldest message, taken: kAlertStopped, or kAlertOk with the
// message in the out parameters; kAlertBadHandle for a subscription gone; nothing when
// neither waits.
std::optional<int64_t> Take(Connection& connection, int64_t handle,
                            std::vector<Value>& parameters) {
  std::vector<Value> message;
  constexpr int64_t kNothing = 1;
  int64_t code = AtOnce(connection, [&](sqlite3* db) -> int64_t {
    SqliteStatement subscription(db, "SELECT stopped FROM dbsys_alert_subscriber WHERE handle = ?");
    if (!subscription.Bind(1, handle).Step())
      return kAlertBadHandle;
    if (subscription.Integer(0) != 0) {
      SqliteStatement clear(db, "UPDATE dbsys_alert_subscriber SET stopped = 0 WHERE handle = ?");
      clear.Bind(1, handle).Step();
      return kAlertStopped;
    }
    StatementHandle next = PrepareOne(db, "SELECT id, msg_name, msg, msg_param FROM"
                                          " dbsys_alert_message WHERE handle = ? ORDER BY id"
                                          " LIMIT 1");
    sqlite3_bind_int64(next.get(), 1, handle);
    int rc = sqlite3_step(next.get());
    if (rc == SQLITE_DONE)
      return kNothing;
    if (rc != SQLITE_ROW)
      ThrowSqlite(db, rc);
    int64_t id = sqlite3_column_int64(next.get(), 0);
    for (int column = 1; column <= 3; ++column)
      message.push_back(Value::From(ColumnValue(next.get(), column)));
    next.reset();
    SqliteStatement remove(db, "DELETE FROM dbsys_alert_message WHERE id = ?");
    remove.Bind(1, id).Step();
    return kAlertOk;
  });
  if (code == kNothing)
    return std::nullopt;
  if (code == kAlertOk)
    std::move(message.begin(), message.end(), parameters.begin() + 2);
  return code;
}

struct QueueState {
  bool exists = false;
  bool stopped = false;
  bool waiting = false;
};

// A look at the subscription outside any transaction.
QueueState Look(Connection& connection, int64_t handle) {
  SystemMode system(connection.Guard());
  SqliteStatement s(connection.Handle(),
                    "SELECT stopped, EXISTS(SELECT 1 FROM dbsys_alert_message WHERE handle = ?1)"
                    " FROM dbsys_alert_subscriber WHERE handle = ?1");
  if (!s.Bind(1, handle).Step())
    return {};
  return {true, s.Integer(0) != 0, s.Integer(1) != 0};
}

Value Receive(Connection& connection, std::vector<Value>& parameters) {
  auto handle = IntegerOf(parameters[0]);
  const std::string& path = PathOf(connection);
  if (!handle || Hub::Get().Owner(path, *handle) != &connection)
    return Code(kAlertBadHandle);
  int64_t timeout = IntegerOf(parameters[1]).value_or(0);
  std::optional<Clock::time_point> deadline;
  if (timeout != 0)
    deadline = Clock::now() + std::chrono::milliseconds(std::max<int64_t>(timeout, 0));
  LeaveTransaction(connection);
  // Registered before the first look, so that no wake-up falls between a look and the sleep.
  Sleeper sleeper(path, connection);
  for (;;) {
    QueueState state = Look(connection, *handle);
    if (!state.exists)
      return Code(kAlertBadHandle);
    if (state.stopped || state.waiting) {
      try {
        if (auto code = Take(connection, *handle, parameters))
          return Code(*code);
      } catch (const SqlError& e) {
        // The write lock stayed taken for blocking_timeout: the message waits on.
        if (e.Code() != kLockTimeout)
          throw;
      }
    }
    auto now = Clock::now();
    if (deadline && now >= *deadline)
      return Code(kAlertTimeout);
    connection.CheckInterrupt();
    auto until = now + kPollInterval;
    connection.SleepUntil(deadline && *deadline < until ? *deadline : until);
  }
}

Value Unsubscribe(Connection& connection, std::vector<Value>& parameters) {
  auto handle = IntegerOf(parameters[0]);
  const std::string& path = PathOf(connection);
  if (!handle || Hub::Get().Owner(path, *handle) != &connection)
    return Code(kAlertBadHandle);
  AtOnce(connection, [&](sqlite3* db) -> int64_t {
    SqliteStatement remove(db, "DELETE FROM dbsys_alert_subscriber WHERE handle = ?");
    remove.Bind(1, *handle).Step();
    return kAlertOk;
  });
  Hub::Get().Remove(path, *handle, &connection);
  return Code(kAlertOk);
}

Value Stop(Connection& connection, std::vector<Value>& parameters) {
  auto handle = IntegerOf(parameters[0]);
  if (!handle)
    return Code(kAlertBadHandle);
  const std::string& path = PathOf(connection);
  return Code(AtOnce(connection, [&](sqlite3* db) -> int64_t {
    SqliteStatement s(db, "SELECT user_id, process FROM dbsys_alert_subscriber WHERE handle = ?");
    if (!s.Bind(1, *handle).Step() || !Alive(path, *handle, s.Text(1)))
      return kAlertBadHandle;
    // Only the subscriber's user or a DBA stops a subscription.
    if (s.Integer(0) != connection.User().id && !connection.User().dba)
      return kAlertBadHandle;
    SqliteStatement stop(db, "UPDATE dbsys_alert_subscriber SET stopped = 1 WHERE handle = ?");
    stop.Bind(1, *handle).Step();
    WakeAtCommit(connection);
    return kAlertOk;
  }));
}

// The user a message name names, if any: that user's messages are that user's alone.
std::optional<int64_t> AddressedUser(sqlite3* db, const std::string& name) {
  if (auto user = FindUser(db, name))
    return user->id;
  return std::nullopt;
}

Value Send(Connection& connection, std::vector<Value>& parameters) {
  std::string name = MessageName(parameters[0]);
  if (name.empty())
    return Code(kAlertBadName);
  connection.EnterTransaction(true);
  SystemMode system(connection.Guard());
  sqlite3* db = connection.Handle();
  Sweep(PathOf(connection), db);
  StatementHandle insert = PrepareOne(
      db, "INSERT INTO dbsys_alert_message(handle, msg_name, msg, msg_param)"
          " SELECT handle, ?1, ?2, ?3 FROM dbsys_alert_subscriber"
          " WHERE instr(names, ';' || lower(?1) || ';') > 0 AND (?4 IS NULL OR user_id = ?4)"
          " ORDER BY handle");
  sqlite3_bind_text(insert.get(), 1, name.data(), static_cast<int>(name.size()), SQLITE_STATIC);
  BindValue(insert.get(), 2, parameters[1].View());
  BindValue(insert.get(), 3, parameters[2].View());
  if (auto user = AddressedUser(db, name))
    sqlite3_bind_int64(insert.get(), 4, *user);
  int rc = sqlite3_step(insert.get());
  if (rc != SQLITE_DONE)
    ThrowSqlite(db, rc);
  if (sqlite3_changes(db) == 0)
    return Code(kAlertNoSubscribers);
  WakeAtCommit(connection);
  return Code(kAlertOk);
}

Value Clear(Connection& connection, std::vector<Value>& parameters) {
  std::string name = MessageName(parameters[0]);
  if (name.empty())
    return Code(kAlertBadName);
  connection.EnterTransaction(true);
  SystemMode system(connection.Guard());
  sqlite3* db = connection.Handle();
  // A user's messages are cleared by that user or a DBA only.
  auto user = AddressedUser(db, name);
  if (user && *user != connection.User().id && !connection.User().dba)
    return Code(kAlertNoneWaiting);
  SqliteStatement remove(db, "DELETE FROM dbsys_alert_message WHERE msg_name = ? COLLATE NOCASE");
  remove.Bind(1, name).Step();
  return Code(sqlite3_changes(db) == 0 ? kAlertNoneWaiting : kAlertOk);
}

} // namespace

const std::vector<SystemProcedure>& AlertProcedures() {
  static const std::vector<SystemProcedure> procedures = {
      {"ov_alert_subscribe",
       "create procedure ov_alert_subscribe(in subscription long varchar)\n"
       "begin\n  -- built into the engine\nend",
       Subscribe},
      {"ov_alert_receive",
       "create procedure ov_alert_receive(in handle integer, in timeout integer,"
       " out msg_name varchar(128), out msg long varchar, out msg_param integer)\n"
       "begin\n  -- built into the engine\nend",
       Receive},
      {"ov_alert_unsubscribe",
       "create procedure ov_alert_unsubscribe(in handle integer)\n"
       "begin\n  -- built into the engine\nend",
       Unsubscribe},
      {"ov_alert_send",
       "create procedure ov_alert_send(in msg_name long varchar, in msg long varchar,"
       " in msg_param integer)\n"
       "begin\n  -- built into the engine\nend",
       Send},
      {"ov_alert_clear",
       "create procedure ov_alert_clear(in msg_name long varchar)\n"
       "begin\n  -- built into the engine\nend",
       Clear},
      {"ov_alert_stop",
       "create procedure ov_alert_stop(in handle integer)\n"
       "begin\n  -- built into the engine\nend",
       Stop},
  };
  return procedures;
}

void EnsureAlertTables(sqlite3* db) {
  ExecSql(db, kAlertTables);
}

void EndSubscriptions(Connection& connection) {
  if (!connection.GetDatabase() || !connection.Handle())
    return;
  std::vector<int64_t> handles = Hub::Get().Release(&connection);
  if (handles.empty())
    return;
  // Best effort: what stays is swept later as the subscriptions of no live connection.
  sqlite3* db = connection.Handle();
  sqlite3_busy_timeout(db, 1000);
  try {
    connection.EnterTransaction(true);
    {
      SystemMode system(connection.Guard());
      SqliteStatement remove(db, "DELETE FROM dbsys_alert_subscriber WHERE handle = ?");
      for (int64_t handle : handles) {
        remove.Reset();
        remove.Bind(1, handle).Step();
      }
    }
    connection.Commit();
  } catch (const SqlError&) {
    SystemMode system(connection.Guard());
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
  }
}

} // namespace dblib
