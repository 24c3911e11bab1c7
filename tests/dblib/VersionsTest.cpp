// The twelve builds: version answers, optional entry points, argument lists below 7.
#include "Cursors.h"

namespace dblibtest {
namespace {

// Runs one script against each listed build: which exports it has, then a session, a cursor and
// the version it reports. A Build row holds the expected answers, and the parameterized test loads
// the named library and compares. Order matters within the script, since the cursor part works on
// the table that the session part made and committed. A last test loads two builds side by side
// against one engine.
struct Build {
  const char* file;
  int version;
  // Each flag says whether the build exports an optional entry point; sessionOptionals covers four
  // that come together.
  bool versionCheck, sessionOptionals, ncharCharset;
};

const Build kBuilds[] = {
    {"dbl30t.dll", 4, false, false, false}, {"dbl40t.dll", 4, false, false, false},
    {"dbl50t.dll", 5, true, false, false},  {"dblib6.dll", 6, true, true, false},
    {"dblib7.dll", 7, true, true, false},   {"dblib8.dll", 8, true, true, false},
    {"dblib9.dll", 9, true, true, false},   {"dblib10.dll", 10, true, true, true},
    {"dblib11.dll", 11, true, true, true},  {"dblib12.dll", 12, true, true, true},
    {"dblib16.dll", 16, true, true, true},  {"dblib17.dll", 17, true, true, true},
};

// GoogleTest finds this through the argument's namespace and prints the file name for a failing
// parameter instead of raw bytes.
void PrintTo(const Build& build, std::ostream* out) {
  *out << build.file;
}

class VersionsTest : public EngineFixture, public ::testing::WithParamInterface<Build> {};

TEST_P(VersionsTest, AnswersAndEntryPointsOfTheBuild) {
  const Build& build = GetParam();
  Library lib(build.file);
  EXPECT_EQ(lib.Version(), build.version);
  EXPECT_EQ(lib.Symbol("db_version_check") != nullptr, build.versionCheck);
  // Builds without the check give a null pointer and skip the block. Only probes above the build's
  // version are tested: 16 tries just 17, and 17 tries none.
  if (auto check = lib.Get<unsigned (*)(unsigned)>("db_version_check")) {
    for (unsigned probe : {13u, 14u, 15u, 17u}) {
      if (probe > static_cast<unsigned>(build.version)) {
        EXPECT_EQ(check(probe) & 0xffff, 0u) << probe;
      }
    }
  }
  for (const char* name :
       {"db_get_property", "db_locate_servers", "db_string_ping_server", "db_time_change"})
    EXPECT_EQ(lib.Symbol(name) != nullptr, build.sessionOptionals) << name;
  EXPECT_EQ(lib.Symbol("db_change_nchar_charset") != nullptr, build.ncharCharset);
  // The entry points add up with the version: build 11 has the first, 12 the first two, 16 and 17
  // all three.
  EXPECT_EQ(lib.Symbol("dbpp_prepare_describe") != nullptr, build.version >= 7);
  EXPECT_EQ(lib.Symbol("dbpp_prepare_describe_12") != nullptr, build.version >= 12);
  EXPECT_EQ(lib.Symbol("dbpp_prepare_describe_16") != nullptr, build.version >= 16);
  for (const char* name : {"db_init",
                           "db_fini",
                           "db_start_engine",
                           "db_start_database",
                           "db_stop_database",
                           "db_register_a_callback",
                           "db_string_connect",
                           "db_stop_engine",
                           "sqlerror_message",
                           "db_string_disconnect",
                           "db_cancel_request",
                           "db_is_working",
                           "db_connection_info",
                           "sql_needs_quotes",
                           "db_find_engine",
                           "alloc_sqlda",
                           "free_sqlda",
                           "alloc_sqlda_noind",
                           "fill_sqlda",
                           "free_sqlda_noind",
                           "free_filled_sqlda",
                           "dbpp_commit",
                           "dbpp_rollback",
                           "dbpp_getoption",
                           "dbpp_setoption",
                           "dbpp_execute_imm",
                           "dbpp_prepare",
                           "dbpp_describe",
                           "dbpp_describe_cursor",
                           "dbpp_describe_names",
                           "dbpp_dropstmt",
                           "dbpp_execute_into",
                           "dbpp_declare",
                           "dbpp_open",
                           "dbpp_fetch",
                           "dbpp_fetch_array",
                           "dbpp_get_data",
                           "dbpp_put_into",
                           "dbpp_update",
                           "dbpp_delete",
                           "dbpp_resume",
                           "dbpp_close",
                           "dbpp_explain"})
    EXPECT_NE(lib.Symbol(name), nullptr) << name;

  // A session through this build, with its version's argument lists.
  Session s(lib);
  ASSERT_EQ(s.Connect(ConnectString()), 0) << s.Error();
  EXPECT_EQ(s.SetOption("row_counts", "on"), 0) << s.Error();
  EXPECT_EQ(s.Option("row_counts"), "ON");
  EXPECT_EQ(s.Exec("create table t(a int)"), 0) << s.Error();
  // The table is committed so that the rollback below takes back the insert alone; the count of 0
  // then still finds the table.
  lib.Commit(s.Ca());
  EXPECT_EQ(s.Code(), 0);
  EXPECT_EQ(s.Exec("insert into t values(1)"), 0);
  EXPECT_EQ(s.Ca()->sqlerrd[2], 1);
  lib.Rollback(s.Ca());
  EXPECT_EQ(s.Eval("(select count(*) from t)"), "0");

  // The cursor side with this version's argument lists.
  Client c(lib, s);
  int16_t insert = c.Prepare("insert into t values(:a)");
  ASSERT_NE(insert, 0) << s.Error();
  for (int32_t a : {2, 3}) {
    HostArea value(lib, 1);
    value.Int(a);
    EXPECT_EQ(c.Execute(insert, value.Get(), nullptr), 0) << s.Error();
  }
  EXPECT_EQ(c.Drop(insert), 0);
  lib.Commit(s.Ca());
  int16_t query = c.Prepare("select a, 'x' || a as label from t where a > ? order by a");
  ASSERT_NE(query, 0) << s.Error();
  HostArea low(lib, 1), window(lib, 4), described(lib, 2), piece(lib, 1);
  low.Int(0);
  ASSERT_EQ(c.Describe(query, described.Get(), 9), 0);
  EXPECT_EQ(described.Get()->sqld, 2);
  ASSERT_EQ(c.Declare("ORV-1", query, 0x2), 0);
  ASSERT_EQ(c.Open("ORV-1", query, low.Get(), 0, 0x2), 0) << s.Error();
  EXPECT_EQ(c.Errd2(), 2);
  ASSERT_EQ(c.DescribeCursor("ORV-1", described.Get()), 0);
  EXPECT_EQ(std::string(described.Var(1).sqlname.data), "label");
  // Entries go row by row: even ones take column a in 4 bytes, odd ones the label in 10. Entry 3
  // is row 1, column 1, counted from 0, hence x3.
  for (int i = 0; i < 4; ++i)
    window.Bind(i, i % 2 ? 460 : 496, i % 2 ? 10 : 4);
  window.Get()->sqld = 4;
  ASSERT_EQ(c.FetchArray("ORV-1", 1, 1, window.Get(), 2), 0) << s.Error();
  EXPECT_EQ(c.Errd2(), 2);
  EXPECT_EQ(window.TextAt(3), "x3");
  piece.Bind(0, 524, 32767);
  piece.Get()->sqld = 1;
  // After the two-row fetch the cursor stands on the last row, so column 2 reads x3 rather than
  // x2.
  EXPECT_EQ(c.GetData("ORV-1", 2, 0, piece.Get()), 0);
  EXPECT_EQ(piece.TextAt(0), "x3");
  EXPECT_EQ(c.Fetch("ORV-1", 2, 1), 100);
  EXPECT_EQ(c.Errd2(), 1);
  EXPECT_EQ(c.Close("ORV-1"), 0);
  EXPECT_EQ(c.Drop(query), 0);

  Tsqlda* area = lib.Alloc(1);
  // The area's entry points at this local buffer, so the buffer must outlive the call that fills
  // it.
  char buffer[64] = {};
  area->sqld = 1;
  area->sqlvar[0].sqltype = 460;
  area->sqlvar[0].sqllen = sizeof buffer;
  area->sqlvar[0].sqldata = buffer;
  lib.Get<unsigned (*)(Tsqlca*, int, Tsqlda*)>("db_connection_info")(s.Ca(), 1, area);
  // std::stoi stops at the first character that is not a digit, so a text such as 17.0.4 compares
  // as 17.
  EXPECT_EQ(std::stoi(buffer), build.version) << "engine version text " << buffer;
  lib.Free(area);
  // Builds 4 and 5 lack this entry point and skip the block.
  if (auto property = lib.Get<unsigned (*)(Tsqlca*, int, char*, int)>("db_get_property")) {
    char text[30];
    property(s.Ca(), 1, text, sizeof text);
    EXPECT_EQ(s.Code(), 0);
    EXPECT_EQ(std::stoi(text), build.version);
  }
}

// The test name is the file name up to the dot, as GoogleTest allows no dots in names. The version
// would not do: two builds share 4.
INSTANTIATE_TEST_SUITE_P(Builds, VersionsTest, ::testing::ValuesIn(kBuilds), [](const auto& info) {
  std::string name = info.param.file;
  return name.substr(0, name.find('.'));
});

TEST_F(EngineFixture, BuildsLoadedTogetherShareTheEngine) {
  Library old("dblib6.dll");
  Session s(old);
  ASSERT_EQ(s.Connect(ConnectString()), 0) << s.Error();
  EXPECT_EQ(s.Exec("create table shared(a int)"), 0);
  // Without the commit the second connection could not rely on seeing the table. Its insert would
  // fail if each library ran an engine of its own.
  old.Commit(s.Ca());
  Session viaNew(FLib);
  ASSERT_EQ(viaNew.Connect(ConnectString()), 0);
  EXPECT_EQ(viaNew.Exec("insert into shared values(1)"), 0) << viaNew.Error();
}

} // namespace
} // namespace dblibtest
