#include "platform/rtl/String.h"

#include "platform/os/Locale.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace vcl {

namespace {

constexpr char32_t ReplacementChar = 0xFFFD;

bool IsContinuation(unsigned char c) {
  return (c & 0xC0) == 0x80;
}

// Decodes one code point at text[i] and advances i. A malformed sequence yields U+FFFD and
// consumes its maximal valid prefix (at least one byte), so each fault gives one replacement.
char32_t DecodeUtf8(std::string_view text, size_t& i) {
  auto lead = static_cast<unsigned char>(text[i++]);
  if (lead < 0x80)
    return lead;
  int extra;
  char32_t cp;
  unsigned char low = 0x80, high = 0xBF; // allowed range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    extra = 1;
    cp = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    extra = 2;
    cp = lead & 0x0F;
    if (lead == 0xE0)
      low = 0xA0; // overlong
    else if (lead == 0xED)
      high = 0x9F; // surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    extra = 3;
    cp = lead & 0x07;
    if (lead == 0xF0)
      low = 0x90; // overlong
    else if (lead == 0xF4)
      high = 0x8F; // above U+10FFFF
  } else {
    return ReplacementChar;
  }
  for (int k = 0; k < extra; ++k) {
    if (i >= text.size())
      return ReplacementChar;
    auto c = static_cast<unsigned char>(text[i]);
    if (k == 0 ? (c < low || c > high) : !IsContinuation(c))
      return ReplacementChar;
    cp = (cp << 6) | (c & 0x3F);
    ++i;
  }
  return cp;
}

// Decodes one code point at text[i] and advances i; an unpaired surrogate yields U+FFFD.
char32_t DecodeUtf16(std::u16string_view text, size_t& i) {
  char16_t c = text[i++];
  if (c < 0xD800 || c > 0xDFFF)
    return c;
  if (c <= 0xDBFF && i < text.size() && text[i] >= 0xDC00 && text[i] <= 0xDFFF) {
    char16_t low = text[i++];
    return 0x10000 + ((char32_t(c) - 0xD800) << 10) + (char32_t(low) - 0xDC00);
  }
  return ReplacementChar;
}

size_t Utf8Length(char32_t cp) {
  return cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4;
}

char16_t AsciiUpper(char16_t c) {
  return c >= u'a' && c <= u'z' ? char16_t(c - 32) : c;
}
char16_t AsciiLower(char16_t c) {
  return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c;
}

bool IsBlank(char16_t c) {
  return c <= 32;
}

// The length of the leading run of 7-bit bytes of from[0, count), widened into to (room for
// count units) sixteen at a time where the processor can; units after the run may be written
// too, and mean nothing.
inline size_t WidenAsciiPrefix(const char* from, size_t count, char16_t* to) {
  size_t i = 0;
#ifdef __SSE2__
  const __m128i zero = _mm_setzero_si128();
  auto block = [&](size_t at) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + at));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + at), _mm_unpacklo_epi8(bytes, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + at + 8), _mm_unpackhi_epi8(bytes, zero));
    return _mm_movemask_epi8(bytes);
  };
  if (count >= 16) {
    for (; i + 16 <= count; i += 16)
      if (const int high = block(i))
        return i + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(high)));
    // The last, partial block again from sixteen before the end.
    if (i < count) {
      const size_t last = count - 16;
      if (const int high = block(last))
        return last + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(high)));
    }
    return count;
  }
#endif
  for (; i < count && static_cast<unsigned char>(from[i]) < 0x80; ++i)
    to[i] = static_cast<unsigned char>(from[i]);
  return i;
}

// Widens the UTF-8 text after its leading 7-bit run of ascii bytes into to, which has room for
// one unit per byte (a UTF-16 form is never longer than its UTF-8); the units of the whole
// text. Out of line: most text never comes here.
[[gnu::noinline]] size_t WidenUtf8After(std::string_view text, size_t ascii, char16_t* to) {
  size_t n = ascii;
  for (size_t i = ascii; i < text.size();) {
    const char32_t cp = DecodeUtf8(text, i);
    if (cp >= 0x10000) {
      to[n++] = char16_t(0xD800 + ((cp - 0x10000) >> 10));
      to[n++] = char16_t(0xDC00 + ((cp - 0x10000) & 0x3FF));
    } else {
      to[n++] = char16_t(cp);
    }
  }
  return n;
}

// The UTF-16 units of the UTF-8 text, written into to as WidenUtf8After says.
inline size_t WidenUtf8(std::string_view text, char16_t* to) {
  // Most text is 7-bit throughout: its leading run is widened in one go.
  const size_t ascii = WidenAsciiPrefix(text.data(), text.size(), to);
  return ascii == text.size() ? ascii : WidenUtf8After(text, ascii, to);
}

// The length of the text's leading run of 7-bit UTF-16 code units, narrowed into to when to
// is given (room for the whole text) eight at a time where the processor can; bytes after
// the run may be written too, and mean nothing.
size_t NarrowAsciiPrefix(std::u16string_view text, char* to) {
  const size_t count = text.size();
  size_t i = 0;
#ifdef __SSE2__
  const __m128i high = _mm_set1_epi16(static_cast<short>(0xFF80));
  auto block = [&](size_t at) {
    const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + at));
    if (to)
      _mm_storel_epi64(reinterpret_cast<__m128i*>(to + at), _mm_packus_epi16(units, units));
    // Two mask bits for each unit above 7 bits.
    return ~_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(units, high), _mm_setzero_si128())) &
           0xFFFF;
  };
  if (count >= 8) {
    for (; i + 8 <= count; i += 8)
      if (const int wide = block(i))
        return i + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(wide))) / 2;
    if (i < count) {
      const size_t last = count - 8;
      if (const int wide = block(last))
        return last + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(wide))) / 2;
    }
    return count;
  }
