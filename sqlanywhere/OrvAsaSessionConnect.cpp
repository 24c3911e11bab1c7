// The session's connection strings, engine start, connect in the three server types,
// callback registration, connection options, disconnect and adopted areas.
#include "sqlanywhere/OrvAsa.h"

#include "base/OrvUtil.h"
#include "platform/os/NamedMutex.h"
#include "platform/rtl/Convert.h"

#include <cstring>
#include <initializer_list>

using namespace vcl;

namespace orv {

namespace {

bool IsBlank(const String& value) {
  return Trim(value).empty();
}

bool IsBlankOrBreak(char16_t c) {
  return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n';
}

// The value as it may stand in a connection string: in braces, with "}" doubled, when it
// holds ";", begins with "{" or has blanks or line breaks at either end; else as it is.
String ConnectionValue(const String& value) {
  const bool plain = value.find(u';') == String::npos &&
                     (value.empty() || (value.front() != u'{' && !IsBlankOrBreak(value.front()) &&
                                        !IsBlankOrBreak(value.back())));
  if (plain)
    return value;
  String quoted = u"{";
  for (const char16_t c : value) {
    quoted += c;
    if (c == u'}')
      quoted += c;
  }
  return quoted + u"}";
}

String Part(const char16_t* key, const String& value) {
  return key + ConnectionValue(value);
}

String Joined(std::initializer_list<String> parts) {
  String joined;
  for (const String& part : parts)
    OrvConcateEmptyField(joined, u";", part);
  return joined;
}

// The file name without its folder.
String FileNameOf(const String& path) {
  const size_t delimiter = path.find_last_of(u"\\/:");
  return delimiter == String::npos ? path : path.substr(delimiter + 1);
}

// Holds the connection-timing mutex from a wait of at most 10000 ms (whatever the wait
// gave) until the end of the connect.
class TConnectionTimingLock {
public:
  TConnectionTimingLock() : FMutex(CreateMutex(u"ASA_CONNECTION_TIMING_MUTEX")) {
    if (FMutex)
      WaitForSingleObject(FMutex, 10000);
  }
  ~TConnectionTimingLock() {
    if (FMutex) {
      ReleaseMutex(FMutex);
      CloseHandle(FMutex);
    }
  }
  TConnectionTimingLock(const TConnectionTimingLock&) = delete;
  TConnectionTimingLock& operator=(const TConnectionTimingLock&) = delete;

private:
  THandle FMutex;
};

class TRestoreCurrentDir {
public:
  explicit TRestoreCurrentDir(String directory) : FDirectory(std::move(directory)) {}
  ~TRestoreCurrentDir() { SetCurrentDir(FDirectory); }
  TRestoreCurrentDir(const TRestoreCurrentDir&) = delete;
  TRestoreCurrentDir& operator=(const TRestoreCurrentDir&) = delete;

private:
  String FDirectory;
};

} // namespace

String TAsaSession::GetEngineParam() {
  if (!IsBlank(FLoginEngineName))
    return Part(u"eng=", FLoginEngineName);
  const String prefix = OrvExtractFilePrefix(FLoginDatabase);
  return prefix.empty() ? String() : Part(u"eng=", prefix);
}

String TAsaSession::GetDatabaseFileParam() {
  return IsBlank(FLoginDatabase) ? String() : Part(u"dbf=", FLoginDatabase);
}

String TAsaSession::GetDatabaseNameParam() {
  return IsBlank(FLoginDatabase) ? String() : Part(u"dbn=", OrvExtractFilePrefix(FLoginDatabase));
}

String TAsaSession::GetStartDatabaseParams() {
  return Joined({GetEngineParam(), GetDatabaseFileParam(), GetDatabaseNameParam()});
}

String TAsaSession::GetStartRemoteParams() {
  return Joined({GetEngineParam(), FClientParams, GetDatabaseFileParam(), GetDatabaseNameParam()});
}

String TAsaSession::GetStopRemoteParams() {
  const String file =
      IsBlank(FLoginDatabase) ? String() : Part(u"dbf=", FileNameOf(FLoginDatabase));
  return Joined({GetEngineParam(), FClientParams, file, GetDatabaseNameParam()});
}

String TAsaSession::GetConnectEngineParams() {
  return Joined({GetEngineParam(), FClientParams});
}

String TAsaSession::GetConnectDatabaseParams() {
  return Joined({GetEngineParam(), FClientParams, GetDatabaseNameParam(),
                 IsBlank(FLoginUser) ? String() : Part(u"uid=", FLoginUser),
                 IsBlank(FLoginPassword) ? String() : Part(u"pwd=", FLoginPassword)});
}

void TAsaSession::StartDatabaseEngine(bool& Started) {
  String line = FServerParams;
  OrvConcateEmptyField(line, u";", GetEngineParam());
  if (sql_lib_version >= 6) {
    OrvConcateEmptyField(line, u";", GetDatabaseFileParam());
    OrvConcateEmptyField(line, u";", GetDatabaseNameParam());
  }
  AnsiString text = StringToAnsi(line);
  db_start_engine(&sqlca, text.data());
  Started = sqlca.sqlcode == 0;
  if (sqlca.sqlcode != -96) {
    Check(nullptr, 0, 0, true);
    if (sql_lib_version >= 6)
      return;
  }
  // Without a database file there is none to start: the connect names one the engine runs
  // (the utility database among them).
  if (IsBlank(FLoginDatabase))
    return;
  text = StringToAnsi(GetStartDatabaseParams());
  db_start_database(&sqlca, text.data());
  switch (sqlca.sqlcode) {
  case -77:
  case -83:
  case -100:
  case -816:
    break;
  default:
    Check(nullptr, 0, 0, true);
  }
}

void TAsaSession::StringConnect(const String& Params) {
  AnsiString text = StringToAnsi(Params);
  db_string_connect(&sqlca, text.data());
}

void TAsaSession::StopEngine() {
  AnsiString text = StringToAnsi(GetEngineParam());
  db_stop_engine(&sqlca, text.data());
}

void TAsaSession::CheckClientConnect() {
  if (sql_lib_version <= 5 && sqlca.sqlcode == -103) {
    // The engine is stopped again, and the refused login stays the status the user sees.
    const Tsqlca refused = sqlca;
    StopEngine();
    sqlca = refused;
  }
  Check(nullptr, 0, 0, true);
}

void TAsaSession::ConnectClient() {
  StringConnect(GetConnectDatabaseParams());
  CheckClientConnect();
}

void TAsaSession::ConnectServer() {
  bool started = false;
  try {
    StartDatabaseEngine(started);
    StringConnect(GetConnectDatabaseParams());
    Check(nullptr, 0, 0, true);
  } catch (...) {
    if (started)
      StopEngine();
    throw;
  }
}

void TAsaSession::ConnectWorkgroup() {
  const TConnectionTimingLock lock;
  StringConnect(GetConnectDatabaseParams());
  switch (sqlca.sqlcode) {
  case -100:
  case -83:
  case -82:
  case -77:
  case -75:
    ConnectServer();
    break;
  default:
    CheckClientConnect();
  }
}

void* TAsaSession::RegisterCallback(int Number, TCallbackThunkPool& Pool, const void* Stub,
                                    TCallbackHandler Code) {
  void* thunk = AcquireCallbackThunk(Pool.FreeList, Pool.PageList, Stub, this, Code);
  if (thunk)
    db_register_a_callback(&sqlca, Number, reinterpret_cast<dblib::AnyCallback>(thunk));
  return thunk;
}

void TAsaSession::CheckConnectionSettings() {
  const std::pair<const char16_t*, const String*> settings[] = {
      {u"LoginDatabase", &FLoginDatabase}, {u"LoginEngineName", &FLoginEngineName},
      {u"LoginUser", &FLoginUser},         {u"LoginPassword", &FLoginPassword},
      {u"ClientParams", &FClientParams},   {u"ServerParams", &FServerParams},
  };
  for (const auto& [name, value] : settings)
    if (value->find(u'\0') != String::npos)
      RaiseLastError(EAsaException::StaticClass(),
                     Format(LoadResString(ORVASA_ERR_SETTING_NUL), {String(name)}), 0);
}

void TAsaSession::InternalOpenDatabase(Pointer& Handle) {
  CheckConnectionSettings();
  {
    const String savedDir = GetCurrentDir();
    if (!FLibraryLocation.empty() && !SetCurrentDir(FLibraryLocation))
      RaiseLastError(EAsaException::StaticClass(),
                     LoadResString(ORV_ERR_LIB_PATH_NOT_FOUND) + u" (" + FLibraryLocation + u")",
                     0);
    const TRestoreCurrentDir restore(savedDir);
    if (!IsDesigning() && FOnDebugMessage)
      FDebugMessageProc =
          RegisterCallback(dblib::kCallbackDebug, DebugCallbackPool,
                           reinterpret_cast<const void*>(&DebugCallbackStub),
                           &Dispatch<TAsaTextCallbackArgs, &TAsaSession::DebugMessageCall>);
    try {
      switch (FServerType) {
      case stClient:
        ConnectClient();
        break;
      case stServer:
        ConnectServer();
        break;
      case stWorkgroup:
        ConnectWorkgroup();
        break;
      }
    } catch (...) {
      if (FDebugMessageProc) {
        db_register_a_callback(&sqlca, dblib::kCallbackDebug, nullptr);
        ReleaseCallbackThunk(DebugCallbackPool.FreeList, FDebugMessageProc);
        FDebugMessageProc = nullptr;
      }
      throw;
    }
  }

  if (!IsDesigning()) {
    const auto notify = reinterpret_cast<const void*>(&NotifyCallbackStub);
    if (FOnServerStart)
      FStartProc = RegisterCallback(dblib::kCallbackStart, NotifyCallbackPool, notify,
                                    &Dispatch<TAsaNotifyCallbackArgs, &TAsaSession::StartCall>);
    if (FOnServerFinish)
      FFinishProc = RegisterCallback(dblib::kCallbackFinish, NotifyCallbackPool, notify,
                                     &Dispatch<TAsaNotifyCallbackArgs, &TAsaSession::FinishCall>);
    if (FOnServerWait)
      FWaitProc = RegisterCallback(dblib::kCallbackWait, NotifyCallbackPool, notify,
                                   &Dispatch<TAsaNotifyCallbackArgs, &TAsaSession::WaitCall>);
    if (FOnServerMessage)
      FServerMessageProc =
          RegisterCallback(dblib::kCallbackMessage, MessageCallbackPool,
                           reinterpret_cast<const void*>(&MessageCallbackStub),
                           &Dispatch<TAsaMessageCallbackArgs, &TAsaSession::ServerMessageCall>);
    if (FOnConnectionDropped)
      FConnDroppedProc =
          RegisterCallback(dblib::kCallbackDropped, DroppedCallbackPool,
                           reinterpret_cast<const void*>(&DroppedCallbackStub),
                           &Dispatch<TAsaTextCallbackArgs, &TAsaSession::ConnDroppedCall>);
  }

  Handle = &sqlca;

  sql_eng_version = sql_lib_version;
  if (sql_lib_version >= 6) {
    String version;
    Integer major = 0;
    if (GetConnectionInfo(ciEngineVersion, version) &&
        TryStrToInt(OrvExtractField(version, u".", 1), major) && major >= 0 && major <= 255)
      sql_eng_version = static_cast<Byte>(major);
  }
  SetConnectionOptions();
}

void TAsaSession::SetConnectionOptions() {
  String database;
  if (sql_lib_version >= 6 && GetConnectionInfo(ciDatabaseName, database) &&
      SameText(database, u"UTILITY_DB"))
    return;
  if (sql_lib_version >= 10)
    ActivateUnicode();
  SetTransIsolation(FTransIsolation);
  SetWantRowCounts(FWantRowCounts);
  SetAnsiUpdateConstraints(u"OFF");
}

void TAsaSession::InternalCloseDatabase() {
  FStatementPool->Clear();
  if (FCommitOnDisconnect)
    CallTransaction(dbpp_commit, &sqlca);
  db_string_disconnect(&sqlca, nullptr);
  if (IsDesigning())
    return;
  for (const int number : {dblib::kCallbackDebug, dblib::kCallbackDropped, dblib::kCallbackMessage,
                           dblib::kCallbackStart, dblib::kCallbackFinish, dblib::kCallbackWait})
    db_register_a_callback(&sqlca, number, nullptr);
  const std::pair<void**, TCallbackThunkPool*> thunks[] = {
      {&FDebugMessageProc, &DebugCallbackPool},    {&FConnDroppedProc, &DroppedCallbackPool},
      {&FServerMessageProc, &MessageCallbackPool}, {&FStartProc, &NotifyCallbackPool},
      {&FFinishProc, &NotifyCallbackPool},         {&FWaitProc, &NotifyCallbackPool},
  };
  for (const auto& [thunk, pool] : thunks) {
    ReleaseCallbackThunk(pool->FreeList, *thunk);
    *thunk = nullptr;
  }
}

void TAsaSession::InternalSetHandle(Pointer Value) {
  if (!Value) {
    sqlcaptr = &sqlca;
    return;
  }
  if (std::memcmp(Value, "SQLCA", 5) != 0)
    RaiseLastError(EAsaException::StaticClass(), LoadResString(ORV_ERR_SESS_INVALID_HANDLE), 0);
  sqlcaptr = static_cast<Tsqlca*>(Value);
}

} // namespace orv
