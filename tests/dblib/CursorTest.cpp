// Cursors: the three kinds, the position rules, row counts, long values in pieces, plans,
// isolation at open, and commit and rollback leaving cursors open.
#include "Cursors.h"

namespace dblibtest {
namespace {

constexpr unsigned kReadOnly = 0x2, kNoScroll = 0x4, kIsolation = 0x40, kInsensitive = 0x400,
                   kUpdatable = 0x1000;

class CursorTest : public CursorFixture {
protected:
  void SetUp() override {
    CursorFixture::SetUp();
    Run({"create table r(k int primary key, v varchar(10))",
         "insert into r values(1, 'r1'), (2, 'r2'), (3, 'r3'), (4, 'r4'), (5, 'r5')"});
  }
  // The keys the last fetch delivered into a window of two columns.
  std::vector<int> Keys(HostArea& window) {
    std::vector<int> keys;
    for (int r = 0; r < C.Errd2(); ++r)
      keys.push_back(window.ValueAt<int32_t>(2 * r));
    return keys;
  }
  void BindWindow(HostArea& window, int rows) {
    for (int r = 0; r < rows; ++r) {
      window.Bind(2 * r, 496, 4);
      window.Bind(2 * r + 1, 461, 11);
    }
    window.Get()->sqld = static_cast<int16_t>(2 * rows);
  }
};

struct Kind {
  const char* name;
  unsigned flags;
  bool rowCounts;
};

class CursorKindTest : public CursorTest, public ::testing::WithParamInterface<Kind> {};

TEST_P(CursorKindTest, PositionRules) {
  const Kind& kind = GetParam();
  if (!kind.rowCounts) {
    ASSERT_EQ(S.SetOption("row_counts", "OFF"), 0);
  }
  int16_t n = C.Prepare("select k, v from r order by k");
  ASSERT_EQ(C.Declare("pos", n, kind.flags), 0);
  ASSERT_EQ(C.Open("pos", n, nullptr, 0, kind.flags), 0) << S.Error();
  EXPECT_EQ(C.Errd2(), kind.rowCounts ? 5 : 0) << "the row count is exact while row_counts is on";
  HostArea window(FLib, 50);
  BindWindow(window, 25);

  struct Step {
    bool array; // dbpp_fetch_array, else dbpp_fetch without data
    unsigned op;
    int32_t offset;
    unsigned count;
    int32_t code, errd2;
    std::vector<int> keys;
  };
  const Step kSteps[] = {
      {true, 1, 1, 1, 0, 1, {1}},
      {true, 2, 1, 1, 0, 1, {2}},
      {true, 1, -1, 1, 0, 1, {5}},
      {true, 2, 1, 1, 100, 1, {}},
      {true, 2, -1, 1, 0, 1, {5}},
      {true, 2, 0, 1, 0, 1, {5}},
      {true, 1, 0, 1, 100, -1, {}},
      {true, 2, 1, 1, 0, 1, {1}},
      {true, 1, 4, 3, 0, 2, {4, 5}},
      {true, 2, 0, 1, 0, 1, {5}},
      {true, 1, 6, 1, 100, 1, {}},
      {true, 2, -10, 1, 100, -1, {}},
      {false, 1, 1, 1, 0, 0, {}},
      {false, 2, -1, 1, 100, -1, {}},
      {true, 2, 1, 25, 0, 5, {1, 2, 3, 4, 5}},
      {true, 2, -3, 2, 0, 2, {2, 3}},
      {true, 1, -2, 25, 0, 2, {4, 5}},
      {false, 2, 0, 1, 0, 0, {}},
      {false, 2, 0, 8, 0, 0, {}},
  };
  int step = 0;
  for (const auto& s : kSteps) {
    ++step;
    int32_t code = s.array ? C.FetchArray("pos", s.op, s.offset, window.Get(), s.count)
                           : C.Fetch("pos", s.op, s.offset, s.count == 8 ? 8 : 0);
    EXPECT_EQ(code, s.code) << "step " << step << ": " << S.Error();
    if (s.code == 100) {
      EXPECT_EQ(C.Errd2(), s.errd2) << "step " << step << ": the direction of the run-off";
      continue;
    }
    if (!s.array)
      continue;
    EXPECT_EQ(Keys(window), s.keys) << "step " << step;
  }
  EXPECT_EQ(window.TextAt(1), "r4");

  // Commit and rollback leave the cursor open where it stands.
  ASSERT_EQ(C.FetchArray("pos", 1, 1, window.Get(), 1), 0);
  FLib.Commit(S.Ca());
  ASSERT_EQ(C.FetchArray("pos", 2, 1, window.Get(), 1), 0) << S.Error();
  EXPECT_EQ(Keys(window), std::vector<int>{2});
  ASSERT_EQ(S.Exec("insert into r values(6, 'r6')"), 0);
  FLib.Rollback(S.Ca());
  ASSERT_EQ(C.FetchArray("pos", 2, 1, window.Get(), 1), 0) << S.Error();
  EXPECT_EQ(Keys(window), std::vector<int>{3});
  EXPECT_EQ(C.Close("pos"), 0);
  EXPECT_EQ(C.FetchArray("pos", 2, 1, window.Get(), 1), dblib::kCursorNotOpen);
}

// Each row of a window takes its values as its own variables say, also where a row's types
// differ from the first row's; a value that does not convert stops the window on its row.
TEST_P(CursorKindTest, RowsOfAWindowMayTakeOtherTypes) {
  int16_t n = C.Prepare("select k, v from r order by k");
  ASSERT_EQ(C.Declare("mix", n, GetParam().flags), 0);
  ASSERT_EQ(C.Open("mix", n, nullptr, 0, GetParam().flags), 0) << S.Error();
  HostArea window(FLib, 8);
  window.Bind(0, 496, 4);
  window.Bind(1, 461, 11);
  window.Bind(2, 461, 11); // the key as text
  window.Bind(3, 461, 2);  // a text cut short
  window.Bind(4, 481, 8);  // the key as a double
  window.Bind(5, 461, 11);
  window.Bind(6, 496, 4);
  window.Bind(7, 497, 4); // "r4" does not convert
  window.Get()->sqld = 8;
  EXPECT_EQ(C.FetchArray("mix", 1, 1, window.Get(), 4), dblib::kConversionError);
  EXPECT_EQ(C.Errd2(), 3) << "the rows before the one that did not convert";
  EXPECT_EQ(window.ValueAt<int32_t>(0), 1);
  EXPECT_EQ(window.TextAt(1), "r1");
  EXPECT_EQ(window.TextAt(2), "2");
  EXPECT_EQ(window.TextAt(3), "r");
  EXPECT_EQ(window.Indicator(3), 2);
  EXPECT_EQ(window.ValueAt<double>(4), 3.0);
  EXPECT_EQ(window.TextAt(5), "r3");
  EXPECT_EQ(window.ValueAt<int32_t>(6), 4);
  ASSERT_EQ(C.FetchArray("mix", 2, 1, window.Get(), 1), 0) << "the cursor stands on row 4";
  EXPECT_EQ(window.ValueAt<int32_t>(0), 5);

  // The same stop in a window whose rows all take the first row's types.
  n = C.Prepare("select k, case when k = 3 then 'x' else k end from r order by k");
  ASSERT_EQ(C.Declare("same", n, GetParam().flags), 0);
  ASSERT_EQ(C.Open("same", n, nullptr, 0, GetParam().flags), 0) << S.Error();
  for (int i = 0; i < 8; ++i)
    window.Bind(i, 496, 4);
  EXPECT_EQ(C.FetchArray("same", 1, 1, window.Get(), 4), dblib::kConversionError);
  EXPECT_EQ(C.Errd2(), 2);
  EXPECT_EQ(window.ValueAt<int32_t>(3), 2);
  ASSERT_EQ(C.FetchArray("same", 2, 1, window.Get(), 4), 0) << "the cursor stands on row 3";
  EXPECT_EQ(C.Errd2(), 2);
  EXPECT_EQ(window.ValueAt<int32_t>(0), 4);
  EXPECT_EQ(window.ValueAt<int32_t>(3), 5);
}

INSTANTIATE_TEST_SUITE_P(Kinds, CursorKindTest,
                         ::testing::Values(Kind{"stored", kReadOnly, true},
                                           Kind{"keyset", kUpdatable, true},
                                           Kind{"stream", kReadOnly | kNoScroll, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CursorTest, KeysetRowsAreReadAgainAtEveryFetch) {
  Session other(FLib);
  ASSERT_EQ(other.Connect(ConnectString()), 0);
  int16_t n = C.Prepare("select k, v from r where k > 0 order by k");
  for (auto [name, flags] : {std::pair{"keyset", kUpdatable}, std::pair{"stored", kReadOnly},
                             std::pair{"insensitive", kUpdatable | kInsensitive}}) {
    ASSERT_EQ(C.Declare(name, n, flags), 0);
    ASSERT_EQ(C.Open(name, n, nullptr, 0, flags), 0);
    EXPECT_EQ(C.Errd2(), 5);
  }
  std::string join =
      C.OpenQuery("select r.k, x.v from r, r x where r.k = x.k order by 1", kUpdatable);
  ASSERT_EQ(other.Exec("update r set v = 'new' where k = 2"), 0);
  ASSERT_EQ(other.Exec("delete from r where k = 3"), 0);
  FLib.Commit(other.Ca());

  HostArea window(FLib, 50);
  BindWindow(window, 25);
  ASSERT_EQ(C.FetchArray("keyset", 1, 2, window.Get(), 1), 0);
  EXPECT_EQ(window.TextAt(1), "new") << "the row's current values";
  ASSERT_EQ(C.FetchArray("keyset", 1, 1, window.Get(), 25), 0);
  EXPECT_EQ(Keys(window), (std::vector<int>{1, 2, 4, 5})) << "a deleted row is skipped";
  EXPECT_EQ(C.Fetch("keyset", 1, 3), 0);
  EXPECT_EQ(C.FetchArray("keyset", 2, 0, window.Get(), 1), 100)
      << "a fetch of a deleted row alone finds nothing";
  EXPECT_EQ(C.Fetch("keyset", 2, 0, 8), 100) << "nor can it be locked";

  for (const char* fixed : {"stored", "insensitive", join.c_str()}) {
    ASSERT_EQ(C.FetchArray(fixed, 1, 1, window.Get(), 25), 0) << fixed;
    EXPECT_EQ(Keys(window), (std::vector<int>{1, 2, 3, 4, 5})) << fixed;
    EXPECT_EQ(window.TextAt(3), "r2") << fixed << " keeps the values of the open";
  }
}

TEST_F(CursorTest, APreparedQueryOpensAfterDefinitionsAndAgain) {
  ASSERT_EQ(S.SetOption("row_counts", "OFF"), 0);
  const std::string query = "select k, v from r where k > 3 order by k";
  int16_t n = C.Prepare(query);
  int16_t dropped = C.Prepare(query);
  ASSERT_EQ(C.Declare("again", n, kReadOnly | kNoScroll), 0);
  ASSERT_EQ(C.Declare("gone", dropped, kReadOnly | kNoScroll), 0);
  HostArea window(FLib, 6);
  BindWindow(window, 3);
  auto rows = [&] {
    EXPECT_EQ(C.Open("again", n, nullptr, 0, kReadOnly | kNoScroll), 0) << S.Error();
    EXPECT_EQ(C.FetchArray("again", 2, 1, window.Get(), 3), 0) << S.Error();
    std::vector<int> keys = Keys(window);
    EXPECT_EQ(C.FetchArray("again", 2, 1, window.Get(), 3), 100);
    EXPECT_EQ(C.Close("again"), 0);
    return keys;
  };
  Run({"insert into r values(6, 'r6')", "alter table r add column w int"});
  EXPECT_EQ(rows(), (std::vector<int>{4, 5, 6})) << "the first open after a definition";
  EXPECT_EQ(rows(), (std::vector<int>{4, 5, 6})) << "a second open of the statement";

  Run({"drop table r"});
  C.Prepare(query);
  const int32_t missing = C.Code();
  ASSERT_LT(missing, 0);
  EXPECT_EQ(C.Open("gone", dropped, nullptr, 0, kReadOnly | kNoScroll), missing)
      << "an open over a dropped table fails as its prepare would";
}

TEST_F(CursorTest, AStreamGivesUpItsSnapshotBeforeTheConnectionWrites) {
  ASSERT_EQ(S.SetOption("row_counts", "OFF"), 0);
  Run({"create table log(n int)"});
  std::string stream = C.OpenQuery("select k, v from r order by k", kReadOnly | kNoScroll);
  HostArea window(FLib, 4);
  BindWindow(window, 2);
  ASSERT_EQ(C.FetchArray(stream, 2, 1, window.Get(), 2), 0);
  EXPECT_EQ(Keys(window), (std::vector<int>{1, 2}));

  Session other(FLib);
  ASSERT_EQ(other.Connect(ConnectString()), 0);
  ASSERT_EQ(other.Exec("insert into log values(1)"), 0);
  FLib.Commit(other.Ca());
  EXPECT_EQ(S.Exec("insert into log values(2)"), 0)
      << "a write after another connection's commit: " << S.Error();
  FLib.Commit(S.Ca());
  ASSERT_EQ(C.FetchArray(stream, 2, 1, window.Get(), 2), 0);
  EXPECT_EQ(Keys(window), (std::vector<int>{3, 4})) << "the stream goes on where it stood";
}

// Rows of many lengths, some longer than a block of the row store, so that rows start near
// block ends and move to the next block while they are written.
TEST_F(CursorTest, StoredRowsKeepEveryValueAcrossTheirBlocks) {
  Run({"create table s(k int primary key, t long varchar, d double)",
       "insert into s values(1, 'x', 0.5)"});
  for (int i = 0; i < 11; ++i)
    Run({"insert into s select k + (select max(k) from s), 'x', d from s"});
  Run({"update s set t = k || ':' || substr(replace(hex(zeroblob(200)), '00', 'ab'), 1, k % 300),"
       " d = k / 4.0",
       "update s set t = k || replace(hex(zeroblob(45000)), '00', 'cd') where k % 700 = 0"});
  auto expected = [](int k) {
    std::string text = std::to_string(k);
    if (k % 700 == 0) {
      for (int i = 0; i < 45000; ++i)
        text += "cd";
      return text;
    }
    text += ':';
    for (int i = 0; i < k % 300; ++i)
      text += i % 2 ? 'b' : 'a';
    return text;
  };
  std::string cursor = C.OpenQuery("select k, t, d, k from s order by k");
  EXPECT_EQ(C.Errd2(), 2048);
  HostArea window(FLib, 40);
  for (int r = 0; r < 10; ++r) {
    window.Bind(4 * r, 496, 4);
    window.Bind(4 * r + 1, 460, 400);
    window.Bind(4 * r + 2, 480, 8);
    window.Bind(4 * r + 3, 500, 2);
  }
  window.Get()->sqld = 40;
  int next = 1;
  while (C.FetchArray(cursor, 2, 1, window.Get(), 10) == 0) {
    for (int r = 0; r < C.Errd2(); ++r, ++next) {
      ASSERT_EQ(window.ValueAt<int32_t>(4 * r), next);
      std::string text = expected(next);
      EXPECT_EQ(window.TextAt(4 * r + 1), text.substr(0, 399)) << next;
      EXPECT_EQ(window.Indicator(4 * r + 1),
                text.size() < 400 ? 0 : std::min<int>(text.size(), 32767))
          << next;
      EXPECT_EQ(window.ValueAt<double>(4 * r + 2), next / 4.0);
      EXPECT_EQ(window.ValueAt<int16_t>(4 * r + 3), next);
    }
  }
  EXPECT_EQ(next, 2049) << S.Error();
}

TEST_F(CursorTest, LongValuesArriveInPieces) {
  Run({"create table l(k int primary key, lb long binary, lv long varchar)",
       "insert into l values(1, zeroblob(70000), replace(hex(zeroblob(35000)), '00', 'ab'))",
       "insert into l values(2, null, '')"});
  std::string ab;
  for (int i = 0; i < 35000; ++i)
    ab += "ab";
  for (unsigned flags : {kReadOnly, kUpdatable}) {
    std::string cursor = C.OpenQuery("select k, lb, lv from l order by k", flags);
    HostArea row(FLib, 3);
    row.Bind(0, 496, 4);
    row.Bind(1, 461, 104);
    row.Bind(2, 461, 104);
    row.Get()->sqld = 3;
    HostArea piece(FLib, 1);
    piece.Bind(0, 524, 32767);
    piece.Get()->sqld = 1;
    EXPECT_EQ(C.GetData(cursor, 2, 0, piece.Get()), dblib::kNoCurrentRow);
    ASSERT_EQ(C.FetchArray(cursor, 1, 1, row.Get(), 1), 0) << S.Error();
    EXPECT_EQ(row.Indicator(1), 32767) << "a cut long value";
    EXPECT_EQ(row.TextAt(2), ab.substr(0, 103)) << "cut to the variable";

    for (int column : {2, 3}) {
      std::string value;
      int32_t code;
      std::vector<size_t> pieces;
      do {
        code = C.GetData(cursor, static_cast<unsigned>(column), static_cast<int32_t>(value.size()),
                         piece.Get());
        ASSERT_TRUE(code == 0 || code == 101) << S.Error();
        std::string part = piece.TextAt(0);
        pieces.push_back(part.size());
        value += part;
      } while (code == 101);
      EXPECT_EQ(pieces, (std::vector<size_t>{32765, 32765, 4470})) << column;
      EXPECT_EQ(value, column == 2 ? std::string(70000, '\0') : ab);
    }
    EXPECT_EQ(C.GetData(cursor, 2, 80000, piece.Get()), 0) << "past the end: an empty piece";
    EXPECT_EQ(piece.TextAt(0), "");
    EXPECT_EQ(C.GetData(cursor, 1, 0, piece.Get()), 0);
    EXPECT_EQ(piece.TextAt(0), "1") << "a short column reads as its text";
    ASSERT_EQ(C.FetchArray(cursor, 2, 1, row.Get(), 1), 0);
    EXPECT_EQ(C.GetData(cursor, 2, 0, piece.Get()), 0);
    EXPECT_EQ(piece.Indicator(0), -1) << "NULL";
    EXPECT_EQ(C.GetData(cursor, 3, 0, piece.Get()), 0);
    EXPECT_EQ(piece.Indicator(0), 0) << "empty is not NULL";
    EXPECT_EQ(piece.TextAt(0), "");
    EXPECT_EQ(C.GetData(cursor, 4, 0, piece.Get()), dblib::kBadArgument);
    EXPECT_EQ(C.GetData(cursor, 2, 0, nullptr), dblib::kNilArgument);
    C.Close(cursor);
  }
}

TEST_F(CursorTest, PlanIsOneLineWithinItsBuffer) {
  // A subquery's steps stand within its own step.
  const std::pair<const char*, const char*> cases[] = {
      {"select v from r where k = 3", "SEARCH r"},
      {"select k, (select count(*) from r r2 where r2.v < r.v) from r",
       "SCAN r; CORRELATED SCALAR SUBQUERY 1 (SCAN r2"}};
  HostArea plan(FLib, 1);
  plan.Bind(0, 460, 300);
  plan.Get()->sqld = 1;
  for (const auto& [query, start] : cases) {
    std::string cursor = C.OpenQuery(query);
    ASSERT_EQ(C.Explain(cursor, plan.Get()), 0) << S.Error();
    std::string text = plan.TextAt(0);
    EXPECT_EQ(text.rfind(start, 0), 0u) << text;
    EXPECT_LE(text.size(), 299u);
    EXPECT_EQ(text.find('\n'), std::string::npos);
    C.Close(cursor);
    EXPECT_EQ(C.Explain(cursor, plan.Get()), dblib::kCursorNotOpen);
  }
}

TEST_F(CursorTest, IsolationAtOpenKeepsOneSnapshotUntilTheTransactionEnds) {
  int16_t n = C.Prepare("select k from r");
  ASSERT_EQ(C.Declare("iso", n, kReadOnly | kIsolation), 0);
  ASSERT_EQ(C.Open("iso", n, nullptr, 2, kReadOnly | kIsolation), 0);
  Session other(FLib);
  ASSERT_EQ(other.Connect(ConnectString()), 0);
  ASSERT_EQ(other.Exec("insert into r values(6, 'r6')"), 0);
  FLib.Commit(other.Ca());
  EXPECT_EQ(S.Eval("(select count(*) from r)"), "5");
  FLib.Commit(S.Ca());
  EXPECT_EQ(S.Eval("(select count(*) from r)"), "6");
}

TEST_F(CursorTest, OnlyTheVersion6BuildStandsAfterAShortWindow) {
  for (const char* file : {"dblib6.dll", "dblib7.dll"}) {
    Library lib(file);
    Session s(lib);
    ASSERT_EQ(s.Connect(ConnectString()), 0);
    Client c(lib, s);
    std::string cursor = c.OpenQuery("select k, v from r order by k");
    HostArea window(lib, 6);
    BindWindow(window, 3);
    ASSERT_EQ(c.FetchArray(cursor, 1, 4, window.Get(), 3), 0);
    EXPECT_EQ(c.Errd2(), 2);
    EXPECT_EQ(c.FetchArray(cursor, 2, 0, window.Get(), 1), lib.Version() == 6 ? 100 : 0) << file;
  }
}

TEST_F(CursorTest, CursorErrorsChangeNothing) {
  int16_t query = C.Prepare("select k, v from r order by k");
  int16_t update = C.Prepare("update r set v = 'x' where k = 1");
  HostArea window(FLib, 2);
  BindWindow(window, 1);
  EXPECT_EQ(C.Open("nosuch", query, nullptr), dblib::kCursorNotFound);
  EXPECT_EQ(C.FetchArray("nosuch", 1, 1, window.Get(), 1), dblib::kCursorNotFound);
  EXPECT_EQ(C.Close("nosuch"), dblib::kCursorNotFound);
  EXPECT_EQ(C.Declare("c", 99, 0), dblib::kStatementNotFound);
  ASSERT_EQ(C.Declare("c", update, 0), 0);
  EXPECT_EQ(C.Open("c", update, nullptr), dblib::kNotAQuery);
  ASSERT_EQ(C.Declare("c", query, kReadOnly), 0) << "a declaration replaces the old one";
  EXPECT_EQ(C.FetchArray("c", 1, 1, window.Get(), 1), dblib::kCursorNotOpen);
  ASSERT_EQ(C.Open("c", query, nullptr), 0);
  EXPECT_EQ(C.Open("c", query, nullptr), dblib::kCursorAlreadyOpen);
  EXPECT_EQ(C.FetchArray("c", 1, 1, nullptr, 1), dblib::kNilArgument);
  EXPECT_EQ(C.FetchArray("c", 3, 1, window.Get(), 1), dblib::kBadArgument);
  EXPECT_EQ(C.FetchArray("c", 2, 1, window.Get(), 1), 0) << "the errors did not move the cursor";
  EXPECT_EQ(Keys(window), std::vector<int>{1});
  for (const char* name : {"dbpp_resume", "dbpp_close"})
    EXPECT_EQ(C.Call(name, "c"), name == std::string("dbpp_close") ? 0 : dblib::kNoResultSet)
        << "a query has no further result set";
  EXPECT_EQ(C.Close("c"), dblib::kCursorNotOpen);
  EXPECT_EQ(S.Eval("(select v from r where k = 1)"), "r1") << "the update never ran";
  auto update3 = FLib.Get<void (*)(Tsqlca*, char*, Tsqlda*)>("dbpp_update");
  auto delete4 = FLib.Get<void (*)(Tsqlca*, char*, void*, void*)>("dbpp_delete");
  auto put5 = FLib.Get<void (*)(Tsqlca*, char*, Tsqlda*, Tsqlda*)>("dbpp_put_into");
  char name[] = "c";
  update3(S.Ca(), name, window.Get());
  EXPECT_EQ(S.Code(), dblib::kCursorNotOpen);
  delete4(S.Ca(), name, nullptr, nullptr);
  EXPECT_EQ(S.Code(), dblib::kCursorNotOpen);
  put5(S.Ca(), name, window.Get(), window.Get());
  EXPECT_EQ(S.Code(), dblib::kCursorNotOpen);
}

} // namespace
} // namespace dblibtest
