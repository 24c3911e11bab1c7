#include "AsaDatasetSupport.h"

#include <cstdlib>

using namespace vcl;
using namespace orv;

namespace asatest {

VCL_IMPLEMENT_CLASS(TDatasetSQL)
VCL_IMPLEMENT_CLASS(TTestDataset)

bool TDatasetSQL::Resume() {
  if (!FOpened)
    RaiseLastError(EAsaException::StaticClass(), LoadResString(ORV_ERR_CURS_NOT_OPENED), 0);
  CallStatement(dbpp_resume, CursorNameArg());
  FRowCount = std::abs(Area()->sqlerrd[2]);
  Check(nullptr, 0, 0, FWantExceptions);
  const Integer code = AsaSession()->LastErrorCode();
  if (code < 0 || code == 105) {
    FStillInProc = false;
    return false;
  }
  FFetchPos = 0;
  FFetchedRows = 0;
  FRowPos = -1;
  FBOF = false;
  FEOF = false;
  return InternalDescribeOpen(FReadOnly) && InternalFetchNext();
}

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
