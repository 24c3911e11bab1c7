// Parameters: typed accessors and their conversions, values from Variants, text, fields,
// files and streams, assignment, and the lists with their lookups.
#include "base/OrvBasDS.h"
#include "platform/db/DB.h"
#include "platform/graphics/Graphics.h"
#include "platform/rtl/DateTime.h"
#include "tests/platform/db/MemDataSet.h"
#include "tests/platform/os/TempFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <limits>

using namespace vcl;
using namespace orv;

namespace {

// A parameter that shows its stored value, which Value hides for NULL and binary kinds.
class TProbeParam : public TOrvaneParam {
public:
  // Without a list the parameter belongs to nobody but the Owned that holds it, so most tests need
  // no list at all.
  static TProbeParam* Create(TOrvaneParams* list = nullptr, const String& name = u"p") {
    return Construct(new TProbeParam(list, name));
  }
  // Gives a reference to the live field; a later setter changes what it shows.
  const Variant& Stored() const { return FValue; }

protected:
  using TOrvaneParam::TOrvaneParam;
};

using Probe = Owned<TProbeParam>;
using Bytes = TBytes;

// Setting the kind neither binds the parameter nor makes it NULL, so a test starts from the same
// state as a new parameter, only typed.
Probe NewParam(TOrvaneParamDataType kind = otUnknown) {
  Probe param(TProbeParam::Create());
  param->SetDataType(kind);
  return param;
}

Bytes BytesOf(const Variant& value) {
  return value.AsBytes();
}

// The entries enter the list as they are created and are freed with it. Names may repeat, which
// several list tests rely on.
Owned<TOrvaneParams> ListOf(std::initializer_list<const char16_t*> names) {
  Owned<TOrvaneParams> list(TOrvaneParams::Create(nullptr));
  for (const char16_t* name : names)
    TOrvaneParam::Create(list.get(), name);
  return list;
}

class TBytesValue : public TInterfacedObject, public IByteArrayValue {
public:
  explicit TBytesValue(TBytes bytes) : FBytes(std::move(bytes)) {}
  // Answers for the byte-array interface and leaves every other identifier to the base class.
  // AsBlob reaches the bytes this way when the stored Variant holds an interface.
  void* QueryInterface(const TGUID& iid) override {
    if (iid == IByteArrayValue::IID)
      return Share<IByteArrayValue>(this);
    return TInterfacedObject::QueryInterface(iid);
  }
  TBytes GetBytes() override { return FBytes; }

private:
  TBytes FBytes;
};

// Both the day and the time are other than zero, so a test can tell which of the two a conversion
// dropped. There are no milliseconds, as the expected texts show none.
const TDateTime kStamp = EncodeDate(2024, 3, 5) + EncodeTime(13, 14, 15, 0);

} // namespace

TEST(OrvaneParamTest, ANewParameterIsUntypedUnboundAndHoldsTheInteger0) {
  Owned<TOrvaneParams> list(TOrvaneParams::Create(nullptr));
  TOrvaneParam* param = TOrvaneParam::Create(list.get(), u"id");
  EXPECT_EQ(param->Name(), u"id");
  EXPECT_EQ(param->Alias(), u"");
  EXPECT_EQ(param->DataType(), otUnknown);
  EXPECT_EQ(param->ParamType(), optUnknown);
  EXPECT_FALSE(param->IsNull());
  EXPECT_FALSE(param->Bound());
  // A new parameter is not NULL although nobody gave it a value; it reads as the Integer 0 until a
  // setter or a new kind changes it.
  EXPECT_EQ(param->Value().VarType(), varInteger);
  EXPECT_EQ(param->Value().AsInteger(), 0);
  EXPECT_EQ(param->ParamList(), list.get());
  EXPECT_EQ(list->Count(), 1);
}

TEST(OrvaneParamTest, EachSetterBindsAndGivesItsKindAndValue) {
  struct Case {
    const char* what;
    std::function<void(TOrvaneParam*)> set;
    TOrvaneParamDataType kind;
    // The type of the stored Variant, which need not match the kind: currency is held as a double
    // and binary as text.
    TVarType type;
    Variant stored;
  };
  // AsDate drops the time and AsTime drops the day. For a moment before 1899-12-30 the fraction
  // counts forward from midnight: -1.25 is day -1 at six o'clock, so its time is 0.25 and not 0.75
  // or -0.25.
  const Case cases[] = {
      {"AsString", [](TOrvaneParam* p) { p->SetAsString(u"abc"); }, otString, varUString, u"abc"},
      {"AsMemo", [](TOrvaneParam* p) { p->SetAsMemo(u"long"); }, otMemo, varUString, u"long"},
      {"AsBinary", [](TOrvaneParam* p) { p->SetAsBinary(u"\x01\xFF"); }, otBinary, varUString,
       u"\x01\xFF"},
      {"AsBlob",
       [](TOrvaneParam* p) {
         p->SetAsBlob({1, 0, 0x80});
       },
       otBlob, varArray | varByte, Variant::FromBytes({1, 0, 0x80})},
      {"AsInteger", [](TOrvaneParam* p) { p->SetAsInteger(-7); }, otInteger, varInteger, -7},
      {"AsSmallInt", [](TOrvaneParam* p) { p->SetAsSmallInt(12); }, otInteger, varInteger, 12},
      {"AsWord", [](TOrvaneParam* p) { p->SetAsWord(65535); }, otInteger, varInteger, 65535},
      {"AsFloat", [](TOrvaneParam* p) { p->SetAsFloat(1.5); }, otFloat, varDouble, 1.5},
      {"AsCurrency", [](TOrvaneParam* p) { p->SetAsCurrency(2.25); }, otCurrency, varDouble, 2.25},
      {"AsBoolean", [](TOrvaneParam* p) { p->SetAsBoolean(true); }, otBoolean, varBoolean, true},
      {"AsDateTime", [](TOrvaneParam* p) { p->SetAsDateTime(kStamp); }, otDateTime, varDate,
       Variant::FromDateTime(kStamp)},
      {"AsDate keeps the day", [](TOrvaneParam* p) { p->SetAsDate(kStamp); }, otDate, varDate,
       Variant::FromDateTime(EncodeDate(2024, 3, 5))},
      {"AsTime keeps the time on day zero", [](TOrvaneParam* p) { p->SetAsTime(kStamp); }, otTime,
       varDate, Variant::FromDateTime(EncodeTime(13, 14, 15, 0))},
      {"AsTime before 1899", [](TOrvaneParam* p) { p->SetAsTime(-1.25); }, otTime, varDate,
       Variant::FromDateTime(0.25)},
  };
  for (const Case& c : cases) {
    // Starts from a kind no setter but AsMemo gives, NULL and unbound, so each setter has to
    // change kind, NULL flag and Bound by itself.
    Probe param = NewParam(otMemo);
    param->Clear();
    c.set(param.get());
    EXPECT_EQ(param->DataType(), c.kind) << c.what;
    EXPECT_FALSE(param->IsNull()) << c.what;
    EXPECT_TRUE(param->Bound()) << c.what;
    EXPECT_EQ(param->Stored().VarType(), c.type) << c.what;
    EXPECT_TRUE(param->Stored() == c.stored) << c.what;
  }
}

