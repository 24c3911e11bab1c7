// Faults: a process killed while it commits, a write refused at the file-size limit, and files
// that are no sound database of the engine.
#include "Cursors.h"
#include "dblib/engine/TransactionLog.h"

#include <signal.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <sstream>
#include <thread>

namespace dblibtest {
namespace {

namespace fs = std::filesystem;

// Transaction n inserts this many rows into parts and adds them to the count in totals.
int RowsOf(int n) {
  return 1 + n % 4;
}

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

void Report(int fd, int32_t value) {
  if (write(fd, &value, sizeof value) != sizeof value)
    _exit(3);
}

// Reports a failure as its negated code and ends the child.
void Fail(int fd, int32_t code) {
  Report(fd, -code);
  _exit(6);
}

// Runs a disabled test of this program in a child process with the database file and the
// writing end of a pipe in its environment; returns the child and the reading end.
pid_t StartChild(const char* test, const std::string& file, int& readEnd,
                 const std::string& extra = {}) {
  int channel[2];
  if (pipe(channel) != 0)
    return -1;
  pid_t child = fork();
  if (child == 0) {
    close(channel[0]);
    setenv("DBLIBTEST_FILE", file.c_str(), 1);
    setenv("DBLIBTEST_FD", std::to_string(channel[1]).c_str(), 1);
    setenv("DBLIBTEST_EXTRA", extra.c_str(), 1);
    std::string filter = std::string("--gtest_filter=") + test;
    execl("/proc/self/exe", "test_dblib", filter.c_str(), "--gtest_also_run_disabled_tests",
          static_cast<char*>(nullptr));
    _exit(127);
  }
  close(channel[1]);
  readEnd = channel[0];
  return child;
}

std::vector<int32_t> ReadReports(int fd) {
  std::vector<int32_t> values;
  int32_t value;
  while (read(fd, &value, sizeof value) == sizeof value)
    values.push_back(value);
  close(fd);
  return values;
}

std::string IntegrityOf(const std::string& file) {
  sqlite3* db = nullptr;
  std::string result = "cannot open";
  if (sqlite3_open(file.c_str(), &db) == SQLITE_OK) {
    sqlite3_stmt* check = nullptr;
    sqlite3_prepare_v2(db, "pragma integrity_check", -1, &check, nullptr);
    result = sqlite3_step(check) == SQLITE_ROW
                 ? reinterpret_cast<const char*>(sqlite3_column_text(check, 0))
                 : sqlite3_errmsg(db);
    sqlite3_finalize(check);
  }
  sqlite3_close(db);
  return result;
}

std::string ChildConnectString(const std::string& file) {
  return "eng=child" + std::to_string(getpid()) + ";dbf=" + file + ";uid=DBA;pwd=secret";
}

// Child: commits transactions in a loop, reporting each transaction's number once its commit
// returned, until it is killed. Its rows name it. A failure is reported as its negated code.
TEST(FaultChild, DISABLED_CommitsInALoop) {
  const int fd = std::atoi(Env("DBLIBTEST_FD").c_str());
  Library lib("dblib17.dll");
  Session s(lib);
  if (s.Connect(ChildConnectString(Env("DBLIBTEST_FILE"))) != 0)
    Fail(fd, s.Code());
  int n = std::atoi(s.Eval("(select last from totals)").c_str());
  Report(fd, 0);
  for (;;) {
    ++n;
    for (int i = 0; i < RowsOf(n); ++i)
      if (s.Exec("insert into parts values(" + std::to_string(n) + ", " + std::to_string(i) +
                 ", 'part of a transaction by " + std::to_string(getpid()) + "')") != 0)
        Fail(fd, s.Code());
    if (s.Exec("update totals set rows = rows + " + std::to_string(RowsOf(n)) +
               ", last = " + std::to_string(n)) != 0)
      Fail(fd, s.Code());
    lib.Commit(s.Ca());
    if (s.Code() != 0)
      Fail(fd, s.Code());
    Report(fd, n);
  }
}

// Evaluates one value, "" for NULL.
using Evaluate = std::function<std::string(const std::string& sql)>;

std::string EvaluateInFile(const std::string& file, const std::string& sql) {
  sqlite3* db = nullptr;
  std::string result;
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* query = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &query, nullptr) == SQLITE_OK &&
        sqlite3_step(query) == SQLITE_ROW && sqlite3_column_text(query, 0))
      result = reinterpret_cast<const char*>(sqlite3_column_text(query, 0));
    sqlite3_finalize(query);
  }
  sqlite3_close(db);
  return result;
}

