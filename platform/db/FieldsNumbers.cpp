// The number, Boolean and date-time fields.
#include "platform/db/DBConsts.h"
#include "platform/db/DataSet.h"
#include "platform/db/Fields.h"
#include "platform/rtl/Convert.h"
#include "platform/rtl/DateTime.h"

#include <cmath>
#include <limits>

namespace vcl {

namespace {

// Whether a double lies within the Int64 range once rounded.
bool FitsInt64(double value) {
  // The upper bound is exclusive because 2^63 is exactly representable as a double but is one past
  // the largest Int64. NaN fails both comparisons, so it is refused along with the infinities.
  return value >= -9223372036854775808.0 && value < 9223372036854775808.0;
}

} // namespace

VCL_IMPLEMENT_CLASS(TNumericField)

TNumericField::TNumericField(TComponent* owner) : TField(owner) {
  SetAlignment(taRightJustify);
}

// --- Integers ------------------------------------------------------------------------------

VCL_IMPLEMENT_CLASS(
    TIntegerField,
    {
        Property(u"MaxValue", &TIntegerField::MaxValue, &TIntegerField::SetMaxValue).WithDefault(0),
        Property(u"MinValue", &TIntegerField::MinValue, &TIntegerField::SetMinValue).WithDefault(0),
    })

TIntegerField::TIntegerField(TComponent* owner)
    : TIntegerField(owner, ftInteger, std::numeric_limits<Integer>::min(),
                    std::numeric_limits<Integer>::max()) {}

// Shared by the descendants, which differ only in data type and natural range. The type chosen
// here decides the storage width in GetDataSize, GetValue and SetAsLargeInt.
TIntegerField::TIntegerField(TComponent* owner, TFieldType type, Int64 minRange, Int64 maxRange)
    : TNumericField(owner), FMinRange(minRange), FMaxRange(maxRange) {
  SetDataType(type);
}

// The sizes must agree with the types that GetValue reads and SetAsLargeInt writes: two bytes for
// SmallInt and Word, four for everything else, including ftAutoInc.
Integer TIntegerField::GetDataSize() const {
  return DataType() == ftSmallint || DataType() == ftWord ? 2 : 4;
}

// Returns false when there is no data and leaves value untouched, so callers must test the result
// before using it. The switch widens each storage type with its own signedness: the bytes FF FF
// give -1 as ftSmallint but 65535 as ftWord.
bool TIntegerField::GetValue(Int64& value) const {
  TFieldRead read(*this);
  const Byte* data = read.Data();
  if (!data)
    return false;
  switch (DataType()) {
  case ftSmallint:
    value = ReadValue<SmallInt>(data);
    break;
  case ftWord:
    value = ReadValue<Word>(data);
    break;
  default:
    value = ReadValue<Integer>(data);
  }
  return true;
}

String TIntegerField::GetAsString() const {
  Int64 value;
  return GetValue(value) ? IntToStr(value) : String();
}

Integer TIntegerField::GetAsInteger() const {
  Int64 value;
  // The cast loses nothing, since each storage type read by GetValue fits in 32 bits.
  return GetValue(value) ? static_cast<Integer>(value) : 0;
}

Int64 TIntegerField::GetAsLargeInt() const {
  Int64 value;
  return GetValue(value) ? value : 0;
}

// Built on GetAsLargeInt, so a field without a value reads as 0. GetAsVariant is the getter that
// keeps null and zero apart.
double TIntegerField::GetAsFloat() const {
  return static_cast<double>(GetAsLargeInt());
}

Currency TIntegerField::GetAsCurrency() const {
  // Currency holds its amount in ten-thousandths, so 12 becomes raw 120000. A 32-bit value times
  // 10000 stays well inside Int64.
  return Currency::FromRaw(GetAsLargeInt() * 10000);
}

// The variant carries the same integer type as the storage, so a Word field yields a Word variant
// and not a wider one.
Variant TIntegerField::GetAsVariant() const {
  Int64 value;
  if (!GetValue(value))
    return Null();
  switch (DataType()) {
  case ftSmallint:
    return Variant(static_cast<SmallInt>(value));
  case ftWord:
    return Variant(static_cast<Word>(value));
  default:
    return Variant(static_cast<Integer>(value));
  }
}

// The other setters for numbers and text end up here, so the range test lives in one place. The
// limits are tested on the full Int64 before the narrowing casts below, which would otherwise
// wrap: 70000 would be stored in a Word as 4464.
void TIntegerField::SetAsLargeInt(Int64 value) {
  CheckDataSet();
  // Zero in both properties means no custom limits. As soon as one is nonzero both apply: MinValue
  // 0 with MaxValue 100 accepts 0 to 100 and refuses -1.
  bool narrowed = FMinValue != 0 || FMaxValue != 0;
  Int64 min = narrowed ? FMinValue : FMinRange;
  Int64 max = narrowed ? FMaxValue : FMaxRange;
  if (value < min || value > max)
    RangeError(IntToStr(value), IntToStr(min), IntToStr(max));
  TFieldBuffer buffer = ReadBuffer();
  switch (DataType()) {
  case ftSmallint:
    WriteValue(buffer.data(), static_cast<SmallInt>(value));
    break;
  case ftWord:
    WriteValue(buffer.data(), static_cast<Word>(value));
    break;
  default:
    WriteValue(buffer.data(), static_cast<Integer>(value));
  }
  SetData(buffer.data());
}

void TIntegerField::SetAsInteger(Integer value) {
  SetAsLargeInt(value);
}

void TIntegerField::SetAsFloat(double value) {
  // Checked before Round, because a double beyond Int64 has no integer result to hand on. A value
  // such as 40000.0 passes here and is refused later by SetAsLargeInt if the field is a SmallInt.
  if (!FitsInt64(value))
    RangeError(FloatToStr(value), IntToStr(FMinRange), IntToStr(FMaxRange));
  SetAsLargeInt(Round(value));
}

void TIntegerField::SetAsString(const String& value) {
  Int64 number;
  // Parses as Int64 and not as Integer, so a number too big for the field still reaches the range
  // test in SetAsLargeInt. When ReadText returns false, nothing more is stored here.
  if (ReadText(value, SInvalidIntegerValue, TryStrToInt64, number))
    SetAsLargeInt(number);
}

void TIntegerField::SetAsVariant(const Variant& value) {
  // A true result means the value has already been dealt with, so only the remaining kinds of
  // variant go on to AssignNumber.
  if (!AssignNullOrText(value))
    AssignNumber(value);
}

VCL_IMPLEMENT_CLASS(TSmallintField)

TSmallintField::TSmallintField(TComponent* owner)
    : TIntegerField(owner, ftSmallint, std::numeric_limits<SmallInt>::min(),
                    std::numeric_limits<SmallInt>::max()) {}

VCL_IMPLEMENT_CLASS(TWordField)

TWordField::TWordField(TComponent* owner)
    : TIntegerField(owner, ftWord, 0, std::numeric_limits<Word>::max()) {}

VCL_IMPLEMENT_CLASS(TAutoIncField)

TAutoIncField::TAutoIncField(TComponent* owner)
    : TIntegerField(owner, ftAutoInc, std::numeric_limits<Integer>::min(),
                    std::numeric_limits<Integer>::max()) {}

// Stands beside TIntegerField instead of deriving from it: values are eight bytes wide and have no
// MinValue or MaxValue.
VCL_IMPLEMENT_CLASS(TLargeintField)

TLargeintField::TLargeintField(TComponent* owner) : TNumericField(owner) {
  SetDataType(ftLargeint);
}

bool TLargeintField::GetValue(Int64& value) const {
  TFieldRead read(*this);
  const Byte* data = read.Data();
  if (!data)
    return false;
  value = ReadValue<Int64>(data);
  return true;
}

String TLargeintField::GetAsString() const {
  Int64 value;
  return GetValue(value) ? IntToStr(value) : String();
}

Integer TLargeintField::GetAsInteger() const {
  // Unlike in TIntegerField, the stored value may not fit in 32 bits, so the narrowing is left to
  // Variant's conversion instead of a plain cast.
  return Variant(GetAsLargeInt()).AsInteger();
}

Int64 TLargeintField::GetAsLargeInt() const {
  Int64 value;
  return GetValue(value) ? value : 0;
}

double TLargeintField::GetAsFloat() const {
  return static_cast<double>(GetAsLargeInt());
}

Currency TLargeintField::GetAsCurrency() const {
  // Multiplying by 10000 here, as TIntegerField does, could overflow for large values, so Variant
  // performs the conversion.
  return Variant(GetAsLargeInt()).AsCurrency();
}

Variant TLargeintField::GetAsVariant() const {
  Int64 value;
  if (!GetValue(value))
    return Null();
  return Variant(value);
}

// Needs no range test, as any Int64 can be stored. SetAsFloat has to make its own check before
// calling this.
void TLargeintField::SetAsLargeInt(Int64 value) {
  CheckDataSet();
  TFieldBuffer buffer = ReadBuffer();
  WriteValue(buffer.data(), value);
  SetData(buffer.data());
}

void TLargeintField::SetAsFloat(double value) {
  if (!FitsInt64(value))
    RangeError(FloatToStr(value), IntToStr(std::numeric_limits<Int64>::min()),
               IntToStr(std::numeric_limits<Int64>::max()));
  SetAsLargeInt(Round(value));
}

void TLargeintField::SetAsString(const String& value) {
  Int64 number;
  if (ReadText(value, SInvalidIntegerValue, TryStrToInt64, number))
    SetAsLargeInt(number);
}

void TLargeintField::SetAsVariant(const Variant& value) {
  if (!AssignNullOrText(value))
    AssignNumber(value);
}

// --- Floating point --------------------------------------------------------------------------

VCL_IMPLEMENT_CLASS(
    TFloatField,
    {
        Property(u"Currency", &TFloatField::IsCurrency, &TFloatField::SetCurrency)
            .WithDefault(false),
        Property(u"MaxValue", &TFloatField::MaxValue, &TFloatField::SetMaxValue).WithDefault(0.0),
        Property(u"MinValue", &TFloatField::MinValue, &TFloatField::SetMinValue).WithDefault(0.0),
        Property(u"Precision", &TFloatField::Precision, &TFloatField::SetPrecision).WithDefault(15),
    })

TFloatField::TFloatField(TComponent* owner) : TNumericField(owner) {
  SetDataType(ftFloat);
}

void TFloatField::SetPrecision(Integer value) {
  // Keeps the digit count between 2 and 15: 0 becomes 2 and 20 becomes 15. Out-of-range input is
  // adjusted silently, not refused.
  FPrecision = std::clamp<Integer>(value, 2, 15);
  PropertyChanged(false);
}

namespace {

// Reports a missing value through the result, which lets the getters tell null from a stored 0.0.
// The TFieldRead object stays alive until the double has been copied out of its data.
bool ReadDouble(const TField* field, double& value) {
  TFieldRead read(*field);
  if (!read.Data())
    return false;
  value = ReadValue<double>(read.Data());
  return true;
}

} // namespace

String TFloatField::GetAsString() const {
  double value;
  return ReadDouble(this, value) ? FloatToStr(value) : String();
}

// Goes through GetAsFloat, so a null field converts 0.0 and yields 0.
Integer TFloatField::GetAsInteger() const {
  return Variant(GetAsFloat()).AsInteger();
}

Int64 TFloatField::GetAsLargeInt() const {
  return Variant(GetAsFloat()).AsInt64();
}

double TFloatField::GetAsFloat() const {
  double value;
  return ReadDouble(this, value) ? value : 0.0;
}

Currency TFloatField::GetAsCurrency() const {
  return Currency::FromDouble(GetAsFloat());
}

Variant TFloatField::GetAsVariant() const {
  double value;
  if (!ReadDouble(this, value))
    return Null();
  return Variant(value);
}

// The currency format applies only to display text. Text for editing uses the general format, so
// it carries no currency symbol. Both use FPrecision, whereas GetAsString ignores it.
void TFloatField::GetText(String& text, bool displayText) const {
  double value;
  if (!ReadDouble(this, value))
    text.clear();
  else if (displayText && FCurrency)
    text = FloatToStrF(value, ffCurrency, FPrecision, FormatSettings().CurrencyDecimals);
  else
    text = FloatToStrF(value, ffGeneral, FPrecision, 0);
}

void TFloatField::SetAsFloat(double value) {
  CheckDataSet();
  // Written as a negated "inside the range" test so that NaN, for which each comparison is false,
  // is refused when limits are set. With both limits at zero no test is made.
  if ((FMinValue != 0 || FMaxValue != 0) && !(value >= FMinValue && value <= FMaxValue))
    RangeError(FloatToStr(value), FloatToStr(FMinValue), FloatToStr(FMaxValue));
  TFieldBuffer buffer = ReadBuffer();
  WriteValue(buffer.data(), value);
  SetData(buffer.data());
}

void TFloatField::SetAsString(const String& value) {
  double number;
  auto read = [](const String& text, double& result) { return TryStrToFloat(text, result); };
  if (ReadText(value, SInvalidFloatValue, read, number))
    SetAsFloat(number);
}

void TFloatField::SetAsVariant(const Variant& value) {
  if (!AssignNullOrText(value))
    SetAsFloat(value.AsDouble());
}

// Storage and conversions are inherited, so values are still doubles. Only the data type and the
// initial currency setting differ.
VCL_IMPLEMENT_CLASS(TCurrencyField, {Property(u"Currency", &TCurrencyField::IsCurrency,
                                              &TCurrencyField::SetCurrency)
                                         .WithDefault(true)})

TCurrencyField::TCurrencyField(TComponent* owner) : TFloatField(owner) {
  SetDataType(ftCurrency);
  // Must match the default of true declared for the Currency property above, which replaces the
  // default of false from TFloatField.
  SetCurrency(true);
}

// --- Fixed point -------------------------------------------------------------------------------

VCL_IMPLEMENT_CLASS(
    TBCDField,
    {
        Property(u"Precision", &TBCDField::Precision, &TBCDField::SetPrecision).WithDefault(18),
        Property(u"Size", &TBCDField::Size, &TBCDField::SetSize).WithDefault(4),
    })

TBCDField::TBCDField(TComponent* owner) : TNumericField(owner) {
  SetDataType(ftBCD);
  TField::SetSize(4);
}

// Size is the number of decimals kept. Four is the limit because Currency has no finer digits;
// SetAsCurrency relies on this range when it works out its rounding unit.
void TBCDField::SetSize(Integer value) {
  if (value < 0 || value > 4)
    ValueError();
  TField::SetSize(value);
}

bool TBCDField::GetValue(Currency& value) const {
  TFieldRead read(*this);
  const Byte* data = read.Data();
  if (!data)
    return false;
  // The stored integer is already in ten-thousandths, so 125000 reads as 12.5 without passing
  // through floating point.
  value = Currency::FromRaw(ReadValue<Int64>(data));
  return true;
}

String TBCDField::GetAsString() const {
  Currency value;
  return GetValue(value) ? Variant(value).AsString() : String();
}

Integer TBCDField::GetAsInteger() const {
  return Variant(GetAsCurrency()).AsInteger();
}

Int64 TBCDField::GetAsLargeInt() const {
  return Variant(GetAsCurrency()).AsInt64();
}

double TBCDField::GetAsFloat() const {
  return GetAsCurrency().ToDouble();
}

Currency TBCDField::GetAsCurrency() const {
  Currency value;
  return GetValue(value) ? value : Currency();
}

Variant TBCDField::GetAsVariant() const {
  Currency value;
  if (!GetValue(value))
    return Null();
  return Variant(value);
}

void TBCDField::SetAsCurrency(Currency value) {
  CheckDataSet();
  // Rounds half to even to Size decimals.
  Int64 unit = 1;
  // The unit is the weight of the last kept decimal in ten-thousandths: Size 4 gives 1 and skips
  // rounding, Size 2 gives 100, Size 0 gives 10000.
  for (Integer i = Size(); i < 4; ++i)
    unit *= 10;
  Int64 raw = value.Value;
  if (unit > 1) {
    Int64 quotient = raw / unit;
    Int64 remainder = raw % unit;
    Int64 twice = 2 * (remainder < 0 ? -remainder : remainder);
    // With Size 2, raw 12350 gives quotient 123 and remainder 50, an exact tie; 123 is odd, so it
    // moves to 124 and 1.24 is stored. Raw 12450 is a tie with an even quotient and also ends as
    // 1.24.
    if (twice > unit || (twice == unit && quotient % 2 != 0))
      quotient += raw < 0 ? -1 : 1;
    raw = quotient * unit;
  }
  TFieldBuffer buffer = ReadBuffer();
  WriteValue(buffer.data(), raw);
  SetData(buffer.data());
}

void TBCDField::SetAsLargeInt(Int64 value) {
  // The largest whole number that still fits in Int64 after scaling by 10000, which is
  // 922337203685477. Testing first keeps the multiplication below from overflowing.
  constexpr Int64 most = std::numeric_limits<Int64>::max() / 10000;
  if (value > most || value < -most)
    RangeError(IntToStr(value), IntToStr(-most), IntToStr(most));
  SetAsCurrency(Currency::FromRaw(value * 10000));
}

void TBCDField::SetAsFloat(double value) {
  Currency amount;
  try {
    amount = Currency::FromDouble(value);
  } catch (const EMathError&) {
    RangeError(FloatToStr(value), u"-922337203685477.5807", u"922337203685477.5807");
  }
  SetAsCurrency(amount);
}

void TBCDField::SetAsString(const String& value) {
  // Turns the two conversion exceptions into a false result, the failure signal ReadText expects
  // from a reader. Other exceptions pass through.
  auto read = [](const String& text, Currency& result) {
    try {
      result = Variant(text).AsCurrency();
      return true;
    } catch (const EVariantError&) {
      return false;
    } catch (const EConvertError&) {
      return false;
    }
  };
  Currency amount;
  if (ReadText(value, SInvalidFloatValue, read, amount))
    SetAsCurrency(amount);
}

void TBCDField::SetAsVariant(const Variant& value) {
  if (AssignNullOrText(value))
    return;
  // A Currency variant is assigned directly, which keeps its decimals exact up to the rounding for
  // Size.
  if (value.VarType() == varCurrency)
    SetAsCurrency(value.AsCurrency());
  else
    AssignNumber(value);
}

// --- Boolean -----------------------------------------------------------------------------------

VCL_IMPLEMENT_CLASS(TBooleanField, {Property(u"DisplayValues", &TBooleanField::DisplayValues,
                                             &TBooleanField::SetDisplayValues)
                                        .WithDefault(u"")})

TBooleanField::TBooleanField(TComponent* owner) : TField(owner) {
  SetDataType(ftBoolean);
}

bool TBooleanField::GetValue(bool& value) const {
  TFieldRead read(*this);
  const Byte* data = read.Data();
  if (!data)
    return false;
  // Any nonzero Word counts as true, though SetAsBoolean writes only 0xFFFF or 0.
  value = ReadValue<Word>(data) != 0;
  return true;
}

// DisplayValues holds the true text, a semicolon, then the false text. For "Yes;No" the separator
// is at 4, so true copies three characters from 1 and false copies from 5; the count is larger
// than needed and Copy stops at the end. Without a semicolon the whole string is the true text and
// false is empty.
String TBooleanField::BoolText(bool value) const {
  if (FDisplayValues.empty())
    return value ? FormatSettings().TrueBoolStr : FormatSettings().FalseBoolStr;
  Integer separator = Pos(u";", FDisplayValues);
  if (separator == 0)
    return value ? FDisplayValues : String();
  return value ? Copy(FDisplayValues, 1, separator - 1)
               : Copy(FDisplayValues, separator + 1, Length(FDisplayValues));
}

String TBooleanField::GetAsString() const {
  bool value;
  return GetValue(value) ? BoolText(value) : String();
}

bool TBooleanField::GetAsBoolean() const {
  bool value;
  // Null reads as false; GetAsVariant and GetAsString keep the two apart.
  return GetValue(value) && value;
}

Variant TBooleanField::GetAsVariant() const {
  bool value;
  if (!GetValue(value))
    return Null();
  return Variant(value);
}

void TBooleanField::SetAsBoolean(bool value) {
  CheckDataSet();
  TFieldBuffer buffer = ReadBuffer();
  WriteValue(buffer.data(), static_cast<Word>(value ? 0xFFFF : 0));
  SetData(buffer.data());
}

void TBooleanField::SetAsString(const String& value) {
  auto read = [this](const String& text, bool& result) {
    String trimmed = Trim(text);
    for (bool candidate : {true, false})
      if (!BoolText(candidate).empty() && AnsiSameText(trimmed, BoolText(candidate))) {
        result = candidate;
        return true;
      }
    return TryStrToBool(trimmed, result);
  };
  bool result;
  if (ReadText(value, SInvalidBoolValue, read, result))
    SetAsBoolean(result);
}

void TBooleanField::SetAsVariant(const Variant& value) {
  if (!AssignNullOrText(value))
    SetAsBoolean(value.AsBoolean());
}

// --- Date and time -------------------------------------------------------------------------------

VCL_IMPLEMENT_CLASS(TDateTimeField, {Property(u"DisplayFormat", &TDateTimeField::DisplayFormat,
                                              &TDateTimeField::SetDisplayFormat)
                                         .WithDefault(u"")})

TDateTimeField::TDateTimeField(TComponent* owner) : TDateTimeField(owner, ftDateTime) {}

TDateTimeField::TDateTimeField(TComponent* owner, TFieldType type) : TField(owner) {
  SetDataType(type);
}

// Each data type has its own storage: an Integer day number for ftDate, an Integer count of
// milliseconds since midnight for ftTime, and a double of total milliseconds otherwise.
// SetAsDateTime must write the same forms.
bool TDateTimeField::GetValue(TDateTime& value) const {
  TFieldRead read(*this);
  const Byte* data = read.Data();
  if (!data)
    return false;
  switch (DataType()) {
  case ftDate:
    value = TimeStampToDateTime(TTimeStamp{0, ReadValue<Integer>(data)});
    break;
  case ftTime:
    // DateDelta is the stamp date of TDateTime's day zero, so the result is a pure fraction of a
    // day: 21600000 milliseconds becomes 0.25.
    value = TimeStampToDateTime(TTimeStamp{ReadValue<Integer>(data), DateDelta});
    break;
  default:
    value = TimeStampToDateTime(MSecsToTimeStamp(ReadValue<double>(data)));
  }
  return true;
}

String TDateTimeField::ValueToText(TDateTime value) const {
  switch (DataType()) {
  case ftDate:
    return DateToStr(value);
  case ftTime:
    return TimeToStr(value);
  default:
    return DateTimeToStr(value);
  }
}

String TDateTimeField::GetAsString() const {
  TDateTime value;
  return GetValue(value) ? ValueToText(value) : String();
}

TDateTime TDateTimeField::GetAsDateTime() const {
  TDateTime value;
  return GetValue(value) ? value : 0;
}

Variant TDateTimeField::GetAsVariant() const {
  TDateTime value;
  if (!GetValue(value))
    return Null();
  return Variant::FromDateTime(value);
}

// DisplayFormat affects display text only; editing uses the same text as GetAsString.
void TDateTimeField::GetText(String& text, bool displayText) const {
  TDateTime value;
  if (!GetValue(value))
    text.clear();
  else if (displayText && !FDisplayFormat.empty())
    text = FormatDateTime(FDisplayFormat, value);
  else
    text = ValueToText(value);
}

// Only the part that the data type stores survives: a date field drops the time of day, and a time
// field drops the date.
void TDateTimeField::SetAsDateTime(TDateTime value) {
  CheckDataSet();
  TTimeStamp stamp = DateTimeToTimeStamp(value);
  TFieldBuffer buffer = ReadBuffer();
  switch (DataType()) {
  case ftDate:
    WriteValue(buffer.data(), stamp.Date);
    break;
  case ftTime:
    WriteValue(buffer.data(), stamp.Time);
    break;
  default:
    WriteValue(buffer.data(), TimeStampToMSecs(stamp));
  }
  SetData(buffer.data());
}

void TDateTimeField::SetAsString(const String& value) {
  auto read = [](const String& text, TDateTime& result) { return TryStrToDateTime(text, result); };
  TDateTime result;
  if (ReadText(value, SInvalidDateTimeValue, read, result))
    SetAsDateTime(result);
}

void TDateTimeField::SetAsVariant(const Variant& value) {
  // Text and null are handled first, so AsDateTime sees only the other kinds of variant.
  if (!AssignNullOrText(value))
    SetAsDateTime(value.AsDateTime());
}

VCL_IMPLEMENT_CLASS(TDateField)

TDateField::TDateField(TComponent* owner) : TDateTimeField(owner, ftDate) {}

VCL_IMPLEMENT_CLASS(TTimeField)

TTimeField::TTimeField(TComponent* owner) : TDateTimeField(owner, ftTime) {}

} // namespace vcl
