/*
 * Pins down how a Variant behaves: type codes, predicates, conversions and their errors,
 * comparison, and raw bytes. Most tests are tables of labelled rows walked by one loop, and the
 * label tells which row failed. The conversion tables go through CheckConversions, which judges
 * results with VarCompareValue, so a broken comparison also shows up as failed conversions. The
 * one global the tests change is the format settings, and the test that does so puts them back.
 */
#include "tests/platform/variant/Printing.h"

#include "platform/rtl/DateTime.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace vcl;

namespace {

// For plain values the C++ type of the argument picks the code, so the casts in the rows matter:
// Variant(7) is varInteger, Variant(int64_t(1)) is varInt64. A date-time needs FromDateTime, since
// 45000.25 given to the constructor would become varDouble.
TEST(VariantTest, EachConstructionHasItsTypeCode) {
  struct Row {
    const char* what;
    Variant value;
    TVarType code;
  };
  const Row rows[] = {
      {"default", Variant(), varEmpty},
      {"Unassigned", Unassigned(), varEmpty},
      {"Null", Null(), varNull},
      {"int16_t", Variant(int16_t(-2)), varSmallint},
      {"int32_t", Variant(7), varInteger},
      {"float", Variant(1.5f), varSingle},
      {"double", Variant(1.5), varDouble},
      {"Currency", Variant(Currency::FromRaw(10000)), varCurrency},
      {"date-time", Variant::FromDateTime(45000.25), varDate},
      {"OleStr", Variant::FromOleStr(u"x"), varOleStr},
      {"bool", Variant(true), varBoolean},
      {"interface", Variant::FromInterface(nullptr), varUnknown},
      {"int8_t", Variant(int8_t(-1)), varShortInt},
      {"uint8_t", Variant(uint8_t(1)), varByte},
      {"uint16_t", Variant(uint16_t(1)), varWord},
      {"uint32_t", Variant(1u), varLongWord},
      {"int64_t", Variant(int64_t(1)), varInt64},
      {"long long", Variant(1LL), varInt64},
      {"uint64_t", Variant(uint64_t(1)), varUInt64},
      {"8-bit text", Variant::FromAnsiString("abc"), varString},
      {"String", Variant(String(u"abc")), varUString},
      {"literal", Variant(u"abc"), varUString},
      {"bytes", Variant::FromBytes({1, 2}), varArray | varByte},
      {"array of Variants", VarArrayOf({1, u"a"}), varArray | varVariant},
  };
  for (const Row& row : rows)
    EXPECT_EQ(row.value.VarType(), row.code) << row.what;
  // The array flag and the element code occupy different bits, so adding them equals the | used in
  // the rows: 0x2000 + 0x0C is 0x200C and 0x2000 + 0x11 is 0x2011.
  static_assert(varArray + varVariant == 0x200C && varArray + varByte == 0x2011);
}

TEST(VariantTest, NullAndEmptyAreDistinct) {
  EXPECT_TRUE(VarIsNull(Null()));
  EXPECT_FALSE(VarIsEmpty(Null()));
  EXPECT_TRUE(VarIsEmpty(Unassigned()));
  EXPECT_FALSE(VarIsNull(Unassigned()));
  EXPECT_NE(Null(), Unassigned());

  // Empty converts to the zero of every type; Null converts to nothing but VarToStr's text.
  EXPECT_EQ(Unassigned().AsInteger(), 0);
  EXPECT_EQ(Unassigned().AsString(), u"");
  EXPECT_FALSE(Unassigned().AsBoolean());
  EXPECT_EQ(VarToStr(Null()), u"");
  EXPECT_THROW(Null().AsString(), EVariantTypeCastError);
  EXPECT_THROW(Null().AsInteger(), EVariantTypeCastError);
  EXPECT_THROW(Null().AsDouble(), EVariantTypeCastError);
  EXPECT_THROW(Null().AsDateTime(), EVariantTypeCastError);

  Variant v = 5;
  // Clear leaves Empty and not Null, so a cleared Variant converts to zero again instead of
  // raising.
  v.Clear();
  EXPECT_TRUE(VarIsEmpty(v));
}

TEST(VariantTest, TypePredicates) {
  struct Row {
    const char* what;
    Variant value;
    bool ordinal, isFloat, numeric, text;
  };
  // In every row numeric means ordinal or float. Date is in neither group although its raw value
  // is an eight-byte double, and text stays text even when its digits would convert, as with "12".
  const Row rows[] = {
      {"Int64", Variant(int64_t(1) << 40), true, false, true, false},
      {"Byte", Variant(uint8_t(1)), true, false, true, false},
      {"UInt64", Variant(uint64_t(1)), true, false, true, false},
      {"Boolean", Variant(true), true, false, true, false},
      {"Double", Variant(1.0), false, true, true, false},
      {"Currency", Variant(Currency()), false, true, true, false},
      {"Date", Variant::FromDateTime(1), false, false, false, false},
      {"digits in text", Variant(u"12"), false, false, false, true},
      {"OleStr", Variant::FromOleStr(u"a"), false, false, false, true},
      {"8-bit text", Variant::FromAnsiString("a"), false, false, false, true},
      {"Null", Null(), false, false, false, false},
      {"Empty", Unassigned(), false, false, false, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(VarIsOrdinal(row.value), row.ordinal);
    EXPECT_EQ(VarIsFloat(row.value), row.isFloat);
    EXPECT_EQ(VarIsNumeric(row.value), row.numeric);
    EXPECT_EQ(VarIsStr(row.value), row.text);
    EXPECT_FALSE(VarIsArray(row.value));
  }
}

TEST(VariantTest, BooleanIsSixteenBitsWithTrueAllOnes) {
  // -1 in sixteen bits is 0xFFFF, so these bytes and the integer reading below agree. The extra
  // parentheses keep the commas inside the braces from separating macro arguments.
  EXPECT_EQ(Variant(true).RawBytes(), (TBytes{0xFF, 0xFF}));
  EXPECT_EQ(Variant(false).RawBytes(), (TBytes{0x00, 0x00}));
  EXPECT_EQ(Variant(true).AsInteger(), -1);
  EXPECT_EQ(Variant(true).AsDouble(), -1.0);
  EXPECT_EQ(Variant(true).AsString(), u"True");
  EXPECT_EQ(Variant(false).AsString(), u"False");
}

TEST(VariantTest, ReadingsAgreeWhetherTheValueHoldsTheAskedTypeOrNot) {
  // The same number in four numeric and three text forms. For each reading some rows already hold
  // the asked type and others must convert, and the answer may not depend on which.
  const Variant values[] = {Integer(-7),
                            Int64(-7),
                            -7.0,
                            int16_t(-7),
                            u"-7",
                            Variant::FromOleStr(u"-7"),
                            Variant::FromAnsiString("-7")};
  for (const Variant& value : values) {
    SCOPED_TRACE(StringToUtf8(VarTypeAsText(value.VarType())));
    EXPECT_EQ(value.AsInteger(), -7);
    EXPECT_EQ(value.AsInt64(), -7);
    EXPECT_EQ(value.AsDouble(), -7.0);
    EXPECT_EQ(value.AsString(), u"-7");
    EXPECT_EQ(Variant(value).AsString(), u"-7");
  }
  // Only an expiring Variant gives its text away.
  Variant kept(u"kept");
  EXPECT_EQ(kept.AsString(), u"kept");
  // Had the first read moved the text out, this one would find nothing.
  EXPECT_EQ(kept.AsString(), u"kept");
  // 2^40 is beyond the 2^31 - 1 an Integer can hold; the reading raises rather than cutting off
  // the high bits.
  EXPECT_THROW(Variant(Int64(1) << 40).AsInteger(), EVariantOverflowError);
}

// CastError is for a value with no reading in the target type, Overflow for a number the target
// cannot hold. NaN counts as Overflow in the tables, for varInteger and varCurrency alike.
enum Outcome { Converts, CastError, Overflow };

// The expected value is read only when the outcome is Converts; the error rows pass {}, which
// makes it Empty.
struct ConversionRow {
  const char* what;
  Variant value;
  TVarType to;
  Outcome outcome;
  Variant expected;
};

// An exception from a Converts row is not caught here: it ends the calling test, and the rows
// after it are not tried. A wrong value or a wrong exception type fails its own row and the loop
// goes on.
void CheckConversions(std::initializer_list<ConversionRow> rows) {
  for (const ConversionRow& row : rows) {
    SCOPED_TRACE(row.what);
    switch (row.outcome) {
    case Converts: {
      Variant result = VarAsType(row.value, row.to);
      // Checked apart from the value because VarCompareValue looks across types: Integer 2 and
      // Double 2.0 compare as equal, so a result left in its old type would otherwise pass.
      EXPECT_EQ(result.VarType(), row.to);
      EXPECT_EQ(VarCompareValue(result, row.expected), vrEqual) << ::testing::PrintToString(result);
      break;
    }
    case CastError:
      EXPECT_THROW(VarAsType(row.value, row.to), EVariantTypeCastError);
      break;
    case Overflow:
      EXPECT_THROW(VarAsType(row.value, row.to), EVariantOverflowError);
      break;
    }
  }
}

// Halves go to the even neighbour, for Double and Currency alike: 2.5 gives 2 and 3.5 gives 4.
// Currency counts ten-thousandths, so FromRaw(25000) is 2.5.
TEST(VariantTest, ConversionsToIntegers) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Some rows sit right at a limit: 2^31 is one above the largest Integer, and 2^63 is one above
  // the largest Int64 yet fits UInt64. Text that spells too large a number is an Overflow, whereas
  // "abc" and empty text are no number and give CastError. An Empty Variant, unlike empty text,
  // converts to 0.
  CheckConversions({
      {"2.5 rounds to even", 2.5, varInteger, Converts, 2},
      {"3.5 rounds to even", 3.5, varInteger, Converts, 4},
      {"-2.5 rounds to even", -2.5, varInteger, Converts, -2},
      {"2.4999", 2.4999, varInteger, Converts, 2},
      {"Currency 2.5", Currency::FromRaw(25000), varInteger, Converts, 2},
      {"Currency 3.5", Currency::FromRaw(35000), varInteger, Converts, 4},
      {"Currency -3.5", Currency::FromRaw(-35000), varInteger, Converts, -4},
      {"Boolean true", true, varInteger, Converts, -1},
      {"text", u"12", varInteger, Converts, 12},
      {"text with a fraction", u"12.5", varInteger, Converts, 12},
      {"8-bit text", Variant::FromAnsiString("-7"), varSmallint, Converts, -7},
      {"Int64 in range", int64_t(255), varByte, Converts, 255},
      {"Double to Int64", 1e18, varInt64, Converts, int64_t(1000000000000000000)},
      {"Double to UInt64 above Int64", 0x1p63, varUInt64, Converts, uint64_t(1) << 63},
      {"Int64 above Integer", int64_t(1) << 31, varInteger, Overflow, {}},
      {"negative to Byte", -1, varByte, Overflow, {}},
      {"300 to Byte", 300, varByte, Overflow, {}},
      {"70000 to Word", 70000, varWord, Overflow, {}},
      {"UInt64 above Int64", std::numeric_limits<uint64_t>::max(), varInt64, Overflow, {}},
      {"negative to UInt64", -1, varUInt64, Overflow, {}},
      {"1e10 to Integer", 1e10, varInteger, Overflow, {}},
      {"1e30 to Int64", 1e30, varInt64, Overflow, {}},
      {"NaN", nan, varInteger, Overflow, {}},
      {"text beyond Integer", u"3000000000", varInteger, Overflow, {}},
      {"not a number", u"abc", varInteger, CastError, {}},
      {"empty text", u"", varInteger, CastError, {}},
      {"Null", Null(), varInt64, CastError, {}},
      {"array", VarArrayOf({1}), varInteger, CastError, {}},
      {"interface", Variant::FromInterface(nullptr), varInteger, CastError, {}},
  });
  EXPECT_EQ(Variant(int64_t(-5)).AsInteger(), -5);
  EXPECT_EQ(Variant(u"9000000000").AsInt64(), int64_t(9000000000));
  // The largest UInt64 does not fit Int64, so this reading must not go by way of AsInt64.
  EXPECT_EQ(Variant(std::numeric_limits<uint64_t>::max()).AsUInt64(),
            std::numeric_limits<uint64_t>::max());
}

TEST(VariantTest, ConversionsToFloatsCurrencyAndBoolean) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Boolean asks whether the number is zero without rounding it first, so 0.5 is true. Text may be
  // a truth word or a number: "0" is false, while "yes" is neither and raises.
  CheckConversions({
      {"Integer to Double", 7, varDouble, Converts, 7.0},
      {"Currency to Double", Currency::FromRaw(12345), varDouble, Converts, 1.2345},
      {"text to Double", u"1.5", varDouble, Converts, 1.5},
      {"LongWord to Single", 3u, varSingle, Converts, 3.0f},
      {"1e300 to Single", 1e300, varSingle, Overflow, {}},
      {"Double to Currency", 0.1, varCurrency, Converts, Currency::FromRaw(1000)},
      {"Double to Currency, half to even", 0.00005, varCurrency, Converts, Currency::FromRaw(0)},
      {"Double to Currency, as written", 0.00015, varCurrency, Converts, Currency::FromRaw(2)},
      {"Integer to Currency", 5, varCurrency, Converts, Currency::FromRaw(50000)},
      {"text to Currency", u"2.25", varCurrency, Converts, Currency::FromRaw(22500)},
      {"1e300 to Currency", 1e300, varCurrency, Overflow, {}},
      {"NaN to Currency", nan, varCurrency, Overflow, {}},
      {"Int64 beyond Currency", std::numeric_limits<int64_t>::max(), varCurrency, Overflow, {}},
      {"0 to Boolean", 0, varBoolean, Converts, false},
      {"0.5 to Boolean", 0.5, varBoolean, Converts, true},
      {"text True", u"True", varBoolean, Converts, true},
      {"text false, any case", u"false", varBoolean, Converts, false},
      {"text 0", u"0", varBoolean, Converts, false},
      {"text yes", u"yes", varBoolean, CastError, {}},
      {"not a number", u"1,5x", varDouble, CastError, {}},
      {"Null to Double", Null(), varDouble, CastError, {}},
      {"Null to Boolean", Null(), varBoolean, CastError, {}},
  });
  EXPECT_EQ(Variant(u"3.25").AsCurrency(), Currency::FromRaw(32500));
}

