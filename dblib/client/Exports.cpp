// The exported entry points of one client-library build; DBLIB_VERSION selects the build's
// library version, its argument lists and its optional entry points.
#include "dblib/client/SqlRecords.h"
#include "dblib/engine/Api.h"
#include "dblib/engine/CursorApi.h"
#include "dblib/engine/Descriptors.h"

#ifndef DBLIB_VERSION
#error "DBLIB_VERSION must name the library version of the build"
#endif

#define DBLIB_CALL DBLIB_STDCALL
#define DBLIB_EXPORT extern "C" __attribute__((visibility("default")))

// Below version 7 every dbpp_ call takes the module record after the area.
#if DBLIB_VERSION < 7
#define DBPP_AREA(sqlca) dblib::Tsqlca *sqlca, dblib::Tminfo *
#else
#define DBPP_AREA(sqlca) dblib::Tsqlca* sqlca
#endif

using namespace dblib;

namespace {

constexpr int kVersion = DBLIB_VERSION;

unsigned Succeeded(const Tsqlca* sqlca) {
  return sqlca && sqlca->sqlcode >= 0 ? 1 : 0;
}

} // namespace

DBLIB_EXPORT unsigned DBLIB_CALL db_init(Tsqlca* sqlca) {
  return api::Init(sqlca);
}

DBLIB_EXPORT unsigned DBLIB_CALL db_fini(Tsqlca* sqlca) {
  return api::Fini(sqlca);
}

DBLIB_EXPORT unsigned DBLIB_CALL db_start_engine(Tsqlca* sqlca, char* text) {
  api::StartEngine(sqlca, text);
  return Succeeded(sqlca);
}

DBLIB_EXPORT unsigned DBLIB_CALL db_stop_engine(Tsqlca* sqlca, char* text) {
  api::StopEngine(sqlca, text);
  return Succeeded(sqlca);
}

DBLIB_EXPORT unsigned DBLIB_CALL db_start_database(Tsqlca* sqlca, char* text) {
  api::StartDatabase(sqlca, text);
  return Succeeded(sqlca);
}

DBLIB_EXPORT unsigned DBLIB_CALL db_stop_database(Tsqlca* sqlca, char* text) {
  api::StopDatabase(sqlca, text);
  return Succeeded(sqlca);
}

DBLIB_EXPORT void DBLIB_CALL db_register_a_callback(Tsqlca* sqlca, int number,
                                                    AnyCallback callback) {
  api::RegisterCallback(sqlca, number, callback);
}

DBLIB_EXPORT unsigned DBLIB_CALL db_string_connect(Tsqlca* sqlca, char* text) {
  api::Connect(sqlca, text, kVersion);
  return Succeeded(sqlca);
}

DBLIB_EXPORT unsigned DBLIB_CALL db_string_disconnect(Tsqlca* sqlca, char* text) {
  return api::Disconnect(sqlca, text) ? Succeeded(sqlca) : 0;
}

DBLIB_EXPORT char* DBLIB_CALL sqlerror_message(Tsqlca* sqlca, char* buffer, int size) {
  return api::ErrorMessage(sqlca, buffer, size);
}

DBLIB_EXPORT int DBLIB_CALL db_cancel_request(Tsqlca* sqlca) {
  return static_cast<int>(api::CancelRequest(sqlca));
}

DBLIB_EXPORT unsigned DBLIB_CALL db_is_working(Tsqlca* sqlca) {
  return api::IsWorking(sqlca);
}

DBLIB_EXPORT unsigned DBLIB_CALL db_connection_info(Tsqlca* sqlca, int code, Tsqlda* area) {
  return api::ConnectionInfo(sqlca, code, area, kVersion);
}

DBLIB_EXPORT unsigned DBLIB_CALL sql_needs_quotes(Tsqlca* sqlca, char* identifier) {
  return api::NeedsQuotes(sqlca, identifier);
}

DBLIB_EXPORT unsigned DBLIB_CALL db_find_engine(Tsqlca* sqlca, char* name) {
  api::FindEngine(sqlca, name);
  return Succeeded(sqlca);
}

DBLIB_EXPORT void DBLIB_CALL db_backup(Tsqlca* sqlca, int op, int file, int page, Tsqlda* area) {
  api::Backup(sqlca, op, file, page, area);
}

DBLIB_EXPORT unsigned DBLIB_CALL db_delete_file(Tsqlca* sqlca, char* name) {
  api::DeleteFile(sqlca, name);
  return Succeeded(sqlca);
}

