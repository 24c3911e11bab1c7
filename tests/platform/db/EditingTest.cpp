// Edit, insert, append, post, cancel, delete and refresh: their order of events and virtual
// operations, and what the error handlers can make of a failing step.
#include "tests/platform/db/DbTestSupport.h"

using namespace vcl;
using namespace dbtest;
using Trace = std::vector<std::string>;

namespace {

// An open dataset of five numbered rows whose events go into its trace, which starts empty.
Owned<TMemDataSet> TracedDataSet() {
  auto dataSet = NumberedDataSet(5);
  TraceEvents(dataSet.get());
  dataSet->Open();
  // Opening runs with the handlers already set, so the clear has to come after it. Tests that move
  // the cursor first clear the trace once more.
  dataSet->Trace().clear();
  return dataSet;
}

Integer Id(TDataSet* dataSet) {
  return dataSet->FieldByName(u"ID")->AsInteger();
}

// Reads column 0 straight from the stored rows, not through the fields, so it shows the order in
// storage and leaves the active record where it is.
std::vector<Integer> StoredIds(TMemDataSet* dataSet) {
  std::vector<Integer> ids;
  for (Integer row = 0; row < dataSet->RowCount(); ++row)
    ids.push_back(ReadValue<Integer>(dataSet->StoredBytes(row, 0).data()));
  return ids;
}

} // namespace

TEST(EditingTest, EditAndPost) {
  auto dataSet = TracedDataSet();
  dataSet->Next();
  dataSet->Trace().clear();
  dataSet->Edit();
  EXPECT_EQ(dataSet->State(), dsEdit);
  dataSet->FieldByName(u"NAME")->SetAsString(u"second");
  EXPECT_TRUE(dataSet->Modified());
  dataSet->Post();
  EXPECT_EQ(dataSet->State(), dsBrowse);
  EXPECT_EQ(dataSet->Trace(), (Trace{"BeforeEdit", "InternalEdit", "AfterEdit", "BeforePost",
                                     "InternalPost", "AfterPost"}));
  EXPECT_EQ(dataSet->FieldByName(u"NAME")->AsString(), u"second");
  EXPECT_EQ(dataSet->RecNo(), 2);
  // RecNo counts from 1 and stored rows from 0, so record 2 is row 1. Column 1 is NAME, held as
  // zero-terminated single-byte text.
  EXPECT_EQ(Utf8(AnsiToString(reinterpret_cast<const char*>(dataSet->StoredBytes(1, 1).data()))),
            "second");
}

TEST(EditingTest, CancelGivesTheStoredValuesBack) {
  auto dataSet = TracedDataSet();
  dataSet->Edit();
  dataSet->FieldByName(u"NAME")->SetAsString(u"changed");
  dataSet->Cancel();
  // Cancelling an edit stays on the same record, so no scroll events appear here, unlike the
  // cancelled insert further down.
  EXPECT_EQ(dataSet->Trace(), (Trace{"BeforeEdit", "InternalEdit", "AfterEdit", "BeforeCancel",
                                     "InternalCancel", "AfterCancel"}));
  EXPECT_EQ(dataSet->FieldByName(u"NAME")->AsString(), u"row 1");
  EXPECT_FALSE(dataSet->Modified());
}

TEST(EditingTest, InsertPutsTheNewRecordBeforeTheActiveOne) {
  auto dataSet = TracedDataSet();
  dataSet->MoveBy(2);
  dataSet->Trace().clear();
  TBookmarkFlag flag = bfCurrent;
  dataSet->SetOnNewRecord([&](TDataSet* ds) {
    // This handler takes the place of the one from TraceEvents. Without its own note the expected
    // trace below would lack OnNewRecord.
    dataSet->Note("OnNewRecord");
    flag = dataSet->ActiveFlag();
    ds->FieldByName(u"NAME")->SetAsString(u"default");
  });
  dataSet->Insert();
  EXPECT_EQ(flag, bfInserted);
  EXPECT_EQ(dataSet->State(), dsInsert);
  EXPECT_TRUE(dataSet->FieldByName(u"ID")->IsNull());
  EXPECT_EQ(dataSet->FieldByName(u"NAME")->AsString(), u"default");
  EXPECT_FALSE(dataSet->Modified()) << "what OnNewRecord sets is no modification";
  dataSet->FieldByName(u"ID")->SetAsInteger(99);
  dataSet->Post();
  EXPECT_EQ(dataSet->Trace(),
            (Trace{"BeforeInsert", "BeforeScroll", "InternalInsert", "OnNewRecord", "AfterInsert",
                   "AfterScroll", "BeforePost", "InternalPost", "AfterPost"}));
  // MoveBy(2) goes from ID 1 to ID 3, and the new record lands in front of it: 1, 2, 99, 3. That
  // is why Next then shows 3.
  EXPECT_EQ(StoredIds(dataSet.get()), (std::vector<Integer>{1, 2, 99, 3, 4, 5}));
  EXPECT_EQ(Id(dataSet.get()), 99);
  dataSet->Next();
  EXPECT_EQ(Id(dataSet.get()), 3);
}

