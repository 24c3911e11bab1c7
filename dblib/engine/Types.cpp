/*
 * Turns the text of a declared column type into a SqlType and derives from it what clients and
 * tables need: wire type and length, domain number, text width, the result type of two operands,
 * and SQL conditions for CHECK constraints. A declaration is split into a lower-case base name and
 * its numbers, and the name is looked up in a constant table, with substring rules as the
 * fallback. Parsing clamps numbers that are out of range, so DeclarationFault, which sees them
 * unclamped, is what can report them. The functions keep no state between calls.
 */
#include "dblib/engine/Types.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace dblib {

namespace {

// defaultLength also tells ParseDeclaredType whether a declared length counts: 0 and kLongLength
// stay as they are, a value between them gives way to the number in parentheses.
struct NamedType {
  const char* name;
  int16_t code;
  int32_t defaultLength;
};

// Base names without their length, lower case, words separated by one blank.
const NamedType kNamedTypes[] = {
    {"int", kTypeInt, 0},
    {"integer", kTypeInt, 0},
    {"smallint", kTypeSmallint, 0},
    {"tinyint", kTypeTinyint, 0},
    {"bigint", kTypeBigint, 0},
    {"unsigned int", kTypeUnsignedInt, 0},
    {"unsigned integer", kTypeUnsignedInt, 0},
    {"unsigned smallint", kTypeUnsignedSmallint, 0},
    {"unsigned tinyint", kTypeTinyint, 0},
    {"unsigned bigint", kTypeUnsignedBigint, 0},
    {"double", kTypeDouble, 0},
    {"double precision", kTypeDouble, 0},
    {"real", kTypeReal, 0},
    {"float", kTypeReal, 0},
    {"decimal", kTypeDecimal, 0},
    {"dec", kTypeDecimal, 0},
    {"numeric", kTypeDecimal, 0},
    {"money", kTypeDecimal, 0},
    {"smallmoney", kTypeDecimal, 0},
    {"date", kTypeDate, 0},
    {"time", kTypeTime, 0},
    {"timestamp", kTypeTimestamp, 0},
    {"datetime", kTypeTimestamp, 0},
    {"smalldatetime", kTypeTimestamp, 0},
    {"char", kTypeChar, 1},
    {"character", kTypeChar, 1},
    {"varchar", kTypeVarchar, 1},
    {"character varying", kTypeVarchar, 1},
    {"char varying", kTypeVarchar, 1},
    {"long varchar", kTypeLongVarchar, kLongLength},
    {"text", kTypeLongVarchar, kLongLength},
    {"clob", kTypeLongVarchar, kLongLength},
    {"xml", kTypeLongVarchar, kLongLength},
    {"nchar", kTypeNchar, 1},
    {"national char", kTypeNchar, 1},
    {"national character", kTypeNchar, 1},
    {"nvarchar", kTypeNvarchar, 1},
    {"national varchar", kTypeNvarchar, 1},
    {"national character varying", kTypeNvarchar, 1},
    {"long nvarchar", kTypeLongNvarchar, kLongLength},
    {"ntext", kTypeLongNvarchar, kLongLength},
    {"binary", kTypeBinary, 1},
    {"varbinary", kTypeBinary, 1},
    {"binary varying", kTypeBinary, 1},
    {"long binary", kTypeLongBinary, kLongLength},
    {"long varbinary", kTypeLongBinary, kLongLength},
    {"blob", kTypeLongBinary, kLongLength},
    {"image", kTypeLongBinary, kLongLength},
    {"bit", kTypeBit, 0},
    {"boolean", kTypeBit, 0},
};

// The numbers in parentheses of a declared type: how many, and the first two, which are all
// that a type takes (without a heap block: every describe of a column reads them).
struct DeclaredNumbers {
  long first[2] = {};
  size_t count = 0;
  void push_back(long n) {
    // Further numbers are counted but not stored, so an index must stay below 2 whatever size()
    // says.
    if (count < 2)
      first[count] = n;
    ++count;
  }
  size_t size() const { return count; }
  bool empty() const { return count == 0; }
  long operator[](size_t i) const { return first[i]; }
};

// The base name and the numbers in parentheses of a declared type.
std::string SplitDeclared(const std::string& text, DeclaredNumbers& numbers) {
  // "Numeric ( 10 , 2 )" gives the base "numeric" and the numbers 10 and 2. A text that is empty,
  // blank or begins with a parenthesis gives an empty base.
  std::string base;
  size_t i = 0;
  bool blank = false;
  for (; i < text.size() && text[i] != '('; ++i) {
    unsigned char c = text[i];
    // The C locale's classes, inline: every describe of a column comes here.
    if (c == ' ' || (c >= '\t' && c <= '\r')) {
      // A blank is only remembered here and written before the next word, so runs shrink to one
      // blank and leading or trailing ones vanish; the names in the table match only in that form.
      blank = !base.empty();
    } else {
      if (blank)
        base += ' ';
      blank = false;
      base += static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
    }
  }
  // Each round steps over a parenthesis or comma, reads at most one number and skips to the next
  // delimiter. An item that begins with neither a digit nor a minus adds nothing. The minus is let
  // through so that DeclarationFault can see a negative scale. What follows the closing
  // parenthesis is ignored.
  while (i < text.size() && text[i] != ')') {
    ++i;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
      ++i;
    if (i < text.size() && (std::isdigit(static_cast<unsigned char>(text[i])) || text[i] == '-'))
      numbers.push_back(std::strtol(text.c_str() + i, nullptr, 10));
    while (i < text.size() && text[i] != ',' && text[i] != ')')
      ++i;
  }
  return base;
}

bool Contains(const std::string& text, const char* part) {
  return text.find(part) != std::string::npos;
}

// The storage engine's affinity for a name it does not know.
SqlType AffinityType(const std::string& base) {
  // The order decides when several parts occur, as in SQLite's own rules: "floating point"
  // contains "int" and so becomes an integer before "floa" is looked at. The parts are lower case,
  // so the base must come from SplitDeclared.
  if (Contains(base, "int"))
    return MakeType(kTypeInt);
  if (Contains(base, "char") || Contains(base, "clob") || Contains(base, "text"))
    return MakeType(kTypeLongVarchar, kLongLength);
  if (Contains(base, "blob"))
    return MakeType(kTypeLongBinary, kLongLength);
  if (Contains(base, "real") || Contains(base, "floa") || Contains(base, "doub"))
    return MakeType(kTypeDouble);
  return DecimalType(30, 6);
}

// The order in which numeric types widen; 0 marks a code that is not numeric. Unsigned int stands
// beside bigint because its upper half does not fit an int. ArithmeticType compares with the
// numbers 3, 5 and 7 directly, so they must change together.
int Rank(int16_t code) {
  switch (code) {
  case kTypeBit:
  case kTypeTinyint:
    return 1;
  case kTypeSmallint:
  case kTypeUnsignedSmallint:
    return 2;
  case kTypeInt:
    return 3;
  case kTypeUnsignedInt:
  case kTypeBigint:
    return 4;
  case kTypeUnsignedBigint:
    return 5;
  case kTypeDecimal:
    return 6;
  case kTypeReal:
    return 7;
  case kTypeDouble:
    return 8;
  default:
    return 0;
  }
}

// The byte string literal of a text's bytes.
std::string BlobLiteral(const std::string& bytes) {
  // Two hex digits per byte, high half first: the text "09" becomes x'3039'.
  static const char kHex[] = "0123456789abcdef";
  std::string literal = "x'";
  for (unsigned char c : bytes) {
    literal += kHex[c >> 4];
    literal += kHex[c & 0xf];
  }
  return literal + "'";
}

const NamedType* FindNamed(const std::string& base) {
  auto it = std::find_if(std::begin(kNamedTypes), std::end(kNamedTypes), [&](const NamedType& t) {
    // First letters first: every describe of a column comes here.
    return !base.empty() && base[0] == t.name[0] && base == t.name;
  });
  return it == std::end(kNamedTypes) ? nullptr : it;
}

// An integer within its range: a text, a byte string or a fraction fails the cast or the range.
// CHECK holds for NULL, so no test for it is needed.
std::string Range(const std::string& column, const char* low, const char* high) {
  return column + " = CAST(" + column + " AS INTEGER) AND " + column + " BETWEEN " + low + " AND " +
         high;
}

} // namespace