TEST(VariantTest, ConversionsToDateAndText) {
  // A date-time is a day count plus the fraction of a day: 13:45 is 825 of 1440 minutes, about
  // 0.573, so adding the two parts gives one moment.
  const TDateTime leapDay = EncodeDate(2024, 2, 29) + EncodeTime(13, 45, 0, 0);
  // 30 February is a CastError and does not roll over into March. 0.1f widened to Double would
  // read about 0.10000000149, so Single needs text made from its own precision. Currency text
  // drops trailing zeros, 30000 giving "3", and keeps the minus sign when the whole part is 0.
  // 8-bit text is read as UTF-8: the bytes C3 A9 are one character.
  CheckConversions({
      {"date text", u"2024-02-29 13:45:00", varDate, Converts, Variant::FromDateTime(leapDay)},
      {"Double to Date", 45000.5, varDate, Converts, Variant::FromDateTime(45000.5)},
      {"not a date", u"2024-02-30", varDate, CastError, {}},
      {"Null to Date", Null(), varDate, CastError, {}},
      {"Integer to text", -42, varUString, Converts, u"-42"},
      {"Int64 to text", int64_t(-9000000000), varUString, Converts, u"-9000000000"},
      {"UInt64 to text", std::numeric_limits<uint64_t>::max(), varUString, Converts,
       u"18446744073709551615"},
      {"Double to text", 0.1, varUString, Converts, u"0.1"},
      {"Single to text keeps its own digits", 0.1f, varUString, Converts, u"0.1"},
      {"Currency to text", Currency::FromRaw(123400), varUString, Converts, u"12.34"},
      {"small negative Currency", Currency::FromRaw(-1), varUString, Converts, u"-0.0001"},
      {"whole Currency", Currency::FromRaw(30000), varUString, Converts, u"3"},
      {"Date to text", Variant::FromDateTime(leapDay), varUString, Converts,
       u"2024-02-29 13:45:00"},
      {"8-bit text to String", Variant::FromAnsiString("\xC3\xA9"), varUString, Converts, u"é"},
      {"String to OleStr", u"a", varOleStr, Converts, Variant::FromOleStr(u"a")},
      {"Null to text", Null(), varUString, CastError, {}},
      {"array to text", Variant::FromBytes({1}), varUString, CastError, {}},
      {"interface to text", Variant::FromInterface(nullptr), varUString, CastError, {}},
  });
  EXPECT_EQ(Variant(u"é").AsAnsiString(), "\xC3\xA9");
  EXPECT_EQ(Variant(u"2024-02-29 13:45:00").AsDateTime(), leapDay);
}

