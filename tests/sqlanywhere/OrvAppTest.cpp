// The catalogue routines over the engine, with tables and procedures of two owners, and a data
// module of the driver's components through binary and text form files.
#include "AsaCursorSupport.h"

#include "base/OrvApp.h"
#include "platform/classes/Filer.h"
#include "platform/db/DB.h"
#include "platform/forms/Forms.h"
#include "sqlanywhere/OrvAlert.h"
#include "sqlanywhere/OrvAsaDS.h"
#include "sqlanywhere/OrvAsaLg.h"

using namespace vcl;
using namespace orv;
using namespace asatest;

namespace {

using Names = std::vector<String>;

Names Lines(TStrings* list) {
  Names lines;
  for (Integer i = 0; i < list->Count(); ++i)
    lines.push_back(list->Strings(i));
  return lines;
}

class OrvAppCatalogue : public AsaCursorTest {
protected:
  void SetUp() override {
    AsaCursorTest::SetUp();
    Run({"grant connect to clerk identified by 'pw'",
         "create table customer(id int primary key, name char(20), city varchar(20))",
         "create table orders(no int, customer int)", "create table clerk.notes(n int)",
         "create view cities as select city from customer",
         "create procedure addsub(in a int, in b int, out s int) begin set s = a + b; end",
         "create procedure clerk.tally() begin select 1 as one; end"});
    FModule.reset(TDataModule::CreateNew(nullptr));
    FSession = TAsaSession::Create(FModule.get());
    FSession->SetLibraryPath(DblibDir());
    FSession->SetLibraryFile(u"dblib17.dll");
    FSession->SetServerType(stServer);
    FSession->SetLoginEngineName(FEngine);
    FSession->SetLoginDatabase(FDbFile);
    FSession->SetLoginUser(u"DBA");
    FSession->SetLoginPassword(u"sql");
    FSession->SetKeepConnection(false);
    FList.reset(TStringList::Create());
    FList->Add(u"stale");
  }
  void TearDown() override {
    FList.reset();
    FModule.reset();
    AsaCursorTest::TearDown();
  }

  Names Tables(bool allCreators, bool qualify) {
    OrvGetTableNames(u"main", allCreators, qualify, FList.get(), TAsaDataset::StaticClass());
    return Lines(FList.get());
  }
  Names Procedures(bool qualify) {
    OrvGetStoredProcNames(u"MAIN", qualify, FList.get(), TAsaDataset::StaticClass());
    return Lines(FList.get());
  }
  Names Fields(const String& table) {
    OrvGetFieldNames(u"main", table, FList.get(), TAsaDataset::StaticClass());
    return Lines(FList.get());
  }

  Owned<TDataModule> FModule;
  TAsaSession* FSession = nullptr;
  Owned<TStringList> FList;
};

TEST_F(OrvAppCatalogue, TablesOfCreatorOneOrOfAllCreators) {
  EXPECT_EQ(Tables(false, false), (Names{u"customer", u"orders"})) << "views are left out";
  EXPECT_EQ(Tables(false, true), (Names{u"DBA.customer", u"DBA.orders"}));
  EXPECT_EQ(Tables(true, true), (Names{u"clerk.notes", u"DBA.customer", u"DBA.orders"}));
  EXPECT_FALSE(FSession->Connected()) << "the routine's hold on the session ends";
  FSession->SetKeepConnection(true);
  Tables(false, false);
  EXPECT_TRUE(FSession->Connected());
}

TEST_F(OrvAppCatalogue, StoredProceduresOfEveryOwner) {
  const Names qualified = Procedures(true);
  const Names plain = Procedures(false);
  ASSERT_EQ(qualified.size(), plain.size());
  auto at = [&](const String& name) {
    return std::find(qualified.begin(), qualified.end(), name) - qualified.begin();
  };
  ASSERT_LT(at(u"DBA.addsub"), static_cast<long>(qualified.size()));
  ASSERT_LT(at(u"clerk.tally"), static_cast<long>(qualified.size()));
  EXPECT_LT(at(u"clerk.tally"), at(u"DBA.addsub")) << "ordered by owner, then name";
  EXPECT_EQ(plain[static_cast<size_t>(at(u"DBA.addsub"))], u"addsub");
}

TEST_F(OrvAppCatalogue, FieldsOfATableWithOrWithoutItsOwner) {
  const Names columns{u"id", u"name", u"city"};
  EXPECT_EQ(Fields(u"customer"), columns) << "in the order of their numbers";
  EXPECT_EQ(Fields(u" DBA .customer"), columns) << "the owner is trimmed";
  EXPECT_EQ(Fields(u"clerk.customer"), Names{}) << "the owner is bound too";
  EXPECT_EQ(Fields(u"clerk.notes"), Names{u"n"});
  EXPECT_EQ(Fields(u"DBA."), Names{});
  EXPECT_EQ(Fields(u"cities"), Names{u"city"});
  EXPECT_EQ(Fields(u"orders"), (Names{u"no", u"customer"}));
}

TEST_F(OrvAppCatalogue, AnUnknownDatabaseEmptiesTheListAndErrorsGoOn) {
  OrvGetTableNames(u"nowhere", true, true, FList.get(), TAsaDataset::StaticClass());
  EXPECT_EQ(FList->Count(), 0);
  OrvGetFieldNames(u"nowhere", u"customer", FList.get(), TAsaDataset::StaticClass());
  EXPECT_EQ(FList->Count(), 0);

  Integer changes = 0;
  FList->SetOnChange([&](TObject*) { ++changes; });
  FSession->SetLoginPassword(u"wrong");
  EXPECT_THROW(Tables(true, false), EAsaException);
  EXPECT_EQ(changes, 1) << "the update bracket closes";
  FSession->SetLoginPassword(u"sql");
  EXPECT_EQ(Tables(false, false).size(), 2u) << "the session was released";
}

// A data module with handlers for its components' events.
class TEventModule : public TDataModule {
  VCL_CLASS(TEventModule, TDataModule)

