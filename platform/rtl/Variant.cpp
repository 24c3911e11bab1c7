/*
 * Converts, compares and takes apart variants, and builds and indexes variant arrays. The tag
 * FType decides which alternative of FData is in use; KindOf groups the tags that are handled
 * alike, and the functions of Variant::Detail branch on that group. The member conversions and
 * VarAsType go through the same Detail functions, which get the target tag so that an error can
 * name both types. Integers pass through the 128-bit Wide, where Int64 and UInt64 values fit side
 * by side. Array data may be shared between variants, so writers go through MutableArray, which
 * first copies data that has another owner.
 */
#include "platform/rtl/Variant.h"

#include "platform/rtl/Convert.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Exceptions.h"

#include <cfloat>
#include <charconv>
#include <cmath>
#include <compare>
#include <cstring>
#include <limits>

namespace vcl {

// The data of an array variant: one Bound for each dimension and the elements in one flat run, the
// last index varying fastest. The number of elements equals the product of the counts, on which
// Detail::Offset relies.
struct Variant::ArrayData {
  struct Bound {
    Integer LowBound;
    size_t Count;
    bool operator==(const Bound&) const = default;
  };

  TVarType ElementType;
  std::vector<Bound> Bounds;
  std::vector<Variant> Items; // every element type but varByte
  TBytes Bytes;               // varByte

  size_t Size() const { return ElementType == varByte ? Bytes.size() : Items.size(); }
  // Gives a copy, so that callers need not know whether the elements lie in Bytes or in Items. The
  // offset is not checked here.
  Variant Element(size_t offset) const {
    return ElementType == varByte ? Variant(Bytes[offset]) : Items[offset];
  }
};

namespace {

#if defined(__SIZEOF_INT128__)
using Wide = __int128;
#else
// A 128-bit two's complement integer with what the conversions use of one (i386 has no
// 128-bit type): integers widen into it, compare, multiply by a small factor and narrow by
// truncation.
struct Wide {
  // High must stay before Low: the defaulted comparison goes by declaration order, and the signed
  // high half has to decide first. -1 is High = -1 with all bits of Low set.
  Int64 High = 0;
  UInt64 Low = 0;

