// The engine's events reaching the right session: messages, requests, waits with a cancel,
// debug text, server location, and handlers that raise.
#include "AsaTestSupport.h"

#include <atomic>
#include <cstring>
#include <latch>
#include <thread>

using namespace vcl;
using namespace orv;
using namespace asatest;

namespace {

class OrvAsaEvents : public AsaEngineTest {};

struct Heard {
  TObject* sender;
  TServerMessageType type;
  String text;
  bool operator==(const Heard&) const = default;
};

TEST_F(OrvAsaEvents, EachSessionHearsItsOwnEngineEvents) {
  Owned<TTestSession> first = DatabaseSession(), second = DatabaseSession(u"dblib9.dll");
  std::vector<Heard> heard;
  std::vector<TObject*> starts, finishes;
  for (TTestSession* session : {first.get(), second.get()}) {
    session->SetOnServerMessage(
        [&](TObject* sender, TServerMessageType type, Integer, const String& text) {
          heard.push_back({sender, type, text});
        });
    session->SetOnServerStart([&](TObject* sender) { starts.push_back(sender); });
    session->SetOnServerFinish([&](TObject* sender) { finishes.push_back(sender); });
    session->Open();
  }
  starts.clear();
  finishes.clear();
  EXPECT_EQ(first->Exec("message 'for the first' to client"), 0);
  EXPECT_EQ(second->Exec("message 'to the second' type warning to client"), 0);
  EXPECT_EQ(first->Exec("message 'acting' type action to client"), 0);
  EXPECT_EQ(second->Exec("message 'state' type status to client"), 0);
  const std::vector<Heard> expected = {{first.get(), smtInfo, u"for the first"},
                                       {second.get(), smtWarning, u"to the second"},
                                       {first.get(), smtAction, u"acting"},
                                       {second.get(), smtStatus, u"state"}};
  EXPECT_EQ(heard, expected);
  const std::vector<TObject*> order = {first.get(), second.get(), first.get(), second.get()};
  EXPECT_EQ(starts, order);
  EXPECT_EQ(finishes, order);
}

TEST_F(OrvAsaEvents, SessionsOnSeveralThreadsHearTheirOwnEvents) {
  constexpr int kThreads = 12;
  constexpr int kRounds = 30;
  std::atomic<int> failures{0};
  std::latch start(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      start.arrive_and_wait();
      for (int round = 0; round < kRounds; ++round) {
        Owned<TTestSession> session = DatabaseSession(t % 2 ? u"dblib17.dll" : u"dblib9.dll");
        std::vector<String> heard;
        int starts = 0, finishes = 0, debugLines = 0;
        session->SetOnServerMessage(
            [&](TObject* sender, TServerMessageType, Integer, const String& text) {
              failures += sender != session.get();
              heard.push_back(text);
            });
        session->SetOnServerStart([&](TObject*) { ++starts; });
        session->SetOnServerFinish([&](TObject*) { ++finishes; });
        session->SetOnServerWait([](TObject*, bool&) {});
        session->SetOnConnectionDropped([](TObject*) {});
        session->SetOnDebugMessage([&](TObject*, const String&) { ++debugLines; });
        session->Open();
        const String text =
            Utf8ToString("thread " + std::to_string(t) + " round " + std::to_string(round));
        failures += session->Exec("message '" + Utf8(text) + "' to client") != 0;
        failures += session->Exec("select 1") != 0;
        failures += heard != std::vector<String>{text};
        failures += starts < 2 || starts != finishes || debugLines == 0;
        session->Close();
      }
    });
  for (auto& thread : threads)
    thread.join();
  EXPECT_EQ(failures, 0);
}

TEST_F(OrvAsaEvents, AWaitHandlerCancelsTheRunningRequest) {
  Owned<TTestSession> session = DatabaseSession();
  int waits = 0;
  session->SetOnServerWait([&](TObject* sender, bool& abortRequest) {
    EXPECT_EQ(sender, session.get());
    EXPECT_FALSE(abortRequest);
    abortRequest = ++waits == 2;
  });
  session->Open();
  EXPECT_EQ(session->Exec("message (with recursive c(x) as (select 1 union all select x + 1 "
                          "from c where x < 30000000) select count(*) from c) to client"),
            -299);
  EXPECT_EQ(waits, 2);
  EXPECT_FALSE(session->IsWorking());
}

