#pragma once
// The dataset: a set of records shown through a cursor that a descendant provides.
//
// A descendant fills the abstract slots (records into buffers, bookmarks, positioning, field
// data, opening and closing); the dataset keeps a ring of record buffers as large as its
// largest data link needs, moves through them, and runs the open, close, edit, insert, post,
// cancel, delete and refresh sequences with their events. The descendant owns the layout of a
// record buffer; the dataset never looks into one and never copies one. The buffers live from
// the cursor's opening (after InternalOpen) until it closes (before InternalClose).
#include "platform/classes/Component.h"
#include "platform/classes/Lists.h"
#include "platform/classes/Streams.h"
#include "platform/db/DBTypes.h"
#include "platform/db/DatabaseError.h"
#include "platform/db/FieldDefs.h"
#include "platform/db/Fields.h"
#include "platform/db/IndexDefs.h"
#include "platform/db/Params.h"
#include "platform/rtl/Variant.h"

#include <functional>
#include <memory>
#include <vector>

namespace vcl {

class TDataSource;

using TDataSetNotifyEvent = std::function<void(TDataSet* DataSet)>;
// An edit, post or delete step failed with E; Action says what happens next (daFail re-raises,
// daAbort ends silently, daRetry runs the step again).
using TDataSetErrorEvent =
    std::function<void(TDataSet* DataSet, EDatabaseError& E, TDataAction& Action)>;
// Accept starts true; the handler may clear it to hide the record.
using TFilterRecordEvent = std::function<void(TDataSet* DataSet, bool& Accept)>;
using TUpdateRecordEvent =
    std::function<void(TDataSet* DataSet, TUpdateKind UpdateKind, TUpdateAction& UpdateAction)>;

class TDataSet : public TComponent {
  VCL_CLASS(TDataSet, TComponent)

  // Closes (without the close events), detaches the data sources and the persistent fields.
  void Destroy() override;

  // --- Opening and closing -----------------------------------------------------------------
  void Open() { SetActive(true); }
  void Close() { SetActive(false); }
  // Open and not opening.
  bool Active() const { return FState != dsInactive && FState != dsOpening; }
  // While the component is read from a form file, only remembered until Loaded.
  virtual void SetActive(bool value);
  TDataSetState State() const { return FState; }
  // EDatabaseError when the dataset is closed, when it is open.
  void CheckActive();
  void CheckInactive();
  // Posts a pending edit (or cancels an unmodified one) and tells the links to leave editing.
  void CheckBrowseMode();

  // --- Moving ------------------------------------------------------------------------------
  void First();
  void Last();
  void Next() { MoveBy(1); }
  void Prior() { MoveBy(-1); }
  // Moves by distance records; the number of records actually moved (negative backwards).
  Integer MoveBy(Integer distance);
  // At the end (a move forward found no record), at the beginning.
  bool Eof() const { return FEOF; }
  bool Bof() const { return FBOF; }
  bool IsEmpty() const { return FActiveRecord >= FRecordCount; }
  Integer RecNo() { return GetRecNo(); }
  virtual void SetRecNo(Integer value);
  Integer RecordCount() { return GetRecordCount(); }
  // Rebuilds the buffers around the cursor's record: rmExact requires that record (else
  // "Record not found"), rmCenter puts it in the middle of the buffers.
  virtual void Resync(TResyncModes mode);
  // Puts the cursor on the active record; forgets where the cursor is.
  void UpdateCursorPos();
  void CursorPosChanged() { FCurrentRecord = -1; }

  // --- Bookmarks ---------------------------------------------------------------------------
  // The active record's bookmark; empty when it has none (an empty dataset, a new record).
  TBookmark Bookmark();
  void SetBookmark(const TBookmark& value) { GotoBookmark(value); }
  TBookmark GetBookmark() { return Bookmark(); }
  // Makes the record of the bookmark active; an empty bookmark does nothing.
  void GotoBookmark(const TBookmark& bookmark);
  void FreeBookmark(TBookmark& bookmark) { bookmark.clear(); }
  bool BookmarkAvailable();
  Integer BookmarkSize() const { return FBookmarkSize; }
  // -1, 0 or 1 by the order of the records; an empty bookmark sorts first. The base body
  // compares the bytes.
  virtual Integer CompareBookmarks(const TBookmark& bookmark1, const TBookmark& bookmark2);
  // Whether the bookmark names a record of the dataset; the base body answers false.
  virtual bool BookmarkValid(const TBookmark& bookmark);

