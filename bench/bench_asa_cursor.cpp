// The driver's cursor against SQLite's own speed, in one run: a full scan of a table of a
// million rows through TAsaSQL (OpenRead, Next and GetFieldValue of every column) with fetch
// windows of 1, 25 and 200 rows against sqlite3_step with column reads of the same query;
// and a million prepared inserts through ExecutePrepared in one transaction against SQLite's
// own prepared inserts.
#include "BenchDatabase.h"

using namespace orv;
using namespace orvbench;
using vcl::Integer;
using vcl::String;

namespace {

constexpr const char16_t* kCursorQuery = u"select id, name, amount from t";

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
  Stopwatch watch("cursor " + std::to_string(window) + (stream ? " stream" : ""));
  const vcl::Variant columns[] = {Integer(0), Integer(1), Integer(2)};
  for (auto _ : state) {
    watch.Start();
    double sum = 0;
    size_t length = 0;
    int rows = 0;
    for (bool more = cursor->OpenRead(kCursorQuery, {}); more; more = cursor->Next()) {
      sum += cursor->GetFieldValue(columns[0]).AsInteger();
      length += cursor->GetFieldValue(columns[1]).AsString().size();
      sum += cursor->GetFieldValue(columns[2]).AsDouble();
      ++rows;
    }
    cursor->Close();
    watch.Stop();
    CheckRows(rows);
    benchmark::DoNotOptimize(sum);
    benchmark::DoNotOptimize(length);
  }
  session.SetWantRowCounts(true);
  state.SetItemsProcessed(state.iterations() * kRows);
}

void InsertThroughCursor(benchmark::State& state) {
  TAsaSession& session = *TheDatabase().FSession;
  Stopwatch watch("cursor insert");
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
  const std::string file = TheDatabase().FFile + ".sqlite";
  sqlite3* db = nullptr;
  sqlite3_open(file.c_str(), &db);
  sqlite3_exec(db, "pragma journal_mode=wal", nullptr, nullptr, nullptr);
  Stopwatch watch("sqlite insert");
  for (auto _ : state) {
    sqlite3_exec(db, "create table ins(id int primary key, name varchar(40), amount double)",
                 nullptr, nullptr, nullptr);
    watch.Start();
    sqlite3_exec(db, "begin", nullptr, nullptr, nullptr);
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, "insert into ins values (?, ?, ?)", -1, &stmt, nullptr);
    char name[32];
    for (int i = 1; i <= kRows; ++i) {
      const int length = std::snprintf(name, sizeof name, "name %d", i);
      sqlite3_bind_int(stmt, 1, i);
      sqlite3_bind_text(stmt, 2, name, length, SQLITE_TRANSIENT);
      sqlite3_bind_double(stmt, 3, i * 0.5);
      sqlite3_step(stmt);
      sqlite3_reset(stmt);
    }
    sqlite3_finalize(stmt);
    sqlite3_exec(db, "commit", nullptr, nullptr, nullptr);
    watch.Stop();
    sqlite3_exec(db, "drop table ins", nullptr, nullptr, nullptr);
  }
  sqlite3_close(db);
  state.SetItemsProcessed(state.iterations() * kRows);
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
    PrintRatio(window, "sqlite scan");
  PrintRatio("cursor insert", "sqlite insert");
  return 0;
}
