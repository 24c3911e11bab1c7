// Connection strings and engine start lines.
#include "dblib/engine/ConnectionString.h"
#include "dblib/engine/Status.h"

#include <gtest/gtest.h>

namespace dblib {
namespace {

TEST(ConnectionStringTest, PartsBracesSynonymsAndLastWins) {
  auto p = ParseConnectionString(
      "EngineName=srv; uid=dba ;pwd={a;b=c}}d};Links=tcpip;dbn= x\r\n;;dbf=one;DatabaseFile=two;"
      "Colour=blue");
  EXPECT_EQ(p.Get("eng"), "srv");
  EXPECT_EQ(p.Get("uid"), "dba ");
  EXPECT_EQ(p.Get("pwd"), "a;b=c}d") << "braces hold ';' and '=', '}}' is one brace";
  EXPECT_EQ(p.Get("dbn"), " x") << "a leading blank stays, the line break goes";
  EXPECT_EQ(p.Get("dbf"), "two");
  EXPECT_EQ(p.Get("links"), "tcpip");
  ASSERT_EQ(p.UnknownKeys().size(), 1u);
  EXPECT_EQ(p.UnknownKeys()[0], "Colour");
  EXPECT_EQ(p.Masked().find("a;b"), std::string::npos);
  EXPECT_NE(p.Masked().find("pwd=***"), std::string::npos);
}

TEST(ConnectionStringTest, MalformedStringsAreRefused) {
  for (const char* text : {"pwd={abc", "pwd={a}b;uid=x", "=value", "eng=x;just words"}) {
    try {
      ParseConnectionString(text);
      ADD_FAILURE() << text;
    } catch (const SqlError& e) {
      EXPECT_EQ(e.Code(), kBadConnectionString) << text;
    }
  }
  auto start = ParseConnectionString("orvengine -n srv -x tcpip(port=5000);eng=srv;dbf=a.db", true);
  EXPECT_EQ(start.StartText(), "orvengine -n srv -x tcpip(port=5000)");
  EXPECT_EQ(start.Get("dbf"), "a.db");
}

TEST(ConnectionStringTest, TheMaskedTextShowsThePartsAsTheyWereRead) {
  struct Case {
    const char* text;
    const char* masked;
  };
  const Case kCases[] = {
      {"dbn;=x", "start=dbn =x"},
      {"eng=a b ;uid= u;pwd=p;dbn=d}", "dbn=d};eng={a b };pwd=***;uid={ u}"},
      {"dbf={x;y}}z};Start=orv -n \"my eng\" -su pw \"\"",
       "dbf={x;y}}z};start=orv -n \"my eng\" -su *** \"\""},
      {"-n e -su pw; dbn={{a}", "dbn={{a};start=-n e -su ***"},
  };
  for (const auto& c : kCases) {
    auto parsed = ParseConnectionString(c.text, true);
    EXPECT_EQ(parsed.Masked(), c.masked) << c.text;
    auto again = ParseConnectionString(parsed.Masked(), true);
    for (const char* key : {"eng", "dbn", "dbf", "uid"})
      EXPECT_EQ(again.Get(key), parsed.Get(key)) << c.text << " " << key;
    EXPECT_TRUE(again.StartText().empty()) << c.text;
  }
}

TEST(ConnectionStringTest, StartLines) {
  auto line = ParseStartLine("orvengine -n engine -c 8M -su \"my pw\" /d/one.db -n first two.db");
  EXPECT_EQ(line.engineName, "engine");
  EXPECT_TRUE(line.hasUtilityPassword);
  EXPECT_EQ(line.utilityPassword, "my pw");
  ASSERT_EQ(line.databases.size(), 2u);
  EXPECT_EQ(line.databases[0].file, "/d/one.db");
  EXPECT_EQ(line.databases[0].name, "first");
  EXPECT_EQ(line.databases[1].name, "");
  ASSERT_EQ(line.ignoredOptions.size(), 1u);
  EXPECT_EQ(line.ignoredOptions[0], "-c 8M");
  EXPECT_EQ(MaskStartLine("x -su secret -n e"), "x -su *** -n e");
  // The masked tokens are the passwords the line is read with: here the engine is named "-su"
  // and the password follows the second one.
  EXPECT_EQ(ParseStartLine("x -n -su -su secret").utilityPassword, "secret");
  EXPECT_EQ(MaskStartLine("x -n -su -su secret"), "x -n -su -su ***");
  EXPECT_EQ(MaskStartLine("x -n -su a.db -SU \"p w\" -su"), "x -n -su a.db -SU *** -su");
  EXPECT_TRUE(ParseStartLine("sales.db").databases.size() == 1) << "no program name";
  EXPECT_THROW(ParseStartLine("orvengine -n"), SqlError);
  EXPECT_EQ(FilePrefix("C:\\data\\sales.db"), "sales");
  EXPECT_EQ(FilePrefix("/data/sales"), "sales");
}

} // namespace
} // namespace dblib
