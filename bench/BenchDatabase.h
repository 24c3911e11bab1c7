#pragma once
// What the driver's benchmarks share: an engine of their own with a database of a million rows
// (id int, name varchar(40), amount double), a session on it, SQLite's own scan of the same
// table, and stopwatches that keep the fastest run of each benchmark for the ratios printed at
// the end.
#include "sqlanywhere/OrvAsa.h"

#include "platform/rtl/Convert.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>

namespace orvbench {

constexpr int kRows = 1000000;
constexpr const char* kQuery = "select id, name, amount from t";

// The seconds of the fastest run of each benchmark.
inline std::map<std::string, double>& Seconds() {
  static std::map<std::string, double> seconds;
  return seconds;
}

class Stopwatch {
public:
  explicit Stopwatch(std::string key) : FKey(std::move(key)) {}
  void Start() { FStart = std::chrono::steady_clock::now(); }
  void Stop() {
    const double run =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - FStart).count();
    FBest = FRuns++ == 0 ? run : std::min(FBest, run);
  }
  ~Stopwatch() {
    if (FRuns)
      Seconds()[FKey] = FBest;
  }

private:
  std::string FKey;
  std::chrono::steady_clock::time_point FStart;
  double FBest = 0;
  int FRuns = 0;
};

// Prints how fast "ours" ran against "theirs", when both ran.
inline void PrintRatio(const std::string& ours, const std::string& theirs) {
  const auto& s = Seconds();
  if (s.count(ours) && s.count(theirs))
    std::printf("%-22s %.2f of %s's speed\n", ours.c_str(), s.at(theirs) / s.at(ours),
                theirs.c_str());
}

// Throws unless a scan read every row.
inline void CheckRows(int rows) {
  if (rows != kRows)
    throw std::runtime_error("the scan read " + std::to_string(rows) + " rows");
}

class Database {
public:
  Database() {
    FDir = std::filesystem::temp_directory_path() / ("bench-asa-" + std::to_string(getpid()));
    std::filesystem::create_directories(FDir);
    FFile = (FDir / "bench.db").string();
    const vcl::String engine = vcl::Utf8ToString("benchasa" + std::to_string(getpid()));
    {
      vcl::Owned<orv::TAsaSession> utility = NewSession();
      utility->SetServerType(orv::stServer);
      utility->SetLoginEngineName(engine);
      utility->SetServerParams(u"-su utilpw");
      utility->SetClientParams(u"dbn=utility_db");
      utility->SetLoginUser(u"DBA");
      utility->SetLoginPassword(u"utilpw");
      utility->Open();
      Run(*utility, "create database '" + FFile + "' dba user 'DBA' dba password 'pw'");
      FSession = NewSession();
      FSession->SetServerType(orv::stServer);
      FSession->SetLoginEngineName(engine);
      FSession->SetLoginDatabase(vcl::Utf8ToString(FFile));
      FSession->SetLoginUser(u"DBA");
      FSession->SetLoginPassword(u"pw");
      FSession->Open();
    }
    Run(*FSession, "create table t(id int primary key, name varchar(40), amount double)");
    Run(*FSession, "insert into t with recursive r(i) as (select 1 union all select i + 1 from r "
                   "where i < " +
                       std::to_string(kRows) + ") select i, 'name ' || i, i * 0.5 from r");
  }
  ~Database() {
    FSession.reset();
    std::error_code ignored;
    std::filesystem::remove_all(FDir, ignored);
  }

  static void Run(orv::TAsaSession& session, const std::string& sql) {
    vcl::Owned<orv::TAsaSQL> statement(orv::TAsaSQL::Create(nullptr));
    statement->SetSession(&session);
    statement->SetWantExceptions(true);
    statement->Execute(vcl::Utf8ToString(sql), {});
  }

  vcl::Owned<orv::TAsaSession> FSession;
  // The engine's database file, which SQLite opens as it stands.
  std::string FFile;

private:
  static vcl::Owned<orv::TAsaSession> NewSession() {
    vcl::Owned<orv::TAsaSession> session(orv::TAsaSession::Create(nullptr));
    session->SetLibraryPath(vcl::Utf8ToString(ORV_DBLIB_DIR));
    session->SetLibraryFile(u"dblib17.dll");
    return session;
  }

  std::filesystem::path FDir;
};

inline Database& TheDatabase() {
  static Database database;
  return database;
}

// SQLite's own scan of the table: sqlite3_step and a read of every column.
inline void ScanThroughSqlite(benchmark::State& state) {
  sqlite3* db = nullptr;
  sqlite3_open_v2(TheDatabase().FFile.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db, kQuery, -1, &stmt, nullptr) != SQLITE_OK)
    throw std::runtime_error(sqlite3_errmsg(db));
  Stopwatch watch("sqlite scan");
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
    CheckRows(rows);
    benchmark::DoNotOptimize(sum);
    benchmark::DoNotOptimize(length);
  }
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  state.SetItemsProcessed(state.iterations() * kRows);
}

} // namespace orvbench
