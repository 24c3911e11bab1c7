// Stored procedures and functions: parameters and their modes, defaults, result sets one after
// the other through dbpp_resume, functions in expressions and through "? = call", errors
// inside bodies, the nesting bound, the catalogue rows, persistence and transactions.
#include "Cursors.h"

namespace dblibtest {
namespace {

// Defines procedures and functions in SQL, calls them through prepared statements, cursors and
// expressions, and checks what comes back. The fixture creates a parts table of three rows and
// offers helpers that define a routine and commit it, describe a call, read the current result
// set, and execute a call with text outputs. A call that returns rows is opened as a cursor and
// moved from one result set to the next with dbpp_resume; executed instead, it runs to its end.
// Messages sent by bodies are collected per connection after RegisterAll and are read under the
// events mutex. Further sessions show what other connections see before and after a commit.
struct Described {
  std::string name;
  // For the inputs of a call the indicator holds the parameter's mode: 0x4000 for in, 0x8000 for
  // out, and both bits, 0xc000, for inout.
  int16_t type, length, indicator;
  bool operator==(const Described&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Described& d) {
  return out << "{" << d.name << " " << d.type << " " << d.length << " " << d.indicator << "}";
}

class ProcedureTest : public CursorFixture {
protected:
  // Row counts and sums in the tests rest on these three rows. The inserts of later tests use keys
  // above 3 unless a duplicate is wanted.
  void SetUp() override {
    CursorFixture::SetUp();
    Run({"create table parts(id int primary key, name varchar(20), price double)",
         "insert into parts values(1, 'bolt', 0.5), (2, 'nut', 12), (3, 'gear', 7.25)"});
  }
  // The commit makes the routine visible to other sessions and keeps it through a later rollback.
  // A failed ASSERT leaves this helper but not the calling test, which then goes on without the
  // routine.
  void Define(const std::string& sql) {
    ASSERT_EQ(S.Exec(sql), 0) << S.Error();
    FLib.Commit(S.Ca());
  }
  // With `what` 1 the outputs of the statement are described, with 2 its inputs. The mode is
  // copied for inputs alone; for outputs it is set to 0, so expected values need not care about
  // the indicator.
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
    // Each output needs its own buffer, and sqld must be raised to their number before the call
    // can fill them.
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
  // The defaults take part in the results: f is 7 * 6 = 42 and e is 1.5. With a = 3 the integer
  // division gives 1, so c becomes 2.5, and b = 'x' becomes 'x!42'.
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
  // A describe with 9 also answers through Errd2 whether the shape is settled: 1 here, and 0
  // further on where the columns are not known before the call runs.
  HostArea described(FLib, 4);
  EXPECT_EQ(C.Describe(call, described.Get(), 9), 0);
  EXPECT_EQ(C.Errd2(), 1) << "no result set: the describe is final";

  HostArea in(FLib, 4);
  // Out parameters take an entry in the input area as well, filled with NULL, so that positions
  // match the markers in the call.
  in.Int(3).Text("x").Null(1).Null(1);
  EXPECT_EQ(Execute(call, in.Get(), 3), (std::vector<std::string>{"x!42", "2.5", "2024-02-29"}))
      << "an int parameter divides as an integer";

  // The literals fill b and e, so they have no input entry; the marks are described under the
  // names of the parameters they stand for. Three outputs remain, because b is returned although
  // it was given as 'y'.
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

