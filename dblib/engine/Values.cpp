#include "dblib/engine/Values.h"

#include "dblib/engine/Status.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

namespace dblib {

namespace {

constexpr int kDaysBefore[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};

bool IsLeap(int year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int DaysInMonth(int year, int month) { // month 1-12
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeap(year) ? 29 : kDays[month - 1];
}

// Days since 1970-01-01 of a proleptic Gregorian date.
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

void SetIndicator(Tsqlvar& var, int16_t value) {
  if (var.sqlind)
    *var.sqlind = value;
}

int16_t CutIndicator(size_t total) {
  return static_cast<int16_t>(std::min<size_t>(total, kLongLength));
}

// The bytes of a value's text: direct for text and bytes, formatted into buffer otherwise.
std::string_view TextBytes(const ValueView& value, int scale, std::string& buffer) {
  if (value.type == SQLITE_TEXT || value.type == SQLITE_BLOB)
    return {value.data ? value.data : "", value.size};
  buffer = TextOf(value, scale);
  return buffer;
}

// The cut position of a text of total bytes into capacity bytes, at a UTF-8 boundary when asked.
size_t CutAt(std::string_view text, size_t total, size_t capacity, bool utf8) {
  if (total <= capacity)
    return total;
  size_t n = capacity;
  while (utf8 && n > 0 && n < text.size() && (static_cast<unsigned char>(text[n]) & 0xc0) == 0x80)
    --n;
  return n;
}

// Copies text padded with blanks to padTo bytes, at most n bytes.
void CopyPadded(char* out, std::string_view text, size_t n) {
  size_t k = std::min(n, text.size());
  std::memcpy(out, text.data(), k);
  std::memset(out + k, ' ', n - k);
}

std::string_view Trimmed(const char* data, size_t size) {
  std::string_view s(data ? data : "", size);
  size_t b = s.find_first_not_of(" \t\r\n");
  if (b == std::string_view::npos)
    return {};
  return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}

// The digits of an unsigned value, all of them; false for any other text.
bool ParseUnsigned(std::string_view text, uint64_t& out) {
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
  return !text.empty() && error == std::errc() && end == text.data() + text.size();
}

// The stored form of an unsigned bigint beyond the integers.
ValueView UnsignedBig(uint64_t n, std::string& scratch) {
  char digits[kUnsignedBigDigits];
  auto end = std::to_chars(digits, digits + sizeof digits, n).ptr;
  scratch.assign(kUnsignedBigDigits - static_cast<size_t>(end - digits), '0');
  scratch.append(digits, end);
  ValueView v;
  v.type = SQLITE_BLOB;
  v.data = scratch.data();
  v.size = scratch.size();
  return v;
}

constexpr uint64_t kLargestInteger = static_cast<uint64_t>(INT64_MAX);

// A host value for an unsigned bigint column: a text or an integral floating value beyond the
// integers takes the stored form.
ValueView ForUnsignedBig(const ValueView& v, std::string& scratch) {
  uint64_t n = 0;
  if (v.type == SQLITE_TEXT) {
    if (!ParseUnsigned(Trimmed(v.data, v.size), n) || n <= kLargestInteger)
      return v;
  } else if (v.type == SQLITE_FLOAT) {
    if (!(v.real >= 0x1p63 && v.real < 0x1p64) || v.real != std::trunc(v.real))
      return v;
    n = static_cast<uint64_t>(v.real);
  } else {
    return v;
  }
  return UnsignedBig(n, scratch);
}

[[noreturn]] void NotConvertible(const ValueView& value, const char* target) {
  std::string shown;
  if (value.type == SQLITE_TEXT)
    shown = "'" + std::string(value.data, std::min<size_t>(value.size, 40)) + "'";
  else if (value.type == SQLITE_BLOB)
    shown = "a binary value";
  else
    shown = TextOf(value);
  throw SqlError(kConversionError, shown + " to " + target);
}

double ToDouble(const ValueView& value, const char* target) {
  switch (value.type) {
  case SQLITE_INTEGER:
    return static_cast<double>(value.integer);
  case SQLITE_FLOAT:
    return value.real;
  default: {
    std::string_view text = Trimmed(value.data, value.size);
    double result = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), result);
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
      NotConvertible(value, target);
    return result;
  }
  }
}

int64_t ToInteger(const ValueView& value, const char* target) {
  if (value.type == SQLITE_INTEGER)
    return value.integer;
  if (value.type != SQLITE_FLOAT) {
    std::string_view text = Trimmed(value.data, value.size);
    int64_t result = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), result);
    if (!text.empty() && error == std::errc() && end == text.data() + text.size())
      return result;
  }
  double real = ToDouble(value, target);
  if (!(std::fabs(real) < 9.2e18))
    throw SqlError(kValueOutOfRange, TextOf(value) + " for " + target);
  return static_cast<int64_t>(std::trunc(real));
}

