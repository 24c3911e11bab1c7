// Defines a procedure and a function in the database and calls them: a call with input values,
// a function's result through "? = call", an output parameter, and the result set of a
// procedure read through a cursor.
#include "ExampleDatabase.h"

#include <iostream>

using namespace orv;

int main() {
  return RunExample("procedures", [](ExampleDatabase& database) {
    vcl::Owned<TAsaSQL> sql = database.NewStatement();
    sql->Execute(u"create table parts(id int primary key, name varchar(20), price double)", {});

    // guide: define
    sql->Execute(u"create procedure add_part(in p_id int, in p_name varchar(20), "
                 u"in p_price double default 1)\n"
                 u"begin\n"
                 u"  insert into parts values (p_id, p_name, p_price);\n"
                 u"end",
                 {});
    sql->Execute(u"create function with_tax(amount double) returns double\n"
                 u"begin\n"
                 u"  return amount * 1.2;\n"
                 u"end",
                 {});
    sql->Execute(u"create procedure dearest(out p_name varchar(20))\n"
                 u"begin\n"
                 u"  select name into p_name from parts order by price desc limit 1;\n"
                 u"end",
                 {});
    sql->Execute(u"create procedure cheaper(in p_limit double) result(id int, name varchar(20))\n"
                 u"begin\n"
                 u"  select id, name from parts where price < p_limit order by id;\n"
                 u"end",
                 {});
    // guide: end

    // guide: call
    sql->Execute(u"call add_part(?, ?, ?)", {vcl::Integer(1), vcl::String(u"bolt"), 0.5});
    sql->Execute(u"call add_part(?, ?, ?)", {vcl::Integer(2), vcl::String(u"gear"), 7.25});
    sql->Execute(u"call add_part(?, ?)", {vcl::Integer(3), vcl::String(u"nut")});

    sql->Execute(u"? = call with_tax(?)", {10.0});
    std::cout << "with_tax(10) = " << sql->GetOutVar(0).AsDouble() << "\n";

    sql->Execute(u"call dearest(?)", {});
    std::cout << "dearest: " << Utf8(sql->GetOutVar(u"p_name").AsString()) << "\n";
    // guide: end

    // guide: result-set
    if (sql->OpenRead(u"call cheaper(?)", {5.0}))
      do
        std::cout << "cheaper than 5: " << sql->GetFieldValue(u"id").AsInteger() << " "
                  << Utf8(sql->GetFieldValue(u"name").AsString()) << "\n";
      while (sql->Next());
    sql->Close();
    // guide: end
    return 0;
  });
}
