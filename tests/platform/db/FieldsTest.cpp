// The field classes: their native buffer formats, conversions and refused values.
#include "tests/platform/db/DbTestSupport.h"

#include "platform/rtl/DateTime.h"

#include <cmath>
#include <limits>

using namespace vcl;
using namespace dbtest;

namespace {

// The order matters: AddRow takes its values by position and ColumnIndex turns a name into that
// position. The number is the longest content for text and byte columns, and the count of decimal
// places for the BCD column.
const std::vector<TMemColumn> kColumns = {
    {u"S", ftString, 5}, {u"W", ftWideString, 4}, {u"SI", ftSmallint}, {u"I", ftInteger},
    {u"WD", ftWord},     {u"AI", ftAutoInc},      {u"L", ftLargeint},  {u"F", ftFloat},
    {u"C", ftCurrency},  {u"B", ftBCD, 2},        {u"BO", ftBoolean},  {u"D", ftDate},
    {u"T", ftTime},      {u"DT", ftDateTime},     {u"BY", ftBytes, 3}, {u"VB", ftVarBytes, 4},
};

Integer ColumnIndex(const String& name) {
  for (size_t i = 0; i < kColumns.size(); ++i)
    if (kColumns[i].Name == name)
      return static_cast<Integer>(i);
  // No column has this index, so a name missing from kColumns must not be passed on to the
  // dataset.
  return -1;
}

Owned<TMemDataSet> TypedDataSet() {
  Owned<TMemDataSet> dataSet(TMemDataSet::Create(nullptr));
  dataSet->SetColumns(kColumns);
  // One value per column, in the order of kColumns. The raw currency value counts ten-thousandths,
  // so 80000 is 8.
  dataSet->AddRow({u"abc", u"wxyz", 1, 2, 3, 4, Int64(5), 6.5, 7.25, Currency::FromRaw(80000), true,
                   EncodeDate(2000, 1, 2), EncodeTime(3, 4, 5, 0),
                   EncodeDate(2000, 1, 2) + EncodeTime(3, 4, 5, 0), Variant::FromBytes({1, 2, 3}),
                   Variant::FromBytes({4})});
  return dataSet;
}

// Joins byte runs end to end, for expected buffers made of a value followed by padding.
TBytes Concat(std::initializer_list<TBytes> parts) {
  TBytes all;
  for (const TBytes& part : parts)
    all.insert(all.end(), part.begin(), part.end());
  return all;
}

TBytes Zeros(size_t count) {
  return TBytes(count, 0);
}

// The message of whatever exception body raises ("" when none).
template <class F>
std::string ErrorOf(F&& body) {
  // Catches the base class Exception, because some refusals checked here come from the conversion
  // routines and need not be database errors. DatabaseErrorOf would let those through.
  try {
    body();
  } catch (const Exception& e) {
    return Utf8(e.Message());
  }
  return std::string();
}

// Keeps the format settings of a test from leaking into the next.
struct SettingsGuard {
  // The copy is taken when the guard is constructed, so the guard has to be declared before a test
  // changes a setting. The destructor restores the copy even when an assertion leaves the test
  // early.
  TFormatSettings saved = FormatSettings();
  ~SettingsGuard() { FormatSettings() = saved; }
};

} // namespace