TEST(OrvaneParamTest, SetAsBlobCopiesTheBytes) {
  Probe param = NewParam();
  Bytes bytes{1, 2, 3};
  param->SetAsBlob(bytes);
  // Changed after the call: the parameter must still give 1, so it cannot be sharing the caller's
  // bytes.
  bytes[0] = 9;
  EXPECT_EQ(param->AsBlob(), (Bytes{1, 2, 3}));
}

TEST(OrvaneParamTest, GettersConvertTheStoredValue) {
  struct Case {
    const char* what;
    std::function<void(TOrvaneParam*)> set;
    String text;
    // The raw bytes AsBlob gives for the stored value, in the order they have in memory.
    Bytes blob;
  };
  // 258 is 0x0102, so its bytes are 02 01 00 00. A boolean gives two bytes, FF FF for true. Text
  // gives UTF-16 units, so "AB" is 65, 0, 66, 0, whereas 8-bit text gives its bytes unchanged.
  // Currency gives the bytes of a double, as that is how it is stored.
  const Case cases[] = {
      {"integer", [](TOrvaneParam* p) { p->SetAsInteger(258); }, u"258", {2, 1, 0, 0}},
      {"float",
       [](TOrvaneParam* p) { p->SetAsFloat(0.5); },
       u"0.5",
       {0, 0, 0, 0, 0, 0, 0xE0, 0x3F}},
      {"currency",
       [](TOrvaneParam* p) { p->SetAsCurrency(1.25); },
       u"1.25",
       {0, 0, 0, 0, 0, 0, 0xF4, 0x3F}},
      {"true", [](TOrvaneParam* p) { p->SetAsBoolean(true); }, u"True", {0xFF, 0xFF}},
      {"false", [](TOrvaneParam* p) { p->SetAsBoolean(false); }, u"False", {0, 0}},
      {"text", [](TOrvaneParam* p) { p->SetAsString(u"AB"); }, u"AB", {65, 0, 66, 0}},
      {"8-bit text",
       [](TOrvaneParam* p) { p->SetValue(Variant::FromAnsiString("\xC3\xA9")); },
       u"\u00E9",
       {0xC3, 0xA9}},
      {"date-time", [](TOrvaneParam* p) { p->SetAsDateTime(kStamp); }, u"2024-03-05 13:14:15",
       Variant(kStamp).RawBytes()},
      {"date", [](TOrvaneParam* p) { p->SetAsDate(kStamp); }, u"2024-03-05",
       Variant(EncodeDate(2024, 3, 5)).RawBytes()},
      {"time", [](TOrvaneParam* p) { p->SetAsTime(0.5); }, u"12:00:00", Variant(0.5).RawBytes()},
      {"byte array",
       [](TOrvaneParam* p) {
         // In this text each byte turns into the character of the same number, so 0xE9 reads as
         // U+00E9.
         p->SetAsBlob({0x41, 0xE9, 0xFF});
       },
       u"A\u00E9\u00FF",
       {0x41, 0xE9, 0xFF}},
      {"NULL", [](TOrvaneParam* p) { p->SetValue(Null()); }, u"", {}},
  };
  for (const Case& c : cases) {
    Probe param = NewParam();
    c.set(param.get());
    EXPECT_EQ(param->AsString(), c.text) << c.what;
    EXPECT_EQ(param->Text(), c.text) << c.what;
    EXPECT_EQ(param->AsBlob(), c.blob) << c.what;
  }

  // The kind is given beforehand because an untyped parameter treats an interface value as NULL,
  // and AsBlob would then have nothing to ask.
  Probe unknown = NewParam(otBlob);
  unknown->SetValue(Variant::FromInterface(InterfacePtr<IInterface>(new TBytesValue({7, 8}))));
  EXPECT_EQ(unknown->AsBlob(), (Bytes{7, 8})) << "through the interface's byte-array getter";
  // An interface Variant that holds no object has no getter to call, so AsBlob raises and does not
  // return empty bytes.
  unknown->SetValue(Variant::FromInterface(nullptr));
  EXPECT_THROW(unknown->AsBlob(), EIntfCastError);

  Probe param = NewParam();
  // One stored double read through every getter: each converts on the way out and leaves the value
  // as it is, so the order of the reads does not matter.
  param->SetAsFloat(2.5);
  EXPECT_EQ(param->AsInteger(), 2) << "halves round to even";
  EXPECT_EQ(param->AsCurrency(), 2.5);
  EXPECT_TRUE(param->AsBoolean());
  // A number counts as days since 1899-12-30, so 2.5 is noon of the second day after it.
  EXPECT_EQ(param->AsDateTime(), 2.5);
  EXPECT_EQ(param->AsMemo(), u"2.5");
  param->SetAsString(u"abc");
  EXPECT_THROW(param->AsInteger(), EVariantTypeCastError);
  EXPECT_THROW(param->AsDateTime(), EVariantTypeCastError);
  // The two getters that just raised now return zero, as a NULL parameter has nothing to convert.
  param->Clear();
  EXPECT_EQ(param->AsDateTime(), 0.0) << "a NULL parameter's date-time is 0";
  EXPECT_EQ(param->AsInteger(), 0);
}

TEST(OrvaneParamTest, TheTextOfADateThatDoesNotConvertIsEmpty) {
  Probe param = NewParam(otDateTime);
  // A date-time parameter takes the text unconverted; the failure shows only when it is read. A
  // date parameter, in contrast, converts at once and raises in SetValue.
  param->SetValue(u"no date");
  EXPECT_EQ(param->DataType(), otDateTime);
  // AsString gives an empty text where AsDateTime raises for the same stored value.
  EXPECT_EQ(param->AsString(), u"");
  EXPECT_THROW(param->AsDateTime(), EVariantTypeCastError);
}

TEST(OrvaneParamTest, TheTextOfABooleanComesFromTheMessageTable) {
  Probe param = NewParam();
  param->SetAsBoolean(false);
  SetResourceStringText(ORV_TXT_FALSE.Id, u"Nein");
  // Read between the two calls that change the message table and compared after them, so the table
  // is set back whatever the check says.
  const String text = param->AsString();
  SetResourceStringText(ORV_TXT_FALSE.Id, u"");
  EXPECT_EQ(text, u"Nein");
}

