/*
 * Converts between TDateTime, a count of days whose fraction is the time of day, and calendar
 * fields, time stamps and text. Below day 0 the size of the fraction still runs forward from
 * midnight, so -1.25 is day -1 at 06:00; Combine and DateTimeToTimeStamp both keep that rule.
 * Decoding and formatting go through DateTimeToTimeStamp, which rounds to whole milliseconds, so
 * date and time agree when rounding reaches midnight. Parsing goes the other way: the Scan
 * functions move a shared position over the trimmed text, and the TryEncode functions make the
 * last range check.
 */
#include "platform/rtl/DateTime.h"

#include "platform/rtl/Convert.h"
#include "platform/rtl/Currency.h"
#include "platform/rtl/Exceptions.h"

#include <chrono>
#include <cmath>
#include <ctime>
#include <limits>

namespace vcl {

namespace {

constexpr Integer MSecsPerHour = 3600000;
constexpr Integer MSecsPerMinute = 60000;
// Two-digit years are read into the century window of 50 years around the current year.
constexpr int TwoDigitYearWindow = 50;

// The month must be 1 to 12, since it indexes the table unchecked; TryEncodeDate tests it before
// calling.
Word DaysInMonth(Word year, Word month) {
  static constexpr Word days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeapYear(year) ? 29 : days[month - 1];
}

// Day number of a valid date; 0001-01-01 is day 1.
Integer DayNumber(Word year, Word month, Word day) {
  // Counts the days of the full years before this one, leap days included, then the full months.
  // For 1900-01-01, y is 1899: 693135 + 474 - 18 + 4 + 1 = 693596, which less DateDelta is
  // TDateTime 2.
  Integer y = year - 1;
  Integer n = y * 365 + y / 4 - y / 100 + y / 400 + day;
  for (Word m = 1; m < month; ++m)
    n += DaysInMonth(year, m);
  return n;
}

// Day 3652059, the upper limit DecodeDate tests before it calls DayNumberToDate.
const Integer MaxDayNumber = DayNumber(9999, 12, 31);

// Inverse of DayNumber for n from 1 to MaxDayNumber. It peels off blocks of 400, 100, 4 and 1
// years (146097, 36524, 1461 and 365 days) from a zero-based day count.
void DayNumberToDate(Integer n, Word& year, Word& month, Word& day) {
  Integer d = n - 1;
  Integer y400 = d / 146097;
  d %= 146097;
  // The last day of a 400-year block has d = 146096, and 146096 / 36524 is 4; the cap keeps that
  // December 31 in the fourth century of the block.
  Integer y100 = std::min(d / 36524, 3);
  d -= y100 * 36524;
  Integer y4 = d / 1461;
  d %= 1461;
  // The same cap for the last day of a leap year: 1460 / 365 is 4, but the day still belongs to
  // the fourth year.
  Integer y1 = std::min(d / 365, 3);
  d -= y1 * 365;
  year = Word(y400 * 400 + y100 * 100 + y4 * 4 + y1 + 1);
  month = 1;
  while (d >= DaysInMonth(year, month))
    d -= DaysInMonth(year, month++);
  day = Word(d + 1);
}

[[noreturn]] void InvalidValue(TDateTime value) {
  throw EConvertError(u"'" + FloatToStr(value) + u"' is not a valid date and time value");
}

bool IsDigit(char16_t c) {
  return c >= u'0' && c <= u'9';
}

// Reads a run of digits at s[pos]; false when there is none or it is too long.
bool ScanNumber(const String& s, size_t& pos, int& value, size_t& digits) {
  size_t start = pos;
  value = 0;
  // Nine digits at most keep the value within an int. When a tenth digit follows, the final test
  // sees it and the scan fails rather than splitting the number.
  while (pos < s.size() && IsDigit(s[pos]) && pos - start < 9)
    value = value * 10 + (s[pos++] - u'0');
  digits = pos - start;
  return digits > 0 && (pos == s.size() || !IsDigit(s[pos]));
}

void SkipBlanks(const String& s, size_t& pos) {
  while (pos < s.size() && s[pos] == u' ')
    ++pos;
}

bool ScanChar(const String& s, size_t& pos, char16_t a, char16_t b) {
  if (pos < s.size() && (s[pos] == a || s[pos] == b)) {
    ++pos;
    return true;
  }
  return false;
}

char16_t Lower(char16_t c) {
  return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c;
}

// Ignores ASCII case in s only, so text must be given in lower case. pos must not exceed s.size(),
// or the unsigned subtraction wraps.
bool StartsWithText(const String& s, size_t pos, std::u16string_view text) {
  if (s.size() - pos < text.size())
    return false;
  for (size_t i = 0; i < text.size(); ++i)
    if (Lower(s[pos + i]) != text[i])
      return false;
  return true;
}

// The separator written in the short date format ("-" in "yyyy-mm-dd").
char16_t FormatDateSeparator(const TFormatSettings& settings) {
  // The first character that is not a year, month or day letter decides; a "/" there stands for
  // the DateSeparator setting.
  for (char16_t c : settings.ShortDateFormat) {
    char16_t l = Lower(c);
    if (l != u'y' && l != u'm' && l != u'd')
      return c == u'/' ? settings.DateSeparator : c;
  }
  return settings.DateSeparator;
}

// Reads year, month and day in the order of the short date format.
bool ScanDate(const String& s, size_t& pos, const TFormatSettings& settings, TDateTime& value) {
  std::u16string order;
  // Each letter counts once, at its first place: "dd.mm.yyyy" gives "dmy". A format lacking one of
  // the three falls back to year, month, day.
  for (char16_t c : settings.ShortDateFormat) {
    char16_t l = Lower(c);
    if ((l == u'y' || l == u'm' || l == u'd') && order.find(l) == std::u16string::npos)
      order += l;
  }
  if (order.size() != 3)
    order = u"ymd";
  char16_t separator = FormatDateSeparator(settings);
  int year = 0, month = 0, day = 0;
  size_t yearDigits = 0;
  for (size_t i = 0; i < 3; ++i) {
    // Either the configured separator or the one written in the format is accepted, at each gap
    // independently.
    if (i > 0 && !ScanChar(s, pos, settings.DateSeparator, separator))
      return false;
    int n;
    size_t digits;
    if (!ScanNumber(s, pos, n, digits))
      return false;
    if (order[i] == u'y') {
      year = n;
      yearDigits = digits;
    } else if (order[i] == u'm') {
      month = n;
    } else {
      day = n;
    }
  }
  // A year of one or two digits lands in the 100 years that start 50 years before the current one.
  // In 2024 base is 1974, so "74" becomes 1974, while "73" first becomes 1973, lies below base and
  // moves to 2073.
  if (yearDigits <= 2) {
    Word thisYear, m, d;
    DecodeDate(Now(), thisYear, m, d);
    int base = thisYear - TwoDigitYearWindow;
    year += base / 100 * 100;
    if (year < base)
      year += 100;
  }
  // Checked before the casts to Word, where a large number could wrap into a valid one: 65537
  // would become 1. Zeros and days past the month's end are left to TryEncodeDate.
  if (year > 9999 || month > 12 || day > 31)
    return false;
  return TryEncodeDate(Word(year), Word(month), Word(day), value);
}

// Reads h:n[:s[.z]] with an optional am/pm; the hour alone is enough with am/pm.
bool ScanTime(const String& s, size_t& pos, const TFormatSettings& settings, TDateTime& value) {
  int hour = 0, min = 0, sec = 0, msec = 0;
  size_t digits;
  if (!ScanNumber(s, pos, hour, digits))
    return false;
  bool hasMinutes = ScanChar(s, pos, settings.TimeSeparator, u':');
  if (hasMinutes) {
    if (!ScanNumber(s, pos, min, digits))
      return false;
    if (ScanChar(s, pos, settings.TimeSeparator, u':')) {
      if (!ScanNumber(s, pos, sec, digits))
        return false;
      if (ScanChar(s, pos, settings.DecimalSeparator, u'.')) {
        if (!ScanNumber(s, pos, msec, digits) || digits > 3)
          return false;
        // The digits are a decimal fraction of a second, so ".5" is scaled to 500 ms and ".05" to
        // 50.
        for (; digits < 3; ++digits)
          msec *= 10;
      }
    }
  }
  // Blanks before am/pm are optional. Without a marker the position goes back here, so the blanks
  // are not counted as part of the time.
  size_t beforeBlanks = pos;
  SkipBlanks(s, pos);
  int half = -1; // 0 am, 1 pm
  for (std::u16string_view text : {u"am", u"pm", u"a", u"p"}) {
    // The marker must end the text or be followed by a blank, so a word that merely starts with
    // "a" or "p" is not taken for one.
    if (StartsWithText(s, pos, text) &&
        (pos + text.size() == s.size() || s[pos + text.size()] == u' ')) {
      half = text[0] == u'p';
      pos += text.size();
      break;
    }
  }
  if (half < 0) {
    pos = beforeBlanks;
    if (!hasMinutes)
      return false;
  } else {
    if (hour < 1 || hour > 12)
      return false;
    // Twelve counts as zero before the half day is added: 12 am is 0, 12 pm is 12 and 1 pm is 13.
    hour = hour % 12 + half * 12;
  }
  if (hour > 23 || min > 59 || sec > 59)
    return false;
  return TryEncodeTime(Word(hour), Word(min), Word(sec), Word(msec), value);
}

// Joins a whole day number and a time of day from 0 up to 1. Before day 0 the time is subtracted,
// so day -1 and 0.25 give -1.25, which DateTimeToTimeStamp splits back into the same parts.
TDateTime Combine(TDateTime date, TDateTime time) {
  return date < 0 ? date - time : date + time;
}

// Succeeds only when the date takes up the whole trimmed text. With trailing text it returns false
// although value may already be written, so callers must test the result first.
bool ParseDate(const String& s, TDateTime& value, const TFormatSettings& settings) {
  String t = Trim(s);
  size_t pos = 0;
  return ScanDate(t, pos, settings, value) && pos == t.size();
}

bool ParseTime(const String& s, TDateTime& value, const TFormatSettings& settings) {
  String t = Trim(s);
  size_t pos = 0;
  return ScanTime(t, pos, settings, value) && pos == t.size();
}

String TwoDigits(int n) {
  return {char16_t(u'0' + n / 10 % 10), char16_t(u'0' + n % 10)};
}

String Padded(int n, size_t width) {
  String text = IntToStr(n);
  if (text.size() < width)
    text.insert(0, width - text.size(), u'0');
  return text;
}

} // namespace

TTimeStamp DateTimeToTimeStamp(TDateTime value) {
  // The negated comparison also rejects NaN. The limit leaves room for adding DateDelta and for
  // the one-day carry below without overflowing an Integer.
  if (!(std::fabs(value) < double(std::numeric_limits<Integer>::max() - DateDelta)))
    InvalidValue(value);
  double days = std::trunc(value);
  // Taking the absolute fraction makes times before day 0 come out positive: -1.25 gives 21600000
  // ms on date 693593.
  Integer time = Integer(Round(std::fabs(value - days) * MSecsPerDay));
  Integer date = DateDelta + Integer(days);
  // A fraction within half a millisecond of the next midnight can round up to a full day; it is
  // carried so that Time stays below MSecsPerDay.
  if (time == MSecsPerDay) {
    time = 0;
    ++date;
  }
  return TTimeStamp{time, date};
}

TDateTime TimeStampToDateTime(const TTimeStamp& stamp) {
  if (stamp.Time < 0 || stamp.Date <= 0)
    throw EConvertError(u"'" + IntToStr(stamp.Date) + u"." + IntToStr(stamp.Time) +
                        u"' is not a valid timestamp");
  return Combine(stamp.Date - DateDelta, double(stamp.Time) / MSecsPerDay);
}

double TimeStampToMSecs(const TTimeStamp& stamp) {
  // Date becomes a double before the multiplication, as the product exceeds 32 bits after only a
  // few weeks of days.
  return double(stamp.Date) * MSecsPerDay + stamp.Time;
}

// Splits a count into whole days and the rest: 172800005 gives Date 2 and Time 5. Truncation is
// toward zero, so -1 gives Date 0 and Time -1, a stamp TimeStampToDateTime refuses. The negated
// test rejects NaN, and its limit leaves room for the carry.
TTimeStamp MSecsToTimeStamp(double msecs) {
  double days = std::trunc(msecs / MSecsPerDay);
  if (!(std::fabs(days) < double(std::numeric_limits<Integer>::max())))
    throw EConvertError(u"'" + FloatToStr(msecs) + u"' is not a valid number of milliseconds");
  TTimeStamp stamp{Integer(Round(msecs - days * MSecsPerDay)), Integer(days)};
  if (stamp.Time == MSecsPerDay) {
    stamp.Time = 0;
    ++stamp.Date;
  }
  return stamp;
}

bool IsLeapYear(Word year) {
  return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

bool TryEncodeDate(Word year, Word month, Word day, TDateTime& value) {
  // The order matters: the month is known to be valid before DaysInMonth uses it as an index.
  // value is left untouched on failure.
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 ||
      day > DaysInMonth(year, month))
    return false;
  value = DayNumber(year, month, day) - DateDelta;
  return true;
}

bool TryEncodeTime(Word hour, Word min, Word sec, Word msec, TDateTime& value) {
  if (hour > 23 || min > 59 || sec > 59 || msec > 999)
    return false;
  // The sum is at most 86399999, which fits an Integer, so the result is always below 1.
  value = double(hour * MSecsPerHour + min * MSecsPerMinute + sec * 1000 + msec) / MSecsPerDay;
  return true;
}

TDateTime EncodeDate(Word year, Word month, Word day) {
  TDateTime value;
  if (!TryEncodeDate(year, month, day, value))
    throw EConvertError(u"Invalid argument to date encode");
  return value;
}

TDateTime EncodeTime(Word hour, Word min, Word sec, Word msec) {
  TDateTime value;
  if (!TryEncodeTime(hour, min, sec, msec, value))
    throw EConvertError(u"Invalid argument to time encode");
  return value;
}

void DecodeDate(TDateTime value, Word& year, Word& month, Word& day) {
  Integer n = DateTimeToTimeStamp(value).Date;
  // Days outside years 1 to 9999 give three zeros instead of an exception; a value too large for a
  // time stamp, or NaN, still raises EConvertError in DateTimeToTimeStamp.
  if (n <= 0 || n > MaxDayNumber) {
    year = month = day = 0;
    return;
  }
  DayNumberToDate(n, year, month, day);
}

void DecodeTime(TDateTime value, Word& hour, Word& min, Word& sec, Word& msec) {
  Integer ms = DateTimeToTimeStamp(value).Time;
  hour = Word(ms / MSecsPerHour);
  min = Word(ms / MSecsPerMinute % 60);
  sec = Word(ms / 1000 % 60);
  msec = Word(ms % 1000);
}

// Cuts without rounding, unlike DecodeDate: a value a fraction of a millisecond before midnight
// keeps its day here, while DecodeDate reports the next one.
TDateTime DateOf(TDateTime value) {
  return std::trunc(value);
}

// Keeps the sign of the value: -1.25 gives -0.25, which DecodeTime still reads as 06:00.
TDateTime TimeOf(TDateTime value) {
  return value - std::trunc(value);
}

TDateTime Now() {
  // One clock reading supplies both the seconds and the milliseconds, so they cannot come from
  // different moments.
  auto now = std::chrono::system_clock::now();
  std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  auto msec = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()) % 1000;
  std::tm local{};
  localtime_r(&seconds, &local);
  // tm_sec may be 60 in a leap second, which EncodeTime would reject with an exception; it is held
  // at 59.
  return Combine(
      EncodeDate(Word(local.tm_year + 1900), Word(local.tm_mon + 1), Word(local.tm_mday)),
      EncodeTime(Word(local.tm_hour), Word(local.tm_min), Word(std::min(local.tm_sec, 59)),
                 Word(msec.count())));
}

