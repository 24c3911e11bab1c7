// Opening and closing, fields, moving, bookmarks, filters, calculated fields and searching.
#include "tests/platform/db/DbTestSupport.h"

using namespace vcl;
using namespace dbtest;
using Trace = std::vector<std::string>;

namespace {

// Walks the dataset with its own cursor, so the caller's position is lost and the dataset is left
// at its end.
std::vector<Integer> IdsForward(TDataSet* dataSet) {
  std::vector<Integer> ids;
  for (dataSet->First(); !dataSet->Eof(); dataSet->Next())
    ids.push_back(dataSet->FieldByName(u"ID")->AsInteger());
  return ids;
}

} // namespace

TEST(DataSetOpenTest, OpenAndCloseRunTheirSequencesAndReleaseEveryBuffer) {
  auto dataSet = NumberedDataSet(3);
  TraceEvents(dataSet.get());
  dataSet->Open();
  EXPECT_EQ(dataSet->State(), dsBrowse);
  EXPECT_TRUE(dataSet->Bof());
  EXPECT_FALSE(dataSet->Eof());
  EXPECT_TRUE(dataSet->DefaultFields());
  EXPECT_EQ(dataSet->FieldByName(u"NAME")->AsString(), u"row 1");
  EXPECT_GT(dataSet->LiveBuffers(), 0);
  dataSet->Close();
  EXPECT_EQ(dataSet->State(), dsInactive);
  EXPECT_EQ(dataSet->LiveBuffers(), 0);
  EXPECT_EQ(dataSet->FieldCount(), 0) << "default fields go with the cursor";
  // AfterScroll belongs to opening, because the first record becomes active then. The cursor is
  // closed between BeforeClose and AfterClose.
  EXPECT_EQ(dataSet->Trace(),
            (Trace{"BeforeOpen", "OpenCursor", "InternalOpen", "InternalInitFieldDefs", "AfterOpen",
                   "AfterScroll", "BeforeClose", "CloseCursor", "InternalClose", "AfterClose"}));
}

TEST(DataSetOpenTest, AFailingOpenClosesTheCursorAndStaysInactive) {
  auto dataSet = NumberedDataSet(3);
  TraceEvents(dataSet.get());
  dataSet->FailOpen = true;
  EXPECT_EQ(DatabaseErrorOf([&] { dataSet->Open(); }), "The cursor cannot be opened");
  EXPECT_EQ(dataSet->State(), dsInactive);
  EXPECT_FALSE(dataSet->Active());
  EXPECT_EQ(dataSet->LiveBuffers(), 0);
  // The failure comes from InternalOpen, after BeforeOpen has run. The cursor is still closed, but
  // AfterOpen and the two close events do not run, since the dataset was never open.
  EXPECT_EQ(dataSet->Trace(),
            (Trace{"BeforeOpen", "OpenCursor", "InternalOpen", "CloseCursor", "InternalClose"}));
}

TEST(DataSetOpenTest, FieldDefinitionsOfAClosedDataSetComeFromAnInformationQuery) {
  auto dataSet = NumberedDataSet(3);
  // Reads the definitions of a closed dataset through a cursor opened for information only:
  // InternalOpen is not called and the dataset does not become active.
  dataSet->FieldDefs()->Update();
  EXPECT_EQ(dataSet->Trace(),
            (Trace{"OpenCursor(info)", "InternalInitFieldDefs", "CloseCursor", "InternalClose"}));
  ASSERT_EQ(dataSet->FieldDefs()->Count(), 2);
  EXPECT_EQ(dataSet->FieldDefs()->Items(1)->Name(), u"NAME");
  EXPECT_EQ(dataSet->FieldDefs()->Items(1)->FieldNo(), 2);
  // Definitions are found without regard to case.
  EXPECT_EQ(dataSet->FieldDefs()->Find(u"name")->Size(), 20);
  EXPECT_FALSE(dataSet->Active());
  dataSet->Trace().clear();
  dataSet->FieldDefs()->Update();
  EXPECT_TRUE(dataSet->Trace().empty()) << "definitions that are up to date are kept";
  // A property change marks the definitions as outdated, so they would be read again at the next
  // update.
  dataSet->DataEvent(dePropertyChange, 0);
  EXPECT_FALSE(dataSet->FieldDefs()->Updated());
  // "Id" clashes with the existing "ID": names must be unique without regard to case, both when
  // adding and when renaming.
  EXPECT_EQ(DatabaseErrorOf([&] { dataSet->FieldDefs()->Add(u"Id", ftInteger); }),
            "Duplicate field name 'Id'");
  EXPECT_EQ(DatabaseErrorOf([&] { dataSet->FieldDefs()->Items(1)->SetName(u"id"); }),
            "Duplicate field name 'id'");
  EXPECT_EQ(DatabaseErrorOf([&] { dataSet->FieldDefs()->Find(u"none"); }),
            "Field 'none' not found");
}

