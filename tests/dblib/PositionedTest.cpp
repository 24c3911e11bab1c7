// Positioned statements: update of the named entries, insert with defaults and the stored row
// written back, delete, the row lock against other writers, rows changed or deleted elsewhere
// since their fetch, columns that cannot change, long values through connection variables,
// every kind of cursor that can change rows, and the value rules of plain writes kept by
// positioned ones.
#include "Cursors.h"

#include <chrono>
#include <ostream>
#include <string>
#include <thread>

namespace dblibtest {
namespace {

// Drives update, insert and delete at a cursor's current row and compares the result with the
// tables as plain queries read them. A test opens a cursor with a combination of these flag bits,
// fetches a row into a Window, describes new values in a HostArea and passes that to the client's
// positioned call. Entries of an update count when they carry a name and are matched to columns by
// position, whereas an insert takes its values without names. A second session supplies competing
// writers, and its work must be committed before the first session can meet it. The parameterised
// suites repeat one scenario over several kinds of cursor.
constexpr unsigned kReadOnly = 0x2, kNoScroll = 0x4, kIsolation = 0x40, kFixed = 0x80,
                   kInsensitive = 0x400, kUnique = 0x800, kUpdatable = 0x1000;

// A window of one row whose columns all arrive as text.
class Window {
public:
  // Each column is bound as type 461 with 100 bytes, so a value arrives as at most 99 characters
  // and a terminator, and NULL shows in the indicator. sqld has to be set by hand after the
  // binding, because the calls read the number of entries from it.
  Window(const Library& lib, int columns) : FArea(lib, static_cast<unsigned>(columns)) {
    for (int i = 0; i < columns; ++i)
      FArea.Bind(i, 461, 100);
    FArea.Get()->sqld = static_cast<int16_t>(columns);
    FColumns = columns;
  }
  Tsqlda* Get() { return FArea.Get(); }
  // A negative indicator means NULL and the buffer is then not read. A value that was cut still
  // comes back as its shortened text.
  std::vector<std::string> Row() const {
    std::vector<std::string> row;
    for (int i = 0; i < FColumns; ++i)
      row.push_back(FArea.Indicator(i) < 0 ? "NULL" : FArea.TextAt(i));
    return row;
  }

private:
  HostArea FArea;
  int FColumns;
};

class PositionedTest : public CursorFixture {
protected:
  // The base set-up comes first because Run needs its connection. The keys are left to
  // autoincrement, which gives the three rows 1, 2 and 3 that the tests refer to; row 3 has no
  // memo.
  void SetUp() override {
    CursorFixture::SetUp();
    Run({"create table p(k int default autoincrement primary key, a varchar(10) default 'dflt',"
         " b int, m long varchar)",
         "insert into p(a, b, m) values('one', 1, 'memo1'), ('two', 2, 'memo2'), ('three', 3, "
         "null)",
         "create table q(k int primary key, v varchar(10))",
         "insert into q values(1, 'q1'), (2, 'q2')"});
  }
  // Reads the table itself through the same session, so it shows uncommitted changes of that
  // session and not the copy a cursor may hold. Row k stands at index k - 1 until a test deletes
  // or renumbers rows.
  Rows Table() { return C.Query("select k, a, b, m from p order by k"); }
  // Fetches row `row` of the cursor (absolute) into the window.
  int32_t At(const std::string& cursor, int row, Window& window) {
    return C.FetchArray(cursor, 1, row, window.Get(), 1);
  }
  // Moves by 0 relative to the current row, which fetches that same row again and refreshes what
  // the cursor knows of it.
  int32_t Again(const std::string& cursor, Window& window) {
    return C.FetchArray(cursor, 2, 0, window.Get(), 1);
  }
  // An update area for n columns whose only entry is a text for column `column`.
  int32_t UpdateText(const std::string& cursor, int columns, int column, const std::string& text,
                     const std::string& name = "x") {
    // The skips on both sides fill the area up to the cursor's column count. With 4 columns and
    // column 1 that is 1 + 1 + 2 = 4 entries. The default name "x" matches no column, which works
    // because the name merely marks the entry as part of the update.
    HostArea area(FLib, static_cast<unsigned>(columns));
    area.Skip(column).Text(text).Named(name).Skip(columns - column - 1);
    return C.Update(cursor, area.Get());
  }
};

TEST_F(PositionedTest, AnUpdateChangesExactlyTheNamedEntries) {
  std::string cursor = C.OpenQuery("select k, a, b, m from p order by k", kUpdatable);
  Window window(FLib, 4);
  ASSERT_EQ(At(cursor, 2, window), 0);

  HostArea area(FLib, 4);
  // Entry 1 has a value and a name, entry 2 a value alone. The 99 must therefore not reach column
  // b.
  area.Skip().Text("TWO").Named("a").Int(99).Skip();
  ASSERT_EQ(area.Get()->sqld, 4);
  ASSERT_EQ(C.Update(cursor, area.Get()), 0) << S.Error();
  EXPECT_EQ(C.Errd2(), 1);
  EXPECT_EQ(Table()[1], (std::vector<std::string>{"2", "TWO", "2", "memo2"}))
      << "b carried a value but no name: it is no part of the update";

  // NULL in its three forms; the other columns keep their values.
  for (int form : {1, 2, 3}) {
    // Puts real values back before each form, so a NULL left by the previous form cannot make the
    // check pass.
    Run({"update p set a = 'two', b = 2 where k = 2"});
    // The plain update above went past the cursor, so the row is fetched again before the
    // positioned update builds on it.
    ASSERT_EQ(Again(cursor, window), 0);
    HostArea nulls(FLib, 4);
    // The two NULLs differ in type as well: a takes the default type of Null, b an integer of type
    // 496.
    nulls.Skip().Null(form).Named("a").Null(form, 496).Named("b").Skip();
    ASSERT_EQ(C.Update(cursor, nulls.Get()), 0) << form << ": " << S.Error();
    EXPECT_EQ(Table()[1], (std::vector<std::string>{"2", "NULL", "NULL", "memo2"})) << form;
  }
  ASSERT_EQ(Again(cursor, window), 0);
  EXPECT_EQ(window.Row(), (std::vector<std::string>{"2", "NULL", "NULL", "memo2"}));

  HostArea none(FLib, 4);
  none.Text("ignored").Skip(3);
  EXPECT_EQ(C.Update(cursor, none.Get()), 0) << "no entry named: nothing to change";
  EXPECT_EQ(Table()[1][0], "2");
  // The text has 19 characters and column a holds 10. The next line looks for the NULL that the
  // loop left in a.
  EXPECT_EQ(UpdateText(cursor, 4, 1, "far too long a text"), dblib::kValueTooLong);
  EXPECT_EQ(Table()[1][1], "NULL") << "a failed update changes nothing";
  // Names a fifth entry for a cursor of four columns; there is no column at that position to
  // change.
  HostArea beyond(FLib, 5);
  beyond.Skip(4).Text("x").Named("x");
  EXPECT_EQ(C.Update(cursor, beyond.Get()), dblib::kBadArgument);
  EXPECT_EQ(C.Update(cursor, nullptr), dblib::kNilArgument);
}

// Covers the insert from both sides: which values the table fills in by itself, and what the
// output area receives once the row is stored.
TEST_F(PositionedTest, AnInsertTakesDefaultsAndKeysAndWritesTheStoredRowBack) {
  Run({"create table d(id int default autoincrement primary key, s char(6) default 'dflt',"
       " n int not null, at date default current date)"});
  std::string cursor = C.OpenQuery("select id, s, n, at, n * 2 as twice from d", kUpdatable);
  HostArea in(FLib, 5);
  // The last entry stands for the expression column twice. NULL in form 2 is accepted there, while
  // the real value tried further down is refused.
  in.Null(2).Named("id").Null(1).Named("s").Int(7).Named("n").Null(2).Named("at").Null(2);
  // Receives the stored row, not the input: the generated key, the padded default, today's date
  // and 7 * 2 = 14 are values the input area did not contain.
  Window echo(FLib, 5);
  ASSERT_EQ(C.PutInto(cursor, in.Get(), echo.Get()), 0) << S.Error();
  EXPECT_EQ(C.Errd2(), 1) << "one row written back";
  std::vector<std::string> row = echo.Row();
  EXPECT_EQ(row[0], "1") << "the generated key";
  EXPECT_EQ(row[1], "dflt  ") << "the default, blank-padded as a fetch delivers it";
  EXPECT_EQ(row[2], "7");
  EXPECT_EQ(row[3], S.Eval("current date"));
  EXPECT_EQ(row[4], "14") << "expressions of the stored row";

  Window fetched(FLib, 5);
  ASSERT_EQ(Again(cursor, fetched), 0) << "the cursor stands on the row it inserted";
  EXPECT_EQ(fetched.Row(), row);
  EXPECT_EQ(UpdateText(cursor, 5, 1, "new"), 0) << "and can change it at once: " << S.Error();
  EXPECT_EQ(C.Query("select id, s, n from d"), (Rows{{"1", "new   ", "7"}}));

  HostArea missing(FLib, 5);
  // Column n is declared not null and has no default, so leaving it out is an error where the
  // other columns fall back on theirs.
  missing.Null(2).Null(2).Null(2).Null(2).Null(2);
  EXPECT_EQ(C.PutInto(cursor, missing.Get(), nullptr), dblib::kNotNull);
  HostArea expression(FLib, 5);
  expression.Null(2).Null(2).Int(1).Null(2).Int(2);
  EXPECT_EQ(C.PutInto(cursor, expression.Get(), nullptr), dblib::kNotUpdatable)
      << "a value for an expression";
  EXPECT_NE(S.Error().find("twice is an expression"), std::string::npos) << S.Error();
  EXPECT_EQ(C.Query("select count(*) from d"), (Rows{{"1"}})) << "the failures inserted nothing";
  HostArea second(FLib, 5);
  // The entries carry no names and are used all the same, unlike those of an update. The padded "b
  // " stored afterwards shows that they were taken by position.
  second.Null(2).Text("b").Int(3).Null(2).Null(2);
  ASSERT_EQ(C.PutInto(cursor, second.Get(), nullptr), 0) << "without an output area";
  EXPECT_EQ(C.Query("select id, s from d order by id"), (Rows{{"1", "new   "}, {"2", "b     "}}));
}

// Follows one deleted row through the cursor: fetching it again, changing it, passing over it, and
// getting it back by a rollback.
TEST_F(PositionedTest, ADeleteRemovesTheCurrentRow) {
  std::string cursor = C.OpenQuery("select k, a from p order by k", kUpdatable);
  Window window(FLib, 2);
  ASSERT_EQ(At(cursor, 2, window), 0);
  ASSERT_EQ(C.Delete(cursor), 0) << S.Error();
  EXPECT_EQ(C.Errd2(), 1);
  EXPECT_EQ(C.Query("select k from p order by k"), (Rows{{"1"}, {"3"}}));
  // Code 100 reports that no row was delivered, yet the cursor keeps its position there. That is
  // why the next two calls report a deleted row and not a missing position.
  EXPECT_EQ(Again(cursor, window), 100) << "the deleted row is gone";
  EXPECT_EQ(C.Delete(cursor), dblib::kRowDeleted);
  EXPECT_EQ(UpdateText(cursor, 2, 1, "x"), dblib::kRowDeleted);
  // From row 1 a step of one lands on key 3, since key 2 is gone. One more step leaves the rows,
  // after which a delete has no row to work on.
  ASSERT_EQ(C.FetchArray(cursor, 1, 1, window.Get(), 1), 0);
  ASSERT_EQ(C.FetchArray(cursor, 2, 1, window.Get(), 1), 0);
  EXPECT_EQ(window.Row()[0], "3") << "fetches pass over it";
  EXPECT_EQ(C.FetchArray(cursor, 2, 1, window.Get(), 1), 100);
  EXPECT_EQ(C.Delete(cursor), dblib::kNoCurrentRow) << "after the last row";
  // The delete was not committed, so the rollback undoes it. The cursor stays open across the
  // rollback and absolute row 2 is key 2 once more.
  FLib.Rollback(S.Ca());
  ASSERT_EQ(At(cursor, 2, window), 0) << "a rollback brings the row back into the cursor";
  EXPECT_EQ(window.Row()[0], "2");
}

TEST_F(PositionedTest, ARowLockKeepsWritersOnOtherThreadsWaitingUpToTheirBlockingTimeout) {
  Session other(FLib);
  ASSERT_EQ(other.Connect(ConnectString()), 0);
  Client otherClient(FLib, other);
  // This cursor is placed on row 2 before the other session takes a lock, so its later delete
  // fails for the lock alone and not for want of a current row.
  std::string theirs = otherClient.OpenQuery("select k, a from p order by k", kUpdatable);
  Window theirWindow(FLib, 2);
  ASSERT_EQ(otherClient.FetchArray(theirs, 1, 2, theirWindow.Get(), 1), 0);

  // Runs the same sequence with and without a raised isolation level; the expected codes are the
  // same for both.
  for (const char* level : {"0", "2"}) {
    ASSERT_EQ(S.SetOption("isolation_level", level), 0);
    std::string cursor = C.OpenQuery("select k, a from p order by k", kUpdatable);
    Window window(FLib, 2);
    ASSERT_EQ(At(cursor, 1, window), 0);
    // Fetches by 0 with the value 8 as last argument, which takes the write lock for the current
    // row without delivering it into a window.
    ASSERT_EQ(C.Fetch(cursor, 2, 0, 8), 0) << S.Error();

    ASSERT_EQ(other.SetOption("blocking_timeout", "300"), 0);
    auto start = std::chrono::steady_clock::now();
    // The writer goes for key 3 although the lock was taken on key 1, so the lock holds back
    // writers of other rows too.
    EXPECT_EQ(other.Exec("update p set b = 9 where k = 3"), dblib::kLockTimeout) << level;
    // Just the lower bound is checked, as a busy machine may take longer than the timeout but must
    // not give up sooner.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));
    EXPECT_EQ(otherClient.Delete(theirs), dblib::kLockTimeout)
        << level << ": a positioned statement waits the same way";
    EXPECT_EQ(UpdateText(cursor, 2, 1, "mine"), 0) << "the lock's owner goes on: " << S.Error();

    // A writer that waits long enough gets through once the lock's owner commits.
    ASSERT_EQ(other.SetOption("blocking_timeout", "20000"), 0);
    // Starts at a value other than 0, so a result that was not stored cannot look like success.
    // The thread writes it and this thread reads it after join, which orders the two accesses.
    int32_t waited = 1;
    std::thread writer([&] { waited = other.Exec("update p set b = 9 where k = 3"); });
    // Gives the writer time to run into the lock before the commit releases it. The 200 ms lie far
    // below its timeout of 20000 ms.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    FLib.Commit(S.Ca());
    writer.join();
    EXPECT_EQ(waited, 0) << level << ": " << other.Error();
    // Ends the writer's own transaction; otherwise its lock would be in the way when the next
    // round wants one.
    FLib.Commit(other.Ca());
    C.Close(cursor);
  }
  EXPECT_EQ(C.Query("select a, b from p where k = 3"), (Rows{{"three", "9"}}));
  EXPECT_EQ(C.Query("select a from p where k = 1"), (Rows{{"mine"}}));
}

struct Elsewhere {
  const char* name;
  unsigned flags;
  // True where fetching the row again brings in the other session's change, so that the update
  // then succeeds. False where the cursor keeps the row as it first held it and the update is
  // refused again.
  bool refetchSeesChanges;
};

class ChangedElsewhereTest : public PositionedTest,
                             public ::testing::WithParamInterface<Elsewhere> {};

// Plays three conflicts on three rows: a change before the update, a change before the lock, and a
// delete. The other session commits each time, so the conflict comes from the row's state and not
// from a lock.
TEST_P(ChangedElsewhereTest, ARowChangedOrDeletedSinceItsFetchIsReportedNotOverwritten) {
  Session other(FLib);
  ASSERT_EQ(other.Connect(ConnectString()), 0);
  std::string cursor = C.OpenQuery("select k, a, b from p order by k", GetParam().flags);
  Window window(FLib, 3);
  ASSERT_EQ(At(cursor, 1, window), 0);
  // Changes b while the update below names a. The conflict is still reported, so the comparison
  // covers more than the columns being written.
  ASSERT_EQ(other.Exec("update p set b = 10 where k = 1"), 0);
  FLib.Commit(other.Ca());
  EXPECT_EQ(UpdateText(cursor, 3, 1, "mine"), dblib::kRowChanged) << "another column changed";
  EXPECT_EQ(S.State(), "40X01");
  EXPECT_EQ(C.Delete(cursor), dblib::kRowChanged);
  // Commits end the write lock each positioned statement takes.
  FLib.Commit(S.Ca());
  EXPECT_EQ(C.Query("select a, b from p where k = 1"), (Rows{{"one", "10"}}));
  ASSERT_EQ(Again(cursor, window), 0);
  EXPECT_EQ(UpdateText(cursor, 3, 1, "mine"),
            GetParam().refetchSeesChanges ? 0 : dblib::kRowChanged)
      << "after a fetch again";
  FLib.Commit(S.Ca());

  // A lock does not fetch the row again: a change made before it is still seen.
  ASSERT_EQ(At(cursor, 2, window), 0);
  // The change falls between the fetch and the lock. Had the lock refreshed the row, the update
  // would go through and overwrite 'theirs'.
  ASSERT_EQ(other.Exec("update p set a = 'theirs' where k = 2"), 0);
  FLib.Commit(other.Ca());
  ASSERT_EQ(C.Fetch(cursor, 2, 0, 8), 0);
  EXPECT_EQ(UpdateText(cursor, 3, 1, "mine"), dblib::kRowChanged);
  FLib.Commit(S.Ca());

  ASSERT_EQ(At(cursor, 3, window), 0);
  ASSERT_EQ(other.Exec("delete from p where k = 3"), 0);
  FLib.Commit(other.Ca());
  EXPECT_EQ(UpdateText(cursor, 3, 1, "mine"), dblib::kRowDeleted);
  EXPECT_EQ(C.Delete(cursor), dblib::kRowDeleted);
  FLib.Commit(S.Ca());
  // Row 1 has the new text just where fetching again cleared the conflict, row 2 keeps the other
  // session's text, and row 3 is gone for both kinds.
  EXPECT_EQ(C.Query("select k, a from p order by k"),
            (Rows{{"1", GetParam().refetchSeesChanges ? "mine" : "one"}, {"2", "theirs"}}));
}

// The generator's return value becomes part of the test name, and GoogleTest accepts letters,
// digits and underscores there.
INSTANTIATE_TEST_SUITE_P(Kinds, ChangedElsewhereTest,
                         ::testing::Values(Elsewhere{"keyset", kUpdatable, true},
                                           Elsewhere{"insensitive", kUpdatable | kInsensitive,
                                                     false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Opens queries whose rows do not map simply onto one table and checks that the refusal comes from
// the positioned statement. The join and self-join cases accept an update but no insert or delete.
TEST_F(PositionedTest, WhatIsNoColumnOfOneBaseTableRowIsRefusedByTheStatementNotTheOpen) {
  Run({"create view pv as select k, a from p"});
  struct Case {
    const char* sql;
    int column; // the entry the update names
    // Expected codes of the three statements, 0 for success. A remove of 0 means that the delete
    // is not tried.
    int32_t update, insert, remove;
    // A part of the expected message; an empty text matches any message.
    const char* why;
  };
  const Case kCases[] = {
      {"select k, upper(a) as ua from p order by k", 1, dblib::kNotUpdatable, dblib::kNotUpdatable,
       0, "ua is an expression"},
      {"select b, count(*) from p group by b order by b", 0, dblib::kNotUpdatable,
       dblib::kNotUpdatable, dblib::kNotUpdatable, "belongs to no single row"},
      {"select distinct a from p order by a", 0, dblib::kNotUpdatable, dblib::kNotUpdatable,
       dblib::kNotUpdatable, "belongs to no single row"},
      {"select k, a from pv order by k", 1, dblib::kNotUpdatable, dblib::kNotUpdatable,
       dblib::kNotUpdatable, "belongs to no single row"},
      {"select p.k, p.a from p, q where q.k = p.k order by 1", 1, 0, dblib::kNotUpdatable,
       dblib::kNotUpdatable, "are no rows of one base table"},
      {"select p.a, q.v from p left join q on q.k = p.k order by p.k desc", 1, dblib::kNotUpdatable,
       dblib::kNotUpdatable, dblib::kNotUpdatable, "in this row the column v belongs"},
      {"select x.a, y.a from p x, p y where x.k = y.k order by x.k", 1, 0, dblib::kNotUpdatable,
       dblib::kNotUpdatable, ""},
      {"select x.a, y.a from p x, p y where x.k = y.k order by x.k", 0, 0, dblib::kNotUpdatable,
       dblib::kNotUpdatable, ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.sql);
    // Undoes the 'new' that a successful case leaves in row 1, so that each case starts from the
    // same names.
    Run({"update p set a = 'one' where k = 1", "update p set a = 'three' where k = 3"});
    std::string cursor = C.OpenQuery(c.sql, kUpdatable);
    ASSERT_FALSE(cursor.empty()) << "the open succeeds: " << S.Error();
    Window window(FLib, 2);
    ASSERT_EQ(At(cursor, 1, window), 0) << S.Error();
    EXPECT_EQ(UpdateText(cursor, 2, c.column, "new"), c.update);
    if (c.update != 0) {
      EXPECT_NE(S.Error().find(c.why), std::string::npos) << S.Error();
    }
    HostArea in(FLib, 2);
    in.Text("9").Text("new");
    EXPECT_EQ(C.PutInto(cursor, in.Get(), nullptr), c.insert);
    // In the case with code 0 a delete would take away row 1, on which the later cases stand.
    if (c.remove != 0) {
      EXPECT_EQ(C.Delete(cursor), c.remove);
      // The shared message is looked for when update and insert were refused as well, since `why`
      // then describes the whole row and not one column.
      if (c.insert != 0 && c.update == 0) {
        EXPECT_NE(S.Error().find(c.why), std::string::npos) << S.Error();
      }
    }
    C.Close(cursor);
  }
  EXPECT_EQ(C.Query("select k, a from p order by k"),
            (Rows{{"1", "new"}, {"2", "two"}, {"3", "three"}}))
      << "the join and self-join updated the row of the qualified table; nothing else changed";

  std::string readOnly = C.OpenQuery("select k, a from p", kReadOnly);
  Window window(FLib, 2);
  ASSERT_EQ(At(readOnly, 1, window), 0);
  EXPECT_EQ(UpdateText(readOnly, 2, 1, "x"), dblib::kReadOnlyCursor);
  EXPECT_EQ(C.Delete(readOnly), dblib::kReadOnlyCursor);
  // Separates three states that look alike: open but not yet fetched, closed again, and a name
  // that was not declared at all.
  std::string fresh = C.OpenQuery("select k, a from p", kUpdatable);
  EXPECT_EQ(C.Delete(fresh), dblib::kNoCurrentRow) << "nothing fetched yet";
  C.Close(fresh);
  EXPECT_EQ(C.Delete(fresh), dblib::kCursorNotOpen);
  EXPECT_EQ(C.Delete("nosuch"), dblib::kCursorNotFound);
}

TEST_F(PositionedTest, ARowOfAJoinChangesInEachOfItsTables) {
  std::string cursor =
      C.OpenQuery("select p.k, p.a, q.v from p join q on q.k = p.k order by p.k", kUpdatable);
  Window window(FLib, 3);
  ASSERT_EQ(At(cursor, 2, window), 0);
  // One update reaches two tables: entry 1 belongs to p and entry 2 to q, while the key stays
  // unnamed.
  HostArea area(FLib, 3);
  area.Skip().Text("P2").Named("a").Text("Q2").Named("v");
  ASSERT_EQ(C.Update(cursor, area.Get()), 0) << S.Error();
  EXPECT_EQ(C.Query("select a from p where k = 2"), (Rows{{"P2"}}));
  EXPECT_EQ(C.Query("select v from q where k = 2"), (Rows{{"Q2"}}));
  ASSERT_EQ(Again(cursor, window), 0);
  EXPECT_EQ(window.Row(), (std::vector<std::string>{"2", "P2", "Q2"}))
      << "the cursor shows its own change";
  HostArea tooLong(FLib, 3);
  // The value for p fits but the 12 characters for v exceed its 10. Column a must read P2 again,
  // so the change already made to p is taken back with the failed one.
  tooLong.Skip().Text("p").Named("a").Text("far too long").Named("v");
  EXPECT_EQ(C.Update(cursor, tooLong.Get()), dblib::kValueTooLong);
  EXPECT_EQ(C.Query("select a from p where k = 2"), (Rows{{"P2"}}))
      << "the table changed first is restored when the second fails";
}

TEST_F(PositionedTest, LongValuesArriveThroughConnectionVariables) {
  Run({"create table l(k int primary key, lv long varchar, lb long binary)",
       "insert into l values(1, 'short', null)"});
  ASSERT_EQ(S.Exec("create variable v long binary"), 0);
  // hex turns 35000 zero bytes into 70000 digits, and replacing each "00" by "ab" keeps that
  // length. A value this long does not fit the 16-bit length of an area entry, hence the variable.
  ASSERT_EQ(S.Exec("set v = replace(hex(zeroblob(35000)), '00', 'ab')"), 0) << S.Error();
  std::string cursor = C.OpenQuery("select k, lv, lb from l", kUpdatable);
  Window window(FLib, 3);
  ASSERT_EQ(At(cursor, 1, window), 0);
  HostArea area(FLib, 3);
  area.Skip().VariableName("v").Named("lv").VariableName("v").Named("lb");
  ASSERT_EQ(C.Update(cursor, area.Get()), 0) << S.Error();
  // The same variable becomes text in lv and a blob in lb, as the column types demand. The last
  // two characters show that the end arrived and not just the length.
  EXPECT_EQ(C.Query("select length(lv), typeof(lv), substr(lv, 69999), length(lb), typeof(lb)"
                    " from l"),
            (Rows{{"70000", "text", "ab", "70000", "blob"}}));

  HostArea in(FLib, 3);
  in.Int(2).VariableName("v").Null(2);
  ASSERT_EQ(C.PutInto(cursor, in.Get(), window.Get()), 0) << S.Error();
  EXPECT_EQ(window.Row()[1].size(), 99u) << "the echo is cut to its variable";
  EXPECT_EQ(C.Query("select length(lv), lb is null from l where k = 2"), (Rows{{"70000", "1"}}));
  HostArea unknown(FLib, 3);
  unknown.Skip().VariableName("nosuch").Named("lv").Skip();
  EXPECT_EQ(C.Update(cursor, unknown.Get()), dblib::kVariableNotFound);
}

struct Kind {
  const char* name;
  unsigned flags;
  // Handed to the open call; the flags include kIsolation where it is not 0.
  int isolation;
};

class EveryKindTest : public PositionedTest, public ::testing::WithParamInterface<Kind> {};

// Takes each kind of cursor through an update, a key change, an insert and a delete in one
// transaction, then compares the whole table. All three rows satisfy b >= 1, so position 2 is key
// 2.
TEST_P(EveryKindTest, UpdatesInsertsAndDeletesThroughTheCursor) {
  const Kind& kind = GetParam();
  ASSERT_EQ(S.SetOption("ansi_update_constraints", "OFF"), 0);
  int16_t n = C.Prepare("select k, a, b from p where b >= ? order by k");
  HostArea bind(FLib, 1);
  bind.Int(1);
  ASSERT_EQ(C.Declare("kind", n, kind.flags), 0);
  ASSERT_EQ(C.Open("kind", n, bind.Get(), static_cast<unsigned>(kind.isolation), kind.flags), 0)
      << S.Error();
  Window window(FLib, 3);
  ASSERT_EQ(At("kind", 2, window), 0);
  ASSERT_EQ(UpdateText("kind", 3, 1, "changed"), 0) << S.Error();
  ASSERT_EQ(Again("kind", window), 0);
  EXPECT_EQ(window.Row(), (std::vector<std::string>{"2", "changed", "2"}));

  // A new key moves the row's identity with it.
  HostArea key(FLib, 3);
  // Renumbers the row from 2 to 20. The next update is sent without a fetch in between, so the
  // cursor has to find the row under its new key by itself.
  key.Int(20).Named("k").Skip(2);
  ASSERT_EQ(C.Update("kind", key.Get()), 0) << S.Error();
  ASSERT_EQ(UpdateText("kind", 3, 1, "again"), 0) << S.Error();
  ASSERT_EQ(Again("kind", window), 0);
  EXPECT_EQ(window.Row(), (std::vector<std::string>{"20", "again", "2"}));

  HostArea in(FLib, 3);
  // The key is left to autoincrement, which continues after the 20 set above and gives 21.
  in.Null(2).Text("new").Int(5);
  ASSERT_EQ(C.PutInto("kind", in.Get(), window.Get()), 0) << S.Error();
  EXPECT_EQ(window.Row(), (std::vector<std::string>{"21", "new", "5"}));
  ASSERT_EQ(At("kind", 1, window), 0);
  ASSERT_EQ(C.Delete("kind"), 0) << S.Error();
  FLib.Commit(S.Ca());
  EXPECT_EQ(Table(), (Rows{{"3", "three", "3", "NULL"},
                           {"20", "again", "2", "memo2"},
                           {"21", "new", "5", "NULL"}}));
}

INSTANTIATE_TEST_SUITE_P(Kinds, EveryKindTest,
                         ::testing::Values(Kind{"keyset", kUpdatable, 0},
                                           Kind{"insensitive", kUpdatable | kInsensitive, 0},
                                           Kind{"noscroll", kUpdatable | kNoScroll, 0},
                                           Kind{"fixed", kUpdatable | kFixed, 0},
                                           Kind{"unique", kUpdatable | kUnique, 0},
                                           Kind{"isolation2", kUpdatable | kIsolation, 2},
                                           Kind{"insensitive3",
                                                kUpdatable | kInsensitive | kIsolation, 3}),
                         [](const auto& info) { return std::string(info.param.name); });

// A value for one column of table w in one host form: t text, d double, i int, u type 620.
struct WriteCase {
  const char* column;
  char form;
  const char* value;
  int32_t code;
  const char* stored; // the value read back as text when the write succeeds
};

// Appends one entry in the form the case asks for and leaves it unnamed, so the caller decides
// whether to name it for an update. Letters other than d, i and u are treated as text.
void PutValue(HostArea& area, const WriteCase& c) {
  switch (c.form) {
  case 'd':
    area.Double(std::stod(c.value));
    break;
  case 'i':
    area.Int(std::stoi(c.value));
    break;
  case 'u': {
    // Goes through an unsigned 64-bit number because the largest cases, up to 2^64 - 1, exceed the
    // signed range.
    uint64_t n = std::stoull(c.value);
    area.Raw(620, 8, &n, 8);
    break;
  }
  default:
    area.Text(c.value);
  }
}

// What one write did: its code, its message, and the column's value in the table afterwards.
struct Outcome {
  int32_t code;
  std::string message;
  Rows stored;
  // Compares code, message and stored rows together, so a positioned write must fail with the very
  // message of the plain one.
  bool operator==(const Outcome&) const = default;
};

// Lets GoogleTest print a readable outcome on a mismatch. It shows the first column of each row,
// which is the one that `stored` selects.
std::ostream& operator<<(std::ostream& out, const Outcome& o) {
  out << o.code << " '" << o.message << "' [";
  for (const auto& row : o.stored)
    out << row[0] << ";";
  return out << "]";
}

// Writes each value four ways, by plain update and insert and by their positioned forms, and
// demands the same outcome. The plain result is first held against the table of cases, then serves
// as the measure for both cursor kinds.
TEST_F(PositionedTest, PositionedWritesKeepTheRulesOfPlainInsertsAndUpdates) {
  Run({"create table w(k int primary key, d numeric(12,2), u unsigned bigint, c char(4),"
       " nc nchar(3), dt date, i int)"});
  // numeric(12,2) leaves ten digits before the point: 9999999999.994 rounds down and fits, while
  // 9999999999.999 would round to an eleventh digit and is refused. Halves round away from zero,
  // so -0.125 becomes -0.13. nchar counts characters and not bytes, so two letters of two bytes
  // each are padded with one blank to three.
  const WriteCase kCases[] = {
      {"d", 'd', "1.239", 0, "1.24"},
      {"d", 't', "-0.125", 0, "-0.13"},
      {"d", 'i', "7", 0, "7.00"},
      {"d", 'd', "9999999999.994", 0, "9999999999.99"},
      {"d", 'd', "9999999999.999", dblib::kValueOutOfRange, ""},
      {"d", 't', "12345678901", dblib::kValueOutOfRange, ""},
      {"d", 't', "abc", dblib::kWrongType, ""},
      {"u", 'u', "18446744073709551615", 0, "18446744073709551615"},
      {"u", 'u', "9223372036854775808", 0, "9223372036854775808"},
      {"u", 'u', "9223372036854775807", 0, "9223372036854775807"},
      {"u", 't', "12345678901234567890", 0, "12345678901234567890"},
      {"u", 'd', "9223372036854775808", 0, "9223372036854775808"},
      {"u", 't', "18446744073709551616", dblib::kWrongType, ""},
      {"u", 'i', "-1", dblib::kWrongType, ""},
      {"c", 't', "ab", 0, "ab  "},
      {"c", 't', "abcde", dblib::kValueTooLong, ""},
      {"nc", 't', "\xc3\xa4\xc3\xb6", 0, "\xc3\xa4\xc3\xb6 "},
      {"nc", 't', "\xc3\xa4\xc3\xb6\xc3\xbc\xc3\x9f", dblib::kValueTooLong, ""},
      {"dt", 't', "2024-02-29", 0, "2024-02-29"},
      {"dt", 't', "2023-02-29", dblib::kWrongType, ""},
      {"i", 't', "12x", dblib::kWrongType, ""},
      {"i", 'u', "18446744073709551615", dblib::kValueOutOfRange, ""},
  };
  auto stored = [&](const std::string& column, int k) {
    return C.Query("select " + column + " from w where k = " + std::to_string(k));
  };
  auto reset = [&] { Run({"delete from w", "insert into w(k) values(1)"}); };
  for (const WriteCase& c : kCases) {
    SCOPED_TRACE(std::string(c.column) + " <- " + c.form + " " + c.value);
    std::string column = c.column;
    // A refused update leaves the NULL that reset stored in row 1, and a refused insert leaves no
    // row 2 at all.
    Rows updated = c.code ? Rows{{"NULL"}} : Rows{{c.stored}};
    Rows inserted = c.code ? Rows{} : Rows{{c.stored}};

    reset();
    HostArea value(FLib, 1);
    PutValue(value, c);
    int16_t update = C.Prepare("update w set " + column + " = ? where k = 1");
    ASSERT_NE(update, 0) << S.Error();
    // Members in braces are evaluated from left to right: the statement runs, then its message is
    // taken, then the table is read. In another order the query could replace the message.
    Outcome plainUpdate{C.Execute(update, value.Get(), nullptr), S.Error(), stored(column, 1)};
    int16_t insert = C.Prepare("insert into w(k, " + column + ") values(2, ?)");
    ASSERT_NE(insert, 0) << S.Error();
    Outcome plainInsert{C.Execute(insert, value.Get(), nullptr), S.Error(), stored(column, 2)};
    // The message is compared with itself, so this line tests the code and the stored value; the
    // text is checked below.
    EXPECT_EQ(plainUpdate, (Outcome{c.code, plainUpdate.message, updated}));
    EXPECT_EQ(plainInsert, (Outcome{c.code, plainInsert.message, inserted}));
    // A host value that no value of the column's type can be is refused as it is read, by
    // its number; the rest by the column's constraints, which name it.
    if (c.code != 0 && c.form != 'u') {
      EXPECT_NE(plainUpdate.message.find("\"" + column + "\""), std::string::npos)
          << "the message names the column: " << plainUpdate.message;
    }
    C.Drop(update);
    C.Drop(insert);

    for (unsigned flags : {kUpdatable, kUpdatable | kInsensitive}) {
      SCOPED_TRACE(flags & kInsensitive ? "insensitive" : "keyset");
      // The plain writes have already filled row 1 and perhaps row 2, so both are cleared before
      // the cursor is opened.
      reset();
      std::string cursor = C.OpenQuery("select k, " + column + " from w order by k", flags);
      Window window(FLib, 2);
      ASSERT_EQ(At(cursor, 1, window), 0) << S.Error();
      HostArea area(FLib, 2);
      area.Skip();
      PutValue(area, c);
      area.Named(column);
      Outcome positionedUpdate{C.Update(cursor, area.Get()), S.Error(), stored(column, 1)};
      EXPECT_EQ(positionedUpdate, plainUpdate);
      ASSERT_EQ(Again(cursor, window), 0) << S.Error();
      EXPECT_EQ(window.Row()[1], updated[0][0]) << "the row as fetched after the update";

      HostArea in(FLib, 2);
      // Key 2 is free after the reset, and the query orders by k, so the inserted row follows row
      // 1.
      in.Int(2);
      PutValue(in, c);
      Window echo(FLib, 2);
      Outcome positionedInsert{C.PutInto(cursor, in.Get(), echo.Get()), S.Error(),
                               stored(column, 2)};
      EXPECT_EQ(positionedInsert, plainInsert);
      if (c.code == 0) {
        EXPECT_EQ(echo.Row()[1], c.stored) << "the stored row written back";
        ASSERT_EQ(Again(cursor, window), 0) << S.Error();
        EXPECT_EQ(window.Row()[1], c.stored) << "the inserted row as the cursor holds it";
      }
      C.Close(cursor);
    }
  }
}

// Runs the three positioned statements through older library files, each with its own session,
// client and areas made by that same library.
TEST_F(PositionedTest, BuildsBelowVersion7TakeTheModuleRecord) {
  for (const char* file : {"dblib6.dll", "dbl30t.dll"}) {
    Library lib(file);
    Session s(lib);
    ASSERT_EQ(s.Connect(ConnectString()), 0);
    Client c(lib, s);
    std::string cursor = c.OpenQuery("select k, a from p order by k", kUpdatable);
    Window window(lib, 2);
    ASSERT_EQ(c.FetchArray(cursor, 1, 1, window.Get(), 1), 0) << file;
    HostArea area(lib, 2);
    // Both file names have ten characters and so just fit varchar(10).
    area.Skip().Text(file).Named("a");
    EXPECT_EQ(c.Update(cursor, area.Get()), 0) << file << ": " << s.Error();
    HostArea in(lib, 2);
    in.Null(2).Text("put");
    EXPECT_EQ(c.PutInto(cursor, in.Get(), window.Get()), 0) << file << ": " << s.Error();
    // The cursor stands on the row it has just inserted, so the delete removes that one. This is
    // why the table still counts three rows after the loop.
    EXPECT_EQ(c.Delete(cursor), 0) << file << ": " << s.Error();
    // The fixture's session reads the result, and it sees another session's work once that is
    // committed.
    lib.Commit(s.Ca());
    EXPECT_EQ(C.Query("select a from p where k = 1"), (Rows{{file}}));
  }
  EXPECT_EQ(C.Query("select count(*) from p"), (Rows{{"3"}}));
}

} // namespace
} // namespace dblibtest
