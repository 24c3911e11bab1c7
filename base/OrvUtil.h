#pragma once
// Text routines shared by both packages: entry-point binding with a fallback, separated
// lists, database file names, character replacement, trailing blanks of fetched 8-bit
// values, and the routines that take SQL text apart.
//
// The path routines follow the usual rules for "\" and ":" and treat "/" as a delimiter
// wherever they treat "\" as one, so that paths of this platform work as well.
#include "platform/rtl/String.h"

#include <type_traits>

namespace orv {

// The target receives the address when it is not null, else the fallback.
void OrvAssignProcAddress(void*& target, void* address, void* fallback);

// Typed form for entry points: binds a function pointer of the exact type it is called with.
// The type comes from the target alone, so the fallback may be nullptr.
template <class F>
requires std::is_function_v<F>
void OrvAssignProcAddress(F*& target, void* address, std::type_identity_t<F>* fallback) {
  target = address ? reinterpret_cast<F*>(address) : fallback;
}

// Appends the separator (when the list is not empty) and then the value.
void OrvConcateField(vcl::String& list, const vcl::String& separator, const vcl::String& value);
// Like OrvConcateField, but an empty value changes nothing.
void OrvConcateEmptyField(vcl::String& list, const vcl::String& separator,
                          const vcl::String& value);
// The field with the 1-based index; empty for an index out of range. Only the first
// character of a longer separator is cut from the field that follows it.
vcl::String OrvExtractField(const vcl::String& text, const vcl::String& separator,
                            vcl::Integer index);

// True when the text begins with a delimiter, "./", ".\", "../" or "..\".
bool OrvIsPath(const vcl::String& text);
// The file name of a database file without its folder and extension, where the text
// names a drive or is a path; otherwise the text without its extension.
vcl::String OrvExtractFilePrefix(const vcl::String& text);
// The text with every character that occurs in chars replaced by the replacement.
vcl::String OrvReplaceChar(const vcl::String& chars, const vcl::String& replacement,
                           const vcl::String& text);

// Cuts trailing bytes of value 32 or less from 8-bit zero-terminated text, in place.
char* OrvTrimTrailBlanks(char* text);

// The first table of the FROM clause, without its owner; empty when there is none.
vcl::String OrvGetTableNameFromSQL(const vcl::String& sql);
// The owner the FROM clause names for its first table; empty when it names none.
vcl::String OrvGetTableOwnerFromSQL(const vcl::String& sql);
// The ORDER BY fields as a ";"-separated list; directions receives "ASC" or "DESC" for
// each field, in the same order. Items of empty text or holding a ";" are left out.
vcl::String OrvGetOrderByFromSQL(const vcl::String& sql, vcl::String& directions);
// The names of the host variables (":name"), ";"-separated, every occurrence listed.
vcl::String OrvGetParamsFromSQL(const vcl::String& sql);

// The scanner behind the SQL-text routines; not part of the package's interface.
namespace detail {

// Kinds of token; tkSelect to tkForUpdate are the clause kinds a caller passes back in.
enum TSQLTokenKind : uint8_t {
  tkNone,       // not produced; the clause before any keyword
  tkTableName,  // a word in FROM, or a word or quoted name directly followed by "."
  tkFieldName,  // a word outside FROM, or a word or quoted name after "."
  tkAscending,  // ASC, ASCENDING
  tkDescending, // DESC, DESCENDING
  tkSelect,     // SELECT
  tkFrom,       // FROM
  tkWhere,      // WHERE
  tkGroupBy,    // GROUP BY
  tkHaving,     // HAVING
  tkUnion,      // UNION
  tkPlan,       // PLAN
  tkOrderBy,    // ORDER BY
  tkForUpdate,  // FOR UPDATE
  tkEnd,        // end of text
  tkPredicate,  // a run of "<", "=" and ">"
  tkValue,      // a quoted text on its own, NULL, or IS not followed by [NOT] NULL
  tkIsNull,     // IS NULL
  tkIsNotNull,  // IS NOT NULL
  tkLike,       // LIKE
  tkAnd,        // AND
  tkOr,         // OR
  tkNumber,     // a digit and the digits and "." that follow it
  tkAsterisk,   // "*" in the SELECT clause
  tkComment,    // "//" to the line end, or "/*" to "*/"
  tkDistinct,   // DISTINCT in the SELECT clause
  tkAssignment, // ":="
};

// Reads one token from zero-terminated text and advances the position past it. Keywords
// compare without regard to case by the user's locale. Never reads past the terminating
// zero: an unterminated quote is read as word characters, an unterminated comment ends
// with the text.
TSQLTokenKind ScanSQLToken(const char16_t*& position, vcl::String& token, TSQLTokenKind clause);

} // namespace detail

} // namespace orv