TEST(DataSetOpenTest, CheckActiveAndCheckInactiveName) {
  auto dataSet = NumberedDataSet(1);
  dataSet->SetName(u"Orders");
  // A dataset with a name puts it in front of its error messages.
  EXPECT_EQ(DatabaseErrorOf([&] { dataSet->CheckActive(); }),
            "Orders: Cannot perform this operation on a closed dataset");
  dataSet->Open();
  EXPECT_EQ(DatabaseErrorOf([&] { dataSet->CheckInactive(); }),
            "Orders: Cannot perform this operation on an open dataset");
}

TEST(DataSetFieldsTest, DefaultFieldsForEveryDefinitionButUnknownOnes) {
  Owned<TMemDataSet> dataSet(TMemDataSet::Create(nullptr));
  // The unknown column stands between the others to show that it gets a definition but no field.
  dataSet->SetColumns({{u"A", ftInteger}, {u"ODD", ftUnknown}, {u"B", ftMemo}});
  dataSet->Open();
  EXPECT_EQ(dataSet->FieldDefs()->Count(), 3);
  ASSERT_EQ(dataSet->FieldCount(), 2);
  EXPECT_EQ(dataSet->Fields()->Fields(0)->ClassName(), u"TIntegerField");
  EXPECT_EQ(dataSet->Fields()->Fields(1)->ClassName(), u"TMemoField");
  // The field number is the position among the definitions, so B keeps 3 although it is only the
  // second field.
  EXPECT_EQ(dataSet->FieldByName(u"B")->FieldNo(), 3);
  EXPECT_EQ(dataSet->FindField(u"ODD"), nullptr);
}

TEST(DataSetFieldsTest, PersistentFieldsAreBoundByName) {
  auto dataSet = NumberedDataSet(2);
  // Owns the fields made below. It is declared after the dataset and so destroyed before it, and
  // the fields leave a dataset that still exists.
  Owned<TComponent> form(TComponent::Create(nullptr));
  TStringField* name = TStringField::Create(form.get());
  name->SetFieldName(u"name");
  // Deliberately differs from the column's 20, to show which size wins when the field is bound.
  name->SetSize(5);
  name->SetDataSet(dataSet.get());
  TIntegerField* twice = TIntegerField::Create(form.get());
  twice->SetFieldName(u"TWICE");
  twice->SetFieldKind(fkCalculated);
  twice->SetDataSet(dataSet.get());
  dataSet->SetOnCalcFields([](TDataSet* ds) {
    // "row 1" has 5 characters, which gives the 10 expected below.
    ds->FieldByName(u"TWICE")->SetAsInteger(2 * Length(ds->FieldByName(u"NAME")->AsString()));
  });
  dataSet->Open();
  EXPECT_EQ(twice->AsInteger(), 10);
  EXPECT_FALSE(dataSet->DefaultFields());
  EXPECT_EQ(dataSet->FieldCount(), 2);
  EXPECT_EQ(dataSet->FindField(u"ID"), nullptr) << "only the persistent fields exist";
  EXPECT_EQ(name->FieldNo(), 2);
  EXPECT_EQ(name->Size(), 20) << "the definition's size";
  EXPECT_EQ(name->AsString(), u"row 1");
  // A calculated field has no column to be bound to, and -1 marks that.
  EXPECT_EQ(twice->FieldNo(), -1);
  dataSet->Close();
  EXPECT_EQ(dataSet->FieldCount(), 2) << "persistent fields stay";
  // Closing undoes the binding, while the field itself stays with the dataset.
  EXPECT_EQ(name->FieldNo(), 0);
}

