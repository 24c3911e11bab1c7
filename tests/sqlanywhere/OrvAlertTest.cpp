// The alert listener over the engine's alert procedures: posting and clearing on the
// application's session, receiving on the worker thread with the events on the main thread,
// the subscription kinds, time-outs, both ways of stopping a receive, restarting, freeing the
// component from its own handler, errors of the listener's connection, and alerts from another
// process. Tests whose worker receives carry "Thread" in their names.
#include "AsaTestSupport.h"

#include "platform/rtl/Exceptions.h"
#include "sqlanywhere/OrvAlert.h"

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>

using namespace vcl;
using namespace orv;
using namespace asatest;

namespace {

struct Arrival {
  String name;
  String msg;
  Integer param;
  bool onMainThread;
  bool operator==(const Arrival&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Arrival& a) {
  return out << Utf8(a.name) << "/" << Utf8(a.msg) << "/" << a.param
             << (a.onMainThread ? "" : " (not on the main thread)");
}

// Serves the calls the worker hands to the main thread until the condition holds or a minute
// has passed; the condition's value.
template <class F>
bool ServeUntil(F&& condition) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > until)
      return false;
    CheckSynchronize(10);
  }
  return true;
}

// Keeps what the application's exception handler is given.
class CaughtErrors {
public:
  CaughtErrors() : FPrevious(ApplicationHandleException()) {
    SetApplicationHandleException([this](TObject*) {
      try {
        throw;
      } catch (const EOrvaneException& e) {
        Codes.push_back(e.ErrorCode());
        Messages.push_back(e.Message());
        AlertErrors += Is<EAsaAlertException>(e) ? 1 : 0;
      } catch (const Exception& e) {
        Codes.push_back(0);
        Messages.push_back(e.Message());
      }
    });
  }
  ~CaughtErrors() { SetApplicationHandleException(FPrevious); }
  std::vector<Integer> Codes;
  std::vector<String> Messages;
  int AlertErrors = 0;

private:
  // EAsaAlertException is recognised by its class object.
  template <class T>
  static bool Is(const EOrvaneException& e) {
    return e.ClassType() == T::StaticClass();
  }
  TExceptionHook FPrevious;
};

class OrvAsaAlert : public AsaEngineTest {
protected:
  void SetUp() override {
    AsaEngineTest::SetUp();
    Connect(u"dblib17.dll");
  }
  void TearDown() override {
    FAlert.reset();
    FSender.reset();
    FSenderSession.reset();
    FSession.reset();
    AsaEngineTest::TearDown();
  }
  // The application's session and a listener on it, and a second application that posts.
  void Connect(const char16_t* library) {
    FAlert.reset();
    FSender.reset();
    FSenderSession.reset();
    FSession = DatabaseSession(library);
    FSession->Open();
    FSenderSession = DatabaseSession(library);
    FSenderSession->Open();
    FSender.reset(TAsaAlert::Create(nullptr));
    FSender->SetSession(FSenderSession.get());
    FAlert.reset(TAsaAlert::Create(nullptr));
    FAlert->SetSession(FSession.get());
    FAlert->SetOnReceive(
        [this](TObject* sender, const String& name, const String& msg, Integer param) {
          EXPECT_EQ(sender, FAlert.get());
          FArrived.push_back({name, msg, param, std::this_thread::get_id() == MainThreadID()});
          if (FOnArrival)
            FOnArrival();
        });
    FAlert->SetOnStopped([this](TObject*) {
      ++FStopped;
      FEndCode = FAlert->AlertThread()->LastErrorCode();
    });
  }
  // Starts the listener and waits until its subscription is in place.
  void StartListening(const String& names) {
    FAlert->SetMessageNames(names);
    FAlert->Start();
    ASSERT_TRUE(FAlert->IsWaiting());
    ASSERT_TRUE(ServeUntil([&] { return Subscribed(); }));
  }
  // Whether the database holds a subscription, seen from the posting application.
  bool Subscribed() {
    Owned<TAsaSQL> sql(TAsaSQL::Create(nullptr));
    sql->SetSession(FSenderSession.get());
    return sql->OpenRead(u"select count(*) from dbsys_alert_subscriber", {OrvEmptyParam}) &&
           sql->GetFieldValue(Integer(0)).AsInteger() > 0;
  }