TEST(OrvaneParamTest, TextConvertsToTheKindAndNeverRaises) {
  struct Case {
    TOrvaneParamDataType kind;
    String text;
    // Differs from the kind before only for an untyped parameter, which becomes a string one, even
    // for a text such as "12".
    TOrvaneParamDataType kindAfter;
    Variant stored;
  };
  // Text that does not convert stores the Integer 0 and keeps the kind, as does a number too large
  // for it: 99999999999 is beyond 32 bits. 9007199254740993 is 2^53 + 1, which a double cannot
  // hold. Unlike SetValue, SetText on a date parameter keeps the time of day. For binary and blob
  // kinds the text is stored as it is.
  const Case cases[] = {
      {otUnknown, u"", otString, u""},
      {otUnknown, u"12", otString, u"12"},
      {otString, u"x", otString, u"x"},
      {otInteger, u"42", otInteger, Integer(42)},
      {otInteger, u"abc", otInteger, Integer(0)},
      {otInteger, u"", otInteger, Integer(0)},
      {otInteger, u"99999999999", otInteger, Integer(0)},
      {otInt64, u"9007199254740993", otInt64, Int64(9007199254740993)},
      {otInt64, u"-9223372036854775808", otInt64, std::numeric_limits<Int64>::min()},
      {otFloat, u"1.5", otFloat, 1.5},
      {otCurrency, u"2.25", otCurrency, 2.25},
      {otDate, u"2024-03-05 13:14:15", otDate, Variant::FromDateTime(kStamp)},
      {otTime, u"12:00", otTime, Variant::FromDateTime(0.5)},
      {otDateTime, u"2024-03-05", otDateTime, Variant::FromDateTime(EncodeDate(2024, 3, 5))},
      {otDateTime, u"", otDateTime, Integer(0)},
      {otBoolean, u"true", otBoolean, true},
      {otBoolean, u"perhaps", otBoolean, Integer(0)},
      {otBinary, u"ab", otBinary, u"ab"},
      {otMemo, u"line", otMemo, u"line"},
      {otBlob, u"ab", otBlob, u"ab"},
  };
  for (const Case& c : cases) {
    Probe param = NewParam(c.kind);
    // Makes the parameter NULL, so SetText must take that back even when the text does not
    // convert.
    param->Clear();
    param->SetText(c.text);
    const std::string what = StringToUtf8(c.text) + " as kind " + std::to_string(c.kind);
    EXPECT_EQ(param->DataType(), c.kindAfter) << what;
    EXPECT_FALSE(param->IsNull()) << what;
    EXPECT_TRUE(param->Bound()) << what;
    // Tells the Integer 0 of a failed conversion from a value of the proper type.
    EXPECT_EQ(param->Stored().VarType(), c.stored.VarType()) << what;
    EXPECT_TRUE(param->Stored() == c.stored) << what;
  }
}

TEST(OrvaneParamTest, AnUntypedParameterTakesItsKindFromTheVariant) {
  struct Case {
    const char* what;
    Variant value;
    TOrvaneParamDataType kind;
    bool isNull;
    bool bound;
    TVarType stored;
  };
  // Not NULL as a Variant but an interface without an object; the parameter ends up untyped, NULL
  // and bound, and still stores it.
  const Variant noInterface = Variant::FromInterface(nullptr);
  // Empty and Null differ in one point: both make the parameter NULL, but only Null binds it. A
  // LongWord may exceed an Integer, as 4000000000 does, so its kind is otFloat. An unsigned 64-bit
  // value stays whole while it fits Int64 and becomes a double beyond that. An array other than
  // one of bytes gives no kind and counts as NULL.
  const Case cases[] = {
      {"Empty", Variant(), otUnknown, true, false, varEmpty},
      {"Null", Null(), otUnknown, true, true, varNull},
      {"Smallint", int16_t(2), otInteger, false, true, varSmallint},
      {"Integer", 3, otInteger, false, true, varInteger},
      {"Single", 1.5f, otFloat, false, true, varSingle},
      {"Double", 2.5, otFloat, false, true, varDouble},
      {"Currency", Currency::FromDouble(1.25), otCurrency, false, true, varCurrency},
      {"Date", Variant::FromDateTime(kStamp), otDateTime, false, true, varDate},
      {"OleStr", Variant::FromOleStr(u"w"), otString, false, true, varOleStr},
      {"Boolean", true, otBoolean, false, true, varBoolean},
      {"interface", noInterface, otUnknown, true, true, varUnknown},
      {"ShortInt", int8_t(-1), otInteger, false, true, varShortInt},
      {"Byte", uint8_t(200), otInteger, false, true, varByte},
      {"Word", uint16_t(60000), otInteger, false, true, varWord},
      {"LongWord", uint32_t(4000000000u), otFloat, false, true, varLongWord},
      {"Int64", Int64(1) << 60, otInt64, false, true, varInt64},
      {"UInt64 that fits", uint64_t(1) << 62, otInt64, false, true, varInt64},
      {"UInt64 beyond Int64", std::numeric_limits<uint64_t>::max(), otFloat, false, true,
       varDouble},
      {"8-bit text", Variant::FromAnsiString("a"), otString, false, true, varString},
      {"String", u"s", otString, false, true, varUString},
      {"array of Variants", VarArrayOf({1, 2}), otUnknown, true, true, varArray | varVariant},
      {"array of bytes", Variant::FromBytes({0x80, 0}), otBlob, false, true, varArray | varByte},
  };
  for (const Case& c : cases) {
    Probe param = NewParam();
    param->SetValue(c.value);
    EXPECT_EQ(param->DataType(), c.kind) << c.what;
    EXPECT_EQ(param->IsNull(), c.isNull) << c.what;
    EXPECT_EQ(param->Bound(), c.bound) << c.what;
    // The Variant is stored with the type it came with, so a Smallint stays one although the kind
    // is otInteger.
    EXPECT_EQ(param->Stored().VarType(), c.stored) << c.what;
  }

  Probe big = NewParam();
  // The largest Int64, 2^63 - 1. As a double it would round to 2^63, which no longer fits.
  big->SetValue(uint64_t(9223372036854775807u));
  EXPECT_EQ(big->Stored().AsInt64(), std::numeric_limits<Int64>::max()) << "kept exactly";
  Probe bytes = NewParam();
  bytes->SetValue(Variant::FromBytes({0x80, 0}));
  EXPECT_EQ(BytesOf(bytes->Value()), (Bytes{0x80, 0}));
}

TEST(OrvaneParamTest, ATypedParameterKeepsItsKindWhateverVariantItReceives) {
  Probe text = NewParam(otString);
  // The number is not turned into text when it is set; AsString does that when it is read. Value
  // therefore still shows an Integer in a string parameter.
  text->SetValue(5);
  EXPECT_EQ(text->DataType(), otString);
  EXPECT_EQ(text->Value().VarType(), varInteger);
  EXPECT_EQ(text->AsString(), u"5");

  Probe blob = NewParam(otBlob);
  blob->SetValue(Variant::FromBytes({1, 2}));
  EXPECT_EQ(blob->DataType(), otBlob);
  EXPECT_FALSE(blob->IsNull());

  Probe integer = NewParam(otInteger);
  // Null changes the state and not the kind, and it binds, since giving NULL is giving a value.
  integer->SetValue(Null());
  EXPECT_EQ(integer->DataType(), otInteger);
  EXPECT_TRUE(integer->IsNull());
  EXPECT_TRUE(integer->Bound());
}