#if DBLIB_VERSION >= 5
// Version 5 answers no probe; from 6 on a build serves the probes up to its own version. The
// probe is a 16-bit value in a full argument slot.
DBLIB_EXPORT unsigned DBLIB_CALL db_version_check(unsigned probe) {
  unsigned version = probe & 0xffff;
  return kVersion >= 6 && version >= 6 && version <= static_cast<unsigned>(kVersion) ? 1 : 0;
}
#endif

#if DBLIB_VERSION >= 6
DBLIB_EXPORT unsigned DBLIB_CALL db_get_property(Tsqlca* sqlca, int code, char* buffer, int size) {
  api::GetProperty(sqlca, code, buffer, size, kVersion);
  return Succeeded(sqlca);
}

DBLIB_EXPORT unsigned DBLIB_CALL db_locate_servers(Tsqlca* sqlca, LocateCallback callback,
                                                   void* userData) {
  api::LocateServers(sqlca, callback, userData);
  return Succeeded(sqlca);
}

DBLIB_EXPORT unsigned DBLIB_CALL db_string_ping_server(Tsqlca* sqlca, char* text, unsigned) {
  api::PingServer(sqlca, text);
  return Succeeded(sqlca);
}

DBLIB_EXPORT unsigned DBLIB_CALL db_time_change(Tsqlca* sqlca) {
  api::TimeChange(sqlca);
  return Succeeded(sqlca);
}
#endif

#if DBLIB_VERSION >= 10
DBLIB_EXPORT unsigned DBLIB_CALL db_change_nchar_charset(Tsqlca* sqlca, char* charset) {
  return api::ChangeNcharCharset(sqlca, charset) ? Succeeded(sqlca) : 0;
}
#endif

DBLIB_EXPORT Tsqlda* DBLIB_CALL alloc_sqlda(unsigned count) {
  return AllocSqlda(count, true);
}

DBLIB_EXPORT Tsqlda* DBLIB_CALL alloc_sqlda_noind(unsigned count) {
  return AllocSqlda(count, false);
}

DBLIB_EXPORT void DBLIB_CALL free_sqlda(Tsqlda* area) {
  FreeSqlda(area);
}

DBLIB_EXPORT void DBLIB_CALL free_sqlda_noind(Tsqlda* area) {
  FreeSqlda(area);
}

DBLIB_EXPORT Tsqlda* DBLIB_CALL fill_sqlda(Tsqlda* area) {
  return FillSqlda(area);
}

DBLIB_EXPORT void DBLIB_CALL free_filled_sqlda(Tsqlda* area) {
  FreeSqlda(area);
}

DBLIB_EXPORT void DBLIB_CALL dbpp_commit(DBPP_AREA(sqlca), unsigned) {
  api::Commit(sqlca);
}

DBLIB_EXPORT void DBLIB_CALL dbpp_rollback(DBPP_AREA(sqlca), unsigned) {
  api::Rollback(sqlca);
}

DBLIB_EXPORT void DBLIB_CALL dbpp_getoption(DBPP_AREA(sqlca), unsigned, unsigned, char* name,
                                            Tsqlda* area) {
  api::GetOption(sqlca, name, area);
}

DBLIB_EXPORT void DBLIB_CALL dbpp_setoption(DBPP_AREA(sqlca), unsigned temporary,
                                            unsigned forPublic, char* name, Tsqlda* area) {
  api::SetOption(sqlca, static_cast<int>(temporary), static_cast<int>(forPublic), name, area);
}

DBLIB_EXPORT void DBLIB_CALL dbpp_execute_imm(DBPP_AREA(sqlca), char* text, unsigned) {
  api::ExecuteImmediate(sqlca, text);
}

// The cursor side. The arguments the library gives no meaning (the constants the callers
// always pass) are accepted and ignored.

DBLIB_EXPORT void DBLIB_CALL dbpp_prepare(DBPP_AREA(sqlca), void*, char*, int16_t* number,
                                          char* text, Tsqlda* output, unsigned) {
  api::Prepare(sqlca, number, text, output, nullptr);
}

#if DBLIB_VERSION >= 7
DBLIB_EXPORT void DBLIB_CALL dbpp_prepare_describe(Tsqlca* sqlca, void*, char*, int16_t* number,
                                                   char* text, Tsqlda* output, Tsqlda* input,
                                                   unsigned, unsigned) {
  api::Prepare(sqlca, number, text, output, input);
}
#endif

#if DBLIB_VERSION >= 12
DBLIB_EXPORT void DBLIB_CALL dbpp_prepare_describe_12(Tsqlca* sqlca, void*, char*, int16_t* number,
                                                      char* text, Tsqlda* output, Tsqlda* input,
                                                      unsigned, unsigned, unsigned) {
  api::Prepare(sqlca, number, text, output, input);
}
#endif

