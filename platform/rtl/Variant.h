#pragma once
// Variant: a value of one of the run-time library's types together with its type code.
//
// Null (a missing value) and Empty (no value assigned) are distinct. A Variant array holds
// Variants ($200C), bytes ($2011) or values of one scalar type; copying a Variant copies its
// array. Conversions raise EVariantTypeCastError when there is none and EVariantOverflowError
// when the value does not fit; a floating-point value becomes an integer rounded half to even.
// The conversion table and the comparison rules are described in platform/README.md.
#include "platform/rtl/Currency.h"
#include "platform/rtl/Interfaces.h"
#include "platform/rtl/String.h"

#include <concepts>
#include <initializer_list>
#include <memory>
#include <type_traits>
#include <variant>
#include <vector>

namespace vcl {

using TVarType = Word;

constexpr TVarType varEmpty = 0x0000;
constexpr TVarType varNull = 0x0001;
constexpr TVarType varSmallint = 0x0002;
constexpr TVarType varInteger = 0x0003;
constexpr TVarType varSingle = 0x0004;
constexpr TVarType varDouble = 0x0005;
constexpr TVarType varCurrency = 0x0006;
constexpr TVarType varDate = 0x0007;
constexpr TVarType varOleStr = 0x0008;
constexpr TVarType varDispatch = 0x0009;
constexpr TVarType varError = 0x000A;
constexpr TVarType varBoolean = 0x000B;
constexpr TVarType varVariant = 0x000C;
constexpr TVarType varUnknown = 0x000D;
constexpr TVarType varShortInt = 0x0010;
constexpr TVarType varByte = 0x0011;
constexpr TVarType varWord = 0x0012;
constexpr TVarType varLongWord = 0x0013;
constexpr TVarType varInt64 = 0x0014;
constexpr TVarType varUInt64 = 0x0015;
constexpr TVarType varString = 0x0100;  // 8-bit text in the system code page
constexpr TVarType varUString = 0x0102; // String, UTF-16
constexpr TVarType varTypeMask = 0x0FFF;
constexpr TVarType varArray = 0x2000;

// The result of comparing two Variants; vrNotEqual when they have no order.
enum TVariantRelationship : uint8_t { vrEqual, vrLessThan, vrGreaterThan, vrNotEqual };

class Variant {
public:
  Variant() = default;
  Variant(bool value) : FType(varBoolean), FData(Int64(value ? -1 : 0)) {}
  // Each integer type gets the code of its width and signedness: int8_t is ShortInt, uint8_t
  // Byte, int16_t Smallint, uint16_t Word, int32_t Integer, uint32_t LongWord, then Int64
  // and UInt64.
  template <std::integral T>
  requires(!std::same_as<T, bool>) Variant(T value)
      : FType(IntegerTypeCode(sizeof(T), std::is_signed_v<T>)),
        FData(std::conditional_t<std::is_signed_v<T>, Int64, UInt64>(value)) {}
  Variant(float value) : FType(varSingle), FData(double(value)) {}
  Variant(double value) : FType(varDouble), FData(value) {}
  Variant(Currency value) : FType(varCurrency), FData(value.Value) {}
  Variant(const String& value) : FType(varUString), FData(value) {}
  Variant(String&& value) : FType(varUString), FData(std::move(value)) {}
  Variant(const char16_t* value) : FType(varUString), FData(String(value ? value : u"")) {}
  // A pointer would silently become a Boolean; 8-bit text goes through FromAnsiString.
  template <class T>
  Variant(const T*) = delete;

  static Variant FromDateTime(TDateTime value);
  static Variant FromOleStr(String value);
  static Variant FromAnsiString(AnsiString value);
  // A byte array ($2011) with bounds 0 .. size - 1.
  static Variant FromBytes(TBytes bytes);
  // An interface value (varUnknown); an empty reference is an empty interface value.
  static Variant FromInterface(InterfacePtr<IInterface> intf);

  TVarType VarType() const { return FType; }
  void Clear() { *this = Variant(); }

  // Conversions; see the conversion table in platform/README.md. A value already of the
  // asked type is taken inline; an expiring Variant gives its text away instead of a copy.
  Integer AsInteger() const {
    return FType == varInteger ? static_cast<Integer>(std::get<Int64>(FData)) : ConvertedInteger();
  }
  Int64 AsInt64() const {
    return FType == varInteger || FType == varInt64 ? std::get<Int64>(FData) : ConvertedInt64();
  }
  UInt64 AsUInt64() const;
  double AsDouble() const {
    return FType == varDouble ? std::get<double>(FData) : ConvertedDouble();
  }
  Currency AsCurrency() const;
  bool AsBoolean() const;
  TDateTime AsDateTime() const;
  String AsString() const& { return HoldsString() ? std::get<String>(FData) : ConvertedString(); }
  String AsString() && {
    return HoldsString() ? std::move(std::get<String>(FData)) : ConvertedString();
  }
  // The text a text Variant holds, read in place; null for every other type.
  const String* TextIf() const { return HoldsString() ? &std::get<String>(FData) : nullptr; }
  AnsiString AsAnsiString() const;
  // The elements of an array converted to bytes, or the bytes that an interface value gives
  // through IByteArrayValue (EIntfCastError when it has none); Empty gives no bytes.
  TBytes AsBytes() const;
  InterfacePtr<IInterface> AsInterface() const;