void DeliverInteger(const ValueView& value, Tsqlvar& var, int code) {
  struct Limits {
    int code;
    int64_t low, high;
    size_t size;
    const char* name;
  };
  static constexpr Limits kLimits[] = {
      {kTypeInt, INT32_MIN, INT32_MAX, 4, "int"},
      {kTypeSmallint, INT16_MIN, INT16_MAX, 2, "smallint"},
      {kTypeTinyint, 0, 255, 1, "tinyint"},
      {kTypeUnsignedInt, 0, UINT32_MAX, 4, "unsigned int"},
      {kTypeUnsignedSmallint, 0, UINT16_MAX, 2, "unsigned smallint"},
      {kTypeBigint, INT64_MIN, INT64_MAX, 8, "bigint"},
      {kTypeUnsignedBigint, 0, INT64_MAX, 8, "unsigned bigint"},
      {kTypeBit, INT64_MIN, INT64_MAX, 1, "bit"},
  };
  const Limits& limits = *std::find_if(std::begin(kLimits), std::end(kLimits),
                                       [&](const Limits& l) { return l.code == code; });
  uint64_t big = 0;
  if (code == kTypeUnsignedBigint && value.type == SQLITE_TEXT &&
      ParseUnsigned(Trimmed(value.data, value.size), big) && big > kLargestInteger) {
    if (var.sqldata)
      std::memcpy(var.sqldata, &big, sizeof big);
    return;
  }
  int64_t n = ToInteger(value, limits.name);
  if (code == kTypeBit)
    n = n != 0;
  if (n < limits.low || n > limits.high)
    throw SqlError(kValueOutOfRange, TextOf(value) + " for a host variable of type " + limits.name);
  if (!var.sqldata)
    return;
  // Little-endian: the low bytes of the 64-bit value are the narrower value.
  std::memcpy(var.sqldata, &n, limits.size);
}

void DeliverText(const ValueView& value, const ColumnDelivery& column, Tsqlvar& var, int code) {
  std::string buffer;
  std::string_view text = TextBytes(value, column.scale, buffer);
  size_t total = PaddedLength(value, text, column);
  int len = var.sqllen;
  char* out = static_cast<char*>(var.sqldata);
  bool utf8 = column.national || code == kTypeNationalString;
  int16_t indicator = 0;
  if (code == kTypeChar) {
    size_t capacity = len > 0 ? static_cast<size_t>(len) : 0;
    size_t n = CutAt(text, total, capacity, utf8);
    if (out) {
      CopyPadded(out, text, n);
      std::memset(out + n, ' ', capacity - n);
    }
    indicator = total > capacity ? CutIndicator(total) : 0;
  } else if (code == kTypeVarchar || code == kTypeBinary) {
    size_t capacity = len > 2 ? static_cast<size_t>(len - 2) : 0;
    size_t n = CutAt(text, total, capacity, utf8 && code == kTypeVarchar);
    if (out && len >= 2) {
      uint16_t length = static_cast<uint16_t>(n);
      std::memcpy(out, &length, 2);
      CopyPadded(out + 2, text, n);
    }
    indicator = total > capacity ? CutIndicator(total) : 0;
  } else {
    size_t capacity = len > 1 ? static_cast<size_t>(len - 1) : 0;
    size_t n = CutAt(text, total, capacity, utf8);
    if (out && len >= 1) {
      CopyPadded(out, text, n);
      out[n] = 0;
    }
    indicator = total > capacity ? CutIndicator(total) : 0;
  }
  SetIndicator(var, indicator);
}

void DeliverRecord(const ValueView& value, Tsqlvar& var) {
  Tsqldatetime record{};
  if ((value.type != SQLITE_TEXT && value.type != SQLITE_BLOB) ||
      !ParseDateTime(value.data, value.size, record))
    NotConvertible(value, "a date-time record");
  if (var.sqldata)
    std::memcpy(var.sqldata, &record, sizeof record);
}

