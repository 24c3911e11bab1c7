// Damaged form files: each gives a clear error or a valid result, reads no byte it does not
// have, allocates nothing it was only promised, and leaves no component behind.
#include "FilerFixtures.h"

#include <gtest/gtest.h>

using namespace filertest;

namespace {

// Builds one valid form file in SetUp, as binary and as text, which the tests then damage in
// copies. The root stays alive during a test, so its three samples count in LiveSamples until
// TearDown frees them.
class FilerRobustness : public ::testing::Test {
protected:
  void SetUp() override {
    RegisterSampleClasses();
    TSampleRoot* root = TSampleRoot::Create(nullptr);
    FRoot.reset(root);
    root->SetName(u"Root1");
    TSample* a = AddSample(root, u"A");
    TSample* inside = AddSample(root, u"Inside");
    TSample* b = AddSample(root, u"B");
    inside->SetParentComponent(a);
    // The integers are chosen to need different sizes in the file: 70000 exceeds 16 bits, -300
    // exceeds 8, and 1 shifted by 40 exceeds 32.
    a->SetCount(70000);
    a->SetSmall(-300);
    a->SetBig(Int64(1) << 40);
    a->SetRatio(0.25);
    a->SetCaption(u"caption \u00e9");
    a->SetActive(true);
    a->SetKind(skTwo);
    a->SetOptions({skNone, skTwo});
    a->Lines()->Add(u"one");
    a->Inner()->Deep()->SetNote(u"deep");
    a->SetBuddy(b);
    a->SetPartner(inside);
    a->SetData({1, 2, 3});
    auto item = static_cast<TSampleItem*>(a->Items()->Add());
    item->SetTitle(u"item");
    item->SetLink(b);
    SetMethodProp(a, GetPropInfo(a->ClassType(), u"OnChange"), {root, u"SampleChange"});
    // 300 characters do not fit a length of one byte, so the file also holds a string with a
    // longer length field.
    b->SetCaption(String(300, u'b'));
    FBinary = Binary(root);
    FText = ToText(FBinary);
  }
  void TearDown() override {
    // The root has to go before the count is checked; a sample still alive after that was left by
    // a read.
    FRoot.reset();
    EXPECT_EQ(LiveSamples(), 0);
  }

  // Reads the bytes into a new root and into an existing empty one. A valid result is freed;
  // after an error nothing of the read is left. Exceptions other than the platform's fail.
  void TryRead(const std::string& bytes) {
    try {
      // If the read throws, no pointer comes back to free, and a sample it left behind shows up in
      // TearDown.
      ReadBinary(bytes, nullptr)->Free();
    } catch (const Exception&) {
    }
    Owned<TSampleRoot> into(TSampleRoot::Create(nullptr));
    try {
      ReadBinary(bytes, into.get());
    } catch (const Exception&) {
      EXPECT_EQ(into->ComponentCount(), 0);
    }
    EXPECT_FALSE(into->ComponentState().Contains(csLoading));
    EXPECT_FALSE(into->ComponentState().Contains(csReading));
    try {
      // Only read errors are expected from the conversion, so another exception passes out of
      // TryRead and fails the test.
      ToText(bytes);
    } catch (const EReadError&) {
    }
  }

  Owned<TSampleRoot> FRoot;
  std::string FBinary;
  std::string FText;
};

// One byte holds the length, so the text may have at most 255 characters; "A" becomes a byte of 1
// and the letter.
std::string Str(const std::string& text) {
  return static_cast<char>(text.size()) + text;
}

std::string Header() {
  return "TPF0" + Str("TSampleRoot") + Str("R");
}

// A root holding A, whose property Caption has the value.
std::string WithProperty(const std::string& name, const std::string& value) {
  // The first zero ends the root's properties and opens its children; the last three end A's
  // properties, A's children and the root's children.
  return Header() + '\0' + Str("TSample") + Str("A") + Str(name) + value + std::string(3, '\0');
}

// Reads the file with a reader that skips unknown properties.
void ReadSkipping(const std::string& file) {
  Owned<TMemoryStream> stream = StreamOf(file);
  Owned<TReader> reader(TReader::Create(stream.get()));
  // Marking the error as handled makes the reader go on past an unknown property and skip its
  // value.
  reader->SetOnError([](TReader*, const String&, bool& handled) { handled = true; });
  reader->ReadRootComponent(nullptr)->Free();
}

} // namespace

TEST_F(FilerRobustness, EveryCutOfAFormFileIsAReadError) {
  for (size_t length = 0; length < FBinary.size(); ++length) {
    SCOPED_TRACE(length);
    std::string cut = FBinary.substr(0, length);
    EXPECT_THROW(ReadBinary(cut, nullptr), EReadError);
    Owned<TSampleRoot> into(TSampleRoot::Create(nullptr));
    EXPECT_THROW(ReadBinary(cut, into.get()), EReadError);
    EXPECT_EQ(into->ComponentCount(), 0);
    EXPECT_THROW(ToText(cut), EReadError);
  }
  // The uncut file reads without error, so the failures above come from the cuts.
  ReadBinary(FBinary, nullptr)->Free();
}

TEST_F(FilerRobustness, FlippedBytesGiveAnErrorOrAValidResult) {
  for (size_t at = 0; at < FBinary.size(); ++at)
    for (uint8_t mask : {0xFF, 0x01, 0x10, 0x80}) {
      SCOPED_TRACE(testing::Message() << at << " ^ " << int(mask));
      std::string flipped = FBinary;
      // XOR turns the bits set in the mask: 0xFF all eight, 0x01 the lowest, 0x80 the highest.
      flipped[at] = static_cast<char>(flipped[at] ^ mask);
      TryRead(flipped);
    }
}