  // --- Searching ---------------------------------------------------------------------------
  bool FindFirst() { return SetFoundResult(FindRecord(true, true)); }
  bool FindLast() { return SetFoundResult(FindRecord(true, false)); }
  bool FindNext() { return SetFoundResult(FindRecord(false, true)); }
  bool FindPrior() { return SetFoundResult(FindRecord(false, false)); }
  bool Found() const { return FFound; }
  // The first record whose key fields (";"-separated) hold the key values (one Variant, or an
  // array for several fields) becomes active. The base body reads the records from the first
  // one through GetRecord.
  virtual bool Locate(const String& keyFields, const Variant& keyValues, TLocateOptions options);
  // The result fields' values of the first record whose key fields hold the key values,
  // without moving; Null when there is none.
  virtual Variant Lookup(const String& keyFields, const Variant& keyValues,
                         const String& resultFields);

  // --- Filtering ---------------------------------------------------------------------------
  // The dataset never evaluates Filter; OnFilterRecord decides (in the descendant's GetRecord)
  // while Filtered is set.
  bool Filtered() const { return FFiltered; }
  virtual void SetFiltered(bool value);
  const String& Filter() const { return FFilterText; }
  virtual void SetFilter(const String& value);
  const TFilterRecordEvent& OnFilterRecord() const { return FOnFilterRecord; }
  virtual void SetOnFilterRecord(TFilterRecordEvent value);

  // --- Editing -----------------------------------------------------------------------------
  void Edit();
  void Insert();
  void Append();
  // Stores the edited record; outside editing raises "Dataset not in edit or insert mode".
  virtual void Post();
  virtual void Cancel();
  void Delete();
  void Refresh();
  // A new record with the values for the fields in order (Empty leaves a field alone), stored
  // at once through InternalAddRecord.
  void InsertRecord(const VarArgs& values);
  void AppendRecord(const VarArgs& values);
  // Edits the active record (unless it is being edited) and gives the fields the values.
  void SetFields(const VarArgs& values);
  // Makes every field of the edited record NULL.
  void ClearFields();
  // Tells the links to write what they hold into the fields.
  void UpdateRecord();
  bool Modified() const { return FModified; }
  bool CanModify() { return GetCanModify(); }

  // --- Data-aware controls -----------------------------------------------------------------
  // Nestable; while disabled, links and data sources hear nothing, and the last
  // EnableControls tells them what changed.
  void DisableControls();
  void EnableControls();
  bool ControlsDisabled() const { return FDisableCount != 0; }
  // Passes an event on to the data sources (unless controls are disabled) after the dataset's
  // own reaction: a field change marks the record modified, recalculates and fires the field's
  // OnChange; a property change marks the field definitions stale.
  virtual void DataEvent(TDataEvent event, NativeInt info);
  TDataSource* DataSource() { return GetDataSource(); }
  // Whether following dataSource's dataset, its master source and so on reaches this dataset.
  bool IsLinkedTo(TDataSource* dataSource);

