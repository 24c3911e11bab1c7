// The dataset's record buffers, moving through the records, bookmarks and searching.
//
// FBuffers holds FBufferCount + 1 buffers. The first FRecordCount hold records, in the order
// of the cursor; the one at FRecordCount is the temporary buffer, into which the next record is
// fetched before it joins the others. FCurrentRecord is the buffer whose record the cursor is
// on, -1 when that is not known. Buffers move by their pointers only.
#include "platform/db/DBConsts.h"
#include "platform/db/DataSet.h"
#include "platform/db/DataSource.h"

#include <algorithm>
#include <cstring>

namespace vcl {

// --- Buffers ----------------------------------------------------------------------------------

TRecordBuffer TDataSet::TempBuffer() const {
  // Null while no buffers are allocated, as the index FRecordCount then lies outside the list.
  return static_cast<size_t>(FRecordCount) < FBuffers.size()
             ? FBuffers[static_cast<size_t>(FRecordCount)]
             : nullptr;
}

// The largest window among the links decides, with 1 as the least: links of 1, 10 and 4 records
// give 10, and so 11 allocated buffers. Inactive links count too.
void TDataSet::UpdateBufferCount() {
  if (!FInternalOpenComplete)
    return;
  Integer most = 1;
  for (TDataSource* source : FDataSources)
    for (TDataLink* link : source->FDataLinks)
      most = std::max(most, link->FBufferCount);
  SetBufferCount(most);
}

void TDataSet::SetBufferCount(Integer value) {
  if (value == FBufferCount)
    return;
  // Shrinking from 8 records to 3 with the active one at 5 gives drop = 5 - 2 = 3: records 3 to 5
  // stay and the active one ends at 2. With the active one at 1, drop is 0 and only records at the
  // end go.
  if (FRecordCount > value) {
    // Keeps the active record: the records before it go first, then those at the end.
    Integer drop = std::max<Integer>(0, FActiveRecord - (value - 1));
    // The dropped buffers go to the back, from where SetBufListSize frees them.
    std::rotate(FBuffers.begin(), FBuffers.begin() + drop, FBuffers.end());
    FActiveRecord -= drop;
    FCurrentRecord = FCurrentRecord < drop ? -1 : FCurrentRecord - drop;
    FRecordCount = std::min(FRecordCount - drop, value);
    if (FCurrentRecord >= FRecordCount)
      FCurrentRecord = -1;
    // The indexes above must be final by now, since UpdateRange fits each window to FActiveRecord
    // and FRecordCount.
    AdjustLinkWindows(-drop);
  }
  // The list needs its new size before the fetches below, which write to FBuffers[FRecordCount].
  SetBufListSize(value + 1);
  FBufferCount = value;
  GetNextRecords();
  // Each record fetched in front moves the others up one position, so the windows move by the same
  // number to keep showing the same records.
  AdjustLinkWindows(GetPriorRecords());
}

void TDataSet::SetBufListSize(Integer value) {
  auto size = static_cast<size_t>(value);
  while (FBuffers.size() > size) {
    TRecordBuffer buffer = FBuffers.back();
    // Taken off the list first, so that the list names no freed buffer even if FreeRecordBuffer
    // raises.
    FBuffers.pop_back();
    FreeRecordBuffer(buffer);
  }
  while (FBuffers.size() < size)
    FBuffers.push_back(AllocRecordBuffer());
}

// Inactive links are passed over, as UpdateRange needs a source that has a dataset.
void TDataSet::AdjustLinkWindows(Integer delta) {
  for (TDataSource* source : FDataSources)
    for (TDataLink* link : source->FDataLinks)
      if (link->FActive) {
        link->FFirstRecord += delta;
        link->UpdateRange();
      }
}

// Resets the indexes only; the buffers stay allocated. Both flags set together stand for a dataset
// without records.
void TDataSet::ClearBuffers() {
  FRecordCount = 0;
  FActiveRecord = 0;
  FCurrentRecord = -1;
  FBOF = true;
  FEOF = true;
}

// Expects a fetched record in the first buffer and makes it the only one held.
void TDataSet::ActivateBuffers() {
  FRecordCount = 1;
  FActiveRecord = 0;
  FCurrentRecord = 0;
  FBOF = false;
  FEOF = false;
}

// Shifts the buffers in between: moving 0 to 3 turns A B C D into B C D A, moving 3 to 0 turns it
// into D A B C. An unknown FCurrentRecord stays -1.
void TDataSet::MoveBuffer(Integer curIndex, Integer newIndex) {
  if (curIndex == newIndex)
    return;
  auto begin = FBuffers.begin();
  // A scroll by one record, the usual move, swaps two neighbours.
  if (curIndex - newIndex == 1 || newIndex - curIndex == 1)
    std::iter_swap(begin + curIndex, begin + newIndex);
  else if (curIndex < newIndex)
    std::rotate(begin + curIndex, begin + curIndex + 1, begin + newIndex + 1);
  else
    std::rotate(begin + newIndex, begin + curIndex, begin + curIndex + 1);
  // FCurrentRecord follows the buffer it names.
  if (FCurrentRecord == curIndex)
    FCurrentRecord = newIndex;
  else if (curIndex < newIndex && FCurrentRecord > curIndex && FCurrentRecord <= newIndex)
    --FCurrentRecord;
  else if (newIndex < curIndex && FCurrentRecord >= newIndex && FCurrentRecord < curIndex)
    ++FCurrentRecord;
}

// Puts the cursor back on a held record, so that a following gmNext or gmPrior starts from there.
// For bfInserted the cursor is not moved, yet the buffer counts as current.
void TDataSet::SetCurrentRecord(Integer index) {
  if (FCurrentRecord == index)
    return;
  TRecordBuffer buffer = FBuffers[static_cast<size_t>(index)];
  switch (GetBookmarkFlag(buffer)) {
  case bfCurrent:
    InternalSetToRecord(buffer);
    break;
  case bfBOF:
    InternalFirst();
    break;
  case bfEOF:
    InternalLast();
    break;
  case bfInserted:
    break;
  }
  FCurrentRecord = index;
}

void TDataSet::UpdateCursorPos() {
  if (FRecordCount > 0)
    SetCurrentRecord(FActiveRecord);
}

// Reads on from the last held record. With room left the new record joins at the end; when full, A
// B C and a new D become B C D, and A's buffer is the next temporary one. FActiveRecord is then
// left to the caller.
bool TDataSet::GetNextRecord() {
  if (FRecordCount > 0)
    SetCurrentRecord(FRecordCount - 1);
  bool fetched = GetRecord(FBuffers[static_cast<size_t>(FRecordCount)], gmNext, true) == grOK;
  if (!fetched) {
    CursorPosChanged();
    return false;
  }
  if (FRecordCount == 0)
    ActivateBuffers();
  else if (FRecordCount < FBufferCount)
    ++FRecordCount;
  else
    MoveBuffer(0, FRecordCount);
  FCurrentRecord = FRecordCount - 1;
  return true;
}

// Reads back from the first held record and puts the new one in front. When the buffers are full,
// the last record's buffer becomes the temporary one.
bool TDataSet::GetPriorRecord() {
  if (FRecordCount > 0)
    SetCurrentRecord(0);
  bool fetched = GetRecord(FBuffers[static_cast<size_t>(FRecordCount)], gmPrior, true) == grOK;
  if (!fetched) {
    CursorPosChanged();
    return false;
  }
  if (FRecordCount == 0) {
    ActivateBuffers();
  } else {
    MoveBuffer(FRecordCount, 0);
    if (FRecordCount < FBufferCount) {
      ++FRecordCount;
      // The held records moved up by one, so this keeps the same record active. With full buffers
      // the index stays and names the record before it.
      ++FActiveRecord;
    }
  }
  FCurrentRecord = 0;
  return true;
}

// Fills free buffers only, so no held record is pushed out, and stops at the first failed fetch.
Integer TDataSet::GetNextRecords() {
  Integer count = 0;
  while (FRecordCount < FBufferCount && GetNextRecord())
    ++count;
  return count;
}

Integer TDataSet::GetPriorRecords() {
  Integer count = 0;
  while (FRecordCount < FBufferCount && GetPriorRecord())
    ++count;
  return count;
}

// --- Moving -------------------------------------------------------------------------------------

void TDataSet::First() {
  CheckBrowseMode();
  DoBeforeScroll();
  // With no record held, GetNextRecord skips SetCurrentRecord and reads on from where
  // InternalFirst leaves the cursor.
  ClearBuffers();
  TryFinally(
      [&] {
        InternalFirst();
        GetNextRecord();
        GetNextRecords();
      },
      [&] {
        // ActivateBuffers cleared both flags, so FBOF is set again. This also runs when a fetch
        // raises, so that the links learn the old records are gone.
        FBOF = true;
        DataEvent(deDataSetChange, 0);
        DoAfterScroll();
      });
}

void TDataSet::Last() {
  CheckBrowseMode();
  DoBeforeScroll();
  ClearBuffers();
  TryFinally(
      [&] {
        InternalLast();
        GetPriorRecord();
        // Each record fetched in front raises FActiveRecord, so the last record stays active: with
        // 3 buffers the index goes 0, 1, 2.
        GetPriorRecords();
      },
      [&] {
        FEOF = true;
        DataEvent(deDataSetChange, 0);
        DoAfterScroll();
      });
}

// Returns the signed number of records moved, which falls short at either end: MoveBy(5) with two
// records left returns 2, sets FEOF and leaves the last record active.
Integer TDataSet::MoveBy(Integer distance) {
  CheckBrowseMode();
  Integer moved = 0;
  DoBeforeScroll();
  if ((distance > 0 && !FEOF) || (distance < 0 && !FBOF)) {
    FBOF = false;
    FEOF = false;
    Integer oldRecordCount = FRecordCount;
    // How many positions the held records moved within the buffers.
    Integer scrolled = 0;
    TryFinally(
        [&] {
          for (; distance > 0; --distance, ++moved) {
            if (FActiveRecord < FRecordCount - 1) {
              ++FActiveRecord;
              continue;
            }
            // Asked before the fetch, which may raise FRecordCount. Only with full buffers do the
            // held records move down one position.
            bool full = FRecordCount == FBufferCount;
            if (!GetNextRecord()) {
              FEOF = true;
              break;
            }
            if (full)
              --scrolled;
            FActiveRecord = FRecordCount - 1;
          }
          for (; distance < 0; ++distance, --moved) {
            if (FActiveRecord > 0) {
              --FActiveRecord;
              continue;
            }
            if (!GetPriorRecord()) {
              FBOF = true;
              break;
            }
            ++scrolled;
            FActiveRecord = 0;
          }
        },
        [&] {
          // When the number of held records is unchanged, the links get the shift alone: with 3
          // full buffers and the last record active, moving on by 2 sends -2.
          if (FRecordCount != oldRecordCount)
            DataEvent(deDataSetChange, 0);
          else
            DataEvent(deDataSetScroll, scrolled);
          DoAfterScroll();
        });
  }
  return moved;
}

// Rebuilds the buffers around the cursor's record. Without rmExact the next record, then the prior
// one, may take its place, and if none can be read the dataset is shown as empty.
void TDataSet::Resync(TResyncModes mode) {
  if (FBuffers.empty())
    DatabaseError(SDataSetClosed, this);
  TRecordBuffer scratch = FBuffers[static_cast<size_t>(FRecordCount)];
  if (mode.Contains(rmExact)) {
    CursorPosChanged();
    if (GetRecord(scratch, gmCurrent, true) != grOK)
      DatabaseError(SRecordNotFound, this);
  } else if (GetRecord(scratch, gmCurrent, false) != grOK &&
             GetRecord(scratch, gmNext, false) != grOK &&
             GetRecord(scratch, gmPrior, false) != grOK) {
    ClearBuffers();
    DataEvent(deDataSetChange, 0);
    return;
  }
  // How many records to put before the one found: rmCenter with 10 buffers gives 4, otherwise the
  // record takes the active one's old position. Read before ActivateBuffers resets FActiveRecord.
  Integer before = mode.Contains(rmCenter) ? (FBufferCount - 1) / 2 : FActiveRecord;
  MoveBuffer(FRecordCount, 0);
  ActivateBuffers();
  TryFinally(
      [&] {
        while (before > 0 && GetPriorRecord())
          --before;
        GetNextRecords();
        // Near the end too few records follow, so the buffers still free are filled from the
        // front.
        GetPriorRecords();
      },
      [&] { DataEvent(deDataSetChange, 0); });
}

// --- Bookmarks
// ------------------------------------------------------------------------------------

bool TDataSet::BookmarkAvailable() {
  return (FState == dsBrowse || FState == dsEdit || FState == dsInsert) && !IsEmpty() &&
         FBookmarkSize > 0 && GetBookmarkFlag(ActiveBuffer()) == bfCurrent;
}

TBookmark TDataSet::Bookmark() {
  if (!BookmarkAvailable())
    return TBookmark();
  TBookmark bookmark(static_cast<size_t>(FBookmarkSize));
  GetBookmarkData(ActiveBuffer(), bookmark.data());
  return bookmark;
}

void TDataSet::GotoBookmark(const TBookmark& bookmark) {
  // Bookmark returns an empty bookmark when there is none to give; going to it does nothing and
  // sends no scroll notices.
  if (bookmark.empty())
    return;
  CheckBrowseMode();
  DoBeforeScroll();
  InternalGotoBookmark(bookmark.data());
  Resync({rmExact, rmCenter});
  DoAfterScroll();
}

// An empty bookmark sorts before a filled one. Filled ones are ordered by memcmp, then by length:
// {1, 2} against {1, 2, 0} agrees over the common part and gives -1.
Integer TDataSet::CompareBookmarks(const TBookmark& bookmark1, const TBookmark& bookmark2) {
  if (bookmark1.empty() || bookmark2.empty())
    return bookmark1.empty() == bookmark2.empty() ? 0 : (bookmark1.empty() ? -1 : 1);
  size_t common = std::min(bookmark1.size(), bookmark2.size());
  int order = std::memcmp(bookmark1.data(), bookmark2.data(), common);
  if (order == 0)
    order = bookmark1.size() < bookmark2.size() ? -1 : (bookmark1.size() > bookmark2.size());
  return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

bool TDataSet::BookmarkValid(const TBookmark&) {
  return false;
}

// --- Searching
// ------------------------------------------------------------------------------------

bool TDataSet::FindRecord(bool restart, bool goForward) {
  CheckBrowseMode();
  DoBeforeScroll();
  // Without restart the search goes on from the active record, so the cursor has to be on it
  // first.
  UpdateCursorPos();
  CursorPosChanged();
  if (restart) {
    if (goForward)
      InternalFirst();
    else
      InternalLast();
  }
  // The temporary buffer takes the record, so a failed search leaves the held records and the
  // active one as they were.
  bool found = GetRecord(TempBuffer(), goForward ? gmNext : gmPrior, true) == grOK;
  if (found) {
    Resync({rmExact, rmCenter});
    DoAfterScroll();
  }
  return found;
}

namespace {

bool IsTextType(TFieldType type) {
  return type == ftString || type == ftWideString || type == ftMemo || type == ftWideMemo;
}

// A null or empty key matches only a null field. The options affect text fields alone: with both
// set, the key smi finds Smithson, whose value is cut to Smi and compared without regard to case.
bool FieldMatches(TField* field, const Variant& key, TLocateOptions options) {
  if (VarIsNull(key) || VarIsEmpty(key))
    return field->IsNull();
  if (field->IsNull())
    return false;
  if (!IsTextType(field->DataType()))
    return VarCompareValue(field->Value(), key) == vrEqual;
  String value = field->AsString();
  String wanted = VarToStr(key);
  if (options.Contains(loPartialKey))
    value = Copy(value, 1, Length(wanted));
  return options.Contains(loCaseInsensitive) ? AnsiSameText(value, wanted) : value == wanted;
}

} // namespace

// Reads the records one by one from the first and stops at the first match. The cursor is left on
// it, which the exact Resync in Locate relies on.
bool TDataSet::ScanForKey(const String& keyFields, const Variant& keyValues, TLocateOptions options,
                          const std::function<void()>& onFound) {
  Owned<TList> fields(TList::Create());
  GetFieldList(fields.get(), keyFields);
  std::vector<Variant> keys;
  // An array of variants is taken apart even for a single field. Its elements go to the fields in
  // order from the low bound: bounds 1 to 2 give elements 1 and 2.
  bool oneValue = fields->Count() == 1 &&
                  !(VarIsArray(keyValues) && keyValues.VarType() == (varArray | varVariant));
  if (oneValue) {
    keys.push_back(keyValues);
  } else {
    Integer low = VarArrayLowBound(keyValues, 1);
    for (Integer i = 0; i < fields->Count(); ++i)
      keys.push_back(VarArrayGet(keyValues, {low + i}));
  }
  CursorPosChanged();
  InternalFirst();
  TRecordBuffer buffer = TempBuffer();
  TRecordBuffer savedCalcBuffer = FCalcBuffer;
  // In this state the fields are read from FCalcBuffer, so the record just fetched can be compared
  // without becoming the active one.
  TDataSetState saved = SetTempState(dsCalcFields);
  bool found = false;
  TryFinally(
      [&] {
        while (!found && GetRecord(buffer, gmNext, true) == grOK) {
          FCalcBuffer = buffer;
          found = true;
          for (Integer i = 0; found && i < fields->Count(); ++i)
            found = FieldMatches(static_cast<TField*>(fields->Items(i)),
                                 keys[static_cast<size_t>(i)], options);
        }
        // Has to run before the state and FCalcBuffer are restored, because Lookup reads the found
        // record's fields in it.
        if (found && onFound)
          onFound();
      },
      [&] {
        RestoreState(saved);
        FCalcBuffer = savedCalcBuffer;
      });
  return found;
}

bool TDataSet::Locate(const String& keyFields, const Variant& keyValues, TLocateOptions options) {
  CheckBrowseMode();
  DoBeforeScroll();
  bool found = ScanForKey(keyFields, keyValues, options, nullptr);
  if (found) {
    Resync({rmExact, rmCenter});
    DoAfterScroll();
  }
  return found;
}

Variant TDataSet::Lookup(const String& keyFields, const Variant& keyValues,
                         const String& resultFields) {
  CheckBrowseMode();
  Variant result = Null();
  // Without a Resync the active record stays the same for the user of the dataset; no match leaves
  // the result Null.
  ScanForKey(keyFields, keyValues, {}, [&] { result = FieldValues(resultFields); });
  return result;
}

// --- Filtering
// -------------------------------------------------------------------------------------

void TDataSet::SetFiltered(bool value) {
  FFiltered = value;
}

void TDataSet::SetFilter(const String& value) {
  FFilterText = value;
}

void TDataSet::SetOnFilterRecord(TFilterRecordEvent value) {
  FOnFilterRecord = std::move(value);
}

} // namespace vcl
