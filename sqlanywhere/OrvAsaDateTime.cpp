// Conversion between the client library's date-time record and TDateTime.
#include "sqlanywhere/OrvAsa.h"

#include "platform/rtl/DateTime.h"

#include <cstring>

namespace orv {

using namespace vcl;

TDateTime GetAsaTimeStamp(const Tsqldatetime& Stamp) {
  TDateTime date = 0;
  if (Stamp.month > 11 || !TryEncodeDate(Stamp.year, Word(Stamp.month + 1), Stamp.day, date))
    date = 0;
  TDateTime time = 0;
  // A negative microsecond count is as invalid as one of a million or more.
  bool validTime = Stamp.hour <= 23 && Stamp.minute <= 59 && Stamp.second <= 59 &&
                   Stamp.microsecond >= 0 && Stamp.microsecond < 1000000;
  if (validTime)
    time = EncodeTime(Stamp.hour, Stamp.minute, Stamp.second, Word(Stamp.microsecond / 1000));
  return date >= 0 ? date + time : date - time;
}

void PutAsaTimeStamp(bool WithDate, TDateTime Value, Tsqldatetime& Stamp) {
  std::memset(&Stamp, 0, sizeof Stamp);
  TTimeStamp stamp = DateTimeToTimeStamp(Value);
  Stamp.hour = uint8_t(stamp.Time / 3600000);
  Stamp.minute = uint8_t(stamp.Time / 60000 % 60);
  Stamp.second = uint8_t(stamp.Time / 1000 % 60);
  Stamp.microsecond = stamp.Time % 1000 * 1000;
  if (!WithDate && stamp.Date == DateDelta)
    return;
  Word year, month, day;
  DecodeDate(Value, year, month, day);
  if (year == 0)
    return; // outside the calendar's years 1 to 9999
  Stamp.year = year;
  Stamp.month = uint8_t(month - 1);
  Stamp.day = uint8_t(day);
  Stamp.day_of_week = uint8_t(stamp.Date % 7);
  Stamp.day_of_year = uint16_t(stamp.Date - DateTimeToTimeStamp(EncodeDate(year, 1, 1)).Date);
}

} // namespace orv
