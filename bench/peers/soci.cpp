// SOCI's scan: a rowset of rows, each column read with get.
#include "BenchPeers.h"

#include <soci/soci.h>
#include <soci/sqlite3/soci-sqlite3.h>

namespace orvbench {

namespace {

TScanTotals ScanWithSoci(const std::string& file, const char* query) {
  soci::session sql(*soci::factory_sqlite3(), "db=" + file + " readonly=true");
  TScanTotals totals;
  soci::rowset<soci::row> rows = (sql.prepare << query);
  for (const soci::row& row : rows) {
    totals.Sum += row.get<int>(0);
    totals.Length += row.get<std::string>(1).size();
    totals.Sum += row.get<double>(2);
    ++totals.Rows;
  }
  return totals;
}

const bool Registered = RegisterPeerScan({"soci", ScanWithSoci});

} // namespace

} // namespace orvbench
