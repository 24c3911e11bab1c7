#include "AsaDatasetSupport.h"

#include "tests/base/OrvBasDSTestTools.h"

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

namespace {

// The driver keeps a date-time value in the client library's record.
const basetest::TStampFormat AsaStamps{
    [](const Byte* place) { return GetAsaTimeStamp(ReadValue<Tsqldatetime>(place)); },
    [](Byte* place, TDateTime value, bool withDate) {
      Tsqldatetime stamp;
      PutAsaTimeStamp(withDate, value, stamp);
      WriteValue(place, stamp);
    }};

} // namespace

void TTestDataset::RecBufToField(TOrvaneFieldDef* def, Byte* recBuf, void* fieldBuf) {
  basetest::ColumnToField(def, recBuf, fieldBuf, AsaStamps);
}

void TTestDataset::FieldToRecBuf(TOrvaneFieldDef* def, Byte* recBuf, const void* fieldBuf) {
  basetest::FieldToColumn(def, recBuf, fieldBuf, AsaStamps);
}

void TTestDataset::QueryUniqueFields(String& value) {
  value = u"select column_name from sys.syscolumn, sys.systable where "
          u"(sys.systable.table_id=sys.syscolumn.table_id) and "
          u"(sys.systable.table_name=:table_name) and (pkey='Y')";
}

String TTestDataset::KeyFieldNames() const {
  String names;
  for (Integer i = 0; i < FKeyFields->Count(); ++i)
    names += (i > 0 ? u";" : u"") + FKeyFields->Items(i)->FieldName();
  return names;
}

} // namespace asatest