TEST(OrvaneParamTest, ADateParameterStoresOnlyTheDayOfAVariant) {
  Probe date = NewParam(otDate);
  date->SetValue(Variant::FromDateTime(kStamp));
  EXPECT_EQ(date->Stored().VarType(), varDate);
  EXPECT_EQ(date->AsDateTime(), EncodeDate(2024, 3, 5));
  // The text is converted first and then loses its time, so ten o'clock on 6 March is stored as
  // the start of that day.
  date->SetValue(u"2024-03-06 10:00:00");
  EXPECT_EQ(date->AsDateTime(), EncodeDate(2024, 3, 6));

  date->SetValue(Null());
  EXPECT_TRUE(date->IsNull()) << "NULL needs no conversion";
  EXPECT_TRUE(date->Bound());
  EXPECT_EQ(date->DataType(), otDate);
}

TEST(OrvaneParamTest, AVariantThatIsNoDateLeavesADateParameterAsItWas) {
  Probe date = NewParam(otDate);
  date->SetAsDate(kStamp);
  // SetAsDate has bound the parameter; taking that back lets the test see whether a failed
  // SetValue binds it.
  date->SetBound(false);
  // Never given a value, so after the failure it must still read as the Integer 0.
  Probe unbound = NewParam(otDate);
  // The conversion has to succeed before flags or value are touched. If Bound were set first, a
  // parameter filled from a master record would stop being filled after one bad value.
  EXPECT_THROW(date->SetValue(u"not a date"), EVariantTypeCastError);
  EXPECT_FALSE(date->Bound()) << "still filled by a master-detail link";
  EXPECT_FALSE(date->IsNull());
  EXPECT_EQ(date->AsDateTime(), EncodeDate(2024, 3, 5));
  EXPECT_THROW(unbound->SetValue(Variant::FromBytes({1})), EVariantTypeCastError);
  EXPECT_FALSE(unbound->Bound());
  EXPECT_EQ(unbound->Value().AsInteger(), 0);
}

TEST(OrvaneParamTest, NullAndBoundFlags) {
  Probe param = NewParam();
  param->SetValue(Null());
  EXPECT_TRUE(param->IsNull());
  EXPECT_TRUE(param->Bound());
  EXPECT_TRUE(VarIsNull(param->Value()));

  // An Empty Variant takes the value and the binding away: NULL as before, but Bound turns false.
  param->SetValue(Variant());
  EXPECT_TRUE(param->IsNull());
  EXPECT_FALSE(param->Bound());
  EXPECT_TRUE(VarIsEmpty(param->Value()));

  // Gives the parameter a value, a kind and Bound in one call, so the lines after Clear show which
  // of them it leaves alone.
  param->SetAsInteger(4);
  param->Clear();
  EXPECT_TRUE(param->IsNull());
  EXPECT_TRUE(param->Bound()) << "Clear keeps Bound";
  EXPECT_EQ(param->DataType(), otInteger) << "and the kind";
  EXPECT_TRUE(VarIsNull(param->Value())) << "a NULL parameter's value is Null";
  // Value answers Null because of the flag; the stored Variant itself is not Null.
  EXPECT_EQ(param->Stored().VarType(), varInteger);
  EXPECT_EQ(param->AsString(), u"");

  param->SetAsString(u"x");
  // Unbound before the kind changes, to show that SetDataType does not bind.
  param->SetBound(false);
  // Replaces the text "x" by the Integer 0, so the new kind never meets a value it cannot convert.
  param->SetDataType(otFloat);
  EXPECT_EQ(param->Stored().VarType(), varInteger) << "a new kind drops the value";
  EXPECT_EQ(param->AsFloat(), 0.0);
  EXPECT_FALSE(param->IsNull());
  EXPECT_FALSE(param->Bound());
}

TEST(OrvaneParamTest, BinaryAndBlobValuesAreByteArrays) {
  struct Case {
    const char* what;
    std::function<void(TOrvaneParam*)> set;
    Variant value;
  };
  // Characters up to U+00FF become one byte each; a text with a higher one is turned into UTF-8
  // instead, so U+65E5 gives E6 97 A5. A number goes through its text: 12 gives the bytes of '1'
  // and '2'. With no bytes at all Value is Null, even though the parameter may not be NULL.
  const Case cases[] = {
      {"text AB", [](TOrvaneParam* p) { p->SetAsBinary(u"AB"); }, Variant::FromBytes({65, 66})},
      {"empty text", [](TOrvaneParam* p) { p->SetAsBinary(u""); }, Null()},
      {"bytes as characters", [](TOrvaneParam* p) { p->SetAsBinary(u"\u0080\u00E9\u00FF"); },
       Variant::FromBytes({0x80, 0xE9, 0xFF})},
      {"text beyond U+00FF", [](TOrvaneParam* p) { p->SetAsBinary(u"\u65E5"); },
       Variant::FromBytes({0xE6, 0x97, 0xA5})},
      {"blob text", [](TOrvaneParam* p) { p->SetText(u"AB"); }, Variant::FromBytes({65, 66})},
      {"empty blob", [](TOrvaneParam* p) { p->SetAsBlob({}); }, Null()},
      {"integer", [](TOrvaneParam* p) { p->SetValue(12); }, Variant::FromBytes({'1', '2'})},
      {"NULL", [](TOrvaneParam* p) { p->SetValue(Null()); }, Null()},
      {"cleared", [](TOrvaneParam* p) { p->Clear(); }, Null()},
  };
  for (const Case& c : cases) {
    Probe param = NewParam(otBlob);
    c.set(param.get());
    Variant value = param->Value();
    // Compared apart from the value so that a Null and a byte array cannot be mixed up.
    EXPECT_EQ(value.VarType(), c.value.VarType()) << c.what;
    EXPECT_TRUE(value == c.value) << c.what;
  }

  Probe array = NewParam(otBinary);
  // The array starts at index 1 and holds Variants, so its elements must be read from its own
  // lower bound and each turned into a byte.
  Variant values = VarArrayCreate({1, 2}, varVariant);
  VarArrayPut(values, 200, {1});
  VarArrayPut(values, 7, {2});
  array->SetValue(values);
  EXPECT_EQ(BytesOf(array->Value()), (Bytes{200, 7}));
  EXPECT_EQ(array->AsBlob(), (Bytes{200, 7}));
}

