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
  bool Next() override {
    ++Nexts;
    return TAsaSQL::Next();
  }
  // Opens counted, for the tests that a statement was not run; rows fetched by Next, for the
  // tests of where a search stops.
  vcl::Integer Opens = 0;
  vcl::Integer Nexts = 0;
  // Calls of the library's read of a long value, by every cursor of this class.
  static vcl::Integer BlobReads;

protected:
  explicit TDatasetSQL(vcl::TComponent* owner) : TAsaSQL(owner) {}

  // Counts the library's reads of long values.
  void InternalLoadLibraryProcs() override;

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
  void SetSyncInserts(bool value) { FSyncInserts = value; }
  bool HasFlags() const { return !FDBFlags.Empty(); }
  bool IsResumed() const { return FIsResumed; }
  // The names of the fields that find an inserted row again, joined by ";".
  vcl::String KeyFieldNames() const;

protected:
  explicit TTestDataset(vcl::TComponent* owner) : TOrvaneDataset(owner) {}

  orv::TOrvaneSQL* CreateOrvaneSQL() override;
  // The catalogue query of a table's primary-key columns, as the driver's query dataset has it.
  void QueryUniqueFields(vcl::String& value) override;
  void RecBufToField(orv::TOrvaneFieldDef* def, vcl::Byte* recBuf, void* fieldBuf) override;
  void FieldToRecBuf(orv::TOrvaneFieldDef* def, vcl::Byte* recBuf, const void* fieldBuf) override;
};

} // namespace asatest
