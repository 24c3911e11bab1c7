#pragma once
// Other libraries' scans of an SQLite file for the dataset benchmark. Each peer's source is built
// only where its package was found, and registers its scan when the program starts.
#include <functional>
#include <string>
#include <vector>

namespace orvbench {

struct TScanTotals {
  int Rows = 0;
  double Sum = 0;
  size_t Length = 0;
};

// Scan(file, query) reads every row of query over the SQLite file, every column's value (an
// integer, a text and a double), and sums them up.
struct TPeerScan {
  std::string Name;
  std::function<TScanTotals(const std::string& file, const char* query)> Scan;
};

inline std::vector<TPeerScan>& PeerScans() {
  static std::vector<TPeerScan> peers;
  return peers;
}

inline bool RegisterPeerScan(TPeerScan peer) {
  PeerScans().push_back(std::move(peer));
  return true;
}

} // namespace orvbench
