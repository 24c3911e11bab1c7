// Stored procedures and functions: parameters and their modes, defaults, result sets one after
// the other through dbpp_resume, functions in expressions and through "? = call", errors
// inside bodies, the nesting bound, the catalogue rows, persistence and transactions.
#include "Cursors.h"

namespace dblibtest {
namespace {

struct Described {
  std::string name;
  int16_t type, length, indicator;
  bool operator==(const Described&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Described& d) {
  return out << "{" << d.name << " " << d.type << " " << d.length << " " << d.indicator << "}";
}

class ProcedureTest : public CursorFixture {
protected:
  void SetUp() override {
    CursorFixture::SetUp();
    Run({"create table parts(id int primary key, name varchar(20), price double)",
         "insert into parts values(1, 'bolt', 0.5), (2, 'nut', 12), (3, 'gear', 7.25)"});
  }
  void Define(const std::string& sql) {
    ASSERT_EQ(S.Exec(sql), 0) << S.Error();
    FLib.Commit(S.Ca());
  }
  std::vector<Described> Describe(int16_t number, unsigned what) {
    HostArea area(FLib, 20);
    EXPECT_EQ(C.Describe(number, area.Get(), what), 0) << S.Error();
    std::vector<Described> items;
    for (int i = 0; i < area.Get()->sqld; ++i)
      items.push_back({area.Var(i).sqlname.data, area.Var(i).sqltype, area.Var(i).sqllen,
                       what == 2 ? area.Indicator(i) : int16_t{0}});
    return items;
  }
  // The rows of the cursor's current result set as text.
  Rows Current(const std::string& cursor) {
    HostArea described(FLib, 20);
    EXPECT_EQ(C.DescribeCursor(cursor, described.Get()), 0) << S.Error();
    EXPECT_EQ(C.Fetch(cursor, 1, 0), 100) << "a result set starts before its first row";
    return C.FetchText(cursor, described.Get()->sqld);
  }
  // Text outputs of an executed call, every output bound as 460 of 40 bytes.
  std::vector<std::string> Execute(int16_t number, Tsqlda* input, int outputs) {
    HostArea out(FLib, static_cast<unsigned>(outputs));
    for (int i = 0; i < outputs; ++i)
      out.Bind(i, 460, 40);
    out.Get()->sqld = static_cast<int16_t>(outputs);
    std::vector<std::string> values;
    if (C.Execute(number, input, out.Get()) != 0)
      return {"<error " + std::to_string(C.Code()) + ": " + S.Error() + ">"};
    for (int i = 0; i < outputs; ++i)
      values.push_back(out.Indicator(i) < 0 ? "NULL" : out.TextAt(i));
    return values;
  }
};

TEST_F(ProcedureTest, ParametersOfEveryModeTheirTypesAndDefaults) {
  Define("create procedure mix(in a int, inout b varchar(10), out c double, out d date,"
         " in e numeric(8,2) default 1.5, f bigint default 7 * 6)\n"
         "begin\n"
         "  set c = a / 2 + e;\n"
         "  set d = '2024-02-29';\n"
         "  set b = b || '!' || f;\n"
         "end");
  int16_t call = C.Prepare("call mix(:a, :b, :c, :d)");
  ASSERT_NE(call, 0) << S.Error();
  EXPECT_EQ(Describe(call, 2), (std::vector<Described>{{"a", 497, 4, 0x4000},
                                                       {"b", 449, 10, int16_t(0xc000)},
                                                       {"c", 481, 8, int16_t(0x8000)},
                                                       {"d", 385, 11, int16_t(0x8000)}}))
      << "inputs carry the parameters' names, types and modes";
  EXPECT_EQ(Describe(call, 1),
            (std::vector<Described>{{"b", 449, 10, 0}, {"c", 481, 8, 0}, {"d", 385, 11, 0}}))
      << "outputs are the out and in-out parameters";
  HostArea described(FLib, 4);
  EXPECT_EQ(C.Describe(call, described.Get(), 9), 0);
  EXPECT_EQ(C.Errd2(), 1) << "no result set: the describe is final";

  HostArea in(FLib, 4);
  in.Int(3).Text("x").Null(1).Null(1);
  EXPECT_EQ(Execute(call, in.Get(), 3), (std::vector<std::string>{"x!42", "2.5", "2024-02-29"}))
      << "an int parameter divides as an integer";

  int16_t all = C.Prepare("call mix(?, 'y', ?, ?, 0.25, :f)");
  ASSERT_NE(all, 0) << S.Error();
  EXPECT_EQ(Describe(all, 2), (std::vector<Described>{{"a", 497, 4, 0x4000},
                                                      {"c", 481, 8, int16_t(0x8000)},
                                                      {"d", 385, 11, int16_t(0x8000)},
                                                      {"f", 609, 8, 0x4000}}));
  HostArea values(FLib, 4);
  values.Int(5).Null(1).Null(1).Int64(-1);
  EXPECT_EQ(Execute(all, values.Get(), 3), (std::vector<std::string>{"y!-1", "2.25", "2024-02-29"}))
      << "a literal argument of an in-out parameter gives its value back too";

  int16_t missing = C.Prepare("call mix()");
  ASSERT_NE(missing, 0) << S.Error();
  EXPECT_EQ(C.Execute(missing, nullptr, nullptr), dblib::kWrongArgumentCount);
  EXPECT_EQ(C.Prepare("call mix(1, 2, 3, 4, 5, 6, 7)"), 0);
  EXPECT_EQ(C.Code(), dblib::kWrongArgumentCount);
  HostArea wrong(FLib, 4);
  wrong.Text("abc").Text("x").Null(1).Null(1);
  EXPECT_EQ(C.Execute(call, wrong.Get(), nullptr), dblib::kConversionError);
  HostArea longer(FLib, 4);
  longer.Int(1).Text("0123456789").Null(1).Null(1);
  EXPECT_EQ(C.Execute(call, longer.Get(), nullptr), dblib::kValueTooLong)
      << "b cannot hold 13 characters";
}

TEST_F(ProcedureTest, ResultSetsOfSeveralShapes) {
  Define("create procedure from_id(in low int) result(id int, label varchar(30))\n"
         "begin select id, name || '/' || price from parts where id >= low order by id end");
  Define("create procedure stats() begin select count(*) as n, max(price) as top from parts; end");
  Define("create procedure quiet() begin update parts set price = price end");

  int16_t fixed = C.Prepare("call from_id(:low)");
  ASSERT_NE(fixed, 0) << S.Error();
  HostArea described(FLib, 4);
  EXPECT_EQ(C.Describe(fixed, described.Get(), 9), 0);
  EXPECT_EQ(C.Errd2(), 1) << "the RESULT clause describes the one result set";
  EXPECT_EQ(Describe(fixed, 1), (std::vector<Described>{{"id", 497, 4, 0}, {"label", 449, 30, 0}}));
  HostArea low(FLib, 1);
  low.Int(2);
  ASSERT_EQ(C.Declare("f", fixed, 2), 0);
  ASSERT_EQ(C.Open("f", fixed, low.Get()), 0) << S.Error();
  EXPECT_EQ(C.Errd2(), 2) << "the row count of the result set";
  EXPECT_EQ(Current("f"), (Rows{{"2", "nut/12.0"}, {"3", "gear/7.25"}}));
  EXPECT_EQ(C.Close("f"), 0);
  HostArea none(FLib, 1);
  none.Int(10);
  ASSERT_EQ(C.Open("f", fixed, none.Get()), 0) << "an empty result set is a result set";
  EXPECT_EQ(C.Errd2(), 0);
  EXPECT_EQ(C.Fetch("f", 2, 1), 100);
  C.Close("f");

  int16_t late = C.Prepare("call stats()");
  EXPECT_EQ(C.Describe(late, described.Get(), 9), 0);
  EXPECT_EQ(C.Errd2(), 0) << "without a RESULT clause the columns are known once it runs";
  EXPECT_EQ(described.Get()->sqld, 0);
  std::string cursor = C.OpenQuery("call stats()");
  ASSERT_FALSE(cursor.empty()) << S.Error();
  HostArea columns(FLib, 4);
  ASSERT_EQ(C.DescribeCursor(cursor, columns.Get()), 0);
  ASSERT_EQ(columns.Get()->sqld, 2);
  EXPECT_EQ(std::string(columns.Var(0).sqlname.data), "n");
  EXPECT_EQ(columns.Var(0).sqltype & ~1, 496);
  EXPECT_EQ(columns.Var(1).sqltype & ~1, 480);
  EXPECT_EQ(Current(cursor), (Rows{{"3", "12"}}));
  C.Close(cursor);

  int16_t silent = C.Prepare("call quiet()");
  ASSERT_EQ(C.Declare("q", silent, 2), 0);
  EXPECT_EQ(C.Open("q", silent, nullptr), dblib::kNoResultSet);
  EXPECT_EQ(C.Fetch("q", 2, 1), 100) << "the cursor is open on no rows";
  EXPECT_EQ(C.Close("q"), 0);
}

TEST_F(ProcedureTest, SeveralResultSetsOneAfterTheOther) {
  Define("create procedure report(in n int)\n"
         "begin\n"
         "  declare i int default 1;\n"
         "  select 'first' as title;\n"
         "  while i <= n loop\n"
         "    select i as k, i * i as square from parts where id <= i;\n"
         "    set i = i + 1;\n"
         "  end loop;\n"
         "  message 'done ', n to client;\n"
         "end");
  for (const char* file : {"dblib6.dll", "dblib17.dll"}) {
    Library lib(file);
    Session session(lib);
    ASSERT_EQ(session.Connect(ConnectString()), 0) << session.Error();
    RegisterAll(lib, session.Ca());
    Client client(lib, session);
    int16_t call = client.Prepare("call report(3)");
    ASSERT_NE(call, 0) << session.Error();
    HostArea described(lib, 2);
    EXPECT_EQ(client.Describe(call, described.Get(), 9), 0);
    EXPECT_EQ(client.Errd2(), 0) << file << ": several result sets";
    ASSERT_EQ(client.Declare("r", call, 2), 0);
    ASSERT_EQ(client.Open("r", call, nullptr), 0) << session.Error();
    EXPECT_EQ(client.Errd2(), 1);
    HostArea columns(lib, 4);
    ASSERT_EQ(client.DescribeCursor("r", columns.Get()), 0);
    EXPECT_EQ(columns.Get()->sqld, 1);
    EXPECT_EQ(client.FetchText("r", 1), (Rows{{"first"}}));
    for (int i = 1; i <= 3; ++i) {
      ASSERT_EQ(client.Call("dbpp_resume", "r"), 0) << file << ": " << session.Error();
      EXPECT_EQ(client.Errd2(), i) << "the row count of the next result set";
      ASSERT_EQ(client.DescribeCursor("r", columns.Get()), 0);
      EXPECT_EQ(columns.Get()->sqld, 2);
      Rows rows = client.FetchText("r", 2);
      ASSERT_EQ(rows.size(), static_cast<size_t>(i));
      EXPECT_EQ(rows[0], (std::vector<std::string>{std::to_string(i), std::to_string(i * i)}));
      std::lock_guard lock(EventsMutex());
      EXPECT_TRUE(EventsOf(session.Ca()).messages.empty()) << "the procedure waits at each set";
    }
    EXPECT_EQ(client.Call("dbpp_resume", "r"), dblib::kNoResultSet);
    EXPECT_EQ(client.Errd2(), 0);
    {
      std::lock_guard lock(EventsMutex());
      EXPECT_EQ(EventsOf(session.Ca()).messages, std::vector<std::string>{"0:done 3"});
    }
    EXPECT_EQ(client.Call("dbpp_resume", "r"), dblib::kNoResultSet) << "and stays at its end";
    EXPECT_EQ(client.Close("r"), 0);

    // Executed, the procedure runs to its end and its result sets are dropped.
    EXPECT_EQ(client.Execute(call, nullptr, nullptr), 0) << session.Error();
    std::lock_guard lock(EventsMutex());
    EXPECT_EQ(EventsOf(session.Ca()).messages.size(), 2u);
  }
}

TEST_F(ProcedureTest, FunctionsInExpressionsAndThroughCall) {
  Define("create function area(w double, h double default 2) returns double\n"
         "begin return w * h end");
  Define("create function fact(n int) returns bigint\n"
         "begin if n <= 1 then return 1; end if; return n * fact(n - 1); end");
  EXPECT_EQ(C.Query("select id, area(price, 3), area(id) from parts where area(id) < 5 order by 1"),
            (Rows{{"1", "1.5", "2"}, {"2", "36", "4"}}));
  EXPECT_EQ(S.Eval("fact(20)"), "2432902008176640000");
  Session other(FLib);
  ASSERT_EQ(other.Connect(ConnectString()), 0);
  EXPECT_EQ(other.Eval("fact(5) + area(1, 0.5)"), "120.5") << "every connection sees them";

  int16_t result = C.Prepare("?=call area(?, ?)");
  ASSERT_NE(result, 0) << S.Error();
  EXPECT_EQ(Describe(result, 2),
            (std::vector<Described>{
                {"area", 481, 8, int16_t(0x8000)}, {"w", 481, 8, 0x4000}, {"h", 481, 8, 0x4000}}));
  EXPECT_EQ(Describe(result, 1), (std::vector<Described>{{"area", 481, 8, 0}}))
      << "the result is named after the function";
  HostArea in(FLib, 3);
  in.Null(1, 480).Double(2.5).Double(4);
  EXPECT_EQ(Execute(result, in.Get(), 1), std::vector<std::string>{"10"});

  int16_t named = C.Prepare(":r = call DBA.fact(:n + 1)");
  ASSERT_NE(named, 0) << S.Error();
  EXPECT_EQ(Describe(named, 2),
            (std::vector<Described>{{"fact", 609, 8, int16_t(0x8000)}, {"n", 449, 8192, 0x4000}}))
      << "a host variable inside an expression keeps its own name";
  HostArea n(FLib, 2);
  n.Null(1, 608).Int(3);
  EXPECT_EQ(Execute(named, n.Get(), 1), std::vector<std::string>{"24"});
  EXPECT_EQ(C.Prepare("call clerk.fact(1)"), 0) << "the owner must match";
  EXPECT_EQ(C.Code(), dblib::kProcedureNotFound);
}

TEST_F(ProcedureTest, ErrorsInsideABodyCarryTheFailingStatementsCodeAndMessage) {
  Define("create procedure add_part(in k int, in label varchar(20))\n"
         "begin insert into parts(id, name) values(k, label); end");
  Define("create function bad(k int) returns int begin insert into parts(id) values(k); return 1; "
         "end");
  Define("create procedure ghost() begin select * from nowhere end");
  Define(
      "create procedure two(out label varchar(20)) begin select name into label from parts; end");
  Define("create procedure undeclared() begin set nobody = 1 end");

  EXPECT_EQ(S.Exec("call add_part(1, 'again')"), dblib::kNotUnique);
  EXPECT_NE(S.Error().find("parts.id"), std::string::npos) << S.Error();
  Rows failed = C.Query("select bad(k) from (select 1 as k)");
  ASSERT_EQ(failed.size(), 1u);
  EXPECT_EQ(failed[0][0].substr(0, 12), "<error -1020") << "through a function: " << failed[0][0];
  EXPECT_EQ(S.Exec("call ghost()"), dblib::kTableNotFound);
  EXPECT_NE(S.Error().find("nowhere"), std::string::npos) << S.Error();
  EXPECT_EQ(S.Exec("call two(null)"), dblib::kTooManyRows);
  EXPECT_EQ(S.Exec("call undeclared()"), dblib::kVariableNotFound);
  EXPECT_EQ(S.Exec("call add_part(9, 'fine')"), 0) << "the connection goes on";

  struct Case {
    const char* sql;
    int32_t code;
  };
  const Case kCases[] = {
      {"create procedure p() begin if 1 = 1 then select 1; end", dblib::kSyntaxError},
      {"create procedure p() begin select :x end", dblib::kHostVariablesNotAllowed},
      {"create procedure p() begin commit end", dblib::kSyntaxError},
      {"create procedure p(in a 5) begin end", dblib::kSyntaxError},
      {"create procedure p(a int, A int) begin end", dblib::kSyntaxError},
      {"create function f() returns int begin select 1 end", dblib::kSyntaxError},
      {"create function f(out a int) returns int begin return 1 end", dblib::kSyntaxError},
      {"create function upper(a int) returns int begin return 1 end", dblib::kItemExists},
      {"create procedure add_part() begin end", dblib::kItemExists},
      {"create procedure nobody.p() begin end", dblib::kUserNotFound},
      {"drop procedure nosuch", dblib::kProcedureNotFound},
      {"drop function if exists nosuch", 0},
      {"call nosuch()", dblib::kProcedureNotFound},
  };
  for (const auto& c : kCases)
    EXPECT_EQ(S.Exec(c.sql), c.code) << c.sql << ": " << S.Error();
}

TEST_F(ProcedureTest, NestingIsBounded) {
  Define("create procedure deep(in n int) begin if n > 0 then call deep(n - 1); end if; end");
  Define("create procedure forever() begin call forever() end");
  Define("create function down(n int) returns int\n"
         "begin if n <= 0 then return 0; end if; return 1 + down(n - 1); end");
  EXPECT_EQ(S.Exec("call deep(60)"), 0) << S.Error();
  EXPECT_EQ(S.Exec("call deep(100)"), dblib::kNestingTooDeep);
  EXPECT_EQ(S.Exec("call forever()"), dblib::kNestingTooDeep);
  EXPECT_EQ(S.Eval("down(50)"), "50");
  EXPECT_EQ(S.Exec("message down(200) to client"), dblib::kNestingTooDeep) << S.Error();
  EXPECT_EQ(S.State(), "54001");
  EXPECT_EQ(S.Eval("down(3)"), "3") << "the depth is back to nothing after the error";
}

} // namespace
} // namespace dblibtest