TEST(OrvaneParamTest, AMemoLoadedAsBytesReadsAsText) {
  Probe memo = NewParam();
  // Three bytes but two characters: C3 A9 is the UTF-8 form of é.
  Owned<TBytesStream> stream(TBytesStream::Create({'a', 0xC3, 0xA9}));
  memo->LoadFromStream(stream.get(), otMemo);
  EXPECT_EQ(memo->AsString(), u"a\u00E9");
  EXPECT_EQ(memo->AsMemo(), u"a\u00E9");
  // The bytes are kept as loaded and turned into text by the getters, so Value still gives a byte
  // array although the kind is otMemo.
  EXPECT_EQ(memo->Value().VarType(), varArray | varByte);
}

TEST(OrvaneParamTest, LoadFromStreamTakesTheWholeStream) {
  for (TOrvaneParamBlobType kind : {otMemo, otBlob}) {
    Probe param = NewParam(otInteger);
    param->Clear();
    Owned<TBytesStream> stream(TBytesStream::Create({0, 0x80, 0xFF, 'x'}));
    // The position is moved to the last byte, yet all four must arrive: loading starts at the
    // beginning of the stream wherever it stands.
    stream->SetPosition(3);
    param->LoadFromStream(stream.get(), kind);
    EXPECT_EQ(param->DataType(), kind);
    // The parameter was cleared and had another kind, so loading sets kind, NULL flag and Bound
    // together.
    EXPECT_FALSE(param->IsNull());
    EXPECT_TRUE(param->Bound());
    EXPECT_EQ(param->AsBlob(), (Bytes{0, 0x80, 0xFF, 'x'}));
  }
  // A stream with no bytes still counts as a value: the parameter is not NULL, while Value gives
  // Null as it does for an empty blob.
  Probe empty = NewParam();
  Owned<TBytesStream> nothing(TBytesStream::Create());
  empty->LoadFromStream(nothing.get(), otBlob);
  EXPECT_FALSE(empty->IsNull());
  EXPECT_TRUE(VarIsNull(empty->Value()));
  EXPECT_TRUE(empty->AsBlob().empty());
}

TEST(OrvaneParamTest, LoadFromFileReadsTheFileAndLeavesTheValueWhenItCannotOpen) {
  ostest::TempFolder folder;
  // The length is given because the first byte is zero; without it the string would end before it
  // began.
  const std::string content("\x00\x01\x80\xFEtail", 8);
  const std::filesystem::path file = folder.MakeFile("image.bin", content);
  Probe param = NewParam();
  param->LoadFromFile(Utf8ToString(file.string()), otBlob);
  EXPECT_EQ(param->AsBlob(), Bytes(content.begin(), content.end()));
  EXPECT_EQ(param->DataType(), otBlob);

  Probe other = NewParam();
  other->SetAsInteger(3);
  // Unbound by hand so that a change made before the file is opened would be visible in Bound.
  other->SetBound(false);
  // The file is opened before the parameter changes, so kind, value and Bound survive the error.
  EXPECT_THROW(other->LoadFromFile(folder.Name() + u"/missing.txt", otMemo), EFOpenError);
  EXPECT_EQ(other->DataType(), otInteger);
  EXPECT_EQ(other->AsInteger(), 3);
  EXPECT_FALSE(other->Bound());
}

TEST(OrvaneParamTest, AssignParamCopiesAllButAnExistingRole) {
  Probe source = NewParam();
  source->SetName(u"src");
  source->SetAlias(u"Source");
  source->SetAsBinary(u"AB");
  source->SetParamType(optOutput);
  // Comes last because SetAsBinary binds; the target must take over the unbound state and not bind
  // itself by receiving a value.
  source->SetBound(false);

  Probe target = NewParam();
  target->Assign(source.get());
  EXPECT_EQ(target->Name(), u"src");
  EXPECT_EQ(target->Alias(), u"Source");
  EXPECT_EQ(target->DataType(), otBinary);
  // The copy goes through Value, which gives bytes for a binary parameter, so the text "AB"
  // arrives as an array of two bytes.
  EXPECT_EQ(target->Stored().VarType(), varArray | varByte) << "as the byte array of Value";
  EXPECT_FALSE(target->Bound());
  EXPECT_FALSE(target->IsNull());
  EXPECT_EQ(target->ParamType(), optOutput);

  Probe input = NewParam();
  // The role is copied only while the target's own is optUnknown, so a role set for a statement is
  // not overwritten by a source's.
  input->SetParamType(optInput);
  // Null binds the source again, which is why the target ends up both NULL and bound.
  source->SetValue(Null());
  input->AssignParam(source.get());
  EXPECT_EQ(input->ParamType(), optInput) << "a role once given stays";
  EXPECT_TRUE(input->IsNull());
  EXPECT_TRUE(input->Bound());

  // A nullptr changes nothing here, while Assign(nullptr) raises EConvertError.
  input->AssignParam(nullptr);
  EXPECT_EQ(input->Name(), u"src");

  Probe self = NewParam();
  self->SetAsInteger(9);
  self->Assign(self.get());
  EXPECT_EQ(self->AsInteger(), 9) << "assigning a parameter to itself keeps its value";
}

TEST(OrvaneParamTest, AssignTakesStringListsAndObjectsThatSaveThemselves) {
  Owned<TStringList> lines(TStringList::Create());
  lines->Add(u"one");
  lines->Add(u"two");
  // The integer kind gives way: a string list makes the parameter a memo.
  Probe memo = NewParam(otInteger);
  memo->Assign(lines.get());
  EXPECT_EQ(memo->DataType(), otMemo);
  // Each line ends with a line feed, the last one included.
  EXPECT_EQ(memo->AsMemo(), u"one\ntwo\n");

  Owned<TBitmap> bitmap(TBitmap::Create());
  bitmap->SetSize(2, 1);
  bitmap->SetPixels(1, 0, 0x00FF8040);
  // Holds what the bitmap writes by itself; the blob must contain exactly these bytes, with
  // nothing added around them.
  Owned<TMemoryStream> saved(TMemoryStream::Create());
  bitmap->SaveToStream(saved.get());
  Probe blob = NewParam();
  blob->Assign(bitmap.get());
  EXPECT_EQ(blob->DataType(), otBlob);
  const Byte* memory = static_cast<const Byte*>(saved->Memory());
  EXPECT_EQ(blob->AsBlob(), Bytes(memory, memory + saved->Size()));

  Owned<TOrvaneParams> list(TOrvaneParams::Create(nullptr));
  // A parameter list is no single value, so it is refused, as is nullptr.
  EXPECT_THROW(blob->Assign(list.get()), EConvertError);
  EXPECT_THROW(blob->Assign(nullptr), EConvertError);
}

TEST(OrvaneParamTest, FrameworkParametersAreAssignedOnlyAsAList) {
  Owned<TParams> items(TParams::Create());
  TParam* item = items->CreateParam(ftInteger, u"n", ptInput);
  item->SetValue(3);
  Probe param = NewParam();
  // A single TParam is refused in both directions. The one way that works is assigning a whole
  // TParams to a TOrvaneParams; the reverse raises as well.
  EXPECT_THROW(param->Assign(item), EConvertError);
  EXPECT_THROW(item->Assign(param.get()), EConvertError);
  Owned<TOrvaneParams> list(TOrvaneParams::Create(nullptr));
  EXPECT_THROW(items->Assign(list.get()), EConvertError);
}

