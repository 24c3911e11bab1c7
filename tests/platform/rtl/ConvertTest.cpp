/*
 * Checks the conversions between text and integers, floating point numbers and booleans in both
 * directions. The converting functions come in three forms: one throws EConvertError, one returns
 * false and one takes a default. Tables list accepted and refused texts, and the cases at the
 * limits show where a type ends.
 */
#include "platform/rtl/Convert.h"
#include "platform/rtl/Exceptions.h"

#include <gtest/gtest.h>

#include <limits>

using namespace vcl;

namespace {

TEST(IntegerText, ReadsDecimalAndHexadecimal) {
  struct Case {
    String text;
    Int64 value;
  };
  // Hexadecimal text may fill all 32 bits and then wraps into the sign: $FFFFFFFF gives -1.
  // Decimal text may not pass 2147483647.
  const Case cases[] = {
      {u"0", 0},
      {u" 42 ", 42},
      {u"+7", 7},
      {u"-2147483648", std::numeric_limits<Integer>::min()},
      {u"2147483647", 2147483647},
      {u"$FF", 255},
      {u"0x1f", 31},
      {u"-$10", -16},
      {u"$FFFFFFFF", -1},
      {u"$80000000", std::numeric_limits<Integer>::min()},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(StrToInt(c.text), c.value) << StringToUtf8(c.text);
    // In 64 bits the same eight digits do not reach the sign, so $FFFFFFFF must give 4294967295,
    // which is Cardinal(-1). A text with its own minus, such as -$10, stays -16 in both widths.
    EXPECT_EQ(StrToInt64(c.text),
              c.text.find(u'$') != String::npos && c.value < 0 && c.text[0] != u'-'
                  ? Int64(Cardinal(c.value))
                  : c.value)
        << StringToUtf8(c.text);
  }
  EXPECT_EQ(StrToInt64(u"-9223372036854775808"), std::numeric_limits<Int64>::min());
  // Sixteen digits fill all 64 bits, so here the wrap into the sign happens again.
  EXPECT_EQ(StrToInt64(u"$FFFFFFFFFFFFFFFF"), -1);
  EXPECT_EQ(StrToInt64(u"4294967296"), INT64_C(4294967296));
}

TEST(IntegerText, RejectsMalformedAndOutOfRange) {
  // The numbers are just out of range: 2147483648 is one above the largest Integer, $100000000
  // needs 33 bits, and -$80000001 is one below the smallest.
  for (const char16_t* text : {u"", u"  ", u"-", u"$", u"0x", u"12a", u"1 2", u"1.0", u"2147483648",
                               u"-2147483649", u"$100000000", u"-$80000001", u"--1", u"$-1"}) {
    // A failed try must leave the caller's variable alone, so 99 has to survive.
    Integer value = 99;
    EXPECT_FALSE(TryStrToInt(text, value)) << StringToUtf8(text);
    EXPECT_EQ(value, 99);
    EXPECT_EQ(StrToIntDef(text, -5), -5);
  }
  EXPECT_THROW(StrToInt64(u"9223372036854775808"), EConvertError);
  try {
    StrToInt(u"abc");
    FAIL();
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), u"'abc' is not a valid integer value");
  }
}

TEST(IntegerText, Writes) {
  // The smallest value is written as a difference because 9223372036854775808 without its minus
  // does not fit the signed type.
  EXPECT_EQ(IntToStr(-9223372036854775807 - 1), u"-9223372036854775808");
  EXPECT_EQ(UIntToStr(18446744073709551615u), u"18446744073709551615");
  // The second argument is a least width: 255 is padded to 00FF, while ABCDEF keeps its six digits
  // although two were asked for.
  EXPECT_EQ(IntToHex(255, 4), u"00FF");
  EXPECT_EQ(IntToHex(0xABCDEF, 2), u"ABCDEF");
  EXPECT_EQ(IntToHex(0, 0), u"0");
}

