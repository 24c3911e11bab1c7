// Host variables described from Variant values, and the columns of the current row.
#include "base/OrvBase.h"
#include "platform/rtl/Memory.h"

#include <algorithm>
#include <cstring>
#include <vector>

using namespace vcl;

namespace orv {

namespace {

// The elements of a one-dimensional Variant array, counted from its low bound.
Integer ElementCount(const Variant& values) {
  return VarArrayHighBound(values, 1) - VarArrayLowBound(values, 1) + 1;
}

Variant ElementAt(const Variant& values, Integer index) {
  return VarArrayGet(values, {VarArrayLowBound(values, 1) + index});
}

template <class T>
T ReadBytes(const Byte* p) {
  T value;
  std::memcpy(&value, p, sizeof value);
  return value;
}

// A text column's bytes up to its terminator, within the column and never more than 32767.
std::string_view InRowText(const Byte* p, Integer Size) {
  const char* text = reinterpret_cast<const char*>(p);
  return std::string_view(text, strnlen(text, static_cast<size_t>(std::clamp(Size, 0, 32767))));
}

// Whether two images of a column hold the same value: a text up to its terminator, bytes with
// their length first up to that length. The bytes after them are no part of the value.
bool SameColumnBytes(const TOrvaneFieldDef* def, const Byte* a, const Byte* b) {
  const Integer size = def->Size();
  if (size <= 0)
    return true;
  switch (def->DataType()) {
  case otString:
  case otWideString:
  case otMemo:
  case otWideMemo:
    // The last byte of a text column is its terminator.
    return std::strncmp(reinterpret_cast<const char*>(a), reinterpret_cast<const char*>(b),
                        static_cast<size_t>(size - 1)) == 0;
  case otBinary:
  case otBlob: {
    uint16_t length;
    std::memcpy(&length, a, sizeof length);
    const size_t used = std::min<size_t>(size_t(length) + 2, size_t(size));
    return std::memcmp(a, b, used) == 0;
  }
  default:
    return std::memcmp(a, b, static_cast<size_t>(size)) == 0;
  }
}

} // namespace

TOrvaneFieldDef* TOrvaneSQL::FindDescriptorByName(const TOrvaneFieldDefs* Defs,
                                                  const Variant& Field) {
  return Defs->FieldByName(VarToStr(Field));
}

void TOrvaneSQL::RaiseFieldNotFound(const Variant& FieldName) {
  RaiseLastError(EOrvaneException::StaticClass(),
                 Format(LoadResString(ORV_ERR_FIELD_NOT_FOUND), {VarToStr(FieldName)}), 0);
}

TOrvaneBlobStream* TOrvaneSQL::BlobOf(const TOrvaneFieldDef* FieldDef) {
  return FBlobManager->BlobByName(FieldDef->Name());
}

namespace {

// The kind of a non-text value by its Variant type, before the driver's length.
TOrvaneFieldTypes ScalarKind(TVarType Type) {
  switch (Type) {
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
  case varBoolean:
    return otBoolean;
  case varInt64:
    return otInt64;
  case varArray | varByte:
    return otBinary;
  default:
    return otUnknown;
  }
}

bool IsTextType(TVarType Type) {
  return Type == varOleStr || Type == varString || Type == varUString;
}

} // namespace

TOrvaneFieldTypes TOrvaneSQL::TextVariableTypeAndLength(const String& Text, Integer& Length) {
  // National text travels as UTF-8, so its buffer is measured in UTF-8 bytes; a length in
  // characters would cut every text that needs more than one byte per character.
  const size_t utf8Bytes = Utf8ByteLength(Text);
  const bool wide = utf8Bytes > Text.size();
  TOrvaneFieldTypes kind = wide ? otWideString : otString;
  Length = InternalGetVariableLength(kind);
  const auto textLength = static_cast<Integer>(wide ? utf8Bytes : Text.size());
  if (textLength + 1 > Length) {
    Length = textLength;
    kind = wide ? otWideMemo : otMemo;
  }
  return kind;
}

TOrvaneFieldTypes TOrvaneSQL::InternalGetVariableTypeAndLength(const Variant& Value,
                                                               Integer& Length) {
  // Text is measured in place: a value's kind and length are worked out for every execution.
  const TVarType type = VarType(Value);
  if (IsTextType(type)) {
    if (const String* text = Value.TextIf())
      return TextVariableTypeAndLength(*text, Length);
    return TextVariableTypeAndLength(Value.AsString(), Length);
  }
  TOrvaneFieldTypes kind = ScalarKind(type);
  Length = InternalGetVariableLength(kind);
  if (kind == otBinary) {
    // A binary buffer holds a 16-bit length before the bytes.
    const Integer byteCount = VarArrayHighBound(Value, 1) + 1;
    if (byteCount + 2 > Length) {
      Length = byteCount;
      kind = otBlob;
    }
  }
  return kind;
}

bool TOrvaneSQL::FitsVariable(const Variant& Value, const TOrvaneFieldDef* Def) {
  Integer length = 0;
  const TOrvaneFieldTypes kind = InternalGetVariableTypeAndLength(Value, length);
  return Def && kind == Def->DataType() && length == Def->Size() && !IsLongKind(kind);
}

bool TOrvaneSQL::InternalPutFittingVariable(TOrvaneVariableDefs* List, const TOrvaneFieldDef* Def,
                                            const Variant& Value) {
  if (!FitsVariable(Value, Def))
    return false;
  PutFieldData(List->Buffer(), Def->Offset(), Def->Size(), Def->DataType(), Value, nullptr);
  return true;
}

namespace {

// The elements of a Variant array, or none for any other value.
std::vector<Variant> ElementsOf(const Variant& Values) {
  std::vector<Variant> elements;
  if (VarIsArray(Values)) {
    const Integer count = ElementCount(Values);
    elements.reserve(static_cast<size_t>(std::max(count, 0)));
    for (Integer i = 0; i < count; ++i)
      elements.push_back(ElementAt(Values, i));
  }
  return elements;
}

} // namespace

bool TOrvaneSQL::InternalNeedNewVariables(const Variant& Values, TOrvaneVariableDefs* List) {
  if (!VarIsArray(Values))
    return true;
  const std::vector<Variant> elements = ElementsOf(Values);
  return InternalNeedNewVariables(elements.data(), static_cast<Integer>(elements.size()), List);
}

bool TOrvaneSQL::InternalNeedNewVariables(const Variant* Values, Integer Count,
                                          TOrvaneVariableDefs* List) {
  if (!Values || Count != List->Count())
    return true;
  for (Integer i = 0; i < Count; ++i)
    if (!FitsVariable(Values[i], List->GetItem(i)))
      return true;
  return false;
}

void TOrvaneSQL::InternalSetVariables(const Variant& Values, TOrvaneVariableDefs* List) {
  const std::vector<Variant> elements = ElementsOf(Values);
  InternalSetVariables(VarIsArray(Values) ? elements.data() : nullptr,
                       static_cast<Integer>(elements.size()), List);
}

void TOrvaneSQL::InternalSetVariables(const Variant* Values, Integer Count,
                                      TOrvaneVariableDefs* List) {
  if (!Values)
    Count = 0;
  // The descriptions stay while the values keep their kinds and fit their buffers. Each value
  // is written as soon as it is seen to fit, so that the common case reads the values once;
  // a value that does not fit rebuilds the list and all values are written again.
  if (Values && Count == List->Count()) {
    Integer i = 0;
    while (i < Count && InternalPutFittingVariable(List, List->GetItem(i), Values[i]))
      ++i;
    if (i == Count)
      return;
  }
  List->Clear();
  if (!Values)
    return;
  for (Integer i = 0; i < Count; ++i) {
    Integer length = 0;
    TOrvaneFieldTypes kind = InternalGetVariableTypeAndLength(Values[i], length);
    const Integer extType = InternalGetVariableExtType(kind);
    InternalAddFieldDef(List, false, u"?", kind, extType, length, 0, 0, 0, false, kiRegularField);
  }
  List->SetBufSize(List->Size());
  for (Integer i = 0; i < List->Count() && i < Count; ++i) {
    const TOrvaneFieldDef* def = List->GetItem(i);
    PutFieldData(List->Buffer(), def->Offset(), def->Size(), def->DataType(), Values[i], nullptr);
  }
}

void TOrvaneSQL::InternalClearField(TOrvaneFieldDef* FieldDef, bool IsNull) {
  if (FCurrBuffer && FieldDef->Size() > 0)
    std::memset(FCurrBuffer + FieldDef->Offset(), 0, FieldDef->Size());
  PutNullIndicator(FCurrNullsBuffer, FieldDef->FieldNo(), IsNull);
}

void TOrvaneSQL::ClearField(const String& FieldName) {
  if (TOrvaneFieldDef* def = FFieldDefs->FieldByName(FieldName))
    InternalClearField(def, true);
}

void TOrvaneSQL::ClearFieldNotNull(const String& FieldName) {
  if (TOrvaneFieldDef* def = FFieldDefs->FieldByName(FieldName))
    InternalClearField(def, false);
}

void TOrvaneSQL::ClearRow(bool IsNull) {
  if (!FOpened)
    RaiseUsageError(ORV_ERR_CURS_NOT_OPENED);
  if (FReadOnly)
    RaiseUsageError(ORV_ERR_CURS_READ_ONLY);
  for (Integer i = 0; i < FFieldDefs->Count(); ++i) {
    TOrvaneFieldDef* def = FFieldDefs->GetItem(i);
    if (def->KeyIndicator() != kiHiddenKeyField)
      InternalClearField(def, IsNull);
  }
}

void TOrvaneSQL::Clear() {
  ClearRow(true);
}

void TOrvaneSQL::ClearNotNull() {
  ClearRow(false);
}

bool TOrvaneSQL::FindField(const String& FieldName) const {
  return FFieldDefs->FieldByName(FieldName) != nullptr;
}

Integer TOrvaneSQL::GetFieldCount() const {
  return FFieldDefs->Count();
}

String TOrvaneSQL::GetFieldName(Integer FieldNo) const {
  const TOrvaneFieldDef* def = FFieldDefs->GetItem(FieldNo);
  return def ? def->Name() : String();
}

TOrvaneFieldTypes TOrvaneSQL::GetFieldType(const Variant& FieldName) const {
  const TOrvaneFieldDef* def = GetField(FieldName);
  return def ? def->DataType() : otUnknown;
}

Integer TOrvaneSQL::GetFieldSize(const Variant& FieldName) const {
  const TOrvaneFieldDef* def = GetField(FieldName);
  return def ? def->Size() : 0;
}

Integer TOrvaneSQL::GetFieldLength(const Variant& FieldName) const {
  const TOrvaneFieldDef* def = GetField(FieldName);
  return def ? def->DisplayLen() : 0;
}

Integer TOrvaneSQL::GetFieldPrecision(const Variant& FieldName) const {
  const TOrvaneFieldDef* def = GetField(FieldName);
  return def ? def->Precision() : 0;
}

Integer TOrvaneSQL::GetFieldDecimals(const Variant& FieldName) const {
  const TOrvaneFieldDef* def = GetField(FieldName);
  return def ? def->Decimals() : 0;
}

bool TOrvaneSQL::GetFieldNulls(const Variant& FieldName) const {
  const TOrvaneFieldDef* def = GetField(FieldName);
  return def && def->Nulls();
}

bool TOrvaneSQL::IsFieldNull(const Variant& FieldName) {
  return GetNullIndicator(FCurrNullsBuffer, FieldOrRaise(FieldName)->FieldNo());
}

void TOrvaneSQL::ZeroNullColumns(Byte* Data, const Byte* Nulls) {
  const Integer columns = std::min(FNullsBufSize / 2, FFieldDefs->Count());
  for (Integer j = 0; j < columns; ++j) {
    int16_t indicator;
    std::memcpy(&indicator, Nulls + 2 * j, sizeof indicator);
    if (indicator != -1)
      continue;
    const TOrvaneFieldDef* def = FFieldDefs->GetItem(j);
    std::memset(Data + def->Offset(), 0, static_cast<size_t>(def->Size()));
  }
}

void TOrvaneSQL::CopyOldRow() {
  const Byte* data = FOldRowSource;
  const Byte* nulls = FOldNullsSource;
  FOldRowSource = FOldNullsSource = nullptr;
  if (!FOldBuffer || !FOldNullsBuffer)
    return;
  std::memcpy(FOldBuffer, data, static_cast<size_t>(FRecordSize));
  std::memcpy(FOldNullsBuffer, nulls, static_cast<size_t>(FNullsBufSize));
  ZeroNullColumns(FOldBuffer, FOldNullsBuffer);
}

bool TOrvaneSQL::IsFieldDirty(const Variant& FieldName) {
  TOrvaneFieldDef* def = FieldOrRaise(FieldName);
  SettleOldRow();
  if (GetNullIndicator(FCurrNullsBuffer, def->FieldNo()) !=
      GetNullIndicator(FOldNullsBuffer, def->FieldNo()))
    return true;
  if (IsLongKind(def->DataType()))
    return BlobOf(def)->IsDirty();
  if (!FCurrBuffer || !FOldBuffer || def->Size() <= 0)
    return false;
  return !SameColumnBytes(def, FCurrBuffer + def->Offset(), FOldBuffer + def->Offset());
}

bool TOrvaneSQL::SameAsCurrentRow(const Byte* Data, const Byte* Nulls) {
  if (!FCurrBuffer || !FCurrNullsBuffer)
    return true;
  if (FNullsBufSize > 0 &&
      std::memcmp(FCurrNullsBuffer, Nulls, static_cast<size_t>(FNullsBufSize)) != 0)
    return false;
  for (Integer i = 0; i < FFieldDefs->Count(); ++i) {
    const TOrvaneFieldDef* def = FFieldDefs->GetItem(i);
    if (!GetNullIndicator(FCurrNullsBuffer, def->FieldNo()) &&
        !SameColumnBytes(def, FCurrBuffer + def->Offset(), Data + def->Offset()))
      return false;
  }
  return true;
}

bool TOrvaneSQL::IsDirty() {
  if (!FOpened)
    RaiseUsageError(ORV_ERR_CURS_NOT_OPENED);
  for (Integer i = 0; i < FFieldDefs->Count(); ++i)
    if (IsFieldDirty(i))
      return true;
  return false;
}

Variant TOrvaneSQL::GetOldValue(const Variant& FieldName) {
  const TOrvaneFieldDef* def = FieldOrRaise(FieldName);
  SettleOldRow();
  TOrvaneBlobStream* blob = IsLongKind(def->DataType()) ? BlobOf(def) : nullptr;
  return GetFieldData(FOldBuffer, def->Offset(), def->Size(), def->DataType(), blob);
}

TOrvaneSQL::TInRowRead TOrvaneSQL::InRowReadOf(TOrvaneFieldTypes /*DataType*/) const {
  return TInRowRead::Driver;
}

void TOrvaneSQL::LayOutColumnSlots() {
  FColumnSlots.clear();
  FColumnSlots.reserve(static_cast<size_t>(FFieldDefs->Count()));
  for (Integer i = 0; i < FFieldDefs->Count(); ++i) {
    const TOrvaneFieldDef* def = FFieldDefs->GetItem(i);
    FColumnSlots.push_back({def->Offset(), def->Size(), InRowReadOf(def->DataType())});
  }
  FColumnSlotsStamp = FFieldDefs->LayoutStamp();
}

const TOrvaneSQL::TColumnSlot* TOrvaneSQL::PlainColumnSlot(const Variant& FieldName) const {
  if (FieldName.VarType() != varInteger || !FCurrBuffer)
    return nullptr;
  // A negative number wraps to beyond the table.
  const auto index = static_cast<size_t>(static_cast<uint32_t>(FieldName.AsInteger()));
  if (index >= FColumnSlots.size() || FColumnSlotsStamp != FFieldDefs->LayoutStamp())
    return nullptr;
  const TColumnSlot* slot = &FColumnSlots[index];
  return slot->Read != TInRowRead::Driver ? slot : nullptr;
}

Variant TOrvaneSQL::ReadColumnSlot(const TColumnSlot& Slot) const {
  const Byte* p = FCurrBuffer + Slot.Offset;
  switch (Slot.Read) {
  case TInRowRead::Int32:
    return ReadBytes<int32_t>(p);
  case TInRowRead::Int64:
    return ReadBytes<int64_t>(p);
  case TInRowRead::Double:
    return ReadBytes<double>(p);
  case TInRowRead::Boolean:
    return *p != 0;
  case TInRowRead::Utf8Text:
    return Utf8ToString(InRowText(p, Slot.Size));
  default:
    return Null();
  }
}

Variant TOrvaneSQL::GetFieldValue(const Variant& FieldName) {
  if (const TColumnSlot* slot = PlainColumnSlot(FieldName))
    return ReadColumnSlot(*slot);
  const TOrvaneFieldDef* def = FieldOrRaise(FieldName);
  TOrvaneBlobStream* blob = IsLongKind(def->DataType()) ? BlobOf(def) : nullptr;
  return GetFieldData(FCurrBuffer, def->Offset(), def->Size(), def->DataType(), blob);
}

void TOrvaneSQL::GetFieldText(const Variant& FieldName, String& Text) {
  if (const TColumnSlot* slot = PlainColumnSlot(FieldName);
      slot && slot->Read == TInRowRead::Utf8Text) {
    Utf8ToStringInto(InRowText(FCurrBuffer + slot->Offset, slot->Size), Text);
    return;
  }
  const TOrvaneFieldDef* def = FieldOrRaise(FieldName);
  if (IsLongKind(def->DataType())) {
    Text = VarToStr(
        GetFieldData(FCurrBuffer, def->Offset(), def->Size(), def->DataType(), BlobOf(def)));
    return;
  }
  if (!GetFieldTextData(FCurrBuffer, def->Offset(), def->Size(), def->DataType(), Text))
    Text =
        VarToStr(GetFieldData(FCurrBuffer, def->Offset(), def->Size(), def->DataType(), nullptr));
}

bool TOrvaneSQL::GetFieldTextData(Byte* /*Buffer*/, Integer /*Offset*/, Integer /*Size*/,
                                  TOrvaneFieldTypes /*DataType*/, String& /*Text*/) {
  return false;
}

void TOrvaneSQL::SetFieldValue(const Variant& FieldName, const Variant& Value) {
  if (FReadOnly)
    RaiseUsageError(ORV_ERR_CURS_READ_ONLY);
  TOrvaneFieldDef* def = FieldOrRaise(FieldName);
  if (VarIsNull(Value)) {
    InternalClearField(def, true);
    return;
  }
  TOrvaneBlobStream* blob = IsLongKind(def->DataType()) ? BlobOf(def) : nullptr;
  PutFieldData(FCurrBuffer, def->Offset(), def->Size(), def->DataType(), Value, blob);
  PutNullIndicator(FCurrNullsBuffer, def->FieldNo(), false);
}

} // namespace orv
