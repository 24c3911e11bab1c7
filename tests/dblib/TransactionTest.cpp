// Chained transactions, isolation, lock waits and durability.
#include "Harness.h"

#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>

namespace dblibtest {
namespace {

// Two sessions share one library and one database, so a test can write through A and check through
// B what another connection sees. Commit and rollback take the area of one session and end only
// that session's transaction.
class TransactionTest : public EngineFixture {
protected:
  void SetUp() override {
    EngineFixture::SetUp();
    ASSERT_EQ(A.Connect(ConnectString()), 0) << A.Error();
    ASSERT_EQ(B.Connect(ConnectString()), 0) << B.Error();
    ASSERT_EQ(A.Exec("create table t(a int primary key, b varchar(10))"), 0);
    // Committed before any test body runs, so that B sees the table and A starts with no open
    // transaction.
    FLib.Commit(A.Ca());
  }
  std::string Count(Session& s) { return s.Eval("(select count(*) from t)"); }
  Session A{FLib}, B{FLib};
};

TEST_F(TransactionTest, WorkAccumulatesUntilCommitOrRollback) {
  EXPECT_EQ(A.Exec("insert into t values(1, 'x')"), 0);
  EXPECT_EQ(A.Exec("insert into t select a + 1, b from t"), 0);
  EXPECT_EQ(A.Ca()->sqlerrd[2], 1);
  EXPECT_EQ(Count(A), "2");
  EXPECT_EQ(Count(B), "0") << "uncommitted rows stay private";
  FLib.Rollback(A.Ca());
  EXPECT_EQ(A.Code(), 0);
  EXPECT_EQ(Count(A), "0");
  EXPECT_EQ(A.Exec("insert into t values(1, 'x')"), 0);
  FLib.Commit(A.Ca());
  EXPECT_EQ(Count(B), "1");
  EXPECT_EQ(A.Exec("insert into t values(1, 'dup')"), dblib::kNotUnique);
  EXPECT_EQ(A.State().substr(0, 2), "23");
  EXPECT_EQ(A.Exec("insert into t values(2, 'y')"), 0) << "a failed statement keeps the rest";
  // Row 2 is still uncommitted here, so B's count of 1 afterwards shows that the disconnect
  // discarded it; a commit would give 2.
  EXPECT_EQ(A.Disconnect(), 0);
  EXPECT_EQ(Count(B), "1") << "disconnect rolls back";
}

TEST_F(TransactionTest, IsolationLevelsAndLockWaits) {
  EXPECT_EQ(B.SetOption("isolation_level", "2"), 0);
  // This read fixes B's snapshot, so it has to come before A's insert.
  EXPECT_EQ(Count(B), "0");
  EXPECT_EQ(A.Exec("insert into t values(1, 'x')"), 0);
  FLib.Commit(A.Ca());
  EXPECT_EQ(Count(B), "0") << "level 2 keeps its snapshot until the transaction ends";
  FLib.Commit(B.Ca());
  EXPECT_EQ(Count(B), "1");
  EXPECT_EQ(B.SetOption("isolation_level", "1"), 0);
  FLib.Commit(B.Ca());

  // A stays uncommitted up to its commit below. B writes key 3 and not 2, so its failures come
  // from the lock and not from a duplicate.
  EXPECT_EQ(A.Exec("insert into t values(2, 'x')"), 0);
  RegisterAll(FLib, B.Ca());
  EXPECT_EQ(B.SetOption("blocking_timeout", "300"), 0);
  EXPECT_EQ(B.Exec("insert into t values(3, 'y')"), dblib::kLockTimeout)
      << "A holds the write lock";
  EXPECT_EQ(B.State(), "40001");
  {
    std::lock_guard lock(EventsMutex());
    EXPECT_GE(EventsOf(B.Ca()).waits, 1) << "the wait callback runs while the lock is awaited";
  }
  // Much longer than before, so that the callback's cancel ends the wait and not the timeout; the
  // two give different codes.
  EXPECT_EQ(B.SetOption("blocking_timeout", "5000"), 0);
  {
    std::lock_guard lock(EventsMutex());
    EventsOf(B.Ca()).cancelOnWait = true;
  }
  EXPECT_EQ(B.Exec("insert into t values(3, 'y')"), -299) << "a lock wait can be cancelled";
  {
    std::lock_guard lock(EventsMutex());
    EventsOf(B.Ca()).cancelOnWait = false;
  }
  FLib.Commit(A.Ca());
  EXPECT_EQ(B.Exec("insert into t values(3, 'y')"), 0) << B.Error();
  FLib.Commit(B.Ca());
  EXPECT_EQ(Count(A), "3");
}

// Run in a child process: commits 50 rows, leaves one more uncommitted, then waits to be
// killed.
TEST(KilledProcess, DISABLED_Work) {
  const char* file = std::getenv("DBLIBTEST_FILE");
  const char* fd = std::getenv("DBLIBTEST_FD");
  ASSERT_TRUE(file && fd);
  Library lib("dblib17.dll");
  Session s(lib);
  ASSERT_EQ(s.Connect(std::string("eng=child;dbf=") + file + ";uid=DBA;pwd=secret"), 0);
  ASSERT_EQ(s.Exec("create table kept(a int)"), 0);
  for (int i = 0; i < 50; ++i)
    ASSERT_EQ(s.Exec("insert into kept values(" + std::to_string(i) + ")"), 0);
  lib.Commit(s.Ca());
  ASSERT_EQ(s.Exec("insert into kept values(-1)"), 0);
  // Sent only after the commit and the extra insert, so the parent kills the child with exactly
  // one row pending.
  ASSERT_EQ(write(std::atoi(fd), "r", 1), 1);
  pause();
}

TEST_F(EngineFixture, CommittedDataSurvivesAKilledProcess) {
  int channel[2];
  ASSERT_EQ(pipe(channel), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(channel[0]);
    setenv("DBLIBTEST_FILE", FDbFile.c_str(), 1);
    setenv("DBLIBTEST_FD", std::to_string(channel[1]).c_str(), 1);
    // Starting the same binary afresh gives the child its own engine state instead of a forked
    // copy; the filter picks the one disabled test.
    execl("/proc/self/exe", "test_dblib", "--gtest_filter=KilledProcess.DISABLED_Work",
          "--gtest_also_run_disabled_tests", static_cast<char*>(nullptr));
    _exit(127);
  }
  // With the parent's write end closed, read returns 0 if the child dies early; left open, it
  // would wait forever.
  close(channel[1]);
  char ready = 0;
  ASSERT_EQ(read(channel[0], &ready, 1), 1) << "the child did not get ready";
  close(channel[0]);
  kill(child, SIGKILL);
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status));

  Session s(FLib);
  ASSERT_EQ(s.Connect(ConnectString()), 0) << s.Error();
  EXPECT_EQ(s.Eval("(select count(*) from kept)"), "50");
  // A minimum of 0 shows that the uncommitted -1 is gone; a count of 50 could also mean that -1
  // stayed and another row was lost.
  EXPECT_EQ(s.Eval("(select min(a) from kept)"), "0");
  s.Disconnect();
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(FDbFile.c_str(), &db), SQLITE_OK);
  sqlite3_stmt* check = nullptr;
  sqlite3_prepare_v2(db, "pragma integrity_check", -1, &check, nullptr);
  ASSERT_EQ(sqlite3_step(check), SQLITE_ROW);
  EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(check, 0)), "ok");
  sqlite3_finalize(check);
  sqlite3_close(db);
}

} // namespace
} // namespace dblibtest
