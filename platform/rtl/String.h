#pragma once
// Text types and the string routines of the run-time library.
//
// String is UTF-16, the type of every public interface. AnsiString is 8-bit text in the
// system code page, which on this platform is UTF-8, so AnsiString and Utf8String hold the
// same bytes; the two names say what a caller means. Conversions replace malformed or
// unpaired input by U+FFFD and never fail.
//
// Routines that take or give positions count from 1 and count UTF-16 code units, as this
// kind of run-time library does.
#include "platform/rtl/Types.h"

#include <string>
#include <string_view>

namespace vcl {

using String = std::u16string;
using AnsiString = std::string;
using Utf8String = std::string;

// Conversions between the encodings.
String Utf8ToString(std::string_view text);
// The same into out, whose storage is kept where it is large enough: for text read again and
// again into one string.
void Utf8ToStringInto(std::string_view text, String& out);
Utf8String StringToUtf8(std::u16string_view text);
// Writes the text's code units as bytes into to (room for text.size() bytes) and answers
// whether all of them were 7-bit; when not, what it wrote is no text.
bool StringToAsciiInto(std::u16string_view text, char* to);
inline String AnsiToString(std::string_view text) {
  return Utf8ToString(text);
}
inline void AnsiToStringInto(std::string_view text, String& out) {
  Utf8ToStringInto(text, out);
}
inline AnsiString StringToAnsi(std::u16string_view text) {
  return StringToUtf8(text);
}
// UTF-8 byte length of a UTF-16 text (unpaired surrogates count as U+FFFD, 3 bytes).
size_t Utf8ByteLength(std::u16string_view text);
// The length of the UTF-8 text cut to at most limit bytes without splitting a sequence.
size_t Utf8CutLength(std::string_view text, size_t limit);
// Number of UTF-16 code units that the UTF-8 bytes decode to.
size_t Utf16LengthOfUtf8(std::string_view text);

// Pascal-style routines, 1-based. Out-of-range arguments are clipped, never fail.
inline Integer Length(const String& s) {
  return static_cast<Integer>(s.size());
}
String Copy(const String& s, Integer index, Integer count);
void Delete(String& s, Integer index, Integer count);
void Insert(const String& substr, String& s, Integer index);
// 1-based position of the first occurrence of substr, 0 when absent or substr is empty.
Integer Pos(const String& substr, const String& s);

// Remove characters of code 32 or less.
String Trim(const String& s);
String TrimLeft(const String& s);
String TrimRight(const String& s);

// ASCII-only case mapping and comparison (only A-Z and a-z are folded).
String UpperCase(const String& s);
String LowerCase(const String& s);
Integer CompareText(const String& a, const String& b);
bool SameText(const String& a, const String& b);
Integer CompareStr(const String& a, const String& b);

// Locale-aware routines, by the user's locale (see platform/os/Locale.h).
String AnsiUpperCase(const String& s);
String AnsiLowerCase(const String& s);
// Case-insensitive order: <0, 0, >0.
Integer AnsiCompareText(const String& a, const String& b);
bool AnsiSameText(const String& a, const String& b);
// Case-sensitive order.
Integer AnsiCompareStr(const String& a, const String& b);

// Length of a zero-terminated text, and its String.
size_t StrLen(const char16_t* p);
inline String StrPas(const char16_t* p) {
  return p ? String(p) : String();
}

// Literal helper for 8-bit text in code: S("abc") == u"abc" for ASCII.
inline String S(std::string_view ascii) {
  return AnsiToString(ascii);
}

} // namespace vcl
