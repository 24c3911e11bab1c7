#pragma once
// The named mutex, shared between processes.
//
// It is a lock file in the runtime folder ($XDG_RUNTIME_DIR, else the temporary folder) held
// with an exclusive file lock, so that a process that dies releases it. A wait with a time-out
// polls for the lock. A mutex object belongs to one thread; waiting again on a mutex the object
// already owns counts up, and it is released when every wait has been matched by a release.
#include "platform/os/Event.h"
#include "platform/rtl/String.h"

namespace vcl {

// Results of WaitForSingleObject.
constexpr Cardinal WAIT_OBJECT_0 = 0;
constexpr Cardinal WAIT_TIMEOUT = 0x102;
constexpr Cardinal WAIT_FAILED = 0xFFFFFFFF;

class TNamedMutex {
public:
  // Opens the mutex of that name, creating its lock file when needed; see Valid.
  explicit TNamedMutex(const String& name);
  ~TNamedMutex();
  TNamedMutex(const TNamedMutex&) = delete;
  TNamedMutex& operator=(const TNamedMutex&) = delete;

  // False when the lock file could not be opened (the last error tells why).
  bool Valid() const { return FFile >= 0; }
  // WAIT_OBJECT_0 once owned, WAIT_TIMEOUT after timeout milliseconds (INFINITE: no limit),
  // WAIT_FAILED with the last error set.
  Cardinal WaitFor(Cardinal timeout);
  // False when the object does not own the mutex.
  bool Release();

  // The lock file of a mutex name. The name becomes one file name in the runtime folder: only
  // letters, digits, "-" and "_" are kept, every other byte is written as "%" and two hex digits.
  static String LockFileName(const String& name);

private:
  int FFile = -1;
  Cardinal FOwned = 0;
};

using THandle = NativeUInt;

// A handle of a named mutex, not initially owned; 0 on failure, with the last error set.
THandle CreateMutex(const String& name);
Cardinal WaitForSingleObject(THandle handle, Cardinal milliseconds);
bool ReleaseMutex(THandle handle);
// Closes a handle of CreateMutex (releasing it when owned); false for an unknown handle.
bool CloseHandle(THandle handle);

} // namespace vcl