// FormatSettings() hands out the shared settings themselves, so the changes reach later
// conversions too. The checks are EXPECT because a failed ASSERT would return before the last line
// restores the settings, and other tests count on a decimal point.
TEST(VariantTest, ConversionsFollowTheFormatSettings) {
  TFormatSettings saved = FormatSettings();
  FormatSettings().DecimalSeparator = u',';
  FormatSettings().TrueBoolStr = u"Yes";
  EXPECT_EQ(Variant(1.5).AsString(), u"1,5");
  EXPECT_EQ(Variant(Currency::FromRaw(15000)).AsString(), u"1,5");
  EXPECT_EQ(Variant(u"2,5").AsDouble(), 2.5);
  EXPECT_EQ(Variant(true).AsString(), u"Yes");
  FormatSettings() = saved;
}

TEST(VariantTest, ConversionErrorNamesBothTypes) {
  // EXPECT_THROW could check the type of the error but not its text, hence the try block; FAIL
  // reports the case where nothing is raised.
  try {
    Null().AsInteger();
    FAIL() << "no error";
  } catch (const EVariantTypeCastError& e) {
    EXPECT_EQ(e.Message(), u"Could not convert variant of type (Null) into type (Integer)");
  }
  try {
    Variant(300).AsBytes();
    FAIL() << "no error";
  } catch (const EVariantTypeCastError& e) {
    EXPECT_EQ(e.Message(), u"Could not convert variant of type (Integer) into type (Array Byte)");
  }
}

