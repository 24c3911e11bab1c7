// The session's public services: connection information, options, properties, requests,
// server location, identifier quoting, pings, database start and stop, time-zone changes
// and the national character set.
#include "sqlanywhere/OrvAsa.h"

#include <cstring>

using namespace vcl;

namespace orv {

namespace {

// A one-variable descriptor area of type 460 over a caller's buffer, freed with the object.
class TTextArea {
public:
  TTextArea(TAsaAllocSqldaProc* alloc, TAsaFreeSqldaProc* free, void* data, int16_t length)
      : FFree(free), FArea(alloc(1)) {
    if (!FArea)
      throw EOutOfMemory(u"Out of memory");
    FArea->sqld = FArea->sqln;
    FArea->sqlvar[0].sqltype = 460;
    FArea->sqlvar[0].sqllen = length;
    FArea->sqlvar[0].sqldata = data;
  }
  ~TTextArea() { FFree(FArea); }
  TTextArea(const TTextArea&) = delete;
  TTextArea& operator=(const TTextArea&) = delete;

  Tsqlda* Area() const { return FArea; }

private:
  TAsaFreeSqldaProc* FFree;
  Tsqlda* FArea;
};

// The text of a buffer up to its first NUL, never beyond its size.
String BufferText(const char* buffer, size_t size) {
  return AnsiToString(std::string_view(buffer, strnlen(buffer, size)));
}

AnsiString AnsiOf(const char16_t* text) {
  return StringToAnsi(StrPas(text));
}

} // namespace

bool TAsaSession::GetConnectionInfo(TAsaConnectionInfo ConnInfo, String& Value) {
  Value.clear();
  InternalNeedLibrary();
  std::string buffer(32767, '\0');
  {
    const TTextArea area(alloc_sqlda, free_sqlda, buffer.data(), 32767);
    if ((db_connection_info(sqlcaptr, ConnInfo + 1, area.Area()) & 0xFFFF) == 1)
      Value = BufferText(buffer.data(), buffer.size());
  }
  return Check(nullptr, 0, 0, false);
}

String TAsaSession::GetLibraryVersion() {
  String version;
  GetConnectionInfo(ciEngineVersion, version);
  return version;
}

bool TAsaSession::GetOption(const char16_t* Option, String& Value) {
  Value.clear();
  InternalNeedLibrary();
  char buffer[30] = {};
  AnsiString name = AnsiOf(Option);
  {
    const TTextArea area(alloc_sqlda, free_sqlda, buffer, sizeof buffer);
    CallOption(dbpp_getoption, sqlcaptr, 0, name.data(), area.Area());
  }
  if (!Check(nullptr, 0, 0, FWantExceptions))
    return false;
  Value = BufferText(buffer, sizeof buffer);
  return true;
}

bool TAsaSession::SetOption(const char16_t* Option, const char16_t* Value) {
  InternalNeedLibrary();
  AnsiString name = AnsiOf(Option);
  AnsiString value = AnsiOf(Value);
  // The area counts the text and its terminator in 16 bits.
  if (value.size() + 1 > 32767)
    RaiseLastError(EAsaException::StaticClass(),
                   Format(LoadResString(ORVASA_ERR_OPTION_TOO_LONG),
                          {StrPas(Option), static_cast<Integer>(value.size())}),
                   0);
  {
    const TTextArea area(alloc_sqlda, free_sqlda, value.data(),
                         static_cast<int16_t>(value.size() + 1));
    CallOption(dbpp_setoption, sqlcaptr, 1, name.data(), area.Area());
  }
  return Check(nullptr, 0, 0, FWantExceptions);
}

bool TAsaSession::GetProperty(TAsaPropertyType PropType, String& Value) {
  InternalNeedLibrary();
  if (!db_get_property)
    return false;
  char buffer[30] = {};
  db_get_property(sqlcaptr, PropType, buffer, sizeof buffer);
  if (!Check(nullptr, 0, 0, FWantExceptions))
    return false;
  Value = BufferText(buffer, sizeof buffer);
  return true;
}

bool TAsaSession::IsWorking() {
  InternalNeedLibrary();
  return (db_is_working(sqlcaptr) & 0xFFFF) == 1;
}

bool TAsaSession::Stop() {
  if (!IsWorking())
    return true;
  // The area's status belongs to the running request, whose thread reads it and keeps the
  // session's last error: the cancel answers through its result alone. It finds no request
  // when that one ended in the meantime.
  return db_cancel_request(sqlcaptr) != 0 || !IsWorking();
}

bool TAsaSession::LocateServers() {
  InternalNeedLibrary();
  if (!db_locate_servers || !FOnLocateServers)
    return false;
  TCallbackThunkPool pool;
  void* thunk = AcquireCallbackThunk(
      pool.FreeList, pool.PageList, reinterpret_cast<const void*>(&LocateCallbackStub), this,
      &Dispatch<TAsaLocateCallbackArgs, &TAsaSession::LocateServerCall>);
  if (!thunk)
    return false;
  struct TFreePool {
    TCallbackThunkPool& pool;
    void* thunk;
    ~TFreePool() {
      ReleaseCallbackThunk(pool.FreeList, thunk);
      FreeCallbackThunkPages(pool.PageList);
    }
  } freePool{pool, thunk};
  db_locate_servers(sqlcaptr, reinterpret_cast<dblib::LocateCallback>(thunk), nullptr);
  return Check(nullptr, 0, 0, FWantExceptions);
}

bool TAsaSession::NeedQuotes(const char16_t* Identifier) {
  InternalNeedLibrary();
  AnsiString identifier = AnsiOf(Identifier);
  sql_needs_quotes(sqlcaptr, identifier.data());
  Check(nullptr, 0, 0, FWantExceptions);
  return FLastErrorCode == 200;
}

bool TAsaSession::Ping(const char16_t* Params) {
  InternalNeedLibrary();
  const String params = StrPas(Params);
  if (db_string_ping_server) {
    AnsiString text = StringToAnsi(params);
    db_string_ping_server(sqlcaptr, text.data(), 0);
  } else {
    String name = params;
    if (const Integer at = Pos(u"ENG=", UpperCase(params)); at > 0) {
      name = Copy(params, at + 4, Length(params));
      if (const Integer end = Pos(u";", name); end > 0)
        name = Copy(name, 1, end - 1);
    }
    AnsiString text = StringToAnsi(name);
    db_find_engine(sqlcaptr, text.data());
  }
  return Check(nullptr, 0, 0, FWantExceptions);
}

bool TAsaSession::ControlDatabase(TAsaAreaTextProc* TAsaSession::*Entry, const String& RemoteParams,
                                  const char16_t* UtilityConnParams) {
  if (Connected())
    RaiseLastError(EAsaException::StaticClass(), LoadResString(ORV_ERR_SESS_CONNECTED), 0);
  CheckConnectionSettings();
  InternalNeedLibrary();
  TAsaAreaTextProc* const proc = this->*Entry;
  AnsiString remote = StringToAnsi(RemoteParams);
  AnsiString utility = AnsiOf(UtilityConnParams);
  const bool viaUtility = !Trim(StrPas(UtilityConnParams)).empty();
  // The connection made for the call is closed again, also when the check raises.
  struct TDisconnect {
    TAsaSession& session;
    char* params;
    bool connected = false;
    ~TDisconnect() {
      if (connected)
        session.db_string_disconnect(session.sqlcaptr, params);
    }
  } disconnect{*this, viaUtility ? utility.data() : nullptr};
  if (viaUtility) {
    db_string_connect(sqlcaptr, utility.data());
    if (sqlcaptr->sqlcode < 0)
      return Check(nullptr, 0, 0, FWantExceptions);
    disconnect.connected = true;
    proc(sqlcaptr, remote.data());
  } else {
    proc(sqlcaptr, remote.data());
    if (sqlcaptr->sqlcode == -100) {
      // No engine answered: a connection to the engine, which ClientParams may start.
      AnsiString engine = StringToAnsi(GetConnectEngineParams());
      db_string_connect(sqlcaptr, engine.data());
      disconnect.connected = sqlcaptr->sqlcode >= 0;
      proc(sqlcaptr, remote.data());
    }
  }
  return Check(nullptr, 0, 0, FWantExceptions);
}

bool TAsaSession::StartDatabase(const char16_t* UtilityConnParams) {
  return ControlDatabase(&TAsaSession::db_start_database, GetStartRemoteParams(),
                         UtilityConnParams);
}

bool TAsaSession::StopDatabase(const char16_t* UtilityConnParams) {
  return ControlDatabase(&TAsaSession::db_stop_database, GetStopRemoteParams(), UtilityConnParams);
}

bool TAsaSession::TimeChange() {
  InternalNeedLibrary();
  if (!db_time_change)
    return false;
  db_time_change(sqlcaptr);
  return Check(nullptr, 0, 0, FWantExceptions);
}

void TAsaSession::ActivateUnicode() {
  if (!db_change_nchar_charset)
    return;
  char charset[] = "UTF-8";
  db_change_nchar_charset(sqlcaptr, charset);
  Check(nullptr, 0, 0, FWantExceptions);
}

} // namespace orv