TEST(DataSetFieldsTest, CalculatedFieldsReadTheirValuesAfterFetch) {
  auto dataSet = NumberedDataSet(3);
  Owned<TComponent> form(TComponent::Create(nullptr));
  // Once there is one persistent field no default fields are made, so ID has to be created too for
  // the handler to find it.
  TIntegerField* id = TIntegerField::Create(form.get());
  id->SetFieldName(u"ID");
  id->SetDataSet(dataSet.get());
  TIntegerField* twice = TIntegerField::Create(form.get());
  twice->SetFieldName(u"TWICE");
  twice->SetFieldKind(fkCalculated);
  twice->SetDataSet(dataSet.get());
  Integer calculations = 0;
  dataSet->SetOnCalcFields([&](TDataSet* ds) {
    ++calculations;
    // Fields may be written in this state without an edit, but only calculated ones are meant
    // here: the handler reads ID and sets TWICE.
    EXPECT_EQ(ds->State(), dsCalcFields);
    twice->SetAsInteger(2 * ds->FieldByName(u"ID")->AsInteger());
  });
  dataSet->Open();
  EXPECT_EQ(twice->AsInteger(), 2);
  dataSet->Next();
  EXPECT_EQ(twice->AsInteger(), 4);

  dataSet->Edit();
  dataSet->FieldByName(u"ID")->SetAsInteger(10);
  EXPECT_EQ(twice->AsInteger(), 20) << "AutoCalcFields recalculates on a field change";
  dataSet->Cancel();
  // With automatic calculation off, changing ID to 10 leaves the result at 4, twice the old ID 2,
  // until the record is posted.
  dataSet->SetAutoCalcFields(false);
  dataSet->Edit();
  dataSet->FieldByName(u"ID")->SetAsInteger(10);
  EXPECT_EQ(twice->AsInteger(), 4);
  dataSet->Post();
  EXPECT_EQ(twice->AsInteger(), 20) << "the posted record is fetched again";

  // CalculateFields makes its argument the calculation buffer, and leaves it so.
  TDataSetState saved = dataSet->SetTempState(dsCalcFields);
  dataSet->CalculateFields(dataSet->Active());
  EXPECT_EQ(dataSet->Calc(), dataSet->Active());
  EXPECT_EQ(twice->AsInteger(), 20);
  // The temporary state has to be put back by the caller, or the dataset would remain in
  // dsCalcFields.
  dataSet->RestoreState(saved);
  EXPECT_GT(calculations, 0);
}

TEST(DataSetFieldsTest, APersistentFieldWithoutDefinitionOrOfAnotherTypeIsRefused) {
  struct Case {
    const char16_t* name;
    bool integer;
    const char* message;
  } cases[] = {
      {u"MISSING", true, "Field 'MISSING' not found"},
      {u"NAME", true, "Type mismatch for field 'NAME', expecting Integer, found String"},
  };
  // Each case gets a dataset of its own. The first field names no column, the second names a
  // string column from an integer field, and both must stop the open without leaving buffers
  // behind.
  for (const Case& c : cases) {
    auto dataSet = NumberedDataSet(1);
    Owned<TComponent> form(TComponent::Create(nullptr));
    TField* field = TIntegerField::Create(form.get());
    field->SetFieldName(c.name);
    field->SetDataSet(dataSet.get());
    EXPECT_EQ(DatabaseErrorOf([&] { dataSet->Open(); }), c.message);
    EXPECT_FALSE(dataSet->Active());
    EXPECT_EQ(dataSet->LiveBuffers(), 0);
  }
}

