// The query and stored-procedure bases over the fake cursor: the SQL text in the designer, the
// detail's refresh and its fallback, the property writers, the provider interface, the domain
// table and the stored procedure's description, call statement and outputs.
#include "OrvBasDSTestSupport.h"

#include "platform/rtl/DateTime.h"

using namespace vcl;
using namespace orv;

namespace basetest {

namespace {

// Record buffers hold a stamp as a raw TDateTime, so the reader and the writer must stay mirror
// images. The writer ignores its last argument.
const TStampFormat PlainStamps{
    [](const Byte* place) { return ReadValue<TDateTime>(place); },
    [](Byte* place, TDateTime value, bool) { WriteValue(place, value); }};

// A fake cursor whose next opens fail as often as told.
class TFlakySQL : public TFakeSQL {
  VCL_CLASS(TFlakySQL, TFakeSQL)

  static TFlakySQL* Create(TComponent* owner) { return Construct(new TFlakySQL(owner)); }

  Integer FailingOpens = 0;

protected:
  using TFakeSQL::TFakeSQL;

  // Each failure uses up one count and returns false without reaching the base. With FailingOpens
  // at 1 the next open fails and the one after it succeeds, which is what a fallback test needs.
  bool InternalOpen(bool readOnly, TStrings* blobVariables) override {
    if (FailingOpens > 0) {
      --FailingOpens;
      return false;
    }
    return TFakeSQL::InternalOpen(readOnly, blobVariables);
  }
};

VCL_IMPLEMENT_CLASS(TFlakySQL)

class TFakeQuery : public TOrvaneCustomDataset {
  VCL_CLASS(TFakeQuery, TOrvaneCustomDataset)

  static TFakeQuery* Create(TComponent* owner = nullptr) {
    return Construct(new TFakeQuery(owner));
  }

  // The cast is unchecked and holds only because CreateOrvaneSQL below makes a TFlakySQL. Change
  // both together.
  TFlakySQL* Cursor() const { return static_cast<TFlakySQL*>(OrvaneSQL()); }
  // Reads the protected flag set by number, so the tests can see a flag that has no public reader.
  bool HasFlag(Integer flag) const { return FDBFlags.Contains(flag); }

protected:
  using TOrvaneCustomDataset::TOrvaneCustomDataset;

  TOrvaneSQL* CreateOrvaneSQL() override { return TFlakySQL::Create(this); }
  void RecBufToField(TOrvaneFieldDef* def, Byte* recBuf, void* fieldBuf) override {
    ColumnToField(def, recBuf, fieldBuf, PlainStamps);
  }
  void FieldToRecBuf(TOrvaneFieldDef* def, Byte* recBuf, const void* fieldBuf) override {
    FieldToColumn(def, recBuf, fieldBuf, PlainStamps);
  }
};

VCL_IMPLEMENT_CLASS(TFakeQuery)

// One row of the catalogue's description of a parameter.
struct TParamRow {
  String Name;
  Integer Role;
  Integer Domain;
};

// A stored procedure whose catalogue, owner lookups and call text are all under the test's
// control, so describing, preparing and executing can be checked without a server.
class TFakeProc : public TOrvaneCustomStoredProc {
  VCL_CLASS(TFakeProc, TOrvaneCustomStoredProc)

  static TFakeProc* Create(TComponent* owner = nullptr) { return Construct(new TFakeProc(owner)); }

  TFakeSQL* Cursor() const { return static_cast<TFakeSQL*>(OrvaneSQL()); }
  // Stays true while a single flag remains, so a false result after ExecProc shows that the call
  // left none behind.
  bool HasFlags() const { return !FDBFlags.Empty(); }
  using TOrvaneCustomStoredProc::SQL;

  // What the catalogue describes, and the owners it was asked for.
  std::vector<TParamRow> Catalogue;
  std::vector<String> Owners;

protected:
  using TOrvaneCustomStoredProc::TOrvaneCustomStoredProc;

