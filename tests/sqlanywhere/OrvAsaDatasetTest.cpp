// The framework dataset over the driver's cursor and the engine: scrolling real rows through
// a grid, bookmarks, the record filter, field values, the blob cache, the activity flags with
// the session held and released, field definitions of a closed dataset, and procedures with
// several result sets.
#include "AsaDatasetSupport.h"

#include "tests/base/OrvBasDSTestTools.h"

#include "platform/db/DB.h"
#include "platform/rtl/Convert.h"
#include "platform/rtl/DateTime.h"

using namespace vcl;
using namespace orv;
using namespace asatest;

namespace {

class AsaDataset : public AsaCursorTest {
protected:
  void SetUp() override {
    AsaCursorTest::SetUp();
    std::string values;
    for (int i = 1; i <= 20; ++i)
      values += (i > 1 ? "," : "") +
                ("(" + std::to_string(i) + ", " +
                 (i == 2 ? std::string("null") : "'row " + std::to_string(i) + "'") + ", 'note " +
                 std::to_string(i) + "', '2024-01-" + (i < 10 ? "0" : "") + std::to_string(i) +
                 "', " + std::to_string(i) + ".5)");
    Run({"create table t(n int primary key, name varchar(20), note long varchar, d date, "
         "f double)",
         "insert into t values " + values});
    ds.reset(TTestDataset::Create());
    ds->SetSession(FSession.get());
    ds->SetSQL("select n, name, note, d, f from t order by n");
  }

  void TearDown() override {
    ds.reset();
    AsaCursorTest::TearDown();
  }

  // The integers of the field in the rows from the current one to the end.
  std::vector<Integer> Rest(const String& field) {
    std::vector<Integer> values;
    for (; !ds->Eof(); ds->Next())
      values.push_back(ds->FieldByName(field)->AsInteger());
    return values;
  }

