#pragma once
// Pages of memory that can be written and then run as code.
#include <cstddef>

namespace vcl {

// Readable, writable and executable pages of at least size bytes, filled with zeros;
// nullptr on failure or for a size of 0.
void* AllocExecutableMemory(size_t size);
// Gives back pages of AllocExecutableMemory, with the size they were asked for.
bool FreeExecutableMemory(void* address, size_t size);

} // namespace vcl