// vrNotEqual means that the two values differ without an order, as with NaN, Null beside 0,
// differing arrays, or "abc" beside an Integer.
TEST(VariantTest, CompareValues) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const TDateTime day = EncodeDate(2024, 2, 29);
  struct Row {
    const char* what;
    Variant a, b;
    TVariantRelationship expected;
  };
  // Numbers compare by value: the largest UInt64 and -1 have the same 64 bits, yet the first is
  // greater. Text beside a number is read as a number, so "10" is above 9, though as text it would
  // sort before "9". Booleans compare by truth, so true equals both 1 and -1, and equality is not
  // transitive. Empty stands for the zero of the other side's scalar type. Array elements also
  // compare by value, so 1 matches 1.0.
  const Row rows[] = {
      {"Integer and Double", 1, 1.0, vrEqual},
      {"Byte and Int64", uint8_t(255), int64_t(255), vrEqual},
      {"UInt64 above every Int64", std::numeric_limits<uint64_t>::max(), int64_t(-1),
       vrGreaterThan},
      {"Int64 order", int64_t(1) << 40, 3, vrGreaterThan},
      {"Currency and Double", Currency::FromRaw(1000), 0.1, vrEqual},
      {"Currency and Integer", Currency::FromRaw(20000), 2, vrEqual},
      {"Currency fraction and Integer", Currency::FromRaw(25000), 2, vrGreaterThan},
      {"Single and Double", 0.5f, 0.5, vrEqual},
      {"NaN", nan, nan, vrNotEqual},
      {"digits and Integer", u"12", 12, vrEqual},
      {"decimal text and Integer", u"12.0", 12, vrEqual},
      {"text compared as a number", u"10", 9, vrGreaterThan},
      {"text that is no number", u"abc", 12, vrNotEqual},
      {"date text and Date", u"2024-02-29", Variant::FromDateTime(day), vrEqual},
      {"texts", u"a", u"b", vrLessThan},
      {"texts are case-sensitive", u"A", u"a", vrLessThan},
      {"8-bit text and String", Variant::FromAnsiString("abc"), u"abc", vrEqual},
      {"OleStr and String", Variant::FromOleStr(u"abc"), u"abc", vrEqual},
      {"true and 1", true, 1, vrEqual},
      {"true and -1", true, -1, vrEqual},
      {"false and 0", false, 0, vrEqual},
      {"false before true", false, true, vrLessThan},
      {"true and its text", true, u"True", vrEqual},
      {"true and other text", true, u"x", vrNotEqual},
      {"Null and Null", Null(), Null(), vrEqual},
      {"Null and Empty", Null(), Unassigned(), vrNotEqual},
      {"Null and 0", Null(), 0, vrNotEqual},
      {"Null and empty text", Null(), u"", vrNotEqual},
      {"Empty and Empty", Unassigned(), Unassigned(), vrEqual},
      {"Empty and 0", Unassigned(), 0, vrEqual},
      {"Empty and empty text", Unassigned(), u"", vrEqual},
      {"Empty and false", Unassigned(), false, vrEqual},
      {"Empty and 1", Unassigned(), 1, vrLessThan},
      {"Empty and an array", Unassigned(), VarArrayOf({}), vrNotEqual},
      {"equal arrays", VarArrayOf({1, u"a"}), VarArrayOf({1.0, u"a"}), vrEqual},
      {"arrays that differ", VarArrayOf({1, u"a"}), VarArrayOf({1, u"b"}), vrNotEqual},
      {"equal byte arrays", Variant::FromBytes({1, 2}), Variant::FromBytes({1, 2}), vrEqual},
      {"byte arrays that differ", Variant::FromBytes({1, 2}), Variant::FromBytes({1, 3}),
       vrNotEqual},
      {"byte arrays of other lengths", Variant::FromBytes({1}), Variant::FromBytes({1, 0}),
       vrNotEqual},
      {"array and scalar", VarArrayOf({1}), 1, vrNotEqual},
  };
  // Swapping the operands turns less into greater and back; vrEqual and vrNotEqual stay. Each row
  // thus checks both orders without being listed twice.
  auto mirrored = [](TVariantRelationship r) {
    return r == vrLessThan ? vrGreaterThan : r == vrGreaterThan ? vrLessThan : r;
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(VarCompareValue(row.a, row.b), row.expected);
    EXPECT_EQ(VarCompareValue(row.b, row.a), mirrored(row.expected));
    // operator== must hold for vrEqual and for nothing else, so NaN is unequal to itself here too.
    EXPECT_EQ(row.a == row.b, row.expected == vrEqual);
  }
}

