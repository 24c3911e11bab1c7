// The driver's paths against SQLite's own and against other C++ database libraries, in one
// program: a scan of every row and value of a table of a million rows, a million prepared
// inserts in one transaction, the first row of an ORDER BY, the peak memory of a process that
// scans, and a run of many distinct short statements with schema changes between them. The
// rounds interleave the paths; each path's ratio to raw SQLite opened as the engine opens its
// handles (without a mutex) is the median of the rounds' ratios.
//
//   peers [--rows N] [--rounds N] [--path NAME] [--workload scan|insert|first|adhoc|memory]
//         [--log off]
//
// --path and --workload run only the paths whose names start with NAME and that workload (as
// for a run under callgrind); --log off makes the engine's database without its transaction
// log; ORV_BENCH_ROWS and ORV_BENCH_ROUNDS give the defaults.
#include "Peers.h"

#include "../BenchDatabase.h"
#include "dblib/client/SqlRecords.h"
#include "platform/db/DB.h"
#include "sqlanywhere/OrvAsaDS.h"

#include <dlfcn.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <unordered_map>

// Builds the benchmark's database, times the chosen paths in rounds and prints ratios. Paths()
// gathers TPath records of functions, kColumns names a workload in such a record, and Main runs
// them and files the seconds by workload and path name, so those names are the keys that hold the
// report together. The engine paths share one session and one library connection, both made on
// first use from Target(), which therefore has to be set before a path runs. Memory is measured
// apart: PeakOfScan starts this program again, and main hands that child to ChildScan.
// CloseConnections ends the shared connections before the children start and before the database
// goes.
extern char** environ;

namespace peers {

namespace {

using orv::TAsaSession;
using vcl::Integer;
using vcl::String;

// Both a title in the report and the key under which Main finds the times it divides by. A --path
// that leaves this path out leaves the ratio cells blank.
constexpr const char* kBaseline = "raw SQLite, without mutex";
// With 2000 statements AdHoc makes 20 schema changes, ten creates and ten drops, so the scratch
// table is gone at the end.
constexpr int kAdHocStatements = 2000;
// Shared by SmallTables, which makes the tables, and AdHoc, which picks one by n % kSmallTables,
// so the names in the queries exist.
constexpr int kSmallTables = 5;

// --- The engine's side: a session of the driver and a connection of the client library -----

// Where the engine paths connect: the database the program made, through the engine it
// started; or, in a child that measures memory, an engine of the child's own on that file.
struct TEngineTarget {
  std::string Engine;
  std::string File;
  // Tells TLibrary whether it still has to start the engine before it connects.
  bool Started = false;
};

// Main and ChildScan fill this in before any path runs. Session and TLibrary read it only while
// they connect, so a later change does not reach a connection already open.
TEngineTarget& Target() {
  static TEngineTarget target;
  return target;
}

// Holds the one session of the driver paths apart from Session(), so that CloseConnections can end
// it without opening one first.
vcl::Owned<TAsaSession>& OpenSession() {
  static vcl::Owned<TAsaSession> session;
  return session;
}

// Connects at the first call and answers the same session afterwards. The paths call it, mostly
// through UseRowCounts, before they start their watch, so that connecting is not timed.
TAsaSession& Session() {
  vcl::Owned<TAsaSession>& session = OpenSession();
  if (!session) {
    vcl::Owned<TAsaSession> made(TAsaSession::Create(nullptr));
    made->SetLibraryPath(vcl::Utf8ToString(ORV_DBLIB_DIR));
    made->SetLibraryFile(u"dblib17.dll");
    made->SetServerType(orv::stServer);
    made->SetLoginEngineName(vcl::Utf8ToString(Target().Engine));
    made->SetLoginDatabase(vcl::Utf8ToString(Target().File));
    made->SetLoginUser(u"DBA");
    made->SetLoginPassword(u"pw");
    made->Open();
    // Stored only after Open has returned: if it throws, the holder stays empty and the next call
    // tries again.
    session = std::move(made);
  }
  return *session;
}

// Runs a statement on the driver's shared session, for the table changes around the timed work.
void Run(const std::string& sql) {
  bench::Database::Run(Session(), sql);
}

// The client build as the driver loads it, with a connection of its own.
class TLibrary {
public:
  TLibrary() {
    // RTLD_NOW resolves the library's undefined symbols here, so an unresolved one fails at
    // loading and not in the middle of a measured run.
    FLib = dlopen((std::string(ORV_DBLIB_DIR) + "/dblib17.dll").c_str(), RTLD_NOW);
    if (!FLib)
      throw std::runtime_error(dlerror());
    // The communication area has to be initialised before any other call is given it.
    Get<unsigned (*)(dblib::Tsqlca*)>("db_init")(&FCa);
    // A memory child arrives here with Started false and starts an engine under its own name; in
    // the main program the engine already runs.
    if (!Target().Started)
      Call("db_start_engine", "orvengine -n " + Target().Engine);
    Call("db_string_connect",
         "eng=" + Target().Engine + ";dbf=" + Target().File + ";uid=DBA;pwd=pw");
  }
  // Undoes the constructor in reverse: the connection goes first, then the area it was made
  // through.
  ~TLibrary() {
    Get<unsigned (*)(dblib::Tsqlca*, char*)>("db_string_disconnect")(&FCa, nullptr);
    Get<unsigned (*)(dblib::Tsqlca*)>("db_fini")(&FCa);
  }
  // Each entry point is looked up once: a lookup at every call would count against the library,
  // whose callers link it. Names are literals, told apart by their address.
  template <class F>
  F Get(const char* name) {
    // The map adds a null entry for a new name, and null is what marks a name not looked up yet.
    void*& entry = FEntries[name];
    if (!entry)
      entry = dlsym(FLib, name);
    return reinterpret_cast<F>(entry);
  }
  // Errors are the negative codes. Positive ones pass, which lets SelectLibrary check its last
  // fetch after the code that ended the loop. The code belongs to the latest call on FCa, so check
  // before making another.
  void Check(const char* what) {
    if (FCa.sqlcode < 0)
      throw std::runtime_error(std::string(what) + ": " + std::to_string(FCa.sqlcode));
  }
  // For the entry points that take the area and one text, such as db_start_engine. Their outcome
  // is read from FCa, not from the value they return.
  void Call(const char* name, const std::string& text) {
    Get<unsigned (*)(dblib::Tsqlca*, char*)>(name)(&FCa, const_cast<char*>(text.c_str()));
    Check(name);
  }
  // The entry point takes a plain char pointer, hence the cast. The statement's text becomes the
  // start of the message if it fails.
  void Execute(const std::string& sql) {
    Get<void (*)(dblib::Tsqlca*, char*, unsigned)>("dbpp_execute_imm")(
        &FCa, const_cast<char*>(sql.c_str()), 2);
    Check(sql.c_str());
  }
  void Commit() {
    Get<void (*)(dblib::Tsqlca*, unsigned)>("dbpp_commit")(&FCa, 0);
    Check("commit");
  }
  // Sends the option only when it changes. FRowCounts starts empty, and an empty optional equals
  // neither true nor false, so the first call sends it whichever value is asked for.
  void SetRowCounts(bool on) {
    if (FRowCounts == on)
      return;
    const char* value = on ? "ON" : "OFF";
    dblib::Tsqlda* area = Alloc(1);
    area->sqld = 1;
    area->sqlvar[0].sqltype = 460;
    // The length counts the closing zero: 3 for ON, 4 for OFF.
    area->sqlvar[0].sqllen = static_cast<int16_t>(std::strlen(value) + 1);
    area->sqlvar[0].sqldata = const_cast<char*>(value);
    char name[] = "row_counts";
    Get<void (*)(dblib::Tsqlca*, unsigned, unsigned, char*, dblib::Tsqlda*)>("dbpp_setoption")(
        &FCa, 1, 0, name, area);
    // Freed before the check, so that a failure does not leak the area. FRowCounts is set after
    // the check, so a refused change is sent again next time.
    Free(area);
    Check("row_counts");
    FRowCounts = on;
  }
  // The library writes the statement's number into the variable passed by address. That number,
  // together with the name ORV, identifies the statement when it is declared, opened, executed or
  // dropped.
  int16_t Prepare(const std::string& sql) {
    int16_t number = 0;
    char name[] = "ORV";
    Get<void (*)(dblib::Tsqlca*, void*, char*, int16_t*, char*, dblib::Tsqlda*, dblib::Tsqlda*,
                 unsigned, unsigned, unsigned)>("dbpp_prepare_describe_16")(
        &FCa, nullptr, name, &number, const_cast<char*>(sql.c_str()), nullptr, nullptr, 1, 0, 0);
    Check("prepare");
    return number;
  }
  // Takes the number Prepare answered. SelectLibrary closes its cursor on the statement first.
  void Drop(int16_t number) {
    char name[] = "ORV";
    Get<void (*)(dblib::Tsqlca*, void*, char*, int16_t*)>("dbpp_dropstmt")(&FCa, nullptr, name,
                                                                           &number);
    Check("drop");
  }
  // Makes room for n variables. The caller sets sqld to the number it uses and hands the area back
  // to Free.
  dblib::Tsqlda* Alloc(unsigned n) { return Get<dblib::Tsqlda* (*)(unsigned)>("alloc_sqlda")(n); }
  void Free(dblib::Tsqlda* area) { Get<void (*)(dblib::Tsqlda*)>("free_sqlda")(area); }

