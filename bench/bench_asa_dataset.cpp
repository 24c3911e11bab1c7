// The query dataset against SQLite's own speed and against other C++ database libraries, in
// one run: a full scan of a table of a million rows through TAsaDataset (Open, Next to the
// end, every field's value read) against sqlite3_step with column reads of the same query, and
// the same scan through SOCI (rowset), Qt SQL (QSqlQuery, forward only) and POCO Data over the
// same SQLite file, each where the build found it.
#include "BenchDatabase.h"
#include "BenchPeers.h"

#include "platform/db/DB.h"
#include "sqlanywhere/OrvAsaDS.h"

using namespace orv;
using namespace orvbench;
using vcl::Integer;

namespace {

// Range 0: 1 for a forward-only cursor without row counts, which the library streams
// instead of keeping the result's rows.
void ScanThroughDataset(benchmark::State& state) {
  const bool stream = state.range(0) != 0;
  TAsaSession& session = *TheDatabase().FSession;
  session.SetWantRowCounts(!stream);
  vcl::Owned<TAsaDataset> ds(TAsaDataset::Create(nullptr));
  ds->SetSession(&session);
  ds->SQL()->SetText(vcl::Utf8ToString(kQuery));
  if (stream)
    ds->SetCursorType(actNoScroll);
  Stopwatch watch(stream ? "dataset stream" : "dataset");
  for (auto _ : state) {
    watch.Start();
    double sum = 0;
    size_t length = 0;
    int rows = 0;
    ds->Open();
    vcl::TField* id = ds->Fields()->Fields(0);
    vcl::TField* name = ds->Fields()->Fields(1);
    vcl::TField* amount = ds->Fields()->Fields(2);
    for (; !ds->Eof(); ds->Next()) {
      sum += id->AsInteger();
      length += name->AsString().size();
      sum += amount->AsFloat();
      ++rows;
    }
    ds->Close();
    watch.Stop();
    CheckRows(rows);
    benchmark::DoNotOptimize(sum);
    benchmark::DoNotOptimize(length);
  }
  session.SetWantRowCounts(true);
  state.SetItemsProcessed(state.iterations() * kRows);
}

// A peer's scan of the engine's file, timed like the others.
void ScanThroughPeer(benchmark::State& state, const TPeerScan& peer) {
  Stopwatch watch(peer.Name);
  for (auto _ : state) {
    watch.Start();
    const TScanTotals totals = peer.Scan(TheDatabase().FFile, kQuery);
    watch.Stop();
    CheckRows(totals.Rows);
    benchmark::DoNotOptimize(totals.Sum);
    benchmark::DoNotOptimize(totals.Length);
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}

BENCHMARK(ScanThroughSqlite)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(ScanThroughDataset)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv) {
  for (const TPeerScan& peer : PeerScans())
    benchmark::RegisterBenchmark(("ScanThrough/" + peer.Name).c_str(),
                                 [&peer](benchmark::State& state) { ScanThroughPeer(state, peer); })
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3);
  benchmark::Initialize(&argc, argv);
  // The database is made before any scan is timed or profiled.
  TheDatabase();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  for (const char* ours : {"dataset", "dataset stream"}) {
    PrintRatio(ours, "sqlite scan");
    for (const TPeerScan& peer : PeerScans())
      PrintRatio(ours, peer.Name);
  }
  for (const char* peer : {"soci", "qt", "poco"})
    if (std::none_of(PeerScans().begin(), PeerScans().end(),
                     [peer](const TPeerScan& p) { return p.Name == peer; }))
      std::printf("%-22s skipped: not found when the benchmarks were configured\n", peer);
  return 0;
}
