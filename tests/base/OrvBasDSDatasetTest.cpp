/*
 * Drives a dataset over a fake cursor whose rows sit in memory and checks what the dataset layer
 * makes of them: buffer layout, scrolling, filtering, field access, blob caching and bookmarks.
 * The tests share a fixture that supplies the dataset and its cursor, by default twenty rows with
 * n from 1 to 20 and name "row 1" onwards. A test changes the cursor's columns or rows before
 * Open, because the dataset takes its fields and buffer sizes from them at that point. Row numbers
 * of the cursor and of bookmarks start at 0, those of RecNo at 1.
 */
#include "OrvBasDSTestSupport.h"
#include "OrvBaseFakeCursor.h"

#include "platform/db/DB.h"
#include "platform/rtl/Convert.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace vcl;
using namespace orv;
using basetest::TFakeColumn;
using basetest::TFakeDataset;

namespace {

class OrvBasDSDataset : public basetest::DatasetTest {};

// Checks the order of the areas in a record buffer by their offsets, each one starting where the
// area before it ends.
TEST_F(OrvBasDSDataset, RecordBufferHoldsRowCalculatedFieldsBlobCacheBookmarkAndIndicators) {
  // A row image above 64 KiB: the calculated area starts after all of it.
  Cursor()->Columns = {{u"n", otInteger, 4},
                       {u"big", otString, 40000},
                       {u"wide", otString, 40000},
                       {u"notes", otMemo, 0}};
  Cursor()->Rows = {{7, u"a", u"b", u"memo"}};
  // The definitions have to be read first, since the fields are created from them. Once a dataset
  // has fields of its own, Open creates none, so the four column fields are made by hand beside
  // the calculated one.
  ds->FieldDefs()->Update();
  for (Integer i = 0; i < ds->FieldDefs()->Count(); ++i)
    ds->FieldDefs()->Items(i)->CreateField(ds.get());
  TField* twice = TIntegerField::Create(ds.get());
  twice->SetFieldName(u"twice");
  twice->SetFieldKind(fkCalculated);
  twice->SetDataSet(ds.get());
  ds->SetOnCalcFields([](TDataSet* d) {
    d->FieldByName(u"twice")->SetAsInteger(2 * d->FieldByName(u"n")->AsInteger());
  });
  ds->Open();

  // The memo adds nothing to the row image, which is 80004 bytes long. With 8-byte pointers the
  // blob cache then starts at 80009, the bookmark at 80017 and the indicators at 80025, and the
  // buffer ends at 80033.
  const Integer rowSize = 4 + 40000 + 40000;
  EXPECT_EQ(ds->BlobCacheOfs(), rowSize + 5); // a presence byte and an integer
  EXPECT_EQ(ds->BookmarkOfs(), ds->BlobCacheOfs() + Integer(sizeof(void*)));
  EXPECT_EQ(ds->NullsBufferOfs(), ds->BookmarkOfs() + 8);
  // Two bytes for each of the four cursor columns; the calculated field has no indicator here.
  EXPECT_EQ(ds->RecBufSize(), ds->NullsBufferOfs() + 2 * 4);
  EXPECT_EQ(twice->AsInteger(), 14);
  EXPECT_EQ(ds->FieldByName(u"big")->AsString(), u"a");
  EXPECT_EQ(ds->BookmarkOf(ds->Active()).BookmarkData, 0);
  EXPECT_EQ(ds->BookmarkOf(ds->Active()).BookmarkFlag, bfCurrent);
}

// The grid's window moves only as far as the active record forces it to. Each step starts from the
// record and window that the step before it left.
TEST_F(OrvBasDSDataset, GridOfFiveScrollsTwentyRows) {
  basetest::TGrid grid(ds.get(), 5);
  ds->Open();
  TField* n = ds->FieldByName(u"n");
  EXPECT_EQ(grid.Shown(n), (std::vector<Integer>{1, 2, 3, 4, 5}));
  EXPECT_EQ(ds->RecordCount(), 20);
  EXPECT_TRUE(ds->Bof());

  // Row 6 lies one below the window 1 to 5, so the window shifts by one and the record stands on
  // its last line.
  ds->MoveBy(5);
  EXPECT_EQ(n->AsInteger(), 6);
  EXPECT_EQ(ds->RecNo(), 6);
  EXPECT_EQ(grid.Shown(n), (std::vector<Integer>{2, 3, 4, 5, 6}));

  ds->Last();
  EXPECT_EQ(grid.Shown(n), (std::vector<Integer>{16, 17, 18, 19, 20}));
  // Moving past the last row sets Eof but leaves row 20 active.
  ds->Next();
  EXPECT_TRUE(ds->Eof());
  EXPECT_EQ(n->AsInteger(), 20);
  EXPECT_EQ(ds->RecNo(), 20);

  // From row 20 this leads to 13, above the window 16 to 20, so 13 becomes its first line.
  ds->MoveBy(-7);
  EXPECT_EQ(n->AsInteger(), 13);
  EXPECT_EQ(grid.Shown(n), (std::vector<Integer>{13, 14, 15, 16, 17}));

  ds->SetRecNo(3);
  EXPECT_EQ(n->AsInteger(), 3);
  ds->First();
  EXPECT_EQ(grid.Shown(n), (std::vector<Integer>{1, 2, 3, 4, 5}));
  ds->Prior();
  EXPECT_TRUE(ds->Bof());
  EXPECT_EQ(ds->FieldByName(u"name")->AsString(), u"row 1");
}

// Calls GetRecord directly, below the dataset's own navigation. Every fetch continues from where
// the last one left the cursor, so the order of the expectations matters.
TEST_F(OrvBasDSDataset, GetRecordReportsTheEndsWithTheirBookmarks) {
  ds->Open();
  // Fetching into the scratch buffer leaves the active record's buffer alone.
  TRecordBuffer buffer = ds->Temp();
  // Returns the result together with the bookmark written to the buffer, since the ends must be
  // marked there too. The last argument, false, asks for errors as a result instead of an
  // exception.
  const auto fetch = [&](TGetMode mode) {
    const TGetResult result = ds->GetRecord(buffer, mode, false);
    const TOrvaneBookmark bookmark = ds->BookmarkOf(buffer);
    return std::tuple{result, bookmark.BookmarkData, TBookmarkFlag(bookmark.BookmarkFlag)};
  };
  Cursor()->MoveToFirst();
  // From the first row gmPrior falls off the start, gmCurrent still finds no row there, and gmNext
  // comes back to row 0. The three calls after MoveToLast mirror this at the end and come back to
  // row 19.
  EXPECT_EQ(fetch(gmPrior), std::tuple(grBOF, -1, bfBOF));
  EXPECT_EQ(fetch(gmCurrent), std::tuple(grBOF, -1, bfBOF));
  EXPECT_EQ(fetch(gmNext), std::tuple(grOK, 0, bfCurrent));
  Cursor()->MoveToLast();
  EXPECT_EQ(fetch(gmNext), std::tuple(grEOF, -1, bfEOF));
  EXPECT_EQ(fetch(gmCurrent), std::tuple(grEOF, -1, bfEOF));
  EXPECT_EQ(fetch(gmPrior), std::tuple(grOK, 19, bfCurrent));

  // A current row that the filter rejects is the end, not the next row.
  ds->SetOnFilterRecord(
      [](TDataSet* d, bool& accept) { accept = d->FieldByName(u"n")->AsInteger() != 4; });
  ds->SetFiltered(true);
  // Cursor row 3 holds n = 4, the rejected value. From row 2, gmNext skips it and delivers row 4,
  // where n is 5.
  Cursor()->MoveTo(3);
  EXPECT_EQ(fetch(gmCurrent), std::tuple(grEOF, -1, bfEOF));
  Cursor()->MoveTo(2);
  EXPECT_EQ(fetch(gmNext), std::tuple(grOK, 4, bfCurrent));

  // The same failure is a grError result without the check and an exception carrying the driver's
  // code with it.
  Cursor()->FetchError = -7;
  EXPECT_EQ(ds->GetRecord(buffer, gmNext, false), grError);
  EXPECT_EQ(basetest::DatasetErrorCodeOf([&] { ds->GetRecord(buffer, gmNext, true); }), -7);
  Cursor()->FetchError = 0;
}

// Changes the filter several times on one open dataset; each change goes back to the first
// accepted record.
TEST_F(OrvBasDSDataset, FilterHandlerDecidesWhichRowsTheDatasetShows) {
  ds->SetOnFilterRecord(
      [](TDataSet* d, bool& accept) { accept = d->FieldByName(u"n")->AsInteger() % 2 == 0; });
  ds->SetFiltered(true);
  ds->Open();
  TField* n = ds->FieldByName(u"n");
  EXPECT_EQ(n->AsInteger(), 2);
  ds->Next();
  EXPECT_EQ(n->AsInteger(), 4);
  ds->Last();
  EXPECT_EQ(n->AsInteger(), 20);
  ds->Prior();
  EXPECT_EQ(n->AsInteger(), 18);
  // With a handler the number of accepted rows is not known in advance, so the count is -1 and
  // setting a record number is ignored: the record stays at 18.
  EXPECT_FALSE(ds->IsSequenced());
  EXPECT_EQ(ds->RecordCount(), -1);
  ds->SetRecNo(1);
  EXPECT_EQ(n->AsInteger(), 18);

  // Searching finds the next accepted row.
  ds->SetOnFilterRecord(
      [](TDataSet* d, bool& accept) { accept = d->FieldByName(u"n")->AsInteger() % 5 == 0; });
  // The new handler takes effect at once: the active record is the first multiple of 5 without any
  // call to First.
  EXPECT_EQ(n->AsInteger(), 5);
  EXPECT_TRUE(ds->FindLast());
  EXPECT_EQ(n->AsInteger(), 20);
  // A search that finds nothing leaves the active record where it was.
  EXPECT_FALSE(ds->FindNext());
  EXPECT_EQ(n->AsInteger(), 20);
  EXPECT_TRUE(ds->FindPrior());
  EXPECT_EQ(n->AsInteger(), 15);
  EXPECT_TRUE(ds->FindFirst());
  EXPECT_EQ(n->AsInteger(), 5);
  EXPECT_TRUE(ds->FindNext());
  EXPECT_EQ(n->AsInteger(), 10);

  // Without a handler, or with only a filter text, every row is shown.
  ds->SetOnFilterRecord(nullptr);
  // The text is not evaluated. If it were, no row could pass n > 100, yet row 1 is active and 20
  // are counted.
  ds->SetFilter(u"n > 100");
  ds->SetFiltered(true);
  EXPECT_EQ(n->AsInteger(), 1);
  EXPECT_EQ(ds->RecordCount(), 20);
  // Setting the same value again still goes to the first record.
  ds->MoveBy(6);
  ds->SetFiltered(true);
  EXPECT_EQ(n->AsInteger(), 1);
}

TEST_F(OrvBasDSDataset, RejectingEveryRowLeavesTheDatasetEmpty) {
  ds->SetOnFilterRecord([](TDataSet*, bool& accept) { accept = false; });
  ds->SetFiltered(true);
  ds->Open();
  EXPECT_TRUE(ds->IsEmpty());
  // There is no active record, hence no record number.
  EXPECT_EQ(ds->RecNo(), -1);
  // First reads forward until the cursor reports the end.
  ds->First();
  EXPECT_TRUE(ds->Eof());
  EXPECT_TRUE(Cursor()->Eof());
  // One past the last row, whose position is 19: every row was read and rejected.
  EXPECT_EQ(Cursor()->RowPos(), 20);
}

TEST_F(OrvBasDSDataset, AnExceptionOfTheFilterHandlerGoesToTheApplication) {
  // Must exist before the filter first runs, so that it collects both messages.
  basetest::TExceptionCatcher catcher;
  // Row 3 is rejected before the handler raises, row 4 raises without a decision.
  ds->SetOnFilterRecord([](TDataSet* d, bool& accept) {
    // A row counts as accepted until the handler says otherwise. Row 4 raises with that value
    // untouched and is shown, while row 3 has already been rejected and stays hidden.
    const Integer n = d->FieldByName(u"n")->AsInteger();
    if (n == 3)
      accept = false;
    if (n == 3 || n == 4)
      throw Exception(u"filter failed");
  });
  ds->SetFiltered(true);
  ds->Open();
  std::vector<Integer> shown;
  // Stops after four rows, which is enough to pass both failures. The exceptions do not end the
  // reading: row 5 follows row 4.
  for (; !ds->Eof() && shown.size() < 4; ds->Next())
    shown.push_back(ds->FieldByName(u"n")->AsInteger());
  EXPECT_EQ(shown, (std::vector<Integer>{1, 2, 4, 5}));
  EXPECT_EQ(catcher.Messages, (std::vector<String>{u"filter failed", u"filter failed"}));
  EXPECT_EQ(ds->State(), dsBrowse);
}

TEST_F(OrvBasDSDataset, FieldsReadTheRecordAndWriteInEditing) {
  // Gives the second record a NULL name; the first keeps its text for the check outside editing.
  Cursor()->Rows[1][1] = Null();
  ds->SetReadOnly(false);
  ds->Open();
  TField* n = ds->FieldByName(u"n");
  TField* name = ds->FieldByName(u"name");
  EXPECT_EQ(name->AsString(), u"row 1");
  EXPECT_EQ(basetest::DatabaseErrorOf([&] { name->SetAsString(u"x"); }),
            u"Dataset not in edit or insert mode");

  ds->Next();
  EXPECT_TRUE(name->IsNull());
  // The fetched value of a NULL column is NULL too.
  EXPECT_TRUE(VarIsNull(name->OldValue()));
  ds->Edit();
  name->SetAsString(u"changed");
  // Clearing changes the edited value only, so OldValue still gives the fetched 2.
  n->Clear();
  EXPECT_EQ(name->AsString(), u"changed");
  EXPECT_TRUE(n->IsNull());
  EXPECT_TRUE(VarIsNull(name->OldValue()));
  EXPECT_EQ(n->OldValue().AsInteger(), 2);
  EXPECT_TRUE(ds->Modified());
  ds->Cancel();

  // A read-only field refuses the value even though the dataset itself is in edit mode.
  n->SetReadOnly(true);
  ds->Edit();
  EXPECT_EQ(basetest::DatabaseErrorOf([&] { n->SetAsInteger(5); }),
            u"Field 'n' cannot be modified");
  ds->Cancel();
}

TEST_F(OrvBasDSDataset, CurrentRecordIsTheCursorsRowOfTheActiveRecord) {
  ds->SetReadOnly(false);
  ds->Open();
  ds->MoveBy(4);
  // The row is copied in the cursor's format, so the buffer needs the cursor's record size. The
  // integer n is the first column and lies at offset 0.
  std::vector<Byte> row(static_cast<size_t>(Cursor()->RecordSize()));
  EXPECT_TRUE(ds->GetCurrentRecord(row.data()));
  Integer n = 0;
  std::memcpy(&n, row.data(), 4);
  EXPECT_EQ(n, 5);
  EXPECT_FALSE(ds->GetCurrentRecord(nullptr));
  // An inserted record has no row in the cursor yet, so there is nothing to copy, no record number
  // and no bookmark to return to.
  ds->Insert();
  EXPECT_FALSE(ds->GetCurrentRecord(row.data()));
  EXPECT_EQ(ds->RecNo(), -1);
  EXPECT_TRUE(ds->Bookmark().empty());
  EXPECT_EQ(ds->BookmarkOf(ds->Active()).BookmarkData, -1);
  EXPECT_EQ(ds->BookmarkOf(ds->Active()).BookmarkFlag, bfInserted);
  // A new record starts with every column NULL.
  EXPECT_TRUE(ds->FieldByName(u"n")->IsNull());
  ds->Cancel();
}

TEST_F(OrvBasDSDataset, AFieldBeyondTheCursorsColumnsReadsNothing) {
  // The cursor moves on to a result set of one column under the open dataset.
  ds->SetSQL(u"call two_sets");
  // One further result set: its columns first, then its two rows.
  Cursor()->MoreResults = {{{{u"n", otInteger, 4}}, {{41}, {42}}}};
  ds->Open();
  TField* name = ds->FieldByName(u"name");
  EXPECT_EQ(name->AsString(), u"row 1");
  // Resuming the cursor itself leaves the dataset's fields as they are, so name still refers to a
  // second column that the cursor no longer has.
  ASSERT_TRUE(Cursor()->Resume());
  EXPECT_TRUE(name->IsNull());
  EXPECT_EQ(name->AsString(), u"");
  ds->Close();
}

TEST_F(OrvBasDSDataset, BlobCacheEntriesLiveInTheActiveRecordUntilItsNextFetch) {
  Cursor()->Columns.push_back({u"notes", otMemo, 0});
  for (auto& row : Cursor()->Rows)
    row.push_back(u"memo");
  // A single record buffer makes every move overwrite the active record, and with it the cache
  // entry.
  basetest::TGrid grid(ds.get(), 1);
  for (bool cache : {true, false}) {
    SCOPED_TRACE(cache ? "CacheBlobs on" : "CacheBlobs off");
    ds->SetCacheBlobs(cache);
    ds->Open();
    TField* notes = ds->FieldByName(u"notes");
    const TBytes value{1, 2, 3};
    // A value set for a buffer other than the active record is dropped.
    ds->SetBlobData(notes, ds->Temp(), value);
    EXPECT_TRUE(ds->GetBlobData(notes, ds->Temp()).empty());
    // The entry is kept in both passes, so storing it does not depend on CacheBlobs.
    ds->SetBlobData(notes, ds->Active(), value);
    EXPECT_EQ(ds->GetBlobData(notes, ds->Active()), value);
    // The one buffer is filled with the next row and then with the first again.
    ds->Next();
    ds->Prior();
    EXPECT_TRUE(ds->GetBlobData(notes, ds->Active()).empty());
    ds->SetBlobData(notes, ds->Active(), value);
    ds->SetCacheBlobs(true);
    // Refreshing fetches the same row anew, which empties its cache just as a move does.
    ds->Refresh();
    EXPECT_TRUE(ds->GetBlobData(notes, ds->Active()).empty());
    ds->Close();
  }
}

TEST_F(OrvBasDSDataset, BookmarksFindTheirRowsAgain) {
  basetest::TGrid grid(ds.get(), 5);
  ds->Open();
  ds->MoveBy(7);
  const TBookmark eighth = ds->Bookmark();
  ds->Next();
  const TBookmark ninth = ds->Bookmark();
  ds->Last();
  ds->GotoBookmark(eighth);
  EXPECT_EQ(ds->FieldByName(u"n")->AsInteger(), 8);
  // The record found is placed in the middle of the window, with two rows on either side.
  EXPECT_EQ(grid.Shown(ds->FieldByName(u"n")), (std::vector<Integer>{6, 7, 8, 9, 10}));

  EXPECT_EQ(ds->CompareBookmarks(eighth, ninth), -1);
  EXPECT_EQ(ds->CompareBookmarks(ninth, eighth), 1);
  EXPECT_EQ(ds->CompareBookmarks(eighth, eighth), 0);
  EXPECT_EQ(ds->CompareBookmarks({}, {}), 0);
  // An empty bookmark sorts after one that names a row, and two empty ones are equal.
  EXPECT_EQ(ds->CompareBookmarks(eighth, {}), -1);
  EXPECT_EQ(ds->CompareBookmarks({}, eighth), 1);

  // The first four bytes of a bookmark hold the row number from 0. Row 20 is therefore one past
  // the last of twenty rows, while eighth holds 7.
  TBookmark beyond = eighth;
  const Integer row = 20;
  std::memcpy(beyond.data(), &row, 4);
  EXPECT_TRUE(ds->BookmarkValid(eighth));
  EXPECT_FALSE(ds->BookmarkValid(beyond));
  // Without a record count every row of 0 or more is accepted.
  ds->SetOnFilterRecord([](TDataSet*, bool&) {});
  ds->SetFiltered(true);
  EXPECT_TRUE(ds->BookmarkValid(beyond));

  ds->Close();
  // Without an open cursor the bookmarks have no order, which 2 reports in place of -1, 0 or 1.
  EXPECT_EQ(ds->CompareBookmarks(eighth, ninth), 2);
  EXPECT_FALSE(ds->BookmarkValid(eighth));
}

} // namespace