// Packed decimal: precision digits and a sign nibble (C positive, D negative), most significant
// first, in precision / 2 + 1 bytes; sqllen holds precision | scale << 8.
void DeliverDecimal(const ValueView& value, Tsqlvar& var) {
  int precision = var.sqllen & 0xff, scale = (var.sqllen >> 8) & 0xff;
  if (precision < 1 || scale > precision)
    throw SqlError(kBadHostType, "decimal of length " + std::to_string(var.sqllen));
  double number = ToDouble(value, "decimal");
  char digits[64];
  std::string text;
  uint64_t whole = 0;
  if (value.type == SQLITE_INTEGER ||
      (value.type == SQLITE_TEXT && ParseUnsigned(Trimmed(value.data, value.size), whole))) {
    // Integers keep every digit, also beyond what a floating value holds.
    if (value.type == SQLITE_INTEGER)
      whole = value.integer < 0 ? 0 - static_cast<uint64_t>(value.integer)
                                : static_cast<uint64_t>(value.integer);
    text.assign(digits, std::to_chars(digits, digits + sizeof digits, whole).ptr);
    text.append(static_cast<size_t>(scale), '0');
  } else {
    int n = std::snprintf(digits, sizeof digits, "%.*f", scale, std::fabs(number));
    text.assign(digits, static_cast<size_t>(std::max(n, 0)));
    text.erase(std::remove(text.begin(), text.end(), '.'), text.end());
  }
  size_t lead = text.find_first_not_of('0');
  text.erase(0, lead == std::string::npos ? text.size() : lead);
  if (!std::isfinite(number) || static_cast<int>(text.size()) > precision)
    throw SqlError(kValueOutOfRange,
                   TextOf(value) + " for a decimal of precision " + std::to_string(precision));
  if (!var.sqldata)
    return;
  text.insert(0, static_cast<size_t>(precision) - text.size(), '0');
  auto* out = static_cast<uint8_t*>(var.sqldata);
  size_t bytes = static_cast<size_t>(precision) / 2 + 1;
  std::memset(out, 0, bytes);
  // Nibble k counts from the sign nibble (0) towards the most significant digit.
  auto put = [&](size_t k, unsigned nibble) {
    size_t at = bytes - 1 - k / 2;
    out[at] = static_cast<uint8_t>(out[at] | (k % 2 ? nibble << 4 : nibble));
  };
  put(0, number < 0 ? 0xd : 0xc);
  for (size_t i = 0; i < text.size(); ++i)
    put(text.size() - i, static_cast<unsigned>(text[i] - '0'));
}

bool ValidRecord(const Tsqldatetime& r, bool withDate) {
  if (r.hour > 23 || r.minute > 59 || r.second > 59 || r.microsecond < 0 || r.microsecond > 999999)
    return false;
  return !withDate || (r.year >= 1 && r.year <= 9999 && r.month < 12 && r.day >= 1 &&
                       r.day <= DaysInMonth(r.year, r.month + 1));
}

// Reads 1 to max digits; false when there is none.
bool Digits(const char*& p, const char* end, int max, int& out) {
  out = 0;
  int n = 0;
  while (p < end && n < max && *p >= '0' && *p <= '9') {
    out = out * 10 + (*p++ - '0');
    ++n;
  }
  return n > 0;
}

bool ParseTime(const char*& p, const char* end, Tsqldatetime& out) {
  int h, m, s = 0;
  if (!Digits(p, end, 2, h) || p >= end || *p++ != ':' || !Digits(p, end, 2, m))
    return false;
  if (p < end && *p == ':') {
    ++p;
    if (!Digits(p, end, 2, s))
      return false;
    if (p < end && *p == '.') {
      ++p;
      int micro = 0, digits = 0;
      while (p < end && *p >= '0' && *p <= '9') {
        if (digits++ < 6)
          micro = micro * 10 + (*p - '0');
        ++p;
      }
      if (digits == 0)
        return false;
      for (; digits < 6; ++digits)
        micro *= 10;
      out.microsecond = micro;
    }
  }
  out.hour = static_cast<uint8_t>(h);
  out.minute = static_cast<uint8_t>(m);
  out.second = static_cast<uint8_t>(s);
  return h < 24 && m < 60 && s < 60;
}

} // namespace