  Wide() = default;
  template <std::integral T>
  Wide(T value) : High(value < 0 ? -1 : 0), Low(static_cast<UInt64>(value)) {}
  auto operator<=>(const Wide&) const = default;
  Wide operator*(uint32_t factor) const {
    // Multiplies in 32-bit halves so that no step exceeds 64 bits; the upper half of each partial
    // product is carried into the next.
    const UInt64 low = (Low & 0xFFFFFFFFu) * factor;
    const UInt64 middle = (Low >> 32) * factor + (low >> 32);
    Wide product;
    product.Low = (middle << 32) | (low & 0xFFFFFFFFu);
    // Multiplied as unsigned because signed overflow is undefined; the wrapped bits are the right
    // two's complement result for negative values too.
    product.High = static_cast<Int64>(static_cast<UInt64>(High) * factor + (middle >> 32));
    return product;
  }
  template <std::integral T>
  explicit operator T() const {
    return static_cast<T>(Low);
  }
};
#endif

enum class Kind {
  Empty,
  Null,
  Boolean,
  Signed,
  Unsigned,
  Float,
  Currency,
  Text,
  Interface,
  Array,
  Other
};

Kind KindOf(TVarType type) {
  // Tested before the switch, since a combined tag such as varArray | varByte matches none of the
  // cases.
  if (type & varArray)
    return Kind::Array;
  switch (type) {
  case varEmpty:
    return Kind::Empty;
  case varNull:
    return Kind::Null;
  case varBoolean:
    return Kind::Boolean;
  case varSmallint:
  case varInteger:
  case varShortInt:
  case varInt64:
    return Kind::Signed;
  case varByte:
  case varWord:
  case varLongWord:
  case varUInt64:
    return Kind::Unsigned;
  case varSingle:
  case varDouble:
  case varDate:
    return Kind::Float;
  case varCurrency:
    return Kind::Currency;
  case varOleStr:
  case varString:
  case varUString:
    return Kind::Text;
  case varUnknown:
    return Kind::Interface;
  default:
    return Kind::Other;
  }
}

[[noreturn]] void RaiseCastError(TVarType from, TVarType to) {
  throw EVariantTypeCastError(u"Could not convert variant of type (" + VarTypeAsText(from) +
                              u") into type (" + VarTypeAsText(to) + u")");
}

[[noreturn]] void RaiseOverflow(TVarType from, TVarType to) {
  throw EVariantOverflowError(u"Overflow while converting variant of type (" + VarTypeAsText(from) +
                              u") into type (" + VarTypeAsText(to) + u")");
}

[[noreturn]] void RaiseBadIndex() {
  throw EVariantBadIndexError(u"Variant array index out of bounds");
}

[[noreturn]] void RaiseArrayCreateError() {
  throw EVariantArrayCreateError(u"Error creating variant array");
}

// Doubles from 2^63 up are whole numbers already; below it the rounding is half to even.
Wide RoundFloat(double value, TVarType from, TVarType to) {
  // 2^63 itself is excluded because it no longer fits an Int64. NaN fails both range tests and so
  // ends as an overflow, as do the infinities.
  if (value >= -0x1p63 && value < 0x1p63)
    return Round(value);
  if (value >= 0x1p63 && value < 0x1p64)
    return static_cast<Wide>(static_cast<UInt64>(value));
  RaiseOverflow(from, to);
}

// A Currency count of 1/10000 rounded half to even to a whole number.
Int64 RoundCurrency(Int64 raw) {
  Int64 quotient = raw / 10000;
  Int64 remainder = raw % 10000;
  Int64 half = remainder < 0 ? -remainder : remainder;
  // On a tie the quotient moves only when it is odd: 25000 (2.5) stays 2, 35000 (3.5) becomes 4
  // and -35000 becomes -4. The step goes by the sign of raw, because a quotient of 0 has none.
  if (half > 5000 || (half == 5000 && quotient % 2 != 0))
    quotient += raw < 0 ? -1 : 1;
  return quotient;
}

String CurrencyText(Int64 raw) {
  // Negated as unsigned, since the lowest Int64 has no positive counterpart.
  UInt64 magnitude = raw < 0 ? UInt64(0) - UInt64(raw) : UInt64(raw);
  String text = UIntToStr(magnitude / 10000);
  if (UInt64 fraction = magnitude % 10000) {
    // Adding 10000 and dropping the leading 1 keeps the zeros after the separator: a raw count of
    // 10500 has the fraction 500, which gives 10500, then 0500, and ends as 1.05.
    String digits = UIntToStr(fraction + 10000).substr(1);
    // Stops before the text runs empty, because a fraction other than zero has a digit other than
    // 0.
    while (digits.back() == u'0')
      digits.pop_back();
    text += FormatSettings().DecimalSeparator;
    text += digits;
  }
  return raw < 0 ? u"-" + text : text;
}

// A Single shows the shortest digits that read back to the same Single.
String SingleText(float value) {
  char digits[64];
  auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  // Widening the Single directly would show its binary error, 0.1 as 0.10000000149. Its shortest
  // digits are read again as a Double instead, which gives 0.1.
  double shortest = 0;
  std::from_chars(digits, end, shortest);
  return FloatToStr(shortest);
}

// The bytes of the value as they lie in memory, so their order is that of the processor.
template <class T>
TBytes BytesOf(T value) {
  TBytes bytes(sizeof(T));
  std::memcpy(bytes.data(), &value, sizeof(T));
  return bytes;
}

// Uses < both ways before ==, so that a NaN, which is neither less, greater nor equal, ends as
// vrNotEqual.
template <class T>
TVariantRelationship Relate(const T& x, const T& y) {
  if (x < y)
    return vrLessThan;
  if (y < x)
    return vrGreaterThan;
  return x == y ? vrEqual : vrNotEqual;
}

// Empty, Null, interface and array tags are refused as element types; such values can still be
// stored in an array whose elements are varVariant.
bool IsAllowedElementType(TVarType type) {
  switch (KindOf(type)) {
  case Kind::Boolean:
  case Kind::Signed:
  case Kind::Unsigned:
  case Kind::Float:
  case Kind::Currency:
  case Kind::Text:
    return true;
  default:
    return type == varVariant;
  }
}

} // namespace

// The conversions behind the public ones; `to` names the target type in error messages.
struct Variant::Detail {
  // These readers expect the caller to have checked the kind; std::get throws when FData holds
  // another alternative. Signed also serves Boolean and Currency, which are stored as an Int64,
  // the latter as its count of 1/10000.
  static Int64 Signed(const Variant& v) { return std::get<Int64>(v.FData); }
  static UInt64 Unsigned(const Variant& v) { return std::get<UInt64>(v.FData); }
  static double Float(const Variant& v) { return std::get<double>(v.FData); }
  static const InterfacePtr<IInterface>& Interface(const Variant& v) {
    return std::get<InterfacePtr<IInterface>>(v.FData);
  }
  static String Text(const Variant& v) {
    if (v.FType == varString)
      return AnsiToString(std::get<AnsiString>(v.FData));
    return std::get<String>(v.FData);
  }