  // --- Fields ------------------------------------------------------------------------------
  TFieldDefs* FieldDefs() const { return FFieldDefs; }
  void SetFieldDefs(TFieldDefs* value) { FFieldDefs->Assign(value); }
  TFields* Fields() const { return FFields; }
  Integer FieldCount() const { return FFields->Count(); }
  TField* FindField(const String& fieldName) const { return FFields->FindField(fieldName); }
  TField* FieldByName(const String& fieldName) const;
  TField* FieldByNumber(Integer fieldNo) const { return FFields->FieldByNumber(fieldNo); }
  // The fields named by a ";"-separated list, added to list in order.
  void GetFieldList(TList* list, const String& fieldNames) const;
  void GetFieldNames(TStrings* list) const { FFields->GetFieldNames(list); }
  // A field's value, or a Variant array of the values for several ";"-separated names.
  Variant FieldValues(const String& fieldNames) const { return GetFieldValue(fieldNames); }
  void SetFieldValues(const String& fieldNames, const Variant& value) {
    SetFieldValue(fieldNames, value);
  }
  Variant GetFieldValue(const String& fieldNames) const;
  void SetFieldValue(const String& fieldNames, const Variant& value);
  // The fields were made from the definitions when the dataset opened.
  bool DefaultFields() const { return FDefaultFields; }
  bool AutoCalcFields() const { return FAutoCalcFields; }
  void SetAutoCalcFields(bool value) { FAutoCalcFields = value; }
  // Asks the cursor for the field definitions: InternalInitFieldDefs directly when the cursor
  // is open, otherwise inside an information query (OpenCursor(true) ... CloseCursor).
  void InitFieldDefs();

  // --- Record data (the descendant's) ------------------------------------------------------
  // The field's native value of the record the state selects; false when it is NULL. buffer
  // nil asks only for presence.
  virtual bool GetFieldData(TField* field, void* buffer);
  // The field's native value read in place, for a dataset that keeps it in that format for
  // the record the state selects: true, with data at the value (at least the field's DataSize
  // bytes, as GetFieldData would write them) or nil for NULL. False when the value must be
  // copied through GetFieldData, which is all the base body answers.
  virtual bool GetFieldDataInPlace(TField* field, const Byte*& data);
  // Writes the field's native value (nil: NULL) into the record the state selects; the
  // descendant validates the field and sends deFieldChange.
  virtual void SetFieldData(TField* field, const void* buffer);
  // A stream over the blob field's value of the record the state selects.
  virtual TStream* CreateBlobStream(TField* field, TBlobStreamMode mode);
  // Copies the cursor's current record into buffer; the base body answers false.
  virtual bool GetCurrentRecord(TRecordBuffer buffer);
  // Copies the zero-terminated text (the base body does not change it) and returns its length.
  virtual Integer Translate(const char* src, char* dest, bool toOem);
  // Whether Translate may change the text it is given in place; a class whose Translate does
  // answers true, and string fields then translate what they read.
  virtual bool TranslatesText() { return true; }
  // The records have numbers (RecNo, RecordCount).
  virtual bool IsSequenced() { return true; }

  // --- Provider interface ------------------------------------------------------------------
  virtual void PSEndTransaction(bool commit);
  virtual void PSExecute();
  // The number of rows affected; resultSet, when given, receives a dataset the caller frees.
  virtual Integer PSExecuteStatement(const String& sql, TParams* params,
                                     TDataSet** resultSet = nullptr);
  virtual String PSGetCommandText();
  virtual TPSCommandType PSGetCommandType();
  // An index definition the caller frees, or nil.
  virtual TIndexDef* PSGetDefaultOrder();
  // Index definitions of the dataset (kept by it), or nil.
  virtual TIndexDefs* PSGetIndexDefs(TIndexOptions options);
  // The fields flagged pfInKey, joined by ";".
  virtual String PSGetKeyFields();
  virtual TParams* PSGetParams();
  virtual String PSGetQuoteChar();
  virtual String PSGetTableName();
  // The update error the provider reports for e: error code 1 and the previous error's code.
  virtual std::unique_ptr<EUpdateError> PSGetUpdateException(const Exception& e,
                                                             const EUpdateError* prev);
  virtual bool PSInTransaction();
  virtual bool PSIsSQLBased();
  virtual bool PSIsSQLSupported();
  virtual void PSReset();
  virtual void PSSetCommandText(const String& commandText);
  virtual void PSSetParams(TParams* params);
  virtual void PSStartTransaction();
  // Applies one update itself; false leaves it to the provider.
  virtual bool PSUpdateRecord(TUpdateKind updateKind, TDataSet* delta);

