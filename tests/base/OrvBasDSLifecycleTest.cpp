/*
 * Checks which cursor and session calls a dataset makes as it is prepared, opened, resumed, closed
 * and destroyed. The fake cursor and session log their calls, and the tests compare these logs in
 * order. A dataset holds its session through numbered flags: the first flag set takes a reference,
 * and clearing the last one gives it back. With KeepConnection off, the session disconnects when
 * its last reference goes, so many tests switch it off to make a forgotten release visible. The
 * remaining tests cover statement text, parameters, field definitions and property checks.
 */
#include "OrvBasDSTestSupport.h"

#include <gtest/gtest.h>

#include <limits>

using namespace vcl;
using namespace orv;
using basetest::DatabaseErrorOf;
using basetest::DatasetErrorCodeOf;
using basetest::Log;
using basetest::TFakeDataset;
using basetest::UsageErrorOf;

namespace {

class OrvBasDSLifecycle : public basetest::DatasetTest {
protected:
  // The cursor's calls made by the action, the library binding left out.
  Log CallsOf(const std::function<void()>& action) {
    // Clearing the log first keeps the calls of earlier steps out of the result, so an action can
    // be compared on its own.
    Cursor()->Calls.clear();
    action();
    std::erase(Cursor()->Calls, "LoadLibraryProcs");
    return Cursor()->Calls;
  }

