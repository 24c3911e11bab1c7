#pragma once
// A small in-memory dataset for the framework's tests: its rows are kept as native field
// buffers, its record buffers hold each column's presence byte and value, the calculated area,
// one heap byte array per blob column (so that a buffer copied bytewise would be caught) and
// an 8-byte bookmark {row id, flag}. It filters through OnFilterRecord as the framework's
// descendants do, and records the virtual operations the framework calls in a trace.
#include "platform/db/DB.h"

#include <cstring>

#include <functional>
#include <string>
#include <vector>

namespace dbtest {

struct TMemColumn {
  vcl::String Name;
  vcl::TFieldType DataType;
  vcl::Integer Size = 0;
};

class TMemDataSet : public vcl::TDataSet {
  VCL_CLASS(TMemDataSet, vcl::TDataSet)

  static TMemDataSet* Create(vcl::TComponent* owner) {
    return vcl::Construct(new TMemDataSet(owner));
  }

  // The columns, set while the dataset is closed.
  void SetColumns(std::vector<TMemColumn> columns) { FColumns = std::move(columns); }
  // Adds a row of values (Null leaves a column NULL) through a scratch record, without events.
  void AddRow(const vcl::VarArgs& values);
  vcl::Integer RowCount() const { return static_cast<vcl::Integer>(FRows.size()); }
  // The stored value of a column of a row, as its native bytes; empty when NULL.
  vcl::TBytes StoredBytes(vcl::Integer row, vcl::Integer column) const;
  bool StoredIsNull(vcl::Integer row, vcl::Integer column) const;
  // The native bytes of a column in the active record buffer.
  vcl::TBytes ActiveBytes(vcl::Integer column);

  // What the framework called, in order ("InternalEdit", "InternalPost", ...), together with
  // whatever the test appends through Note.
  std::vector<std::string>& Trace() { return FTrace; }
  void Note(const std::string& entry) { FTrace.push_back(entry); }
  // Called at the start of the named step; may raise to make the step fail.
  std::function<void(const std::string& step)> StepHook;
  // InternalOpen raises after opening its cursor.
  bool FailOpen = false;
  // Replaces the base Translate when set.
  std::function<vcl::Integer(const char* src, char* dest, bool toOem)> TranslateHook;
  // Fields read their values in the record buffer (GetFieldDataInPlace), not through a copy.
  bool InPlaceReads = true;
  bool ReadOnlyData = false;
  // The number of buffers allocated and not yet freed.
  vcl::Integer LiveBuffers() const { return FLiveBuffers; }
  vcl::TRecordBuffer Active() { return ActiveBuffer(); }
  vcl::TBookmarkFlag ActiveFlag() { return GetBookmarkFlag(ActiveBuffer()); }
  // A master source, so that chains of datasets and sources can be built.
  void SetMasterSource(vcl::TDataSource* value) {
    if (IsLinkedTo(value))
      vcl::DatabaseError(vcl::SCircularDataLink, this);
    FMasterSource = value;
  }
  vcl::TRecordBuffer Temp() { return TempBuffer(); }
  vcl::TRecordBuffer Calc() { return CalcBuffer(); }
  vcl::Integer Buffers() const { return BufferCount(); }
  using TDataSet::CalculateFields;
  using TDataSet::RestoreState;
  using TDataSet::SetTempState;

  bool GetFieldData(vcl::TField* field, void* buffer) override;
  bool GetFieldDataInPlace(vcl::TField* field, const vcl::Byte*& data) override;
  void SetFieldData(vcl::TField* field, const void* buffer) override;
  vcl::TStream* CreateBlobStream(vcl::TField* field, vcl::TBlobStreamMode mode) override;
  vcl::Integer CompareBookmarks(const vcl::TBookmark& bookmark1,
                                const vcl::TBookmark& bookmark2) override;
  bool BookmarkValid(const vcl::TBookmark& bookmark) override;
  bool IsSequenced() override { return !(Filtered() && OnFilterRecord()); }
  vcl::Integer Translate(const char* src, char* dest, bool toOem) override {
    return TranslateHook ? TranslateHook(src, dest, toOem) : TDataSet::Translate(src, dest, toOem);
  }
  void SetRecNo(vcl::Integer value) override;
  void SetFiltered(bool value) override;

