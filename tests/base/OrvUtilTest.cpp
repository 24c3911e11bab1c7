/*
 * Checks small helpers for procedure addresses, separated lists, paths and character replacement,
 * with emphasis on their edge cases. Most tests run a table of inputs and expected results; the
 * others call a helper several times on one variable, so there the order of the calls matters.
 */
#include "base/OrvUtil.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace orv;
using vcl::String;
using vcl::StringToUtf8;

namespace {

// Same signature as Fallback but a different result, so calling the assigned pointer tells which
// of the two was stored.
int Seven(int) {
  return 7;
}
int Fallback(int) {
  return -1;
}

} // namespace

TEST(OrvUtil, AssignProcAddressTakesAddressOrFallback) {
  int a = 0;
  int b = 0;
  void* target = nullptr;
  OrvAssignProcAddress(target, &a, &b);
  EXPECT_EQ(target, &a);
  OrvAssignProcAddress(target, nullptr, &b);
  EXPECT_EQ(target, &b);
  // With neither address given the target is reset to null and does not keep its previous value.
  OrvAssignProcAddress(target, nullptr, nullptr);
  EXPECT_EQ(target, nullptr);

  int (*entry)(int) = nullptr;
  OrvAssignProcAddress(entry, reinterpret_cast<void*>(&Seven), &Fallback);
  EXPECT_EQ(entry(0), 7);
  OrvAssignProcAddress(entry, nullptr, &Fallback);
  EXPECT_EQ(entry(0), -1);
  OrvAssignProcAddress(entry, nullptr, nullptr);
  EXPECT_EQ(entry, nullptr);
}

// The two helpers differ on an empty value. ConcateEmptyField leaves the list untouched, while
// ConcateField still adds the separator once the list has content: "a" plus "" gives "a;", and
// adding "b" with ", " then gives "a;, b".
TEST(OrvUtil, ConcateFieldAndConcateEmptyField) {
  String list;
  OrvConcateEmptyField(list, u";", u"eng=x");
  EXPECT_EQ(list, u"eng=x");
  OrvConcateEmptyField(list, u";", u"");
  EXPECT_EQ(list, u"eng=x");
  OrvConcateEmptyField(list, u";", u"dbn=y");
  EXPECT_EQ(list, u"eng=x;dbn=y");

  String fields;
  OrvConcateField(fields, u";", u"");
  EXPECT_EQ(fields, u"");
  OrvConcateField(fields, u";", u"a");
  OrvConcateField(fields, u";", u"");
  EXPECT_EQ(fields, u"a;");
  OrvConcateField(fields, u", ", u"b");
  EXPECT_EQ(fields, u"a;, b");
}

