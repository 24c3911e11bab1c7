// Field data: every column type written through host variables and read back through the
// fetch window, NULLs, cut values, long values through their blob streams.
#include "AsaCursorSupport.h"

#include "platform/rtl/DateTime.h"

#include <cmath>

using namespace vcl;
using namespace orv;
using namespace asatest;

namespace {

class FieldData : public AsaCursorTest {};

// Goes by the string's length, not by a terminator, so zero bytes inside it (Pattern() starts with
// one) are carried along.
Variant Bytes(const std::string& bytes) {
  return Variant::FromBytes(TBytes(bytes.begin(), bytes.end()));
}

// The reverse of Bytes(). As a std::string the result compares by length and content together, so
// a value padded or cut on its way does not pass as equal.
std::string BytesOf(const Variant& value) {
  const TBytes bytes = value.AsBytes();
  return std::string(bytes.begin(), bytes.end());
}

String Repeat(const String& piece, size_t times) {
  String text;
  for (size_t i = 0; i < times; ++i)
    text += piece;
  return text;
}

// The i / 256 term shifts each block of 256 bytes by one: byte 0 is 0, while byte 256 is (1792 +
// 1) & 0xFF = 1. Without it the pattern would repeat every 256 bytes, and a chunk lost or moved by
// such a multiple could go unnoticed.
std::string Pattern(size_t size) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i)
    bytes[i] = static_cast<char>((i * 7 + i / 256) & 0xFF);
  return bytes;
}

// One column of the test table. The name and type are pasted into the create statement, the value
// is bound when writing, and the kind is what GetFieldType must report when reading.
struct Column {
  const char* name;
  const char* type;
  Variant value;
  TOrvaneFieldTypes kind;
  Variant expected; // Empty: the value itself
};

// The values sit where a wrong mapping shows. 4000000000 is above 2147483647 and so needs Int64;
// 18446744073709551615 is above the Int64 range and travels as text. The char(5) value comes back
// padded to five characters, while the ten bytes in binary(16) must come back as ten. The long
// texts have 70000 and 9000 characters.
std::vector<Column> Columns() {
  const TDateTime stamp = EncodeDate(2024, 2, 29) + EncodeTime(13, 45, 30, 250);
  const String longText = Repeat(u"long text ", 7000);
  const String wideLong = Repeat(u"äß日", 3000);
  return {
      {"d", "date", Variant::FromDateTime(EncodeDate(2024, 2, 29)), otDate, {}},
      {"tm", "time", Variant::FromDateTime(EncodeTime(13, 45, 30, 0)), otTime, {}},
      {"ts", "timestamp", Variant::FromDateTime(stamp), otDateTime, {}},
      {"vc", "varchar(20)", String(u"héllo wörld"), otString, {}},
      {"ch", "char(5)", String(u"ab"), otString, String(u"ab   ")},
      {"lv", "long varchar", longText, otMemo, Variant::FromAnsiString(StringToAnsi(longText))},
      {"db", "double", 3.25, otFloat, {}},
      {"rl", "real", 1.5, otFloat, {}},
      {"dc", "decimal(10,2)", 12.34, otFloat, {}},
      {"cu", "numeric(19,4)", 1234.5678, otCurrency, {}},
      {"i", "int", Integer(-7), otInteger, {}},
      {"si", "smallint", Integer(-300), otInteger, {}},
      {"ti", "tinyint", Integer(200), otInteger, {}},
      {"ui", "unsigned int", Int64(4000000000), otInt64, {}},
      {"us", "unsigned smallint", Integer(65000), otInteger, {}},
      {"bi", "bigint", Int64(-9000000000), otInt64, {}},
      {"ub", "unsigned bigint", Int64(9000000000000000000), otString,
       String(u"9000000000000000000")},
      {"uh", "unsigned bigint", String(u"18446744073709551615"), otString, {}},
      {"bn", "binary(16)", Bytes("ten bytes!"), otBinary, {}},
      {"lb", "long binary", Bytes(Pattern(40000)), otBlob, {}},
      {"bt", "bit", true, otBoolean, {}},
      {"nv", "nvarchar(20)", String(u"ñandú 日本"), otWideString, {}},
      {"ln", "long nvarchar", wideLong, otWideMemo, {}},
  };
}

