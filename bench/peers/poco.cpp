// POCO Data: the statement fetches rows in batches into vectors, one per column; inserts
// through a prepared statement bound to variables.
#include "Peers.h"

#include <Poco/Data/SQLite/Connector.h>
#include <Poco/Data/Session.h>
#include <Poco/Data/Statement.h>

#include <vector>

namespace peers {

namespace {

using namespace Poco::Data::Keywords;

Poco::Data::Session Open(const std::string& file) {
  Poco::Data::SQLite::Connector::registerConnector();
  return Poco::Data::Session("SQLite", file);
}

double Select(const TFiles& files, const char* sql, bool all) {
  Poco::Data::Session session = Open(files.Data);
  TWatch watch;
  std::vector<int> ids;
  std::vector<std::string> names, notes;
  std::vector<double> amounts;
  Poco::Data::Statement select(session);
  select << sql, into(ids), into(names), into(amounts), into(notes), limit(all ? 1000 : 1);
  TTotals totals;
  while (!select.done()) {
    ids.clear();
    names.clear();
    amounts.clear();
    notes.clear();
    select.execute();
    for (size_t i = 0; i < ids.size(); ++i)
      totals.Add(ids[i], names[i].size(), amounts[i], notes[i].size());
    if (!all)
      break;
  }
  const double seconds = watch.Seconds();
  CheckRows("poco", totals.Rows, all ? files.Rows : 1);
  return seconds;
}

double Scan(const TFiles& files) {
  return Select(files, kScan, true);
}
double First(const TFiles& files) {
  return Select(files, kOrdered, false);
}

double Insert(const TFiles& files) {
  Poco::Data::Session session = Open(files.Scratch + "/poco.db");
  session << "pragma journal_mode = wal", now;
  session << "pragma synchronous = full", now;
  session << kCreateInserts, now;
  TWatch watch;
  session.begin();
  int id = 0;
  std::string name, note;
  double amount = 0;
  Poco::Data::Statement insert(session);
  insert << kInsert, use(id), use(name), use(amount), use(note);
  for (int n = 1; n <= files.Rows; ++n) {
    id = n;
    name = InsertName(n);
    amount = InsertAmount(n);
    note = InsertNote(n);
    insert.execute();
  }
  session.commit();
  const double seconds = watch.Seconds();
  session << "drop table ins", now;
  return seconds;
}

const bool Registered = RegisterPeer({"POCO Data", Scan, Insert, First, {}, {}});

} // namespace

} // namespace peers
