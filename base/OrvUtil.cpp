#include "base/OrvUtil.h"

#include <algorithm>
#include <cstring>
#include <string_view>

using namespace vcl;

namespace orv {

namespace {

constexpr std::u16string_view NameDelimiters = u"\\/:";

bool IsDelimiter(char16_t c) {
  return c == u'\\' || c == u'/';
}

bool IsAsciiLetter(char16_t c) {
  return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}

// A drive letter with its colon, or the leading double delimiter of a server and share.
bool HasDrivePart(const String& text) {
  if (text.size() < 2)
    return false;
  return (IsAsciiLetter(text[0]) && text[1] == u':') ||
         (IsDelimiter(text[0]) && IsDelimiter(text[1]));
}

} // namespace

void OrvAssignProcAddress(void*& target, void* address, void* fallback) {
  target = address ? address : fallback;
}

void OrvConcateField(String& list, const String& separator, const String& value) {
  if (!list.empty())
    list += separator;
  list += value;
}

void OrvConcateEmptyField(String& list, const String& separator, const String& value) {
  if (!list.empty() && !value.empty())
    list += separator;
  list += value;
}

String OrvExtractField(const String& text, const String& separator, Integer index) {
  String rest = text;
  Integer cut = 0;
  Integer field = 0;
  while (field != index && cut < Length(rest)) {
    Delete(rest, 1, cut);
    cut = Pos(separator, rest);
    if (cut == 0)
      cut = Length(rest) + 1;
    ++field;
  }
  if (field == index && cut > 0)
    return Copy(rest, 1, cut - 1);
  return String();
}

bool OrvIsPath(const String& text) {
  constexpr std::u16string_view prefixes[] = {u"/", u"\\", u"./", u".\\", u"../", u"..\\"};
  return std::any_of(std::begin(prefixes), std::end(prefixes),
                     [&](std::u16string_view prefix) { return text.starts_with(prefix); });
}

String OrvExtractFilePrefix(const String& text) {
  String name = text;
  const size_t lastDelimiter = text.find_last_of(NameDelimiters);
  if ((HasDrivePart(text) || OrvIsPath(text)) && lastDelimiter != String::npos)
    name = text.substr(lastDelimiter + 1);
  const size_t dot = name.rfind(u'.');
  if (dot != String::npos && name.find_first_of(NameDelimiters, dot) == String::npos)
    name.erase(dot);
  return name;
}

String OrvReplaceChar(const String& chars, const String& replacement, const String& text) {
  String result;
  result.reserve(text.size());
  for (const char16_t c : text) {
    if (chars.find(c) != String::npos)
      result += replacement;
    else
      result += c;
  }
  return result;
}

char* OrvTrimTrailBlanks(char* text) {
  if (!text)
    return text;
  const size_t length = std::strlen(text);
  size_t kept = length;
  while (kept > 0 && static_cast<unsigned char>(text[kept - 1]) <= 32)
    --kept;
  if (kept < length)
    text[kept] = '\0';
  return text;
}

} // namespace orv
