// Editing through the dataset over the engine: every field type edited and posted, inserts and
// appends found again by their generated keys, deletes, cancel and refresh, the refusal of rows
// another connection changed or deleted, long values written through the blob stream, and a
// re-opening that fails.
#include "AsaDatasetSupport.h"

#include "tests/base/OrvBasDSTestTools.h"

#include "platform/db/DB.h"
#include "platform/rtl/Convert.h"
#include "platform/rtl/DateTime.h"

using namespace vcl;
using namespace orv;
using namespace asatest;

namespace {

using basetest::DatabaseErrorOf;
using basetest::DatasetErrorCodeOf;

class DatasetEditing : public AsaCursorTest {
protected:
  void SetUp() override {
    AsaCursorTest::SetUp();
    Run({"create table t(n int primary key, name varchar(20), note long varchar)",
         "insert into t values (1, 'row 1', 'note 1'), (2, 'row 2', 'note 2'), "
         "(3, 'row 3', 'note 3'), (4, 'row 4', 'note 4'), (5, 'row 5', 'note 5')"});
  }
  void TearDown() override {
    ds.reset();
    AsaCursorTest::TearDown();
  }

  // A modifiable dataset over the statement, open.
  void OpenWritable(const std::string& sql) {
    ds.reset(TTestDataset::Create());
    ds->SetSession(FSession.get());
    ds->SetReadOnly(false);
    ds->SetSQL(sql);
    ds->Open();
  }

  // The values of a column of a query, read through a cursor of their own.
  std::vector<String> Column(const std::string& sql) {
    auto cursor = NewCursor(FSession.get());
    std::vector<String> values;
    for (bool row = cursor->OpenRead(Utf8ToString(sql), {}); row; row = cursor->Next())
      values.push_back(cursor->IsFieldNull(0) ? String(u"NULL")
                                              : VarToStr(cursor->GetFieldValue(0)));
    return values;
  }

  TField* F(const char16_t* name) { return ds->FieldByName(name); }

