#pragma once
// Events, waits and Sleep.
//
// A wait of the thread that installed the wait hook (the main thread) runs the hook every few
// milliseconds while it waits, so that the main thread can go on serving the calls that the
// thread it waits for hands over to it.
#include "platform/rtl/Types.h"

#include <condition_variable>
#include <mutex>

namespace vcl {

constexpr Cardinal INFINITE = 0xFFFFFFFF;

enum TWaitResult : uint8_t { wrSignaled, wrTimeout, wrAbandoned, wrError };

using TWaitHook = void (*)();

// Installs the hook for waits of the calling thread (nullptr: none) and returns the one
// installed before.
TWaitHook SetWaitHook(TWaitHook hook);

class TEvent {
public:
  // A manual-reset event stays signalled until it is reset; an auto-reset event lets one wait
  // through and becomes non-signalled again.
  TEvent(bool manualReset, bool initialState);
  TEvent(const TEvent&) = delete;
  TEvent& operator=(const TEvent&) = delete;
  virtual ~TEvent() = default;

  void SetEvent();
  void ResetEvent();
  // Waits until the event is signalled or timeout milliseconds have passed (INFINITE: no
  // limit); wrSignaled or wrTimeout.
  TWaitResult WaitFor(Cardinal timeout);

private:
  std::mutex FMutex;
  std::condition_variable FChanged;
  const bool FManualReset;
  bool FSignaled;
};

// A manual-reset event, not signalled at creation.
class TSimpleEvent : public TEvent {
public:
  TSimpleEvent() : TEvent(true, false) {}
};

// Suspends the calling thread; 0 gives up the rest of its time slice.
void Sleep(Cardinal milliseconds);

} // namespace vcl