  // --- Events ------------------------------------------------------------------------------
#define VCL_DATASET_EVENT(Name, Type)                                                              \
  const Type& Name() const {                                                                       \
    return F##Name;                                                                                \
  }                                                                                                \
  void Set##Name(Type value) {                                                                     \
    F##Name = std::move(value);                                                                    \
  }
  VCL_DATASET_EVENT(BeforeOpen, TDataSetNotifyEvent)
  VCL_DATASET_EVENT(AfterOpen, TDataSetNotifyEvent)
  VCL_DATASET_EVENT(BeforeClose, TDataSetNotifyEvent)
  VCL_DATASET_EVENT(AfterClose, TDataSetNotifyEvent)
  VCL_DATASET_EVENT(BeforeInsert, TDataSetNotifyEvent)
  VCL_DATASET_EVENT(AfterInsert, TDataSetNotifyEvent)
  VCL_DATASET_EVENT(BeforeEdit, TDataSetNotifyEvent)
  VCL_DATASET_EVENT(AfterEdit, TDataSetNotifyEvent)
  VCL_DATASET_EVENT(BeforePost, TDataSetNotifyEvent)
  VCL_DATASET_EVENT(AfterPost, TDataSetNotifyEvent)
  VCL_DATASET_EVENT(BeforeCancel, TDataSetNotifyEvent)
  VCL_DATASET_EVENT(AfterCancel, TDataSetNotifyEvent)
  VCL_DATASET_EVENT(BeforeDelete, TDataSetNotifyEvent)
  VCL_DATASET_EVENT(AfterDelete, TDataSetNotifyEvent)
  VCL_DATASET_EVENT(BeforeScroll, TDataSetNotifyEvent)
  VCL_DATASET_EVENT(AfterScroll, TDataSetNotifyEvent)
  VCL_DATASET_EVENT(BeforeRefresh, TDataSetNotifyEvent)
  VCL_DATASET_EVENT(AfterRefresh, TDataSetNotifyEvent)
  VCL_DATASET_EVENT(OnCalcFields, TDataSetNotifyEvent)
  VCL_DATASET_EVENT(OnNewRecord, TDataSetNotifyEvent)
  VCL_DATASET_EVENT(OnEditError, TDataSetErrorEvent)
  VCL_DATASET_EVENT(OnPostError, TDataSetErrorEvent)
  VCL_DATASET_EVENT(OnDeleteError, TDataSetErrorEvent)
#undef VCL_DATASET_EVENT

protected:
  explicit TDataSet(TComponent* owner);
  ~TDataSet() override;

  // Opens when the form file said Active; at design time a failure goes to
  // InternalHandleException instead of on.
  void Loaded() override;

  // --- Record buffers (abstract unless said otherwise) ------------------------------------
  virtual TRecordBuffer AllocRecordBuffer();
  virtual void FreeRecordBuffer(TRecordBuffer& buffer);
  virtual void InternalInitRecord(TRecordBuffer buffer);
  // InternalInitRecord, ClearCalcFields, and the bookmark flag bfInserted.
  virtual void InitRecord(TRecordBuffer buffer);
  // The base body does nothing.
  virtual void ClearCalcFields(TRecordBuffer buffer);
  virtual TGetResult GetRecord(TRecordBuffer buffer, TGetMode getMode, bool doCheck);
  // Reported only; the base body answers 0.
  virtual Word GetRecordSize();
  virtual void GetBookmarkData(TRecordBuffer buffer, void* data);
  virtual void SetBookmarkData(TRecordBuffer buffer, const void* data);
  virtual TBookmarkFlag GetBookmarkFlag(TRecordBuffer buffer);
  virtual void SetBookmarkFlag(TRecordBuffer buffer, TBookmarkFlag value);
  virtual void InternalGotoBookmark(const void* bookmark);
  virtual void InternalSetToRecord(TRecordBuffer buffer);
  virtual void InternalFirst();
  virtual void InternalLast();
  // Forward from the first record (restart) or the cursor, backward from the last: the next
  // record GetRecord gives becomes active.
  virtual bool FindRecord(bool restart, bool goForward);