  Owned<TTestSession> FSession;
  Owned<TTestSession> FSenderSession;
  Owned<TAsaAlert> FAlert;
  Owned<TAsaAlert> FSender;
  std::vector<Arrival> FArrived;
  std::function<void()> FOnArrival;
  int FStopped = 0;
  Integer FEndCode = 0; // the code the last worker ended with
};

TEST_F(OrvAsaAlert, IdleListenerAndAlertCodes) {
  EXPECT_FALSE(FAlert->IsWaiting());
  EXPECT_EQ(FAlert->SubscribingFor(), u"");
  FAlert->Stop();
  EXPECT_EQ(FStopped, 0);

  const std::vector<std::pair<Integer, const char16_t*>> codes = {
      {-1, u"Invalid subscriber handle specified"},
      {-2, u"Operation was cancelled"},
      {-3, u"The message-name is unknown"},
      {-4, u"No messages are waiting"},
      {-5, u"The operation timed out"},
      {-6, u"No subscribers registered for this message"},
      {-7, u"No subscriber handles available"},
      {-8, u""},
      {-9, u"External functions not properly installed"},
      {-10, u"Unspecified error"},
      {0, u""},
      {-299, u""},
  };
  for (const auto& [code, text] : codes) {
    EXPECT_EQ(TAsaAlert::Check(code, false), text) << code;
    if (code == -4 || String(text).empty()) {
      EXPECT_EQ(TAsaAlert::Check(code, true), text) << code;
      continue;
    }
    try {
      TAsaAlert::Check(code, true);
      ADD_FAILURE() << code << " did not raise";
    } catch (const EAsaAlertException& e) {
      EXPECT_EQ(e.ErrorCode(), code);
      EXPECT_EQ(e.Message(), text);
    }
  }

  Owned<TAsaSQL> cursor(TAsaSQL::Create(nullptr));
  cursor->SetSession(FSession.get());
  EXPECT_EQ(TAsaAlert::GetProcCreator(u"ov_alert_send", cursor.get()), u"\"SYS\".");
  EXPECT_EQ(TAsaAlert::GetProcCreator(u"no_such_proc", cursor.get()), u"");
  EXPECT_EQ(TAsaAlert::GetProcCreator(u"x' or 'a'='a", cursor.get()), u"");
  EXPECT_EQ(TAsaAlert::GetProcCreator(u"ov_alert_send", nullptr), u"");

  Owned<TAsaAlert> unlinked(TAsaAlert::Create(nullptr));
  try {
    unlinked->Start();
    ADD_FAILURE() << "Start without a session";
  } catch (const EOrvaneException& e) {
    EXPECT_EQ(e.Message(), LoadResString(ORV_ERR_SESS_NIL));
  }
  EXPECT_FALSE(unlinked->IsWaiting());

  // The listener's connection takes the session's settings; a failed connect starts nothing.
  FSession->SetLoginPassword(u"not the password");
  EXPECT_THROW(FAlert->Start(), EAsaException);
  EXPECT_FALSE(FAlert->IsWaiting());
  EXPECT_FALSE(FAlert->DuplicateSession()->Connected());
}

TEST_F(OrvAsaAlert, SendAndClearReportTheAlertCodes) {
  try {
    FSender->Send(u"nobody", u"listens", 1);
    ADD_FAILURE() << "a post without subscribers";
  } catch (const EAsaAlertException& e) {
    EXPECT_EQ(e.ErrorCode(), -6);
  }
  try {
    FSender->Send(u"a;b", u"", 0);
    ADD_FAILURE() << "a name with a separator";
  } catch (const EAsaAlertException& e) {
    EXPECT_EQ(e.ErrorCode(), -3);
  }
  EXPECT_NO_THROW(FSender->Clear(u"nothing")) << "-4 is not an error of Clear";
}