  // The value as a whole number, not yet checked against the range of the target. Empty counts as
  // 0; Null, arrays, interfaces and unreadable text raise a cast error.
  static Wide ToWide(const Variant& v, TVarType to) {
    switch (KindOf(v.FType)) {
    case Kind::Empty:
      return 0;
    case Kind::Boolean:
    case Kind::Signed:
      return Signed(v);
    case Kind::Unsigned:
      return Unsigned(v);
    case Kind::Currency:
      return RoundCurrency(Signed(v));
    case Kind::Float:
      return RoundFloat(Float(v), v.FType, to);
    case Kind::Text: {
      String text = Text(v);
      Int64 integer;
      // Tried as an integer first, because a double holds 53 bits: 9007199254740993 read as one
      // would lose its last digit. Text with a fraction goes on to the floating-point reading and
      // is rounded.
      if (TryStrToInt64(text, integer))
        return integer;
      double value;
      if (TryStrToFloat(text, value))
        return RoundFloat(value, v.FType, to);
      break;
    }
    default:
      break;
    }
    RaiseCastError(v.FType, to);
  }

  static Wide ToInteger(const Variant& v, TVarType to, Wide min, Wide max) {
    Wide value = ToWide(v, to);
    // Checked while still 128 bits wide, since narrowing first would hide the fault: 300 cut to a
    // Byte is 44.
    if (value < min || value > max)
      RaiseOverflow(v.FType, to);
    return value;
  }

  // Takes the range from T, so T must be the C++ type that belongs to the tag `to`.
  template <class T>
  static T ToInteger(const Variant& v, TVarType to) {
    return static_cast<T>(
        ToInteger(v, to, std::numeric_limits<T>::min(), std::numeric_limits<T>::max()));
  }

  // Integers beyond 2^53 may lose their last digits here, which is why Compare uses this only when
  // one side is a floating-point number.
  static double ToDouble(const Variant& v, TVarType to) {
    switch (KindOf(v.FType)) {
    case Kind::Empty:
      return 0;
    case Kind::Boolean:
    case Kind::Signed:
      return static_cast<double>(Signed(v));
    case Kind::Unsigned:
      return static_cast<double>(Unsigned(v));
    case Kind::Currency:
      return Currency::FromRaw(Signed(v)).ToDouble();
    case Kind::Float:
      return Float(v);
    case Kind::Text: {
      double value;
      if (TryStrToFloat(Text(v), value))
        return value;
      break;
    }
    default:
      break;
    }
    RaiseCastError(v.FType, to);
  }

  static Currency FloatToCurrency(double value, TVarType from, TVarType to) {
    // An EMathError of the conversion is replaced by the variant overflow error, which names both
    // types.
    try {
      return Currency::FromDouble(value);
    } catch (const EMathError&) {
      RaiseOverflow(from, to);
    }
  }

  static Currency ToCurrency(const Variant& v, TVarType to) {
    // The largest whole amount whose count of 1/10000 still fits an Int64: 922337203685477.
    // ToInteger checks against it before the multiplication, so the product can be narrowed
    // without loss.
    constexpr Int64 Limit = std::numeric_limits<Int64>::max() / 10000;
    switch (KindOf(v.FType)) {
    case Kind::Empty:
      return Currency();
    case Kind::Currency:
      return Currency::FromRaw(Signed(v));
    case Kind::Boolean:
    case Kind::Signed:
    case Kind::Unsigned:
      return Currency::FromRaw(static_cast<Int64>(ToInteger(v, to, -Limit, Limit) * 10000));
    case Kind::Float:
      return FloatToCurrency(Float(v), v.FType, to);
    case Kind::Text: {
      double value;
      if (TryStrToFloat(Text(v), value))
        return FloatToCurrency(value, v.FType, to);
      break;
    }
    default:
      break;
    }
    RaiseCastError(v.FType, to);
  }

