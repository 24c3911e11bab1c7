// Engines, databases and the utility database.
#include "Harness.h"

#include <fstream>

namespace dblibtest {
namespace {

// Adds nothing to the fixture; TEST_F takes the suite's name from the class.
class EngineTest : public EngineFixture {};

TEST_F(EngineTest, StartFindPingAndStop) {
  Session s(FLib);
  // The fixture's engine already runs under this name, so a second start is refused.
  FLib.StartEngine(s.Ca(), "eng=" + FEngine);
  EXPECT_EQ(s.Code(), -96);
  auto find = FLib.Get<unsigned (*)(Tsqlca*, char*)>("db_find_engine");
  auto ping = FLib.Get<unsigned (*)(Tsqlca*, char*, unsigned)>("db_string_ping_server");
  // Find takes the bare engine name, while ping takes a connection string. The upper-case ENG
  // below shows that keywords match in either case.
  find(s.Ca(), FEngine.data());
  EXPECT_EQ(s.Code(), 0);
  std::string upper = "ENG=" + FEngine + ";links=tcpip";
  ping(s.Ca(), upper.data(), 0);
  EXPECT_EQ(s.Code(), 0);
  std::string missing = "nosuchengine";
  find(s.Ca(), missing.data());
  EXPECT_EQ(s.Code(), -100);
  std::string pingMissing = "eng=nosuchengine";
  ping(s.Ca(), pingMissing.data(), 0);
  EXPECT_EQ(s.Code(), -100);

  FLib.StopEngine(s.Ca(), "eng=" + FEngine);
  EXPECT_EQ(s.Code(), 0);
  find(s.Ca(), FEngine.data());
  EXPECT_EQ(s.Code(), -100);
  // Works only because ConnectString() names the database file; an engine name alone would find
  // nothing after the stop.
  EXPECT_EQ(s.Connect(ConnectString()), 0) << "a dbf part starts the engine again";
}

// Returning 1 asks for the next server and 0 ends the search: the first call leaves one name and
// returns 1, the second leaves two and returns 0.
int DBLIB_STDCALL CountServers(Tsqlca*, dblib::Tserveraddress* server, void* data) {
  auto* names = static_cast<std::vector<std::string>*>(data);
  names->push_back(server->name);
  EXPECT_STREQ(server->address, "local");
  return names->size() < 2 ? 1 : 0;
}

TEST_F(EngineTest, StartLineAndDatabasePartsNameOneFileOnce) {
  Session s(FLib);
  std::string name = UniqueName("both");
  auto saved = std::filesystem::current_path();
  // The start line names main.db relative to the working directory, the dbf part by its full path.
  // Both must resolve to the same file, which may be started only once. The directory belongs to
  // the whole process, so it is restored right after the call, before any check.
  std::filesystem::current_path(FDir);
  FLib.StartEngine(s.Ca(), "orvengine -n " + name + " main.db;eng=" + name + ";dbf=" + FDbFile);
  std::filesystem::current_path(saved);
  EXPECT_EQ(s.Code(), 0) << s.Error();
  EXPECT_EQ(s.Connect("eng=" + name + ";dbn=main;uid=DBA;pwd=secret"), 0) << s.Error();
}

TEST_F(EngineTest, LocateServersStopsWhenTheCallbackSaysSo) {
  Session s(FLib);
  // Together with the fixture's engine these make three, one more than the callback accepts.
  for (int i = 0; i < 2; ++i) {
    FLib.StartEngine(s.Ca(), "-n " + UniqueName("extra"));
    ASSERT_EQ(s.Code(), 0) << s.Error();
  }
  std::vector<std::string> names;
  FLib.Get<unsigned (*)(Tsqlca*, dblib::LocateCallback, void*)>("db_locate_servers")(
      s.Ca(), CountServers, &names);
  EXPECT_EQ(s.Code(), 0);
  // Fatal, because the next line reads the first element.
  ASSERT_EQ(names.size(), 2u) << "three engines run, the callback stops after two";
  EXPECT_EQ(names[0], FEngine);
}

TEST_F(EngineTest, DatabasesStartAndStopInsideARunningEngine) {
  Session s(FLib);
  std::string second = CreateDatabase("second");
  FLib.StartDatabase(s.Ca(), "eng=" + FEngine + ";dbf=" + second);
  EXPECT_EQ(s.Code(), 0) << s.Error();
  // The first two cases name the file that already runs: again under its own name gives -77, under
  // another name -816. A missing file and a missing dbf part both give -82, an unknown engine
  // -100.
  struct Case {
    std::string text;
    int32_t code;
  } cases[] = {
      {"eng=" + FEngine + ";dbf=" + second, -77},
      {"eng=" + FEngine + ";dbf=" + second + ";dbn=other", -816},
      {"eng=" + FEngine + ";dbf=" + (FDir / "missing.db").string(), -82},
      {"eng=nosuchengine;dbf=" + second, -100},
      {"eng=" + FEngine, -82},
  };
  for (const auto& c : cases) {
    FLib.StartDatabase(s.Ca(), c.text);
    EXPECT_EQ(s.Code(), c.code) << c.text;
  }
  ASSERT_EQ(s.Connect("eng=" + FEngine + ";dbn=second;uid=DBA;pwd=secret"), 0) << s.Error();
  Tsqlda* area = FLib.Alloc(1);
  // 32767 is the largest length the 16-bit sqllen can hold.
  std::vector<char> buffer(32767);
  area->sqld = 1;
  area->sqlvar[0].sqltype = 460;
  area->sqlvar[0].sqllen = 32767;
  area->sqlvar[0].sqldata = buffer.data();
  auto info = FLib.Get<unsigned (*)(Tsqlca*, int, Tsqlda*)>("db_connection_info");
  // Only the low 16 bits are compared: 1 here, and 0 where ConnectFailuresChangeNothing passes no
  // area.
  EXPECT_EQ(info(s.Ca(), 1, area) & 0xffff, 1u);
  EXPECT_STREQ(buffer.data(), "17.0.0.1");
  info(s.Ca(), 2, area);
  EXPECT_EQ(buffer.data(), FEngine);
  info(s.Ca(), 3, area);
  EXPECT_STREQ(buffer.data(), "second");
  EXPECT_EQ(s.Code(), 0);
  FLib.Free(area);

  // A session of its own keeps the codes of the stops apart from those of s, which stays connected
  // to the database being stopped.
  Session other(FLib);
  // The bare file name is enough, although the database was started by the path from
  // CreateDatabase.
  FLib.StopDatabase(other.Ca(), "eng=" + FEngine + ";dbf=second.db");
  EXPECT_EQ(other.Code(), 0) << other.Error();
  FLib.StopDatabase(other.Ca(), "eng=" + FEngine + ";dbn=second");
  EXPECT_EQ(other.Code(), -83);
  // The loss of the connection is reported once, as -308; from then on the session simply has none
  // and gets -101.
  EXPECT_EQ(s.Exec("create table t(a int)"), -308) << "the stop ended the connection";
  EXPECT_EQ(s.Exec("create table t(a int)"), -101);
}

TEST_F(EngineTest, UtilityDatabaseNeedsTheEnginePassword) {
  Session s(FLib);
  std::string base = "eng=" + FEngine + ";dbn=utility_db;";
  EXPECT_EQ(s.Connect(base + "uid=DBA;pwd=wrong"), -103);
  // The right password with another user fails just like a wrong password. The braces keep any
  // semicolon in the password from ending the value.
  EXPECT_EQ(s.Connect(base + "uid=other;pwd={" + FUtilityPassword + "}"), -103);
  std::string bare = UniqueName("bare");
  FLib.StartEngine(s.Ca(), "-n " + bare);
  ASSERT_EQ(s.Code(), 0);
  EXPECT_EQ(s.Connect("eng=" + bare + ";dbn=utility_db;uid=DBA;pwd="), -103)
      << "without -su the utility database refuses every login";

  // The user name is accepted in lower case too.
  ASSERT_EQ(s.Connect(base + "uid=dba;pwd={" + FUtilityPassword + "}"), 0) << s.Error();
  std::string file = (FDir / "made.db").string();
  EXPECT_EQ(s.Exec("create database '" + file + "' dba password 'pw'"), 0) << s.Error();
  EXPECT_TRUE(std::filesystem::exists(file));
  EXPECT_EQ(s.Exec("create database '" + file + "' dba password 'pw'"), dblib::kDatabaseFileExists);
  EXPECT_EQ(s.Exec("create database '" + (FDir / "nopw.db").string() + "'"), dblib::kBadArgument);
  EXPECT_EQ(s.Exec("create table t(a int)"), dblib::kNotInUtility);
  // The session s is in the utility database, so another one starts main.db, which must be running
  // for the drop below to be refused.
  Session starter(FLib);
  FLib.StartDatabase(starter.Ca(), "eng=" + FEngine + ";dbf=" + FDbFile);
  ASSERT_EQ(starter.Code(), 0);
  EXPECT_EQ(s.Exec("drop database '" + FDbFile + "'"), dblib::kDatabaseRunning)
      << "main.db is running";
  // The temporary stream closes at the end of this statement, so the text is in the file before
  // the drop looks at it.
  std::ofstream(FDir / "plain.txt") << "not a database";
  EXPECT_EQ(s.Exec("drop database '" + (FDir / "plain.txt").string() + "'"),
            dblib::kBadDatabaseFile);
  EXPECT_TRUE(std::filesystem::exists(FDir / "plain.txt"));
  EXPECT_EQ(s.Exec("drop database '" + file + "'"), 0) << s.Error();
  EXPECT_FALSE(std::filesystem::exists(file));

  Session user(FLib);
  ASSERT_EQ(user.Connect(ConnectString()), 0) << user.Error();
  // The file was dropped above, so the refusal cannot come from its existence, only from the kind
  // of database this session is connected to.
  EXPECT_EQ(user.Exec("create database '" + file + "' dba password 'pw'"), dblib::kUtilityOnly);
}

TEST_F(EngineTest, ConnectStartsAnEngineThatStopsWithItsLastConnection) {
  Session s(FLib);
  ASSERT_EQ(s.Connect("dbf=" + FDbFile + ";uid=DBA;pwd=secret"), 0) << s.Error();
  EXPECT_EQ(s.Eval("connection_attribute('engine')"), FEngine)
      << "without eng the running engine serves";
  std::string auto1 = UniqueName("auto");
  // Connecting again on s leaves the fixture's engine for the new one, whose only connection is
  // then s.
  EXPECT_EQ(s.Connect("start=orvengine -n " + auto1 + ";dbf=" + FDbFile + ";uid=DBA;pwd=secret"), 0)
      << s.Error();
  auto find = FLib.Get<unsigned (*)(Tsqlca*, char*)>("db_find_engine");
  // Never connects, so asking for an engine does not count as one of its connections and leaves
  // the codes of s untouched.
  Session probe(FLib);
  find(probe.Ca(), auto1.data());
  EXPECT_EQ(probe.Code(), 0);
  EXPECT_EQ(s.Disconnect(), 0);
  find(probe.Ca(), auto1.data());
  EXPECT_EQ(probe.Code(), -100) << "auto-started engines stop with their last connection";

  std::string kept = UniqueName("kept");
  // The login is refused only after the engine has been started for it, so the engine is there to
  // be found and the next connect needs no dbf part.
  EXPECT_EQ(s.Connect("eng=" + kept + ";AutoStop=no;dbf=" + FDbFile + ";uid=DBA;pwd=wrong"), -103);
  find(probe.Ca(), kept.data());
  EXPECT_EQ(probe.Code(), 0) << "an engine started by a refused connect keeps running";
  EXPECT_EQ(s.Connect("eng=" + kept + ";uid=DBA;pwd=secret"), 0) << s.Error();
  EXPECT_EQ(s.Disconnect(), 0);
  find(probe.Ca(), kept.data());
  EXPECT_EQ(probe.Code(), 0) << "AutoStop=no keeps it running";

  std::string utility = UniqueName("util");
  // Inside braces a semicolon belongs to the value: the engine gets -su x;y, and the password is
  // x;y.
  EXPECT_EQ(
      s.Connect("start={orvengine -n " + utility + " -su x;y};dbn=utility_db;uid=DBA;pwd={x;y}"), 0)
      << s.Error();
  EXPECT_EQ(s.Eval("connection_attribute('database')"), "utility_db");
}

TEST_F(EngineTest, DatabasesStartedOnPurposeKeepAnAutoStartedEngine) {
  // Uses a fresh unconnected session each time, so the question itself cannot keep an engine
  // alive.
  auto runs = [this](const std::string& engine) {
    Session probe(FLib);
    FLib.Get<unsigned (*)(Tsqlca*, char*)>("db_find_engine")(probe.Ca(),
                                                             const_cast<char*>(engine.c_str()));
    return probe.Code() == 0;
  };
  std::string second = CreateDatabase("second");
  Session s(FLib);

  // Started by db_start_database: the engine outlives its connections while it holds it.
  std::string started = UniqueName("started");
  // Here main.db is started by the connect itself, which does not hold the engine; only the
  // explicit start of the second database does.
  ASSERT_EQ(s.Connect("start=orvengine -n " + started + ";dbf=" + FDbFile + ";uid=DBA;pwd=secret"),
            0)
      << s.Error();
  FLib.StartDatabase(s.Ca(), "eng=" + started + ";dbf=" + second);
  ASSERT_EQ(s.Code(), 0) << s.Error();
  EXPECT_EQ(s.Disconnect(), 0);
  EXPECT_TRUE(runs(started));
  // A connection to the held database coming and going must not release the engine either.
  ASSERT_EQ(s.Connect("eng=" + started + ";dbn=second;uid=DBA;pwd=secret"), 0) << s.Error();
  EXPECT_EQ(s.Disconnect(), 0);
  EXPECT_TRUE(runs(started));
  FLib.StopDatabase(s.Ca(), "eng=" + started + ";dbn=second");
  ASSERT_EQ(s.Code(), 0) << s.Error();
  // Stopping the second database does not end the engine at once. It takes one more connection
  // that ends, here to main, which is still loaded.
  ASSERT_EQ(s.Connect("eng=" + started + ";dbn=main;uid=DBA;pwd=secret"), 0) << s.Error();
  EXPECT_EQ(s.Disconnect(), 0);
  EXPECT_FALSE(runs(started)) << "with its database stopped it stops with its last connection";

  // Named on the start line of the connect that starts the engine.
  std::string listed = UniqueName("listed");
  // There is no dbf part: the database stands only on the start line, and that counts as started
  // on purpose.
  ASSERT_EQ(s.Connect("start=orvengine -n " + listed + " " + second + ";uid=DBA;pwd=secret"), 0)
      << s.Error();
  EXPECT_EQ(s.Disconnect(), 0);
  EXPECT_TRUE(runs(listed));
}

TEST_F(EngineTest, StopEngineStopsOnlyANamedEngine) {
  Session s(FLib);
  ASSERT_EQ(s.Connect(ConnectString()), 0);
  auto stop = FLib.Get<unsigned (*)(Tsqlca*, char*)>("db_stop_engine");
  // Calls the entry point directly, since FLib.StopEngine takes a string and cannot pass a null
  // pointer.
  stop(s.Ca(), nullptr);
  EXPECT_EQ(s.Code(), -100);
  // The first four texts name no engine and the last an unknown one; all give the same code and
  // state.
  for (std::string text : {"", "eng=", "links=tcpip", "dbn=main", "eng=nosuchengine"}) {
    FLib.StopEngine(s.Ca(), text);
    EXPECT_EQ(s.Code(), -100) << text;
    EXPECT_STREQ(s.Ca()->sqlstate, "08X07") << text;
  }
  // Runs on the connection made at the start, so it would fail had one of the calls fallen back to
  // the running engine.
  EXPECT_EQ(s.Exec("create table stillrunning(a int)"), 0) << "no engine stopped";
}

TEST_F(EngineTest, ConnectFailuresChangeNothing) {
  Session s(FLib);
  ASSERT_EQ(s.Connect(ConnectString()), 0);
  std::ofstream(FDir / "plain.db") << "not a database";
  struct Case {
    std::string text;
    int32_t code;
  } cases[] = {
      {"eng=nosuchengine;uid=DBA;pwd=secret", -100},
      {"eng=" + FEngine + ";dbn=nosuchdb;uid=DBA;pwd=secret", -83},
      {"eng=" + FEngine + ";dbf=" + (FDir / "missing.db").string() + ";uid=DBA;pwd=x", -82},
      {"eng=" + FEngine + ";dbf=" + (FDir / "plain.db").string() + ";uid=DBA;pwd=x",
       dblib::kBadDatabaseFile},
      {"eng=" + FEngine + ";pwd={unclosed", dblib::kBadConnectionString},
      {"eng=" + FEngine + ";just text", dblib::kBadConnectionString},
  };
  // The same session makes each attempt, so each one could have cost it its current connection.
  for (const auto& c : cases) {
    EXPECT_EQ(s.Connect(c.text), c.code) << c.text;
    EXPECT_FALSE(s.Error().empty());
  }
  // Left uncommitted on purpose for the last check: a commit before the reconnect would make the
  // table survive and the count 1.
  EXPECT_EQ(s.Exec("create table stillhere(a int)"), 0) << "the old connection stays current";
  auto info = FLib.Get<unsigned (*)(Tsqlca*, int, Tsqlda*)>("db_connection_info");
  // A null area is refused with a result of 0 and a code of its own, and the session can still
  // connect afterwards.
  EXPECT_EQ(info(s.Ca(), 3, nullptr) & 0xffff, 0u);
  EXPECT_EQ(s.Code(), dblib::kNilArgument);
  EXPECT_EQ(s.Connect(ConnectString()), 0) << "a new connection replaces the current one";
  EXPECT_EQ(s.Eval("(select count(*) from sqlite_master where name = 'stillhere')"), "0")
      << "the replaced connection rolled back";
}

} // namespace
} // namespace dblibtest
