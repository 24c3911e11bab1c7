// Inserts rows through host variables inside one transaction: a prepared statement run once per
// row, committed together; then a second transaction that is rolled back.
#include "ExampleDatabase.h"

#include "platform/rtl/Convert.h"
#include "platform/rtl/DateTime.h"

#include <iostream>

using namespace orv;

namespace {

vcl::Integer CountRows(TAsaSQL& sql) {
  sql.OpenRead(u"select count(*) from orders", {});
  const vcl::Integer rows = sql.GetFieldValue(0).AsInteger();
  sql.Close();
  return rows;
}

} // namespace

int main() {
  return RunExample("insert_transaction", [](ExampleDatabase& database) {
    TAsaSession& session = database.Session();
    // guide: blocking-timeout
    session.SetOption(u"blocking_timeout", u"5000");
    // guide: end
    vcl::Owned<TAsaSQL> sql = database.NewStatement();
    sql->Execute(u"create table orders(id int primary key, customer varchar(30), "
                 u"placed date, total numeric(10,2), note long varchar)",
                 {});

    // guide: insert-transaction
    session.StartTransaction();
    try {
      sql->PrepareExecute(u"insert into orders values (:id, :customer, :placed, :total, :note)");
      for (vcl::Integer id = 1; id <= 3; ++id)
        sql->ExecutePrepared({id, vcl::String(u"customer ") + vcl::IntToStr(id),
                              vcl::Variant::FromDateTime(vcl::EncodeDate(2024, 5, id)), 12.5 * id,
                              vcl::Null()});
      session.Commit();
    } catch (...) {
      session.Rollback();
      throw;
    }
    // guide: end
    std::cout << "committed: " << CountRows(*sql) << " rows\n";

    // guide: rollback
    session.StartTransaction();
    sql->Execute(u"delete from orders where total > ?", {20.0});
    std::cout << "deleted " << sql->RowsProcessed() << " rows, then rolled back\n";
    session.Rollback();
    // guide: end
    const vcl::Integer rows = CountRows(*sql);
    std::cout << "after the rollback: " << rows << " rows\n";
    return rows == 3 ? 0 : 1;
  });
}
