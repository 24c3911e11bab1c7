#pragma once
// Threads and the hand-over of calls to the main thread.
//
// A TThread runs its Execute on a thread of its own. Synchronize hands a call to the main
// thread and blocks until the main thread has run it; the main thread runs such calls in
// CheckSynchronize, which every wait of the main thread on a worker serves as well (WaitFor,
// and waiting on a TEvent). The main thread is the one that loaded the platform.
#include "platform/classes/Object.h"
#include "platform/os/Event.h"

#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace vcl {

VCL_DECLARE_EXCEPTION(EThread, Exception)

using TThreadMethod = std::function<void()>;

// The main thread's id.
std::thread::id MainThreadID();

// Runs the calls that other threads have handed to the main thread, in the order they came,
// waiting up to timeout milliseconds for the first one when none is pending; true when it ran
// any. EThread when called on another thread.
bool CheckSynchronize(Cardinal timeout = 0);

class TThread : public TObject {
  VCL_CLASS(TThread, TObject)

  // Starts a thread created suspended; EThread when it runs already or has run.
  void Start();
  // Asks Execute to end; Execute reads Terminated.
  void Terminate() { FTerminated = true; }
  bool Terminated() const { return FTerminated; }
  // Waits until the thread has ended, its end handler included, and gives its ReturnValue. On
  // the main thread the wait serves the calls the thread hands over. EThread for a thread that
  // frees itself, for one never started and for a wait of the thread on itself.
  Integer WaitFor();
  bool Suspended() const { return FSuspended; }
  bool Finished() const { return FFinished; }
  bool FreeOnTerminate() const { return FFreeOnTerminate; }
  // A thread that frees itself does so on its own thread, after its end handler.
  void SetFreeOnTerminate(bool Value) { FFreeOnTerminate = Value; }
  // The end handler runs on the main thread once Execute has returned (also after an
  // exception); an exception it raises goes to the application's exception handler.
  const TNotifyEvent& OnTerminate() const { return FOnTerminate; }
  void SetOnTerminate(TNotifyEvent Value) { FOnTerminate = std::move(Value); }
  Integer ReturnValue() const { return FReturnValue; }
  // What Execute raised, if anything.
  std::exception_ptr FatalException() const { return FFatalException; }
  std::thread::id ThreadID() const { return FThreadID; }

  // Runs the method on the main thread and returns when it has run there (at once when called
  // on the main thread); an exception it raises is raised again in the caller.
  static void Synchronize(TThread* Thread, const TThreadMethod& Method);
  void Synchronize(const TThreadMethod& Method) { Synchronize(this, Method); }

  // A thread that is still running is told to end and waited for (a suspended one is started
  // so that it can end without running Execute).
  void Destroy() override;
  // A thread created running starts here, once its construction is complete.
  void AfterConstruction() override;

protected:
  explicit TThread(bool CreateSuspended);
  ~TThread() override;

  // The thread's work; the base raises the abstract-method error.
  virtual void Execute();
  // Runs the end handler on the main thread.
  virtual void DoTerminate();
  void SetReturnValue(Integer Value) { FReturnValue = Value; }

private:
  static void Run(TThread* Thread);
  void Launch();
  void WaitUntilFinished();

  std::mutex FLaunchMutex;
  std::thread FThread;
  std::atomic<std::thread::id> FThreadID{};
  std::atomic<bool> FTerminated{false};
  std::atomic<bool> FSuspended;
  std::atomic<bool> FStarted{false};
  std::atomic<bool> FFinished{false};
  std::atomic<bool> FFreeOnTerminate{false};
  TNotifyEvent FOnTerminate;
  std::atomic<Integer> FReturnValue{0};
  std::exception_ptr FFatalException;
};

} // namespace vcl
