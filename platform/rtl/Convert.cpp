/*
 * Converts numbers and Booleans to text and back. Formatting takes a double apart into decimal
 * digits and an exponent, rounds those digits as text, and hands them to the fixed, scientific or
 * currency layout. Parsing trims the text, checks the whole of it by hand and reports failure as
 * false; the Try functions pass that on, while the StrTo functions without a default throw
 * EConvertError. Overloads without a settings parameter use the shared FormatSettings.
 */
#include "platform/rtl/Convert.h"

#include "platform/rtl/Exceptions.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

namespace vcl {

namespace {

// A decimal number 0.d1d2d3... * 10^Exponent; Digits has no leading or trailing zeros and is
// empty for zero.
struct Decimal {
  // May be set on a zero, from -0.0 or after rounding to nothing, so the layouts check for empty
  // Digits before writing a minus.
  bool Negative = false;
  std::string Digits;
  // Position of the decimal point relative to the first digit: 12.5 is "125" with 2, and 0.05 is
  // "5" with -1.
  int Exponent = 0;
};

void StripTrailingZeros(Decimal& d) {
  // When only zeros are left, find_last_not_of gives npos, and npos + 1 wraps to 0, which erases
  // everything.
  d.Digits.erase(d.Digits.find_last_not_of('0') + 1);
  if (d.Digits.empty())
    d.Exponent = 0;
}

// The value rounded to `precision` significant digits (exactly, by the binary value).
Decimal Decompose(double value, int precision) {
  Decimal d;
  d.Negative = std::signbit(value);
  if (value == 0)
    return d;
  char buffer[64];
  int n = std::snprintf(buffer, sizeof buffer, "%.*e", precision - 1, std::fabs(value));
  std::string_view text(buffer, size_t(n));
  size_t e = text.find('e');
  // Joins the digit before the point with those after it. The length test covers a precision of 1,
  // where the text has no point.
  d.Digits = std::string(text.substr(0, 1)) + std::string(text.substr(2, e > 2 ? e - 2 : 0));
  int exponent = 0;
  std::string_view expText = text.substr(e + 1);
  // from_chars does not accept a leading "+".
  if (expText.front() == '+')
    expText.remove_prefix(1);
  std::from_chars(expText.data(), expText.data() + expText.size(), exponent);
  // printf writes d.ddd, while Decimal means 0.dddd, so the exponent is one higher.
  d.Exponent = exponent + 1;
  StripTrailingZeros(d);
  return d;
}

// Keeps the first `count` digits, rounding half away from zero.
void RoundDigits(Decimal& d, int count) {
  if (count >= int(d.Digits.size()))
    return;
  // The first digit lies more than one place below the last one kept, so the result is zero: 0.004
  // to one decimal has Exponent -2 and count -1.
  if (count < 0) {
    d.Digits.clear();
    d.Exponent = 0;
    return;
  }
  bool up = d.Digits[size_t(count)] >= '5';
  d.Digits.resize(size_t(count));
  if (up) {
    int i = count - 1;
    while (i >= 0 && d.Digits[size_t(i)] == '9')
      d.Digits[size_t(i--)] = '0';
    // Each kept digit was a 9, or none was kept. 9.96 to two digits goes from "99" to "00", then
    // "100" with Exponent 2, which is 10. With count 0, 0.6 becomes "1" with Exponent 1.
    if (i < 0) {
      d.Digits.insert(d.Digits.begin(), '1');
      ++d.Exponent;
    } else {
      ++d.Digits[size_t(i)];
    }
  }
  StripTrailingZeros(d);
}

// Positions on either side of the stored digits read as zero, so the layouts can pad without tests
// of their own.
char DigitAt(const Decimal& d, int i) {
  return i >= 0 && i < int(d.Digits.size()) ? d.Digits[size_t(i)] : '0';
}

// A minus is always written, a plus only on request: 5 with three digits and plusSign gives
// "E+005".
String ExponentText(int exponent, int minDigits, bool plusSign) {
  std::string text = exponent < 0 ? "-" : plusSign ? "+" : "";
  std::string digits = std::to_string(std::abs(exponent));
  text.append(size_t(std::max(0, minDigits - int(digits.size()))), '0');
  return u"E" + AnsiToString(text + digits);
}

// "d.dddd" with the given number of significant digits (trailing zeros kept), then the exponent.
String Scientific(const Decimal& d, int significant, int minExpDigits, bool plusSign,
                  const TFormatSettings& settings) {
  String text(1, char16_t(DigitAt(d, 0)));
  if (significant > 1) {
    text += settings.DecimalSeparator;
    for (int i = 1; i < significant; ++i)
      text += char16_t(DigitAt(d, i));
  }
  return text + ExponentText(d.Digits.empty() ? 0 : d.Exponent - 1, minExpDigits, plusSign);
}

// The integer part, grouped when thousands is set, and `decimals` fraction digits (when
// negative: the fraction digits the number has).
String Fixed(const Decimal& d, int decimals, char16_t thousands, const TFormatSettings& settings) {
  String text;
  // At least one integer digit is written. For 0.05 its index is -1 - 1 + 0 = -2, which reads as
  // "0".
  int intDigits = std::max(d.Exponent, 1);
  for (int i = 0; i < intDigits; ++i) {
    // A separator goes where a multiple of three digits remains: with seven digits that is before
    // i = 1 and i = 4, as in "1,234,567".
    if (thousands && i > 0 && (intDigits - i) % 3 == 0)
      text += thousands;
    text += char16_t(DigitAt(d, d.Exponent - intDigits + i));
  }
  if (decimals < 0)
    decimals = std::max(0, int(d.Digits.size()) - d.Exponent);
  if (decimals > 0) {
    text += settings.DecimalSeparator;
    for (int i = 0; i < decimals; ++i)
      text += char16_t(DigitAt(d, d.Exponent + i));
  }
  return text;
}

// The amount comes without a sign, because the format decides where the minus or the parentheses
// go. For "5.00" and "$", negative format 0 gives "($5.00)" and 8 gives "-5.00 $". The default
// branches also take values outside the listed ones.
String CurrencyText(const String& amount, bool negative, const TFormatSettings& settings) {
  const String& c = settings.CurrencyString;
  if (!negative) {
    switch (settings.CurrencyFormat) {
    case 1:
      return amount + c;
    case 2:
      return c + u" " + amount;
    case 3:
      return amount + u" " + c;
    default:
      return c + amount;
    }
  }
  switch (settings.NegCurrFormat) {
  case 0:
    return u"(" + c + amount + u")";
  case 2:
    return c + u"-" + amount;
  case 3:
    return c + amount + u"-";
  case 4:
    return u"(" + amount + c + u")";
  case 5:
    return u"-" + amount + c;
  case 6:
    return amount + u"-" + c;
  case 7:
    return amount + c + u"-";
  case 8:
    return u"-" + amount + u" " + c;
  case 9:
    return u"-" + c + u" " + amount;
  case 10:
    return amount + u" " + c + u"-";
  case 11:
    return c + u" " + amount + u"-";
  case 12:
    return c + u" -" + amount;
  case 13:
    return amount + u"- " + c;
  case 14:
    return u"(" + c + u" " + amount + u")";
  case 15:
    return u"(" + amount + u" " + c + u")";
  default:
    return u"-" + c + amount;
  }
}

[[noreturn]] void InvalidInteger(const String& s) {
  throw EConvertError(u"'" + s + u"' is not a valid integer value");
}

int HexDigit(char16_t c) {
  if (c >= u'0' && c <= u'9')
    return c - u'0';
  if (c >= u'A' && c <= u'F')
    return c - u'A' + 10;
  if (c >= u'a' && c <= u'f')
    return c - u'a' + 10;
  return -1;
}

// Decimal, or hexadecimal after "$" or "0x", with an optional sign and blanks around. An
// unsigned hexadecimal text may use the whole width (it is read as two's complement).
bool ParseInteger(const String& s, Int64 min, Int64 max, UInt64 hexMax, Int64& value) {
  String t = Trim(s);
  size_t i = 0;
  bool negative = false, sign = false;
  if (i < t.size() && (t[i] == u'+' || t[i] == u'-')) {
    negative = t[i++] == u'-';
    sign = true;
  }
  int base = 10;
  if (i < t.size() && t[i] == u'$') {
    base = 16;
    ++i;
  } else if (i + 1 < t.size() && t[i] == u'0' && (t[i + 1] == u'x' || t[i + 1] == u'X')) {
    base = 16;
    i += 2;
  }
  // Rejects an empty text as well as a sign or a prefix with no digits after it.
  if (i == t.size())
    return false;
  // The largest magnitude allowed. For a negative number, min + 1 is negated and 1 added
  // afterwards, since -min itself would overflow. A signed hexadecimal text gets the ordinary
  // signed range, so "+$FFFFFFFF" fails as an Integer.
  UInt64 limit = base == 16 && !sign ? hexMax : negative ? UInt64(-(min + 1)) + 1 : UInt64(max);
  UInt64 magnitude = 0;
  for (; i < t.size(); ++i) {
    int digit = base == 16 ? HexDigit(t[i]) : (t[i] >= u'0' && t[i] <= u'9' ? t[i] - u'0' : -1);
    // Tests before multiplying, so magnitude cannot overflow. With limit 2147483647 and magnitude
    // 214748364, a digit 7 passes, as (limit - 7) / 10 is 214748364, but 8 gives 214748363 and
    // fails.
    if (digit < 0 || magnitude > (limit - UInt64(digit)) / UInt64(base))
      return false;
    magnitude = magnitude * UInt64(base) + UInt64(digit);
  }
  // For an Integer, "$FFFFFFFF" gives 4294967295 - 4294967295 - 1 = -1, and "$80000000" gives
  // -2147483648.
  if (base == 16 && !sign && magnitude > UInt64(max))
    value = Int64(magnitude - hexMax - 1); // two's complement of the type's width
  else
    value = negative ? Int64(0 - magnitude) : Int64(magnitude);
  return true;
}

// Reads [sign] digits [separator digits] [E [sign] digits] with blanks around.
bool ParseFloat(const String& s, double& value, const TFormatSettings& settings) {
  String t = Trim(s);
  std::string text;
  int mantissaDigits = 0, leadingPosition = 0, exponent = 0;
  bool seenPoint = false, seenNonZero = false;
  size_t i = 0;
  bool negative = false;
  if (i < t.size() && (t[i] == u'+' || t[i] == u'-'))
    negative = t[i++] == u'-';
  for (; i < t.size(); ++i) {
    char16_t c = t[i];
    if (c >= u'0' && c <= u'9') {
      ++mantissaDigits;
      seenNonZero = seenNonZero || c != u'0';
      // Decimal position of the leading digit, to tell an underflow from an overflow.
      if (!seenPoint && seenNonZero)
        ++leadingPosition;
      else if (seenPoint && !seenNonZero)
        --leadingPosition;
      text += char(c);
    } else if (c == settings.DecimalSeparator && !seenPoint) {
      seenPoint = true;
      text += '.';
    } else {
      break;
    }
  }
  // Stops texts such as ".", "E5" or "INF" here, since none has a digit before the scan ends.
  if (mantissaDigits == 0)
    return false;
  if (i < t.size() && (t[i] == u'e' || t[i] == u'E')) {
    text += 'e';
    size_t start = ++i;
    if (i < t.size() && (t[i] == u'+' || t[i] == u'-'))
      text += char(t[i++]);
    for (; i < t.size() && t[i] >= u'0' && t[i] <= u'9'; ++i)
      text += char(t[i]);
    // An exponent needs a digit: "1E" stops at start, and "1E+" ends in the sign.
    if (i == start || !(t[i - 1] >= u'0' && t[i - 1] <= u'9'))
      return false;
    std::string_view expText(text);
    expText.remove_prefix(expText.find('e') + 1);
    if (expText.front() == '+')
      expText.remove_prefix(1);
    // An exponent too big for int is replaced by a huge one of the same sign, which is enough to
    // choose between overflow and underflow below.
    if (std::from_chars(expText.data(), expText.data() + expText.size(), exponent).ec !=
        std::errc())
      exponent = expText.front() == '-' ? std::numeric_limits<int>::min() / 2
                                        : std::numeric_limits<int>::max() / 2;
  }
  if (i != t.size())
    return false;
  double parsed = 0;
  auto r = std::from_chars(text.data(), text.data() + text.size(), parsed);
  // from_chars reports both directions with the same code. "1E400" has 1 + 400 > 0 and fails;
  // "0.001E-400" has -2 - 400 and becomes 0.
  if (r.ec == std::errc::result_out_of_range) {
    if (!seenNonZero || Int64(leadingPosition) + exponent > 0)
      return false; // overflow
    parsed = 0;     // underflow
  } else if (r.ec != std::errc() || r.ptr != text.data() + text.size()) {
    return false;
  }
  // The sign was kept out of the text and is applied here, so "-0" gives negative zero.
  value = negative ? -parsed : parsed;
  return true;
}

bool ParseBool(const String& s, bool& value) {
  const TFormatSettings& settings = FormatSettings();
  // The configured words are tried first, then the English ones, then a number; "2" and "-1" are
  // true.
  if (AnsiSameText(s, settings.TrueBoolStr) || SameText(s, u"True"))
    value = true;
  else if (AnsiSameText(s, settings.FalseBoolStr) || SameText(s, u"False"))
    value = false;
  else if (double number; ParseFloat(s, number, settings))
    value = number != 0;
  else
    return false;
  return true;
}

} // namespace

String IntToStr(Int64 value) {
  return AnsiToString(std::to_string(value));
}

String UIntToStr(UInt64 value) {
  return AnsiToString(std::to_string(value));
}

// Pads with zeros but never cuts: 255 with 4 digits gives "00FF", with 1 digit "FF". The clamp to
// 16 keeps the text well inside the buffer.
String IntToHex(UInt64 value, Integer digits) {
  char buffer[32];
  int n = std::snprintf(buffer, sizeof buffer, "%0*llX", std::clamp(digits, 0, 16),
                        static_cast<unsigned long long>(value));
  return AnsiToString(std::string_view(buffer, size_t(n)));
}

// Leaves value unchanged on failure. The range check in ParseInteger makes the narrowing cast
// exact.
bool TryStrToInt(const String& s, Integer& value) {
  Int64 v;
  if (!ParseInteger(s, std::numeric_limits<Integer>::min(), std::numeric_limits<Integer>::max(),
                    std::numeric_limits<Cardinal>::max(), v))
    return false;
  value = Integer(v);
  return true;
}

bool TryStrToInt64(const String& s, Int64& value) {
  return ParseInteger(s, std::numeric_limits<Int64>::min(), std::numeric_limits<Int64>::max(),
                      std::numeric_limits<UInt64>::max(), value);
}

Integer StrToInt(const String& s) {
  Integer value;
  if (!TryStrToInt(s, value))
    InvalidInteger(s);
  return value;
}

Int64 StrToInt64(const String& s) {
  Int64 value;
  if (!TryStrToInt64(s, value))
    InvalidInteger(s);
  return value;
}

Integer StrToIntDef(const String& s, Integer defaultValue) {
  Integer value;
  return TryStrToInt(s, value) ? value : defaultValue;
}

String FloatToStrF(double value, TFloatFormat format, Integer precision, Integer digits,
                   const TFormatSettings& settings) {
  // NaN and infinity must leave before Decompose, which relies on finding an exponent in the
  // printed text.
  if (std::isnan(value))
    return u"NAN";
  if (std::isinf(value))
    return value < 0 ? u"-INF" : u"INF";
  precision = std::clamp(precision, 1, 17);
  // Up to 15 digits the value is first taken to 15 significant digits, so that decimal
  // rounding sees 1.005 as the 1.005 it was written as.
  Decimal d = Decompose(value, precision <= 15 ? 15 : precision);
  RoundDigits(d, precision);
  String sign = d.Negative ? u"-" : u"";

  // Judged after rounding, so a carry counts: 999.6 at precision 3 becomes 1000, whose Exponent 4
  // exceeds 3, and ffGeneral gives "1E3".
  bool scientific = d.Exponent > precision;
  if (format == ffGeneral) {
    if (d.Digits.empty())
      return u"0";
    // 0.0001 has Exponent -3 and stays fixed; 0.00001 has -4 and becomes "1E-5".
    if (scientific || d.Exponent < -3)
      return sign + Scientific(d, std::max(int(d.Digits.size()), 1), std::clamp(digits, 0, 4),
                               false, settings);
    return sign + Fixed(d, -1, 0, settings);
  }
  // A number too large for the precision returns here in every remaining format, thus without
  // grouping or a currency string.
  if (format == ffExponent || scientific)
    return (d.Digits.empty() ? u"" : sign) +
           Scientific(d, precision, std::clamp(digits, 0, 4), true, settings);

  digits = std::clamp(digits, 0, 18);
  // Integer digits plus decimals are kept: 1.005 is "1005" with Exponent 1, so two decimals keep
  // three digits and round to "101", which is 1.01.
  RoundDigits(d, d.Exponent + digits);
  // Taken after the last rounding, so -0.001 with two decimals gives "0.00" without a minus.
  bool negative = d.Negative && !d.Digits.empty();
  char16_t thousands = format == ffFixed ? 0 : settings.ThousandSeparator;
  String amount = Fixed(d, digits, thousands, settings);
  if (format == ffCurrency)
    return CurrencyText(amount, negative, settings);
  return (negative ? u"-" : u"") + amount;
}

String FloatToStrF(double value, TFloatFormat format, Integer precision, Integer digits) {
  return FloatToStrF(value, format, precision, digits, FormatSettings());
}

String FloatToStr(double value, const TFormatSettings& settings) {
  // The 15-digit rounding of a value whose shortest exact text has 15 digits or fewer is
  // that text, so the general layout gives the shortest text that reads back.
  return FloatToStrF(value, ffGeneral, 15, 0, settings);
}

String FloatToStr(double value) {
  return FloatToStr(value, FormatSettings());
}

bool TryStrToFloat(const String& s, double& value, const TFormatSettings& settings) {
  return ParseFloat(s, value, settings);
}

bool TryStrToFloat(const String& s, double& value) {
  return ParseFloat(s, value, FormatSettings());
}

double StrToFloat(const String& s) {
  double value;
  if (!TryStrToFloat(s, value))
    throw EConvertError(u"'" + s + u"' is not a valid floating point value");
  return value;
}

// Without the Boolean texts, the result still reads back through StrToBool, which takes a nonzero
// number as true.
String BoolToStr(bool value, bool useBoolStrs) {
  if (useBoolStrs)
    return value ? FormatSettings().TrueBoolStr : FormatSettings().FalseBoolStr;
  return value ? u"-1" : u"0";
}

bool TryStrToBool(const String& s, bool& value) {
  return ParseBool(s, value);
}

// ParseBool sets value whenever it returns true, so the uninitialised variable is not read on the
// failing path.
bool StrToBool(const String& s) {
  bool value;
  if (!ParseBool(s, value))
    throw EConvertError(u"'" + s + u"' is not a valid boolean value");
  return value;
}

} // namespace vcl
