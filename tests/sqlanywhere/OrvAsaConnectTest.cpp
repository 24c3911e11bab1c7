// Connecting: every library version form, the three server types, refused and unknown
// logins, callbacks held only while connected, adopted areas, and the designer.
#include "AsaTestSupport.h"

#include "platform/os/NamedMutex.h"

#include <algorithm>
#include <cstring>

using namespace vcl;
using namespace orv;
using namespace asatest;

namespace {

// The code of the EAsaException that the action raises, 0 when it raises none.
Integer AsaErrorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const EAsaException& e) {
    return e.ErrorCode();
  }
  return 0;
}

class OrvAsaConnect : public AsaEngineTest {};

struct VersionForm {
  const char16_t* file;
  int version;
};

class OrvAsaConnectForms : public AsaEngineTest,
                           public ::testing::WithParamInterface<VersionForm> {};

TEST_P(OrvAsaConnectForms, ConnectSetTheOptionsAndDisconnect) {
  Owned<TTestSession> session = DatabaseSession(GetParam().file);
  int errors = 0;
  session->SetOnError([&](TObject*) { ++errors; });
  session->Open();
  ASSERT_TRUE(session->Connected());
  EXPECT_EQ(session->Handle(), session->OwnArea());
  EXPECT_EQ(session->LibVersion(), GetParam().version);
  // The engine reports the build's version; up to 5 it is taken from the library.
  EXPECT_EQ(session->EngVersion(), GetParam().version);
  String value;
  EXPECT_TRUE(session->GetConnectionInfo(ciDatabaseName, value));
  EXPECT_EQ(value, u"main");
  EXPECT_TRUE(session->GetOption(u"row_counts", value));
  EXPECT_EQ(value, u"ON");
  EXPECT_TRUE(session->GetOption(u"ansi_update_constraints", value));
  EXPECT_EQ(value, u"OFF");
  EXPECT_EQ(errors, 0) << Utf8(session->LastError());

  EXPECT_EQ(session->Exec("create table t (i int)"), 0);
  session->StartTransaction();
  EXPECT_EQ(session->Exec("insert into t values (1)"), 0);
  session->Rollback();
  EXPECT_EQ(session->LastErrorCode(), 0);
  session->Commit();
  EXPECT_EQ(session->LastErrorCode(), 0);

  session->Close();
  EXPECT_FALSE(session->Connected());
  session->Open();
  EXPECT_TRUE(session->Connected());
}

INSTANTIATE_TEST_SUITE_P(
    EveryForm, OrvAsaConnectForms,
    ::testing::Values(VersionForm{u"dbl30t.dll", 4}, VersionForm{u"dbl50t.dll", 5},
                      VersionForm{u"dblib6.dll", 6}, VersionForm{u"dblib9.dll", 9},
                      VersionForm{u"dblib12.dll", 12}, VersionForm{u"dblib16.dll", 16},
                      VersionForm{u"dblib17.dll", 17}));

TEST_F(OrvAsaConnect, TheUtilityDatabaseGetsNoOptions) {
  String value;
  EXPECT_TRUE(FAdmin->GetConnectionInfo(ciDatabaseName, value));
  EXPECT_EQ(value, u"utility_db");
  EXPECT_TRUE(FAdmin->GetOption(u"row_counts", value));
  EXPECT_EQ(value, u"OFF");
}

TEST_F(OrvAsaConnect, ServerStartsAnEngineAndStopsItAgainWhenTheLoginFails) {
  const String other = CreateDatabase("other");
  const String engine = Utf8ToString(UniqueName("started"));
  Owned<TTestSession> session = DatabaseSession();
  session->SetLoginEngineName(engine);
  session->SetLoginDatabase(other);
  session->SetLoginPassword(u"wrong");
  EXPECT_EQ(AsaErrorOf([&] { session->Open(); }), -103);
  EXPECT_FALSE(EngineRuns(engine));

  session->SetLoginPassword(u"sql");
  session->Open();
  EXPECT_TRUE(EngineRuns(engine));
  String value;
  session->GetConnectionInfo(ciEngineName, value);
  EXPECT_EQ(value, engine);
}

TEST_F(OrvAsaConnect, ServerUsesARunningEngineAndLeavesItRunning) {
  for (const char16_t* file : {u"dbl50t.dll", u"dblib17.dll"}) {
    Owned<TTestSession> session = DatabaseSession(file);
    session->SetLoginPassword(u"wrong");
    EXPECT_EQ(AsaErrorOf([&] { session->Open(); }), -103) << Utf8(file);
    EXPECT_TRUE(EngineRuns(FEngine)) << Utf8(file);
    session->SetLoginPassword(u"sql");
    session->Open();
    EXPECT_TRUE(session->Connected());
  }
}

