#pragma once
// Date-time values (days since 1899-12-30) and time stamps.
#include "platform/rtl/Format.h"

namespace vcl {

constexpr Integer DateDelta = 693594;     // days from 0001-01-01 (day 1) to 1899-12-30
constexpr Integer MSecsPerDay = 86400000;

// A day number (0001-01-01 is day 1) and the milliseconds of that day.
struct TTimeStamp {
  Integer Time;
  Integer Date;
};

TTimeStamp DateTimeToTimeStamp(TDateTime value);
// EConvertError when the stamp is out of range (negative time, day 0 or below).
TDateTime TimeStampToDateTime(const TTimeStamp& stamp);
double TimeStampToMSecs(const TTimeStamp& stamp);
TTimeStamp MSecsToTimeStamp(double msecs);

// Encoding raises EConvertError for an impossible date or time.
TDateTime EncodeDate(Word year, Word month, Word day);
TDateTime EncodeTime(Word hour, Word min, Word sec, Word msec);
bool TryEncodeDate(Word year, Word month, Word day, TDateTime& value);
bool TryEncodeTime(Word hour, Word min, Word sec, Word msec, TDateTime& value);
void DecodeDate(TDateTime value, Word& year, Word& month, Word& day);
void DecodeTime(TDateTime value, Word& hour, Word& min, Word& sec, Word& msec);
bool IsLeapYear(Word year);
TDateTime DateOf(TDateTime value);
TDateTime TimeOf(TDateTime value);
TDateTime Now();

// Text with the settings' formats: the date alone at midnight, the time alone on day 0.
String DateTimeToStr(TDateTime value);
String DateTimeToStr(TDateTime value, const TFormatSettings& settings);
String DateToStr(TDateTime value);
String TimeToStr(TDateTime value);
// Reads a date, a time, or a date and a time in the settings' order; EConvertError on failure.
TDateTime StrToDateTime(const String& s);
TDateTime StrToDate(const String& s);
TDateTime StrToTime(const String& s);
bool TryStrToDateTime(const String& s, TDateTime& value);
bool TryStrToDateTime(const String& s, TDateTime& value, const TFormatSettings& settings);
// Format codes yyyy yy mm m dd d hh h nn n ss s zzz z, am/pm (12-hour clock), "/" and ":"
// (the settings' separators), "quoted" or 'quoted' text; any other character stands for itself.
String FormatDateTime(const String& format, TDateTime value);
String FormatDateTime(const String& format, TDateTime value, const TFormatSettings& settings);

} // namespace vcl
