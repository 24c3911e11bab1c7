// The session's services and the setters that talk to the server.
#include "AsaTestSupport.h"

#include "platform/rtl/Convert.h"

#include <thread>

using namespace vcl;
using namespace orv;
using namespace asatest;

namespace {

// Gives each test a session that is already connected to the fixture's database. Tests that need
// another library, another server type or no connection create further sessions beside it.
class OrvAsaServices : public AsaEngineTest {
protected:
  void SetUp() override {
    AsaEngineTest::SetUp();
    FSession = DatabaseSession();
    FSession->Open();
  }
  void TearDown() override {
    // Reverses the order of SetUp: the session goes first, while what the base class set up still
    // exists.
    FSession.reset();
    AsaEngineTest::TearDown();
  }
  Owned<TTestSession> FSession;
};

TEST_F(OrvAsaServices, ConnectionInformationAndProperties) {
  const std::pair<TAsaConnectionInfo, String> infos[] = {
      {ciEngineVersion, u"17.0.0.1"}, {ciEngineName, FEngine}, {ciDatabaseName, u"main"}};
  for (const auto& [info, expected] : infos) {
    // The old text shows that the call really writes the value, and further down that a failed
    // call empties it.
    String value = u"old";
    EXPECT_TRUE(FSession->GetConnectionInfo(info, value));
    EXPECT_EQ(value, expected);
  }
  EXPECT_EQ(FSession->GetLibraryVersion(), u"17.0.0.1");
  String value;
  EXPECT_TRUE(FSession->GetProperty(ptDbLibVersion, value));
  EXPECT_EQ(value, u"17.0.0.1");
  EXPECT_TRUE(FSession->GetProperty(ptServerAddress, value));
  EXPECT_EQ(value, u"local");

  // Without a connection the information is empty, and never raises.
  Owned<TTestSession> idle = NewSession();
  idle->SetWantExceptions(true);
  value = u"old";
  EXPECT_FALSE(idle->GetConnectionInfo(ciDatabaseName, value));
  EXPECT_TRUE(value.empty());
  EXPECT_EQ(idle->LastErrorCode(), -101);
  EXPECT_TRUE(idle->GetLibraryVersion().empty());

  // A property this library can't supply leaves the variable untouched, unlike GetConnectionInfo,
  // which clears it on failure.
  Owned<TTestSession> old = NewSession(u"dbl30t.dll");
  value = u"kept";
  EXPECT_FALSE(old->GetProperty(ptDbLibVersion, value));
  EXPECT_EQ(value, u"kept");
}

TEST_F(OrvAsaServices, OptionsAreSetAndRead) {
  EXPECT_TRUE(FSession->SetOption(u"blocking_timeout", u"1234"));
  String value;
  EXPECT_TRUE(FSession->GetOption(u"blocking_timeout", value));
  EXPECT_EQ(value, u"1234");

  // A refused option is reported by the result and LastError. Only with WantExceptions on, as set
  // below, does the same call raise.
  EXPECT_FALSE(FSession->SetOption(u"no_such_option", u"1"));
  EXPECT_TRUE(FSession->LastError().starts_with(u"Error ")) << Utf8(FSession->LastError());
  value = u"old";
  EXPECT_FALSE(FSession->GetOption(u"no_such_option", value));
  EXPECT_TRUE(value.empty());
  FSession->SetWantExceptions(true);
  EXPECT_THROW(FSession->SetOption(u"no_such_option", u"1"), EAsaException);
}

// The area counts the value's bytes and terminator in 16 bits: a longer value is refused,
// whatever WantExceptions says, and the option keeps its value.
TEST_F(OrvAsaServices, OptionValuesBeyondTheAreasLengthAreRefused) {
  ASSERT_TRUE(FSession->SetOption(u"blocking_timeout", u"1234"));
  // 32767 is the first length refused, one above the limit. The larger ones show that no length up
  // to 65535 wraps round and gets through.
  for (const size_t length : {size_t(32767), size_t(40000), size_t(65535)}) {
    const String value(length, u'1');
    try {
      FSession->SetOption(u"blocking_timeout", value.c_str());
      ADD_FAILURE() << length << " bytes accepted";
    } catch (const EAsaException& e) {
      // The code 0 marks an error found on the client's side, before the server saw the option.
      // Codes from the server are negative in these tests.
      EXPECT_EQ(e.ErrorCode(), 0);
      EXPECT_EQ(e.Message(), u"The value for the option blocking_timeout is too long: " +
                                 IntToStr(static_cast<Integer>(length)) + u" bytes, at most 32766");
      EXPECT_EQ(FSession->LastError(), e.Message());
    }
    String current;
    EXPECT_TRUE(FSession->GetOption(u"blocking_timeout", current));
    EXPECT_EQ(current, u"1234") << length;
  }
  // The longest value the area can describe reaches the server, which judges it.
  const String longest(32766, u'1');
  EXPECT_FALSE(FSession->SetOption(u"blocking_timeout", longest.c_str()));
  // A negative code, not 0 as above, shows that the value got past the length check and that the
  // server refused it.
  EXPECT_LT(FSession->LastErrorCode(), 0);
  String current;
  EXPECT_TRUE(FSession->GetOption(u"blocking_timeout", current));
  EXPECT_EQ(current, u"1234");
}

TEST_F(OrvAsaServices, SettersSendTheirOptionsWhileConnected) {
  String value;
  // The enumeration is translated to the server's number: atSerializable arrives as 3, and
  // atReadCommitted further down as 1.
  FSession->SetTransIsolation(atSerializable);
  EXPECT_TRUE(FSession->GetOption(u"isolation_level", value));
  EXPECT_EQ(value, u"3");
  // The property changes but the server's option does not, so the 3 set before is still read back.
  FSession->SetTransIsolation(atUnchanged);
  EXPECT_EQ(FSession->TransIsolation(), atUnchanged);
  EXPECT_TRUE(FSession->GetOption(u"isolation_level", value));
  EXPECT_EQ(value, u"3") << "atUnchanged sends nothing";

  FSession->SetWantRowCounts(false);
  EXPECT_TRUE(FSession->GetOption(u"row_counts", value));
  EXPECT_EQ(value, u"OFF");

  // Set while disconnected, they reach the server with the next connect.
  FSession->Close();
  // With no connection the setter can only keep the value. Open then sends it, along with the
  // row_counts setting made before the close.
  FSession->SetTransIsolation(atReadCommitted);
  FSession->Open();
  EXPECT_TRUE(FSession->GetOption(u"isolation_level", value));
  EXPECT_EQ(value, u"1");
  EXPECT_TRUE(FSession->GetOption(u"row_counts", value));
  EXPECT_EQ(value, u"OFF");

  // The update-constraints setter never raises, and leaves WantExceptions as it was.
  FSession->SetWantExceptions(true);
  // WantExceptions is on, yet the refused value shows only in LastErrorCode. An exception here
  // would end the test.
  FSession->SetAnsiUpdateConstraints(u"BOGUS");
  EXPECT_LT(FSession->LastErrorCode(), 0);
  EXPECT_TRUE(FSession->WantExceptions());
}

TEST_F(OrvAsaServices, ChangingTheServerTypeClosesUnlessLoading) {
  {
    TComponentLoading loading;
    // Sets the property the way reading a form does. While the component is loading, the setter
    // takes the new value without closing the connection.
    loading.Read(FSession.get(), [&] { FSession->SetServerType(stWorkgroup); });
    EXPECT_TRUE(FSession->Connected());
    loading.Finish();
  }
  // The value was already taken over during loading, so this assigns the same one and the
  // connection stays. Only the real change to stClient below closes it.
  FSession->SetServerType(stWorkgroup);
  EXPECT_TRUE(FSession->Connected()) << "no change";
  FSession->SetServerType(stClient);
  EXPECT_FALSE(FSession->Connected());
  EXPECT_EQ(FSession->ServerType(), stClient);
}

TEST_F(OrvAsaServices, StopCancelsARequestOfAnotherThread) {
  // The recursion would count up to 30 million rows, which keeps the server busy long enough for
  // the request to be cancelled midway.
  const std::string longRequest = "message (with recursive c(x) as (select 1 union all select "
                                  "x + 1 from c where x < 30000000) select count(*) from c) to "
                                  "client";
  EXPECT_FALSE(FSession->IsWorking());
  // With no request running, Stop has nothing to cancel and still reports success.
  EXPECT_TRUE(FSession->Stop());
  int32_t code = 0;
  std::thread worker([&] { code = FSession->Exec(longRequest); });
  // Stop must not come before the request is under way: it would cancel nothing, and the worker
  // would run the long request to its end.
  while (!FSession->IsWorking())
    std::this_thread::yield();
  EXPECT_TRUE(FSession->Stop());
  // The worker writes code, so it may be read only after the join.
  worker.join();
  EXPECT_EQ(code, -299);

  // From a handler on the request's own thread.
  FSession->Close();
  FSession->SetOnServerWait([&](TObject*, bool&) { EXPECT_TRUE(FSession->Stop()); });
  FSession->Open();
  // Exec returns the same code as before: a request can be cancelled from inside its own wait
  // event, without a second thread.
  EXPECT_EQ(FSession->Exec(longRequest), -299);
}

TEST_F(OrvAsaServices, NeedQuotesAnswersForIdentifiers) {
  // A reserved word, a name with a blank and a name that starts with a digit need quotes. A plain
  // name does not.
  const std::pair<const char16_t*, bool> cases[] = {
      {u"plain_name", false}, {u"select", true}, {u"two words", true}, {u"9lives", true}};
  for (const auto& [identifier, expected] : cases)
    EXPECT_EQ(FSession->NeedQuotes(identifier), expected) << Utf8(identifier);
}

TEST_F(OrvAsaServices, PingFindsRunningEngines) {
  // One library has the ping entry and the other lacks it. Both have to give the same answers and
  // the same error code.
  for (const char16_t* file : {u"dblib17.dll", u"dbl50t.dll"}) {
    SCOPED_TRACE(Utf8(file));
    Owned<TTestSession> session = NewSession(file);
    EXPECT_TRUE(session->Ping((u"ENG=" + FEngine + u";links=tcpip").c_str()));
    EXPECT_FALSE(session->Ping(u"eng=no_such_engine;links=tcpip"));
    EXPECT_EQ(session->LastErrorCode(), -100);
    session->SetWantExceptions(true);
    EXPECT_THROW(session->Ping(u"eng=no_such_engine"), EAsaException);
  }
  // Without the ping entry the whole text names the engine when it has no "eng=".
  EXPECT_TRUE(NewSession(u"dbl50t.dll")->Ping(FEngine.c_str()));
}

TEST_F(OrvAsaServices, TimeChangeNeedsTheEntryPoint) {
  EXPECT_TRUE(FSession->TimeChange());
  // A library without the entry point makes the call return false. It doesn't raise.
  EXPECT_FALSE(NewSession(u"dbl50t.dll")->TimeChange());
}

TEST_F(OrvAsaServices, StartAndStopTheDatabaseThroughTheUtilityDatabase) {
  try {
    // The call is refused before the parameters matter, and the exception carries the code 0
    // because no server was asked.
    FSession->StartDatabase(UtilityParams().c_str());
    ADD_FAILURE() << "started while connected";
  } catch (const EAsaException& e) {
    EXPECT_EQ(e.Message(), u"Cannot perform this operation while connected to a database");
    EXPECT_EQ(e.ErrorCode(), 0);
  }
  // Starting and stopping are refused while the session is connected, so it has to be closed
  // first.
  FSession->Close();

  // A second session shows from outside whether the database runs: its Open fails with -83 after
  // the stop and succeeds after the start.
  Owned<TTestSession> client = DatabaseSession(u"dblib17.dll", stClient);
  EXPECT_TRUE(FSession->StopDatabase(UtilityParams().c_str())) << Utf8(FSession->LastError());
  EXPECT_THROW(client->Open(), EAsaException);
  EXPECT_EQ(client->LastErrorCode(), -83);
  EXPECT_TRUE(FSession->StartDatabase(UtilityParams().c_str())) << Utf8(FSession->LastError());
  client->Open();
  EXPECT_TRUE(client->Connected());
  // The utility connection was closed again.
  String value;
  EXPECT_FALSE(FSession->GetConnectionInfo(ciDatabaseName, value));
  EXPECT_EQ(FSession->LastErrorCode(), -101);
}

TEST_F(OrvAsaServices, StartDatabaseWithoutUtilityParametersStartsTheEngine) {
  // Each case appends its database name to this one, so the two cases start engines of their own
  // and can't meet one that already runs.
  const String engine = Utf8ToString(UniqueName("remote"));
  const String other = CreateDatabase("other");
  const struct {
    const char16_t* clientParams;
    const char16_t* database;
  } cases[] = {
      // The engine connect fails (no database runs yet); the engine stays.
      {u"start=-su x", u"other"},
      // The engine connect succeeds; it is closed again afterwards.
      {u"start=-su x;autostop=no;dbn=utility_db;uid=DBA;pwd=x", u"third"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Utf8(c.clientParams));
    // Both sides would be plain pointers without the String, and the comparison would then be of
    // addresses, not of text.
    const String file = c.database == String(u"other") ? other : CreateDatabase("third");
    const String name = engine + c.database;
    Owned<TTestSession> session = NewSession();
    session->SetLoginEngineName(name);
    session->SetLoginDatabase(file);
    session->SetClientParams(c.clientParams);
    // Parameters of blanks only count as none. The session then works from its own engine name,
    // database file and ClientParams.
    EXPECT_TRUE(session->StartDatabase(u"  ")) << Utf8(session->LastError());
    EXPECT_TRUE(EngineRuns(name));
    String value;
    // Whether the engine connect failed or succeeded, StartDatabase leaves the session without a
    // connection.
    EXPECT_FALSE(session->GetConnectionInfo(ciDatabaseName, value)) << Utf8(value);

    // A separate session proves that the database can be used: it logs in to the new engine and
    // reads back the name of the database it reached.
    Owned<TTestSession> client = NewSession();
    client->SetLoginEngineName(name);
    client->SetLoginDatabase(file);
    client->SetLoginUser(u"DBA");
    client->SetLoginPassword(u"sql");
    client->Open();
    EXPECT_TRUE(client->GetConnectionInfo(ciDatabaseName, value));
    EXPECT_EQ(value, c.database);
  }
}

} // namespace