// True from 9223372036854775808 to 18446744073709551615, the values that fit 64 bits unsigned but
// not signed. from_chars reports an overflow above that, accepts no sign for an unsigned target,
// and the test on stop rejects trailing characters.
bool IsUnsignedBigNumber(const std::string& digits) {
  uint64_t n = 0;
  const char* end = digits.data() + digits.size();
  auto [stop, error] = std::from_chars(digits.data(), end, n);
  return !digits.empty() && error == std::errc() && stop == end && n > INT64_MAX;
}

// The digits must hold one other than 0, since substr throws otherwise, and no more than
// kUnsignedBigDigits significant ones, since the padding count would wrap around. Equal length is
// what makes the byte order of these literals the order of their values, on which the BETWEEN in
// TypeCheck relies.
std::string UnsignedBigLiteral(const std::string& digits) {
  std::string significant = digits.substr(digits.find_first_not_of('0'));
  return BlobLiteral(std::string(kUnsignedBigDigits - significant.size(), '0') + significant);
}

SqlType MakeType(int16_t code, int32_t length) {
  SqlType type;
  type.code = code;
  type.length = length;
  return type;
}

SqlType DecimalType(int precision, int scale) {
  SqlType type = MakeType(kTypeDecimal);
  // The precision is clamped first because it is the upper limit of the scale: (0, 5) becomes
  // precision 1, scale 1.
  type.precision = static_cast<uint8_t>(std::clamp(precision, 1, 127));
  type.scale = static_cast<uint8_t>(std::clamp(scale, 0, static_cast<int>(type.precision)));
  return type;
}

