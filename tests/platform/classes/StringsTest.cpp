/*
 * Tests string lists: splitting and joining text, name=value lines, sorting, change notification,
 * copying and range errors. A fixture gives each test a new list whose two handlers append to an
 * event log, so the tests can check both the contents and when the list reports a change. Helper
 * classes supply a source that fails midway and an object that is no string list, for the error
 * paths.
 */
#include "platform/classes/Strings.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace vcl;

namespace {

// Reads through Count and the index operator, so the whole content can be compared in one
// expectation.
std::vector<String> Lines(const TStrings& list) {
  std::vector<String> lines;
  for (Integer i = 0; i < list.Count(); ++i)
    lines.push_back(list[i]);
  return lines;
}

// A read-only list whose second string cannot be read.
class TFailingStrings : public TStrings {
  VCL_CLASS(TFailingStrings, TStrings)

  static TFailingStrings* Create() { return Construct(new TFailingStrings()); }

protected:
  TFailingStrings() = default;
  // The first string can be read and the second raises, so a copy from this list stops with
  // exactly one string taken.
  String Get(Integer index) const override {
    if (index == 1)
      throw EReadError(u"Stream read error");
    return u"line";
  }
  Integer GetCount() const override { return 3; }
};

// Persistent but not a string list, which makes it a source that Assign has to refuse.
class TPlain : public TPersistent {
  VCL_CLASS(TPlain, TPersistent)

  static TPlain* Create() { return Construct(new TPlain()); }

protected:
  TPlain() = default;
};

class StringListTest : public ::testing::Test {
protected:
  void SetUp() override {
    list.reset(TStringList::Create());
    list->SetOnChanging([this](TObject* sender) {
      EXPECT_EQ(sender, list.get());
      events.push_back("changing");
    });
    list->SetOnChange([this](TObject*) {
      events.push_back("change");
      // The event is logged before the throw, and the flag is cleared first so that only one
      // notification fails.
      if (failNextChange) {
        failNextChange = false;
        throw EInvalidOperation(u"handler failed");
      }
    });
  }

  Owned<TStringList> list;
  std::vector<std::string> events;
  bool failNextChange = false;
};

// What one complete change logs: the handler before it, then the handler after it.
const std::vector<std::string> kOnePair{"changing", "change"};

} // namespace

VCL_IMPLEMENT_CLASS(TFailingStrings)
VCL_IMPLEMENT_CLASS(TPlain)

TEST_F(StringListTest, TextEndsEveryLineWithLineFeedAndSplitsAtAnyBreak) {
  // CR, LF and CR LF each count as one break. In "a\n\r\nb\r\r" LF ends "a", CR LF ends an empty
  // line, CR ends "b", and the last CR ends another empty line. A break at the very end adds no
  // further line.
  struct Case {
    String text;
    std::vector<String> lines;
  } cases[] = {
      {u"", {}},
      {u"one", {u"one"}},
      {u"one\n", {u"one"}},
      {u"\n", {u""}},
      {u"a\r\nb\rc\nd", {u"a", u"b", u"c", u"d"}},
      {u"a\n\r\nb\r\r", {u"a", u"", u"b", u""}},
  };
  for (const Case& c : cases) {
    events.clear();
    list->SetText(c.text);
    EXPECT_EQ(Lines(*list), c.lines) << StringToUtf8(c.text);
    // Holds for the empty text on an empty list too: SetText notifies there, while Clear on an
    // empty list does not.
    EXPECT_EQ(events, kOnePair);
  }
  list->SetText(u"x\r\ny");
  EXPECT_EQ(list->Text(), u"x\ny\n");
  list->Clear();
  EXPECT_EQ(list->Text(), u"");
}