Value Value::From(const ValueView& view) {
  Value v;
  v.type = view.type;
  v.integer = view.integer;
  v.real = view.real;
  if (view.type == SQLITE_TEXT || view.type == SQLITE_BLOB)
    v.bytes.assign(view.data ? view.data : "", view.size);
  return v;
}

ValueView Value::View() const {
  ValueView v;
  v.type = type;
  v.integer = integer;
  v.real = real;
  if (type == SQLITE_TEXT || type == SQLITE_BLOB) {
    v.data = bytes.data();
    v.size = bytes.size();
  }
  return v;
}

ColumnDelivery DeliveryOf(const SqlType& type) {
  ColumnDelivery d;
  if (type.code == kTypeChar || type.code == kTypeNchar)
    d.padTo = type.length;
  if (type.code == kTypeDecimal)
    d.scale = type.scale;
  d.national = type.IsNational();
  d.padsCharacters = type.code == kTypeNchar;
  d.unsignedBig = type.code == kTypeUnsignedBigint;
  return d;
}

size_t PaddedLength(const ValueView& value, std::string_view text, const ColumnDelivery& column) {
  size_t total = text.size();
  if (value.type != SQLITE_TEXT || column.padTo <= 0)
    return total;
  size_t length = total;
  if (column.padsCharacters)
    length = static_cast<size_t>(std::count_if(text.begin(), text.end(), [](char c) {
      return (static_cast<unsigned char>(c) & 0xc0) != 0x80;
    }));
  size_t pad = static_cast<size_t>(column.padTo);
  return length < pad ? total + (pad - length) : total;
}

ValueView DeliveredForm(const ValueView& value, const ColumnDelivery& column) {
  if (!column.unsignedBig || value.type != SQLITE_BLOB || value.size != kUnsignedBigDigits)
    return value;
  ValueView digits = value;
  digits.type = SQLITE_TEXT;
  while (digits.size > 1 && *digits.data == '0') {
    ++digits.data;
    --digits.size;
  }
  return digits;
}

std::string TextOf(const ValueView& value, int scale) {
  char buffer[64];
  switch (value.type) {
  case SQLITE_INTEGER: {
    auto end = std::to_chars(buffer, buffer + sizeof buffer, value.integer).ptr;
    std::string text(buffer, end);
    if (scale > 0)
      text += "." + std::string(static_cast<size_t>(scale), '0');
    return text;
  }
  case SQLITE_FLOAT: {
    if (scale >= 0 && std::isfinite(value.real) && std::fabs(value.real) < 1e30) {
      int n = std::snprintf(buffer, sizeof buffer, "%.*f", std::min(scale, 30), value.real);
      return std::string(buffer, static_cast<size_t>(std::max(n, 0)));
    }
    auto end = std::to_chars(buffer, buffer + sizeof buffer, value.real).ptr;
    return std::string(buffer, end);
  }
  case SQLITE_TEXT:
  case SQLITE_BLOB:
    return std::string(value.data ? value.data : "", value.size);
  default:
    return {};
  }
}

void DeliverConverted(const ValueView& stored, const ColumnDelivery& column, Tsqlvar& var) {
  ValueView value = DeliveredForm(stored, column);
  if (value.type == SQLITE_NULL) {
    SetIndicator(var, -1);
    return;
  }
  int code = var.sqltype & 0x3fe;
  switch (code) {
  case kTypeString:
  case kTypeNationalString:
  case kTypeDate:
  case kTypeTime:
  case kTypeTimestamp:
  case kTypeChar:
  case kTypeVarchar:
  case kTypeBinary:
    return DeliverText(value, column, var, code);
  case kTypeNchar:
  case kTypeNvarchar: {
    // The national forms of fixed and length-prefixed text, cut between characters.
    ColumnDelivery national = column;
    national.national = true;
    return DeliverText(value, national, var, code == kTypeNchar ? kTypeChar : kTypeVarchar);
  }
  case kTypeLongVarchar:
  case kTypeLongBinary:
  case kTypeLongNvarchar:
    throw SqlError(kBadHostType, std::to_string(var.sqltype) +
                                     "; long values are fetched as 460, 524 or 628, or in"
                                     " pieces through dbpp_get_data");
  case kTypeInt:
  case kTypeSmallint:
  case kTypeTinyint:
  case kTypeUnsignedInt:
  case kTypeUnsignedSmallint:
  case kTypeBigint:
  case kTypeUnsignedBigint:
  case kTypeBit:
    DeliverInteger(value, var, code);
    break;
  case kTypeDouble: {
    double d = ToDouble(value, "double");
    if (var.sqldata)
      std::memcpy(var.sqldata, &d, sizeof d);
    break;
  }
  case kTypeReal: {
    double d = ToDouble(value, "real");
    if (std::isfinite(d) && std::fabs(d) > std::numeric_limits<float>::max())
      throw SqlError(kValueOutOfRange, TextOf(value) + " for a host variable of type real");
    float f = static_cast<float>(d);
    if (var.sqldata)
      std::memcpy(var.sqldata, &f, sizeof f);
    break;
  }
  case kTypeDateTimeRecord:
    DeliverRecord(value, var);
    break;
  case kTypeDecimal:
    DeliverDecimal(value, var);
    break;
  default:
    throw SqlError(kBadHostType, std::to_string(var.sqltype));
  }
  SetIndicator(var, 0);
}

