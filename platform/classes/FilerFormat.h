#pragma once
// What the form-file reader, writer and text conversion share inside the class library.
#include "platform/rtl/Types.h"

#include <bit>

namespace vcl::filer {

static_assert(std::endian::native == std::endian::little,
              "form files hold little-endian values, copied as they lie in memory");

// How deep lists, collections and components may nest in a form file; deeper input is refused
// before it can exhaust the stack.
constexpr Integer kMaxNesting = 200;

// The 80-bit extended format: a 64-bit significand with its integer bit, then the sign and a
// 15-bit exponent biased by 16383. Every double is exact in it; reading rounds to the nearest
// double (half to even), beyond the double range to an infinity.
void DoubleToExtended(double value, uint8_t out[10]);
double ExtendedToDouble(const uint8_t in[10]);

} // namespace vcl::filer
