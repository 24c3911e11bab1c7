// Scrolls a read-only cursor over 100 rows with a fetch window of 10 rows: forwards, to the
// last row, backwards, to a row by its number and back to the first; then reads the same query
// forward-only.
#include "ExampleDatabase.h"

#include <iostream>

using namespace orv;

namespace {

void Show(const char* step, TAsaSQL& sql) {
  std::cout << step << ": row " << sql.RowPos() << " holds " << sql.GetFieldValue(u"n").AsInteger()
            << "\n";
}

} // namespace

int main() {
  return RunExample("scroll_cursor", [](ExampleDatabase& database) {
    vcl::Owned<TAsaSQL> sql = database.NewStatement();
    sql->Execute(u"create table numbers(n int primary key)", {});
    database.Session().StartTransaction();
    sql->PrepareExecute(u"insert into numbers values (?)");
    for (vcl::Integer n = 1; n <= 100; ++n)
      sql->ExecutePrepared({n * 10});
    database.Session().Commit();
    sql->UnprepareExecute();

    // guide: scroll
    sql->SetMaxFetchCount(10);
    if (!sql->OpenRead(u"select n from numbers where n >= :low order by n", {vcl::Integer(10)}))
      return 1;
    std::cout << "rows: " << sql->RowCount() << "\n";
    Show("first", *sql);
    for (int i = 0; i < 14; ++i)
      sql->Next();
    Show("after 14 steps", *sql);
    sql->Last();
    Show("last", *sql);
    sql->Prev();
    Show("one back", *sql);
    sql->MoveTo(49);
    sql->Next();
    Show("the one after row 49", *sql);
    sql->First();
    Show("first again", *sql);
    sql->Close();
    // guide: end

    // guide: forward-only
    sql->SetCursorType(actNoScroll);
    vcl::Integer total = 0;
    if (sql->OpenRead(u"select n from numbers order by n", {})) {
      do
        total += sql->GetFieldValue(0).AsInteger();
      while (sql->Next());
    }
    sql->Close();
    std::cout << "sum read forward-only: " << total << "\n";
    // guide: end
    return total == 50500 ? 0 : 1;
  });
}
