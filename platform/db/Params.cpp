/*
 * Holds the parameters of a query or procedure and converts their values between variants, fields
 * and streams. A TParam keeps its value in FData, with FNull and FBound beside it to tell a null
 * value from one that was never given. SetValue derives a missing data type from the variant,
 * while the typed setters go through Bind, which states the type outright. TParams finds
 * parameters by name, ignoring case, and its list functions build on ParamByName.
 */
#include "platform/db/Params.h"

#include "platform/db/DBConsts.h"
#include "platform/db/DataSet.h"
#include "platform/db/Fields.h"

#include <algorithm>

namespace vcl {

const TEnumInfo& ParamTypeInfo() {
  static const TEnumInfo info{
      u"TParamType", {u"ptUnknown", u"ptInput", u"ptOutput", u"ptInputOutput", u"ptResult"}};
  return info;
}

// Picks a field type that can hold the variant's range where the types do not match exactly.
// varLongWord becomes ftLargeint because 3000000000, for one, does not fit ftInteger. Types not
// listed give ftUnknown, which leaves SetValue free to derive the type from a later value.
TFieldType VarTypeToDataType(TVarType type) {
  switch (type) {
  case varSmallint:
  case varShortInt:
  case varByte:
    return ftSmallint;
  case varInteger:
    return ftInteger;
  case varWord:
    return ftWord;
  case varLongWord:
  case varInt64:
  case varUInt64:
    return ftLargeint;
  case varSingle:
  case varDouble:
    return ftFloat;
  case varCurrency:
    return ftCurrency;
  case varDate:
    return ftDateTime;
  case varBoolean:
    return ftBoolean;
  case varString:
    return ftString;
  case varOleStr:
  case varUString:
    return ftWideString;
  case varArray | varByte:
    return ftBlob;
  default:
    return ftUnknown;
  }
}

VCL_IMPLEMENT_CLASS(
    TParam,
    {
        Property(u"DataType", &TParam::DataType, &TParam::SetDataType, FieldTypeInfo())
            .WithDefault(ftUnknown),
        Property(u"Name", &TParam::Name, &TParam::SetName),
        Property(u"NumericScale", &TParam::NumericScale, &TParam::SetNumericScale).WithDefault(0),
        Property(u"ParamType", &TParam::ParamType, &TParam::SetParamType, ParamTypeInfo())
            .WithDefault(ptUnknown),
        Property(u"Precision", &TParam::Precision, &TParam::SetPrecision).WithDefault(0),
        Property(u"Size", &TParam::Size, &TParam::SetSize).WithDefault(0),
    })

TParam::TParam(TParams* params, TParamType paramType)
    : TCollectionItem(params), FParamType(paramType) {}

TParam* TParam::Create(TParams* params, TParamType paramType) {
  return Construct(new TParam(params, paramType));
}

TParams* TParam::Params() const {
  return static_cast<TParams*>(Collection());
}

void TParam::SetName(const String& value) {
  FName = value;
  Changed(false);
}

void TParam::SetDataType(TFieldType value) {
  FDataType = value;
}

void TParam::SetParamType(TParamType value) {
  FParamType = value;
}

String TParam::DisplayName() const {
  return FName.empty() ? inherited::DisplayName() : FName;
}

// An empty variant is returned as it is and not turned into null, so callers can still see that no
// value was given.
Variant TParam::Value() const {
  return FNull && !VarIsEmpty(FData) ? Null() : FData;
}

// Three cases: an empty variant makes the parameter null and unbound, a null one makes it null but
// bound, and other values make it bound and not null.
void TParam::SetValue(const Variant& value) {
  FBound = !VarIsEmpty(value);
  FNull = VarIsEmpty(value) || VarIsNull(value);
  // Only an unknown type is derived. A parameter declared as ftInteger keeps that type when it is
  // given a string.
  if (FDataType == ftUnknown && !FNull)
    FDataType = VarTypeToDataType(value.VarType());
  FData = value;
}

// Leaves FBound and FDataType alone, so a cleared parameter keeps its type and a bound one stays
// bound.
void TParam::Clear() {
  FNull = true;
  FData = Null();
}

// Replaces the type whatever it was before. FNull is cleared without a look at the value, so null
// values must go through SetValue or Clear instead.
void TParam::Bind(TFieldType type, Variant value) {
  FDataType = type;
  FData = std::move(value);
  FNull = false;
  FBound = true;
}

String TParam::AsString() const {
  if (FNull)
    return String();
  // A byte array becomes one character per byte, U+0000 to U+00FF, which AsBytes can turn back.
  if (FData.VarType() == (varArray | varByte)) {
    TBytes bytes = FData.AsBytes();
    return String(bytes.begin(), bytes.end());
  }
  return FData.AsString();
}

// The numeric getters test FNull first, so a null value reads as zero and does not reach the
// variant conversion.
Integer TParam::AsInteger() const {
  return FNull ? 0 : FData.AsInteger();
}

Int64 TParam::AsLargeInt() const {
  return FNull ? 0 : FData.AsInt64();
}

double TParam::AsFloat() const {
  return FNull ? 0.0 : FData.AsDouble();
}

Currency TParam::AsCurrency() const {
  return FNull ? Currency() : FData.AsCurrency();
}

bool TParam::AsBoolean() const {
  return !FNull && FData.AsBoolean();
}

TDateTime TParam::AsDateTime() const {
  return FNull ? 0.0 : FData.AsDateTime();
}

TBytes TParam::AsBytes() const {
  if (FNull)
    return TBytes();
  // Text becomes one byte per character: U+00E9 gives the byte E9, while the euro sign, U+20AC,
  // does not fit and raises the error.
  if (VarIsStr(FData)) {
    String text = FData.AsString();
    if (std::any_of(text.begin(), text.end(), [](char16_t c) { return c > 0xFF; }))
      throw EVariantTypeCastError(
          u"Could not convert variant of type (String) into type (Array Byte)");
    return TBytes(text.begin(), text.end());
  }
  return FData.AsBytes();
}

void TParam::SetAsString(const String& value) {
  Bind(ftString, value);
}

void TParam::SetAsWideString(const String& value) {
  Bind(ftWideString, value);
}

void TParam::SetAsMemo(const String& value) {
  Bind(ftMemo, value);
}

void TParam::SetAsInteger(Integer value) {
  Bind(ftInteger, value);
}

void TParam::SetAsSmallInt(Integer value) {
  Bind(ftSmallint, value);
}

void TParam::SetAsWord(Integer value) {
  Bind(ftWord, value);
}

void TParam::SetAsLargeInt(Int64 value) {
  Bind(ftLargeint, value);
}

void TParam::SetAsFloat(double value) {
  Bind(ftFloat, value);
}

void TParam::SetAsCurrency(Currency value) {
  Bind(ftCurrency, value);
}

void TParam::SetAsBoolean(bool value) {
  Bind(ftBoolean, value);
}

void TParam::SetAsDateTime(TDateTime value) {
  Bind(ftDateTime, Variant::FromDateTime(value));
}

// SetAsDate and SetAsTime differ from SetAsDateTime only in the data type. The value is stored
// whole, without cutting off its time or date part.
void TParam::SetAsDate(TDateTime value) {
  Bind(ftDate, Variant::FromDateTime(value));
}

void TParam::SetAsTime(TDateTime value) {
  Bind(ftTime, Variant::FromDateTime(value));
}

void TParam::SetAsBytes(const TBytes& value) {
  Bind(ftBytes, Variant::FromBytes(value));
}

void TParam::SetAsBlob(const TBytes& value) {
  Bind(ftBlob, Variant::FromBytes(value));
}

// Keeps a type that is already set: the text "12" in an ftInteger parameter stays a string in
// FData, and AsInteger converts it when read.
void TParam::SetText(const String& value) {
  Bind(FDataType == ftUnknown ? ftString : FDataType, value);
}

void TParam::AssignFieldValue(TField* field, const Variant& value) {
  if (!field)
    return;
  // The type is taken from the field before SetValue runs, so a known field type is not replaced
  // by one derived from the variant.
  FDataType = field->DataType();
  FSize = field->Size();
  if (VarIsNull(value) || VarIsEmpty(value)) {
    Clear();
    // Clear does not touch FBound, and SetValue would unbind the parameter for an empty variant. A
    // field without a value still counts as given, so the flag is set here.
    FBound = true;
  } else {
    SetValue(value);
  }
}

void TParam::AssignField(TField* field) {
  if (!field)
    return;
  AssignFieldValue(field, field->Value());
  FName = field->FieldName();
}

void TParam::LoadFromStream(TStream* stream, TFieldType blobType) {
  Int64 size = stream->Size();
  TBytes bytes(static_cast<size_t>(size));
  // Rewinds first, so the whole stream is loaded wherever it stood. An empty stream gives a bound,
  // empty byte array, not a null.
  stream->SetPosition(0);
  if (size > 0)
    stream->ReadBuffer(bytes.data(), static_cast<Integer>(size));
  Bind(blobType, Variant::FromBytes(std::move(bytes)));
}

void TParam::LoadFromFile(const String& fileName, TFieldType blobType) {
  Owned<TFileStream> stream(TFileStream::Create(fileName, fmOpenRead));
  LoadFromStream(stream.get(), blobType);
}

void TParam::Assign(TPersistent* source) {
  // Copies the state field by field and not through SetValue, so the type is not derived anew and
  // a null or unbound source stays just that.
  if (auto* param = dynamic_cast<TParam*>(source)) {
    FName = param->FName;
    FDataType = param->FDataType;
    FParamType = param->FParamType;
    FData = param->FData;
    FNull = param->FNull;
    FBound = param->FBound;
    FSize = param->FSize;
    FPrecision = param->FPrecision;
    FNumericScale = param->FNumericScale;
    Changed(false);
  } else if (auto* field = dynamic_cast<TField*>(source)) {
    AssignField(field);
  } else {
    inherited::Assign(source);
  }
}

VCL_IMPLEMENT_CLASS(TParams)

TParams::TParams(TPersistent* owner) : TOwnedCollection(owner, TParam::StaticClass()) {}

TParam* TParams::CreateParam(TFieldType dataType, const String& name, TParamType paramType) {
  auto* param = static_cast<TParam*>(Add());
  param->SetName(name);
  param->SetDataType(dataType);
  param->SetParamType(paramType);
  return param;
}

void TParams::AddParam(TParam* value) {
  value->SetCollection(this);
}

void TParams::RemoveParam(TParam* value) {
  // A parameter of another collection is left alone. The removed one is detached and not deleted
  // here.
  if (value->Collection() == this)
    value->SetCollection(nullptr);
}

TParam* TParams::FindParam(const String& name) const {
  for (Integer i = 0; i < Count(); ++i)
    if (AnsiSameText(Items(i)->Name(), name))
      return Items(i);
  return nullptr;
}

TParam* TParams::ParamByName(const String& name) const {
  TParam* param = FindParam(name);
  // Callers such as GetParamList use the result without a null test, so an unknown name has to end
  // in the error. The owner is passed along when it is a component, and null otherwise.
  if (!param) {
    auto* component = dynamic_cast<TComponent*>(const_cast<TParams*>(this)->GetOwner());
    DatabaseErrorFmt(SParameterNotFound, {name}, component);
  }
  return param;
}

void TParams::GetParamList(TList* list, const String& paramNames) const {
  for (const String& name : SplitNames(paramNames))
    list->Add(ParamByName(name));
}

Variant TParams::ParamValues(const String& paramNames) const {
  return GetNamedValues(
      paramNames, [this](const String& name) { return ParamByName(name); },
      [](TParam* param) { return param->Value(); });
}

void TParams::SetParamValues(const String& paramNames, const Variant& value) {
  // Each value goes in through SetValue, so a parameter of unknown type takes its type from the
  // value.
  SetNamedValues(
      paramNames, value, [this](const String& name) { return ParamByName(name); },
      [](TParam* param, const Variant& v) { param->SetValue(v); });
}

void TParams::AssignValues(TParams* value) {
  for (Integer i = 0; i < Count(); ++i) {
    TParam* target = Items(i);
    if (TParam* source = value->FindParam(target->Name())) {
      // Assign copies the name as well, and FindParam ignores case. The target's own spelling is
      // saved and put back, so "ID" stays "ID" when the source is called "id". Parameters without
      // a counterpart keep their values.
      String name = target->Name();
      target->Assign(source);
      target->SetName(name);
    }
  }
}

// Compares by position, so the same parameters in another order are not equal. Names must match in
// case too, unlike in FindParam. Size, precision and scale are not compared.
bool TParams::IsEqual(TParams* value) const {
  if (value->Count() != Count())
    return false;
  for (Integer i = 0; i < Count(); ++i) {
    TParam* a = Items(i);
    TParam* b = value->Items(i);
    // The variant types are compared before the values, so an integer 1 and a double 1.0 count as
    // different.
    if (a->Name() != b->Name() || a->DataType() != b->DataType() ||
        a->ParamType() != b->ParamType() || a->IsNull() != b->IsNull() ||
        a->Bound() != b->Bound() || a->Value().VarType() != b->Value().VarType() ||
        !(a->Value() == b->Value()))
      return false;
  }
  return true;
}

} // namespace vcl
