// The alert procedures, called as the alert listener calls them: subscriptions by names, by
// user and both, sends delivered at commit, receives that wait without locks and wake on a
// send, a stop, a cancel or the end of their connection, across connections and processes;
// their catalogue rows.
#include "Cursors.h"

#include <sqlite3.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <thread>

namespace dblibtest {
namespace {

using namespace std::chrono_literals;

// What a call answered: the request's code, and its outputs as text (the procedure's result
// first; "NULL" for NULL).
struct Answer {
  int32_t code = 0;
  std::vector<std::string> values;

  // A failed request has no outputs, so its code stands in for the result. A request that succeeds
  // with the values {"-5"} gives -5, while one that fails with -308 gives -308.
  int32_t Result() const { return code == 0 && !values.empty() ? std::stoi(values[0]) : code; }
};

// "?=call <owner>ov_alert_x(?, ...)" with the host values the listener sends.
class Alerts {
public:
  // The owner is passed with its trailing dot, so an empty string gives an unqualified call.
  // Library and session are kept by reference and must outlive this object.
  Alerts(const Library& library, Session& session, std::string owner = "SYS.")
      : FLib(library), FSession(session), FClient(library, session), FOwner(std::move(owner)) {}

  int32_t Subscribe(const std::string& names) {
    return Call("subscribe", 1, [&](HostArea& in) { in.Text(names); }).Result();
  }
  // Outputs: result, msg_name, msg, msg_param.
  Answer Receive(int32_t handle, int32_t timeout) {
    // The last three parameters are outputs, so they are skipped on input but still need a mark in
    // the call.
    return Call("receive", 5, [&](HostArea& in) { in.Int(handle).Int(timeout).Skip(3); });
  }
  int32_t Unsubscribe(int32_t handle) {
    return Call("unsubscribe", 1, [&](HostArea& in) { in.Int(handle); }).Result();
  }
  int32_t Send(const std::string& name, const std::string& message, int32_t parameter) {
    return Call("send", 3, [&](HostArea& in) { in.Text(name).Text(message).Int(parameter); })
        .Result();
  }
  int32_t Clear(const std::string& name) {
    return Call("clear", 1, [&](HostArea& in) { in.Text(name); }).Result();
  }
  int32_t Stop(int32_t handle) {
    return Call("stop", 1, [&](HostArea& in) { in.Int(handle); }).Result();
  }
  // Runs one procedure from prepare to drop. The callback fills in the arguments, in the order of
  // the parameters, after the slot for the result is in place.
  Answer Call(const std::string& procedure, int parameters,
              const std::function<void(HostArea&)>& values) {
    std::string marks;
    for (int i = 0; i < parameters; ++i)
      marks += i ? ",?" : "?";
    int16_t number =
        FClient.Prepare("?=call " + FOwner + "ov_alert_" + procedure + "(" + marks + ")");
    // No statement was made, so there is nothing to drop, and the session's code explains why.
    if (number == 0)
      return {FSession.Code(), {}};
    // One slot more than there are parameters, because the "?=" in front of the call takes the
    // first.
    HostArea in(FLib, static_cast<unsigned>(parameters) + 1);
    in.Null(1, 496);
    values(in);
    HostArea out(FLib, 4);
    // Four outputs are bound for every procedure, which is enough for receive; for the others only
    // the first is read below.
    for (int i = 0; i < 4; ++i)
      out.Bind(i, 460, 300);
    out.Get()->sqld = 4;
    Answer answer{FClient.Execute(number, in.Get(), out.Get()), {}};
    if (answer.code == 0)
      for (int i = 0; i < (procedure == "receive" ? 4 : 1); ++i)
        answer.values.push_back(out.Indicator(i) < 0 ? "NULL" : out.TextAt(i));
    FClient.Drop(number);
    return answer;
  }

private:
  const Library& FLib;
  Session& FSession;
  Client FClient;
  std::string FOwner;
};

// The answer of a receive that got a message: request code 0, result "0", then name, text and
// parameter, all as text.
Answer Message(const std::string& name, const std::string& text, const std::string& parameter) {
  return {0, {"0", name, text, parameter}};
}

bool operator==(const Answer& a, const Answer& b) {
  return a.code == b.code && a.values == b.values;
}

// Lets GoogleTest show the code and values when two answers differ.
std::ostream& operator<<(std::ostream& out, const Answer& a) {
  out << "{" << a.code;
  for (const auto& v : a.values)
    out << ", " << v;
  return out << "}";
}

// Waits (without a bound on the machine's speed, but for a minute at most) until a condition
// holds.
bool Eventually(const std::function<bool()>& condition) {
  for (auto end = std::chrono::steady_clock::now() + 60s; std::chrono::steady_clock::now() < end;
       std::this_thread::sleep_for(5ms))
    if (condition())
      return true;
  return false;
}

// Gives each test two connections to the same engine. Mostly A subscribes and receives while B
// sends, which shows that messages cross connections.
class AlertTest : public EngineFixture {
protected:
  void SetUp() override {
    EngineFixture::SetUp();
    // The callbacks are registered for A alone, so the tests count waits on A.
    RegisterAll(FLib, A.Ca());
    ASSERT_EQ(A.Connect(ConnectString()), 0) << A.Error();
    ASSERT_EQ(B.Connect(ConnectString()), 0) << B.Error();
  }
  Events Snapshot(Session& s) {
    // Callbacks may fire on the receiving thread, so the events are copied under the lock and the
    // copy is examined after it is released.
    std::lock_guard lock(EventsMutex());
    return EventsOf(s.Ca());
  }
  bool Working(Session& s) {
    return (FLib.Get<unsigned (*)(Tsqlca*)>("db_is_working")(s.Ca()) & 0xffff) != 0;
  }
  // Runs a receive of A on a thread of its own; Join gives its answer.
  void ReceiveInBackground(int32_t handle, int32_t timeout) {
    // The thread writes FWaited, which may be read only after Join. Every call needs its Join,
    // since destroying or reassigning a std::thread that is still joinable terminates the program.
    FWaiter = std::thread([this, handle, timeout] { FWaited = AlertsA.Receive(handle, timeout); });
    // Two wait callbacks prove that the receive is really waiting and not just started. The count
    // carries over from earlier receives, so a test resets it before it relies on this again.
    ASSERT_TRUE(Eventually([&] { return Working(A) && Snapshot(A).waits >= 2; }))
        << "the receive waits and fires the wait callback meanwhile";
  }
  Answer Join() {
    FWaiter.join();
    return FWaited;
  }
  // Whether a checkpoint can take every page of the log back into the file: no connection
  // holds a read or write transaction.
  bool NoLockHeld() {
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open(FDbFile.c_str(), &db), SQLITE_OK);
    // A truncating checkpoint reports SQLITE_BUSY when a reader or writer is in its way. This
    // connection has no busy handler, so the answer comes at once.
    int rc = sqlite3_wal_checkpoint_v2(db, "main", SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
    sqlite3_close(db);
    return rc == SQLITE_OK;
  }
  void Commit(Session& s) {
    FLib.Commit(s.Ca());
    ASSERT_EQ(s.Code(), 0) << s.Error();
  }

