// Saves a data module with a session and a query dataset with a parameter to a form file,
// reads it back into another data module and opens the query there, and lists the database's
// tables and one table's columns through the catalogue routines.
#include "ExampleDatabase.h"

#include "base/OrvApp.h"
#include "platform/classes/Filer.h"
#include "platform/classes/Strings.h"
#include "platform/forms/Forms.h"
#include "sqlanywhere/OrvAsaDS.h"

#include <iostream>

using namespace orv;

namespace {

// What the example prints, as it should read.
const char* const kExpected = "orders over 50: 2 3\n"
                              "tables: DBA.customers DBA.orders\n"
                              "columns of orders: id customer amount\n";

void Print(const char* title, vcl::TStrings* list) {
  std::cout << title << ":";
  for (vcl::Integer i = 0; i < list->Count(); ++i)
    std::cout << " " << Utf8(list->Strings(i));
  std::cout << "\n";
}

} // namespace

int main() {
  return RunExample("form_files", [](ExampleDatabase& database) {
    TAsaSession& session = database.Session();
    vcl::Owned<TAsaSQL> sql = database.NewStatement();
    sql->Execute(u"create table customers(id int primary key, name varchar(20))", {});
    sql->Execute(u"create table orders(id int primary key, customer int, amount int)", {});
    sql->Execute(u"insert into orders values (1, 1, 20), (2, 1, 75), (3, 2, 900)", {});
    const vcl::String file = vcl::Utf8ToString(
        (std::filesystem::path(Utf8(session.LoginDatabase())).parent_path() / "Sales.dfm")
            .string());
    CapturedOutput output;

    // guide: save-module
    vcl::Owned<vcl::TDataModule> module(vcl::TDataModule::CreateNew(nullptr));
    module->SetName(u"Sales");
    TAsaSession* db = TAsaSession::Create(module.get());
    db->SetName(u"Db");
    db->SetLibraryPath(session.LibraryPath());
    db->SetLoginEngineName(session.LoginEngineName());
    db->SetLoginDatabase(session.LoginDatabase());
    db->SetLoginUser(u"DBA");
    TAsaDataset* big = TAsaDataset::Create(module.get());
    big->SetName(u"BigOrders");
    big->SetSession(db);
    big->SQL()->SetText(u"select id from orders where amount > :least order by id");
    big->ParamByName(u"least")->SetAsInteger(50);
    vcl::WriteComponentResFile(file, module.get());
    module.reset();
    // guide: end

    // guide: load-module
    vcl::Owned<vcl::TDataModule> loaded(vcl::TDataModule::CreateNew(nullptr));
    vcl::ReadComponentResFile(file, loaded.get());
    auto* loadedDb = vcl::As<TAsaSession>(loaded->FindComponent(u"Db"));
    loadedDb->SetLoginPassword(session.LoginPassword());
    auto* orders = vcl::As<TAsaDataset>(loaded->FindComponent(u"BigOrders"));
    orders->Open();
    std::cout << "orders over " << orders->ParamByName(u"least")->AsInteger() << ":";
    for (; !orders->Eof(); orders->Next())
      std::cout << " " << orders->FieldByName(u"id")->AsInteger();
    std::cout << "\n";
    orders->Close();
    // guide: end

    // guide: catalogue
    vcl::Owned<vcl::TStringList> names(vcl::TStringList::Create());
    OrvGetTableNames(u"example", false, true, names.get(), TAsaDataset::StaticClass());
    Print("tables", names.get());
    OrvGetFieldNames(u"example", u"orders", names.get(), TAsaDataset::StaticClass());
    Print("columns of orders", names.get());
    // guide: end
    return output.Matches(kExpected) ? 0 : 1;
  });
}