// The expected bytes are little-endian: Word 0x1234 gives 34 12, and Currency 1, raw 10000 or
// 0x2710, gives 10 27 and six zeros. The length counts as well, so ShortInt must give one byte.
TEST(VariantTest, RawBytesOfScalars) {
  struct Row {
    const char* what;
    Variant value;
    TBytes bytes;
  };
  // Text gives its code units without a terminator, two bytes each for String and OleStr, one for
  // 8-bit text. An array and an interface give no bytes, just like Empty and Null, so an empty
  // result does not prove an empty Variant.
  const Row rows[] = {
      {"Smallint", int16_t(-2), {0xFE, 0xFF}},
      {"Word", uint16_t(0x1234), {0x34, 0x12}},
      {"Integer", 0x01020304, {0x04, 0x03, 0x02, 0x01}},
      {"LongWord", 0x80000001u, {0x01, 0x00, 0x00, 0x80}},
      {"Single", 1.0f, {0x00, 0x00, 0x80, 0x3F}},
      {"Double", 1.0, {0, 0, 0, 0, 0, 0, 0xF0, 0x3F}},
      {"Date", Variant::FromDateTime(2.0), {0, 0, 0, 0, 0, 0, 0x00, 0x40}},
      {"Currency", Currency::FromRaw(10000), {0x10, 0x27, 0, 0, 0, 0, 0, 0}},
      {"Int64", int64_t(-1), {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
      {"UInt64", uint64_t(0x0102030405060708), {8, 7, 6, 5, 4, 3, 2, 1}},
      {"ShortInt", int8_t(-1), {0xFF}},
      {"Byte", uint8_t(7), {7}},
      {"String", u"AB", {0x41, 0x00, 0x42, 0x00}},
      {"String beyond Latin", u"\u20AC", {0xAC, 0x20}},
      {"OleStr", Variant::FromOleStr(u"\u00E9"), {0xE9, 0x00}},
      {"8-bit text", Variant::FromAnsiString("AB"), {0x41, 0x42}},
      {"Empty", Unassigned(), {}},
      {"Null", Null(), {}},
      {"array", Variant::FromBytes({1, 2}), {}},
      {"interface", Variant::FromInterface(nullptr), {}},
  };
  for (const Row& row : rows)
    EXPECT_EQ(row.value.RawBytes(), row.bytes) << row.what;
}

} // namespace