#if DBLIB_VERSION >= 16
DBLIB_EXPORT void DBLIB_CALL dbpp_prepare_describe_16(Tsqlca* sqlca, void*, char*, int16_t* number,
                                                      char* text, Tsqlda* output, Tsqlda* input,
                                                      unsigned, unsigned, unsigned) {
  api::Prepare(sqlca, number, text, output, input);
}
#endif

DBLIB_EXPORT void DBLIB_CALL dbpp_describe(DBPP_AREA(sqlca), void*, char*, int16_t* number,
                                           Tsqlda* area, unsigned what) {
  api::Describe(sqlca, number, area, what);
}

DBLIB_EXPORT void DBLIB_CALL dbpp_describe_cursor(DBPP_AREA(sqlca), char* cursor, Tsqlda* area,
                                                  unsigned what) {
  api::DescribeCursor(sqlca, cursor, area, what);
}

DBLIB_EXPORT void DBLIB_CALL dbpp_describe_names(DBPP_AREA(sqlca), void*, char*, int16_t* number,
                                                 char* cursor, Tsqlda* area, unsigned what,
                                                 unsigned kind) {
  api::DescribeNames(sqlca, number, cursor, area, what, kind);
}

DBLIB_EXPORT void DBLIB_CALL dbpp_dropstmt(DBPP_AREA(sqlca), void*, char*, int16_t* number) {
  api::DropStatement(sqlca, number);
}

DBLIB_EXPORT void DBLIB_CALL dbpp_execute_into(DBPP_AREA(sqlca), void*, char*, int16_t* number,
                                               Tsqlda* input, Tsqlda* output) {
  api::ExecuteInto(sqlca, number, input, output);
}

DBLIB_EXPORT void DBLIB_CALL dbpp_declare(DBPP_AREA(sqlca), char* cursor, void*, char*,
                                          int16_t* number, unsigned flags) {
  api::Declare(sqlca, cursor, number, flags);
}

DBLIB_EXPORT void DBLIB_CALL dbpp_open(DBPP_AREA(sqlca), char* cursor, void*, char*, int16_t*,
                                       Tsqlda* bind, unsigned, unsigned isolation, unsigned flags) {
  api::Open(sqlca, cursor, bind, isolation, flags);
}

DBLIB_EXPORT void DBLIB_CALL dbpp_fetch(DBPP_AREA(sqlca), char* cursor, unsigned op, int32_t offset,
                                        Tsqlda* area, unsigned, unsigned options) {
  api::Fetch(sqlca, cursor, op, offset, area, options);
}

// The row count is a 16-bit value in a full argument slot.
DBLIB_EXPORT void DBLIB_CALL dbpp_fetch_array(DBPP_AREA(sqlca), char* cursor, unsigned op,
                                              int32_t offset, Tsqlda* area, unsigned, unsigned,
                                              unsigned count) {
  api::FetchArray(sqlca, cursor, op, offset, area, count & 0xffff);
}

DBLIB_EXPORT void DBLIB_CALL dbpp_get_data(DBPP_AREA(sqlca), char* cursor, unsigned column,
                                           int32_t offset, Tsqlda* area, unsigned) {
  api::GetData(sqlca, cursor, column, offset, area);
}

DBLIB_EXPORT void DBLIB_CALL dbpp_close(DBPP_AREA(sqlca), char* cursor) {
  api::Close(sqlca, cursor);
}

DBLIB_EXPORT void DBLIB_CALL dbpp_explain(DBPP_AREA(sqlca), char* cursor, unsigned, Tsqlda* area) {
  api::Explain(sqlca, cursor, area);
}

DBLIB_EXPORT void DBLIB_CALL dbpp_put_into(DBPP_AREA(sqlca), char* cursor, Tsqlda* input,
                                           Tsqlda* output) {
  api::PutInto(sqlca, cursor, input, output);
}

DBLIB_EXPORT void DBLIB_CALL dbpp_update(DBPP_AREA(sqlca), char* cursor, Tsqlda* area) {
  api::Update(sqlca, cursor, area);
}

DBLIB_EXPORT void DBLIB_CALL dbpp_delete(DBPP_AREA(sqlca), char* cursor, void*, void*) {
  api::Delete(sqlca, cursor);
}

DBLIB_EXPORT void DBLIB_CALL dbpp_resume(DBPP_AREA(sqlca), char* cursor) {
  api::Resume(sqlca, cursor);
}
