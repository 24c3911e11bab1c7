// The SQL-text scanner and the routines over it, on any text: every scan ends within the
// text, and each ORDER BY field comes with its direction.
#include "base/OrvUtil.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

using namespace orv;
using vcl::String;

namespace {

void Require(bool condition) {
  if (!condition)
    std::abort();
}

// Counts separators plus one, so "a;;b" gives three fields and an empty text none; equal counts
// for two lists mean that their fields pair up.
size_t CountFields(const String& list) {
  if (list.empty())
    return 0;
  size_t count = 1;
  for (char16_t c : list)
    count += c == u';';
  return count;
}

void ScanAll(const String& sql, detail::TSQLTokenKind clause) {
  const char16_t* position = sql.c_str();
  // The end is the first NUL, not sql.size(): a fuzzed text may hold a NUL, and the scanner is
  // given only a pointer.
  const char16_t* end = position + std::u16string_view(sql.c_str()).size();
  String token;
  for (size_t tokens = 0;; ++tokens) {
    const char16_t* before = position;
    const detail::TSQLTokenKind kind = detail::ScanSQLToken(position, token, clause);
    Require(position >= before && position <= end);
    if (kind == detail::tkEnd)
      break;
    // A token that did not move the position would repeat for ever, so each one but the end must
    // take at least one character.
    Require(position > before && tokens <= sql.size());
    // A clause keyword becomes the context in which the tokens after it are scanned.
    if (kind >= detail::tkSelect && kind <= detail::tkForUpdate)
      clause = kind;
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const String sql = vcl::Utf8ToString(std::string_view(reinterpret_cast<const char*>(data), size));
  ScanAll(sql, detail::tkNone);
  ScanAll(sql, detail::tkFrom);
  OrvGetTableNameFromSQL(sql);
  OrvGetParamsFromSQL(sql);
  String directions;
  const String fields = OrvGetOrderByFromSQL(sql, directions);
  Require(CountFields(fields) == CountFields(directions));
  for (size_t i = 1; i <= CountFields(directions); ++i) {
    const String direction = OrvExtractField(directions, u";", static_cast<vcl::Integer>(i));
    Require(direction == u"ASC" || direction == u"DESC");
  }
  return 0;
}
