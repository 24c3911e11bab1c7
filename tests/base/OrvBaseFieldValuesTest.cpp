/*
 * Checks how the cursor base turns Variants into host variables, and how it reads, writes, clears
 * and compares the columns of the current row. The test class gives every test a fresh session and
 * an in-memory cursor with four columns and two rows, but leaves the cursor closed. A test
 * therefore executes, describes or opens for itself, and may replace the rows before it opens.
 * Writes go to the current row buffer, which the old values and the dirty tests set against the
 * row as fetched.
 */
#include "OrvBaseFakeCursor.h"
#include "base/OrvBase.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace vcl;
using namespace orv;
using basetest::FixtureSession;
using basetest::TFakeSession;
using basetest::TFakeSQL;
using basetest::UsageErrorOf;

namespace {

const String Query = u"select * from t";

class OrvBaseFieldValues : public ::testing::Test {
protected:
  OrvBaseFieldValues() : session(FixtureSession()), sql(TFakeSQL::Create()) {
    // The order matters, since tests also address columns by number: 0 is id, 1 name, 2 notes and
    // 3 amount. A name has 9 bytes in the row, so 8 bytes of text and the terminating zero.
    sql->Columns = {{u"id", otInteger, 4, kiHiddenKeyField},
                    {u"name", otString, 9},
                    {u"notes", otMemo, 4},
                    {u"amount", otFloat, 8}};
    sql->Rows = {{1, u"one", u"first notes", 1.5}, {2, Null(), Null(), 2.5}};
    sql->SetSession(session.get());
  }

  struct TDescribed {
    TOrvaneFieldTypes Kind;
    Integer Size;
    bool operator==(const TDescribed&) const = default;
  };
  // Lets a failed comparison print a description as kind and size, such as the kind's number
  // followed by /8193.
  friend std::ostream& operator<<(std::ostream& os, const TDescribed& d) {
    return os << int(d.Kind) << "/" << d.Size;
  }

  // Checks on the way that each variable has the placeholder's name and the driver type code of
  // its own kind, so the callers compare only kinds and sizes.
  std::vector<TDescribed> VariablesOf(TOrvaneVariableDefs* list) {
    std::vector<TDescribed> result;
    for (Integer i = 0; i < list->Count(); ++i) {
      const TOrvaneFieldDef* def = list->GetItem(i);
      EXPECT_EQ(def->Name(), u"?");
      EXPECT_EQ(def->ExtDataType(), basetest::ExtTypeOf(def->DataType()));
      result.push_back({def->DataType(), def->Size()});
    }
    return result;
  }