  // One area for all calls of this connection: each call reports its code here, and a fetch its
  // row count in sqlerrd[2].
  dblib::Tsqlca FCa{};

private:
  void* FLib = nullptr;
  std::unordered_map<const char*, void*> FEntries;
  // The setting last sent on this connection; empty until the first one.
  std::optional<bool> FRowCounts;
};

// Kept apart from Library() so that closing does not load and connect a library no path has used.
std::unique_ptr<TLibrary>& OpenLibrary() {
  static std::unique_ptr<TLibrary> library;
  return library;
}

// The first call loads the library and connects, which takes time; the timed paths call it before
// their watch starts.
TLibrary& Library() {
  if (!OpenLibrary())
    OpenLibrary() = std::make_unique<TLibrary>();
  return *OpenLibrary();
}

// Ends the connections the paths made, before their database goes.
void CloseConnections() {
  // Resetting an empty holder does nothing, so this fits runs in which only some of the paths took
  // part. A path run afterwards would connect again.
  OpenSession().reset();
  OpenLibrary().reset();
}

// --- Raw SQLite ---------------------------------------------------------------------------------

sqlite3* OpenSqlite(const std::string& file, int flags) {
  // SQLite normally gives a handle even when opening fails, and the error text is read from it.
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(file.c_str(), &db, flags, nullptr) != SQLITE_OK)
    throw std::runtime_error(sqlite3_errmsg(db));
  return db;
}

// The length -1 makes SQLite read the text up to its closing zero. The caller finalizes the
// statement.
sqlite3_stmt* PrepareSqlite(sqlite3* db, const char* sql) {
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK)
    throw std::runtime_error(sqlite3_errmsg(db));
  return stmt;
}

// Reads one row the way the other scans do: the text counts with its length. A null text adds 1,
// which makes the sum depend on the pointer too, so that the call for the text cannot be dropped.
void ReadSqlite(sqlite3_stmt* stmt, TTotals& totals) {
  const double id = sqlite3_column_int(stmt, 0);
  const unsigned char* name = sqlite3_column_text(stmt, 1);
  // Asked after the text: sqlite3_column_text may convert the value, and the byte count then
  // belongs to the UTF-8 form just fetched.
  const size_t nameBytes = static_cast<size_t>(sqlite3_column_bytes(stmt, 1));
  const double amount = sqlite3_column_double(stmt, 2);
  const unsigned char* note = sqlite3_column_text(stmt, 3);
  const size_t noteBytes = static_cast<size_t>(sqlite3_column_bytes(stmt, 3));
  totals.Add(id, nameBytes + (name ? 0 : 1), amount, noteBytes + (note ? 0 : 1));
}