TEST(FloatText, ShortestTextThatReadsBack) {
  struct Case {
    double value;
    String text;
  };
  // Text has at most 15 significant digits, and exponents start at 1E15 and below 0.0001. Negative
  // zero loses its sign.
  const Case cases[] = {
      {0, u"0"},
      {-0.0, u"0"},
      {1, u"1"},
      {-2.5, u"-2.5"},
      {0.1, u"0.1"},
      {0.1 + 0.2, u"0.3"}, // 0.30000000000000004 needs 17 digits
      {1.0 / 3, u"0.333333333333333"},
      {123456789012345.0, u"123456789012345"},
      {1e15, u"1E15"},
      {1e20, u"1E20"},
      {1.5e-10, u"1.5E-10"},
      {0.0001, u"0.0001"},
      {0.00001, u"1E-5"},
      {-1.25e100, u"-1.25E100"},
      {std::numeric_limits<double>::infinity(), u"INF"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FloatToStr(c.value), c.text) << c.value;
  // These values are all given with at most 15 digits, so they come back exactly. A sum such as
  // 0.1 + 0.2 would not, since it is written as 0.3.
  for (double value : {0.1, -2.5, 1e20, 1.5e-10, 123.456, 4.35, 1e-300})
    EXPECT_EQ(StrToFloat(FloatToStr(value)), value) << value;
  TFormatSettings settings;
  settings.DecimalSeparator = u',';
  EXPECT_EQ(FloatToStr(-1234.5, settings), u"-1234,5");
  EXPECT_EQ(FloatToStr(2.5e-7, settings), u"2,5E-7");
}

TEST(FloatText, ReadsWithTheDecimalSeparator) {
  struct Case {
    String text;
    double value;
  };
  // A digit is needed on only one side of the point. A number too small to hold, such as 1e-400,
  // is accepted as 0.
  const Case cases[] = {
      {u"1.5", 1.5},  {u" -2.25 ", -2.25}, {u"+3", 3},     {u".5", 0.5},   {u"5.", 5},
      {u"1e3", 1000}, {u"1.5E-2", 0.015},  {u"2e+2", 200}, {u"1e-400", 0}, {u"007", 7},
  };
  for (const Case& c : cases)
    EXPECT_EQ(StrToFloat(c.text), c.value) << StringToUtf8(c.text);
  // Too large a number is refused, unlike one that is too small. INF is refused as well, although
  // FloatToStr writes it.
  for (const char16_t* text : {u"", u".", u"-", u"e5", u"1e", u"1e+", u"1,5", u"1.2.3", u"1 000",
                               u"1e400", u"NAN", u"INF", u"0x10", u"1.5x"}) {
    double value = 7;
    EXPECT_FALSE(TryStrToFloat(text, value)) << StringToUtf8(text);
    EXPECT_EQ(value, 7);
  }
  TFormatSettings settings;
  settings.DecimalSeparator = u',';
  double value = 0;
  EXPECT_TRUE(TryStrToFloat(u"1,5", value, settings));
  EXPECT_EQ(value, 1.5);
  // The set separator replaces the point and is not accepted beside it.
  EXPECT_FALSE(TryStrToFloat(u"1.5", value, settings));
  try {
    StrToFloat(u"x");
    FAIL();
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), u"'x' is not a valid floating point value");
  }
}

TEST(BooleanText, WritesAndReads) {
  EXPECT_EQ(BoolToStr(true), u"True");
  EXPECT_EQ(BoolToStr(false), u"False");
  // A false second argument asks for the numbers -1 and 0 in place of words.
  EXPECT_EQ(BoolToStr(true, false), u"-1");
  EXPECT_EQ(BoolToStr(false, false), u"0");
  struct Case {
    String text;
    bool value;
  };
  // Words match in any case, and numeric text counts as true when it is not zero, fractions
  // included.
  for (const Case& c :
       {Case{u"True", true}, Case{u"true", true}, Case{u"FALSE", false}, Case{u"0", false},
        Case{u"-1", true}, Case{u"2.5", true}, Case{u"0.0", false}})
    EXPECT_EQ(StrToBool(c.text), c.value) << StringToUtf8(c.text);
  bool value = true;
  EXPECT_FALSE(TryStrToBool(u"yes", value));
  EXPECT_FALSE(TryStrToBool(u"", value));
  EXPECT_THROW(StrToBool(u"maybe"), EConvertError);
}

TEST(BooleanText, FollowsTheSettingsTexts) {
  // FormatSettings returns a reference to settings that outlive the test, so a copy is kept and
  // written back at the end; otherwise later conversions would write Ja and Nein.
  TFormatSettings saved = FormatSettings();
  FormatSettings().TrueBoolStr = u"Ja";
  FormatSettings().FalseBoolStr = u"Nein";
  EXPECT_EQ(BoolToStr(true), u"Ja");
  EXPECT_TRUE(StrToBool(u"ja"));
  EXPECT_FALSE(StrToBool(u"NEIN"));
  EXPECT_TRUE(StrToBool(u"True")); // the framework's own texts stay readable
  FormatSettings() = saved;
}

} // namespace