  // Too few arguments are accepted by Prepare and reported on execution, whereas seven for six
  // parameters are refused by Prepare, which then returns 0.
  int16_t missing = C.Prepare("call mix()");
  ASSERT_NE(missing, 0) << S.Error();
  EXPECT_EQ(C.Execute(missing, nullptr, nullptr), dblib::kWrongArgumentCount);
  EXPECT_EQ(C.Prepare("call mix(1, 2, 3, 4, 5, 6, 7)"), 0);
  EXPECT_EQ(C.Code(), dblib::kWrongArgumentCount);
  HostArea wrong(FLib, 4);
  wrong.Text("abc").Text("x").Null(1).Null(1);
  EXPECT_EQ(C.Execute(call, wrong.Get(), nullptr), dblib::kConversionError);
  HostArea longer(FLib, 4);
  // The input alone fits varchar(10). The body makes it 10 + 1 + 2 = 13 characters by adding '!'
  // and 42, so the failure comes from the assignment inside.
  longer.Int(1).Text("0123456789").Null(1).Null(1);
  EXPECT_EQ(C.Execute(call, longer.Get(), nullptr), dblib::kValueTooLong)
      << "b cannot hold 13 characters";
}

// An apostrophe inside a double-quoted name is part of the name, never the start of a string.
TEST_F(ProcedureTest, QuotedNamesMayHoldApostrophes) {
  // Procedure, parameters and variable have an apostrophe in their names, and a real string stands
  // among them. Read wrongly, the first apostrophe would swallow the text up to the next one.
  Define("create procedure \"it's\"(in \"a'b\" int, out \"o'k\" varchar(20))\n"
         "begin\n"
         "  declare \"v'1\" int;\n"
         "  set \"v'1\" = \"a'b\" * 2;\n"
         "  set \"o'k\" = 'got ' || \"v'1\";\n"
         "end");
  int16_t call = C.Prepare("call \"it's\"(:x, :y)");
  ASSERT_NE(call, 0) << S.Error();
  EXPECT_EQ(Describe(call, 1), (std::vector<Described>{{"o'k", 449, 20, 0}}));
  HostArea in(FLib, 2);
  in.Int(21).Null(1);
  EXPECT_EQ(Execute(call, in.Get(), 1), (std::vector<std::string>{"got 42"}));
  // Called as plain text, the out argument may be given as null; its value is simply not fetched.
  EXPECT_EQ(S.Exec("call \"it's\"(1, null)"), 0) << S.Error();
  EXPECT_EQ(S.Exec("drop procedure \"it's\""), 0) << S.Error();
  EXPECT_EQ(S.Exec("call \"it's\"(1, null)"), dblib::kProcedureNotFound);
}

// Compares a procedure with a RESULT clause, one without, and one that returns no rows, as they
// look before and after they run.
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
  // For an open cursor Errd2 is a row count: ids 2 and 3 satisfy the bound of 2.
  EXPECT_EQ(C.Errd2(), 2) << "the row count of the result set";
  EXPECT_EQ(Current("f"), (Rows{{"2", "nut/12.0"}, {"3", "gear/7.25"}}));
  EXPECT_EQ(C.Close("f"), 0);
  HostArea none(FLib, 1);
  // No part has an id of 10 or more. The open still succeeds with a count of 0, unlike a procedure
  // that has no result set at all.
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
  // The lowest bit of a type tells whether NULL is possible. It is masked out, so 496 and 497 both
  // pass as integer and 480 and 481 both as double.
  EXPECT_EQ(columns.Var(0).sqltype & ~1, 496);
  EXPECT_EQ(columns.Var(1).sqltype & ~1, 480);
  EXPECT_EQ(Current(cursor), (Rows{{"3", "12"}}));
  C.Close(cursor);