SqlType ParseDeclaredType(const std::string& text) {
  DeclaredNumbers numbers;
  std::string base = SplitDeclared(text, numbers);
  if (base.empty())
    return {};
  const NamedType* named = FindNamed(base);
  if (!named)
    return AffinityType(base);
  SqlType type = MakeType(named->code, named->defaultLength);
  if (type.code == kTypeDecimal) {
    if (base == "money")
      return DecimalType(19, 4);
    if (base == "smallmoney")
      return DecimalType(10, 4);
    // Without numbers a decimal is (30, 6); with a precision alone its scale is 0, so numeric(10)
    // is (10, 0).
    return DecimalType(numbers.empty() ? 30 : static_cast<int>(numbers[0]),
                       numbers.size() < 2 ? (numbers.empty() ? 6 : 0)
                                          : static_cast<int>(numbers[1]));
  }
  // float(25) is a double, while float(24) and a bare float stay real.
  if (base == "float" && !numbers.empty() && numbers[0] > 24)
    type.code = kTypeDouble;
  // Only the names with a short default length take a declared one: varchar(20) gets 20,
  // varchar(0) is raised to 1, and text keeps kLongLength.
  if (named->defaultLength > 0 && named->defaultLength < kLongLength && !numbers.empty())
    type.length = static_cast<int32_t>(std::clamp<long>(numbers[0], 1, INT32_MAX));
  return type;
}

// True for names the table maps to decimal, money included. An unknown name such as "currency"
// gives false, although ParseDeclaredType makes it a decimal through AffinityType.
bool NamesDecimal(const std::string& text) {
  DeclaredNumbers numbers;
  const NamedType* named = FindNamed(SplitDeclared(text, numbers));
  return named && named->code == kTypeDecimal;
}

// Returns the range that was violated, worded as what is allowed, or an empty text when nothing is
// wrong: numeric(5,7) gives "a scale of 0 to its precision". Names that are not decimals are not
// examined.
std::string DeclarationFault(const std::string& text) {
  DeclaredNumbers numbers;
  const NamedType* named = FindNamed(SplitDeclared(text, numbers));
  if (!named || named->code != kTypeDecimal || numbers.empty())
    return {};
  if (numbers[0] < 1 || numbers[0] > 127)
    return "a precision of 1 to 127 digits";
  if (numbers.size() > 1 && (numbers[1] < 0 || numbers[1] > numbers[0]))
    return "a scale of 0 to its precision";
  return {};
}

