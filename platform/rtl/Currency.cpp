#include "platform/rtl/Currency.h"

#include "platform/rtl/Exceptions.h"

#include <cmath>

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

} // namespace

Currency Currency::FromDouble(double d) {
  return Currency{ToInt64(RoundHalfEven(d * 10000.0))};
}

Int64 Round(double value) {
  return ToInt64(RoundHalfEven(value));
}

Int64 Trunc(double value) {
  return ToInt64(std::trunc(value));
}

} // namespace vcl
