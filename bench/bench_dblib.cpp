// The client library against SQLite's own speed, in one run: a full scan of a table of a
// million rows through dbpp_fetch_array into a window of 25 rows (a stream, and a stored row
// set) against sqlite3_step with column reads of the same query; and a million prepared
// inserts with host variables in one transaction against SQLite's own prepared inserts, also
// into a decimal column that the engine keeps to its scale, and into a database that keeps no
// transaction log (what the log costs).
#include "dblib/client/SqlRecords.h"

#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <utility>

namespace {

using dblib::Tsqlca;
using dblib::Tsqlda;

constexpr int kRows = 1000000;
constexpr int kWindow = 25;
constexpr const char* kQuery = "select id, name, amount from t";

// The fastest iteration of each benchmark in seconds, for the ratios printed at the end: the
// minimum is the measure least disturbed by other work on the machine.
std::map<std::string, double>& Seconds() {
  static std::map<std::string, double> seconds;
  return seconds;
}

class Timer {
public:
  explicit Timer(std::string key) : FKey(std::move(key)) {}
  void Start() { FStart = std::chrono::steady_clock::now(); }
  void Stop() {
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - FStart).count();
    FBest = FBest > 0 ? std::min(FBest, seconds) : seconds;
  }
  ~Timer() {
    if (FBest > 0)
      Seconds()[FKey] = FBest;
  }

private:
  std::string FKey;
  std::chrono::steady_clock::time_point FStart;
  double FBest = 0;
};

// The client build loaded as the driver loads it, with one connection to a fresh database.
class Client {
public:
  Client() {
    FDir = std::filesystem::temp_directory_path() / ("bench-dblib-" + std::to_string(getpid()));
    std::filesystem::create_directories(FDir);
    std::string path = std::string(ORV_DBLIB_DIR) + "/dblib17.dll";
    FLib = dlopen(path.c_str(), RTLD_NOW);
    if (!FLib)
      throw std::runtime_error(dlerror());
    Get<unsigned (*)(Tsqlca*)>("db_init")(&FCa);
    FEngine = "bench" + std::to_string(getpid());
    Call("db_start_engine", "orvengine -n " + FEngine + " -su utilpw");
    FFile = NewDatabase("bench");
    Execute("create table t(id int primary key, name varchar(40), amount double)");
    Execute("insert into t with recursive r(i) as (select 1 union all select i + 1 from r where"
            " i < " +
            std::to_string(kRows) + ") select i, 'name ' || i, i * 0.5 from r");
    Commit();
  }
  ~Client() {
    Get<unsigned (*)(Tsqlca*, char*)>("db_string_disconnect")(&FCa, nullptr);
    Get<unsigned (*)(Tsqlca*)>("db_fini")(&FCa);
    std::error_code ignored;
    std::filesystem::remove_all(FDir, ignored);
  }
  // Creates a database file (options after the password) and connects the area to it; its path.
  std::string NewDatabase(const std::string& name, const std::string& options = {}) {
    std::string file = (FDir / (name + ".db")).string();
    Call("db_string_connect", "eng=" + FEngine + ";dbn=utility_db;uid=DBA;pwd=utilpw");
    Execute("create database '" + file + "' dba password 'pw' " + options);
    Connect(file);
    return file;
  }
  void Connect(const std::string& file) {
    Call("db_string_connect", "eng=" + FEngine + ";dbf=" + file + ";uid=DBA;pwd=pw");
  }
  const std::filesystem::path& Dir() const { return FDir; }
  template <class F>
  F Get(const char* name) {
    return reinterpret_cast<F>(dlsym(FLib, name));
  }
  void Check(const char* what) {
    if (FCa.sqlcode < 0)
      throw std::runtime_error(std::string(what) + ": " + std::to_string(FCa.sqlcode));
  }
  void Call(const char* name, const std::string& text) {
    Get<unsigned (*)(Tsqlca*, char*)>(name)(&FCa, const_cast<char*>(text.c_str()));
    Check(name);
  }
  void Execute(const std::string& sql) {
    Get<void (*)(Tsqlca*, char*, unsigned)>("dbpp_execute_imm")(&FCa,
                                                                const_cast<char*>(sql.c_str()), 2);
    Check(sql.c_str());
  }
  void Commit() {
    Get<void (*)(Tsqlca*, unsigned)>("dbpp_commit")(&FCa, 0);
    Check("commit");
  }
  void SetRowCounts(const char* value) {
    Tsqlda* area = Alloc(1);
    area->sqld = 1;
    area->sqlvar[0].sqltype = 460;
    area->sqlvar[0].sqllen = static_cast<int16_t>(std::strlen(value) + 1);
    area->sqlvar[0].sqldata = const_cast<char*>(value);
    char name[] = "row_counts";
    Get<void (*)(Tsqlca*, unsigned, unsigned, char*, Tsqlda*)>("dbpp_setoption")(&FCa, 1, 0, name,
                                                                                 area);
    Free(area);
    Check("row_counts");
  }
  int16_t Prepare(const std::string& sql) {
    int16_t number = 0;
    char name[] = "ORV";
    Get<void (*)(Tsqlca*, void*, char*, int16_t*, char*, Tsqlda*, Tsqlda*, unsigned, unsigned,
                 unsigned)>("dbpp_prepare_describe_16")(
        &FCa, nullptr, name, &number, const_cast<char*>(sql.c_str()), nullptr, nullptr, 1, 0, 0);
    Check("prepare");
    return number;
  }
  Tsqlda* Alloc(unsigned n) { return Get<Tsqlda* (*)(unsigned)>("alloc_sqlda")(n); }
  void Free(Tsqlda* area) { Get<void (*)(Tsqlda*)>("free_sqlda")(area); }

