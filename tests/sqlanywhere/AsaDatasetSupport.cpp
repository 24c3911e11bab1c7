#include "AsaDatasetSupport.h"

#include "platform/rtl/DateTime.h"

#include <algorithm>
#include <cstring>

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

void TTestDataset::RecBufToField(TOrvaneFieldDef* def, Byte* recBuf, void* fieldBuf) {
  const Integer size = def->Size();
  auto* field = static_cast<Byte*>(fieldBuf);
  switch (def->DataType()) {
  case otString:
  case otInteger:
  case otInt64:
  case otFloat:
  case otCurrency:
    std::memcpy(field, recBuf, size);
    return;
  case otDate:
  case otTime:
  case otDateTime: {
    const TTimeStamp stamp = DateTimeToTimeStamp(GetAsaTimeStamp(ReadValue<Tsqldatetime>(recBuf)));
    if (def->DataType() == otDate)
      WriteValue(field, stamp.Date);
    else if (def->DataType() == otTime)
      WriteValue(field, stamp.Time);
    else
      WriteValue(field, TimeStampToMSecs(stamp));
    return;
  }
  case otBoolean:
    WriteValue<uint16_t>(field, recBuf[0] != 0);
    return;
  case otBinary:
    std::memcpy(field, recBuf + 2, size - 2);
    return;
  case otWideString: {
    const char* text = reinterpret_cast<const char*>(recBuf);
    String wide = Utf8ToString(std::string_view(text, strnlen(text, size)));
    wide.resize(std::min<size_t>(wide.size(), def->DisplayLen()));
    std::memcpy(field, wide.c_str(), (wide.size() + 1) * 2);
    return;
  }
  default:
    return;
  }
}

void TTestDataset::FieldToRecBuf(TOrvaneFieldDef* def, Byte* recBuf, const void* fieldBuf) {
  const Integer size = def->Size();
  const auto* field = static_cast<const Byte*>(fieldBuf);
  Tsqldatetime stamp;
  switch (def->DataType()) {
  case otString:
    std::memcpy(recBuf, field, size - 1);
    return;
  case otInteger:
  case otInt64:
  case otFloat:
  case otCurrency:
    std::memcpy(recBuf, field, size);
    return;
  case otDate:
    PutAsaTimeStamp(true, TimeStampToDateTime({0, ReadValue<Integer>(field)}), stamp);
    WriteValue(recBuf, stamp);
    return;
  case otTime:
    PutAsaTimeStamp(false, TimeStampToDateTime({ReadValue<Integer>(field), DateDelta}), stamp);
    WriteValue(recBuf, stamp);
    return;
  case otDateTime:
    PutAsaTimeStamp(true, TimeStampToDateTime(MSecsToTimeStamp(ReadValue<double>(field))), stamp);
    WriteValue(recBuf, stamp);
    return;
  case otBoolean:
    recBuf[0] = ReadValue<uint16_t>(field) != 0;
    return;
  case otBinary:
    WriteValue<uint16_t>(recBuf, static_cast<uint16_t>(size - 2));
    std::memcpy(recBuf + 2, field, size - 2);
    return;
  case otWideString: {
    const std::string text = StringToUtf8(reinterpret_cast<const char16_t*>(field));
    const size_t n = std::min<size_t>(text.size(), size - 1);
    std::memcpy(recBuf, text.data(), n);
    recBuf[n] = 0;
    return;
  }
  default:
    return;
  }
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
