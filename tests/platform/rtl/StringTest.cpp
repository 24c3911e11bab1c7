#include "platform/rtl/String.h"

#include <gtest/gtest.h>

using namespace vcl;

namespace {

TEST(StringConversion, MalformedUtf8BecomesOneReplacementPerFault) {
  struct Case {
    std::string bytes;
    String expected;
  };
  const Case cases[] = {
      {"abc", u"abc"},
      {"\xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80", u"ä€\U0001F600"},
      {"a\x80z", u"a\uFFFDz"},                           // stray continuation byte
      {"\xC0\xAF", u"\uFFFD\uFFFD"},                     // overlong lead bytes are never valid
      {"\xE0\x80\xAF", u"\uFFFD\uFFFD\uFFFD"},           // overlong three-byte form
      {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},           // encoded surrogate
      {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"}, // above U+10FFFF
      {"\xE2\x82z", u"\uFFFDz"},                         // truncated sequence, then a valid byte
      {"\xF0\x9F\x98", u"\uFFFD"},                       // truncated at the end
      {"\xFF", u"\uFFFD"},
      // Runs of 7-bit characters are taken a word at a time: faults and multibyte characters
      // at, inside and after the first word.
      {"", u""},
      {"abcdefgh\xC3\xA4", u"abcdefgh\u00E4"},
      {"abcdefg\x80"
       "abcdefghi",
       u"abcdefg\uFFFDabcdefghi"},
      {"abcdefghijklmnopq\xF0\x9F\x98\x80", u"abcdefghijklmnopq\U0001F600"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Utf8ToString(c.bytes), c.expected) << c.bytes;
    EXPECT_EQ(Utf16LengthOfUtf8(c.bytes), c.expected.size()) << c.bytes;
    EXPECT_EQ(AnsiToString(c.bytes), c.expected);
  }
}

TEST(StringConversion, LoneSurrogatesBecomeReplacementInUtf8) {
  const String lone = String(u"a") + char16_t(0xD800) + u"b" + char16_t(0xDC00);
  EXPECT_EQ(StringToUtf8(lone), "a\xEF\xBF\xBD"
                                "b\xEF\xBF\xBD");
  EXPECT_EQ(Utf8ByteLength(lone), 8u);
  // A high surrogate at the very end, and a correct pair.
  EXPECT_EQ(StringToUtf8(String(u"x") + char16_t(0xDBFF)), "x\xEF\xBF\xBD");
  EXPECT_EQ(StringToUtf8(u"\U0001F600"), "\xF0\x9F\x98\x80");
  EXPECT_EQ(Utf8ByteLength(u"a\u00E4\u20AC\U0001F600"), 10u);
  EXPECT_EQ(StringToAnsi(u"\u00E4"), "\xC3\xA4");
}

TEST(StringConversion, SevenBitRunsOfEveryLengthRoundTripWithAWideCharacterAnywhere) {
  // The 7-bit runs go in blocks of eight and sixteen units, the last block overlapping the
  // one before: every length around the blocks, with a character of two and of four UTF-8
  // bytes at every place. One string takes every text in turn, longer and shorter ones.
  String reused = u"left over from an earlier text of some length";
  for (size_t length = 0; length <= 40; ++length) {
    const std::string ascii(length, 'q');
    EXPECT_EQ(Utf8ToString(ascii), String(length, u'q'));
    EXPECT_EQ(StringToUtf8(String(length, u'q')), ascii);
    char narrow[48] = {};
    EXPECT_TRUE(StringToAsciiInto(String(length, u'q'), narrow));
    EXPECT_EQ(std::string(narrow), ascii);
    for (size_t at = 0; at < length; ++at)
      for (const auto& [bytes, unit] :
           {std::pair<std::string, String>{"\xC3\xA4", u"\u00E4"},
            std::pair<std::string, String>{"\xF0\x9F\x98\x80", u"\U0001F600"}}) {
        std::string utf8 = ascii;
        utf8.replace(at, 1, bytes);
        String utf16(length, u'q');
        utf16.replace(at, 1, unit);
        EXPECT_EQ(Utf8ToString(utf8), utf16) << length << " " << at;
        Utf8ToStringInto(utf8, reused);
        EXPECT_EQ(reused, utf16) << length << " " << at;
        EXPECT_EQ(StringToUtf8(utf16), utf8) << length << " " << at;
        EXPECT_EQ(Utf8ByteLength(utf16), utf8.size()) << length << " " << at;
        EXPECT_FALSE(StringToAsciiInto(utf16, narrow)) << length << " " << at;
      }
  }
}

TEST(StringRoutines, CopyDeleteInsertClipAtEdges) {
  const String s = u"abcdef";
  EXPECT_EQ(Copy(s, 1, 3), u"abc");
  EXPECT_EQ(Copy(s, 0, 2), u"ab"); // index below 1 counts from 1
  EXPECT_EQ(Copy(s, -5, 2), u"ab");
  EXPECT_EQ(Copy(s, 5, 100), u"ef");
  EXPECT_EQ(Copy(s, 6, 1), u"f");
  EXPECT_EQ(Copy(s, 7, 1), u"");
  EXPECT_EQ(Copy(s, 2, 0), u"");
  EXPECT_EQ(Copy(s, 2, -1), u"");

  struct DeleteCase {
    Integer index, count;
    String expected;
  };
  for (const DeleteCase& c :
       {DeleteCase{1, 1, u"bcdef"}, DeleteCase{3, 2, u"abef"}, DeleteCase{5, 100, u"abcd"},
        DeleteCase{0, 2, u"abcdef"}, DeleteCase{7, 1, u"abcdef"}, DeleteCase{2, 0, u"abcdef"},
        DeleteCase{2, -3, u"abcdef"}}) {
    String t = s;
    Delete(t, c.index, c.count);
    EXPECT_EQ(t, c.expected) << c.index << "," << c.count;
  }

  struct InsertCase {
    Integer index;
    String expected;
  };
  for (const InsertCase& c :
       {InsertCase{1, u"XYabc"}, InsertCase{2, u"aXYbc"}, InsertCase{4, u"abcXY"},
        InsertCase{99, u"abcXY"}, InsertCase{0, u"XYabc"}, InsertCase{-3, u"XYabc"}}) {
    String t = u"abc";
    Insert(u"XY", t, c.index);
    EXPECT_EQ(t, c.expected) << c.index;
  }
}

TEST(StringRoutines, PosFindsFirstOccurrence) {
  EXPECT_EQ(Pos(u"b", u"abcb"), 2);
  EXPECT_EQ(Pos(u"abcb", u"abcb"), 1);
  EXPECT_EQ(Pos(u"x", u"abcb"), 0);
  EXPECT_EQ(Pos(u"", u"abc"), 0);
  EXPECT_EQ(Pos(u"abcd", u"abc"), 0);
  EXPECT_EQ(Pos(u"a", u""), 0);
}

TEST(StringRoutines, TrimRemovesControlCharactersAndBlanks) {
  const String s = String(u"\t \x01") + u"a b" + u"\r\n " + char16_t(0);
  EXPECT_EQ(Trim(s), u"a b");
  EXPECT_EQ(TrimLeft(s), String(u"a b\r\n ") + char16_t(0));
  EXPECT_EQ(TrimRight(s), u"\t \x01"
                          u"a b");
  EXPECT_EQ(Trim(u"  \t "), u"");
  EXPECT_EQ(Trim(u"\u00A0x\u00A0"), u"\u00A0x\u00A0"); // only codes up to 32 are blanks
}

TEST(StringRoutines, AsciiCaseRoutinesFoldOnlyLatinLetters) {
  EXPECT_EQ(UpperCase(u"abz\u00E4{"), u"ABZ\u00E4{");
  EXPECT_EQ(LowerCase(u"ABZ\u00C4@"), u"abz\u00C4@");
  EXPECT_EQ(CompareText(u"abc", u"ABC"), 0);
  EXPECT_TRUE(SameText(u"Hello", u"hELLO"));
  EXPECT_FALSE(SameText(u"\u00E4", u"\u00C4"));
  EXPECT_LT(CompareText(u"abc", u"ABD"), 0);
  EXPECT_LT(CompareText(u"ab", u"ABC"), 0);
  EXPECT_GT(CompareText(u"b", u"A"), 0);
  // "_" (0x5F) lies between the upper- and lower-case letters; folding to upper case puts it
  // after them.
  EXPECT_LT(CompareText(u"a", u"_"), 0);
  EXPECT_LT(CompareStr(u"B", u"a"), 0);
  EXPECT_NE(CompareStr(u"a", u"A"), 0);
  EXPECT_EQ(CompareStr(u"same", u"same"), 0);
}

TEST(StringRoutines, StrLenAndStrPasAcceptNull) {
  EXPECT_EQ(StrLen(nullptr), 0u);
  EXPECT_EQ(StrLen(u"abc"), 3u);
  EXPECT_EQ(StrPas(nullptr), u"");
  EXPECT_EQ(S("abc"), u"abc");
}

} // namespace