TEST_F(OrvAsaAlert, ThreadReceivesAlertsOfAnotherConnectionOnTheMainThread) {
  StartListening(u"first; second");
  EXPECT_EQ(FAlert->SubscribingFor(), u"first; second");
  FSender->Send(u"first", u"hello", 7);
  FSender->Send(u"SECOND", u"again", -3);
  ASSERT_TRUE(ServeUntil([&] { return FArrived.size() == 2; }));
  EXPECT_EQ(FArrived,
            (std::vector<Arrival>{{u"first", u"hello", 7, true}, {u"SECOND", u"again", -3, true}}));
  FAlert->Start();
  EXPECT_TRUE(FAlert->IsWaiting()) << "a second Start changes nothing";

  FAlert->Stop();
  EXPECT_FALSE(FAlert->IsWaiting());
  ASSERT_TRUE(ServeUntil([&] { return FStopped == 1; }));
  EXPECT_EQ(FAlert->AlertThread(), nullptr);
  EXPECT_FALSE(FAlert->DuplicateSession()->Connected());
  EXPECT_THROW(FSender->Send(u"first", u"gone", 0), EAsaAlertException)
      << "the subscription ended with the listener's connection";
}

TEST_F(OrvAsaAlert, ThreadReceivesALongMessageWhole) {
  StartListening(u"big");
  String text(100000, u'\0');
  for (size_t i = 0; i < text.size(); ++i)
    text[i] = static_cast<char16_t>(u'a' + (i * 7 + i / 1000) % 26);
  FSender->Send(u"big", text, 3);
  ASSERT_TRUE(ServeUntil([&] { return FArrived.size() == 1; }));
  EXPECT_EQ(FArrived[0].name, u"big");
  EXPECT_EQ(FArrived[0].msg.size(), text.size());
  EXPECT_TRUE(FArrived[0].msg == text);
  EXPECT_EQ(FArrived[0].param, 3);
}

TEST_F(OrvAsaAlert, ThreadSubscribesByUserAndNames) {
  struct Case {
    TSubscriptionType type;
    const char16_t* names;
    const char16_t* subscription;
    const char16_t* post;
  };
  const Case cases[] = {
      {mtByNames, u" spaced ", u" spaced ", u"spaced"},
      {mtByUserID, u"ignored", u"DBA", u"DBA"},
      {mtByUserIDAndNames, u"news ", u"DBA;news", u"news"},
      {mtByUserIDAndNames, u"", u"DBA;", u"dba"},
  };
  for (const Case& c : cases) {
    FArrived.clear();
    FAlert->SetSubscriptionType(c.type);
    StartListening(c.names);
    EXPECT_EQ(FAlert->SubscribingFor(), c.subscription);
    FSender->Send(c.post, u"for you", 1);
    EXPECT_TRUE(ServeUntil([&] { return FArrived.size() == 1; })) << Utf8(c.subscription);
    FAlert->Stop();
  }
}

TEST_F(OrvAsaAlert, ThreadTimesOutUntilTheHandlerEndsTheWait) {
  CaughtErrors errors;
  int timeouts = 0;
  FAlert->SetTimeout(30);
  FAlert->SetOnTimeout([&](TObject* sender, bool& goOn) {
    EXPECT_EQ(sender, FAlert.get());
    EXPECT_TRUE(goOn);
    EXPECT_EQ(std::this_thread::get_id(), MainThreadID());
    goOn = ++timeouts < 3;
  });
  FAlert->SetMessageNames(u"quiet");
  FAlert->Start();
  FAlert->SetTimeout(60000);
  ASSERT_TRUE(ServeUntil([&] { return FStopped == 1; }));
  EXPECT_EQ(timeouts, 3) << "the time-out in force is the one of Start";
  EXPECT_FALSE(FAlert->IsWaiting());
  EXPECT_TRUE(errors.Codes.empty());
}