  static bool ToBoolean(const Variant& v, TVarType to) {
    switch (KindOf(v.FType)) {
    case Kind::Empty:
      return false;
    case Kind::Boolean:
    case Kind::Signed:
    case Kind::Currency:
      // For Currency this tests the raw count, so 0.0001 is already true; nothing is rounded to a
      // whole number first.
      return Signed(v) != 0;
    case Kind::Unsigned:
      return Unsigned(v) != 0;
    case Kind::Float:
      return Float(v) != 0;
    case Kind::Text: {
      bool value;
      if (TryStrToBool(Text(v), value))
        return value;
      break;
    }
    default:
      break;
    }
    RaiseCastError(v.FType, to);
  }

  // Numbers are taken as days; text must be a date, a time or both.
  static TDateTime ToDateTime(const Variant& v, TVarType to) {
    if (KindOf(v.FType) != Kind::Text)
      return ToDouble(v, to);
    TDateTime value;
    if (!TryStrToDateTime(Text(v), value))
      RaiseCastError(v.FType, to);
    return value;
  }

  static String ToString(const Variant& v, TVarType to) {
    // Types with a text form of their own are picked by their exact tag, because KindOf puts
    // Single, Double and Date into one group. What is left is handled by group, and Null, arrays
    // and interfaces raise a cast error.
    switch (v.FType) {
    case varEmpty:
      return String();
    case varBoolean:
      return BoolToStr(Signed(v) != 0, true);
    case varSingle:
      return SingleText(static_cast<float>(Float(v)));
    case varDouble:
      return FloatToStr(Float(v));
    case varDate:
      return DateTimeToStr(Float(v));
    case varCurrency:
      return CurrencyText(Signed(v));
    default:
      break;
    }
    switch (KindOf(v.FType)) {
    case Kind::Signed:
      return IntToStr(Signed(v));
    case Kind::Unsigned:
      return UIntToStr(Unsigned(v));
    case Kind::Text:
      return Text(v);
    default:
      RaiseCastError(v.FType, to);
    }
  }

  // Both sides as Booleans, for a comparison with a Boolean; false when a text is none.
  static bool Truth(const Variant& v, bool& value) {
    if (KindOf(v.FType) == Kind::Text)
      return TryStrToBool(Text(v), value);
    // Cannot raise when called from Compare, which has settled Null, Empty, arrays, interfaces and
    // other kinds before.
    value = ToBoolean(v, varBoolean);
    return true;
  }

  // A text read as a value of the number's kind, for a comparison with that number.
  static bool TextAsNumber(const Variant& text, const Variant& number, Variant& result) {
    String s = Text(text);
    Kind kind = KindOf(number.FType);
    Int64 integer;
    // A whole number stays an integer, so that large values compare exactly. Other text falls
    // through to the floating-point reading: "2.5" against the integer 2 compares as 2.5 and is
    // greater.
    if ((kind == Kind::Signed || kind == Kind::Unsigned) && TryStrToInt64(s, integer)) {
      result = integer;
      return true;
    }
    TDateTime date;
    // Against a date the text is first read as a date; if that fails, it may still be a plain
    // number of days.
    if (number.FType == varDate && TryStrToDateTime(s, date)) {
      result = FromDateTime(date);
      return true;
    }
    double value;
    if (TryStrToFloat(s, value)) {
      result = value;
      return true;
    }
    return false;
  }

  // Currency and the integer types on the scale of Currency's raw count.
  static Wide Scaled(const Variant& v) {
    // Brings both sides to 1/10000 without rounding the Currency: the integer 3 becomes 30000 and
    // is less than 3.0001, whose count is 30001. The 128 bits leave room for any UInt64 times
    // 10000.
    return v.FType == varCurrency ? Wide(Signed(v)) : ToWide(v, varCurrency) * 10000;
  }

  static bool ArraysEqual(const Variant& a, const Variant& b) {
    const ArrayData& x = a.Array();
    const ArrayData& y = b.Array();
    // Low bounds count too: 0..2 and 1..3 differ even with the same elements. Equal bounds also
    // mean equal sizes, so the loop below can index both arrays by the size of one.
    if (x.Bounds != y.Bounds)
      return false;
    if (x.ElementType == varByte && y.ElementType == varByte)
      return x.Bytes == y.Bytes;
    // The element types may differ; a byte array can equal a Variant array that holds the same
    // numbers.
    for (size_t i = 0; i < x.Size(); ++i)
      if (!(x.Element(i) == y.Element(i)))
        return false;
    return true;
  }