  // The record buffer the state selects, or nil.
  vcl::TRecordBuffer GetActiveRecBuf();
  // The layout of a column in a record buffer.
  vcl::Integer ColumnOffset(vcl::Integer column) const { return FColumnOffsets[column]; }
  vcl::Integer ColumnSize(vcl::Integer column) const;

protected:
  explicit TMemDataSet(vcl::TComponent* owner) : TDataSet(owner) {}

  vcl::TRecordBuffer AllocRecordBuffer() override;
  void FreeRecordBuffer(vcl::TRecordBuffer& buffer) override;
  void InternalInitRecord(vcl::TRecordBuffer buffer) override;
  void ClearCalcFields(vcl::TRecordBuffer buffer) override;
  vcl::TGetResult GetRecord(vcl::TRecordBuffer buffer, vcl::TGetMode getMode,
                            bool doCheck) override;
  vcl::Word GetRecordSize() override { return static_cast<vcl::Word>(FRowSize); }
  void GetBookmarkData(vcl::TRecordBuffer buffer, void* data) override;
  void SetBookmarkData(vcl::TRecordBuffer buffer, const void* data) override;
  vcl::TBookmarkFlag GetBookmarkFlag(vcl::TRecordBuffer buffer) override;
  void SetBookmarkFlag(vcl::TRecordBuffer buffer, vcl::TBookmarkFlag value) override;
  void InternalGotoBookmark(const void* bookmark) override;
  void InternalSetToRecord(vcl::TRecordBuffer buffer) override;
  void InternalFirst() override;
  void InternalLast() override;
  void OpenCursor(bool infoQuery) override;
  void CloseCursor() override;
  void InternalOpen() override;
  void InternalClose() override;
  void InternalInitFieldDefs() override;
  bool IsCursorOpen() override { return FCursorOpen; }
  bool GetCanModify() override { return TDataSet::GetCanModify() && !ReadOnlyData; }
  vcl::TDataSource* GetDataSource() override { return FMasterSource; }
  vcl::Integer GetRecordCount() override;
  vcl::Integer GetRecNo() override;
  void InternalEdit() override;
  void InternalInsert() override;
  void InternalCancel() override;
  void InternalPost() override;
  void InternalDelete() override;
  void InternalRefresh() override;
  void InternalAddRecord(vcl::TRecordBuffer buffer, bool append) override;

private:
  struct Row {
    vcl::Integer Id;
    std::vector<vcl::TBytes> Values; // native bytes; empty with Present false for NULL
    std::vector<bool> Present;
  };

  void Step(const std::string& step);
  void ComputeLayout();
  bool IsBlobColumn(vcl::Integer column) const;
  vcl::TBytes* BlobSlot(vcl::TRecordBuffer buffer, vcl::Integer column) const;
  void RowToBuffer(const Row& row, vcl::TRecordBuffer buffer) const;
  Row BufferToRow(vcl::TRecordBuffer buffer, vcl::Integer id) const;
  vcl::Integer RowIndexOfId(vcl::Integer id) const;
  vcl::Integer BookmarkId(vcl::TRecordBuffer buffer) const;
  bool Accepts(vcl::TRecordBuffer buffer);
  void StoreNewRecord(vcl::TRecordBuffer buffer, bool append);

  vcl::TDataSource* FMasterSource = nullptr;
  std::vector<TMemColumn> FColumns;
  std::vector<Row> FRows;
  vcl::Integer FNextId = 1;
  vcl::Integer FCursor = -1; // row index; -1 before the first, FRows.size() after the last
  bool FCursorOpen = false;
  std::vector<vcl::Integer> FColumnOffsets;
  std::vector<vcl::Integer> FBlobSlots; // per column: its blob slot or -1
  vcl::Integer FRowSize = 0;
  vcl::Integer FCalcOffset = 0;
  vcl::Integer FBlobOffset = 0;
  vcl::Integer FBookmarkOffset = 0;
  vcl::Integer FBufferSize = 0;
  vcl::Integer FBlobColumnCount = 0;
  vcl::TRecordBuffer FFilterBuffer = nullptr;
  vcl::TRecordBuffer FOldBuffer = nullptr;
  vcl::Integer FLiveBuffers = 0;
  std::vector<std::string> FTrace;

  friend class TMemBlobStream;
};

// Native bytes of a value, for the expectations of the tests.
template <class T>
vcl::TBytes NativeBytes(const T& value) {
  vcl::TBytes bytes(sizeof(T));
  std::memcpy(bytes.data(), &value, sizeof(T));
  return bytes;
}

} // namespace dbtest
