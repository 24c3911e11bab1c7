// Positioned operations of the cursor: what Modify and Append send, long columns through
// connection variables of generated names, the row written back by an insert, the order of the
// usage checks, the lock, failures that raise only after the clean-up, and numeric and unsigned
// bigint columns in their stored forms.
#include "AsaCursorSupport.h"
#include "dblib/engine/Status.h"

#include <cstring>

using namespace vcl;
using namespace orv;
using namespace asatest;

namespace {

// What a positioned call received, entry by entry.
struct Entry {
  // Stays 0 in an entry the cursor did not fill, so the tests take a length above 0 as the mark of
  // a column that is really sent.
  int16_t nameLength;
  int16_t type;
  int16_t indicator; // 0 without an indicator
  // Only the address is kept. It can be compared with a place in the row buffer after the call,
  // but what it points to is not copied.
  const void* data;
  std::string variable; // the name a type-600 entry carries
};

// The count adds up over calls while the entries are replaced by each one, so after two updates
// the entries show the second.
struct Sent {
  int calls = 0;
  std::vector<Entry> entries;
  std::vector<int16_t> windowIndicators; // the window's first row when the call came
};

// The entry points are plain function pointers and carry no state of their own, so the spies find
// everything in these globals. They serve one cursor at a time: the one Writer returned last.
Sent gSent;
TAsaUpdateProc* gUpdate = nullptr;
TAsaPutIntoProc* gPutInto = nullptr;
Integer gColumns = 0;

// Copies the area before the real call runs, because the cursor may release or reuse what the
// entries point to once the call is over.
void Record(const Tsqlda* area) {
  ++gSent.calls;
  gSent.entries.clear();
  for (Integer i = 0; i < area->sqld; ++i) {
    const Tsqlvar& var = area->sqlvar[i];
    // A missing indicator and an indicator of 0 both end up as 0 here, so a test cannot tell them
    // apart.
    Entry entry{
        var.sqlname.length, var.sqltype, var.sqlind ? *var.sqlind : int16_t(0), var.sqldata, {}};
    // For type 600 the data is the zero-terminated name of a connection variable and not the
    // value. It is copied as text so that it can still be read after the call.
    if (var.sqltype == 600 && var.sqldata)
      entry.variable = static_cast<const char*>(var.sqldata);
    gSent.entries.push_back(entry);
  }
}

// Records first and then forwards the same arguments, so the row in the database changes as it
// would without the spy.
void DBLIB_STDCALL SpyUpdate(Tsqlca* ca, char* cursor, Tsqlda* area) {
  Record(area);
  gUpdate(ca, cursor, area);
}

void DBLIB_STDCALL SpyPutInto(Tsqlca* ca, char* cursor, Tsqlda* input, Tsqlda* output) {
  Record(input);
  // The indicators must be read before the forwarded call, since the insert writes the stored row
  // back into this same output area. The loop needs an indicator on each output column.
  gSent.windowIndicators.clear();
  for (Integer i = 0; i < gColumns; ++i)
    gSent.windowIndicators.push_back(*output->sqlvar[i].sqlind);
  gPutInto(ca, cursor, input, output);
}

// Each test starts with two rows in table m, and reaches the positioned calls through a cursor
// from Writer.
class Positioned : public AsaCursorTest {
protected:
  void SetUp() override {
    AsaCursorTest::SetUp();
    // The generated keys are 1 and 2, so the next appended row gets 3. One long column has a blank
    // in its name and one is named by a keyword. Both must be quoted in SQL, and both start as
    // NULL.
    Run({"create table m(k int default autoincrement primary key, s varchar(10) default 'dflt',"
         " n int not null default 0, memo long varchar, \"my memo\" long varchar,"
         " \"select\" long binary)",
         "insert into m(s, n, memo) values ('one', 1, 'memo one'), ('two', 2, 'memo two')"});
    // The record is global and outlives a test, so it is emptied here to let each test count its
    // calls from 0.
    gSent = {};
  }
  // A writable cursor on the first row whose positioned calls the spies see.
  Owned<TTestSQL> Writer(const String& sql, TAsaSession* session = nullptr) {
    auto cursor = NewCursor(session ? session : FSession.get());
    // ASSERT_TRUE would not compile here, because it returns without a value and this method
    // returns the cursor.
    EXPECT_TRUE(cursor->OpenWrite(sql, {})) << Utf8(FSession->LastError());
    // The real entry points are saved after the open, when they are bound, and before they are
    // replaced. Saving them after the replacement would make each spy call itself without end.
    gUpdate = cursor->dbpp_update;
    gPutInto = cursor->dbpp_put_into;
    cursor->dbpp_update = SpyUpdate;
    cursor->dbpp_put_into = SpyPutInto;
    gColumns = cursor->GetFieldCount();
    return cursor;
  }
  // The first column of the first row of a query, as text.
  String Value(const String& sql) {
    // Reads through a second cursor, so the row buffer of the cursor under test is not touched. A
    // failed open gives the error text in angle brackets, which makes the comparison fail with the
    // reason in view.
    auto reader = NewCursor(FSession.get());
    if (!reader->OpenRead(sql, {}))
      return u"<" + FSession->LastError() + u">";
    return reader->IsFieldNull(0) ? String(u"NULL") : VarToStr(reader->GetFieldValue(0));
  }
  // Tries to create the variable and takes a failure as proof that the name is in use. A variable
  // made by the probe is dropped at once, so that a later probe or update finds the name free.
  bool VariableExists(const std::string& name) {
    if (FSession->Exec("create variable " + name + " long binary") != 0)
      return true;
    FSession->Exec("drop variable " + name);
    return false;
  }
};

TEST_F(Positioned, ModifySendsTheChangedColumnsOnly) {
  auto cursor = Writer(u"select k, s, n, memo from m order by k");
  Integer starts = 0;
  // Counts the server calls. An unchanged row must give success with a count of 0, so Modify has
  // to compare the row before it talks to the server.
  FSession->SetOnServerStart([&](TObject*) { ++starts; });
  EXPECT_TRUE(cursor->Modify()) << "nothing changed";
  EXPECT_EQ(starts, 0) << "and nothing was sent";

  cursor->SetFieldValue(u"s", String(u"ONE"));
  ASSERT_TRUE(cursor->Modify()) << Utf8(FSession->LastError());
  // The hook refers to a local counter, so it is taken off as soon as the counted part is over.
  FSession->SetOnServerStart(nullptr);
  ASSERT_EQ(gSent.calls, 1);
  // The area has an entry for each of the four selected columns, changed or not, so an entry is
  // found by its column's position. Unchanged columns are left zeroed and the update passes over
  // them.
  ASSERT_EQ(gSent.entries.size(), 4u);
  const Entry& s = gSent.entries[1];
  EXPECT_EQ(s.nameLength, 1);
  // The mask clears the lowest bit, which marks a nullable column: 461 & 0x3FE is 460.
  EXPECT_EQ(s.type & 0x3FE, 460);
  EXPECT_EQ(s.indicator, 0);
  // A short value is sent straight from the current row buffer, at the field's offset, and not
  // from a copy.
  EXPECT_EQ(s.data, cursor->CurrBuffer() + cursor->FieldDefs()->GetItem(1)->Offset());
  for (int i : {0, 2, 3}) {
    EXPECT_EQ(gSent.entries[i].nameLength, 0) << i << " stays as allocated";
    EXPECT_EQ(gSent.entries[i].type, 0) << i;
    EXPECT_EQ(gSent.entries[i].data, nullptr) << i;
  }
  EXPECT_FALSE(cursor->IsDirty()) << "the stored row is the new reference";
  // The text joins three columns: ONE was sent, while 1 and memo one prove that the columns left
  // out kept their values.
  EXPECT_EQ(Value(u"select s || n || memo from m where k = 1"), u"ONE1memo one");

  // A NULL in a long column needs no connection variable. The indicator of -1 says it all, and the
  // name length still marks the column as sent.
  cursor->SetFieldValue(u"memo", Null());
  ASSERT_TRUE(cursor->Modify());
  EXPECT_EQ(gSent.entries[3].nameLength, 4);
  EXPECT_EQ(gSent.entries[3].indicator, -1);
  EXPECT_EQ(gSent.entries[3].data, nullptr) << "NULL carries no data";
  EXPECT_EQ(Value(u"select memo from m where k = 1"), u"NULL");
}

TEST_F(Positioned, LongColumnsTravelThroughVariablesOfGeneratedNames) {
  auto cursor = Writer(u"select k, memo, \"my memo\", \"select\" from m order by k");
  String memo;
  // 70000 characters are more than the 32767 of a memo host variable, and the cycle of 26 letters
  // makes a shifted or missing piece show up in the comparison.
  for (int i = 0; i < 70000; ++i)
    memo += static_cast<char16_t>(u'a' + i % 26);
  const TBytes blob(40000, 7);
  cursor->SetFieldValue(u"memo", memo);
  cursor->SetFieldValue(u"my memo", String(u"blank in the name"));
  cursor->SetFieldValue(u"select", Variant::FromBytes(blob));
  ASSERT_TRUE(cursor->Modify()) << Utf8(FSession->LastError());
  ASSERT_EQ(gSent.entries.size(), 4u);
  for (int i = 1; i <= 3; ++i) {
    EXPECT_EQ(gSent.entries[i].type, 600) << i;
    // The number is the column's position counted from 1, so entry 1 uses blobcolumn2. Column
    // names stay out of it, which is why a blank or a keyword in them does no harm.
    EXPECT_EQ(gSent.entries[i].variable, "blobcolumn" + std::to_string(i + 1));
    EXPECT_FALSE(VariableExists(gSent.entries[i].variable)) << "dropped after the update";
  }
  EXPECT_EQ(Value(u"select memo from m where k = 1"), memo);
  EXPECT_EQ(Value(u"select \"my memo\" from m where k = 1"), u"blank in the name");
  EXPECT_EQ(Value(u"select length(\"select\") from m where k = 1"), u"40000");
}

TEST_F(Positioned, AppendSendsEveryColumnAndTakesTheStoredRowBack) {
  // The fixture's rows took keys 1 and 2. Both passes append to the same table, so the expected
  // key goes on from 3 to 4.
  Integer key = 3;
  for (const char16_t* library : {u"dblib17.dll", u"dblib7.dll"}) {
    SCOPED_TRACE(Utf8(library));
    auto session = Connect(library);
    auto cursor = Writer(u"select k, s, n, memo from m order by k", session.get());
    // Clear leaves the whole row NULL. Only n and memo are set after it, so the key and s go out
    // as NULL and their final values must come from the table's defaults.
    cursor->Clear();
    cursor->SetFieldValue(u"n", Integer(5));
    cursor->SetFieldValue(u"memo", String(u"appended"));
    ASSERT_TRUE(cursor->Append()) << Utf8(session->LastError());
    ASSERT_EQ(gSent.entries.size(), 4u);
    for (const Entry& entry : gSent.entries)
      EXPECT_GT(entry.nameLength, 0) << "every column goes out";
    EXPECT_EQ(gSent.entries[0].data, nullptr) << "a NULL column carries no data";
    EXPECT_EQ(gSent.entries[0].type & 0x3FE, 496);
    EXPECT_EQ(gSent.entries[1].data, nullptr);
    EXPECT_NE(gSent.entries[2].data, nullptr);
    EXPECT_EQ(gSent.entries[3].variable, "blobcolumn4");
    // All four are -1, even for n and memo, which have values in the insert. The values travel in
    // the input area, and the output area is ready to take the stored row.
    EXPECT_EQ(gSent.windowIndicators, std::vector<int16_t>(4, -1))
        << "the window's first row is cleared before the insert";
    EXPECT_EQ(cursor->FetchedRows(), 1) << "the insert's count, not the drop statements'";
    EXPECT_EQ(cursor->GetFieldValue(u"k").AsInteger(), key++) << "the generated key";
    EXPECT_EQ(cursor->GetFieldValue(u"s").AsString(), u"dflt") << "the default";
    EXPECT_EQ(cursor->GetFieldValue(u"n").AsInteger(), 5);
    EXPECT_FALSE(cursor->IsDirty()) << "the row written back is current and old row";
    EXPECT_FALSE(VariableExists("blobcolumn4"));
  }
  // This query runs on the fixture's own session, so it also shows that both appends were
  // committed by their sessions.
  EXPECT_EQ(Value(u"select count(*) from m where memo = 'appended' and s = 'dflt'"), u"2");
}

TEST_F(Positioned, DecimalsAndUnsignedBigintsTakeTheirStoredForms) {
  Run({"create table v(k int default autoincrement primary key, amount numeric(12,2),"
       " big unsigned bigint)",
       "insert into v(amount, big) values(1, 1)"});
  auto cursor = Writer(u"select k, amount, big from v order by k");
  // Two decimals make a numeric column a float, and an unsigned bigint is held as its digits
  // because the upper half of its range does not fit a signed 64-bit integer.
  ASSERT_EQ(cursor->FieldDefs()->GetItem(1)->DataType(), otFloat);
  ASSERT_EQ(cursor->FieldDefs()->GetItem(2)->DataType(), otString);
  cursor->SetFieldValue(u"amount", 1.239);
  // This is 2 to the power of 64 minus 1, the largest value the column takes.
  cursor->SetFieldValue(u"big", String(u"18446744073709551615"));
  ASSERT_TRUE(cursor->Modify()) << Utf8(FSession->LastError());
  EXPECT_EQ(Value(u"select amount || ' ' || big from v where k = 1"), u"1.24 18446744073709551615");
  // The limit is 2 to the power of 63 minus 1, the largest signed value, so the row is counted
  // only if the server compares numbers.
  EXPECT_EQ(Value(u"select count(*) from v where big > 9223372036854775807"), u"1")
      << "stored as the value, not as a text";
  ASSERT_TRUE(cursor->Curr());
  EXPECT_EQ(cursor->GetFieldValue(u"amount").AsDouble(), 1.24) << "the row fetched again";
  EXPECT_EQ(cursor->GetFieldValue(u"big").AsString(), u"18446744073709551615");

  cursor->Clear();
  // A true half way case, as -0.125 is exact in binary. The expected -0.13 shows rounding away
  // from zero, where rounding to even would give -0.12.
  cursor->SetFieldValue(u"amount", -0.125);
  // One above the largest signed 64-bit value, so a conversion through a signed integer would fail
  // or turn negative.
  cursor->SetFieldValue(u"big", String(u"9223372036854775808"));
  ASSERT_TRUE(cursor->Append()) << Utf8(FSession->LastError());
  EXPECT_EQ(cursor->GetFieldValue(u"amount").AsDouble(), -0.13) << "the stored row written back";
  EXPECT_EQ(cursor->GetFieldValue(u"big").AsString(), u"9223372036854775808");
  EXPECT_EQ(Value(u"select big from v where k = 2"), u"9223372036854775808");

  // numeric(12,2) leaves ten digits before the point, up to 9999999999.99, and 1e10 needs eleven.
  // The error names the column, and neither the amount nor big of row 2 changes.
  cursor->SetFieldValue(u"amount", 1e10);
  EXPECT_FALSE(cursor->Modify());
  EXPECT_EQ(FSession->LastErrorCode(), dblib::kValueOutOfRange);
  EXPECT_NE(FSession->LastError().find(u"\"amount\""), String::npos) << Utf8(FSession->LastError());
  EXPECT_EQ(Value(u"select amount from v where k = 2"), u"-0.13");
  EXPECT_EQ(Value(u"select count(*) from v where big > 9223372036854775807"), u"2");
}

TEST_F(Positioned, UsageChecksComeInTheirOrder) {
  auto cursor = NewCursor(FSession.get());
  ASSERT_TRUE(cursor->OpenRead(u"select k from m", {}));
  // Runs one operation and returns the message it raised. Usage errors carry code 0 and are also
  // left as the session's last error. The text in angle brackets makes a missing exception fail
  // the comparison.
  auto message = [&](auto operation) {
    try {
      operation();
    } catch (const EAsaException& e) {
      EXPECT_EQ(e.ErrorCode(), 0);
      EXPECT_EQ(FSession->LastError(), e.Message());
      return e.Message();
    }
    return String(u"<no exception>");
  };
  const String readOnly = u"The cursor is read-only";
  const String closed = u"The cursor is not opened";
  // Usage errors are thrown although this test never asks for exceptions, whereas a server error
  // would then only give a false result.
  EXPECT_EQ(message([&] { cursor->Modify(); }), readOnly);
  EXPECT_EQ(message([&] { cursor->Append(); }), readOnly);
  EXPECT_EQ(message([&] { cursor->Delete(); }), readOnly);
  EXPECT_EQ(message([&] { cursor->Lock(); }), readOnly);
  cursor->Close();
  // The closed cursor is still read-only, so both checks would fail and the message tells which
  // one is asked first.
  EXPECT_EQ(message([&] { cursor->Lock(); }), readOnly) << "Lock asks read-only first";
  EXPECT_EQ(message([&] { cursor->Delete(); }), closed) << "the others ask open first";
  EXPECT_EQ(message([&] { cursor->Modify(); }), closed);
  EXPECT_EQ(message([&] { cursor->Append(); }), closed);
  // A new cursor is not read-only, so Lock gets past its first check and reports the second.
  auto fresh = NewCursor(FSession.get());
  EXPECT_EQ(message([&] { fresh->Lock(); }), closed);
}

TEST_F(Positioned, LockHoldsOtherWritersOffUntilTheStatementCommits) {
  auto cursor = Writer(u"select k, s from m order by k");
  ASSERT_TRUE(cursor->Lock()) << Utf8(FSession->LastError());
  auto other = Connect(u"dblib17.dll");
  // Without a timeout the blocked update below would wait for this same thread to release the
  // lock, and the test would hang.
  ASSERT_TRUE(other->SetOption(u"blocking_timeout", u"200"));
  // The cursor stands on row 1 and the other connection wants row 2, so the lock covers more than
  // the current row.
  EXPECT_EQ(other->Exec("update m set n = 9 where k = 2"), dblib::kLockTimeout);
  cursor->SetFieldValue(u"s", String(u"locked"));
  ASSERT_TRUE(cursor->Modify()) << Utf8(FSession->LastError());
  EXPECT_EQ(other->Exec("update m set n = 9 where k = 2"), 0) << "the auto-commit released it";
  // Exec leaves its transaction open, so the other connection has to commit before the table is
  // read again.
  other->Commit();
  EXPECT_EQ(Value(u"select s || n from m where k = 1"), u"locked1");
}

TEST_F(Positioned, DeleteRemovesTheRowAndLeavesTheBuffers) {
  auto cursor = Writer(u"select k, s from m order by k");
  ASSERT_TRUE(cursor->Delete()) << Utf8(FSession->LastError());
  EXPECT_EQ(Value(u"select count(*) from m where k = 1"), u"0");
  // Delete does not clear or move the row buffer, so the values can still be read and a second
  // Delete aims at the same row.
  EXPECT_EQ(cursor->GetFieldValue(u"s").AsString(), u"one");
  EXPECT_FALSE(cursor->Delete()) << "the row is gone";
  EXPECT_EQ(FSession->LastErrorCode(), dblib::kRowDeleted);
}

TEST_F(Positioned, AFailingUpdateRaisesOnlyAfterTheDropsAndTheAutoCommit) {
  Run({"create table log(x int)"});
  auto cursor = Writer(u"select k, n, memo from m order by k");
  cursor->SetWantExceptions(true);
  // This row stays uncommitted until something commits the session. Once another connection can
  // see it, the auto-commit of Modify must have run.
  ASSERT_EQ(FSession->Exec("insert into log values (1)"), 0);
  cursor->SetFieldValue(u"memo", String(u"new memo"));
  // The column n is declared not null, so the server refuses the update after the variable for
  // memo has been made. That gives the clean-up something to drop.
  cursor->SetFieldValue(u"n", Null());
  try {
    cursor->Modify();
    ADD_FAILURE() << "no exception";
  } catch (const EAsaException& e) {
    EXPECT_EQ(e.ErrorCode(), dblib::kNotNull);
  }
  EXPECT_FALSE(VariableExists("blobcolumn3"));
  auto other = Connect(u"dblib17.dll");
  auto reader = NewCursor(other.get());
  ASSERT_TRUE(reader->OpenRead(u"select count(*) from log", {}));
  EXPECT_EQ(reader->GetFieldValue(0).AsInteger(), 1) << "the auto-commit ran before the raise";
  EXPECT_EQ(Value(u"select memo from m where k = 1"), u"memo one");

  // A row another connection changed since its fetch is not overwritten.
  cursor->SetFieldValue(u"n", Integer(3));
  ASSERT_EQ(other->Exec("update m set memo = 'theirs' where k = 1"), 0);
  other->Commit();
  EXPECT_THROW(cursor->Modify(), EAsaException);
  EXPECT_EQ(FSession->LastErrorCode(), dblib::kRowChanged);
  EXPECT_EQ(Value(u"select memo || n from m where k = 1"), u"theirs1");
}

TEST_F(Positioned, NothingIsSentWhenAVariableCannotBeMade) {
  // Takes the name that the third column will need. The second column's variable can still be
  // made, so the cursor fails half way and has to undo its first step.
  ASSERT_EQ(FSession->Exec("create variable blobcolumn3 long binary"), 0);
  // The four passes cover both calls with and without exceptions. The call count is not reset
  // between them, so 0 must hold over all passes.
  for (const bool raise : {false, true}) {
    for (const bool append : {false, true}) {
      SCOPED_TRACE(std::string(raise ? "raise " : "") + (append ? "append" : "modify"));
      auto cursor = Writer(u"select k, memo, \"my memo\" from m order by k");
      cursor->SetWantExceptions(raise);
      cursor->SetFieldValue(u"memo", String(u"first"));
      cursor->SetFieldValue(u"my memo", String(u"second"));
      bool result = true;
      try {
        result = append ? cursor->Append() : cursor->Modify();
      } catch (const EAsaException&) {
        result = false;
        EXPECT_TRUE(raise);
      }
      EXPECT_FALSE(result);
      // Checked before VariableExists, which runs statements of its own on the session.
      EXPECT_EQ(FSession->LastErrorCode(), dblib::kItemExists);
      EXPECT_EQ(gSent.calls, 0) << "no column is sent without its value";
      EXPECT_FALSE(VariableExists("blobcolumn2")) << "the variable made before is dropped";
    }
  }
  EXPECT_EQ(Value(u"select count(*) from m where memo = 'first'"), u"0");
  FSession->Exec("drop variable blobcolumn3");
}

} // namespace