  Owned<TTestDataset> ds;
};

TEST_F(DatasetEditing, EveryFieldTypeIsPostedAndReadBack) {
  Run({"create table every(k int primary key, i int, b bigint, f double, c numeric(19,4), "
       "s varchar(20), w nvarchar(10), d date, tm time, ts timestamp, bo bit, bin binary(4), "
       "memo long varchar, wmemo long nvarchar, bl long binary)",
       "insert into every(k, i, s) values (1, 1, 'one'), (2, 2, 'two')"});
  OpenWritable("select k, i, b, f, c, s, w, d, tm, ts, bo, bin, memo, wmemo, bl from every "
               "order by k");
  EXPECT_EQ(F(u"c")->DataType(), ftCurrency);
  EXPECT_EQ(F(u"w")->DataType(), ftWideString);
  EXPECT_EQ(F(u"wmemo")->DataType(), ftWideMemo);
  String memo;
  while (memo.size() < 40000)
    memo += u"A long text goes to the server through a connection variable. ";
  const String wide = u"Grüße, \u4e16\u754c \U0001F600";
  TBytes blob(70000);
  for (size_t i = 0; i < blob.size(); ++i)
    blob[i] = static_cast<Byte>(i * 7);
  const TDateTime stamp = EncodeDate(2024, 2, 29) + EncodeTime(23, 59, 58, 0);

  ds->Edit();
  F(u"i")->SetAsInteger(-7);
  F(u"b")->SetAsLargeInt(9007199254740993);
  F(u"f")->SetAsFloat(2.25);
  F(u"c")->SetAsFloat(1234.5678);
  F(u"s")->SetAsString(u"edited");
  F(u"w")->SetAsString(u"Grüße");
  F(u"d")->SetAsDateTime(EncodeDate(2023, 2, 28));
  F(u"tm")->SetAsDateTime(EncodeTime(13, 14, 15, 0));
  F(u"ts")->SetAsDateTime(stamp);
  F(u"bo")->SetAsBoolean(true);
  F(u"bin")->SetAsBytes({0xCA, 0xFE, 0x00, 0x01});
  F(u"memo")->SetAsString(memo);
  F(u"wmemo")->SetAsString(wide);
  F(u"bl")->SetAsBytes(blob);
  ds->Post();

  // What the re-executed statement shows, and what a dataset opened anew reads.
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass == 0 ? "after the post" : "opened anew");
    EXPECT_EQ(ds->RecNo(), 1);
    EXPECT_EQ(F(u"i")->AsInteger(), -7);
    EXPECT_EQ(F(u"b")->AsLargeInt(), 9007199254740993);
    EXPECT_EQ(F(u"f")->AsFloat(), 2.25);
    EXPECT_EQ(F(u"c")->AsFloat(), 1234.5678);
    EXPECT_EQ(F(u"s")->AsString(), u"edited");
    EXPECT_EQ(F(u"w")->AsString(), u"Grüße");
    EXPECT_EQ(F(u"d")->AsDateTime(), EncodeDate(2023, 2, 28));
    EXPECT_EQ(F(u"tm")->AsDateTime(), EncodeTime(13, 14, 15, 0));
    EXPECT_NEAR(F(u"ts")->AsDateTime(), stamp, 1e-9);
    EXPECT_TRUE(F(u"bo")->AsBoolean());
    EXPECT_EQ(F(u"bin")->AsBytes(), (TBytes{0xCA, 0xFE, 0x00, 0x01}));
    // Long values are compared whole, without printing them.
    EXPECT_TRUE(F(u"memo")->AsString() == memo);
    EXPECT_EQ(F(u"wmemo")->AsString(), wide);
    EXPECT_TRUE(F(u"bl")->AsBytes() == blob);
    EXPECT_EQ(F(u"s")->OldValue().AsString(), u"edited");
    ds->Close();
    ds->Open();
  }

  // Every field of the second row made NULL, the long ones through an empty value.
  ds->Next();
  ds->Edit();
  for (Integer i = 1; i < ds->FieldCount(); ++i)
    ds->Fields()->Fields(i)->Clear();
  ds->Post();
  EXPECT_EQ(Column("select coalesce(i, b, f, c, s, w, d, tm, ts, bo, bin, memo, wmemo, bl) "
                   "from every where k = 2"),
            (std::vector<String>{u"NULL"}));
  EXPECT_EQ(ds->RecNo(), 2);
  EXPECT_TRUE(F(u"memo")->IsNull());
}

TEST_F(DatasetEditing, InsertedRowsAreFoundAgainByTheirGeneratedKeys) {
  Run({"create table g(k int default autoincrement primary key, name varchar(20))",
       "insert into g(name) values ('b'), ('d'), ('f')"});
  const auto open = [&](bool sync) {
    ds.reset(TTestDataset::Create());
    ds->SetSession(FSession.get());
    ds->SetReadOnly(false);
    ds->SetSyncInserts(sync);
    ds->SetSQL("select k, name from g order by name");
    ds->Open();
  };
  // Without SyncInserts an append shows the last row, an insert the first.
  open(false);
  EXPECT_EQ(ds->KeyFieldNames(), u"");
  ds->Append();
  F(u"name")->SetAsString(u"cc");
  ds->Post();
  EXPECT_EQ(F(u"name")->AsString(), u"f");
  ds->First();
  ds->Next();
  ds->Insert();
  F(u"name")->SetAsString(u"ee");
  ds->Post();
  EXPECT_EQ(F(u"name")->AsString(), u"b");
  EXPECT_EQ(ds->RecNo(), 1);
  ds->AppendRecord({Variant(), u"aa"});
  EXPECT_EQ(F(u"name")->AsString(), u"f");

  // With it, the row is found again by the key the server gave it.
  open(true);
  EXPECT_EQ(ds->KeyFieldNames(), u"k");
  ds->Append();
  F(u"name")->SetAsString(u"c");
  ds->Post();
  EXPECT_EQ(F(u"name")->AsString(), u"c");
  EXPECT_EQ(F(u"k")->AsInteger(), 7);
  EXPECT_EQ(ds->RecNo(), 3);
  ds->Insert();
  F(u"name")->SetAsString(u"e");
  ds->Post();
  EXPECT_EQ(F(u"name")->AsString(), u"e");
  EXPECT_EQ(ds->RecNo(), 6);
  ds->InsertRecord({Variant(), u"a"});
  EXPECT_EQ(F(u"name")->AsString(), u"a");
  EXPECT_EQ(ds->RecNo(), 1);
  EXPECT_EQ(ds->RecordCount(), 9);

  // A table without a primary key is matched on all fields.
  Run({"create table nokey(a int, b varchar(5))", "insert into nokey values (1, 'x'), (2, 'y')"});
  ds->Close();
  ds->SetSQL("select a, b from nokey order by a");
  ds->Open();
  EXPECT_EQ(ds->KeyFieldNames(), u"a;b");
  ds->InsertRecord({1, u"w"});
  EXPECT_EQ(F(u"b")->AsString(), u"w");
  EXPECT_EQ(ds->RecNo(), 2);
}

