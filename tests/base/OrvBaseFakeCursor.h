#pragma once
// A fake cursor that serves rows from memory, so that the cursor base runs without a database.
#include "OrvBaseFakes.h"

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

// Every statement whose text begins "select" has the columns and rows given; any other text
// has no result set. A text containing "fail" fails to prepare.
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

  vcl::Integer FWindowStart = 0;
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

} // namespace basetest
