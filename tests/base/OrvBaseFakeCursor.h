#pragma once
// A fake cursor that serves rows from memory, so that the cursor base runs without a database,
// and a fake dataset over it.
#include "OrvBaseFakes.h"
#include "base/OrvBasDS.h"

#include <vector>

namespace basetest {

// Driver type codes of the fake, one per data kind; the wide memo's marks its blob stream as
// holding national text.
constexpr vcl::Integer ExtTypeOf(orv::TOrvaneFieldTypes kind) {
  return 100 + kind;
}

struct TFakeColumn {
  vcl::String Name;
  orv::TOrvaneFieldTypes Kind;
  vcl::Integer Size; // bytes in the row image; long columns keep nothing there
  orv::TOrvaneKeyIndicator Key = orv::kiRegularField;
};

// A result set of a procedure after its first one.
struct TFakeResultSet {
  std::vector<TFakeColumn> Columns;
  std::vector<std::vector<vcl::Variant>> Rows;
};

// Every statement whose text begins "select" has the columns and rows given, described when
// it is prepared; one that begins "call" is a procedure whose columns are described when it
// opens and which moves on to MoreResults by Resume; any other text has no result set. A text
// containing "fail" fails to prepare. Failures set the session's last error (code -1 unless a
// code is given).
class TFakeSQL : public orv::TOrvaneSQL {
  VCL_CLASS(TFakeSQL, orv::TOrvaneSQL)

  static TFakeSQL* Create(vcl::TComponent* owner = nullptr) {
    return vcl::Construct(new TFakeSQL(owner));
  }

  Log Calls;
  std::vector<TFakeColumn> Columns;
  std::vector<std::vector<vcl::Variant>> Rows;
  bool UniDirectional = false;
  // Output host variables the executed statement describes: names and values.
  std::vector<std::pair<vcl::String, vcl::Variant>> Outputs;
  // Buffer bytes of the output list as the execution found them.
  vcl::TBytes OutputBufferAtExecute;
  std::vector<TFakeResultSet> MoreResults;
  // A failing Resume, Next or open reports this code (0: they do not fail); a failing open
  // leaves the cursor closed.
  vcl::Integer ResumeError = 0;
  vcl::Integer FetchError = 0;
  vcl::Integer OpenError = 0;
  // A failing Modify, Append or Delete reports this code and changes nothing.
  vcl::Integer PositionedError = 0;

  // Logs the six events.
  void LogEvents();
  // The value of a column in the current row, as the server holds it.
  vcl::Variant ServerValue(vcl::Integer fieldNo) const;

  using TOrvaneSQL::CheckPushError;
  using TOrvaneSQL::CheckVarType;
  using TOrvaneSQL::GetField;
  using TOrvaneSQL::InternalAddFieldDef;
  using TOrvaneSQL::InternalGetVariableTypeAndLength;
  using TOrvaneSQL::InternalSetVariables;
  using TOrvaneSQL::RaiseLastError;
  vcl::Integer FetchCount() const { return FFetchCount; }
  vcl::Integer PreparedFetchCount() const { return FPreparedFetchCount; }
  vcl::Integer FetchedRows() const { return FFetchedRows; }
  vcl::Byte* Window() const { return FBuffer; }
  vcl::Byte* NullsWindow() const { return FNullsBuffer; }
  bool ReadOnly() const { return FReadOnly; }

  bool Next() override;
  bool Prev() override;
  bool Curr() override;
  bool Resume() override;
  bool GetStillInProc() override { return FStillInProc; }
  // The current row buffer becomes the row the cursor stands on, or a new last row; the row the
  // cursor stands on is removed.
  bool Modify() override;
  bool Append() override;
  bool Delete() override;
  vcl::Variant GetFieldData(vcl::Byte* buffer, vcl::Integer offset, vcl::Integer size,
                            orv::TOrvaneFieldTypes kind, orv::TOrvaneBlobStream* blob) override;
  void PutFieldData(vcl::Byte* buffer, vcl::Integer offset, vcl::Integer size,
                    orv::TOrvaneFieldTypes kind, const vcl::Variant& value,
                    orv::TOrvaneBlobStream* blob) override;
  bool GetNullIndicator(vcl::Byte* buffer, vcl::Integer fieldNo) override;
  void PutNullIndicator(vcl::Byte* buffer, vcl::Integer fieldNo, bool isNull) override;

protected:
  explicit TFakeSQL(vcl::TComponent* owner) : TOrvaneSQL(owner) {}

