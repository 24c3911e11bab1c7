// Reads and runs statements through the datasets: a query with a parameter, a detail query
// that follows its master through a data source, a statement run by ExecSQL, and a stored
// procedure with output parameters and two result sets.
#include "ExampleDatabase.h"

#include "sqlanywhere/OrvAsaDS.h"

#include <iostream>

using namespace orv;

namespace {

// What the example prints, as it should read.
const char* const kExpected = "orders over 50: 10 (250) 12 (75) 13 (900), 3 records\n"
                              "Ada: 10 (250) 11 (40)\n"
                              "Brook: 12 (75)\n"
                              "Cole: 13 (900)\n"
                              "the discount touched 2 rows\n"
                              "Ada: 2 orders, 280 in all\n"
                              "first result set: Ada\n"
                              "second result set: 10 (245) 11 (35)\n";

} // namespace

int main() {
  return RunExample("datasets", [](ExampleDatabase& database) {
    TAsaSession& session = database.Session();
    vcl::Owned<TAsaSQL> sql = database.NewStatement();
    sql->Execute(u"create table customers(id int primary key, name varchar(20))", {});
    sql->Execute(u"create table orders(id int primary key, customer int, amount int)", {});
    sql->Execute(u"insert into customers values (1, 'Ada'), (2, 'Brook'), (3, 'Cole')", {});
    // The amounts feed every figure in kExpected: 40 falls below the first query's limit, and
    // customer 1 has two orders so that the detail query, the discount and the procedure each
    // handle more than one row.
    sql->Execute(u"insert into orders values (10, 1, 250), (11, 1, 40), (12, 2, 75), "
                 u"(13, 3, 900)",
                 {});
    CapturedOutput output;

    // guide: query
    vcl::Owned<TAsaDataset> query(TAsaDataset::Create(nullptr));
    query->SetSession(&session);
    query->SQL()->SetText(u"select id, amount from orders where amount > :least order by id");
    // Bound before Open, which runs the query with it. The comparison is strict: of 250, 40, 75
    // and 900, three amounts exceed 50, hence "3 records".
    query->ParamByName(u"least")->SetAsInteger(50);
    query->Open();
    std::cout << "orders over 50:";
    for (; !query->Eof(); query->Next())
      std::cout << " " << query->FieldByName(u"id")->AsInteger() << " ("
                << query->FieldByName(u"amount")->AsInteger() << ")";
    // Read after the loop has gone through all the rows and before Close ends the result.
    std::cout << ", " << query->RecordCount() << " records\n";
    query->Close();
    // guide: end

    // guide: master-detail
    vcl::Owned<TAsaDataset> customers(TAsaDataset::Create(nullptr));
    customers->SetSession(&session);
    // The alias matters: the detail's :customer parameter is matched by name with a field of the
    // master, and the table's own column is called id.
    customers->SQL()->SetText(u"select id as customer, name from customers order by id");
    vcl::Owned<vcl::TDataSource> source(vcl::TDataSource::Create(nullptr));
    source->SetDataSet(customers.get());

    vcl::Owned<TAsaDataset> orders(TAsaDataset::Create(nullptr));
    orders->SetSession(&session);
    orders->SQL()->SetText(u"select id, amount from orders where customer = :customer "
                           u"order by id");
    // Takes the place of a ParamByName call: nothing in this function sets :customer, its value
    // comes from the current row of the dataset behind the source.
    orders->SetDataSource(source.get());

    // The master opens first so that it has a current row to supply :customer when the detail
    // opens.
    customers->Open();
    orders->Open();
    // Each Next on the master also changes the rows of the detail, so the inner loop needs no call
    // to close, bind or reopen it.
    for (; !customers->Eof(); customers->Next()) {
      std::cout << Utf8(customers->FieldByName(u"name")->AsString()) << ":";
      // First puts the detail on its first row for each customer, since the previous pass of this
      // loop ran it to its end.
      for (orders->First(); !orders->Eof(); orders->Next())
        std::cout << " " << orders->FieldByName(u"id")->AsInteger() << " ("
                  << orders->FieldByName(u"amount")->AsInteger() << ")";
      std::cout << "\n";
    }
    // The detail closes before the master it takes its parameter from.
    orders->Close();
    customers->Close();
    // guide: end

    // guide: exec-sql
    vcl::Owned<TAsaDataset> discount(TAsaDataset::Create(nullptr));
    discount->SetSession(&session);
    // Customer 1 has orders 10 and 11, so two rows change: 250 becomes 245 and 40 becomes 35. The
    // procedure's total and its second result set below depend on these new amounts.
    discount->SQL()->SetText(u"update orders set amount = amount - :off where customer = :who");
    discount->ParamByName(u"off")->SetAsInteger(5);
    discount->ParamByName(u"who")->SetAsInteger(1);
    discount->ExecSQL();
    std::cout << "the discount touched " << discount->RowsAffected() << " rows\n";
    // guide: end

    // guide: define-proc
    sql->Execute(u"create procedure order_report(in p_customer int, out p_count int, "
                 u"out p_total int)\n"
                 u"begin\n"
                 u"  select count(*), sum(amount) into p_count, p_total from orders\n"
                 u"    where customer = p_customer;\n"
                 u"  select name from customers where id = p_customer;\n"
                 u"  select id, amount from orders where customer = p_customer order by id;\n"
                 u"end",
                 {});
    // guide: end

    // guide: exec-proc
    vcl::Owned<TAsaStoredProc> report(TAsaStoredProc::Create(nullptr));
    report->SetSession(&session);
    report->SetProcName(u"order_report");
    // Has to follow SetProcName and come before ParamByName: no parameter is declared here by
    // hand, so the names used below come from describing the procedure.
    report->Prepare();
    report->ParamByName(u"p_customer")->SetAsInteger(1);
    // Runs the procedure for its output parameters: p_count is 2 and p_total is 245 + 35 = 280.
    // The result sets are read separately, by the Open below.
    report->ExecProc();
    std::cout << "Ada: " << report->ParamByName(u"p_count")->AsInteger() << " orders, "
              << report->ParamByName(u"p_total")->AsInteger() << " in all\n";
    // guide: end

    // guide: result-sets
    report->Open();
    // One row is expected, as the procedure selects a customer by primary key, so the field is
    // read without a loop.
    std::cout << "first result set: " << Utf8(report->FieldByName(u"name")->AsString()) << "\n";
    // Moves from the procedure's first select to its second. The fields change with it, from name
    // to id and amount, so a field pointer obtained before this call should not be used after it.
    report->Resume();
    std::cout << "second result set:";
    // Starts from the row Resume left current, with no call to First.
    for (; !report->Eof(); report->Next())
      std::cout << " " << report->FieldByName(u"id")->AsInteger() << " ("
                << report->FieldByName(u"amount")->AsInteger() << ")";
    std::cout << "\n";
    // The open result set is closed before the prepared call is released.
    report->Close();
    report->UnPrepare();
    // guide: end
    return output.Matches(kExpected) ? 0 : 1;
  });
}
