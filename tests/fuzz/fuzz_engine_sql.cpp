// The engine's SQL front end through the client library's entry points, on any statement
// text: executed at once, or prepared and described, then executed or fetched through a
// cursor with NULL host values. Every call answers with a status; none may crash, leak or
// hang.
//
// The engine runs in a scratch folder that is removed at the end. Statements that name files
// (CREATE DATABASE, DROP DATABASE) go to the utility database only when their text holds no
// path delimiter, so that every file they touch lies in the scratch folder. A statement that
// runs longer than a second is cancelled from the wait callback, and SQLite's memory is
// bounded, so that a statement asking for unbounded time or memory ends with an error.
#include "dblib/client/SqlRecords.h"

#include <dlfcn.h>
#include <sqlite3.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

using dblib::Tsqlca;
using dblib::Tsqlda;

namespace {

using Clock = std::chrono::steady_clock;

struct Entries {
  unsigned (*init)(Tsqlca*);
  unsigned (*fini)(Tsqlca*);
  unsigned (*disconnect)(Tsqlca*, char*);
  unsigned (*startEngine)(Tsqlca*, char*);
  unsigned (*connect)(Tsqlca*, char*);
  void (*registerCallback)(Tsqlca*, int, dblib::AnyCallback);
  int (*cancel)(Tsqlca*);
  void (*executeImm)(Tsqlca*, char*, unsigned);
  void (*rollback)(Tsqlca*, unsigned);
  void (*prepare)(Tsqlca*, void*, char*, int16_t*, char*, Tsqlda*, Tsqlda*, unsigned, unsigned,
                  unsigned);
  void (*describe)(Tsqlca*, void*, char*, int16_t*, Tsqlda*, unsigned);
  void (*executeInto)(Tsqlca*, void*, char*, int16_t*, Tsqlda*, Tsqlda*);
  void (*declare)(Tsqlca*, char*, void*, char*, int16_t*, unsigned);
  void (*open)(Tsqlca*, char*, void*, char*, int16_t*, Tsqlda*, unsigned, unsigned, unsigned);
  void (*fetch)(Tsqlca*, char*, unsigned, int32_t, Tsqlda*, unsigned, unsigned);
  void (*close)(Tsqlca*, char*);
  void (*dropStatement)(Tsqlca*, void*, char*, int16_t*);
  Tsqlda* (*allocArea)(unsigned);
  void (*freeArea)(Tsqlda*);
  Tsqlda* (*fillArea)(Tsqlda*);
  void (*freeFilled)(Tsqlda*);
};

Entries gLib;
Tsqlca gUser{}, gUtility{};
std::string gEngine;
int gDatabases = 0;
std::atomic<Clock::rep> gDeadline{0};
std::filesystem::path gScratch;
char gModule[] = "FUZZ";
char gCursor[] = "fuzzcursor";

template <class F>
void Bind(void* library, F& entry, const char* name) {
  entry = reinterpret_cast<F>(dlsym(library, name));
  if (!entry) {
    std::fprintf(stderr, "fuzz_engine_sql: %s missing\n", name);
    std::abort();
  }
}

void OnWait(Tsqlca* ca) {
  if (Clock::now().time_since_epoch().count() > gDeadline.load())
    gLib.cancel(ca);
}

void Run(Tsqlca* ca, const std::string& sql) {
  gLib.executeImm(ca, const_cast<char*>(sql.c_str()), 2);
}

void Require(bool ok, const char* step, const Tsqlca& ca) {
  if (!ok) {
    std::fprintf(stderr, "fuzz_engine_sql: %s failed with %d\n", step, ca.sqlcode);
    std::abort();
  }
}

bool Connect(Tsqlca* ca, const std::string& text) {
  if (ca->sqlcabc) {
    gLib.disconnect(ca, nullptr);
    gLib.fini(ca);
  }
  *ca = Tsqlca{};
  gLib.init(ca);
  std::memcpy(ca->sqlcaid, "SQLCA", 6);
  ca->sqlcabc = sizeof *ca;
  gLib.connect(ca, const_cast<char*>(text.c_str()));
  if (ca->sqlcode != 0)
    return false;
  gLib.registerCallback(ca, dblib::kCallbackWait, reinterpret_cast<dblib::AnyCallback>(OnWait));
  return true;
}

void ConnectUtility() {
  Require(Connect(&gUtility, "eng=" + gEngine + ";dbn=utility_db;uid=DBA;pwd=util"),
          "utility connect", gUtility);
}

// A new database for the user connection: a statement may have dropped the connection or
// changed the password it logs in with.
void ConnectUser() {
  const std::string file = "main" + std::to_string(++gDatabases) + ".db";
  Run(&gUtility, "CREATE DATABASE '" + file + "' DBA PASSWORD 'sql'");
  Require(gUtility.sqlcode == 0, "create database", gUtility);
  Require(
      Connect(&gUser, "eng=" + gEngine + ";dbf=" + (gScratch / file).string() + ";uid=DBA;pwd=sql"),
      "connect", gUser);
  for (const char* sql :
       {"create table t(a int primary key, b varchar(20), c numeric(10,2), d date)",
        "insert into t values(1, 'one', 1.5, '2024-01-31')",
        "insert into t values(2, null, -2.25, null)",
        "create table u(k integer default autoincrement primary key, t long varchar)",
        "create procedure p(in x int, out y int) begin set y = x * 2; end", "commit"}) {
    Run(&gUser, sql);
    Require(gUser.sqlcode >= 0, sql, gUser);
  }
}

void RemoveScratch() {
  std::error_code ignored;
  std::filesystem::remove_all(gScratch, ignored);
}

// Every variable of the area a NULL of type 460, so that a statement's host variables have
// values.
void NullValues(Tsqlda* area) {
  for (int i = 0; i < area->sqld; ++i) {
    area->sqlvar[i].sqltype = 461;
    area->sqlvar[i].sqllen = 1;
    area->sqlvar[i].sqldata = nullptr;
    if (area->sqlvar[i].sqlind)
      *area->sqlvar[i].sqlind = -1;
  }
}

void Prepared(Tsqlca* ca, char* text, unsigned mode) {
  constexpr unsigned kVariables = 16;
  Tsqlda* output = gLib.allocArea(kVariables);
  Tsqlda* input = gLib.allocArea(kVariables);
  int16_t number = 0;
  gLib.prepare(ca, nullptr, gModule, &number, text, output, input, 1, 0, 0);
  if (ca->sqlcode >= 0) {
    gLib.describe(ca, nullptr, gModule, &number, output, 1);
    gLib.describe(ca, nullptr, gModule, &number, input, 2);
    if (input->sqld > input->sqln)
      input->sqld = input->sqln;
    NullValues(input);
    if (output->sqld > output->sqln)
      output->sqld = output->sqln;
    Tsqlda* filled = mode == 1 ? nullptr : gLib.fillArea(output);
    if (mode == 2) {
      gLib.executeInto(ca, nullptr, gModule, &number, input, filled);
    } else if (mode == 3) {
      gLib.declare(ca, gCursor, nullptr, gModule, &number, 0);
      gLib.open(ca, gCursor, nullptr, gModule, &number, input, 0, 0, 0);
      if (ca->sqlcode >= 0) {
        for (int row = 0; row < 4 && ca->sqlcode == 0; ++row)
          gLib.fetch(ca, gCursor, 1, 0, filled, 1, 0);
        gLib.close(ca, gCursor);
      }
    }
    if (filled)
      gLib.freeFilled(filled);
    else
      gLib.freeArea(output);
    gLib.dropStatement(ca, nullptr, gModule, &number);
  } else {
    gLib.freeArea(output);
  }
  gLib.freeArea(input);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  void* library = dlopen(ORV_DBLIB_DIR "/dblib17.dll", RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    std::fprintf(stderr, "fuzz_engine_sql: %s\n", dlerror());
    std::abort();
  }
  Bind(library, gLib.init, "db_init");
  Bind(library, gLib.fini, "db_fini");
  Bind(library, gLib.disconnect, "db_string_disconnect");
  Bind(library, gLib.startEngine, "db_start_engine");
  Bind(library, gLib.connect, "db_string_connect");
  Bind(library, gLib.registerCallback, "db_register_a_callback");
  Bind(library, gLib.cancel, "db_cancel_request");
  Bind(library, gLib.executeImm, "dbpp_execute_imm");
  Bind(library, gLib.rollback, "dbpp_rollback");
  Bind(library, gLib.prepare, "dbpp_prepare_describe_16");
  Bind(library, gLib.describe, "dbpp_describe");
  Bind(library, gLib.executeInto, "dbpp_execute_into");
  Bind(library, gLib.declare, "dbpp_declare");
  Bind(library, gLib.open, "dbpp_open");
  Bind(library, gLib.fetch, "dbpp_fetch");
  Bind(library, gLib.close, "dbpp_close");
  Bind(library, gLib.dropStatement, "dbpp_dropstmt");
  Bind(library, gLib.allocArea, "alloc_sqlda");
  Bind(library, gLib.freeArea, "free_sqlda");
  Bind(library, gLib.fillArea, "fill_sqlda");
  Bind(library, gLib.freeFilled, "free_filled_sqlda");

  std::string pattern = (std::filesystem::temp_directory_path() / "orvfuzz-XXXXXX").string();
  if (!mkdtemp(pattern.data()) || chdir(pattern.c_str()) != 0)
    std::abort();
  gScratch = pattern;
  std::atexit(RemoveScratch);
  sqlite3_hard_heap_limit64(256 << 20);

  gEngine = "fuzz" + std::to_string(getpid());
  Tsqlca admin{};
  gLib.init(&admin);
  std::string line = "orvengine -n " + gEngine + " -su util";
  gLib.startEngine(&admin, line.data());
  Require(admin.sqlcode == 0, "engine start", admin);
  ConnectUtility();
  ConnectUser();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0)
    return 0;
  const unsigned mode = data[0];
  std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  const bool utility = (mode & 4) && text.find_first_of("/\\") == std::string::npos;
  Tsqlca* ca = utility ? &gUtility : &gUser;
  gDeadline = (Clock::now() + std::chrono::seconds(1)).time_since_epoch().count();
  if ((mode & 3) == 0)
    gLib.executeImm(ca, text.data(), 2);
  else
    Prepared(ca, text.data(), mode & 3);
  gDeadline = std::numeric_limits<Clock::rep>::max();
  gLib.rollback(ca, 0);
  if (gUtility.sqlcode < 0) {
    gLib.rollback(&gUtility, 0);
    if (gUtility.sqlcode < 0)
      ConnectUtility();
  }
  if (gUser.sqlcode < 0) {
    gLib.rollback(&gUser, 0);
    if (gUser.sqlcode < 0)
      ConnectUser();
  }
  return 0;
}
