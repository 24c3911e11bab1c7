/*
 * Checks that component trees survive the way through binary and text form files, and that bad
 * files fail with an exact message. Most tests build a root or write a small text, turn it into
 * binary with the fixture helpers, read it back and compare values, bytes or the log. Writing
 * against an ancestor, references between roots, form resources and files on disk have tests of
 * their own. The log, the class registry, the resources and the global finder are shared state, so
 * tests that change them set them back or start by clearing them.
 */
#include "FilerFixtures.h"
#include "platform/classes/FilerFormat.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <limits>
#include <unistd.h>

using namespace filertest;

namespace {

class FilerTest : public ::testing::Test {
protected:
  void SetUp() override {
    RegisterSampleClasses();
    // The log outlives a test, and later checks compare it as a whole, so entries of an earlier
    // test must not remain.
    Log().clear();
  }
  // Owned locals of the test body are destroyed before TearDown runs, so a count other than 0
  // means that a read or a test left a sample unfreed.
  void TearDown() override { EXPECT_EQ(LiveSamples(), 0); }
};

TSampleItem* AddItem(TSample* sample, const String& title, Integer value, TComponent* link) {
  // Add returns the base item type; the cast holds because TSample builds its collection with the
  // class of TSampleItem.
  auto item = static_cast<TSampleItem*>(sample->Items()->Add());
  item->SetTitle(title);
  item->SetValue(value);
  item->SetLink(link);
  return item;
}

void Bind(TComponent* component, const char16_t* event, TComponent* root, const String& method) {
  // Binds by object and method name. The writer needs that name, which a plain lambda given to
  // SetOnChange does not have.
  SetMethodProp(component, GetPropInfo(component->ClassType(), event), {root, method});
}

// A root with every kind of property set, references forward, backward and to the root, and a
// component stored inside another.
Owned<TSampleRoot> MakeFullRoot() {
  Owned<TSampleRoot> root(TSampleRoot::Create(nullptr));
  root->SetName(u"Root1");
  TSample* a = AddSample(root.get(), u"A");
  TSample* inside = AddSample(root.get(), u"Inside");
  TSample* b = AddSample(root.get(), u"B");
  // Inside is still owned by the root but is now stored within A, so it is written as a child of
  // A.
  inside->SetParentComponent(a);
  a->SetCount(100);
  a->SetSmall(-30000);
  a->SetBig(Int64(1) << 40);
  // 4000000000 lies above the largest signed 32-bit value, 2147483647, so it must not come back
  // negative.
  a->SetUnsigned(4000000000u);
  a->SetRatio(0.1);
  a->SetCaption(String(300, u'x'));
  a->SetActive(true);
  a->SetKind(skTwo);
  a->SetOptions({skNone, skTwo});
  a->SetTag(-7);
  a->Lines()->Add(u"one");
  a->Lines()->Add(u"It's \u00e9t\u00e9");
  a->Inner()->SetName(u"Mono");
  a->Inner()->SetHeight(-13);
  a->Inner()->Deep()->SetValue(7);
  a->Inner()->Deep()->SetNote(u"deep");
  // B is stored after A, so this is a reference to a component the reader has not met yet; B's
  // Partner below points backward to A.
  a->SetBuddy(b);
  a->SetPartner(inside);
  a->SetData({0, 1, 2, 255});
  AddItem(a, u"first", 1, b);
  AddItem(a, u"second", 100000, root.get());
  Bind(a, u"OnChange", root.get(), u"SampleChange");
  Bind(a, u"OnCount", root.get(), u"SampleCount");
  inside->SetCount(1);
  inside->SetBuddy(root.get());
  // Holds a character of one UTF-16 unit, one of two units, and half a pair on its own. The lone
  // half has no valid UTF-8 form, so the caption cannot simply be converted to UTF-8 and back.
  b->SetCaption(u"\u20ac \U0001F600 and \xD800 alone");
  b->SetPartner(a);
  b->SetRatio(-2.5e-300);
  return root;
}

void ExpectSameSample(TSample* a, TSample* b) {
  SCOPED_TRACE(StringToUtf8(a->Name()));
  EXPECT_EQ(a->Name(), b->Name());
  EXPECT_EQ(a->Count(), b->Count());
  EXPECT_EQ(a->Small(), b->Small());
  EXPECT_EQ(a->Big(), b->Big());
  EXPECT_EQ(a->Unsigned(), b->Unsigned());
  // Compares the bits, since == takes 0.0 and -0.0 as equal and would hide a lost sign.
  EXPECT_EQ(std::bit_cast<uint64_t>(a->Ratio()), std::bit_cast<uint64_t>(b->Ratio()));
  EXPECT_EQ(a->Caption(), b->Caption());
  EXPECT_EQ(a->Active(), b->Active());
  EXPECT_EQ(a->Kind(), b->Kind());
  EXPECT_EQ(a->Options(), b->Options());
  EXPECT_EQ(a->Tag(), b->Tag());
  EXPECT_TRUE(a->Lines()->Equals(b->Lines()));
  EXPECT_EQ(a->Inner()->Name(), b->Inner()->Name());
  EXPECT_EQ(a->Inner()->Height(), b->Inner()->Height());
  EXPECT_EQ(a->Inner()->Deep()->Value(), b->Inner()->Deep()->Value());
  EXPECT_EQ(a->Inner()->Deep()->Note(), b->Inner()->Deep()->Note());
  EXPECT_EQ(a->Data(), b->Data());
  // The two samples belong to different roots, so their references are compared by name; a null
  // one gets a text of its own to tell it from a component.
  auto nameOf = [](TComponent* c) { return c ? c->Name() : String(u"(nil)"); };
  EXPECT_EQ(nameOf(a->Buddy()), nameOf(b->Buddy()));
  EXPECT_EQ(nameOf(a->Partner()), nameOf(b->Partner()));
  EXPECT_EQ(nameOf(a->Box()), nameOf(b->Box()));
  // Stops here when the counts differ, because the loop uses the first count as the index range of
  // both collections.
  ASSERT_EQ(a->Items()->Count(), b->Items()->Count());
  for (Integer i = 0; i < a->Items()->Count(); ++i) {
    auto x = static_cast<TSampleItem*>(a->Items()->Items(i));
    auto y = static_cast<TSampleItem*>(b->Items()->Items(i));
    EXPECT_EQ(x->Title(), y->Title());
    EXPECT_EQ(x->Value(), y->Value());
    EXPECT_EQ(nameOf(x->Link()), nameOf(y->Link()));
  }
  // The value of an event property is the name of its method, which can be compared where the
  // function objects cannot.
  EXPECT_EQ(GetPropValue(a, u"OnChange"), GetPropValue(b, u"OnChange"));
  EXPECT_EQ(GetPropValue(a, u"OnCount"), GetPropValue(b, u"OnCount"));
}

} // namespace