// Both ways of interrupting a receive: the stop procedure on the application's session for
// engines up to 6, a cancel of the listener's request above. Neither is reported as an error,
// and the listener starts again.
TEST_F(OrvAsaAlert, ThreadStopsAWaitingReceiveForEveryEngine) {
  for (const char16_t* library : {u"dblib17.dll", u"dblib6.dll"}) {
    SCOPED_TRACE(Utf8(library));
    Connect(library);
    String version;
    ASSERT_TRUE(FSession->GetConnectionInfo(ciEngineVersion, version));
    EXPECT_EQ(version.substr(0, version.find(u'.')), library[5] == u'6' ? u"6" : u"17");
    CaughtErrors errors;
    for (int round = 0; round < 2; ++round) {
      FStopped = 0;
      FArrived.clear();
      StartListening(u"wake");
      // In its receive: the listener's request runs and goes on running.
      ASSERT_TRUE(ServeUntil([&] { return FAlert->DuplicateSession()->IsWorking(); }));
      vcl::Sleep(50);
      ASSERT_TRUE(FAlert->DuplicateSession()->IsWorking());
      FAlert->Stop();
      EXPECT_FALSE(FAlert->IsWaiting());
      ASSERT_TRUE(ServeUntil([&] { return FStopped == 1; }));
      EXPECT_TRUE(FArrived.empty());
      EXPECT_EQ(FEndCode, library[5] == u'6' ? -2 : -299)
          << "the stop procedure up to engine 6, a cancel above";
    }
    // Stops at every point of the worker's way to its receive, each Start right after the
    // Stop: it waits for the previous worker's end.
    FStopped = 0;
    for (Cardinal delay = 0; delay < 12; ++delay) {
      FAlert->Start();
      vcl::Sleep(delay);
      FAlert->Stop();
    }
    ASSERT_TRUE(ServeUntil([&] { return FStopped == 12; }));
    EXPECT_EQ(FAlert->AlertThread(), nullptr);
    EXPECT_EQ(errors.Codes, std::vector<Integer>{});
  }
}

TEST_F(OrvAsaAlert, ThreadStopAndStartFromTheReceiveHandler) {
  int received = 0;
  FOnArrival = [&] {
    ++received;
    if (received == 1) {
      FAlert->Stop();
      EXPECT_FALSE(FAlert->IsWaiting()) << "Stop from the handler returns at once";
      FAlert->Start();
      EXPECT_FALSE(FAlert->IsWaiting()) << "the start follows the worker's end";
    } else if (received == 2) {
      FAlert->Stop();
    }
  };
  StartListening(u"ping");
  FSender->Send(u"ping", u"one", 1);
  ASSERT_TRUE(ServeUntil([&] { return FStopped == 1; }));
  ASSERT_TRUE(ServeUntil([&] { return Subscribed(); })) << "the listener started again";
  FSender->Send(u"ping", u"two", 2);
  ASSERT_TRUE(ServeUntil([&] { return FStopped == 2; }));
  EXPECT_EQ(received, 2);
  EXPECT_FALSE(FAlert->IsWaiting());
}

TEST_F(OrvAsaAlert, ThreadFreesTheComponentFromItsHandler) {
  FOnArrival = [&] { FAlert.reset(); };
  StartListening(u"bye");
  FSender->Send(u"bye", u"now", 0);
  ASSERT_TRUE(ServeUntil([&] { return !FAlert; }));
  EXPECT_EQ(FStopped, 0) << "a freed component gets no end notification";
  // The worker ends and closes the listener's connection, which ends its subscription.
  EXPECT_TRUE(ServeUntil([&] {
    try {
      FSender->Send(u"bye", u"anyone?", 0);
      return false;
    } catch (const EAsaAlertException& e) {
      return e.ErrorCode() == -6;
    }
  }));

  // From its end notification, once the worker has left its body.
  Owned<TAsaAlert> other(TAsaAlert::Create(nullptr));
  other->SetSession(FSession.get());
  other->SetMessageNames(u"later");
  other->SetOnStopped([&](TObject*) { other.reset(); });
  other->Start();
  other->Stop();
  EXPECT_TRUE(ServeUntil([&] { return !other; }));
}

TEST_F(OrvAsaAlert, ThreadDeliversNullsAndSurvivesARaisingHandler) {
  CaughtErrors errors;
  FOnArrival = [&] {
    if (FArrived.size() == 1)
      throw Exception(u"handler failed");
  };
  StartListening(u"odd");
  Owned<TAsaSQL> raw(TAsaSQL::Create(nullptr));
  raw->SetSession(FSenderSession.get());
  raw->SetWantExceptions(true);
  raw->Execute(u"?=call ov_alert_send(?,?,?)", {String(u"odd"), Null(), Null()});
  EXPECT_EQ(raw->GetOutVar(u"ov_alert_send").AsInteger(), 0);
  FSender->Send(u"odd", u"after", 2);
  ASSERT_TRUE(ServeUntil([&] { return FArrived.size() == 2; }));
  EXPECT_EQ(FArrived, (std::vector<Arrival>{{u"odd", u"", 0, true}, {u"odd", u"after", 2, true}}));
  EXPECT_EQ(errors.Messages, std::vector<String>{u"handler failed"});
  EXPECT_TRUE(FAlert->IsWaiting());
}

