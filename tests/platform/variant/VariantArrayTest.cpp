/*
 * Checks arrays held in a Variant: creation from bounds, reading and writing of elements, copying,
 * nesting, and conversion to bytes or to a fixed element type. Values go in through VarArrayPut or
 * VarArrayOf and come back through VarArrayGet, with indices counted from the low bound of each
 * dimension. Two rules run through the tests: an array behaves as a value, so copies do not affect
 * each other, and a typed array converts what is stored in it or raises.
 */
#include "tests/platform/variant/Printing.h"

#include "platform/rtl/Exceptions.h"

#include <gtest/gtest.h>

using namespace vcl;

namespace {

TEST(VariantArrayTest, ArrayOfVariantsHasBoundsAndElements) {
  // Bounds come in pairs of low and high, both inclusive, so {0, 2} makes three elements, which
  // start out Unassigned.
  Variant a = VarArrayCreate({0, 2}, varVariant);
  EXPECT_EQ(a.VarType(), 0x200C);
  EXPECT_TRUE(VarIsArray(a));
  EXPECT_EQ(VarArrayDimCount(a), 1);
  EXPECT_EQ(VarArrayLowBound(a, 1), 0);
  EXPECT_EQ(VarArrayHighBound(a, 1), 2);
  EXPECT_TRUE(VarIsEmpty(VarArrayGet(a, {1})));

  VarArrayPut(a, u"text", {0});
  VarArrayPut(a, Null(), {1});
  VarArrayPut(a, int64_t(5), {2});
  EXPECT_EQ(VarArrayGet(a, {0}), u"text");
  EXPECT_TRUE(VarIsNull(VarArrayGet(a, {1})));
  EXPECT_EQ(VarArrayGet(a, {2}).VarType(), varInt64);

  Variant of = VarArrayOf({u"text", Null(), int64_t(5)});
  EXPECT_EQ(of, a);
  // An empty array has a high bound of -1, one below its low bound of 0, so a loop from low to
  // high does not run.
  EXPECT_EQ(VarArrayHighBound(VarArrayOf({}), 1), -1);
}

TEST(VariantArrayTest, BoundsAndIndicesAreChecked) {
  Variant a = VarArrayCreate({1, 3}, varVariant);
  EXPECT_EQ(VarArrayLowBound(a, 1), 1);
  EXPECT_THROW(VarArrayGet(a, {0}), EVariantBadIndexError);
  EXPECT_THROW(VarArrayPut(a, 1, {4}), EVariantBadIndexError);
  // The number of indices must equal the number of dimensions, and dimensions themselves count
  // from 1, so 0 is as wrong as 2 here.
  EXPECT_THROW(VarArrayGet(a, {1, 1}), EVariantBadIndexError);
  EXPECT_THROW(VarArrayHighBound(a, 2), EVariantBadIndexError);
  EXPECT_THROW(VarArrayLowBound(a, 0), EVariantBadIndexError);

  Variant scalar = 1;
  // A value that is no array raises a different class from a bad index into one.
  EXPECT_THROW(VarArrayDimCount(scalar), EVariantInvalidArgError);
  EXPECT_THROW(VarArrayHighBound(scalar, 1), EVariantInvalidArgError);
  EXPECT_THROW(VarArrayGet(scalar, {0}), EVariantInvalidArgError);
  EXPECT_THROW(VarArrayPut(scalar, 1, {0}), EVariantInvalidArgError);

  // Refused in turn: a low bound without its high bound, no bounds at all, a high bound two below
  // the low one, and two types that cannot be elements.
  EXPECT_THROW(VarArrayCreate({0}, varVariant), EVariantArrayCreateError);
  EXPECT_THROW(VarArrayCreate({}, varVariant), EVariantArrayCreateError);
  EXPECT_THROW(VarArrayCreate({0, -2}, varVariant), EVariantArrayCreateError);
  EXPECT_THROW(VarArrayCreate({0, 1}, varNull), EVariantArrayCreateError);
  EXPECT_THROW(VarArrayCreate({0, 1}, varUnknown), EVariantArrayCreateError);
}

TEST(VariantArrayTest, SeveralDimensions) {
  Variant a = VarArrayCreate({0, 1, 1, 3}, varVariant);
  EXPECT_EQ(VarArrayDimCount(a), 2);
  EXPECT_EQ(VarArrayHighBound(a, 1), 1);
  EXPECT_EQ(VarArrayLowBound(a, 2), 1);
  EXPECT_EQ(VarArrayHighBound(a, 2), 3);
  // Each value spells its own indices, such as 13 for {1, 3}, so an element stored in the wrong
  // place would show.
  for (Integer i = 0; i <= 1; ++i)
    for (Integer j = 1; j <= 3; ++j)
      VarArrayPut(a, 10 * i + j, {i, j});
  EXPECT_EQ(VarArrayGet(a, {0, 3}), 3);
  EXPECT_EQ(VarArrayGet(a, {1, 1}), 11);
  EXPECT_EQ(VarArrayGet(a, {1, 3}), 13);
  EXPECT_THROW(VarArrayGet(a, {2, 1}), EVariantBadIndexError);
  EXPECT_THROW(VarArrayGet(a, {1}), EVariantBadIndexError);
}

TEST(VariantArrayTest, CopiesHaveTheirOwnElements) {
  Variant original = VarArrayOf({1, 2});
  Variant copy = original;
  VarArrayPut(copy, 99, {0});
  EXPECT_EQ(VarArrayGet(original, {0}), 1);
  EXPECT_EQ(VarArrayGet(copy, {0}), 99);
  // Written the other way round as well: neither the copy nor the original may see the other's
  // changes.
  VarArrayPut(original, 42, {1});
  EXPECT_EQ(VarArrayGet(copy, {1}), 2);

  Variant bytes = Variant::FromBytes({1, 2, 3});
  Variant bytesCopy = bytes;
  VarArrayPut(bytesCopy, 9, {2});
  EXPECT_EQ(bytes.AsBytes(), (TBytes{1, 2, 3}));
  EXPECT_EQ(bytesCopy.AsBytes(), (TBytes{1, 2, 9}));
}

TEST(VariantArrayTest, ArrayInsideAnArray) {
  Variant inner = VarArrayOf({u"a", u"b"});
  Variant outer = VarArrayOf({1, inner, Variant::FromBytes({7})});
  // Changes inner after it was stored; outer must still hold "a", as storing takes a copy.
  VarArrayPut(inner, u"changed", {0});

  Variant stored = VarArrayGet(outer, {1});
  EXPECT_EQ(stored.VarType(), varArray | varVariant);
  EXPECT_EQ(VarArrayGet(stored, {0}), u"a");
  EXPECT_EQ(VarArrayGet(outer, {2}).AsBytes(), TBytes{7});

  // Writing the element taken out leaves the one inside untouched.
  VarArrayPut(stored, u"x", {1});
  EXPECT_EQ(VarArrayGet(VarArrayGet(outer, {1}), {1}), u"b");

  // An array stored into itself holds its earlier value.
  Variant self = VarArrayOf({1, 2});
  // The value must be taken before the element is written, or the array would contain itself. The
  // result is {{1, 2}, 2}.
  VarArrayPut(self, self, {0});
  EXPECT_EQ(VarArrayGet(self, {0}), VarArrayOf({1, 2}));
  EXPECT_EQ(VarArrayGet(self, {1}), 2);
}

TEST(VariantArrayTest, ByteArrays) {
  Variant a = Variant::FromBytes({0, 127, 255});
  EXPECT_EQ(a.VarType(), 0x2011);
  EXPECT_EQ(VarArrayLowBound(a, 1), 0);
  EXPECT_EQ(VarArrayHighBound(a, 1), 2);
  EXPECT_EQ(VarArrayGet(a, {2}).VarType(), varByte);
  EXPECT_EQ(VarArrayGet(a, {2}), 255);
  EXPECT_EQ(a.AsBytes(), (TBytes{0, 127, 255}));

  // Text converts to the element type when stored, so "7" becomes the byte 7.
  VarArrayPut(a, u"7", {0});
  EXPECT_EQ(VarArrayGet(a, {0}), 7);
  EXPECT_THROW(VarArrayPut(a, 256, {0}), EVariantOverflowError);
  EXPECT_THROW(VarArrayPut(a, Null(), {0}), EVariantTypeCastError);
  // The two failed writes above must leave the element as it was.
  EXPECT_EQ(VarArrayGet(a, {0}), 7);

  Variant created = VarArrayCreate({0, 3}, varByte);
  // Bounds 0 to 3 give four bytes, all starting at zero.
  EXPECT_EQ(created.AsBytes(), TBytes(4, 0));
  EXPECT_EQ(Variant::FromBytes({}).AsBytes(), TBytes());
  EXPECT_EQ(VarArrayHighBound(Variant::FromBytes({}), 1), -1);
}

TEST(VariantArrayTest, ElementsOfOtherArraysConvertToBytes) {
  // Every element converts on its own, from number or text, and one that does not fit, such as
  // 256, makes the whole conversion raise.
  EXPECT_EQ(VarArrayOf({1, u"2", 255.0}).AsBytes(), (TBytes{1, 2, 255}));
  EXPECT_THROW(VarArrayOf({256}).AsBytes(), EVariantOverflowError);
  EXPECT_THROW(VarArrayOf({Null()}).AsBytes(), EVariantTypeCastError);
  // Unassigned gives no bytes, whereas Null raises, and text is not taken as a run of character
  // codes.
  EXPECT_EQ(Unassigned().AsBytes(), TBytes());
  EXPECT_THROW(Null().AsBytes(), EVariantTypeCastError);
  EXPECT_THROW(Variant(u"AB").AsBytes(), EVariantTypeCastError);
}

TEST(VariantArrayTest, TypedArraysConvertWhatIsStored) {
  Variant a = VarArrayCreate({0, 1}, varInteger);
  EXPECT_EQ(a.VarType(), varArray | varInteger);
  EXPECT_EQ(VarArrayGet(a, {0}).VarType(), varInteger);
  // Elements of a typed array start with a value of their type, 0 for integers and empty text for
  // strings, rather than Unassigned.
  EXPECT_EQ(VarArrayGet(a, {0}), 0);
  VarArrayPut(a, u"12", {1});
  EXPECT_EQ(VarArrayGet(a, {1}).VarType(), varInteger);
  EXPECT_EQ(VarArrayGet(a, {1}), 12);
  EXPECT_THROW(VarArrayPut(a, Null(), {0}), EVariantTypeCastError);

  Variant texts = VarArrayCreate({0, 0}, varUString);
  EXPECT_EQ(VarArrayGet(texts, {0}), u"");
  VarArrayPut(texts, 5, {0});
  // The number 5 was put in, but the element keeps the type of the array.
  EXPECT_EQ(VarArrayGet(texts, {0}).VarType(), varUString);
}

} // namespace
