#pragma once
// Raw memory blocks of the run-time library.
#include "platform/rtl/Types.h"

namespace vcl {

// A zero-filled block of `size` bytes; nullptr for a size of 0. EOutOfMemory when the
// system has no memory left.
void* AllocMem(NativeInt size);
// Resizes the block that p points at (nullptr: a new block), keeping its content up to the
// smaller size; bytes added are not cleared. A size of 0 frees the block and sets p to
// nullptr.
void ReallocMem(void*& p, NativeInt size);
// Frees a block of AllocMem or ReallocMem; nullptr is allowed.
void FreeMem(void* p);

} // namespace vcl