// Equality with room for what storage and conversion may round: 1e-6 between two floating values
// and 1e-8 of a day, about 0.9 ms, for dates. Other kinds must be equal by the Variant's own
// comparison.
bool Same(const Variant& a, const Variant& b) {
  if (VarIsFloat(a) && VarIsFloat(b))
    return std::fabs(a.AsDouble() - b.AsDouble()) < 1e-6;
  // Tested with "or" so that a byte array against another kind of value gives false here and never
  // reaches the general comparison below.
  if (VarType(a) == (varArray | varByte) || VarType(b) == (varArray | varByte))
    return VarType(a) == VarType(b) && BytesOf(a) == BytesOf(b);
  return VarType(a) != varDate ? a == b : std::fabs(a.AsDouble() - b.AsDouble()) < 1e-8;
}

// Builds one table from Columns(), writes a row of values and a row of nulls, and reads both back
// by name, by number and as text. A new type needs only a new entry in Columns().
TEST_F(FieldData, EveryTypeTravelsBothWays) {
  for (const char16_t* library : {u"dblib17.dll", u"dblib6.dll"}) {
    auto session = Connect(library);
    const std::vector<Column> columns = Columns();
    std::string create = "create table ty(id int primary key";
    std::string insert = "insert into ty values (?";
    // The statement and both value lists start with the id and grow by one entry per column in the
    // loop below, which keeps the placeholders and the values in step.
    VarArgs values{Integer(1)};
    VarArgs nulls{Integer(2)};
    for (const Column& c : columns) {
      create += std::string(", ") + c.name + " " + c.type;
      insert += ", ?";
      values.push_back(c.value);
      nulls.push_back(Null());
    }
    Run(session.get(), {create + ")"});
    auto writer = NewCursor(session.get());
    writer->SetWantExceptions(true);
    ASSERT_TRUE(writer->Execute(Utf8ToString(insert + ")"), values));
    EXPECT_EQ(writer->RowsProcessed(), 1);
    ASSERT_TRUE(writer->Execute(Utf8ToString(insert + ")"), nulls));

    auto reader = NewCursor(session.get());
    reader->SetWantExceptions(true);
    ASSERT_TRUE(reader->OpenRead(u"select * from ty order by id", {}));
    // Starts filled and is not reset between columns, so a GetFieldText that leaves the old
    // content, or appends to it, is caught.
    String text = u"an earlier value";
    EXPECT_EQ(reader->FetchCount(), 1) << "long columns fetch one row at a time";
    // The loop must take its elements by reference: the column number is the element's distance
    // from columns.data(), plus one because id is number 0. So "d", at index 0, is column 1.
    for (const Column& c : columns) {
      SCOPED_TRACE(Utf8(library) + " " + c.name);
      const bool national = c.kind == otWideString || c.kind == otWideMemo;
      // The kind of the two national columns is checked only where the library reports version 10
      // or later. Their values are compared with either library.
      if (!national || session->LibVersion() >= 10) {
        EXPECT_EQ(reader->GetFieldType(Utf8ToString(c.name)), c.kind);
      }
      const Variant expected = VarIsEmpty(c.expected) ? c.value : c.expected;
      const Variant got = reader->GetFieldValue(Utf8ToString(c.name));
      EXPECT_TRUE(Same(got, expected)) << Utf8(VarToStr(got)).substr(0, 80);
      EXPECT_FALSE(reader->IsFieldNull(Utf8ToString(c.name)));
      // By number the value is the same, of the same type.
      const Integer number = static_cast<Integer>(&c - columns.data()) + 1;
      const Variant byNumber = reader->GetFieldValue(number);
      // Same() tolerates rounding and may accept values of differing types, so the type is
      // compared separately.
      EXPECT_TRUE(Same(byNumber, got) && VarType(byNumber) == VarType(got));
      // The text of every value that has one, into a string that held the one before.
      if (!VarIsArray(got)) {
        reader->GetFieldText(Utf8ToString(c.name), text);
        EXPECT_EQ(text, VarToStr(got));
        reader->GetFieldText(number, text);
        EXPECT_EQ(text, VarToStr(got));
      }
    }
    // The second row holds the nulls. Each column's place in the window has just held a value,
    // which must not show through now.
    ASSERT_TRUE(reader->Next());
    for (const Column& c : columns) {
      EXPECT_TRUE(reader->IsFieldNull(Utf8ToString(c.name))) << c.name;
      const Variant got = reader->GetFieldValue(Utf8ToString(c.name));
      const Variant byNumber = reader->GetFieldValue(static_cast<Integer>(&c - columns.data()) + 1);
      EXPECT_TRUE(Same(byNumber, got) && VarType(byNumber) == VarType(got)) << c.name;
      if (!VarIsArray(got)) {
        reader->GetFieldText(Utf8ToString(c.name), text);
        EXPECT_EQ(text, VarToStr(got)) << c.name;
      }
    }
    reader->Close();
    // The next library creates a table of the same name, so this one has to be gone by then.
    Run(session.get(), {"drop table ty"});
  }
}