  // --- Cursor ------------------------------------------------------------------------------
  // The base body: InternalInitFieldDefs for an information query, else InternalOpen and the
  // buffers (filled from where InternalOpen left the cursor).
  virtual void OpenCursor(bool infoQuery);
  // The base body: frees the buffers, then InternalClose.
  virtual void CloseCursor();
  virtual void InternalOpen();
  virtual void InternalClose();
  virtual void InternalInitFieldDefs();
  // Reports the exception being handled; the base body hands it to the application's hook.
  virtual void InternalHandleException();
  virtual bool IsCursorOpen();
  // The base body: true while active.
  virtual bool GetCanModify();
  virtual TDataSource* GetDataSource() {
    return nullptr;
  }
  // The base bodies answer -1.
  virtual Integer GetRecordCount();
  virtual Integer GetRecNo();

  // --- Editing (the descendant's; the base bodies do nothing) ------------------------------
  virtual void InternalEdit();
  virtual void InternalInsert();
  virtual void InternalCancel();
  virtual void InternalPost();
  virtual void InternalDelete();
  virtual void InternalRefresh();
  virtual void InternalAddRecord(TRecordBuffer buffer, bool append);

  // --- Events ------------------------------------------------------------------------------
  virtual void DoBeforeOpen();
  virtual void DoAfterOpen();
  virtual void DoBeforeClose();
  virtual void DoAfterClose();
  virtual void DoBeforeInsert();
  virtual void DoAfterInsert();
  virtual void DoBeforeEdit();
  virtual void DoAfterEdit();
  virtual void DoBeforePost();
  virtual void DoAfterPost();
  virtual void DoBeforeCancel();
  virtual void DoAfterCancel();
  virtual void DoBeforeDelete();
  virtual void DoAfterDelete();
  virtual void DoBeforeScroll();
  virtual void DoAfterScroll();
  virtual void DoBeforeRefresh();
  virtual void DoAfterRefresh();
  virtual void DoOnCalcFields();
  virtual void DoOnNewRecord();

  // --- Calculated fields -------------------------------------------------------------------
  // CalculateFields in the calculated-fields state, when there are calculated or lookup fields.
  virtual void GetCalcFields(TRecordBuffer buffer);
  // Makes buffer the calculation buffer, clears its calculated fields, computes the lookup
  // fields and runs OnCalcFields. The buffer stays the calculation buffer afterwards.
  virtual void CalculateFields(TRecordBuffer buffer);

  // --- Services for descendants ------------------------------------------------------------
  void SetState(TDataSetState value);
  // Switches the state for a moment without telling anyone; RestoreState puts it back.
  TDataSetState SetTempState(TDataSetState value);
  void RestoreState(TDataSetState value);
  void SetBookmarkSize(Integer value) {
    FBookmarkSize = value;
  }
  void SetModified(bool value) {
    FModified = value;
  }
  void SetFound(bool value) {
    FFound = value;
  }
  // Raises "Cannot modify a read-only dataset" unless CanModify.
  void CheckCanModify();
  // Raises "Field '%s' must have a value" for a required data field that is NULL.
  void CheckRequiredFields();
  // Retries, fails or aborts an edit, post or delete step as the error handler answers.
  void CheckOperation(const std::function<void()>& operation, const TDataSetErrorEvent& onError);
  void SetDefaultFields(bool value) {
    FDefaultFields = value;
  }
  // A field for every definition but those of unknown type, owned by the dataset.
  void CreateFields();
  // Gives the data fields their column numbers from the definitions (a data field without one
  // raises "Field '%s' not found", one of another type a type mismatch), the calculated and
  // lookup fields their offsets in the calculated area and the blob fields their numbers.
  void BindFields(bool binding);
  // Frees the fields.
  void DestroyFields();

