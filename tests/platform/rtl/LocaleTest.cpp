/*
 * Checks comparison, ordering and case mapping of text under a chosen user locale, and the
 * CompareStringW function with its flags, lengths and result codes. The locale is one setting
 * shared by the whole process, threads included, so the fixture saves it, starts each test in
 * en_US and restores it afterwards. Tests may therefore switch locale midway without switching
 * back.
 */
#include "platform/os/Locale.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

using namespace vcl;

namespace {

// Sets the user's locale for one test and puts the previous one back.
class LocaleTest : public ::testing::Test {
protected:
  void SetUp() override {
    // Must be read before the change; afterwards it would hold en_US and TearDown would have
    // nothing useful to restore.
    FSaved = UserLocale();
    SetUserLocale(u"en_US");
  }
  void TearDown() override { SetUserLocale(FSaved); }

private:
  String FSaved;
};

TEST_F(LocaleTest, CaseInsensitiveComparisonIgnoresCaseButNotAccents) {
  EXPECT_TRUE(AnsiSameText(u"Customer_ID", u"CUSTOMER_id"));
  EXPECT_TRUE(AnsiSameText(u"stra\u00DFe", u"STRA\u00DFE"));
  EXPECT_TRUE(AnsiSameText(u"\u00C4rger", u"\u00E4RGER"));
  EXPECT_FALSE(AnsiSameText(u"\u00E4rger", u"arger"));
  EXPECT_FALSE(AnsiSameText(u"resume", u"r\u00E9sum\u00E9"));
  // Punctuation and blanks count.
  EXPECT_FALSE(AnsiSameText(u"a-b", u"ab"));
  EXPECT_FALSE(AnsiSameText(u"a b", u"ab"));
  EXPECT_FALSE(AnsiSameText(u"ab", u"ab "));
  // A decomposed accent equals the composed one.
  EXPECT_TRUE(AnsiSameText(u"e\u0301", u"\u00C9"));
}

TEST_F(LocaleTest, OrderFollowsTheLocale) {
  EXPECT_LT(AnsiCompareText(u"apple", u"Banana"), 0); // code-unit order would say otherwise
  EXPECT_GT(AnsiCompareText(u"b", u"A"), 0);
  EXPECT_LT(AnsiCompareText(u"\u00E4", u"b"), 0); // an accented a sorts with a
  EXPECT_LT(AnsiCompareText(u"a", u"\u00E4"), 0);
  // The texts first differ at "2" against "1", which decides; the numbers 2 and 10 are not
  // compared as values.
  EXPECT_GT(AnsiCompareText(u"item2", u"item10"), 0); // digits compare one by one
  // The case-sensitive order separates case, and puts lower case first in English.
  EXPECT_NE(AnsiCompareStr(u"abc", u"ABC"), 0);
  EXPECT_LT(AnsiCompareStr(u"abc", u"ABC"), 0);
  // Letters decide before case does: c comes before d, so the upper-case text is still the smaller
  // one.
  EXPECT_LT(AnsiCompareStr(u"ABC", u"abd"), 0);
  EXPECT_EQ(AnsiCompareStr(u"same", u"same"), 0);

  // In Swedish, "ä" comes after "z".
  SetUserLocale(u"sv_SE");
  EXPECT_GT(AnsiCompareText(u"\u00E4", u"z"), 0);
  SetUserLocale(u"de_DE");
  EXPECT_LT(AnsiCompareText(u"\u00E4", u"z"), 0);
}

TEST_F(LocaleTest, CaseMappingByLocale) {
  // The result may be longer than the input: the sharp s becomes two letters, turning 9 characters
  // into 10.
  EXPECT_EQ(AnsiUpperCase(u"stra\u00DFe \u00E4\u00F6"), u"STRASSE \u00C4\u00D6");
  EXPECT_EQ(AnsiLowerCase(u"\u00C4BC"), u"\u00E4bc");
  EXPECT_EQ(AnsiUpperCase(u""), u"");
  SetUserLocale(u"tr_TR");
  // Turkish pairs the dotted i with a dotted capital, so the mapping must follow the locale in
  // force at the call.
  EXPECT_EQ(AnsiUpperCase(u"i"), u"\u0130");
  SetUserLocale(u"en_US");
  EXPECT_EQ(AnsiUpperCase(u"i"), u"I");
}

TEST_F(LocaleTest, LocaleNamesAreNormalised) {
  // The encoding and the modifier are dropped from the name, "C" becomes the empty name, and
  // comparison still ignores case under that empty name.
  SetUserLocale(u"de_DE.UTF-8@euro");
  EXPECT_EQ(UserLocale(), u"de_DE");
  SetUserLocale(u"C");
  EXPECT_EQ(UserLocale(), u"");
  SetUserLocale(u"");
  EXPECT_EQ(UserLocale(), u"");
  EXPECT_TRUE(AnsiSameText(u"Root", u"rOOT"));
}

TEST_F(LocaleTest, CompareStringWResults) {
  const Cardinal ci = NORM_IGNORECASE | SORT_STRINGSORT;
  struct Case {
    Cardinal flags;
    const char16_t* s1;
    Integer n1;
    const char16_t* s2;
    Integer n2;
    Integer expected;
  };
  // A length of -1 means text up to its terminator. A null pointer passes as empty text only with
  // length 0; null with another length, a length of -2 or the extra flag bit 0x2 gives 0, which is
  // distinct from the three comparison results.
  const Case cases[] = {
      {ci, u"abc", -1, u"ABC", -1, CSTR_EQUAL},
      {SORT_STRINGSORT, u"abc", -1, u"ABC", -1, CSTR_LESS_THAN},
      {ci, u"abc", -1, u"abd", -1, CSTR_LESS_THAN},
      {ci, u"b", -1, u"A", -1, CSTR_GREATER_THAN},
      {ci, u"abcdef", 3, u"ABCxyz", 3, CSTR_EQUAL}, // only the given lengths count
      {ci, u"ab", 2, u"abc", -1, CSTR_LESS_THAN},
      {ci, u"", -1, u"", 0, CSTR_EQUAL},
      {ci, nullptr, 0, u"", -1, CSTR_EQUAL},
      {ci, u"a-c", -1, u"ac", -1, CSTR_LESS_THAN},
      {ci, u"\u00E9", -1, u"e", -1, CSTR_GREATER_THAN},
      // Failures
      {ci, nullptr, 1, u"a", -1, 0},
      {ci, u"a", -1, nullptr, -1, 0},
      {ci, u"a", -2, u"a", -1, 0},
      {ci | 0x2, u"a", -1, u"a", -1, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CompareStringW(LOCALE_USER_DEFAULT, c.flags, c.s1, c.n1, c.s2, c.n2), c.expected)
        << (c.s1 ? StringToUtf8(c.s1) : "null") << " / " << (c.s2 ? StringToUtf8(c.s2) : "null");
  // Equal texts still give 0 here, because a locale argument other than LOCALE_USER_DEFAULT is
  // refused.
  EXPECT_EQ(CompareStringW(0x409, ci, u"a", -1, u"a", -1), 0);
}

TEST_F(LocaleTest, ThreadsShareTheSettingAndCompareSafely) {
  SetUserLocale(u"sv_SE");
  // Each thread writes just its own element and the main thread reads after the joins, so the
  // array needs no lock.
  bool results[4] = {};
  std::thread threads[4];
  for (int t = 0; t < 4; ++t)
    threads[t] = std::thread([&results, t] {
      // Collected in a local flag that stays false after the first wrong answer; the expectations
      // run later on the main thread.
      bool ok = true;
      for (int i = 0; i < 2000; ++i)
        ok = ok && AnsiCompareText(u"\u00E4", u"Z") > 0 && AnsiSameText(u"\u00C5", u"\u00E5");
      results[t] = ok;
    });
  for (std::thread& t : threads)
    t.join();
  for (bool ok : results)
    EXPECT_TRUE(ok);
}

} // namespace
