// Connection options, properties, character set and identifier quoting.
#include "Harness.h"

namespace dblibtest {
namespace {

// Exercises connection options, database properties, the national character set call and the
// quoting check through the library's exported functions. A test opens its own session, connects
// it where the call needs a connection, makes the call and then reads the result code from that
// session. Steps build on the state left by earlier ones, so statements and table rows must keep
// their order. Text results land in buffers the test supplies, either directly or through an SQLDA
// area.
class OptionsTest : public EngineFixture {};

TEST_F(OptionsTest, OptionsAreCheckedNormalisedAndKeptPerConnection) {
  Session s(FLib);
  ASSERT_EQ(s.Connect(ConnectString()), 0);
  EXPECT_EQ(s.Option("row_counts"), "OFF");
  EXPECT_EQ(s.Option("ISOLATION_LEVEL"), "0");
  // The rows run in order on one connection and `after` is the value read back, so a refused value
  // must still show what an earlier row stored: isolation_level 4 is refused and 3 stays.
  struct Case {
    const char* name;
    const char* value;
    int32_t code;
    std::string after;
  } cases[] = {
      {"row_counts", "On", 0, "ON"},
      {"row_counts", "maybe", dblib::kBadOptionValue, "ON"},
      {"isolation_level", "3", 0, "3"},
      {"isolation_level", "4", dblib::kBadOptionValue, "3"},
      {"ansi_update_constraints", "off", 0, "OFF"},
      {"blocking_timeout", "250", 0, "250"},
      {"blocking_timeout", "-1", dblib::kBadOptionValue, "250"},
      {"no_such_option", "1", dblib::kBadOption, "<" + std::to_string(dblib::kBadOption) + ">"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(s.SetOption(c.name, c.value), c.code) << c.name << "=" << c.value;
    EXPECT_EQ(s.Option(c.name), c.after) << c.name;
  }
  // The temporary setting replaces the 3 stored above for this connection, while the two
  // statements after it leave values that a later connection reads.
  EXPECT_EQ(s.Exec("set temporary option isolation_level = 1"), 0);
  EXPECT_EQ(s.Option("isolation_level"), "1");
  EXPECT_EQ(s.Exec("set option row_counts = 'OFF'"), 0) << "kept for the user";
  EXPECT_EQ(s.Exec("set option public.blocking_timeout = 900"), 0);

  Session next(FLib);
  ASSERT_EQ(next.Connect(ConnectString()), 0);
  EXPECT_EQ(next.Option("isolation_level"), "0") << "temporary options end with the connection";
  EXPECT_EQ(next.Option("row_counts"), "OFF");
  EXPECT_EQ(next.Option("blocking_timeout"), "900");
  EXPECT_EQ(next.Exec("set option public.blocking_timeout ="), 0) << "empty resets";
  EXPECT_EQ(next.Exec("set option"), dblib::kSyntaxError);
}

TEST_F(OptionsTest, OptionAreasAreChecked) {
  Session s(FLib);
  // Two errors apply here, no connection and no area, so the code shows which check comes first.
  FLib.GetOption(s.Ca(), "row_counts", nullptr);
  EXPECT_EQ(s.Code(), -101) << "not connected comes first";
  ASSERT_EQ(s.Connect(ConnectString()), 0);
  FLib.GetOption(s.Ca(), "row_counts", nullptr);
  EXPECT_EQ(s.Code(), dblib::kNilArgument);
  // Alloc(1) makes room for one entry but leaves sqld at 0, and GetOption goes by sqld.
  Tsqlda* area = FLib.Alloc(1);
  FLib.GetOption(s.Ca(), "row_counts", area);
  EXPECT_EQ(s.Code(), dblib::kAreaTooSmall) << "sqld 0";
  // The non-zero filling proves that the terminator found in the third byte was written by the
  // call.
  char small[3] = {'x', 'x', 'x'};
  area->sqld = 1;
  area->sqlvar[0].sqltype = 460;
  area->sqlvar[0].sqllen = 3;
  area->sqlvar[0].sqldata = small;
  FLib.GetOption(s.Ca(), "ansi_update_constraints", area);
  EXPECT_EQ(s.Code(), 0);
  EXPECT_STREQ(small, "CU") << "cut and terminated within sqllen";
  FLib.Free(area);
}

// A length that no text can have is refused and the option kept: read as empty text it would
// reset the option to its default.
TEST_F(OptionsTest, SetOptionRefusesImpossibleLengths) {
  Session s(FLib);
  ASSERT_EQ(s.Connect(ConnectString()), 0);
  ASSERT_EQ(s.SetOption("isolation_level", "2"), 0);
  char value[] = "3";
  // Lengths are signed 16-bit numbers, so 40001 would arrive as -25535. A 460 text counts its
  // terminator, which makes 0 impossible there, while 448 takes 0 as an empty text further down.
  struct Case {
    int16_t type;
    int16_t length;
  } cases[] = {{460, -25535}, {460, -1}, {460, 0}, {448, -1}, {452, -1}, {456, -32768}};
  Tsqlda* area = FLib.Alloc(1);
  area->sqld = 1;
  area->sqlvar[0].sqldata = value;
  for (const Case& c : cases) {
    area->sqlvar[0].sqltype = c.type;
    area->sqlvar[0].sqllen = c.length;
    FLib.SetOption(s.Ca(), 1, "isolation_level", area);
    EXPECT_EQ(s.Code(), dblib::kBadArgument) << c.type << " of length " << c.length;
    EXPECT_EQ(s.Option("isolation_level"), "2");
  }
  area->sqlvar[0].sqltype = 448;
  area->sqlvar[0].sqllen = 0;
  FLib.SetOption(s.Ca(), 1, "isolation_level", area);
  EXPECT_EQ(s.Code(), 0) << "an empty text resets";
  EXPECT_EQ(s.Option("isolation_level"), "0");
  FLib.Free(area);
}

TEST_F(OptionsTest, PropertiesCharsetTimeAndQuoting) {
  Session s(FLib);
  char text[30];
  auto property = FLib.Get<unsigned (*)(Tsqlca*, int, char*, int)>("db_get_property");
  // Reading a property needs no connection: the session is still unconnected here.
  property(s.Ca(), 0, text, sizeof text);
  EXPECT_EQ(s.Code(), 0);
  EXPECT_STREQ(text, "local");
  property(s.Ca(), 7, text, sizeof text);
  EXPECT_EQ(s.Code(), dblib::kBadArgument);
  property(s.Ca(), 1, nullptr, 30);
  EXPECT_EQ(s.Code(), dblib::kNilArgument);

  auto charset = FLib.Get<unsigned (*)(Tsqlca*, char*)>("db_change_nchar_charset");
  std::string utf8 = "UTF-8", latin = "latin1";
  charset(s.Ca(), utf8.data());
  EXPECT_EQ(s.Code(), -101);
  ASSERT_EQ(s.Connect(ConnectString()), 0);
  charset(s.Ca(), utf8.data());
  EXPECT_EQ(s.Code(), 0);
  charset(s.Ca(), latin.data());
  EXPECT_EQ(s.Code(), dblib::kBadCharset);
  FLib.Get<unsigned (*)(Tsqlca*)>("db_time_change")(s.Ca());
  EXPECT_EQ(s.Code(), 0);

  auto quotes = FLib.Get<unsigned (*)(Tsqlca*, char*)>("sql_needs_quotes");
  // sql_needs_quotes answers through the code: 200 for an identifier that must be quoted, 0 for
  // one that can stand bare.
  struct Case {
    std::string identifier;
    int32_t code;
  } cases[] = {{"customer", 0},    {"Order_2", 0}, {"select", 200}, {"message", 200},
               {"my column", 200}, {"2nd", 200},   {"", 200},       {"a-b", 200}};
  for (auto& c : cases) {
    quotes(s.Ca(), c.identifier.data());
    EXPECT_EQ(s.Code(), c.code) << c.identifier;
  }
  quotes(s.Ca(), nullptr);
  EXPECT_EQ(s.Code(), dblib::kNilArgument);
}

} // namespace
} // namespace dblibtest
