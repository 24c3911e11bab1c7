#include "platform/rtl/Currency.h"

#include "platform/rtl/Exceptions.h"

#include <charconv>
#include <cmath>
#include <string>
#include <string_view>

namespace vcl {

namespace {

// 2^63 as a double: every double below it (and at or above -2^63) fits an Int64.
constexpr double Int64Bound = 9223372036854775808.0;

Int64 ToInt64(double integral) {
  if (std::isnan(integral))
    throw EInvalidOp(u"Invalid floating point operation");
  if (integral >= Int64Bound || integral < -Int64Bound)
    throw EOverflow(u"Floating point overflow");
  return static_cast<Int64>(integral);
}

// Nearest integer, halves to the even neighbour. value - floor(value) is exact for doubles.
double RoundHalfEven(double value) {
  double lower = std::floor(value);
  double fraction = value - lower;
  if (fraction > 0.5 || (fraction == 0.5 && std::fmod(lower, 2.0) != 0))
    return lower + 1;
  return lower;
}

// The value in units of 1/10000, rounded half to even. It works on the shortest decimal
// text of the double, so that 0.00015 is the tie of 1.5 units it was written as rather than
// the 1.4999... that multiplying the binary value by 10000 gives.
Int64 CurrencyUnits(double value) {
  if (std::isnan(value))
    throw EInvalidOp(u"Invalid floating point operation");
  if (std::isinf(value))
    throw EOverflow(u"Floating point overflow");
  char buffer[32];
  char* end =
      std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value), std::chars_format::scientific)
          .ptr;
  std::string_view text(buffer, size_t(end - buffer)); // "d.ddde+XX"
  size_t e = text.find('e');
  std::string digits(1, text[0]);
  if (e > 1)
    digits.append(text.substr(2, e - 2));
  std::string_view expText = text.substr(e + 1);
  if (expText.front() == '+')
    expText.remove_prefix(1);
  int exponent = 0;
  std::from_chars(expText.data(), expText.data() + expText.size(), exponent);

  // The digits before the point of the amount in units; the ones after decide the rounding.
  int intDigits = exponent + 5;
  if (intDigits > 19)
    throw EOverflow(u"Floating point overflow");
  UInt64 units = 0;
  for (int i = 0; i < intDigits; ++i)
    units = units * 10 + UInt64(i < int(digits.size()) ? digits[size_t(i)] - '0' : 0);
  if (intDigits >= 0 && intDigits < int(digits.size())) {
    std::string_view rest = std::string_view(digits).substr(size_t(intDigits));
    bool tie = rest == "5";
    if (rest[0] > '5' || (rest[0] == '5' && !tie) || (tie && units % 2 == 1))
      ++units;
  }
  bool negative = std::signbit(value);
  if (units > (negative ? UInt64(1) << 63 : (UInt64(1) << 63) - 1))
    throw EOverflow(u"Floating point overflow");
  return negative ? Int64(0 - units) : Int64(units);
}

} // namespace

Currency Currency::FromDouble(double d) {
  return Currency{CurrencyUnits(d)};
}

Int64 Round(double value) {
  return ToInt64(RoundHalfEven(value));
}

Int64 Trunc(double value) {
  return ToInt64(std::trunc(value));
}

} // namespace vcl
