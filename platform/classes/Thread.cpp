#include "platform/classes/Thread.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>

namespace vcl {

namespace {

// A call handed to the main thread; the caller waits on it until it is done.
struct SyncRequest {
  const TThreadMethod* method;
  std::exception_ptr error;
  bool done = false;
};

// The calls waiting for the main thread. One condition serves every change the waits look
// for: a call queued, a call done, a thread ended.
struct SyncQueue {
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<SyncRequest*> pending;
};

SyncQueue& Queue() {
  static SyncQueue queue;
  return queue;
}

std::thread::id gMainThread;

void ServeWhileWaiting() {
  CheckSynchronize(0);
}

// The thread that loads the platform is the main thread; its waits on events serve the calls
// handed to it.
struct MainThreadRecord {
  MainThreadRecord() {
    gMainThread = std::this_thread::get_id();
    SetWaitHook(ServeWhileWaiting);
  }
} const gMainThreadRecord;

bool OnMainThread() {
  return std::this_thread::get_id() == gMainThread;
}

} // namespace

std::thread::id MainThreadID() {
  return gMainThread;
}

bool CheckSynchronize(Cardinal timeout) {
  if (!OnMainThread())
    throw EThread(u"CheckSynchronize was called on a thread that is not the main thread");
  SyncQueue& queue = Queue();
  std::unique_lock lock(queue.mutex);
  if (queue.pending.empty() && timeout > 0)
    queue.changed.wait_for(lock, std::chrono::milliseconds(timeout),
                           [&] { return !queue.pending.empty(); });
  if (queue.pending.empty())
    return false;
  std::deque<SyncRequest*> batch;
  batch.swap(queue.pending);
  lock.unlock();
  for (SyncRequest* request : batch) {
    try {
      (*request->method)();
    } catch (...) {
      request->error = std::current_exception();
    }
    {
      std::lock_guard done(queue.mutex);
      request->done = true;
    }
    queue.changed.notify_all();
  }
  return true;
}

VCL_IMPLEMENT_CLASS(TThread)

TThread::TThread(bool CreateSuspended) : FSuspended(CreateSuspended) {}

TThread::~TThread() {
  if (FThread.joinable()) {
    if (FThread.get_id() == std::this_thread::get_id())
      FThread.detach();
    else
      FThread.join();
  }
}

void TThread::AfterConstruction() {
  inherited::AfterConstruction();
  if (!FSuspended)
    Launch();
}

void TThread::Launch() {
  FStarted = true;
  FSuspended = false;
  // The new thread waits until its object holds it, so that a thread that frees itself finds
  // its own handle in place.
  std::lock_guard launching(FLaunchMutex);
  FThread = std::thread(Run, this);
  FThreadID = FThread.get_id();
}

void TThread::Start() {
  if (FStarted)
    throw EThread(u"Cannot call Start on a running or finished thread");
  Launch();
}

void TThread::Run(TThread* Thread) {
  { std::lock_guard launched(Thread->FLaunchMutex); }
  if (!Thread->FTerminated) {
    try {
      Thread->Execute();
    } catch (...) {
      Thread->FFatalException = std::current_exception();
    }
  }
  const bool freeThread = Thread->FFreeOnTerminate;
  try {
    Thread->DoTerminate();
  } catch (...) {
    if (!Thread->FFatalException)
      Thread->FFatalException = std::current_exception();
  }
  SyncQueue& queue = Queue();
  if (freeThread)
    Thread->FThread.detach();
  {
    std::lock_guard finished(queue.mutex);
    Thread->FFinished = true;
  }
  queue.changed.notify_all();
  // A thread that does not free itself may be freed by its owner from here on.
  if (freeThread)
    Thread->Free();
}

void TThread::Execute() {
  AbstractError();
}

void TThread::DoTerminate() {
  if (!FOnTerminate)
    return;
  Synchronize([this] {
    try {
      FOnTerminate(this);
    } catch (...) {
      if (TExceptionHook hook = ApplicationHandleException())
        hook(this);
      else if (!FFatalException)
        FFatalException = std::current_exception();
    }
  });
}

void TThread::Synchronize(TThread*, const TThreadMethod& Method) {
  if (OnMainThread()) {
    Method();
    return;
  }
  SyncQueue& queue = Queue();
  SyncRequest request{&Method, {}, false};
  std::unique_lock lock(queue.mutex);
  queue.pending.push_back(&request);
  queue.changed.notify_all();
  queue.changed.wait(lock, [&] { return request.done; });
  lock.unlock();
  if (request.error)
    std::rethrow_exception(request.error);
}

Integer TThread::WaitFor() {
  if (FFreeOnTerminate)
    throw EThread(u"Cannot wait for a thread that frees itself");
  if (!FStarted)
    throw EThread(u"Cannot wait for a thread that was never started");
  if (FThreadID.load() == std::this_thread::get_id())
    throw EThread(u"A thread cannot wait for itself");
  WaitUntilFinished();
  return FReturnValue;
}

void TThread::WaitUntilFinished() {
  SyncQueue& queue = Queue();
  const bool serve = OnMainThread();
  std::unique_lock lock(queue.mutex);
  while (!FFinished) {
    if (serve && !queue.pending.empty()) {
      lock.unlock();
      CheckSynchronize(0);
      lock.lock();
    } else {
      queue.changed.wait(lock);
    }
  }
  lock.unlock();
  std::lock_guard joining(FLaunchMutex);
  if (FThread.joinable())
    FThread.join();
}

void TThread::Destroy() {
  // A thread created suspended and never started never runs; a running one is told to end.
  if (FStarted && !FFinished && FThreadID.load() != std::this_thread::get_id()) {
    Terminate();
    WaitUntilFinished();
  }
  inherited::Destroy();
}

} // namespace vcl