TEST(OrvUtil, ExtractField) {
  struct Case {
    String text, separator;
    int index;
    String expected;
  };
  // Fields count from 1, and an index outside the list gives an empty string. Splitting "a, b" by
  // ", " ends the first field at the comma and leaves the blank in the second, " b". An empty
  // separator makes the whole text field 1.
  const std::vector<Case> cases = {
      {u"a;b;c", u";", 1, u"a"},  {u"a;b;c", u";", 2, u"b"},  {u"a;b;c", u";", 3, u"c"},
      {u"a;b;c", u";", 0, u""},   {u"a;b;c", u";", 4, u""},   {u"a;b;c", u";", -1, u""},
      {u"a;;c", u";", 2, u""},    {u"a;;c", u";", 3, u"c"},   {u";b", u";", 1, u""},
      {u";b", u";", 2, u"b"},     {u"a;", u";", 2, u""},      {u"10.0.1", u".", 1, u"10"},
      {u"10.0.1", u".", 3, u"1"}, {u"a, b", u", ", 2, u" b"}, {u"a;b", u"", 1, u"a;b"},
      {u"a;b", u"", 2, u""},      {u"", u";", 1, u""},        {u"abc", u";", 1, u"abc"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(StringToUtf8(c.text) + " [" + StringToUtf8(c.separator) + "] " +
                 std::to_string(c.index));
    EXPECT_EQ(OrvExtractField(c.text, c.separator, c.index), c.expected);
  }
}

// A path here starts with a slash or backslash, optionally after one or two dots. Drive letters
// and relative names such as "a/b" do not count.
TEST(OrvUtil, IsPath) {
  for (const String text : {u"\\data", u"/data", u".\\x", u"./x", u"../x", u"..\\x", u"/"})
    EXPECT_TRUE(OrvIsPath(text)) << StringToUtf8(text);
  for (const String text : {u"", u".", u"..", u"...", u"x\\y", u"a/b", u"C:\\x", u".x"})
    EXPECT_FALSE(OrvIsPath(text)) << StringToUtf8(text);
}

TEST(OrvUtil, ExtractFilePrefix) {
  // Directories are dropped only when the text starts with a drive or a path as OrvIsPath knows
  // it: "\data\sales.db" gives "sales", but "data\sales.db" gives "data\sales". Just the last
  // extension goes, and a dot in a directory name is not taken for one.
  const std::vector<std::pair<String, String>> cases = {
      {u"C:\\data\\sales.db", u"sales"},
      {u"\\\\server\\share\\sales.db", u"sales"},
      {u"\\data\\sales.db", u"sales"},
      {u"sales.db", u"sales"},
      {u"sales", u"sales"},
      {u"data\\sales.db", u"data\\sales"},
      {u"C:sales.db", u"sales"},
      {u"..\\db\\sales.v2.db", u"sales.v2"},
      {u"x.d\\sales", u"x.d\\sales"},
      {u"", u""},
      // "/" delimits like "\".
      {u"/data/sales.db", u"sales"},
      {u"./sales", u"sales"},
      {u"//server/share/sales.db", u"sales"},
      {u"data/sales.db", u"data/sales"},
      {u"/data.d/sales", u"sales"},
      {u"/data/", u""},
  };
  for (const auto& [text, expected] : cases)
    EXPECT_EQ(OrvExtractFilePrefix(text), expected) << StringToUtf8(text);
}

TEST(OrvUtil, ReplaceChar) {
  EXPECT_EQ(OrvReplaceChar(u"\\", u"/", u"C:\\a\\b\\"), u"C:/a/b/");
  EXPECT_EQ(OrvReplaceChar(u"\\", u"\\\\", u"a\\b"), u"a\\\\b");
  // The first argument is a set of characters, each replaced on its own, so "abcba" becomes
  // "--c--" and not "-cba".
  EXPECT_EQ(OrvReplaceChar(u"ab", u"-", u"abcba"), u"--c--");
  EXPECT_EQ(OrvReplaceChar(u" ", u"", u" a b "), u"ab");
  EXPECT_EQ(OrvReplaceChar(u"", u"x", u"abc"), u"abc");
}

TEST(OrvUtil, TrimTrailBlanks) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"ab  \t", "ab"},
      {"ab", "ab"},
      {"   ", ""},
      {"", ""},
      {"a b \r\n", "a b"},
      {"ab\x01\x1f", "ab"},
      {"caf\xc3\xa9 ", "caf\xc3\xa9"},
      {"x\xa0", "x\xa0"},
  };
  for (const auto& [text, expected] : cases) {
    std::vector<char> buffer(text.begin(), text.end());
    // The 'z' behind the terminator is a sentinel that shows any write beyond the text.
    buffer.insert(buffer.end(), {'\0', 'z', '\0'});
    EXPECT_EQ(OrvTrimTrailBlanks(buffer.data()), buffer.data());
    EXPECT_EQ(std::string(buffer.data()), expected) << text;
    EXPECT_EQ(buffer[text.size() + 1], 'z') << "wrote past the terminating zero";
  }
  EXPECT_EQ(OrvTrimTrailBlanks(nullptr), nullptr);
}