// ---------------------------------------------------------------------------------------------
// Fields

namespace {

// One open record of every kind that a master dataset hands to its details.
class OrvaneParamFieldTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The sizes matter to the tests: RAW has exactly three bytes, so a value written to it must be
    // three bytes long to come back equal.
    data->SetColumns({{u"INT", ftInteger},
                      {u"TEXT", ftString, 10},
                      {u"BIG", ftLargeint},
                      {u"REAL", ftFloat},
                      {u"FLAG", ftBoolean},
                      {u"DAY", ftDate},
                      {u"RAW", ftBytes, 3},
                      {u"VAR", ftVarBytes, 8},
                      {u"DATA", ftBlob},
                      {u"NOTE", ftMemo},
                      {u"WIDE", ftWideMemo},
                      {u"NONE", ftInteger}});
    // The values are picked to suffer from a wrong conversion: BIG is 2^53 + 1, VAR is no valid
    // UTF-8, RAW and DATA contain zero bytes, and NONE is NULL.
    data->AddRow({7, u"t\u00E9xt", Int64(9007199254740993), 0.25, true,
                  Variant::FromDateTime(EncodeDate(2024, 3, 5)),
                  Variant::FromBytes({0x80, 0, 0xFF}), Variant::FromBytes({0xC3, 0x28}),
                  Variant::FromBytes({0xFF, 0xFE, 0, 0x80}), u"n\u00F6te", u"\u65E5", Null()});
    // Opening comes after columns and row are in place, so the record is current when a test asks
    // for a field.
    data->Open();
  }
  TField* Field(const char16_t* name) { return data->FieldByName(name); }

  // Each test gets its own dataset, so the one that edits a record does not affect the others.
  Owned<dbtest::TMemDataSet> data{dbtest::TMemDataSet::Create(nullptr)};
};

} // namespace

TEST_F(OrvaneParamFieldTest, AnUntypedParameterTakesTheFieldsNameTypeAndValue) {
  struct Case {
    const char16_t* field;
    TOrvaneParamDataType kind;
    Variant value;
  };
  // The kind follows from the field's value and not from its type: a date field gives otDateTime.
  // Fields of bytes and memos all arrive as otBlob, the memos as UTF-8, so five characters "nöte"
  // and the like are compared as bytes.
  const Case cases[] = {
      {u"INT", otInteger, 7},
      {u"TEXT", otString, u"t\u00E9xt"},
      {u"BIG", otInt64, Int64(9007199254740993)},
      {u"REAL", otFloat, 0.25},
      {u"FLAG", otBoolean, true},
      {u"DAY", otDateTime, Variant::FromDateTime(EncodeDate(2024, 3, 5))},
      {u"RAW", otBlob, Variant::FromBytes({0x80, 0, 0xFF})},
      {u"VAR", otBlob, Variant::FromBytes({0xC3, 0x28})},
      {u"DATA", otBlob, Variant::FromBytes({0xFF, 0xFE, 0, 0x80})},
      {u"NOTE", otBlob, Variant::FromBytes({'n', 0xC3, 0xB6, 't', 'e'})},
      {u"WIDE", otBlob, Variant::FromBytes({0xE6, 0x97, 0xA5})},
  };
  for (const Case& c : cases) {
    const std::string what = StringToUtf8(c.field);
    Probe param = NewParam();
    param->AssignField(Field(c.field));
    EXPECT_EQ(param->Name(), c.field) << what;
    // The field's name becomes both name and alias.
    EXPECT_EQ(param->Alias(), c.field) << what;
    EXPECT_EQ(param->DataType(), c.kind) << what;
    EXPECT_TRUE(param->Bound()) << what;
    EXPECT_FALSE(param->IsNull()) << what;
    EXPECT_EQ(param->Value().VarType(), c.value.VarType()) << what;
    EXPECT_TRUE(param->Value() == c.value) << what;
  }
}

TEST_F(OrvaneParamFieldTest, NullFieldsClearTypedParametersKeepTheirKindAndBytesBecomeBlobs) {
  Probe param = NewParam();
  // Typed, with a value and unbound, so the NULL field has to change the flags while the kind
  // stays.
  param->SetAsInteger(5);
  param->SetBound(false);
  param->AssignField(Field(u"NONE"));
  EXPECT_TRUE(param->IsNull());
  EXPECT_TRUE(param->Bound());
  EXPECT_EQ(param->DataType(), otInteger);
  EXPECT_EQ(param->Name(), u"NONE");

  Probe text = NewParam(otString);
  // The value arrives as the field has it, so a string parameter then holds an Integer.
  text->Assign(Field(u"INT"));
  EXPECT_EQ(text->DataType(), otString);
  EXPECT_EQ(text->Value().VarType(), varInteger);

  // Bytes are the exception to keeping the kind: the string parameter becomes a blob, which saves
  // them from being read as characters.
  for (const char16_t* name : {u"RAW", u"DATA"}) {
    Probe bytes = NewParam(otString);
    bytes->AssignField(Field(name));
    EXPECT_EQ(bytes->DataType(), otBlob) << "bytes always arrive as a blob";
    EXPECT_EQ(bytes->AsBlob(), Field(name)->AsBytes());
  }

  // Without a field nothing happens, and the name taken before stays.
  param->AssignField(nullptr);
  EXPECT_EQ(param->Name(), u"NONE");
}

TEST_F(OrvaneParamFieldTest, AssignFieldValueTakesTheGivenValueAndKeepsTheName) {
  Probe param = NewParam();
  param->SetName(u"key");
  // The value comes from the second argument, so the kind is otString although the field holds
  // integers. Name and alias are left alone, unlike with AssignField.
  param->AssignFieldValue(Field(u"INT"), u"given");
  EXPECT_EQ(param->Name(), u"key");
  EXPECT_EQ(param->Alias(), u"");
  EXPECT_EQ(param->DataType(), otString);
  EXPECT_EQ(param->AsString(), u"given");
  EXPECT_TRUE(param->Bound());

  param->SetBound(false);
  // The field is NULL, so the 5 is ignored; the parameter is still bound again.
  param->AssignFieldValue(Field(u"NONE"), 5);
  EXPECT_TRUE(param->IsNull()) << "the field decides NULL";
  EXPECT_TRUE(param->Bound());
}

