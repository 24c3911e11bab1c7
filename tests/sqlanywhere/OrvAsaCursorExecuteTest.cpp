// Executing statements: input and output host variables, warnings, repeated executions, and
// long values through connection variables.
#include "AsaCursorSupport.h"

#include "platform/rtl/Convert.h"

using namespace vcl;
using namespace orv;
using namespace asatest;

namespace {

// Each test starts with an empty table e. Only the key is mandatory, so the tests can insert rows
// that fill just the columns they need.
class Executing : public AsaCursorTest {
protected:
  void SetUp() override {
    AsaCursorTest::SetUp();
    Run({"create table e(id int primary key, s varchar(10), m long varchar, b long binary)"});
  }
  // Whether a connection variable of that name exists on the session's connection.
  bool VariableExists(const std::string& name) {
    // Creating the variable is the probe: it fails when the name is taken. Any other nonzero
    // result also counts as "exists", so a broken connection makes the tests fail rather than
    // pass.
    if (FSession->Exec("create variable " + name + " long binary") != 0)
      return true;
    // Removes what the probe itself created; otherwise a second question about the same name would
    // find it.
    FSession->Exec("drop variable " + name);
    return false;
  }
};

TEST_F(Executing, CountsRowsAndReturnsOutputs) {
  auto cursor = NewCursor(FSession.get());
  cursor->SetWantExceptions(true);
  for (int id = 1; id <= 3; ++id)
    ASSERT_TRUE(
        cursor->Execute(u"insert into e(id, s) values (?, ?)", {Integer(id), String(u"v")}));
  ASSERT_TRUE(cursor->Execute(u"update e set s = 'w'", {}));
  EXPECT_EQ(cursor->RowsProcessed(), 3);

  // Execute also runs a query that yields one row. Its columns become output variables, found by
  // name or by a number counted from 0, so id is number 1.
  ASSERT_TRUE(cursor->Execute(u"select s, id, b from e where id = :id", {Integer(2)}));
  EXPECT_EQ(cursor->GetOutVar(u"s").AsString(), u"w");
  EXPECT_EQ(cursor->GetOutVar(Integer(1)).AsInteger(), 2);
  ASSERT_TRUE(cursor->Execute(u"update e set b = x'0102' where id = 2", {}));
  ASSERT_TRUE(cursor->Execute(u"select b from e where id = ?", {Integer(2)}));
  EXPECT_EQ(cursor->GetOutVar(u"b").AsBytes(), TBytes({1, 2})) << "a long output keeps its length";
}

// A select without a row gives code 100. A positive code is a warning: Execute returns false but
// does not throw, even though exceptions are wanted.
TEST_F(Executing, AWarningReturnsFalseWithoutRaising) {
  auto cursor = NewCursor(FSession.get());
  cursor->SetWantExceptions(true);
  EXPECT_FALSE(cursor->Execute(u"select s from e where id = ?", {Integer(99)}));
  EXPECT_EQ(FSession->LastErrorCode(), 100);
  // rfind with position 0 looks only at the start of the text, which makes this a test for the
  // prefix.
  EXPECT_EQ(FSession->LastError().rfind(u"Warning: ", 0), 0u);
}

TEST_F(Executing, AnErrorRaisesOnlyWhenAsked) {
  auto cursor = NewCursor(FSession.get());
  ASSERT_TRUE(cursor->Execute(u"insert into e(id) values (?)", {Integer(1)}));
  // The repeated key breaks the primary key. The code is negative, unlike the 100 of a warning,
  // and whether it is also thrown depends on SetWantExceptions.
  EXPECT_FALSE(cursor->Execute(u"insert into e(id) values (?)", {Integer(1)}));
  EXPECT_LT(FSession->LastErrorCode(), 0);
  cursor->SetWantExceptions(true);
  EXPECT_THROW(cursor->Execute(u"insert into e(id) values (?)", {Integer(1)}), EAsaException);
}

TEST_F(Executing, SurplusHostVariablesAreNullAndRepeatedExecutionsReuseTheBinding) {
  auto cursor = NewCursor(FSession.get());
  cursor->SetWantExceptions(true);
  // Two placeholders but one value: the second host variable is sent as null, which the reader
  // confirms on the first row below.
  ASSERT_TRUE(cursor->Execute(u"insert into e(id, s) values (?, ?)", {Integer(1)}));
  ASSERT_TRUE(cursor->PrepareExecute(u"insert into e(id, s) values (?, ?)"));
  for (int id = 2; id <= 4; ++id)
    ASSERT_TRUE(cursor->ExecutePrepared({Integer(id), String(u"n") + IntToStr(id)}));
  EXPECT_TRUE(cursor->VariablesExecIn()->IsBound());

  auto reader = NewCursor(FSession.get());
  ASSERT_TRUE(reader->OpenRead(u"select id, s from e order by id", {}));
  EXPECT_TRUE(reader->IsFieldNull(u"s"));
  for (int id = 2; id <= 4; ++id) {
    ASSERT_TRUE(reader->Next());
    EXPECT_EQ(reader->GetFieldValue(u"s").AsString(), u"n" + IntToStr(id));
  }
}

// Each row is written by one prepared statement whose values change kind from row to row: the
// host variables must be described again whenever a value no longer fits its description.
TEST_F(Executing, APreparedStatementDescribesItsValuesAgainWhenTheyChangeKind) {
  Run({"create table h(id int primary key, s varchar(20), a double)"});
  auto cursor = NewCursor(FSession.get());
  cursor->SetWantExceptions(true);
  ASSERT_TRUE(cursor->PrepareExecute(u"insert into h values (?, ?, ?)"));
  struct TRow {
    Variant Id, Text, Amount;
    TOrvaneFieldTypes IdKind, TextKind, AmountKind;
  };
  // The order of the rows matters. Rows 2 and 4 repeat the kinds of the row before, so a
  // description may stay; rows 3, 5, 6 and 7 change at least one. Row 5 turns text back from wide
  // to plain and the amount to an integer, and row 6 has a null, whose kind is otUnknown.
  const std::vector<TRow> rows = {
      {Integer(1), String(u"plain"), 1.5, otInteger, otString, otFloat},
      {Integer(2), String(u"text"), 2.5, otInteger, otString, otFloat},
      {Integer(3), String(u"\u00e4\u00f6 wide"), 3.5, otInteger, otWideString, otFloat},
      {Integer(4), String(u"\u20ac"), 4.5, otInteger, otWideString, otFloat},
      {Integer(5), String(u"plain again"), Integer(7), otInteger, otString, otInteger},
      {6.0, Null(), 8.25, otFloat, otUnknown, otFloat},
      {Integer(7), String(u"after null"), 9.0, otInteger, otString, otFloat},
      {Integer(8), String(u""), -1.0, otInteger, otString, otFloat},
  };
  // The kinds are read after each execution, because the next one may describe the same three
  // variables anew.
  for (const TRow& row : rows) {
    ASSERT_TRUE(cursor->ExecutePrepared({row.Id, row.Text, row.Amount}));
    const TOrvaneVariableDefs* defs = cursor->VariablesExecIn();
    ASSERT_EQ(defs->Count(), 3);
    EXPECT_EQ(defs->GetItem(0)->DataType(), row.IdKind) << "row " << row.Id.AsInteger();
    EXPECT_EQ(defs->GetItem(1)->DataType(), row.TextKind) << "row " << row.Id.AsInteger();
    EXPECT_EQ(defs->GetItem(2)->DataType(), row.AmountKind) << "row " << row.Id.AsInteger();
  }

  auto reader = NewCursor(FSession.get());
  ASSERT_TRUE(reader->OpenRead(u"select id, s, a from h order by id", {}));
  // Walks the result beside the list, which works because the ids in the list ascend.
  for (const TRow& row : rows) {
    EXPECT_EQ(reader->GetFieldValue(u"id").AsInteger(), row.Id.AsInteger());
    if (VarIsNull(row.Text))
      EXPECT_TRUE(reader->IsFieldNull(u"s"));
    else
      EXPECT_EQ(reader->GetFieldValue(u"s").AsString(), row.Text.AsString());
    // Compared as doubles, since row 5 was sent as the integer 7. Exact equality holds because
    // numbers such as 1.5 and 8.25 have an exact binary form.
    EXPECT_EQ(reader->GetFieldValue(u"a").AsDouble(), row.Amount.AsDouble());
    reader->Next();
  }
}

TEST_F(Executing, LongValuesTravelThroughConnectionVariablesThatAreDroppedAfterwards) {
  auto cursor = NewCursor(FSession.get());
  cursor->SetWantExceptions(true);
  String memo;
  for (int i = 0; i < 70000; ++i)
    memo += static_cast<char16_t>(u'a' + i % 26);
  TBytes blob(100000);
  for (size_t i = 0; i < blob.size(); ++i)
    blob[i] = static_cast<Byte>(i * 13);
  ASSERT_TRUE(cursor->Execute(u"insert into e(id, m, b) values (?, ?, ?)",
                              {Integer(1), memo, Variant::FromBytes(blob)}));
  // The number in the name is the position of the placeholder, counted from 1: id is the first, so
  // the memo uses blobparam2 and the bytes blobparam3. The query further down has a single
  // placeholder and therefore uses blobparam1.
  EXPECT_FALSE(VariableExists("blobparam2"));
  EXPECT_FALSE(VariableExists("blobparam3"));

  auto reader = NewCursor(FSession.get());
  ASSERT_TRUE(reader->OpenRead(u"select m, b from e", {}));
  EXPECT_EQ(reader->GetFieldValue(u"m").AsString(), memo);
  EXPECT_EQ(reader->GetFieldValue(u"b").AsBytes(), blob);

  // The same value through a query's host variable.
  reader->Close();
  ASSERT_TRUE(reader->OpenRead(u"select id from e where m = ?", {memo}));
  EXPECT_EQ(reader->GetFieldValue(u"id").AsInteger(), 1);
  EXPECT_FALSE(VariableExists("blobparam1"));
}

// The bytes of a binary value; an empty one comes back as Null.
TBytes BytesOf(const Variant& value) {
  return VarIsNull(value) ? TBytes() : value.AsBytes();
}

// Texts and bytes of every length come back whole from out parameters and a query's row;
// the connection variables that carried them are gone afterwards.
TEST_F(Executing, LongOutputsOfEveryLengthArriveWhole) {
  // The procedure hands its inputs straight back and returns the text a second time as long
  // nvarchar, so one call covers input and output of the three long types.
  Run({"create procedure echo(in ti long varchar, in bi long binary, out t long varchar, "
       "out b long binary, out w long nvarchar) begin set t = ti; set b = bi; set w = ti; end"});
  auto cursor = NewCursor(FSession.get());
  cursor->SetWantExceptions(true);
  // The lengths cover the empty value, the four around 32767 and one of 1048576.
  for (const size_t size :
       {size_t(0), size_t(32765), size_t(32766), size_t(32767), size_t(32768), size_t(1) << 20}) {
    SCOPED_TRACE(size);
    String text(size, u'\0');
    // Runs through a to z and then A to Z: index 0 gives 'a', index 26 gives 'A', index 52 is 'a'
    // again. A piece shifted by 26 characters therefore still shows.
    for (size_t i = 0; i < size; ++i)
      text[i] = static_cast<char16_t>(u'a' + i % 26 + (i / 26) % 2 * (u'A' - u'a'));
    TBytes bytes(size);
    for (size_t i = 0; i < size; ++i)
      bytes[i] = static_cast<Byte>(i * 7 + i / 256);
    // Five names but two values: t, b and w are pure outputs and need no value on the way in.
    ASSERT_TRUE(
        cursor->Execute(u"call echo(:ti, :bi, :t, :b, :w)", {text, Variant::FromBytes(bytes)}));
    EXPECT_TRUE(cursor->GetOutVar(u"t").AsString() == text);
    EXPECT_TRUE(BytesOf(cursor->GetOutVar(u"b")) == bytes);
    EXPECT_TRUE(cursor->GetOutVar(u"w").AsString() == text);

    // The row is inserted with id 1 on each pass, so the one from the pass before must be gone or
    // the key would collide.
    ASSERT_TRUE(cursor->Execute(u"delete from e", {}));
    ASSERT_TRUE(cursor->Execute(u"insert into e(id, m, b) values (1, ?, ?)",
                                {text, Variant::FromBytes(bytes)}));
    // The short id comes after the two long columns, which shows that outputs behind long ones are
    // still matched to their own columns.
    ASSERT_TRUE(cursor->Execute(u"select m, b, id from e where id = ?", {Integer(1)}));
    EXPECT_TRUE(cursor->GetOutVar(u"m").AsString() == text);
    EXPECT_TRUE(BytesOf(cursor->GetOutVar(u"b")) == bytes);
    EXPECT_EQ(cursor->GetOutVar(u"id").AsInteger(), 1);
  }
  for (const char* name : {"blobout1", "blobout2", "blobout3"})
    EXPECT_FALSE(VariableExists(name)) << name;
}

TEST_F(Executing, ALongOutputThatCannotBeCarriedFailsTheExecution) {
  // Takes the name the cursor needs for its first long output, so creating that variable must
  // fail.
  ASSERT_EQ(FSession->Exec("create variable blobout1 long binary"), 0);
  auto cursor = NewCursor(FSession.get());
  const String memo(40000, u'm');
  for (const bool raise : {false, true}) {
    cursor->SetWantExceptions(raise);
    // Starts as true, so only a returned false or a caught exception can satisfy the check below.
    // An exception is accepted only in the pass that asked for it.
    bool result = true;
    try {
      result = cursor->Execute(u"select m from e where m = ?", {memo});
    } catch (const EAsaException&) {
      result = false;
      EXPECT_TRUE(raise);
    }
    EXPECT_FALSE(result);
    // Table e is empty here, and a query that merely found nothing would report 100. The negative
    // code shows that the failure itself was reported.
    EXPECT_LT(FSession->LastErrorCode(), 0);
    // The variable for the input memo must not outlive the failed execution, whether it ended by
    // return or by exception.
    EXPECT_FALSE(VariableExists("blobparam1")) << "raise " << raise;
  }
  // With the name free again, the same cursor must be able to fetch a long output.
  FSession->Exec("drop variable blobout1");
  Run({"insert into e(id, m) values (1, 'whole')"});
  ASSERT_TRUE(cursor->Execute(u"select m from e", {}));
  EXPECT_EQ(cursor->GetOutVar(u"m").AsString(), u"whole");
}

TEST_F(Executing, ConnectionVariablesAreDroppedWhenTheBindingFails) {
  // Blocks the variable of the third placeholder. The second gets its variable first, so the
  // failure comes when there is already something to clean up.
  ASSERT_EQ(FSession->Exec("create variable blobparam3 long binary"), 0);
  auto cursor = NewCursor(FSession.get());
  const String memo(40000, u'm');
  for (const bool raise : {false, true}) {
    cursor->SetWantExceptions(raise);
    bool result = true;
    try {
      result =
          cursor->Execute(u"insert into e(id, m, b) values (?, ?, ?)", {Integer(1), memo, memo});
    } catch (const EAsaException&) {
      result = false;
      EXPECT_TRUE(raise);
    }
    EXPECT_FALSE(result);
    EXPECT_FALSE(VariableExists("blobparam2")) << "raise " << raise;
  }
  FSession->Exec("drop variable blobparam3");
}

TEST_F(Executing, AnEmptyLongValueIsStoredEmptyNotNull) {
  auto cursor = NewCursor(FSession.get());
  Owned<TStringList> list(TStringList::Create());
  // The internal method is called directly with length 0. It enters the variable it made in the
  // list, but dropping it is then up to the caller, as done below once the row is stored.
  ASSERT_TRUE(cursor->InternalCreateBlobVariable(u"emptyvar", "", 0, list.get()));
  EXPECT_EQ(list->Count(), 1);
  ASSERT_TRUE(cursor->Execute(u"insert into e(id, m) values (1, emptyvar)", {}));
  FSession->Exec("drop variable emptyvar");
  auto reader = NewCursor(FSession.get());
  ASSERT_TRUE(reader->OpenRead(u"select m from e", {}));
  EXPECT_FALSE(reader->IsFieldNull(u"m"));
  EXPECT_EQ(reader->GetFieldValue(u"m").AsString(), u"");
}

TEST_F(Executing, LocalStatementsRunBesideTheCursorsOwn) {
  auto cursor = NewCursor(FSession.get());
  // Prepares the cursor's own statement and leaves it waiting while two local ones run. The later
  // open counts 2 rows, so the prepared statement survived them and was evaluated only then.
  ASSERT_TRUE(cursor->PrepareOpen(u"select count(*) from e"));
  ASSERT_TRUE(
      cursor->InternalLocalExecute(u"insert into e(id) values (?)", VarArrayOf({Integer(5)})));
  // Null in place of a value array stands for a statement without host variables.
  ASSERT_TRUE(cursor->InternalLocalExecute(u"insert into e(id) values (6)", Null()));
  ASSERT_TRUE(cursor->OpenReadPrepared({}));
  EXPECT_EQ(cursor->GetFieldValue(0).AsInteger(), 2);
}

TEST_F(Executing, VersionSixPassesTheModuleRecord) {
  auto session = Connect(u"dblib6.dll");
  auto cursor = NewCursor(session.get());
  cursor->SetWantExceptions(true);
  ASSERT_TRUE(cursor->Execute(u"insert into e(id, s, m) values (?, ?, ?)",
                              {Integer(1), String(u"six"), String(9000, u'z')}));
  ASSERT_TRUE(cursor->Execute(u"select s from e where id = ?", {Integer(1)}));
  EXPECT_EQ(cursor->GetOutVar(u"s").AsString(), u"six");
  // Compares addresses: the cursor uses the session's own module record and not a copy of it.
  EXPECT_EQ(cursor->ModuleRecord(), &session->ModuleRecord());
}

} // namespace