  // The dataset's own cursor comes first; every later one reads the catalogue.
  TOrvaneSQL* CreateOrvaneSQL() override {
    TFakeSQL* cursor = TFakeSQL::Create(this);
    // OrvaneSQL() is still null while the dataset's own cursor is being made, and that tells the
    // two cases apart. Catalogue is copied into the rows here, so it must be filled before the
    // first Prepare.
    if (OrvaneSQL()) {
      cursor->Columns = {
          {u"parm_name", otString, 21}, {u"parm_type", otInteger, 4}, {u"data_type", otInteger, 4}};
      // The two trailing blanks imitate padded names. The tests expect plain ones such as "@in",
      // so the base has to trim what it reads.
      for (const TParamRow& row : Catalogue)
        cursor->Rows.push_back({row.Name + u"  ", row.Role, row.Domain});
    }
    return cursor;
  }
  void RecBufToField(TOrvaneFieldDef* def, Byte* recBuf, void* fieldBuf) override {
    ColumnToField(def, recBuf, fieldBuf, PlainStamps);
  }
  void FieldToRecBuf(TOrvaneFieldDef* def, Byte* recBuf, const void* fieldBuf) override {
    FieldToColumn(def, recBuf, fieldBuf, PlainStamps);
  }
  // The number of recorded owners equals the number of times the description was asked for, which
  // lets a test prove that it is read once.
  String QuerySPParamList(const String& owner) override {
    Owners.push_back(owner);
    return u"select parm_name, parm_type, data_type from catalogue where name = :proc_name";
  }
  // The bar keeps the result part apart from the call in the text: for calc with a result res it
  // gives ":res|call calc(:in,:io,:out)".
  void BuildSPCallStatement(const String& result, const String& arguments) override {
    FSQL->Add(result + u"|call " + FProcName + u"(" + arguments + u")");
  }
};

VCL_IMPLEMENT_CLASS(TFakeProc)

class OrvBasDSQuery : public ::testing::Test {
protected:
  OrvBasDSQuery() : session(FixtureSession()), ds(TFakeQuery::Create()) {
    ds->SetSession(session.get());
    ds->Cursor()->Columns = {{u"n", otInteger, 4}, {u"name", otString, 11}};
    // The rows run from (1, "row 1") to (5, "row 5"), already in the order that the statement
    // below asks for.
    for (Integer i = 1; i <= 5; ++i)
      ds->Cursor()->Rows.push_back({i, u"row " + IntToStr(i)});
    ds->SQL()->SetText(u"select n, name from t order by n");
  }

