#pragma once
// The session-side entry points of the client library, in the form every build shares; the
// builds' exports adapt their argument lists to these. version is the calling build's
// library version. Every call that takes an area writes its status there afresh, except
// the two that another thread may make while a request runs (IsWorking, CancelRequest) and
// a call refused because a request of another thread runs on the area's connection.
#include "dblib/client/SqlRecords.h"

namespace dblib::api {

unsigned Init(Tsqlca* sqlca);
unsigned Fini(Tsqlca* sqlca);
void StartEngine(Tsqlca* sqlca, const char* text);
void StopEngine(Tsqlca* sqlca, const char* text);
void StartDatabase(Tsqlca* sqlca, const char* text);
void StopDatabase(Tsqlca* sqlca, const char* text);
void RegisterCallback(Tsqlca* sqlca, int number, AnyCallback callback);
void Connect(Tsqlca* sqlca, const char* text, int version);
// False when refused, with nothing written, for a request of another thread on the area.
bool Disconnect(Tsqlca* sqlca, const char* text);
char* ErrorMessage(Tsqlca* sqlca, char* buffer, int size);
// Asks the request running on the area's connection to end with kCancelled: 1 when one ran,
// else 0. Writes nothing into the area, whose status the running request owns.
unsigned CancelRequest(Tsqlca* sqlca);
unsigned IsWorking(Tsqlca* sqlca);
unsigned ConnectionInfo(Tsqlca* sqlca, int code, Tsqlda* area, int version);
void GetProperty(Tsqlca* sqlca, int code, char* buffer, int size, int version);
void LocateServers(Tsqlca* sqlca, LocateCallback callback, void* userData);
unsigned NeedsQuotes(Tsqlca* sqlca, const char* identifier);
void PingServer(Tsqlca* sqlca, const char* text);
void FindEngine(Tsqlca* sqlca, const char* name);
void TimeChange(Tsqlca* sqlca);
bool ChangeNcharCharset(Tsqlca* sqlca, const char* charset); // as Disconnect
void Commit(Tsqlca* sqlca);
void Rollback(Tsqlca* sqlca);
void GetOption(Tsqlca* sqlca, const char* name, Tsqlda* area);
void SetOption(Tsqlca* sqlca, int temporary, int forPublic, const char* name, Tsqlda* area);
void ExecuteImmediate(Tsqlca* sqlca, const char* text);
// op 1 start (sqlerrd[2] the page size), 2 open file (sqlerrd[2] its pages, sqlerrmc its bare
// name; 100 for a file the database lacks), 3 read a page, 4 close the file, 5 end, 6 read a
// page of the log, renaming the log after its last page (sqlerrmc the renamed file's name).
void Backup(Tsqlca* sqlca, int op, int file, int page, Tsqlda* area);
// Deletes a transaction log that a backup of the connection's database renamed.
void DeleteFile(Tsqlca* sqlca, const char* name);

} // namespace dblib::api
