// Statements: numbers, host variables, the describe of inputs and outputs with the engine's
// type inference, names, and the errors of a prepare.
#include "Cursors.h"

#include <functional>

namespace dblibtest {
namespace {

// Prepares SQL text on a live connection and checks the number handed out, the types, lengths and
// names that a describe reports, and the status left by statements that are refused. The fixture
// adds one table, t, on top of the cursor fixture's setup, and the tests work on it through the
// client C, with S as the session that holds the status. DescribeOutputs is the shared path: it
// prepares, describes, copies the columns out and drops the statement. Several tests depend on the
// order of their own steps, since statement numbers, rows and cursors carry over from one step to
// the next.
class StatementTest : public CursorFixture {
protected:
  void SetUp() override {
    CursorFixture::SetUp();
    // Nullability matters as much as type here: a (primary key) and big (not null) are described
    // with even type codes such as 496 and 608, while the nullable columns get the odd code, such
    // as 449 for name. A changed column also shifts the expectations of tests that select * or
    // count columns.
    Run({"create table t(a int primary key, name varchar(10), dbl double, n numeric(8,2),"
         " big bigint not null, c char(4), memo long varchar, nc nvarchar(5))"});
  }
  struct Column {
    std::string name;
    int16_t type, length;
  };
  // Checks with EXPECT because gtest's ASSERT macros need a function that returns void. The value
  // 1 for what asks for the outputs; 2 asks for the inputs. The area has room for 40 variables,
  // and a describe reports the full count even when the area is smaller, so a statement with more
  // than 40 columns would send the loop past the end.
  std::vector<Column> DescribeOutputs(const std::string& sql, unsigned what = 1) {
    int16_t n = C.Prepare(sql);
    EXPECT_NE(n, 0) << sql << ": " << S.Error();
    HostArea area(FLib, 40);
    EXPECT_EQ(C.Describe(n, area.Get(), what), 0);
    std::vector<Column> columns;
    // The name is cut with strnlen at 30 because sqlname.data holds at most 30 bytes of it, while
    // sqlname.length gives the full length and may be larger.
    for (int i = 0; i < area.Get()->sqld; ++i)
      columns.push_back(
          {std::string(area.Var(i).sqlname.data, strnlen(area.Var(i).sqlname.data, 30)),
           area.Var(i).sqltype, area.Var(i).sqllen});
    // Giving the number back lets callers describe in a loop without using up numbers, and keeps
    // tests that expect a particular number independent of this helper.
    C.Drop(n);
    return columns;
  }
};

TEST_F(StatementTest, NumbersArePerConnectionAndTheLowestFreeIsHandedOut) {
  int16_t first = C.Prepare("select a from t"), second = C.Prepare("select name from t");
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 2);
  EXPECT_EQ(C.Drop(first), 0);
  // Number 2 is still held at this point, so getting 1 shows that the lowest gap is reused rather
  // than the count continued at 3.
  EXPECT_EQ(C.Prepare("select dbl from t"), 1) << "a dropped number is free again";
  EXPECT_EQ(C.Prepare("select big from t", 7), 7) << "a requested number is taken";
  EXPECT_EQ(C.Prepare("select a, name from t", 7), 7) << "and replaces what it held";
  HostArea area(FLib, 5);
  EXPECT_EQ(C.Describe(7, area.Get(), 1), 0);
  // Two outputs prove that number 7 now holds the second text; the first one selected a single
  // column.
  EXPECT_EQ(area.Get()->sqld, 2);
  // Numbers 1, 2 and 7 are taken, so the next is 3: a requested high number does not move the
  // point from which free ones are searched.
  EXPECT_EQ(C.Prepare("select a from t"), 3);

  Session other(FLib);
  ASSERT_EQ(other.Connect(ConnectString()), 0);
  EXPECT_EQ(Client(FLib, other).Prepare("select a from t"), 1) << "numbers are per connection";