// Each value is written through its field and then checked as raw bytes, as text and as a variant.
// The record is then posted and the stored bytes are compared again after closing and reopening.
TEST(FieldFormatsTest, EveryFieldClassWritesAndReadsItsNativeBuffer) {
  const TDateTime date = EncodeDate(2024, 2, 29);
  const TDateTime time = EncodeTime(10, 30, 15, 0);
  // The stamp splits the moment into a day part and a milliseconds part. The date field stores the
  // first, the time field the second, and the date-time field both combined into one count of
  // milliseconds.
  const TTimeStamp stamp = DateTimeToTimeStamp(date + time);
  struct Case {
    const char16_t* column;
    const char16_t* fieldClass;
    Variant value;
    // Whole column buffer, padding included. S has 5 bytes and a terminator, so "abc" is followed
    // by three zeros. VB begins with a two-byte length, so the bytes 9, 8 become 2, 0, 9, 8 and
    // two zeros.
    TBytes native;
    // Text after the value went through the native format, which can differ from the input: 1.2351
    // in the BCD column with two decimals is kept as 1.24, and 2.5 in the 64-bit column as 2.
    const char16_t* text;
    // Type of the variant that Value returns, which follows the field and not the assigned value:
    // the 2.5 given to L comes back as varInt64.
    TVarType valueType;
  } cases[] = {
      {u"S", u"TStringField", u"abc", {'a', 'b', 'c', 0, 0, 0}, u"abc", varUString},
      {u"W", u"TWideStringField", u"\u00e4b", Concat({{0xE4, 0, 'b', 0}, Zeros(6)}), u"\u00e4b",
       varUString},
      {u"SI", u"TSmallintField", -2, {0xFE, 0xFF}, u"-2", varSmallint},
      {u"I", u"TIntegerField", 70000, NativeBytes(Integer(70000)), u"70000", varInteger},
      {u"WD", u"TWordField", 65535, {0xFF, 0xFF}, u"65535", varWord},
      {u"AI", u"TAutoIncField", 7, NativeBytes(Integer(7)), u"7", varInteger},
      {u"L", u"TLargeintField", 2.5, NativeBytes(Int64(2)), u"2", varInt64},
      {u"F", u"TFloatField", 1.5, NativeBytes(1.5), u"1.5", varDouble},
      {u"C", u"TCurrencyField", 2.25, NativeBytes(2.25), u"2.25", varDouble},
      {u"B", u"TBCDField", 1.2351, NativeBytes(Int64(12400)), u"1.24", varCurrency},
      {u"BO", u"TBooleanField", true, {0xFF, 0xFF}, u"True", varBoolean},
      {u"D", u"TDateField", Variant::FromDateTime(date + time), NativeBytes(stamp.Date),
       u"2024-02-29", varDate},
      {u"T", u"TTimeField", Variant::FromDateTime(date + time), NativeBytes(stamp.Time),
       u"10:30:15", varDate},
      {u"DT", u"TDateTimeField", Variant::FromDateTime(date + time),
       NativeBytes(TimeStampToMSecs(stamp)), u"2024-02-29 10:30:15", varDate},
      {u"BY",
       u"TBytesField",
       Variant::FromBytes({1, 2}),
       {1, 2, 0},
       u"\x01\x02\x00",
       varArray | varByte},
      {u"VB",
       u"TVarBytesField",
       Variant::FromBytes({9, 8}),
       {2, 0, 9, 8, 0, 0},
       u"\x09\x08",
       varArray | varByte},
  };
  auto dataSet = TypedDataSet();
  dataSet->Open();
  // A new record is used so that row 0 keeps the values from TypedDataSet. The record filled here
  // becomes row 1.
  dataSet->Append();
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf8(c.column));
    TField* field = dataSet->FieldByName(c.column);
    EXPECT_EQ(field->ClassName(), c.fieldClass);
    field->SetValue(c.value);
    EXPECT_EQ(dataSet->ActiveBytes(ColumnIndex(c.column)), c.native);
    // The BY text ends in a zero character, where the length function stops. It counts 2 for the
    // bytes 1, 2, 0, so one is added to compare all three.
    EXPECT_EQ(field->AsString(), String(c.text, std::char_traits<char16_t>::length(c.text) +
                                                    (c.column == String(u"BY") ? 1 : 0)));
    EXPECT_EQ(field->Value().VarType(), c.valueType);
    EXPECT_EQ(field->DataSize(), dataSet->ColumnSize(ColumnIndex(c.column)));
  }
  dataSet->Post();
  // Closing and reopening makes the checks below work on what was stored, not on the edit buffer.
  dataSet->Close();
  dataSet->Open();
  dataSet->Last();
  for (const Case& c : cases)
    EXPECT_EQ(dataSet->StoredBytes(1, ColumnIndex(c.column)), c.native) << Utf8(c.column);
  // D and T were both given the full date and time, and each gives back just its own part.
  EXPECT_EQ(dataSet->FieldByName(u"D")->AsDateTime(), date) << "a date field keeps the date";
  EXPECT_EQ(dataSet->FieldByName(u"T")->AsDateTime(), time) << "a time field keeps the time";
  EXPECT_EQ(dataSet->FieldByName(u"DT")->AsDateTime(), date + time);
}