TEST(DataSetFieldsTest, NamesThatAreNotFieldsRaiseFieldNotFound) {
  auto dataSet = NumberedDataSet(2);
  dataSet->SetName(u"People");
  dataSet->Open();
  EXPECT_EQ(DatabaseErrorOf([&] { dataSet->FieldByName(u"AGE"); }),
            "People: Field 'AGE' not found");
  // One unknown name fails the whole list, even though ID was found.
  EXPECT_EQ(DatabaseErrorOf([&] { dataSet->FieldValues(u"ID;AGE"); }),
            "People: Field 'AGE' not found");
  Owned<TList> list(TList::Create());
  // Two semicolons in a row give an empty name, which is looked up like any other and not skipped.
  EXPECT_EQ(DatabaseErrorOf([&] { dataSet->GetFieldList(list.get(), u"ID;;NAME"); }),
            "People: Field '' not found");
  EXPECT_EQ(DatabaseErrorOf([&] { dataSet->Fields()->Fields(5); }),
            "People: Field index out of range");
  // FindField answers null for an unknown name where FieldByName raises, and it ignores case.
  EXPECT_EQ(dataSet->FindField(u"AGE"), nullptr);
  EXPECT_EQ(dataSet->FindField(u"name"), dataSet->FieldByName(u"NAME"));
}

TEST(DataSetFieldsTest, FieldValuesTakeSemicolonSeparatedNames) {
  auto dataSet = NumberedDataSet(2);
  dataSet->Open();
  // Spaces around the names are dropped. Several names give an array in the order of the names, a
  // single one gives the plain value, as the read of NAME further down shows.
  Variant values = dataSet->FieldValues(u" ID ; NAME ");
  ASSERT_EQ(values.VarType(), varArray | varVariant);
  EXPECT_EQ(VarArrayGet(values, {0}).AsInteger(), 1);
  EXPECT_EQ(VarArrayGet(values, {1}).AsString(), u"row 1");
  dataSet->Edit();
  // Values are matched to names by position: 7 goes to ID and "seven" to NAME.
  dataSet->SetFieldValues(u"ID;NAME", VarArrayOf({7, u"seven"}));
  dataSet->Post();
  EXPECT_EQ(dataSet->FieldValues(u"NAME").AsString(), u"seven");
  Owned<TStringList> names(TStringList::Create());
  dataSet->GetFieldNames(names.get());
  EXPECT_EQ(names->Text(), u"ID\nNAME\n");
}

TEST(DataSetMoveTest, MovingThroughTheRecords) {
  auto dataSet = NumberedDataSet(20);
  dataSet->Open();
  EXPECT_EQ(dataSet->RecordCount(), 20);
  EXPECT_EQ(dataSet->RecNo(), 1);
  // MoveBy returns how far it really got: from record 1 the end at 20 stops it after 19 steps, and
  // that sets Eof.
  EXPECT_EQ(dataSet->MoveBy(100), 19);
  EXPECT_TRUE(dataSet->Eof());
  EXPECT_EQ(dataSet->RecNo(), 20);
  // Already at the end, so no step is made.
  EXPECT_EQ(dataSet->MoveBy(1), 0);
  // Moving back from 20 to 15 also clears Eof, which is checked below.
  EXPECT_EQ(dataSet->MoveBy(-5), -5);
  EXPECT_EQ(dataSet->FieldByName(u"ID")->AsInteger(), 15);
  EXPECT_FALSE(dataSet->Eof());
  // Only 14 records lie before record 15, so the move stops at record 1 and sets Bof.
  EXPECT_EQ(dataSet->MoveBy(-100), -14);
  EXPECT_TRUE(dataSet->Bof());
  dataSet->Last();
  EXPECT_TRUE(dataSet->Eof());
  EXPECT_EQ(dataSet->FieldByName(u"ID")->AsInteger(), 20);
  dataSet->Prior();
  EXPECT_EQ(dataSet->FieldByName(u"ID")->AsInteger(), 19);
  dataSet->SetRecNo(7);
  EXPECT_EQ(dataSet->FieldByName(u"ID")->AsInteger(), 7);
  EXPECT_EQ(IdsForward(dataSet.get()).size(), 20u);
}