TEST_F(FilerRobustness, CutAndEditedTextGivesAnErrorOrAValidForm) {
  auto tryText = [&](const std::string& text) {
    std::string binary;
    try {
      binary = ToBinary(text);
    } catch (const EParserError&) {
      return;
    }
    TryRead(binary);
  };
  for (size_t length = 0; length < FText.size(); ++length)
    tryText(FText.substr(0, length));
  // Overwrites one character at a time, mostly with signs that begin a string, list, number or
  // binary value, so the length stays the same.
  for (size_t at = 0; at < FText.size(); ++at)
    for (char c : std::string("'(<{#$.+-9 xZ\n")) {
      std::string edited = FText;
      edited[at] = c;
      tryText(edited);
    }
}

TEST_F(FilerRobustness, TextWithANameTooLongForTheBinaryFormIsAParserError) {
  // 256 is one more than a length byte can hold; 255, tried at the end, still converts.
  const std::string longName(256, 'n');
  for (const std::string& text :
       {"object " + longName + ": TSampleRoot\nend", "object R: " + longName + "\nend",
        "object R: TSampleRoot\n  " + longName + " = 1\nend",
        "object R: TSampleRoot\n  Kind = " + longName + "\nend",
        "object R: TSampleRoot\n  Options = [skNone, " + longName + "]\nend"}) {
    SCOPED_TRACE(text);
    try {
      ToBinary(text);
      ADD_FAILURE() << "no error";
    } catch (const EParserError& e) {
      EXPECT_NE(std::string(e.what()).find("Name too long on line"), std::string::npos) << e.what();
    }
  }
  EXPECT_NO_THROW(ToBinary("object " + std::string(255, 'n') + ": TSampleRoot\nend"));
}

TEST_F(FilerRobustness, LengthsBeyondTheDataAreRefusedBeforeAllocating) {
  // The counts 8 and 7 cover the type byte, four length bytes and the three or two bytes that
  // really follow. The literals are split because a hexadecimal escape would otherwise take in the
  // letters a, b and c as further digits.
  const std::string cases[] = {
      std::string("\x0C\xF0\xFF\xFF\x7F"
                  "abc",
                  8), // vaLString
      std::string("\x14\xF0\xFF\xFF\x7F"
                  "abc",
                  8), // vaUTF8String
      std::string("\x12\xFF\xFF\xFF\x3F"
                  "ab",
                  7), // vaWString
      std::string("\x12\xFF\xFF\xFF\x7F"
                  "ab",
                  7), // vaWString, more bytes than 32 bits hold
      std::string("\x0C\xFF\xFF\xFF\xFF"
                  "abc",
                  8), // negative
      std::string("\x0A\xF0\xFF\xFF\x7F"
                  "abc",
                  8), // vaBinary
  };
  for (const std::string& value : cases) {
    EXPECT_THROW(ReadBinary(WithProperty("Caption", value), nullptr), EReadError);
    EXPECT_THROW(ReadBinary(WithProperty("Data", value), nullptr), EReadError);
    // Skipping a value still has to read its length, so a handler that accepts the unknown name
    // does not save the read.
    EXPECT_THROW(ReadSkipping(WithProperty("Missing", value)), EReadError);
    EXPECT_THROW(ToText(WithProperty("Caption", value)), EReadError);
  }
}

TEST_F(FilerRobustness, DeepNestingIsRefused) {
  std::string lists = WithProperty("Caption", std::string(100000, '\x01'));
  EXPECT_THROW(ToText(lists), EReadError);
  EXPECT_THROW(ReadSkipping(WithProperty("Missing", std::string(100000, '\x01'))), EReadError);
  std::string collections;
  for (int i = 0; i < 1000; ++i)
    collections += "\x0E\x01" + Str("X");
  EXPECT_THROW(ReadSkipping(WithProperty("Missing", collections)), EReadError);
  EXPECT_THROW(ToText(WithProperty("Missing", collections)), EReadError);
  std::string children = Header() + '\0';
  // The empty name and the zero that ends the properties are followed directly by the next object,
  // which makes it a child of this one, 1000 levels deep.
  for (int i = 0; i < 1000; ++i)
    children += Str("TSample") + Str("") + '\0';
  EXPECT_THROW(ReadBinary(children, nullptr), EReadError);
  EXPECT_THROW(ToText(children), EReadError);

  EXPECT_THROW(ToBinary("object A: TSample\n  P = " + std::string(100000, '(')), EParserError);
  std::string objects;
  for (int i = 0; i < 1000; ++i)
    objects += "object TSample\n";
  EXPECT_THROW(ToBinary(objects), EParserError);
}

TEST_F(FilerRobustness, UnknownValueTypesAndFlags) {
  try {
    ReadBinary(WithProperty("Caption", "\x40"), nullptr);
    ADD_FAILURE();
  } catch (const EReadError& e) {
    // The message can give component and property because both names were read before the bad type
    // byte.
    EXPECT_STREQ(e.what(), "Error reading A.Caption: Invalid stream format");
  }
  EXPECT_THROW(
      ReadBinary("TPF0\xF8" + Str("TSampleRoot") + Str("R") + std::string(2, '\0'), nullptr),
      EReadError);
  EXPECT_THROW(ReadBinary("TPF1" + Str("TSampleRoot") + Str("R") + std::string(2, '\0'), nullptr),
               EReadError);
  // The same shape with the known signature and no flag byte reads, so the two errors above come
  // from those bytes.
  ReadBinary(Header() + std::string(2, '\0'), nullptr)->Free();
}
