// The dataset against SQLite's own speed, in one run: appends and posts through a dataset (each
// post inserts through the cursor and opens the statement again) against SQLite's prepared
// inserts, both in one transaction; and Locate of keys over an ordered dataset (a scan that
// stops at the first row after the key) against SQLite's indexed select.
#include "BenchDatabase.h"

#include "sqlanywhere/OrvAsaDS.h"

#include <random>
#include <stdexcept>
#include <vector>

using namespace orv;
using bench::Database;
using bench::Stopwatch;
using vcl::Integer;
using vcl::String;

namespace {

// The number of appends and of keys to locate, 100 000 and 1 000 unless the environment says
// fewer (ORV_BENCH_APPENDS, ORV_BENCH_KEYS), as for a run under callgrind.
int Setting(const char* name, int standard) {
  const char* given = std::getenv(name);
  return given && std::atoi(given) > 0 ? std::atoi(given) : standard;
}
int Appends() {
  static const int count = Setting("ORV_BENCH_APPENDS", 100000);
  return count;
}
int KeyCount() {
  static const int count = Setting("ORV_BENCH_KEYS", 1000);
  return count;
}
constexpr int kRows = 100000;

Database& TheDatabase() {
  static Database database("bench-ds");
  static const bool filled = (database.MakeTable(kRows), true);
  static_cast<void>(filled);
  return database;
}

// The keys to find: spread over the whole table, in no order.
const std::vector<int>& Keys() {
  static const std::vector<int> keys = [] {
    std::mt19937 random(17);
    std::uniform_int_distribution<int> key(1, kRows);
    std::vector<int> made(static_cast<size_t>(KeyCount()));
    for (int& k : made)
      k = key(random);
    return made;
  }();
  return keys;
}

// Range 0: 0 for a data-entry dataset, whose statement shows none of the rows it appends; 1 for
// a dataset over the whole table, which every post reads again (a tenth of the rows).
void AppendThroughDataset(benchmark::State& state) {
  Database& database = TheDatabase();
  TAsaSession& session = *database.FSession;
  const bool whole = state.range(0) != 0;
  const int appends = whole ? Appends() / 10 : Appends();
  Stopwatch watch(whole ? "dataset append, table" : "dataset append", appends);
  for (auto _ : state) {
    database.Run("create table ins(id int primary key, name varchar(40), amount double)");
    vcl::Owned<TAsaDataset> ds(TAsaDataset::Create(nullptr));
    ds->SetSession(&session);
    ds->SetReadOnly(false);
    ds->SQL()->SetText(whole ? u"select id, name, amount from ins"
                             : u"select id, name, amount from ins where id < 0");
    ds->Open();
    vcl::TField* id = ds->FieldByName(u"id");
    vcl::TField* name = ds->FieldByName(u"name");
    vcl::TField* amount = ds->FieldByName(u"amount");
    watch.Start();
    session.StartTransaction();
    for (int i = 1; i <= appends; ++i) {
      ds->Append();
      id->SetAsInteger(i);
      name->SetAsString(String(u"name ") + vcl::IntToStr(i));
      amount->SetAsFloat(i * 0.5);
      ds->Post();
    }
    session.Commit();
    watch.Stop();
    if (ds->RecordCount() != (whole ? appends : 0))
      throw std::runtime_error("the dataset holds " + std::to_string(ds->RecordCount()) + " rows");
    ds.reset();
    database.Run("drop table ins");
  }
  state.SetItemsProcessed(state.iterations() * appends);
}

void InsertThroughSqlite(benchmark::State& state) {
  bench::InsertThroughSqlite(state, TheDatabase().FFile, Appends());
}

void LocateThroughDataset(benchmark::State& state) {
  vcl::Owned<TAsaDataset> ds(TAsaDataset::Create(nullptr));
  ds->SetSession(TheDatabase().FSession.get());
  ds->SQL()->SetText(u"select id, name, amount from t order by id");
  ds->Open();
  vcl::TField* name = ds->FieldByName(u"name");
  Stopwatch watch("dataset locate", KeyCount());
  for (auto _ : state) {
    watch.Start();
    size_t length = 0;
    for (int key : Keys()) {
      if (!ds->Locate(u"id", Integer(key), {}))
        throw std::runtime_error("key " + std::to_string(key) + " not found");
      length += name->AsString().size();
    }
    watch.Stop();
    benchmark::DoNotOptimize(length);
  }
  state.SetItemsProcessed(state.iterations() * KeyCount());
}

void SelectThroughSqlite(benchmark::State& state) {
  sqlite3* db = nullptr;
  sqlite3_open_v2(TheDatabase().FFile.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db, "select id, name, amount from t where id = ?", -1, &stmt, nullptr) !=
      SQLITE_OK)
    throw std::runtime_error(sqlite3_errmsg(db));
  Stopwatch watch("sqlite select", KeyCount());
  for (auto _ : state) {
    watch.Start();
    size_t length = 0;
    for (int key : Keys()) {
      sqlite3_bind_int(stmt, 1, key);
      if (sqlite3_step(stmt) != SQLITE_ROW)
        throw std::runtime_error("key " + std::to_string(key) + " not found");
      length += static_cast<size_t>(sqlite3_column_bytes(stmt, 1));
      sqlite3_reset(stmt);
    }
    watch.Stop();
    benchmark::DoNotOptimize(length);
  }
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  state.SetItemsProcessed(state.iterations() * KeyCount());
}

BENCHMARK(InsertThroughSqlite)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(AppendThroughDataset)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(SelectThroughSqlite)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(LocateThroughDataset)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  bench::PrintRatio("dataset append", "sqlite insert");
  bench::PrintRatio("dataset append, table", "sqlite insert");
  bench::PrintRatio("dataset locate", "sqlite select");
  return 0;
}