// The utility database is named by ClientParams alone: the session connects to it whether
// it starts the engine or finds it running.
TEST_F(OrvAsaConnect, ServerConnectsToTheUtilityDatabaseOfARunningOrAStartedEngine) {
  for (const char16_t* file : {u"dblib17.dll", u"dblib6.dll", u"dbl50t.dll"})
    for (const bool running : {true, false}) {
      SCOPED_TRACE(Utf8(file) + (running ? " running" : " started"));
      const String engine = running ? FEngine : Utf8ToString(UniqueName("utility"));
      Owned<TTestSession> session = UtilitySession(file, engine);
      session->Open();
      ASSERT_TRUE(session->Connected()) << Utf8(session->LastError());
      String value;
      EXPECT_TRUE(session->GetConnectionInfo(ciDatabaseName, value));
      EXPECT_EQ(value, u"utility_db");
      EXPECT_TRUE(session->GetConnectionInfo(ciEngineName, value));
      EXPECT_EQ(value, engine);
    }
}

TEST_F(OrvAsaConnect, ClientReportsAnUnknownEngineAndARefusedLogin) {
  DatabaseSession()->Open(); // starts the main database
  Owned<TTestSession> session = DatabaseSession(u"dblib17.dll", stClient);
  session->SetLoginEngineName(u"nosuch_engine");
  int errors = 0;
  session->SetOnError([&](TObject* sender) {
    EXPECT_EQ(sender, session.get());
    ++errors;
  });
  // A connect raises whatever WantExceptions says.
  EXPECT_EQ(AsaErrorOf([&] { session->Open(); }), -100);
  EXPECT_EQ(errors, 1);
  EXPECT_TRUE(session->LastError().starts_with(u"Error -100: ")) << Utf8(session->LastError());
  EXPECT_FALSE(session->Connected());

  session->SetLoginEngineName(FEngine);
  session->SetLoginPassword(u"wrong");
  EXPECT_EQ(AsaErrorOf([&] { session->Open(); }), -103);
  EXPECT_TRUE(session->LastError().ends_with(u"(28000)")) << Utf8(session->LastError());
  EXPECT_TRUE(EngineRuns(FEngine));
  session->SetLoginPassword(u"sql");
  session->Open();
  EXPECT_TRUE(session->Connected());
}

TEST_F(OrvAsaConnect, ClientUpToVersion5StopsTheEngineAfterARefusedLogin) {
  DatabaseSession()->Open();
  Owned<TTestSession> session = DatabaseSession(u"dbl50t.dll", stClient);
  session->SetLoginPassword(u"wrong");
  EXPECT_EQ(AsaErrorOf([&] { session->Open(); }), -103);
  EXPECT_FALSE(EngineRuns(FEngine));
  // The user still sees the refused login, with its state.
  EXPECT_EQ(session->LastErrorCode(), -103);
  EXPECT_TRUE(session->LastError().ends_with(u"(28000)")) << Utf8(session->LastError());
}

TEST_F(OrvAsaConnect, WorkgroupStartsTheEngineWhenNoneAnswers) {
  const String other = CreateDatabase("other");
  const String engine = Utf8ToString(UniqueName("workgroup"));
  Owned<TTestSession> session = DatabaseSession(u"dblib17.dll", stWorkgroup);
  session->SetLoginEngineName(engine);
  session->SetLoginDatabase(other);
  // The connect runs while the connection-timing mutex is held.
  Cardinal heldDuringConnect = WAIT_FAILED;
  session->SetOnDebugMessage([&](TObject*, const String&) {
    if (heldDuringConnect == WAIT_FAILED) {
      TNamedMutex probe(u"ASA_CONNECTION_TIMING_MUTEX");
      heldDuringConnect = probe.WaitFor(0);
      if (heldDuringConnect == WAIT_OBJECT_0)
        probe.Release();
    }
  });
  session->Open();
  EXPECT_TRUE(session->Connected());
  EXPECT_TRUE(EngineRuns(engine));
  EXPECT_EQ(heldDuringConnect, WAIT_TIMEOUT);

  // With the engine and its database running, the connect succeeds at once.
  Owned<TTestSession> second = DatabaseSession(u"dblib17.dll", stWorkgroup);
  second->SetLoginEngineName(engine);
  second->SetLoginDatabase(other);
  second->Open();
  EXPECT_TRUE(second->Connected());
}