// Row 1 stays below the blob size of 1000 with 800 characters, 300 bytes and 40 wide characters.
// Row 2 exceeds it with 40000 characters, 5000 bytes and 2000 wide characters. GetFieldValue must
// return the whole value in both cases.
TEST_F(FieldData, LongValuesComeFromTheRowWhenTheyFitAndFromTheStreamWhenCut) {
  Run({"create table lg(id int, m long varchar, b long binary, w long nvarchar)"});
  const String shortText = Repeat(u"x", 800);
  const String longText = Repeat(u"y", 40000);
  const std::string shortBytes = Pattern(300);
  const String wide = Repeat(u"日本", 20);
  auto writer = NewCursor(FSession.get());
  ASSERT_TRUE(
      writer->Execute(u"insert into lg values (1, ?, ?, ?)", {shortText, Bytes(shortBytes), wide}));
  ASSERT_TRUE(writer->Execute(u"insert into lg values (2, ?, ?, ?)",
                              {longText, Bytes(Pattern(5000)), Repeat(wide, 50)}));

  auto reader = NewCursor(FSession.get());
  reader->SetBlobSize(1000);
  ASSERT_TRUE(reader->OpenRead(u"select m, b, w from lg order by id", {}));
  // Both streams are fetched once, on the first row. The memo's is asked again after Next(), since
  // a stream belongs to its column and answers for the row the cursor stands on.
  TOrvaneBlobStream* memo = reader->BlobManager()->BlobByName(u"m");
  TOrvaneBlobStream* blob = reader->BlobManager()->BlobByName(u"b");
  EXPECT_FALSE(reader->IsBlobTruncated(memo));
  EXPECT_FALSE(reader->IsBlobTruncated(blob));
  EXPECT_EQ(reader->GetFieldValue(u"m").AsString(), shortText);
  // Read from the row, a binary value keeps its own length.
  EXPECT_EQ(BytesOf(reader->GetFieldValue(u"b")), shortBytes);
  EXPECT_EQ(reader->GetFieldValue(u"w").AsString(), wide);

  ASSERT_TRUE(reader->Next());
  EXPECT_TRUE(reader->IsBlobTruncated(memo));
  EXPECT_EQ(reader->GetFieldValue(u"m").AsString(), longText);
  EXPECT_EQ(BytesOf(reader->GetFieldValue(u"b")), Pattern(5000));
  EXPECT_EQ(reader->GetFieldValue(u"w").AsString(), Repeat(wide, 50));

  // The wide memo read in pieces gives the same text as one read of its whole size; no read
  // writes beyond the count it was given.
  TOrvaneBlobStream* stream = reader->BlobManager()->BlobByName(u"w");
  const auto size = static_cast<Integer>(stream->Size());
  // Size() counts bytes: 40 characters repeated 50 times are 2000, at two bytes each.
  EXPECT_EQ(size, 2 * 2000);
  stream->SetPosition(0);
  String pieces;
  char16_t buffer[64];
  // Read counts bytes too. 100 of them are 50 characters and fit the buffer's 128 bytes; 4000
  // bytes take at least 40 reads before one returns 0 and ends the loop. Dividing n by 2 relies on
  // a read not ending in the middle of a character.
  for (Integer n; (n = stream->Read(buffer, 100)) > 0;) {
    ASSERT_LE(n, 100);
    pieces.append(buffer, static_cast<size_t>(n / 2));
  }
  EXPECT_EQ(pieces, Repeat(wide, 50));
}