  Tsqlca FCa{};
  std::string FFile;

private:
  void* FLib = nullptr;
  std::filesystem::path FDir;
  std::string FEngine;
};

Client& TheClient() {
  static Client client;
  return client;
}

// A scan through the client library: open, array fetches to the end, close.
void ScanThroughLibrary(benchmark::State& state, const char* key, const char* rowCounts,
                        unsigned flags) {
  Client& c = TheClient();
  c.SetRowCounts(rowCounts);
  int16_t number = c.Prepare(kQuery);
  char name[] = "ORV", cursor[] = "ORV-1";
  auto declare = c.Get<void (*)(Tsqlca*, char*, void*, char*, int16_t*, unsigned)>("dbpp_declare");
  auto open = c.Get<void (*)(Tsqlca*, char*, void*, char*, int16_t*, Tsqlda*, unsigned, unsigned,
                             unsigned)>("dbpp_open");
  auto fetch =
      c.Get<void (*)(Tsqlca*, char*, unsigned, int32_t, Tsqlda*, unsigned, unsigned, unsigned)>(
          "dbpp_fetch_array");
  auto close = c.Get<void (*)(Tsqlca*, char*)>("dbpp_close");
  Tsqlda* window = c.Get<Tsqlda* (*)(unsigned)>("alloc_sqlda")(3 * kWindow);
  static char data[kWindow][4 + 41 + 8];
  for (int r = 0; r < kWindow; ++r) {
    window->sqlvar[3 * r] = {497, 4, data[r], window->sqlvar[3 * r].sqlind, {}};
    window->sqlvar[3 * r + 1] = {461, 41, data[r] + 4, window->sqlvar[3 * r + 1].sqlind, {}};
    window->sqlvar[3 * r + 2] = {481, 8, data[r] + 45, window->sqlvar[3 * r + 2].sqlind, {}};
  }
  window->sqld = 3 * kWindow;
  Timer timer(key);
  for (auto _ : state) {
    timer.Start();
    declare(&c.FCa, cursor, nullptr, name, &number, flags);
    open(&c.FCa, cursor, nullptr, name, &number, nullptr, 0, 0, flags);
    c.Check("open");
    int64_t rows = 0, sum = 0;
    for (;;) {
      fetch(&c.FCa, cursor, 2, 1, window, 0, 0, kWindow);
      if (c.FCa.sqlcode != 0)
        break;
      rows += c.FCa.sqlerrd[2];
      for (int r = 0; r < c.FCa.sqlerrd[2]; ++r) {
        int32_t id;
        std::memcpy(&id, data[r], 4);
        sum += id + data[r][4];
      }
    }
    c.Check("fetch");
    close(&c.FCa, cursor);
    timer.Stop();
    benchmark::DoNotOptimize(sum);
    if (rows != kRows)
      state.SkipWithError("not every row arrived");
  }
  state.SetItemsProcessed(state.iterations() * kRows);
  c.Free(window);
}

void BM_ScanStreamThroughLibrary(benchmark::State& state) {
  ScanThroughLibrary(state, "scan.stream", "OFF", 0x2 | 0x4);
}

void BM_ScanStoredThroughLibrary(benchmark::State& state) {
  ScanThroughLibrary(state, "scan.stored", "ON", 0x2);
}