TEST_F(StringListTest, CommaTextQuotesWhatNeedsItAndReadsItBack) {
  // A single empty string is written as two quotes, since otherwise it would look like an empty
  // list. Among several strings an empty one needs no quotes, because the comma already marks it.
  struct Case {
    std::vector<String> lines;
    String text;
  } cases[] = {
      {{}, u""},
      {{u""}, u"\"\""},
      {{u"a", u"b c", u"say \"hi\"", u"x,y", u""}, u"a,\"b c\",\"say \"\"hi\"\"\",\"x,y\","},
  };
  for (const Case& c : cases) {
    list->Clear();
    for (const String& line : c.lines)
      list->Add(line);
    EXPECT_EQ(list->CommaText(), c.text);
    list->SetCommaText(c.text);
    EXPECT_EQ(Lines(*list), c.lines) << StringToUtf8(c.text);
  }
  // Leading spaces are skipped, and a space separates items as a comma does. Two commas in a row
  // enclose an empty item, doubled quotes inside quotes give one, and the final comma adds an
  // empty item.
  list->SetCommaText(u"  one two,,\"th\"\"ree\" , four,");
  EXPECT_EQ(Lines(*list), (std::vector<String>{u"one", u"two", u"", u"th\"ree", u"four", u""}));
}

TEST_F(StringListTest, NamesAndValuesOfNameValueLines) {
  list->SetText(u"Server=main\nplain line\nUser=dba=admin\n");
  EXPECT_EQ(list->Names(0), u"Server");
  EXPECT_EQ(list->Names(1), u"");
  // Only the first equals sign splits the line, so the value keeps the second one. A line without
  // any has no name, even if its whole text is asked for.
  EXPECT_EQ(list->Values(u"USER"), u"dba=admin");
  EXPECT_EQ(list->Values(u"plain line"), u"");
  EXPECT_EQ(list->IndexOfName(u"user"), 2);
  // Names match without regard to case, but the rewritten line takes the spelling passed in. An
  // unknown name is appended, and an empty value deletes the line, which moves Port up to index 2.
  list->SetValues(u"server", u"backup");
  list->SetValues(u"Port", u"2638");
  list->SetValues(u"User", u"");
  EXPECT_EQ(Lines(*list), (std::vector<String>{u"server=backup", u"plain line", u"Port=2638"}));
}

TEST_F(StringListTest, EveryChangeNotifiesAndAnUpdateBracketOnlyAtItsEnd) {
  // The steps share one list and depend on their order: Add and Insert leave two strings, which
  // Exchange and Move need for indexes 0 and 1.
  struct Case {
    const char* what;
    std::function<void()> change;
  } cases[] = {
      {"Add", [&] { list->Add(u"a"); }},
      {"Insert", [&] { list->Insert(0, u"b"); }},
      {"SetStrings", [&] { list->SetStrings(0, u"c"); }},
      {"SetObjects", [&] { list->SetObjects(0, list.get()); }},
      {"Exchange", [&] { list->Exchange(0, 1); }},
      {"Move", [&] { list->Move(0, 1); }},
      {"Sort", [&] { list->Sort(); }},
      {"Delete", [&] { list->Delete(0); }},
      {"Clear", [&] { list->Clear(); }},
  };
  for (const Case& c : cases) {
    events.clear();
    c.change();
    EXPECT_EQ(events, kOnePair) << c.what;
  }
  events.clear();
  list->Clear();
  EXPECT_TRUE(events.empty()) << "clearing an empty list changes nothing";

  // Brackets nest. The first EndUpdate closes only the inner one, so "change" waits for the
  // second, however many edits lie between.
  list->BeginUpdate();
  list->BeginUpdate();
  list->Add(u"a");
  list->Add(u"b");
  list->EndUpdate();
  EXPECT_EQ(events, (std::vector<std::string>{"changing"}));
  list->Delete(0);
  list->EndUpdate();
  EXPECT_EQ(events, kOnePair);

  Owned<TStringList> source(TStringList::Create());
  source->SetText(u"x\ny\nz");
  events.clear();
  list->Assign(source.get());
  list->AddStrings(source.get());
  EXPECT_EQ(events, (std::vector<std::string>{"changing", "change", "changing", "change"}));
}