// Times preparing, stepping and finalizing, but not opening or closing the file. With all false it
// leaves after one row, which for an ORDER BY without an index still includes the sort.
double SelectSqlite(const TFiles& files, int flags, const char* sql, bool all) {
  sqlite3* db = OpenSqlite(files.Data, SQLITE_OPEN_READONLY | flags);
  TWatch watch;
  sqlite3_stmt* stmt = PrepareSqlite(db, sql);
  TTotals totals;
  // An error ends the loop just as the end of the rows does; CheckRows then finds too few rows and
  // throws.
  while (sqlite3_step(stmt) == SQLITE_ROW) {
    ReadSqlite(stmt, totals);
    if (!all)
      break;
  }
  sqlite3_finalize(stmt);
  const double seconds = watch.Seconds();
  sqlite3_close(db);
  CheckRows("sqlite", totals.Rows, all ? files.Rows : 1);
  return seconds;
}

void ExecSqlite(sqlite3* db, const std::string& sql) {
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
    throw std::runtime_error(sql + ": " + sqlite3_errmsg(db));
}

// A database of SQLite's own in WAL mode with durable commits, as the engine keeps its files.
sqlite3* OpenScratch(const std::string& file, int flags) {
  sqlite3* db = OpenSqlite(file, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | flags);
  ExecSqlite(db, "pragma journal_mode = wal; pragma synchronous = full");
  return db;
}