TEST(DataSetMoveTest, AnEmptyDataSetIsAtBothEnds) {
  auto dataSet = NumberedDataSet(0);
  dataSet->Open();
  EXPECT_TRUE(dataSet->IsEmpty());
  EXPECT_TRUE(dataSet->Bof());
  EXPECT_TRUE(dataSet->Eof());
  // There is nothing to move over, so the distance is 0 and no error is raised.
  EXPECT_EQ(dataSet->MoveBy(3), 0);
  EXPECT_TRUE(dataSet->Bookmark().empty());
  // Fields can be read with no record at all and are then null, while Delete raises an error.
  EXPECT_TRUE(dataSet->FieldByName(u"ID")->IsNull());
  EXPECT_EQ(DatabaseErrorOf([&] { dataSet->Delete(); }),
            "Cannot perform this operation on an empty dataset");
}

TEST(DataSetBookmarkTest, BookmarksFindTheirRecordAcrossEditsAndInserts) {
  auto dataSet = NumberedDataSet(10);
  dataSet->Open();
  // From record 1 this reaches record 5, the one the bookmark is taken on.
  dataSet->MoveBy(4);
  TBookmark five = dataSet->Bookmark();
  ASSERT_EQ(five.size(), 8u);
  dataSet->Edit();
  dataSet->FieldByName(u"NAME")->SetAsString(u"five");
  dataSet->Post();
  dataSet->First();
  // Inserts in front of the first record, which pushes the bookmarked record from position 5 to 6.
  dataSet->Insert();
  dataSet->FieldByName(u"ID")->SetAsInteger(0);
  dataSet->Post();
  dataSet->Last();
  TBookmark last = dataSet->Bookmark();
  dataSet->GotoBookmark(five);
  EXPECT_EQ(dataSet->FieldByName(u"NAME")->AsString(), u"five");
  EXPECT_EQ(dataSet->RecNo(), 6);
  // Bookmarks compare by the position of their records: -1 when the first comes earlier, 0 for the
  // same record. An empty bookmark sorts before a filled one.
  EXPECT_EQ(dataSet->CompareBookmarks(five, last), -1);
  EXPECT_EQ(dataSet->CompareBookmarks(last, five), 1);
  EXPECT_EQ(dataSet->CompareBookmarks(five, dataSet->Bookmark()), 0);
  EXPECT_EQ(dataSet->CompareBookmarks(TBookmark(), five), -1);
  EXPECT_TRUE(dataSet->BookmarkValid(five));
  // Deletes the active record, which is the bookmarked one after GotoBookmark. The bookmark is
  // then reported as invalid, and going to it raises an error.
  dataSet->Delete();
  EXPECT_FALSE(dataSet->BookmarkValid(five));
  EXPECT_EQ(DatabaseErrorOf([&] { dataSet->GotoBookmark(five); }), "Record not found");
}

TEST(DataSetBookmarkTest, ANewRecordHasNoBookmark) {
  auto dataSet = NumberedDataSet(3);
  dataSet->Open();
  // The appended record is not posted yet, so it has neither a bookmark nor a number.
  dataSet->Append();
  EXPECT_FALSE(dataSet->BookmarkAvailable());
  EXPECT_TRUE(dataSet->Bookmark().empty());
  EXPECT_EQ(dataSet->RecNo(), -1);
}

