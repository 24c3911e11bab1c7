/*
 * Holds a set as the bits of the smallest unsigned integer with room for N of them, the member
 * with value i being bit i. The operators work on whole sets at once and pass their result through
 * FromBits, which drops bits from N up, so equal sets have equal bits.
 */
#pragma once
// A set over an enumeration whose values lie in 0 .. N - 1 (the bits of an integer).
#include <cstdint>
#include <initializer_list>
#include <type_traits>

namespace vcl {

template <class E, unsigned N = 32>
class Set {
  static_assert(N <= 64, "a set holds at most 64 members");

public:
  using Bits = std::conditional_t<(N <= 8), uint8_t,
                                  std::conditional_t<(N <= 16), uint16_t,
                                                     std::conditional_t<(N <= 32), uint32_t, uint64_t>>>;

  constexpr Set() = default;
  constexpr Set(std::initializer_list<E> members) {
    for (E e : members)
      Include(e);
  }
  static constexpr Set FromBits(Bits bits) {
    Set s;
    s.FBits = bits & Mask();
    return s;
  }

  constexpr bool Contains(E e) const {
    auto i = static_cast<unsigned>(e);
    // The range is tested first because a shift by the width of the integer or more is undefined.
    // A negative value turns into a large unsigned one and fails here too.
    return i < N && (FBits >> i) & 1u;
  }
  // A value outside the range is never a member; including it does nothing.
  constexpr Set& Include(E e) {
    auto i = static_cast<unsigned>(e);
    if (i < N)
      FBits |= Bits(Bits(1) << i);
    return *this;
  }
  constexpr Set& Exclude(E e) {
    auto i = static_cast<unsigned>(e);
    if (i < N)
      FBits &= Bits(~(Bits(1) << i));
    return *this;
  }
  constexpr bool Empty() const { return FBits == 0; }
  constexpr Bits Raw() const { return FBits; }

  friend constexpr Set operator+(Set a, Set b) { return FromBits(a.FBits | b.FBits); }
  friend constexpr Set operator-(Set a, Set b) { return FromBits(a.FBits & ~b.FBits); }
  friend constexpr Set operator*(Set a, Set b) { return FromBits(a.FBits & b.FBits); }
  friend constexpr bool operator==(Set a, Set b) { return a.FBits == b.FBits; }

private:
  // N = 64 stands apart because a 64-bit shift by 64 is undefined; N = 5 gives 0x1F.
  static constexpr Bits Mask() { return N == 64 ? Bits(~Bits(0)) : Bits((UINT64_C(1) << N) - 1); }
  Bits FBits = 0;
};

} // namespace vcl