// National types are known to clients from library version 10 on; older ones get the plain
// counterpart, with the length still counted at four bytes per character.
void DescribeType(const SqlType& type, int libraryVersion, int16_t& sqltype, int16_t& sqllen) {
  int32_t length = 0;
  int16_t code = type.code;
  switch (code) {
  case kTypeNone:
    code = kTypeVarchar;
    length = kUnknownTextLength;
    break;
  case kTypeNchar:
  case kTypeNvarchar:
    // The product is taken in 64 bits because a declared length may reach INT32_MAX; nvarchar(10)
    // gives 40.
    length = static_cast<int32_t>(std::min<int64_t>(4LL * type.length, kLongLength));
    if (libraryVersion < 10)
      code = code == kTypeNchar ? kTypeChar : kTypeVarchar;
    break;
  case kTypeLongNvarchar:
  case kTypeNationalString:
    length = kLongLength;
    if (libraryVersion < 10)
      code = kTypeLongVarchar;
    break;
  case kTypeDecimal:
    // Precision in the low byte, scale in the high one: (10, 2) gives 10 + 512 = 522.
    // DecimalType's limit of 127 keeps the sum within a positive 16-bit length.
    length = type.precision | (type.scale << 8);
    break;
  case kTypeDate:
  case kTypeTime:
  case kTypeTimestamp:
    // Room for the value's text and its terminator, for a caller that fetches it as text.
    length = TextLength(type) + 1;
    break;
  case kTypeDouble:
  case kTypeBigint:
  case kTypeUnsignedBigint:
    length = 8;
    break;
  case kTypeInt:
  case kTypeUnsignedInt:
  case kTypeReal:
    length = 4;
    break;
  case kTypeSmallint:
  case kTypeUnsignedSmallint:
    length = 2;
    break;
  case kTypeTinyint:
  case kTypeBit:
    length = 1;
    break;
  default:
    length = std::min(type.length, kLongLength);
    break;
  }
  sqltype = code;
  sqllen = static_cast<int16_t>(length);
}

int DomainId(const SqlType& type) {
  switch (type.code) {
  case kTypeSmallint:
    return 1;
  case kTypeInt:
    return 2;
  case kTypeDecimal:
    return 3;
  case kTypeReal:
    return 4;
  case kTypeDouble:
    return 5;
  case kTypeDate:
    return 6;
  case kTypeChar:
    return 7;
  case kTypeVarchar:
    return 9;
  case kTypeLongVarchar:
    return 10;
  case kTypeBinary:
    return 11;
  case kTypeLongBinary:
    return 12;
  case kTypeTimestamp:
    return 13;
  case kTypeTime:
    return 14;
  case kTypeTinyint:
    return 19;
  case kTypeBigint:
    return 20;
  case kTypeUnsignedInt:
    return 21;
  case kTypeUnsignedSmallint:
    return 22;
  case kTypeUnsignedBigint:
    return 23;
  case kTypeBit:
    return 24;
  case kTypeNchar:
    return 32;
  case kTypeNvarchar:
    return 33;
  case kTypeLongNvarchar:
    return 36;
  // Codes without a number of their own, an unknown type among them, count as varchar, which is
  // also how DescribeType presents the unknown type.
  default:
    return 9;
  }
}

int32_t DomainWidth(const SqlType& type) {
  // A decimal is answered first because its described length has the scale packed in. For text and
  // byte strings the declared length is returned, not the fourfold one DescribeType gives national
  // types.
  if (type.code == kTypeDecimal)
    return type.precision;
  int16_t sqltype, sqllen;
  DescribeType(type, 17, sqltype, sqllen);
  return type.IsText() || type.IsBinary() ? type.length : sqllen;
}

// The longest text of a value, without a terminator: 11 holds "-2147483648", and 26 is a date of
// 10, a blank and a time of 15 with six decimals.
int32_t TextLength(const SqlType& type) {
  switch (type.code) {
  case kTypeNone:
    return kUnknownTextLength;
  case kTypeDate:
    return 10;
  case kTypeTime:
    return 15;
  case kTypeTimestamp:
  case kTypeDateTimeRecord:
    return 26;
  case kTypeBit:
    return 1;
  case kTypeTinyint:
    return 3;
  case kTypeSmallint:
  case kTypeUnsignedSmallint:
    return 6;
  case kTypeInt:
  case kTypeUnsignedInt:
    return 11;
  case kTypeBigint:
  case kTypeUnsignedBigint:
    return 20;
  case kTypeReal:
  case kTypeDouble:
    return 24;
  case kTypeDecimal:
    // Room for the sign and the point: "-12345678.90" of a decimal(10,2) takes 12.
    return type.precision + 2;
  case kTypeNchar:
  case kTypeNvarchar:
    return static_cast<int32_t>(std::min<int64_t>(4LL * type.length, kLongLength));
  default:
    return std::min(type.length, kLongLength);
  }
}