TEST_F(StringListTest, UpdateCountIsPutBackWhenAHandlerOrASourceRaises) {
  list->BeginUpdate();
  list->Add(u"a");
  // The handler raises from inside EndUpdate. If the update count stayed above zero, the following
  // Add would be silent; it has to log a full pair again.
  failNextChange = true;
  EXPECT_THROW(list->EndUpdate(), EInvalidOperation);
  events.clear();
  list->Add(u"b");
  EXPECT_EQ(events, kOnePair);

  Owned<TStringList> source(TStringList::Create());
  source->SetText(u"x\ny");
  failNextChange = true;
  EXPECT_THROW(list->Assign(source.get()), EInvalidOperation);
  // The closing notification comes after the copying, so the new strings are in place although
  // Assign raised.
  EXPECT_EQ(Lines(*list), (std::vector<String>{u"x", u"y"}));
  events.clear();
  list->Add(u"c");
  EXPECT_EQ(events, kOnePair);

  Owned<TFailingStrings> failing(TFailingStrings::Create());
  events.clear();
  // One "line" is added to x, y and c before the second read raises, which gives 4 strings. The
  // bracket still has to close, so the pair is logged despite the exception.
  EXPECT_THROW(list->AddStrings(failing.get()), EReadError);
  EXPECT_EQ(events, kOnePair);
  EXPECT_EQ(list->Count(), 4);
  events.clear();
  list->Add(u"d");
  EXPECT_EQ(events, kOnePair);
}

TEST_F(StringListTest, SortedListOrdersWithoutRegardToCaseAndPlacesDuplicatesFirst) {
  // Only the addresses of these ints matter: they tell apart entries whose strings differ just in
  // case, and are never dereferenced here.
  int first = 0;
  int second = 0;
  list->SetText(u"banana\nApple\ncherry");
  list->SetDuplicates(dupAccept);
  list->SetSorted(true);
  EXPECT_EQ(Lines(*list), (std::vector<String>{u"Apple", u"banana", u"cherry"}));
  list->SetObjects(0, reinterpret_cast<TObject*>(&first));
  // A duplicate goes in front of its equals, so "APPLE" lands at 0 and "Apple" moves to 1, each
  // keeping its own object.
  EXPECT_EQ(list->AddObject(u"APPLE", reinterpret_cast<TObject*>(&second)), 0);
  EXPECT_EQ(Lines(*list), (std::vector<String>{u"APPLE", u"Apple", u"banana", u"cherry"}));
  EXPECT_EQ(list->Objects(0), reinterpret_cast<TObject*>(&second));
  EXPECT_EQ(list->Objects(1), reinterpret_cast<TObject*>(&first));
  EXPECT_EQ(list->IndexOf(u"apple"), 0);

  Integer index = -1;
  EXPECT_TRUE(list->Find(u"Banana", index));
  EXPECT_EQ(index, 2);
  // On a miss, Find still sets the index to where the string would belong: after "banana" at 2,
  // hence 3. IndexOf gives -1 for the same string.
  EXPECT_FALSE(list->Find(u"blueberry", index));
  EXPECT_EQ(index, 3);
  EXPECT_EQ(list->IndexOf(u"blueberry"), -1);

  list->SetDuplicates(dupIgnore);
  // With dupIgnore, Add returns the index of the equal string and adds nothing.
  EXPECT_EQ(list->Add(u"CHERRY"), 3);
  EXPECT_EQ(list->Count(), 4);
  list->SetDuplicates(dupError);
  try {
    list->Add(u"Cherry");
    FAIL() << "no exception";
  } catch (const EStringListError& e) {
    EXPECT_EQ(e.Message(), u"String list does not allow duplicates");
  }
  // From here "Cherry" and "cherry" are different, so the Add succeeds although dupError is still
  // set. The test leaves the exact position open.
  list->SetCaseSensitive(true);
  list->Add(u"Cherry");
  EXPECT_EQ(list->Count(), 5);
  EXPECT_EQ(list->IndexOf(u"CHERRY"), -1);
  EXPECT_GE(list->IndexOf(u"Cherry"), 0);
}

