#pragma once
// The paths the peer benchmark compares: each times one run of a workload over the table
// t(id int primary key, name varchar(40), amount double, note varchar(100)) and answers its
// seconds. Other libraries' sources are built only where their packages were found, and
// register their paths when the program starts.
#include <chrono>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace peers {

// What a workload runs over: the engine's database file (which SQLite and the other libraries
// open as it stands), a folder for files of their own, and the table's rows.
struct TFiles {
  std::string Data;
  std::string Scratch;
  int Rows = 0;
};

constexpr const char* kScan = "select id, name, amount, note from t";
constexpr const char* kOrdered = "select id, name, amount, note from t order by amount desc";
constexpr const char* kCreateInserts =
    "create table ins(id int primary key, name varchar(40), amount double, note varchar(100))";
constexpr const char* kInsert = "insert into ins values (?, ?, ?, ?)";

// The values of the n-th inserted row, shaped like those of t.
inline std::string InsertName(int n) {
  return "name " + std::to_string(n);
}
inline std::string InsertNote(int n) {
  return "a note on row " + std::to_string(n) + " written by the benchmark";
}
inline double InsertAmount(int n) {
  return n * 0.5;
}

// What a scan read: its rows and a sum over every value, so that no read is left out.
struct TTotals {
  int Rows = 0;
  double Sum = 0;
  void Add(double id, size_t name, double amount, size_t note) {
    Sum += id + static_cast<double>(name) + amount + static_cast<double>(note);
    ++Rows;
  }
};

inline void CheckRows(const char* what, int rows, int expected) {
  if (rows != expected)
    throw std::runtime_error(std::string(what) + " read " + std::to_string(rows) +
                             " rows instead of " + std::to_string(expected));
}

class TWatch {
public:
  TWatch() : FStart(std::chrono::steady_clock::now()) {}
  double Seconds() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - FStart).count();
  }

private:
  std::chrono::steady_clock::time_point FStart;
};

// A path: any workload it lacks stays empty. Scan reads every row and value; Insert fills
// ins with Rows prepared inserts in one transaction; First opens kOrdered and reads its first
// row.
struct TPath {
  std::string Name;
  std::function<double(const TFiles&)> Scan;
  std::function<double(const TFiles&)> Insert;
  std::function<double(const TFiles&)> First;
  std::function<double(const TFiles&)> AdHoc;
  // Steps through every row of kOrdered (raw SQLite alone: the measure of an open that
  // stores the result).
  std::function<double(const TFiles&)> Ordered;
};

inline std::vector<TPath>& Peers() {
  static std::vector<TPath> peers;
  return peers;
}

inline bool RegisterPeer(TPath path) {
  Peers().push_back(std::move(path));
  return true;
}

} // namespace peers