  // The order of the tests matters: each one settles a kind that the later ones no longer expect.
  // Null goes first and equals only Null, even against Empty.
  static TVariantRelationship Compare(const Variant& a, const Variant& b) {
    Kind ka = KindOf(a.FType);
    Kind kb = KindOf(b.FType);
    if (ka == Kind::Null || kb == Kind::Null)
      return ka == kb ? vrEqual : vrNotEqual;
    if (ka == Kind::Empty || kb == Kind::Empty) {
      if (ka == kb)
        return vrEqual;
      // Empty stands for the zero of the other side's type (0, empty text, false, nil).
      if (ka == Kind::Array || kb == Kind::Array || ka == Kind::Other || kb == Kind::Other)
        return vrNotEqual;
      // Converts the Empty side and compares again; that side is no longer Empty then, so this
      // branch is not entered a second time. Empty against an empty text or against 0 is therefore
      // equal.
      return ka == Kind::Empty ? Compare(VarAsType(a, b.FType), b)
                               : Compare(a, VarAsType(b, a.FType));
    }
    // Arrays and interfaces have no order, so the answer is only ever equal or not equal.
    // Interfaces are equal when they refer to the same object.
    if (ka == Kind::Array || kb == Kind::Array)
      return ka == kb && ArraysEqual(a, b) ? vrEqual : vrNotEqual;
    if (ka == Kind::Interface || kb == Kind::Interface)
      return ka == kb && Interface(a) == Interface(b) ? vrEqual : vrNotEqual;
    if (ka == Kind::Other || kb == Kind::Other)
      return vrNotEqual;
    // Goes by UTF-16 code units, so case counts and the user's locale plays no part.
    if (ka == Kind::Text && kb == Kind::Text)
      return Relate(Text(a), Text(b));
    // Must come before the numeric branches: against a Boolean a number counts by being zero or
    // not, so 5 equals True. False is less than True.
    if (ka == Kind::Boolean || kb == Kind::Boolean) {
      bool x, y;
      if (!Truth(a, x) || !Truth(b, y))
        return vrNotEqual;
      return Relate(int(x), int(y));
    }
    Variant number;
    if (ka == Kind::Text)
      return TextAsNumber(a, b, number) ? Compare(number, b) : vrNotEqual;
    if (kb == Kind::Text)
      return TextAsNumber(b, a, number) ? Compare(a, number) : vrNotEqual;
    // One floating-point side turns both into doubles, even when the other is Currency.
    if (ka == Kind::Float || kb == Kind::Float)
      return Relate(ToDouble(a, varDouble), ToDouble(b, varDouble));
    if (ka == Kind::Currency || kb == Kind::Currency)
      return Relate(Scaled(a), Scaled(b));
    // Compared in 128 bits, so that a negative Int64 stays below every UInt64 instead of wrapping
    // to a large value.
    return Relate(ToWide(a, varInt64), ToWide(b, varInt64));
  }