ValueView ReadHost(const Tsqlvar& var, const SqlType& target, std::string& scratch,
                   VariableSource& variables) {
  int code = var.sqltype & 0x3fe;
  const char* data = static_cast<const char*>(var.sqldata);
  ValueView v;
  if ((var.sqlind && *var.sqlind < 0) || !data || code == kTypeNone)
    return v;
  size_t len = var.sqllen > 0 ? static_cast<size_t>(var.sqllen) : 0;
  auto text = [&](const char* p, size_t n) {
    v.type = SQLITE_TEXT;
    v.data = p;
    v.size = n;
  };
  auto integer = [&](int64_t n) {
    v.type = SQLITE_INTEGER;
    v.integer = n;
  };
  switch (code) {
  case kTypeString:
  case kTypeNationalString:
  case kTypeDate:
  case kTypeTime:
  case kTypeTimestamp:
    text(data, strnlen(data, len));
    break;
  case kTypeChar:
  case kTypeNchar:
    text(data, len);
    break;
  case kTypeVarchar:
  case kTypeNvarchar:
  case kTypeBinary: {
    uint16_t n = 0;
    if (len >= 2)
      std::memcpy(&n, data, 2);
    text(data + 2, std::min<size_t>(n, len >= 2 ? len - 2 : 0));
    if (code == kTypeBinary)
      v.type = SQLITE_BLOB;
    break;
  }
  case kTypeInt: {
    int32_t n;
    std::memcpy(&n, data, 4);
    integer(n);
    break;
  }
  case kTypeSmallint: {
    int16_t n;
    std::memcpy(&n, data, 2);
    integer(n);
    break;
  }
  case kTypeTinyint:
    integer(static_cast<uint8_t>(data[0]));
    break;
  case kTypeBit:
    integer(data[0] != 0);
    break;
  case kTypeUnsignedInt: {
    uint32_t n;
    std::memcpy(&n, data, 4);
    integer(n);
    break;
  }
  case kTypeUnsignedSmallint: {
    uint16_t n;
    std::memcpy(&n, data, 2);
    integer(n);
    break;
  }
  case kTypeBigint: {
    int64_t n;
    std::memcpy(&n, data, 8);
    integer(n);
    break;
  }
  case kTypeUnsignedBigint: {
    uint64_t n;
    std::memcpy(&n, data, 8);
    if (n <= kLargestInteger) {
      integer(static_cast<int64_t>(n));
    } else if (!target.Known() || target.code == kTypeUnsignedBigint) {
      return UnsignedBig(n, scratch);
    } else if (target.IsText()) {
      scratch = std::to_string(n);
      text(scratch.data(), scratch.size());
    } else if (target.code == kTypeDouble || target.code == kTypeReal ||
               target.code == kTypeDecimal) {
      v.type = SQLITE_FLOAT;
      v.real = static_cast<double>(n);
    } else {
      throw SqlError(kValueOutOfRange, std::to_string(n));
    }
    break;
  }
  case kTypeDouble:
    v.type = SQLITE_FLOAT;
    std::memcpy(&v.real, data, 8);
    break;
  case kTypeReal: {
    float f;
    std::memcpy(&f, data, 4);
    v.type = SQLITE_FLOAT;
    v.real = f;
    break;
  }
  case kTypeDateTimeRecord: {
    Tsqldatetime record;
    std::memcpy(&record, data, sizeof record);
    scratch = FormatDateTime(record, target.code);
    text(scratch.data(), scratch.size());
    break;
  }
  case kTypeDecimal: {
    int precision = var.sqllen & 0xff, scale = (var.sqllen >> 8) & 0xff;
    size_t bytes = static_cast<size_t>(precision) / 2 + 1;
    const auto* in = reinterpret_cast<const uint8_t*>(data);
    double number = 0;
    for (size_t k = static_cast<size_t>(precision); k >= 1; --k) {
      size_t at = bytes - 1 - k / 2;
      unsigned nibble = k % 2 ? in[at] >> 4 : in[at] & 0xf;
      if (nibble > 9)
        throw SqlError(kConversionError, "a packed decimal holds a nibble that is no digit");
      number = number * 10 + nibble;
    }
    unsigned sign = in[bytes - 1] & 0xf;
    v.type = SQLITE_FLOAT;
    v.real = (sign == 0xd || sign == 0xb ? -number : number) / std::pow(10.0, scale);
    break;
  }
  case kTypeVariableName: {
    std::string name(data, strnlen(data, 256));
    const Value* value = variables.VariableValue(name);
    if (!value)
      throw SqlError(kVariableNotFound, name);
    v = value->View();
    break;
  }
  default:
    throw SqlError(kBadHostType, std::to_string(var.sqltype));
  }
  // Bytes for a column that is not binary are its text, and text for a binary one its bytes.
  if (v.type == SQLITE_BLOB && target.Known() && !target.IsBinary())
    v.type = SQLITE_TEXT;
  else if (v.type == SQLITE_TEXT && target.IsBinary())
    v.type = SQLITE_BLOB;
  if (target.code == kTypeUnsignedBigint)
    return ForUnsignedBig(v, scratch);
  return v;
}

