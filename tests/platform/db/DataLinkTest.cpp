// Data sources and data links as data-aware controls use them.
#include "tests/platform/db/DbTestSupport.h"

using namespace vcl;
using namespace dbtest;
using Log = std::vector<std::string>;

namespace {

// Plays a grid: shows BufferCount records and logs what it is told.
class TGridLink : public TDataLink {
public:
  static TGridLink* Create(Integer rows = 1) {
    TGridLink* link = Construct(new TGridLink());
    link->SetBufferCount(rows);
    return link;
  }

  Log Events;

  // The IDs of the rows the grid shows, top to bottom, read as a grid paints them.
  std::vector<Integer> Rows() {
    std::vector<Integer> ids;
    // Reading the rows moves the link's active record, so it is saved here and put back at the
    // end. Otherwise the fields would go on showing the last row read.
    Integer active = ActiveRecord();
    for (Integer i = 0; i < RecordCount(); ++i) {
      // Points the fields at the buffer of row i without moving the dataset, so painting causes no
      // scroll events.
      SetActiveRecord(i);
      ids.push_back(DataSet()->FieldByName(u"ID")->AsInteger());
    }
    SetActiveRecord(active);
    return ids;
  }

protected:
  TGridLink() = default;
  // By the time the link is told, Active already gives the new state, and the entry names that
  // state.
  void ActiveChanged() override { Events.push_back(Active() ? "active" : "inactive"); }
  void EditingChanged() override { Events.push_back(Editing() ? "editing" : "browsing"); }
  void DataSetChanged() override { Events.push_back("changed"); }
  // The distance is how many records the visible window moved, not how far the active record did:
  // 0 means the move stayed within the rows shown.
  void DataSetScrolled(Integer distance) override {
    Events.push_back("scrolled " + std::to_string(distance));
  }
  // A null field stands for a change of the whole record.
  void RecordChanged(TField* field) override {
    Events.push_back(field ? "record " + Utf8(field->FieldName()) : "record");
  }
  void CheckBrowseMode() override { Events.push_back("check"); }
  void UpdateData() override { Events.push_back("update"); }
};

// Plays an edit control bound to one field.
class TEditLink : public TDataLink {
public:
  static TEditLink* Create(const String& fieldName) {
    TEditLink* link = Construct(new TEditLink());
    link->FFieldName = fieldName;
    return link;
  }

  String Text;
  // True while Text holds typing that has not been written to the field. It decides whether
  // UpdateData writes anything.
  bool ControlModified = false;

  // Looked up on each call, so no pointer outlives default fields, which go away when the dataset
  // closes.
  TField* Field() const { return Active() ? DataSet()->FieldByName(FFieldName) : nullptr; }
  // The user types into the control: allowed once the dataset can be edited.
  bool Type(const String& text) {
    // Asks the link to put the dataset into edit mode. On a refusal Text and the flag stay as they
    // were.
    if (!Edit())
      return false;
    Text = text;
    ControlModified = true;
    return true;
  }

protected:
  TEditLink() = default;
  void ActiveChanged() override { RecordChanged(nullptr); }
  void RecordChanged(TField* field) override {
    // Lets through a change of this field and one of the whole record, which comes as null. Other
    // fields must not overwrite what the user typed.
    if (field && field != Field())
      return;
    // While the link is inactive there is no field, and the control shows an empty text.
    Text = Field() ? Field()->Text() : String();
    ControlModified = false;
  }
  void UpdateData() override {
    // Without typed text there is nothing to hand over, and writing anyway could replace a value
    // that was set from code.
    if (!ControlModified)
      return;
    Field()->SetText(Text);
    ControlModified = false;
  }

private:
  String FFieldName;
};

// A dataset with a source on it. The source is declared last and so is destroyed first, while its
// dataset still exists.
struct Linked {
  Owned<TMemDataSet> dataSet;
  Owned<TDataSource> source{TDataSource::Create(nullptr)};

  explicit Linked(Integer rows) : dataSet(NumberedDataSet(rows)) {
    source->SetDataSet(dataSet.get());
  }
};

} // namespace

