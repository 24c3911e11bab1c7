/*
 * Runs small lambdas on real worker threads and checks which thread each step runs on and in what
 * order. TTestThread passes itself to the lambda given to Create, and a TJournal, shared by both
 * threads under a mutex, keeps entries such as "execute@worker" in the order they arrive. End
 * handlers and synchronized calls need the main thread, so a test has to wait there, on the thread
 * or on an event, for the worker to get on. Where handlers are needed, the thread is created
 * suspended and gets them before Start.
 */
#include "platform/classes/Thread.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

using namespace vcl;

namespace {

// A thread whose body and destruction the test gives.
class TTestThread : public TThread {
  VCL_CLASS(TTestThread, TThread)

  using TBody = std::function<void(TTestThread*)>;
  // The body receives the thread as an argument because, with CreateSuspended false, it may run
  // before the caller has stored the returned pointer.
  static TTestThread* Create(bool CreateSuspended, TBody Body) {
    return Construct(new TTestThread(CreateSuspended, std::move(Body)));
  }
  std::function<void()> OnDestroy;
  using TThread::SetReturnValue;

  void Destroy() override {
    // Runs ahead of the inherited Destroy, so the hook still sees a whole object.
    if (OnDestroy)
      OnDestroy();
    inherited::Destroy();
  }

protected:
  TTestThread(bool CreateSuspended, TBody Body)
      : TThread(CreateSuspended), FBody(std::move(Body)) {}
  void Execute() override { FBody(this); }

private:
  TBody FBody;
};

VCL_IMPLEMENT_CLASS(TTestThread)

// What happened, on which thread, in order.
class TJournal {
public:
  void Add(const std::string& what) {
    std::lock_guard lock(FMutex);
    // Any thread but the main one is tagged "@worker", so the tag cannot tell two workers apart.
    FEntries.push_back(what + (std::this_thread::get_id() == MainThreadID() ? "@main" : "@worker"));
  }
  // Returns a copy made under the lock, so a test can compare it while a worker may still be
  // adding entries.
  std::vector<std::string> Entries() {
    std::lock_guard lock(FMutex);
    return FEntries;
  }

private:
  std::mutex FMutex;
  std::vector<std::string> FEntries;
};

} // namespace

TEST(ThreadTest, EndHandlerRunsOnTheMainThreadAfterExecuteAndBeforeWaitForReturns) {
  TJournal journal;
  Owned<TTestThread> thread(TTestThread::Create(true, [&](TTestThread* self) {
    journal.Add("execute");
    // This value is what WaitFor hands back on the main thread.
    self->SetReturnValue(42);
  }));
  thread->SetOnTerminate([&](TObject* sender) {
    EXPECT_EQ(sender, thread.get());
    journal.Add("terminate");
  });
  thread->Start();
  EXPECT_EQ(thread->WaitFor(), 42);
  EXPECT_TRUE(thread->Finished());
  EXPECT_EQ(journal.Entries(), (std::vector<std::string>{"execute@worker", "terminate@main"}));
  // Waiting again on a finished thread gives the same result.
  EXPECT_EQ(thread->WaitFor(), 42);
}

TEST(ThreadTest, SynchronizedCallsRunOnTheMainThreadWhileItWaits) {
  TJournal journal;
  std::string raisedInWorker;
  Owned<TTestThread> thread(TTestThread::Create(false, [&](TTestThread* self) {
    // Each call blocks the worker until the main thread has run it, which is why the three calls
    // arrive in order and before "done".
    for (int i = 1; i <= 3; ++i)
      self->Synchronize([&, i] { journal.Add("call " + std::to_string(i)); });
    try {
      // An exception thrown by the synchronized call on the main thread comes out of Synchronize
      // on the worker, where it can be caught.
      TThread::Synchronize(nullptr, [] { throw EConvertError(u"refused on main"); });
    } catch (const EConvertError& e) {
      raisedInWorker = e.what();
    }
    journal.Add("done");
  }));
  thread->WaitFor();
  EXPECT_EQ(journal.Entries(),
            (std::vector<std::string>{"call 1@main", "call 2@main", "call 3@main", "done@worker"}));
  EXPECT_EQ(raisedInWorker, "refused on main");
}

TEST(ThreadTest, WaitingOnAnEventServesSynchronizedCalls) {
  TJournal journal;
  TSimpleEvent done;
  Owned<TTestThread> thread(TTestThread::Create(false, [&](TTestThread* self) {
    self->Synchronize([&] { journal.Add("call"); });
    done.SetEvent();
  }));
  // If this wait did not serve the call, the worker would stay blocked in Synchronize, never reach
  // SetEvent, and both threads would hang.
  EXPECT_EQ(done.WaitFor(INFINITE), wrSignaled);
  EXPECT_EQ(journal.Entries(), (std::vector<std::string>{"call@main"}));
  thread->WaitFor();
}

