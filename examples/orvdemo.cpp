// Shows what the SQL-text routines find in an SQL statement.
#include "base/OrvUtil.h"

#include <iostream>
#include <string>
#include <string_view>

using namespace orv;
using vcl::String;

namespace {

constexpr std::string_view SampleStatement =
    "select o.id, o.placed, o.total from sales.\"Order Lines\" o "
    "where o.customer = :customer and o.total >= :minimum "
    "order by o.placed desc, o.id";

void PrintUsage() {
  std::cout << "Usage: orvdemo [SQL statement]\n"
               "       orvdemo --help\n"
               "\n"
               "Prints what the SQL-text routines find in an SQL statement: the first table of\n"
               "its FROM clause (without its owner), the ORDER BY fields with their directions,\n"
               "and the host variables written as a colon and a name. Several arguments are\n"
               "joined by blanks into one statement; quote it so that the shell leaves \"*\"\n"
               "alone. Without a statement a sample one is used.\n";
}

std::string Utf8(const String& text) {
  return vcl::StringToUtf8(text);
}

// The items of a ";"-separated list, which never holds an empty item.
String Item(const String& list, int index) {
  return OrvExtractField(list, u";", index);
}

void PrintFindings(const String& sql) {
  std::cout << "Statement:\n  " << Utf8(sql) << "\n\n";

  const String table = OrvGetTableNameFromSQL(sql);
  std::cout << "Table name:      " << (table.empty() ? "(none)" : Utf8(table)) << "\n";

  String directions;
  const String fields = OrvGetOrderByFromSQL(sql, directions);
  std::cout << "ORDER BY fields: ";
  if (fields.empty())
    std::cout << "(none)\n";
  for (int i = 1; !Item(fields, i).empty(); ++i) {
    const bool descending = Item(directions, i) == u"DESC";
    std::cout << (i > 1 ? "                 " : "") << Utf8(Item(fields, i))
              << (descending ? " (descending)\n" : " (ascending)\n");
  }

  const String params = OrvGetParamsFromSQL(sql);
  std::cout << "Host variables:  ";
  if (params.empty())
    std::cout << "(none)";
  for (int i = 1; !Item(params, i).empty(); ++i)
    std::cout << (i > 1 ? ", " : "") << ":" << Utf8(Item(params, i));
  std::cout << "\n";
}

} // namespace

int main(int argc, char* argv[]) {
  std::string statement;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument == "--help" || argument == "-h") {
      PrintUsage();
      return 0;
    }
    if (!statement.empty())
      statement += ' ';
    statement += argument;
  }
  if (statement.empty()) {
    std::cout << "No statement given; using a sample one (see orvdemo --help).\n\n";
    statement = SampleStatement;
  }
  PrintFindings(vcl::AnsiToString(statement));
  return 0;
}