#endif
  for (; i < count && text[i] < 0x80; ++i)
    if (to)
      to[i] = static_cast<char>(text[i]);
  return i;
}

} // namespace

String Utf8ToString(std::string_view text) {
  String result(text.size(), u'\0');
  result.resize(WidenUtf8(text, result.data()));
  return result;
}

void Utf8ToStringInto(std::string_view text, String& out) {
  out.resize(text.size());
  out.resize(WidenUtf8(text, out.data()));
}

Utf8String StringToUtf8(std::u16string_view text) {
  // The 7-bit leading run is narrowed in one go; the rest grows by whole characters.
  Utf8String result(text.size(), '\0');
  const size_t ascii = NarrowAsciiPrefix(text, result.data());
  if (ascii == text.size())
    return result;
  result.resize(ascii);
  result.reserve(ascii + Utf8ByteLength(text.substr(ascii)));
  for (size_t i = ascii; i < text.size();) {
    char32_t cp = DecodeUtf16(text, i);
    char bytes[4];
    size_t n;
    if (cp < 0x80) {
      bytes[0] = char(cp);
      n = 1;
    } else if (cp < 0x800) {
      bytes[0] = char(0xC0 | (cp >> 6));
      bytes[1] = char(0x80 | (cp & 0x3F));
      n = 2;
    } else if (cp < 0x10000) {
      bytes[0] = char(0xE0 | (cp >> 12));
      bytes[1] = char(0x80 | ((cp >> 6) & 0x3F));
      bytes[2] = char(0x80 | (cp & 0x3F));
      n = 3;
    } else {
      bytes[0] = char(0xF0 | (cp >> 18));
      bytes[1] = char(0x80 | ((cp >> 12) & 0x3F));
      bytes[2] = char(0x80 | ((cp >> 6) & 0x3F));
      bytes[3] = char(0x80 | (cp & 0x3F));
      n = 4;
    }
    result.append(bytes, n);
  }
  return result;
}

bool StringToAsciiInto(std::u16string_view text, char* to) {
  return NarrowAsciiPrefix(text, to) == text.size();
}

size_t Utf8CutLength(std::string_view text, size_t limit) {
  if (text.size() <= limit)
    return text.size();
  size_t n = limit;
  while (n > 0 && IsContinuation(static_cast<unsigned char>(text[n])))
    --n;
  return n;
}

size_t Utf8ByteLength(std::u16string_view text) {
  size_t n = NarrowAsciiPrefix(text, nullptr);
  for (size_t i = n; i < text.size();)
    n += Utf8Length(DecodeUtf16(text, i));
  return n;
}

size_t Utf16LengthOfUtf8(std::string_view text) {
  size_t n = 0;
  for (size_t i = 0; i < text.size();)
    n += DecodeUtf8(text, i) >= 0x10000 ? 2 : 1;
  return n;
}

String Copy(const String& s, Integer index, Integer count) {
  index = std::max(index, 1);
  if (count <= 0 || index > Length(s))
    return String();
  return s.substr(size_t(index - 1), size_t(count));
}

void Delete(String& s, Integer index, Integer count) {
  if (index < 1 || index > Length(s) || count <= 0)
    return;
  s.erase(size_t(index - 1), size_t(count));
}

void Insert(const String& substr, String& s, Integer index) {
  index = std::clamp(index, 1, Length(s) + 1);
  s.insert(size_t(index - 1), substr);
}

Integer Pos(const String& substr, const String& s) {
  if (substr.empty())
    return 0;
  size_t p = s.find(substr);
  return p == String::npos ? 0 : Integer(p + 1);
}

String TrimLeft(const String& s) {
  auto first = std::find_if_not(s.begin(), s.end(), IsBlank);
  return String(first, s.end());
}

String TrimRight(const String& s) {
  auto last = std::find_if_not(s.rbegin(), s.rend(), IsBlank).base();
  return String(s.begin(), last);
}

String Trim(const String& s) {
  return TrimLeft(TrimRight(s));
}

String UpperCase(const String& s) {
  String result(s);
  std::transform(result.begin(), result.end(), result.begin(), AsciiUpper);
  return result;
}

String LowerCase(const String& s) {
  String result(s);
  std::transform(result.begin(), result.end(), result.begin(), AsciiLower);
  return result;
}

Integer CompareText(const String& a, const String& b) {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    Integer d = Integer(AsciiUpper(a[i])) - Integer(AsciiUpper(b[i]));
    if (d != 0)
      return d;
  }
  return Integer(a.size()) - Integer(b.size());
}

bool SameText(const String& a, const String& b) {
  return a.size() == b.size() && CompareText(a, b) == 0;
}

Integer CompareStr(const String& a, const String& b) {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    if (a[i] != b[i])
      return Integer(a[i]) - Integer(b[i]);
  }
  return Integer(a.size()) - Integer(b.size());
}

String AnsiUpperCase(const String& s) {
  return LocaleUpperCase(s);
}
String AnsiLowerCase(const String& s) {
  return LocaleLowerCase(s);
}
Integer AnsiCompareText(const String& a, const String& b) {
  return LocaleCompare(a, b, true);
}
bool AnsiSameText(const String& a, const String& b) {
  // Name look-ups mostly meet the very name they look for, which no collation can tell apart.
  return a == b || LocaleCompare(a, b, true) == 0;
}
Integer AnsiCompareStr(const String& a, const String& b) {
  return LocaleCompare(a, b, false);
}

size_t StrLen(const char16_t* p) {
  return p ? std::char_traits<char16_t>::length(p) : 0;
}

} // namespace vcl