TEST(DataLinkTest, AGridOfFiveRowsScrollsOverTwentyRecords) {
  Linked linked(20);
  Owned<TGridLink> grid(TGridLink::Create(5));
  grid->SetDataSource(linked.source.get());
  EXPECT_FALSE(grid->Active());
  TMemDataSet* dataSet = linked.dataSet.get();
  dataSet->Open();
  // The dataset keeps as many buffers as its link shows rows.
  EXPECT_EQ(dataSet->Buffers(), 5);
  EXPECT_EQ(grid->Rows(), (std::vector<Integer>{1, 2, 3, 4, 5}));
  EXPECT_EQ(grid->ActiveRecord(), 0);

  // Each step goes on from where the one before ended. From record 1 the active record becomes 5,
  // 6, 9, 7, 3, 20 and 1. For example, moving 4 back from record 7 reaches 3, two above the top
  // row 5, so the window scrolls by -2 and the active row is 0.
  struct Step {
    Integer moveBy;
    std::vector<Integer> rows;
    Integer activeRecord;
    const char* event;
  } steps[] = {
      {4, {1, 2, 3, 4, 5}, 4, "scrolled 0"},     {1, {2, 3, 4, 5, 6}, 4, "scrolled 1"},
      {3, {5, 6, 7, 8, 9}, 4, "scrolled 3"},     {-2, {5, 6, 7, 8, 9}, 2, "scrolled 0"},
      {-4, {3, 4, 5, 6, 7}, 0, "scrolled -2"},   {30, {16, 17, 18, 19, 20}, 4, "scrolled 13"},
      {-30, {1, 2, 3, 4, 5}, 0, "scrolled -15"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.moveBy);
    // Drops the events of earlier steps, so that the comparison sees only this move.
    grid->Events.clear();
    dataSet->MoveBy(step.moveBy);
    EXPECT_EQ(grid->Rows(), step.rows);
    EXPECT_EQ(grid->ActiveRecord(), step.activeRecord);
    // "check" comes first because pending input has to be settled before the active record
    // changes.
    EXPECT_EQ(grid->Events, (Log{"check", step.event}));
  }
  // Going to the end loads the window anew, so the grid is told of a change and not of a scroll
  // distance.
  dataSet->Last();
  EXPECT_EQ(grid->Rows(), (std::vector<Integer>{16, 17, 18, 19, 20}));
  EXPECT_EQ(grid->ActiveRecord(), 4);
  EXPECT_EQ(grid->Events.back(), "changed");
  // Going to a record number puts it in the middle row: record 10 in a window of five is row 2,
  // with 8 and 9 above it.
  dataSet->SetRecNo(10);
  EXPECT_EQ(grid->Rows(), (std::vector<Integer>{8, 9, 10, 11, 12})) << "centred";
  EXPECT_EQ(grid->ActiveRecord(), 2);
}

TEST(DataLinkTest, LinksOfDifferentSizesShareTheBuffersAndFollowResizing) {
  Linked linked(20);
  Owned<TGridLink> big(TGridLink::Create(5));
  Owned<TGridLink> small(TGridLink::Create(3));
  big->SetDataSource(linked.source.get());
  small->SetDataSource(linked.source.get());
  TMemDataSet* dataSet = linked.dataSet.get();
  dataSet->Open();
  // Record 4 still fits the five rows of the big grid, which stays put. The small one shows three,
  // so its window has to move down to 2, 3, 4.
  dataSet->MoveBy(3);
  EXPECT_EQ(small->Rows(), (std::vector<Integer>{2, 3, 4}));
  EXPECT_EQ(small->ActiveRecord(), 2);
  EXPECT_EQ(big->Rows(), (std::vector<Integer>{1, 2, 3, 4, 5}));
  // Record 10 becomes the last row of both windows, each covering a different part of the same
  // buffers.
  dataSet->MoveBy(6);
  EXPECT_EQ(big->Rows(), (std::vector<Integer>{6, 7, 8, 9, 10}));
  EXPECT_EQ(small->Rows(), (std::vector<Integer>{8, 9, 10}));

  // A link that grows makes the dataset add buffers. Which rows fill them is left open here; only
  // the active record must stay 10 for both grids.
  big->SetBufferCount(8);
  EXPECT_EQ(dataSet->Buffers(), 8);
  std::vector<Integer> rows = big->Rows();
  ASSERT_EQ(rows.size(), 8u);
  EXPECT_EQ(rows[static_cast<size_t>(big->ActiveRecord())], 10);
  EXPECT_EQ(small->Rows().back(), 10);
  EXPECT_EQ(dataSet->FieldByName(u"ID")->AsInteger(), 10);

  // The buffer count follows the largest link: with big at 2, small still needs 3.
  big->SetBufferCount(2);
  EXPECT_EQ(dataSet->Buffers(), 3);
  EXPECT_EQ(big->Rows().size(), 2u);
  EXPECT_EQ(big->Rows()[static_cast<size_t>(big->ActiveRecord())], 10);
  // With the small link gone, only the 2 rows of the big one count.
  small->SetDataSource(nullptr);
  EXPECT_EQ(dataSet->Buffers(), 2);
  EXPECT_EQ(dataSet->FieldByName(u"ID")->AsInteger(), 10);
  dataSet->Next();
  EXPECT_EQ(big->Rows(), (std::vector<Integer>{10, 11}));
}

