// Changes rows through a cursor opened for writing: an update of the current row, a lock and a
// delete inside a transaction, an insert, and the refusal of a row that another connection
// changed since the cursor fetched it.
#include "ExampleDatabase.h"

#include <iostream>

using namespace orv;

namespace {

void PrintStock(TAsaSQL& sql) {
  if (sql.OpenRead(u"select id, item, qty from stock order by id", {}))
    do
      std::cout << "  " << sql.GetFieldValue(u"id").AsInteger() << " "
                << Utf8(sql.GetFieldValue(u"item").AsString()) << " "
                << sql.GetFieldValue(u"qty").AsInteger() << "\n";
    while (sql.Next());
  sql.Close();
}

} // namespace

int main() {
  return RunExample("positioned", [](ExampleDatabase& database) {
    TAsaSession& session = database.Session();
    vcl::Owned<TAsaSQL> sql = database.NewStatement();
    sql->Execute(u"create table stock(id int primary key, item varchar(20), qty int)", {});
    sql->Execute(u"insert into stock values (1, 'bolt', 10), (2, 'nut', 20), (3, 'gear', 30)", {});

    // guide: modify
    sql->OpenWrite(u"select id, item, qty from stock order by id", {});
    sql->SetFieldValue(u"qty", vcl::Integer(15));
    sql->Modify();

    session.StartTransaction();
    sql->Next();
    sql->Lock();
    sql->Delete();
    session.Commit();

    sql->SetFieldValue(u"id", vcl::Integer(4));
    sql->SetFieldValue(u"item", vcl::String(u"washer"));
    sql->SetFieldValue(u"qty", vcl::Integer(40));
    sql->Append();
    std::cout << "the cursor stands on the new row " << sql->GetFieldValue(u"id").AsInteger()
              << "\n";
    sql->Close();
    // guide: end
    PrintStock(*sql);

    // guide: row-changed
    sql->OpenWrite(u"select id, qty from stock where id = 3", {});
    {
      vcl::Owned<TAsaSession> other = database.Connect();
      vcl::Owned<TAsaSQL> change(TAsaSQL::Create(nullptr));
      change->SetSession(other.get());
      change->Execute(u"update stock set qty = 0 where id = 3", {});
    }
    sql->SetFieldValue(u"qty", vcl::Integer(33));
    try {
      sql->Modify();
    } catch (const EAsaException& e) {
      std::cout << "refused, code " << e.ErrorCode() << ": " << Utf8(e.Message()) << "\n";
    }
    sql->Close();
    // guide: end
    const bool refused = session.LastErrorCode() == -1092;
    PrintStock(*sql);
    return refused ? 0 : 1;
  });
}