// The children's transactions as eval sees them: every one up to the last that totals names is
// there whole, none after it, and totals counts their rows. Sets last.
void CheckTransactions(const Evaluate& eval, int& last) {
  // Rows per transaction as "n:rows" pairs.
  std::istringstream counts(
      eval("select group_concat(n || ':' || c, ' ') from (select n, count(*) c"
           " from parts group by n order by n)"));
  std::map<int, int> rows;
  for (std::string pair; counts >> pair;)
    rows[std::stoi(pair)] = std::stoi(pair.substr(pair.find(':') + 1));
  last = std::stoi(eval("select last from totals"));
  const int total = std::stoi(eval("select rows from totals"));
  int sum = 0;
  for (int n = 1; n <= last; ++n) {
    EXPECT_EQ(rows[n], RowsOf(n)) << "transaction " << n << " is there whole";
    sum += rows[n];
  }
  EXPECT_EQ(rows.size(), static_cast<size_t>(last)) << "no rows of later transactions";
  EXPECT_EQ(total, sum);
}

// The rows of the transactions up to last, in order.
std::string RowsUpTo(const Evaluate& eval, int last) {
  return eval("select group_concat(n || '.' || i || ' ' || what, ', ') from (select * from parts"
              " where n <= " +
              std::to_string(last) + " order by n, i)");
}

class KillTest : public EngineFixture {
protected:
  void SetUp() override {
    EngineFixture::SetUp();
    Session s(FLib);
    ASSERT_EQ(s.Connect(ConnectString()), 0) << s.Error();
    ASSERT_EQ(s.Exec("create table parts(n int, i int, what varchar(40), primary key(n, i))"), 0);
    ASSERT_EQ(s.Exec("create table totals(rows int, last int)"), 0);
    ASSERT_EQ(s.Exec("insert into totals values(0, 0)"), 0);
    FLib.Commit(s.Ca());
  }
  // Starts a child committing in a loop and waits until it is connected.
  void StartCommitting() {
    FChild = StartChild("FaultChild.DISABLED_CommitsInALoop", FDbFile, FChannel);
    ASSERT_GT(FChild, 0);
    int32_t ready = -1;
    ASSERT_EQ(read(FChannel, &ready, sizeof ready), static_cast<ssize_t>(sizeof ready))
        << "the child did not connect";
    ASSERT_EQ(ready, 0) << "the child failed with " << -ready;
  }
  // Kills the child (once) and takes the numbers of the commits that returned.
  void Kill() {
    if (FChild <= 0)
      return;
    kill(FChild, SIGKILL);
    int status = 0;
    waitpid(FChild, &status, 0);
    FChild = -1;
    ASSERT_TRUE(WIFSIGNALED(status));
    for (int32_t n : ReadReports(FChannel)) {
      ASSERT_GT(n, FCommitted) << "the child failed with " << -n;
      FCommitted = n;
    }
  }
  // After a kill: every commit that returned is there, at most the one that ran when the child
  // was killed besides, each transaction whole, and the file is sound. The database starts
  // anew first: a start applies what the log holds of that one.
  void CheckDatabase() {
    FLib.StopDatabase(FAdmin.Ca(), "eng=" + FEngine + ";dbn=main");
    Session s(FLib);
    ASSERT_EQ(s.Connect(ConnectString()), 0) << s.Error();
    int last = 0;
    CheckTransactions([&](const std::string& sql) { return s.Eval("(" + sql + ")"); }, last);
    ASSERT_EQ(s.Disconnect(), 0);
    EXPECT_TRUE(last == FCommitted || last == FCommitted + 1)
        << "last " << last << ", reported " << FCommitted;
    FCommitted = last;
    ASSERT_EQ(IntegrityOf(FDbFile), "ok");
  }
  int32_t Backup(Session& s, int op, int file = 0, int page = 0, Tsqlda* area = nullptr) {
    FLib.Get<void (*)(Tsqlca*, int, int, int, Tsqlda*)>("db_backup")(s.Ca(), op, file, page, area);
    return s.Code();
  }

