#pragma once
// The cursor-side entry points of the client library in the form every build shares:
// statements, describes, execution, cursors, fetching and long values. Each is a request on
// the area's connection (see Request.h) and writes its status there.
#include "dblib/client/SqlRecords.h"

#include <cstdint>

namespace dblib::api {

// Prepares under *number (0: a new number) and writes the number back; describes the outputs
// and inputs into the areas given.
void Prepare(Tsqlca* sqlca, int16_t* number, const char* text, Tsqlda* output, Tsqlda* input);
// what: 1 outputs, 2 inputs, 9 outputs and whether the result set is known (sqlerrd[2]).
void Describe(Tsqlca* sqlca, int16_t* number, Tsqlda* area, unsigned what);
void DescribeCursor(Tsqlca* sqlca, const char* cursor, Tsqlda* area, unsigned what);
// Full names into the variables' buffers: kind 1 the columns' names (of the statement, or of
// the cursor when one is named), kind 2 the cursor's base table (kRowNotFound when none).
void DescribeNames(Tsqlca* sqlca, int16_t* number, const char* cursor, Tsqlda* area, unsigned what,
                   unsigned kind);
void DropStatement(Tsqlca* sqlca, int16_t* number);
void ExecuteInto(Tsqlca* sqlca, int16_t* number, Tsqlda* input, Tsqlda* output);
void Declare(Tsqlca* sqlca, const char* cursor, int16_t* number, unsigned flags);
void Open(Tsqlca* sqlca, const char* cursor, Tsqlda* bind, unsigned isolation, unsigned flags);
// options: 8 locks the row.
void Fetch(Tsqlca* sqlca, const char* cursor, unsigned op, int32_t offset, Tsqlda* area,
           unsigned options);
void FetchArray(Tsqlca* sqlca, const char* cursor, unsigned op, int32_t offset, Tsqlda* area,
                unsigned count);
void GetData(Tsqlca* sqlca, const char* cursor, unsigned column, int32_t offset, Tsqlda* area);
// The next result set of the procedure the cursor reads: its row count in sqlerrd[2], or
// kNoResultSet.
void Resume(Tsqlca* sqlca, const char* cursor);
void Close(Tsqlca* sqlca, const char* cursor);
void Explain(Tsqlca* sqlca, const char* cursor, Tsqlda* area);
// Positioned statements on the row the cursor stands on (Positioned.h). An update changes the
// columns whose entries carry a name; an insert writes the stored row into the output area's
// first row.
void Update(Tsqlca* sqlca, const char* cursor, const Tsqlda* area);
void PutInto(Tsqlca* sqlca, const char* cursor, const Tsqlda* input, Tsqlda* output);
void Delete(Tsqlca* sqlca, const char* cursor);

} // namespace dblib::api
