#pragma once
// The user's locale and the locale-aware text routines behind the run-time library's
// Ansi* routines.
//
// The locale is taken from the environment (LC_ALL, LC_COLLATE, LANG, the first one set),
// without its code set and modifier; "C", "POSIX" or none of them give the root locale.
// A program may set it; the setting holds for all threads.
#include "platform/rtl/String.h"

namespace vcl {

// ICU-style name of the user's locale ("de_DE"); empty for the root locale.
String UserLocale();
// Sets the user's locale ("de_DE", "sv", "de_DE.UTF-8"); an empty name selects the root locale.
void SetUserLocale(const String& name);

// Collation order by the user's locale: <0, 0, >0. Punctuation and blanks are significant.
// ignoreCase compares at secondary strength (case ignored, accents kept), else at tertiary.
Integer LocaleCompare(std::u16string_view a, std::u16string_view b, bool ignoreCase);
// Full case mapping by the user's locale (one character may become several).
String LocaleUpperCase(std::u16string_view s);
String LocaleLowerCase(std::u16string_view s);

constexpr Cardinal LOCALE_USER_DEFAULT = 0x400;
constexpr Cardinal NORM_IGNORECASE = 0x1;
constexpr Cardinal SORT_STRINGSORT = 0x1000;
constexpr Integer CSTR_LESS_THAN = 1;
constexpr Integer CSTR_EQUAL = 2;
constexpr Integer CSTR_GREATER_THAN = 3;

// Compares n1 units of s1 with n2 units of s2 (-1: up to the terminating zero) by the user's
// locale. Gives CSTR_LESS_THAN, CSTR_EQUAL or CSTR_GREATER_THAN, and 0 on failure: another
// locale than LOCALE_USER_DEFAULT, an unknown flag, a length below -1, or a null text.
Integer CompareStringW(Cardinal locale, Cardinal flags, const char16_t* s1, Integer n1,
                       const char16_t* s2, Integer n2);

} // namespace vcl