  pid_t FChild = -1;
  int FChannel = -1;
  int FCommitted = 0; // the last transaction known to be committed
};

TEST_F(KillTest, CommittedTransactionsSurviveKillsAtRandomMoments) {
  const unsigned seed = std::random_device{}();
  std::mt19937 random(seed);
  SCOPED_TRACE("seed " + std::to_string(seed));
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    StartCommitting();
    std::this_thread::sleep_for(std::chrono::microseconds(random() % 150000));
    Kill();
    CheckDatabase();
  }
  EXPECT_GT(FCommitted, 0) << "the children committed nothing";
}

// A backup copies the database file and then the log, renaming it, while a child commits; the
// child is killed at a random page of either. The database is checked as above, and the copy,
// brought up to date from the renamed log, holds the same transactions, whole.
TEST_F(KillTest, CommittedTransactionsSurviveKillsAtRandomMomentsWhileABackupRuns) {
  const unsigned seed = std::random_device{}();
  std::mt19937 random(seed);
  SCOPED_TRACE("seed " + std::to_string(seed));
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    StartCommitting();
    std::this_thread::sleep_for(std::chrono::microseconds(random() % 50000));
    Session b(FLib);
    ASSERT_EQ(b.Connect(ConnectString()), 0) << b.Error();
    ASSERT_EQ(Backup(b, 1), 0) << b.Error();
    HostArea page(FLib, 1);
    page.Bind(0, 524, static_cast<int16_t>(b.Ca()->sqlerrd[2] + 2));
    page.Get()->sqld = 1;
    const bool inTheLog = random() % 3 == 0;
    const std::string copy = (FDir / ("copy" + std::to_string(round) + ".db")).string();
    std::string renamed;
    for (int file : {0, -2}) {
      ASSERT_EQ(Backup(b, 2, file), 0) << b.Error();
      const int pages = b.Ca()->sqlerrd[2];
      const int killAt = (file == -2) == inTheLog ? static_cast<int>(random() % pages) : -1;
      std::ofstream out(file == 0 ? copy : copy + ".log", std::ios::binary);
      for (int p = 0; p < pages; ++p) {
        if (p == killAt) {
          std::this_thread::sleep_for(std::chrono::microseconds(random() % 5000));
          Kill();
        }
        if (file == -2 && p == pages - 1)
          Kill(); // the log's last page waits for the child's writes
        // The rename waits for writes of the killed child that the engine still sees, a
        // bounded time.
        for (int tries = 0;
             Backup(b, file == 0 ? 3 : 6, file, p, page.Get()) == dblib::kLogBusy && tries < 100;
             ++tries)
          std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ASSERT_EQ(b.Code(), 0) << b.Error();
        uint16_t length;
        std::memcpy(&length, page.Var(0).sqldata, 2);
        out.write(static_cast<char*>(page.Var(0).sqldata) + 2, length);
      }
      if (file == -2)
        renamed = std::string(b.Ca()->sqlerrmc, static_cast<size_t>(b.Ca()->sqlerrml));
      Backup(b, 4, file);
    }
    ASSERT_EQ(Backup(b, 5), 0) << b.Error();
    ASSERT_EQ(b.Disconnect(), 0);
    ASSERT_FALSE(renamed.empty());
    CheckDatabase();

    // The copy and the renamed log hold committed transactions only, whole, and the current
    // log follows on to the database's last.
    int last = 0;
    const Evaluate inCopy = [&](const std::string& sql) { return EvaluateInFile(copy, sql); };
    const Evaluate inDatabase = [&](const std::string& sql) {
      return EvaluateInFile(FDbFile, sql);
    };
    dblib::RecoverDatabase(copy, {(FDir / renamed).string()});
    EXPECT_EQ(IntegrityOf(copy), "ok");
    CheckTransactions(inCopy, last);
    EXPECT_LE(last, FCommitted);
    EXPECT_EQ(RowsUpTo(inCopy, last), RowsUpTo(inDatabase, last)) << "the same transactions";
    dblib::RecoverDatabase(copy, {(FDir / "main.log").string()});
    CheckTransactions(inCopy, last);
    EXPECT_EQ(last, FCommitted);
    EXPECT_EQ(RowsUpTo(inCopy, last), RowsUpTo(inDatabase, last));
  }
  EXPECT_GT(FCommitted, 0) << "the children committed nothing";
}

