/*
 * Checks date and time values, their time stamp form and their text. A value is a double that
 * counts days from 1899-12-30 and holds the time as a fraction of a day; a time stamp holds a day
 * number and the milliseconds since midnight. The tests go from encoding and decoding through
 * stamps to writing and reading text, where the settings decide order and separators. Sums of date
 * and time are often compared with a small tolerance, as fractions of a day are rarely exact in
 * binary.
 */
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Exceptions.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vcl;

namespace {

TEST(DateTime, EncodeAndDecodeAcrossTheCalendar) {
  struct Case {
    Word year, month, day;
    double value;
  };
  // Day 0 is 1899-12-30, so 1900-01-01 is 2. January and the 28 days of February 1900 then put
  // March 1 at 2 + 31 + 28 = 61.
  const Case cases[] = {
      {1899, 12, 30, 0},  {1899, 12, 29, -1},      {1900, 1, 1, 2},
      {1900, 3, 1, 61},   {2000, 2, 29, 36585},    {2024, 12, 31, 45657},
      {1, 1, 1, -693593}, {9999, 12, 31, 2958465}, {1600, 3, 1, -109511},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EncodeDate(c.year, c.month, c.day), c.value) << c.year << "-" << c.month;
    Word y, m, d;
    // The time is added away from zero, because a negative value keeps its day in the whole part:
    // -1 becomes -1.75, which is still 1899-12-29.
    DecodeDate(c.value < 0 ? c.value - 0.75 : c.value + 0.75, y, m, d);
    EXPECT_EQ(y, c.year);
    EXPECT_EQ(m, c.month);
    EXPECT_EQ(d, c.day);
  }
  // Every day of a leap-year span decodes back to itself.
  for (double v = EncodeDate(1999, 12, 1); v < EncodeDate(2001, 3, 1); ++v) {
    Word y, m, d;
    DecodeDate(v, y, m, d);
    ASSERT_EQ(EncodeDate(y, m, d), v);
  }
  // Of the years that end a century only those divisible by 400 are leap years.
  EXPECT_TRUE(IsLeapYear(2000));
  EXPECT_FALSE(IsLeapYear(1900));
  EXPECT_TRUE(IsLeapYear(2024));
}

TEST(DateTime, ImpossibleDatesAndTimesAreRejected) {
  // Must still be 7 after the failed dates, since a failed try leaves its result alone.
  TDateTime v = 7;
  for (auto [y, m, d] : {std::tuple{2023, 2, 29},
                         {2024, 13, 1},
                         {2024, 0, 1},
                         {0, 1, 1},
                         {10000, 1, 1},
                         {2024, 4, 31},
                         {2024, 1, 0}})
    EXPECT_FALSE(TryEncodeDate(Word(y), Word(m), Word(d), v)) << y << "-" << m << "-" << d;
  EXPECT_EQ(v, 7);
  // Each part is one past its largest value, with the others at zero.
  EXPECT_FALSE(TryEncodeTime(24, 0, 0, 0, v));
  EXPECT_FALSE(TryEncodeTime(0, 60, 0, 0, v));
  EXPECT_FALSE(TryEncodeTime(0, 0, 60, 0, v));
  EXPECT_FALSE(TryEncodeTime(0, 0, 0, 1000, v));
  EXPECT_THROW(EncodeDate(2023, 2, 29), EConvertError);
  EXPECT_THROW(EncodeTime(25, 0, 0, 0), EConvertError);
  Word y, m, d;
  DecodeDate(-693594, y, m, d); // the day before 0001-01-01
  // Decoding a day before the calendar starts gives zeros instead of raising an error.
  EXPECT_EQ(y + m + d, 0);
}

TEST(DateTime, TimesAndParts) {
  EXPECT_EQ(EncodeTime(12, 0, 0, 0), 0.5);
  EXPECT_EQ(EncodeTime(6, 0, 0, 0), 0.25);
  Word h, n, s, z;
  DecodeTime(EncodeDate(2024, 5, 6) + EncodeTime(13, 45, 30, 250), h, n, s, z);
  EXPECT_EQ(h, 13);
  EXPECT_EQ(n, 45);
  EXPECT_EQ(s, 30);
  EXPECT_EQ(z, 250);
  // Negative values hold the time as a positive fraction: -1.25 is 1899-12-29 06:00.
  DecodeTime(-1.25, h, n, s, z);
  EXPECT_EQ(h, 6);
  Word y, m, d;
  DecodeDate(-1.25, y, m, d);
  EXPECT_EQ(d, 29);
  EXPECT_EQ(DateOf(45657.75), 45657);
  EXPECT_EQ(TimeOf(45657.75), 0.75);
  // 23:59:59.9996 rounds to the next midnight, in date and time alike.
  DecodeTime(1.0 - 0.0004 / 86400, h, n, s, z);
  DecodeDate(1.0 - 0.0004 / 86400, y, m, d);
  // The value is 0.4 ms before the midnight that starts 1899-12-31. Rounding only the time would
  // give 00:00 on the 30th, a whole day too early.
  EXPECT_EQ(h + n + s + z, 0);
  EXPECT_EQ(d, 31);
  TDateTime now = Now();
  // The clock cannot be predicted, so wide bounds only catch a wrong origin or unit.
  EXPECT_GT(now, EncodeDate(2020, 1, 1));
  EXPECT_LT(now, EncodeDate(2200, 1, 1));
}