  // Lists the flags that are set, in ascending order. In these tests flag 0 goes with an open
  // dataset and flag 1 with an explicit Prepare; an empty list means that the session is not held.
  std::vector<Integer> Flags() const {
    std::vector<Integer> flags;
    for (Integer flag = 0; flag < 8; ++flag)
      if (ds->HasFlag(flag))
        flags.push_back(flag);
    return flags;
  }
};

// Compares an Open that has to prepare for itself with one that finds the statement prepared, and
// checks that each Close undoes only what its Open did.
TEST_F(OrvBasDSLifecycle, OpenPreparesAndOpensCloseReleasesUnlessPrepareHoldsIt) {
  session->SetKeepConnection(false);
  EXPECT_EQ(CallsOf([&] { ds->Open(); }), (Log{"Prepare", "PrepareOpen", "PrepareExecute",
                                               "BindOpen", "Open(read)", "MoveToFirst"}));
  EXPECT_EQ(Flags(), (std::vector<Integer>{0}));
  EXPECT_TRUE(ds->Prepared());
  EXPECT_EQ(session->RefCount(), 1);
  EXPECT_EQ(session->GetDataSet(0), ds.get());
  EXPECT_EQ(CallsOf([&] { ds->Close(); }), (Log{"Close", "UnprepareOpen", "UnprepareExecute"}));
  EXPECT_FALSE(ds->Prepared());
  EXPECT_TRUE(Flags().empty());
  EXPECT_FALSE(session->Connected());

  ds->Prepare();
  EXPECT_TRUE(session->Connected());
  // The three prepare calls are missing because the statement is still prepared. Close then leaves
  // it prepared, as flag 1 remains after flag 0 is cleared.
  EXPECT_EQ(CallsOf([&] { ds->Open(); }), (Log{"BindOpen", "Open(read)", "MoveToFirst"}));
  EXPECT_EQ(Flags(), (std::vector<Integer>{0, 1}));
  EXPECT_EQ(CallsOf([&] { ds->Close(); }), (Log{"Close"}));
  EXPECT_TRUE(ds->Prepared());
  EXPECT_TRUE(session->Connected());
  // The Open inside the action succeeds and only SetPrepare raises, so the dataset is still open
  // and must be closed before the next attempt.
  EXPECT_EQ(DatabaseErrorOf([&] {
              ds->Open();
              ds->SetPrepare(false);
            }),
            u"Cannot perform this operation on an open dataset");
  ds->Close();
  ds->SetPrepare(false);
  EXPECT_FALSE(ds->Prepared());
  EXPECT_FALSE(session->Connected());
}

TEST_F(OrvBasDSLifecycle, TwoDatasetsHoldTheSessionUntilTheLastFlagIsCleared) {
  auto other = Owned<TFakeDataset>(TFakeDataset::Create());
  other->SetSession(session.get());
  // The second dataset has a cursor of its own, which needs columns before it can be prepared.
  other->Cursor()->Columns = Cursor()->Columns;
  other->SetSQL(u"select n from t");
  session->LogEvents();
  session->SetKeepConnection(false);
  ds->Open();
  other->Prepare();
  EXPECT_EQ(session->RefCount(), 2);
  // One of two references goes and the other dataset still needs the connection.
  ds->Close();
  EXPECT_TRUE(session->Connected());
  other->UnPrepare();
  EXPECT_FALSE(session->Connected());
  // Two datasets cause one connect and one disconnect, each with its events around it.
  EXPECT_EQ(session->Calls, (Log{"BeforeConnect", "LoadLibraryProcs", "InitLibrary",
                                 "SetHandle(nil)", "OpenDatabase", "AfterConnect",
                                 "BeforeDisconnect", "CloseDatabase", "AfterDisconnect"}));

  // With KeepConnection on, the session stays connected although nothing refers to it any more.
  session->SetKeepConnection(true);
  ds->Open();
  ds->Close();
  EXPECT_TRUE(session->Connected());
  EXPECT_EQ(session->RefCount(), 0);
}

TEST_F(OrvBasDSLifecycle, TheFirstFlagNeedsASession) {
  ds->SetSession(nullptr);
  EXPECT_EQ(UsageErrorOf([&] { ds->Open(); }), u"The session property is not linked to a session");
  EXPECT_EQ(UsageErrorOf([&] { ds->Prepare(); }),
            u"The session property is not linked to a session");
  // The missing session is noticed before a flag is kept, so a later attempt starts clean.
  EXPECT_TRUE(Flags().empty());
  EXPECT_FALSE(ds->Active());
}

TEST_F(OrvBasDSLifecycle, StatementTextIsCheckedAndTrimmed) {
  // White space at the end goes first, then the run of semicolons before it, and nothing after
  // that. In "select 1; ;" the last semicolon goes, the blank stops the run, and the first
  // semicolon stays.
  const std::pair<String, String> texts[] = {
      {u"select 1;;", u"select 1"},
      {u"select 1; ;", u"select 1; "},
      {u"select 1 \t\r\n", u"select 1"},
      {u"select 1;\n", u"select 1"},
      {u";", u""},
  };
  for (const auto& [text, trimmed] : texts)
    EXPECT_EQ(TFakeDataset::TrimSQL(text), trimmed) << StringToUtf8(text);

  ds->SetSQL(u"select n, name from t;;\n");
  ds->Open();
  // The text sent to the session is the trimmed one.
  EXPECT_EQ(session->LastStatement(), u"select n, name from t");
  ds->Close();

  const String empty = u"No SQL statement available";
  ds->SQL()->Clear();
  EXPECT_EQ(DatabaseErrorOf([&] { ds->Open(); }), empty);
  // A single character is refused just like an empty text.
  ds->SetSQL(u"x");
  EXPECT_EQ(DatabaseErrorOf([&] { ds->Open(); }), empty);
  EXPECT_EQ(DatabaseErrorOf([&] { ds->Prepare(); }), empty);
  EXPECT_TRUE(Flags().empty());
  EXPECT_EQ(session->RefCount(), 0);
}

TEST_F(OrvBasDSLifecycle, AFailedPrepareLetsTheSessionGo) {
  session->SetKeepConnection(false);
  // The fake refuses this statement with code -1.
  ds->SetSQL(u"select fail");
  EXPECT_EQ(DatasetErrorCodeOf([&] { ds->Prepare(); }), -1);
  EXPECT_FALSE(ds->Prepared());
  EXPECT_TRUE(Flags().empty());
  EXPECT_FALSE(session->Connected());

  // Open prepares first and fails the same way; it must give back its own flag and the connection
  // too.
  EXPECT_EQ(DatasetErrorCodeOf([&] { ds->Open(); }), -1);
  EXPECT_FALSE(ds->Active());
  EXPECT_TRUE(Flags().empty());
  EXPECT_FALSE(session->Connected());
}

TEST_F(OrvBasDSLifecycle, AnOpenThatLeavesTheCursorClosedFails) {
  // A positive code counts as a failure here as well as a negative one, because the cursor is not
  // open afterwards.
  Cursor()->OpenError = 200;
  EXPECT_EQ(DatasetErrorCodeOf([&] { ds->Open(); }), 200);
  EXPECT_FALSE(ds->Active());
  EXPECT_TRUE(Flags().empty());
  Cursor()->OpenError = -5;
  EXPECT_EQ(DatasetErrorCodeOf([&] { ds->Open(); }), -5);
}

TEST_F(OrvBasDSLifecycle, ReadOnlyDecidesHowTheCursorOpens) {
  // The fifth call, after Prepare, PrepareOpen, PrepareExecute and BindOpen. The second comparison
  // relies on the same place, which holds because Close has unprepared the statement in between.
  EXPECT_EQ(CallsOf([&] { ds->Open(); })[4], "Open(read)");
  EXPECT_FALSE(ds->CanModify());
  ds->Close();
  ds->SetReadOnly(false);
  EXPECT_EQ(CallsOf([&] { ds->Open(); })[4], "Open(write)");
  EXPECT_TRUE(ds->CanModify());
}

TEST_F(OrvBasDSLifecycle, FieldDefinitionsFollowTheColumns) {
  // Holds one column of each kind, then three whose names are already taken. The names are
  // compared without regard to case.
  Cursor()->Columns = {{u"s", otString, 21},    {u"i", otInteger, 4},   {u"l", otInt64, 8},
                       {u"f", otFloat, 8},      {u"c", otCurrency, 8},  {u"d", otDate, 8},
                       {u"t", otTime, 8},       {u"dt", otDateTime, 8}, {u"b", otBoolean, 1},
                       {u"y", otBinary, 12},    {u"m", otMemo, 0},      {u"bl", otBlob, 0},
                       {u"w", otWideString, 7}, {u"wm", otWideMemo, 0}, {u"u", otUnknown, 0},
                       {u"S", otString, 1},     {u"y", otBinary, 1},    {u"s", otString, 3}};
  // The fixture's rows have two values each and do not fit these columns.
  Cursor()->Rows.clear();
  ds->FieldDefs()->Update();
  // A string's size leaves out one position, so 21 becomes 20 and 1 becomes 0; a binary column of
  // 12 becomes 10, and one of 1 becomes 0 instead of a negative size. A wide string keeps its 7.
  // Repeated names get a number: "S" and "y" find _1 free, while the last "s" needs _2 because
  // "S_1" is taken.
  const std::tuple<String, TFieldType, Integer> expected[] = {
      {u"s", ftString, 20},    {u"i", ftInteger, 0},   {u"l", ftLargeint, 0},
      {u"f", ftFloat, 0},      {u"c", ftCurrency, 0},  {u"d", ftDate, 0},
      {u"t", ftTime, 0},       {u"dt", ftDateTime, 0}, {u"b", ftBoolean, 0},
      {u"y", ftBytes, 10},     {u"m", ftMemo, 0},      {u"bl", ftBlob, 0},
      {u"w", ftWideString, 7}, {u"wm", ftWideMemo, 0}, {u"u", ftUnknown, 0},
      {u"S_1", ftString, 0},   {u"y_1", ftBytes, 0},   {u"s_2", ftString, 2}};
  ASSERT_EQ(ds->FieldDefs()->Count(), Integer(std::size(expected)));
  for (Integer i = 0; i < ds->FieldDefs()->Count(); ++i) {
    const TFieldDef* def = ds->FieldDefs()->Items(i);
    const auto& [name, type, size] = expected[i];
    EXPECT_EQ(def->Name(), name);
    EXPECT_EQ(def->DataType(), type) << StringToUtf8(name);
    EXPECT_EQ(def->Size(), size) << StringToUtf8(name);
    EXPECT_EQ(def->FieldNo(), i + 1);
    EXPECT_TRUE(def->Attributes().Empty());
  }
  ds->Open();
  // The column of unknown type has a definition but gets no field.
  EXPECT_EQ(ds->FieldCount(), Integer(std::size(expected)) - 1);
  EXPECT_EQ(ds->FindField(u"u"), nullptr);
}

TEST_F(OrvBasDSLifecycle, TheFieldDefinitionsOfAClosedDatasetComeFromThePrepare) {
  // Reading the definitions needs a prepared statement, so a closed dataset prepares for that long
  // and then lets go of the statement and the session.
  EXPECT_EQ(CallsOf([&] { ds->FieldDefs()->Update(); }),
            (Log{"Prepare", "PrepareOpen", "PrepareExecute", "UnprepareOpen", "UnprepareExecute"}));
  EXPECT_EQ(ds->FieldDefs()->Count(), 2);
  EXPECT_TRUE(Flags().empty());
  EXPECT_EQ(session->RefCount(), 0);

  ds->Prepare();
  // Marks the definitions as stale, as Update does nothing while they count as current. The
  // statement is already prepared, so the cursor is not called at all.
  ds->FieldDefs()->SetUpdated(false);
  EXPECT_TRUE(CallsOf([&] { ds->FieldDefs()->Update(); }).empty());
  EXPECT_EQ(Flags(), (std::vector<Integer>{1}));
  ds->UnPrepare();

  // A procedure describes its columns only when it opens.
  ds->SetSQL(u"call p");
  ds->FieldDefs()->SetUpdated(false);
  EXPECT_EQ(CallsOf([&] { ds->FieldDefs()->Update(); }),
            (Log{"Prepare", "PrepareOpen", "PrepareExecute", "BindOpen", "Open(read)", "Close",
                 "UnprepareOpen", "UnprepareExecute"}));
  EXPECT_EQ(ds->FieldDefs()->Count(), 2);
}

// Checks which parameters contribute a value and in what order: inputs in the order of the list, a
// repeated name once, outputs and results not at all.
TEST_F(OrvBasDSLifecycle, ParameterValuesTravelInStatementOrder) {
  const auto add = [&](const String& name, const Variant& value, TOrvaneParamType type = optInput) {
    TOrvaneParam* param = TOrvaneParam::Create(ds->Params(), name);
    param->SetParamType(type);
    param->SetValue(value);
    return param;
  };
  Variant values;
  ds->GetParamValues(values);
  // Without parameters the result is NULL, not an empty array.
  EXPECT_TRUE(VarIsNull(values));

  // Of these, "A" repeats "a" and is left out, as are the output and the result. The values that
  // remain are 1, "two", 4, NULL and the 64-bit number, at indexes 0 to 4.
  add(u"a", 1);
  add(u"b", u"two");
  add(u"A", 3);
  add(u"?", 4);
  add(u"out", 5, optOutput);
  add(u"", Null());
  add(u"r", 6, optResult);
  TOrvaneParam* big = add(u"big", Null(), optInputOutput);
  // The type is set before the value, so that the value is stored as a 64-bit integer.
  big->SetDataType(otInt64);
  // This is 9007199254740993, the smallest positive integer that a double cannot hold. Any detour
  // through floating point would change its last digit.
  const Int64 exact = (Int64(1) << 53) + 1;
  big->SetValue(Variant(exact));
  ds->GetParamValues(values);
  ASSERT_EQ(VarArrayHighBound(values, 1), 4);
  EXPECT_EQ(VarArrayGet(values, {0}).AsInteger(), 1);
  EXPECT_EQ(VarArrayGet(values, {1}).AsString(), u"two");
  EXPECT_EQ(VarArrayGet(values, {2}).AsInteger(), 4);
  EXPECT_TRUE(VarIsNull(VarArrayGet(values, {3})));
  // A 64-bit integer keeps every digit.
  EXPECT_EQ(VarArrayGet(values, {4}).VarType(), varInt64);
  EXPECT_EQ(VarArrayGet(values, {4}).AsInt64(), exact);

  ds->Open();
  // The cursor is given the same five values as variables when the dataset opens.
  EXPECT_EQ(Cursor()->VariablesQuery()->Count(), 5);
}

TEST_F(OrvBasDSLifecycle, ClosingTheSessionClosesTheDatasetAndDisconnectsOnce) {
  basetest::TGrid grid(ds.get(), 3);
  // KeepConnection makes no difference to an explicit Close of the session, so both passes expect
  // the same calls.
  for (bool keep : {true, false}) {
    SCOPED_TRACE(keep ? "KeepConnection" : "no KeepConnection");
    session->SetKeepConnection(keep);
    ds->Open();
    session->LogEvents();
    // Drops the calls of connecting, which leaves only those of the close. The dataset gives up
    // its reference while the session is closing, and that must not disconnect a second time.
    session->Calls.clear();
    session->Close();
    EXPECT_EQ(session->Calls, (Log{"BeforeDisconnect", "CloseDatabase", "AfterDisconnect"}));
    EXPECT_FALSE(ds->Active());
    EXPECT_FALSE(ds->Prepared());
    EXPECT_TRUE(Flags().empty());
    EXPECT_EQ(session->RefCount(), 0);
    EXPECT_EQ(session->DataSetCount(), 0);
    // The property change marks the field definitions stale.
    EXPECT_FALSE(ds->FieldDefs()->Updated());
  }
}

TEST_F(OrvBasDSLifecycle, DestroyingTheSessionUnderAnOpenDatasetDisconnectsOnce) {
  Log calls;
  session->SetKeepConnection(false);
  ds->Open();
  // The session's own log goes away with it, so the calls of its destruction are written to a list
  // that outlives it. It is attached after Open to keep the connecting calls out.
  session->Outside = &calls;
  session.reset();
  EXPECT_EQ(calls, (Log{"CloseDatabase", "FiniLibrary"}));
  EXPECT_FALSE(ds->Active());
  // The dataset drops its pointer to the destroyed session instead of keeping a dangling one.
  EXPECT_EQ(ds->Session(), nullptr);
}

TEST_F(OrvBasDSLifecycle, DestroyingAnOpenDatasetReleasesTheSession) {
  session->SetKeepConnection(false);
  ds->Open();
  // Destroying the dataset closes it, clears its flags and takes it and its query off the
  // session's lists.
  ds.reset();
  EXPECT_FALSE(session->Connected());
  EXPECT_EQ(session->DataSetCount(), 0);
  EXPECT_EQ(session->QueryCount(), 0);
}

TEST_F(OrvBasDSLifecycle, ACursorUnpreparedFromOutsideUnpreparesTheDataset) {
  session->SetKeepConnection(false);
  ds->Prepare();
  // This call goes past the dataset, which must still hear of it, clear flag 1 and release the
  // connection.
  Cursor()->Unprepare();
  EXPECT_FALSE(ds->Prepared());
  EXPECT_TRUE(Flags().empty());
  EXPECT_FALSE(session->Connected());
}

// Walks through three result sets: the fixture's rows, two rows of k, and an empty set of v. The
// dataset rebuilds its fields for each one.
TEST_F(OrvBasDSLifecycle, ResumeShowsEachResultSetOfAProcedure) {
  session->SetKeepConnection(false);
  ds->SetSQL(u"call sets");
  ds->SetReadOnly(false);
  Cursor()->MoreResults = {{{{u"k", otString, 5}}, {{u"x"}, {u"y"}}}, {{{u"v", otFloat, 8}}, {}}};
  ds->Open();
  EXPECT_TRUE(ds->CanModify());
  EXPECT_EQ(ds->FieldByName(u"n")->AsInteger(), 1);
  EXPECT_TRUE(ds->StillInProc());

  // Moving to the next set neither closes nor prepares the cursor again.
  EXPECT_EQ(CallsOf([&] { ds->Resume(); }), (Log{"Resume", "MoveToFirst"}));
  EXPECT_EQ(ds->FieldCount(), 1);
  EXPECT_EQ(ds->FieldByName(u"k")->AsString(), u"x");
  ds->Next();
  EXPECT_EQ(ds->FieldByName(u"k")->AsString(), u"y");
  EXPECT_TRUE(ds->IsResumed());
  // Only the first set can be edited; ReadOnly is still false, but a resumed set is not
  // modifiable.
  EXPECT_FALSE(ds->CanModify());
  EXPECT_EQ(Flags(), (std::vector<Integer>{0}));

  // An empty result set is shown empty; after the last one the dataset closes.
  ds->Resume();
  EXPECT_TRUE(ds->Active());
  EXPECT_TRUE(ds->IsEmpty());
  // No set is left, so this call closes the dataset and gives everything back. One more Resume is
  // then an error.
  ds->Resume();
  EXPECT_FALSE(ds->Active());
  EXPECT_FALSE(ds->Prepared());
  EXPECT_TRUE(Flags().empty());
  EXPECT_FALSE(session->Connected());
  EXPECT_EQ(DatabaseErrorOf([&] { ds->Resume(); }), u"The Stored Procedure has completed");

  // A new Open begins with the first set again, which makes the dataset modifiable once more.
  ds->Open();
  EXPECT_FALSE(ds->IsResumed());
  EXPECT_TRUE(ds->CanModify());
}

TEST_F(OrvBasDSLifecycle, AFailedResumeIsReportedAndClosesTheDataset) {
  session->SetKeepConnection(false);
  ds->SetSQL(u"call sets");
  Cursor()->MoreResults = {{{{u"k", otString, 5}}, {{u"x"}}}};
  // The failure comes although another set is waiting. It must reach the caller with its code and
  // still leave nothing open or connected.
  Cursor()->ResumeError = -3;
  ds->Open();
  EXPECT_EQ(DatasetErrorCodeOf([&] { ds->Resume(); }), -3);
  EXPECT_FALSE(ds->Active());
  EXPECT_TRUE(Flags().empty());
  EXPECT_FALSE(session->Connected());
}

TEST_F(OrvBasDSLifecycle, ResultSetThatCannotBeShownEndsTheResume) {
  session->SetKeepConnection(false);
  ds->SetSQL(u"call sets");
  Cursor()->MoreResults = {{{{u"k", otString, 5}}, {{u"x"}}}};
  ds->FieldDefs()->Update();
  // A field created before Open stays when the result set changes. The next set has only k, so n
  // cannot be bound to it, and the dataset must close although the cursor itself has moved on
  // successfully.
  ds->FieldDefs()->Find(u"n")->CreateField(ds.get());
  ds->Open();
  EXPECT_EQ(DatabaseErrorOf([&] { ds->Resume(); }), u"Field 'n' not found");
  EXPECT_FALSE(ds->Active());
  EXPECT_TRUE(Flags().empty());
  EXPECT_FALSE(session->Connected());
}

TEST_F(OrvBasDSLifecycle, RecordCountAndRecordNumbers) {
  EXPECT_EQ(DatabaseErrorOf([&] { ds->RecordCount(); }),
            u"Cannot perform this operation on a closed dataset");
  EXPECT_EQ(DatabaseErrorOf([&] { ds->RecNo(); }),
            u"Cannot perform this operation on a closed dataset");
  ds->Open();
  EXPECT_EQ(ds->RecordCount(), 20);
  EXPECT_EQ(ds->RecNo(), 1);
  Integer scrolled = 0;
  // Attached after Open, so that only the moves below are counted.
  ds->SetAfterScroll([&](TDataSet*) { ++scrolled; });
  ds->SetRecNo(12);
  EXPECT_EQ(ds->RecNo(), 12);
  EXPECT_EQ(ds->FieldByName(u"n")->AsInteger(), 12);
  EXPECT_EQ(scrolled, 1);
  // Going to the record that is already active is no move and raises no event.
  ds->SetRecNo(12);
  EXPECT_EQ(scrolled, 1);
  ds->Close();

  // An open dataset without rows reports a count of 0 but has no active record, so its number is
  // -1.
  Cursor()->Rows.clear();
  ds->Open();
  EXPECT_EQ(ds->RecNo(), -1);
  EXPECT_EQ(ds->RecordCount(), 0);
}

TEST_F(OrvBasDSLifecycle, SettingsThatNeedAnUnpreparedOrInactiveDataset) {
  ds->Prepare();
  auto other = basetest::FixtureSession();
  EXPECT_EQ(DatabaseErrorOf([&] { ds->SetSession(other.get()); }),
            u"Cannot perform this operation on an open or prepared dataset");
  // Assigning the session it already has is allowed even while the dataset is prepared.
  ds->SetSession(session.get());
  ds->UnPrepare();

  auto source = Owned<TDataSource>(TDataSource::Create(nullptr));
  // A source that shows this very dataset would make it its own master. The assignment is refused
  // and leaves DataSource empty.
  source->SetDataSet(ds.get());
  EXPECT_EQ(DatabaseErrorOf([&] { ds->SetDataSource(source.get()); }),
            u"Circular data links are not allowed");
  EXPECT_EQ(ds->DataSource(), nullptr);
  auto master = Owned<TFakeDataset>(TFakeDataset::Create());
  auto masterSource = Owned<TDataSource>(TDataSource::Create(nullptr));
  masterSource->SetDataSet(master.get());
  // A source on another dataset closes no circle and is accepted.
  ds->SetDataSource(masterSource.get());
  EXPECT_EQ(ds->DataSource(), masterSource.get());
  ds->SetDataSource(nullptr);
}

TEST_F(OrvBasDSLifecycle, ConstructionGivesTheDefaults) {
  EXPECT_TRUE(ds->CacheBlobs());
  EXPECT_TRUE(ds->IndexedLocate());
  EXPECT_FALSE(ds->Prepared());
  EXPECT_EQ(ds->ParamCount(), 0);
  EXPECT_FALSE(ds->CanModify());
  EXPECT_EQ(ds->OrvaneSQL()->Owner(), ds.get());
  EXPECT_EQ(ds->Text(), u"select n, name from t");
  const TPropInfo& active = GetPropInfo(ds->ClassType(), u"Active");
  // A property at its default value is not written to a form file, so a new dataset must match the
  // declared defaults.
  EXPECT_TRUE(IsDefaultPropValue(ds.get(), active));
  EXPECT_TRUE(IsDefaultPropValue(ds.get(), GetPropInfo(ds->ClassType(), u"AutoCalcFields")));
  // Sets the property by name with an ordinal, where 1 stands for true.
  SetPropValue(ds.get(), u"Filtered", Int64(1));
  EXPECT_TRUE(ds->Filtered());
  // Without a driver there is no cursor, and no dataset.
  EXPECT_THROW(TOrvaneDataset::Create(nullptr), EAbstractError);
}

} // namespace
