/*
 * Maps a mutex name to a per-user lock file and guards it with flock, polling when a wait has a
 * time limit. The handle functions share a registry of live objects: CreateMutex adds one, waits
 * and releases look it up, and CloseHandle takes it out before deleting it. Each object counts its
 * own waits, so nested waits and their releases leave the file lock alone. The lock file stays on
 * disk after closing; deleting it would let a holder of the old file and the creator of a new one
 * both own the mutex.
 */
#include "platform/os/NamedMutex.h"

#include "platform/os/Library.h"
#include "platform/os/Paths.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <sys/file.h>
#include <thread>
#include <unistd.h>
#include <unordered_set>

namespace vcl {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::chrono::milliseconds PollInterval{10};
// Longer encoded names keep their start and add a hash of the whole name, to stay far below
// the file system's limit on a file name.
constexpr size_t MaxEncodedName = 200;
// A shortened name has 180 + 1 + 16 = 197 characters, so it stays within MaxEncodedName.
constexpr size_t KeptOfLongName = 180;

String RuntimeFolder() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime && *runtime && DirectoryExists(Utf8ToString(runtime)))
    return IncludeTrailingPathDelimiter(Utf8ToString(runtime));
  return GetTempDir();
}

// Works on UTF-8 bytes: "a b" becomes "a%20b". Since "/" and "%" are escaped too, the result is a
// single path component and different short names stay different.
std::string EncodeName(const std::string& name) {
  static constexpr char Hex[] = "0123456789ABCDEF";
  std::string encoded;
  for (const unsigned char c : name) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
        c == '_') {
      encoded += static_cast<char>(c);
    } else {
      encoded += '%';
      encoded += Hex[c >> 4];
      encoded += Hex[c & 15];
    }
  }
  if (encoded.size() <= MaxEncodedName)
    return encoded;
  uint64_t hash = 14695981039346656037ull; // FNV-1a
  for (const unsigned char c : name)
    hash = (hash ^ c) * 1099511628211ull;
  encoded.resize(KeptOfLongName);
  // The escaping above never yields "~", so a shortened name cannot equal the encoding of a short
  // one.
  encoded += '~';
  for (int shift = 60; shift >= 0; shift -= 4)
    encoded += Hex[(hash >> shift) & 15];
  return encoded;
}

// Retries a call interrupted by a signal. On failure errno is left for the caller, which uses it
// to tell a busy lock from an error.
bool TakeLock(int file, int operation) {
  while (flock(file, operation) != 0) {
    if (errno != EINTR)
      return false;
  }
  return true;
}

std::mutex gHandlesMutex;
std::unordered_set<TNamedMutex*> gHandles;

// Looks the handle up by its address without dereferencing it, so an unknown value just gives
// null.
TNamedMutex* FindHandle(THandle handle) {
  std::lock_guard lock(gHandlesMutex);
  const auto found = gHandles.find(reinterpret_cast<TNamedMutex*>(handle));
  return found == gHandles.end() ? nullptr : *found;
}

} // namespace

String TNamedMutex::LockFileName(const String& name) {
  return RuntimeFolder() + u"orvane-mutex-" + Utf8ToString(std::to_string(getuid())) + u"-" +
         Utf8ToString(EncodeName(StringToUtf8(name)));
}

TNamedMutex::TNamedMutex(const String& name) {
  // O_CLOEXEC keeps a started program from inheriting the descriptor, which would hold the lock
  // beyond this object's life. O_NOFOLLOW makes the open fail when the lock file's name is a
  // symbolic link.
  FFile = open(StringToUtf8(LockFileName(name)).c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW,
               0600);
  if (FFile < 0)
    SetLastError(static_cast<Cardinal>(errno));
}

TNamedMutex::~TNamedMutex() {
  if (FFile >= 0)
    close(FFile);
}

Cardinal TNamedMutex::WaitFor(Cardinal timeout) {
  if (!Valid()) {
    SetLastError(EBADF);
    return WAIT_FAILED;
  }
  // The file lock keeps no count of its own, so repeated waits are counted here.
  if (FOwned > 0) {
    ++FOwned;
    return WAIT_OBJECT_0;
  }
  if (timeout == INFINITE) {
    if (!TakeLock(FFile, LOCK_EX)) {
      SetLastError(static_cast<Cardinal>(errno));
      return WAIT_FAILED;
    }
    FOwned = 1;
    return WAIT_OBJECT_0;
  }
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeout);
  for (;;) {
    if (TakeLock(FFile, LOCK_EX | LOCK_NB)) {
      FOwned = 1;
      return WAIT_OBJECT_0;
    }
    if (errno != EWOULDBLOCK) {
      SetLastError(static_cast<Cardinal>(errno));
      return WAIT_FAILED;
    }
    const Clock::time_point now = Clock::now();
    // Tested after the try, so a timeout of 0 still makes one attempt; 25 ms gives tries at about
    // 0, 10, 20 and 25 ms.
    if (now >= deadline)
      return WAIT_TIMEOUT;
    std::this_thread::sleep_for(std::min<Clock::duration>(PollInterval, deadline - now));
  }
}

bool TNamedMutex::Release() {
  if (FOwned == 0) {
    SetLastError(EPERM);
    return false;
  }
  if (--FOwned == 0)
    flock(FFile, LOCK_UN);
  return true;
}

THandle CreateMutex(const String& name) {
  auto* mutex = new TNamedMutex(name);
  if (!mutex->Valid()) {
    delete mutex;
    return 0;
  }
  std::lock_guard lock(gHandlesMutex);
  gHandles.insert(mutex);
  return reinterpret_cast<THandle>(mutex);
}

Cardinal WaitForSingleObject(THandle handle, Cardinal milliseconds) {
  TNamedMutex* mutex = FindHandle(handle);
  if (!mutex) {
    SetLastError(EBADF);
    return WAIT_FAILED;
  }
  return mutex->WaitFor(milliseconds);
}

bool ReleaseMutex(THandle handle) {
  TNamedMutex* mutex = FindHandle(handle);
  if (!mutex) {
    SetLastError(EBADF);
    return false;
  }
  return mutex->Release();
}

bool CloseHandle(THandle handle) {
  std::unique_lock lock(gHandlesMutex);
  if (gHandles.erase(reinterpret_cast<TNamedMutex*>(handle)) == 0) {
    lock.unlock();
    SetLastError(EBADF);
    return false;
  }
  lock.unlock();
  delete reinterpret_cast<TNamedMutex*>(handle);
  return true;
}

} // namespace vcl