TEST(EditingTest, AppendPositionsAtTheEnd) {
  auto dataSet = TracedDataSet();
  TBookmarkFlag flag = bfCurrent;
  dataSet->SetOnNewRecord([&](TDataSet*) { flag = dataSet->ActiveFlag(); });
  dataSet->Append();
  // Insert marks the new record bfInserted and Append marks it bfEOF. The flag starts as
  // bfCurrent, so a handler that did not run would fail the check.
  EXPECT_EQ(flag, bfEOF);
  EXPECT_TRUE(dataSet->Eof());
  dataSet->FieldByName(u"ID")->SetAsInteger(6);
  dataSet->Post();
  EXPECT_EQ(StoredIds(dataSet.get()), (std::vector<Integer>{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(Id(dataSet.get()), 6);
  dataSet->Prior();
  EXPECT_EQ(Id(dataSet.get()), 5);
}

TEST(EditingTest, CancellingAnInsertReturnsToTheRecordThatWasActive) {
  auto dataSet = TracedDataSet();
  dataSet->MoveBy(3);
  dataSet->Insert();
  dataSet->FieldByName(u"ID")->SetAsInteger(50);
  dataSet->Trace().clear();
  dataSet->Cancel();
  // Leaving the new record for the one with ID 4 counts as a move, hence the scroll events around
  // InternalCancel.
  EXPECT_EQ(dataSet->Trace(), (Trace{"BeforeCancel", "BeforeScroll", "InternalCancel",
                                     "AfterCancel", "AfterScroll"}));
  EXPECT_EQ(Id(dataSet.get()), 4);
  EXPECT_EQ(dataSet->RowCount(), 5);
  // Append first goes to the end, so cancelling it leaves ID 5 active and not ID 4, where it was
  // called.
  dataSet->Append();
  dataSet->Cancel();
  EXPECT_EQ(Id(dataSet.get()), 5);
}

TEST(EditingTest, DeleteShowsTheNextRecordAndAtTheEndThePrevious) {
  auto dataSet = TracedDataSet();
  dataSet->Next();
  dataSet->Trace().clear();
  dataSet->Delete();
  EXPECT_EQ(dataSet->Trace(), (Trace{"BeforeDelete", "BeforeScroll", "InternalDelete",
                                     "AfterDelete", "AfterScroll"}));
  // With ID 2 gone from 1 to 5, the next record, 3, becomes active. Deleting the last record, 5,
  // has no next one to show and falls back to 4.
  EXPECT_EQ(Id(dataSet.get()), 3);
  dataSet->Last();
  dataSet->Delete();
  EXPECT_EQ(Id(dataSet.get()), 4);
  EXPECT_EQ(StoredIds(dataSet.get()), (std::vector<Integer>{1, 3, 4}));
  EXPECT_EQ(dataSet->RecordCount(), 3);
}

TEST(EditingTest, RefreshReadsTheRecordsAgain) {
  auto dataSet = TracedDataSet();
  dataSet->MoveBy(2);
  dataSet->Trace().clear();
  dataSet->Refresh();
  // A refresh keeps the position on ID 3 and raises no scroll events.
  EXPECT_EQ(dataSet->Trace(), (Trace{"BeforeRefresh", "InternalRefresh", "AfterRefresh"}));
  EXPECT_EQ(Id(dataSet.get()), 3);
}

TEST(EditingTest, InsertRecordAndAppendRecordStoreThroughInternalAddRecord) {
  auto dataSet = TracedDataSet();
  dataSet->Next();
  dataSet->Trace().clear();
  // InsertRecord fills the fields in column order and posts by itself, so the state is dsBrowse
  // again on return. The trace has InternalAddRecord where a plain Post has InternalPost.
  dataSet->InsertRecord({10, u"ten"});
  EXPECT_EQ(dataSet->State(), dsBrowse);
  dataSet->AppendRecord({Variant(), u"no id"});
  EXPECT_EQ(dataSet->Trace(),
            (Trace{"BeforeInsert", "BeforeScroll", "InternalInsert", "OnNewRecord", "AfterInsert",
                   "AfterScroll", "BeforePost", "InternalAddRecord(insert)", "AfterPost",
                   "BeforeInsert", "BeforeScroll", "InternalInsert", "OnNewRecord", "AfterInsert",
                   "AfterScroll", "BeforePost", "InternalAddRecord(append)", "AfterPost"}));
  EXPECT_EQ(dataSet->RowCount(), 7);
  // ID 2 in row 1 was active, so the inserted record takes row 1. The appended one becomes row 6,
  // the last of 5 + 2 rows.
  EXPECT_EQ(ReadValue<Integer>(dataSet->StoredBytes(1, 0).data()), 10);
  EXPECT_TRUE(dataSet->StoredIsNull(6, 0)) << "Empty leaves the field alone";
  EXPECT_EQ(dataSet->FieldByName(u"NAME")->AsString(), u"no id");

  EXPECT_THROW(dataSet->AppendRecord({u"not a number"}), EDatabaseError);
  EXPECT_EQ(dataSet->State(), dsBrowse) << "a value that fails cancels the new record";
  EXPECT_EQ(dataSet->RowCount(), 7);
}

TEST(EditingTest, CheckBrowseModePostsAModifiedRecordAndCancelsAnUnmodifiedOne) {
  auto dataSet = TracedDataSet();
  dataSet->Edit();
  // Nothing was assigned since Edit, so the pending edit is cancelled. After the assignment of 100
  // below, Next has to post instead.
  dataSet->CheckBrowseMode();
  EXPECT_EQ(dataSet->Trace().back(), "AfterCancel");
  dataSet->Edit();
  dataSet->FieldByName(u"ID")->SetAsInteger(100);
  dataSet->Next();
  EXPECT_EQ(ReadValue<Integer>(dataSet->StoredBytes(0, 0).data()), 100)
      << "moving posts the pending edit";
  EXPECT_EQ(Id(dataSet.get()), 2);
}

TEST(EditingTest, EditOfAnEmptyDataSetInsertsAndAReadOnlyDataSetRefuses) {
  auto empty = NumberedDataSet(0);
  empty->Open();
  // With no record to edit, Edit starts a new one. The Cancel that follows returns to browsing,
  // where Post is refused.
  empty->Edit();
  EXPECT_EQ(empty->State(), dsInsert);
  empty->Cancel();
  EXPECT_EQ(DatabaseErrorOf([&] { empty->Post(); }), "Dataset not in edit or insert mode");

  auto readOnly = NumberedDataSet(2);
  readOnly->ReadOnlyData = true;
  readOnly->Open();
  for (auto step : {&TDataSet::Edit, &TDataSet::Insert, &TDataSet::Append, &TDataSet::Delete})
    EXPECT_EQ(DatabaseErrorOf([&] { (readOnly.get()->*step)(); }),
              "Cannot modify a read-only dataset");
  // No step above got the dataset into an editing state, so the field write is refused for the
  // state and not for being read-only.
  EXPECT_EQ(DatabaseErrorOf([&] { readOnly->FieldByName(u"ID")->SetAsInteger(1); }),
            "Dataset not in edit or insert mode");
}

// The edit, post and delete steps, each failing once with a database error.
struct FailingStep {
  // Name under which the operation reaches StepHook and the trace. Both comparisons are by this
  // text, so it must match exactly.
  const char* step;
  // Brings the dataset into the state that run needs, before the failing hook is installed.
  void (*prepare)(TDataSet*);
  void (*run)(TDataSet*);
  // Setter of the error event that belongs to this step, kept as a member pointer so one test body
  // serves all three.
  void (TDataSet::*setHandler)(TDataSetErrorEvent);
};

// Only posting needs preparation, since Post is refused outside an edit or insert. Edit and Delete
// start from browsing.
const FailingStep kFailingSteps[] = {
    {"InternalEdit", [](TDataSet*) {}, [](TDataSet* ds) { ds->Edit(); }, &TDataSet::SetOnEditError},
    {"InternalPost", [](TDataSet* ds) { ds->Edit(); }, [](TDataSet* ds) { ds->Post(); },
     &TDataSet::SetOnPostError},
    {"InternalDelete", [](TDataSet*) {}, [](TDataSet* ds) { ds->Delete(); },
     &TDataSet::SetOnDeleteError},
};

TEST(EditingErrorTest, RetryRunsTheStepAgain) {
  for (const FailingStep& s : kFailingSteps) {
    SCOPED_TRACE(s.step);
    auto dataSet = NumberedDataSet(3);
    dataSet->Open();
    s.prepare(dataSet.get());
    Integer failures = 1;
    dataSet->StepHook = [&](const std::string& step) {
      // The name is tested first, so other steps do not use up the failure. The first matching
      // call sees 1 and raises, the second sees 0 and passes.
      if (step == s.step && failures-- > 0)
        DatabaseError(u"locked");
    };
    std::string seen;
    (dataSet.get()->*s.setHandler)([&](TDataSet*, EDatabaseError& e, TDataAction& action) {
      seen = Utf8(e.Message());
      // The answer goes back through the reference, and daRetry makes the dataset run the same
      // step again.
      action = daRetry;
    });
    dataSet->Trace().clear();
    s.run(dataSet.get());
    EXPECT_EQ(seen, "locked");
    // One entry comes from the failed attempt and one from the retry. The trace was cleared after
    // prepare, so nothing else is counted.
    EXPECT_EQ(std::count(dataSet->Trace().begin(), dataSet->Trace().end(), s.step), 2);
  }
}

TEST(EditingErrorTest, AbortEndsSilentlyAndFailRaises) {
  for (const FailingStep& s : kFailingSteps) {
    SCOPED_TRACE(s.step);
    for (TDataAction answer : {daAbort, daFail}) {
      auto dataSet = NumberedDataSet(3);
      dataSet->Open();
      s.prepare(dataSet.get());
      // This is dsEdit for the post step and dsBrowse for the other two. A failed post therefore
      // leaves the edit pending.
      TDataSetState before = dataSet->State();
      dataSet->StepHook = [&](const std::string& step) {
        // There is no failure counter here: the step fails whenever it runs, and the handler's
        // answer alone ends the operation.
        if (step == s.step)
          DatabaseError(u"locked");
      };
      (dataSet.get()->*s.setHandler)(
          [&](TDataSet*, EDatabaseError&, TDataAction& action) { action = answer; });
      if (answer == daAbort)
        EXPECT_THROW(s.run(dataSet.get()), EAbort);
      else
        EXPECT_EQ(DatabaseErrorOf([&] { s.run(dataSet.get()); }), "locked");
      // Both answers leave state and rows alike and differ just in the exception: EAbort for
      // daAbort, the original database error for daFail.
      EXPECT_EQ(dataSet->State(), before) << "the operation did not happen";
      EXPECT_EQ(dataSet->RowCount(), 3);
    }
  }
}

TEST(EditingErrorTest, OnlyDatabaseErrorsReachTheHandler) {
  auto dataSet = NumberedDataSet(3);
  dataSet->Open();
  bool called = false;
  dataSet->SetOnEditError([&](TDataSet*, EDatabaseError&, TDataAction&) { called = true; });
  dataSet->StepHook = [](const std::string& step) {
    // EConvertError is not an EDatabaseError, so it passes to the caller without asking
    // OnEditError.
    if (step == "InternalEdit")
      throw EConvertError(u"other");
  };
  EXPECT_THROW(dataSet->Edit(), EConvertError);
  EXPECT_FALSE(called);
  EXPECT_EQ(dataSet->State(), dsBrowse);
}

TEST(EditingErrorTest, RequiredFieldsMustHaveAValueBeforeTheyArePosted) {
  auto dataSet = NumberedDataSet(3);
  dataSet->Open();
  dataSet->FieldByName(u"ID")->SetRequired(true);
  dataSet->Append();
  EXPECT_EQ(DatabaseErrorOf([&] { dataSet->Post(); }), "Field 'ID' must have a value");
  // The refused post keeps the new record open, so the missing ID can be filled in and Post called
  // again.
  EXPECT_EQ(dataSet->State(), dsInsert);
  dataSet->FieldByName(u"ID")->SetAsInteger(4);
  dataSet->Post();
  EXPECT_EQ(dataSet->RowCount(), 4);
}