TEST_F(DatasetEditing, DeletingShowsTheNextRowOrTheNewLast) {
  OpenWritable("select n, name from t order by n");
  ds->Delete();
  EXPECT_EQ(F(u"n")->AsInteger(), 2);
  ds->Next();
  ds->Delete();
  EXPECT_EQ(F(u"n")->AsInteger(), 4);
  EXPECT_EQ(ds->RecNo(), 2);
  ds->Last();
  ds->Delete();
  EXPECT_EQ(F(u"n")->AsInteger(), 4);
  EXPECT_EQ(ds->RecordCount(), 2);
  EXPECT_EQ(Column("select n from t order by n"), (std::vector<String>{u"2", u"4"}));
}

TEST_F(DatasetEditing, CancelDropsTheEditAndRefreshShowsOtherConnectionsChanges) {
  OpenWritable("select n, name, note from t order by n");
  ds->MoveBy(2);
  ds->Edit();
  F(u"name")->SetAsString(u"dropped");
  F(u"note")->SetAsString(u"dropped note");
  ds->Cancel();
  EXPECT_EQ(F(u"name")->AsString(), u"row 3");
  EXPECT_EQ(F(u"note")->AsString(), u"note 3");
  // The memo written before the cancel is not sent with the next post.
  ds->Edit();
  F(u"name")->SetAsString(u"kept");
  ds->Post();
  EXPECT_EQ(Column("select name || '/' || note from t where n = 3"),
            (std::vector<String>{u"kept/note 3"}));

  auto other = Connect(u"dblib17.dll");
  Run(other.get(), {"update t set name = 'theirs' where n = 3", "delete from t where n = 1"});
  ds->Refresh();
  EXPECT_EQ(ds->RecNo(), 3);
  EXPECT_EQ(F(u"n")->AsInteger(), 4);
  ds->Prior();
  EXPECT_EQ(F(u"name")->AsString(), u"theirs");
  EXPECT_EQ(ds->RecordCount(), 4);
}

TEST_F(DatasetEditing, AnEditOfARowAnotherConnectionChangedIsRefused) {
  Run({"update t set name = 'a much longer name' where n in (1, 3)"});
  OpenWritable("select n, name from t order by n");
  // A short text fetched after longer ones leaves no bytes behind in the window that the check
  // would take for a change.
  ds->Last();
  ds->First();
  ds->Next();
  ds->Edit();
  ds->Cancel();

  auto other = Connect(u"dblib17.dll");
  Run(other.get(), {"update t set name = 'theirs' where n = 2"});
  EXPECT_EQ(DatabaseErrorOf([&] { ds->Edit(); }),
            u"Couldn't perform the edit because another user changed the record");
  EXPECT_EQ(ds->State(), dsBrowse);
  EXPECT_EQ(F(u"name")->AsString(), u"row 2");

  // A retry from the edit-error handler edits the values the dataset holds.
  Integer errors = 0;
  ds->SetOnEditError([&](TDataSet*, EDatabaseError&, TDataAction& action) {
    ++errors;
    action = daRetry;
  });
  ds->Edit();
  EXPECT_EQ(errors, 1);
  EXPECT_EQ(ds->State(), dsEdit);
  EXPECT_EQ(F(u"name")->AsString(), u"row 2");
  ds->Cancel();
  ds->SetOnEditError(nullptr);

  // A row another connection deleted is refused too.
  ds->Next();
  Run(other.get(), {"delete from t where n = 3"});
  EXPECT_NE(DatabaseErrorOf([&] { ds->Edit(); }), u"no EDatabaseError");
  EXPECT_EQ(ds->State(), dsBrowse);
}