// The table is created before the watch starts and dropped after it stops, so the next round can
// create it again in the same file.
double InsertSqlite(const TFiles& files, int flags, const std::string& name) {
  sqlite3* db = OpenScratch(files.Scratch + "/" + name + ".db", flags);
  ExecSqlite(db, kCreateInserts);
  TWatch watch;
  ExecSqlite(db, "begin");
  sqlite3_stmt* stmt = PrepareSqlite(db, kInsert);
  for (int n = 1; n <= files.Rows; ++n) {
    // SQLITE_STATIC makes SQLite keep the pointers without copying, so both strings must live
    // until the step is done. They are declared inside the loop and outlive it; the next round
    // binds new ones before it steps.
    const std::string text = InsertName(n), note = InsertNote(n);
    sqlite3_bind_int(stmt, 1, n);
    sqlite3_bind_text(stmt, 2, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
    sqlite3_bind_double(stmt, 3, InsertAmount(n));
    sqlite3_bind_text(stmt, 4, note.data(), static_cast<int>(note.size()), SQLITE_STATIC);
    if (sqlite3_step(stmt) != SQLITE_DONE)
      throw std::runtime_error(sqlite3_errmsg(db));
    // A reset statement can be bound and stepped again, which spares a prepare for each row.
    sqlite3_reset(stmt);
  }
  sqlite3_finalize(stmt);
  // Inside the time on purpose: the durable commit is part of what the insert workload compares.
  ExecSqlite(db, "commit");
  const double seconds = watch.Seconds();
  ExecSqlite(db, "drop table ins");
  sqlite3_close(db);
  return seconds;
}

// The ad-hoc workload: kAdHocStatements distinct queries over small tables, each prepared,
// run, read and dropped, with a table created or dropped after every hundred of them (outside
// the time). statement(n) runs the n-th query and answers its rows; schema(sql) runs a change.
template <class Statement, class Schema>
double AdHoc(Statement statement, Schema schema) {
  double seconds = 0;
  int rows = 0;
  for (int n = 0; n < kAdHocStatements; ++n) {
    // Statement 99 is preceded by the create, 199 by the drop, 299 by the next create, so the two
    // alternate and neither meets a table in the wrong state.
    if (n % 100 == 99)
      schema(n % 200 == 99 ? "create table scratch(a int)" : "drop table scratch");
    // The number n + 1000 makes each text distinct, yet it is above every id and removes no row.
    // For n = 20 the query reads small0 where id > 3 and id <> 1020, which leaves 17 of the 20
    // rows.
    const std::string sql = "select id, name from small" + std::to_string(n % kSmallTables) +
                            " where id > " + std::to_string(n % 17) + " and id <> " +
                            std::to_string(n + 1000);
    TWatch watch;
    rows += statement(sql);
    // Adds up the single runs, so that building the text and changing the schema stay out of the
    // time.
    seconds += watch.Seconds();
  }
  // Drops the table a last create would leave behind. At 2000 nothing is left; at 2100 the create
  // before statement 2099 would have no drop after it.
  if (kAdHocStatements % 200 >= 100)
    schema("drop table scratch");
  int expected = 0;
  // The ids run from 1 to 20, so id > k leaves 20 - k rows. Over 2000 statements that comes to
  // 24033.
  for (int n = 0; n < kAdHocStatements; ++n)
    expected += 20 - n % 17;
  CheckRows("ad-hoc statements", rows, expected);
  return seconds;
}

// Answers the statements as text, so that SQLite's scratch files and the engine's database get the
// same tables.
std::vector<std::string> SmallTables() {
  std::vector<std::string> sql;
  for (int t = 0; t < kSmallTables; ++t) {
    const std::string name = "small" + std::to_string(t);
    sql.push_back("create table " + name + "(id int primary key, name varchar(40))");
    // Ids 1 to 20. AdHoc counts on exactly these when it works out the rows to expect.
    sql.push_back("insert into " + name +
                  " with recursive r(i) as (select 1 union all select i + 1 from r where i < 20)"
                  " select i, 'small ' || i from r");
  }
  return sql;
}

double AdHocSqlite(const TFiles& files, int flags, const std::string& name) {
  const std::string file = files.Scratch + "/" + name + "-adhoc.db";
  // Asked before OpenScratch, which creates the file. The file stays from round to round, so the
  // tables are made in the first one only.
  const bool made = std::filesystem::exists(file);
  sqlite3* db = OpenScratch(file, flags);
  if (!made)
    for (const std::string& sql : SmallTables())
      ExecSqlite(db, sql);
  const double seconds = AdHoc(
      [db](const std::string& sql) {
        sqlite3_stmt* stmt = PrepareSqlite(db, sql.c_str());
        int rows = 0;
        while (sqlite3_step(stmt) == SQLITE_ROW) {
          // Keeps the compiler from dropping reads whose values nothing else uses.
          benchmark::DoNotOptimize(sqlite3_column_int(stmt, 0));
          benchmark::DoNotOptimize(sqlite3_column_text(stmt, 1));
          ++rows;
        }
        sqlite3_finalize(stmt);
        return rows;
      },
      [db](const char* sql) { ExecSqlite(db, sql); });
  sqlite3_close(db);
  return seconds;
}

// Makes the five workloads of one way to open SQLite. file names the scratch databases and must
// differ between paths, or they would share them. The functions capture by copy, since they
// outlive this call.
TPath SqlitePath(const std::string& name, int flags, const std::string& file) {
  return {name,
          [=](const TFiles& f) { return SelectSqlite(f, flags, kScan, true); },
          [=](const TFiles& f) { return InsertSqlite(f, flags, file); },
          [=](const TFiles& f) { return SelectSqlite(f, flags, kOrdered, false); },
          [=](const TFiles& f) { return AdHocSqlite(f, flags, file); },
          [=](const TFiles& f) { return SelectSqlite(f, flags, kOrdered, true); }};
}

// --- The client library -------------------------------------------------------------------------

// A cursor over sql through the library, fetched in windows of 25 rows; answers the rows read.
// columns is 4 for the big table (id, name, amount, note) and 2 for the ad-hoc statements' small
// tables (id, name): the window holds exactly the result's columns, as an application lays it out.
int SelectLibrary(const char* sql, bool stream, bool all, double* sum, int columns = 4) {
  constexpr int kWindow = 25;
  TLibrary& c = Library();
  // Row counts go with stored rows: a stream turns them off. When the setting already fits,
  // nothing is sent.
  c.SetRowCounts(!stream);
  int16_t number = c.Prepare(sql);
  // The cursor's name is fixed, so one such cursor is open at a time; it is closed before the
  // function returns.
  char name[] = "ORV", cursor[] = "ORV-1";
  const unsigned flags = stream ? 0x2 | 0x4 : 0x2;
  auto declare =
      c.Get<void (*)(dblib::Tsqlca*, char*, void*, char*, int16_t*, unsigned)>("dbpp_declare");
  auto open = c.Get<void (*)(dblib::Tsqlca*, char*, void*, char*, int16_t*, dblib::Tsqlda*,
                             unsigned, unsigned, unsigned)>("dbpp_open");
  auto fetch = c.Get<void (*)(dblib::Tsqlca*, char*, unsigned, int32_t, dblib::Tsqlda*, unsigned,
                              unsigned, unsigned)>("dbpp_fetch_array");
  auto close = c.Get<void (*)(dblib::Tsqlca*, char*)>("dbpp_close");
  struct TRow {
    int32_t Id;
    double Amount;
    // Room for the column's varchar(40) and a closing zero; Note has 101 for its varchar(100).
    char Name[41];
    char Note[101];
  };
  // The window's entries point into these buffers, and each fetch overwrites them, so a row has to
  // be added up before the next fetch.
  static TRow data[kWindow];
  dblib::Tsqlda* window = c.Alloc(columns * kWindow);
  for (int r = 0; r < kWindow; ++r) {
    // The entries lie row after row: with four columns, column 2 of row 3 is entry 4 * 3 + 2 = 14.
    dblib::Tsqlvar* v = window->sqlvar + columns * r;
    // The assignment replaces the whole entry, so the sqlind pointer the area came with is passed
    // through again.
    v[0] = {497, 4, &data[r].Id, v[0].sqlind, {}};
    v[1] = {461, 41, data[r].Name, v[1].sqlind, {}};
    if (columns == 4) {
      v[2] = {481, 8, &data[r].Amount, v[2].sqlind, {}};
      v[3] = {461, 101, data[r].Note, v[3].sqlind, {}};
    } else {
      // These columns are not fetched here. Zero and an empty text let the same totals line below
      // serve both layouts and add nothing.
      data[r].Amount = 0;
      data[r].Note[0] = 0;
    }
  }
  window->sqld = columns * kWindow;
  declare(&c.FCa, cursor, nullptr, name, &number, flags);
  open(&c.FCa, cursor, nullptr, name, &number, nullptr, 0, 0, flags);
  c.Check("open");
  TTotals totals;
  for (;;) {
    fetch(&c.FCa, cursor, 2, 1, window, 0, 0, all ? kWindow : 1);
    // Leaves at the end of the rows as well as on an error; the check after the loop throws for
    // the error alone.
    if (c.FCa.sqlcode != 0)
      break;
    // Only the first sqlerrd[2] rows belong to this fetch. A small table's 20 rows fill 20 of the
    // 25 places, and the others may hold older data.
    for (int r = 0; r < c.FCa.sqlerrd[2]; ++r)
      totals.Add(data[r].Id, std::strlen(data[r].Name), data[r].Amount, std::strlen(data[r].Note));
    if (!all)
      break;
  }
  c.Check("fetch");
  // The cursor is closed before the statement it runs is dropped, and the window is freed once
  // nothing fetches into it.
  close(&c.FCa, cursor);
  c.Drop(number);
  c.Free(window);
  *sum += totals.Sum;
  return totals.Rows;
}

double SelectThroughLibrary(const TFiles& files, const char* sql, bool stream, bool all) {
  // Loads and connects now, so that the first round's time does not carry it.
  Library();
  TWatch watch;
  double sum = 0;
  const int rows = SelectLibrary(sql, stream, all, &sum);
  const double seconds = watch.Seconds();
  benchmark::DoNotOptimize(sum);
  CheckRows("library", rows, all ? files.Rows : 1);
  return seconds;
}

double InsertThroughLibrary(const TFiles& files) {
  TLibrary& c = Library();
  // Created and committed before the watch starts; the timed part is the prepare, the rows and
  // their commit.
  c.Execute(kCreateInserts);
  c.Commit();
  auto execute =
      c.Get<void (*)(dblib::Tsqlca*, void*, char*, int16_t*, dblib::Tsqlda*, dblib::Tsqlda*)>(
          "dbpp_execute_into");
  char name[] = "ORV";
  dblib::Tsqlda* values = c.Alloc(4);
  int32_t id = 0;
  double amount = 0;
  std::string text, note;
  // The addresses of id and amount stay the same for all rows, so these two entries are filled
  // once and the loop only changes the variables.
  values->sqlvar[0] = {496, 4, &id, values->sqlvar[0].sqlind, {}};
  values->sqlvar[2] = {480, 8, &amount, values->sqlvar[2].sqlind, {}};
  values->sqld = 4;
  TWatch watch;
  int16_t number = c.Prepare(kInsert);
  for (int n = 1; n <= files.Rows; ++n) {
    id = n;
    text = InsertName(n);
    amount = InsertAmount(n);
    note = InsertNote(n);
    // The texts change in length and may move in memory, so their entries are filled again for
    // each row. "name 9" has length 7 with its closing zero, "name 10" has 8.
    values->sqlvar[1] = {
        460, static_cast<int16_t>(text.size() + 1), text.data(), values->sqlvar[1].sqlind, {}};
    values->sqlvar[3] = {
        460, static_cast<int16_t>(note.size() + 1), note.data(), values->sqlvar[3].sqlind, {}};
    execute(&c.FCa, nullptr, name, &number, values, nullptr);
    c.Check("insert");
  }
  c.Commit();
  const double seconds = watch.Seconds();
  c.Drop(number);
  c.Free(values);
  c.Execute("drop table ins");
  c.Commit();
  return seconds;
}

double AdHocThroughLibrary(const TFiles&) {
  TLibrary& c = Library();
  // Done before the timing starts; SelectLibrary asks for the same setting in each statement and
  // then finds nothing to send.
  c.SetRowCounts(false);
  return AdHoc(
      [](const std::string& sql) {
        double sum = 0;
        const int rows = SelectLibrary(sql.c_str(), true, true, &sum, 2);
        benchmark::DoNotOptimize(sum);
        return rows;
      },
      [&c](const char* sql) {
        c.Execute(sql);
        c.Commit();
      });
}

// --- The driver ---------------------------------------------------------------------------------

// Fits the session to the path's row-count setting, outside the time.
void UseRowCounts(bool on) {
  // Session() opens the connection if there is none yet, so calling this first also keeps
  // connecting out of the time.
  if (Session().WantRowCounts() != on)
    Session().SetWantRowCounts(on);
}

// Times from opening the query to closing the cursor; creating the cursor object comes before.
// stream asks for a no-scroll cursor and turns row counts off.
double SelectThroughCursor(const TFiles& files, const char* sql, bool stream, bool all) {
  UseRowCounts(!stream);
  vcl::Owned<orv::TAsaSQL> cursor(orv::TAsaSQL::Create(nullptr));
  cursor->SetSession(&Session());
  cursor->SetWantExceptions(true);
  if (stream)
    cursor->SetCursorType(orv::actNoScroll);
  // The column numbers are made into variants once, so that the loop does not build four of them
  // for each row.
  const vcl::Variant columns[] = {Integer(0), Integer(1), Integer(2), Integer(3)};
  TWatch watch;
  TTotals totals;
  // OpenRead already answers whether there is a first row, so an empty result skips the body and
  // CheckRows reports it.
  for (bool more = cursor->OpenRead(vcl::Utf8ToString(sql), {}); more; more = cursor->Next()) {
    totals.Add(cursor->GetFieldValue(columns[0]).AsInteger(),
               cursor->GetFieldValue(columns[1]).AsString().size(),
               cursor->GetFieldValue(columns[2]).AsDouble(),
               cursor->GetFieldValue(columns[3]).AsString().size());
    if (!all)
      break;
  }
  cursor->Close();
  const double seconds = watch.Seconds();
  benchmark::DoNotOptimize(totals.Sum);
  CheckRows("TAsaSQL", totals.Rows, all ? files.Rows : 1);
  return seconds;
}

// The same scan with the text columns read through GetFieldText into two strings kept from row
// to row, as SQLite's own path reads text in place.
double SelectTextThroughCursor(const TFiles& files, const char* sql, bool stream) {
  UseRowCounts(!stream);
  vcl::Owned<orv::TAsaSQL> cursor(orv::TAsaSQL::Create(nullptr));
  cursor->SetSession(&Session());
  cursor->SetWantExceptions(true);
  if (stream)
    cursor->SetCursorType(orv::actNoScroll);
  const vcl::Variant columns[] = {Integer(0), Integer(1), Integer(2), Integer(3)};
  // Declared outside the loop, so that the strings can keep their storage between rows.
  String name, note;
  TWatch watch;
  TTotals totals;
  for (bool more = cursor->OpenRead(vcl::Utf8ToString(sql), {}); more; more = cursor->Next()) {
    cursor->GetFieldText(columns[1], name);
    cursor->GetFieldText(columns[3], note);
    totals.Add(cursor->GetFieldValue(columns[0]).AsInteger(), name.size(),
               cursor->GetFieldValue(columns[2]).AsDouble(), note.size());
  }
  cursor->Close();
  const double seconds = watch.Seconds();
  benchmark::DoNotOptimize(totals.Sum);
  CheckRows("TAsaSQL", totals.Rows, files.Rows);
  return seconds;
}

// Creates ins, fills it through one prepared statement and drops it again. The watch covers the
// transaction from its start to its commit, with the prepare inside.
double InsertThroughCursor(const TFiles& files) {
  UseRowCounts(true);
  Run(kCreateInserts);
  vcl::Owned<orv::TAsaSQL> cursor(orv::TAsaSQL::Create(nullptr));
  cursor->SetSession(&Session());
  cursor->SetWantExceptions(true);
  TWatch watch;
  Session().StartTransaction();
  cursor->PrepareExecute(vcl::Utf8ToString(kInsert));
  // One vector of values for all rows, as an application that runs a prepared statement in a
  // loop keeps it: a braced list would copy every value, texts included, into a new vector.
  vcl::VarArgs values(4);
  for (int n = 1; n <= files.Rows; ++n) {
    // Formatted once for both texts. These must match what InsertName and InsertNote give, so that
    // all paths insert the same values.
    const String number = vcl::IntToStr(n);
    values[0] = Integer(n);
    values[1] = u"name " + number;
    values[2] = InsertAmount(n);
    values[3] = u"a note on row " + number + u" written by the benchmark";
    cursor->ExecutePrepared(values);
  }
  Session().Commit();
  const double seconds = watch.Seconds();
  // Lets go of the prepared insert before the table it refers to is dropped.
  cursor.reset();
  Run("drop table ins");
  return seconds;
}

// Makes a new cursor for each statement inside the timed call, so its creation and its end count
// too.
double AdHocThroughCursor(const TFiles&, bool stream) {
  UseRowCounts(!stream);
  return AdHoc(
      [stream](const std::string& sql) {
        vcl::Owned<orv::TAsaSQL> cursor(orv::TAsaSQL::Create(nullptr));
        cursor->SetSession(&Session());
        cursor->SetWantExceptions(true);
        if (stream)
          cursor->SetCursorType(orv::actNoScroll);
        int rows = 0;
        for (bool more = cursor->OpenRead(vcl::Utf8ToString(sql), {}); more;
             more = cursor->Next()) {
          benchmark::DoNotOptimize(cursor->GetFieldValue(Integer(0)).AsInteger());
          benchmark::DoNotOptimize(cursor->GetFieldValue(Integer(1)).AsString().size());
          ++rows;
        }
        return rows;
      },
      [](const char* sql) { Run(sql); });
}

// Works like SelectThroughCursor, but through the dataset and its field objects.
double SelectThroughDataset(const TFiles& files, const char* sql, bool stream, bool all) {
  UseRowCounts(!stream);
  vcl::Owned<orv::TAsaDataset> ds(orv::TAsaDataset::Create(nullptr));
  ds->SetSession(&Session());
  ds->SQL()->SetText(vcl::Utf8ToString(sql));
  if (stream)
    ds->SetCursorType(orv::actNoScroll);
  TWatch watch;
  TTotals totals;
  ds->Open();
  // Looked up once after Open, so that the row loop does not search for the fields again.
  vcl::TField* id = ds->Fields()->Fields(0);
  vcl::TField* name = ds->Fields()->Fields(1);
  vcl::TField* amount = ds->Fields()->Fields(2);
  vcl::TField* note = ds->Fields()->Fields(3);
  for (; !ds->Eof(); ds->Next()) {
    totals.Add(id->AsInteger(), name->AsString().size(), amount->AsFloat(),
               note->AsString().size());
    if (!all)
      break;
  }
  ds->Close();
  const double seconds = watch.Seconds();
  benchmark::DoNotOptimize(totals.Sum);
  CheckRows("TAsaDataset", totals.Rows, all ? files.Rows : 1);
  return seconds;
}

// The order here is the order of the report's lines. The names are keys as well: Main looks up the
// stored and stream paths by their exact text, and ChildScan finds its path the same way, so a
// renamed path has to be renamed there too.
std::vector<TPath> Paths() {
  std::vector<TPath> paths;
  paths.push_back(SqlitePath("raw SQLite, default open", 0, "sqlite-default"));
  paths.push_back(SqlitePath(kBaseline, SQLITE_OPEN_NOMUTEX, "sqlite-nomutex"));
  // Registration happens at program start, so the list is complete when Main or ChildScan asks for
  // it.
  for (const TPath& peer : Peers())
    paths.push_back(peer);
  paths.push_back({"client library, stream",
                   [](const TFiles& f) { return SelectThroughLibrary(f, kScan, true, true); },
                   InsertThroughLibrary,
                   [](const TFiles& f) { return SelectThroughLibrary(f, kOrdered, true, false); },
                   AdHocThroughLibrary,
                   {}});
  paths.push_back({"client library, stored rows",
                   [](const TFiles& f) { return SelectThroughLibrary(f, kScan, false, true); },
                   {},
                   [](const TFiles& f) { return SelectThroughLibrary(f, kOrdered, false, false); },
                   {},
                   {}});
  paths.push_back({"TAsaSQL, defaults",
                   [](const TFiles& f) { return SelectThroughCursor(f, kScan, false, true); },
                   InsertThroughCursor,
                   [](const TFiles& f) { return SelectThroughCursor(f, kOrdered, false, false); },
                   [](const TFiles& f) { return AdHocThroughCursor(f, false); },
                   {}});
  paths.push_back({"TAsaSQL, forward-only",
                   [](const TFiles& f) { return SelectThroughCursor(f, kScan, true, true); },
                   {},
                   [](const TFiles& f) { return SelectThroughCursor(f, kOrdered, true, false); },
                   [](const TFiles& f) { return AdHocThroughCursor(f, true); },
                   {}});
  paths.push_back({"TAsaSQL, text into one string, defaults",
                   [](const TFiles& f) { return SelectTextThroughCursor(f, kScan, false); },
                   {},
                   {},
                   {},
                   {}});
  paths.push_back({"TAsaSQL, text into one string, forward-only",
                   [](const TFiles& f) { return SelectTextThroughCursor(f, kScan, true); },
                   {},
                   {},
                   {},
                   {}});
  paths.push_back({"TAsaDataset, defaults",
                   [](const TFiles& f) { return SelectThroughDataset(f, kScan, false, true); },
                   {},
                   [](const TFiles& f) { return SelectThroughDataset(f, kOrdered, false, false); },
                   {},
                   {}});
  paths.push_back({"TAsaDataset, forward-only",
                   [](const TFiles& f) { return SelectThroughDataset(f, kScan, true, true); },
                   {},
                   [](const TFiles& f) { return SelectThroughDataset(f, kOrdered, true, false); },
                   {},
                   {}});
  return paths;
}

// --- Running ------------------------------------------------------------------------------------

struct TOptions {
  int Rows = 1000000;
  int Rounds = 5;
  // A prefix of the path names; empty, it fits them all.
  std::string Path;
  std::string Workload;
  bool Log = true;
};

// A variable that is unset, zero, negative or not a number gives the standard: "abc" reads as 0
// and is passed over.
int EnvNumber(const char* name, int standard) {
  const char* given = std::getenv(name);
  return given && std::atoi(given) > 0 ? std::atoi(given) : standard;
}

// Takes a copy, so sorting does not disturb the caller's round order. Needs at least one value.
// For 3, 1, 2, 10 the middle two are 2 and 3, which gives 2.5.
double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The peak resident memory in MB of a child process of this program that connects and scans
// through path; the child reports its own peak, since a process's resource usage carries its
// parent's peak across exec.
double PeakOfScan(const std::string& path, const TFiles& files) {
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  int out[2];
  if (pipe(out) != 0)
    throw std::runtime_error("no pipe for the memory child");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child's standard output becomes the pipe's writing end, which is how its printed number
  // gets here.
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  // These five arguments are the form main recognises as a child's call; change both together.
  std::vector<std::string> args = {self, "--child-scan", path, files.Data,
                                   std::to_string(files.Rows)};
  std::vector<char*> argv;
  // The pointers lead into the strings of args, so args must not change before the child is
  // started.
  for (std::string& a : args)
    argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t child = 0;
  const int started = posix_spawn(&child, self.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent's own writing end has to go, or the read below would wait for an end that cannot
  // come.
  close(out[1]);
  std::string report;
  char chunk[256];
  for (ssize_t n; started == 0 && (n = read(out[0], chunk, sizeof chunk)) > 0;)
    report.append(chunk, static_cast<size_t>(n));
  close(out[0]);
  if (started != 0)
    throw std::runtime_error("the memory child did not start");
  int status = 0;
  waitpid(child, &status, 0);
  // A child that failed, was killed or printed nothing gives -1 in place of a size.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || report.empty())
    return -1;
  return std::atof(report.c_str()) / 1024.0;
}

// The peak resident memory of this process in kB.
long PeakKilobytes() {
  std::FILE* status = std::fopen("/proc/self/status", "r");
  char line[256];
  long peak = -1;
  while (status && std::fgets(line, sizeof line, status))
    if (std::strncmp(line, "VmHWM:", 6) == 0)
      peak = std::atol(line + 6);
  if (status)
    std::fclose(status);
  return peak;
}

int ChildScan(const std::string& path, const std::string& file, int rows) {
  // The process id in the name keeps this engine apart from the parent's and from other
  // children's.
  Target() = {"peersmem" + std::to_string(getpid()), file, false};
  const TFiles files{file, std::filesystem::temp_directory_path().string(), rows};
  for (const TPath& p : Paths())
    if (p.Name == path) {
      p.Scan(files);
      // Closing first takes the end of the connections into the measure; the peak is a high-water
      // mark, so memory given back does not lower it.
      CloseConnections();
      std::printf("%ld\n", PeakKilobytes());
      return 0;
    }
  // No path has this name; the exit status makes PeakOfScan answer -1.
  return 1;
}

using TWorkload = std::function<double(const TFiles&)> TPath::*;

// Pairs a workload's name with the member of TPath that runs it, so that one loop can serve all of
// them.
struct TColumn {
  const char* Name;
  TWorkload Workload;
};

// The names are also the values --workload takes and the keys of the recorded times. Their order
// must fit the header Main prints, where ordered has no column.
const TColumn kColumns[] = {{"scan", &TPath::Scan},
                            {"insert", &TPath::Insert},
                            {"first", &TPath::First},
                            {"adhoc", &TPath::AdHoc},
                            {"ordered", &TPath::Ordered}};

int Main(const TOptions& options) {
  bench::Database database("bench-peers", options.Log ? "" : "transaction log off");
  Target() = {"bench-peers" + std::to_string(getpid()), database.FFile, true};
  database.Run("create table t(id int primary key, name varchar(40), amount double, note "
               "varchar(100))");
  // Rows 1 to Rows, with amounts of half the id, the same shape as the inserted rows.
  database.Run("insert into t with recursive r(i) as (select 1 union all select i + 1 from r "
               "where i < " +
               std::to_string(options.Rows) +
               ") select i, 'name ' || i, i * 0.5, 'a note on row ' || i || ' written by the "
               "benchmark' from r");
  for (const std::string& sql : SmallTables())
    database.Run(sql);
  const std::filesystem::path scratch = std::filesystem::path(database.FFile).parent_path();
  const TFiles files{database.FFile, scratch.string(), options.Rows};

  std::vector<TPath> paths;
  for (const TPath& p : Paths())
    if (p.Name.rfind(options.Path, 0) == 0)
      paths.push_back(p);
  // seconds[workload][path] of every round
  std::map<std::string, std::map<std::string, std::vector<double>>> seconds;
  for (int round = 0; round < options.Rounds; ++round)
    for (const TColumn& column : kColumns) {
      // The value memory fits no column, so such a run skips the timing and goes straight to the
      // peaks.
      if (!options.Workload.empty() && options.Workload != column.Name)
        continue;
      // Each round starts at another path, so that no path always follows the same one.
      for (size_t i = 0; i < paths.size(); ++i) {
        // With three paths, round 0 runs 0, 1, 2 and round 1 runs 1, 2, 0.
        const TPath& p = paths[(i + static_cast<size_t>(round)) % paths.size()];
        if (p.*column.Workload)
          seconds[column.Name][p.Name].push_back((p.*column.Workload)(files));
      }
    }
  CloseConnections();
  std::map<std::string, double> peaks;
  if (options.Workload.empty() || options.Workload == "memory")
    for (const TPath& p : paths)
      peaks[p.Name] = PeakOfScan(p.Name, files);

  std::printf("\n%d rows, %d rounds, the engine's database %s its transaction log; each cell is "
              "the median over the rounds of the path's time\n"
              "divided by that of %s in the same round (lower is faster)\n\n",
              options.Rows, options.Rounds, options.Log ? "with" : "without", kBaseline);
  std::printf("| path | scan | insert | first row of ORDER BY | ad-hoc statements | peak memory "
              "of a scan |\n|---|---|---|---|---|---|\n");
  for (const TPath& p : paths) {
    std::printf("| %s |", p.Name.c_str());
    for (const TColumn& column : kColumns) {
      if (column.Workload == &TPath::Ordered)
        continue;
      // Looking up a missing name adds an empty list, which the test below turns into a blank
      // cell. References into a map stay valid when entries are added.
      auto& byPath = seconds[column.Name];
      const auto& ours = byPath[p.Name];
      const auto& base = byPath[kBaseline];
      // The r-th values must come from the same round, so a ratio is formed only when both lists
      // have equal length.
      if (ours.empty() || base.size() != ours.size()) {
        std::printf(" |");
        continue;
      }
      std::vector<double> ratios;
      for (size_t r = 0; r < ours.size(); ++r)
        ratios.push_back(ours[r] / base[r]);
      std::printf(" %.2f |", Median(ratios));
    }
    if (peaks.count(p.Name))
      std::printf(" %.0f MB |\n", peaks[p.Name]);
    else
      std::printf(" |\n");
  }
  // An open that stores the result against SQLite stepping through all of it, round by round.
  const auto& ordered = seconds["ordered"][kBaseline];
  for (const char* stored :
       {"client library, stored rows", "TAsaSQL, defaults", "TAsaDataset, defaults"}) {
    const auto& first = seconds["first"][stored];
    // Also skips the line when only one of the two workloads was run, since the lengths then
    // differ.
    if (first.empty() || first.size() != ordered.size())
      continue;
    std::vector<double> ratios;
    for (size_t r = 0; r < first.size(); ++r)
      ratios.push_back(first[r] / ordered[r]);
    std::printf("open of the ORDER BY, %s: %.2f of %s stepping through all its rows\n", stored,
                Median(ratios), kBaseline);
  }
  // What a stored row set holds beyond a stream's peak, against the bytes of its values.
  if (peaks.count("client library, stored rows") && peaks.count("client library, stream")) {
    sqlite3* db = OpenSqlite(files.Data, SQLITE_OPEN_READONLY);
    // Four bytes for the id, eight for the amount; the cast to blob makes length count bytes, not
    // characters. Row 1 comes to 4 + 6 + 8 + 40 = 58.
    sqlite3_stmt* stmt = PrepareSqlite(
        db, "select sum(4 + length(cast(name as blob)) + 8 + length(cast(note as blob))) from t");
    sqlite3_step(stmt);
    const double values = static_cast<double>(sqlite3_column_int64(stmt, 0)) / (1024.0 * 1024.0);
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    // Subtracting the stream's peak takes away what both children need anyway, such as the program
    // and the library.
    const double held = peaks["client library, stored rows"] - peaks["client library, stream"];
    std::printf("stored row set: %.0f MB above the stream's peak for %.0f MB of values (%.2f)\n",
                held, values, held / values);
  }
  std::printf("\nmedian seconds of %s:", kBaseline);
  // Gives the baseline in seconds, so that a ratio from the table can be turned back into a time.
  for (const TColumn& column : kColumns)
    if (!seconds[column.Name][kBaseline].empty())
      std::printf(" %s %.4f;", column.Name, Median(seconds[column.Name][kBaseline]));
  std::printf("\n");
  // A registered path counts as built when its name starts with one of these words.
  for (const char* peer : {"SOCI", "Qt SQL", "POCO"})
    if (std::none_of(Peers().begin(), Peers().end(),
                     [peer](const TPath& p) { return p.Name.rfind(peer, 0) == 0; }))
      std::printf("%s: not built (its package was not found when the build was configured)\n",
                  peer);
  return 0;
}

} // namespace

} // namespace peers