TEST_F(StringListTest, SortedListRefusesPlacingStringsAndLosesNothing) {
  list->SetText(u"b\na\nc");
  list->SetSorted(true);
  // Each of these calls names a position, which could break the sort order, so a sorted list
  // refuses them and stays unchanged.
  for (auto change : std::vector<std::function<void()>>{[&] { list->Insert(0, u"z"); },
                                                        [&] { list->SetStrings(0, u"z"); },
                                                        [&] { list->Move(0, 2); }}) {
    try {
      change();
      ADD_FAILURE() << "no exception";
    } catch (const EStringListError& e) {
      EXPECT_EQ(e.Message(), u"Operation not allowed on sorted list");
    }
  }
  EXPECT_EQ(Lines(*list), (std::vector<String>{u"a", u"b", u"c"}));
}

TEST_F(StringListTest, CustomSortComparesByIndexes) {
  list->SetText(u"ccc\na\nbb\nd");
  // The comparison gets the list and two indexes, and reads the strings itself. A negative result
  // puts the first one ahead; "a" and "d" have equal length and are expected in their original
  // order.
  list->CustomSort([](TStringList* l, Integer i, Integer j) {
    return Length(l->Strings(i)) - Length(l->Strings(j));
  });
  EXPECT_EQ(Lines(*list), (std::vector<String>{u"a", u"d", u"bb", u"ccc"}));
}

TEST_F(StringListTest, AssignCopiesStringsAndObjectsAndRefusesOtherClasses) {
  Owned<TStringList> source(TStringList::Create());
  source->AddObject(u"one", list.get());
  source->AddObject(u"two", source.get());
  list->Add(u"old");
  list->Assign(source.get());
  EXPECT_EQ(Lines(*list), (std::vector<String>{u"one", u"two"}));
  EXPECT_EQ(list->Objects(0), list.get());
  EXPECT_EQ(list->Objects(1), source.get());
  EXPECT_EQ(list->IndexOfObject(source.get()), 1);
  // Exchange has to move each object along with its string.
  list->Exchange(0, 1);
  EXPECT_EQ(list->Objects(0), source.get());
  EXPECT_TRUE(list->Equals(list.get()));
  EXPECT_FALSE(list->Equals(source.get()));
  // Assigning a list to itself must keep its content; clearing the target first would empty the
  // source as well.
  list->Assign(list.get());
  EXPECT_EQ(list->Count(), 2);

  Owned<TPlain> plain(TPlain::Create());
  try {
    list->Assign(plain.get());
    FAIL() << "no exception";
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), u"Cannot assign a TPlain to a TStringList");
  }
}

TEST_F(StringListTest, IndexesOutsideTheListRaiseTheStringListError) {
  list->Add(u"only");
  // The list has one string, so 0 is the only index that can be read. Insert at 2 would leave a
  // gap.
  for (auto call : std::vector<std::function<void()>>{
           [&] { list->Strings(1); }, [&] { list->Objects(-1); }, [&] { list->Delete(1); },
           [&] { list->Insert(2, u"x"); }, [&] { list->SetStrings(1, u"x"); },
           [&] { list->Exchange(0, 1); }}) {
    try {
      call();
      ADD_FAILURE() << "no exception";
    } catch (const EStringListError& e) {
      // Compares only the fixed 25 characters at the start; what follows them is not checked.
      EXPECT_EQ(e.Message().substr(0, 25), u"List index out of bounds ");
    }
  }
  EXPECT_EQ(list->Count(), 1);
}
