// Requests and callbacks: start, finish, wait, messages, debug text, cancel, threads and
// connections the engine ends.
#include "Harness.h"

#include <array>
#include <chrono>
#include <cstring>
#include <functional>
#include <latch>
#include <thread>

namespace dblibtest {
namespace {

using namespace std::chrono_literals;

constexpr const char* kLongInsert =
    "insert into big with recursive c(x) as (select 1 union all select x + 1 from c)"
    " select x from c limit 200000000";

class RequestTest : public EngineFixture {
protected:
  void SetUp() override {
    EngineFixture::SetUp();
    RegisterAll(FLib, A.Ca());
    ASSERT_EQ(A.Connect(ConnectString()), 0) << A.Error();
    ASSERT_EQ(A.Exec("create table big(x int)"), 0);
    FLib.Commit(A.Ca());
  }
  Events Snapshot(Session& s) {
    std::lock_guard lock(EventsMutex());
    return EventsOf(s.Ca());
  }
  Session A{FLib};
};

TEST_F(RequestTest, CallbacksAroundRequestsAndMessages) {
  Events before = Snapshot(A);
  EXPECT_EQ(A.Exec("message 'row ' || 1 || '!' type warning to client"), 0);
  EXPECT_EQ(A.Exec("message 'plain' to client"), 0);
  EXPECT_EQ(A.Exec("message 'status', 42 type status to client"), 0);
  EXPECT_EQ(A.Exec("message 'a' type bogus to client"), dblib::kSyntaxError);
  Events after = Snapshot(A);
  EXPECT_EQ(after.starts - before.starts, 4);
  EXPECT_EQ(after.finishes - before.finishes, 4);
  ASSERT_GE(after.messages.size(), 3u);
  std::vector<std::string> last(after.messages.end() - 3, after.messages.end());
  EXPECT_EQ(last, (std::vector<std::string>{"1:row 1!", "0:plain", "3:status42"}));
}

TEST_F(RequestTest, RequestsStartWithAClearedStatus) {
  const std::function<void()> requests[] = {
      [&] { A.Exec("insert into big values(1)"); },
      [&] { FLib.Commit(A.Ca()); },
      [&] { A.Option("row_counts"); },
  };
  for (const auto& request : requests) {
    ASSERT_EQ(A.Exec("insert into nosuchtable values(1)"), dblib::kTableNotFound);
    std::memset(A.Ca()->sqlerrd, 0x55, sizeof A.Ca()->sqlerrd);
    request();
    EXPECT_EQ(A.Code(), 0);
    const Tsqlca seen = Snapshot(A).atStart;
    EXPECT_EQ(seen.sqlcode, 0);
    EXPECT_STREQ(seen.sqlstate, "00000");
    EXPECT_EQ(seen.sqlerrml, 0);
    EXPECT_EQ(seen.sqlerrmc[0], 0);
    std::array<int32_t, 6> errd;
    std::memcpy(errd.data(), seen.sqlerrd, sizeof seen.sqlerrd);
    EXPECT_EQ(errd, (std::array<int32_t, 6>{})) << "sqlerrd is cleared when the request starts";
  }
}

TEST_F(RequestTest, DebugTextDuringConnectHidesPasswords) {
  Session s(FLib);
  RegisterAll(FLib, s.Ca());
  ASSERT_EQ(s.Connect(ConnectString() + ";links=tcpip;colour=blue"), 0);
  EXPECT_EQ(s.Connect(ConnectString("DBA", "wrong-guess")), -103);
  FLib.StartEngine(s.Ca(), "orvengine -n " + UniqueName("masked") + " -su topsecret -x tcpip");
  Events events = Snapshot(s);
  std::string all;
  for (const auto& line : events.debug)
    all += line + "\n";
  EXPECT_NE(all.find("pwd=***"), std::string::npos) << all;
  EXPECT_EQ(all.find("secret"), std::string::npos) << all;
  EXPECT_EQ(all.find("wrong-guess"), std::string::npos) << all;
  EXPECT_EQ(all.find("topsecret"), std::string::npos) << all;
  EXPECT_NE(all.find("-su ***"), std::string::npos) << all;
  EXPECT_NE(all.find("Ignoring the engine option -x tcpip"), std::string::npos) << all;
  EXPECT_NE(all.find("colour"), std::string::npos) << "unknown keys are reported";
  EXPECT_NE(all.find("Connected to the database main"), std::string::npos) << all;
  EXPECT_NE(all.find("The connection failed"), std::string::npos) << all;
}

TEST_F(RequestTest, CancelFromAnotherThreadEndsTheRequest) {
  int32_t code = 1;
  std::thread worker([&] { code = A.Exec(kLongInsert); });
  auto isWorking = FLib.Get<unsigned (*)(Tsqlca*)>("db_is_working");
  auto cancel = FLib.Get<int (*)(Tsqlca*)>("db_cancel_request");
  auto disconnect = FLib.Get<unsigned (*)(Tsqlca*, char*)>("db_string_disconnect");
  while ((isWorking(A.Ca()) & 0xffff) == 0)
    std::this_thread::sleep_for(1ms);
  std::this_thread::sleep_for(250ms);
  // Other calls from another thread are refused at once and leave the area, whose status
  // belongs to the running request, alone.
  FLib.Execute(A.Ca(), "create table other(a int)");
  EXPECT_EQ(disconnect(A.Ca(), nullptr), 0u);
  EXPECT_EQ(isWorking(A.Ca()) & 0xffff, 1u) << "refused without waiting for the request";
  EXPECT_EQ(cancel(A.Ca()), 1);
  worker.join();
  EXPECT_EQ(code, -299);
  EXPECT_EQ(A.State(), "57014");
  EXPECT_EQ(isWorking(A.Ca()) & 0xffff, 0u);
  EXPECT_GE(Snapshot(A).waits, 2) << "waits every 100 ms";
  EXPECT_EQ(A.Eval("(select count(*) from big)"), "0");
  EXPECT_EQ(A.Exec("select count(*) from other"), dblib::kTableNotFound)
      << "the refused request did not run, and the connection stayed";
  EXPECT_EQ(cancel(A.Ca()), 0) << "no request runs";
  EXPECT_EQ(A.Code(), dblib::kTableNotFound) << "the cancel leaves the area as it was";
}

const Library* gReentrantLibrary = nullptr;
int32_t gReentrantCode = 0;

void DBLIB_STDCALL RequestFromMessage(Tsqlca* ca, unsigned, int32_t, unsigned, const char*) {
  gReentrantLibrary->Execute(ca, "create table inner_table(a int)");
  gReentrantCode = ca->sqlcode;
}

TEST_F(RequestTest, ARequestFromACallbackOfTheRunningOneFails) {
  gReentrantLibrary = &FLib;
  gReentrantCode = 0;
  FLib.Register(A.Ca(), 7, reinterpret_cast<dblib::AnyCallback>(RequestFromMessage));
  EXPECT_EQ(A.Exec("message 'hello' to client"), 0) << "the running request keeps its status";
  EXPECT_EQ(gReentrantCode, dblib::kBusyConnection);
  EXPECT_EQ(A.Exec("select count(*) from inner_table"), dblib::kTableNotFound);
}

TEST_F(RequestTest, CancelFromTheWaitCallback) {
  {
    std::lock_guard lock(EventsMutex());
    EventsOf(A.Ca()).cancelOnWait = true;
  }
  EXPECT_EQ(A.Exec(kLongInsert), -299);
  EXPECT_EQ(Snapshot(A).waits, 1);
}

TEST_F(RequestTest, TwoThreadsOnTwoConnections) {
  auto work = [this](int base, int32_t& failures) {
    Session s(FLib);
    failures += s.Connect(ConnectString()) != 0;
    for (int i = 0; i < 100; ++i) {
      failures += s.Exec("insert into big values(" + std::to_string(base + i) + ")") != 0;
      FLib.Commit(s.Ca());
      failures += s.Code() != 0;
    }
    failures += s.Disconnect() != 0;
  };
  int32_t failuresA = 0, failuresB = 0;
  std::thread a([&] { work(0, failuresA); });
  std::thread b([&] { work(1000, failuresB); });
  a.join();
  b.join();
  EXPECT_EQ(failuresA + failuresB, 0);
  EXPECT_EQ(A.Eval("(select count(*) || '/' || count(distinct x) from big)"), "200/200");
}

TEST_F(EngineFixture, ThreadsConnectingAtOnceStartOneEngineAndOneDatabase) {
  std::string name = UniqueName("race");
  std::string text = "eng=" + name + ";AutoStop=no;dbf=" + FDbFile + ";uid=DBA;pwd=secret";
  std::atomic<int> failures{0};
  std::latch ready(6);
  std::vector<std::thread> threads;
  for (int i = 0; i < 6; ++i)
    threads.emplace_back([&] {
      Session s(FLib);
      ready.arrive_and_wait();
      if (s.Connect(text) != 0)
        ++failures;
    });
  for (auto& t : threads)
    t.join();
  EXPECT_EQ(failures, 0);
}

TEST_F(RequestTest, DroppedConnectionsHearOfItOnce) {
  Session B(FLib);
  RegisterAll(FLib, B.Ca());
  ASSERT_EQ(B.Connect(ConnectString()), 0);
  ASSERT_EQ(B.Exec("insert into big values(7)"), 0);
  std::string number = B.Eval("connection_attribute('number')");
  EXPECT_EQ(A.Exec("drop connection " + A.Eval("connection_attribute('number')")),
            dblib::kBadArgument);
  EXPECT_EQ(A.Exec("drop connection 99999"), dblib::kConnectionNotFound);
  EXPECT_EQ(A.Exec("drop connection " + number), 0) << A.Error();
  EXPECT_EQ(A.Exec("insert into big values(8)"), 0) << "the victim's lock is gone";
  FLib.Commit(B.Ca());
  EXPECT_EQ(B.Code(), -308);
  EXPECT_EQ(B.State(), "08006");
  FLib.Commit(B.Ca());
  EXPECT_EQ(B.Code(), -101);
  EXPECT_EQ(Snapshot(B).dropped, 1);
  FLib.Commit(A.Ca());
  EXPECT_EQ(A.Eval("(select group_concat(x) from big)"), "8") << "the victim's work rolled back";

  // An engine stopped under its connections: each learns of it at its next call.
  Session C(FLib);
  RegisterAll(FLib, C.Ca());
  ASSERT_EQ(C.Connect(ConnectString()), 0);
  Session stopper(FLib);
  FLib.StopEngine(stopper.Ca(), "eng=" + FEngine);
  EXPECT_EQ(stopper.Code(), 0);
  EXPECT_EQ(C.Option("row_counts"), "<-308>");
  EXPECT_EQ(A.Exec("insert into big values(9)"), -308);
  EXPECT_EQ(Snapshot(C).dropped, 1);
  EXPECT_EQ(Snapshot(A).dropped, 1);
}

} // namespace
} // namespace dblibtest