String FormatDateTime(const String& format, TDateTime value, const TFormatSettings& settings) {
  Word year, month, day, hour, min, sec, msec;
  DecodeDate(value, year, month, day);
  DecodeTime(value, hour, min, sec, msec);
  // Searched ahead of the output loop because an hour code usually stands before the am/pm that
  // changes its meaning.
  bool twelveHour = false;
  for (size_t i = 0; i < format.size() && !twelveHour; ++i)
    twelveHour = StartsWithText(format, i, u"am/pm");

  String out;
  for (size_t i = 0; i < format.size();) {
    char16_t c = format[i];
    char16_t l = Lower(c);
    size_t run = 1;
    while (i + run < format.size() && Lower(format[i + run]) == l)
      ++run;
    if (c == u'"' || c == u'\'') {
      // Quoted text is copied without its quotes; with no closing quote, everything up to the end
      // of the format is literal.
      size_t end = format.find(c, i + 1);
      out.append(format, i + 1, end == String::npos ? String::npos : end - i - 1);
      i = end == String::npos ? format.size() : end + 1;
      continue;
    }
    if (l == u'a' && StartsWithText(format, i, u"am/pm")) {
      // Copies two letters of the format itself, so the case written there is kept: "AM/PM" prints
      // AM or PM.
      out.append(format, hour < 12 ? i : i + 3, 2);
      i += 5;
      continue;
    }
    bool pair = run >= 2;
    size_t used = pair ? 2 : 1;
    switch (l) {
    case u'y':
      // A year code takes its whole run of letters: up to two print two digits, three or more
      // print at least four.
      used = run;
      out += run <= 2 ? TwoDigits(year % 100) : Padded(year, 4);
      break;
    case u'm':
      out += pair ? TwoDigits(month) : IntToStr(month);
      break;
    case u'd':
      out += pair ? TwoDigits(day) : IntToStr(day);
      break;
    case u'h': {
      // On the 12-hour clock 0 and 12 both print as 12, and 13 prints as 1.
      int h = twelveHour ? (hour % 12 == 0 ? 12 : hour % 12) : hour;
      out += pair ? TwoDigits(h) : IntToStr(h);
      break;
    }
    case u'n':
      out += pair ? TwoDigits(min) : IntToStr(min);
      break;
    case u's':
      out += pair ? TwoDigits(sec) : IntToStr(sec);
      break;
    case u'z':
      used = run >= 3 ? 3 : 1;
      out += run >= 3 ? Padded(msec, 3) : IntToStr(msec);
      break;
    case u'/':
      used = 1;
      out += settings.DateSeparator;
      break;
    case u':':
      used = 1;
      out += settings.TimeSeparator;
      break;
    default:
      used = 1;
      out += c;
    }
    i += used;
  }
  return out;
}