void BM_ScanSqlite(benchmark::State& state) {
  sqlite3* db = nullptr;
  // Without a mutex on the handle, as the engine opens its own.
  sqlite3_open_v2(TheClient().FFile.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX,
                  nullptr);
  sqlite3_stmt* s = nullptr;
  sqlite3_prepare_v2(db, kQuery, -1, &s, nullptr);
  Timer timer("scan.sqlite");
  for (auto _ : state) {
    timer.Start();
    int64_t rows = 0, sum = 0;
    double amounts = 0;
    while (sqlite3_step(s) == SQLITE_ROW) {
      ++rows;
      sum += sqlite3_column_int(s, 0);
      const unsigned char* name = sqlite3_column_text(s, 1);
      sum += name[0] + sqlite3_column_bytes(s, 1);
      amounts += sqlite3_column_double(s, 2);
    }
    sqlite3_reset(s);
    timer.Stop();
    benchmark::DoNotOptimize(sum);
    benchmark::DoNotOptimize(amounts);
    if (rows != kRows)
      state.SkipWithError("not every row arrived");
  }
  state.SetItemsProcessed(state.iterations() * kRows);
  sqlite3_finalize(s);
  sqlite3_close(db);
}

// The insert benchmarks fill a fresh database file in every iteration; the amount column is a
// double, or a decimal that the engine keeps to its scale.
void InsertThroughLibrary(benchmark::State& state, const char* key, const char* amountType,
                          const char* options = "") {
  Client& c = TheClient();
  auto execute =
      c.Get<void (*)(Tsqlca*, void*, char*, int16_t*, Tsqlda*, Tsqlda*)>("dbpp_execute_into");
  char name[] = "ORV";
  Tsqlda* values = c.Alloc(3);
  int32_t id = 0;
  char text[41];
  double amount = 0;
  values->sqlvar[0] = {496, 4, &id, values->sqlvar[0].sqlind, {}};
  values->sqlvar[1] = {460, 41, text, values->sqlvar[1].sqlind, {}};
  values->sqlvar[2] = {480, 8, &amount, values->sqlvar[2].sqlind, {}};
  values->sqld = 3;
  Timer timer(key);
  int round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    c.NewDatabase(std::string(key) + std::to_string(++round), options);
    c.Execute(std::string("create table ins(id int primary key, name varchar(40), amount ") +
              amountType + ")");
    c.Commit();
    int16_t number = c.Prepare("insert into ins values(?, ?, ?)");
    state.ResumeTiming();
    timer.Start();
    for (id = 1; id <= kRows; ++id) {
      std::snprintf(text, sizeof text, "name %d", id);
      amount = id * 0.5;
      execute(&c.FCa, nullptr, name, &number, values, nullptr);
      if (c.FCa.sqlcode != 0) {
        state.SkipWithError("insert failed");
        break;
      }
    }
    c.Commit();
    timer.Stop();
  }
  state.SetItemsProcessed(state.iterations() * kRows);
  c.Free(values);
  c.Connect(c.FFile);
}

void BM_InsertThroughLibrary(benchmark::State& state) {
  InsertThroughLibrary(state, "insert.library", "double");
}

void BM_InsertWithoutLogThroughLibrary(benchmark::State& state) {
  InsertThroughLibrary(state, "insert.nolog", "double", "transaction log off");
}

void BM_InsertNumericThroughLibrary(benchmark::State& state) {
  InsertThroughLibrary(state, "insert.numeric", "numeric(12,2)");
}

void BM_InsertSqlite(benchmark::State& state) {
  Timer timer("insert.sqlite");
  int round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::string file = (TheClient().Dir() / ("sqlite" + std::to_string(++round) + ".db")).string();
    sqlite3* db = nullptr;
    sqlite3_open_v2(file.c_str(), &db,
                    SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    sqlite3_exec(db, "PRAGMA journal_mode = WAL; PRAGMA synchronous = FULL", nullptr, nullptr,
                 nullptr);
    sqlite3_exec(db, "create table ins(id int primary key, name varchar(40), amount double)",
                 nullptr, nullptr, nullptr);
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, "insert into ins values(?, ?, ?)", -1, &s, nullptr);
    state.ResumeTiming();
    timer.Start();
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    char text[41];
    for (int id = 1; id <= kRows; ++id) {
      std::snprintf(text, sizeof text, "name %d", id);
      sqlite3_bind_int(s, 1, id);
      sqlite3_bind_text(s, 2, text, -1, SQLITE_STATIC);
      sqlite3_bind_double(s, 3, id * 0.5);
      if (sqlite3_step(s) != SQLITE_DONE) {
        state.SkipWithError("insert failed");
        break;
      }
      sqlite3_reset(s);
    }
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    timer.Stop();
    state.PauseTiming();
    sqlite3_finalize(s);
    sqlite3_close(db);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}