TEST(OrvAsaEventsHandlers, DebugTextArrivesLineByLine) {
  const std::pair<const char*, std::vector<String>> cases[] = {
      {"one", {u"one"}},
      {"first\r\nsecond\r\n", {u"first", u"second"}},
      {"\r\nafter a break", {u"", u"after a break"}},
      {"a\n\r\n\rb", {u"a", u"b"}},
      {"", {}},
  };
  Owned<TTestSession> session(TTestSession::Create());
  std::vector<String> lines;
  session->SetOnDebugMessage([&](TObject*, const String& line) { lines.push_back(line); });
  for (const auto& [text, expected] : cases) {
    lines.clear();
    TAsaTextCallbackArgs args{nullptr, text};
    session->DebugMessageCall(&args);
    EXPECT_EQ(lines, expected) << text;
  }
}

TEST(OrvAsaEventsHandlers, ServerMessagesAreCutAndTyped) {
  Owned<TTestSession> session(TTestSession::Create());
  std::vector<Heard> heard;
  session->SetOnServerMessage(
      [&](TObject* sender, TServerMessageType type, Integer code, const String& text) {
        EXPECT_EQ(code, 7);
        heard.push_back({sender, type, text});
      });
  const std::string longText(40000, 'x');
  const char withNul[] = "up to\0here";
  const struct {
    uint16_t type, length;
    const char* text;
    TServerMessageType expectedType;
    size_t expectedLength;
  } cases[] = {
      {5, 40000, longText.c_str(), smtUnknown, 32766},
      {0, 3, "abcdef", smtInfo, 3},
      {1, sizeof withNul, withNul, smtWarning, 5},
  };
  for (const auto& c : cases) {
    heard.clear();
    TAsaMessageCallbackArgs args{nullptr, c.type, 7, c.length, c.text};
    session->ServerMessageCall(&args);
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].type, c.expectedType);
    EXPECT_EQ(heard[0].text, Utf8ToString(std::string(c.text, c.expectedLength)));
  }
}

TEST_F(OrvAsaEvents, LocatesEveryRunningEngineUntilAHandlerStops) {
  const String other = Utf8ToString(UniqueName("located"));
  Owned<TTestSession> starter = DatabaseSession();
  starter->SetLoginEngineName(other);
  starter->SetLoginDatabase(CreateDatabase("other"));
  starter->Open();

  Owned<TTestSession> session = NewSession();
  EXPECT_FALSE(session->LocateServers()) << "no handler";
  std::vector<String> names;
  bool stopAtFirst = false;
  session->SetOnLocateServers(
      [&](TObject*, const String& name, const String& address, Integer port, bool& abortLocate) {
        EXPECT_EQ(address, u"local");
        EXPECT_EQ(port, 0);
        EXPECT_FALSE(abortLocate);
        names.push_back(name);
        abortLocate = stopAtFirst;
      });
  // The search also runs in the designer.
  session->SetDesigning(true);
  EXPECT_TRUE(session->LocateServers());
  EXPECT_NE(std::find(names.begin(), names.end(), FEngine), names.end());
  EXPECT_NE(std::find(names.begin(), names.end(), other), names.end());

  names.clear();
  stopAtFirst = true;
  EXPECT_TRUE(session->LocateServers());
  EXPECT_EQ(names.size(), 1u);

  Owned<TTestSession> old = NewSession(u"dbl30t.dll");
  old->SetOnLocateServers(session->OnLocateServers());
  EXPECT_FALSE(old->LocateServers()) << "the library cannot search";
}

TEST_F(OrvAsaEvents, AHandlerThatRaisesDoesNotReachTheLibrary) {
  std::vector<String> handled;
  const TExceptionHook previous = ApplicationHandleException();
  SetApplicationHandleException([&](TObject*) {
    try {
      throw;
    } catch (const Exception& e) {
      handled.push_back(e.Message());
    }
  });
  Owned<TTestSession> session = DatabaseSession();
  session->SetOnServerMessage([](TObject*, TServerMessageType, Integer, const String& text) {
    throw Exception(u"handler failed on " + text);
  });
  session->Open();
  EXPECT_EQ(session->Exec("message 'this' to client"), 0);
  EXPECT_EQ(session->Exec("message 'that' to client"), 0);
  SetApplicationHandleException(previous);
  EXPECT_EQ(handled, (std::vector<String>{u"handler failed on this", u"handler failed on that"}));
}

} // namespace