TEST(FieldFormatsTest, StoredValuesReadThroughTheFields) {
  auto dataSet = TypedDataSet();
  dataSet->Open();
  EXPECT_EQ(dataSet->FieldByName(u"S")->AsString(), u"abc");
  EXPECT_EQ(dataSet->FieldByName(u"W")->AsString(), u"wxyz");
  EXPECT_EQ(dataSet->FieldByName(u"SI")->AsInteger(), 1);
  EXPECT_EQ(dataSet->FieldByName(u"L")->AsLargeInt(), 5);
  EXPECT_EQ(dataSet->FieldByName(u"F")->AsFloat(), 6.5);
  // The column holds 7.25 as a double, and reading it as currency scales it by 10000 to 72500.
  EXPECT_EQ(dataSet->FieldByName(u"C")->AsCurrency(), Currency::FromRaw(72500));
  // The column has two decimals, but the text drops trailing zeros and shows 8, not 8.00.
  EXPECT_EQ(dataSet->FieldByName(u"B")->AsString(), u"8");
  EXPECT_TRUE(dataSet->FieldByName(u"BO")->AsBoolean()) << "any non-zero 16-bit value is true";
  EXPECT_EQ(dataSet->FieldByName(u"D")->AsString(), u"2000-01-02");
  EXPECT_EQ(dataSet->FieldByName(u"T")->AsString(), u"03:04:05");
  EXPECT_EQ(dataSet->FieldByName(u"BY")->AsBytes(), (TBytes{1, 2, 3}));
  EXPECT_EQ(dataSet->FieldByName(u"VB")->AsBytes(), (TBytes{4}));
  EXPECT_EQ(dataSet->FieldByName(u"I")->AsFloat(), 2.0);
  EXPECT_EQ(dataSet->FieldByName(u"F")->AsInteger(), 6) << "6.5 rounds half to even";
}

TEST(FieldFormatsTest, LargeintFieldsKeepEverySixtyFourBitValueAndTakeDoubles) {
  auto dataSet = TypedDataSet();
  dataSet->Open();
  dataSet->Edit();
  TField* field = dataSet->FieldByName(u"L");
  // This is 2 to the power of 53, plus 1, which a double cannot represent. A detour through
  // floating point would give a number ending in 992.
  field->SetValue(Int64(9007199254740993));
  EXPECT_EQ(field->AsLargeInt(), 9007199254740993);
  EXPECT_EQ(field->AsString(), u"9007199254740993");
  // Halves go to the even neighbour: 3.5 becomes 4 here, while 2.5 became 2 in the format test.
  field->SetValue(3.5);
  EXPECT_EQ(field->AsLargeInt(), 4);
  field->AssignValue(-1.0e15);
  EXPECT_EQ(field->AsLargeInt(), -1000000000000000);
  // Blanks around the digits are ignored when a number is read from text.
  field->SetAsString(u"  -42 ");
  EXPECT_EQ(field->Value().AsInt64(), -42);
}

