// The driver's query dataset over the engine: parameters found in the SQL text, master and
// detail through a data source, ExecSQL and the provider's statements with their row counts,
// the conversions between the row image and the fields, record counts, the cursor type, the
// primary-key query and the published properties in a form file.
#include "AsaCursorSupport.h"

#include "tests/base/OrvBasDSTestTools.h"

#include "platform/classes/Filer.h"
#include "platform/db/DB.h"
#include "platform/rtl/Convert.h"
#include "platform/rtl/DateTime.h"
#include "sqlanywhere/OrvAsaDS.h"

using namespace vcl;
using namespace orv;
using namespace asatest;

namespace {

using basetest::DatabaseErrorOf;

// The query dataset with its record buffer and cursor open to the tests.
class TProbeDataset : public TAsaDataset {
  VCL_CLASS(TProbeDataset, TAsaDataset)

  static TProbeDataset* Create(TComponent* owner = nullptr) {
    return Construct(new TProbeDataset(owner));
  }

  // The test literals are UTF-8, so the text is converted before it reaches the list; the
  // parameter names outside ASCII depend on that.
  void SetSQL(const std::string& text) { SQL()->SetText(Utf8ToString(text)); }
  // True while the dataset holds any flag at all. The tests ask after an operation or a failure,
  // where one left set would show up as a changed next run.
  bool HasFlags() const { return !FDBFlags.Empty(); }
  // The bytes of the column's place in the active record's row image.
  const Byte* RowImage(const String& column) {
    // The offset comes from the cursor's own field definitions, not from the dataset's fields, and
    // is added to the start of the active record buffer. The pointer looks into live memory, so it
    // is fetched again for each check.
    return ActiveBuffer() + OrvaneSQL()->FieldDefs()->FieldByName(column)->Offset();
  }
  String UniqueFieldsQuery() {
    String text;
    QueryUniqueFields(text);
    return text;
  }

protected:
  explicit TProbeDataset(TComponent* owner) : TAsaDataset(owner) {}
};

VCL_IMPLEMENT_CLASS(TProbeDataset)

// A form's root: it writes the components it owns.
class TProbeRoot : public TComponent {
  VCL_CLASS(TProbeRoot, TComponent)

  static TProbeRoot* Create(TComponent* owner) { return Construct(new TProbeRoot(owner)); }

  void GetChildren(const TGetChildProc& proc, TComponent*) override {
    // In the VCL a component reports no children by itself, so a root written without this
    // override would leave out everything it owns.
    for (Integer i = 0; i < ComponentCount(); ++i)
      proc(Components(i));
  }

protected:
  using TComponent::TComponent;
};

VCL_IMPLEMENT_CLASS(TProbeRoot)

class AsaQueryDataset : public AsaCursorTest {
protected:
  // The base class supplies FSession, so it runs first. Table t then holds n from 1 to 20, and the
  // row counts expected below are worked out from that range.
  void SetUp() override {
    AsaCursorTest::SetUp();
    MakeNumbers(20);
    ds.reset(TProbeDataset::Create());
    ds->SetSession(FSession.get());
  }

  void TearDown() override {
    // The dataset refers to the session, so it goes before the base class takes the session down.
    ds.reset();
    AsaCursorTest::TearDown();
  }

  // Starts at the first record wherever the dataset stood, and leaves it at the end of its rows. A
  // caller that cares about the current record has to position it again.
  std::vector<Integer> Column(TDataSet* dataSet, const String& field) {
    std::vector<Integer> values;
    for (dataSet->First(); !dataSet->Eof(); dataSet->Next())
      values.push_back(dataSet->FieldByName(field)->AsInteger());
    return values;
  }

  // Names in list order with repeats kept, so a variable used twice in a text is seen twice.
  std::vector<String> ParamNames() const {
    std::vector<String> names;
    for (Integer i = 0; i < ds->Params()->Count(); ++i)
      names.push_back(ds->Params()->Items(i)->Name());
    return names;
  }

