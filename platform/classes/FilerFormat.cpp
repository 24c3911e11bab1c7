/*
 * Converts between a double's 64 bits and the ten-byte extended form with integer arithmetic
 * alone, so the host's floating-point rounding mode plays no part. Widening re-biases the exponent
 * and moves the fraction below an explicit integer bit. Narrowing finds the highest set bit, then
 * builds a normal, subnormal, infinite or NaN result through the shared rounding helper.
 */
#include "platform/classes/FilerFormat.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace vcl::filer {

namespace {

constexpr int kExtendedBias = 16383;
constexpr int kDoubleBias = 1023;

// value / 2^shift rounded half to even.
uint64_t ShiftRightRounded(uint64_t value, int shift) {
  if (shift <= 0)
    return value;
  // Past 64 the quotient is below one half and rounds to 0. A shift of exactly 64 can still round
  // up to 1, and is handled apart because C++ leaves a 64-bit shift by 64 undefined.
  if (shift > 64)
    return 0;
  uint64_t kept = shift == 64 ? 0 : value >> shift;
  uint64_t rest = shift == 64 ? value : value & ((uint64_t(1) << shift) - 1);
  uint64_t half = uint64_t(1) << (shift - 1);
  // With shift 1, 5 gives kept 2 and a tie, and stays at 2; 7 gives kept 3 and a tie, and goes to
  // 4.
  if (rest > half || (rest == half && (kept & 1)))
    ++kept;
  return kept;
}

} // namespace

void DoubleToExtended(double value, uint8_t out[10]) {
  uint64_t bits = std::bit_cast<uint64_t>(value);
  uint16_t signExponent = (bits >> 63) ? 0x8000 : 0;
  int exponent = static_cast<int>((bits >> 52) & 0x7FF);
  uint64_t fraction = bits & ((uint64_t(1) << 52) - 1);
  uint64_t significand = 0;
  if (exponent == 0x7FF) {
    signExponent |= 0x7FFF;
    significand = (uint64_t(1) << 63) | (fraction << 11);
  } else if (exponent != 0) {
    signExponent |= static_cast<uint16_t>(exponent - kDoubleBias + kExtendedBias);
    significand = (uint64_t(1) << 63) | (fraction << 11);
  } else if (fraction != 0) {
    // Subnormal doubles become normal here: fraction 1 has top 0, so the exponent field is 15309
    // and the significand 2^63.
    int top = 63 - std::countl_zero(fraction);
    signExponent |= static_cast<uint16_t>(top - 1074 + kExtendedBias);
    significand = fraction << (63 - top);
  }
  std::memcpy(out, &significand, 8);
  std::memcpy(out + 8, &signExponent, 2);
}

double ExtendedToDouble(const uint8_t in[10]) {
  uint64_t significand;
  uint16_t signExponent;
  std::memcpy(&significand, in, 8);
  std::memcpy(&signExponent, in + 8, 2);
  uint64_t sign = uint64_t(signExponent >> 15) << 63;
  int exponent = signExponent & 0x7FFF;
  if (exponent == 0x7FFF) {
    if ((significand << 1) == 0)
      return std::bit_cast<double>(sign | (uint64_t(0x7FF) << 52));
    // Sign and payload of a NaN are not carried over.
    return std::numeric_limits<double>::quiet_NaN();
  }
  if (significand == 0)
    return std::bit_cast<double>(sign);
  // value = significand * 2^scale
  int scale = (exponent == 0 ? 1 : exponent) - kExtendedBias - 63;
  int top = 63 - std::countl_zero(significand);
  int unbiased = top + scale;
  uint64_t magnitude;
  if (unbiased >= -1022) {
    uint64_t kept = ShiftRightRounded(significand, top - 52);
    // Rounding up 53 one bits gives 2^53, so the value is halved and the exponent raised before
    // the overflow test.
    if (kept >> 53) {
      kept >>= 1;
      ++unbiased;
    }
    if (unbiased > 1023)
      return std::bit_cast<double>(sign | (uint64_t(0x7FF) << 52));
    magnitude = (uint64_t(unbiased + kDoubleBias) << 52) | (kept & ((uint64_t(1) << 52) - 1));
  } else {
    // A subnormal double: a count of 2^-1074; a carry into bit 52 makes the smallest normal.
    int shift = -(scale + 1074);
    magnitude = shift >= 0 ? ShiftRightRounded(significand, shift) : significand << -shift;
  }
  return std::bit_cast<double>(sign | magnitude);
}

} // namespace vcl::filer