// Lengths are counted in units of the column: three a-umlauts take 6 bytes in S, over its limit of
// 5, while W counts 16-bit units. Byte fields accept text only if each character fits in a byte,
// which U+0100 does not.
TEST(FieldFormatsTest, ValuesAFieldCannotHoldAreRefusedAndTheRecordStaysUnchanged) {
  struct Case {
    const char16_t* column;
    Variant value;
    const char* message;
  } cases[] = {
      {u"SI", 40000,
       "40000 is not a valid value for field 'SI'. The allowed range is -32768 to 32767"},
      {u"WD", -1, "-1 is not a valid value for field 'WD'. The allowed range is 0 to 65535"},
      {u"I", Int64(2147483648),
       "2147483648 is not a valid value for field 'I'. The allowed range is -2147483648 to "
       "2147483647"},
      {u"I", 1e10,
       "10000000000 is not a valid value for field 'I'. The allowed range is -2147483648 to "
       "2147483647"},
      {u"I", u"abc", "'abc' is not a valid integer value for field 'I'"},
      {u"I", u"1.5", "'1.5' is not a valid integer value for field 'I'"},
      {u"L", 1e20,
       "1E20 is not a valid value for field 'L'. The allowed range is -9223372036854775808 to "
       "9223372036854775807"},
      {u"F", u"1.2.3", "'1.2.3' is not a valid floating point value for field 'F'"},
      {u"S", u"abcdef", "Value too long for field 'S': 6 units, at most 5 allowed"},
      {u"S", u"\u00e4\u00e4\u00e4", "Value too long for field 'S': 6 units, at most 5 allowed"},
      {u"W", u"abcde", "Value too long for field 'W': 5 units, at most 4 allowed"},
      {u"BY", Variant::FromBytes({1, 2, 3, 4}),
       "Value too long for field 'BY': 4 units, at most 3 allowed"},
      {u"BY", u"\u0100", "Invalid value for field 'BY'"},
      {u"VB", Variant::FromBytes({1, 2, 3, 4, 5}),
       "Value too long for field 'VB': 5 units, at most 4 allowed"},
      {u"BO", u"maybe", "'maybe' is not a valid boolean value for field 'BO'"},
      {u"D", u"not a date", "'not a date' is not a valid date or time for field 'D'"},
      {u"DT", std::numeric_limits<double>::quiet_NaN(), "'NAN' is not a valid date and time value"},
      {u"B", 1e16,
       "1E16 is not a valid value for field 'B'. The allowed range is -922337203685477.5807 to "
       "922337203685477.5807"},
      {u"I", Variant::FromBytes({1}),
       "Could not convert variant of type (Array Byte) into type (Int64)"},
  };
  auto dataSet = TypedDataSet();
  dataSet->Open();
  // The record has to be in edit state, or each assignment would be refused for the state before
  // its value was looked at.
  dataSet->Edit();
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf8(c.column));
    Integer column = ColumnIndex(c.column);
    // Taken again for each case, so the comparison covers exactly one refused assignment.
    TBytes before = dataSet->ActiveBytes(column);
    EXPECT_EQ(ErrorOf([&] { dataSet->FieldByName(c.column)->SetValue(c.value); }), c.message);
    EXPECT_EQ(dataSet->ActiveBytes(column), before);
  }
  // Refused values do not count as changes, so even after all these attempts the record is
  // unmodified.
  EXPECT_FALSE(dataSet->Modified());
}

TEST(FieldFormatsTest, NarrowedRangesReadOnlyFieldsAndValidationRefuseToo) {
  auto dataSet = TypedDataSet();
  dataSet->Open();
  auto* field = static_cast<TIntegerField*>(dataSet->FieldByName(u"I"));
  // Only the upper limit is set, yet the message gives the range as 0 to 10: the lower limit takes
  // part with 0.
  field->SetMaxValue(10);
  dataSet->Edit();
  EXPECT_EQ(ErrorOf([&] { field->SetAsInteger(11); }),
            "11 is not a valid value for field 'I'. The allowed range is 0 to 10");
  field->SetReadOnly(true);
  EXPECT_EQ(ErrorOf([&] { field->SetAsInteger(3); }), "Field 'I' cannot be modified");
  field->SetReadOnly(false);

  std::vector<Integer> validated;
  // The handler runs before the value is stored, and raising from it stops the store. 9 is within
  // the range of 10 and so gets this far, then fails the limit of 5; 4 passes.
  field->SetOnValidate([&](TField* sender) {
    validated.push_back(sender->AsInteger());
    if (sender->AsInteger() > 5)
      DatabaseError(u"too big");
  });
  Integer changes = 0;
  field->SetOnChange([&](TField* sender) {
    ++changes;
    EXPECT_EQ(sender->AsInteger(), 4);
  });
  EXPECT_EQ(ErrorOf([&] { field->SetAsInteger(9); }), "too big");
  EXPECT_EQ(field->AsInteger(), 2) << "the refused value was not stored";
  field->SetAsInteger(4);
  EXPECT_EQ(validated, (std::vector<Integer>{9, 4})) << "OnValidate reads the new value";
  // OnChange ran for the accepted 4 alone; the refused 9 did not reach it.
  EXPECT_EQ(changes, 1);
  // OldValue is what the record held before the edit, so it stays 2 although the field now reads
  // 4.
  EXPECT_EQ(field->OldValue().AsInteger(), 2);
  EXPECT_EQ(field->NewValue().AsInteger(), 4);
}