TEST_F(OrvaneParamFieldTest, AFieldTakesTheStoredValueOfAParameter) {
  // A field accepts a value only while its record is being edited.
  data->Edit();
  Probe param = NewParam();
  param->SetAsInteger(41);
  Field(u"INT")->Assign(param.get());
  EXPECT_EQ(Field(u"INT")->AsInteger(), 41);

  // Three bytes, the size of the RAW column, with the high bit set in the first to show that they
  // are not treated as text.
  param->SetAsBlob({0x80, 1, 2});
  Field(u"RAW")->Assign(param.get());
  EXPECT_EQ(Field(u"RAW")->AsBytes(), (Bytes{0x80, 1, 2}));

  param->Clear();
  Field(u"INT")->Assign(param.get());
  EXPECT_TRUE(Field(u"INT")->IsNull()) << "a NULL parameter gives NULL, not its 0";

  // A string list cannot take a parameter's value, so a target other than a field raises.
  Owned<TStringList> lines(TStringList::Create());
  EXPECT_THROW(lines->Assign(param.get()), EConvertError);
}

// ---------------------------------------------------------------------------------------------
// Lists

TEST(OrvaneParamsTest, EntriesOfARepeatedNameStandForTheFirst) {
  // "a" and "A" count as one name because case is ignored. "?" marks a parameter without a name of
  // its own, so each of those is looked up by position.
  auto list = ListOf({u"a", u"b", u"A", u"?", u"?", u""});
  ASSERT_EQ(list->Count(), 6);
  TOrvaneParams& params = *list;
  EXPECT_EQ(params[2], params[0]);
  // The entry at position 2 was named "A"; the name read is that of the first entry, which shows
  // whose object is returned.
  EXPECT_EQ(params.Items(2)->Name(), u"a");
  EXPECT_NE(params[3], params[4]) << "\"?\" entries stand for themselves";
  EXPECT_EQ(params[4]->Name(), u"?");
  EXPECT_EQ(params[5]->Name(), u"");
  // Both ends of the range are checked: 6 is the count and thus one beyond the last index.
  EXPECT_THROW(params.GetParam(6), EListError);
  EXPECT_THROW(params.GetParam(-1), EListError);
}

TEST(OrvaneParamsTest, LookupsIgnoreCaseAndReportAbsence) {
  auto list = ListOf({u"first", u"Second", u"second"});
  TOrvaneParams& params = *list;
  // Finds the first of the two entries that match when case is ignored, so "Second" gets the alias
  // and "second" does not.
  params.FindParam(u"second")->SetAlias(u"Zweite");
  EXPECT_EQ(params.FindParam(u"SECOND"), params.FindParam(u"Second"));
  EXPECT_EQ(params.FindParam(u"SECOND")->Name(), u"Second");
  EXPECT_EQ(params.FindParam(u"third"), nullptr);
  EXPECT_EQ(params.ParamByName(u"FIRST")->Name(), u"first");
  EXPECT_EQ(params.ParamByAlias(u"zweite")->Name(), u"Second");
  // Both lookups raise with the same message, the one by alias too, whereas FindParam returns
  // nullptr.
  for (auto lookup : {&TOrvaneParams::ParamByName, &TOrvaneParams::ParamByAlias}) {
    try {
      (params.*lookup)(u"third");
      ADD_FAILURE() << "no exception";
    } catch (const EOrvaneException& e) {
      EXPECT_EQ(e.Message(), u"Host variable \"third\" not found");
      EXPECT_EQ(e.ErrorCode(), 0);
    }
  }
  // A failed lookup adds nothing to the list.
  EXPECT_EQ(params.Count(), 3);
}

TEST(OrvaneParamsTest, ParametersLeaveTheirListWhenFreedAndTheListFreesTheRest) {
  Owned<TOrvaneParams> list(TOrvaneParams::Create(nullptr));
  TOrvaneParam* a = TOrvaneParam::Create(list.get(), u"a");
  TOrvaneParam* b = TOrvaneParam::Create(list.get(), u"b");
  // A freed parameter takes itself out of its list, so the list keeps no pointer to it and b moves
  // up to index 0.
  a->Free();
  EXPECT_EQ(list->Count(), 1);
  EXPECT_EQ((*list)[0], b);

  // Takes b out without freeing it. Until it is added again nobody owns it, so a caller has to
  // free it or give it to a list.
  list->RemoveParam(b);
  EXPECT_EQ(list->Count(), 0);
  EXPECT_EQ(b->ParamList(), nullptr);
  list->AddParam(b);
  // Adding sets the way back from the parameter to its list, which it needs to leave the list when
  // freed.
  EXPECT_EQ(b->ParamList(), list.get());
  TOrvaneParam::Create(list.get(), u"c");
  // Frees b and c as well as removing them, so neither pointer may be used after this.
  list->Clear();
  EXPECT_EQ(list->Count(), 0);
}

TEST(OrvaneParamsTest, TheNamePathIsTheOwnersFollowedByTheClassName) {
  Owned<TComponent> owner(TComponent::Create(nullptr));
  owner->SetName(u"Query1");
  Owned<TOrvaneParams> owned(TOrvaneParams::Create(owner.get()));
  Owned<TOrvaneParams> free(TOrvaneParams::Create(nullptr));
  // The owner's name comes first so that a message can name the place; without an owner the class
  // name stands alone.
  EXPECT_EQ(owned->GetNamePath(), u"Query1.TOrvaneParams");
  EXPECT_EQ(free->GetNamePath(), u"TOrvaneParams");
}

TEST(OrvaneParamsTest, AssignCopiesEveryPositionThroughTheFirstOfEachName) {
  // The second "a" is a separate entry, but every access by index goes to the first, so the values
  // set below belong to position 0.
  auto source = ListOf({u"a", u"b", u"a"});
  (*source)[0]->SetAsInteger(1);
  (*source)[0]->SetParamType(optInputOutput);
  (*source)[0]->SetAlias(u"alias");
  (*source)[1]->SetAsString(u"x");
  auto target = ListOf({u"old"});
  // The target's own entry "old" is dropped, and all three positions are made anew.
  target->Assign(source.get());
  ASSERT_EQ(target->Count(), 3);
  for (Integer i : {0, 2}) {
    TOrvaneParam* param = target->FindParam(u"a");
    EXPECT_EQ(param->AsInteger(), 1);
    EXPECT_EQ(param->ParamType(), optInputOutput);
    EXPECT_EQ(param->Alias(), u"alias");
    // The target follows the same rule as the source: positions 0 and 2 lead to one parameter.
    EXPECT_EQ((*target)[i], param);
  }
  EXPECT_TRUE(target->IsEqual(source.get()));
  EXPECT_EQ(target->FindParam(u"old"), nullptr);

  // Assign empties the target before filling it, so a list given to itself must be recognised or
  // it would lose its entries.
  source->Assign(source.get());
  EXPECT_EQ(source->Count(), 3) << "assigning a list to itself changes nothing";
  EXPECT_EQ((*source)[1]->AsString(), u"x");
  EXPECT_THROW(target->Assign(nullptr), EConvertError);
}