  // Declared before the cursor, so it is destroyed after it and outlives the cursor that refers to
  // it.
  Owned<TFakeSession> session;
  Owned<TFakeSQL> sql;
};

// Short texts and bytes get a buffer of fixed size whatever their length, while long kinds report
// the length of the value itself.
TEST_F(OrvBaseFieldValues, ValuesDescribeHostVariablesByKindAndLength) {
  struct Case {
    const char* what;
    Variant value;
    TDescribed described;
  };
  // With the terminating zero, 8192 characters fill the 8193-byte buffer exactly. One more
  // character makes the value a memo, and its 8193 is then the length of the text, not the size of
  // the buffer.
  const String longAscii(8192, u'a');
  const String wide(3000, u'\u00e9');     // 6000 bytes of UTF-8: fits the 8193-byte buffer
  const String wideLong(3000, u'\u20ac'); // 9000 bytes of UTF-8: more than the buffer holds
  const Case cases[] = {
      {"Null", Null(), {otUnknown, 0}},
      {"Smallint", int16_t(1), {otInteger, 4}},
      {"Byte", uint8_t(1), {otInteger, 4}},
      {"LongWord", uint32_t(1), {otFloat, 8}},
      {"Int64", Int64(1), {otInt64, 8}},
      {"UInt64", UInt64(1), {otUnknown, 0}},
      {"Currency", Currency::FromDouble(1.5), {otCurrency, 8}},
      {"Date", Variant::FromDateTime(1.0), {otDateTime, 8}},
      {"Boolean", true, {otBoolean, 1}},
      {"ASCII text", u"abc", {otString, 8193}},
      {"8-bit text", Variant::FromAnsiString("abc"), {otString, 8193}},
      {"8192 characters", longAscii, {otString, 8193}},
      {"8193 characters", longAscii + u"a", {otMemo, 8193}},
      {"national text", u"caf\u00e9", {otWideString, 8193}},
      {"national text of 6000 bytes", wide, {otWideString, 8193}},
      {"national text of 9000 bytes", wideLong, {otWideMemo, 9000}},
      // The binary buffer holds a 16-bit length and 32765 bytes.
      {"bytes", Variant::FromBytes(TBytes(32765)), {otBinary, 32767}},
      {"bytes beyond the binary buffer", Variant::FromBytes(TBytes(32766)), {otBlob, 32766}},
      {"more bytes", Variant::FromBytes(TBytes(32768)), {otBlob, 32768}},
      {"array of Variants", VarArrayOf({1}), {otUnknown, 0}},
  };
  for (const Case& c : cases) {
    // Starts at a length that no case expects, so a call that leaves it unset fails, even for the
    // kinds described with length 0.
    Integer length = -1;
    const TOrvaneFieldTypes kind = sql->InternalGetVariableTypeAndLength(c.value, length);
    EXPECT_EQ((TDescribed{kind, length}), c.described) << c.what;
  }
}

TEST_F(OrvBaseFieldValues, SameKindsKeepTheListAndItsBinding) {
  TOrvaneVariableDefs* vars = sql->VariablesExecIn();
  ASSERT_TRUE(sql->Execute(u"call p(?, ?, ?)", {1, u"abc", 2.5}));
  EXPECT_EQ(VariablesOf(vars),
            (std::vector<TDescribed>{{otInteger, 4}, {otString, 8193}, {otFloat, 8}}));
  // The buffer holds the variables without gaps: 4 + 8193 + 8 = 8205 bytes.
  EXPECT_EQ(vars->BufSize(), 4 + 8193 + 8);
  EXPECT_TRUE(vars->IsBound());
  // The descriptor's address serves as the list's identity: the same pointer after the second
  // execution means that the list was not rebuilt.
  const TOrvaneFieldDef* first = vars->GetItem(0);
  ASSERT_TRUE(sql->Execute(u"call p(?, ?, ?)", {7, u"xyz", 0.5}));
  EXPECT_EQ(vars->GetItem(0), first);
  EXPECT_TRUE(vars->IsBound());
  // The kept list has to carry the new values, not those of the first execution.
  EXPECT_EQ(sql->GetOutVar(1), Variant(u"xyz"));

  // Another count or a long value rebuilds the list, and the driver binds again.
  for (const VarArgs& values : {VarArgs{1, u"abc"}, VarArgs{1, String(9000, u'a'), 2.5},
                                VarArgs{1, String(9000, u'a'), 2.5}}) {
    // The third set of values has the same kinds and lengths as the second, yet it must bind
    // again, because a long value rules out reuse of the list.
    ASSERT_TRUE(sql->Execute(u"call p(?, ?, ?)", values));
    EXPECT_EQ(vars->Count(), static_cast<Integer>(values.size()));
    EXPECT_EQ(sql->Calls.end()[-2], "BindExec");
  }
  // This marker as the only argument counts as no parameters at all, so the list ends up empty and
  // without a buffer.
  ASSERT_TRUE(sql->Execute(u"call p(?, ?, ?)", {OrvEmptyParam}));
  EXPECT_EQ(vars->Count(), 0);
  EXPECT_EQ(vars->Buffer(), nullptr);
}

TEST_F(OrvBaseFieldValues, ReadsTheCurrentAndTheFetchedRow) {
  ASSERT_TRUE(sql->OpenWrite(Query, {}));
  EXPECT_EQ(sql->GetFieldValue(0), Variant(1));
  // Column names are matched without regard to case.
  EXPECT_EQ(sql->GetFieldValue(u"NAME"), Variant(u"one"));
  EXPECT_EQ(sql->GetFieldValue(u"notes"), Variant(u"first notes"));
  EXPECT_EQ(UsageErrorOf([&] { sql->GetFieldValue(u"nope"); }), u"Field \"nope\" not found");
  EXPECT_EQ(session->LastError(), u"Field \"nope\" not found");
  // With four columns the last valid number is 3, and the message quotes a number just as it
  // quotes a name.
  EXPECT_EQ(UsageErrorOf([&] { sql->GetOldValue(4); }), u"Field \"4\" not found");
  for (auto read : {&TOrvaneSQL::IsFieldNull, &TOrvaneSQL::IsFieldDirty})
    EXPECT_EQ(UsageErrorOf([&] { (sql.get()->*read)(u"nope"); }), u"Field \"nope\" not found");

  // Only the current row buffer changes, so the old value still comes from the fetched row.
  sql->SetFieldValue(u"name", u"changed");
  EXPECT_EQ(sql->GetFieldValue(u"name"), Variant(u"changed"));
  EXPECT_EQ(sql->GetOldValue(u"name"), Variant(u"one"));
  // A long column reads its stream for both.
  sql->SetFieldValue(u"notes", u"new notes");
  EXPECT_EQ(sql->GetOldValue(u"notes"), Variant(u"new notes"));
}

// For an unknown column these getters answer otUnknown, 0, false or an empty name, where
// GetFieldValue raises.
TEST_F(OrvBaseFieldValues, DescriptorGettersNeverRaise) {
  // Describing the statement is enough for the descriptors; the cursor is not opened in this test.
  ASSERT_TRUE(sql->Describe(Query));
  EXPECT_EQ(sql->GetFieldType(u"amount"), otFloat);
  EXPECT_EQ(sql->GetFieldType(u"nope"), otUnknown);
  EXPECT_EQ(sql->GetFieldSize(1), 9);
  EXPECT_EQ(sql->GetFieldLength(u"name"), 9);
  EXPECT_EQ(sql->GetFieldSize(-1), 0);
  EXPECT_TRUE(sql->GetFieldNulls(u"id"));
  EXPECT_FALSE(sql->GetFieldNulls(u"nope"));
  EXPECT_EQ(sql->GetFieldPrecision(u"nope"), 0);
  EXPECT_EQ(sql->GetFieldName(3), u"amount");
  EXPECT_EQ(sql->GetFieldName(4), u"");
  EXPECT_TRUE(sql->FindField(u"AMOUNT"));
  EXPECT_FALSE(sql->FindField(u"3"));
  // A text holding digits names a column; any integer Variant is a number.
  EXPECT_EQ(sql->GetField(u"3"), nullptr);
  EXPECT_EQ(sql->GetField(Int64(3)), sql->FieldDefs()->GetItem(3));
  EXPECT_EQ(sql->GetField(uint8_t(1)), sql->FieldDefs()->GetItem(1));
}

TEST_F(OrvBaseFieldValues, WritingNullClearsTheColumnAndItsIndicator) {
  ASSERT_TRUE(sql->OpenWrite(Query, {}));
  const TOrvaneFieldDef* name = sql->FieldDefs()->FieldByName(u"name");
  // Points straight into the row image, so that the test sees the stored bytes and not just what
  // the getters report.
  Byte* bytes = sql->CurrBuffer() + name->Offset();
  sql->SetFieldValue(u"name", Null());
  // The whole width of the column is zeroed, all 9 bytes, not only the first one.
  EXPECT_TRUE(std::all_of(bytes, bytes + name->Size(), [](Byte b) { return b == 0; }));
  EXPECT_TRUE(sql->IsFieldNull(u"name"));
  // Writing a value also takes the NULL indicator off again.
  sql->SetFieldValue(u"name", u"x");
  EXPECT_FALSE(sql->IsFieldNull(u"name"));
  // Clearing an unknown column does nothing and raises nothing.
  sql->ClearField(u"nope");
  // Empties the text but leaves the column not NULL, so it holds an empty string.
  sql->ClearFieldNotNull(u"name");
  EXPECT_FALSE(sql->IsFieldNull(u"name"));
  EXPECT_EQ(bytes[0], 0);
}

TEST_F(OrvBaseFieldValues, ClearLeavesHiddenKeyColumns) {
  ASSERT_TRUE(sql->OpenWrite(Query, {}));
  // The id column is declared as a hidden key, so it keeps both its value 1 and its indicator,
  // while the regular columns become NULL.
  sql->Clear();
  EXPECT_EQ(sql->GetFieldValue(u"id"), Variant(1));
  EXPECT_FALSE(sql->IsFieldNull(u"id"));
  EXPECT_TRUE(sql->IsFieldNull(u"name"));
  EXPECT_TRUE(sql->IsFieldNull(u"amount"));
  // Works on columns that are already NULL too: amount turns from NULL into the value 0.0.
  sql->ClearNotNull();
  EXPECT_FALSE(sql->IsFieldNull(u"amount"));
  EXPECT_EQ(sql->GetFieldValue(u"amount"), Variant(0.0));
}

TEST_F(OrvBaseFieldValues, WritesNeedAnOpenWritableCursor) {
  const String readOnly = u"The cursor is read-only";
  const String notOpened = u"The cursor is not opened";
  // Nothing has been opened yet. Even IsDirty, which changes nothing, needs an open cursor.
  EXPECT_EQ(UsageErrorOf([&] { sql->Clear(); }), notOpened);
  EXPECT_EQ(UsageErrorOf([&] { sql->ClearNotNull(); }), notOpened);
  EXPECT_EQ(UsageErrorOf([&] { sql->IsDirty(); }), notOpened);
  ASSERT_TRUE(sql->OpenRead(Query, {}));
  EXPECT_FALSE(sql->CanModify());
  EXPECT_EQ(UsageErrorOf([&] { sql->Clear(); }), readOnly);
  // The read-only check comes before the column lookup.
  EXPECT_EQ(UsageErrorOf([&] { sql->SetFieldValue(u"nope", 1); }), readOnly);
  // Opens for writing straight over the read-only cursor, with no Close in between.
  ASSERT_TRUE(sql->OpenWrite(Query, {}));
  EXPECT_TRUE(sql->CanModify());
}

TEST_F(OrvBaseFieldValues, DirtyTestsCompareWithTheFetchedRow) {
  // The text "same" ends with its zero at byte 4, so byte 6, which is overwritten below, lies
  // after the terminator but inside the 9-byte column.
  sql->Rows = {{1, u"same", u"notes", 1.5}};
  ASSERT_TRUE(sql->OpenWrite(Query, {}));
  EXPECT_FALSE(sql->IsDirty());
  // Bytes after a text's terminator do not count.
  sql->CurrBuffer()[sql->FieldDefs()->GetItem(1)->Offset() + 6] = 'x';
  EXPECT_FALSE(sql->IsFieldDirty(u"name"));
  // The indicator alone makes a column dirty.
  sql->PutNullIndicator(sql->CurrNullsBuffer(), 1, true);
  EXPECT_TRUE(sql->IsFieldDirty(u"name"));
  sql->PutNullIndicator(sql->CurrNullsBuffer(), 1, false);
  // Writing the fetched value back leaves the row clean, because the test compares values and does
  // not record that a write took place.
  sql->SetFieldValue(u"amount", 1.5);
  EXPECT_FALSE(sql->IsDirty());
  sql->SetFieldValue(u"amount", 2.5);
  EXPECT_TRUE(sql->IsFieldDirty(3));
  EXPECT_TRUE(sql->IsDirty());

  // A long column is dirty when its stream was written, whatever the row bytes say.
  ASSERT_TRUE(sql->OpenWrite(Query, {}));
  // Opening again starts from a clean row, so the amount written above no longer counts.
  EXPECT_FALSE(sql->IsFieldDirty(u"notes"));
  // The same text is written back, yet the column becomes dirty, unlike amount above, whose values
  // are compared.
  sql->SetFieldValue(u"notes", u"notes");
  EXPECT_TRUE(sql->IsFieldDirty(u"notes"));
}

} // namespace
