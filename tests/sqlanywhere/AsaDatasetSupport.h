#pragma once
// A dataset over the driver's cursor for the tests, until the driver has its own: its cursor
// moves on to a procedure's next result set, and one column travels between the row image and
// the framework's field buffer in the driver's formats.
#include "AsaCursorSupport.h"

#include "base/OrvBasDS.h"

namespace asatest {

// The driver's cursor with the move to a procedure's next result set.
class TDatasetSQL : public orv::TAsaSQL {
  VCL_CLASS(TDatasetSQL, orv::TAsaSQL)

  static TDatasetSQL* Create(vcl::TComponent* owner) {
    return vcl::Construct(new TDatasetSQL(owner));
  }

  bool Resume() override;
  // Opens counted, for the tests that a statement was not run.
  vcl::Integer Opens = 0;

protected:
  explicit TDatasetSQL(vcl::TComponent* owner) : TAsaSQL(owner) {}

  bool InternalOpen(bool readOnly, vcl::TStrings* blobVars) override {
    ++Opens;
    return TAsaSQL::InternalOpen(readOnly, blobVars);
  }
};

class TTestDataset : public orv::TOrvaneDataset {
  VCL_CLASS(TTestDataset, orv::TOrvaneDataset)

  static TTestDataset* Create(vcl::TComponent* owner = nullptr) {
    return vcl::Construct(new TTestDataset(owner));
  }

  TDatasetSQL* Cursor() const { return static_cast<TDatasetSQL*>(OrvaneSQL()); }
  void SetSQL(const std::string& text) { SQL()->SetText(vcl::Utf8ToString(text)); }
  void SetReadOnly(bool value) { FReadOnly = value; }
  bool HasFlags() const { return !FDBFlags.Empty(); }
  bool IsResumed() const { return FIsResumed; }

  // The text of a memo field of the active record as a blob field would read it: from the
  // record's blob cache while CacheBlobs is set and the entry is filled, else through the
  // cursor's blob stream of the record's row, which fills the entry when CacheBlobs is set.
  vcl::String ReadMemo(vcl::TField* field);
  // How often ReadMemo went to the cursor.
  vcl::Integer CursorReads = 0;

protected:
  explicit TTestDataset(vcl::TComponent* owner) : TOrvaneDataset(owner) {}

  orv::TOrvaneSQL* CreateOrvaneSQL() override;
  void RecBufToField(orv::TOrvaneFieldDef* def, vcl::Byte* recBuf, void* fieldBuf) override;
  void FieldToRecBuf(orv::TOrvaneFieldDef* def, vcl::Byte* recBuf, const void* fieldBuf) override;
};

} // namespace asatest
