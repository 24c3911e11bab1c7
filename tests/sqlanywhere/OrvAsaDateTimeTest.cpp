// The client library's date-time record and TDateTime.
#include "sqlanywhere/OrvAsa.h"

#include "platform/rtl/DateTime.h"

#include <gtest/gtest.h>

#include <cstring>

namespace orv {
namespace {

Tsqldatetime Record(uint16_t year, uint8_t month, uint8_t day, uint8_t hour = 0, uint8_t minute = 0,
                    uint8_t second = 0, int32_t microsecond = 0) {
  Tsqldatetime r{};
  r.year = year;
  r.month = month;
  r.day = day;
  r.hour = hour;
  r.minute = minute;
  r.second = second;
  r.microsecond = microsecond;
  return r;
}

TEST(OrvAsaDateTimeTest, GetAsaTimeStampDropsInvalidParts) {
  const double noon = 0.5;
  const double march1 = vcl::EncodeDate(2000, 3, 1);
  struct Case {
    Tsqldatetime record;
    double expected;
    const char* what;
  } cases[] = {
      {Record(0, 0, 0, 12), noon, "year 0: bare time"},
      {Record(2001, 1, 29, 12), noon, "29 February of 2001: date 0, time kept"},
      {Record(2000, 1, 29), vcl::EncodeDate(2000, 2, 29), "29 February of a leap year"},
      {Record(2000, 12, 1, 12), noon, "month 12"},
      {Record(2000, 2, 0, 12), noon, "day 0"},
      {Record(10000, 0, 1, 12), noon, "year 10000"},
      {Record(2000, 2, 1, 24), march1, "hour 24: time 0"},
      {Record(2000, 2, 1, 0, 0, 0, 999999), march1 + vcl::EncodeTime(0, 0, 0, 999),
       "999999 microseconds are 999 ms"},
      {Record(2000, 2, 1, 12, 0, 0, 1000000), march1, "a million microseconds: time 0"},
      {Record(2000, 2, 1, 12, 0, 0, -1500), march1, "negative microseconds: time 0"},
      {Record(1899, 11, 29, 6), -1.25, "before 1899-12-30 the time counts away from zero"},
  };
  for (const auto& c : cases)
    EXPECT_DOUBLE_EQ(GetAsaTimeStamp(c.record), c.expected) << c.what;
}

TEST(OrvAsaDateTimeTest, PutAsaTimeStampFillsEveryField) {
  Tsqldatetime r;
  std::memset(&r, 0x5a, sizeof r);
  PutAsaTimeStamp(false, 0.75, r);
  EXPECT_EQ(r.hour, 18);
  EXPECT_TRUE(r.year == 0 && r.month == 0 && r.day == 0 && r.day_of_week == 0 &&
              r.day_of_year == 0 && r.minute == 0 && r.microsecond == 0);

  PutAsaTimeStamp(true, 0.75, r);
  EXPECT_EQ(r.year, 1899);
  EXPECT_EQ(r.month, 11);
  EXPECT_EQ(r.day, 30);
  EXPECT_EQ(r.day_of_week, 6);
  EXPECT_EQ(r.day_of_year, 363);

  PutAsaTimeStamp(false, vcl::EncodeDate(2000, 3, 1), r);
  EXPECT_EQ(r.month, 2) << "a time value off day 0 keeps its date";
  EXPECT_EQ(r.day_of_year, 60);
  EXPECT_EQ(r.day_of_week, 3);
  EXPECT_EQ(r.hour, 0);

  PutAsaTimeStamp(true, vcl::EncodeDate(2023, 12, 31), r);
  EXPECT_EQ(r.day_of_year, 364);
  EXPECT_EQ(r.day_of_week, 0) << "a Sunday";
}

TEST(OrvAsaDateTimeTest, MillisecondsSurviveARoundTrip) {
  for (double value : {vcl::EncodeDate(1999, 12, 31) + vcl::EncodeTime(23, 59, 59, 999),
                       vcl::EncodeDate(1066, 10, 14) + vcl::EncodeTime(9, 30, 0, 1),
                       vcl::EncodeDate(1850, 6, 1) - vcl::EncodeTime(7, 15, 30, 250)}) {
    Tsqldatetime r;
    PutAsaTimeStamp(true, value, r);
    EXPECT_EQ(r.microsecond % 1000, 0);
    EXPECT_NEAR(GetAsaTimeStamp(r), value, 1e-9) << value;
  }
  Tsqldatetime r = Record(2000, 0, 1, 10, 0, 0, 123456);
  Tsqldatetime back;
  PutAsaTimeStamp(true, GetAsaTimeStamp(r), back);
  const int32_t microsecond = back.microsecond; // a packed field cannot bind to a reference
  EXPECT_EQ(microsecond, 123000) << "microseconds below a millisecond are lost";
}

} // namespace
} // namespace orv