TEST_F(FilerTest, EveryPropertyKindRoundTripsThroughBinaryAndText) {
  Owned<TSampleRoot> root = MakeFullRoot();
  std::string binary = Binary(root.get());
  Owned<TComponent> copy(ReadBinary(binary, nullptr));
  auto copyRoot = As<TSampleRoot>(copy.get());
  ASSERT_NE(copyRoot, nullptr);
  EXPECT_EQ(copyRoot->Name(), u"Root1");
  // Three and not two: Inside is stored within A but owned by the root.
  ASSERT_EQ(copyRoot->ComponentCount(), 3);
  for (const char16_t* name : {u"A", u"Inside", u"B"})
    ExpectSameSample(root->Sample(name), copyRoot->Sample(name));
  // The references point into the copy.
  EXPECT_EQ(copyRoot->Sample(u"A")->Buddy(), copyRoot->Sample(u"B"));
  // The root refers to itself through Inside, and the copy has to point to the new root and not to
  // the one that was written.
  EXPECT_EQ(copyRoot->Sample(u"Inside")->Buddy(), copyRoot);
  // Writing the copy must give the same bytes, which also catches a difference that
  // ExpectSameSample does not look at.
  EXPECT_EQ(Binary(copyRoot), binary);

  std::string text = ToText(binary);
  EXPECT_EQ(ToBinary(text), binary);
  EXPECT_EQ(ToText(ToBinary(text)), text);
  // Tag comes from the base class and stands before Count, so inherited properties are written
  // ahead of the class's own.
  EXPECT_NE(text.find("  object A: TSample\n    Tag = -7\n    Count = 100\n"), std::string::npos)
      << text;
  // Four spaces of indent put Inside one level below A, as its box demands.
  EXPECT_NE(text.find("    object Inside: TSample\n"), std::string::npos) << text;
}

TEST_F(FilerTest, BoundEventsCallTheRootsMethods) {
  Owned<TSampleRoot> root = MakeFullRoot();
  Owned<TComponent> copy(ReadBinary(Binary(root.get()), nullptr));
  TSample* a = As<TSampleRoot>(copy.get())->Sample(u"A");
  ASSERT_TRUE(a->OnChange());
  a->OnChange()(a);
  // The read has already logged its loaded entries, so only the last entry belongs to this call.
  EXPECT_EQ(Log().back(), "change A");
  Integer count = 21;
  a->OnCount()(a, count);
  EXPECT_EQ(count, 42);
  // The bound object is the root that was read; a pointer to the original root would still pass
  // the two calls above.
  EXPECT_EQ(GetMethodProp(a, GetPropInfo(a->ClassType(), u"OnCount")).Data, copy.get());
}

TEST_F(FilerTest, EventsOfOtherObjectsOrWithoutNameAreNotWritten) {
  Owned<TSampleRoot> root(TSampleRoot::Create(nullptr));
  Owned<TSampleRoot> other(TSampleRoot::Create(nullptr));
  root->SetName(u"Root1");
  TSample* a = AddSample(root.get(), u"A");
  TSample* b = AddSample(root.get(), u"B");
  // The method name exists in this root's class too, but the object is another root. Writing the
  // name alone would bind the copy to the wrong object, so nothing is written.
  Bind(a, u"OnChange", other.get(), u"SampleChange");
  b->SetOnChange([](TObject*) {});
  EXPECT_EQ(Text(root.get()), "object Root1: TSampleRoot\n"
                              "  object A: TSample\n    Inner.Name = 'Sans'\n  end\n"
                              "  object B: TSample\n    Inner.Name = 'Sans'\n  end\n"
                              "end\n");
  // A handler without a method name reads as an empty string, the same value an unbound event
  // gives.
  EXPECT_EQ(GetPropValue(b, u"OnChange"), TPropValue(String()));
}