  // Number 5 was not handed out, and 0 and -3 are not statement numbers; all three give the same
  // status. A negative number passed to a prepare is a bad argument instead, reported as a
  // returned 0 with the reason in the code.
  EXPECT_EQ(C.Describe(5, area.Get(), 1), dblib::kStatementNotFound);
  EXPECT_EQ(C.Execute(0, nullptr, nullptr), dblib::kStatementNotFound);
  EXPECT_EQ(C.Drop(-3), dblib::kStatementNotFound);
  EXPECT_EQ(C.Prepare("select a from t", -1), 0);
  EXPECT_EQ(C.Code(), dblib::kBadArgument);

  // Dropping a statement drops the cursors declared on it.
  ASSERT_EQ(C.Declare("cur", 7, 2), 0);
  ASSERT_EQ(C.Open("cur", 7, nullptr), 0);
  EXPECT_EQ(C.Drop(7), 0);
  EXPECT_EQ(C.Fetch("cur", 1, 1), dblib::kCursorNotFound);
}

TEST_F(StatementTest, RepeatedHostVariableNamesAreOneVariable) {
  Run({"insert into t(a, name, big) values(1, 'one', 10), (2, 'two', 20), (3, 'three', 30)"});
  // Six candidates make four variables. :key and :Key are one, matched without regard to case and
  // named as first written; :BIG is the second; each ? is a variable of its own; and ':key' inside
  // quotes is plain text.
  int16_t n = C.Prepare("select a from t where a = :key or big = :BIG or name = ? or a = :Key"
                        " or name = ':key' or big = ? order by a");
  ASSERT_NE(n, 0) << S.Error();
  HostArea described(FLib, 8);
  ASSERT_EQ(C.Describe(n, described.Get(), 2), 0);
  ASSERT_EQ(described.Get()->sqld, 4);
  std::vector<std::string> names;
  for (int i = 0; i < 4; ++i) {
    names.push_back(described.Var(i).sqlname.data);
    EXPECT_EQ(described.Indicator(i), 0) << "ordinary host variables carry no mode bits";
    EXPECT_EQ(described.Var(i).sqltype & 1, 1) << "inputs may be NULL";
  }
  EXPECT_EQ(names, (std::vector<std::string>{"key", "BIG", "", ""}));
  // Masking with ~1 removes the nullable bit, leaving the base type taken from the other side of
  // the comparison: a gives 496, big gives 608 and name gives 448.
  EXPECT_EQ(described.Var(0).sqltype & ~1, 496) << "the type of the column it is compared with";
  EXPECT_EQ(described.Var(1).sqltype & ~1, 608);
  EXPECT_EQ(described.Var(2).sqltype & ~1, 448);

  HostArea values(FLib, 4);
  // The values go in the order of the describe: key = 1, BIG = 30, then the two question marks.
  // Row 1 matches on a, row 3 on big = 30, and row 2 matches nothing, hence the rows 1 and 3.
  values.Int(1).Int64(30).Text("nothing").Int64(-1);
  ASSERT_EQ(C.Declare("hv", n, 2), 0);
  ASSERT_EQ(C.Open("hv", n, values.Get()), 0) << S.Error();
  EXPECT_EQ(C.FetchText("hv", 1), (Rows{{"1"}, {"3"}}));
  C.Close("hv");
  // Three values for four variables are refused when the cursor is opened, and so is no area at
  // all. The cursor was closed first, so the name is free to be opened again.
  HostArea tooFew(FLib, 3);
  tooFew.Int(1).Int64(30).Text("x");
  EXPECT_EQ(C.Open("hv", n, tooFew.Get()), dblib::kNotEnoughHostVariables);
  EXPECT_EQ(C.Open("hv", n, nullptr), dblib::kNotEnoughHostVariables);
}

TEST_F(StatementTest, DescribeReportsTheDeclaredTypes) {
  Run({"create table types(i int not null, si smallint, ti tinyint, bi bigint, ui unsigned int,"
       " us unsigned smallint, ub unsigned bigint, r real, f float, d double, m money,"
       " dec decimal(12,3), dt date, tm time, ts timestamp, vc varchar(20), ch char(3),"
       " lv long varchar, bin binary(8), vb varbinary(9), lb long binary, b bit)"});
  struct Expected {
    int16_t type, length;
  };
  // One entry per column, in the order of the create table. Only i is not null, so only its type
  // is even. For decimals the length packs precision in the low byte and scale in the high byte:
  // decimal(12,3) is 12 | 3 << 8 = 780.
  const Expected kExpected[] = {
      {496, 4},  {501, 2},  {605, 1},     {609, 8},  {613, 4},           {617, 2},
      {621, 8},  {483, 4},  {483, 4},     {481, 8},  {485, 19 | 4 << 8}, {485, 12 | 3 << 8},
      {385, 11}, {389, 16}, {393, 27},    {449, 20}, {453, 3},           {457, 32767},
      {525, 8},  {525, 9},  {529, 32767}, {625, 1}};
  auto columns = DescribeOutputs("select * from types");
  // Has to stop the test on a mismatch, because the loop below uses the same index for both lists.
  ASSERT_EQ(columns.size(), std::size(kExpected));
  for (size_t i = 0; i < columns.size(); ++i) {
    EXPECT_EQ(columns[i].type, kExpected[i].type) << columns[i].name;
    EXPECT_EQ(columns[i].length, kExpected[i].length) << columns[i].name;
  }
}

TEST_F(StatementTest, NationalTypesAreDescribedByTheLibraryVersion) {
  Run({"create table nat(nch nchar(3), nv nvarchar(2500), lnv long nvarchar)"});
  // The libraries below open connections of their own, so the new table has to be committed before
  // they can describe it.
  FLib.Commit(S.Ca());
  for (const char* file : {"dblib9.dll", "dblib10.dll"}) {
    Library lib(file);
    Session s(lib);
    ASSERT_EQ(s.Connect(ConnectString()), 0);
    Client c(lib, s);
    int16_t n = c.Prepare("select * from nat");
    HostArea area(lib, 3);
    ASSERT_EQ(c.Describe(n, area.Get(), 1), 0);
    std::vector<int> got;
    for (int i = 0; i < 3; ++i)
      got.insert(got.end(), {area.Var(i).sqltype & ~1, area.Var(i).sqllen});
    // Only the type codes depend on the version. The lengths agree, at four bytes per character:
    // nchar(3) gives 12 and nvarchar(2500) gives 10000.
    if (lib.Version() < 10)
      EXPECT_EQ(got, (std::vector<int>{452, 12, 448, 10000, 456, 32767})) << file;
    else
      EXPECT_EQ(got, (std::vector<int>{632, 12, 636, 10000, 640, 32767})) << file;
  }
}

TEST_F(StatementTest, ExpressionsAreTypedAtPrepare) {
  struct Case {
    const char* expression;
    int16_t type, length; // with the nullable bit
  };
  // Types and lengths follow from the operands. n + 1 joins numeric(8,2) with an int of 10 digits:
  // 10 whole digits, one for a carry and 2 decimals make 13 | 2 << 8. name || 'xy' is 10 + 2 = 12,
  // and nc || nc is 10 characters of four bytes, 40. A result is nullable when an operand is, when
  // an if has no else, or for sum, avg and max, which have no value over zero rows; count(*) is
  // not, and coalesce ending in a literal is not.
  const Case kCases[] = {
      {"1", 496, 4},
      {"3000000000", 608, 8},
      {"1.25", 484, 3 | 2 << 8},
      {"1e3", 480, 8},
      {"'abc'", 448, 3},
      {"x'0a0b'", 524, 2},
      {"null", 449, 8192},
      {"a + 1", 496, 4},
      {"a + big", 608, 8},
      {"a * 1.5", 484, 12 | 1 << 8},
      {"dbl * 2", 481, 8},
      {"n + 1", 485, 13 | 2 << 8},
      {"name || 'xy'", 449, 12},
      {"-a", 496, 4},
      {"if a > 1 then name else 'x' endif", 449, 10},
      {"if a > 1 then 1 elseif a > 0 then 2.5 endif", 485, 12 | 1 << 8},
      {"case when a = 1 then big else a end", 608, 8},
      {"count(*)", 496, 4},
      {"sum(a)", 609, 8},
      {"avg(dbl)", 481, 8},
      {"max(name)", 449, 10},
      {"upper(name)", 449, 10},
      {"length(name)", 497, 4},
      {"coalesce(name, 'none')", 448, 10},
      {"cast(a as varchar(5))", 448, 5},
      {"cast(name as int)", 497, 4},
      {"current timestamp", 392, 27},
      {"current date", 384, 11},
      {"(select max(big) from t)", 609, 8},
      {"a = 1", 496, 4},
      {"a between 1 and ?", 497, 4},
      {"name like 'o%'", 497, 4},
      {"exists (select 1 from t)", 496, 4},
      {"nc || nc", 637, 40},
      {"connection_attribute('user')", 449, 128},
      {"some_unknown_function(a)", 449, 8192},
  };
  for (const auto& c : kCases) {
    std::string sql = std::string("select ") + c.expression + " from t";
    // The prepare itself fails here, so there are no outputs to describe and the loop goes on
    // before DescribeOutputs would report an error.
    if (std::string(c.expression) == "some_unknown_function(a)") {
      EXPECT_EQ(C.Prepare(sql), 0) << "SQLite refuses functions it does not know";
      continue;
    }
    auto columns = DescribeOutputs(sql);
    ASSERT_EQ(columns.size(), 1u) << c.expression;
    EXPECT_EQ(columns[0].type, c.type) << c.expression;
    EXPECT_EQ(columns[0].length, c.length) << c.expression;
  }
}

TEST_F(StatementTest, NamesAreTheAliasTheColumnOrTheExpressionText) {
  auto columns =
      DescribeOutputs("select a, t.name, a as alias, dbl \"quoted alias\", if a = 1 then 1 else 0"
                      " endif, count(*) total, big + 1 from t group by a");
  std::vector<std::string> names;
  for (const auto& c : columns)
    names.push_back(c.name);
  // An alias wins, with or without the word as; a plain column loses its table prefix, so t.name
  // becomes name; anything else is named by its own text.
  EXPECT_EQ(names, (std::vector<std::string>{"a", "name", "alias", "quoted alias",
                                             "if a = 1 then 1 else 0 endif", "total", "big + 1"}));
}

TEST_F(StatementTest, TheLayoutOfTheTextChangesNeitherNamesNorRows) {
  Run({"insert into t(a, name, big) values(1, 'x', 5)"});
  // Blanks alone between the tokens, then the line breaks, tabs and comments the rewrite drops.
  const char* const texts[] = {
      "select a, \"name\", rowid, big+1, * from t where a >= 1;",
      "select a,\n\t\"name\", rowid, big+1, -- a comment\n * from t /* more */ where a >= 1",
      "select  a , \"name\" , rowid , big+1 , * from t where a >= 1 ;;"};
  std::vector<std::string> expected;
  for (const char* sql : texts) {
    std::vector<std::string> names;
    for (const auto& c : DescribeOutputs(sql))
      names.push_back(c.name);
    // The first text sets the reference, and the later layouts are compared with it. Names must
    // not pick up the blank before a comma: "big+1 ," still gives "big+1".
    if (expected.empty())
      expected = names;
    EXPECT_EQ(names, expected) << sql;
    EXPECT_EQ(C.Query(sql).size(), 1u) << sql;
  }
  // Four listed columns plus the eight of t from the star make 12.
  ASSERT_EQ(expected.size(), 12u);
  EXPECT_EQ(expected[3], "big+1");
}

TEST_F(StatementTest, DescribeIntoASmallAreaGivesTheFullCount) {
  int16_t n = C.Prepare("select a, name, dbl from t");
  HostArea small(FLib, 1), large(FLib, 5);
  // A marker that the describe of three columns must leave alone, since it lies just past the last
  // one written.
  large.Var(3).sqltype = 1234;
  ASSERT_EQ(C.Describe(n, small.Get(), 1), 0) << "a warning would make the driver fail";
  // sqld is the number of columns, not the number of variables filled in, so a caller must compare
  // it with the size of its area before walking the variables.
  EXPECT_EQ(small.Get()->sqld, 3);
  EXPECT_EQ(small.Var(0).sqltype, 496);
  // 9 is the outputs bit 1 together with bit 8; 4 is refused below as a bad argument.
  ASSERT_EQ(C.Describe(n, large.Get(), 9), 0);
  EXPECT_EQ(C.Errd2(), 1) << "the result set is known at prepare";
  EXPECT_EQ(large.Get()->sqld, 3);
  EXPECT_EQ(large.Var(2).sqltype, 481);
  EXPECT_EQ(large.Var(3).sqltype, 1234) << "variables beyond the count stay untouched";
  EXPECT_EQ(C.Describe(n, nullptr, 1), dblib::kNilArgument);
  EXPECT_EQ(C.Describe(n, large.Get(), 4), dblib::kBadArgument);

  int16_t update = C.Prepare("update t set name = :name where a = :a");
  ASSERT_EQ(C.Describe(update, large.Get(), 1), 0);
  EXPECT_EQ(large.Get()->sqld, 0) << "a statement without result set has no outputs";
  ASSERT_EQ(C.Describe(update, large.Get(), 2), 0);
  EXPECT_EQ(large.Get()->sqld, 2);
  // The variable takes the type of the column it is assigned to: name is a nullable varchar(10),
  // so 449 and length 10.
  EXPECT_EQ(large.Var(0).sqltype, 449);
  EXPECT_EQ(large.Var(0).sqllen, 10);
}

TEST_F(StatementTest, LongNamesComeThroughDescribeNames) {
  std::string alias(40, 'x');
  // Replaces five of the 40 characters with five others, so the alias stays 40 long, ten more than
  // sqlname.data can hold.
  alias.replace(0, 5, "long_");
  int16_t n = C.Prepare("select a as " + alias + ", name from t");
  HostArea area(FLib, 2);
  ASSERT_EQ(C.Describe(n, area.Get(), 1), 0);
  EXPECT_EQ(area.Var(0).sqlname.length, 40) << "the full length, so the driver asks";
  EXPECT_EQ(std::string(area.Var(0).sqlname.data, 30), alias.substr(0, 30));

  auto fill = FLib.Get<Tsqlda* (*)(Tsqlda*)>("fill_sqlda");
  auto freeFilled = FLib.Get<void (*)(Tsqlda*)>("free_filled_sqlda");
  Tsqlda* names = FLib.Get<Tsqlda* (*)(unsigned)>("alloc_sqlda_noind")(2);
  // Type and length must be set before fill_sqlda runs, because it sizes the data buffers from
  // them; 128 bytes leave room for the whole 40-character alias.
  for (int i = 0; i < 2; ++i) {
    names->sqlvar[i].sqltype = 460;
    names->sqlvar[i].sqllen = 128;
  }
  names->sqld = 2;
  ASSERT_EQ(fill(names), names);
  ASSERT_EQ(C.DescribeNames(n, nullptr, names, 1), 0);
  EXPECT_EQ(static_cast<char*>(names->sqlvar[0].sqldata), alias);
  EXPECT_STREQ(static_cast<char*>(names->sqlvar[1].sqldata), "name");

  ASSERT_EQ(C.Declare("named", n, 2), 0);
  ASSERT_EQ(C.Open("named", n, nullptr), 0);
  // Cleared so that the alias left by the previous call cannot pass the next check. This time the
  // statement is found through the cursor name, with number 0.
  std::memset(names->sqlvar[0].sqldata, 0, 128);
  ASSERT_EQ(C.DescribeNames(0, "named", names, 1), 0);
  EXPECT_EQ(static_cast<char*>(names->sqlvar[0].sqldata), alias);
  // With 2 the same call gives table names in place of column names.
  ASSERT_EQ(C.DescribeNames(0, "named", names, 2), 0);
  EXPECT_STREQ(static_cast<char*>(names->sqlvar[0].sqldata), "t") << "the cursor's base table";
  C.Close("named");

  Run({"create table u(k int, t_a int)"});
  std::string join = C.OpenQuery("select u.k, t.name from u, t where u.t_a = t.a");
  ASSERT_FALSE(join.empty());
  ASSERT_EQ(C.DescribeNames(0, join.c_str(), names, 2), 0);
  EXPECT_STREQ(static_cast<char*>(names->sqlvar[0].sqldata), "u") << "the first column's table";
  std::string none = C.OpenQuery("select 1 + 1");
  // Removes the "u" of the join, so the empty string checked below shows that the failed call
  // wrote no name.
  std::memset(names->sqlvar[0].sqldata, 0, 128);
  EXPECT_NE(C.DescribeNames(0, none.c_str(), names, 2), 0) << "no base table";
  EXPECT_STREQ(static_cast<char*>(names->sqlvar[0].sqldata), "");
  freeFilled(names);
}

TEST_F(StatementTest, DivisionByZeroIsAnError) {
  // The row makes the divisors zero in different ways: big is the integer 0, dbl is 0.0, and a - 4
  // and a - a come to 0 only when evaluated.
  Run({"insert into t(a, dbl, big) values(4, 0.0, 0)"});
  for (const char* sql :
       {"select 1/0", "select a / big from t", "select a % (a - a) from t",
        "select dbl, a/dbl from t", "select 1.5 / -0.0", "select a from t where 10 / (a - 4) > 1",
        "update t set a = 1/0", "select case when a > 0 then a / 0 end from t",
        "select a / '0' from t"}) {
    EXPECT_EQ(S.Exec(sql), dblib::kDivisionByZero) << sql;
    EXPECT_EQ(S.State(), "22012") << sql;
  }
  EXPECT_EQ(C.Query("select a from t"), (Rows{{"4"}})) << "the update changed nothing";
  // With a = 4, a / 2 * 3 runs left to right to 6. a / 2 || '1' first joins 2 and '1' to 21, and 4
  // / 21 is 0 in integers. Dividing by null gives NULL and is no error.
  EXPECT_EQ(C.Query("select 7 / 2, 7 % 3, 7.0 / 2, 1 / null, a / 2 * 3, a / 2 || '1', a / (a - 2)"
                    " + 1 from t"),
            (Rows{{"3", "1", "3.5", "NULL", "6", "0", "3"}}))
      << "'||' binds before '/'";
  // Each division must keep its place in the surrounding syntax. The order counts: the insert
  // makes the row with a = 5 that the update changes, and the index is created before it is
  // dropped. The filter big > 0 keeps the row with big = 0 away from t.a/t.big.
  for (const char* sql :
       {"select a/2 as x from t order by a/2", "select count(*)/2 from t",
        "select sum(a)/count(*) from t group by name having sum(a)/2 > 0",
        "select a/(select max(a) from t), cast(a as double)/3, (a+1)/2 from t",
        "select a / case when a > 0 then a else 1 end, a / -(a), a / nullif(a, 0) from t",
        "select a/2 from t where a/2 >= 0 limit 10/2", "select a / max(a) over () from t",
        "select 'x' || a / 2, t.a/t.big + 1, a/\"a\", a / 2.5e1, 6 / 3 / 2 from t where big > 0",
        "select * from t where a in (select a/1 from t)",
        "with q(x) as (select 4/2) select x/1 from q",
        "select if a > 0 then a / 2 else 0 endif from t",
        "insert into t(a, big) values (10/2, 7/7)", "update t set big = big/1 where a = 5",
        "create index halves_of_a on t(a/2)", "drop index halves_of_a"})
    EXPECT_EQ(S.Exec(sql), 0) << sql << ": " << S.Error();
  EXPECT_EQ(DescribeOutputs("select a/2, a / (big + 1) as ratio from t")[0].name, "a/2");
  Run({"create view halves as select a/2, a % 3 rest, dbl / 2.0 from t"});
  std::vector<std::string> names;
  for (const auto& column : DescribeOutputs("select * from halves"))
    names.push_back(column.name);
  EXPECT_EQ(names, (std::vector<std::string>{"a/2", "rest", "dbl / 2.0"}))
      << "a view's columns are named as written";
  EXPECT_EQ(DescribeOutputs("select a / 2 from t")[0].type & ~1, 496) << "typed as before";
}

TEST_F(StatementTest, ErrorsNameTheColumnInQuotes) {
  Run({"create table k1(id integer primary key, v int)",
       "create table k2(id int default autoincrement primary key, \"odd name\" varchar(2))"});
  struct Case {
    const char* sql;
    int32_t code;
    const char* detail;
  };
  // The detail is searched with its quotes, so the message must name the column in exactly that
  // form. Both k3 cases can share a table name because neither creates the table.
  const Case kCases[] = {
      {"insert into k1 values('abc', 1)", dblib::kWrongType, "the column \"id\""},
      {"insert into k1 values(1.5, 1)", dblib::kWrongType, "the column \"id\""},
      {"insert into k1 values(1, 'abc')", dblib::kWrongType, "the column \"v\""},
      {"insert into k2(id) values(x'00')", dblib::kWrongType, "the column \"id\""},
      {"insert into k2(\"odd name\") values('abc')", dblib::kValueTooLong,
       "the column \"odd name\""},
      {"create table k3(x varchar(40000))", dblib::kBadArgument, "the column \"x\""},
      {"create table k3(x varchar(4) default autoincrement)", dblib::kNotSupported,
       "the column \"x\""},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(S.Exec(c.sql), c.code) << c.sql << ": " << S.Error();
    EXPECT_NE(S.Error().find(c.detail), std::string::npos) << c.sql << ": " << S.Error();
  }
  // The update needs a row to work on before the wrong type for id can come up.
  Run({"insert into k1 values(1, 1)"});
  EXPECT_EQ(S.Exec("update k1 set id = 'x'"), dblib::kWrongType);
  EXPECT_EQ(S.Exec("select * from k1 limit 'x'"), dblib::kGeneralError)
      << "a limit that is no number is no column's fault";
}

// A prepared insert checks what each column holds whatever the kinds and values of its host
// variables, before a trigger and after one was added; the constraints stay for every other
// statement.
TEST_F(StatementTest, APreparedInsertMeetsTheConstraintsOfEveryColumn) {
  Run({"create table k(a int primary key, s smallint, r double, v varchar(3), n nchar(2), b bit,"
       " big bigint)",
       "create table audit(x varchar(2))"});
  int16_t number = C.Prepare("insert into k values (?, ?, ?, ?, ?, ?, ?)");
  ASSERT_NE(number, 0) << S.Error();
  struct Case {
    std::function<void(HostArea&)> values;
    int32_t code;
    const char* column;
  };
  // One character in two UTF-8 bytes. nchar(2) counts characters, so two of them (4 bytes) fit and
  // three do not.
  const std::string e = "\xc3\xa9";
  // Each case breaks at most one column, and the integer keys differ so that a duplicate key
  // cannot hide the expected status. What counts is the value, not the kind: 7.0 fits the smallint
  // and the text "12" the bigint, while 2.5 and 40000 do not fit the smallint and 1e19 is beyond
  // the bigint.
  const Case kCases[] = {
      {[&](HostArea& h) { h.Int(1).Int(5).Double(1.5).Text("abc").Text(e).Int(1).Double(3.0); }, 0,
       ""},
      {[&](HostArea& h) { h.Int(2).Int(40000).Double(1).Text("a").Text("b").Int(0).Int(1); },
       dblib::kWrongType, "\"s\""},
      {[&](HostArea& h) { h.Int(3).Double(2.5).Double(1).Text("a").Text("b").Int(0).Int(1); },
       dblib::kWrongType, "\"s\""},
      {[&](HostArea& h) { h.Int(4).Int(1).Int(1).Text("abcd").Text("b").Int(0).Int(1); },
       dblib::kValueTooLong, "\"v\""},
      {[&](HostArea& h) { h.Int(5).Int(1).Int(1).Text("a").Text(e + e + e).Int(0).Int(1); },
       dblib::kValueTooLong, "\"n\""},
      {[&](HostArea& h) { h.Int(6).Int(1).Int(1).Text("a").Text("b").Int(2).Int(1); },
       dblib::kWrongType, "\"b\""},
      {[&](HostArea& h) { h.Text("x").Int(1).Int(1).Text("a").Text("b").Int(0).Int(1); },
       dblib::kWrongType, "\"a\""},
      {[&](HostArea& h) { h.Int(7).Int(1).Text("x").Text("a").Text("b").Int(0).Int(1); },
       dblib::kWrongType, "\"r\""},
      {[&](HostArea& h) { h.Int(8).Int(1).Int(1).Text("a").Text("b").Int(0).Double(1e19); },
       dblib::kWrongType, "\"big\""},
      {[&](HostArea& h) { h.Int(9).Double(7.0).Int(3).Text("xyz").Text(e + e).Int(0).Text("12"); },
       0, ""},
      {[&](HostArea& h) { h.Int(10).Null(1).Null(2).Null(3).Null(1).Null(2).Null(3); }, 0, ""},
  };
  for (const Case& c : kCases) {
    HostArea values(FLib, 7);
    c.values(values);
    EXPECT_EQ(C.Execute(number, values.Get(), nullptr), c.code) << S.Error();
    // For the successful cases the column is empty, and find returns 0 for an empty string, so the
    // check holds without looking at the message.
    EXPECT_NE(S.Error().find(c.column), std::string::npos) << S.Error();
  }
  EXPECT_EQ(S.Exec("insert into k values(20, 1, 1, 'long', 'x', 0, 1)"), dblib::kValueTooLong);
  EXPECT_EQ(S.Exec("insert into k values(20, 1, 1, 'a', 'x', 5, 1)"), dblib::kWrongType);
  // The trigger copies v into a varchar(2). "abc" fits v but not x, so the same prepared statement
  // now fails, and the error names x.
  Run({"create trigger kt after insert on k begin insert into audit values(new.v); end"});
  HostArea values(FLib, 7);
  values.Int(30).Int(1).Int(1).Text("abc").Text("b").Int(0).Int(1);
  EXPECT_EQ(C.Execute(number, values.Get(), nullptr), dblib::kValueTooLong) << S.Error();
  EXPECT_NE(S.Error().find("\"x\""), std::string::npos) << S.Error();
  C.Drop(number);
  // Only the three successful cases remain; row 30 is gone along with its failed trigger.
  // length(n) counts characters, giving 1 and 2 for the accented values.
  EXPECT_EQ(C.Query("select a, s, v, length(n), big from k order by a"),
            (Rows{{"1", "5", "abc", "1", "3"},
                  {"9", "7", "xyz", "2", "12"},
                  {"10", "NULL", "NULL", "NULL", "NULL"}}));
}

TEST_F(StatementTest, APrepareThatFailsChangesNothing) {
  struct Case {
    const char* sql;
    int32_t code;
  };
  // The pairs show which check answers first: a delete from dbsys_user alone is denied, but behind
  // a second statement in one text it is already a syntax error.
  const Case kCases[] = {
      {"selec a from t", dblib::kSyntaxError},
      {"select a from", dblib::kSyntaxError},
      {"select 'open", dblib::kSyntaxError},
      {"", dblib::kSyntaxError},
      {"select a from t; select 1", dblib::kSyntaxError},
      {"select * from nosuch", dblib::kTableNotFound},
      {"select nosuch from t", dblib::kColumnNotFound},
      {"select * from nobody.t", dblib::kTableNotFound},
      {"select * from SYS.t", dblib::kTableNotFound},
      {"call p(1)", dblib::kProcedureNotFound},
      {"?= call f()", dblib::kProcedureNotFound},
      {"insert into sys.systable values(1, 'x', 'BASE', 1)", dblib::kPermissionDenied},
      {"select * from dbsys_user; delete from dbsys_user", dblib::kSyntaxError},
      {"delete from dbsys_user", dblib::kPermissionDenied},
      {"pragma table_info(t)", dblib::kPermissionDenied},
      {"message :x to client", dblib::kHostVariablesNotAllowed},
      {"create table w(v varchar(40000))", dblib::kBadArgument},
      {"create table w(k int default autoincrement, v int)", dblib::kNotSupported},
  };
  for (const auto& c : kCases) {
    int16_t number = 0;
    EXPECT_EQ(C.Prepare(c.sql, number), 0) << c.sql;
    EXPECT_EQ(C.Code(), c.code) << c.sql << ": " << S.Error();
    EXPECT_EQ(S.State().size(), 5u);
    EXPECT_FALSE(S.Error().empty());
  }
  // Nothing else was prepared in this test, so 1 is still the lowest free number.
  EXPECT_EQ(C.Prepare("select a from t"), 1) << "no number was used by the failures";
  EXPECT_EQ(S.Exec("select * from w"), dblib::kTableNotFound) << "no table was made";
}

} // namespace
} // namespace dblibtest