  void InternalLoadLibraryProcs() override { Calls.push_back("LoadLibraryProcs"); }
  bool InternalPrepare(const vcl::String& sql) override;
  bool InternalPrepareOpen(const vcl::String& sql) override;
  bool InternalBindOpenVariables(vcl::TStrings* blobVariables) override;
  bool InternalIsUniDirectional() override { return UniDirectional; }
  bool InternalOpen(bool readOnly, vcl::TStrings* blobVariables) override;
  void InternalClose() override;
  void InternalUnprepareOpen() override;
  bool InternalPrepareExecute(const vcl::String& sql) override;
  bool InternalBindExecVariables(vcl::TStrings* blobVariables) override;
  bool InternalExecute(vcl::TStrings* blobVariables) override;
  void InternalUnprepareExecute() override;
  vcl::Integer InternalGetVariableLength(orv::TOrvaneFieldTypes kind) override;
  vcl::Integer InternalGetVariableExtType(orv::TOrvaneFieldTypes& kind) override {
    return ExtTypeOf(kind);
  }
  bool InternalFetchFirst() override;
  bool InternalFetchNext() override;
  bool InternalMoveToFirst() override;
  bool InternalMoveToLast() override;
  bool InternalMoveTo(vcl::Integer rowPos) override;
  orv::TOrvaneBlobStream* InternalCreateBlobStream(const vcl::String& fieldName) override;

private:
  void DescribeColumns();
  // Fills the window with the rows from first on and makes row first current.
  bool FillWindow(vcl::Integer first);
  void MakeCurrent(vcl::Integer fetchPos);
  // No row in the window; the current row reads as all NULL and the position is rowPos.
  void EmptyWindow(vcl::Integer rowPos);
  bool Fail(vcl::Integer code);
  // The values of the current row buffer, long ones from their streams.
  std::vector<vcl::Variant> CurrentValues();
  bool IsProcedure() const { return FCurrOpenStatement.starts_with(u"call"); }

  vcl::Integer FWindowStart = 0;
  bool FStillInProc = false;
};

// A blob stream that loads its value from the fake cursor's current row.
class TFakeBlobStream : public orv::TOrvaneBlobStream {
  VCL_CLASS(TFakeBlobStream, orv::TOrvaneBlobStream)

  static TFakeBlobStream* Create(orv::TOrvaneBlobManager* manager, const vcl::String& field) {
    return vcl::Construct(new TFakeBlobStream(manager, field));
  }

  vcl::Integer Read(void* buffer, vcl::Integer count) override;
  vcl::Integer GetBlobSize() override;
  bool IsWideMemo() override { return GetFieldExtType() == ExtTypeOf(orv::otWideMemo); }

protected:
  using TOrvaneBlobStream::TOrvaneBlobStream;

private:
  void Load();
};

// A dataset over the fake cursor. Its conversions between the row image and the framework's
// field buffers follow the fake's row formats: 8-bit and UTF-8 text with a terminating zero,
// numbers as they are, date-time values as a TDateTime, a Boolean byte, bytes behind a 16-bit
// length.
class TFakeDataset : public orv::TOrvaneDataset {
  VCL_CLASS(TFakeDataset, orv::TOrvaneDataset)

  static TFakeDataset* Create(vcl::TComponent* owner = nullptr) {
    return vcl::Construct(new TFakeDataset(owner));
  }

  TFakeSQL* Cursor() const { return static_cast<TFakeSQL*>(OrvaneSQL()); }
  void SetSQL(const vcl::String& text) { SQL()->SetText(text); }
  bool HasFlag(vcl::Integer flag) const { return FDBFlags.Contains(flag); }
  bool IsResumed() const { return FIsResumed; }
  vcl::Integer RecBufSize() const { return FRecBufSize; }
  vcl::Integer BlobCacheOfs() const { return FBlobCacheOfs; }
  vcl::Integer BookmarkOfs() const { return FBookmarkOfs; }
  vcl::Integer NullsBufferOfs() const { return FNullsBufferOfs; }
  vcl::TRecordBuffer Active() const { return ActiveBuffer(); }
  vcl::TRecordBuffer Temp() const { return TempBuffer(); }
  orv::TOrvaneBookmark BookmarkOf(vcl::TRecordBuffer buffer) {
    orv::TOrvaneBookmark bookmark;
    GetBookmarkData(buffer, &bookmark);
    return bookmark;
  }
  void SetQueryMode(bool value) { FQueryMode = value; }
  void SetReadOnly(bool value) { FReadOnly = value; }

  using TOrvaneDataset::ClearBlobCache;
  using TOrvaneDataset::GetActiveRecBuf;
  using TOrvaneDataset::GetBlobData;
  using TOrvaneDataset::GetParamValues;
  using TOrvaneDataset::GetRecord;
  using TOrvaneDataset::InitRecord;
  using TOrvaneDataset::SetBlobData;
  using TOrvaneDataset::SetDataSource;
  using TOrvaneDataset::SetDBFlag;
  using TOrvaneDataset::SQL;
  using TOrvaneDataset::TrimSQL;

protected:
  explicit TFakeDataset(vcl::TComponent* owner) : TOrvaneDataset(owner) {}

  orv::TOrvaneSQL* CreateOrvaneSQL() override { return TFakeSQL::Create(this); }
  void RecBufToField(orv::TOrvaneFieldDef* def, vcl::Byte* recBuf, void* fieldBuf) override;
  void FieldToRecBuf(orv::TOrvaneFieldDef* def, vcl::Byte* recBuf, const void* fieldBuf) override;
  // Texts and numbers are copied as they are (ColumnToField), so fields read them in the record.
  vcl::Integer RecBufFieldSize(orv::TOrvaneFieldDef* def) override;
};

} // namespace basetest