TEST(FieldFormatsTest, TextFollowsTheFormatSettings) {
  // Must stand before the first change to the global settings, which the other tests expect in
  // their usual form.
  SettingsGuard guard;
  FormatSettings().DecimalSeparator = u',';
  FormatSettings().TrueBoolStr = u"yes";
  FormatSettings().FalseBoolStr = u"no";
  FormatSettings().ShortDateFormat = u"dd.mm.yyyy";
  FormatSettings().DateSeparator = u'.';
  auto dataSet = TypedDataSet();
  dataSet->Open();
  EXPECT_EQ(dataSet->FieldByName(u"F")->AsString(), u"6,5");
  EXPECT_EQ(dataSet->FieldByName(u"BO")->AsString(), u"yes");
  EXPECT_EQ(dataSet->FieldByName(u"D")->AsString(), u"02.01.2000");
  dataSet->Edit();
  dataSet->FieldByName(u"F")->SetAsString(u"2,25");
  EXPECT_EQ(dataSet->FieldByName(u"F")->AsFloat(), 2.25);
  // The words for true and false are matched without regard to case, so NO matches the setting
  // "no".
  dataSet->FieldByName(u"BO")->SetAsString(u"NO");
  EXPECT_FALSE(dataSet->FieldByName(u"BO")->AsBoolean());
  dataSet->FieldByName(u"D")->SetAsString(u"31.12.1999");
  EXPECT_EQ(dataSet->FieldByName(u"D")->AsDateTime(), EncodeDate(1999, 12, 31));
  // The number is written into the string field with the current decimal separator and parsed with
  // the same one, so 0.5 survives as 0,5.
  dataSet->FieldByName(u"S")->SetAsFloat(0.5);
  EXPECT_EQ(dataSet->FieldByName(u"S")->AsString(), u"0,5");
  EXPECT_EQ(dataSet->FieldByName(u"S")->AsFloat(), 0.5);
}

TEST(FieldFormatsTest, DisplayTextAndText) {
  SettingsGuard guard;
  FormatSettings().CurrencyString = u"$";
  auto dataSet = TypedDataSet();
  dataSet->Open();
  TField* money = dataSet->FieldByName(u"C");
  EXPECT_EQ(money->Text(), u"7.25");
  // DisplayText adds the currency sign for showing, while Text stays in the plain form meant for
  // editing.
  EXPECT_EQ(money->DisplayText(), u"$7.25");
  auto* date = static_cast<TDateTimeField*>(dataSet->FieldByName(u"D"));
  date->SetDisplayFormat(u"d mmm");
  // Replaces the format set just before. The slash stands for the date separator in force, which
  // is a hyphen here, so 2 January 2000 shows as 02-01-00.
  date->SetDisplayFormat(u"dd/mm/yy");
  EXPECT_EQ(date->DisplayText(), u"02-01-00");
  EXPECT_EQ(date->Text(), u"2000-01-02");
  auto* flag = static_cast<TBooleanField*>(dataSet->FieldByName(u"BO"));
  // The word for true comes first, then the one for false. SetText accepts them too, in any case,
  // as "nein" shows.
  flag->SetDisplayValues(u"Ja;Nein");
  EXPECT_EQ(flag->DisplayText(), u"Ja");
  dataSet->Edit();
  flag->SetText(u"nein");
  EXPECT_FALSE(flag->AsBoolean());
  TField* name = dataSet->FieldByName(u"S");
  // The flag tells DisplayText from Text. Calling AsString inside is fine because it reads the
  // value without coming back to this handler.
  name->SetOnGetText([](TField* sender, String& text, bool display) {
    text = (display ? u"<" : u"[") + sender->AsString() + (display ? u">" : u"]");
  });
  // With this handler set, SetText leaves the storing to it, so the handler must assign the value
  // itself.
  name->SetOnSetText([](TField* sender, const String& text) { sender->SetAsString(Trim(text)); });
  name->SetText(u"  ok ");
  EXPECT_EQ(name->AsString(), u"ok");
  EXPECT_EQ(name->Text(), u"[ok]");
  EXPECT_EQ(name->DisplayText(), u"<ok>");
}

