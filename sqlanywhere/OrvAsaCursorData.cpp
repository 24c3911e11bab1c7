// Field values in row and host-variable images, their null and truncation indicators, and
// the blob stream that loads a long value from the server in pieces.
#include "sqlanywhere/OrvAsa.h"

#include "platform/rtl/Memory.h"

#include <algorithm>
#include <cstring>
#include <string>

using namespace vcl;

namespace orv {

namespace {

// Text read from an image never exceeds this many bytes.
constexpr Integer TextLimit = 32767;
// The bytes of one piece of a long value, with its 16-bit length.
constexpr Integer PieceBufferSize = 32767;

template <class T>
T ReadValue(const Byte* p) {
  T value;
  std::memcpy(&value, p, sizeof value);
  return value;
}

template <class T>
void WriteValue(Byte* p, T value) {
  std::memcpy(p, &value, sizeof value);
}

std::string_view TextAt(const Byte* p, Integer Size) {
  const char* text = reinterpret_cast<const char*>(p);
  return std::string_view(text, strnlen(text, static_cast<size_t>(std::clamp(Size, 0, TextLimit))));
}

// 8-bit text of an image, through the session's character translation in place.
std::string_view TranslatedText(TOrvaneSession* Session, Byte* p, Integer Size) {
  const std::string_view text = TextAt(p, Size);
  char* bytes = reinterpret_cast<char*>(p);
  if (Session)
    Session->TranslateChar(bytes, bytes, static_cast<Integer>(text.size()), false);
  return text;
}

// The bytes behind a 16-bit length, within the image.
Variant PrefixedBytes(const Byte* p, Integer Size) {
  const Integer length = std::min<Integer>(ReadValue<uint16_t>(p), Size - 2);
  return TOrvaneSQL::StrToVarByte(reinterpret_cast<const char*>(p + 2), length);
}

void WritePrefixed(Byte* p, Integer Size, const TBytes& bytes) {
  const auto length =
      static_cast<uint16_t>(std::clamp<Integer>(Integer(bytes.size()), 0, Size - 2));
  WriteValue(p, length);
  if (length > 0)
    std::memcpy(p + 2, bytes.data(), length);
}

bool IsText(const Variant& Value) {
  const TVarType type = VarType(Value);
  return type == varOleStr || type == varString || type == varUString;
}

bool IsByteArray(const Variant& Value) {
  return VarType(Value) == (varArray | varByte);
}

// Writes a 7-bit text that fits the image straight into it, as its UTF-8 is its code units;
// false for any other value, which the caller converts.
bool PutAsciiText(Byte* p, Integer Size, const Variant& Value) {
  const String* text = Value.TextIf();
  if (!text || text->size() >= static_cast<size_t>(Size) ||
      !StringToAsciiInto(*text, reinterpret_cast<char*>(p)))
    return false;
  p[text->size()] = 0;
  return true;
}

// Replaces the stream's value; an empty value still counts as written.
void WriteStream(TOrvaneBlobStream* Blob, const void* Data, Integer Count) {
  Blob->Clear();
  if (Count > 0)
    Blob->Write(Data, Count);
  else
    Blob->Truncate();
}

// The whole value of a stream from its start.
std::string StreamBytes(TOrvaneBlobStream* Blob) {
  const auto size = static_cast<Integer>(Blob->Size());
  std::string bytes(static_cast<size_t>(std::max(size, 0)), '\0');
  Blob->SetPosition(0);
  bytes.resize(static_cast<size_t>(std::max(Blob->Read(bytes.data(), size), 0)));
  return bytes;
}

} // namespace

Variant TAsaSQL::GetFieldData(Byte* Buffer, Integer Offset, Integer Size,
                              TOrvaneFieldTypes DataType, TOrvaneBlobStream* Blob) {
  // Every value of a scan goes through here: the long kinds, with their streams and output
  // variables, have a function of their own, which keeps this one small.
  if (IsLongKind(DataType))
    return GetLongFieldData(Buffer, Offset, Size, DataType, Blob);
  if (!Buffer)
    return Null();
  Byte* p = Buffer + Offset;
  switch (DataType) {
  case otWideString:
    return Utf8ToString(TextAt(p, Size));
  case otString:
    return AnsiToString(TranslatedText(FSession, p, Size));
  case otInteger:
    return ReadValue<int32_t>(p);
  case otInt64:
    return ReadValue<int64_t>(p);
  case otFloat:
  case otCurrency:
    return ReadValue<double>(p);
  case otDate:
  case otTime:
  case otDateTime:
    return Variant::FromDateTime(GetAsaTimeStamp(ReadValue<Tsqldatetime>(p)));
  case otBoolean:
    return *p != 0;
  case otBinary:
    return PrefixedBytes(p, Size);
  default:
    return Null();
  }
}

TOrvaneSQL::TInRowRead TAsaSQL::InRowReadOf(TOrvaneFieldTypes DataType) const {
  // As GetFieldData reads them: 8-bit text is UTF-8 too, and the session's translation of it
  // changes no text.
  switch (DataType) {
  case otString:
  case otWideString:
    return TInRowRead::Utf8Text;
  case otInteger:
    return TInRowRead::Int32;
  case otInt64:
    return TInRowRead::Int64;
  case otFloat:
  case otCurrency:
    return TInRowRead::Double;
  case otBoolean:
    return TInRowRead::Boolean;
  default:
    return TInRowRead::Driver;
  }
}

bool TAsaSQL::GetFieldTextData(Byte* Buffer, Integer Offset, Integer Size,
                               TOrvaneFieldTypes DataType, String& Text) {
  if (!Buffer)
    return false;
  switch (DataType) {
  case otWideString:
    Utf8ToStringInto(TextAt(Buffer + Offset, Size), Text);
    return true;
  case otString:
    AnsiToStringInto(TranslatedText(FSession, Buffer + Offset, Size), Text);
    return true;
  default:
    return false;
  }
}

Variant TAsaSQL::GetLongFieldData(Byte* Buffer, Integer Offset, Integer Size,
                                  TOrvaneFieldTypes DataType, TOrvaneBlobStream* Blob) {
  Byte* p = Buffer ? Buffer + Offset : nullptr;
  if (!FLongOutputs.empty())
    if (const auto output = FLongOutputs.find(p); output != FLongOutputs.end())
      return output->second;
  const bool streamed = IsBlobTruncated(Blob);
  if (!p && !streamed)
    return Null();
  switch (DataType) {
  case otMemo:
    if (streamed)
      return Variant::FromAnsiString(StreamBytes(Blob));
    return AnsiToString(TranslatedText(FSession, p, Size));
  case otBlob: {
    if (streamed) {
      const std::string bytes = StreamBytes(Blob);
      return StrToVarByte(bytes.data(), static_cast<Integer>(bytes.size()));
    }
    // Columns and output variables are bound with the length first; a host value's image
    // holds its bytes exactly.
    if (IsHostValueImage(Buffer))
      return StrToVarByte(reinterpret_cast<const char*>(p), Size);
    return PrefixedBytes(p, Size);
  }
  case otWideMemo:
    if (streamed) {
      const std::string bytes = StreamBytes(Blob);
      String text(bytes.size() / 2, u'\0');
      std::memcpy(text.data(), bytes.data(), text.size() * sizeof(char16_t));
      return text;
    }
    return Utf8ToString(TextAt(p, Size));
  default:
    return Null();
  }
}

void TAsaSQL::PutFieldData(Byte* Buffer, Integer Offset, Integer Size, TOrvaneFieldTypes DataType,
                           const Variant& Value, TOrvaneBlobStream* Blob) {
  Byte* p = Buffer && Size > 0 ? Buffer + Offset : nullptr;
  switch (DataType) {
  case otString:
    if (p && !PutAsciiText(p, Size, Value)) {
      const AnsiString text = StringToAnsi(SetVarToStr(Value));
      const size_t n = std::min<size_t>(text.size(), size_t(Size - 1));
      std::memcpy(p, text.data(), n);
      p[n] = 0;
    }
    break;
  case otWideString:
    if (p && !PutAsciiText(p, Size, Value)) {
      const Utf8String text = StringToUtf8(SetVarToStr(Value));
      const size_t n = Utf8CutLength(text, size_t(Size - 1));
      std::memcpy(p, text.data(), n);
      p[n] = 0;
    }
    break;
  case otInteger:
    if (p)
      WriteValue<int32_t>(p, SetVarToInt(Value));
    break;
  case otInt64:
    if (p)
      WriteValue<int64_t>(p, SetVarToInt64(Value));
    break;
  case otFloat:
  case otCurrency:
    if (p)
      WriteValue<double>(p, SetVarToFloat(Value));
    break;
  case otDate:
  case otDateTime:
  case otTime:
    if (p) {
      Tsqldatetime stamp{};
      PutAsaTimeStamp(DataType != otTime, SetVarToDateTime(Value), stamp);
      WriteValue(p, stamp);
    }
    break;
  case otBoolean:
    if (p)
      *p = SetVarToBoolean(Value) ? 1 : 0;
    break;
  case otBinary:
    if (p && IsByteArray(Value))
      WritePrefixed(p, Size, Value.AsBytes());
    break;
  case otMemo:
    if (IsText(Value)) {
      const AnsiString text = Value.AsAnsiString();
      if (Blob)
        WriteStream(Blob, text.data(), static_cast<Integer>(text.size()));
      else if (p)
        std::memcpy(p, text.data(), std::min<size_t>(text.size(), size_t(Size)));
    }
    break;
  case otWideMemo:
    if (IsText(Value)) {
      const String text = Value.AsString();
      if (Blob) {
        WriteStream(Blob, text.data(), static_cast<Integer>(text.size() * sizeof(char16_t)));
      } else if (p) {
        // The terminator only where it fits: a host value's buffer holds its bytes exactly.
        const Utf8String utf8 = StringToUtf8(text);
        const size_t n = Utf8CutLength(utf8, size_t(Size));
        std::memcpy(p, utf8.data(), n);
        if (n < size_t(Size))
          p[n] = 0;
      }
    }
    break;
  case otBlob:
    if (IsByteArray(Value)) {
      const TBytes bytes = Value.AsBytes();
      // Columns come with their stream; without one the image is a host value's.
      if (Blob)
        WriteStream(Blob, bytes.data(), static_cast<Integer>(bytes.size()));
      else if (p)
        std::memcpy(p, bytes.data(), std::min<size_t>(bytes.size(), size_t(Size)));
    }
    break;
  default:
    break;
  }
}

bool TAsaSQL::IsHostValueImage(const Byte* Buffer) const {
  return Buffer && (Buffer == FVariablesExecIn->Buffer() || Buffer == FVariablesQuery->Buffer());
}

bool TAsaSQL::GetNullIndicator(Byte* ABuffer, Integer FieldNo) {
  return !ABuffer || ReadValue<int16_t>(ABuffer + 2 * FieldNo) == -1;
}

void TAsaSQL::PutNullIndicator(Byte* ABuffer, Integer FieldNo, bool IsNull) {
  if (ABuffer)
    WriteValue<int16_t>(ABuffer + 2 * FieldNo, IsNull ? -1 : 0);
}

bool TAsaSQL::GetBlobTruncIndicator(Byte* ABuffer, Integer FieldNo) {
  return FBlobSize == 0 || (ABuffer && ReadValue<int16_t>(ABuffer + 2 * FieldNo) > 0);
}

bool TAsaSQL::IsBlobTruncated(TOrvaneBlobStream* Blob) {
  if (!Blob)
    return false;
  const Integer fieldNo = Blob->GetFieldNo();
  if (fieldNo < 0 || fieldNo >= FFieldDefs->Count())
    return false;
  return GetBlobTruncIndicator(FCurrNullsBuffer, fieldNo);
}

bool TAsaBlobStream::IsWideMemo() {
  return GetFieldExtType() == 628;
}

Integer TAsaBlobStream::GetBlobSize() {
  const Integer written = TOrvaneBlobStream::GetBlobSize();
  if (written > 0 || FIsDirty)
    return written;
  Clear();
  auto* sql = FManager ? dynamic_cast<TAsaSQL*>(FManager->SQL()) : nullptr;
  const Integer fieldNo = GetFieldNo();
  if (!sql || !sql->Opened() || fieldNo < 0)
    return 0;

  std::vector<Byte> piece(PieceBufferSize, 0);
  Tsqlda* area = sql->alloc_sqlda(1);
  area->sqld = area->sqln;
  Tsqlvar& var = AsaSqlVar(area, 0);
  var.sqltype = 524;
  var.sqllen = static_cast<int16_t>(PieceBufferSize);
  var.sqldata = piece.data();
  std::string value;
  Integer code = 0;
  do {
    sql->CallStatement(sql->dbpp_get_data, sql->CursorNameArg(), unsigned(fieldNo + 1),
                       Integer(value.size()), area, 0u);
    code = sql->Area()->sqlcode;
    if (code != 0 && code != 101)
      break;
    const Integer n = std::min<Integer>(ReadValue<uint16_t>(piece.data()), PieceBufferSize - 2);
    value.append(reinterpret_cast<const char*>(piece.data()) + 2, static_cast<size_t>(n));
    if (n == 0)
      break;
  } while (code == 101);
  sql->free_sqlda(area);
  if (code != 0)
    return 0;

  const bool wide = IsWideMemo();
  FBlobSize = static_cast<Integer>(value.size());
  FBlobBuf = static_cast<char*>(AllocMem(FBlobSize + (wide ? 1 : 0)));
  if (FBlobBuf && FBlobSize > 0)
    std::memcpy(FBlobBuf, value.data(), value.size());
  FIsNull = FBlobBuf == nullptr;
  if (wide)
    return 2 * static_cast<Integer>(Utf16LengthOfUtf8(value));
  return FBlobSize;
}

Integer TAsaBlobStream::Read(void* Buffer, Integer Count) {
  if (!FBlobBuf)
    GetBlobSize();
  FIsNull = FBlobBuf == nullptr;
  if (!FBlobBuf)
    return 0;
  if (!IsWideMemo()) {
    const Integer n = std::clamp(Count, 0, std::max(FBlobSize - FBlobPos, 0));
    if (n > 0)
      std::memcpy(Buffer, FBlobBuf + FBlobPos, static_cast<size_t>(n));
    FBlobPos += n;
    return n;
  }
  const String text = Utf8ToString(std::string_view(FBlobBuf, static_cast<size_t>(FBlobSize)));
  const auto bytes = static_cast<Integer>(text.size() * sizeof(char16_t));
  const Integer n = std::clamp(Count, 0, std::max(bytes - FBlobPos, 0));
  if (n > 0)
    std::memcpy(Buffer, reinterpret_cast<const char*>(text.data()) + FBlobPos,
                static_cast<size_t>(n));
  FBlobPos += n;
  return n;
}

} // namespace orv