SqlType CommonType(const SqlType& a, const SqlType& b) {
  if (!a.Known())
    return b;
  if (!b.Known())
    return a;
  // Two decimals go on to ArithmeticType, because length says nothing about their precision and
  // scale.
  if (a.code == b.code && a.code != kTypeDecimal)
    return a.length >= b.length ? a : b;
  if (a.IsNumeric() && b.IsNumeric())
    return ArithmeticType(a, b);
  if (a.IsDateTime() && b.IsDateTime())
    return MakeType(kTypeTimestamp);
  // Stands before the text cases, so a byte string beside a text gives a byte string.
  if (a.IsBinary() || b.IsBinary())
    return a.IsLong() || b.IsLong() ? MakeType(kTypeLongBinary, kLongLength)
                                    : MakeType(kTypeBinary, std::max(TextLength(a), TextLength(b)));
  bool national = a.IsNational() || b.IsNational();
  int32_t length = std::max(TextLength(a), TextLength(b));
  if (a.IsLong() || b.IsLong())
    return MakeType(national ? kTypeLongNvarchar : kTypeLongVarchar, kLongLength);
  // TextLength counted four bytes per character for national types, so the division, rounded up,
  // returns to characters: nvarchar(10) beside a date gives 40 and again nvarchar(10).
  return national ? MakeType(kTypeNvarchar, (length + 3) / 4) : MakeType(kTypeVarchar, length);
}

SqlType ArithmeticType(const SqlType& a, const SqlType& b) {
  // An unknown type takes on the numeric type beside it; any other pair that is not wholly numeric
  // is computed as double.
  if (!a.IsNumeric() || !b.IsNumeric())
    return a.IsNumeric() && !b.Known() ? a
                                       : (b.IsNumeric() && !a.Known() ? b : MakeType(kTypeDouble));
  if (a.code == kTypeDecimal || b.code == kTypeDecimal) {
    if (Rank(a.code) > Rank(kTypeDecimal) || Rank(b.code) > Rank(kTypeDecimal))
      return MakeType(kTypeDouble);
    auto digits = [](const SqlType& t) {
      return t.code == kTypeDecimal ? t.precision - t.scale : TextLength(t) - 1;
    };
    int scale =
        std::max(a.code == kTypeDecimal ? a.scale : 0, b.code == kTypeDecimal ? b.scale : 0);
    // The larger count of whole digits, the larger scale and one digit for a carry: decimal(10,2)
    // with int has 8 and 10 whole digits, so 10 + 2 + 1 gives decimal(13,2).
    return DecimalType(std::min(127, std::max(digits(a), digits(b)) + scale + 1), scale);
  }
  if (a.code == kTypeReal && b.code == kTypeReal)
    return MakeType(kTypeReal);
  if (Rank(a.code) >= 7 || Rank(b.code) >= 7)
    return MakeType(kTypeDouble);
  // Counting int in makes it the smallest result: two tinyints give int, int with unsigned int
  // gives bigint.
  int rank = std::max({Rank(a.code), Rank(b.code), Rank(kTypeInt)});
  return MakeType(rank == 3 ? kTypeInt : (rank == 5 ? kTypeUnsignedBigint : kTypeBigint));
}

