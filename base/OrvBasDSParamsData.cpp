// The stored form of a parameter list, the form files' binary property "Data", and the stored
// form of one parameter's value.
#include "base/OrvBasDS.h"
#include "platform/classes/Filer.h"
#include "platform/rtl/DateTime.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>

using namespace vcl;

namespace orv {

static_assert(std::endian::native == std::endian::little, "the stored form is little-endian");

namespace {

// The writer stores at most this many bytes of a value.
constexpr Integer MaxStoredValueSize = 2048;

// The size of the stored value of a kind of fixed size; 0 for texts, binary kinds and kinds
// without a stored form.
Integer FixedDataSize(TOrvaneParamDataType kind) {
  switch (kind) {
  case otInteger:
  case otDate:
  case otTime:
    return 4;
  case otInt64:
  case otFloat:
  case otCurrency:
  case otDateTime:
    return 8;
  case otBoolean:
    return 2;
  default:
    return 0;
  }
}

bool IsTextKind(TOrvaneParamDataType kind) {
  return kind == otString || kind == otMemo;
}

bool IsBinaryKind(TOrvaneParamDataType kind) {
  return kind == otBinary || kind == otBlob;
}

template <class T>
void Append(TBytes& bytes, T value) {
  const size_t at = bytes.size();
  bytes.resize(at + sizeof value);
  std::memcpy(bytes.data() + at, &value, sizeof value);
}

template <class T>
T Load(const Byte* buffer) {
  T value;
  std::memcpy(&value, buffer, sizeof value);
  return value;
}

Integer CheckedSize(size_t size) {
  if (size > static_cast<size_t>(std::numeric_limits<Integer>::max()))
    throw ERangeError(u"Range check error");
  return static_cast<Integer>(size);
}

// Reads the stored list from a stream that holds exactly its bytes. A length is checked
// against the bytes left before anything is allocated for it.
class TDataReader {
public:
  explicit TDataReader(TStream* stream) : FStream(stream) {}

  Integer ReadInteger() {
    Integer value;
    FStream->ReadBuffer(&value, sizeof value);
    return value;
  }
  Byte ReadByte() {
    Byte value;
    FStream->ReadBuffer(&value, sizeof value);
    return value;
  }
  // count bytes; EReadError "Stream read error" for a negative count or one beyond the data.
  TBytes ReadBytes(Integer count) {
    if (count < 0 || count > FStream->Size() - FStream->Position())
      throw EReadError(u"Stream read error");
    TBytes bytes(static_cast<size_t>(count));
    if (count > 0)
      FStream->ReadBuffer(bytes.data(), count);
    return bytes;
  }
  // A length and that many bytes of 8-bit text.
  String ReadText() {
    TBytes bytes = ReadBytes(ReadInteger());
    return AnsiToString(
        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  }

private:
  TStream* FStream;
};

class TDataWriter {
public:
  explicit TDataWriter(TStream* stream) : FStream(stream) {}