TEST_F(OrvAsaConnect, WorkgroupConnectsWhenTheMutexWaitTimesOut) {
  DatabaseSession()->Open();
  TNamedMutex held(u"ASA_CONNECTION_TIMING_MUTEX");
  ASSERT_EQ(held.WaitFor(INFINITE), WAIT_OBJECT_0);
  Owned<TTestSession> session = DatabaseSession(u"dblib17.dll", stWorkgroup);
  session->Open();
  EXPECT_TRUE(session->Connected());
  held.Release();
}

TEST_F(OrvAsaConnect, QuotedValuesCannotChangeOtherParts) {
  const std::string password = "pw;dbn=utility_db";
  CreateDatabase("quoted", password);
  Owned<TTestSession> session = DatabaseSession();
  session->SetLoginDatabase(Utf8ToString((FDir / "quoted.db").string()));
  session->SetLoginPassword(Utf8ToString(password));
  std::vector<String> debug;
  session->SetOnDebugMessage([&](TObject*, const String& line) { debug.push_back(line); });
  session->Open();
  String database;
  EXPECT_TRUE(session->GetConnectionInfo(ciDatabaseName, database));
  EXPECT_EQ(database, u"quoted");
  // The connect's own trace arrives, without the password.
  EXPECT_TRUE(std::any_of(debug.begin(), debug.end(),
                          [](const String& line) { return line.starts_with(u"Connecting with"); }));
  for (const String& line : debug)
    EXPECT_EQ(line.find(u"pw;dbn"), String::npos) << Utf8(line);
}

// U+0000 would end a connection string early and drop what follows (the user and password
// after an engine name): such a setting is refused before anything is sent.
TEST_F(OrvAsaConnect, SettingsWithANulCharacterAreRefused) {
  const String nul(1, u'\0');
  const String engine = Utf8ToString(UniqueName("nul"));
  struct Case {
    const char16_t* setting;
    std::function<void(TTestSession*, const String&)> set;
  } cases[] = {
      {u"LoginEngineName", [](TTestSession* s, const String& v) { s->SetLoginEngineName(v); }},
      {u"LoginDatabase", [](TTestSession* s, const String& v) { s->SetLoginDatabase(v); }},
      {u"LoginUser", [](TTestSession* s, const String& v) { s->SetLoginUser(v); }},
      {u"LoginPassword", [](TTestSession* s, const String& v) { s->SetLoginPassword(v); }},
      {u"ClientParams", [](TTestSession* s, const String& v) { s->SetClientParams(v); }},
      {u"ServerParams", [](TTestSession* s, const String& v) { s->SetServerParams(v); }},
  };
  const String expected = u"The setting %s holds a NUL character, which no connection string "
                          u"can carry";
  for (const TAsaServerType type : {stClient, stServer, stWorkgroup})
    for (const Case& c : cases) {
      SCOPED_TRACE(Utf8(c.setting) + " " + std::to_string(type));
      Owned<TTestSession> session = DatabaseSession(u"dblib17.dll", type);
      session->SetLoginEngineName(engine);
      const String message = Format(expected, {String(c.setting)});
      std::vector<String> debug;
      session->SetOnDebugMessage([&](TObject*, const String& line) { debug.push_back(line); });
      // The engine name of the case "srv" + U+0000 + "x": cut, it named the engine alone.
      c.set(session.get(), Utf8ToString("srv") + nul + u"x");
      try {
        session->Open();
        ADD_FAILURE() << "connected";
      } catch (const EAsaException& e) {
        EXPECT_EQ(e.Message(), message);
        EXPECT_EQ(e.ErrorCode(), 0);
      }
      EXPECT_EQ(session->LastError(), message);
      EXPECT_FALSE(session->Connected());
      EXPECT_TRUE(debug.empty()) << "nothing reached the library";
      try {
        session->StartDatabase(nullptr);
        ADD_FAILURE() << "started";
      } catch (const EAsaException& e) {
        EXPECT_EQ(e.Message(), message);
      }
    }
  EXPECT_FALSE(EngineRuns(engine));
  EXPECT_FALSE(EngineRuns(u"srv"));
}

// The slots on a pool's free list, which link through the word after their call.
size_t FreeSlots(const TCallbackThunkPool& pool) {
  size_t count = 0;
  for (const void* slot = pool.FreeList; slot; ++count)
    std::memcpy(&slot, static_cast<const char*>(slot) + 5, sizeof slot);
  return count;
}

