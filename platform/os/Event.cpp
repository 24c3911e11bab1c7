#include "platform/os/Event.h"

#include <chrono>
#include <optional>
#include <thread>

namespace vcl {

namespace {

using Clock = std::chrono::steady_clock;

// How often a wait runs the hook.
constexpr std::chrono::milliseconds HookInterval{5};

// Reached through a function, so that a hook installed while the library is being loaded
// (the thread class does so) is not undone by the initialisation of this file.
struct WaitHookState {
  std::mutex mutex;
  TWaitHook hook = nullptr;
  std::thread::id thread;
};

WaitHookState& HookState() {
  static WaitHookState state;
  return state;
}

TWaitHook HookOfThisThread() {
  WaitHookState& state = HookState();
  std::lock_guard lock(state.mutex);
  return state.thread == std::this_thread::get_id() ? state.hook : nullptr;
}

} // namespace

TWaitHook SetWaitHook(TWaitHook hook) {
  WaitHookState& state = HookState();
  std::lock_guard lock(state.mutex);
  const TWaitHook previous = state.hook;
  state.hook = hook;
  state.thread = std::this_thread::get_id();
  return previous;
}

TEvent::TEvent(bool manualReset, bool initialState)
    : FManualReset(manualReset), FSignaled(initialState) {}

void TEvent::SetEvent() {
  // Notified under the lock: a waiter that returns may destroy the event at once.
  std::lock_guard lock(FMutex);
  FSignaled = true;
  FChanged.notify_all();
}

void TEvent::ResetEvent() {
  std::lock_guard lock(FMutex);
  FSignaled = false;
}

TWaitResult TEvent::WaitFor(Cardinal timeout) {
  std::optional<Clock::time_point> deadline;
  if (timeout != INFINITE)
    deadline = Clock::now() + std::chrono::milliseconds(timeout);
  const TWaitHook hook = HookOfThisThread();
  std::unique_lock lock(FMutex);
  for (;;) {
    if (FSignaled) {
      if (!FManualReset)
        FSignaled = false;
      return wrSignaled;
    }
    const Clock::time_point now = Clock::now();
    if (deadline && now >= *deadline)
      return wrTimeout;
    if (hook) {
      lock.unlock();
      hook();
      lock.lock();
      if (FSignaled)
        continue;
      const Clock::time_point next = now + HookInterval;
      FChanged.wait_until(lock, deadline ? std::min(next, *deadline) : next);
    } else if (deadline) {
      FChanged.wait_until(lock, *deadline);
    } else {
      FChanged.wait(lock);
    }
  }
}

void Sleep(Cardinal milliseconds) {
  if (milliseconds == 0)
    std::this_thread::yield();
  else
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

} // namespace vcl