constexpr int kCalls = 100000;

void DefineAddOne(Client& c) {
  static bool defined = false;
  if (defined)
    return;
  c.Execute("create function add_one(x int) returns int begin return x + 1 end");
  c.Commit();
  defined = true;
}

// A prepared call of a simple function, executed again and again.
void BM_CallThroughLibrary(benchmark::State& state) {
  Client& c = TheClient();
  DefineAddOne(c);
  int16_t number = c.Prepare("?=call add_one(?)");
  auto execute =
      c.Get<void (*)(Tsqlca*, void*, char*, int16_t*, Tsqlda*, Tsqlda*)>("dbpp_execute_into");
  char name[] = "ORV";
  int32_t x = 0, result = 0;
  Tsqlda* in = c.Alloc(2);
  in->sqlvar[0] = {496, 4, nullptr, in->sqlvar[0].sqlind, {}};
  *in->sqlvar[0].sqlind = -1;
  in->sqlvar[1] = {496, 4, &x, in->sqlvar[1].sqlind, {}};
  in->sqld = 2;
  Tsqlda* out = c.Alloc(1);
  out->sqlvar[0] = {496, 4, &result, out->sqlvar[0].sqlind, {}};
  out->sqld = 1;
  Timer timer("call.library");
  for (auto _ : state) {
    timer.Start();
    for (x = 0; x < kCalls; ++x) {
      execute(&c.FCa, nullptr, name, &number, in, out);
      if (c.FCa.sqlcode != 0 || result != x + 1) {
        state.SkipWithError("call failed");
        break;
      }
    }
    timer.Stop();
  }
  state.SetItemsProcessed(state.iterations() * kCalls);
  c.Free(in);
  c.Free(out);
}

// The function in the select list of a query over kCalls rows.
void BM_FunctionInQuery(benchmark::State& state) {
  Client& c = TheClient();
  DefineAddOne(c);
  int16_t number =
      c.Prepare("select sum(add_one(id)) from t where id <= " + std::to_string(kCalls));
  auto execute =
      c.Get<void (*)(Tsqlca*, void*, char*, int16_t*, Tsqlda*, Tsqlda*)>("dbpp_execute_into");
  char name[] = "ORV";
  int64_t sum = 0;
  Tsqlda* out = c.Alloc(1);
  out->sqlvar[0] = {608, 8, &sum, out->sqlvar[0].sqlind, {}};
  out->sqld = 1;
  Timer timer("function.query");
  for (auto _ : state) {
    timer.Start();
    execute(&c.FCa, nullptr, name, &number, nullptr, out);
    timer.Stop();
    if (c.FCa.sqlcode != 0 || sum != int64_t{kCalls} * (kCalls + 3) / 2)
      state.SkipWithError("query failed");
  }
  state.SetItemsProcessed(state.iterations() * kCalls);
  c.Free(out);
}

BENCHMARK(BM_ScanSqlite)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ScanStreamThroughLibrary)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ScanStoredThroughLibrary)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_InsertSqlite)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_InsertThroughLibrary)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_InsertNumericThroughLibrary)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_InsertWithoutLogThroughLibrary)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_CallThroughLibrary)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_FunctionInQuery)->Unit(benchmark::kMillisecond)->Iterations(5);

void PrintRatio(const char* what, const char* ours, const char* theirs, double goal) {
  auto& s = Seconds();
  if (!s.count(ours) || !s.count(theirs))
    return;
  double ratio = s[theirs] / s[ours];
  std::printf("%-26s %.2f of SQLite's own speed (fastest runs; goal %.2f)\n", what, ratio, goal);
}

void PrintMicroseconds(const char* what, const char* key, int count) {
  auto& s = Seconds();
  if (s.count(key))
    std::printf("%-26s %.2f microseconds (fastest run)\n", what, s[key] * 1e6 / count);
}

} // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  PrintRatio("scan, streaming cursor:", "scan.stream", "scan.sqlite", 0.85);
  PrintRatio("scan, stored row set:", "scan.stored", "scan.sqlite", 0.85);
  PrintRatio("prepared inserts:", "insert.library", "insert.sqlite", 0.8);
  PrintRatio("numeric(12,2) inserts:", "insert.numeric", "insert.sqlite", 0.8);
  PrintRatio("inserts without the log:", "insert.nolog", "insert.sqlite", 0.8);
  PrintMicroseconds("call of a stored function:", "call.library", kCalls);
  PrintMicroseconds("function in a query, a row:", "function.query", kCalls);
  benchmark::Shutdown();
}