  static size_t Offset(const ArrayData& array, std::initializer_list<Integer> indices) {
    if (indices.size() != array.Bounds.size())
      RaiseBadIndex();
    size_t offset = 0;
    auto bound = array.Bounds.begin();
    for (Integer index : indices) {
      // Subtracted as Int64, since the distance between two Integers can exceed the range of an
      // Integer.
      Int64 relative = Int64(index) - bound->LowBound;
      if (relative < 0 || UInt64(relative) >= bound->Count)
        RaiseBadIndex();
      // Each step scales what came before by the count of the current dimension. With counts 2 and
      // 3 and low bounds 0, the indices {1, 2} give 1, then 1 * 3 + 2 = 5, the last of six
      // elements.
      offset = offset * bound->Count + size_t(relative);
      ++bound;
    }
    return offset;
  }
};

Variant Variant::FromDateTime(TDateTime value) {
  return Variant(varDate, value);
}

Variant Variant::FromOleStr(String value) {
  return Variant(varOleStr, std::move(value));
}

Variant Variant::FromAnsiString(AnsiString value) {
  return Variant(varString, std::move(value));
}

Variant Variant::FromBytes(TBytes bytes) {
  auto array = std::make_shared<ArrayData>();
  array->ElementType = varByte;
  // The size is read before the bytes are moved away. An empty vector gives a dimension of count
  // 0, whose high bound is -1.
  array->Bounds.push_back({0, bytes.size()});
  array->Bytes = std::move(bytes);
  return Variant(varArray | varByte, std::move(array));
}

Variant Variant::FromInterface(InterfacePtr<IInterface> intf) {
  return Variant(varUnknown, std::move(intf));
}

Integer Variant::ConvertedInteger() const {
  return Detail::ToInteger<Integer>(*this, varInteger);
}

Int64 Variant::ConvertedInt64() const {
  return Detail::ToInteger<Int64>(*this, varInt64);
}

UInt64 Variant::AsUInt64() const {
  return Detail::ToInteger<UInt64>(*this, varUInt64);
}

double Variant::ConvertedDouble() const {
  return Detail::ToDouble(*this, varDouble);
}

Currency Variant::AsCurrency() const {
  return Detail::ToCurrency(*this, varCurrency);
}

bool Variant::AsBoolean() const {
  return Detail::ToBoolean(*this, varBoolean);
}

TDateTime Variant::AsDateTime() const {
  return Detail::ToDateTime(*this, varDate);
}

String Variant::ConvertedString() const {
  return Detail::ToString(*this, varUString);
}

AnsiString Variant::AsAnsiString() const {
  // The stored bytes are returned as they are; going through UTF-16 would replace malformed
  // sequences by U+FFFD.
  if (FType == varString)
    return std::get<AnsiString>(FData);
  return StringToAnsi(Detail::ToString(*this, varString));
}

TBytes Variant::AsBytes() const {
  switch (KindOf(FType)) {
  case Kind::Empty:
    return TBytes();
  case Kind::Array: {
    const ArrayData& array = Array();
    if (array.ElementType == varByte)
      return array.Bytes;
    TBytes bytes;
    bytes.reserve(array.Items.size());
    // Each element must fit a Byte, otherwise the conversion raises. Several dimensions come out
    // as one run in storage order.
    for (const Variant& item : array.Items)
      bytes.push_back(Detail::ToInteger<Byte>(item, varByte));
    return bytes;
  }
  case Kind::Interface:
    // The object itself supplies the bytes. A nil interface, or one without IByteArrayValue,
    // raises EIntfCastError.
    return InterfaceCast<IByteArrayValue>(Detail::Interface(*this).Get())->GetBytes();
  default:
    RaiseCastError(FType, varArray | varByte);
  }
}

InterfacePtr<IInterface> Variant::AsInterface() const {
  switch (KindOf(FType)) {
  case Kind::Empty:
    return nullptr;
  case Kind::Interface:
    return Detail::Interface(*this);
  default:
    RaiseCastError(FType, varUnknown);
  }
}

// The content in the width of its tag, without any conversion between types. A Boolean takes two
// bytes, as a Smallint does.
TBytes Variant::RawBytes() const {
  switch (FType) {
  case varSmallint:
  case varBoolean:
    return BytesOf(static_cast<int16_t>(Detail::Signed(*this)));
  case varWord:
    return BytesOf(static_cast<uint16_t>(Detail::Unsigned(*this)));
  case varInteger:
    return BytesOf(static_cast<int32_t>(Detail::Signed(*this)));
  case varLongWord:
    return BytesOf(static_cast<uint32_t>(Detail::Unsigned(*this)));
  case varSingle:
    return BytesOf(static_cast<float>(Detail::Float(*this)));
  case varDouble:
  case varDate:
    return BytesOf(Detail::Float(*this));
  case varCurrency:
  case varInt64:
    return BytesOf(Detail::Signed(*this));
  case varUInt64:
    return BytesOf(Detail::Unsigned(*this));
  case varShortInt:
    return BytesOf(static_cast<int8_t>(Detail::Signed(*this)));
  case varByte:
    return BytesOf(static_cast<uint8_t>(Detail::Unsigned(*this)));
  case varOleStr:
  case varUString: {
    const String& text = std::get<String>(FData);
    TBytes bytes;
    bytes.reserve(2 * text.size());
    for (char16_t unit : text) {
      // The low byte goes first whatever the processor's order: "AB" gives 41 00 42 00 in hex.
      bytes.push_back(static_cast<Byte>(unit & 0xFF));
      bytes.push_back(static_cast<Byte>(unit >> 8));
    }
    return bytes;
  }
  case varString: {
    const AnsiString& text = std::get<AnsiString>(FData);
    return TBytes(text.begin(), text.end());
  }
  default:
    // Empty, Null, arrays and interfaces give no bytes here and raise nothing.
    return TBytes();
  }
}

const Variant::ArrayData& Variant::Array() const {
  if (!(FType & varArray))
    throw EVariantInvalidArgError(u"Variant is not an array");
  return *std::get<ArrayPtr>(FData);
}

Variant::ArrayData& Variant::MutableArray() {
  // Called for its check alone: it raises the "not an array" error before std::get is reached.
  Array();
  ArrayPtr& array = std::get<ArrayPtr>(FData);
  // Data with another owner is copied before the write, so the other variants keep their old
  // elements. Copying the vector of Variants lets nested arrays stay shared until they are written
  // themselves.
  if (array.use_count() > 1)
    array = std::make_shared<ArrayData>(*array);
  return *array;
}

bool VarIsFloat(const Variant& v) {
  TVarType type = v.VarType();
  // A Date is left out although it is stored as a double, and Currency is included although it is
  // stored as an integer.
  return type == varSingle || type == varDouble || type == varCurrency;
}

bool VarIsStr(const Variant& v) {
  return KindOf(v.VarType()) == Kind::Text;
}

String VarTypeAsText(TVarType type) {
  // The tag without its array bit names the element type, so varArray | varByte reads "Array
  // Byte".
  if (type & varArray)
    return u"Array " + VarTypeAsText(type & varTypeMask);
  switch (type) {
  case varEmpty:
    return u"Empty";
  case varNull:
    return u"Null";
  case varSmallint:
    return u"Smallint";
  case varInteger:
    return u"Integer";
  case varSingle:
    return u"Single";
  case varDouble:
    return u"Double";
  case varCurrency:
    return u"Currency";
  case varDate:
    return u"Date";
  case varOleStr:
    return u"OleStr";
  case varDispatch:
    return u"Dispatch";
  case varError:
    return u"Error";
  case varBoolean:
    return u"Boolean";
  case varVariant:
    return u"Variant";
  case varUnknown:
    return u"Unknown";
  case varShortInt:
    return u"ShortInt";
  case varByte:
    return u"Byte";
  case varWord:
    return u"Word";
  case varLongWord:
    return u"LongWord";
  case varInt64:
    return u"Int64";
  case varUInt64:
    return u"UInt64";
  case varString:
    return u"AnsiString";
  case varUString:
    return u"String";
  default:
    return u"$" + IntToHex(type, 4);
  }
}

Variant VarAsType(const Variant& value, TVarType type) {
  using D = Variant::Detail;
  // Besides saving work, this lets Null, interfaces and arrays through when they already have the
  // wanted type; most of the conversions below would raise for them.
  if (value.FType == type)
    return value;
  switch (type) {
  // Empty and Null as targets accept any value and drop its content.
  case varEmpty:
    return Variant();
  case varNull:
    return Null();
  case varShortInt:
    return D::ToInteger<int8_t>(value, type);
  case varSmallint:
    return D::ToInteger<int16_t>(value, type);
  case varInteger:
    return D::ToInteger<int32_t>(value, type);
  case varInt64:
    return D::ToInteger<int64_t>(value, type);
  case varByte:
    return D::ToInteger<uint8_t>(value, type);
  case varWord:
    return D::ToInteger<uint16_t>(value, type);
  case varLongWord:
    return D::ToInteger<uint32_t>(value, type);
  case varUInt64:
    return D::ToInteger<uint64_t>(value, type);
  case varSingle: {
    double d = D::ToDouble(value, type);
    // A finite value beyond the range of a Single, such as 1e39, has to be caught before the cast,
    // which is undefined for it. Infinities and NaN pass, since a Single can hold them.
    if (std::isfinite(d) && std::fabs(d) > FLT_MAX)
      RaiseOverflow(value.FType, type);
    return static_cast<float>(d);
  }
  case varDouble:
    return D::ToDouble(value, type);
  case varCurrency:
    return D::ToCurrency(value, type);
  case varDate:
    return Variant::FromDateTime(D::ToDateTime(value, type));
  case varBoolean:
    return D::ToBoolean(value, type);
  case varOleStr:
    return Variant::FromOleStr(D::ToString(value, type));
  case varUString:
    return D::ToString(value, type);
  case varString:
    return Variant::FromAnsiString(StringToAnsi(D::ToString(value, type)));
  case varUnknown:
    // Only Empty turns into an interface, a nil one, which Compare needs when it sets Empty
    // against an interface. Other values raise the cast error below.
    if (value.FType == varEmpty)
      return Variant::FromInterface(nullptr);
    break;
  default:
    break;
  }
  RaiseCastError(value.FType, type);
}

// The bounds come in pairs of low and high, one pair for each dimension: {0, 2, 1, 3} makes 3 by 3
// elements. An empty list or an odd number of bounds raises an error.
Variant VarArrayCreate(const std::vector<Integer>& bounds, TVarType elementType) {
  if (bounds.empty() || bounds.size() % 2 != 0 || !IsAllowedElementType(elementType))
    RaiseArrayCreateError();
  auto array = std::make_shared<Variant::ArrayData>();
  array->ElementType = elementType;
  size_t size = 1;
  for (size_t i = 0; i < bounds.size(); i += 2) {
    // Computed as Int64 so that extreme bounds cannot overflow. A high bound one below the low
    // bound gives an empty dimension; anything lower is refused.
    Int64 count = Int64(bounds[i + 1]) - bounds[i] + 1;
    // Dividing the limit shows whether size * count would overflow without computing it; the test
    // for count > 0 keeps the division from meeting a zero.
    if (count < 0 || (count > 0 && size > std::numeric_limits<size_t>::max() / size_t(count)))
      RaiseArrayCreateError();
    array->Bounds.push_back({bounds[i], size_t(count)});
    size *= size_t(count);
  }
  // Elements start as the zero of their type (0, empty text, False), obtained by converting Empty;
  // those of a Variant array start as Empty.
  if (elementType == varByte)
    array->Bytes.assign(size, 0);
  else
    array->Items.assign(size,
                        elementType == varVariant ? Variant() : VarAsType(Variant(), elementType));
  return Variant(varArray | elementType, std::move(array));
}

Variant VarArrayOf(const VarArgs& values) {
  // An empty list gives the bounds 0 and -1, which VarArrayCreate accepts as an array without
  // elements.
  Variant result = VarArrayCreate({0, Integer(values.size()) - 1}, varVariant);
  for (size_t i = 0; i < values.size(); ++i)
    VarArrayPut(result, values[i], {Integer(i)});
  return result;
}

Integer VarArrayDimCount(const Variant& value) {
  return static_cast<Integer>(value.Array().Bounds.size());
}

Integer VarArrayLowBound(const Variant& value, Integer dim) {
  const auto& bounds = value.Array().Bounds;
  // Dimensions count from 1; the test also guards the index dim - 1 used below.
  if (dim < 1 || size_t(dim) > bounds.size())
    RaiseBadIndex();
  return bounds[dim - 1].LowBound;
}

Integer VarArrayHighBound(const Variant& value, Integer dim) {
  const auto& bounds = value.Array().Bounds;
  if (dim < 1 || size_t(dim) > bounds.size())
    RaiseBadIndex();
  // For an empty dimension this is one below the low bound, so a loop from low to high runs zero
  // times.
  return static_cast<Integer>(bounds[dim - 1].LowBound + Int64(bounds[dim - 1].Count) - 1);
}

Variant VarArrayGet(const Variant& array, std::initializer_list<Integer> indices) {
  const Variant::ArrayData& data = array.Array();
  return data.Element(Variant::Detail::Offset(data, indices));
}

void VarArrayPut(Variant& array, const Variant& value, std::initializer_list<Integer> indices) {
  // Also raises the error for a variant that is not an array, before the value is converted.
  TVarType elementType = array.Array().ElementType;
  // Converted (and so copied) before the array is written, which keeps an array stored into
  // itself from holding itself.
  Variant element = elementType == varVariant ? value : VarAsType(value, elementType);
  Variant::ArrayData& data = array.MutableArray();
  // Worked out before anything is stored, so a wrong index raises and leaves the elements as they
  // were.
  size_t offset = Variant::Detail::Offset(data, indices);
  // The element has the tag varByte here, so its unsigned value fits and the cast loses nothing.
  if (elementType == varByte)
    data.Bytes[offset] = static_cast<Byte>(Variant::Detail::Unsigned(element));
  else
    data.Items[offset] = std::move(element);
}

TVariantRelationship VarCompareValue(const Variant& a, const Variant& b) {
  return Variant::Detail::Compare(a, b);
}

} // namespace vcl