TEST(FieldFormatsTest, NullValuesAndAccessErrors) {
  auto dataSet = TypedDataSet();
  dataSet->Open();
  dataSet->Edit();
  TField* number = dataSet->FieldByName(u"I");
  EXPECT_FALSE(number->IsNull());
  number->Clear();
  EXPECT_TRUE(number->IsNull());
  EXPECT_TRUE(VarIsNull(number->Value()));
  // A null field still answers typed reads, with 0 and empty text, so IsNull is needed to tell it
  // from a stored 0.
  EXPECT_EQ(number->AsInteger(), 0);
  EXPECT_EQ(number->AsString(), u"");
  // Gives the field a value first, so the null checked below comes from the blank text and not
  // from the earlier Clear.
  number->SetAsString(u"12");
  number->SetAsString(u" ");
  EXPECT_TRUE(number->IsNull()) << "an empty text clears";
  number->AssignValue(Null());
  EXPECT_TRUE(number->IsNull());
  EXPECT_EQ(ErrorOf([&] { number->AsDateTime(); }), "Cannot access field 'I' as DateTime");
  EXPECT_EQ(ErrorOf([&] { dataSet->FieldByName(u"S")->AsBytes(); }),
            "Cannot access field 'S' as Bytes");
  EXPECT_EQ(ErrorOf([&] { dataSet->FieldByName(u"BO")->SetAsDateTime(1.0); }),
            "Cannot access field 'BO' as DateTime");
  dataSet->FieldByName(u"S")->SetValue(Null());
  EXPECT_TRUE(dataSet->FieldByName(u"S")->IsNull());
  dataSet->FieldByName(u"S")->SetAsString(u"");
  EXPECT_FALSE(dataSet->FieldByName(u"S")->IsNull()) << "an empty text is a value";
}

TEST(FieldFormatsTest, AFieldWithoutDataSetHasNoValue) {
  Owned<TIntegerField> field(TIntegerField::Create(nullptr));
  field->SetFieldName(u"Alone");
  // The value lives in the dataset's record, so reading without one raises an error instead of
  // returning a default.
  EXPECT_EQ(ErrorOf([&] { field->AsInteger(); }), "Field 'Alone' has no dataset");
  EXPECT_EQ(field->DisplayName(), u"Alone");
  field->SetDisplayLabel(u"Label");
  EXPECT_EQ(field->DisplayName(), u"Label");
  EXPECT_EQ(field->Alignment(), taRightJustify);
  EXPECT_EQ(GetPropValue(field.get(), u"DisplayLabel"), TPropValue(String(u"Label")));
  // The label is stored only while it differs from the field name. Once it is set to "Alone", the
  // same as the name, it no longer counts as stored.
  EXPECT_TRUE(IsStoredProp(field.get(), GetPropInfo(field->ClassType(), u"DisplayLabel")));
  field->SetDisplayLabel(u"Alone");
  EXPECT_FALSE(IsStoredProp(field.get(), GetPropInfo(field->ClassType(), u"DisplayLabel")));
}

// Read in the record or through a copy, the translation changes what is read, not the record.
TEST(FieldFormatsTest, StringFieldsTranslateThroughTheDataSetWhenTheyTransliterate) {
  for (bool inPlace : {true, false}) {
    SCOPED_TRACE(inPlace ? "in place" : "copied");
    auto dataSet = NumberedDataSet(1);
    dataSet->InPlaceReads = inPlace;
    std::vector<bool> directions;
    // Upper case on reading and lower case on writing make each direction visible in the result.
    // The hook must end dest with a zero and return the length without it.
    dataSet->TranslateHook = [&](const char* src, char* dest, bool toOem) {
      directions.push_back(toOem);
      Integer length = 0;
      for (; src[length]; ++length)
        dest[length] = toOem ? static_cast<char>(std::tolower(src[length]))
                             : static_cast<char>(std::toupper(src[length]));
      dest[length] = 0;
      return length;
    };
    dataSet->Open();
    TField* name = dataSet->FieldByName(u"NAME");
    EXPECT_TRUE(name->Transliterate());
    EXPECT_EQ(name->AsString(), u"ROW 1");
    dataSet->Edit();
    name->SetAsString(u"XyZ");
    dataSet->Post();
    EXPECT_EQ(dataSet->StoredBytes(0, 1)[0], 'x');
    // One read and one write gave one call each: false for reading "row 1" as "ROW 1", true for
    // storing "XyZ" as "xyz".
    EXPECT_EQ(directions, (std::vector<bool>{false, true}));
    name->SetTransliterate(false);
    EXPECT_EQ(name->AsString(), u"xyz");
    // With translation off, the stored text is read as it is and the hook is not called a third
    // time.
    EXPECT_EQ(directions.size(), 2u);
  }
}
