#pragma once
// Data sources and data links: how data-aware code follows a dataset.
//
// A data source connects one dataset to any number of data links. A link sees a window of
// BufferCount records of the dataset's buffers that always holds the active record, and is
// told of every change through its virtual operations.
#include "platform/db/DataSet.h"

#include <vector>

namespace vcl {

class TDataLink;

using TDataChangeEvent = std::function<void(TObject* Sender, TField* Field)>;

class TDataSource : public TComponent {
  VCL_CLASS(TDataSource, TComponent)

  static TDataSource* Create(TComponent* owner) { return Construct(new TDataSource(owner)); }
  // Leaves the dataset and detaches every link.
  void Destroy() override;

  TDataSet* DataSet() const { return FDataSet; }
  // EDatabaseError "Circular data links are not allowed" when the dataset is linked to this
  // source already.
  void SetDataSet(TDataSet* value);
  // The dataset's state while enabled and open, else dsInactive.
  TDataSetState State() const { return FState; }
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool value);
  // Editing a control starts editing the dataset.
  bool AutoEdit() const { return FAutoEdit; }
  void SetAutoEdit(bool value) { FAutoEdit = value; }
  // Puts the dataset into edit mode when AutoEdit is set and it is browsing.
  void Edit();
  // Whether following dataSet's master source, its dataset and so on reaches this source.
  bool IsLinkedTo(TDataSet* dataSet);

  const TNotifyEvent& OnStateChange() const { return FOnStateChange; }
  void SetOnStateChange(TNotifyEvent value) { FOnStateChange = std::move(value); }
  // With the field for one field's change, nil for a move or a change of the whole record.
  const TDataChangeEvent& OnDataChange() const { return FOnDataChange; }
  void SetOnDataChange(TDataChangeEvent value) { FOnDataChange = std::move(value); }
  const TNotifyEvent& OnUpdateData() const { return FOnUpdateData; }
  void SetOnUpdateData(TNotifyEvent value) { FOnUpdateData = std::move(value); }

  Integer DataLinkCount() const { return static_cast<Integer>(FDataLinks.size()); }
  TDataLink* DataLinks(Integer index) const { return FDataLinks.at(static_cast<size_t>(index)); }

protected:
  explicit TDataSource(TComponent* owner) : TComponent(owner) {}

private:
  void AddDataLink(TDataLink* link);
  void RemoveDataLink(TDataLink* link);
  void DataEvent(TDataEvent event, NativeInt info);
  void NotifyDataLinks(TDataEvent event, NativeInt info);
  void UpdateState();
  void SetState(TDataSetState value);

  TDataSet* FDataSet = nullptr;
  std::vector<TDataLink*> FDataLinks;
  TDataSetState FState = dsInactive;
  bool FEnabled = true;
  bool FAutoEdit = true;
  TNotifyEvent FOnStateChange;
  TDataChangeEvent FOnDataChange;
  TNotifyEvent FOnUpdateData;

  friend class TDataSet;
  friend class TDataLink;
};

class TDataLink : public TPersistent {
  VCL_CLASS(TDataLink, TPersistent)

  static TDataLink* Create() { return Construct(new TDataLink()); }
  // Leaves the data source.
  void Destroy() override;

  TDataSource* DataSource() const { return FDataSource; }
  // Leaves the former source and joins the new one; EDatabaseError when the source is fixed.
  void SetDataSource(TDataSource* value);
  bool DataSourceFixed() const { return FDataSourceFixed; }
  void SetDataSourceFixed(bool value) { FDataSourceFixed = value; }
  TDataSet* DataSet() const;
  // The source's dataset is open (and the source enabled).
  bool Active() const { return FActive; }
  // The dataset is being edited and the link is not read-only.
  bool Editing() const { return FEditing; }
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool value);
  // The active record's position in the link's window, 0 .. BufferCount - 1. Setting it makes
  // another record of the window active for reading; the caller puts the old value back.
  Integer ActiveRecord() const;
  void SetActiveRecord(Integer value);
  // The number of records the link sees at once (1 by default).
  Integer BufferCount() const { return FBufferCount; }
  void SetBufferCount(Integer value);
  // The records the window holds (at most BufferCount).
  Integer RecordCount() const;
  // Edits the dataset through the data source (AutoEdit); whether the link is editing.
  bool Edit();
  // Writes the control's value into the field (OnUpdateData of the owner of the link).
  void UpdateRecord();

protected:
  TDataLink() = default;

  // The link became active or inactive.
  virtual void ActiveChanged() {}
  // The link's Editing changed.
  virtual void EditingChanged() {}
  // The whole dataset changed; the base body calls RecordChanged(nil).
  virtual void DataSetChanged();
  // The records moved by distance positions in the link's window; the base body calls
  // DataSetChanged.
  virtual void DataSetScrolled(Integer distance);
  // The fields or their layout changed; the base body calls DataSetChanged.
  virtual void LayoutChanged();
  // One field changed (field), or the whole record (nil).
  virtual void RecordChanged(TField* field);
  // The dataset is about to post: the link writes its value (UpdateRecord).
  virtual void UpdateData() {}
  // The dataset asks its links to leave editing.
  virtual void CheckBrowseMode() {}
  // The link should focus the control showing *field and clear *field when it did.
  virtual void FocusControl(TField** field);

private:
  void DataEvent(TDataEvent event, NativeInt info);
  void UpdateState();
  void SetActive(bool value);
  void SetEditing(bool value);
  // Moves the window so that it holds the active record and shows as many records as the
  // buffers hold.
  void UpdateRange();

  TDataSource* FDataSource = nullptr;
  Integer FFirstRecord = 0;
  Integer FBufferCount = 1;
  bool FActive = false;
  bool FEditing = false;
  bool FReadOnly = false;
  bool FUpdating = false;
  bool FDataSourceFixed = false;

  friend class TDataSource;
  friend class TDataSet;
};

} // namespace vcl