// A binary host value travels as a binary host variable while its bytes and their 16-bit
// length fit the variable, else as a long value; either way it arrives whole.
TEST_F(FieldData, BinaryHostValuesAroundTheBinaryLimitArriveWhole) {
  Run({"create table bl(id int primary key, b long binary)"});
  auto writer = NewCursor(FSession.get());
  writer->SetWantExceptions(true);
  // Steps one by one over 32767, the largest signed 16-bit number. The order must stay ascending:
  // each size is also the row's id, and the reading loop expects "order by id" to return the rows
  // in the order of this array.
  const size_t sizes[] = {32764, 32765, 32766, 32767, 32768};
  for (const size_t size : sizes) {
    ASSERT_TRUE(
        writer->Execute(u"insert into bl values (?, ?)", {Integer(size), Bytes(Pattern(size))}));
    // The host variable itself holds the value whole.
    EXPECT_TRUE(BytesOf(writer->GetOutVar(Integer(1))) == Pattern(size)) << size;
  }
  auto reader = NewCursor(FSession.get());
  reader->SetWantExceptions(true);
  ASSERT_TRUE(reader->OpenRead(u"select id, b from bl order by id", {}));
  // One stream object serves all five rows; its Size() is compared with each row's own length in
  // the loop.
  TOrvaneBlobStream* stream = reader->BlobManager()->BlobByName(u"b");
  for (const size_t size : sizes) {
    SCOPED_TRACE(size);
    ASSERT_EQ(reader->GetFieldValue(u"id").AsInteger(), static_cast<Integer>(size));
    const std::string row = BytesOf(reader->GetFieldValue(u"b"));
    EXPECT_EQ(row.size(), size);
    // Comparing inside EXPECT_TRUE keeps a failure from printing two strings of some 32 KB.
    EXPECT_TRUE(row == Pattern(size));
    ASSERT_EQ(stream->Size(), static_cast<Int64>(size));
    std::string read(size, '\0');
    // The stream was already read to its end on the row before, so the position is set explicitly
    // instead of being taken for 0.
    stream->SetPosition(0);
    EXPECT_EQ(stream->Read(read.data(), static_cast<Integer>(size)), static_cast<Integer>(size));
    EXPECT_TRUE(read == Pattern(size));
    // The result is not checked: after the last size there is no further row, and a step that went
    // wrong earlier is caught by the id at the top of the loop.
    reader->Next();
  }
}

// With a blob size of 0 even the three characters of 'abc' count as cut, so the value cannot be
// taken from the row and has to come from the stream.
TEST_F(FieldData, WithoutBlobSizeLongValuesAlwaysComeThroughTheStream) {
  Run({"create table lg(m long varchar)", "insert into lg values ('abc')"});
  auto reader = NewCursor(FSession.get());
  ASSERT_EQ(reader->BlobSize(), 0);
  ASSERT_TRUE(reader->OpenRead(u"select m from lg", {}));
  EXPECT_EQ(reader->GetFieldSize(u"m"), 4);
  EXPECT_TRUE(reader->IsBlobTruncated(reader->BlobManager()->BlobByName(u"m")));
  EXPECT_EQ(reader->GetFieldValue(u"m").AsString(), u"abc");
}