  Owned<TProbeDataset> ds;
};

TEST_F(AsaQueryDataset, ParametersComeFromTheTextAsTheEngineFindsThem) {
  // Expected names under the scanner's rules. Literals, quoted and bracketed names and comments
  // hide a colon. A name runs on to a blank, a line end, a comma or a closing bracket, while a tab
  // or a further colon belongs to it: ":a::int" gives "a::int". The doubled colon of "n::int"
  // starts no parameter, but ":=" gives one named "=", and a colon at the very end gives an empty
  // name.
  struct Case {
    const char* sql;
    std::vector<String> names;
  };
  const Case cases[] = {
      {"select n from t where n > :a and n < :b", {u"a", u"b"}},
      {"select n from t where n = :a or n = :a", {u"a", u"a"}},
      {"select ':x' as s, \"n\" from t where n = :a", {u"a"}},
      {"select n from t where n = :a -- :b\n and n > :c", {u"a", u"c"}},
      {"select n from t where n = :a // :b\n", {u"a"}},
      {"select n /* :hidden, 'it''s' */ from t where n = :a", {u"a"}},
      {"select [odd:name] from t where n = :a", {u"a"}},
      {"select \"it's\" from t where n = :a", {u"a"}},
      {"select n::int from t where n = :a::int", {u"a::int"}},
      {"call p(:a,:b)", {u"a", u"b"}},
      {"select n from t where n = :\"a b\"", {u"a b"}},
      {"select n from t where n = :a\tand", {u"a\tand"}},
      {"set x := 1", {u"="}},
      {"select 1 where 1 = :", {u""}},
  };
  for (const Case& c : cases) {
    ds->SetSQL(c.sql);
    EXPECT_EQ(ParamNames(), c.names) << c.sql;
    // A parameter found in the text starts with its name as its alias.
    for (Integer i = 0; i < ds->Params()->Count(); ++i)
      EXPECT_EQ(ds->Params()->Items(i)->Alias(), ds->Params()->Items(i)->Name());
  }
}

TEST_F(AsaQueryDataset, ValuesReachTheirOwnHostVariables) {
  // A reference in a comment is none: the values after it stay on their variables.
  Run({"create table pair(a int, b int, note varchar(10))"});
  ds->SetSQL("insert into pair values (/* :old, */ :a, :b, ':c')");
  ds->ParamByName(u"a")->SetAsInteger(1);
  ds->ParamByName(u"b")->SetAsInteger(2);
  ds->ExecSQL();
  EXPECT_EQ(ds->RowsAffected(), 1);
  ds->SetSQL("select a, b, note from pair");
  ds->Open();
  EXPECT_EQ(ds->FieldByName(u"a")->AsInteger(), 1);
  EXPECT_EQ(ds->FieldByName(u"b")->AsInteger(), 2);
  // The colon inside the literal is plain text, so it arrives as data and takes no value.
  EXPECT_EQ(ds->FieldByName(u"note")->AsString(), u":c");
  ds->Close();

  // A text that names a variable twice sends one value for it.
  ds->SetSQL("select n from t where n >= :low and n <= :low + 2 order by n");
  // The list has an entry for each mention of low, but only the one found by name is set here.
  // With 5 for both mentions the range is 5 to 7.
  ds->ParamByName(u"low")->SetAsInteger(5);
  ds->Open();
  EXPECT_EQ(Column(ds.get(), u"n"), (std::vector<Integer>{5, 6, 7}));
  ds->Close();

  // So does a name written in another case, also outside ASCII.
  ds->SetSQL("select n from t where n >= :Größe and n <= :GRÖßE + 1 and n <> :b order by n");
  // One entry for each spelling of the first name, and one for b. With 10 in both spellings the
  // range is 10 to 11, and b takes 11 out, which leaves the single row 10.
  ASSERT_EQ(ds->Params()->Count(), 3);
  ds->ParamByName(u"größe")->SetAsInteger(10);
  ds->ParamByName(u"b")->SetAsInteger(11);
  ds->Open();
  EXPECT_EQ(Column(ds.get(), u"n"), (std::vector<Integer>{10}));
  ds->Close();

  // More values than the statement has variables are refused, not bound on other variables.
  ds->SetParamCheck(false);
  // With ParamCheck off the new text does not rebuild the list. The entries of the select before
  // it are still there, and c joins them, against only two variables in the insert.
  ds->SetSQL("insert into pair values (:a, :b, 'x')");
  TOrvaneParam::Create(ds->Params(), u"c")->SetAsInteger(3);
  EXPECT_THROW(ds->ExecSQL(), EAsaException);
  ds->SetSQL("select count(*) as c from pair");
  // ParamCheck is still off, so the surplus entries have to be cleared by hand before a text
  // without variables can open. The count of 1 then shows that the refused insert stored nothing.
  ds->ResetParamsList();
  ds->Open();
  EXPECT_EQ(ds->FieldByName(u"c")->AsInteger(), 1);
}

TEST_F(AsaQueryDataset, AChangedTextKeepsTheValuesOfNamesThatRemain) {
  ds->SetSQL("select n from t where n > :a and n < :b");
  TOrvaneParam* b = ds->ParamByName(u"b");
  b->SetAsInteger(4);
  b->SetParamType(optInput);
  b->SetAlias(u"upper");
  ds->SetSQL("select n from t where n < :b and n > :c");
  ASSERT_EQ(ParamNames(), (std::vector<String>{u"b", u"c"}));
  // Looked up again, because a changed text rebuilds the list and the earlier pointer need not
  // belong to it. Here b moves from second place to first, so its state is carried over by name
  // and not by position.
  b = ds->ParamByName(u"b");
  EXPECT_EQ(b->AsInteger(), 4);
  EXPECT_EQ(b->DataType(), otInteger);
  EXPECT_EQ(b->ParamType(), optInput);
  EXPECT_EQ(b->Alias(), u"upper");
  EXPECT_FALSE(ds->ParamByName(u"c")->Bound());
  EXPECT_EQ(ds->ParamByName(u"c")->DataType(), otUnknown);

  // The same text again does not disconnect; ParamCheck off leaves the list alone.
  ds->ParamByName(u"c")->SetAsInteger(1);
  ds->Open();
  Owned<TStringList> same(TStringList::Create());
  same->SetText(ds->SQL()->Text());
  ds->SetQuery(same.get());
  EXPECT_TRUE(ds->Active());
  ds->Close();
  ds->SetParamCheck(false);
  ds->SetSQL("select n from t where n = :other");
  EXPECT_EQ(ParamNames(), (std::vector<String>{u"b", u"c"}));
  ds->SetParamCheck(true);

  // Reset rebuilds the list without values; Params takes values of equal names only.
  ds->SetSQL("select n from t where n = :x or n = :y");
  ds->ParamByName(u"x")->SetAsInteger(3);
  ds->ResetParamsList();
  EXPECT_FALSE(ds->ParamByName(u"x")->Bound());
  Owned<TOrvaneParams> given(TOrvaneParams::Create(nullptr));
  TOrvaneParam::Create(given.get(), u"y")->SetAsInteger(7);
  TOrvaneParam::Create(given.get(), u"z")->SetAsInteger(8);
  // Only y is in both lists: z is not added, and x stays without a value and matches no row. That
  // is why 7 is the one row read below.
  ds->SetParamsList(given.get());
  EXPECT_EQ(ParamNames(), (std::vector<String>{u"x", u"y"}));
  EXPECT_EQ(ds->ParamByName(u"y")->AsInteger(), 7);
  ds->Open();
  EXPECT_EQ(Column(ds.get(), u"n"), (std::vector<Integer>{7}));
  // An open dataset refuses both ways of changing the list, since its rows belong to the values it
  // was opened with.
  EXPECT_THROW(ds->SetParamsList(given.get()), EDatabaseError);
  EXPECT_THROW(ds->ResetParamsList(), EDatabaseError);
}

TEST_F(AsaQueryDataset, ADetailFollowsItsMaster) {
  Run({"create table orders(id int primary key, cust int, amount int)",
       "insert into orders values (1, 1, 10), (2, 1, 20), (3, 2, 30), (4, 3, 40), (5, 3, 50)"});
  Owned<TProbeDataset> master(TProbeDataset::Create());
  master->SetSession(FSession.get());
  // The master's field is CUST and the detail's variable is cust, so the link has to be found
  // without regard to case.
  master->SetSQL("select n as CUST from t where n <= 3 order by n");
  Owned<TDataSource> source(TDataSource::Create(nullptr));
  source->SetDataSet(master.get());
  ds->SetSQL("select id from orders where cust = :cust order by id");
  ds->SetDataSource(source.get());
  Integer opens = 0;
  ds->SetAfterOpen([&](TDataSet*) { ++opens; });

  master->Open();
  ds->Open();
  EXPECT_EQ(Column(ds.get(), u"id"), (std::vector<Integer>{1, 2}));
  // Customer 1 owns orders 1 and 2, customer 2 owns order 3, customer 3 owns orders 4 and 5.
  // Moving the master is all that happens here; the detail opens itself again for the new
  // customer.
  master->Next();
  EXPECT_EQ(Column(ds.get(), u"id"), (std::vector<Integer>{3}));
  master->Next();
  ds->Last();
  master->Prior();
  // Re-opened in place on its first row, and still unbound under its own name.
  EXPECT_EQ(ds->FieldByName(u"id")->AsInteger(), 3);
  EXPECT_EQ(ds->Params()->Items(0)->Name(), u"cust");
  EXPECT_FALSE(ds->Params()->Items(0)->Bound());
  // One opening by hand and one for each of the three master moves: Next, Next and Prior.
  EXPECT_EQ(opens, 4);

  // A value the application gave stays when the master moves.
  ds->Close();
  // A bound parameter takes precedence over the master's field. The master stands on customer 1
  // afterwards, yet the detail shows orders 4 and 5 of customer 3.
  ds->ParamByName(u"cust")->SetAsInteger(3);
  ds->Open();
  master->First();
  EXPECT_EQ(Column(ds.get(), u"id"), (std::vector<Integer>{4, 5}));

  // The master closing leaves the detail on its rows.
  master->Close();
  EXPECT_TRUE(ds->Active());
  EXPECT_EQ(Column(ds.get(), u"id"), (std::vector<Integer>{4, 5}));

  // A parameter without a master field raises the field error; the detail stays open.
  ds->Close();
  ds->SetSQL("select id from orders where cust = :nobody");
  master->Open();
  EXPECT_THROW(ds->Open(), EDatabaseError);
  EXPECT_FALSE(ds->Active());
}

TEST_F(AsaQueryDataset, ExecSQLCountsRowsAndLetsTheSessionGo) {
  // Without KeepConnection the session closes once nothing holds it, so Connected tells whether
  // the dataset has let go.
  FSession->SetKeepConnection(false);
  ds->SetSQL("update t set n = n + 100 where n > :n");
  ds->ParamByName(u"n")->SetAsInteger(15);
  ds->ExecSQL();
  // The rows 16 to 20 qualify and become 116 to 120.
  EXPECT_EQ(ds->RowsAffected(), 5);
  EXPECT_FALSE(FSession->Connected());
  EXPECT_FALSE(ds->Prepared());
  EXPECT_FALSE(ds->HasFlags());

  // A prepared dataset keeps its statement, and holds the session.
  ds->SetSQL("delete from t where n > :n");
  ds->ParamByName(u"n")->SetAsInteger(110);
  ds->Prepare();
  ds->ExecSQL();
  // The five raised rows go, which leaves 1 to 15 for the second run.
  EXPECT_EQ(ds->RowsAffected(), 5);
  ds->ParamByName(u"n")->SetAsInteger(5);
  ds->ExecSQL();
  // The same prepared statement runs with a new value: 6 to 15 are ten rows. The count is that of
  // the last run, not a sum.
  EXPECT_EQ(ds->RowsAffected(), 10);
  EXPECT_TRUE(ds->Prepared());
  EXPECT_TRUE(FSession->Connected());
  ds->UnPrepare();
  EXPECT_FALSE(FSession->Connected());

  // A failure clears the flag, so that the next run behaves alike.
  ds->SetSQL("insert into missing values (1)");
  EXPECT_THROW(ds->ExecSQL(), EOrvaneDatasetError);
  EXPECT_FALSE(ds->HasFlags());
  EXPECT_THROW(ds->ExecSQL(), EOrvaneDatasetError);
  ds->SQL()->Clear();
  EXPECT_EQ(DatabaseErrorOf([&] { ds->ExecSQL(); }), u"No SQL statement available");
  EXPECT_FALSE(ds->HasFlags());
  ds->SetSQL("select n from t");
  ds->Open();
  // A dataset with open rows does not execute; it has to be closed first.
  EXPECT_THROW(ds->ExecSQL(), EDatabaseError);
}

TEST_F(AsaQueryDataset, TheProvidersStatementsRunOnTheDatasetsSession) {
  FSession->SetKeepConnection(false);
  Owned<TParams> params(TParams::Create());
  // The values differ on purpose. Rows 3 and 5 both change and the count is 2; if one value
  // reached both markers, only one row would match.
  params->CreateParam(ftInteger, u"n", ptInput)->SetValue(3);
  params->CreateParam(ftInteger, u"n", ptInput)->SetValue(5);
  // Two parameters of one name each reach their own marker.
  EXPECT_EQ(ds->PSExecuteStatement(u"update t set n = n + 100 where n = ? or n = ?", params.get()),
            2);
  EXPECT_FALSE(ds->HasFlags());
  EXPECT_FALSE(FSession->Connected());

  TDataSet* result = nullptr;
  params->Clear();
  params->CreateParam(ftInteger, u"n", ptInput)->SetValue(100);
  // With a place for a result, the call hands back a dataset and counts 0 rows. The caller owns
  // that dataset, so it goes into an Owned at once. The rows 103 and 105 also show that the update
  // outlived the disconnect before it.
  EXPECT_EQ(
      ds->PSExecuteStatement(u"select n from t where n > :n order by n", params.get(), &result), 0);
  ASSERT_NE(result, nullptr);
  Owned<TDataSet> owned(result);
  EXPECT_EQ(Column(result, u"n"), (std::vector<Integer>{103, 105}));
  EXPECT_THROW(ds->PSExecuteStatement(u"select n from missing", nullptr, &result),
               EOrvaneDatasetError);
  EXPECT_FALSE(ds->HasFlags());
}

TEST_F(AsaQueryDataset, ColumnsTravelBetweenTheRowAndTheFields) {
  // The values are chosen to show a loss on the way. 9007199254740993 is 2^53 + 1, which a double
  // cannot hold, and the three umlauts take six bytes in UTF-8 although the column is declared
  // with length 3.
  Run({"create table v(id int primary key, d date, tm time, ts timestamp, ok bit, "
       "bin varbinary(10), nat nvarchar(3), s varchar(5), big bigint)",
       "insert into v values (1, '2024-03-05', '13:14:15', '2024-03-05 13:14:15.250', 1, "
       "x'010203', 'äöü', 'abc', 9007199254740993)"});
  ds->SetReadOnly(false);
  ds->SetSQL("select id, d, tm, ts, ok, bin, nat, s, big from v");
  ds->Open();
  EXPECT_EQ(ds->FieldByName(u"d")->AsDateTime(), EncodeDate(2024, 3, 5));
  EXPECT_EQ(ds->FieldByName(u"tm")->AsDateTime(), EncodeTime(13, 14, 15, 0));
  // A date-time is a number of days with the time as its fraction, so the sum of both parts is the
  // expected value, down to the 250 milliseconds.
  EXPECT_EQ(ds->FieldByName(u"ts")->AsDateTime(),
            EncodeDate(2024, 3, 5) + EncodeTime(13, 14, 15, 250));
  EXPECT_TRUE(ds->FieldByName(u"ok")->AsBoolean());
  EXPECT_EQ(ds->FieldByName(u"bin")->DataType(), ftVarBytes);
  EXPECT_EQ(ds->FieldByName(u"bin")->AsBytes(), (TBytes{1, 2, 3}));
  EXPECT_EQ(ds->FieldByName(u"nat")->AsString(), u"äöü");
  EXPECT_EQ(ds->FieldByName(u"s")->AsString(), u"abc");
  EXPECT_EQ(ds->FieldByName(u"big")->AsLargeInt(), 9007199254740993);

  ds->Edit();
  // Both values carry a date and a time, so the part that the column cannot hold has to be dropped
  // on the way into the row.
  ds->FieldByName(u"d")->SetAsDateTime(EncodeDate(2023, 1, 2) + EncodeTime(5, 0, 0, 0));
  ds->FieldByName(u"tm")->SetAsDateTime(EncodeDate(2023, 1, 2) + EncodeTime(6, 7, 8, 0));
  ds->FieldByName(u"ok")->SetAsBoolean(true);
  ds->FieldByName(u"bin")->SetAsBytes({9, 8});
  ds->FieldByName(u"s")->SetAsString(u"xyzzy");
  // A date keeps no time, a time no date; true is the byte 1; bytes keep their length; a text
  // keeps its terminator.
  EXPECT_EQ(ds->FieldByName(u"d")->AsDateTime(), EncodeDate(2023, 1, 2));
  EXPECT_EQ(ds->FieldByName(u"tm")->AsDateTime(), EncodeTime(6, 7, 8, 0));
  EXPECT_EQ(ds->RowImage(u"ok")[0], 1);
  EXPECT_EQ(ds->FieldByName(u"bin")->AsBytes(), (TBytes{9, 8}));
  // The place of a binary column starts with its length in two bytes. It has to fall from 3 to 2,
  // or the old third byte would still count as data.
  EXPECT_EQ(ReadValue<uint16_t>(ds->RowImage(u"bin")), 2);
  EXPECT_EQ(ds->FieldByName(u"s")->AsString(), u"xyzzy");
  // The five characters fill the varchar(5) completely, so the terminator sits at index 5, just
  // past the declared length.
  EXPECT_EQ(ds->RowImage(u"s")[5], 0);
  // A date-time that is no time stamp is refused, not stored as another date.
  const Byte before = ds->RowImage(u"ts")[0];
  // Date-times count days from 30 December 1899, and 700000 days earlier lies before the year 1.
  EXPECT_THROW(ds->FieldByName(u"ts")->SetAsFloat(-700000), EConvertError);
  EXPECT_EQ(ds->RowImage(u"ts")[0], before);
  // Posted, the bytes are stored without padding.
  ds->Post();
  Owned<TTestSQL> stored = NewCursor(FSession.get());
  // A second cursor reads the row from the server, so the check does not depend on what the
  // dataset still has in its buffer.
  ASSERT_TRUE(stored->OpenRead(u"select length(bin) as n, s from v", {}));
  EXPECT_EQ(stored->GetFieldValue(u"n").AsInteger(), 2);
  EXPECT_EQ(stored->GetFieldValue(u"s").AsString(), u"xyzzy");
}

TEST_F(AsaQueryDataset, NationalTextsAreCutAtACharacterBoundary) {
  Run({"create table w(s nvarchar(2))", "insert into w values ('a€')"});
  ds->SetReadOnly(false);
  ds->SetSQL("select s from w");
  ds->Open();
  TField* s = ds->FieldByName(u"s");
  EXPECT_EQ(s->AsString(), u"a€");
  ds->Edit();
  // Each euro sign takes three bytes in UTF-8. Two of them need six bytes and a terminator, so the
  // column's place has to be sized for characters and not for one byte each.
  s->SetAsString(u"€€");
  EXPECT_EQ(s->AsString(), u"€€");
  // The string is built up to the first zero byte, so it also depends on the terminator being in
  // the row image.
  const std::string image(reinterpret_cast<const char*>(ds->RowImage(u"s")));
  EXPECT_EQ(Utf8ToString(image), u"€€");
  ds->Cancel();
}

TEST_F(AsaQueryDataset, RecordCountsNeedTheSessionsRowCounts) {
  ds->SetSQL("select n from t");
  ds->Open();
  EXPECT_TRUE(ds->IsSequenced());
  EXPECT_EQ(ds->RecordCount(), 20);
  ds->Close();
  // Changed while the dataset is closed, so that the next opening runs without row counts. The
  // count is then unknown and reported as -1, and record numbers are not offered either.
  FSession->SetWantRowCounts(false);
  ds->Open();
  EXPECT_FALSE(ds->IsSequenced());
  EXPECT_EQ(ds->RecordCount(), -1);
}

TEST_F(AsaQueryDataset, TheCursorTypeChangesOnlyWhileClosed) {
  ds->SetSQL("select n from t");
  ds->SetCursorType(actNoScroll);
  // The type reaches the cursor object as soon as it is set, before anything is opened.
  EXPECT_EQ(static_cast<TAsaSQL*>(ds->OrvaneSQL())->CursorType(), actNoScroll);
  ds->Open();
  // Setting the value it already has is no change and passes on an open dataset. A different one
  // raises, and the old type stays in force.
  ds->SetCursorType(actNoScroll);
  EXPECT_THROW(ds->SetCursorType(actInsensitive), EDatabaseError);
  EXPECT_EQ(ds->CursorType(), actNoScroll);
}

TEST_F(AsaQueryDataset, ThePrimaryKeyQueryKeepsToTheStatementsOwner) {
  Run({"create table keyed(a int, b int, c int, primary key (a, b))"});
  // Gives the dataset the statement, then runs the key query it builds on a separate cursor. The
  // table name goes in as a parameter, while the owner can only come from the statement's text.
  const auto keys = [&](const std::string& statement) {
    ds->SetSQL(statement);
    Owned<TTestSQL> cursor = NewCursor(FSession.get());
    std::vector<String> names;
    if (cursor->Open(ds->UniqueFieldsQuery(), {Variant(String(u"keyed"))}, true))
      while (cursor->Next())
        names.push_back(TrimRight(VarToStr(cursor->GetFieldValue(u"column_name"))));
    return names;
  };
  EXPECT_EQ(keys("select * from keyed"), (std::vector<String>{u"a", u"b"}));
  EXPECT_EQ(keys("select * from dba.keyed k"), (std::vector<String>{u"a", u"b"}));
  // A table of that name exists under dba, but a named owner limits the search, so no key column
  // is found. The quote in the next owner has to survive inside the query's literal.
  EXPECT_EQ(keys("select * from other.keyed"), std::vector<String>{});
  EXPECT_EQ(keys("select * from \"it's\".keyed"), std::vector<String>{});
}

TEST_F(AsaQueryDataset, PublishedPropertiesTravelThroughAFormFile) {
  RegisterClass(TProbeRoot::StaticClass());
  Owned<TProbeRoot> root(TProbeRoot::Create(nullptr));
  root->SetName(u"Root");
  TAsaSession* session = TAsaSession::Create(root.get());
  session->SetName(u"Db");
  TAsaDataset* master = TAsaDataset::Create(root.get());
  master->SetName(u"Master");
  TDataSource* source = TDataSource::Create(root.get());
  source->SetName(u"MasterSource");
  source->SetDataSet(master);
  TAsaDataset* query = TAsaDataset::Create(root.get());
  query->SetName(u"Query");
  query->SetSession(session);
  query->SQL()->SetText(u"select n from t\nwhere n = :n");
  // In form files a property that equals its default is not written, so a round trip proves
  // something only for values that differ from it.
  query->SetReadOnly(false);
  query->SetParamCheck(false);
  query->SetSyncInserts(true);
  query->SetCursorType(actInsensitive);
  query->SetDataSource(source);

  Owned<TMemoryStream> stream(TMemoryStream::Create());
  stream->WriteComponent(root.get());
  stream->SetPosition(0);
  Owned<TProbeRoot> copy(TProbeRoot::Create(nullptr));
  stream->ReadComponent(copy.get());
  auto* read = dynamic_cast<TAsaDataset*>(copy->FindComponent(u"Query"));
  ASSERT_NE(read, nullptr);
  // The list's text ends every line with a break, the last one too, while the dataset's own Text
  // comes without the final break.
  EXPECT_EQ(read->SQL()->Text(), u"select n from t\nwhere n = :n\n");
  EXPECT_EQ(read->Text(), u"select n from t\nwhere n = :n");
  EXPECT_FALSE(read->ReadOnly());
  EXPECT_FALSE(read->ParamCheck());
  EXPECT_TRUE(read->SyncInserts());
  EXPECT_EQ(read->CursorType(), actInsensitive);
  // References travel as component names and are resolved among the components of the copy.
  // Pointing back into the first root would be wrong.
  EXPECT_EQ(read->Session(), copy->FindComponent(u"Db"));
  EXPECT_EQ(read->DataSource(), copy->FindComponent(u"MasterSource"));
  // The class registry is shared by the whole program, so the registration made above is taken
  // back.
  UnRegisterClass(TProbeRoot::StaticClass());
}

} // namespace
