// The stored form of a parameter list ("Data"): its bytes, every kind read back, the older
// form, the cut of long values, repeated names, the property in a form file, and bad input.
#include "base/OrvBasDS.h"
#include "platform/classes/Filer.h"
#include "platform/db/DatabaseError.h"
#include "platform/rtl/DateTime.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <string>

using namespace vcl;
using namespace orv;

namespace {

// Bytes of a stored list, written field by field.
struct TStored {
  TBytes Bytes;

  // Appends the four bytes as they lie in memory and returns the object for chaining. The byte
  // order is thus the machine's own: 0x7FFFFF01 becomes 01 FF FF 7F on a little-endian one, which
  // the literal bytes in the layout test expect.
  TStored& Int(Integer value) {
    // The old length is kept as an offset, not as a pointer, because resize may move the buffer.
    const size_t at = Bytes.size();
    Bytes.resize(at + 4);
    std::memcpy(Bytes.data() + at, &value, 4);
    return *this;
  }
  TStored& Raw(std::initializer_list<Byte> bytes) {
    Bytes.insert(Bytes.end(), bytes);
    return *this;
  }
  // The length in front counts bytes, not characters, and no zero follows the text: "al" gives 02
  // 00 00 00 61 6C.
  TStored& Text(const std::string& text) {
    Int(static_cast<Integer>(text.size()));
    Bytes.insert(Bytes.end(), text.begin(), text.end());
    return *this;
  }
  // A marked entry: name, alias, kind, size and value, then the flags and role.
  TStored& Entry(const std::string& name, Byte kind, std::initializer_list<Byte> value,
                 std::initializer_list<Byte> flags = {0, 1, 1}) {
    // The one name serves as the alias too, so an entry for "a" begins with two equal texts.
    Text(name).Text(name).Raw({kind});
    // An untyped entry goes straight from its kind to the flags, so a value passed along with
    // otUnknown is left out.
    if (kind != otUnknown)
      Int(static_cast<Integer>(value.size())).Raw(value);
    // Three bytes in this order: NULL, bound, role. The default 0, 1, 1 is a bound parameter that
    // is not NULL and has role 1.
    return Raw(flags);
  }
};

// Starts a list with the mark and the number of entries, eight bytes in all.
// BadInputRaisesAndKeepsOnlyWholeEntries skips exactly these eight bytes to reuse an entry, so a
// longer header needs a change there and in StoredValue.
TStored Marked(Integer count) {
  TStored stored;
  stored.Int(0x7FFFFF01).Int(count);
  return stored;
}

// Copies Size() bytes and not the whole buffer, since a bytes stream may hold spare capacity
// behind the written data that would otherwise be compared or loaded as part of the list.
TBytes Save(TOrvaneParams* list) {
  Owned<TBytesStream> stream(TBytesStream::Create());
  list->WriteBinaryData(stream.get());
  return TBytes(stream->Bytes().begin(), stream->Bytes().begin() + stream->Size());
}

// An exception from the read passes through to the test; the list then holds whatever was read
// before it, which the tests on bad input count.
void Load(TOrvaneParams* list, const TBytes& bytes) {
  Owned<TBytesStream> stream(TBytesStream::Create(bytes));
  list->ReadBinaryData(stream.get());
}

Owned<TOrvaneParams> NewList() {
  return Owned<TOrvaneParams>(TOrvaneParams::Create(nullptr));
}

// Creating the parameter with a list enters it there, and the list frees it. The returned pointer
// must therefore not be freed and is valid only while the list keeps the entry.
TOrvaneParam* Add(TOrvaneParams* list, const String& name,
                  const std::function<void(TOrvaneParam*)>& set = {}) {
  TOrvaneParam* param = TOrvaneParam::Create(list, name);
  // Calling an empty std::function would throw std::bad_function_call, so a parameter without a
  // setter stays untyped.
  if (set)
    set(param);
  return param;
}

// The value bytes of the list's single entry as stored (after name, alias, kind and size).
TBytes StoredValue(TOrvaneParams* list) {
  // Finds the value by adding up the fields in front of it. For name "v" and no alias the size
  // field is at 8 + 4 + 1 + 4 + 0 + 1 = 18 and the value starts at 22. This holds for a typed
  // entry only, as an untyped one has no size field to read.
  TBytes bytes = Save(list);
  const TOrvaneParam* param = list->GetParam(0);
  // Lengths are taken from the converted text because the stored prefix counts bytes; a name with
  // a non-ASCII character would shift every later offset if its characters were counted.
  const size_t name = StringToAnsi(param->Name()).size();
  const size_t alias = StringToAnsi(param->Alias()).size();
  size_t at = 8 + 4 + name + 4 + alias + 1;
  Integer size;
  std::memcpy(&size, bytes.data() + at, 4);
  at += 4;
  // Stops after size bytes, so the two flags and the role behind the value are not part of the
  // result.
  return TBytes(bytes.begin() + at, bytes.begin() + at + size);
}

// The one-letter name and the missing alias do not matter to the result, as StoredValue steps over
// both.
TBytes ValueOf(const std::function<void(TOrvaneParam*)>& set) {
  auto list = NewList();
  Add(list.get(), u"v", set);
  return StoredValue(list.get());
}

// T must be trivially copyable, as its bytes are filled straight from the stored ones; the tests
// use Integer and double.
template <class T>
T Decoded(const TBytes& bytes) {
  T value;
  EXPECT_EQ(bytes.size(), sizeof value);
  std::memcpy(&value, bytes.data(), sizeof value);
  return value;
}

TEST(OrvaneParamsData, StoredBytesFollowTheLayout) {
  auto list = NewList();
  TOrvaneParam* untyped = Add(list.get(), u"p");
  untyped->SetAlias(u"al");
  // After the two texts the four zeros are the kind, the NULL flag, the bound flag and the role.
  // Setting an alias does not bind the parameter, so the third zero stays zero.
  EXPECT_EQ(
      Save(list.get()),
      TStored().Raw({0x01, 0xFF, 0xFF, 0x7F}).Int(1).Text("p").Text("al").Raw({0, 0, 0, 0}).Bytes)
      << "an untyped entry has no size field";

  // Text is stored with a closing zero that its size includes, so "abc" takes four bytes.
  EXPECT_EQ(ValueOf([](TOrvaneParam* p) { p->SetAsString(u"abc"); }),
            (TBytes{0x61, 0x62, 0x63, 0x00}));
  // Characters are stored as UTF-8: é becomes C3 A9, and the closing zero follows.
  EXPECT_EQ(ValueOf([](TOrvaneParam* p) { p->SetAsMemo(u"é"); }), (TBytes{0xC3, 0xA9, 0x00}));
  EXPECT_EQ(ValueOf([](TOrvaneParam* p) { p->SetAsInteger(1); }), (TBytes{1, 0, 0, 0}));
  // A boolean takes two bytes and true is stored as 1, unlike AsBlob of the same parameter, which
  // gives FF FF.
  EXPECT_EQ(ValueOf([](TOrvaneParam* p) { p->SetAsBoolean(true); }), (TBytes{1, 0}));
  EXPECT_EQ(Decoded<double>(ValueOf([](TOrvaneParam* p) { p->SetAsCurrency(2.5); })), 2.5);
  // A blob has no closing zero; the zeros here are its own data, and its size alone says where it
  // ends.
  EXPECT_EQ(ValueOf([](TOrvaneParam* p) { p->SetAsBlob({0, 7, 0}); }), (TBytes{0, 7, 0}));

  // A date is stored as a whole number of days in which 0001-01-01 is day 1.
  auto day = [](TDateTime date) {
    return Decoded<Integer>(ValueOf([&](TOrvaneParam* p) { p->SetAsDate(date); }));
  };
  EXPECT_EQ(day(EncodeDate(1, 1, 1)), 1);
  // 1899-12-30 is day zero of TDateTime, so 693594 is the distance between the two ways of
  // counting: stored day = TDateTime day + 693594.
  EXPECT_EQ(day(EncodeDate(1899, 12, 30)), 693594);
  EXPECT_EQ(day(EncodeDate(2024, 3, 1)) - day(EncodeDate(2024, 2, 29)), 1);
  // A time is stored as milliseconds since midnight: 0.5 * 86400000 = 43200000.
  EXPECT_EQ(Decoded<Integer>(ValueOf([](TOrvaneParam* p) { p->SetAsTime(0.5); })), 43200000);
  // A date-time is a double of milliseconds on the same day count. 1.25 is day 1 at six o'clock,
  // so it gives 693595 whole days plus 0.25 * 86400000 = 21600000.
  EXPECT_EQ(Decoded<double>(ValueOf([](TOrvaneParam* p) { p->SetAsDateTime(1.25); })),
            (693594.0 + 1) * 86400000 + 21600000);
}

TEST(OrvaneParamsData, EveryKindReadsBack) {
  // 2^60 + 1 needs 61 bits and a double holds 53, so a detour through a double anywhere on the way
  // would lose the final 1.
  const Int64 bigKey = (Int64(1) << 60) + 1;
  struct Case {
    const char* what;
    std::function<void(TOrvaneParam*)> set;
    // The kind expected after loading, which differs from the kind set for the otBinary case.
    TOrvaneParamDataType kind;
    Variant value;
  };
  const Case cases[] = {
      {"string", [](TOrvaneParam* p) { p->SetAsString(u"grüß"); }, otString, String(u"grüß")},
      {"memo", [](TOrvaneParam* p) { p->SetAsMemo(u"a\nb"); }, otMemo, String(u"a\nb")},
      {"integer", [](TOrvaneParam* p) { p->SetAsInteger(-7); }, otInteger, Integer(-7)},
      {"int64 stays exact", [&](TOrvaneParam* p) { p->SetValue(Variant(bigKey)); }, otInt64,
       Variant(bigKey)},
      {"float", [](TOrvaneParam* p) { p->SetAsFloat(0.1); }, otFloat, 0.1},
      {"currency", [](TOrvaneParam* p) { p->SetAsCurrency(12.34); }, otCurrency, 12.34},
      {"date", [](TOrvaneParam* p) { p->SetAsDate(EncodeDate(2020, 5, 17)); }, otDate,
       Variant::FromDateTime(EncodeDate(2020, 5, 17))},
      {"time", [](TOrvaneParam* p) { p->SetAsTime(EncodeTime(13, 14, 15, 16)); }, otTime,
       Variant::FromDateTime(EncodeTime(13, 14, 15, 16))},
      {"date-time",
       [](TOrvaneParam* p) {
         // The last millisecond of a year: a result rounded up by one unit would show as another
         // day, month and year.
         p->SetAsDateTime(EncodeDate(1999, 12, 31) + EncodeTime(23, 59, 59, 999));
       },
       otDateTime, Variant::FromDateTime(EncodeDate(1999, 12, 31) + EncodeTime(23, 59, 59, 999))},
      {"boolean", [](TOrvaneParam* p) { p->SetAsBoolean(true); }, otBoolean, true},
      {"binary with zero bytes comes back as a blob",
       [](TOrvaneParam* p) {
         // The kind is set first because an untyped parameter would take otBlob from a byte array,
         // and the case would no longer start from otBinary.
         p->SetDataType(otBinary);
         p->SetValue(Variant::FromBytes({0, 1, 0, 255}));
       },
       otBlob, Variant::FromBytes({0, 1, 0, 255})},
      {"blob",
       [](TOrvaneParam* p) {
         p->SetAsBlob({9, 0});
       },
       otBlob, Variant::FromBytes({9, 0})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto list = NewList();
    TOrvaneParam* param = Add(list.get(), u"Name", c.set);
    param->SetAlias(u"Alias");
    // Set after the value, so that name, alias, value and role all differ from those of a new
    // parameter and a field that was not carried over shows up.
    param->SetParamType(optInputOutput);
    auto copy = NewList();
    Load(copy.get(), Save(list.get()));
    ASSERT_EQ(copy->Count(), 1);
    TOrvaneParam* read = copy->GetParam(0);
    EXPECT_EQ(read->Name(), u"Name");
    EXPECT_EQ(read->Alias(), u"Alias");
    EXPECT_EQ(read->DataType(), c.kind);
    // The type is compared apart from the value, so a number that came back as another numeric
    // type would be noticed even if both compare equal.
    EXPECT_EQ(read->Value().VarType(), c.value.VarType());
    EXPECT_TRUE(read->Value() == c.value) << StringToUtf8(VarToStr(read->Value()));
    EXPECT_TRUE(read->Bound());
    EXPECT_FALSE(read->IsNull());
    EXPECT_EQ(read->ParamType(), optInputOutput);
  }

  auto list = NewList();
  // Clear leaves Bound as it was, here false, so this entry is stored as typed, NULL and unbound.
  // Loading it must restore all three, although giving a parameter a value normally binds it.
  Add(list.get(), u"nothing", [](TOrvaneParam* p) {
    p->SetDataType(otString);
    p->Clear();
    p->SetParamType(optResult);
  });
  auto copy = NewList();
  Load(copy.get(), Save(list.get()));
  EXPECT_TRUE(copy->GetParam(0)->IsNull()) << "the stored flags replace what the setter set";
  EXPECT_FALSE(copy->GetParam(0)->Bound());
  EXPECT_EQ(copy->GetParam(0)->ParamType(), optResult);
  EXPECT_TRUE(VarIsNull(copy->GetParam(0)->Value()));
}

TEST(OrvaneParamsData, TheOlderFormHasNoMarkAndNoFlags) {
  auto list = NewList();
  // Loading replaces what the list held: this entry is gone afterwards, and the count of two comes
  // from the stored data alone.
  Add(list.get(), u"replaced");
  TStored older;
  // The first integer is the count itself instead of the mark, and each entry ends with its value,
  // or with its kind when it is untyped.
  older.Int(2).Text("n").Text("").Raw({otInteger}).Int(4).Raw({7, 0, 0, 0});
  older.Text("u").Text("").Raw({otUnknown});
  Load(list.get(), older.Bytes);
  ASSERT_EQ(list->Count(), 2);
  TOrvaneParam* n = list->GetParam(0);
  EXPECT_EQ(n->DataType(), otInteger);
  EXPECT_EQ(n->AsInteger(), 7);
  // With no flags stored, the state follows from the entry: one with a value is bound, one without
  // stays unbound like a new parameter, and neither is NULL. The role stays optUnknown.
  EXPECT_TRUE(n->Bound());
  EXPECT_FALSE(n->IsNull());
  EXPECT_EQ(n->ParamType(), optUnknown);
  EXPECT_FALSE(list->GetParam(1)->Bound());
  EXPECT_FALSE(list->GetParam(1)->IsNull());

  // Zero and a negative count both mean an empty list and raise nothing. The first round also
  // shows that the two entries loaded before are dropped.
  for (Integer count : {0, -5}) {
    Load(list.get(), TStored().Int(count).Bytes);
    EXPECT_EQ(list->Count(), 0);
  }
}

TEST(OrvaneParamsData, LongValuesAreCutAtTheLimitAndAtAWholeCharacter) {
  auto list = NewList();
  TOrvaneParam* param =
      Add(list.get(), u"t", [](TOrvaneParam* p) { p->SetAsString(String(3000, u'x')); });
  // The size reported by the parameter is the full one, 3000 characters and the closing zero; the
  // limit of 2048 applies when the list is written.
  EXPECT_EQ(param->GetDataSize(), 3001);
  // The cut takes the closing zero away too, so all 2048 bytes are text and the reader must end
  // the text at the size.
  EXPECT_EQ(StoredValue(list.get()).size(), 2048u);
  auto copy = NewList();
  Load(copy.get(), Save(list.get()));
  EXPECT_EQ(copy->GetParam(0)->AsString(), String(2048, u'x'));

  // "a" and 1500 two-byte characters: byte 2048 is the second half of one of them.
  param->SetAsString(u"a" + String(1500, u'é'));
  // The first 2048 bytes would end with one half of the 1024th é. The cut therefore goes back to a
  // whole character: 1 + 1023 * 2 = 2047 bytes.
  EXPECT_EQ(StoredValue(list.get()).size(), 2047u);
  Load(copy.get(), Save(list.get()));
  EXPECT_EQ(copy->GetParam(0)->AsString(), u"a" + String(1023, u'é')) << "no U+FFFD at the end";

  // Bytes have no characters to keep whole, so a blob is cut at exactly 2048, even though every
  // byte here is above 0x7F.
  param->SetAsBlob(TBytes(2100, 0xAB));
  EXPECT_EQ(StoredValue(list.get()).size(), 2048u);

  // A value above the limit, which the writer never makes, is read whole.
  TStored big = Marked(1);
  // The size of 3001 covers the 3000 letters and the first zero of the bytes added last; the flags
  // 0, 1, 1 follow it.
  big.Text("b").Text("b").Raw({otString}).Int(3001);
  big.Bytes.insert(big.Bytes.end(), 3000, 'y');
  big.Raw({0, 0, 1, 1, 0});
  Load(copy.get(), big.Bytes);
  EXPECT_EQ(copy->GetParam(0)->AsString(), String(3000, u'y'));
}

TEST(OrvaneParamsData, ARepeatedNameStoresTheFirstParametersDataAtEachPosition) {
  auto list = NewList();
  Add(list.get(), u"id", [](TOrvaneParam* p) { p->SetAsInteger(1); });
  Add(list.get(), u"other", [](TOrvaneParam* p) { p->SetAsInteger(2); });
  // This text is not what gets stored. The writer takes the data of position 2 from the first
  // parameter named "id", so the Integer 1 is written twice.
  Add(list.get(), u"id", [](TOrvaneParam* p) { p->SetAsString(u"ignored"); });
  auto copy = NewList();
  Load(copy.get(), Save(list.get()));
  ASSERT_EQ(copy->Count(), 3);
  // Entry gives the object at a position itself, while the index operator gives the first one of
  // that name, which would hide that loading made two objects.
  EXPECT_NE(copy->Entry(0), copy->Entry(2)) << "two parameters";
  EXPECT_EQ(copy->Entry(2)->DataType(), otInteger);
  EXPECT_EQ(copy->Entry(2)->AsInteger(), 1);
}

// A component that publishes a parameter list, as the datasets do.
class TParamsOwner : public TComponent {
  VCL_CLASS(TParamsOwner, TComponent)

  static TParamsOwner* Create(TComponent* owner) { return Construct(new TParamsOwner(owner)); }
  void Destroy() override {
    // The list was created with this component as its owner, so it goes before the component's own
    // teardown runs.
    FreeAndNil(FParams);
    inherited::Destroy();
  }
  TOrvaneParams* Params() const { return FParams; }
  // Copies the entries into the component's own list and leaves value to the caller. FParams keeps
  // its address, so pointers to the list stay valid.
  void SetParams(TOrvaneParams* value) { FParams->Assign(value); }

protected:
  explicit TParamsOwner(TComponent* owner)
      : TComponent(owner), FParams(TOrvaneParams::Create(this)) {}

private:
  // Created in the constructor, freed in Destroy and not replaced in between.
  TOrvaneParams* FParams;
};

// Makes Params known to the form reader and writer, which is how the nested name "Params.Data"
// comes about.
VCL_IMPLEMENT_CLASS(TParamsOwner,
                    {Property(u"Params", &TParamsOwner::Params, &TParamsOwner::SetParams)})

std::string TextForm(TComponent* component, TComponent* ancestor = nullptr) {
  // Writes the component in binary form and converts it to text. With an ancestor, properties
  // equal to the ancestor's are left out; with nullptr the comparison is with no other component.
  Owned<TMemoryStream> binary(TMemoryStream::Create());
  binary->WriteDescendent(component, ancestor);
  // Writing leaves the position at the end, and the converter reads from the current position, so
  // without this it would find nothing.
  binary->SetPosition(0);
  Owned<TBytesStream> text(TBytesStream::Create());
  ObjectBinaryToText(binary.get(), text.get());
  return std::string(text->Bytes().begin(), text->Bytes().begin() + text->Size());
}

class OrvaneParamsForm : public ::testing::Test {
protected:
  // A form holds the class by name, so ReadComponent(nullptr) can create the component only while
  // the class is registered. TearDown takes it out again for the tests that follow.
  void SetUp() override { RegisterClass(TParamsOwner::StaticClass()); }
  void TearDown() override { UnRegisterClass(TParamsOwner::StaticClass()); }
};

TEST_F(OrvaneParamsForm, DataIsStoredWhenTheListHasEntriesOrDiffersFromTheAncestor) {
  Owned<TParamsOwner> holder(TParamsOwner::Create(nullptr));
  holder->SetName(u"Holder");
  // Without an ancestor an empty list counts as the default and writes nothing.
  EXPECT_EQ(TextForm(holder.get()).find("Params.Data"), std::string::npos);

  Add(holder->Params(), u"key", [](TOrvaneParam* p) { p->SetAsInteger(5); });
  const std::string text = TextForm(holder.get());
  EXPECT_NE(text.find("Params.Data = {"), std::string::npos) << text;

  Owned<TParamsOwner> ancestor(TParamsOwner::Create(nullptr));
  ancestor->SetName(u"Holder");
  ancestor->Params()->Assign(holder->Params());
  EXPECT_EQ(TextForm(holder.get(), ancestor.get()).find("Params.Data"), std::string::npos)
      << "equal to the ancestor's list";
  // The same name and kind but 6 instead of 5: a difference in one value is enough for the whole
  // list to be written.
  ancestor->Params()->GetParam(0)->SetAsInteger(6);
  EXPECT_NE(TextForm(holder.get(), ancestor.get()).find("Params.Data"), std::string::npos);
  // Both lists are emptied, so they are equal again and have no entries, and neither reason for
  // writing remains.
  ancestor->Params()->Clear();
  holder->Params()->Clear();
  EXPECT_EQ(TextForm(holder.get(), ancestor.get()).find("Params.Data"), std::string::npos);
}

TEST_F(OrvaneParamsForm, TheListTravelsThroughBinaryAndTextFormFiles) {
  Owned<TParamsOwner> holder(TParamsOwner::Create(nullptr));
  holder->SetName(u"Holder");
  Add(holder->Params(), u"a", [](TOrvaneParam* p) { p->SetAsString(u"x"); });
  // The zero byte in the blob has to survive the text form, where the data stands between braces.
  Add(holder->Params(), u"b", [](TOrvaneParam* p) { p->SetAsBlob({0, 1}); });
  Owned<TMemoryStream> binary(TMemoryStream::Create());
  binary->WriteComponent(holder.get());

  for (bool viaText : {false, true}) {
    SCOPED_TRACE(viaText ? "text" : "binary");
    // The same stream is read in both rounds, so it is rewound at the start of each.
    binary->SetPosition(0);
    Owned<TMemoryStream> source(TMemoryStream::Create());
    if (viaText) {
      Owned<TMemoryStream> text(TMemoryStream::Create());
      ObjectBinaryToText(binary.get(), text.get());
      text->SetPosition(0);
      ObjectTextToBinary(text.get(), source.get());
    } else {
      // A count of 0 tells CopyFrom to take the whole source from its beginning.
      source->CopyFrom(binary.get(), 0);
    }
    source->SetPosition(0);
    Owned<TComponent> read(source->ReadComponent(nullptr));
    auto* copy = dynamic_cast<TParamsOwner*>(read.get());
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(copy->Params()->IsEqual(holder->Params()));
  }

  // A form without "Data" leaves the list as the component made it.
  Owned<TParamsOwner> empty(TParamsOwner::Create(nullptr));
  empty->SetName(u"Holder");
  Owned<TMemoryStream> plain(TMemoryStream::Create());
  plain->WriteComponent(empty.get());
  plain->SetPosition(0);
  // Added after the form was written, so the form knows nothing of this entry and reading must not
  // remove it.
  Add(empty->Params(), u"kept");
  plain->ReadComponent(empty.get());
  ASSERT_EQ(empty->Params()->Count(), 1);
  EXPECT_EQ(empty->Params()->GetParam(0)->Name(), u"kept");
}

TEST_F(OrvaneParamsForm, ABrokenListNamesThePropertyInItsError) {
  Owned<TParamsOwner> holder(TParamsOwner::Create(nullptr));
  holder->SetName(u"Holder");
  Add(holder->Params(), u"a", [](TOrvaneParam* p) { p->SetAsInteger(1); });
  Owned<TMemoryStream> binary(TMemoryStream::Create());
  binary->WriteComponent(holder.get());
  // The entry's role byte is the last byte of "Data", just before the two end markers.
  static_cast<Byte*>(binary->Memory())[binary->Size() - 3] = 9;
  // The role is now 9 while the highest valid one is 4, so the list refuses the entry while the
  // reader is inside the property.
  binary->SetPosition(0);
  try {
    binary->ReadComponent(nullptr);
    FAIL() << "no exception";
  } catch (const Exception& e) {
    // The reader puts the path of component and property in front of the list's own message, so a
    // user can find the spot in the form.
    EXPECT_EQ(e.Message(), u"Error reading Holder.Params.Data: Field 'a' is of unknown type");
  }
}

TEST(OrvaneParamsData, BadInputRaisesAndKeepsOnlyWholeEntries) {
  const TBytes good = Marked(1).Entry("a", otInteger, {1, 0, 0, 0}).Bytes;
  struct Case {
    const char* what;
    TBytes bytes;
    Integer kept;
  };
  // Builds a list that announces two entries, a valid one and then the bad one. The first eight
  // bytes of good are its own mark and count and are skipped. A load should fail at the second
  // entry with the first already in the list.
  auto afterGood = [&](const TStored& bad) {
    TStored stored = Marked(2);
    stored.Bytes.insert(stored.Bytes.end(), good.begin() + 8, good.end());
    stored.Bytes.insert(stored.Bytes.end(), bad.Bytes.begin(), bad.Bytes.end());
    return stored.Bytes;
  };
  // Kinds end at 12, roles at 4, and days start at 1. The eight bytes ending in F8 7F are a double
  // that is not a number. The huge count has one entry behind it, so the reader must fail at the
  // end of the data and cannot rely on the count for memory.
  const Case cases[] = {
      {"negative name length", afterGood(TStored().Int(-1)), 1},
      {"name beyond the data", afterGood(TStored().Int(1000000).Raw({'x'})), 1},
      {"huge count", Marked(0x7FFFFFFE).Entry("a", otInteger, {1, 0, 0, 0}).Bytes, 1},
      {"kind above 12", afterGood(TStored().Entry("k", 13, {1, 2})), 1},
      {"kind 255", afterGood(TStored().Entry("k", 255, {})), 1},
      {"role above 4", afterGood(TStored().Entry("r", otInteger, {1, 0, 0, 0}, {0, 1, 5})), 1},
      {"negative value size", afterGood(TStored().Text("v").Text("v").Raw({otString}).Int(-4)), 1},
      {"value size beyond the data",
       afterGood(TStored().Text("v").Text("v").Raw({otBlob}).Int(0x7FFFFFFF).Raw({1, 2})), 1},
      {"integer of two bytes", afterGood(TStored().Entry("i", otInteger, {1, 0})), 1},
      {"date-time not a number",
       afterGood(TStored().Entry("d", otDateTime, {0, 0, 0, 0, 0, 0, 0xF8, 0x7F})), 1},
      {"date on day 0", afterGood(TStored().Entry("d", otDate, {0, 0, 0, 0})), 1},
      {"no count", TStored().Raw({0x01, 0xFF, 0xFF, 0x7F}).Bytes, 0},
      {"no first integer", TStored().Raw({1, 0}).Bytes, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto list = NewList();
    EXPECT_THROW(Load(list.get(), c.bytes), Exception);
    EXPECT_EQ(list->Count(), c.kept);
    // The entry that failed must not remain half built in the list, or writing the list would fail
    // in turn.
    EXPECT_NO_THROW(Save(list.get())) << "what stays can be saved";
  }

  // Every cut of a valid list fails, keeping the entries before the cut.
  auto list = NewList();
  Add(list.get(), u"s", [](TOrvaneParam* p) { p->SetAsString(u"text"); });
  Add(list.get(), u"b", [](TOrvaneParam* p) { p->SetAsBlob({1, 2, 3}); });
  const TBytes whole = Save(list.get());
  // Stops one byte short of the full length, which is the one size that loads.
  for (size_t size = 0; size < whole.size(); ++size) {
    auto cut = NewList();
    EXPECT_THROW(Load(cut.get(), TBytes(whole.begin(), whole.begin() + size)), EReadError) << size;
    // The last entry is incomplete at every cut, so at most the first one, "s", can be in the
    // list.
    EXPECT_LE(cut->Count(), 1);
  }

  // Changed bytes anywhere give a list or an error, and what is read can be saved again.
  Add(list.get(), u"d", [](TOrvaneParam* p) { p->SetAsDateTime(45000.5); });
  Add(list.get(), u"t", [](TOrvaneParam* p) { p->SetAsTime(0.25); });
  Add(list.get(), u"f", [](TOrvaneParam* p) { p->SetAsFloat(1.5); });
  const TBytes sample = Save(list.get());
  // The fixed seed gives the same sequence on each run, so a failing round can be repeated.
  std::mt19937 random(7);
  for (int round = 0; round < 3000; ++round) {
    TBytes changed = sample;
    // One to four bytes are changed, depending on the round; a position may be hit twice.
    for (int n = 1 + round % 4; n > 0; --n)
      changed[random() % changed.size()] = static_cast<Byte>(random());
    auto read = NewList();
    try {
      Load(read.get(), changed);
    } catch (const Exception&) {
    }
    // Runs after a failed load as well as a successful one, so whatever the list accepted must lie
    // within the range the writer can store.
    EXPECT_NO_THROW(Save(read.get()));
  }

  auto flags = NewList();
  // The flag bytes are 2 and 255 instead of 1, and 4 is the highest role that is accepted.
  Load(flags.get(), Marked(1).Entry("f", otInteger, {3, 0, 0, 0}, {2, 255, 4}).Bytes);
  EXPECT_TRUE(flags->GetParam(0)->IsNull()) << "any non-zero flag byte is true";
  EXPECT_TRUE(flags->GetParam(0)->Bound());
  EXPECT_EQ(flags->GetParam(0)->ParamType(), optResult);
}

TEST(OrvaneParamsData, TheValueOperationsOfOneParameter) {
  auto list = NewList();
  TOrvaneParam* param = Add(list.get(), u"p");
  try {
    // The size comes from the kind, so an untyped parameter has none, and SetData has no way to
    // read the bytes either.
    param->GetDataSize();
    FAIL() << "no exception";
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.Message(), u"Field 'p' is of unknown type");
  }
  EXPECT_THROW(param->SetData("x", 1), EDatabaseError);

  // Four different bytes, so the check on buffer[0] shows that the lowest one, 4, comes first.
  param->SetAsInteger(0x01020304);
  Byte buffer[8] = {};
  ASSERT_EQ(param->GetDataSize(), 4);
  param->GetData(buffer);
  EXPECT_EQ(buffer[0], 4);
  const Byte twelve[] = {12, 0, 0, 0};
  // No size is given: an integer's kind fixes it at four bytes. A size that disagrees, as the 3
  // below, raises.
  param->SetData(twelve);
  EXPECT_EQ(param->AsInteger(), 12);
  EXPECT_THROW(param->SetData(twelve, 3), EDatabaseError);

  // Makes the parameter a text one first, since SetData reads the bytes by the present kind.
  param->SetAsString(String());
  // Text ends at the first zero, even when the given size of 7 goes further.
  param->SetData("abc\0def", 7);
  EXPECT_EQ(param->AsString(), u"abc");
  param->SetData("xy", 1);
  EXPECT_EQ(param->AsString(), u"x") << "never beyond the size given";
  param->SetData("sized by its zero");
  EXPECT_EQ(param->AsString(), u"sized by its zero");

  // Switches the kind to otBlob. From here the size alone decides the length, so bytes without one
  // cannot be taken.
  param->SetAsBlob({});
  const Byte bytes[] = {5, 0, 6};
  param->SetData(bytes, 3);
  EXPECT_EQ(param->AsBlob(), (TBytes{5, 0, 6})) << "binary values keep their zero bytes";
  EXPECT_THROW(param->SetData(bytes), EDatabaseError) << "the size alone gives its length";
}

} // namespace