TEST(DataSetFilterTest, OnFilterRecordDecidesWhileFilteredAndTheFilterTextIsNeverEvaluated) {
  auto dataSet = NumberedDataSet(10);
  dataSet->SetFilter(u"ID > 100");
  dataSet->SetFiltered(true);
  dataSet->Open();
  // If the text were evaluated, "ID > 100" would leave none of the ten records.
  EXPECT_EQ(IdsForward(dataSet.get()).size(), 10u) << "no handler: every record";
  EXPECT_EQ(dataSet->Filter(), u"ID > 100");

  dataSet->SetOnFilterRecord([](TDataSet* ds, bool& accept) {
    // While a record is being tested the dataset is in its own state, and the fields read the
    // record under test, not the active one.
    EXPECT_EQ(ds->State(), dsFilter);
    accept = ds->FieldByName(u"ID")->AsInteger() % 3 == 0;
  });
  // The handler is set while the dataset is open, so Filtered is assigned again before the records
  // are read.
  dataSet->SetFiltered(true);
  EXPECT_EQ(IdsForward(dataSet.get()), (std::vector<Integer>{3, 6, 9}));
  EXPECT_EQ(dataSet->RecordCount(), -1) << "a filter handler makes the dataset unsequenced";
  dataSet->Last();
  EXPECT_EQ(dataSet->FieldByName(u"ID")->AsInteger(), 9);
  EXPECT_TRUE(dataSet->FindFirst());
  EXPECT_EQ(dataSet->FieldByName(u"ID")->AsInteger(), 3);
  EXPECT_TRUE(dataSet->FindNext());
  EXPECT_EQ(dataSet->FieldByName(u"ID")->AsInteger(), 6);
  EXPECT_TRUE(dataSet->FindLast());
  EXPECT_EQ(dataSet->FieldByName(u"ID")->AsInteger(), 9);
  // No accepted record follows 9, so the search fails, Found turns false and the active record
  // stays where it was.
  EXPECT_FALSE(dataSet->FindNext());
  EXPECT_FALSE(dataSet->Found());
  EXPECT_EQ(dataSet->FieldByName(u"ID")->AsInteger(), 9);

  // A handler that refuses every record makes the dataset behave as an empty one, though its
  // records are still there once Filtered is off.
  dataSet->SetOnFilterRecord([](TDataSet*, bool& accept) { accept = false; });
  dataSet->SetFiltered(true);
  EXPECT_TRUE(dataSet->IsEmpty());
  EXPECT_TRUE(dataSet->Eof());
  dataSet->SetFiltered(false);
  EXPECT_EQ(dataSet->RecordCount(), 10);
}

TEST(DataSetSearchTest, LocateMakesTheRecordActiveAndLookupLeavesItAlone) {
  auto dataSet = NumberedDataSet(10);
  dataSet->Open();
  EXPECT_TRUE(dataSet->Locate(u"NAME", u"row 7", {}));
  EXPECT_EQ(dataSet->RecNo(), 7);
  // Matches the start of the name without regard to case. "row 10" would match too, but the search
  // runs from the first record and finds "row 1", although record 7 was active.
  EXPECT_TRUE(dataSet->Locate(u"NAME", u"ROW 1", {loCaseInsensitive, loPartialKey}));
  EXPECT_EQ(dataSet->RecNo(), 1);
  // Without loCaseInsensitive the capitals match none of the names.
  EXPECT_FALSE(dataSet->Locate(u"NAME", u"ROW 1", {loPartialKey}));
  EXPECT_TRUE(dataSet->Locate(u"ID;NAME", VarArrayOf({4, u"row 4"}), {}));
  EXPECT_EQ(dataSet->RecNo(), 4);
  // Both values exist, but in different records, and all keys have to match in the same one.
  EXPECT_FALSE(dataSet->Locate(u"ID;NAME", VarArrayOf({4, u"row 5"}), {}));
  EXPECT_EQ(dataSet->RecNo(), 4) << "not found: the active record stays";
  // A floating-point key finds the equal integer value.
  EXPECT_TRUE(dataSet->Locate(u"ID", 9.0, {}));
  EXPECT_EQ(dataSet->RecNo(), 9);

  EXPECT_EQ(dataSet->Lookup(u"ID", 3, u"NAME").AsString(), u"row 3");
  // Several result names give an array, as FieldValues does.
  Variant both = dataSet->Lookup(u"NAME", u"row 2", u"ID;NAME");
  EXPECT_EQ(VarArrayGet(both, {0}).AsInteger(), 2);
  // No match gives Null and raises no error.
  EXPECT_TRUE(VarIsNull(dataSet->Lookup(u"ID", 42, u"NAME")));
  EXPECT_EQ(dataSet->RecNo(), 9);
  dataSet->Next();
  EXPECT_EQ(dataSet->RecNo(), 10) << "the cursor finds its way back after a lookup";
}

