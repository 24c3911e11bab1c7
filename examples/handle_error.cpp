// Meets the same error twice: once with exceptions off, reading the result and the session's
// last error, once with exceptions on, catching the driver's exception.
#include "ExampleDatabase.h"

#include <iostream>

using namespace orv;

int main() {
  return RunExample("handle_error", [](ExampleDatabase& database) {
    TAsaSession& session = database.Session();
    vcl::Owned<TAsaSQL> sql = database.NewStatement();
    sql->Execute(u"create table tags(name varchar(20) primary key)", {});
    sql->Execute(u"insert into tags values ('red')", {});

    // guide: error-result
    sql->SetWantExceptions(false);
    if (!sql->Execute(u"insert into tags values ('red')", {}))
      std::cout << "refused, code " << session.LastErrorCode() << ": " << Utf8(session.LastError())
                << "\n";
    // guide: end
    const bool sawCode = session.LastErrorCode() == -1020;

    // guide: error-exception
    sql->SetWantExceptions(true);
    try {
      sql->Execute(u"insert into tags values (?)", {vcl::String(u"a name longer than twenty")});
    } catch (const EAsaException& e) {
      std::cout << "EAsaException, code " << e.ErrorCode() << ": " << Utf8(e.Message()) << "\n";
    }
    // guide: end
    const bool sawException = session.LastErrorCode() == -1079;

    // guide: usage-error
    try {
      sql->Next();
    } catch (const EOrvaneException& e) {
      std::cout << Utf8(e.ClassName()) << ", code " << e.ErrorCode() << ": " << Utf8(e.Message())
                << "\n";
    }
    // guide: end
    return sawCode && sawException ? 0 : 1;
  });
}