String FormatDateTime(const String& format, TDateTime value) {
  return FormatDateTime(format, value, FormatSettings());
}

String DateTimeToStr(TDateTime value, const TFormatSettings& settings) {
  // Tests the rounded stamp, not the raw value, so the choice of format matches the fields
  // FormatDateTime prints. Midnight is tested first, so the value 0 prints as a date, not as a
  // time.
  TTimeStamp stamp = DateTimeToTimeStamp(value);
  if (stamp.Time == 0)
    return FormatDateTime(settings.ShortDateFormat, value, settings);
  if (stamp.Date == DateDelta)
    return FormatDateTime(settings.LongTimeFormat, value, settings);
  return FormatDateTime(settings.ShortDateFormat + u" " + settings.LongTimeFormat, value, settings);
}

String DateTimeToStr(TDateTime value) {
  return DateTimeToStr(value, FormatSettings());
}

String DateToStr(TDateTime value) {
  return FormatDateTime(FormatSettings().ShortDateFormat, value);
}

String TimeToStr(TDateTime value) {
  return FormatDateTime(FormatSettings().LongTimeFormat, value);
}

bool TryStrToDateTime(const String& s, TDateTime& value, const TFormatSettings& settings) {
  String t = Trim(s);
  size_t pos = 0;
  TDateTime date, time;
  // The date is tried first. Once one has been read, the rest must be blanks and a valid time;
  // there is no second attempt at reading the text as a time alone.
  if (ScanDate(t, pos, settings, date)) {
    if (pos == t.size()) {
      value = date;
      return true;
    }
    size_t timeStart = pos;
    SkipBlanks(t, pos);
    if (pos > timeStart && ScanTime(t, pos, settings, time) && pos == t.size()) {
      value = Combine(date, time);
      return true;
    }
    return false;
  }
  // A failed ScanDate may have moved the position: for "12:30" it has already read the 12.
  pos = 0;
  if (ScanTime(t, pos, settings, time) && pos == t.size()) {
    value = time;
    return true;
  }
  return false;
}

bool TryStrToDateTime(const String& s, TDateTime& value) {
  return TryStrToDateTime(s, value, FormatSettings());
}

TDateTime StrToDateTime(const String& s) {
  TDateTime value;
  if (!TryStrToDateTime(s, value))
    throw EConvertError(u"'" + s + u"' is not a valid date and time");
  return value;
}

TDateTime StrToDate(const String& s) {
  TDateTime value;
  if (!ParseDate(s, value, FormatSettings()))
    throw EConvertError(u"'" + s + u"' is not a valid date");
  return value;
}

TDateTime StrToTime(const String& s) {
  TDateTime value;
  if (!ParseTime(s, value, FormatSettings()))
    throw EConvertError(u"'" + s + u"' is not a valid time");
  return value;
}

} // namespace vcl
