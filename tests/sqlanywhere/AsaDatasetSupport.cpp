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

String TTestDataset::ReadMemo(TField* field) {
  const TRecordBuffer buffer = ActiveBuffer();
  const TBytes& cached = GetBlobData(field, buffer);
  if (CacheBlobs() && !cached.empty())
    return Utf8ToString(
        std::string_view(reinterpret_cast<const char*>(cached.data()), cached.size()));
  UpdateCursorPos();
  ++CursorReads;
  const String value = VarToStr(OrvaneSQL()->GetFieldValue(field->FieldName()));
  if (CacheBlobs()) {
    const std::string bytes = StringToUtf8(value);
    SetBlobData(field, buffer, TBytes(bytes.begin(), bytes.end()));
  }
  return value;
}

} // namespace asatest