  // Members are destroyed in reverse order, so the dataset goes before the session it uses. Keep
  // the session declared first.
  Owned<TFakeSession> session;
  Owned<TFakeQuery> ds;
};

TEST_F(OrvBasDSQuery, TheDesignerRebuildsTheParametersWhateverParamCheckSays) {
  ds->SetParamCheck(false);
  ds->SetDesigning(true);
  ds->SQL()->SetText(u"select n from t where n = :a");
  ASSERT_EQ(ds->Params()->Count(), 1);
  EXPECT_EQ(ds->Params()->Items(0)->Name(), u"a");
  // With designing off and ParamCheck false, the new text is taken over but the parameter list is
  // not rebuilt: the text holds :b while the list still holds a.
  ds->SetDesigning(false);
  ds->SQL()->SetText(u"select n from t where n = :b");
  EXPECT_EQ(ds->Params()->Items(0)->Name(), u"a");
  EXPECT_EQ(ds->Text(), u"select n from t where n = :b");
}

TEST_F(OrvBasDSQuery, ADetailReopensInPlaceAndFallsBackToAFullOpen) {
  Owned<TFakeQuery> master(TFakeQuery::Create());
  master->SetSession(session.get());
  master->Cursor()->Columns = {{u"N", otInteger, 4}};
  master->Cursor()->Rows = {{Variant(1)}, {Variant(2)}};
  master->SQL()->SetText(u"select N from m");
  // The master must be writable, because the test calls Edit on it further down.
  master->SetReadOnly(false);
  Owned<TDataSource> source(TDataSource::Create(nullptr));
  source->SetDataSet(master.get());
  ds->SQL()->SetText(u"select n, name from t where n = :n");
  // The link pairs the parameter n with the master's field N, so the names have to match without
  // regard to case.
  ds->SetDataSource(source.get());
  std::vector<Variant> sent;
  Integer opens = 0;
  // Counts every open of the detail and records the parameter value it ran with, so both a missing
  // refresh and a stale value would show.
  ds->SetAfterOpen([&](TDataSet*) {
    ++opens;
    sent.push_back(ds->Params()->Items(0)->Value());
  });
  master->Open();
  ds->Open();
  // Moves the master from 1 to 2. The detail follows by itself, which makes two opens: the
  // explicit one and this refresh.
  master->Next();
  EXPECT_EQ(opens, 2);
  EXPECT_EQ(sent.back().AsInteger(), 2);

  // A change of one master field is no move; a failed re-open opens the dataset anew.
  master->Edit();
  const Integer editing = opens;
  master->FieldByName(u"N")->SetAsInteger(7);
  EXPECT_EQ(opens, editing);
  master->Cancel();
  const Integer reopened = opens;
  // The in-place attempt consumes the single failure and the full open that follows succeeds.
  // AfterOpen therefore runs once more, not twice, this time with the value 1.
  ds->Cursor()->FailingOpens = 1;
  master->First();
  EXPECT_TRUE(ds->Active());
  EXPECT_EQ(opens, reopened + 1);
  EXPECT_EQ(sent.back().AsInteger(), 1);
  EXPECT_TRUE(ds->HasFlag(0));
}

TEST_F(OrvBasDSQuery, PropertyWritersRefuseAPreparedOrOpenDataset) {
  ds->Prepare();
  // Writing the value already held is let through even when prepared; only a real change is
  // refused. The session below follows the same rule.
  ds->SetReadOnly(true);
  EXPECT_EQ(DatabaseErrorOf([&] { ds->SetReadOnly(false); }),
            u"Cannot perform this operation on an open or prepared dataset");
  ds->SetSession(session.get());
  Owned<TFakeSession> other(FixtureSession());
  EXPECT_EQ(DatabaseErrorOf([&] { ds->SetSession(other.get()); }),
            u"Cannot perform this operation on an open or prepared dataset");
  ds->SetSyncInserts(true);
  ds->Open();
  EXPECT_THROW(ds->SetSyncInserts(false), EDatabaseError);
  // The refused write left the property at true, so writing true again is no change and passes on
  // the open dataset.
  ds->SetSyncInserts(true);
  EXPECT_TRUE(ds->SyncInserts());
}

TEST_F(OrvBasDSQuery, TheProviderReadsAndSetsParameters) {
  ds->SQL()->SetText(u"select n from t where n > :a and n < :b");
  ds->ParamByName(u"a")->SetAsInteger(5);
  ds->ParamByName(u"a")->SetParamType(optInput);
  ds->ParamByName(u"b")->SetParamType(optOutput);
  TParams* params = ds->PSGetParams();
  ASSERT_EQ(params->Count(), 2);
  EXPECT_EQ(params->Items(0)->Name(), u"a");
  EXPECT_EQ(params->Items(0)->ParamType(), ptInput);
  EXPECT_EQ(params->Items(0)->Value().AsInteger(), 5);
  EXPECT_EQ(params->Items(1)->ParamType(), ptOutput);
  // A second call hands back the same list, refilled and not appended to: the count stays at 2
  // instead of growing to 4. The caller must not free it.
  EXPECT_EQ(ds->PSGetParams(), params);
  EXPECT_EQ(params->Count(), 2);

  ds->Open();
  Owned<TParams> empty(TParams::Create());
  // Setting parameters closes the dataset, but an empty list leaves the existing two in place. A
  // list with entries replaces them all, so c alone remains afterwards.
  ds->PSSetParams(empty.get());
  EXPECT_FALSE(ds->Active());
  EXPECT_EQ(ds->Params()->Count(), 2);
  empty->CreateParam(ftInteger, u"c", ptInput)->SetValue(1);
  ds->PSSetParams(empty.get());
  ASSERT_EQ(ds->Params()->Count(), 1);
  EXPECT_EQ(ds->Params()->Items(0)->Name(), u"c");

  ds->PSSetCommandText(u"");
  EXPECT_EQ(ds->Text(), u"select n from t where n > :a and n < :b");
  ds->PSSetCommandText(u"select * from sales.orders o");
  // The owner before the dot and the alias after the name are both dropped: "sales.orders o" gives
  // "orders".
  EXPECT_EQ(ds->PSGetTableName(), u"orders");
  EXPECT_EQ(ds->PSGetQuoteChar(), u"\"");
  EXPECT_TRUE(ds->PSIsSQLBased());
  EXPECT_TRUE(ds->PSIsSQLSupported());
}

TEST_F(OrvBasDSQuery, TheDefaultOrderListsDescendingFieldsInBothLists) {
  ds->SQL()->SetText(u"select n, name from t order by n, name desc");
  // The order is available only once the dataset is open; before that the answer is null. The
  // index definition returned later belongs to the caller, hence the Owned wrapper.
  EXPECT_EQ(ds->PSGetDefaultOrder(), nullptr);
  ds->Open();
  Owned<TIndexDef> order(ds->PSGetDefaultOrder());
  ASSERT_NE(order, nullptr);
  EXPECT_EQ(order->Fields(), u"n;name");
  EXPECT_EQ(order->DescFields(), u"name");
}

TEST_F(OrvBasDSQuery, ProviderTransactionsHoldTheSession) {
  Owned<TFakeQuery> lonely(TFakeQuery::Create());
  // Without a session the question is answered with false, while starting a transaction raises.
  EXPECT_FALSE(lonely->PSInTransaction());
  EXPECT_THROW(lonely->PSStartTransaction(), EOrvaneException);

  // With KeepConnection off the session drops its connection as soon as nothing holds it, so
  // Connected() below shows whether the transaction's hold, flag 4, is in force.
  session->SetKeepConnection(false);
  ds->PSStartTransaction();
  EXPECT_TRUE(ds->HasFlag(4));
  EXPECT_TRUE(ds->PSInTransaction());
  EXPECT_TRUE(session->Connected());
  // A second start fails; the first transaction keeps the session.
  EXPECT_THROW(ds->PSStartTransaction(), EOrvaneException);
  // The failed start must not release the hold taken by the first one, or the connection would
  // close under a running transaction.
  EXPECT_TRUE(ds->HasFlag(4));
  EXPECT_TRUE(session->Connected());
  EXPECT_TRUE(ds->PSInTransaction());
  ds->PSEndTransaction(true);
  EXPECT_FALSE(ds->HasFlag(4));
  EXPECT_FALSE(ds->PSInTransaction());
  EXPECT_FALSE(session->Connected());
}

TEST_F(OrvBasDSQuery, UpdatesThroughTheEventAndUpdateErrors) {
  EXPECT_FALSE(ds->PSUpdateRecord(ukModify, nullptr));
  // The handler captures this variable by reference, so assigning to it later changes the answer
  // of the handler already installed.
  TUpdateAction answer = uaFail;
  TUpdateKind seen = ukInsert;
  ds->SetOnUpdateRecord([&](TDataSet*, TUpdateKind kind, TUpdateAction& action) {
    seen = kind;
    // The action arrives as uaFail, so a handler that leaves it alone reports the record as not
    // applied.
    EXPECT_EQ(action, uaFail);
    action = answer;
  });
  EXPECT_FALSE(ds->PSUpdateRecord(ukDelete, ds.get()));
  EXPECT_EQ(seen, ukDelete);
  answer = uaApplied;
  EXPECT_TRUE(ds->PSUpdateRecord(ukModify, ds.get()));

  const EOrvaneDatasetError failure(u"Error -193: duplicate", -193);
  // The 7 is this error's own code; it comes back as PreviousError of the new error. Without a
  // previous error that value is 0.
  const EUpdateError previous(u"earlier", u"", 7, 0, nullptr);
  std::unique_ptr<EUpdateError> error = ds->PSGetUpdateException(failure, &previous);
  EXPECT_EQ(error->Message(), u"Error -193: duplicate");
  EXPECT_EQ(error->ErrorCode(), -193);
  EXPECT_EQ(error->PreviousError(), 7);
  ASSERT_NE(dynamic_cast<const EOrvaneDatasetError*>(error->OriginalException()), nullptr);
  EXPECT_EQ(ds->PSGetUpdateException(failure, nullptr)->PreviousError(), 0);
  // An exception that is no dataset error carries no server code, so it is reported with code 1.
  EXPECT_EQ(ds->PSGetUpdateException(Exception(u"other"), nullptr)->ErrorCode(), 1);
}

TEST(OrvBasDSDomains, EveryDomainNumberHasItsKind) {
  // The index is the domain number, so the order of the entries matters: 7 gives otString and 20
  // gives otInt64, both of which the stored procedure tests rely on.
  const std::vector<TOrvaneFieldTypes> expected = {
      otUnknown, otInteger, otInteger, otFloat,   otFloat,    otFloat,  otDate,    otString,
      otString,  otString,  otMemo,    otBinary,  otBlob,     otDateTime, otTime,  otUnknown,
      otUnknown, otUnknown, otUnknown, otInteger, otInt64,    otInteger, otInteger, otInt64,
      otBoolean, otUnknown, otUnknown, otFloat,   otBinary,   otUnknown, otBoolean, otUnknown,
      otString,  otString,  otString,  otString,  otMemo};
  for (Integer domain = 0; domain < Integer(expected.size()); ++domain)
    EXPECT_EQ(OrvDomainDataType(domain), expected[domain]) << domain;
  // 37 is the first number past the table. 257 would turn into 1, and so otInteger, if the number
  // were cut to a byte.
  for (Integer domain : {-1, 37, 255, 256, 257})
    EXPECT_EQ(OrvDomainDataType(domain), otUnknown) << domain;
}

class OrvBasDSStoredProc : public ::testing::Test {
protected:
  OrvBasDSStoredProc() : session(FixtureSession()), proc(TFakeProc::Create()) {
    proc->SetSession(session.get());
    // Each row is name, role and domain. The row with role 0 is left out, so five rows give four
    // parameters, and domain 40 lies outside the table and yields otUnknown.
    proc->Catalogue = {{u"res", 4, 2}, {u"@in", 1, 7}, {u"io", 2, 20}, {u"gone", 0, 2},
                       {u"out", 3, 40}};
  }

