/*
 * Runs Format over tables of format text, arguments and expected output, then over a table whose
 * calls must raise EConvertError, and last checks LoadResString against replaced texts. Separators
 * and currency layout come from the TFormatSettings passed as third argument, so the tests that
 * depend on them build their own; the error table uses the two-argument call. A text given to
 * SetResourceStringText stays in force between calls, so the resource test has to clear it again.
 */
#include "platform/rtl/Convert.h"
#include "platform/rtl/Exceptions.h"

#include <gtest/gtest.h>

#include <limits>

using namespace vcl;

namespace {

TEST(Format, Specifiers) {
  TFormatSettings settings;
  // Only the currency fields are set here; the comma and the dot in the expected numbers come from
  // the defaults of TFormatSettings.
  settings.CurrencyString = u"EUR";
  // With 3 the symbol follows the amount after a blank, and 8 does the same behind a leading
  // minus: -2.0 gives "-2.00 EUR".
  settings.CurrencyFormat = 3;
  settings.NegCurrFormat = 8;
  struct Case {
    String format;
    TVarRecs args;
    String expected;
  };
  // A "*" takes its number from the argument before the value; a negative width aligns left, so -3
  // with 7 gives "7  ", and a negative precision counts as none. An explicit index also moves the
  // position for what follows: after "%0:s" a plain "%s" takes argument 1, hence "b a b". Fixed
  // layouts round halves away from zero (2.5 to 3, 0.125 to 0.13), unlike Round. In "%.3e" the
  // precision counts all digits of the mantissa, giving -1.23E-004.
  const Case cases[] = {
      {u"p%d", {7}, u"p7"},
      {u"%d|%d", {-42, INT64_C(-9223372036854775807) - 1}, u"-42|-9223372036854775808"},
      {u"%.4d|%.4d|%.1d", {42, -42, 123}, u"0042|-0042|123"},
      {u"[%5d][%-5d][%5s][%-5s]", {42, 42, u"ab", u"ab"}, u"[   42][42   ][   ab][ab   ]"},
      {u"[%*d][%-*d][%*d]", {4, 7, 3, 7, -3, 7}, u"[   7][7  ][7  ]"},
      {u"[%.*s][%.2s][%.0s][%.9s]", {1, u"xyz", u"xyz", u"xyz", u"xyz"}, u"[x][xy][][xyz]"},
      {u"[%.*d][%.*s]", {std::numeric_limits<Integer>::min(), 5, -1, u"ab"}, u"[5][ab]"},
      {u"%1:s %0:s %s", {u"a", u"b", u"c"}, u"b a b"},
      {u"%u|%u|%u", {7u, -1, UINT64_C(18446744073709551615)}, u"7|4294967295|18446744073709551615"},
      {u"%x|%X|%.4x|%x", {255, 3054, 10, -1}, u"FF|BEE|000A|FFFFFFFF"},
      {u"%s %S", {true, u"x"}, u"True x"},
      {u"%s%s", {u'c', String(u"\u00E4")}, u"c\u00E4"},
      {u"100%%", {}, u"100%"},
      {u"%p", {reinterpret_cast<const void*>(uintptr_t(0xABC))}, u"0000000000000ABC"},
      {u"%f|%.0f|%.3f|%.2f|%.2f",
       {1.0, 2.5, -0.0005, 0.125, -1234.5},
       u"1.00|3|-0.001|0.13|-1234.50"},
      // Beyond 17 integer digits the fixed layouts turn scientific.
      {u"%.2f|%f|%f", {-0.001, 1e16, 1e20}, u"0.00|10000000000000000.00|1.0000000000000000E+20"},
      {u"%n|%.0n|%.1n", {1234567.891, -1234.5, 999.96}, u"1,234,567.89|-1,235|1,000.0"},
      {u"%e|%.3e|%.1e", {1234.5, -0.000123456, 5.0}, u"1.23450000000000E+003|-1.23E-004|5E+000"},
      {u"%g|%g|%g|%.3g|%g", {0.1, 1e20, 1.5e-10, 1234.5678, 0.0}, u"0.1|1E020|1.5E-010|1.23E003|0"},
      {u"%m|%m|%.0m", {1234.5, -2.0, 0.5}, u"1,234.50 EUR|-2.00 EUR|1 EUR"},
      {u"%f|%e",
       {std::numeric_limits<double>::quiet_NaN(), -std::numeric_limits<double>::infinity()},
       u"NAN|-INF"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Format(c.format, c.args, settings), c.expected) << StringToUtf8(c.format);
}

TEST(Format, UsesDecimalAndThousandSeparatorsOfSettings) {
  TFormatSettings settings;
  settings.DecimalSeparator = u',';
  settings.ThousandSeparator = u'.';
  // %n uses both separators, whereas %f and %g use the decimal one alone.
  EXPECT_EQ(Format(u"%n %f %g", {12345.678, 0.5, 2.25}, settings), u"12.345,68 0,50 2,25");
}

TEST(Format, CurrencyLayouts) {
  TFormatSettings settings;
  settings.CurrencyString = u"$";
  // The position in the list is the CurrencyFormat value under test, so the order of the texts
  // matters.
  const String positive[] = {u"$1.50", u"1.50$", u"$ 1.50", u"1.50 $"};
  for (Byte f = 0; f < 4; ++f) {
    settings.CurrencyFormat = f;
    EXPECT_EQ(Format(u"%m", {1.5}, settings), positive[f]);
  }
  // Indexed by NegCurrFormat: 0, 4, 14 and 15 wrap the amount in parentheses in place of a minus,
  // the others place the minus around the number or the symbol.
  const String negative[] = {u"($1.50)", u"-$1.50",  u"$-1.50",   u"$1.50-",
                             u"(1.50$)", u"-1.50$",  u"1.50-$",   u"1.50$-",
                             u"-1.50 $", u"-$ 1.50", u"1.50 $-",  u"$ 1.50-",
                             u"$ -1.50", u"1.50- $", u"($ 1.50)", u"(1.50 $)"};
  for (Byte f = 0; f < 16; ++f) {
    settings.NegCurrFormat = f;
    EXPECT_EQ(Format(u"%m", {-1.5}, settings), negative[f]) << int(f);
  }
}

TEST(Format, BadFormatsAndArgumentsRaiseConvertError) {
  struct Case {
    String format;
    TVarRecs args;
    String message;
  };
  // The message quotes just the failing specifier, not the whole format: "abc %" reports '%'. An
  // argument of the wrong type and a malformed specifier share one message, while a missing
  // argument has its own, also when it is the "*" that finds none.
  const Case cases[] = {
      {u"%d", {u"x"}, u"Format '%d' invalid or incompatible with argument"},
      {u"%d", {1.5}, u"Format '%d' invalid or incompatible with argument"},
      {u"%5.2f", {1}, u"Format '%5.2f' invalid or incompatible with argument"},
      {u"%s", {3}, u"Format '%s' invalid or incompatible with argument"},
      {u"%p", {3}, u"Format '%p' invalid or incompatible with argument"},
      {u"%x", {2.0}, u"Format '%x' invalid or incompatible with argument"},
      {u"%*d", {u"w", 3}, u"Format '%*d' invalid or incompatible with argument"},
      {u"%q", {1}, u"Format '%q' invalid or incompatible with argument"},
      {u"abc %", {}, u"Format '%' invalid or incompatible with argument"},
      {u"%5", {1}, u"Format '%5' invalid or incompatible with argument"},
      {u"%99999999999d", {1}, u"Format '%99999999999d' invalid or incompatible with argument"},
      // Widths and precisions must fit an Integer; -2^31 as a width has no such size.
      {u"%2147483648d", {1}, u"Format '%2147483648d' invalid or incompatible with argument"},
      {u"%.2147483648s", {u"x"}, u"Format '%.2147483648s' invalid or incompatible with argument"},
      {u"%.*s",
       {INT64_C(2147483648), u"x"},
       u"Format '%.*s' invalid or incompatible with argument"},
      {u"%*d",
       {std::numeric_limits<Integer>::min(), 5},
       u"Format '%*d' invalid or incompatible with argument"},
      {u"%-*d",
       {std::numeric_limits<Integer>::min(), 5},
       u"Format '%-*d' invalid or incompatible with argument"},
      {u"%d %d", {1}, u"No argument for format '%d'"},
      {u"%3:d", {1}, u"No argument for format '%3:d'"},
      {u"%*d", {}, u"No argument for format '%*d'"},
  };
  for (const Case& c : cases) {
    try {
      Format(c.format, c.args);
      // Reached only if Format returned normally; without it a format wrongly accepted would pass
      // unnoticed.
      ADD_FAILURE() << "no error for " << StringToUtf8(c.format);
    } catch (const EConvertError& e) {
      EXPECT_EQ(e.Message(), c.message) << StringToUtf8(c.format);
    }
  }
}

TEST(ResourceStrings, ReplacedTextWinsUntilCleared) {
  const TResStringRec rec{65000, "STestText", u"Original %s"};
  EXPECT_EQ(LoadResString(rec), u"Original %s");
  // The replacement is found by the number 65000, so the record 65001 below keeps its own text.
  SetResourceStringText(65000, u"Replaced %s");
  EXPECT_EQ(LoadResString(rec), u"Replaced %s");
  EXPECT_EQ(LoadResString({65001, "SOther", u"Other"}), u"Other");
  // An empty text removes the replacement instead of becoming the new text, and leaves nothing
  // behind for tests that run later in the same process.
  SetResourceStringText(65000, u"");
  EXPECT_EQ(LoadResString(rec), u"Original %s");
  EXPECT_EQ(LoadResString({65002, "SNull", nullptr}), u"");
}

} // namespace