bool ParseDateTime(const char* text, size_t size, Tsqldatetime& out) {
  std::string_view s = Trimmed(text, size);
  const char* p = s.data();
  const char* end = p + s.size();
  out = {};
  int year = 0, month = 0, day = 0;
  const char* start = p;
  bool hasDate = Digits(p, end, 4, year) && p - start == 4 && p < end && (*p == '-' || *p == '/');
  if (hasDate) {
    char sep = *p++;
    if (!Digits(p, end, 2, month) || p >= end || *p++ != sep || !Digits(p, end, 2, day))
      return false;
    if (month < 1 || month > 12 || day < 1 || year < 1 || day > DaysInMonth(year, month))
      return false;
    out.year = static_cast<uint16_t>(year);
    out.month = static_cast<uint8_t>(month - 1);
    out.day = static_cast<uint8_t>(day);
    out.day_of_year = static_cast<uint16_t>(kDaysBefore[month - 1] + day - 1 +
                                            (month > 2 && IsLeap(year) ? 1 : 0));
    int64_t days = DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
    out.day_of_week = static_cast<uint8_t>(((days % 7) + 11) % 7);
    if (p == end)
      return true;
    if (*p != ' ' && *p != 'T')
      return false;
    while (p < end && (*p == ' ' || *p == 'T'))
      ++p;
  } else {
    p = start;
  }
  return ParseTime(p, end, out) && p == end;
}

std::string FormatDateTime(const Tsqldatetime& value, int16_t targetCode) {
  bool dateless = value.year == 0 && value.day == 0;
  bool withDate = targetCode == kTypeDate || (!dateless && targetCode != kTypeTime);
  bool withTime = targetCode != kTypeDate;
  if (!ValidRecord(value, withDate))
    throw SqlError(kConversionError, "the date-time record holds no valid date or time");
  char buffer[40];
  int n = 0;
  if (withDate)
    n = std::snprintf(buffer, sizeof buffer, "%04u-%02u-%02u", value.year, value.month + 1u,
                      value.day);
  if (withTime) {
    n += std::snprintf(buffer + n, sizeof buffer - static_cast<size_t>(n), "%s%02u:%02u:%02u",
                       withDate ? " " : "", value.hour, value.minute, value.second);
    if (value.microsecond > 0)
      n += std::snprintf(buffer + n, sizeof buffer - static_cast<size_t>(n), ".%06d",
                         static_cast<int>(value.microsecond));
  }
  return std::string(buffer, static_cast<size_t>(n));
}

} // namespace dblib
