// The demo's datasets: tables filled by a query dataset's ExecSQL with parameters, a query with a
// parameter opened for two values, a master-detail pair through a data source whose detail
// follows the master as it scrolls, and a stored procedure with output parameters and two result
// sets.
#include "DemoSteps.h"
#include "ExampleDatabase.h"
#include "platform/db/DB.h"
#include "sqlanywhere/OrvAsaDS.h"

#include <iostream>
#include <string>

using namespace orv;
using vcl::String;

namespace {

vcl::Owned<TAsaDataset> NewDataset(TAsaSession& session, const String& sql) {
  vcl::Owned<TAsaDataset> ds(TAsaDataset::Create(nullptr));
  ds->SetSession(&session);
  ds->SQL()->SetText(sql);
  return ds;
}

// The rows of an open dataset from its current one on, each field as "name value".
void PrintRest(vcl::TDataSet& ds, const char* indent) {
  if (ds.IsEmpty())
    std::cout << indent << "(no rows)\n";
  for (; !ds.Eof(); ds.Next()) {
    std::cout << indent;
    for (vcl::Integer i = 0; i < ds.FieldCount(); ++i) {
      vcl::TField* field = ds.Fields()->Fields(i);
      std::cout << (i > 0 ? ", " : "") << Utf8(field->FieldName()) << " "
                << (field->IsNull() ? std::string("NULL") : Utf8(field->AsString()));
    }
    std::cout << "\n";
  }
}

void FillTables(TAsaSession& session) {
  vcl::Owned<TAsaDataset> run = NewDataset(
      session, u"create table customers(id int primary key, name varchar(40), city varchar(30))");
  run->ExecSQL();
  run->SQL()->SetText(u"create table orders(id int primary key, customer int, item varchar(30), "
                      u"amount numeric(10,2))");
  run->ExecSQL();

  std::cout << "\nTwo tables, filled through a query dataset's ExecSQL with parameters:\n";
  run->SQL()->SetText(u"insert into customers values (:id, :name, :city)");
  const struct {
    int Id;
    const char16_t* Name;
    const char16_t* City;
  } customers[] = {{1, u"Ada Lovelace", u"London"},
                   {2, u"Blaise Pascal", u"Paris"},
                   {3, u"Charles Babbage", u"London"}};
  for (const auto& c : customers) {
    run->ParamByName(u"id")->SetAsInteger(c.Id);
    run->ParamByName(u"name")->SetAsString(c.Name);
    run->ParamByName(u"city")->SetAsString(c.City);
    run->ExecSQL();
  }
  run->SQL()->SetText(u"insert into orders values (:id, :customer, :item, :amount)");
  const struct {
    int Id;
    int Customer;
    const char16_t* Item;
    double Amount;
  } orders[] = {{10, 1, u"Notebook", 4.5},
                {11, 1, u"Ink", 2.25},
                {12, 3, u"Gear wheels", 120},
                {13, 3, u"Punched cards", 15.75},
                {14, 3, u"Crank", 8}};
  for (const auto& o : orders) {
    run->ParamByName(u"id")->SetAsInteger(o.Id);
    run->ParamByName(u"customer")->SetAsInteger(o.Customer);
    run->ParamByName(u"item")->SetAsString(o.Item);
    run->ParamByName(u"amount")->SetAsFloat(o.Amount);
    run->ExecSQL();
  }
  std::cout << "  " << std::size(customers) << " customers and " << std::size(orders)
            << " orders inserted, one ExecSQL each\n";
  run->SQL()->SetText(u"update orders set amount = amount * 2 where customer = :customer");
  run->ParamByName(u"customer")->SetAsInteger(1);
  run->ExecSQL();
  std::cout << "  update of customer 1's orders: RowsAffected " << run->RowsAffected() << "\n";
}

// A query with a parameter, opened once for each of two values.
void ShowQuery(TAsaSession& session) {
  vcl::Owned<TAsaDataset> ds =
      NewDataset(session, u"select id, name from customers where city = :city order by id");
  std::cout << "\nA query with a parameter found in its text: " << ds->Params()->Count()
            << " parameter, \":" << Utf8(ds->Params()->Items(0)->Name()) << "\"\n";
  for (const char16_t* city : {u"London", u"Paris"}) {
    ds->ParamByName(u"city")->SetAsString(city);
    ds->Open();
    std::cout << "  city = '" << Utf8(String(city)) << "':\n";
    PrintRest(*ds, "    ");
    ds->Close();
  }
}

// The detail's parameter takes the value of the master's field of its name through the data
// source, and the detail opens again whenever the master moves to another row.
void ShowMasterDetail(TAsaSession& session) {
  vcl::Owned<TAsaDataset> master =
      NewDataset(session, u"select id, name from customers order by id");
  vcl::Owned<vcl::TDataSource> source(vcl::TDataSource::Create(nullptr));
  source->SetDataSet(master.get());
  vcl::Owned<TAsaDataset> detail =
      NewDataset(session, u"select id, item, amount from orders where customer = :id order by id");
  detail->SetDataSource(source.get());
  int opens = 0;
  detail->SetAfterOpen([&opens](vcl::TDataSet*) { ++opens; });

  std::cout << "\nA master and its detail through a data source, the master scrolled with Next:\n";
  master->Open();
  detail->Open();
  for (; !master->Eof(); master->Next()) {
    std::cout << "  master: id " << master->FieldByName(u"id")->AsInteger() << ", "
              << Utf8(master->FieldByName(u"name")->AsString()) << "\n";
    detail->First();
    PrintRest(*detail, "    detail: ");
  }
  std::cout << "  the detail was opened " << opens
            << " times in all, by itself and by the master\n";
  detail->Close();
  master->Close();
}

// A procedure with an input parameter, two output parameters and two result sets, its
// parameters described from the catalogue. Executed, it returns its outputs; opened, it shows its
// result sets one after the other.
void ShowStoredProc(TAsaSession& session) {
  vcl::Owned<TAsaDataset> run =
      NewDataset(session, u"create procedure customer_report(in cust int, out order_count int, "
                          u"out total numeric(10,2)) "
                          u"begin "
                          u"select name, city from customers where id = cust; "
                          u"select id, item, amount from orders where customer = cust order by id; "
                          u"select count(*), sum(amount) into order_count, total from orders "
                          u"where customer = cust; "
                          u"end");
  run->ExecSQL();
  std::cout << "\nA stored procedure, customer_report, created in the database.\n";

  vcl::Owned<TAsaStoredProc> proc(TAsaStoredProc::Create(nullptr));
  proc->SetSession(&session);
  proc->SetProcName(u"customer_report");
  proc->Prepare();
  std::cout << "  its parameters as the catalogue describes them:";
  static const char* const roles[] = {"unknown", "in", "in-out", "out", "result"};
  for (vcl::Integer i = 0; i < proc->Params()->Count(); ++i) {
    const TOrvaneParam* p = proc->Params()->Items(i);
    std::cout << (i > 0 ? ", " : " ") << Utf8(p->Name()) << " (" << roles[p->ParamType()] << ")";
  }
  std::cout << "\n  the call statement: " << Utf8(proc->Text()) << "\n";

  proc->ParamByName(u"cust")->SetAsInteger(3);
  proc->ExecProc();
  std::cout << "  ExecProc for customer 3 returns the output parameters: order_count "
            << proc->ParamByName(u"order_count")->AsInteger() << ", total "
            << Utf8(proc->ParamByName(u"total")->AsString()) << "\n";

  proc->Open();
  std::cout << "  Open shows the first result set, the customer:\n";
  PrintRest(*proc, "    ");
  proc->Resume();
  std::cout << "  Resume moves on to the second result set, the orders:\n";
  PrintRest(*proc, "    ");
  proc->Resume();
  std::cout << "  a further Resume ends the procedure; the dataset is "
            << (proc->Active() ? "still open" : "closed") << "\n";
  proc->UnPrepare();
}

} // namespace

void DemoDatasets(const TDemoContext& context) {
  FillTables(context.Session);
  ShowQuery(context.Session);
  ShowMasterDetail(context.Session);
  ShowStoredProc(context.Session);
}
