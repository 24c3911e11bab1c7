// The dataset's editing sequences, data events, controls and calculated fields.
#include "platform/db/DBConsts.h"
#include "platform/db/DataSet.h"
#include "platform/db/DataSource.h"

namespace vcl {

// --- Editing ----------------------------------------------------------------------------------

void TDataSet::CheckBrowseMode() {
  CheckActive();
  DataEvent(deCheckBrowseMode, 0);
  switch (FState) {
  case dsEdit:
  case dsInsert:
    // The links may still hold unsaved input, and writing it into the fields can set FModified, so
    // this has to come before the test.
    UpdateRecord();
    if (FModified)
      Post();
    else
      Cancel();
    break;
  // The base Post stops after UpdateRecord in this state and leaves FState unchanged.
  case dsSetKey:
    Post();
    break;
  default:
    break;
  }
}

void TDataSet::CheckOperation(const std::function<void()>& operation,
                              const TDataSetErrorEvent& onError) {
  for (;;) {
    try {
      // Repeated on each attempt, because a handler may have moved the cursor before asking for a
      // retry.
      UpdateCursorPos();
      operation();
      return;
    } catch (EDatabaseError& e) {
      // Without a handler the action stays daFail and the exception goes on to the caller.
      TDataAction action = daFail;
      // Works on a copy, so a handler that replaces the event does not destroy the function being
      // run.
      if (TDataSetErrorEvent handler = onError)
        handler(this, e, action);
      if (action == daFail)
        throw;
      if (action == daAbort)
        Abort();
    }
  }
}

void TDataSet::Edit() {
  if (FState == dsEdit || FState == dsInsert)
    return;
  // An empty dataset has no record to edit, so editing starts a new one.
  if (FRecordCount == 0) {
    Insert();
    return;
  }
  CheckBrowseMode();
  CheckCanModify();
  DoBeforeEdit();
  // Runs before SetState, so a failure leaves the dataset browsing.
  CheckOperation([this] { InternalEdit(); }, FOnEditError);
  GetCalcFields(ActiveBuffer());
  SetState(dsEdit);
  DataEvent(deRecordChange, 0);
  DoAfterEdit();
}

void TDataSet::BeginInsertAppend() {
  CheckBrowseMode();
  CheckCanModify();
  DoBeforeInsert();
  DoBeforeScroll();
}

void TDataSet::EndInsertAppend() {
  // The state changes first so that OnNewRecord can assign field values.
  SetState(dsInsert);
  try {
    DoOnNewRecord();
  } catch (...) {
    UpdateCursorPos();
    FreeFieldBuffers();
    SetState(dsBrowse);
    Resync({});
    throw;
  }
  // Values given by OnNewRecord do not count as a change: a new record nobody touches afterwards
  // is cancelled by CheckBrowseMode, not posted.
  FModified = false;
  DataEvent(deDataSetChange, 0);
  DoAfterInsert();
  DoAfterScroll();
}

void TDataSet::Insert() {
  BeginInsertAppend();
  // The new record takes the active record's place; the cursor stays where it is.
  UpdateCursorPos();
  // Index FRecordCount is the first buffer behind the buffered records. With 3 records and slot 1
  // active, buffer 3 moves to slot 1 and the count becomes 4; a full window keeps its count.
  MoveBuffer(FRecordCount, FActiveRecord);
  InitRecord(ActiveBuffer());
  if (FRecordCount < FBufferCount)
    ++FRecordCount;
  InternalInsert();
  EndInsertAppend();
}

void TDataSet::Append() {
  BeginInsertAppend();
  ClearBuffers();
  TRecordBuffer buffer = FBuffers[0];
  InitRecord(buffer);
  // Replaces the bfInserted flag that InitRecord has just set.
  SetBookmarkFlag(buffer, bfEOF);
  FRecordCount = 1;
  FBOF = false;
  GetPriorRecords();
  InternalLast();
  InternalInsert();
  EndInsertAppend();
}

void TDataSet::Post() {
  UpdateRecord();
  if (FState != dsEdit && FState != dsInsert)
    return;
  DataEvent(deCheckBrowseMode, 0);
  DoBeforePost();
  // Checked after BeforePost, so its handler can still fill in missing values.
  CheckRequiredFields();
  // If this raises, the state and the edited buffer stay as they are and the user can correct the
  // record.
  CheckOperation([this] { InternalPost(); }, FOnPostError);
  FreeFieldBuffers();
  SetState(dsBrowse);
  Resync({});
  DoAfterPost();
}

void TDataSet::Cancel() {
  if (FState != dsEdit && FState != dsInsert)
    return;
  DataEvent(deCheckBrowseMode, 0);
  DoBeforeCancel();
  // Remembered now, because SetState below overwrites the state it depends on.
  bool scrollEvents = FState == dsInsert;
  if (scrollEvents)
    DoBeforeScroll();
  UpdateCursorPos();
  InternalCancel();
  FreeFieldBuffers();
  SetState(dsBrowse);
  Resync({});
  DoAfterCancel();
  if (scrollEvents)
    DoAfterScroll();
}

void TDataSet::Delete() {
  CheckActive();
  // A record still being inserted is not stored yet, so deleting it means cancelling it, without
  // the delete events.
  if (FState == dsInsert || FState == dsSetKey) {
    Cancel();
    return;
  }
  if (FRecordCount == 0)
    DatabaseError(SDataSetEmpty, this);
  CheckCanModify();
  DataEvent(deCheckBrowseMode, 0);
  DoBeforeDelete();
  DoBeforeScroll();
  CheckOperation([this] { InternalDelete(); }, FOnDeleteError);
  FreeFieldBuffers();
  SetState(dsBrowse);
  Resync({});
  DoAfterDelete();
  DoAfterScroll();
}

void TDataSet::Refresh() {
  CheckBrowseMode();
  DoBeforeRefresh();
  UpdateCursorPos();
  InternalRefresh();
  // Without rmExact, a record that vanished during the refresh does not raise "Record not found".
  Resync({});
  DoAfterRefresh();
}

void TDataSet::SetFields(const VarArgs& values) {
  if (!dsWriteModes.Contains(FState))
    Edit();
  // Surplus values are ignored and surplus fields left alone: 5 values for 3 fields set 3. A Null
  // value is not Empty and does clear its field.
  Integer count = std::min<Integer>(static_cast<Integer>(values.size()), FieldCount());
  for (Integer i = 0; i < count; ++i)
    if (!VarIsEmpty(values[static_cast<size_t>(i)]))
      FFields->Fields(i)->AssignValue(values[static_cast<size_t>(i)]);
}

void TDataSet::AddRecord(const VarArgs& values, bool append) {
  if (append)
    Append();
  else
    Insert();
  // Only a failed assignment cancels the new record; an error in the steps after it leaves the
  // dataset inserting.
  try {
    SetFields(values);
  } catch (...) {
    Cancel();
    throw;
  }
  DataEvent(deCheckBrowseMode, 0);
  DoBeforePost();
  CheckRequiredFields();
  CheckOperation([this, append] { InternalAddRecord(ActiveBuffer(), append); }, FOnPostError);
  FreeFieldBuffers();
  SetState(dsBrowse);
  Resync({});
  DoAfterPost();
}

void TDataSet::InsertRecord(const VarArgs& values) {
  AddRecord(values, false);
}

void TDataSet::AppendRecord(const VarArgs& values) {
  AddRecord(values, true);
}

void TDataSet::ClearFields() {
  if (!dsEditModes.Contains(FState))
    DatabaseError(SNotEditing, this);
  DataEvent(deCheckBrowseMode, 0);
  FreeFieldBuffers();
  // Not InitRecord, which would also mark the record's bookmark as bfInserted.
  InternalInitRecord(ActiveBuffer());
  if (FState != dsSetKey)
    GetCalcFields(ActiveBuffer());
  DataEvent(deRecordChange, 0);
}

void TDataSet::UpdateRecord() {
  if (!dsEditModes.Contains(FState))
    DatabaseError(SNotEditing, this);
  DataEvent(deUpdateRecord, 0);
}

// --- Data events and controls -----------------------------------------------------------------

void TDataSet::DataEvent(TDataEvent event, NativeInt info) {
  switch (event) {
  case deFieldChange: {
    auto* field = reinterpret_cast<TField*>(info);
    // Changes to calculated and lookup fields never make the record count as modified.
    if (field->FieldKind() == fkData || field->FieldKind() == fkInternalCalc)
      FModified = true;
    if (FState != dsSetKey) {
      // Recalculates before Change, so OnChange already sees the new calculated values.
      if (FCalcFieldsSize != 0 && FAutoCalcFields && field->FieldKind() == fkData && ActiveBuffer())
        GetCalcFields(ActiveBuffer());
      field->Change();
    }
    break;
  }
  case dePropertyChange:
    FFieldDefs->SetUpdated(false);
    break;
  default:
    break;
  }
  if (!ControlsDisabled() && FState != dsBlockRead) {
    // Indexed, with the size read again each turn, so a source added or removed by a reaction
    // invalidates no iterator.
    for (size_t i = 0; i < FDataSources.size(); ++i)
      FDataSources[i]->DataEvent(event, info);
  } else if ((event == deUpdateState && FState == dsInactive) || event == deLayoutChange) {
    // Other events are dropped here, but a close or layout change is remembered, so that
    // EnableControls reports a new layout instead of mere new data.
    FEnableEvent = deLayoutChange;
  }
}

void TDataSet::DisableControls() {
  if (FDisableCount == 0) {
    FDisableState = FState;
    FEnableEvent = deDataSetChange;
  }
  ++FDisableCount;
}

void TDataSet::EnableControls() {
  // A surplus call does nothing. After two DisableControls the first call only lowers the count to
  // 1; the second reaches 0, which lets the events below through.
  if (FDisableCount == 0 || --FDisableCount > 0)
    return;
  if (FDisableState != FState)
    DataEvent(deUpdateState, 0);
  // Skipped if the dataset was closed at either end; the state event above then says enough.
  if (FDisableState != dsInactive && FState != dsInactive)
    DataEvent(FEnableEvent, 0);
}

// --- Calculated fields ------------------------------------------------------------------------

void TDataSet::GetCalcFields(TRecordBuffer buffer) {
  if (FCalcFieldsSize == 0)
    return;
  TDataSetState saved = FState;
  FState = dsCalcFields;
  // The state is restored even when a calculation raises.
  TryFinally([&] { CalculateFields(buffer); }, [&] { FState = saved; });
}

void TDataSet::CalculateFields(TRecordBuffer buffer) {
  FCalcBuffer = buffer;
  if (FState != dsInternalCalc) {
    ClearCalcFields(buffer);
    // Lookup fields come before OnCalcFields, so its handler can use their values.
    for (TField* field : FFields->FList)
      if (field->FieldKind() == fkLookup)
        field->CalcLookupValue();
  }
  DoOnCalcFields();
}

} // namespace vcl
