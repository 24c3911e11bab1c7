/*
 * Checks the numeric helpers Round, Trunc and Currency at halves and at the limits of Int64, then
 * the bit layout of Set, the exception classes with TryFinally, and the raw memory routines. The
 * parts are independent of each other and share no state. Exact values at the edges matter most
 * here, since a double cannot hold every Int64.
 */
#include "platform/rtl/Currency.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Memory.h"
#include "platform/rtl/Set.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

using namespace vcl;

namespace {

TEST(Rounding, HalvesGoToTheEvenNeighbour) {
  struct Case {
    double value;
    Int64 rounded, truncated;
  };
  // Round sends a half to the even neighbour, so 2.5 gives 2 but 3.5 gives 4; Trunc cuts towards
  // zero, so -2.7 gives -2. The last row is -2^63, the lowest value that still fits.
  const Case cases[] = {
      {0.5, 0, 0},
      {1.5, 2, 1},
      {2.5, 2, 2},
      {3.5, 4, 3},
      {-0.5, 0, 0},
      {-1.5, -2, -1},
      {-2.5, -2, -2},
      {2.4999, 2, 2},
      {2.5001, 3, 2},
      {-2.7, -3, -2},
      {4503599627370497.0, 4503599627370497, 4503599627370497}, // 2^52 + 1: no fraction left
      {-9223372036854775808.0, std::numeric_limits<Int64>::min(),
       std::numeric_limits<Int64>::min()},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Round(c.value), c.rounded) << c.value;
    EXPECT_EQ(Trunc(c.value), c.truncated) << c.value;
  }
}

TEST(Rounding, OutOfRangeRaises) {
  // The first value is 2^63, one more than the greatest Int64; the second is the next double below
  // -2^63, so both limits are tested as closely as a double allows.
  for (double v : {9223372036854775808.0, -9223372036854777856.0, 1e300,
                   std::numeric_limits<double>::infinity()}) {
    EXPECT_THROW(Round(v), EOverflow) << v;
    EXPECT_THROW(Trunc(v), EOverflow) << v;
    EXPECT_THROW(Currency::FromDouble(v), EOverflow) << v;
  }
  // Not a number has its own exception class, apart from values that are merely too large.
  EXPECT_THROW(Round(std::nan("")), EInvalidOp);
  EXPECT_THROW(Currency::FromDouble(1e15), EOverflow); // 1e19 units of 1/10000
}

TEST(CurrencyValue, FourDecimalsRoundedHalfToEven) {
  EXPECT_EQ(Currency::FromDouble(1.5).Value, 15000);
  EXPECT_EQ(Currency::FromDouble(-12.34567).Value, -123457);
  EXPECT_EQ(Currency::FromDouble(0.00005).Value, 0); // 0.5 units, to even
  EXPECT_EQ(Currency::FromDouble(0.00015).Value, 2); // 1.5 units, to even
  // This is 20002.5 units, which goes down to the even 20002. The double nearest to 2.00025 is not
  // exact, yet the result must be that of the decimal half.
  EXPECT_EQ(Currency::FromDouble(2.00025).Value, 20002);
  EXPECT_EQ(Currency::FromDouble(-0.00025).Value, -2);
  EXPECT_EQ(Currency::FromDouble(1e-9).Value, 0);
  EXPECT_EQ(Currency::FromDouble(0.00006).Value, 1);
  // Close to the upper limit: times 10000 this is 9223372036854770000, just under the Int64
  // maximum of 9223372036854775807.
  EXPECT_EQ(Currency::FromDouble(922337203685477.0).Value, INT64_C(9223372036854770000));
  EXPECT_EQ(Currency::FromDouble(-922337203685477.5).Value, INT64_C(-9223372036854775000));
  EXPECT_EQ(Currency::FromRaw(12345).ToDouble(), 1.2345);
  EXPECT_TRUE(Currency::FromDouble(2.5) == Currency::FromRaw(25000));
}

// tfH takes the last bit of a set of eight; tfOutside lies beyond it.
enum TTestFlag : uint8_t { tfA, tfB, tfC, tfH = 7, tfOutside = 9 };

