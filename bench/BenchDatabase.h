#pragma once
// What the benchmarks of the driver share: the seconds of the fastest run of each benchmark,
// for the ratios printed at the end, and an engine of the benchmark's own with one database
// and a session on it.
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
#include <string>

namespace bench {

inline std::map<std::string, double>& Seconds() {
  static std::map<std::string, double> seconds;
  return seconds;
}

// Keeps the fastest of the runs it timed under its key, as seconds per item of a run.
class Stopwatch {
public:
  explicit Stopwatch(std::string key, int items) : FKey(std::move(key)), FItems(items) {}
  void Start() { FStart = std::chrono::steady_clock::now(); }
  void Stop() {
    const double run =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - FStart).count();
    FBest = FRuns++ == 0 ? run : std::min(FBest, run);
  }
  ~Stopwatch() {
    if (FRuns)
      Seconds()[FKey] = FBest / FItems;
  }

private:
  std::string FKey;
  int FItems;
  std::chrono::steady_clock::time_point FStart;
  double FBest = 0;
  int FRuns = 0;
};

// Prints how fast ours ran against theirs, as a fraction of their speed, with the time of one
// item of each.
inline void PrintRatio(const std::string& ours, const std::string& theirs) {
  const auto& s = Seconds();
  if (s.count(ours) && s.count(theirs))
    std::printf("%-22s %.5f of SQLite's own speed (%.3f us against %.3f us an item)\n",
                ours.c_str(), s.at(theirs) / s.at(ours), 1e6 * s.at(ours), 1e6 * s.at(theirs));
}

// A database in a temporary folder of its own, created through the utility database of an
// engine the benchmark starts, and a session on it.
class Database {
public:
  // options follow the CREATE DATABASE statement ("transaction log off", say).
  explicit Database(const std::string& prefix, const std::string& options = {}) {
    FDir = std::filesystem::temp_directory_path() / (prefix + "-" + std::to_string(getpid()));
    std::filesystem::create_directories(FDir);
    FFile = (FDir / "bench.db").string();
    const vcl::String engine = vcl::Utf8ToString(prefix + std::to_string(getpid()));
    vcl::Owned<orv::TAsaSession> utility = NewSession();
    utility->SetServerType(orv::stServer);
    utility->SetLoginEngineName(engine);
    utility->SetServerParams(u"-su utilpw");
    utility->SetClientParams(u"dbn=utility_db");
    utility->SetLoginUser(u"DBA");
    utility->SetLoginPassword(u"utilpw");
    utility->Open();
    Run(*utility, "create database '" + FFile + "' dba user 'DBA' dba password 'pw' " + options);
    FSession = NewSession();
    FSession->SetServerType(orv::stServer);
    FSession->SetLoginEngineName(engine);
    FSession->SetLoginDatabase(vcl::Utf8ToString(FFile));
    FSession->SetLoginUser(u"DBA");
    FSession->SetLoginPassword(u"pw");
    FSession->Open();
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
  void Run(const std::string& sql) { Run(*FSession, sql); }
  // The table t(id int primary key, name varchar(40), amount double) of rows rows.
  void MakeTable(int rows) {
    Run("create table t(id int primary key, name varchar(40), amount double)");
    Run("insert into t with recursive r(i) as (select 1 union all select i + 1 from r where i < " +
        std::to_string(rows) + ") select i, 'name ' || i, i * 0.5 from r");
  }

  vcl::Owned<orv::TAsaSession> FSession;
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

// SQLite's own prepared inserts of rows rows of the shape of t into a table of a database
// beside file, in one transaction.
inline void InsertThroughSqlite(benchmark::State& state, const std::string& file, int rows) {
  sqlite3* db = nullptr;
  sqlite3_open((file + ".sqlite").c_str(), &db);
  sqlite3_exec(db, "pragma journal_mode=wal", nullptr, nullptr, nullptr);
  Stopwatch watch("sqlite insert", rows);
  for (auto _ : state) {
    sqlite3_exec(db, "create table ins(id int primary key, name varchar(40), amount double)",
                 nullptr, nullptr, nullptr);
    watch.Start();
    sqlite3_exec(db, "begin", nullptr, nullptr, nullptr);
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, "insert into ins values (?, ?, ?)", -1, &stmt, nullptr);
    char name[32];
    for (int i = 1; i <= rows; ++i) {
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
  state.SetItemsProcessed(state.iterations() * rows);
}

} // namespace bench