TEST_F(OrvAsaAlert, ThreadReportsErrorsOfTheListenersConnection) {
  CaughtErrors errors;
  // The subscription removed on the listener's connection while the worker waits for the
  // time-out handler: the next receive answers -1.
  FAlert->SetTimeout(20);
  FAlert->SetOnTimeout([&](TObject*, bool&) {
    Owned<TAsaSQL> q(TAsaSQL::Create(nullptr));
    q->SetSession(FAlert->DuplicateSession());
    q->SetWantExceptions(true);
    q->Execute(u"?=call ov_alert_unsubscribe(?)", {FAlert->AlertThread()->MsgHandle()});
  });
  FAlert->SetMessageNames(u"x");
  FAlert->Start();
  ASSERT_TRUE(ServeUntil([&] { return FStopped == 1; }));
  EXPECT_EQ(errors.Codes, std::vector<Integer>{-1});
  EXPECT_EQ(errors.AlertErrors, 1);
  EXPECT_EQ(errors.Messages, std::vector<String>{u"Invalid subscriber handle specified"});

  // The listener's connection dropped by the server while it waits.
  String number;
  FAlert->SetOnTimeout([&](TObject*, bool&) {
    // The worker waits for this handler: its connection is idle.
    if (!number.empty())
      return;
    Owned<TAsaSQL> q(TAsaSQL::Create(nullptr));
    q->SetSession(FAlert->DuplicateSession());
    ASSERT_TRUE(q->OpenRead(u"select connection_attribute('number')", {OrvEmptyParam}));
    number = TOrvaneSQL::SetVarToStr(q->GetFieldValue(Integer(0)));
    q->Close();
  });
  FAlert->Start();
  ASSERT_TRUE(ServeUntil([&] { return !number.empty(); }));
  EXPECT_EQ(FSession->Exec("drop connection " + Utf8(number)), 0) << Utf8(FSession->Status());
  ASSERT_TRUE(ServeUntil([&] { return FStopped == 2; }));
  ASSERT_EQ(errors.Codes.size(), 2u);
  EXPECT_LT(errors.Codes[1], 0);
  EXPECT_EQ(errors.AlertErrors, 2);
  EXPECT_FALSE(FAlert->IsWaiting());
}

// Run in a child process: posts "ping" to the database the parent names, through an engine
// of its own on the same file.
TEST(AlertChild, DISABLED_Ping) {
  const char* file = std::getenv("ORVALERT_FILE");
  ASSERT_TRUE(file);
  Owned<TTestSession> session = NewSession();
  session->SetServerType(stServer);
  session->SetLoginEngineName(Utf8ToString(UniqueName("child")));
  session->SetLoginDatabase(Utf8ToString(file));
  session->SetLoginUser(u"DBA");
  session->SetLoginPassword(u"sql");
  session->Open();
  Owned<TAsaAlert> alert(TAsaAlert::Create(nullptr));
  alert->SetSession(session.get());
  alert->Send(u"ping", u"from the child", static_cast<Integer>(getpid()));
}

TEST_F(OrvAsaAlert, ThreadReceivesAnAlertFromAnotherProcess) {
  StartListening(u"ping");
  const pid_t child = fork();
  if (child == 0) {
    setenv("ORVALERT_FILE", Utf8(FDbFile).c_str(), 1);
    execl("/proc/self/exe", "test_sqlanywhere", "--gtest_filter=AlertChild.DISABLED_Ping",
          "--gtest_also_run_disabled_tests", static_cast<char*>(nullptr));
    _exit(127);
  }
  ASSERT_GT(child, 0);
  EXPECT_TRUE(ServeUntil([&] { return !FArrived.empty(); }));
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(FArrived, (std::vector<Arrival>{{u"ping", u"from the child", child, true}}));
  FAlert->Stop();
}

} // namespace
