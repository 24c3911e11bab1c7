/*
 * Allocates descriptor areas as one zeroed block that holds a hidden header, the area itself and,
 * on request, one indicator per variable. The pointer handed out lies just behind the header, so
 * filling and freeing step back to it and act only where its magic value matches. Filled buffers
 * form a second block, which the header owns and which is released with the area.
 */
#include "dblib/engine/Descriptors.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace dblib {

namespace {

constexpr uint64_t kMagic = 0x41444c51532d4244; // identifies areas of this library

// The alignment rounds its size up to a multiple of 16, so the area right behind it stays aligned.
struct alignas(16) AreaHeader {
  uint64_t magic;
  unsigned count;
  void* filled;
};

AreaHeader* HeaderOf(Tsqlda* area) {
  if (!area)
    return nullptr;
  auto* header = reinterpret_cast<AreaHeader*>(reinterpret_cast<char*>(area) - sizeof(AreaHeader));
  return header->magic == kMagic ? header : nullptr;
}

size_t AreaBytes(unsigned count) {
  return offsetof(Tsqlda, sqlvar) + sizeof(Tsqlvar) * std::max(count, 1u);
}

} // namespace

size_t VariableBufferSize(int16_t sqltype, int16_t sqllen) {
  // Read as unsigned: a length of 40000 is stored as -25536 and must count as 40000.
  size_t length = static_cast<uint16_t>(sqllen);
  // The mask drops the lowest bit, so 497 is sized like 496.
  switch (sqltype & 0x3fe) {
  case 384:
  case 388:
  case 390:
  case 392:
    return std::max(length, sizeof(Tsqldatetime));
  case 480:
  case 608:
  case 620:
    return 8;
  case 482:
  case 496:
  case 612:
    return 4;
  case 500:
  case 616:
    return 2;
  case 604:
  case 624:
    return 1;
  case 484:
    // Only the low byte counts: 10 gives 10 / 2 + 2 = 7 bytes.
    return (length & 0xff) / 2 + 2;
  default:
    // Text and binary values: the length counts the terminator or the length prefix; two
    // spare bytes keep a caller's off-by-one inside the buffer.
    return length + 2;
  }
}

Tsqlda* AllocSqlda(unsigned count, bool indicators) {
  if (count > kMaxVariables)
    return nullptr;
  size_t areaBytes = AreaBytes(count);
  size_t indicatorBytes = indicators ? sizeof(int16_t) * count : 0;
  void* block = std::calloc(1, sizeof(AreaHeader) + areaBytes + indicatorBytes);
  if (!block)
    return nullptr;
  auto* header = static_cast<AreaHeader*>(block);
  header->magic = kMagic;
  header->count = count;
  auto* area = reinterpret_cast<Tsqlda*>(header + 1);
  std::memcpy(area->sqldaid, "SQLDA   ", 8);
  area->sqldabc = static_cast<int32_t>(areaBytes);
  area->sqln = static_cast<int16_t>(count);
  auto* indicator = reinterpret_cast<int16_t*>(reinterpret_cast<char*>(area) + areaBytes);
  for (unsigned i = 0; i < count && indicators; ++i)
    area->sqlvar[i].sqlind = indicator + i;
  return area;
}

void FreeSqlda(Tsqlda* area) {
  AreaHeader* header = HeaderOf(area);
  if (!header)
    return;
  std::free(header->filled);
  header->magic = 0;
  std::free(header);
}

Tsqlda* FillSqlda(Tsqlda* area) {
  AreaHeader* header = HeaderOf(area);
  if (!header)
    return nullptr;
  auto aligned = [](size_t n) { return (n + 7) & ~size_t{7}; };
  size_t total = 0;
  // Counts by the header, since a caller can change the area's own fields.
  for (unsigned i = 0; i < header->count; ++i)
    total += aligned(VariableBufferSize(area->sqlvar[i].sqltype, area->sqlvar[i].sqllen));
  char* buffers = static_cast<char*>(std::calloc(1, std::max<size_t>(total, 1)));
  if (!buffers)
    return nullptr;
  // The earlier buffers go only once the new ones exist, so a failed call leaves the area as it
  // was.
  std::free(header->filled);
  header->filled = buffers;
  for (unsigned i = 0; i < header->count; ++i) {
    area->sqlvar[i].sqldata = buffers;
    buffers += aligned(VariableBufferSize(area->sqlvar[i].sqltype, area->sqlvar[i].sqllen));
  }
  return area;
}

} // namespace dblib