TEST(DataLinkTest, AnEditLinkOnOneField) {
  Linked linked(3);
  Owned<TEditLink> edit(TEditLink::Create(u"NAME"));
  edit->SetDataSource(linked.source.get());
  TMemDataSet* dataSet = linked.dataSet.get();
  dataSet->Open();
  EXPECT_EQ(edit->Text, u"row 1");
  EXPECT_FALSE(edit->Editing());

  EXPECT_TRUE(edit->Type(u"typed"));
  EXPECT_EQ(dataSet->State(), dsEdit) << "AutoEdit";
  EXPECT_TRUE(edit->Editing());
  // Post first lets the link write its typed text to the field, and only then stores the record.
  dataSet->Post();
  EXPECT_FALSE(edit->Editing());
  EXPECT_EQ(dataSet->FieldByName(u"NAME")->AsString(), u"typed");
  EXPECT_EQ(edit->Text, u"typed");

  dataSet->Next();
  EXPECT_EQ(edit->Text, u"row 2");
  dataSet->Edit();
  dataSet->FieldByName(u"NAME")->SetAsString(u"from code");
  EXPECT_EQ(edit->Text, u"from code");
  // Sets the text without the modified flag, as a marker: any reload from the field would replace
  // it.
  edit->Text = u"kept";
  dataSet->FieldByName(u"ID")->SetAsInteger(20);
  EXPECT_EQ(edit->Text, u"kept") << "another field's change leaves the control alone";
  // Cancel restores the whole record, so this time the link does reload its text.
  dataSet->Cancel();
  EXPECT_EQ(edit->Text, u"row 2");

  // Without AutoEdit the link may not start an edit by itself, and the dataset stays in browse
  // state.
  linked.source->SetAutoEdit(false);
  EXPECT_FALSE(edit->Type(u"refused"));
  EXPECT_EQ(dataSet->State(), dsBrowse);
  linked.source->SetAutoEdit(true);
  // A read-only link refuses typing even though the source would allow the edit.
  edit->SetReadOnly(true);
  EXPECT_FALSE(edit->Type(u"refused"));
  edit->SetReadOnly(false);

  // Typed on record 2 and never posted explicitly; the move below has to do that.
  edit->Type(u"moved away");
  dataSet->Next();
  // Looks at the first stored character of NAME in record 2: 'm' for "moved away", where the old
  // "row 2" began with 'r'.
  EXPECT_EQ(ReadValue<char>(dataSet->StoredBytes(1, 1).data()), 'm')
      << "moving posts what the control holds";
}

TEST(DataLinkTest, TheDataSourceReportsStatesAndChanges) {
  Linked linked(3);
  Log events;
  linked.source->SetOnStateChange([&](TObject* sender) {
    events.push_back("state " + std::to_string(static_cast<TDataSource*>(sender)->State()));
  });
  linked.source->SetOnDataChange([&](TObject*, TField* field) {
    events.push_back(field ? "data " + Utf8(field->FieldName()) : "data");
  });
  linked.source->SetOnUpdateData([&](TObject*) { events.push_back("update"); });
  TMemDataSet* dataSet = linked.dataSet.get();
  dataSet->Open();
  dataSet->Next();
  dataSet->Edit();
  dataSet->FieldByName(u"ID")->SetAsInteger(9);
  dataSet->Post();
  dataSet->Close();
  // Open gives "state 1" and "data", Next "data", Edit "state 2" and "data", and the write to ID
  // "data ID". Post asks for pending input with "update" before it gives "state 1" and "data", and
  // Close ends with "state 0".
  EXPECT_EQ(events, (Log{"state 1", "data", "data", "state 2", "data", "data ID", "update",
                         "state 1", "data", "state 0"}));

  events.clear();
  // A disabled source passes for inactive whatever its dataset does, and raises no events.
  linked.source->SetEnabled(false);
  dataSet->Open();
  EXPECT_EQ(linked.source->State(), dsInactive);
  EXPECT_TRUE(events.empty());
  linked.source->SetEnabled(true);
  EXPECT_EQ(linked.source->State(), dsBrowse);
}