TEST(OrvaneParamsTest, AssignValuesCarriesValuesOverByExactNames) {
  // Two names that differ only in case, to show that values are matched by the exact spelling
  // although lookups ignore case.
  auto target = ListOf({u"a", u"A", u"b", u"keep"});
  (*target)[3]->SetAsString(u"mine");
  (*target)[3]->SetParamType(optInput);
  auto source = ListOf({u"x", u"b", u"keep", u"A"});
  (*source)[1]->SetAsInteger(2);
  (*source)[2]->SetAsFloat(0.5);
  (*source)[2]->SetParamType(optOutput);
  (*source)[3]->SetAsInteger(9);
  // Only entries present in both lists change: "b" and "keep" take the source's values, "x" is not
  // added, and "a" gets nothing from "A".
  target->AssignValues(source.get());
  ASSERT_EQ(target->Count(), 4);
  EXPECT_EQ((*target)[0]->AsInteger(), 0) << "A does not match a";
  EXPECT_FALSE((*target)[0]->Bound());
  EXPECT_EQ((*target)[2]->AsInteger(), 2);
  EXPECT_EQ((*target)[3]->AsFloat(), 0.5);
  // The value is taken over but the role is not: the target's optInput stands against the source's
  // optOutput.
  EXPECT_EQ((*target)[3]->ParamType(), optInput);
  EXPECT_EQ(target->FindParam(u"x"), nullptr);

  target->AssignValues(target.get());
  EXPECT_EQ((*target)[3]->AsFloat(), 0.5) << "a list's own values stay";
}

TEST(OrvaneParamsTest, AssignFromTheFrameworksParametersMapsRolesKindsAndValues) {
  struct Case {
    const char16_t* name;
    TFieldType type;
    TParamType role;
    Variant value;
    TOrvaneParamType orvRole;
    TOrvaneParamDataType kind;
    bool isNull;
    bool bound;
  };
  // With ftUnknown the kind comes from the value, so 5 gives otInteger. An item without a value
  // stays unbound and NULL but keeps the kind of its field type; a Null value gives NULL and
  // bound. The three wide or variable types map to the plain kinds: ftWideString to otString,
  // ftVarBytes to otBinary and ftWideMemo to otMemo.
  const Case cases[] = {
      {u"in", ftUnknown, ptInput, 5, optInput, otInteger, false, true},
      {u"out", ftString, ptOutput, Variant(), optOutput, otString, true, false},
      {u"both", ftLargeint, ptInputOutput, Int64(1) << 40, optInputOutput, otInt64, false, true},
      {u"result", ftFloat, ptResult, Null(), optResult, otFloat, true, true},
      {u"none", ftUnknown, ptUnknown, Variant(), optUnknown, otUnknown, true, false},
      {u"day", ftDate, ptInput, Variant::FromDateTime(kStamp), optInput, otDate, false, true},
      {u"wide", ftWideString, ptInput, u"w", optInput, otString, false, true},
      {u"small", ftSmallint, ptInput, Variant(), optInput, otInteger, true, false},
      {u"raw", ftVarBytes, ptInput, Variant(), optInput, otBinary, true, false},
      {u"note", ftWideMemo, ptInput, Variant(), optInput, otMemo, true, false},
      {u"data", ftBlob, ptInput, Variant::FromBytes({0x80}), optInput, otBlob, false, true},
  };
  Owned<TParams> items(TParams::Create());
  for (const Case& c : cases) {
    TParam* item = items->CreateParam(c.type, c.name, c.role);
    // Items with an Empty value are not touched at all, so they are tested as parameters that
    // nobody has assigned.
    if (!VarIsEmpty(c.value))
      item->SetValue(c.value);
  }
  auto list = ListOf({u"old"});
  list->Assign(items.get());
  // Stops the test on a different count, as the loop uses the list's index for the array of cases.
  ASSERT_EQ(list->Count(), static_cast<Integer>(std::size(cases)));
  for (Integer i = 0; i < list->Count(); ++i) {
    const Case& c = cases[i];
    const std::string what = StringToUtf8(c.name);
    TOrvaneParam* param = (*list)[i];
    EXPECT_EQ(param->Name(), c.name) << what;
    // The framework's item has no alias of its own, so the name serves for both.
    EXPECT_EQ(param->Alias(), c.name) << what;
    EXPECT_EQ(param->ParamType(), c.orvRole) << what;
    EXPECT_EQ(param->DataType(), c.kind) << what;
    EXPECT_EQ(param->IsNull(), c.isNull) << what;
    EXPECT_EQ(param->Bound(), c.bound) << what;
  }
  EXPECT_EQ(list->FindParam(u"both")->Value().AsInt64(), Int64(1) << 40);
  // The value carried a time of day, which is lost because ftDate maps to otDate.
  EXPECT_EQ(list->FindParam(u"day")->AsDateTime(), EncodeDate(2024, 3, 5));
  EXPECT_EQ(BytesOf(list->FindParam(u"data")->Value()), (Bytes{0x80}));
}

TEST(OrvaneParamsTest, IsEqualComparesPositionByPosition) {
  // Builds a new equal list for each use, so a change to one never reaches the other.
  const auto make = [] {
    auto list = ListOf({u"x", u"y"});
    (*list)[1]->SetAsFloat(1.0);
    return list;
  };
  auto a = make();
  EXPECT_TRUE(a->IsEqual(make().get()));
  EXPECT_TRUE(ListOf({})->IsEqual(ListOf({}).get()));

  // Each change touches one property of the second entry and must be enough alone. The name is
  // compared with case, so "Y" differs from "y", although a lookup treats them as the same.
  const std::function<void(TOrvaneParam*)> changes[] = {
      [](TOrvaneParam* p) { p->SetName(u"Y"); },
      [](TOrvaneParam* p) { p->SetAlias(u"y"); },
      [](TOrvaneParam* p) { p->SetAsFloat(2.0); },
      [](TOrvaneParam* p) { // an equal value of another type
        // The kind stays otFloat while the value becomes the Integer 1 in place of the double 1.0,
        // so equal numbers of different types count as a difference.
        p->SetDataType(otFloat);
        p->SetValue(1);
      },
      [](TOrvaneParam* p) {
        // Here the double 1.0 stays and the kind alone differs.
        p->SetDataType(otCurrency);
        p->SetValue(1.0);
      },
      [](TOrvaneParam* p) { p->SetBound(false); },
      [](TOrvaneParam* p) { p->Clear(); },
      [](TOrvaneParam* p) { p->SetParamType(optInput); },
  };
  for (size_t i = 0; i < std::size(changes); ++i) {
    auto changed = make();
    changes[i]((*changed)[1]);
    EXPECT_FALSE(a->IsEqual(changed.get())) << "change " << i;
  }
  // A list that is shorter but agrees as far as it goes is still not equal.
  EXPECT_FALSE(a->IsEqual(ListOf({u"x"}).get()));

  auto b = make();
  (*a)[0]->SetValue(Null());
  (*b)[0]->SetValue(Null());
  // Two NULL values compare as equal here, so an unchanged NULL parameter does not make a list
  // count as different.
  EXPECT_TRUE(a->IsEqual(b.get())) << "Null equals Null";
}
