/*
 * Checks how SQL text is cut into classified tokens, and which table name, ORDER BY fields and
 * parameter names are read out of such text. Scan drives the scanner: each call moves a pointer
 * through the text and overwrites one string, and the clause keyword seen last is handed back in,
 * because the same word can be classified differently from clause to clause. Most tests compare
 * the resulting token list, or a joined string, with a table of expected values. The fixture fixes
 * the user's locale for each test and restores it afterwards.
 */
#include "base/OrvUtil.h"
#include "platform/os/Locale.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace orv;
using namespace orv::detail;
using vcl::String;
using vcl::StringToUtf8;

namespace {

struct Token {
  int kind;
  String text;
  // Needed so that EXPECT_EQ can compare whole vectors of tokens, by kind and exact text.
  bool operator==(const Token&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in Token's namespace.
// Without it a failed comparison would print raw bytes instead of kind and text.
void PrintTo(const Token& token, std::ostream* out) {
  *out << "{" << token.kind << ", \"" << StringToUtf8(token.text) << "\"}";
}

// Every token of the text up to the end, with each clause keyword opening its clause.
std::vector<Token> Scan(const String& sql, TSQLTokenKind clause = tkNone) {
  std::vector<Token> tokens;
  // Points into the buffer of sql, which must stay unchanged while the loop runs; the scanner
  // advances this pointer itself.
  const char16_t* position = sql.c_str();
  String text;
  for (TSQLTokenKind kind = ScanSQLToken(position, text, clause); kind != tkEnd;
       kind = ScanSQLToken(position, text, clause)) {
    tokens.push_back({kind, text});
    // Depends on the enumerators from tkSelect to tkForUpdate standing together. The new clause
    // steers the next call: after "from" the word "t" comes back as tkTableName, after "where" it
    // would be tkFieldName.
    if (kind >= tkSelect && kind <= tkForUpdate)
      clause = kind;
  }
  return tokens;
}

// Keywords compare by the user's locale; the tests pin it.
class OrvUtilScanner : public ::testing::Test {
protected:
  void SetUp() override { vcl::SetUserLocale(u""); }
  void TearDown() override { vcl::SetUserLocale(FSavedLocale); }

private:
  // Read while the fixture is constructed, so before SetUp changes the locale. GoogleTest builds a
  // new fixture for each test, so a locale set within a test does not leak into the next one.
  const String FSavedLocale = vcl::UserLocale();
};

} // namespace

TEST_F(OrvUtilScanner, TokenKinds) {
  struct Case {
    String sql;
    std::vector<Token> expected;
  };
  // Quotes are stripped from the text, and a name followed by a dot is a tkTableName even outside
  // FROM. "distinct" and "*" have kinds of their own after "select" but are plain field names
  // after "where". Operators need blanks around them: "a = 1" gives three tokens, "a<>b" one. A
  // two-word keyword counts only when complete, so in "IS NOT 5" the words fall back to a value
  // and a field name, and "group" after "from" is a table. Commas and line breaks yield no token.
  const std::vector<Case> cases = {
      {u"select distinct * from t",
       {{tkSelect, u"select"},
        {tkDistinct, u"distinct"},
        {tkAsterisk, u"*"},
        {tkFrom, u"from"},
        {tkTableName, u"t"}}},
      {u"where distinct * x",
       {{tkWhere, u"where"}, {tkFieldName, u"distinct"}, {tkFieldName, u"*"}, {tkFieldName, u"x"}}},
      {u"SeLeCt a.x FROM sales.orders a",
       {{tkSelect, u"SeLeCt"},
        {tkTableName, u"a"},
        {tkFieldName, u"x"},
        {tkFrom, u"FROM"},
        {tkTableName, u"sales"},
        {tkFieldName, u"orders"},
        {tkTableName, u"a"}}},
      {u"where \"Order Lines\".id = 'a b'",
       {{tkWhere, u"where"},
        {tkTableName, u"Order Lines"},
        {tkFieldName, u"id"},
        {tkPredicate, u"="},
        {tkValue, u"a b"}}},
      {u"x.`y` 'it''s'",
       {{tkTableName, u"x"}, {tkFieldName, u"y"}, {tkValue, u"it"}, {tkValue, u"s"}}},
      {u"N'abc' x", {{tkValue, u""}, {tkFieldName, u"x"}}},
      {u"where a = 1 // x\nand b >= 2.5",
       {{tkWhere, u"where"},
        {tkFieldName, u"a"},
        {tkPredicate, u"="},
        {tkNumber, u"1"},
        {tkComment, u"// x"},
        {tkAnd, u"and"},
        {tkFieldName, u"b"},
        {tkPredicate, u">="},
        {tkNumber, u"2.5"}}},
      {u"a /* c */ b a/b a<>b",
       {{tkFieldName, u"a"},
        {tkComment, u"/* c */"},
        {tkFieldName, u"b"},
        {tkFieldName, u"a/b"},
        {tkFieldName, u"a<>b"}}},
      {u"x is not null or y IS NULL",
       {{tkFieldName, u"x"},
        {tkIsNotNull, u"is not null"},
        {tkOr, u"or"},
        {tkFieldName, u"y"},
        {tkIsNull, u"IS NULL"}}},
      {u"x IS NOT 5 is null",
       {{tkFieldName, u"x"},
        {tkValue, u"IS"},
        {tkFieldName, u"NOT"},
        {tkNumber, u"5"},
        {tkIsNull, u"is null"}}},
      {u"x like NULL", {{tkFieldName, u"x"}, {tkLike, u"like"}, {tkValue, u"NULL"}}},
      {u"group by x having y union plan order by z asc, w DESCENDING for update",
       {{tkGroupBy, u"group by"},
        {tkFieldName, u"x"},
        {tkHaving, u"having"},
        {tkFieldName, u"y"},
        {tkUnion, u"union"},
        {tkPlan, u"plan"},
        {tkOrderBy, u"order by"},
        {tkFieldName, u"z"},
        {tkAscending, u"asc"},
        {tkFieldName, u"w"},
        {tkDescending, u"DESCENDING"},
        {tkForUpdate, u"for update"}}},
      {u"from group order for",
       {{tkFrom, u"from"},
        {tkTableName, u"group"},
        {tkTableName, u"order"},
        {tkTableName, u"for"}}},
      {u"set x := :y, 1.2.3 a1\tb",
       {{tkFieldName, u"set"},
        {tkFieldName, u"x"},
        {tkAssignment, u":="},
        {tkFieldName, u":y"},
        {tkNumber, u"1.2.3"},
        {tkFieldName, u"a1\tb"}}},
      {u"\r\n,, , ", {}},
  };
  for (const Case& c : cases) {
    // Names the SQL text in a failure message, since all cases share one EXPECT_EQ.
    SCOPED_TRACE(StringToUtf8(c.sql));
    EXPECT_EQ(Scan(c.sql), c.expected);
  }
}

// A quote without its partner does not swallow the rest: it stays in the word as an ordinary
// character, and the word ends at the next blank, so "a b after an open quote becomes two names.
// An open block comment, by contrast, runs to the end of the text.
TEST_F(OrvUtilScanner, UnterminatedQuoteAndCommentEndWithTheText) {
  EXPECT_EQ(Scan(u"select 'abc"),
            (std::vector<Token>{{tkSelect, u"select"}, {tkFieldName, u"'abc"}}));
  EXPECT_EQ(Scan(u"x \"a b"),
            (std::vector<Token>{{tkFieldName, u"x"}, {tkFieldName, u"\"a"}, {tkFieldName, u"b"}}));
  EXPECT_EQ(Scan(u"select * from t /* open"), (std::vector<Token>{{tkSelect, u"select"},
                                                                  {tkAsterisk, u"*"},
                                                                  {tkFrom, u"from"},
                                                                  {tkTableName, u"t"},
                                                                  {tkComment, u"/* open"}}));
  EXPECT_EQ(Scan(u"x /*/"), (std::vector<Token>{{tkFieldName, u"x"}, {tkComment, u"/*/"}}));
  EXPECT_EQ(Scan(u"x //"), (std::vector<Token>{{tkFieldName, u"x"}, {tkComment, u"//"}}));
  EXPECT_EQ(Scan(u"x:"), (std::vector<Token>{{tkFieldName, u"x:"}}));
  EXPECT_EQ(Scan(u"x /"), (std::vector<Token>{{tkFieldName, u"x"}, {tkFieldName, u"/"}}));
}

TEST_F(OrvUtilScanner, StopsAtTheTerminatingZero) {
  String sql = u"where a = :p1";
  // Appended as a single character, because a zero inside a literal would end the conversion from
  // a pointer. The string's length now reaches beyond the zero, while scanning must stop at it.
  sql += u'\0';
  sql += u" and b = :p2";
  EXPECT_EQ(
      Scan(sql),
      (std::vector<Token>{
          {tkWhere, u"where"}, {tkFieldName, u"a"}, {tkPredicate, u"="}, {tkFieldName, u":p1"}}));
  EXPECT_EQ(OrvGetParamsFromSQL(sql), u"p1");

  // "where a = :p1" has 13 characters, so this points exactly at the embedded zero.
  const char16_t* position = sql.c_str() + 13;
  String token = u"stale";
  EXPECT_EQ(ScanSQLToken(position, token, tkWhere), tkEnd);
  // The end is stable: asking again gives tkEnd, leaves the pointer on the zero and does not run
  // into the text behind it. The old content of token is cleared.
  EXPECT_EQ(ScanSQLToken(position, token, tkWhere), tkEnd);
  EXPECT_EQ(token, u"");
  EXPECT_EQ(position, sql.c_str() + 13);
}

// Each "is" could begin "is null" or "is not null", so its kind depends on the words after it. Of
// the 200, the first 199 stay values and the last joins "not null": 1 + 199 + 1 = 201 tokens.
TEST_F(OrvUtilScanner, LongRunsOfLookAheadWords) {
  String sql = u"x";
  for (int i = 0; i < 200; ++i)
    sql += u" is";
  sql += u" not null";
  const std::vector<Token> tokens = Scan(sql);
  ASSERT_EQ(tokens.size(), 201u);
  EXPECT_EQ(tokens[199], (Token{tkValue, u"is"}));
  EXPECT_EQ(tokens[200], (Token{tkIsNotNull, u"is not null"}));
}

TEST_F(OrvUtilScanner, TableNameFromSQL) {
  // The name is the first table after "from", without its qualifier: "sales.orders" gives
  // "orders", and "a, b" gives "a". Comments in between are skipped. The result is empty when
  // there is no "from", as in "update t", or when a keyword or the end follows it.
  const std::vector<std::pair<String, String>> cases = {
      {u"select * from customer where id = 1", u"customer"},
      {u"select a.x from sales.orders a", u"orders"},
      {u"select * from \"Order Lines\" where x = 1", u"Order Lines"},
      {u"select * from sales.\"Order Lines\" o", u"Order Lines"},
      {u"select * from a, b", u"a"},
      {u"select * from /* note */ orders", u"orders"},
      {u"SELECT *\nFROM\n  Customer\nORDER BY id", u"Customer"},
      {u"delete from t", u"t"},
      {u"update t set x = 1", u""},
      {u"select 1", u""},
      {u"select * from where x", u""},
      {u"select * from", u""},
  };
  for (const auto& [sql, expected] : cases)
    EXPECT_EQ(OrvGetTableNameFromSQL(sql), expected) << StringToUtf8(sql);
}

TEST_F(OrvUtilScanner, OrderByFromSQL) {
  struct Case {
    String sql, fields, directions;
  };
  // Both results are lists joined by ";" whose items match by position, with ASC filled in where
  // no direction is written. In "desc a desc desc, b" the first "desc" has no field yet and the
  // third comes after a's direction was taken, so both are dropped, leaving "a;b" and "DESC;ASC".
  // Names that contain ";" are left out too, since they would break the pairing.
  const std::vector<Case> cases = {
      {u"select * from t order by name, id desc", u"name;id", u"ASC;DESC"},
      {u"select * from t order by t.name asc", u"name", u"ASC"},
      {u"select * from t order by a desc, b asc, c", u"a;b;c", u"DESC;ASC;ASC"},
      {u"select * from t ORDER BY 2 DESCENDING, \"Order Lines\".total", u"2;total", u"DESC;ASC"},
      {u"select * from t order by x desc for update", u"x", u"DESC"},
      {u"select * from t order by /* first */ x", u"x", u"ASC"},
      {u"select * from t where a = 1", u"", u""},
      {u"select * from t order x", u"", u""},
      // One direction per field: items of empty text and directions without a field go.
      {u"select * from t order by a, '' desc, c", u"a;c", u"ASC;ASC"},
      {u"select * from t order by a desc, \"\", b\"\" desc", u"a", u"DESC"},
      {u"select * from t order by t.\"\" desc, x", u"x", u"ASC"},
      {u"select * from t order by desc a desc desc, b", u"a;b", u"DESC;ASC"},
      {u"select * from t order by \"a;b\" desc, c;d, e desc", u"e", u"DESC"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(StringToUtf8(c.sql));
    // Starts non-empty to show that the output is overwritten even when the text has no ORDER BY.
    String directions = u"stale";
    EXPECT_EQ(OrvGetOrderByFromSQL(c.sql, directions), c.fields);
    EXPECT_EQ(directions, c.directions);
  }
}

TEST_F(OrvUtilScanner, ParamsFromSQL) {
  // A parameter is a name that starts with a colon, returned without it. Repeats are kept in order
  // of appearance, as p1 shows. ":tab" after "from" is taken as a table, and neither "x:" nor ":="
  // counts.
  const std::vector<std::pair<String, String>> cases = {
      {u"select * from t where a=:p1 and b = :p2 or c in(:p3,:p1)", u"p1;p2;p3;p1"},
      {u"select * from :tab where a = :x", u"x"},
      {u"where (a=:lo) and b = x: and c := 1", u"lo"},
      {u"insert into t values (:a, :b)", u"a;b"},
  };
  for (const auto& [sql, expected] : cases)
    EXPECT_EQ(OrvGetParamsFromSQL(sql), expected) << StringToUtf8(sql);
}

TEST_F(OrvUtilScanner, TextsThatAreNotSQL) {
  for (const String text : {u"", u"   ", u"hello world", u"'''", u"from", u"order by", u"\"", u"/*",
                            u"))((", u"\u00e9t\u00e9 \U0001F600 from \u00e9"}) {
    SCOPED_TRACE(StringToUtf8(text));
    String directions;
    EXPECT_EQ(OrvGetOrderByFromSQL(text, directions), u"");
    EXPECT_EQ(directions, u"");
    EXPECT_EQ(OrvGetParamsFromSQL(text), u"");
  }
  // Only the leading colon is removed, so three colons leave a name of two.
  EXPECT_EQ(OrvGetParamsFromSQL(u":::"), u"::");
  // The emoji takes two char16_t units, so this also covers a surrogate pair ahead of the keyword.
  EXPECT_EQ(OrvGetTableNameFromSQL(u"\u00e9t\u00e9 \U0001F600 from \u00e9"), u"\u00e9");
  EXPECT_EQ(OrvGetTableNameFromSQL(u"hello world"), u"");
}

TEST_F(OrvUtilScanner, KeywordsCompareByTheUsersLocale) {
  // In Turkish the capital of "i" is a dotted letter, so "is" no longer matches the keyword while
  // "where", which has no "i", still does.
  vcl::SetUserLocale(u"tr_TR");
  EXPECT_EQ(
      Scan(u"where x is null"),
      (std::vector<Token>{
          {tkWhere, u"where"}, {tkFieldName, u"x"}, {tkFieldName, u"is"}, {tkValue, u"null"}}));
  // The dotless letter is the Turkish lower case of "I", so this spelling does match.
  EXPECT_EQ(Scan(u"x \u0131s null"),
            (std::vector<Token>{{tkFieldName, u"x"}, {tkIsNull, u"\u0131s null"}}));
}