TEST(TimeStamp, ConversionsBothWays) {
  struct Case {
    TDateTime value;
    Integer date, time;
  };
  // Stamps count 0001-01-01 as day 1, so day 0 of a value is 693594. For -1.25 the whole part
  // gives 693593 and the fraction gives 0.25 * 86400000 = 21600000.
  const Case cases[] = {
      {0, 693594, 0},
      {0.5, 693594, 43200000},
      {-1.25, 693593, 21600000},
      {-0.5, 693594, 43200000}, // days before the origin are counted by truncation
      {EncodeDate(1, 1, 1), 1, 0},
      {EncodeDate(2024, 2, 29) + EncodeTime(23, 59, 59, 999), 738945, 86399999},
  };
  for (const Case& c : cases) {
    TTimeStamp stamp = DateTimeToTimeStamp(c.value);
    EXPECT_EQ(stamp.Date, c.date) << c.value;
    EXPECT_EQ(stamp.Time, c.time) << c.value;
    // -0.5 and 0.5 share one stamp, so the way back cannot tell them apart and this case is left
    // out.
    if (c.value != -0.5) {
      EXPECT_NEAR(TimeStampToDateTime(stamp), c.value, 1e-9);
    }
    TTimeStamp back = MSecsToTimeStamp(TimeStampToMSecs(stamp));
    EXPECT_EQ(back.Date, c.date);
    EXPECT_EQ(back.Time, c.time);
  }
  // The braces fill Time first and then Date: 1000 ms on day 2.
  EXPECT_EQ(TimeStampToMSecs({1000, 2}), 2.0 * 86400000 + 1000);
  // Milliseconds that round up to a whole day carry into the next one.
  TTimeStamp carried = MSecsToTimeStamp(3.0 * 86400000 - 0.4);
  EXPECT_EQ(carried.Date, 3);
  EXPECT_EQ(carried.Time, 0);
}

TEST(TimeStamp, InvalidStampsAndValuesRaise) {
  // A negative time is invalid on a valid day, and so is a day below 1 whatever the time.
  EXPECT_THROW(TimeStampToDateTime({-1, 1}), EConvertError);
  EXPECT_THROW(TimeStampToDateTime({0, 0}), EConvertError);
  EXPECT_THROW(TimeStampToDateTime({0, -5}), EConvertError);
  try {
    TimeStampToDateTime({5, 0});
    FAIL();
  } catch (const EConvertError& e) {
    // The text is the day, a point and the milliseconds, so 0.5 means day 0 with 5 ms and not half
    // a day.
    EXPECT_EQ(e.Message(), u"'0.5' is not a valid timestamp");
  }
  // Values that are not a number or are far too large must be caught before they become integers,
  // as C++ leaves such a conversion undefined.
  EXPECT_THROW(DateTimeToTimeStamp(std::nan("")), EConvertError);
  EXPECT_THROW(DateTimeToTimeStamp(1e300), EConvertError);
  EXPECT_THROW(MSecsToTimeStamp(1e300), EConvertError);
}

TEST(DateTimeText, WritesWithTheSettings) {
  const TDateTime day = EncodeDate(2024, 3, 7);
  const TDateTime time = EncodeTime(9, 5, 3, 42);
  EXPECT_EQ(DateTimeToStr(day + time), u"2024-03-07 09:05:03");
  EXPECT_EQ(DateTimeToStr(day), u"2024-03-07"); // a zero time is left out
  EXPECT_EQ(DateTimeToStr(time), u"09:05:03");  // day 0 shows the time alone
  // With both parts zero the date is written, so the text is not empty.
  EXPECT_EQ(DateTimeToStr(0), u"1899-12-30");
  EXPECT_EQ(DateToStr(day + time), u"2024-03-07");
  EXPECT_EQ(TimeToStr(day + time), u"09:05:03");

  struct Case {
    String format, expected;
  };
  // Minutes are n, and m is the month. Quoted text is copied as it stands, and am/pm turns the
  // hour to twelve-hour form and keeps the case it was written in.
  const Case cases[] = {
      {u"yyyy yy mm m dd d", u"2024 24 03 3 07 7"},
      {u"hh h nn n ss s zzz z", u"09 9 05 5 03 3 042 42"},
      {u"h:nn am/pm", u"9.05 am"},
      {u"hh AM/PM", u"09 AM"},
      {u"d/m/yyyy", u"7_3_2024"},
      {u"\"day\" d 'of' m", u"day 7 of 3"},
      {u"yyyy-mm-dd\"T\"hh:nn", u"2024-03-07T09.05"},
  };
  TFormatSettings settings;
  // Unusual separators show that the slash and the colon in a format are placeholders, while a
  // dash is copied.
  settings.DateSeparator = u'_';
  settings.TimeSeparator = u'.';
  for (const Case& c : cases)
    EXPECT_EQ(FormatDateTime(c.format, day + time, settings), c.expected) << StringToUtf8(c.format);
  // The twelve-hour clock has no hour 0: both 0:30 and 12:30 show 12, and 23 shows 11.
  EXPECT_EQ(FormatDateTime(u"h am/pm", EncodeTime(0, 30, 0, 0)), u"12 am");
  EXPECT_EQ(FormatDateTime(u"h am/pm", EncodeTime(12, 30, 0, 0)), u"12 pm");
  EXPECT_EQ(FormatDateTime(u"h am/pm", EncodeTime(23, 0, 0, 0)), u"11 pm");
  TFormatSettings german;
  german.ShortDateFormat = u"dd.mm.yyyy";
  EXPECT_EQ(DateTimeToStr(day + time, german), u"07.03.2024 09:05:03");
}

