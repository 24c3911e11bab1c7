/*
 * Carries a dataset's events to the data links and to the source's own handlers, and keeps each
 * link's window on the dataset's buffers. An event enters at the source's DataEvent, goes to the
 * links first and then to the handlers. State changes take a separate path: the source works out
 * its state anew, and the links derive their active and editing flags from it. The links share the
 * dataset's FActiveRecord and FRecordCount, so FFirstRecord has to be fitted again whenever these
 * change.
 */
#include "platform/db/DataSource.h"

#include "platform/db/DBConsts.h"

#include <algorithm>

namespace vcl {

VCL_IMPLEMENT_CLASS(
    TDataSource,
    {
        Property(u"AutoEdit", &TDataSource::AutoEdit, &TDataSource::SetAutoEdit).WithDefault(true),
        Property(u"DataSet", &TDataSource::DataSet, &TDataSource::SetDataSet),
        Property(u"Enabled", &TDataSource::Enabled, &TDataSource::SetEnabled).WithDefault(true),
    })

void TDataSource::Destroy() {
  // Cleared first, so that leaving the dataset does not call the handler of a source being
  // destroyed.
  FOnStateChange = nullptr;
  SetDataSet(nullptr);
  // RemoveDataLink takes the link off the list, which ends the loop. Called directly, it also
  // detaches links whose source is fixed.
  while (!FDataLinks.empty())
    RemoveDataLink(FDataLinks.back());
  inherited::Destroy();
}

void TDataSource::SetDataSet(TDataSet* value) {
  if (value == FDataSet)
    return;
  // Checked before the old dataset is left, so a refused assignment changes nothing.
  if (IsLinkedTo(value))
    DatabaseError(SCircularDataLink, this);
  if (FDataSet)
    FDataSet->RemoveDataSource(this);
  if (value)
    value->AddDataSource(this);
}

void TDataSource::SetEnabled(bool value) {
  FEnabled = value;
  UpdateState();
}

void TDataSource::Edit() {
  if (FAutoEdit && FState == dsBrowse)
    FDataSet->Edit();
}

// If the dataset's master source is this source, the first round already returns true. The walk
// ends with false at a dataset without a source or a source without a dataset; null gives false at
// once.
bool TDataSource::IsLinkedTo(TDataSet* dataSet) {
  while (dataSet) {
    TDataSource* source = dataSet->DataSource();
    if (!source)
      break;
    if (source == this)
      return true;
    dataSet = source->DataSet();
  }
  return false;
}

void TDataSource::AddDataLink(TDataLink* link) {
  FDataLinks.push_back(link);
  link->FDataSource = this;
  // The buffers grow before the link becomes active, so its ActiveChanged already finds the
  // records for its window.
  if (FDataSet)
    FDataSet->UpdateBufferCount();
  link->UpdateState();
}

void TDataSource::RemoveDataLink(TDataLink* link) {
  // With its source cleared, the link's UpdateState turns it inactive. Being off the list, it no
  // longer counts when the dataset works out its buffer count.
  link->FDataSource = nullptr;
  std::erase(FDataLinks, link);
  link->UpdateState();
  if (FDataSet)
    FDataSet->UpdateBufferCount();
}

void TDataSource::NotifyDataLinks(TDataEvent event, NativeInt info) {
  // Goes by index and reads the size each round, because a link's reaction may change the list and
  // make iterators invalid.
  for (size_t i = 0; i < FDataLinks.size(); ++i)
    FDataLinks[i]->DataEvent(event, info);
}

void TDataSource::DataEvent(TDataEvent event, NativeInt info) {
  // Handled ahead of the inactive check, as this event is what brings an inactive source to life.
  if (event == deUpdateState) {
    UpdateState();
    return;
  }
  if (FState == dsInactive)
    return;
  NotifyDataLinks(event, info);
  switch (event) {
  case deFieldChange:
    // The handler is copied, so it may replace or clear OnDataChange while it runs.
    if (TDataChangeEvent handler = FOnDataChange)
      handler(this, reinterpret_cast<TField*>(info));
    break;
  case deRecordChange:
  case deDataSetChange:
  case deDataSetScroll:
  case deLayoutChange:
    if (TDataChangeEvent handler = FOnDataChange)
      handler(this, nullptr);
    break;
  case deUpdateRecord:
    if (TNotifyEvent handler = FOnUpdateData)
      handler(this);
    break;
  default:
    break;
  }
}

void TDataSource::UpdateState() {
  SetState(FEnabled && FDataSet && FDataSet->Active() ? FDataSet->State() : dsInactive);
}

void TDataSource::SetState(TDataSetState value) {
  if (FState == value)
    return;
  TDataSetState prior = FState;
  // Stored before the links are told, since they read it back through State().
  FState = value;
  NotifyDataLinks(deUpdateState, 0);
  if (ComponentState().Contains(csDestroying))
    return;
  if (TNotifyEvent handler = FOnStateChange)
    handler(this);
  // Opening also counts as a data change: going from dsInactive to dsBrowse calls both handlers,
  // going from dsBrowse to dsEdit only OnStateChange.
  if (prior == dsInactive)
    if (TDataChangeEvent handler = FOnDataChange)
      handler(this, nullptr);
}

VCL_IMPLEMENT_CLASS(TDataLink)

void TDataLink::Destroy() {
  // With both flags already false, leaving the source calls neither ActiveChanged nor
  // EditingChanged on a link being destroyed. Clearing FDataSourceFixed keeps SetDataSource from
  // raising.
  FActive = false;
  FEditing = false;
  FDataSourceFixed = false;
  SetDataSource(nullptr);
  inherited::Destroy();
}

void TDataLink::SetDataSource(TDataSource* value) {
  if (value == FDataSource)
    return;
  if (FDataSourceFixed)
    DatabaseError(SDataSourceChange, FDataSource);
  if (FDataSource)
    FDataSource->RemoveDataLink(this);
  if (value)
    value->AddDataLink(this);
}

TDataSet* TDataLink::DataSet() const {
  return FDataSource ? FDataSource->DataSet() : nullptr;
}

void TDataLink::SetReadOnly(bool value) {
  if (value == FReadOnly)
    return;
  FReadOnly = value;
  UpdateState();
}

Integer TDataLink::ActiveRecord() const {
  if (!FActive || FDataSource->State() == dsSetKey)
    return 0;
  return FDataSource->DataSet()->FActiveRecord - FFirstRecord;
}

// Writes the dataset's index directly: no event is sent and the cursor does not move.
void TDataLink::SetActiveRecord(Integer value) {
  if (FActive && FDataSource->State() != dsSetKey)
    FDataSource->DataSet()->FActiveRecord = value + FFirstRecord;
}

void TDataLink::SetBufferCount(Integer value) {
  value = std::max<Integer>(value, 1);
  if (value == FBufferCount)
    return;
  FBufferCount = value;
  if (FActive) {
    UpdateRange();
    FDataSource->DataSet()->UpdateBufferCount();
    UpdateRange();
  }
}

Integer TDataLink::RecordCount() const {
  if (!FActive)
    return 0;
  if (FDataSource->State() == dsSetKey)
    return 1;
  return std::min(FDataSource->DataSet()->FRecordCount, FBufferCount);
}

bool TDataLink::Edit() {
  if (!FReadOnly && FDataSource)
    FDataSource->Edit();
  // Read after the call, because the state change started by Edit sets it. It stays false when
  // AutoEdit is off.
  return FEditing;
}

void TDataLink::UpdateRecord() {
  // While this is set, DataEvent holds back RecordChanged, so writing the field does not make the
  // link reload what it is writing.
  FUpdating = true;
  TryFinally([&] { UpdateData(); }, [&] { FUpdating = false; });
}

void TDataLink::DataSetChanged() {
  RecordChanged(nullptr);
}

void TDataLink::DataSetScrolled(Integer) {
  DataSetChanged();
}

void TDataLink::LayoutChanged() {
  DataSetChanged();
}

void TDataLink::RecordChanged(TField*) {}

void TDataLink::FocusControl(TField**) {}

void TDataLink::DataEvent(TDataEvent event, NativeInt info) {
  if (event == deUpdateState) {
    UpdateState();
    return;
  }
  if (!FActive)
    return;
  switch (event) {
  case deFieldChange:
  case deRecordChange:
    if (!FUpdating)
      RecordChanged(reinterpret_cast<TField*>(info));
    break;
  case deDataSetChange:
  case deDataSetScroll:
  case deLayoutChange: {
    Integer moved = 0;
    if (FDataSource->State() != dsSetKey) {
      // The window first follows its records, then UpdateRange fits it, and the difference is what
      // the link is told. With a window of 3 at 7, 10 records, the last active and a shift of -1,
      // shifted is 6, the fitted start 7 and moved 1.
      Integer shifted = FFirstRecord + (event == deDataSetScroll ? static_cast<Integer>(info) : 0);
      FFirstRecord = shifted;
      UpdateRange();
      moved = FFirstRecord - shifted;
    }
    if (event == deDataSetScroll)
      DataSetScrolled(moved);
    else if (event == deDataSetChange)
      DataSetChanged();
    else
      LayoutChanged();
    break;
  }
  case deUpdateRecord:
    UpdateRecord();
    break;
  case deCheckBrowseMode:
    CheckBrowseMode();
    break;
  case deFocusControl:
    FocusControl(reinterpret_cast<TField**>(info));
    break;
  default:
    break;
  }
}

void TDataLink::UpdateState() {
  SetActive(FDataSource && FDataSource->State() != dsInactive);
  SetEditing(FDataSource && dsEditModes.Contains(FDataSource->State()) && !FReadOnly);
}

void TDataLink::SetActive(bool value) {
  if (value == FActive)
    return;
  FActive = value;
  // The window is fitted before ActiveChanged can read it. When turning inactive there may be no
  // source left, so it is just reset.
  if (value)
    UpdateRange();
  else
    FFirstRecord = 0;
  ActiveChanged();
}

void TDataLink::SetEditing(bool value) {
  if (value == FEditing)
    return;
  FEditing = value;
  EditingChanged();
}

// Moves the window no further than needed. With 5 rows, 10 records and record 7 active, the start
// must lie in 3 to 5: a start of 0 becomes 3, one of 8 becomes 5. The inner max keeps the upper
// bound from falling below the lower, which std::clamp requires.
void TDataLink::UpdateRange() {
  TDataSet* dataSet = FDataSource->DataSet();
  Integer active = dataSet->FActiveRecord;
  Integer lowest = std::max<Integer>(0, active - FBufferCount + 1);
  Integer highest =
      std::min<Integer>(active, std::max<Integer>(0, dataSet->FRecordCount - FBufferCount));
  FFirstRecord = std::clamp(FFirstRecord, lowest, std::max(lowest, highest));
}

} // namespace vcl
