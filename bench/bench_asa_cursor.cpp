// The driver's cursor against SQLite's own speed, in one run: a full scan of a table of a
// million rows through TAsaSQL (OpenRead, Next and GetFieldValue of every column) with fetch
// windows of 1, 25 and 200 rows against sqlite3_step with column reads of the same query;
// and a million prepared inserts through ExecutePrepared in one transaction against SQLite's
// own prepared inserts.
#include "BenchDatabase.h"

#include <stdexcept>

using namespace orv;
using bench::Database;
using bench::Seconds;
using bench::Stopwatch;
using vcl::Integer;
using vcl::String;

namespace {

constexpr int kRows = 1000000;
constexpr const char16_t* kQuery = u"select id, name, amount from t";

// A table of a million rows.
Database& TheDatabase() {
  static Database database("bench-asa");
  static const bool filled = (database.MakeTable(kRows), true);
  static_cast<void>(filled);
  return database;
}

// Range 0: the window's rows; range 1: 1 for a forward-only cursor without row counts, which
// the library streams instead of keeping the result's rows.
void ScanThroughCursor(benchmark::State& state) {
  const auto window = static_cast<Integer>(state.range(0));
  const bool stream = state.range(1) != 0;
  TAsaSession& session = *TheDatabase().FSession;
  session.SetWantRowCounts(!stream);
  vcl::Owned<TAsaSQL> cursor(TAsaSQL::Create(nullptr));
  cursor->SetSession(&session);
  cursor->SetWantExceptions(true);
  cursor->SetMaxFetchCount(window);
  if (stream)
    cursor->SetCursorType(actNoScroll);
  Stopwatch watch("cursor " + std::to_string(window) + (stream ? " stream" : ""), kRows);
  const vcl::Variant columns[] = {Integer(0), Integer(1), Integer(2)};
  for (auto _ : state) {
    watch.Start();
    double sum = 0;
    size_t length = 0;
    int rows = 0;
    for (bool more = cursor->OpenRead(kQuery, {}); more; more = cursor->Next()) {
      sum += cursor->GetFieldValue(columns[0]).AsInteger();
      length += cursor->GetFieldValue(columns[1]).AsString().size();
      sum += cursor->GetFieldValue(columns[2]).AsDouble();
      ++rows;
    }
    cursor->Close();
    watch.Stop();
    if (rows != kRows)
      throw std::runtime_error("the scan read " + std::to_string(rows) + " rows");
    benchmark::DoNotOptimize(sum);
    benchmark::DoNotOptimize(length);
  }
  session.SetWantRowCounts(true);
  state.SetItemsProcessed(state.iterations() * kRows);
}

void ScanThroughSqlite(benchmark::State& state) {
  sqlite3* db = nullptr;
  sqlite3_open_v2(TheDatabase().FFile.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_stmt* stmt = nullptr;
  const std::string query = vcl::StringToUtf8(kQuery);
  if (sqlite3_prepare_v2(db, query.c_str(), -1, &stmt, nullptr) != SQLITE_OK)
    throw std::runtime_error(sqlite3_errmsg(db));
  Stopwatch watch("sqlite scan", kRows);
  for (auto _ : state) {
    watch.Start();
    double sum = 0;
    size_t length = 0;
    int rows = 0;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
      sum += sqlite3_column_int(stmt, 0);
      length += static_cast<size_t>(sqlite3_column_bytes(stmt, 1));
      benchmark::DoNotOptimize(sqlite3_column_text(stmt, 1));
      sum += sqlite3_column_double(stmt, 2);
      ++rows;
    }
    sqlite3_reset(stmt);
    watch.Stop();
    if (rows != kRows)
      throw std::runtime_error("the scan read " + std::to_string(rows) + " rows");
    benchmark::DoNotOptimize(sum);
    benchmark::DoNotOptimize(length);
  }
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  state.SetItemsProcessed(state.iterations() * kRows);
}

void InsertThroughCursor(benchmark::State& state) {
  TAsaSession& session = *TheDatabase().FSession;
  Stopwatch watch("cursor insert", kRows);
  for (auto _ : state) {
    Database::Run(session, "create table ins(id int primary key, name varchar(40), amount double)");
    vcl::Owned<TAsaSQL> cursor(TAsaSQL::Create(nullptr));
    cursor->SetSession(&session);
    cursor->SetWantExceptions(true);
    watch.Start();
    session.StartTransaction();
    cursor->PrepareExecute(u"insert into ins values (?, ?, ?)");
    for (int i = 1; i <= kRows; ++i)
      cursor->ExecutePrepared({Integer(i), String(u"name ") + vcl::IntToStr(i), i * 0.5});
    session.Commit();
    watch.Stop();
    cursor.reset();
    Database::Run(session, "drop table ins");
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}

void InsertThroughSqlite(benchmark::State& state) {
  bench::InsertThroughSqlite(state, TheDatabase().FFile, kRows);
}

BENCHMARK(ScanThroughSqlite)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(ScanThroughCursor)
    ->Args({1, 0})
    ->Args({25, 0})
    ->Args({200, 0})
    ->Args({25, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK(InsertThroughSqlite)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(InsertThroughCursor)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  for (const char* window : {"cursor 1", "cursor 25", "cursor 200", "cursor 25 stream"})
    bench::PrintRatio(window, "sqlite scan");
  bench::PrintRatio("cursor insert", "sqlite insert");
  return 0;
}