TEST(DataSetSearchTest, LookupFieldsTakeTheirValueFromTheLookupDataSet) {
  Owned<TMemDataSet> customers(TMemDataSet::Create(nullptr));
  customers->SetColumns({{u"ID", ftInteger}, {u"NAME", ftString, 10}});
  customers->AddRow({1, u"Ann"});
  customers->AddRow({2, u"Bob"});
  customers->Open();
  Owned<TMemDataSet> orders(TMemDataSet::Create(nullptr));
  orders->SetColumns({{u"NO", ftInteger}, {u"CUSTID", ftInteger}});
  orders->AddRow({100, 2});
  // There is no customer 3, so the lookup field of this order has to be null.
  orders->AddRow({101, 3});
  Owned<TComponent> form(TComponent::Create(nullptr));
  // The lookup field is persistent, so these columns need persistent fields as well. CUSTID in
  // particular supplies the key of the lookup.
  for (const char16_t* name : {u"NO", u"CUSTID"}) {
    TIntegerField* field = TIntegerField::Create(form.get());
    field->SetFieldName(name);
    field->SetDataSet(orders.get());
  }
  TStringField* customer = TStringField::Create(form.get());
  customer->SetFieldName(u"CUSTOMER");
  customer->SetSize(10);
  customer->SetFieldKind(fkLookup);
  customer->SetLookupDataSet(customers.get());
  // For each order the value of CUSTID is searched for in the customers' ID, and the NAME found
  // there becomes the field's value. Order 100 has customer 2 and so shows "Bob".
  customer->SetKeyFields(u"CUSTID");
  customer->SetLookupKeyFields(u"ID");
  customer->SetLookupResultField(u"NAME");
  customer->SetDataSet(orders.get());
  orders->Open();
  EXPECT_EQ(customer->AsString(), u"Bob");
  orders->Next();
  EXPECT_TRUE(customer->IsNull());
  orders->Close();
  customers.reset();
  EXPECT_EQ(customer->LookupDataSet(), nullptr) << "a freed lookup dataset is forgotten";
  // With the lookup dataset gone, the field no longer has all it needs, and opening is refused
  // before any record is read.
  EXPECT_EQ(DatabaseErrorOf([&] { orders->Open(); }),
            "Lookup information for field 'CUSTOMER' is incomplete");
}

TEST(DataSetOpenTest, AnActiveDataSetReadFromAFormFileOpensWhenLoaded) {
  auto dataSet = NumberedDataSet(2);
  {
    TComponentLoading loading;
    loading.Read(dataSet.get(), [&] { SetPropValue(dataSet.get(), u"Tag", Int64(1)); });
    // The file set only Tag. Setting Active to false while loading must leave the dataset closed.
    dataSet->SetActive(false);
    EXPECT_FALSE(dataSet->Active());
  }
  {
    TComponentLoading loading;
    loading.Read(dataSet.get(), [&] { dataSet->SetActive(true); });
    EXPECT_FALSE(dataSet->Active()) << "only remembered while reading";
    // Finish ends the loading, and only now is the remembered Active put into effect.
    loading.Finish();
  }
  EXPECT_TRUE(dataSet->Active());
  dataSet->Close();

  // In the designer a failure to open is reported, not raised.
  std::vector<TObject*> reported;
  SetApplicationHandleException([&](TObject* sender) { reported.push_back(sender); });
  // Together with FailOpen this makes the open at the end of loading fail as it would in the
  // designer.
  dataSet->SetDesigning(true);
  dataSet->FailOpen = true;
  {
    TComponentLoading loading;
    loading.Read(dataSet.get(), [&] { dataSet->SetActive(true); });
    loading.Finish();
  }
  // The handler refers to the local vector above, so it has to be removed before the test returns.
  SetApplicationHandleException(nullptr);
  EXPECT_FALSE(dataSet->Active());
  // Exactly one report, with the dataset as its sender.
  EXPECT_EQ(reported, (std::vector<TObject*>{dataSet.get()}));
}
