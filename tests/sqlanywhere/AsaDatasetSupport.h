#pragma once
// The driver's query dataset for the tests, over a cursor that moves on to a procedure's next
// result set and counts what the tests look at.
#include "AsaCursorSupport.h"

#include "sqlanywhere/OrvAsaDS.h"

namespace asatest {

// The driver's cursor, with counts of its opens, its row moves and its reads of long values.
class TDatasetSQL : public orv::TAsaSQL {
  VCL_CLASS(TDatasetSQL, orv::TAsaSQL)

  static TDatasetSQL* Create(vcl::TComponent* owner) {
    return vcl::Construct(new TDatasetSQL(owner));
  }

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

// The driver's query dataset over the cursor above, with what the tests look at.
class TTestDataset : public orv::TAsaDataset {
  VCL_CLASS(TTestDataset, orv::TAsaDataset)

  static TTestDataset* Create(vcl::TComponent* owner = nullptr) {
    return vcl::Construct(new TTestDataset(owner));
  }

  TDatasetSQL* Cursor() const { return static_cast<TDatasetSQL*>(OrvaneSQL()); }
  void SetSQL(const std::string& text) { SQL()->SetText(vcl::Utf8ToString(text)); }
  bool HasFlags() const { return !FDBFlags.Empty(); }
  bool IsResumed() const { return FIsResumed; }
  // The names of the fields that find an inserted row again, joined by ";".
  vcl::String KeyFieldNames() const;

protected:
  explicit TTestDataset(vcl::TComponent* owner) : TAsaDataset(owner) {}

  orv::TOrvaneSQL* CreateOrvaneSQL() override;
};

} // namespace asatest