  // Inline: every field read of the active record asks for it.
  TRecordBuffer ActiveBuffer() const {
    return static_cast<size_t>(FActiveRecord) < FBuffers.size()
               ? FBuffers[static_cast<size_t>(FActiveRecord)]
               : nullptr;
  }
  // A buffer of the descendant's layout that no record occupies (FindRecord, Locate, keys).
  TRecordBuffer TempBuffer() const;
  // The buffer CalculateFields works on.
  TRecordBuffer CalcBuffer() const {
    return FCalcBuffer;
  }
  Integer BufferCount() const {
    return FBufferCount;
  }
  Integer ActiveRecord() const {
    return FActiveRecord;
  }
  // The number of records the buffers hold.
  Integer BufferedRecordCount() const {
    return FRecordCount;
  }
  TRecordBuffer Buffers(Integer index) const {
    return FBuffers[static_cast<size_t>(index)];
  }
  // Bytes of the calculated area: per calculated or lookup field a presence byte and its data.
  Integer CalcFieldsSize() const {
    return FCalcFieldsSize;
  }
  Integer BlobFieldCount() const {
    return FBlobFieldCount;
  }

private:
  void OpenDataSet();
  void CloseDataSet();
  void DoInternalOpen();
  void UpdateBufferCount();
  void SetBufferCount(Integer value);
  void SetBufListSize(Integer value);
  void ClearBuffers();
  void ActivateBuffers();
  void MoveBuffer(Integer curIndex, Integer newIndex);
  void SetCurrentRecord(Integer index);
  bool GetNextRecord();
  bool GetPriorRecord();
  Integer GetNextRecords();
  Integer GetPriorRecords();
  void FreeFieldBuffers();
  void BeginInsertAppend();
  void EndInsertAppend();
  void AddRecord(const VarArgs& values, bool append);
  bool SetFoundResult(bool found) {
    FFound = found;
    return found;
  }
  // Reads the records from the first through GetRecord into the temporary buffer until one
  // holds the key values, and runs onFound while the fields read that record; the cursor stays
  // on it.
  bool ScanForKey(const String& keyFields, const Variant& keyValues, TLocateOptions options,
                  const std::function<void()>& onFound);
  void AddDataSource(TDataSource* dataSource);
  void RemoveDataSource(TDataSource* dataSource);
  void AdjustLinkWindows(Integer delta);
  void AddField(TField* field);
  void RemoveField(TField* field);

  TDataSetState FState = dsInactive;
  TFieldDefs* FFieldDefs = nullptr;
  TFields* FFields = nullptr;
  std::vector<TDataSource*> FDataSources;
  std::vector<TRecordBuffer> FBuffers;
  Integer FBufferCount = 0;
  Integer FRecordCount = 0;
  Integer FActiveRecord = 0;
  Integer FCurrentRecord = -1;
  TRecordBuffer FCalcBuffer = nullptr;
  Integer FBookmarkSize = 0;
  Integer FCalcFieldsSize = 0;
  Integer FBlobFieldCount = 0;
  Integer FDisableCount = 0;
  TDataSetState FDisableState = dsInactive;
  TDataEvent FEnableEvent = deDataSetChange;
  bool FBOF = true;
  bool FEOF = true;
  bool FModified = false;
  bool FFound = false;
  bool FFiltered = false;
  bool FDefaultFields = false;
  bool FAutoCalcFields = true;
  bool FStreamedActive = false;
  bool FInternalOpenComplete = false;
  String FFilterText;
  TFilterRecordEvent FOnFilterRecord;
  TDataSetNotifyEvent FBeforeOpen, FAfterOpen, FBeforeClose, FAfterClose, FBeforeInsert,
      FAfterInsert, FBeforeEdit, FAfterEdit, FBeforePost, FAfterPost, FBeforeCancel, FAfterCancel,
      FBeforeDelete, FAfterDelete, FBeforeScroll, FAfterScroll, FBeforeRefresh, FAfterRefresh,
      FOnCalcFields, FOnNewRecord;
  TDataSetErrorEvent FOnEditError, FOnPostError, FOnDeleteError;

  friend class TDataLink;
  friend class TDataSource;
  friend class TField;
  friend class TFields;
  friend class TFieldDefs;
};

inline TFieldRead::TFieldRead(const TField& field) {
  TDataSet* dataSet = field.FDataSet;
  if (!dataSet || field.FValidating ||
      !dataSet->GetFieldDataInPlace(const_cast<TField*>(&field), FData))
    Copy(field);
}

} // namespace vcl