TEST(ThreadTest, SynchronizeOnTheMainThreadRunsAtOnce) {
  bool ran = false;
  TThread::Synchronize(nullptr, [&] { ran = true; });
  EXPECT_TRUE(ran);
  // The call above ran directly and was not queued, so there is nothing left to serve.
  EXPECT_FALSE(CheckSynchronize(10));
}

TEST(ThreadTest, AThreadThatFreesItselfDoesSoOnItsOwnThreadAfterItsEndHandler) {
  TJournal journal;
  TSimpleEvent destroyed;
  // A plain pointer, not Owned: the thread deletes itself, and an owner would delete it a second
  // time.
  TTestThread* thread = TTestThread::Create(true, [&](TTestThread*) { journal.Add("execute"); });
  thread->SetFreeOnTerminate(true);
  thread->SetOnTerminate([&](TObject*) { journal.Add("terminate"); });
  thread->OnDestroy = [&] {
    journal.Add("destroy");
    destroyed.SetEvent();
  };
  // At this point the thread is both suspended and set to free itself, and waiting for it is
  // refused.
  EXPECT_THROW(thread->WaitFor(), EThread);
  // From here on the thread may be gone at any moment, so the pointer must not be used again.
  thread->Start();
  // The end handler needs the main thread: the wait on the event serves it.
  EXPECT_EQ(destroyed.WaitFor(INFINITE), wrSignaled);
  EXPECT_EQ(journal.Entries(),
            (std::vector<std::string>{"execute@worker", "terminate@main", "destroy@worker"}));
}

TEST(ThreadTest, ASuspendedThreadRunsOnlyOnceStarted) {
  TJournal journal;
  {
    // Freed at the end of the block without ever being started: neither the body nor the end
    // handler may leave an entry.
    Owned<TTestThread> never(
        TTestThread::Create(true, [&](TTestThread*) { journal.Add("never"); }));
    never->SetOnTerminate([&](TObject*) { journal.Add("never ended"); });
    EXPECT_TRUE(never->Suspended());
    EXPECT_THROW(never->WaitFor(), EThread);
  }
  Owned<TTestThread> thread(TTestThread::Create(true, [&](TTestThread*) { journal.Add("run"); }));
  CheckSynchronize(20);
  EXPECT_TRUE(journal.Entries().empty());
  thread->Start();
  // A second Start is refused whether the body is still running or has already ended.
  EXPECT_THROW(thread->Start(), EThread);
  thread->WaitFor();
  EXPECT_EQ(journal.Entries(), (std::vector<std::string>{"run@worker"}));
}

TEST(ThreadTest, FreeingARunningThreadTerminatesItAndWaits) {
  TJournal journal;
  TSimpleEvent running;
  TTestThread* thread = TTestThread::Create(true, [&](TTestThread* self) {
    running.SetEvent();
    while (!self->Terminated())
      Sleep(1);
    journal.Add("stopped");
  });
  thread->SetOnTerminate([&](TObject*) { journal.Add("terminate"); });
  thread->Start();
  // Makes sure the body is in its loop, so that Free meets a running thread and not one that has
  // yet to begin.
  running.WaitFor(INFINITE);
  // Free has to set Terminated, or the loop would never end, and it returns only after the end
  // handler has run on this thread.
  thread->Free();
  EXPECT_EQ(journal.Entries(), (std::vector<std::string>{"stopped@worker", "terminate@main"}));
}

TEST(ThreadTest, AnExceptionOfExecuteIsKeptAndTheEndHandlerStillRuns) {
  bool ended = false;
  Owned<TTestThread> thread(
      TTestThread::Create(true, [](TTestThread*) { throw EInvalidOperation(u"the work failed"); }));
  thread->SetOnTerminate([&](TObject*) { ended = true; });
  thread->Start();
  thread->WaitFor();
  // An assertion that stops the test, because rethrowing an empty exception pointer is undefined.
  ASSERT_TRUE(thread->FatalException());
  try {
    std::rethrow_exception(thread->FatalException());
  } catch (const EInvalidOperation& e) {
    EXPECT_STREQ(e.what(), "the work failed");
  }
  EXPECT_TRUE(ended);
}

TEST(ThreadTest, OnlyTheMainThreadServesSynchronizedCalls) {
  bool refused = false;
  Owned<TTestThread> thread(TTestThread::Create(false, [&](TTestThread* self) {
    try {
      CheckSynchronize();
    } catch (const EThread&) {
      refused = true;
    }
    try {
      // A thread waiting for its own end would wait forever, so this call has to throw as well.
      self->WaitFor();
    } catch (const EThread&) {
      // Keeps the result of the first check: the flag ends up true only if both calls were
      // refused.
      refused = refused && true;
      return;
    }
    refused = false;
  }));
  thread->WaitFor();
  EXPECT_TRUE(refused);
}