// The column is inserted as it stands, so it must already be written as SQL needs it. Some results
// have an OR at their top level and need parentheses when joined to another condition by AND. An
// empty result means there is nothing to check.
std::string TypeCheck(const SqlType& type, const std::string& column) {
  switch (type.code) {
  case kTypeTinyint:
    return Range(column, "0", "255");
  case kTypeSmallint:
    return Range(column, "-32768", "32767");
  case kTypeUnsignedSmallint:
    return Range(column, "0", "65535");
  case kTypeInt:
    return Range(column, "-2147483648", "2147483647");
  case kTypeUnsignedInt:
    return Range(column, "0", "4294967295");
  case kTypeBigint:
    return column + " = CAST(" + column + " AS INTEGER)";
  // BETWEEN alone would admit bytes that begin with "17" and go on with letters, hence the GLOB
  // test for digits.
  case kTypeUnsignedBigint:
    // An integer from 0, or the digits of a value beyond the integers (byte strings compare
    // byte by byte).
    return column + " = CAST(" + column + " AS INTEGER) AND " + column + " >= 0 OR typeof(" +
           column + ") = 'blob' AND length(" + column +
           ") = " + std::to_string(kUnsignedBigDigits) + " AND " + column + " BETWEEN " +
           BlobLiteral("09223372036854775808") + " AND " + BlobLiteral("18446744073709551615") +
           " AND CAST(" + column + " AS TEXT) NOT GLOB '*[^0-9]*'";
  case kTypeBit:
    return column + " IN (0, 1)";
  // 1e999 exceeds a double and is read as infinity, so no number fails the comparison.
  case kTypeReal:
  case kTypeDouble:
  case kTypeDecimal:
    // Texts and byte strings sort after every number.
    return column + " <= 1e999";
  // The modifier makes SQLite carry an overflowing day into the next month, so that a day the
  // month lacks no longer reads back as written.
  case kTypeDate:
    // IS gives false where = would give NULL, which a CHECK accepts: date() returns NULL for a
    // text it cannot read. For '2023-02-30' it returns '2023-03-02', which differs and fails.
    return column + " IS NULL OR date(" + column + ", '+0 days') IS " + column;
  case kTypeTime:
    // Only the first 8 characters are compared, as time() returns no fraction; '10:20' fails
    // against '10:20:00'.
    return column + " IS NULL OR time(" + column + ") IS substr(" + column + ", 1, 8)";
  case kTypeTimestamp:
    // A date alone is accepted too, through the second comparison.
    return column + " IS NULL OR datetime(" + column + ", '+0 days') IS substr(" + column +
           ", 1, 19) OR date(" + column + ", '+0 days') IS " + column;
  default:
    return {};
  }
}

std::string PrecisionCheck(const SqlType& type, const std::string& column) {
  if (type.code != kTypeDecimal)
    return {};
  // Below the value that rounds to 10^(precision - scale): precision - scale nines, a point,
  // scale nines and a five.
  int whole = type.precision - type.scale;
  // decimal(5,2) gives 999.995, and decimal(2,2), with no whole digits, 0.995. The bound itself is
  // excluded because it would round up to 1000.00.
  std::string bound = (whole > 0 ? std::string(static_cast<size_t>(whole), '9') : "0") + "." +
                      std::string(type.scale, '9') + "5";
  return column + " > -" + bound + " AND " + column + " < " + bound;
}

double RoundToScale(double value, int scale) {
  static constexpr double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                       1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                       1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  // 10^22 is the largest power of ten a double holds exactly; beyond it the value is returned
  // unchanged.
  if (scale < 0 || scale > 22)
    return value;
  double scaled = value * kPowers[scale];
  // From 2^52 on a floating value has no fraction left.
  if (!(std::fabs(scaled) < 0x1p52))
    return value;
  // Halves round away from zero, judged on the binary product: 1.005 at scale 2 becomes
  // 100.49999999999999 and so 1.0.
  return std::round(scaled) / kPowers[scale];
}

// Plain character types are limited in bytes, which the cast to BLOB makes length() count,
// national ones in characters: in a UTF-8 database 'é' fits nchar(1) but not char(1).
std::string LengthCheck(const SqlType& type, const std::string& column) {
  std::string limit = std::to_string(type.length);
  switch (type.code) {
  case kTypeChar:
  case kTypeVarchar:
  case kTypeBinary:
    return "length(CAST(" + column + " AS BLOB)) <= " + limit;
  case kTypeNchar:
  case kTypeNvarchar:
    return "length(" + column + ") <= " + limit;
  default:
    return {};
  }
}

} // namespace dblib
