// SOCI: rows read one by one from a rowset, each column with get; inserts through a prepared
// statement bound to variables.
#include "Peers.h"

#include <soci/soci.h>
#include <soci/sqlite3/soci-sqlite3.h>

namespace peers {

namespace {

void Read(const soci::row& row, TTotals& totals) {
  totals.Add(row.get<int>(0), row.get<std::string>(1).size(), row.get<double>(2),
             row.get<std::string>(3).size());
}

double Scan(const TFiles& files) {
  soci::session sql(*soci::factory_sqlite3(), "db=" + files.Data + " readonly=true");
  TWatch watch;
  TTotals totals;
  soci::rowset<soci::row> rows = (sql.prepare << kScan);
  for (const soci::row& row : rows)
    Read(row, totals);
  const double seconds = watch.Seconds();
  CheckRows("soci", totals.Rows, files.Rows);
  return seconds;
}

double First(const TFiles& files) {
  soci::session sql(*soci::factory_sqlite3(), "db=" + files.Data + " readonly=true");
  TWatch watch;
  TTotals totals;
  soci::rowset<soci::row> rows = (sql.prepare << kOrdered);
  Read(*rows.begin(), totals);
  const double seconds = watch.Seconds();
  CheckRows("soci", totals.Rows, 1);
  return seconds;
}

double Insert(const TFiles& files) {
  soci::session sql(*soci::factory_sqlite3(), "db=" + files.Scratch + "/soci.db");
  sql << "pragma journal_mode = wal";
  sql << "pragma synchronous = full";
  sql << kCreateInserts;
  TWatch watch;
  {
    soci::transaction transaction(sql);
    int id = 0;
    std::string name, note;
    double amount = 0;
    soci::statement insert = (sql.prepare << kInsert, soci::use(id), soci::use(name),
                              soci::use(amount), soci::use(note));
    for (int n = 1; n <= files.Rows; ++n) {
      id = n;
      name = InsertName(n);
      amount = InsertAmount(n);
      note = InsertNote(n);
      insert.execute(true);
    }
    transaction.commit();
  }
  const double seconds = watch.Seconds();
  sql << "drop table ins";
  return seconds;
}

const bool Registered = RegisterPeer({"SOCI (row by row)", Scan, Insert, First, {}, {}});

} // namespace

} // namespace peers