int main(int argc, char** argv) {
  try {
    // Tested before the options, since a child's arguments are not pairs of key and value.
    if (argc == 5 && std::string(argv[1]) == "--child-scan")
      return peers::ChildScan(argv[2], argv[3], std::atoi(argv[4]));
    peers::TOptions options;
    // The environment is read first, so that an option on the command line replaces it.
    options.Rows = peers::EnvNumber("ORV_BENCH_ROWS", options.Rows);
    options.Rounds = peers::EnvNumber("ORV_BENCH_ROUNDS", options.Rounds);
    for (int i = 1; i + 1 < argc; i += 2) {
      const std::string key = argv[i], value = argv[i + 1];
      if (key == "--rows")
        options.Rows = std::atoi(value.c_str());
      else if (key == "--rounds")
        options.Rounds = std::atoi(value.c_str());
      else if (key == "--path")
        options.Path = value;
      else if (key == "--workload")
        options.Workload = value;
      else if (key == "--log")
        options.Log = value != "off";
      else
        throw std::runtime_error("unknown option " + key);
    }
    return peers::Main(options);
  } catch (const std::exception& e) {
    // Errors go to the error stream; in a memory child the standard output carries only the number
    // its parent reads.
    std::fprintf(stderr, "peers: %s\n", e.what());
    return 1;
  }
}