  // The bytes of a scalar as it lies in the Variant (2 for Smallint, Boolean and Word, 4 for
  // Integer, Single and LongWord, 8 for Double, Currency, Date, Int64 and UInt64, 1 for
  // ShortInt and Byte); text as its UTF-16 code units, low byte first, or its 8-bit bytes;
  // nothing for any other type.
  TBytes RawBytes() const;

  friend Variant VarAsType(const Variant& value, TVarType type);
  friend Variant VarArrayCreate(const std::vector<Integer>& bounds, TVarType elementType);
  friend Integer VarArrayDimCount(const Variant& value);
  friend Integer VarArrayLowBound(const Variant& value, Integer dim);
  friend Integer VarArrayHighBound(const Variant& value, Integer dim);
  friend Variant VarArrayGet(const Variant& array, std::initializer_list<Integer> indices);
  friend void VarArrayPut(Variant& array, const Variant& value,
                          std::initializer_list<Integer> indices);
  friend TVariantRelationship VarCompareValue(const Variant& a, const Variant& b);
  friend Variant Null();

private:
  struct ArrayData;
  struct Detail;
  using ArrayPtr = std::shared_ptr<ArrayData>;
  // Int64 holds the signed types, Boolean (-1 or 0) and Currency (its raw count); UInt64 the
  // unsigned types; double holds Single, Double and Date. An array is shared between copies
  // until one of them is written.
  using Storage = std::variant<std::monostate, Int64, UInt64, double, String, AnsiString,
                               InterfacePtr<IInterface>, ArrayPtr>;

  Variant(TVarType type, Storage data) : FType(type), FData(std::move(data)) {}

  static constexpr TVarType IntegerTypeCode(size_t size, bool isSigned) {
    switch (size) {
    case 1:
      return isSigned ? varShortInt : varByte;
    case 2:
      return isSigned ? varSmallint : varWord;
    case 4:
      return isSigned ? varInteger : varLongWord;
    default:
      return isSigned ? varInt64 : varUInt64;
    }
  }

  const ArrayData& Array() const;
  ArrayData& MutableArray();

  // The conversions of the types that the inline paths do not take.
  Integer ConvertedInteger() const;
  Int64 ConvertedInt64() const;
  double ConvertedDouble() const;
  String ConvertedString() const;
  bool HoldsString() const { return FType == varUString || FType == varOleStr; }

  TVarType FType = varEmpty;
  Storage FData;
};

// The open array of Variants that public operations take: callers write {} or {v1, v2}.
using VarArgs = std::vector<Variant>;

inline Variant Null() {
  return Variant(varNull, std::monostate());
}
inline Variant Unassigned() {
  return Variant();
}

inline TVarType VarType(const Variant& v) {
  return v.VarType();
}
inline bool VarIsNull(const Variant& v) {
  return v.VarType() == varNull;
}
inline bool VarIsEmpty(const Variant& v) {
  return v.VarType() == varEmpty;
}
inline bool VarIsArray(const Variant& v) {
  return (v.VarType() & varArray) != 0;
}
// The integer types and Boolean.
inline bool VarIsOrdinal(const Variant& v) {
  switch (v.VarType()) {
  case varSmallint:
  case varInteger:
  case varShortInt:
  case varByte:
  case varWord:
  case varLongWord:
  case varInt64:
  case varUInt64:
  case varBoolean:
    return true;
  default:
    return false;
  }
}
// Single, Double and Currency.
bool VarIsFloat(const Variant& v);
inline bool VarIsNumeric(const Variant& v) {
  return VarIsOrdinal(v) || VarIsFloat(v);
}
// OleStr, 8-bit text and String.
bool VarIsStr(const Variant& v);

// The name of a type code as conversion errors show it ("Integer", "Array Byte").
String VarTypeAsText(TVarType type);

// The text of the value; Null gives the empty text.
inline String VarToStr(const Variant& v) {
  return VarIsNull(v) ? String() : v.AsString();
}

// The value converted to the given type code (scalar types, text, Empty and Null).
Variant VarAsType(const Variant& value, TVarType type);

// Arrays. Bounds are given as pairs {low1, high1, low2, high2, ...} (high may be low - 1 for
// an empty dimension); the elements are Variants (varVariant), bytes (varByte) or values of
// another scalar type, and start as Empty, 0, false or empty text. Indices count dimensions
// from 1 for the bounds; an index outside them raises EVariantBadIndexError, and a value that
// is not an array raises EVariantInvalidArgError.
Variant VarArrayCreate(const std::vector<Integer>& bounds, TVarType elementType);
// A one-dimensional array of Variants with bounds 0 .. size - 1.
Variant VarArrayOf(const VarArgs& values);
Integer VarArrayDimCount(const Variant& value);
Integer VarArrayLowBound(const Variant& value, Integer dim);
Integer VarArrayHighBound(const Variant& value, Integer dim);
Variant VarArrayGet(const Variant& array, std::initializer_list<Integer> indices);
// Stores the value converted to the array's element type.
void VarArrayPut(Variant& array, const Variant& value, std::initializer_list<Integer> indices);

// Numbers compare numerically across types, text with a number by converting the text,
// Null equals only Null; see platform/README.md for the full rules.
TVariantRelationship VarCompareValue(const Variant& a, const Variant& b);
inline bool operator==(const Variant& a, const Variant& b) {
  return VarCompareValue(a, b) == vrEqual;
}

} // namespace vcl