TEST(DataLinkTest, FreeingASourceOrADataSetDetachesWhatPointsAtIt) {
  Linked linked(3);
  Owned<TGridLink> grid(TGridLink::Create());
  grid->SetDataSource(linked.source.get());
  linked.dataSet->Open();
  EXPECT_EQ(grid->Events, (Log{"active"}));
  // Destroying the source must clear the link's pointer to it and report the link as inactive.
  linked.source.reset();
  EXPECT_EQ(grid->DataSource(), nullptr);
  EXPECT_FALSE(grid->Active());
  EXPECT_EQ(grid->Events.back(), "inactive");
  // With no link left the open dataset still keeps one buffer, for its active record.
  EXPECT_EQ(linked.dataSet->Buffers(), 1);

  Owned<TDataSource> source(TDataSource::Create(nullptr));
  source->SetDataSet(linked.dataSet.get());
  grid->SetDataSource(source.get());
  EXPECT_TRUE(grid->Active());
  // This time the dataset goes first: the source forgets it, and through the source the link
  // becomes inactive.
  linked.dataSet.reset();
  EXPECT_EQ(source->DataSet(), nullptr);
  EXPECT_FALSE(grid->Active());
  EXPECT_EQ(grid->DataSet(), nullptr);
}

TEST(DataLinkTest, ActiveChangedWhenTheDataSetOpensClosesOrAnotherSourceIsLinked) {
  Linked first(2);
  Linked second(2);
  Owned<TGridLink> link(TGridLink::Create());
  link->SetDataSource(first.source.get());
  first.dataSet->Open();
  second.dataSet->Open();
  // Both datasets are open, yet the link hears "inactive" and then "active", so a control can let
  // go of the old fields before it takes the new ones.
  link->SetDataSource(second.source.get());
  // The link has already left this source, so changing its dataset must not reach the link.
  first.source->SetDataSet(second.dataSet.get());
  second.dataSet->Close();
  Log activity;
  for (const std::string& event : link->Events)
    if (event == "active" || event == "inactive")
      activity.push_back(event);
  EXPECT_EQ(activity, (Log{"active", "inactive", "active", "inactive"}));
  link->SetDataSourceFixed(true);
  EXPECT_EQ(DatabaseErrorOf([&] { link->SetDataSource(first.source.get()); }),
            "The data source cannot be changed");
}

TEST(DataLinkTest, CircularLinksAreRefused) {
  Linked master(2);
  Linked detail(2);
  detail.dataSet->SetMasterSource(master.source.get());
  // The check follows the argument upwards: the detail source leads to the detail dataset, from
  // there to the master source and so to the master dataset. The reverse question ends at the
  // master, which has no master source.
  EXPECT_TRUE(master.dataSet->IsLinkedTo(detail.source.get()));
  EXPECT_FALSE(detail.dataSet->IsLinkedTo(master.source.get()));
  EXPECT_TRUE(master.source->IsLinkedTo(detail.dataSet.get()));
  // Each of these two calls would close the circle, and each must be refused before it changes
  // anything.
  EXPECT_EQ(DatabaseErrorOf([&] { master.dataSet->SetMasterSource(detail.source.get()); }),
            "Circular data links are not allowed");
  EXPECT_EQ(DatabaseErrorOf([&] { master.source->SetDataSet(detail.dataSet.get()); }),
            "Circular data links are not allowed");
  EXPECT_EQ(master.source->DataSet(), master.dataSet.get()) << "the link is unchanged";
}

TEST(DataLinkTest, DisabledControlsHearOfTheChangesOnceTheyAreEnabled) {
  Linked linked(10);
  Owned<TGridLink> grid(TGridLink::Create(3));
  grid->SetDataSource(linked.source.get());
  TMemDataSet* dataSet = linked.dataSet.get();
  dataSet->Open();
  grid->Events.clear();
  // Disabling is counted: two calls need two calls of EnableControls, and the first of those must
  // still deliver nothing.
  dataSet->DisableControls();
  dataSet->DisableControls();
  EXPECT_TRUE(dataSet->ControlsDisabled());
  dataSet->MoveBy(5);
  dataSet->Edit();
  dataSet->EnableControls();
  EXPECT_TRUE(grid->Events.empty());
  dataSet->EnableControls();
  EXPECT_FALSE(dataSet->ControlsDisabled());
  // The move and the edit made meanwhile arrive as one state change and one "changed", without a
  // scroll distance.
  EXPECT_EQ(grid->Events, (Log{"editing", "changed"}));
  EXPECT_EQ(grid->Rows().back(), 6);
  // One call more than there were disables has no effect: the count does not drop below zero.
  dataSet->EnableControls();
  EXPECT_FALSE(dataSet->ControlsDisabled());
}