// Values by number are read through a table of the columns made when the row is laid out: it
// follows a new layout of the same cursor and any change of its descriptors.
TEST_F(FieldData, ValuesByNumberFollowTheColumnsOfTheOpenStatement) {
  auto cursor = NewCursor(FSession.get());
  cursor->SetWantExceptions(true);
  ASSERT_TRUE(cursor->OpenRead(u"select 7 as a, 'wx' as b, 2.5 as c", {}));
  EXPECT_EQ(cursor->GetFieldValue(Integer(0)).AsInteger(), 7);
  EXPECT_EQ(cursor->GetFieldValue(Integer(1)).AsString(), u"wx");
  cursor->Close();
  // The same names in swapped places: column numbers kept from the first statement would look for
  // an integer where the text now lies.
  ASSERT_TRUE(cursor->OpenRead(u"select 'yz' as b, 9 as a, 2.5 as c", {}));
  EXPECT_EQ(cursor->GetFieldValue(Integer(0)).AsString(), u"yz");
  EXPECT_EQ(cursor->GetFieldValue(Integer(1)).AsInteger(), 9);
  EXPECT_DOUBLE_EQ(cursor->GetFieldValue(Integer(2)).AsDouble(), 2.5);
  // Descriptors changed while the row stays: a column of no kind has no value, a missing one
  // is not found.
  cursor->FieldDefs()->Clear();
  EXPECT_THROW(cursor->GetFieldValue(Integer(0)), EOrvaneException);
  // The new descriptor has only a name. Number 0 is found again and yields Null and empty text
  // instead of an exception, while number 1 is still missing.
  cursor->FieldDefs()->AddFieldDef(u"b");
  EXPECT_TRUE(VarIsNull(cursor->GetFieldValue(Integer(0))));
  String text = u"before";
  cursor->GetFieldText(Integer(0), text);
  EXPECT_EQ(text, u"");
  EXPECT_THROW(cursor->GetFieldValue(Integer(1)), EOrvaneException);
}

// The edits are made in the cursor's current row and read back from there; nothing here posts them
// to the table.
TEST_F(FieldData, ValuesWrittenIntoTheCurrentRowReadBack) {
  Run({"create table w(s varchar(4), b binary(4), m long varchar, i int)",
       "insert into w values ('abcd', x'01020304', 'memo', 5)"});
  auto cursor = NewCursor(FSession.get());
  ASSERT_TRUE(cursor->OpenWrite(u"select s, b, m, i from w", {}));
  cursor->SetFieldValue(u"s", String(u"abcdefgh"));
  EXPECT_EQ(cursor->GetFieldValue(u"s").AsString(), u"abcd") << "cut to the column's size";
  cursor->SetFieldValue(u"b", Bytes("12345"));
  EXPECT_EQ(BytesOf(cursor->GetFieldValue(u"b")), "1234") << "cut to the column's size";
  // A value of the wrong kind is ignored without an exception, and the column does not become
  // dirty.
  cursor->SetFieldValue(u"m", Integer(7));
  EXPECT_FALSE(cursor->IsFieldDirty(u"m")) << "a memo takes only text";
  cursor->SetFieldValue(u"m", String());
  EXPECT_TRUE(cursor->IsFieldDirty(u"m")) << "an emptied memo counts as changed";
  EXPECT_EQ(cursor->GetFieldValue(u"m").AsString(), u"");
  cursor->SetFieldValue(u"i", Null());
  EXPECT_TRUE(cursor->IsFieldNull(u"i"));
  EXPECT_TRUE(cursor->IsFieldDirty(u"i"));
  // The old image is kept apart from the edited row, so the 5 that was fetched is still there
  // after the column was set to null.
  EXPECT_EQ(cursor->GetOldValue(u"i").AsInteger(), 5);
}

} // namespace
