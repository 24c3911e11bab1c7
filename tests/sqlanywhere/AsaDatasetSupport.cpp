/*
 * Puts a counting function in front of the library's read of long values and makes the test
 * dataset create the cursor that installs it.
 */
#include "AsaDatasetSupport.h"

using namespace vcl;
using namespace orv;

namespace asatest {

VCL_IMPLEMENT_CLASS(TDatasetSQL)
VCL_IMPLEMENT_CLASS(TTestDataset)

Integer TDatasetSQL::BlobReads = 0;

namespace {

TAsaGetDataProc* gGetData = nullptr;

void DBLIB_STDCALL CountingGetData(Tsqlca* ca, char* cursor, unsigned column, Integer offset,
                                   Tsqlda* area, unsigned reserved) {
  ++TDatasetSQL::BlobReads;
  gGetData(ca, cursor, column, offset, area, reserved);
}

} // namespace

void TDatasetSQL::InternalLoadLibraryProcs() {
  TAsaSQL::InternalLoadLibraryProcs();
  // The check keeps a repeated load from saving CountingGetData as its own target, which would
  // make it call itself without end. The real entry is kept in one global shared by all cursors.
  if (dbpp_get_data != CountingGetData) {
    gGetData = dbpp_get_data;
    dbpp_get_data = CountingGetData;
  }
}

TOrvaneSQL* TTestDataset::CreateOrvaneSQL() {
  TDatasetSQL* cursor = TDatasetSQL::Create(this);
  cursor->SetWantExceptions(false);
  return cursor;
}

String TTestDataset::KeyFieldNames() const {
  String names;
  for (Integer i = 0; i < FKeyFields->Count(); ++i)
    names += (i > 0 ? u";" : u"") + FKeyFields->Items(i)->FieldName();
  return names;
}

} // namespace asatest
