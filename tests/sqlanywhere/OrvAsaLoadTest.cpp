// Load: many sessions, each on a thread of its own, reading and writing one database at once.
#include "AsaCursorSupport.h"

#include <atomic>
#include <chrono>
#include <latch>
#include <mutex>
#include <random>
#include <sstream>
#include <thread>

using namespace vcl;
using namespace orv;
using namespace asatest;

namespace {

using Clock = std::chrono::steady_clock;

// The code of a statement that waited for another transaction as long as blocking_timeout says.
constexpr int32_t kLockTimeout = -1040;

// Every test of this suite runs on the engine that the base fixture provides, and the sessions are
// opened by the test body and its threads.
class OrvAsaLoad : public AsaEngineTest {};

// What one thread committed, and what went wrong on it.
struct Outcome {
  // Grows only after a Commit has returned, so at the end it has to equal the row count the
  // database holds for this thread.
  Int64 rows = 0;       // rows it inserted and committed
  Int64 increments = 0; // the sum of v over its rows, as its committed updates made it
  // Statements that ended with kLockTimeout. Under this load they are expected, so they are
  // counted and not put in failures.
  int timeouts = 0;
  int statements = 0;
  std::vector<std::string> failures;
};

// Reads one row of integers through a cursor of the session.
std::vector<Int64> ReadRow(TAsaSession* session, const String& sql) {
  // When the select can't be opened the result stays empty, which never equals the two values a
  // caller compares it with. A select passed here needs at least two columns.
  Owned<TTestSQL> cursor = NewCursor(session);
  std::vector<Int64> values;
  if (cursor->OpenRead(sql, {}))
    for (Integer i = 0; i < 2; ++i)
      values.push_back(cursor->GetFieldValue(i).AsInt64());
  cursor->Close();
  return values;
}

TEST_F(OrvAsaLoad, SixteenThreadsReadAndWriteWithoutLosingOrDoublingARow) {
  constexpr int kThreads = 16;
  constexpr auto kRun = std::chrono::seconds(10);
  {
    Owned<TTestSession> setup = DatabaseSession();
    setup->Open();
    ASSERT_EQ(setup->Exec("create table load(t int, n int, v int, primary key(t, n))"), 0);
    setup->Commit();
  }
  std::vector<Outcome> outcomes(kThreads);
  // Each thread opens its session before it arrives, so no statement runs until all sixteen are
  // connected.
  std::latch start(kThreads);
  // Fixed before the threads exist, so the time they take to connect is part of the ten seconds.
  const Clock::time_point end = Clock::now() + kRun;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      Outcome& out = outcomes[static_cast<size_t>(t)];
      auto fail = [&](const std::string& what, TTestSession* session) {
        out.failures.push_back(what + ": " + Utf8(session->Status()));
      };
      try {
        Owned<TTestSession> session = DatabaseSession();
        session->Open();
        // A writer waits at most this long for another's transaction; then its statement fails.
        session->SetOption(u"blocking_timeout", u"100");
        // Seeded with the thread's number: a thread draws the same sequence of operations on each
        // run, though how the threads interleave still varies.
        std::mt19937 random(static_cast<unsigned>(t));
        const std::string me = std::to_string(t);
        const String mine =
            Utf8ToString("select count(*), coalesce(sum(v), 0) from load where t = " + me);
        // Work done but not yet committed. The thread's own reads see it already, so they are
        // compared with committed plus pending.
        Int64 pendingRows = 0, pendingIncrements = 0;
        int next = 0;
        start.arrive_and_wait();
        while (Clock::now() < end) {
          const unsigned op = random() % 10;
          ++out.statements;
          Clock::time_point began = Clock::now();
          int32_t code = 0;
          // Of the ten draws, 0 to 3 insert, 4 and 5 update, 6 and 7 read, 8 and 9 commit.
          if (op < 4) {
            // The number is used up even when the insert fails, so no key (t, n) is tried twice.
            code = session->Exec("insert into load values(" + me + ", " + std::to_string(++next) +
                                 ", 0)");
            if (code == 0)
              ++pendingRows;
          } else if (op < 6) {
            code = session->Exec("update load set v = v + 1 where t = " + me);
            // The update adds 1 to each row of this thread, committed or not: with 3 committed and
            // 2 pending rows the sum of v grows by 5.
            if (code == 0)
              pendingIncrements += out.rows + pendingRows;
          } else if (op < 8) {
            const std::vector<Int64> row = ReadRow(session.get(), mine);
            if (row !=
                std::vector<Int64>{out.rows + pendingRows, out.increments + pendingIncrements})
              fail("its own rows read back wrong", session.get());
            // Scans the rows of all threads. The numbers depend on what the others have done, so
            // they are not compared.
            ReadRow(session.get(), u"select count(*), count(distinct t) from load");
          } else {
            session->Commit();
            out.rows += pendingRows;
            out.increments += pendingIncrements;
            pendingRows = pendingIncrements = 0;
          }
          // A timeout leaves the pending counts alone: the failed statement added nothing, and
          // what ran before it is still to be committed.
          if (code == kLockTimeout)
            ++out.timeouts;
          else if (code != 0)
            fail("statement " + std::to_string(op), session.get());
          if (Clock::now() - began > std::chrono::seconds(10))
            fail("a request that took more than 10 s", session.get());
        }
        // Takes in the work done since the last drawn commit, so that the counts and the table
        // agree.
        session->Commit();
        out.rows += pendingRows;
        out.increments += pendingIncrements;
        session->Close();
      } catch (const Exception& e) {
        // An exception that left the thread function would end the whole process, so it is kept as
        // a failure of this thread.
        out.failures.push_back("raised: " + std::string(e.what()));
      }
    });
  // The outcomes are read without a lock, which is possible only because all writers have ended
  // here.
  for (std::thread& thread : threads)
    thread.join();

  Owned<TTestSession> check = DatabaseSession();
  check->Open();
  int timeouts = 0, statements = 0;
  for (int t = 0; t < kThreads; ++t) {
    const Outcome& out = outcomes[static_cast<size_t>(t)];
    SCOPED_TRACE("thread " + std::to_string(t));
    // front() is evaluated only when the expectation fails, that is, when the list has an entry.
    EXPECT_TRUE(out.failures.empty()) << out.failures.front();
    EXPECT_EQ(ReadRow(check.get(), Utf8ToString("select count(*), coalesce(sum(v), 0) from load"
                                                " where t = " +
                                                std::to_string(t))),
              (std::vector<Int64>{out.rows, out.increments}))
        << "every committed row there once, with every committed update";
    timeouts += out.timeouts;
    statements += out.statements;
  }
  EXPECT_GT(statements, kThreads * 10) << "the threads got work done";
  RecordProperty("statements", statements);
  RecordProperty("lock_timeouts", timeouts);
}

} // namespace
