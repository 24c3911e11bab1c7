// POCO Data's scan: the statement fetches the rows in batches into vectors, one per column.
#include "BenchPeers.h"

#include <Poco/Data/SQLite/Connector.h>
#include <Poco/Data/Session.h>
#include <Poco/Data/Statement.h>

#include <vector>

namespace orvbench {

namespace {

TScanTotals ScanWithPoco(const std::string& file, const char* query) {
  using namespace Poco::Data::Keywords;
  Poco::Data::SQLite::Connector::registerConnector();
  Poco::Data::Session session("SQLite", file);
  std::vector<int> ids;
  std::vector<std::string> names;
  std::vector<double> amounts;
  Poco::Data::Statement select(session);
  select << query, into(ids), into(names), into(amounts), limit(1000);
  TScanTotals totals;
  while (!select.done()) {
    ids.clear();
    names.clear();
    amounts.clear();
    select.execute();
    for (size_t i = 0; i < ids.size(); ++i) {
      totals.Sum += ids[i];
      totals.Length += names[i].size();
      totals.Sum += amounts[i];
      ++totals.Rows;
    }
  }
  return totals;
}

const bool Registered = RegisterPeerScan({"poco", ScanWithPoco});

} // namespace

} // namespace orvbench
