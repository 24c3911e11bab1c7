#pragma once
// The engine's SQL types: what a declared type text means, the type code and length a
// describe reports for it at each library version, the catalogue's domain numbers, the
// constraints that make SQLite keep a column's type and length, and the common type of the
// branches of an expression.
#include <cstdint>
#include <string>

namespace dblib {

// Type codes as the describe reports them (the nullable bit aside) and host variables carry.
enum TypeCode : int16_t {
  kTypeNone = 0,
  kTypeDate = 384,
  kTypeTime = 388,
  kTypeDateTimeRecord = 390,
  kTypeTimestamp = 392,
  kTypeVarchar = 448,
  kTypeChar = 452,
  kTypeLongVarchar = 456,
  kTypeString = 460,
  kTypeDouble = 480,
  kTypeReal = 482,
  kTypeDecimal = 484,
  kTypeInt = 496,
  kTypeSmallint = 500,
  kTypeBinary = 524,
  kTypeLongBinary = 528,
  kTypeVariableName = 600,
  kTypeTinyint = 604,
  kTypeBigint = 608,
  kTypeUnsignedInt = 612,
  kTypeUnsignedSmallint = 616,
  kTypeUnsignedBigint = 620,
  kTypeBit = 624,
  kTypeNationalString = 628,
  kTypeNchar = 632,
  kTypeNvarchar = 636,
  kTypeLongNvarchar = 640,
};

constexpr int32_t kLongLength = 32767;
// An unsigned bigint above 2^63 - 1, beyond SQLite's integers, is stored as a byte string of
// its decimal digits, this many with leading zeros: such values then sort after every integer
// and among themselves by value, and read as their number where SQLite converts them.
constexpr size_t kUnsignedBigDigits = 20;
// Whether a text is the digits of an integer from 2^63 to 2^64 - 1 (leading zeros allowed).
bool IsUnsignedBigNumber(const std::string& digits);
// The byte-string literal of the stored form of such an integer, from its digits.
std::string UnsignedBigLiteral(const std::string& digits);
// The length of a character value whose length nothing tells.
constexpr int32_t kUnknownTextLength = 8192;

// A column's or an expression's type. code 0: nothing is known of it (a host variable, NULL).
struct SqlType {
  int16_t code = kTypeNone;
  int32_t length = 0; // bytes (character, binary), characters (national types)
  uint8_t precision = 0, scale = 0;

  bool Known() const { return code != kTypeNone; }
  bool IsInteger() const {
    return code == kTypeInt || code == kTypeSmallint || code == kTypeTinyint ||
           code == kTypeBigint || code == kTypeUnsignedInt || code == kTypeUnsignedSmallint ||
           code == kTypeUnsignedBigint || code == kTypeBit;
  }
  bool IsNumeric() const {
    return IsInteger() || code == kTypeDecimal || code == kTypeReal || code == kTypeDouble;
  }
  // Character and national types, long ones included.
  bool IsText() const {
    return code == kTypeVarchar || code == kTypeChar || code == kTypeLongVarchar ||
           code == kTypeString || IsNational();
  }
  bool IsNational() const {
    return code == kTypeNchar || code == kTypeNvarchar || code == kTypeLongNvarchar ||
           code == kTypeNationalString;
  }
  bool IsBinary() const { return code == kTypeBinary || code == kTypeLongBinary; }
  bool IsLong() const {
    return code == kTypeLongVarchar || code == kTypeLongNvarchar || code == kTypeLongBinary;
  }
  bool IsDateTime() const {
    return code == kTypeDate || code == kTypeTime || code == kTypeTimestamp ||
           code == kTypeDateTimeRecord;
  }
};

SqlType MakeType(int16_t code, int32_t length = 0);
SqlType DecimalType(int precision, int scale);

// The type a declared type text names ("varchar(10)", "long binary", "unsigned int"); the
// affinity rules of the storage engine for names it does not know; code 0 for an empty text.
SqlType ParseDeclaredType(const std::string& text);
// Whether the text names a decimal type ("numeric(12,2)", "money"), which keeps its scale and
// precision; names the storage engine gives numeric affinity do not.
bool NamesDecimal(const std::string& text);
// Why a column cannot keep the type as declared (a precision beyond 1 to 127, a scale beyond
// the precision); empty when it can.
std::string DeclarationFault(const std::string& text);

// The code and length a describe reports: national types become character types below
// library version 10, and their length counts bytes of UTF-8.
void DescribeType(const SqlType& type, int libraryVersion, int16_t& sqltype, int16_t& sqllen);

// The catalogue's domain number, width and scale of a type.
int DomainId(const SqlType& type);
int32_t DomainWidth(const SqlType& type);

// How many bytes the value's text takes at most.
int32_t TextLength(const SqlType& type);

// The type of an expression whose branches have these types (if, case, coalesce).
SqlType CommonType(const SqlType& a, const SqlType& b);
// The type of an arithmetic expression over these operands.
SqlType ArithmeticType(const SqlType& a, const SqlType& b);

// The CHECK expression that keeps a column of this type holding values of its type and
// length; empty when every value is accepted. column is the quoted column name.
std::string TypeCheck(const SqlType& type, const std::string& column);
std::string LengthCheck(const SqlType& type, const std::string& column);
// The CHECK expression that keeps a decimal within its precision once rounded to its scale.
std::string PrecisionCheck(const SqlType& type, const std::string& column);

// A floating value rounded to a number of decimals, half away from zero; a value too large to
// have a fraction as it is.
double RoundToScale(double value, int scale);

} // namespace dblib
