// Parameters and parameter lists.
#include "base/OrvBasDS.h"
#include "platform/classes/Strings.h"
#include "platform/db/Fields.h"
#include "platform/db/Params.h"
#include "platform/rtl/DateTime.h"

#include <algorithm>
#include <cstring>
#include <limits>

using namespace vcl;

namespace orv {

const TEnumInfo& TOrvaneParamTypeInfo() {
  static const TEnumInfo info{
      u"TOrvaneParamType",
      {u"optUnknown", u"optInput", u"optInputOutput", u"optOutput", u"optResult"}};
  return info;
}

const TEnumInfo& TOrvaneParamDataTypeInfo() {
  static const TEnumInfo info{u"TOrvaneParamDataType",
                              {u"otUnknown", u"otString", u"otInteger", u"otInt64", u"otFloat",
                               u"otCurrency", u"otDate", u"otTime", u"otDateTime", u"otBoolean",
                               u"otBinary", u"otMemo", u"otBlob"}};
  return info;
}

namespace {

constexpr TVarType varByteArray = varArray | varByte;

// The kind an untyped parameter takes from a Variant of that type; otUnknown for the types
// that give none (an unsigned 64-bit value is decided by its size, see SetAsVariant).
TOrvaneParamDataType KindOfVarType(TVarType type) {
  switch (type) {
  case varSmallint:
  case varInteger:
  case varShortInt:
  case varByte:
  case varWord:
    return otInteger;
  case varSingle:
  case varDouble:
  case varLongWord:
    return otFloat;
  case varCurrency:
    return otCurrency;
  case varDate:
    return otDateTime;
  case varOleStr:
  case varString:
  case varUString:
    return otString;
  case varBoolean:
    return otBoolean;
  case varInt64:
    return otInt64;
  case varByteArray:
    return otBlob;
  default:
    return otUnknown;
  }
}

// The kind of a framework parameter's data type.
TOrvaneParamDataType KindOfFieldType(TFieldType type) {
  switch (type) {
  case ftString:
  case ftWideString:
    return otString;
  case ftSmallint:
  case ftInteger:
  case ftWord:
  case ftAutoInc:
    return otInteger;
  case ftLargeint:
    return otInt64;
  case ftFloat:
    return otFloat;
  case ftCurrency:
  case ftBCD:
    return otCurrency;
  case ftDate:
    return otDate;
  case ftTime:
    return otTime;
  case ftDateTime:
    return otDateTime;
  case ftBoolean:
    return otBoolean;
  case ftBytes:
  case ftVarBytes:
    return otBinary;
  case ftMemo:
  case ftWideMemo:
    return otMemo;
  case ftBlob:
  case ftGraphic:
    return otBlob;
  default:
    return otUnknown;
  }
}

TOrvaneParamType RoleOfParamType(TParamType type) {
  switch (type) {
  case ptInput:
    return optInput;
  case ptOutput:
    return optOutput;
  case ptInputOutput:
    return optInputOutput;
  case ptResult:
    return optResult;
  default:
    return optUnknown;
  }
}

TDateTime DatePart(TDateTime value) {
  TTimeStamp stamp = DateTimeToTimeStamp(value);
  stamp.Time = 0;
  return TimeStampToDateTime(stamp);
}

TDateTime TimePart(TDateTime value) {
  TTimeStamp stamp = DateTimeToTimeStamp(value);
  stamp.Date = DateDelta;
  return TimeStampToDateTime(stamp);
}

// Bytes held as text, one character per byte (U+0000 to U+00FF), the form binary values take
// as text. A text with a character beyond U+00FF holds no such bytes: it is taken as text, in
// the 8-bit code page.
TBytes TextToBytes(const String& text) {
  if (std::any_of(text.begin(), text.end(), [](char16_t c) { return c > 0xFF; })) {
    AnsiString ansi = StringToAnsi(text);
    return TBytes(ansi.begin(), ansi.end());
  }
  TBytes bytes(text.size());
  std::transform(text.begin(), text.end(), bytes.begin(),
                 [](char16_t c) { return static_cast<Byte>(c); });
  return bytes;
}

String BytesToText(const TBytes& bytes) {
  return String(bytes.begin(), bytes.end());
}

} // namespace

// ---------------------------------------------------------------------------------------------
// TOrvaneParam

VCL_IMPLEMENT_CLASS(TOrvaneParam)

TOrvaneParam::TOrvaneParam(TOrvaneParams* AParamList, const String& AParamName)
    : FName(AParamName) {
  if (AParamList)
    AParamList->AddParam(this);
  SetDataType(otUnknown);
}

void TOrvaneParam::Destroy() {
  if (FParamList)
    FParamList->RemoveParam(this);
  inherited::Destroy();
}

void TOrvaneParam::InitValue() {
  FBound = true;
  FNull = false;
}

void TOrvaneParam::Clear() {
  FNull = true;
  FValue = Integer(0);
}

void TOrvaneParam::SetDataType(TOrvaneParamDataType Value) {
  FValue = Integer(0);
  FDataType = Value;
}

void TOrvaneParam::Assign(TPersistent* Source) {
  if (auto* param = dynamic_cast<TOrvaneParam*>(Source)) {
    AssignParam(param);
  } else if (auto* field = dynamic_cast<TField*>(Source)) {
    AssignField(field);
  } else if (auto* strings = dynamic_cast<TStrings*>(Source)) {
    SetAsMemo(strings->Text());
  } else if (auto* persist = dynamic_cast<IStreamPersist*>(Source)) {
    Owned<TMemoryStream> stream(TMemoryStream::Create());
    persist->SaveToStream(stream.get());
    LoadFromStream(stream.get(), otBlob);
  } else {
    inherited::Assign(Source);
  }
}

void TOrvaneParam::AssignTo(TPersistent* Dest) {
  if (auto* field = dynamic_cast<TField*>(Dest))
    field->SetValue(FNull && !VarIsEmpty(FValue) ? Null() : FValue);
  else
    inherited::AssignTo(Dest);
}

void TOrvaneParam::AssignParam(TOrvaneParam* Param) {
  // Assigning a parameter to itself would drop its value with the kind.
  if (!Param || Param == this)
    return;
  SetDataType(Param->FDataType);
  if (Param->FNull) {
    Clear();
  } else {
    InitValue();
    FValue = Param->GetAsVariant();
  }
  FBound = Param->FBound;
  FName = Param->FName;
  FAlias = Param->FAlias;
  if (FParamType == optUnknown)
    FParamType = Param->FParamType;
}

void TOrvaneParam::AssignField(TField* Field) {
  if (!Field)
    return;
  FName = Field->FieldName();
  FAlias = Field->FieldName();
  if (Field->IsNull()) {
    Clear();
  } else {
    InitValue();
    auto* blob = dynamic_cast<TBlobField*>(Field);
    if (blob && (blob->BlobType() == ftMemo || blob->BlobType() == ftWideMemo)) {
      AnsiString text = StringToAnsi(Field->AsString());
      SetBlobData(text.data(), static_cast<Integer>(text.size()));
    } else if (blob || dynamic_cast<TBytesField*>(Field)) {
      // The field's own bytes: a byte shown as a character would become two in the 8-bit
      // code page. A fixed-length field gives at most its data size.
      TBytes bytes = Field->AsBytes();
      if (!blob && static_cast<Integer>(bytes.size()) > Field->DataSize())
        bytes.resize(static_cast<size_t>(std::max(Field->DataSize(), 0)));
      SetBlobData(bytes.data(), static_cast<Integer>(bytes.size()));
    } else {
      SetAsVariant(Field->Value());
    }
  }
  FBound = true;
}

void TOrvaneParam::AssignFieldValue(TField* Field, const Variant& Value) {
  if (!Field)
    return;
  if (Field->IsNull()) {
    Clear();
  } else {
    InitValue();
    SetAsVariant(Value);
  }
  FBound = true;
}

void TOrvaneParam::LoadFromFile(const String& FileName, TOrvaneParamBlobType BlobType) {
  Owned<TFileStream> stream(TFileStream::Create(FileName, fmOpenRead));
  LoadFromStream(stream.get(), BlobType);
}

void TOrvaneParam::LoadFromStream(TStream* Stream, TOrvaneParamBlobType BlobType) {
  // Read first, so that a failed read leaves the parameter as it was.
  const Int64 size = Stream->Size();
  if (size > std::numeric_limits<Integer>::max())
    throw ERangeError(u"Range check error");
  TBytes bytes(static_cast<size_t>(std::max<Int64>(size, 0)));
  Stream->SetPosition(0);
  if (!bytes.empty())
    Stream->ReadBuffer(bytes.data(), static_cast<Integer>(bytes.size()));
  InitValue();
  FDataType = BlobType;
  FValue = Variant::FromBytes(std::move(bytes));
}

void TOrvaneParam::SetBlobData(const void* Buffer, Integer Size) {
  TBytes bytes(static_cast<size_t>(std::max(Size, 0)));
  if (!bytes.empty())
    std::memcpy(bytes.data(), Buffer, bytes.size());
  SetAsBlob(bytes);
}

bool TOrvaneParam::IsEqual(const TOrvaneParam* Param) const {
  return FValue.VarType() == Param->FValue.VarType() && FValue == Param->FValue &&
         FName == Param->FName && FAlias == Param->FAlias && FDataType == Param->FDataType &&
         FNull == Param->FNull && FBound == Param->FBound && FParamType == Param->FParamType;
}

void TOrvaneParam::SetTypedValue(TOrvaneParamDataType Kind, Variant Value) {
  InitValue();
  FDataType = Kind;
  FValue = std::move(Value);
}

void TOrvaneParam::SetAsString(const String& Value) {
  SetTypedValue(otString, Value);
}

void TOrvaneParam::SetAsMemo(const String& Value) {
  SetTypedValue(otMemo, Value);
}

void TOrvaneParam::SetAsBinary(const String& Value) {
  SetTypedValue(otBinary, Value);
}

void TOrvaneParam::SetAsBlob(const TBytes& Value) {
  SetTypedValue(otBlob, Variant::FromBytes(Value));
}

void TOrvaneParam::SetAsInteger(Integer Value) {
  SetTypedValue(otInteger, Value);
}

void TOrvaneParam::SetAsFloat(double Value) {
  SetTypedValue(otFloat, Value);
}

void TOrvaneParam::SetAsCurrency(double Value) {
  SetTypedValue(otCurrency, Value);
}

void TOrvaneParam::SetAsBoolean(bool Value) {
  SetTypedValue(otBoolean, Value);
}

void TOrvaneParam::SetAsDateTime(TDateTime Value) {
  SetTypedValue(otDateTime, Variant::FromDateTime(Value));
}

void TOrvaneParam::SetAsDate(TDateTime Value) {
  SetTypedValue(otDate, Variant::FromDateTime(DatePart(Value)));
}

void TOrvaneParam::SetAsTime(TDateTime Value) {
  SetTypedValue(otTime, Variant::FromDateTime(TimePart(Value)));
}

void TOrvaneParam::SetAsVariant(const Variant& Value) {
  const bool empty = VarIsEmpty(Value);
  const bool null = empty || VarIsNull(Value);
  // Everything that can fail comes first, so that a value that does not convert leaves the
  // parameter as it was.
  Variant stored = Value;
  TOrvaneParamDataType kind = FDataType;
  if (FDataType == otDate && !null) {
    stored = Variant::FromDateTime(DatePart(Value.AsDateTime()));
  } else if (FDataType == otUnknown && Value.VarType() == varUInt64) {
    const UInt64 value = Value.AsUInt64();
    if (value <= static_cast<UInt64>(std::numeric_limits<Int64>::max())) {
      kind = otInt64;
      stored = static_cast<Int64>(value);
    } else {
      kind = otFloat;
      stored = static_cast<double>(value);
    }
  } else if (FDataType == otUnknown) {
    kind = KindOfVarType(Value.VarType());
  }
  FBound = !empty;
  FNull = null;
  if (kind == otUnknown)
    Clear();
  FDataType = kind;
  FValue = std::move(stored);
}

void TOrvaneParam::SetText(const String& Value) {
  InitValue();
  if (FDataType == otUnknown)
    SetDataType(otString);
  FValue = Value;
  try {
    switch (FDataType) {
    case otInteger:
      FValue = VarAsType(FValue, varInteger);
      break;
    case otInt64:
      FValue = VarAsType(FValue, varInt64);
      break;
    case otFloat:
    case otCurrency:
      FValue = VarAsType(FValue, varDouble);
      break;
    case otDate:
    case otTime:
    case otDateTime:
      FValue = VarAsType(FValue, varDate);
      break;
    case otBoolean:
      FValue = VarAsType(FValue, varBoolean);
      break;
    default:
      break;
    }
  } catch (const Exception&) {
    FValue = Integer(0);
  }
}

String TOrvaneParam::GetAsString() const {
  if (FNull)
    return String();
  switch (FDataType) {
  case otDate:
  case otTime:
  case otDateTime:
    try {
      return DateTimeToStr(FValue.AsDouble());
    } catch (const Exception&) {
      return String();
    }
  case otBoolean:
    return LoadResString(FValue.AsBoolean() ? ORV_TXT_TRUE : ORV_TXT_FALSE);
  default:
    return GetAsMemo();
  }
}

String TOrvaneParam::GetAsMemo() const {
  if (FValue.VarType() != varByteArray)
    return FValue.AsString();
  // Bytes of a memo are 8-bit text; any other bytes show one character per byte.
  TBytes bytes = FValue.AsBytes();
  if (FDataType == otMemo)
    return AnsiToString(
        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  return BytesToText(bytes);
}

Integer TOrvaneParam::GetAsInteger() const {
  return FValue.AsInteger();
}

double TOrvaneParam::GetAsFloat() const {
  return FValue.AsDouble();
}

bool TOrvaneParam::GetAsBoolean() const {
  return FValue.AsBoolean();
}

TDateTime TOrvaneParam::GetAsDateTime() const {
  return FNull ? 0.0 : FValue.AsDateTime();
}

TBytes TOrvaneParam::GetAsBytes() const {
  if (VarIsArray(FValue) || FValue.VarType() == varUnknown)
    return FValue.AsBytes();
  return FValue.RawBytes();
}

Variant TOrvaneParam::GetAsVariant() const {
  if (FNull)
    return VarIsEmpty(FValue) ? Variant() : Null();
  if (FDataType == otBinary || FDataType == otBlob)
    return GetAsByteArray();
  return FValue;
}

Variant TOrvaneParam::GetAsByteArray() const {
  TBytes bytes;
  if (VarIsArray(FValue)) {
    bytes = FValue.AsBytes();
    const Integer count = VarArrayHighBound(FValue, 1) - VarArrayLowBound(FValue, 1) + 1;
    bytes.resize(std::min(bytes.size(), static_cast<size_t>(std::max(count, 0))));
  } else {
    bytes = TextToBytes(FValue.AsString());
  }
  return bytes.empty() ? Null() : Variant::FromBytes(std::move(bytes));
}

// ---------------------------------------------------------------------------------------------
// TOrvaneParams

VCL_IMPLEMENT_CLASS(TOrvaneParams)

TOrvaneParams::TOrvaneParams(TComponent* AOwner)
    : FOwner(AOwner), FItems(TTypedList<TOrvaneParam>::Create()) {}

void TOrvaneParams::Destroy() {
  Clear();
  inherited::Destroy();
}

TPersistent* TOrvaneParams::GetOwner() {
  return FOwner;
}

void TOrvaneParams::AddParam(TOrvaneParam* Value) {
  FItems->Add(Value);
  Value->FParamList = this;
}

void TOrvaneParams::RemoveParam(TOrvaneParam* Value) {
  FItems->Remove(Value);
  Value->FParamList = nullptr;
}

void TOrvaneParams::Clear() {
  while (FItems->Count() > 0)
    FItems->Last()->Free();
}

TOrvaneParam* TOrvaneParams::GetParam(Integer Index) const {
  TOrvaneParam* entry = FItems->Items(Index);
  if (entry->FName.empty() || entry->FName == u"?")
    return entry;
  return ParamByName(entry->FName);
}

TOrvaneParam* TOrvaneParams::FindParam(const String& Value) const {
  for (Integer i = 0; i < FItems->Count(); ++i)
    if (AnsiSameText(FItems->Items(i)->FName, Value))
      return FItems->Items(i);
  return nullptr;
}

namespace {

[[noreturn]] void ParamNotFound(const String& name) {
  throw EOrvaneException(Format(LoadResString(ORV_ERR_PARAM_NOT_FOUND), {name}), 0);
}

} // namespace

TOrvaneParam* TOrvaneParams::ParamByName(const String& Value) const {
  TOrvaneParam* param = FindParam(Value);
  if (!param)
    ParamNotFound(Value);
  return param;
}

TOrvaneParam* TOrvaneParams::ParamByAlias(const String& Value) const {
  for (Integer i = 0; i < FItems->Count(); ++i)
    if (AnsiSameText(FItems->Items(i)->FAlias, Value))
      return FItems->Items(i);
  ParamNotFound(Value);
}

bool TOrvaneParams::IsEqual(const TOrvaneParams* Value) const {
  if (Count() != Value->Count())
    return false;
  for (Integer i = 0; i < Count(); ++i)
    if (!GetParam(i)->IsEqual(Value->GetParam(i)))
      return false;
  return true;
}

void TOrvaneParams::Assign(TPersistent* Source) {
  if (auto* params = dynamic_cast<TOrvaneParams*>(Source)) {
    // Clearing the list first would leave nothing to copy from itself.
    if (params == this)
      return;
    Clear();
    for (Integer i = 0; i < params->Count(); ++i)
      TOrvaneParam::Create(this, String())->AssignParam(params->GetParam(i));
  } else if (auto* items = dynamic_cast<TParams*>(Source)) {
    Clear();
    for (Integer i = 0; i < items->Count(); ++i) {
      TParam* item = items->Items(i);
      TOrvaneParam* param = TOrvaneParam::Create(this, item->Name());
      param->FAlias = item->Name();
      param->FParamType = RoleOfParamType(item->ParamType());
      // The item's type, so that a typed item without a value keeps its kind.
      param->SetDataType(KindOfFieldType(item->DataType()));
      param->SetAsVariant(item->Value());
    }
  } else {
    inherited::Assign(Source);
  }
}

void TOrvaneParams::AssignTo(TPersistent* Dest) {
  if (auto* params = dynamic_cast<TOrvaneParams*>(Dest))
    params->Assign(this);
  else
    inherited::AssignTo(Dest);
}

void TOrvaneParams::AssignValues(TOrvaneParams* Value) {
  for (Integer i = 0; i < Count(); ++i) {
    TOrvaneParam* param = GetParam(i);
    for (Integer j = 0; j < Value->Count(); ++j) {
      TOrvaneParam* source = Value->GetParam(j);
      if (source->FName == param->FName) {
        param->AssignParam(source);
        break;
      }
    }
  }
}

} // namespace orv