// Child: under a file-size limit (DBLIBTEST_EXTRA bytes, SIGXFSZ ignored) inserts rows in one
// transaction until a write fails, rolls back and commits one small row. Reports the code of
// the failed insert (0 when none failed) and whether its message names the cause, the codes
// of the rollback, the small insert and its commit, then the rows it sees.
TEST(FaultChild, DISABLED_WritesUpToTheFileSizeLimit) {
  const int fd = std::atoi(Env("DBLIBTEST_FD").c_str());
  signal(SIGXFSZ, SIG_IGN);
  const rlim_t limit = std::stoull(Env("DBLIBTEST_EXTRA"));
  rlimit fileSize{limit, limit};
  if (setrlimit(RLIMIT_FSIZE, &fileSize) != 0)
    _exit(4);
  Library lib("dblib17.dll");
  Session s(lib);
  if (s.Connect(ChildConnectString(Env("DBLIBTEST_FILE"))) != 0)
    _exit(5);
  int32_t failed = 0;
  for (int i = 0; i < 400 && failed == 0; ++i)
    failed = s.Exec("insert into big values(" + std::to_string(100 + i) + ", randomblob(16000))");
  Report(fd, failed);
  Report(fd, s.Error().find("File too large") != std::string::npos);
  lib.Rollback(s.Ca());
  Report(fd, s.Code());
  Report(fd, s.Exec("insert into big values(1000, x'01')"));
  lib.Commit(s.Ca());
  Report(fd, s.Code());
  Report(fd, std::atoi(s.Eval("(select count(*) from big)").c_str()));
  s.Disconnect();
  close(fd);
  _exit(0);
}

TEST_F(EngineFixture, AWriteBeyondTheFileSizeLimitFailsAndLeavesTheDatabaseSound) {
  {
    Session s(FLib);
    ASSERT_EQ(s.Connect(ConnectString()), 0) << s.Error();
    ASSERT_EQ(s.Exec("create table big(a int primary key, b long binary)"), 0);
    for (int i = 0; i < 5; ++i)
      ASSERT_EQ(s.Exec("insert into big values(" + std::to_string(i) + ", randomblob(100))"), 0);
    FLib.Commit(s.Ca());
  }
  uintmax_t largest = 0;
  for (const char* suffix : {"", "-wal", "-shm"}) {
    std::error_code ignored;
    uintmax_t size = fs::file_size(FDbFile + suffix, ignored);
    if (!ignored)
      largest = std::max(largest, size);
  }
  int channel = -1;
  pid_t child = StartChild("FaultChild.DISABLED_WritesUpToTheFileSizeLimit", FDbFile, channel,
                           std::to_string(largest + 256 * 1024));
  ASSERT_GT(child, 0);
  std::vector<int32_t> reports = ReadReports(channel);
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  ASSERT_EQ(reports.size(), 6u);
  EXPECT_EQ(reports[0], dblib::kGeneralError) << "the write past the limit fails";
  EXPECT_EQ(reports[1], 1) << "and says why";
  EXPECT_EQ(reports[2], 0) << "the rollback";
  EXPECT_EQ(reports[3], 0) << "a small write after it";
  EXPECT_EQ(reports[4], 0) << "its commit";
  EXPECT_EQ(reports[5], 6) << "the rows before, and the one after the failure";

  Session s(FLib);
  ASSERT_EQ(s.Connect(ConnectString()), 0) << s.Error();
  EXPECT_EQ(s.Eval("(select count(*) || ' ' || max(a) from big)"), "6 1000");
  s.Disconnect();
  EXPECT_EQ(IntegrityOf(FDbFile), "ok");
}