  // Declared ahead of the Alerts members, which hold references to these sessions and so must be
  // destroyed first.
  Session A{FLib}, B{FLib};
  Alerts AlertsA{FLib, A}, AlertsB{FLib, B};
  std::thread FWaiter;
  Answer FWaited;
};

TEST_F(AlertTest, SendAndReceiveOnTwoConnections) {
  // Names are separated by ";", trimmed and matched without regard to case, and the empty item
  // after the last ";" is ignored.
  int32_t handle = AlertsA.Subscribe(" orders ;Stock;");
  ASSERT_GT(handle, 0);
  EXPECT_NE(AlertsB.Subscribe("orders"), handle) << "every subscription has a handle of its own";
  EXPECT_EQ(AlertsB.Send("ORDERS", "new order", 7), 0);
  EXPECT_EQ(AlertsA.Receive(handle, 300).Result(), -5) << "a send is delivered at its commit";
  Commit(B);
  // A time-out of 0 waits without limit, so this call returns only because the message has been
  // committed.
  EXPECT_EQ(AlertsA.Receive(handle, 0), Message("ORDERS", "new order", "7"));

  // This message must not show up: the next receive has to return "first".
  EXPECT_EQ(AlertsB.Send("stock", "rolled back", 1), 0);
  FLib.Rollback(B.Ca());
  EXPECT_EQ(AlertsB.Send(" Stock ", "first", 1), 0);
  EXPECT_EQ(AlertsB.Send("stock", "second", 2), 0);
  Commit(B);
  EXPECT_EQ(AlertsA.Receive(handle, 0), Message("Stock", "first", "1"))
      << "in the order sent, names trimmed";
  EXPECT_EQ(AlertsA.Receive(handle, 0), Message("stock", "second", "2"));
  EXPECT_EQ(AlertsA.Receive(handle, -1).Result(), -5) << "a negative time-out does not wait";

  // -6 means that nobody subscribes to the name, while -3 below rejects the name itself: empty,
  // blank, containing the separator or, at 129 characters, too long.
  EXPECT_EQ(AlertsB.Send("nobody", "x", 0), -6);
  for (const char* bad : {"", "  ", "a;b"})
    EXPECT_EQ(AlertsB.Send(bad, "x", 0), -3) << "'" << bad << "'";
  EXPECT_EQ(AlertsB.Send(std::string(129, 'n'), "x", 0), -3);

  EXPECT_EQ(AlertsB.Send("stock", "cleared", 3), 0);
  EXPECT_EQ(AlertsB.Send("orders", "kept", 4), 0);
  Commit(B);
  EXPECT_EQ(AlertsB.Clear("STOCK"), 0);
  // The first clear already removed the message, so nothing is left and the answer is -4, even
  // before the commit.
  EXPECT_EQ(AlertsB.Clear("stock"), -4);
  Commit(B);
  EXPECT_EQ(AlertsA.Receive(handle, 0), Message("orders", "kept", "4"));

  EXPECT_EQ(AlertsB.Receive(handle, 0).Result(), -1) << "a handle serves its own connection";
  EXPECT_EQ(AlertsB.Unsubscribe(handle), -1);
  EXPECT_EQ(AlertsA.Unsubscribe(handle), 0);
  EXPECT_EQ(AlertsA.Unsubscribe(handle), -1);
  EXPECT_EQ(AlertsA.Receive(handle, 0).Result(), -1);
  EXPECT_EQ(AlertsA.Receive(0, 0).Result(), -1);
  // B's subscription took handle + 1, so the next ones are + 2 and + 3. The handle given up just
  // above is not handed out again here.
  EXPECT_EQ(Alerts(FLib, A, "").Subscribe("orders"), handle + 2) << "without an owner";
  EXPECT_EQ(Alerts(FLib, A, "\"SYS\".").Subscribe("orders"), handle + 3) << "the owner quoted";
}

TEST_F(AlertTest, AReceiveWaitingOnAThreadHoldsNoLockAndWakesOnASend) {
  int32_t handle = AlertsA.Subscribe("wake");
  ASSERT_GT(handle, 0);
  ReceiveInBackground(handle, 0);
  // Checked while A is still waiting. B then creates a table and commits, which a lock held by the
  // receive would prevent.
  EXPECT_TRUE(NoLockHeld());
  EXPECT_EQ(B.Exec("create table t(a int)"), 0);
  EXPECT_EQ(B.Exec("insert into t values(1)"), 0);
  EXPECT_EQ(AlertsB.Send("wake", "up", -3), 0);
  Commit(B);
  EXPECT_EQ(Join(), Message("wake", "up", "-3"));
}

TEST_F(AlertTest, SubscribersByNamesByUserAndBoth) {
  ASSERT_EQ(B.Exec("grant connect to clerk identified by 'pw'"), 0);
  Commit(B);
  Session clerk(FLib);
  ASSERT_EQ(clerk.Connect(ConnectString("clerk", "pw")), 0);
  Alerts alertsClerk(FLib, clerk);
  int32_t names = AlertsA.Subscribe("orders");            // by names
  int32_t user = alertsClerk.Subscribe("clerk");          // by user
  int32_t both = alertsClerk.Subscribe("Clerk;orders");   // both
  // B is not the clerk, so "clerk" brings it nothing here. It gets "returns" as an ordinary name
  // and "DBA" as its own user name.
  int32_t other = AlertsB.Subscribe("clerk;returns;DBA"); // with another user's name
  ASSERT_TRUE(names > 0 && user > 0 && both > 0 && other > 0);

  EXPECT_EQ(AlertsB.Send("orders", "to all", 1), 0);
  EXPECT_EQ(AlertsB.Send("CLERK", "to the clerk", 2), 0);
  Commit(B);
  EXPECT_EQ(alertsClerk.Send("returns", "to B", 3), 0);
  Commit(clerk);
  auto taken = [](Alerts& alerts, int32_t handle) {
    std::vector<std::string> texts;
    // A time-out of -1 does not wait, so the loop drains what has been delivered and ends at the
    // first result other than 0. Index 2 is the message text, after the result and the name.
    for (Answer a; (a = alerts.Receive(handle, -1)).Result() == 0;)
      texts.push_back(a.values[2]);
    return texts;
  };
  using Texts = std::vector<std::string>;
  EXPECT_EQ(taken(AlertsA, names), Texts{"to all"});
  EXPECT_EQ(taken(alertsClerk, user), Texts{"to the clerk"});
  EXPECT_EQ(taken(alertsClerk, both), (Texts{"to all", "to the clerk"}));
  EXPECT_EQ(taken(AlertsB, other), Texts{"to B"}) << "a user's messages are that user's alone";

  EXPECT_EQ(AlertsA.Unsubscribe(names), 0);
  EXPECT_EQ(AlertsB.Send("orders", "still", 4), 0) << "the clerk's subscription by both";
  Commit(B);
  EXPECT_EQ(alertsClerk.Unsubscribe(both), 0);
  // The last subscription to "orders" is gone, so the send is refused. "clerk" is still served by
  // the handle in user, so the next send succeeds.
  EXPECT_EQ(AlertsB.Send("orders", "gone", 5), -6);
  EXPECT_EQ(AlertsB.Send("clerk", "waits", 6), 0);
  Commit(B);
  EXPECT_EQ(AlertsA.Clear("clerk"), 0) << "a DBA clears any user's messages";
  // Sent after A's clear, so it is this message that the clerk's own clear removes further down.
  EXPECT_EQ(AlertsA.Send("clerk", "waits", 7), 0);
  EXPECT_EQ(AlertsA.Send("DBA", "for a DBA", 8), 0);
  Commit(A);
  EXPECT_EQ(alertsClerk.Clear("DBA"), -4) << "another user's messages are not the clerk's";
  EXPECT_EQ(alertsClerk.Clear("clerk"), 0);
  Commit(clerk);
  EXPECT_EQ(taken(alertsClerk, user), Texts{});
  EXPECT_EQ(taken(AlertsB, other), Texts{"for a DBA"});
}

TEST_F(AlertTest, TimeOut) {
  int32_t handle = AlertsA.Subscribe("late");
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(AlertsA.Receive(handle, 300).Result(), -5);
  // Only a lower bound is checked, since a busy machine may take longer.
  EXPECT_GE(std::chrono::steady_clock::now() - start, 300ms);
  EXPECT_GE(Snapshot(A).waits, 1) << "the wait callback fires while the receive waits";
}

TEST_F(AlertTest, StopEndsAReceiveWaitingOnAThreadOrTheNextOne) {
  int32_t handle = AlertsA.Subscribe("stop");
  ASSERT_GT(handle, 0);
  ReceiveInBackground(handle, 0);
  // No commit follows: unlike a send, a stop takes effect at once.
  EXPECT_EQ(AlertsB.Stop(handle), 0);
  EXPECT_EQ(Join().Result(), -2);
  // No receive is waiting now, so the stop is kept and ends the next one. The receive after that
  // runs into its time-out as usual.
  EXPECT_EQ(AlertsB.Stop(handle), 0);
  EXPECT_EQ(AlertsA.Receive(handle, 0).Result(), -2) << "a stop before the receive is not lost";
  EXPECT_EQ(AlertsA.Receive(handle, 100).Result(), -5) << "a stop ends one receive";

  EXPECT_EQ(AlertsB.Stop(handle + 100), -1);
  ASSERT_EQ(B.Exec("grant connect to clerk identified by 'pw'"), 0);
  Commit(B);
  Session clerk(FLib);
  ASSERT_EQ(clerk.Connect(ConnectString("clerk", "pw")), 0);
  // The clerk gets the same -1 as for a handle that does not exist.
  EXPECT_EQ(Alerts(FLib, clerk).Stop(handle), -1) << "only its user or a DBA stops it";
}

TEST_F(AlertTest, CancelDropAndEngineStopEndAReceiveWaitingOnAThread) {
  int32_t handle = AlertsA.Subscribe("ends");
  ASSERT_GT(handle, 0);
  ReceiveInBackground(handle, 0);
  // Called from the test's thread while A's own request is still running on the other one.
  EXPECT_EQ(FLib.Get<int (*)(Tsqlca*)>("db_cancel_request")(A.Ca()), 1);
  // A cancel fails the request itself, so it appears in the answer's code, whereas a stop is a
  // result of the procedure.
  EXPECT_EQ(Join().code, -299);
  EXPECT_EQ(AlertsA.Receive(handle, -1).Result(), -5) << "the subscription stays";

  {
    std::lock_guard lock(EventsMutex());
    // Now the wait callback itself cancels, from within the receive. With the count set to 0
    // first, a final count of 1 shows that the receive ended at the first callback.
    EventsOf(A.Ca()).cancelOnWait = true;
    EventsOf(A.Ca()).waits = 0;
  }
  EXPECT_EQ(AlertsA.Receive(handle, 0).code, -299) << "a cancel from the wait callback";
  EXPECT_EQ(Snapshot(A).waits, 1);
  {
    std::lock_guard lock(EventsMutex());
    EventsOf(A.Ca()).cancelOnWait = false;
    // Reset again because ReceiveInBackground takes two counted waits as proof that the new
    // receive is waiting.
    EventsOf(A.Ca()).waits = 0;
  }

  // Read before the receive starts, since A is busy with that request afterwards.
  std::string number = A.Eval("connection_attribute('number')");
  ReceiveInBackground(handle, 0);
  EXPECT_EQ(B.Exec("drop connection " + number), 0) << B.Error();
  EXPECT_EQ(Join().code, -308);
  EXPECT_EQ(AlertsB.Send("ends", "x", 0), -6) << "its subscriptions ended with the connection";
  Commit(B);

  // AlertsA refers to the session, so it can go on after the reconnect. Its old handle ended with
  // the old connection, hence the new subscription.
  ASSERT_EQ(A.Connect(ConnectString()), 0);
  handle = AlertsA.Subscribe("ends");
  {
    std::lock_guard lock(EventsMutex());
    EventsOf(A.Ca()).waits = 0;
  }
  ReceiveInBackground(handle, 0);
  // A session that has not connected stops the engine, so that the ending of A's receive comes
  // from the engine and not from another request on A.
  Session stopper(FLib);
  FLib.StopEngine(stopper.Ca(), "eng=" + FEngine);
  EXPECT_EQ(stopper.Code(), 0);
  EXPECT_EQ(Join().code, -308);
}

TEST_F(AlertTest, ReceiveLeavesNoTransactionOpen) {
  int32_t handle = AlertsA.Subscribe("tx");
  ASSERT_EQ(A.Exec("create table t(a int)"), 0);
  // The CREATE TABLE left uncommitted changes. Receive and subscribe refuse to run on top of them
  // instead of committing or discarding the caller's work.
  EXPECT_EQ(AlertsA.Receive(handle, -1).code, dblib::kTransactionOpen);
  EXPECT_EQ(AlertsA.Subscribe("more"), dblib::kTransactionOpen);
  Commit(A);
  // At this level the SELECT keeps its read transaction open. Such a transaction holds no changes,
  // so the receive may end it, and NoLockHeld confirms that it did.
  ASSERT_EQ(A.SetOption("isolation_level", "3"), 0);
  EXPECT_EQ(A.Eval("(select count(*) from t)"), "0");
  EXPECT_EQ(AlertsA.Receive(handle, -1).Result(), -5) << "a transaction that only read ends";
  EXPECT_TRUE(NoLockHeld());
}

TEST_F(AlertTest, AReceiveWaitsOutAWriteLockThatKeepsItFromAMessage) {
  int32_t handle = AlertsA.Subscribe("locked");
  EXPECT_EQ(AlertsB.Send("locked", "waiting", 1), 0);
  Commit(B);
  // The uncommitted CREATE TABLE keeps the write lock with B, although the message itself is
  // already committed.
  ASSERT_EQ(B.Exec("create table t(a int)"), 0);
  // Shorter than the receive's 400 ms, so the lock wait runs out within the receive. The expected
  // result is still the ordinary time-out -5 and not a lock error, and the message is there for
  // the next receive.
  ASSERT_EQ(A.SetOption("blocking_timeout", "100"), 0);
  EXPECT_EQ(AlertsA.Receive(handle, 400).Result(), -5);
  Commit(B);
  EXPECT_EQ(AlertsA.Receive(handle, 400), Message("locked", "waiting", "1"));
}

TEST_F(AlertTest, TheProceduresInTheCatalogue) {
  Client c(FLib, B);
  EXPECT_EQ(c.Query("select user_name from sys.sysprocedure, sys.sysuserperms where"
                    " creator=user_id and proc_name='ov_alert_receive'"),
            (Rows{{"SYS"}}))
      << "the listener's owner look-up";
  std::string query = kParameterQuery;
  // The shared query looks for procedures of 'DBA'; these belong to SYS. The 5 characters replaced
  // include both quotes.
  query.replace(query.find("'DBA'"), 5, "'SYS'");
  for (auto [name, expected] :
       {std::pair{"ov_alert_subscribe", Rows{{"subscription", "1", "10"}}},
        std::pair{"ov_alert_receive", Rows{{"handle", "1", "2"},
                                           {"timeout", "1", "2"},
                                           {"msg_name", "3", "9"},
                                           {"msg", "3", "10"},
                                           {"msg_param", "3", "2"}}},
        std::pair{"ov_alert_unsubscribe", Rows{{"handle", "1", "2"}}},
        std::pair{"ov_alert_send",
                  Rows{{"msg_name", "1", "10"}, {"msg", "1", "10"}, {"msg_param", "1", "2"}}},
        std::pair{"ov_alert_clear", Rows{{"msg_name", "1", "10"}}},
        std::pair{"ov_alert_stop", Rows{{"handle", "1", "2"}}}}) {
    HostArea host(FLib, 1);
    host.Text(name);
    EXPECT_EQ(c.Query(query, 2, host.Get()), expected) << name;
  }

  int16_t receive = c.Prepare("?=call SYS.ov_alert_receive(?,?,?,?,?)");
  ASSERT_NE(receive, 0) << B.Error();
  // Six entries: the result of the call and the five parameters.
  HostArea described(FLib, 6);
  ASSERT_EQ(c.Describe(receive, described.Get(), 2), 0);
  std::vector<std::pair<std::string, int16_t>> inputs;
  for (int i = 0; i < described.Get()->sqld; ++i)
    inputs.emplace_back(described.Var(i).sqlname.data, described.Indicator(i));
  // The first entry is the call's result, named after the procedure. The three output parameters
  // carry the same indicator as it does; handle and timeout, the two values the caller supplies,
  // carry another.
  EXPECT_EQ(inputs, (std::vector<std::pair<std::string, int16_t>>{{"ov_alert_receive", -32768},
                                                                  {"handle", 0x4000},
                                                                  {"timeout", 0x4000},
                                                                  {"msg_name", -32768},
                                                                  {"msg", -32768},
                                                                  {"msg_param", -32768}}))
      << "two host values for five parameters";

  // B may grant connect rights and stop other connections' receives, yet it can neither replace
  // nor drop these procedures, nor write to the message table directly.
  EXPECT_EQ(B.Exec("create or replace procedure ov_alert_send(in a int) begin end"),
            dblib::kPermissionDenied);
  EXPECT_EQ(B.Exec("drop procedure ov_alert_stop"), dblib::kPermissionDenied);
  EXPECT_EQ(B.Exec("insert into dbsys_alert_message(handle, msg_name) values(1, 'x')"),
            dblib::kPermissionDenied);
}

// Uses the plain fixture, so no session of AlertTest is connected while the file is changed
// directly through SQLite.
TEST_F(EngineFixture, AFileWithoutTheAlertTablesGetsThemAtItsNextConnect) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(FDbFile.c_str(), &db), SQLITE_OK);
  // The parameter rows go first, because the subquery that selects them needs the procedure rows
  // still in place.
  ASSERT_EQ(sqlite3_exec(db,
                         "drop table dbsys_alert_message; drop table dbsys_alert_subscriber;"
                         " delete from dbsys_procparm where proc_id in (select proc_id from"
                         " dbsys_procedure where creator = 0); delete from dbsys_procedure",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(db);
  Session s(FLib);
  ASSERT_EQ(s.Connect(ConnectString()), 0) << s.Error();
  Alerts alerts(FLib, s);
  // Needs both the procedures and the tables, so a working round trip shows that the connect
  // restored them.
  int32_t handle = alerts.Subscribe("back");
  EXPECT_GT(handle, 0);
  EXPECT_EQ(alerts.Send("back", "again", 1), 0);
  FLib.Commit(s.Ca());
  EXPECT_EQ(alerts.Receive(handle, 0), Message("back", "again", "1"));
}

TEST_F(AlertTest, HandlesBeginAgainAtTheLowestFreeOne) {
  int32_t first = AlertsA.Subscribe("a");
  ASSERT_EQ(first, 1);
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(FDbFile.c_str(), &db), SQLITE_OK);
  // Sets the stored counter just below the largest int32_t, 2147483647, so that the next
  // subscription uses up the range.
  ASSERT_EQ(sqlite3_exec(db,
                         "update dbsys_info set value = '2147483646' where key = 'alert_handle'",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(db);
  EXPECT_EQ(AlertsA.Subscribe("b"), 2147483647);
  // Counting starts over at the bottom: 1 still belongs to the first subscription, so 2 is the
  // lowest free handle, and then 3.
  EXPECT_EQ(AlertsA.Subscribe("c"), 2);
  EXPECT_EQ(AlertsA.Subscribe("d"), 3);
}

// Run in a child process on the file the parent names: answers a "ping" with a "pong", then
// waits until the parent stops its subscription.
TEST(AlertChild, DISABLED_Pong) {
  const char* file = std::getenv("DBLIBTEST_FILE");
  const char* fd = std::getenv("DBLIBTEST_FD");
  ASSERT_TRUE(file && fd);
  Library lib("dblib17.dll");
  Session s(lib);
  ASSERT_EQ(s.Connect(std::string("eng=child;dbf=") + file + ";uid=DBA;pwd=secret"), 0);
  Alerts alerts(lib, s);
  int32_t handle = alerts.Subscribe("ping");
  ASSERT_GT(handle, 0);
  std::string text = std::to_string(handle) + "\n";
  // Written only after the subscription exists. The parent waits for this line, so its first send
  // is sure to find a subscriber.
  ASSERT_EQ(write(std::atoi(fd), text.data(), text.size()), static_cast<ssize_t>(text.size()));
  Answer ping = alerts.Receive(handle, 60000);
  ASSERT_EQ(ping.Result(), 0) << ping;
  // The reply is derived from the message, so "hello" with 41 comes back as "hello!" with 42,
  // which proves that the content made it across.
  ASSERT_EQ(alerts.Send("pong", ping.values[2] + "!", std::stoi(ping.values[3]) + 1), 0);
  lib.Commit(s.Ca());
  // Without a time limit, so the child lives until it is stopped or killed. A result other than -2
  // fails the test and shows in the exit status.
  ASSERT_EQ(alerts.Receive(handle, 0).Result(), -2);
}

class AlertProcessTest : public AlertTest {
protected:
  // Starts the child with its end of a pipe; the handle it subscribed.
  int32_t StartChild() {
    int channel[2];
    EXPECT_EQ(pipe(channel), 0);
    FChild = fork();
    if (FChild == 0) {
      close(channel[0]);
      setenv("DBLIBTEST_FILE", FDbFile.c_str(), 1);
      setenv("DBLIBTEST_FD", std::to_string(channel[1]).c_str(), 1);
      // Runs this same program again, limited to the child's test. Starting afresh keeps the child
      // from using the parent's connections, and the pipe's descriptor stays open across execl.
      execl("/proc/self/exe", "test_dblib", "--gtest_filter=AlertChild.DISABLED_Pong",
            "--gtest_also_run_disabled_tests", static_cast<char*>(nullptr));
      // Reached only if execl failed. _exit skips the exit handlers and stream buffers copied from
      // the parent.
      _exit(127);
    }
    // The parent has to close its copy of the write end; otherwise the read below would never see
    // the end of the pipe if the child died early.
    close(channel[1]);
    std::string line;
    char c;
    while (read(channel[0], &c, 1) == 1 && c != '\n')
      line += c;
    close(channel[0]);
    // 0 means that the child ended without reporting. Real handles are above 0, so callers can
    // tell the two apart.
    return line.empty() ? 0 : std::stoi(line);
  }
  int Wait() {
    int status = 0;
    // Also reaps the child, so after this call the process is certainly gone. The raw status is
    // for the WIF macros.
    waitpid(FChild, &status, 0);
    return status;
  }
  pid_t FChild = -1;
};

TEST_F(AlertProcessTest, MessagesAndStopsReachAnotherProcess) {
  int32_t pongs = AlertsA.Subscribe("pong");
  int32_t child = StartChild();
  ASSERT_GT(child, 0) << "the child did not get ready";
  EXPECT_EQ(AlertsB.Send("ping", "hello", 41), 0);
  Commit(B);
  EXPECT_EQ(AlertsA.Receive(pongs, 60000), Message("pong", "hello!", "42"));
  // Ends the child's second receive with -2, so its test passes and the process exits with 0.
  EXPECT_EQ(AlertsB.Stop(child), 0);
  int status = Wait();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(AlertsB.Send("ping", "again", 0), -6) << "its subscription ended with its connection";
}

TEST_F(AlertProcessTest, TheSubscriptionsOfAKilledProcessEnd) {
  int32_t child = StartChild();
  ASSERT_GT(child, 0) << "the child did not get ready";
  // The 0 shows that the child's subscription counts while it lives. The rollback then withdraws
  // the message, so the child never answers.
  EXPECT_EQ(AlertsB.Send("ping", "not sent", 1), 0);
  FLib.Rollback(B.Ca());
  kill(FChild, SIGKILL);
  // Waiting comes before the next send, so that the child is known to be dead and its handle,
  // which it had no chance to give up, must no longer count.
  EXPECT_TRUE(WIFSIGNALED(Wait()));
  EXPECT_EQ(AlertsB.Send("ping", "to no one", 2), -6);
  Commit(B);
  EXPECT_EQ(AlertsB.Stop(child), -1);
}

} // namespace
} // namespace dblibtest
