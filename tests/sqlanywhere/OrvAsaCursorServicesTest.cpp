// The cursor's immediate execution, plan, resume and table name.
#include "AsaCursorSupport.h"
#include "dblib/engine/Status.h"

using namespace vcl;
using namespace orv;
using namespace asatest;

namespace {

// Table t holds the numbers 1 to 3 and table u two named rows. The tests use a second connection
// where they must tell committed changes from open ones.
class CursorServices : public AsaCursorTest {
protected:
  void SetUp() override {
    AsaCursorTest::SetUp();
    MakeNumbers(3);
    Run({"create table u(n int primary key, name varchar(10))",
         "insert into u values(1, 'one'), (2, 'two')"});
  }
  // Exceptions are switched on so that a failed query ends the test with its error instead of a
  // read from a cursor without a row.
  Integer Count(TTestSession* session, const String& sql) {
    Owned<TTestSQL> cursor = NewCursor(session);
    cursor->SetWantExceptions(true);
    cursor->OpenRead(sql, {});
    return cursor->GetFieldValue(0).AsInteger();
  }
};

TEST_F(CursorServices, ExecuteImmediateCountsTheRowsAndCommits) {
  Owned<TTestSQL> cursor = NewCursor(FSession.get());
  // The rows become 11, 12 and 13. The other connection counts three values above 10 only if the
  // update was committed.
  EXPECT_TRUE(cursor->ExecuteImmediate(u"update t set n = n + 10"));
  EXPECT_EQ(cursor->RowsProcessed(), 3);
  EXPECT_EQ(FSession->LastStatement(), u"update t set n = n + 10");
  Owned<TTestSession> other = Connect(u"dblib17.dll");
  EXPECT_EQ(Count(other.get(), u"select count(*) from t where n > 10"), 3) << "auto-committed";

  // Inside a transaction nothing is committed.
  FSession->StartTransaction();
  EXPECT_TRUE(cursor->ExecuteImmediate(u"delete from t where n = 11"));
  EXPECT_EQ(Count(other.get(), u"select count(*) from t"), 3);
  FSession->Rollback();

  // After the update and the rollback 12 is in the table already, so the insert is refused. With
  // exceptions off this is a false result and a negative error code.
  EXPECT_FALSE(cursor->ExecuteImmediate(u"insert into t values(12)"));
  EXPECT_LT(FSession->LastErrorCode(), 0);
  cursor->SetWantExceptions(true);
  EXPECT_THROW(cursor->ExecuteImmediate(u"insert into nowhere values(1)"), EAsaException);
}

TEST_F(CursorServices, ExecuteImmediateReportsAFailedCommit) {
  Run({"create table parent(id int primary key)",
       "create table child(p int references parent(id) deferrable initially deferred)"});
  Owned<TTestSQL> cursor = NewCursor(FSession.get());
  // The statement itself succeeds; the commit finds the missing parent.
  EXPECT_FALSE(cursor->ExecuteImmediate(u"insert into child values(9)"));
  EXPECT_EQ(FSession->LastErrorCode(), dblib::kForeignKey);
  // The count comes from the same session, which would see its own pending row, so 0 means that
  // the row was undone and not just left uncommitted.
  EXPECT_EQ(Count(FSession.get(), u"select count(*) from child"), 0) << "rolled back";
  cursor->SetWantExceptions(true);
  try {
    cursor->ExecuteImmediate(u"insert into child values(9)");
    ADD_FAILURE() << "no exception";
  } catch (const EAsaException& e) {
    EXPECT_EQ(e.ErrorCode(), dblib::kForeignKey);
  }
}

TEST_F(CursorServices, ExplainGivesThePlanOfTheOpenCursor) {
  Owned<TTestSQL> cursor = NewCursor(FSession.get());
  // The setting makes no difference to a usage error: it is thrown both times, with code 0 as no
  // server error is behind it.
  for (bool wantExceptions : {false, true}) {
    cursor->SetWantExceptions(wantExceptions);
    try {
      cursor->Explain();
      ADD_FAILURE() << "no exception";
    } catch (const EAsaException& e) {
      EXPECT_EQ(e.Message(), u"The cursor is not opened");
      EXPECT_EQ(e.ErrorCode(), 0);
    }
  }
  ASSERT_TRUE(cursor->Open(u"select name from u where n = 2", {}, true));
  String plan = cursor->Explain();
  // Searching backwards from position 0 can match only at the start, so this tests that the plan
  // begins with the text. Its search of u fits the condition on the primary key.
  EXPECT_EQ(plan.rfind(u"SEARCH u", 0), 0u) << Utf8(plan);
  EXPECT_LE(plan.size(), 300u);
}

TEST_F(CursorServices, TheTableNameOfSingleTablesAndJoins) {
  Owned<TTestSQL> cursor = NewCursor(FSession.get());
  EXPECT_TRUE(cursor->TableName().empty()) << "closed, nothing prepared";
  ASSERT_TRUE(cursor->Open(u"select * from DBA.u", {}, true));
  EXPECT_EQ(cursor->TableName(), u"u") << "from the library";
  cursor->Close();
  // The cursor keeps its statement after Close, so the name can still be taken from there, again
  // without the owner.
  EXPECT_EQ(cursor->TableName(), u"u") << "closed: from the statement's text";
  // A join has no one base table: the first table of the FROM clause, without its owner.
  ASSERT_TRUE(cursor->Open(u"select * from DBA.t, u where t.n = u.n", {}, true));
  EXPECT_EQ(cursor->TableName(), u"t");

  Owned<TTestSession> old = Connect(u"dbl40t.dll");
  Owned<TTestSQL> oldCursor = NewCursor(old.get());
  // The alias u1 must not be taken for the table when the name comes from the text.
  ASSERT_TRUE(oldCursor->Open(u"select n from u u1", {}, true));
  EXPECT_EQ(oldCursor->TableName(), u"u") << "up to version 4 from the text";
}

TEST_F(CursorServices, ResumeNeedsAnOpenCursorAndEndsWithoutFurtherResults) {
  Owned<TTestSQL> cursor = NewCursor(FSession.get());
  EXPECT_THROW(cursor->Resume(), EAsaException);
  EXPECT_FALSE(cursor->Resumable()) << "the entry points are not bound yet";
  // The flag alone is not enough. Resumable also needs the entry points of the library, which
  // InternalNeedLibrary binds.
  cursor->SetResumable(true);
  EXPECT_FALSE(cursor->Resumable());
  cursor->InternalNeedLibrary();
  EXPECT_TRUE(cursor->Resumable());
  cursor->SetResumable(false);
  ASSERT_TRUE(cursor->Open(u"select n from t order by n", {}, true));
  EXPECT_FALSE(cursor->StillInProc());
  // On an open cursor a lack of further results is a false result with an error code, and not the
  // exception that an unopened cursor gives.
  EXPECT_FALSE(cursor->Resume());
  EXPECT_FALSE(cursor->StillInProc());
  EXPECT_NE(FSession->LastErrorCode(), 0);

  Owned<TTestSession> five = Connect(u"dbl50t.dll");
  Owned<TTestSQL> fiveCursor = NewCursor(five.get());
  fiveCursor->SetResumable(true);
  fiveCursor->InternalNeedLibrary();
  EXPECT_FALSE(fiveCursor->Resumable()) << "version 5 and below never resume";
}

// Walks through three result sets of different shapes, so each Resume must describe its columns
// again before it can fetch.
TEST_F(CursorServices, ResumeMovesOnToEachResultSetOfAProcedure) {
  Run({"create procedure report(in top int)\n"
       "begin\n"
       "  select 'numbers' as title, top as upto;\n"
       "  select n, n * n as square from t where n <= top order by n;\n"
       "  select name from u order by n;\n"
       "end"});
  Owned<TTestSQL> cursor = NewCursor(FSession.get());
  cursor->SetWantExceptions(true);
  ASSERT_TRUE(cursor->Open(u"call report(2)", {}, true));
  EXPECT_TRUE(cursor->Resumable());
  EXPECT_TRUE(cursor->StillInProc());
  // After Open the first row has to be asked for, whereas Resume fetches the first row of its
  // result set itself.
  ASSERT_TRUE(cursor->Next());
  EXPECT_EQ(cursor->GetFieldValue(u"title").AsString(), u"numbers");
  EXPECT_EQ(cursor->GetFieldValue(u"upto").AsInteger(), 2);

  ASSERT_TRUE(cursor->Resume());
  EXPECT_TRUE(cursor->StillInProc());
  // With a limit of 2 the second set has the rows 1, 1 and 2, 4. Resume has already fetched the
  // first, so only 2 is left to collect.
  EXPECT_EQ(cursor->RowCount(), 2);
  EXPECT_EQ(cursor->FieldDefs()->Count(), 2) << "described anew";
  EXPECT_EQ(cursor->GetFieldValue(u"square").AsInteger(), 1) << "its first row is fetched";
  std::vector<int> rest = Rest(cursor.get());
  EXPECT_EQ(rest, (std::vector<int>{2}));

  ASSERT_TRUE(cursor->Resume());
  EXPECT_EQ(cursor->GetFieldValue(u"name").AsString(), u"one");
  EXPECT_TRUE(cursor->Next());
  EXPECT_EQ(cursor->GetFieldValue(u"name").AsString(), u"two");

  // The end of the procedure is not raised even with exceptions on. It gives false, sets the code
  // and leaves the row count at 0.
  EXPECT_FALSE(cursor->Resume()) << "no further result set";
  EXPECT_EQ(FSession->LastErrorCode(), 105);
  EXPECT_FALSE(cursor->StillInProc());
  EXPECT_EQ(cursor->RowCount(), 0);
}

} // namespace
