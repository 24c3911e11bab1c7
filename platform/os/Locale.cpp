#include "platform/os/Locale.h"

#include "platform/rtl/Exceptions.h"

#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/ustring.h>

#include <atomic>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

namespace vcl {

namespace {

// "de_DE.UTF-8@euro" -> "de_DE"; "C" and "POSIX" -> root.
std::string LocaleIdOf(std::string name) {
  name = name.substr(0, name.find_first_of(".@"));
  if (name == "C" || name == "POSIX")
    return std::string();
  return name;
}

std::string LocaleFromEnvironment() {
  for (const char* variable : {"LC_ALL", "LC_COLLATE", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value && *value)
      return LocaleIdOf(value);
  }
  return std::string();
}

std::mutex LocaleLock;

std::string& CurrentLocale() {
  static std::string locale = LocaleFromEnvironment();
  return locale;
}

std::string CurrentLocaleId() {
  std::lock_guard lock(LocaleLock);
  return CurrentLocale();
}

// ICU collators are not safe for concurrent use, so each thread keeps its own, per locale.
struct Collators {
  std::unique_ptr<icu::Collator> IgnoreCase;
  std::unique_ptr<icu::Collator> MatchCase;
};

std::unique_ptr<icu::Collator> MakeCollator(const std::string& localeId,
                                            icu::Collator::ECollationStrength strength) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::Collator> collator(
      icu::Collator::createInstance(icu::Locale(localeId.c_str()), status));
  if (U_SUCCESS(status)) {
    collator->setStrength(strength);
    collator->setAttribute(UCOL_ALTERNATE_HANDLING, UCOL_NON_IGNORABLE, status);
  }
  if (U_FAILURE(status))
    throw Exception(u"No collation for the locale '" + Utf8ToString(localeId) + u"': " +
                    Utf8ToString(u_errorName(status)));
  return collator;
}

// Counts the changes of the locale, so that a thread finds its collators without the lock.
std::atomic<unsigned> LocaleGeneration{0};

icu::Collator& CollatorFor(bool ignoreCase) {
  thread_local std::map<std::string, Collators> cache;
  thread_local std::pair<const std::string, Collators>* current = nullptr;
  thread_local unsigned currentGeneration = 0;
  unsigned generation = LocaleGeneration.load(std::memory_order_acquire);
  if (!current || currentGeneration != generation) {
    current = &*cache.try_emplace(CurrentLocaleId()).first;
    currentGeneration = generation;
  }
  std::unique_ptr<icu::Collator>& collator =
      ignoreCase ? current->second.IgnoreCase : current->second.MatchCase;
  if (!collator)
    collator = MakeCollator(current->first,
                            ignoreCase ? icu::Collator::SECONDARY : icu::Collator::TERTIARY);
  return *collator;
}

using CaseMapping = int32_t (*)(UChar*, int32_t, const UChar*, int32_t, const char*, UErrorCode*);

String MapCase(std::u16string_view s, CaseMapping mapping) {
  std::string localeId = CurrentLocaleId();
  String result(s.size(), u'\0');
  for (;;) {
    UErrorCode status = U_ZERO_ERROR;
    int32_t n = mapping(result.data(), int32_t(result.size()), s.data(), int32_t(s.size()),
                        localeId.c_str(), &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
      result.resize(size_t(n));
      continue;
    }
    if (U_FAILURE(status))
      throw Exception(u"Case mapping failed: " + Utf8ToString(u_errorName(status)));
    result.resize(size_t(n));
    return result;
  }
}

} // namespace

String UserLocale() {
  return Utf8ToString(CurrentLocaleId());
}

void SetUserLocale(const String& name) {
  std::string id = LocaleIdOf(StringToUtf8(name));
  std::lock_guard lock(LocaleLock);
  CurrentLocale() = id;
  LocaleGeneration.fetch_add(1, std::memory_order_release);
}

Integer LocaleCompare(std::u16string_view a, std::u16string_view b, bool ignoreCase) {
  // An empty view may carry a null pointer, which ICU refuses.
  const char16_t* pa = a.empty() ? u"" : a.data();
  const char16_t* pb = b.empty() ? u"" : b.data();
  UErrorCode status = U_ZERO_ERROR;
  UCollationResult r =
      CollatorFor(ignoreCase).compare(pa, int32_t(a.size()), pb, int32_t(b.size()), status);
  if (U_FAILURE(status))
    throw Exception(u"Collation failed: " + Utf8ToString(u_errorName(status)));
  return r;
}

String LocaleUpperCase(std::u16string_view s) {
  return MapCase(s, u_strToUpper);
}
String LocaleLowerCase(std::u16string_view s) {
  return MapCase(s, u_strToLower);
}

Integer CompareStringW(Cardinal locale, Cardinal flags, const char16_t* s1, Integer n1,
                       const char16_t* s2, Integer n2) {
  if (locale != LOCALE_USER_DEFAULT || (flags & ~(NORM_IGNORECASE | SORT_STRINGSORT)) != 0 ||
      n1 < -1 || n2 < -1 || (!s1 && n1 != 0) || (!s2 && n2 != 0))
    return 0;
  std::u16string_view a = n1 == -1 ? std::u16string_view(s1) : std::u16string_view(s1, n1);
  std::u16string_view b = n2 == -1 ? std::u16string_view(s2) : std::u16string_view(s2, n2);
  try {
    Integer r = LocaleCompare(a, b, (flags & NORM_IGNORECASE) != 0);
    return r < 0 ? CSTR_LESS_THAN : r == 0 ? CSTR_EQUAL : CSTR_GREATER_THAN;
  } catch (const Exception&) {
    return 0;
  }
}

} // namespace vcl
