#include "platform/os/Event.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>

using namespace vcl;

namespace {

using Clock = std::chrono::steady_clock;

Cardinal ElapsedMs(Clock::time_point start) {
  return static_cast<Cardinal>(
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

TEST(Event, ManualResetStaysSignalledUntilReset) {
  TSimpleEvent event;
  EXPECT_EQ(event.WaitFor(0), wrTimeout);
  event.SetEvent();
  EXPECT_EQ(event.WaitFor(0), wrSignaled);
  EXPECT_EQ(event.WaitFor(INFINITE), wrSignaled);
  event.ResetEvent();
  const Clock::time_point start = Clock::now();
  EXPECT_EQ(event.WaitFor(30), wrTimeout);
  EXPECT_GE(ElapsedMs(start), 30u);
}

TEST(Event, AutoResetLetsOneWaitThrough) {
  TEvent event(false, true);
  EXPECT_EQ(event.WaitFor(0), wrSignaled);
  EXPECT_EQ(event.WaitFor(0), wrTimeout);
}

TEST(Event, AWaitEndsWhenAnotherThreadSetsTheEvent) {
  TSimpleEvent event;
  std::thread worker([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    event.SetEvent();
  });
  EXPECT_EQ(event.WaitFor(INFINITE), wrSignaled);
  worker.join();
}

std::atomic<int> gHookRuns{0};
std::atomic<std::thread::id> gHookThread;
TSimpleEvent* gReleasedByHook = nullptr;

// Stands in for serving the main thread's queue: the third run lets the waited-for work end.
void CountingHook() {
  gHookThread = std::this_thread::get_id();
  if (++gHookRuns == 3 && gReleasedByHook)
    gReleasedByHook->SetEvent();
}

class WaitHookTest : public testing::Test {
protected:
  void SetUp() override {
    gHookRuns = 0;
    FPrevious = SetWaitHook(CountingHook);
  }
  void TearDown() override {
    gReleasedByHook = nullptr;
    SetWaitHook(FPrevious);
  }
  TWaitHook FPrevious = nullptr;
};

TEST_F(WaitHookTest, RunsWhileTheInstallingThreadWaits) {
  TSimpleEvent event;
  gReleasedByHook = &event;
  EXPECT_EQ(event.WaitFor(INFINITE), wrSignaled);
  EXPECT_EQ(gHookRuns, 3);
  EXPECT_EQ(gHookThread.load(), std::this_thread::get_id());

  gHookRuns = 0;
  EXPECT_EQ(event.WaitFor(INFINITE), wrSignaled);
  EXPECT_EQ(gHookRuns, 0) << "a signalled event is not waited for";

  gReleasedByHook = nullptr;
  event.ResetEvent();
  EXPECT_EQ(event.WaitFor(50), wrTimeout);
  EXPECT_GE(gHookRuns, 1);
}

TEST_F(WaitHookTest, OtherThreadsWaitWithoutIt) {
  TSimpleEvent event;
  std::thread([&] { EXPECT_EQ(event.WaitFor(30), wrTimeout); }).join();
  EXPECT_EQ(gHookRuns, 0);
}

} // namespace