  Owned<TTestDataset> ds;
};

using basetest::DatabaseErrorOf;
using basetest::TGrid;

TEST_F(AsaDataset, AGridOfFiveScrollsTwentyRows) {
  TGrid grid(ds.get(), 5);
  ds->Open();
  TField* n = ds->FieldByName(u"n");
  EXPECT_EQ(grid.Shown(n), (std::vector<Integer>{1, 2, 3, 4, 5}));
  EXPECT_EQ(ds->RecordCount(), 20);
  ds->MoveBy(9);
  EXPECT_EQ(n->AsInteger(), 10);
  EXPECT_EQ(ds->RecNo(), 10);
  EXPECT_EQ(grid.Shown(n), (std::vector<Integer>{6, 7, 8, 9, 10}));
  ds->Last();
  EXPECT_EQ(grid.Shown(n), (std::vector<Integer>{16, 17, 18, 19, 20}));
  ds->MoveBy(-6);
  EXPECT_EQ(n->AsInteger(), 14);
  EXPECT_EQ(grid.Shown(n), (std::vector<Integer>{14, 15, 16, 17, 18}));
  ds->SetRecNo(3);
  EXPECT_EQ(n->AsInteger(), 3);
  ds->First();
  EXPECT_EQ(Rest(u"n").size(), 20u);
  ds->Prior();
  EXPECT_EQ(n->AsInteger(), 19);

  const TBookmark seventh = (ds->SetRecNo(7), ds->Bookmark());
  const TBookmark twelfth = (ds->SetRecNo(12), ds->Bookmark());
  ds->First();
  ds->GotoBookmark(twelfth);
  EXPECT_EQ(n->AsInteger(), 12);
  EXPECT_EQ(grid.Shown(n), (std::vector<Integer>{10, 11, 12, 13, 14}));
  ds->GotoBookmark(seventh);
  EXPECT_EQ(n->AsInteger(), 7);
  EXPECT_EQ(ds->CompareBookmarks(seventh, twelfth), -1);
  EXPECT_TRUE(ds->BookmarkValid(twelfth));
}

TEST_F(AsaDataset, FieldsReadTheDriversRowImage) {
  ds->Open();
  EXPECT_EQ(ds->FieldByName(u"name")->AsString(), u"row 1");
  EXPECT_EQ(ds->FieldByName(u"d")->AsDateTime(), EncodeDate(2024, 1, 1));
  EXPECT_EQ(ds->FieldByName(u"f")->AsFloat(), 1.5);
  EXPECT_EQ(ds->FieldByName(u"name")->DataType(), ftString);
  EXPECT_EQ(ds->FieldByName(u"name")->Size(), 20);
  EXPECT_EQ(ds->FieldByName(u"note")->DataType(), ftMemo);
  ds->Next();
  TField* name = ds->FieldByName(u"name");
  EXPECT_TRUE(name->IsNull());
  // The old value of a NULL column is NULL, not an empty text.
  EXPECT_TRUE(VarIsNull(name->OldValue()));
  EXPECT_EQ(ds->FieldByName(u"n")->OldValue().AsInteger(), 2);
}

// Texts and numbers are read in the record itself, other kinds through a copy, in browsing,
// editing and of the old row alike.
TEST_F(AsaDataset, FieldsReadInTheRecordGiveWhatACopyGives) {
  ds->SetReadOnly(false);
  ds->Open();
  TField* n = ds->FieldByName(u"n");
  TField* name = ds->FieldByName(u"name");
  TField* f = ds->FieldByName(u"f");
  EXPECT_EQ(n->AsInteger(), 1);
  EXPECT_EQ(f->AsFloat(), 1.5);
  ds->Next();
  EXPECT_TRUE(name->IsNull());
  EXPECT_EQ(name->AsString(), u"");
  ds->Edit();
  name->SetAsString(u"edited");
  f->Clear();
  EXPECT_EQ(name->AsString(), u"edited");
  EXPECT_TRUE(f->IsNull());
  EXPECT_TRUE(VarIsNull(name->OldValue()));
  EXPECT_EQ(f->OldValue().AsDouble(), 2.5);
  ds->Cancel();
  EXPECT_TRUE(name->IsNull());
  EXPECT_EQ(f->AsFloat(), 2.5);
  ds->Close();

  // Opened on other columns, the same field numbers read the new row layout.
  ds->SetSQL("select name as n, n as name, f as d from t where n = 9");
  ds->Open();
  EXPECT_EQ(ds->FieldByName(u"n")->DataType(), ftString);
  EXPECT_EQ(ds->FieldByName(u"n")->AsString(), u"row 9");
  EXPECT_EQ(ds->FieldByName(u"name")->AsInteger(), 9);
  EXPECT_EQ(ds->FieldByName(u"d")->AsFloat(), 9.5);
}

TEST_F(AsaDataset, FilterShowsTheAcceptedRowsOnly) {
  ds->SetOnFilterRecord(
      [](TDataSet* d, bool& accept) { accept = d->FieldByName(u"n")->AsInteger() % 3 == 0; });
  ds->SetFiltered(true);
  ds->Open();
  EXPECT_EQ(Rest(u"n"), (std::vector<Integer>{3, 6, 9, 12, 15, 18}));
  EXPECT_EQ(ds->RecordCount(), -1);
  ds->Last();
  EXPECT_EQ(ds->FieldByName(u"n")->AsInteger(), 18);
  EXPECT_TRUE(ds->FindPrior());
  EXPECT_EQ(ds->FieldByName(u"n")->AsInteger(), 15);
  ds->SetFiltered(false);
  EXPECT_EQ(Rest(u"n").size(), 20u);
}

TEST_F(AsaDataset, BlobCacheServesTheActiveRecordUntilItIsFetchedAgain) {
  TGrid grid(ds.get(), 5);
  for (bool cache : {true, false}) {
    SCOPED_TRACE(cache ? "CacheBlobs on" : "CacheBlobs off");
    ds->SetCacheBlobs(cache);
    ds->Open();
    TField* note = ds->FieldByName(u"note");
    // The library's reads of long values while the memo is read once.
    const auto readsOf = [&](const char16_t* expected) {
      const Integer before = TDatasetSQL::BlobReads;
      EXPECT_EQ(note->AsString(), expected);
      return TDatasetSQL::BlobReads - before;
    };
    ds->MoveBy(2);
    const Integer first = readsOf(u"note 3");
    EXPECT_GT(first, 0);
    EXPECT_EQ(readsOf(u"note 3"), cache ? 0 : first);
    // Another record of the window reads its own value.
    ds->Next();
    EXPECT_EQ(readsOf(u"note 4"), first);
    ds->Prior();
    EXPECT_EQ(readsOf(u"note 3"), cache ? 0 : first);
    // Scrolled out of the window and back, the record was fetched anew.
    ds->Last();
    ds->First();
    ds->MoveBy(2);
    EXPECT_EQ(readsOf(u"note 3"), first);
    ds->Close();
  }
}

TEST_F(AsaDataset, ActivityFlagsHoldTheSessionWithoutKeepConnection) {
  FSession->SetKeepConnection(false);
  EXPECT_FALSE(FSession->Connected());
  auto other = Owned<TTestDataset>(TTestDataset::Create());
  other->SetSession(FSession.get());
  other->SetSQL("select count(*) from t");
  ds->Open();
  EXPECT_TRUE(FSession->Connected());
  other->Prepare();
  ds->Close();
  EXPECT_TRUE(FSession->Connected());
  other->Open();
  other->Close();
  EXPECT_TRUE(other->Prepared());
  other->UnPrepare();
  EXPECT_FALSE(FSession->Connected());

  // A failed prepare lets the session go again.
  ds->SetSQL("select nothing from nowhere");
  try {
    ds->Prepare();
    ADD_FAILURE() << "the prepare succeeded";
  } catch (const EOrvaneDatasetError& e) {
    EXPECT_LT(e.ErrorCode(), 0);
  }
  EXPECT_FALSE(ds->HasFlags());
  EXPECT_FALSE(FSession->Connected());
}

TEST_F(AsaDataset, ClosingTheSessionClosesTheDatasetAndDisconnectsOnce) {
  for (bool keep : {true, false}) {
    SCOPED_TRACE(keep ? "KeepConnection" : "no KeepConnection");
    FSession->SetKeepConnection(keep);
    ds->Open();
    ds->Next();
    Integer before = 0;
    Integer after = 0;
    FSession->SetBeforeDisconnect([&](TObject*) { ++before; });
    FSession->SetAfterDisconnect([&](TObject*) { ++after; });
    FSession->Close();
    EXPECT_EQ(before, 1);
    EXPECT_EQ(after, 1);
    EXPECT_FALSE(ds->Active());
    EXPECT_FALSE(ds->HasFlags());
    FSession->SetBeforeDisconnect(nullptr);
    FSession->SetAfterDisconnect(nullptr);
    // The session connects again for the dataset.
    ds->Open();
    EXPECT_EQ(ds->FieldByName(u"n")->AsInteger(), 1);
    ds->Close();
  }
}

TEST_F(AsaDataset, FieldDefinitionsOfAClosedDatasetDoNotRunTheStatement) {
  Run({"create table log(k int)",
       "create procedure touched() result(k int) begin insert into log values (1); "
       "select k from log; end",
       "create procedure two_sets() begin select 1 as a; select 2 as b, 3 as c; end"});
  ds->FieldDefs()->Update();
  EXPECT_EQ(ds->FieldDefs()->Count(), 5);
  EXPECT_EQ(ds->Cursor()->Opens, 0);

  ds->SetSQL("call touched()");
  ds->FieldDefs()->SetUpdated(false);
  ds->FieldDefs()->Update();
  ASSERT_EQ(ds->FieldDefs()->Count(), 1);
  EXPECT_EQ(ds->FieldDefs()->Items(0)->Name(), u"k");
  EXPECT_EQ(ds->Cursor()->Opens, 0);
  ds->Open();
  ds->Close();
  ds->SetSQL("select count(*) as c from log");
  ds->Open();
  EXPECT_EQ(ds->FieldByName(u"c")->AsInteger(), 1) << "the procedure ran once, when opened";
  ds->Close();

  // A procedure that tells its result sets only when it runs is opened for them.
  ds->SetSQL("call two_sets()");
  ds->FieldDefs()->SetUpdated(false);
  ds->FieldDefs()->Update();
  ASSERT_EQ(ds->FieldDefs()->Count(), 1);
  EXPECT_EQ(ds->FieldDefs()->Items(0)->Name(), u"a");
  EXPECT_FALSE(ds->HasFlags());
  EXPECT_FALSE(ds->Prepared());
}

TEST_F(AsaDataset, ResumeShowsEachResultSetOfAProcedure) {
  Run({"create procedure report(in top int) begin select 'first' as title; "
       "select n, n * n as sq from t where n <= top order by n; select n from t where n > 99; "
       "end"});
  FSession->SetKeepConnection(false);
  ds->SetReadOnly(false);
  ds->SetSQL("call report(:top)");
  ds->ParamByName(u"top")->SetAsInteger(3);
  ds->Open();
  EXPECT_TRUE(ds->StillInProc());
  EXPECT_EQ(ds->FieldByName(u"title")->AsString(), u"first");
  ds->Resume();
  EXPECT_EQ(ds->FieldCount(), 2);
  std::vector<Integer> squares;
  for (; !ds->Eof(); ds->Next())
    squares.push_back(ds->FieldByName(u"sq")->AsInteger());
  EXPECT_EQ(squares, (std::vector<Integer>{1, 4, 9}));
  EXPECT_TRUE(ds->IsResumed());
  EXPECT_FALSE(ds->CanModify());
  ds->Resume();
  EXPECT_TRUE(ds->Active());
  EXPECT_TRUE(ds->IsEmpty());
  ds->Resume();
  EXPECT_FALSE(ds->Active());
  EXPECT_FALSE(ds->HasFlags());
  EXPECT_FALSE(FSession->Connected());
  EXPECT_EQ(DatabaseErrorOf([&] { ds->Resume(); }), u"The Stored Procedure has completed");
}

TEST_F(AsaDataset, AProcedureThatFailsInALaterResultSetReportsIt) {
  Run({"create table gone(x int)",
       "create procedure broken() begin select 1 as a; select x from gone; end",
       "drop table gone"});
  ds->SetSQL("call broken()");
  ds->Open();
  EXPECT_EQ(ds->FieldByName(u"a")->AsInteger(), 1);
  try {
    ds->Resume();
    ADD_FAILURE() << "the resume succeeded";
  } catch (const EOrvaneDatasetError& e) {
    EXPECT_LT(e.ErrorCode(), 0);
    EXPECT_NE(e.ErrorCode(), -105);
  }
  EXPECT_FALSE(ds->Active());
  EXPECT_FALSE(ds->HasFlags());
}

TEST_F(AsaDataset, ParametersReachTheStatementInTheirOrder) {
  Run({"create table big(k bigint)",
       "insert into big values (9007199254740993), (9007199254740992)"});
  ds->SetSQL("select n from t where n > :low and n < :high order by n");
  ds->ParamByName(u"low")->SetAsInteger(15);
  ds->ParamByName(u"high")->SetValue(19);
  ds->Open();
  EXPECT_EQ(Rest(u"n"), (std::vector<Integer>{16, 17, 18}));
  ds->Close();

  // A 64-bit key above 2^53 selects its own row.
  ds->SetSQL("select count(*) as c from big where k = :k");
  TOrvaneParam* key = ds->ParamByName(u"k");
  key->SetDataType(otInt64);
  key->SetValue(Variant(Int64(9007199254740993)));
  ds->Open();
  EXPECT_EQ(ds->FieldByName(u"c")->AsInteger(), 1);
}

TEST_F(AsaDataset, StatementTextAndColumnNames) {
  ds->SetSQL("select n, n, n from t where n = 1;;  \n");
  ds->Open();
  EXPECT_EQ(FSession->LastStatement(), u"select n, n, n from t where n = 1");
  ASSERT_EQ(ds->FieldCount(), 3);
  EXPECT_EQ(ds->Fields()->Fields(1)->FieldName(), u"n_1");
  EXPECT_EQ(ds->Fields()->Fields(2)->FieldName(), u"n_2");
}

} // namespace
