// The fetch window: scrolling in every direction and to every position over windows of
// several sizes, against a model of where the cursor stands.
#include "AsaCursorSupport.h"

#include "platform/rtl/Convert.h"

#include <random>

using namespace vcl;
using namespace orv;
using namespace asatest;

namespace {

class Fetching : public AsaCursorTest {};

enum class Step { First, Last, Next, Prev, Curr, MoveToFirst, MoveToLast, MoveTo };

// Where a cursor over rows 1 .. count stands: -1 before the first row, count after the last.
struct Model {
  int Count;
  int Pos = -1;

  // Whether the step leaves a current row.
  bool Apply(Step step, int target) {
    switch (step) {
    case Step::First:
      Pos = Count > 0 ? 0 : -1;
      return Count > 0;
    case Step::Last:
      Pos = Count > 0 ? Count - 1 : Count;
      return Count > 0;
    case Step::Next:
      Pos = std::min(Pos + 1, Count);
      return Pos < Count;
    case Step::Prev:
      Pos = std::max(Pos - 1, -1);
      return Pos >= 0;
    case Step::Curr:
      return Pos >= 0 && Pos < Count;
    case Step::MoveToFirst:
      Pos = -1;
      return false;
    case Step::MoveToLast:
      Pos = Count;
      return false;
    case Step::MoveTo:
      Pos = target < 0 ? -1 : std::min(target, Count);
      return false;
    }
    return false;
  }
};

bool Perform(TAsaSQL* cursor, Step step, int target) {
  switch (step) {
  case Step::First:
    return cursor->First();
  case Step::Last:
    return cursor->Last();
  case Step::Next:
    return cursor->Next();
  case Step::Prev:
    return cursor->Prev();
  case Step::Curr:
    return cursor->Curr();
  case Step::MoveToFirst:
    cursor->MoveToFirst();
    return false;
  case Step::MoveToLast:
    cursor->MoveToLast();
    return false;
  case Step::MoveTo:
    cursor->MoveTo(target);
    return false;
  }
  return false;
}

std::string Trail(const std::vector<std::string>& steps) {
  std::string text;
  for (size_t i = steps.size() > 8 ? steps.size() - 8 : 0; i < steps.size(); ++i)
    text += " " + steps[i];
  return text;
}

const char* Name(Step step) {
  static const char* const names[] = {"First", "Last",        "Next",       "Prev",
                                      "Curr",  "MoveToFirst", "MoveToLast", "MoveTo"};
  return names[static_cast<int>(step)];
}

// How a walk begins: opened and read (the first row current), or only opened (before it).
enum class Start { OpenRead, OpenWrite, OpenReadOnly, OpenUpdatable };

// Random walks over every window size and row count, read-only and updatable, from a first
// fetch or straight from the open, through a library whose engine stands on the last row of a
// short fetch and one whose engine (major version 6) stands after it.
TEST_F(Fetching, EveryStepLandsWhereTheModelSays) {
  for (const char16_t* library : {u"dblib17.dll", u"dblib6.dll"}) {
    auto session = Connect(library);
    for (const int count : {0, 1, 3, 10, 20}) {
      Run(session.get(), {"create table w(n int primary key)"});
      for (int i = 1; i <= count; ++i)
        Run(session.get(), {"insert into w values (" + std::to_string(i) + ")"});
      for (const Integer window : {1, 3, 7, 25})
        for (const Start start :
             {Start::OpenRead, Start::OpenWrite, Start::OpenReadOnly, Start::OpenUpdatable}) {
          auto cursor = NewCursor(session.get());
          cursor->SetMaxFetchCount(window);
          const String sql = u"select n from w order by n";
          const bool readOnly = start == Start::OpenRead || start == Start::OpenReadOnly;
          const bool fetched = start == Start::OpenRead || start == Start::OpenWrite;
          if (fetched)
            EXPECT_EQ(readOnly ? cursor->OpenRead(sql, {}) : cursor->OpenWrite(sql, {}), count > 0);
          else
            EXPECT_TRUE(cursor->Open(sql, {}, readOnly));
          ASSERT_TRUE(cursor->Opened()) << Utf8(cursor->LastError());
          ASSERT_EQ(cursor->RowCount(), count);
          Model model{count, fetched && count > 0 ? 0 : -1};
          std::mt19937 random(
              static_cast<unsigned>(count * 131 + window * 7 + static_cast<int>(start)));
          std::vector<std::string> trail;
          for (int round = 0; round < 150; ++round) {
            const auto step = static_cast<Step>(random() % 8);
            const int target = static_cast<int>(random() % (count + 3)) - 1;
            trail.push_back(std::string(Name(step)) +
                            (step == Step::MoveTo ? "(" + std::to_string(target) + ")" : ""));
            const bool expected = model.Apply(step, target);
            const bool result = Perform(cursor.get(), step, target);
            SCOPED_TRACE(Utf8(library) + " rows " + std::to_string(count) + " window " +
                         std::to_string(window) + (readOnly ? " read-only" : " updatable") +
                         (fetched ? "" : " unfetched") + " at step " + std::to_string(round) +
                         " after " + Trail(trail));
            ASSERT_EQ(result, expected);
            // Without rows, before the first and after the last are one place.
            if (count == 0 && (cursor->RowPos() == -1 || cursor->RowPos() == 0))
              model.Pos = cursor->RowPos();
            ASSERT_EQ(cursor->RowPos(), model.Pos);
            if (expected)
              ASSERT_EQ(cursor->GetFieldValue(0).AsInteger(), model.Pos + 1);
            else
              ASSERT_TRUE(cursor->IsFieldNull(0));
            ASSERT_LE(cursor->FetchCount(), window);
          }
          EXPECT_EQ(session->LastErrorCode() < 0, false) << Utf8(session->LastError());
        }
      Run(session.get(), {"drop table w"});
    }
  }
}

TEST_F(Fetching, ASmallResultShrinksTheWindowAndNextStaysPastTheEnd) {
  MakeNumbers(3);
  auto cursor = NewCursor(FSession.get());
  ASSERT_TRUE(cursor->OpenRead(u"select n from t order by n", {}));
  EXPECT_EQ(cursor->FetchCount(), 3);
  EXPECT_EQ(cursor->FetchedRows(), 3);
  EXPECT_TRUE(cursor->Next());
  EXPECT_TRUE(cursor->Next());
  EXPECT_EQ(cursor->FetchPos(), 2) << "both served from the window";
  EXPECT_FALSE(cursor->Next());
  EXPECT_TRUE(cursor->Eof());
  EXPECT_EQ(cursor->RowPos(), 3);
  EXPECT_FALSE(cursor->Next());
  EXPECT_EQ(cursor->RowPos(), 3);
  EXPECT_TRUE(cursor->Prev());
  EXPECT_EQ(cursor->GetFieldValue(0).AsInteger(), 3);
}

// Straight after the open the cursor stands before the first row, whatever the window.
TEST_F(Fetching, ScrollingStraightAfterTheOpen) {
  MakeNumbers(10);
  const String sql = u"select n from t order by n";
  auto cursor = NewCursor(FSession.get());
  ASSERT_TRUE(cursor->Open(sql, {}, true));
  ASSERT_TRUE(cursor->Last());
  EXPECT_EQ(cursor->GetFieldValue(0).AsInteger(), 10);
  EXPECT_EQ(cursor->RowPos(), 9);
  EXPECT_FALSE(cursor->Bof());
  EXPECT_FALSE(cursor->Eof());
  ASSERT_TRUE(cursor->Prev());
  EXPECT_EQ(cursor->GetFieldValue(0).AsInteger(), 9);

  ASSERT_TRUE(cursor->Open(sql, {}, true));
  EXPECT_FALSE(cursor->Prev());
  EXPECT_TRUE(cursor->Bof());
  EXPECT_EQ(cursor->RowPos(), -1);
  ASSERT_TRUE(cursor->Next());
  EXPECT_EQ(cursor->GetFieldValue(0).AsInteger(), 1);
  EXPECT_EQ(cursor->RowPos(), 0);
  ASSERT_TRUE(cursor->MoveTo(5));
  ASSERT_TRUE(cursor->Curr());
  EXPECT_EQ(cursor->GetFieldValue(0).AsInteger(), 6);
  EXPECT_EQ(cursor->RowPos(), 5);

  // Over an empty result the moves leave the cursor at both ends at once.
  Run({"delete from t"});
  ASSERT_TRUE(cursor->Open(sql, {}, true));
  ASSERT_TRUE(cursor->MoveToLast());
  EXPECT_FALSE(cursor->Next());
  EXPECT_EQ(cursor->RowPos(), 0);
  ASSERT_TRUE(cursor->Open(sql, {}, true));
  ASSERT_TRUE(cursor->MoveToFirst());
  EXPECT_FALSE(cursor->Prev());
  EXPECT_EQ(cursor->RowPos(), -1);
  EXPECT_TRUE(cursor->Bof());
  EXPECT_TRUE(cursor->Eof());
}

// An engine of major version 6 stands after the last row of a short fetch, also when the
// window then shrinks to one row.
TEST_F(Fetching, CurrFindsTheRowAfterAShortFetchOnAVersion6Engine) {
  auto session = Connect(u"dblib6.dll");
  Run(session.get(), {"create table c(n int)", "insert into c values (1)"});
  auto cursor = NewCursor(session.get());
  cursor->SetMaxFetchCount(3);
  ASSERT_TRUE(cursor->OpenRead(u"select n from c", {}));
  ASSERT_EQ(cursor->FetchCount(), 1);
  ASSERT_TRUE(cursor->Curr());
  EXPECT_EQ(cursor->GetFieldValue(0).AsInteger(), 1);
  EXPECT_EQ(cursor->RowPos(), 0);
}

// A value that no 32-bit integer holds fails the fetch that delivers its row (row 27).
class FailingFetch : public Fetching {
protected:
  void SetUp() override {
    Fetching::SetUp();
    Run({"create table f(n int primary key, v bigint)"});
    std::string values;
    for (int i = 1; i <= 30; ++i)
      values += (i > 1 ? "," : "") + ("(" + std::to_string(i) + "," +
                                      (i == 27 ? "1099511627776" : std::to_string(i)) + ")");
    Run({"insert into f values " + values});
  }
  // A cursor on the first window (rows 1 .. 25) that raises for database errors.
  Owned<TTestSQL> OnTheFirstWindow() {
    auto cursor = NewCursor(FSession.get());
    cursor->SetWantExceptions(true);
    EXPECT_TRUE(cursor->OpenRead(u"select cast(v as int) from f order by n", {}));
    EXPECT_EQ(cursor->FetchedRows(), 25);
    return cursor;
  }
};

TEST_F(FailingFetch, LeavesAnEmptyWindow) {
  using TStep = bool (TAsaSQL::*)();
  struct Case {
    const char* what;
    std::function<void(TAsaSQL*)> before; // brings the cursor where the failing step starts
    TStep failing;
  };
  const Case cases[] = {
      {"Last", [](TAsaSQL*) {}, &TAsaSQL::Last},
      {"Next at the window's end",
       [](TAsaSQL* cursor) {
         for (int i = 0; i < 24; ++i)
           cursor->Next();
       },
       &TAsaSQL::Next},
      {"Prev on a window of rows 29 and 30",
       [](TAsaSQL* cursor) {
         cursor->MoveTo(27);
         cursor->Next();
       },
       &TAsaSQL::Prev},
  };
  for (const Case& c : cases)
    for (const TStep after : {&TAsaSQL::Next, &TAsaSQL::Prev}) {
      SCOPED_TRACE(std::string(c.what) + (after == &TAsaSQL::Next ? ", then Next" : ", then Prev"));
      auto cursor = OnTheFirstWindow();
      c.before(cursor.get());
      EXPECT_THROW((cursor.get()->*c.failing)(), EAsaException);
      EXPECT_EQ(cursor->FetchedRows(), 0);
      EXPECT_EQ(cursor->FetchPos(), 0);
      // The next step fetches; a row it reports is a row of the result.
      bool moved = false;
      try {
        moved = (cursor.get()->*after)();
      } catch (const EAsaException&) {
      }
      if (moved) {
        EXPECT_FALSE(cursor->IsFieldNull(0));
      }
    }
}

// A fetch that fails after writing part of a row over the window row the old image still lies
// in leaves that image as it was fetched.
TEST_F(FailingFetch, LeavesTheOldRowAsItWasFetched) {
  auto cursor = NewCursor(FSession.get());
  cursor->SetWantExceptions(true);
  cursor->SetMaxFetchCount(1);
  ASSERT_TRUE(cursor->OpenRead(u"select n, cast(v as int) from f order by n", {}));
  for (int n = 1; n < 26; ++n)
    ASSERT_TRUE(cursor->Next());
  EXPECT_THROW(cursor->Next(), EAsaException);
  EXPECT_EQ(cursor->GetOldValue(0).AsInteger(), 26);
  EXPECT_EQ(cursor->GetFieldValue(0).AsInteger(), 26);
  EXPECT_FALSE(cursor->IsDirty());
}

TEST_F(Fetching, AnEmptyResultStandsBeforeTheFirstRow) {
  MakeNumbers(0);
  auto cursor = NewCursor(FSession.get());
  ASSERT_FALSE(cursor->OpenRead(u"select n from t", {}));
  EXPECT_TRUE(cursor->Opened());
  EXPECT_TRUE(cursor->Bof());
  EXPECT_TRUE(cursor->Eof());
  EXPECT_EQ(cursor->RowPos(), -1);
  EXPECT_EQ(cursor->FetchCount(), 1);
  EXPECT_FALSE(cursor->Prev());
  EXPECT_TRUE(cursor->IsFieldNull(0));
}

TEST_F(Fetching, CurrFetchesTheCurrentRowAgainAndFitsTheWindowToTheRowsLeft) {
  MakeNumbers(30);
  auto cursor = NewCursor(FSession.get());
  ASSERT_TRUE(cursor->OpenRead(u"select n from t order by n", {}));
  for (int i = 0; i < 26; ++i)
    ASSERT_TRUE(cursor->Next());
  ASSERT_EQ(cursor->GetFieldValue(0).AsInteger(), 27);
  Run({"update t set n = n + 100 where n = 27"});
  ASSERT_TRUE(cursor->Curr());
  EXPECT_EQ(cursor->FetchCount(), 4);
  EXPECT_EQ(cursor->RowPos(), 26);
  EXPECT_TRUE(cursor->Next());
  EXPECT_EQ(cursor->GetFieldValue(0).AsInteger(), 28);
}

TEST_F(Fetching, ACursorThatIsNotOpenRefusesToMove) {
  auto cursor = NewCursor(FSession.get());
  for (auto step :
       {&TAsaSQL::First, &TAsaSQL::Last, &TAsaSQL::Next, &TAsaSQL::Prev, &TAsaSQL::Curr}) {
    try {
      (cursor.get()->*step)();
      ADD_FAILURE() << "no exception";
    } catch (const EAsaException& e) {
      EXPECT_EQ(e.ErrorCode(), 0);
      EXPECT_EQ(e.Message(), u"The cursor is not opened");
      EXPECT_EQ(FSession->LastError(), u"The cursor is not opened");
    }
  }
}

TEST_F(Fetching, TrimBlanksCutsTrailingBlanksOfShortTextOnly) {
  Run({"create table s(c char(8), v varchar(10), m long varchar)",
       "insert into s values ('ab', 'x \t', 'memo  ')"});
  for (const bool trim : {false, true}) {
    FSession->SetTrimBlanks(trim);
    auto cursor = NewCursor(FSession.get());
    cursor->SetBlobSize(100);
    ASSERT_TRUE(cursor->OpenRead(u"select c, v, m from s", {}));
    EXPECT_EQ(cursor->GetFieldValue(0).AsString(), trim ? u"ab" : u"ab      ");
    EXPECT_EQ(cursor->GetFieldValue(1).AsString(), trim ? u"x" : u"x \t");
    EXPECT_EQ(cursor->GetFieldValue(2).AsString(), u"memo  ");
  }
}

// The window keeps the bytes of the rows it held before: a null column reads as zero and empty
// text wherever it stands, as the first row of a fresh window, stepped to within one, or
// fetched again backwards, and its image matches the old one.
TEST_F(Fetching, NullColumnsReadAsZeroOverRowsThatHadValues) {
  Run({"create table z(n int, i int, d double, s varchar(30))",
       "insert into z with recursive r(k) as (select 1 union all select k + 1 from r where k < 12) "
       "select k, case when k % 3 = 0 then null else k end, "
       "case when k % 3 = 0 then null else k * 0.5 end, "
       "case when k % 3 = 0 then null else 'a value of row ' || k end from r"});
  auto cursor = NewCursor(FSession.get());
  cursor->SetMaxFetchCount(4);
  auto check = [&](int n) {
    SCOPED_TRACE(n);
    ASSERT_EQ(cursor->GetFieldValue(0).AsInteger(), n);
    const bool null = n % 3 == 0;
    EXPECT_EQ(cursor->IsFieldNull(1), null);
    EXPECT_EQ(cursor->GetFieldValue(1).AsInteger(), null ? 0 : n);
    EXPECT_EQ(cursor->GetFieldValue(2).AsDouble(), null ? 0 : n * 0.5);
    EXPECT_EQ(cursor->GetFieldValue(3).AsString(),
              null ? String() : u"a value of row " + IntToStr(n));
    EXPECT_FALSE(cursor->IsDirty());
  };
  ASSERT_TRUE(cursor->OpenRead(u"select n, i, d, s from z order by n", {}));
  for (int n = 1; n <= 12; ++n, cursor->Next())
    check(n);
  EXPECT_TRUE(cursor->Eof());
  EXPECT_EQ(cursor->GetFieldValue(1).AsInteger(), 0);
  for (int n = 12; n >= 1; --n) {
    ASSERT_TRUE(cursor->Prev());
    check(n);
  }
}

} // namespace