TEST(DateTimeText, ReadsDateTimeOrBoth) {
  const TDateTime day = EncodeDate(2024, 3, 7);
  struct Case {
    String text;
    TDateTime value;
  };
  // Digits after the seconds are a decimal fraction: .5 is 500 ms and .042 is 42 ms. Single digits
  // and extra spaces are accepted.
  const Case cases[] = {
      {u"2024-03-07", day},
      {u" 2024-3-7 ", day},
      {u"2024-03-07 09:05:03", day + EncodeTime(9, 5, 3, 0)},
      {u"2024-03-07  09:05", day + EncodeTime(9, 5, 0, 0)},
      {u"09:05:03.5", EncodeTime(9, 5, 3, 500)},
      {u"09:05:03.042", EncodeTime(9, 5, 3, 42)},
      {u"9:05 pm", EncodeTime(21, 5, 0, 0)},
      {u"12 AM", 0},
      {u"1899-12-29 06:00", -1.25},
  };
  for (const Case& c : cases)
    EXPECT_NEAR(StrToDateTime(c.text), c.value, 1e-10) << StringToUtf8(c.text);
  EXPECT_EQ(StrToDate(u"2024-03-07"), day);
  EXPECT_EQ(StrToTime(u"12:00"), 0.5);
  // A lone 10 is refused because an hour needs minutes or am/pm. Also refused are a foreign
  // separator, a missing space between date and time, and a fourth digit in the fraction.
  for (const char16_t* text :
       {u"", u"2024-02-30", u"2024-03", u"2024-03-07x", u"2024/03/07", u"25:00", u"10", u"13 pm",
        u"09:60", u"2024-03-0709:00", u"09:05:03.1234", u"2024-03-07 9"}) {
    TDateTime v = 3;
    EXPECT_FALSE(TryStrToDateTime(text, v)) << StringToUtf8(text);
    EXPECT_EQ(v, 3);
  }
  // The narrower readers insist on their own kind of text, though StrToDateTime takes either.
  EXPECT_THROW(StrToDate(u"09:00"), EConvertError);
  EXPECT_THROW(StrToTime(u"2024-03-07"), EConvertError);
  try {
    StrToDateTime(u"soon");
    FAIL();
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), u"'soon' is not a valid date and time");
  }
}

TEST(DateTimeText, ReadsInTheOrderOfTheSettings) {
  TFormatSettings settings;
  // The format gives the order of day, month and year, and the separator is set apart from it.
  // Both have to agree with the text.
  settings.ShortDateFormat = u"dd.mm.yyyy";
  settings.DateSeparator = u'.';
  TDateTime v;
  ASSERT_TRUE(TryStrToDateTime(u"07.03.2024 10:00", v, settings));
  EXPECT_EQ(v, EncodeDate(2024, 3, 7) + EncodeTime(10, 0, 0, 0));
  // Two-digit years land within fifty years of the current year.
  ASSERT_TRUE(TryStrToDateTime(u"07.03.24", v, settings));
  EXPECT_EQ(v, EncodeDate(2024, 3, 7));
  EXPECT_FALSE(TryStrToDateTime(u"2024-03-07", v, settings));
  // Written text reads back.
  const TDateTime value = EncodeDate(1987, 11, 30) + EncodeTime(23, 59, 58, 0);
  // The sample has whole seconds because DateTimeToStr writes no milliseconds, which would be lost
  // on the way back.
  ASSERT_TRUE(TryStrToDateTime(DateTimeToStr(value, settings), v, settings));
  EXPECT_NEAR(v, value, 1e-10);
}

} // namespace
