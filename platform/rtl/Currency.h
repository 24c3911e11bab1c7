#pragma once
// Currency: a fixed-point number with four decimals, held as a 64-bit count of 1/10000.
#include "platform/rtl/Types.h"

namespace vcl {

struct Currency {
  Int64 Value = 0; // the amount times 10000

  static Currency FromDouble(double d); // rounded half to even; EOverflow when out of range
  static Currency FromRaw(Int64 raw) { return Currency{raw}; }
  double ToDouble() const { return static_cast<double>(Value) / 10000.0; }
  friend bool operator==(Currency a, Currency b) { return a.Value == b.Value; }
};

// Rounds to the nearest integer, halves to even; EOverflow outside the Int64 range.
Int64 Round(double value);
// Cuts the fraction; EOverflow outside the Int64 range.
Int64 Trunc(double value);

} // namespace vcl