  static TEventModule* CreateNew(TComponent* owner) {
    return Construct(new TEventModule(owner, 0));
  }
  void NumbersAfterOpen(TDataSet*) { ++Opened; }
  void DbAfterConnect(TObject*) { ++Connected; }
  void CursorBeforeClose(TObject*) {}
  void AlertTimeout(TObject*, bool&) {}

  int Opened = 0;
  int Connected = 0;

protected:
  TEventModule(TComponent* owner, Integer dummy) : TDataModule(owner, dummy) {}
};

VCL_IMPLEMENT_CLASS(TEventModule, {},
                    {Method(u"NumbersAfterOpen", &TEventModule::NumbersAfterOpen),
                     Method(u"DbAfterConnect", &TEventModule::DbAfterConnect),
                     Method(u"CursorBeforeClose", &TEventModule::CursorBeforeClose),
                     Method(u"AlertTimeout", &TEventModule::AlertTimeout)})

void Bind(TComponent* component, const char16_t* event, TComponent* root, const char16_t* method) {
  SetMethodProp(component, GetPropInfo(component->ClassType(), event), {root, method});
}

// A data module holding every kind of the driver's components, linked to one another.
class OrvAppDataModule : public AsaCursorTest {
protected:
  void SetUp() override {
    AsaCursorTest::SetUp();
    MakeNumbers(5);
    Run({"create procedure addsub(in a int, in b int, out s int) begin set s = a + b; end"});
    FModule.reset(TEventModule::CreateNew(nullptr));
    FModule->SetName(u"Data");
    auto* session = TAsaSession::Create(FModule.get());
    session->SetName(u"Db");
    session->SetLibraryPath(DblibDir());
    session->SetServerType(stServer);
    session->SetLoginEngineName(FEngine);
    session->SetLoginDatabase(FDbFile);
    session->SetLoginUser(u"DBA");
    session->SetLoginPassword(u"sql");
    auto* master = TAsaDataset::Create(FModule.get());
    master->SetName(u"Numbers");
    master->SetSession(session);
    Owned<TStringList> sql(TStringList::Create());
    sql->SetText(u"select n from t where n > :low order by n");
    master->SetQuery(sql.get());
    master->ParamByName(u"low")->SetAsInteger(2);
    auto* source = TDataSource::Create(FModule.get());
    source->SetName(u"NumbersSource");
    source->SetDataSet(master);
    auto* detail = TAsaDataset::Create(FModule.get());
    detail->SetName(u"Same");
    detail->SetSession(session);
    sql->SetText(u"select n from t where n = :n");
    detail->SetQuery(sql.get());
    detail->SetDataSource(source);
    auto* proc = TAsaStoredProc::Create(FModule.get());
    proc->SetName(u"Sum");
    proc->SetSession(session);
    proc->SetProcName(u"addsub");
    proc->Prepare();
    proc->UnPrepare();
    session->Close();
    auto* login = TAsaLogin::Create(FModule.get());
    login->SetName(u"Login");
    login->SetSession(session);
    login->SetOptions(TAsaLoginOptions{loAutoConnect});
    auto* cursor = TAsaSQL::Create(FModule.get());
    cursor->SetName(u"Cursor");
    cursor->SetSession(session);
    cursor->SetCursorType(actInsensitive);
    auto* alert = TAsaAlert::Create(FModule.get());
    alert->SetName(u"Alert");
    alert->SetSession(session);
    alert->SetMessageNames(u"orders;stock");
    alert->SetTimeout(250);
    Bind(alert, u"OnTimeout", FModule.get(), u"AlertTimeout");
    Bind(master, u"AfterOpen", FModule.get(), u"NumbersAfterOpen");
    Bind(session, u"AfterConnect", FModule.get(), u"DbAfterConnect");
    Bind(cursor, u"BeforeClose", FModule.get(), u"CursorBeforeClose");
  }
  void TearDown() override {
    FModule.reset();
    AsaCursorTest::TearDown();
  }

