#include "platform/os/ExecutableMemory.h"

#include "platform/os/Library.h"

#include <cerrno>
#include <sys/mman.h>

namespace vcl {

void* AllocExecutableMemory(size_t size) {
  if (size == 0) {
    SetLastError(EINVAL);
    return nullptr;
  }
  void* pages =
      mmap(nullptr, size, PROT_READ | PROT_WRITE | PROT_EXEC, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (pages == MAP_FAILED) {
    SetLastError(static_cast<Cardinal>(errno));
    return nullptr;
  }
  return pages;
}

bool FreeExecutableMemory(void* address, size_t size) {
  if (!address || munmap(address, size) != 0) {
    SetLastError(address ? static_cast<Cardinal>(errno) : EINVAL);
    return false;
  }
  return true;
}

} // namespace vcl
