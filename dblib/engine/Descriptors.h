#pragma once
// Descriptor areas: made and freed only by the library. Each area is preceded by a hidden
// header that records what the library allocated with it (indicators, filled buffers), so
// that the free routines release exactly that and never a caller's buffer.
#include "dblib/client/SqlRecords.h"

namespace dblib {

constexpr unsigned kMaxVariables = 32767;

// Nil only for more than kMaxVariables variables or when memory runs out.
Tsqlda* AllocSqlda(unsigned count, bool indicators);
void FreeSqlda(Tsqlda* area);
// Gives every allocated variable a buffer sized by its type and length.
Tsqlda* FillSqlda(Tsqlda* area);
// The buffer size fill_sqlda gives a variable of that type and length.
size_t VariableBufferSize(int16_t sqltype, int16_t sqllen);

} // namespace dblib