TEST_F(OrvAsaConnect, CallbacksLiveOnlyWhileConnected) {
  const size_t debugFree = FreeSlots(DebugCallbackPool);
  Owned<TTestSession> session = DatabaseSession();
  int oldHandler = 0;
  session->SetOnDebugMessage([&](TObject*, const String&) { ++oldHandler; });
  session->SetLoginPassword(u"wrong");
  EXPECT_EQ(AsaErrorOf([&] { session->Open(); }), -103);
  EXPECT_GT(oldHandler, 0);
  // The failed connect removed its debug callback and gave the thunk back.
  EXPECT_EQ(FreeSlots(DebugCallbackPool), debugFree ? debugFree : CallbackThunkSlotsPerPage);

  session->SetOnDebugMessage({});
  const int seen = oldHandler;
  session->SetLoginPassword(u"sql");
  std::vector<String> messages;
  session->SetOnServerMessage(
      [&](TObject*, TServerMessageType, Integer, const String& text) { messages.push_back(text); });
  session->SetOnServerStart([](TObject*) {});
  session->SetOnServerFinish([](TObject*) {});
  session->SetOnServerWait([](TObject*, bool&) {});
  session->SetOnConnectionDropped([](TObject*) {});
  std::vector<size_t> freeBefore;
  for (int cycle = 0; cycle < 2; ++cycle) {
    session->Open();
    EXPECT_EQ(session->Exec("message 'one' to client"), 0);
    session->Close();
    std::vector<size_t> freeAfter = {FreeSlots(NotifyCallbackPool), FreeSlots(MessageCallbackPool),
                                     FreeSlots(DroppedCallbackPool)};
    if (cycle == 1) {
      EXPECT_EQ(freeAfter, freeBefore) << "every thunk of a connection comes back";
    }
    freeBefore = freeAfter;
  }
  EXPECT_EQ(oldHandler, seen);
  EXPECT_EQ(messages, (std::vector<String>{u"one", u"one"}));
  EXPECT_EQ(session->Exec("message 'closed' to client"), -101);
  EXPECT_EQ(messages.size(), 2u);
}

TEST_F(OrvAsaConnect, TheDesignerConnectsWithoutCallbacks) {
  Owned<TTestSession> session = DatabaseSession();
  session->SetDesigning(true);
  int events = 0;
  session->SetOnServerMessage(
      [&](TObject*, TServerMessageType, Integer, const String&) { ++events; });
  session->SetOnDebugMessage([&](TObject*, const String&) { ++events; });
  session->Open();
  EXPECT_EQ(session->Exec("message 'unseen' to client"), 0);
  session->Close();
  EXPECT_EQ(events, 0);
}

TEST_F(OrvAsaConnect, AdoptsAnotherSessionsArea) {
  Owned<TTestSession> owner = DatabaseSession();
  owner->Open();
  Owned<TTestSession> adopter = NewSession();
  std::vector<std::string> calls;
  adopter->SetBeforeConnect([&](TObject*) { calls.push_back("BeforeConnect"); });
  adopter->SetAfterConnect([&](TObject*) { calls.push_back("AfterConnect"); });
  adopter->SetHandle(owner->Handle());
  EXPECT_TRUE(adopter->Connected());
  EXPECT_EQ(adopter->AreaInUse(), owner->OwnArea());
  String database;
  EXPECT_TRUE(adopter->GetConnectionInfo(ciDatabaseName, database));
  EXPECT_EQ(database, u"main");
  EXPECT_EQ(calls, (std::vector<std::string>{"BeforeConnect", "AfterConnect"}));

  adopter->Close();
  EXPECT_FALSE(adopter->Connected());
  EXPECT_EQ(adopter->AreaInUse(), adopter->OwnArea());
  EXPECT_TRUE(owner->GetConnectionInfo(ciDatabaseName, database));
}

TEST_F(OrvAsaConnect, RefusesAnAreaThatIsNone) {
  Owned<TTestSession> session = NewSession();
  Tsqlca notAnArea{};
  std::memcpy(notAnArea.sqlcaid, "SQLCB", 6);
  try {
    session->SetHandle(&notAnArea);
    ADD_FAILURE() << "adopted";
  } catch (const EAsaException& e) {
    EXPECT_EQ(e.Message(), u"Invalid database handle");
    EXPECT_EQ(e.ErrorCode(), 0);
  }
  EXPECT_EQ(session->LastError(), u"Invalid database handle");
  EXPECT_FALSE(session->Connected());
  EXPECT_EQ(session->AreaInUse(), session->OwnArea());
}

} // namespace
