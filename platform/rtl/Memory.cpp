/*
 * Wraps the C heap so that a negative size or a failed request raises EOutOfMemory.
 */
#include "platform/rtl/Memory.h"

#include "platform/rtl/Exceptions.h"

#include <cstdlib>

namespace vcl {

namespace {

[[noreturn]] void OutOfMemory() {
  throw EOutOfMemory(u"Out of memory");
}

} // namespace

void* AllocMem(NativeInt size) {
  if (size < 0)
    OutOfMemory();
  if (size == 0)
    return nullptr;
  void* p = std::calloc(1, size_t(size));
  if (!p)
    OutOfMemory();
  return p;
}

void ReallocMem(void*& p, NativeInt size) {
  if (size < 0)
    OutOfMemory();
  if (size == 0) {
    std::free(p);
    p = nullptr;
    return;
  }
  // The result goes to q first: when realloc fails, the old block still exists and p must keep
  // pointing at it.
  void* q = std::realloc(p, size_t(size));
  if (!q)
    OutOfMemory();
  p = q;
}

void FreeMem(void* p) {
  std::free(p);
}

} // namespace vcl