TEST(SetType, MembersOutsideTheRangeAreIgnored) {
  using Flags = Set<TTestFlag, 8>;
  static_assert(sizeof(Flags) == 1);
  Flags s{tfA, tfC};
  EXPECT_TRUE(s.Contains(tfA));
  EXPECT_FALSE(s.Contains(tfB));
  s.Include(tfOutside).Include(tfH);
  EXPECT_FALSE(s.Contains(tfOutside));
  // Bits 0, 2 and 7: 1 + 4 + 128 = 0x85. Including tfOutside has changed nothing.
  EXPECT_EQ(s.Raw(), 0x85);
  s.Exclude(tfA).Exclude(tfOutside);
  EXPECT_EQ(s.Raw(), 0x84);
  EXPECT_EQ((Flags{tfA, tfB} + Flags{tfC}).Raw(), 0x07);
  EXPECT_EQ((Flags{tfA, tfB} - Flags{tfB}).Raw(), 0x01);
  EXPECT_EQ((Flags{tfA, tfB} * Flags{tfB, tfC}), Flags{tfB});
  EXPECT_TRUE((Flags{tfA} * Flags{tfB}).Empty());
  EXPECT_EQ(Flags::FromBits(0xFF).Raw(), 0xFF);
  using Small = Set<TTestFlag, 3>;
  EXPECT_EQ(Small::FromBits(0xFF).Raw(), 0x07); // bits beyond the range are dropped
  using Wide = Set<int, 64>;
  EXPECT_TRUE(Wide{63}.Contains(63));
  // A full set of 64 needs care with its mask: shifting a 64-bit one by 64 places is undefined in
  // C++.
  EXPECT_EQ(Wide::FromBits(~UINT64_C(0)).Raw(), ~UINT64_C(0));
}

TEST(Exceptions, MessageAndWhatStayInStep) {
  EConvertError e(u"caf\u00E9");
  EXPECT_STREQ(e.what(), "caf\xC3\xA9");
  // what() returns UTF-8 bytes, so they have to be renewed when the message changes.
  e.SetMessage(u"changed");
  EXPECT_EQ(e.Message(), u"changed");
  EXPECT_STREQ(e.what(), "changed");
}

TEST(Exceptions, KeptCopiesRaiseWithTheirOwnClass) {
  // The reference keeps the temporary alive to the end of the test and hides its class, so Clone
  // must find the real class by itself.
  const Exception& base = EStringListError(u"bad index");
  std::unique_ptr<Exception> kept(base.Clone());
  EXPECT_EQ(kept->ClassName(), u"EStringListError");
  try {
    // Throws the object's real class, so the EListError handler catches it; a plain throw through
    // the base would cut it down to Exception.
    kept->Raise();
  } catch (const EListError& e) {
    EXPECT_EQ(e.Message(), u"bad index");
    EXPECT_EQ(e.ClassName(), u"EStringListError");
  }
  EOSError os(u"denied", 13);
  std::unique_ptr<Exception> osCopy(os.Clone());
  EXPECT_EQ(dynamic_cast<EOSError&>(*osCopy).ErrorCode(), 13);
  try {
    AbstractError();
  } catch (const EAbstractError& e) {
    EXPECT_EQ(e.Message(), u"Abstract Error");
  }
  try {
    Abort();
  } catch (const EAbort& e) {
    EXPECT_EQ(e.ClassName(), u"EAbort");
  }
}

TEST(ExceptionClasses, TryFinallyRunsTheFinalPartOnEveryPath) {
  int finals = 0;
  TryFinally([] {}, [&] { ++finals; });
  EXPECT_THROW(TryFinally([] { throw EConvertError(u"body"); }, [&] { ++finals; }), EConvertError);
  EXPECT_EQ(finals, 2);
  try {
    // The final part throws while the body's exception is pending. A destructor doing so during
    // unwinding would end the program through std::terminate.
    TryFinally([] { throw EConvertError(u"body"); }, [] { throw EListError(u"final"); });
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), u"final") << "an exception of the final part replaces the body's";
  }
}

TEST(MemoryBlocks, ZeroFilledGrowableAndNilForNothing) {
  EXPECT_EQ(AllocMem(0), nullptr);
  auto* p = static_cast<Byte*>(AllocMem(16));
  ASSERT_NE(p, nullptr);
  for (int i = 0; i < 16; ++i)
    ASSERT_EQ(p[i], 0);
  // Marks the last byte of the old block to show that growing it keeps the contents.
  p[15] = 0xAB;
  void* block = p;
  // The block may move, so p must not be used from here on; ReallocMem updates the variable it is
  // given.
  ReallocMem(block, 1 << 20);
  EXPECT_EQ(static_cast<Byte*>(block)[15], 0xAB);
  // Size 0 frees the block and sets the variable to null, from which the next call allocates
  // afresh.
  ReallocMem(block, 0);
  EXPECT_EQ(block, nullptr);
  ReallocMem(block, 8); // from nothing
  EXPECT_NE(block, nullptr);
  FreeMem(block);
  FreeMem(nullptr);
  EXPECT_THROW(AllocMem(-1), EOutOfMemory);
}

} // namespace