TEST_F(FilerTest, EventErrors) {
  // The text stops inside object A, so a case adds one property line and then the two ends.
  const std::string head = "object Root1: TSampleRoot\n  object A: TSample\n    ";
  struct Case {
    const char* line;
    const char* message;
  } cases[] = {
      {"OnChange = Missing", "Error reading A.OnChange: Method Missing not found"},
      {"OnChange = SampleCount",
       "Error reading A.OnChange: Method SampleCount does not have the type of the event "
       "\"OnChange\""},
      {"OnCount = NotAnEvent",
       "Error reading A.OnCount: Method NotAnEvent does not have the type of the event "
       "\"OnCount\""},
      {"OnChange = 5", "Error reading A.OnChange: Invalid property value"},
  };
  for (const Case& c : cases) {
    std::string binary = ToBinary(head + c.line + "\n  end\nend\n");
    try {
      ReadBinary(binary, nullptr);
      ADD_FAILURE() << c.line;
    } catch (const EReadError& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }
  // nil is a valid value for an event and leaves it empty instead of looking for a method of that
  // name.
  Owned<TComponent> root(ReadBinary(ToBinary(head + "OnChange = nil\n  end\nend\n"), nullptr));
  EXPECT_FALSE(As<TSampleRoot>(root.get())->Sample(u"A")->OnChange());
}

TEST_F(FilerTest, DefaultsAndStoredTestsDecideWhatIsWritten) {
  Owned<TSampleRoot> root(TSampleRoot::Create(nullptr));
  root->SetName(u"Root1");
  TSample* a = AddSample(root.get(), u"A");
  // Inner.Name has no default: it is always written.
  const std::string fresh = "object Root1: TSampleRoot\n  object A: TSample\n"
                            "    Inner.Name = 'Sans'\n  end\nend\n";
  EXPECT_EQ(Text(root.get()), fresh);
  // Goes to 5 and back to 0: only the present value is compared with the default, not whether a
  // setter ran.
  a->SetCount(5);
  a->SetCount(0);
  a->SetRatio(1);
  a->SetKind(skOne);
  a->SetOptions({skOne});
  // "computed" differs from the default, an empty caption, and is left out only because
  // IsCaptionStored gives false.
  a->SetCaption(u"computed");
  a->Inner()->SetHeight(-11);
  EXPECT_EQ(Text(root.get()), fresh);
  // An empty set is not the default, {skOne}, so it is written as []. The caption goes back to its
  // default and stays out, while Ratio has the default 1 and therefore writes 0.
  a->SetOptions({});
  a->SetTag(3);
  a->SetCaption(u"");
  a->SetRatio(0);
  EXPECT_EQ(Text(root.get()), "object Root1: TSampleRoot\n  object A: TSample\n"
                              "    Tag = 3\n    Ratio = 0.0\n    Options = []\n"
                              "    Inner.Name = 'Sans'\n  end\nend\n");
}

// Each writer primitive as the value of one property: its text form, and the binary that the
// text gives back (the writer's own choice of type, which differs only where noted).
TEST_F(FilerTest, ValueTypesInTheTextForm) {
  using WriteValue = std::function<void(TWriter*)>;
  struct Case {
    const char* name;
    WriteValue write;
    std::string text;
    bool sameBinary;
  };
  const double inf = std::numeric_limits<double>::infinity();
  // The integers lie at the borders of the sizes: -128 fits 8 bits, 128 needs 16, -32769 needs 32
  // and 2147483648 needs 64. Currency counts ten-thousandths, so 123456 is 12.3456 and 30000 is 3.
  // The long string breaks after 64 characters, leaving six letters and the doubled quote for the
  // second line. A double and a wide string have no mark in the text, so they come back as another
  // type.
  std::vector<Case> cases = {
      {"int8", [](TWriter* w) { w->WriteInteger(-128); }, "-128", true},
      {"int16", [](TWriter* w) { w->WriteInteger(128); }, "128", true},
      {"int32", [](TWriter* w) { w->WriteInteger(-32769); }, "-32769", true},
      {"int64", [](TWriter* w) { w->WriteInteger(2147483648LL); }, "2147483648", true},
      {"int64 min", [](TWriter* w) { w->WriteInteger(std::numeric_limits<Int64>::min()); },
       "-9223372036854775808", true},
      {"extended", [](TWriter* w) { w->WriteFloat(0.1); }, "0.1", true},
      {"extended whole", [](TWriter* w) { w->WriteFloat(3); }, "3.0", true},
      {"extended large", [](TWriter* w) { w->WriteFloat(1e20); }, "1E20", true},
      {"extended small", [](TWriter* w) { w->WriteFloat(-1e-5); }, "-1E-5", true},
      {"extended subnormal", [](TWriter* w) { w->WriteFloat(5e-324); }, "5E-324", true},
      {"negative zero", [](TWriter* w) { w->WriteFloat(-0.0); }, "-0.0", true},
      {"infinity", [=](TWriter* w) { w->WriteFloat(inf); }, "+INF", true},
      {"minus infinity", [=](TWriter* w) { w->WriteFloat(-inf); }, "-INF", true},
      {"nan", [](TWriter* w) { w->WriteFloat(std::numeric_limits<double>::quiet_NaN()); }, "+NAN",
       true},
      {"double", [](TWriter* w) { w->WriteDouble(2.5); }, "2.5", false},
      {"single", [](TWriter* w) { w->WriteSingle(0.1f); }, "0.1s", true},
      {"single infinity", [=](TWriter* w) { w->WriteSingle(float(-inf)); }, "-INFs", true},
      {"date", [](TWriter* w) { w->WriteDate(45000.25); }, "45000.25d", true},
      {"currency", [](TWriter* w) { w->WriteCurrency(123456); }, "12.3456c", true},
      {"currency whole", [](TWriter* w) { w->WriteCurrency(30000); }, "3c", true},
      {"currency negative", [](TWriter* w) { w->WriteCurrency(-5000); }, "-0.5c", true},
      {"currency min", [](TWriter* w) { w->WriteCurrency(std::numeric_limits<Int64>::min()); },
       "-922337203685477.5808c", true},
      {"empty string", [](TWriter* w) { w->WriteString(u""); }, "''", true},
      {"quotes and controls", [](TWriter* w) { w->WriteString(u"It's\ta"); }, "'It''s'#9'a'", true},
      {"long string", [](TWriter* w) { w->WriteString(String(70, u'a') + u"'"); },
       "'" + std::string(64, 'a') + "' +\n    'aaaaaa'''", true},
      {"utf-8 string", [](TWriter* w) { w->WriteString(u"\u00e9\u20ac\U0001F600"); },
       "#233#8364#55357#56832", true},
      {"lone surrogate", [](TWriter* w) { w->WriteString(u"\xDC00x"); }, "#56320'x'", true},
      {"wide string", [](TWriter* w) { w->WriteWideString(u"ab"); }, "'ab'", false},
      {"identifier", [](TWriter* w) { w->WriteIdent(u"skTwo"); }, "skTwo", true},
      {"dotted identifier", [](TWriter* w) { w->WriteIdent(u"Other.Button1"); }, "Other.Button1",
       true},
      {"false", [](TWriter* w) { w->WriteBoolean(false); }, "False", true},
      {"true", [](TWriter* w) { w->WriteIdent(u"true"); }, "True", true},
      {"nil", [](TWriter* w) { w->WriteIdent(u"NIL"); }, "nil", true},
      {"empty set",
       [](TWriter* w) {
         // A set is a type byte and a row of names ended by an empty name; with no names the end
         // comes at once.
         w->WriteValue(vaSet);
         w->WriteStr(u"");
       },
       "[]", true},
      {"set",
       [](TWriter* w) {
         w->WriteValue(vaSet);
         w->WriteStr(u"skNone");
         w->WriteStr(u"skTwo");
         w->WriteStr(u"");
       },
       "[skNone, skTwo]", true},
      {"empty list",
       [](TWriter* w) {
         w->WriteListBegin();
         w->WriteListEnd();
       },
       "()", true},
      {"nested list",
       [](TWriter* w) {
         // Lists may hold values of different types and further lists, and the two ends close the
         // inner list before the outer one.
         w->WriteListBegin();
         w->WriteString(u"a");
         w->WriteListBegin();
         w->WriteInteger(1);
         w->WriteListEnd();
         w->WriteListEnd();
       },
       "(\n    'a'\n    (\n      1))", true},
      {"empty binary", [](TWriter* w) { w->WriteBinary(nullptr, 0); }, "{}", true},
      {"binary",
       [](TWriter* w) {
         // 33 bytes are one more than a line of text holds: AB and 31 zero bytes, which are 62
         // digits, fill the first line, and 0F stands alone on the second.
         uint8_t bytes[33] = {0xAB};
         bytes[32] = 0x0F;
         w->WriteBinary(bytes, 33);
       },
       "{\n    AB" + std::string(62, '0') + "\n    0F}", true},
      {"empty collection",
       [](TWriter* w) {
         w->WriteValue(vaCollection);
         w->WriteListEnd();
       },
       "<>", true},
      {"collection",
       [](TWriter* w) {
         // An item may have an integer ahead of its list, which the text shows as [3]; the second
         // item has none. The fifth WriteListEnd or equal marks do not name what they close, so
         // the last one ends the collection only because both items are closed.
         w->WriteValue(vaCollection);
         w->WriteInteger(3);
         w->WriteListBegin();
         w->WriteStr(u"Title");
         w->WriteString(u"x");
         w->WriteListEnd();
         w->WriteListBegin();
         w->WriteListEnd();
         w->WriteListEnd();
       },
       "<\n    item [3]\n      Title = 'x'\n    end\n    item\n    end>", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Owned<TMemoryStream> stream(TMemoryStream::Create());
    {
      // The inner scope ends the writer before the stream's bytes are taken, so nothing it may
      // still hold back is missed.
      Owned<TWriter> w(TWriter::Create(stream.get()));
      w->WriteSignature();
      w->WritePrefix({}, 0);
      w->WriteStr(u"TSample");
      w->WriteStr(u"S");
      // TSample has no property P. The conversions go by the stream alone and do not look the name
      // up in a class.
      w->WriteStr(u"P");
      c.write(w.get());
      // The first end closes the property list and the second the list of children; without both
      // the file would be cut short.
      w->WriteListEnd();
      w->WriteListEnd();
    }
    std::string binary = Bytes(stream.get());
    std::string text = "object S: TSample\n  P = " + c.text + "\nend\n";
    EXPECT_EQ(ToText(binary), text);
    // Where the type changes, only the bytes may differ; the check below still asks for the same
    // text after another round.
    if (c.sameBinary) {
      EXPECT_EQ(ToBinary(text), binary);
    }
    EXPECT_EQ(ToText(ToBinary(text)), text);
  }
}

TEST_F(FilerTest, TextFormHeadersAndReading) {
  const std::string text = "inherited Root1: TSampleRoot [2]\n"
                           "  object TSample\n"
                           "    Count = $FF\n"
                           "    Caption = 'a' +\n"
                           "      #98'c'\n"
                           "  end\n"
                           "  inline B: TSample\n"
                           "  end\n"
                           "end\n";
  // The way through binary drops the spelling and keeps the meaning: $FF becomes 255, and 'a'
  // joined with #98 and 'c' becomes 'abc'. The position [2], the missing name and the words
  // inherited and inline are kept.
  std::string canonical = ToText(ToBinary(text));
  EXPECT_EQ(canonical, "inherited Root1: TSampleRoot [2]\n"
                       "  object TSample\n"
                       "    Count = 255\n"
                       "    Caption = 'abc'\n"
                       "  end\n"
                       "  inline B: TSample\n"
                       "  end\n"
                       "end\n");
  // Keywords and identifiers ignore case; a byte order mark and CR LF line ends are accepted.
  EXPECT_EQ(ToText(ToBinary("\xEF\xBB\xBFOBJECT R: TSampleRoot\r\n  Tag = 1\r\nEND\r\n")),
            "object R: TSampleRoot\n  Tag = 1\nend\n");
}

TEST_F(FilerTest, TextErrorsNameTheLine) {
  // Lines count from 1, and the message names the line where the bad token stands. The values
  // break one rule each: #70000 is above 65535, the largest UTF-16 unit, 1.23456c has five
  // decimals where currency holds four, and {0A1} has half a byte.
  struct Case {
    const char* text;
    const char* message;
  } cases[] = {
      {"", "'object' expected on line 1"},
      {"object A: TSample\n  Count 5\nend", "'=' expected on line 2"},
      {"object A: TSample\n  Caption = 'abc\nend", "Unterminated string on line 2"},
      {"object A: TSample\n  Count = 99999999999999999999\nend", "Integer out of range on line 2"},
      {"object A: TSample\n  Ratio = 1.5x\nend", "Invalid number on line 2"},
      {"object A: TSample\n  Ratio = 1.23456c\nend", "Invalid number on line 2"},
      {"object A: TSample\n  Data = {0A1}\nend", "Invalid binary value on line 2"},
      {"object A: TSample\n  Caption = #70000\nend", "Invalid character code on line 2"},
      {"object A: TSample\n  Items = <\n    thing\n  >\nend", "'item' expected on line 3"},
      {"object A: TSample\nend\nend", "End of text expected on line 3"},
      {"object A: TSample\n  Count = ", "Value expected on line 2"},
  };
  for (const Case& c : cases) {
    try {
      ToBinary(c.text);
      ADD_FAILURE() << c.text;
    } catch (const EParserError& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }
}

TEST_F(FilerTest, ExtendedValuesHoldEveryDoubleAndRoundToTheNearest) {
  // The list takes in both zeros, the largest double, the smallest normal one and a subnormal,
  // where an error in exponent or shift would show first.
  for (double value : {0.0, -0.0, 1.0, -0.1, 1e308, 2.2250738585072014e-308, 4.9e-324,
                       1.7976931348623157e308, std::numeric_limits<double>::infinity()}) {
    uint8_t bytes[10];
    filer::DoubleToExtended(value, bytes);
    EXPECT_EQ(std::bit_cast<uint64_t>(filer::ExtendedToDouble(bytes)),
              std::bit_cast<uint64_t>(value))
        << value;
  }
  uint8_t one[10];
  filer::DoubleToExtended(1.0, one);
  // The value 1.0 is a 64-bit significand with only its top bit set, lowest byte first, then the
  // exponent 0x3FFF. The length 10 is given because the literal begins with zero bytes.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(one), 10),
            std::string("\0\0\0\0\0\0\0\x80\xFF\x3F", 10));

  // Puts significand and sign with exponent together by copying memory, which gives the file's
  // byte order on a little-endian machine.
  auto extended = [](uint64_t significand, uint16_t signExponent) {
    uint8_t bytes[10];
    std::memcpy(bytes, &significand, 8);
    std::memcpy(bytes + 8, &signExponent, 2);
    return filer::ExtendedToDouble(bytes);
  };
  // The extended format stores the leading 1 of the significand, so a normal number has this bit
  // set.
  const uint64_t top = uint64_t(1) << 63;
  // A double keeps 53 of the 64 bits, so the low 11 are rounded away and bit 10 is half a unit.
  // Half a unit goes down to 1.0 and one and a half go up to two units, both even. One more low
  // bit lifts the half to a full unit.
  EXPECT_EQ(extended(top | (1 << 10), 0x3FFF), 1.0);               // half, to even
  EXPECT_EQ(extended(top | (3 << 10), 0x3FFF), 1.0 + 0x1p-51);     // half, to even
  EXPECT_EQ(extended(top | (1 << 10) | 1, 0x3FFF), 1.0 + 0x1p-52); // above half
  EXPECT_EQ(extended(~uint64_t(0), 0x3FFF), 2.0);                  // carries
  // The largest exponent of a double is 1023, so 1024 overflows to infinity, with the sign kept in
  // the next line.
  EXPECT_EQ(extended(top, 0x3FFF + 1024), std::numeric_limits<double>::infinity());
  EXPECT_EQ(extended(top, 0xBFFF + 1024), -std::numeric_limits<double>::infinity());
  EXPECT_EQ(extended(top, 0x3FFF - 1074), 0x1p-1074);     // smallest subnormal
  // 2 to the power -1076 is a quarter of the smallest subnormal and rounds to 0. The next value is
  // just above half of it and rounds up.
  EXPECT_EQ(extended(top, 0x3FFF - 1076), 0.0);           // below half of it
  EXPECT_EQ(extended(top | 1, 0x3FFF - 1075), 0x1p-1074); // above half of it
  EXPECT_EQ(extended(top, 1), 0.0);
  // The highest exponent with further bits set in the significand is a NaN; without them it would
  // be infinity.
  EXPECT_TRUE(std::isnan(extended(top | 1, 0x7FFF)));
}

TEST_F(FilerTest, ComponentsOfTheFileReferenceEachOtherBeforeLoaded) {
  Owned<TSampleRoot> root = MakeFullRoot();
  Owned<TComponent> copy(ReadBinary(Binary(root.get()), nullptr));
  auto copyRoot = As<TSampleRoot>(copy.get());
  TSample* a = copyRoot->Sample(u"A");
  TSample* inside = copyRoot->Sample(u"Inside");
  EXPECT_EQ(a->Partner(), inside);
  EXPECT_EQ(copyRoot->Sample(u"B")->Partner(), a);
  // The second item's link leads to the root, so references inside collection items are resolved
  // as well as those of components.
  EXPECT_EQ(static_cast<TSampleItem*>(a->Items()->Items(1))->Link(), copyRoot);
  // B comes after A in the file, so Buddy can be set in A's Loaded only if the references are
  // resolved before the first Loaded call.
  EXPECT_TRUE(a->BuddyWhenLoaded);
  EXPECT_TRUE(a->LoadingWhenLoaded);
  // Loaded follows the order of the file, where Inside stands within A and therefore before B.
  EXPECT_EQ(Log(), (std::vector<std::string>{"loaded A", "loaded Inside", "loaded B"}));
  // Setters only stored while loading; Loaded then acted, and the states are cleared.
  EXPECT_TRUE(a->Active());
  for (TComponent* c : {static_cast<TComponent*>(copyRoot), static_cast<TComponent*>(a)}) {
    EXPECT_FALSE(c->ComponentState().Contains(csLoading));
    EXPECT_FALSE(c->ComponentState().Contains(csReading));
  }
}

// A name that cannot be found and a component that does not fit are treated differently: the first
// read succeeds with a null Buddy, the second throws, because R is a TSampleRoot and Partner takes
// a TSample.
TEST_F(FilerTest, ReferencesThatTheFileCannotResolve) {
  // A plain name that is not in the file leaves the property alone.
  Owned<TComponent> root(ReadBinary(
      ToBinary("object R: TSampleRoot\n  object A: TSample\n    Buddy = Missing\n  end\nend\n"),
      nullptr));
  EXPECT_EQ(As<TSampleRoot>(root.get())->Sample(u"A")->Buddy(), nullptr);
  // A component of the wrong class is an error of the file.
  EXPECT_THROW(ReadBinary(ToBinary("object R: TSampleRoot\n  object A: TSample\n    Partner = R\n"
                                   "  end\nend\n"),
                          nullptr),
               EReadError);
}

namespace {

// Lists the roots that the finder below can see. The pointers are not owned, so a test decides by
// adding and clearing which roots exist for a lookup.
std::vector<TComponent*>& GlobalRoots() {
  static std::vector<TComponent*> roots;
  return roots;
}

// Ignores case as component names do, and gives null when no listed root has the name.
TComponent* FindGlobalRoot(const String& name) {
  for (TComponent* root : GlobalRoots())
    if (SameText(root->Name(), name))
      return root;
  return nullptr;
}

// Registers the finder for one test. The destructor takes it out and empties the list even if a
// failed assertion leaves the test early, so later tests do not look up its roots.
struct GlobalRootsScope {
  GlobalRootsScope() { RegisterFindGlobalComponent(&FindGlobalRoot); }
  ~GlobalRootsScope() {
    UnRegisterFindGlobalComponent(&FindGlobalRoot);
    GlobalRoots().clear();
  }
};

} // namespace

TEST_F(FilerTest, ReferencesToAnotherRootWaitForIt) {
  GlobalRootsScope scope;
  Owned<TSampleRoot> main(TSampleRoot::Create(nullptr));
  main->SetName(u"Main");
  TSample* target = AddSample(main.get(), u"Target");
  Owned<TSampleRoot> second(TSampleRoot::Create(nullptr));
  second->SetName(u"Second");
  // Target belongs to another root, so the reference is written with the root's name in front, as
  // Main.Target.
  AddSample(second.get(), u"S")->SetBuddy(target);
  std::string secondFile = Binary(second.get());
  EXPECT_NE(ToText(secondFile).find("Buddy = Main.Target"), std::string::npos);
  std::string mainFile = Binary(main.get());
  // Both files are written first, because the name Main.Target can be taken only while the target
  // lives. After this no root called Main exists.
  main.reset();

  // Read before Main exists: the reference waits.
  Owned<TComponent> secondCopy(ReadBinary(secondFile, nullptr));
  TSample* s = As<TSampleRoot>(secondCopy.get())->Sample(u"S");
  EXPECT_EQ(s->Buddy(), nullptr);
  // Reading Main sets it.
  Owned<TSampleRoot> mainCopy(TSampleRoot::Create(nullptr));
  // Has to be listed before the read, since the waiting reference is looked up through the finder
  // in the course of it. The name Main comes from the file.
  GlobalRoots().push_back(mainCopy.get());
  ReadBinary(mainFile, mainCopy.get());
  EXPECT_EQ(s->Buddy(), mainCopy->Sample(u"Target"));

  // A waiting reference goes with the component that would have received it.
  GlobalRoots().clear();
  // The list is empty again, so this copy's reference has to wait too, although Main was read once
  // before.
  Owned<TComponent> third(ReadBinary(secondFile, nullptr));
  third.reset();
  GlobalRoots().push_back(mainCopy.get());
  // Main can be found again, so a reference still waiting for the freed sample would now be
  // written into memory that is gone.
  GlobalFixupReferences();
  EXPECT_EQ(As<TSampleRoot>(secondCopy.get())->Sample(u"S")->Buddy(), mainCopy->Sample(u"Target"));
}

TEST_F(FilerTest, ARootReadAtRunTimeTakesAFreeName) {
  GlobalRootsScope scope;
  Owned<TSampleRoot> first(TSampleRoot::Create(nullptr));
  first->SetName(u"Root1");
  GlobalRoots().push_back(first.get());
  std::string file = Binary(first.get());
  // Has no name yet and is already listed, so the name that the read gives it is checked against
  // the first root only.
  Owned<TSampleRoot> second(TSampleRoot::Create(nullptr));
  GlobalRoots().push_back(second.get());
  ReadBinary(file, second.get());
  // Root1 from the file is taken by the first root, so a number is added to it.
  EXPECT_EQ(second->Name(), u"Root1_1");
  Owned<TSampleRoot> designed(TSampleRoot::Create(nullptr));
  designed->SetName(u"Mine");
  // A root in design state keeps the name it has, and the name in the file is not used.
  designed->SetDesigning(true);
  ReadBinary(file, designed.get());
  EXPECT_EQ(designed->Name(), u"Mine");
}

TEST_F(FilerTest, NestedPropertyPathsMustLeadToNestedObjects) {
  // Buddy has a value in the text, yet a reference to a component is no nested object. Missing is
  // no property of Inner, and Count is an integer, so no path can go on from either.
  for (const char* line : {"Buddy.Name = 'x'", "Inner.Missing.Value = 1", "Count.X = 1"}) {
    try {
      ReadBinary(ToBinary(std::string("object R: TSampleRoot\n  object A: TSample\n    Buddy = R\n"
                                      "    ") +
                          line + "\n  end\nend\n"),
                 nullptr);
      ADD_FAILURE() << line;
    } catch (const EReadError& e) {
      EXPECT_NE(std::string(e.what()).find("Invalid property path"), std::string::npos) << line;
    }
  }
}

TEST_F(FilerTest, BinaryPropertiesComparedWithTheAncestor) {
  Owned<TSampleRoot> ancestor(TSampleRoot::Create(nullptr));
  ancestor->SetName(u"Root1");
  AddSample(ancestor.get(), u"A")->SetData({1, 2});
  Owned<TSampleRoot> root(TSampleRoot::Create(nullptr));
  root->SetName(u"Root1");
  TSample* a = AddSample(root.get(), u"A");
  // Without ancestor: written unless empty.
  EXPECT_EQ(Text(root.get()).find("Data"), std::string::npos);
  a->SetData({1, 2});
  EXPECT_NE(Text(root.get()).find("Data = {\n      0102}"), std::string::npos);
  // With ancestor: written when it differs from the ancestor's, empty included.
  EXPECT_EQ(Text(root.get(), ancestor.get()),
            "inherited Root1: TSampleRoot\n  inherited A: TSample\n  end\nend\n");
  // The empty value has to be in the descendant's file: without it a reader would keep the bytes 1
  // and 2 that came from the ancestor's.
  a->SetData({});
  std::string descendant = Binary(root.get(), ancestor.get());
  EXPECT_EQ(ToText(descendant), "inherited Root1: TSampleRoot\n  inherited A: TSample\n"
                                "    Data = {}\n  end\nend\n");
  // Reading the ancestor's file and then the descendant's gives the descendant.
  Owned<TSampleRoot> copy(TSampleRoot::Create(nullptr));
  ReadBinary(Binary(ancestor.get()), copy.get());
  EXPECT_EQ(copy->Sample(u"A")->Data(), (TBytes{1, 2}));
  ReadBinary(descendant, copy.get());
  EXPECT_TRUE(copy->Sample(u"A")->Data().empty());
}

TEST_F(FilerTest, DescendentsWriteOnlyWhatDiffersFromTheAncestor) {
  Owned<TSampleRoot> ancestor(TSampleRoot::Create(nullptr));
  ancestor->SetName(u"Root1");
  TSample* base = AddSample(ancestor.get(), u"A");
  base->SetCount(5);
  base->Lines()->Add(u"line");
  AddItem(base, u"item", 1, nullptr);
  Bind(base, u"OnChange", ancestor.get(), u"SampleChange");
  // A reference to the own root. The copy refers to its own root in the same place, and the
  // comparison has to take the two as equal.
  base->SetBuddy(ancestor.get());
  std::string ancestorFile = Binary(ancestor.get());

  Owned<TSampleRoot> root(TSampleRoot::Create(nullptr));
  // Starts the descendant as a copy of the ancestor, so that the changes made below are the only
  // differences.
  ReadBinary(ancestorFile, root.get());
  EXPECT_EQ(Text(root.get(), ancestor.get()),
            "inherited Root1: TSampleRoot\n  inherited A: TSample\n  end\nend\n");

  TSample* a = root->Sample(u"A");
  // 0 is the default of Count but differs from the ancestor's 5, so it is written: with an
  // ancestor, its value takes the place of the default.
  a->SetCount(0);
  a->Lines()->Clear();
  a->Items()->Clear();
  a->SetOnChange(nullptr);
  a->SetBuddy(nullptr);
  // Has no counterpart in the ancestor, so it is written as an object and not as inherited, and
  // compared with the defaults. That is why Inner.Name appears here and not under A.
  AddSample(root.get(), u"Extra")->SetTag(1);
  std::string descendant = Binary(root.get(), ancestor.get());
  EXPECT_EQ(ToText(descendant), "inherited Root1: TSampleRoot\n"
                                "  inherited A: TSample\n"
                                "    Count = 0\n"
                                "    Lines.Strings = ()\n"
                                "    Items = <>\n"
                                "    Buddy = nil\n"
                                "    OnChange = nil\n"
                                "  end\n"
                                "  object Extra: TSample\n"
                                "    Tag = 1\n"
                                "    Inner.Name = 'Sans'\n"
                                "  end\n"
                                "end\n");

  Owned<TSampleRoot> copy(TSampleRoot::Create(nullptr));
  // The order matters: the descendant's file names A only as inherited, so the ancestor's file has
  // to create it first.
  ReadBinary(ancestorFile, copy.get());
  ReadBinary(descendant, copy.get());
  EXPECT_EQ(Text(copy.get()), Text(root.get()));

  // An inherited component that the ancestor's file did not make is an error.
  Owned<TSampleRoot> empty(TSampleRoot::Create(nullptr));
  EXPECT_THROW(ReadBinary(descendant, empty.get()), EReadError);
  // The failed read must not leave Extra or another component in the root it was given.
  EXPECT_EQ(empty->ComponentCount(), 0);
}

TEST_F(FilerTest, StringListsAreFilledInPlaceInOneUpdate) {
  Owned<TSampleRoot> root(TSampleRoot::Create(nullptr));
  TSample* a = AddSample(root.get(), u"A");
  a->Lines()->Add(u"old");
  TStringList* lines = a->Lines();
  // Adding "old" has already raised a change notice, so the counter starts again just before the
  // read.
  a->LinesChanges = 0;
  ReadBinary(ToBinary("object R: TSampleRoot\n  inherited A: TSample\n    Lines.Strings = (\n"
                      "      'one'\n      'two')\n  end\nend\n"),
             root.get());
  // The list has no setter, so the pointer taken before the read must still be the sample's list.
  EXPECT_EQ(a->Lines(), lines);
  EXPECT_EQ(a->Lines()->Text(), u"one\ntwo\n");
  // Removing "old" and adding two lines are three changes, and a single notice shows that they
  // were made within one update.
  EXPECT_EQ(a->LinesChanges, 1);
}

TEST_F(FilerTest, CollectionsReplaceTheirItems) {
  Owned<TSampleRoot> root(TSampleRoot::Create(nullptr));
  root->SetName(u"R");
  TSample* a = AddSample(root.get(), u"A");
  AddItem(a, u"old", 0, nullptr);
  ReadBinary(ToBinary("object R: TSampleRoot\n  inherited A: TSample\n    Items = <\n"
                      "      item\n        Title = 'new'\n        Link = A\n      end>\n"
                      "  end\nend\n"),
             root.get());
  // The item "old" is gone, so a collection in a file replaces the items and does not add to them.
  ASSERT_EQ(a->Items()->Count(), 1);
  auto item = static_cast<TSampleItem*>(a->Items()->Items(0));
  EXPECT_EQ(item->Title(), u"new");
  EXPECT_EQ(item->Link(), a);
  // A collection holding a reference twice over: the items of the first value are gone when
  // the references are set.
  ReadBinary(ToBinary("object R: TSampleRoot\n  inherited A: TSample\n"
                      "    Items = <\n      item\n        Link = A\n      end>\n"
                      "    Items = <\n      item\n      end>\n  end\nend\n"),
             root.get());
  // The reference to A belonged to an item that the second value removed; it must not end up in
  // the item that took its place.
  EXPECT_EQ(static_cast<TSampleItem*>(a->Items()->Items(0))->Link(), nullptr);
}

TEST_F(FilerTest, UnknownClassesAndPropertiesLeaveNothingBehind) {
  Owned<TSampleRoot> root(TSampleRoot::Create(nullptr));
  const std::string unknownClass = ToBinary("object R: TSampleRoot\n  object A: TSample\n  end\n"
                                            "  object B: TMissing\n  end\nend\n");
  try {
    ReadBinary(unknownClass, root.get());
    ADD_FAILURE();
  } catch (const EClassNotFound& e) {
    EXPECT_STREQ(e.what(), "Class TMissing not found");
  }
  // A was created before the reader met TMissing, so this shows that the components already made
  // are taken back.
  EXPECT_EQ(root->ComponentCount(), 0);
  EXPECT_FALSE(root->ComponentState().Contains(csLoading));
  // A name the root's components already have.
  AddSample(root.get(), u"A");
  EXPECT_THROW(ReadBinary(ToBinary("object R: TSampleRoot\n  object B: TSample\n  end\n"
                                   "  object A: TSample\n  end\nend\n"),
                          root.get()),
               EComponentError);
  // B was new and is removed again, while the A that was there before the read stays.
  EXPECT_EQ(root->ComponentCount(), 1);
  root->DestroyComponents();
  EXPECT_THROW(ReadBinary(unknownClass, nullptr), EClassNotFound);
  EXPECT_THROW(ReadBinary(ToBinary("object R: TMissing\nend\n"), nullptr), EClassNotFound);
  // A class that is registered but is no component.
  RegisterClass(TStringList::StaticClass());
  EXPECT_THROW(ReadBinary(ToBinary("object R: TStringList\nend\n"), nullptr), EClassNotFound);
  // The registry is shared by the whole program, so the class added for this case is taken out
  // again.
  UnRegisterClass(TStringList::StaticClass());

  // The unknown property holds a list and is followed by Count, so a reader that skips it has to
  // find the exact end of the value.
  const std::string unknownProperty =
      ToBinary("object R: TSampleRoot\n  object A: TSample\n    Missing = (\n      1)\n"
               "    Count = 3\n  end\nend\n");
  try {
    ReadBinary(unknownProperty, root.get());
    ADD_FAILURE();
  } catch (const EReadError& e) {
    EXPECT_STREQ(e.what(), "Error reading A.Missing: Property Missing does not exist");
  }
  EXPECT_EQ(root->ComponentCount(), 0);
  // A reader whose error handler accepts it skips the value.
  Owned<TMemoryStream> stream = StreamOf(unknownProperty);
  Owned<TReader> reader(TReader::Create(stream.get()));
  std::vector<String> messages;
  reader->SetOnError([&](TReader*, const String& message, bool& handled) {
    messages.push_back(message);
    handled = true;
  });
  // The root is empty again after the failed read, so the same file can be read into it without a
  // clash of names.
  reader->ReadRootComponent(root.get());
  EXPECT_EQ(messages, std::vector<String>{u"Property Missing does not exist"});
  // 3 arrives only if the skipped list was consumed to its end and not a byte further.
  EXPECT_EQ(root->Sample(u"A")->Count(), 3);
}

TEST_F(FilerTest, ValueErrorsNameTheComponentAndProperty) {
  // The message gives the full path, as in A.Inner.Deep.Note. 40000 is an integer but exceeds the
  // SmallInt limit of 32767, which gives another message than a value of the wrong type. Active =
  // 1 fails because an integer is not taken for a Boolean.
  struct Case {
    const char* line;
    const char* message;
  } cases[] = {
      {"Count = 'x'", "Error reading A.Count: Invalid property value"},
      {"Small = 40000", "Error reading A.Small: Invalid value for property \"Small\""},
      {"Kind = skThree", "Error reading A.Kind: Invalid property value"},
      {"Options = [skOne, skFour]", "Error reading A.Options: Invalid property value"},
      {"Active = 1", "Error reading A.Active: Invalid property value"},
      {"Inner.Deep.Note = 5", "Error reading A.Inner.Deep.Note: Invalid property value"},
      {"Data = 'x'", "Error reading A.Data: Invalid property value"},
      {"Lines = 'x'", "Error reading A.Lines: Invalid property value"},
      {"Items = ('x')", "Error reading A.Items: Invalid property value"},
  };
  for (const Case& c : cases) {
    try {
      ReadBinary(ToBinary(std::string("object R: TSampleRoot\n  object A: TSample\n    ") + c.line +
                          "\n  end\nend\n"),
                 nullptr);
      ADD_FAILURE() << c.line;
    } catch (const EReadError& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }
}

TEST_F(FilerTest, ReadingStopsJustAfterTheFormFile) {
  Owned<TSampleRoot> root = MakeFullRoot();
  std::string file = Binary(root.get());
  Owned<TMemoryStream> stream = StreamOf(file + "tail");
  Owned<TComponent> copy(stream->ReadComponent(nullptr));
  // A reader may take more bytes from the stream than it uses, so the position has to be put back
  // to the end of the form for whoever reads the tail.
  EXPECT_EQ(stream->Position(), static_cast<Int64>(file.size()));
}

TEST_F(FilerTest, StreamFormats) {
  // A keyword counts in upper or lower case and after blanks, but has to be a whole word:
  // "objects" is unknown. "TPF" is one byte short of the signature, and an empty stream must give
  // an answer and not an error.
  struct Case {
    std::string data;
    TStreamOriginalFormat format;
  } cases[] = {
      {"TPF0\x0bTSampleRoot", sofBinary},
      {"object A: TSample\nend\n", sofText},
      {"  \r\n\tInherited A: TSample", sofText},
      {"inline A", sofText},
      {"\xEF\xBB\xBFobject A", sofUTF8Text},
      {"objects", sofUnknown},
      {"TPF", sofUnknown},
      {"", sofUnknown},
  };
  for (const Case& c : cases) {
    // The extra byte puts the data at position 1, so the test shows that the format is judged from
    // the current position and that the position is restored.
    Owned<TMemoryStream> stream = StreamOf("x" + c.data);
    stream->SetPosition(1);
    EXPECT_EQ(TestStreamFormat(stream.get()), c.format) << c.data;
    EXPECT_EQ(stream->Position(), 1);
  }
}

TEST_F(FilerTest, FormResourcesOfAClassAndItsAncestors) {
  // One resource is given as text and the other, below, as binary, so both forms are accepted.
  RegisterFormResource(u"TSampleRoot", "object Root1: TSampleRoot\n"
                                       "  object A: TSample\n    Count = 1\n  end\nend\n");
  Owned<TSampleRoot> other(TSampleRoot::Create(nullptr));
  ReadComponentRes(u"TSampleRoot", other.get());
  EXPECT_EQ(other->Sample(u"A")->Count(), 1);
  ReadBinary(Binary(other.get()), nullptr)->Free();
  RegisterFormResource(u"TOtherRoot", ToBinary("inherited Root1: TOtherRoot\n"
                                               "  inherited A: TSample\n    Count = 2\n  end\n"
                                               "  object B: TSample\n    Partner = A\n  end\n"
                                               "end\n"));
  Owned<TOtherRoot> root(TOtherRoot::Create(nullptr));
  // The reads above have logged their own samples, and the check below compares the whole log.
  Log().clear();
  // Reads the ancestor's resource before that of TOtherRoot. The inherited A in the second file
  // needs the first to exist, and Count ends as 2 because the descendant's value comes last.
  EXPECT_TRUE(InitInheritedComponent(root.get(), TComponent::StaticClass()));
  EXPECT_EQ(root->Name(), u"Root1");
  EXPECT_EQ(root->Sample(u"A")->Count(), 2);
  EXPECT_EQ(root->Sample(u"B")->Partner(), root->Sample(u"A"));
  // One loading bracket for both files: each component is loaded once.
  EXPECT_EQ(Log(), (std::vector<std::string>{"loaded A", "loaded B"}));

  // Resources are shared state too; removing both also prepares the cases below, where no class in
  // the line has one.
  UnRegisterFormResource(u"TSampleRoot");
  UnRegisterFormResource(u"TOtherRoot");
  EXPECT_FALSE(FormResourceExists(u"TOtherRoot"));
  Owned<TOtherRoot> bare(TOtherRoot::Create(nullptr));
  // Without a resource for the class or its ancestors the result is false and not an exception,
  // whereas ReadComponentRes below asks for one name and throws.
  EXPECT_FALSE(InitInheritedComponent(bare.get(), TComponent::StaticClass()));
  EXPECT_FALSE(InitInheritedComponent(bare.get(), TStringList::StaticClass()));
  try {
    ReadComponentRes(u"TOtherRoot", bare.get());
    ADD_FAILURE();
  } catch (const EResNotFound& e) {
    EXPECT_STREQ(e.what(), "Resource TOtherRoot not found");
  }
}

TEST_F(FilerTest, FormFilesOnDisk) {
  // The process number in the folder name keeps test programs that run at the same time apart.
  std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("orvfiler-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  String binaryName = Utf8ToString((folder / "root.frm").string());
  String textName = Utf8ToString((folder / "root.txt").string());
  Owned<TSampleRoot> root = MakeFullRoot();
  WriteComponentResFile(binaryName, root.get());
  {
    // The scope closes both files before they are read again, so the text is complete on disk.
    Owned<TFileStream> text(TFileStream::Create(textName, fmCreate));
    Owned<TFileStream> binary(TFileStream::Create(binaryName, fmOpenRead));
    ObjectBinaryToText(binary.get(), text.get());
  }
  for (const String& name : {binaryName, textName}) {
    Owned<TComponent> copy(ReadComponentResFile(name, nullptr));
    // The same call reads the binary and the text file, so the format is taken from the content;
    // writing each copy again must give the bytes of the original root.
    EXPECT_EQ(Binary(copy.get()), Binary(root.get()));
  }
  std::filesystem::remove_all(folder);
}
