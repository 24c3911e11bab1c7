// Creates a database in a temporary folder through the utility database of an engine it starts,
// connects to it, creates a table, and shows what the connection reports.
#include "ExampleDatabase.h"

#include <iostream>

using namespace orv;

int main() {
  return RunExample("create_database", [](ExampleDatabase& database) {
    TAsaSession& session = database.Session();

    // guide: create-table
    vcl::Owned<TAsaSQL> sql(TAsaSQL::Create(nullptr));
    sql->SetSession(&session);
    sql->SetWantExceptions(true);
    sql->Execute(u"create table notes(id int primary key, title varchar(40) not null, "
                 u"created timestamp default current timestamp, body long varchar)",
                 {});
    // guide: end

    // guide: connection-info
    vcl::String value;
    session.GetConnectionInfo(ciEngineName, value);
    std::cout << "engine:   " << Utf8(value) << "\n";
    session.GetConnectionInfo(ciDatabaseName, value);
    std::cout << "database: " << Utf8(value) << "\n";
    std::cout << "version:  " << Utf8(session.GetLibraryVersion()) << "\n";
    session.GetOption(u"blocking_timeout", value);
    std::cout << "blocking_timeout: " << Utf8(value) << " ms\n";
    // guide: end

    sql->OpenRead(u"select count(*) from notes", {});
    std::cout << "table notes created, " << sql->GetFieldValue(0).AsInteger() << " rows\n";
    return 0;
  });
}