TEST_F(DatasetEditing, APostOfARowChangedSinceTheEditFailsAndLosesNothing) {
  OpenWritable("select n, name, note from t order by n");
  auto other = Connect(u"dblib17.dll");
  ds->Next();
  ds->Edit();
  F(u"name")->SetAsString(u"mine");
  F(u"note")->SetAsString(u"my note");
  Run(other.get(), {"update t set name = 'theirs' where n = 2"});
  EXPECT_EQ(DatasetErrorCodeOf([&] { ds->Post(); }), -1092);
  EXPECT_EQ(ds->State(), dsEdit);
  EXPECT_EQ(F(u"name")->AsString(), u"mine");
  EXPECT_EQ(F(u"note")->AsString(), u"my note");
  EXPECT_EQ(Column("select name || '/' || note from t where n = 2"),
            (std::vector<String>{u"theirs/note 2"}));
  // A second try sends nothing: the row at the record's place may be another one by now.
  EXPECT_EQ(DatabaseErrorOf([&] { ds->Post(); }),
            u"Couldn't perform the edit because another user changed the record");
  ds->Cancel();
  EXPECT_EQ(F(u"n")->AsInteger(), 2);
  EXPECT_EQ(F(u"name")->AsString(), u"theirs");

  // Deleted meanwhile: the post fails and the row stays deleted.
  ds->Next();
  ds->Edit();
  F(u"name")->SetAsString(u"mine");
  Run(other.get(), {"delete from t where n = 3"});
  EXPECT_EQ(DatasetErrorCodeOf([&] { ds->Post(); }), -1093);
  EXPECT_EQ(DatabaseErrorOf([&] { ds->Post(); }),
            u"Couldn't perform the edit because another user changed the record");
  ds->Cancel();
  EXPECT_EQ(F(u"n")->AsInteger(), 4);
  EXPECT_EQ(Column("select n from t order by n"), (std::vector<String>{u"1", u"2", u"4", u"5"}));
}

TEST_F(DatasetEditing, LongColumnsWithAwkwardNamesTravelThroughTheBlobStream) {
  Run({"create table odd(k int primary key, \"my memo\" long varchar, \"select\" long binary, "
       "\"wide one\" long nvarchar)",
       "insert into odd values (1, 'old', null, 'alt')"});
  OpenWritable("select k, \"my memo\", \"select\", \"wide one\" from odd");
  String text;
  while (text.size() < 100000)
    text += u"0123456789";
  ds->Edit();
  {
    Owned<TStream> stream(ds->CreateBlobStream(F(u"my memo"), bmWrite));
    const std::string bytes = StringToUtf8(text);
    // Written in pieces, as a control would.
    for (size_t at = 0; at < bytes.size(); at += 30000)
      stream->WriteBuffer(bytes.data() + at, Integer(std::min<size_t>(30000, bytes.size() - at)));
  }
  EXPECT_TRUE(static_cast<TBlobField*>(F(u"my memo"))->Modified());
  F(u"select")->SetAsBytes({0, 1, 2, 0});
  F(u"wide one")->SetAsString(u"\u00e9t\u00e9");
  ds->Post();
  EXPECT_TRUE(F(u"my memo")->AsString() == text);
  EXPECT_EQ(F(u"select")->AsBytes(), (TBytes{0, 1, 2, 0}));
  EXPECT_EQ(F(u"wide one")->AsString(), u"\u00e9t\u00e9");
  EXPECT_EQ(Column("select length(\"my memo\") from odd"), (std::vector<String>{u"100000"}));
}

TEST_F(DatasetEditing, ARefreshThatCannotOpenAgainClosesTheDataset) {
  OpenWritable("select n, name from t order by n");
  auto other = Connect(u"dblib17.dll");
  Run(other.get(), {"drop table t"});
  EXPECT_LT(DatasetErrorCodeOf([&] { ds->Refresh(); }), 0);
  EXPECT_FALSE(ds->Active());
  EXPECT_FALSE(ds->HasFlags());
}

} // namespace