  void WriteInteger(Integer value) { FStream->WriteBuffer(&value, sizeof value); }
  void WriteByte(Byte value) { FStream->WriteBuffer(&value, sizeof value); }
  void WriteBytes(const Byte* bytes, Integer count) {
    if (count > 0)
      FStream->WriteBuffer(bytes, count);
  }
  void WriteText(const String& text) {
    AnsiString ansi = StringToAnsi(text);
    WriteInteger(CheckedSize(ansi.size()));
    WriteBytes(reinterpret_cast<const Byte*>(ansi.data()), static_cast<Integer>(ansi.size()));
  }

private:
  TStream* FStream;
};

// How many bytes of a value's stored form the writer stores: at most the limit, and a text
// only up to the last whole character within it.
Integer StoredSize(TOrvaneParamDataType kind, const TBytes& value) {
  const Integer size = CheckedSize(value.size());
  if (size <= MaxStoredValueSize)
    return size;
  if (!IsTextKind(kind))
    return MaxStoredValueSize;
  return static_cast<Integer>(
      Utf8CutLength(std::string_view(reinterpret_cast<const char*>(value.data()), value.size()),
                    MaxStoredValueSize));
}

} // namespace

// ---------------------------------------------------------------------------------------------
// TOrvaneParam

void TOrvaneParam::UndefinedType() const {
  DatabaseErrorFmt(SOrvFieldUndefinedType, {FName});
}

TBytes TOrvaneParam::EncodeValue() const {
  TBytes bytes;
  switch (FDataType) {
  case otString:
  case otMemo: {
    AnsiString text = StringToAnsi(GetAsString());
    bytes.assign(text.begin(), text.end());
    bytes.push_back(0);
    break;
  }
  case otInteger:
    Append(bytes, GetAsInteger());
    break;
  case otInt64:
    // The exact integer: a 64-bit key taken through a double would change above 2^53.
    Append(bytes, FValue.AsInt64());
    break;
  case otFloat:
  case otCurrency:
    Append(bytes, GetAsFloat());
    break;
  case otDate:
    Append(bytes, DateTimeToTimeStamp(GetAsDateTime()).Date);
    break;
  case otTime:
    Append(bytes, DateTimeToTimeStamp(GetAsDateTime()).Time);
    break;
  case otDateTime:
    Append(bytes, TimeStampToMSecs(DateTimeToTimeStamp(GetAsDateTime())));
    break;
  case otBoolean:
    Append(bytes, static_cast<SmallInt>(GetAsBoolean() ? 1 : 0));
    break;
  case otBinary:
  case otBlob: {
    Variant value = GetAsVariant();
    if (VarIsArray(value))
      bytes = value.AsBytes();
    break;
  }
  default:
    UndefinedType();
  }
  return bytes;
}

Integer TOrvaneParam::GetDataSize() const {
  if (const Integer fixed = FixedDataSize(FDataType))
    return fixed;
  return CheckedSize(EncodeValue().size());
}

void TOrvaneParam::GetData(void* Buffer) const {
  TBytes bytes = EncodeValue();
  if (!bytes.empty())
    std::memcpy(Buffer, bytes.data(), bytes.size());
}

void TOrvaneParam::SetData(const void* Buffer, Integer Size) {
  const auto* bytes = static_cast<const Byte*>(Buffer);
  if (!bytes)
    Size = 0;
  Size = std::max(Size, 0);
  if (Size < FixedDataSize(FDataType))
    DatabaseErrorFmt(u"Parameter '%s': %d bytes are too few for its value", {FName, Size});
  switch (FDataType) {
  case otString:
  case otMemo: {
    const auto* end = Size > 0 ? static_cast<const Byte*>(std::memchr(bytes, 0, Size)) : nullptr;
    const size_t length = end ? static_cast<size_t>(end - bytes) : static_cast<size_t>(Size);
    String text = AnsiToString(std::string_view(reinterpret_cast<const char*>(bytes), length));
    if (FDataType == otString)
      SetAsString(text);
    else
      SetAsMemo(text);
    break;
  }
  case otInteger:
    SetAsInteger(Load<Integer>(bytes));
    break;
  case otInt64:
    SetTypedValue(otInt64, Load<Int64>(bytes));
    break;
  case otFloat:
    SetAsFloat(Load<double>(bytes));
    break;
  case otCurrency:
    SetAsCurrency(Load<double>(bytes));
    break;
  case otDate:
    SetAsDate(TimeStampToDateTime(TTimeStamp{0, Load<Integer>(bytes)}));
    break;
  case otTime:
    SetAsTime(TimeStampToDateTime(TTimeStamp{Load<Integer>(bytes), DateDelta}));
    break;
  case otDateTime:
    SetAsDateTime(TimeStampToDateTime(MSecsToTimeStamp(Load<double>(bytes))));
    break;
  case otBoolean:
    SetAsBoolean(Load<SmallInt>(bytes) != 0);
    break;
  case otBinary:
  case otBlob:
    SetBlobData(bytes, Size);
    break;
  default:
    UndefinedType();
  }
}

void TOrvaneParam::SetData(const void* Buffer) {
  if (IsBinaryKind(FDataType))
    DatabaseErrorFmt(u"Parameter '%s': binary data needs its size", {FName});
  Integer size = FixedDataSize(FDataType);
  if (IsTextKind(FDataType) && Buffer)
    size = CheckedSize(std::strlen(static_cast<const char*>(Buffer)) + 1);
  SetData(Buffer, size);
}

// ---------------------------------------------------------------------------------------------
// TOrvaneParams

void TOrvaneParams::DefineProperties(TFiler* Filer) {
  inherited::DefineProperties(Filer);
  bool stored = Count() > 0;
  if (TPersistent* ancestor = Filer->Ancestor()) {
    auto* params = dynamic_cast<TOrvaneParams*>(ancestor);
    stored = !params || !IsEqual(params);
  }
  Filer->DefineBinaryProperty(
      u"Data", [this](TStream* Stream) { ReadBinaryData(Stream); },
      [this](TStream* Stream) { WriteBinaryData(Stream); }, stored);
}

void TOrvaneParams::WriteBinaryData(TStream* Stream) {
  TDataWriter writer(Stream);
  writer.WriteInteger(GetVersion());
  writer.WriteInteger(Count());
  for (Integer i = 0; i < Count(); ++i) {
    const TOrvaneParam* param = GetParam(i);
    writer.WriteText(param->FName);
    writer.WriteText(param->FAlias);
    writer.WriteByte(param->FDataType);
    if (param->FDataType != otUnknown) {
      const TBytes value = param->EncodeValue();
      const Integer size = StoredSize(param->FDataType, value);
      writer.WriteInteger(size);
      writer.WriteBytes(value.data(), size);
    }
    writer.WriteByte(param->FNull ? 1 : 0);
    writer.WriteByte(param->FBound ? 1 : 0);
    writer.WriteByte(param->FParamType);
  }
}

void TOrvaneParams::ReadBinaryData(TStream* Stream) {
  Clear();
  TDataReader reader(Stream);
  Integer count = reader.ReadInteger();
  const bool marked = count == GetVersion();
  if (marked)
    count = reader.ReadInteger();
  for (Integer i = 0; i < count; ++i) {
    // An entry that fails leaves the list, so that what stays can be saved again.
    Owned<TOrvaneParam> param(TOrvaneParam::Create(this, String()));
    param->SetName(reader.ReadText());
    param->SetAlias(reader.ReadText());
    const Byte kind = reader.ReadByte();
    if (kind != otUnknown) {
      const TBytes value = reader.ReadBytes(reader.ReadInteger());
      if (kind > otBlob)
        param->UndefinedType();
      param->FDataType = static_cast<TOrvaneParamDataType>(kind);
      // A binary value is all its bytes, zero bytes included.
      if (IsBinaryKind(param->FDataType))
        param->SetBlobData(value.data(), static_cast<Integer>(value.size()));
      else
        param->SetData(value.data(), static_cast<Integer>(value.size()));
    }
    if (marked) {
      param->FNull = reader.ReadByte() != 0;
      param->FBound = reader.ReadByte() != 0;
      const Byte role = reader.ReadByte();
      if (role > optResult)
        param->UndefinedType();
      param->FParamType = static_cast<TOrvaneParamType>(role);
    }
    param.release();
  }
}

} // namespace orv