  int16_t silent = C.Prepare("call quiet()");
  ASSERT_EQ(C.Declare("q", silent, 2), 0);
  // The error does not prevent the open: the cursor exists without rows and has to be closed like
  // any other.
  EXPECT_EQ(C.Open("q", silent, nullptr), dblib::kNoResultSet);
  EXPECT_EQ(C.Fetch("q", 2, 1), 100) << "the cursor is open on no rows";
  EXPECT_EQ(C.Close("q"), 0);
}

TEST_F(ProcedureTest, SeveralResultSetsOneAfterTheOther) {
  // With n = 3 there are four result sets: one title, then one set per turn of the loop. The
  // message comes after the last of them and so shows whether the body has run to its end.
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
    // Comes before the call, so that the message of the body is recorded for this connection.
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
    // In turn i the rows with id up to i are selected, so there are i of them and each holds i and
    // its square. Turn 3 gives three rows of 3 and 9.
    for (int i = 1; i <= 3; ++i) {
      ASSERT_EQ(client.Call("dbpp_resume", "r"), 0) << file << ": " << session.Error();
      EXPECT_EQ(client.Errd2(), i) << "the row count of the next result set";
      ASSERT_EQ(client.DescribeCursor("r", columns.Get()), 0);
      EXPECT_EQ(columns.Get()->sqld, 2);
      Rows rows = client.FetchText("r", 2);
      ASSERT_EQ(rows.size(), static_cast<size_t>(i));
      EXPECT_EQ(rows[0], (std::vector<std::string>{std::to_string(i), std::to_string(i * i)}));
      // Held to the end of this turn of the loop and released before the next resume, which runs
      // more of the body.
      std::lock_guard lock(EventsMutex());
      EXPECT_TRUE(EventsOf(session.Ca()).messages.empty()) << "the procedure waits at each set";
    }
    // This resume runs the rest of the body. It finds no further result set, and the message has
    // then been sent.
    EXPECT_EQ(client.Call("dbpp_resume", "r"), dblib::kNoResultSet);
    EXPECT_EQ(client.Errd2(), 0);
    {
      std::lock_guard lock(EventsMutex());
      // The number before the colon is the kind of message: 0 without a type clause, and 1 for the
      // warning in a later test.
      EXPECT_EQ(EventsOf(session.Ca()).messages, std::vector<std::string>{"0:done 3"});
    }
    EXPECT_EQ(client.Call("dbpp_resume", "r"), dblib::kNoResultSet) << "and stays at its end";
    EXPECT_EQ(client.Close("r"), 0);

    // Executed, the procedure runs to its end and its result sets are dropped.
    EXPECT_EQ(client.Execute(call, nullptr, nullptr), 0) << session.Error();
    std::lock_guard lock(EventsMutex());
    // One message came from the cursor's run and one from this execution.
    EXPECT_EQ(EventsOf(session.Ca()).messages.size(), 2u);
  }
}

// Uses functions inside queries, as the result of a call with "? =", and from a second connection;
// procedures give their status the same way.
TEST_F(ProcedureTest, FunctionsInExpressionsAndThroughCall) {
  Define("create function area(w double, h double default 2) returns double\n"
         "begin return w * h end");
  Define("create function fact(n int) returns bigint\n"
         "begin if n <= 1 then return 1; end if; return n * fact(n - 1); end");
  // Part 3 is left out by area(3) = 6. For the others area(price, 3) gives 0.5 * 3 and 12 * 3, and
  // area(id) uses the default factor 2.
  EXPECT_EQ(C.Query("select id, area(price, 3), area(id) from parts where area(id) < 5 order by 1"),
            (Rows{{"1", "1.5", "2"}, {"2", "36", "4"}}));
  // The largest factorial that fits a signed 64-bit number; the recursion goes 20 calls deep.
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
  // The first entry belongs to the result mark and takes a NULL of the result's type, double. The
  // arguments follow after it.
  in.Null(1, 480).Double(2.5).Double(4);
  EXPECT_EQ(Execute(result, in.Get(), 1), std::vector<std::string>{"10"});

  // The variable is part of n + 1 and does not stand for the parameter itself. It is therefore
  // described as a long text under its own name, and with 3 the call computes fact(4) = 24.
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

  // A procedure's RETURN gives its status; a function may write.
  Define("create procedure status_of(in k int) begin if k > 0 then return k * 2; end if; end");
  int16_t status = C.Prepare("?=call status_of(?)");
  ASSERT_NE(status, 0) << S.Error();
  // With -1 the body ends without reaching a RETURN, and the status is then 0.
  for (auto [k, expected] : {std::pair{2, "4"}, std::pair{-1, "0"}}) {
    HostArea values(FLib, 2);
    values.Null(1, 496).Int(k);
    EXPECT_EQ(Execute(status, values.Get(), 1), std::vector<std::string>{expected});
  }
  // The select below calls this once for each of the two rows, so reading from parts also inserts
  // ids 11 and 12. The count afterwards confirms that there were no more.
  Define("create function remember(k int) returns int"
         " begin insert into parts(id, name) values(k, 'kept'); return k; end");
  EXPECT_EQ(C.Query("select remember(id + 10) from parts where id < 3 order by id"),
            (Rows{{"11"}, {"12"}}));
  EXPECT_EQ(S.Eval("(select count(*) from parts where name = 'kept')"), "2");
}

// Checks that the caller gets the code of the statement that failed inside, and then that faulty
// definitions are refused when they are created.
TEST_F(ProcedureTest, ErrorsInsideABodyCarryTheFailingStatementsCodeAndMessage) {
  Define("create procedure add_part(in k int, in label varchar(20))\n"
         "begin insert into parts(id, name) values(k, label); end");
  Define("create function bad(k int) returns int begin insert into parts(id) values(k); return 1; "
         "end");
  // The missing table does not stop the definition; it is reported when the body runs. The same
  // holds for the unknown variable in undeclared.
  Define("create procedure ghost() begin select * from nowhere end");
  Define(
      "create procedure two(out label varchar(20)) begin select name into label from parts; end");
  Define("create procedure undeclared() begin set nobody = 1 end");

  EXPECT_EQ(S.Exec("call add_part(1, 'again')"), dblib::kNotUnique);
  EXPECT_NE(S.Error().find("parts.id"), std::string::npos) << S.Error();
  Rows failed = C.Query("select bad(k) from (select 1 as k)");
  ASSERT_EQ(failed.size(), 1u);
  // Query turns an error into a row with its text. The first 12 characters reach just past the
  // code, so the rest of the message does not matter here.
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
  // The definitions fail one rule each: an if without its end, a host variable or commit in a
  // body, a parameter without a type, names that differ in case alone, a function without RETURN
  // or with an out parameter, names already taken, and an unknown owner. Dropping with "if exists"
  // succeeds on nothing.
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
  // Calls itself n times, so the depth can be chosen: 60 must pass and 100 must fail, which places
  // the bound between them.
  Define("create procedure deep(in n int) begin if n > 0 then call deep(n - 1); end if; end");
  Define("create procedure forever() begin call forever() end");
  Define("create function down(n int) returns int\n"
         "begin if n <= 0 then return 0; end if; return 1 + down(n - 1); end");
  EXPECT_EQ(S.Exec("call deep(60)"), 0) << S.Error();
  EXPECT_EQ(S.Exec("call deep(100)"), dblib::kNestingTooDeep);
  EXPECT_EQ(S.Exec("call forever()"), dblib::kNestingTooDeep);
  EXPECT_EQ(S.Eval("down(50)"), "50");
  // Sent through Exec so that the code and state of the error can be read from the session; Eval
  // would hand back a text.
  EXPECT_EQ(S.Exec("message down(200) to client"), dblib::kNestingTooDeep) << S.Error();
  EXPECT_EQ(S.State(), "54001");
  EXPECT_EQ(S.Eval("down(3)"), "3") << "the depth is back to nothing after the error";

  Define("create procedure spin() begin declare i int default 0; while 1 = 1 loop"
         " set i = i + 1; end loop; end");
  RegisterAll(FLib, S.Ca());
  {
    std::lock_guard lock(EventsMutex());
    // Asks the registered callback to cancel while the engine is busy. It has to be set before the
    // call, since the loop of spin has no end of its own.
    EventsOf(S.Ca()).cancelOnWait = true;
  }
  EXPECT_EQ(S.Exec("call spin()"), dblib::kCancelled) << "an endless body can be cancelled";
  std::lock_guard lock(EventsMutex());
  // Set back so that later calls on this connection are not cancelled too.
  EventsOf(S.Ca()).cancelOnWait = false;
}

// Goes through the statements a body may hold: conditions, loops, nested blocks, SELECT INTO,
// messages, typed variables and calls with out values.
TEST_F(ProcedureTest, TheBodyLanguage) {
  // The loop runs score / 10 times in integer arithmetic, 9 times for 95. The inner i of 100 must
  // not touch the counter, or the loop would stop after one turn. For 3 it does not run, so steps
  // stays NULL.
  Define("create procedure grade(in score int, out label varchar(10), out steps int)\n"
         "begin\n"
         "  declare i int default 0;\n"
         "  if score >= 90 then set label = 'A';\n"
         "  elseif score >= 50 then set label = 'B';\n"
         "  else set label = 'C';\n"
         "  end if;\n"
         "  set label = label || if score >= 90 then '+' else '' endif;\n"
         "  while i < score / 10 loop\n"
         "    begin\n"
         "      declare i int default 100; -- hides the counter in this block only\n"
         "      set steps = coalesce(steps, 0) + 1;\n"
         "    end;\n"
         "    set i = i + 1;\n"
         "  end loop;\n"
         "end");
  int16_t grade = C.Prepare("call grade(?, ?, ?)");
  for (auto [score, expected] : {std::pair{95, std::vector<std::string>{"A+", "9"}},
                                 std::pair{50, std::vector<std::string>{"B", "5"}},
                                 std::pair{3, std::vector<std::string>{"C", "NULL"}}}) {
    HostArea in(FLib, 3);
    in.Int(score).Null(1).Null(1);
    EXPECT_EQ(Execute(grade, in.Get(), 2), expected) << score;
  }

  // A variable of the connection, not of the body; it keeps its value after the call and is read
  // again below.
  Run({"create variable last_price double"});
  Define("create procedure price_of(in k int, out p double)\n"
         "begin\n"
         "  select price into p from parts where id = k;\n"
         "  set last_price = p;\n"
         "  message 'price ', p type warning to client;\n"
         "end");
  RegisterAll(FLib, S.Ca());
  int16_t price = C.Prepare("call price_of(:k, :p)");
  HostArea two(FLib, 2);
  two.Int(2).Null(1);
  EXPECT_EQ(Execute(price, two.Get(), 1), std::vector<std::string>{"12"});
  HostArea none(FLib, 2);
  none.Int(99).Null(1);
  EXPECT_EQ(Execute(price, none.Get(), 1), std::vector<std::string>{"NULL"})
      << "SELECT INTO without a row leaves the variable as it was";
  {
    std::lock_guard lock(EventsMutex());
    // The second call found no row, so p was still NULL and adds nothing to the text.
    EXPECT_EQ(EventsOf(S.Ca()).messages, (std::vector<std::string>{"1:price 12", "1:price "}));
  }
  EXPECT_EQ(S.Eval("last_price is null"), "1") << "a connection variable set in the body";

  // Variables and parameters hold the values of their types.
  Define("create function typed() returns varchar(60)\n"
         "begin\n"
         "  declare d double default 1; declare n int; declare t timestamp;\n"
         "  declare b bit default 7; declare m numeric(6,2) default 2.345;\n"
         "  set d = d / 4; set n = '12'; set t = '2024-01-02';\n"
         "  return d || ' ' || n || ' ' || t || ' ' || b || ' ' || m;\n"
         "end");
  // Each value shows a conversion: 1 / 4 stays a fraction in a double, the text '12' becomes an
  // int, the date gains a time of midnight, 7 becomes the bit 1, and 2.345 is rounded to two
  // places.
  EXPECT_EQ(S.Eval("typed()"), "0.25 12 2024-01-02 00:00:00 1 2.35");

  // Out values go back to the caller's variables; a called procedure's result sets are the
  // caller's.
  Define(
      "create procedure inner_p(inout v int) begin set v = v * 10; select v as inner_value; end");
  // The open stops at the select of the inner procedure, the first result set, and the resume
  // reaches the one of the outer. Both show 40, because v = 4 * 10 was written back to x.
  Define("create procedure outer_p() begin declare x int default 4; call inner_p(x);"
         " select x as outer_value; end");
  std::string cursor = C.OpenQuery("call outer_p()");
  ASSERT_FALSE(cursor.empty()) << S.Error();
  EXPECT_EQ(C.FetchText(cursor, 1), (Rows{{"40"}}));
  ASSERT_EQ(C.Call("dbpp_resume", cursor), 0) << S.Error();
  EXPECT_EQ(C.FetchText(cursor, 1), (Rows{{"40"}}));
  EXPECT_EQ(C.Call("dbpp_resume", cursor), dblib::kNoResultSet);
  C.Close(cursor);

  // Parameters named like the columns they fill; a statement may name many variables.
  Define("create procedure add_part(in id int, in name varchar(20), in price double)\n"
         "begin insert into parts(id, name, price) values(id, name, price) end");
  ASSERT_EQ(S.Exec("call add_part(7, 'washer', 0.1)"), 0) << S.Error();
  EXPECT_EQ(S.Eval("(select name || price from parts where id = 7)"), "washer0.1");
  std::string columns, parameters, names, arguments;
  // Builds four lists of 100 items: column and parameter declarations, the parameter names, and
  // the numbers 1 to 100 as arguments. Column i then holds i, and 1 + 50 + 100 = 151 samples both
  // ends and the middle.
  for (int i = 1; i <= 100; ++i) {
    std::string n = std::to_string(i);
    columns += (i > 1 ? ", c" : "c") + n + " int";
    parameters += (i > 1 ? ", p" : "p") + n + " int";
    names += (i > 1 ? ", p" : "p") + n;
    arguments += (i > 1 ? ", " : "") + n;
  }
  Run({("create table wide(" + columns + ")").c_str()});
  Define("create procedure fill_wide(" + parameters + ") begin insert into wide values(" + names +
         ") end");
  ASSERT_EQ(S.Exec("call fill_wide(" + arguments + ")"), 0) << S.Error();
  EXPECT_EQ(S.Eval("(select c1 + c50 + c100 from wide)"), "151");
}

// Reads the catalogue as a client would: names with their owners, parameters with mode and type,
// result columns, and the text of the definition. Then a second user tries to change routines of
// both owners.
TEST_F(ProcedureTest, TheCatalogueRowsAndTheCanonicalText) {
  Run({"grant connect to clerk identified by 'pw'"});
  Define("CREATE PROCEDURE Stock(IN Low INT, INOUT Tag VARCHAR(10), OUT Total NUMERIC(10, 2))\r\n"
         "RESULT (Id INT, Name CHAR(20))\r\n"
         "BEGIN\r\n"
         "  SELECT Id, Name FROM parts WHERE Id >= Low; -- The Rows\r\n"
         "END");
  Define("create function DBA.Twice(x smallint default 2) returns double begin return x * 2 end");
  Define("create procedure clerk.Notes() begin message 'n' end");
  // Rows of creator 0 are left out, so just the three routines defined here remain. The order puts
  // clerk before DBA, regardless of case.
  EXPECT_EQ(C.Query("select user_name, proc_name from sys.sysprocedure, sys.sysuserperms where"
                    " creator=user_id and creator <> 0 order by 1,2"),
            (Rows{{"clerk", "Notes"}, {"DBA", "Stock"}, {"DBA", "Twice"}}));

  // Columns of a RESULT clause are listed after the parameters with 0 in the second field. A
  // function has a first row of its own with 4. "twice" finds the routine although it was defined
  // as Twice.
  for (auto [name, expected] : {std::pair{"Stock", Rows{{"Low", "1", "2"},
                                                        {"Tag", "2", "9"},
                                                        {"Total", "3", "3"},
                                                        {"Id", "0", "2"},
                                                        {"Name", "0", "7"}}},
                                std::pair{"twice", Rows{{"Twice", "4", "5"}, {"x", "1", "1"}}},
                                std::pair{"Notes", Rows{}}}) {
    HostArea host(FLib, 1);
    host.Text(name);
    EXPECT_EQ(C.Query(kParameterQuery, 2, host.Get()), expected) << name;
  }
  EXPECT_EQ(C.Query("select parm_name, parm_type, width, scale from sys.sysprocparm where"
                    " parm_type = 1 order by parm_id"),
            (Rows{{"Id", "1", "4", "0"}, {"Name", "1", "20", "0"}}))
      << "result columns are listed with parm_type 1";

  // The definition as the stored-procedure dataset reads it: through dbpp_get_data.
  HostArea host(FLib, 1);
  host.Text("Stock");
  std::string cursor = C.OpenQuery("select proc_defn from sys.sysprocedure, sys.sysuserperms where"
                                   " creator=user_id and proc_name=:proc_name and user_name='DBA' ",
                                   2, host.Get());
  ASSERT_FALSE(cursor.empty()) << S.Error();
  ASSERT_EQ(C.Fetch(cursor, 1, 1), 0);
  HostArea piece(FLib, 1);
  // The text is read as one piece from offset 0 into a buffer large enough for the whole
  // definition.
  piece.Bind(0, 524, 32767);
  piece.Get()->sqld = 1;
  ASSERT_EQ(C.GetData(cursor, 1, 0, piece.Get()), 0);
  std::string text = piece.TextAt(0);
  // The header is written anew with the owner, lower-case keywords and its own line breaks. In the
  // body, keywords become lower-case too, while names, the comment and the \r\n stay as they were
  // typed.
  EXPECT_EQ(text, "create procedure DBA.Stock(in Low int, inout Tag varchar(10), out Total"
                  " numeric(10,2))\nresult(Id int, Name char(20))\nbegin\r\n"
                  "  select Id, Name from parts where Id >= Low; -- The Rows\r\nend");
  EXPECT_LT(text.find("out"), text.find("result(")) << "the late-describe test of the driver";
  C.Close(cursor);

  // This user may replace a routine of its own but neither drop one of DBA's nor create one under
  // that owner.
  Session clerk(FLib);
  ASSERT_EQ(clerk.Connect(ConnectString("clerk", "pw")), 0);
  EXPECT_EQ(clerk.Exec("drop function Twice"), dblib::kPermissionDenied);
  EXPECT_EQ(clerk.Exec("create or replace procedure Notes() begin message 'm' end"), 0)
      << clerk.Error();
  EXPECT_EQ(clerk.Exec("create procedure DBA.mine() begin end"), dblib::kPermissionDenied);
  FLib.Commit(clerk.Ca());
  EXPECT_EQ(S.Exec("drop procedure clerk.Notes"), 0) << "a DBA drops every user's procedures";
  EXPECT_EQ(S.Exec("drop function DBA.Twice"), 0);
  FLib.Commit(S.Ca());
  // Joins the parameter rows to their routines and leaves out Stock, the one that remains;
  // dropping the others must not leave rows behind.
  EXPECT_EQ(C.Query("select count(*) from sys.sysprocparm pp, sys.sysprocedure pr where"
                    " pp.proc_id = pr.proc_id and proc_name <> 'Stock' and creator <> 0"),
            (Rows{{"0"}}));
  EXPECT_EQ(C.Query("select proc_name from sys.sysprocedure where creator <> 0"),
            (Rows{{"Stock"}}));
}

TEST_F(ProcedureTest, DefinitionsAreKeptInTheFileAndSeenByEveryConnection) {
  Define("create function bump(x int) returns int begin return x + 1 end");
  Session other(FLib);
  ASSERT_EQ(other.Connect(ConnectString()), 0);
  EXPECT_EQ(other.Eval("bump(1)"), "2");
  // Not committed yet, so for a while the two sessions work with different definitions of bump.
  ASSERT_EQ(other.Exec("create or replace function bump(x int) returns int begin return x + 10"
                       " end"),
            0)
      << other.Error();
  EXPECT_EQ(other.Eval("bump(1)"), "11") << "its own change at once";
  EXPECT_EQ(S.Eval("bump(1)"), "2") << "others see it once committed";
  FLib.Commit(other.Ca());
  EXPECT_EQ(S.Eval("bump(1)"), "11");
  int16_t call = C.Prepare("?=call bump(?)");
  ASSERT_NE(call, 0);
  // The call was prepared while the function existed. It is looked up again on execution, so the
  // committed drop by the other session is noticed.
  ASSERT_EQ(other.Exec("drop function bump"), 0);
  FLib.Commit(other.Ca());
  HostArea in(FLib, 2);
  in.Null(1, 496).Int(1);
  EXPECT_EQ(C.Execute(call, in.Get(), nullptr), dblib::kProcedureNotFound)
      << "a prepared call finds the procedure gone";
  ASSERT_EQ(other.Exec("create function bump(x int) returns int begin return x * 3 end"), 0);
  FLib.Commit(other.Ca());
  // Comes after the other session's commit, so the body refers to the third definition, x * 3.
  Define("create procedure keep(out v int) begin set v = bump(5) end");

  // Stopped and started again, the database still knows them.
  other.Disconnect();
  S.Disconnect();
  FLib.StopEngine(FAdmin.Ca(), "eng=" + FEngine);
  ASSERT_EQ(FAdmin.Code(), 0) << FAdmin.Error();
  Session again(FLib);
  // Starts under a new engine name but with the same database file, so whatever is found now was
  // read from that file.
  ASSERT_EQ(again.Connect("eng=" + UniqueName("again") + ";dbf=" + FDbFile + ";uid=DBA;pwd=secret"),
            0)
      << again.Error();
  Client client(FLib, again);
  int16_t keep = client.Prepare("call keep(?)");
  ASSERT_NE(keep, 0) << again.Error();
  HostArea out(FLib, 1);
  out.Bind(0, 496, 4);
  out.Get()->sqld = 1;
  HostArea nothing(FLib, 1);
  // The out parameter needs an entry in the input area too, though it carries no value in.
  nothing.Null(1, 496);
  ASSERT_EQ(client.Execute(keep, nothing.Get(), out.Get()), 0) << again.Error();
  // 5 * 3 = 15 proves that the last committed definition of bump was kept, and that keep finds it
  // after the restart.
  EXPECT_EQ(out.ValueAt<int32_t>(0), 15);
}

// The body opens no transaction of its own: its inserts are undone or kept by the caller's
// rollback or commit.
TEST_F(ProcedureTest, ABodyWorksInTheCallersTransaction) {
  Define("create procedure fill(in n int)\n"
         "begin\n"
         "  declare i int default 0;\n"
         "  while i < n loop\n"
         "    set i = i + 1;\n"
         "    insert into parts values(100 + i, 'part ' || i, i);\n"
         "  end loop;\n"
         "end");
  Session other(FLib);
  ASSERT_EQ(other.Connect(ConnectString()), 0);
  auto count = [](Session& s) { return s.Eval("(select count(*) from parts)"); };
  ASSERT_EQ(S.Exec("call fill(3)"), 0) << S.Error();
  // Three rows of the fixture and three from the call; the other session still counts 3.
  EXPECT_EQ(count(S), "6");
  EXPECT_EQ(count(other), "3") << "uncommitted";
  FLib.Rollback(S.Ca());
  EXPECT_EQ(count(S), "3") << "rolled back with the caller's work";
  ASSERT_EQ(S.Exec("call fill(2)"), 0);
  FLib.Commit(S.Ca());
  EXPECT_EQ(count(other), "5");

  // The body starts again at id 101, which the committed call has already stored, so its first
  // insert fails.
  EXPECT_EQ(S.Exec("call fill(2)"), dblib::kNotUnique) << "101 exists";
  EXPECT_EQ(count(S), "5") << "the statements before the failing one stay in the transaction";

  // Sent directly and not through Define, whose commit would leave nothing to roll back.
  EXPECT_EQ(S.Exec("create procedure passing() begin end"), 0);
  FLib.Rollback(S.Ca());
  EXPECT_EQ(S.Exec("call passing()"), dblib::kProcedureNotFound)
      << "a definition rolled back is gone";
  EXPECT_EQ(S.Eval("(select count(*) from sys.sysprocedure where proc_name = 'passing')"), "0");
}

TEST_F(ProcedureTest, ABodysWritesKeepTheRulesOfEveryWrite) {
  Run({"create table prices(id int primary key, amount numeric(6,2), code nchar(4))"});
  // The parameters are wider than the columns, so an unsuitable value passes the call and is
  // judged by the insert into the table.
  Define("create procedure put(in k int, in v double, in c varchar(10))\n"
         "begin insert into prices values(k, v, c); end");
  Define("create function ratio(a int, b int) returns int begin return a / b; end");

  EXPECT_EQ(S.Exec("call put(1, 1.239, 'ab')"), 0) << S.Error();
  Rows rows = C.Query("select amount, code from prices");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0][0], "1.24") << "rounded to the column's scale";
  EXPECT_EQ(rows[0][1], "ab  ") << "padded to the column's length";
  // numeric(6,2) has room for four digits before the point and this value has six. In the next
  // call 'toolong' fits the parameter's 10 characters but not the column's 4.
  EXPECT_EQ(S.Exec("call put(2, 123456.7, 'x')"), dblib::kValueOutOfRange) << S.Error();
  EXPECT_EQ(S.Exec("call put(3, 1, 'toolong')"), dblib::kValueTooLong) << S.Error();
  EXPECT_EQ(S.Eval("ratio(7, 2)"), "3");
  // The division by zero happens inside the function and arrives as the error of the query that
  // called it.
  Rows divided = C.Query("select ratio(1, 0)");
  ASSERT_EQ(divided.size(), 1u);
  EXPECT_EQ(divided[0][0].substr(0, 12), "<error -1086") << divided[0][0];
}

} // namespace
} // namespace dblibtest