// Makes a file from the bytes of a sound database, or from nothing.
struct BadFile {
  const char* name;
  std::function<void(std::string& bytes)> make;
};

TEST_F(EngineFixture, FilesThatAreNoSoundDatabaseAreRefusedAtStart) {
  {
    Session s(FLib);
    ASSERT_EQ(s.Connect(ConnectString()), 0) << s.Error();
    ASSERT_EQ(s.Exec("create table filler(a int primary key, b long varchar)"), 0);
    for (int i = 0; i < 200; ++i)
      ASSERT_EQ(s.Exec("insert into filler values(" + std::to_string(i) +
                       ", 'row ' || hex(randomblob(200)))"),
                0);
    FLib.Commit(s.Ca());
    ASSERT_EQ(s.Disconnect(), 0);
  }
  std::string sound;
  {
    std::ifstream in(FDbFile, std::ios::binary);
    sound.assign(std::istreambuf_iterator<char>(in), {});
  }
  ASSERT_GT(sound.size(), 16u * 4096) << "the rows were written back into the file";
  std::mt19937 random(7);
  auto garble = [&](std::string& bytes, size_t from, size_t count) {
    for (size_t i = from; i < from + count && i < bytes.size(); ++i)
      bytes[i] = static_cast<char>(random());
  };
  const std::vector<BadFile> files = {
      {"empty", [](std::string& b) { b.clear(); }},
      {"text", [](std::string& b) { b = std::string(5000, 'x') + "\nnot a database\n"; }},
      {"random", [&](std::string& b) { garble(b, 0, b.size()); }},
      {"cut in its header", [](std::string& b) { b.resize(60); }},
      {"cut after its first page", [](std::string& b) { b.resize(4096); }},
      {"cut in half", [](std::string& b) { b.resize(b.size() / 2); }},
      {"header garbled", [&](std::string& b) { garble(b, 16, 84); }},
      {"catalogue page garbled", [&](std::string& b) { garble(b, 4096 + 8, 2000); }},
      {"last page garbled", [&](std::string& b) { garble(b, b.size() - 4096, 4096); }},
      {"page of rows garbled", [&](std::string& b) { garble(b, b.size() / 2 + 100, 3000); }},
  };
  for (size_t i = 0; i < files.size(); ++i) {
    const BadFile& file = files[i];
    SCOPED_TRACE(file.name);
    std::string bytes = sound;
    file.make(bytes);
    const std::string path = (FDir / ("bad" + std::to_string(i) + ".db")).string();
    {
      std::ofstream out(path, std::ios::binary | std::ios::trunc);
      out << bytes;
    }
    Session s(FLib);
    FLib.StartDatabase(s.Ca(), "eng=" + FEngine + ";dbf=" + path);
    EXPECT_EQ(s.Code(), dblib::kBadDatabaseFile) << s.Error();
    EXPECT_NE(s.Error().find(path), std::string::npos) << s.Error();
    EXPECT_EQ(s.Connect("eng=" + FEngine + ";dbf=" + path + ";uid=DBA;pwd=secret"),
              dblib::kBadDatabaseFile)
        << s.Error();
    std::error_code ignored;
    for (const char* suffix : {"", "-wal", "-shm"})
      fs::remove(path + suffix, ignored);
  }
  Session s(FLib);
  EXPECT_EQ(s.Connect(ConnectString()), 0) << "the engine goes on: " << s.Error();
  EXPECT_EQ(s.Eval("(select count(*) from filler)"), "200");
}

} // namespace
} // namespace dblibtest