  // The module as a binary form file, or through its text form.
  Owned<TMemoryStream> Saved(bool viaText) {
    Owned<TMemoryStream> binary(TMemoryStream::Create());
    binary->WriteComponent(FModule.get());
    binary->SetPosition(0);
    if (!viaText)
      return binary;
    Owned<TMemoryStream> text(TMemoryStream::Create());
    ObjectBinaryToText(binary.get(), text.get());
    FText.assign(static_cast<const char*>(text->Memory()), static_cast<size_t>(text->Size()));
    text->SetPosition(0);
    Owned<TMemoryStream> back(TMemoryStream::Create());
    ObjectTextToBinary(text.get(), back.get());
    back->SetPosition(0);
    return back;
  }

  template <class T>
  T* Found(TComponent* root, const char16_t* name) {
    auto* component = dynamic_cast<T*>(root->FindComponent(name));
    EXPECT_NE(component, nullptr) << StringToUtf8(name);
    return component;
  }

  Owned<TEventModule> FModule;
  std::string FText;
};

TEST_F(OrvAppDataModule, EveryComponentAndLinkTravelsThroughBinaryAndTextForms) {
  for (bool viaText : {false, true}) {
    SCOPED_TRACE(viaText ? "text" : "binary");
    Owned<TMemoryStream> stream = Saved(viaText);
    Owned<TEventModule> copy(TEventModule::CreateNew(nullptr));
    stream->ReadComponent(copy.get());

    auto* session = Found<TAsaSession>(copy.get(), u"Db");
    auto* master = Found<TAsaDataset>(copy.get(), u"Numbers");
    auto* source = Found<TDataSource>(copy.get(), u"NumbersSource");
    auto* detail = Found<TAsaDataset>(copy.get(), u"Same");
    auto* proc = Found<TAsaStoredProc>(copy.get(), u"Sum");
    auto* login = Found<TAsaLogin>(copy.get(), u"Login");
    auto* cursor = Found<TAsaSQL>(copy.get(), u"Cursor");
    auto* alert = Found<TAsaAlert>(copy.get(), u"Alert");
    ASSERT_TRUE(session && master && source && detail && proc && login && cursor && alert);
    EXPECT_EQ(session->LoginDatabase(), FDbFile);
    EXPECT_EQ(session->LoginEngineName(), FEngine);
    EXPECT_EQ(session->ServerType(), stServer);
    EXPECT_EQ(session->LoginPassword(), u"") << "the password is never stored";
    EXPECT_EQ(master->Session(), session);
    EXPECT_EQ(source->DataSet(), master);
    EXPECT_EQ(detail->DataSource(), source);
    EXPECT_EQ(proc->Session(), session);
    EXPECT_EQ(proc->StoredProcName(), u"addsub");
    EXPECT_TRUE(proc->Params()->IsEqual(
        dynamic_cast<TAsaStoredProc*>(FModule->FindComponent(u"Sum"))->Params()));
    EXPECT_EQ(proc->Params()->Count(), 3);
    EXPECT_EQ(login->Session(), session);
    EXPECT_EQ(login->Options(), TAsaLoginOptions{loAutoConnect});
    EXPECT_EQ(cursor->Session(), session);
    EXPECT_EQ(cursor->CursorType(), actInsensitive);
    EXPECT_EQ(alert->Session(), session);
    EXPECT_EQ(alert->MessageNames(), u"orders;stock");
    EXPECT_EQ(alert->Timeout(), 250);
    EXPECT_EQ(GetMethodProp(alert, GetPropInfo(alert->ClassType(), u"OnTimeout")).Name,
              u"AlertTimeout");
    ASSERT_EQ(master->Params()->Count(), 1);
    EXPECT_EQ(master->ParamByName(u"low")->AsInteger(), 2);
    EXPECT_TRUE(master->ParamByName(u"low")->Bound());

    session->SetLoginPassword(u"sql");
    master->Open();
    detail->Open();
    EXPECT_EQ(master->FieldByName(u"n")->AsInteger(), 3) << "the stored parameter selects";
    EXPECT_EQ(copy->Opened, 1) << "events are bound by name";
    EXPECT_EQ(copy->Connected, 1);
    EXPECT_EQ(GetMethodProp(cursor, GetPropInfo(cursor->ClassType(), u"BeforeClose")).Name,
              u"CursorBeforeClose");
    EXPECT_EQ(detail->FieldByName(u"n")->AsInteger(), 3) << "the detail follows its master";
    master->Next();
    EXPECT_EQ(detail->FieldByName(u"n")->AsInteger(), 4);
    proc->ParamByName(u"a")->SetAsInteger(2);
    proc->ParamByName(u"b")->SetAsInteger(5);
    proc->ExecProc();
    EXPECT_EQ(proc->ParamByName(u"s")->AsInteger(), 7);
  }
  EXPECT_NE(FText.find("object Data: TEventModule"), std::string::npos) << FText;
  EXPECT_NE(FText.find("AfterOpen = NumbersAfterOpen"), std::string::npos) << FText;
  EXPECT_NE(FText.find("object Login: TAsaLogin"), std::string::npos) << FText;
  EXPECT_NE(FText.find("Params.Data = {"), std::string::npos) << FText;
  EXPECT_EQ(FText.find("LoginPassword"), std::string::npos) << FText;
}

} // namespace