  Owned<TFakeSession> session;
  Owned<TFakeProc> proc;
};

TEST_F(OrvBasDSStoredProc, TheCatalogueDescribesTheParametersOnce) {
  // The dot inside the quotes must not split the name. The owner is looked up without its quotes,
  // while the call text keeps them.
  proc->SetProcName(u"\"my.owner\".calc");
  proc->Prepare();
  EXPECT_EQ(proc->Owners, std::vector<String>{u"my.owner"});
  ASSERT_EQ(proc->Params()->Count(), 4);
  const TOrvaneParam* in = proc->Params()->Items(1);
  EXPECT_EQ(in->Name(), u"@in");
  EXPECT_EQ(in->Alias(), u"@in");
  EXPECT_EQ(in->ParamType(), optInput);
  EXPECT_EQ(in->DataType(), otString);
  EXPECT_EQ(proc->Params()->Items(2)->DataType(), otInt64);
  EXPECT_EQ(proc->Params()->Items(3)->DataType(), otUnknown);
  // The statement list holds the call; its change sets the text without looking for variables.
  EXPECT_EQ(proc->Text(), u":res|call \"my.owner\".calc(:in,:io,:out)");
  proc->UnPrepare();
  // Preparing again reuses the description already read, so the owner list does not grow.
  proc->Prepare();
  EXPECT_EQ(proc->Owners.size(), 1u);
  proc->UnPrepare();
  proc->SQL()->SetText(u"select :x");
  EXPECT_EQ(proc->Params()->Count(), 4);
}

TEST_F(OrvBasDSStoredProc, OutputsComeBackByTheirCallNames) {
  proc->SetProcName(u"calc");
  proc->Prepare();
  // The call name drops just one leading @: "@@result" becomes ":@result", as "@in" becomes ":in".
  // UnPrepare follows so that ExecProc builds the call afresh with the new alias.
  proc->Params()->Items(3)->SetAlias(u"@@result");
  proc->UnPrepare();
  // Outputs are matched by call name, so "@result" fills the parameter out with 13. The value for
  // "in" is ignored because that parameter is input only, and it stays unbound.
  proc->Cursor()->Outputs = {{u"res", 11}, {u"io", Int64(12)}, {u"@result", 13}, {u"in", 14}};
  proc->ExecProc();
  EXPECT_EQ(proc->Text(), u":res|call calc(:in,:io,:@result)");
  EXPECT_EQ(proc->ParamByName(u"res")->AsInteger(), 11);
  EXPECT_EQ(proc->ParamByName(u"io")->AsInteger(), 12);
  EXPECT_EQ(proc->ParamByName(u"out")->AsInteger(), 13);
  EXPECT_FALSE(proc->ParamByName(u"@in")->Bound());
  EXPECT_FALSE(proc->HasFlags());

  // A failing execution lets the session go as well.
  session->SetKeepConnection(false);
  proc->UnPrepare();
  proc->SetProcName(u"fail");
  EXPECT_THROW(proc->ExecProc(), EOrvaneDatasetError);
  // The flags must be cleared on the error path too; one left set would keep the session connected
  // although KeepConnection is off.
  EXPECT_FALSE(proc->HasFlags());
  EXPECT_FALSE(session->Connected());
}

} // namespace

} // namespace basetest
