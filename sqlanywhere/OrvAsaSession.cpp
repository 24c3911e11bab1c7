// The session: class, published settings, entry-point binding, library initialisation and
// version probe, and the setters that talk to the server.
#include "sqlanywhere/OrvAsa.h"

#include "base/OrvUtil.h"
#include "platform/designide/Registration.h"

#include <cstring>
#include <type_traits>

using namespace vcl;

namespace orv {

namespace {

// What the module record's two pointers point at below library version 7.
int16_t Sqlpp4Version = 4;
int16_t Sqlpp4Os = 4;
int16_t Sqlpp6Version = 6;
int16_t Sqlpp6Os = 6;

template <class F>
void Bind(F*& target, HMODULE library, const char* name, std::type_identity_t<F>* fallback) {
  OrvAssignProcAddress(target, GetProcAddress(library, name), fallback);
}

// The entry point in the shape it has below library version 7.
template <class Old, class New>
Old* OldForm(New* proc) {
  return reinterpret_cast<Old*>(reinterpret_cast<void (*)()>(proc));
}

// The required entry points fall back to the placeholder that raises when called.
template <class F>
void BindRequired(F*& target, HMODULE library, const char* name) {
  Bind(target, library, name, OrvDummyProcOf<F>);
}

} // namespace

const TResStringRec ORVASA_ERR_OPTION_TOO_LONG = {
    65472, "ORVASA_ERR_OPTION_TOO_LONG",
    u"The value for the option %s is too long: %d bytes, at most 32766"};
const TResStringRec ORVASA_ERR_SETTING_NUL = {
    65473, "ORVASA_ERR_SETTING_NUL",
    u"The setting %s holds a NUL character, which no connection string can carry"};

const TEnumInfo& TAsaServerTypeInfo() {
  static const TEnumInfo info{u"TAsaServerType", {u"stClient", u"stServer", u"stWorkgroup"}};
  return info;
}

const TEnumInfo& TAsaTransIsolationInfo() {
  static const TEnumInfo info{u"TAsaTransIsolation",
                              {u"atUnchanged", u"atReadUncommitted", u"atReadCommitted",
                               u"atReapeatableRead", u"atSerializable"}};
  return info;
}

ORV_IMPLEMENT_EXCEPTION(EAsaException, EOrvaneException)

VCL_IMPLEMENT_CLASS(
    TAsaSession,
    {
        TOrvaneSession::PublishedProperty(u"AutoCommit"),
        Property(u"ClientParams", &TAsaSession::ClientParams, &TAsaSession::SetClientParams),
        TOrvaneSession::PublishedProperty(u"CommitOnDisconnect"),
        TOrvaneSession::PublishedProperty(u"Connected"),
        TOrvaneSession::PublishedProperty(u"ConnectOnLoading"),
        TOrvaneSession::PublishedProperty(u"KeepConnection"),
        TOrvaneSession::PublishedProperty(u"LibraryFile"),
        TOrvaneSession::PublishedProperty(u"LibraryPath"),
        TOrvaneSession::PublishedProperty(u"LoginDatabase"),
        Property(u"LoginEngineName", &TAsaSession::LoginEngineName,
                 &TAsaSession::SetLoginEngineName),
        TOrvaneSession::PublishedProperty(u"LoginPassword"),
        TOrvaneSession::PublishedProperty(u"LoginUser"),
        TOrvaneSession::PublishedProperty(u"OEMConvert"),
        Property(u"ServerParams", &TAsaSession::ServerParams, &TAsaSession::SetServerParams),
        Property(u"ServerType", &TAsaSession::ServerType, &TAsaSession::SetServerType,
                 TAsaServerTypeInfo())
            .WithDefault(stClient),
        Property(u"TransIsolation", &TAsaSession::TransIsolation, &TAsaSession::SetTransIsolation,
                 TAsaTransIsolationInfo())
            .WithDefault(atUnchanged),
        Property(u"TrimBlanks", &TAsaSession::TrimBlanks, &TAsaSession::SetTrimBlanks)
            .WithDefault(false),
        TOrvaneSession::PublishedProperty(u"WantExceptions"),
        Property(u"WantRowCounts", &TAsaSession::WantRowCounts, &TAsaSession::SetWantRowCounts)
            .WithDefault(true),
        Property(u"AfterConnect", &TAsaSession::AfterConnect, &TAsaSession::SetAfterConnect),
        Property(u"BeforeConnect", &TAsaSession::BeforeConnect, &TAsaSession::SetBeforeConnect),
        Property(u"AfterDisconnect", &TAsaSession::AfterDisconnect,
                 &TAsaSession::SetAfterDisconnect),
        Property(u"BeforeDisconnect", &TAsaSession::BeforeDisconnect,
                 &TAsaSession::SetBeforeDisconnect),
        Property(u"OnBackup", &TAsaSession::OnBackup, &TAsaSession::SetOnBackup),
        Property(u"OnConnectionDropped", &TAsaSession::OnConnectionDropped,
                 &TAsaSession::SetOnConnectionDropped),
        Property(u"OnConnectionTerminated", &TAsaSession::OnConnectionTerminated,
                 &TAsaSession::SetOnConnectionTerminated),
        Property(u"OnDebugMessage", &TAsaSession::OnDebugMessage, &TAsaSession::SetOnDebugMessage),
        Property(u"OnError", &TAsaSession::OnError, &TAsaSession::SetOnError),
        Property(u"OnLocateServers", &TAsaSession::OnLocateServers,
                 &TAsaSession::SetOnLocateServers),
        Property(u"OnServerFinish", &TAsaSession::OnServerFinish, &TAsaSession::SetOnServerFinish),
        Property(u"OnServerMessage", &TAsaSession::OnServerMessage,
                 &TAsaSession::SetOnServerMessage),
        Property(u"OnServerStart", &TAsaSession::OnServerStart, &TAsaSession::SetOnServerStart),
        Property(u"OnServerWait", &TAsaSession::OnServerWait, &TAsaSession::SetOnServerWait),
    })

TAsaSession::TAsaSession(TComponent* AOwner) : TOrvaneSession(AOwner) {
  TAsaSession::InternalSetHandle(nullptr);
  FStatementPool = TAsaStatementPool::Create(this, 32767);
  SetLibraryFile(u"dblib7.dll");
}

void TAsaSession::Destroy() {
  try {
    inherited::Destroy();
  } catch (...) {
    FreeAndNil(FStatementPool);
    throw;
  }
  FreeAndNil(FStatementPool);
}

void TAsaSession::InternalLoadLibraryProcs() {
  const HMODULE library = LibraryHandle();
  FCursorProcs.clear();
  BindRequired(db_init, library, "db_init");
  Bind(db_version_check, library, "db_version_check", nullptr);
  BindRequired(db_fini, library, "db_fini");
  BindRequired(db_start_engine, library, "db_start_engine");
  BindRequired(db_start_database, library, "db_start_database");
  BindRequired(db_stop_database, library, "db_stop_database");
  BindRequired(db_register_a_callback, library, "db_register_a_callback");
  BindRequired(db_string_connect, library, "db_string_connect");
  BindRequired(db_stop_engine, library, "db_stop_engine");
  BindRequired(db_string_disconnect, library, "db_string_disconnect");
  BindRequired(sqlerror_message, library, "sqlerror_message");
  BindRequired(db_cancel_request, library, "db_cancel_request");
  BindRequired(db_is_working, library, "db_is_working");
  BindRequired(db_backup, library, "db_backup");
  BindRequired(db_delete_file, library, "db_delete_file");
  BindRequired(db_connection_info, library, "db_connection_info");
  Bind(db_get_property, library, "db_get_property", nullptr);
  Bind(db_locate_servers, library, "db_locate_servers", nullptr);
  BindRequired(sql_needs_quotes, library, "sql_needs_quotes");
  Bind(db_string_ping_server, library, "db_string_ping_server", nullptr);
  BindRequired(db_find_engine, library, "db_find_engine");
  Bind(db_time_change, library, "db_time_change", nullptr);
  Bind(db_change_nchar_charset, library, "db_change_nchar_charset", nullptr);
  BindRequired(alloc_sqlda, library, "alloc_sqlda");
  BindRequired(free_sqlda, library, "free_sqlda");
  BindRequired(dbpp_commit, library, "dbpp_commit");
  BindRequired(dbpp_rollback, library, "dbpp_rollback");
  BindRequired(dbpp_getoption, library, "dbpp_getoption");
  BindRequired(dbpp_setoption, library, "dbpp_setoption");
}

void TAsaSession::InternalInitLibrary() {
  std::memset(&minfo, 0, sizeof minfo);
  if (db_init(&sqlca) == 0)
    RaiseLastError(EAsaException::StaticClass(), LoadResString(ORV_ERR_LIB_INIT_FAILED), 0);
  sql_lib_version = 4;
  if (db_version_check) {
    sql_lib_version = 5;
    for (const unsigned version : {17u, 16u, 12u, 11u, 10u, 9u, 8u, 7u, 6u})
      if ((db_version_check(version) & 0xFFFF) != 0) {
        sql_lib_version = static_cast<Byte>(version);
        break;
      }
  }
  if (sql_lib_version <= 5) {
    minfo.sqlpp_version_ptr = &Sqlpp4Version;
    minfo.sqlpp_os_ptr = &Sqlpp4Os;
  } else if (sql_lib_version == 6) {
    minfo.sqlpp_version_ptr = &Sqlpp6Version;
    minfo.sqlpp_os_ptr = &Sqlpp6Os;
  }
  std::memcpy(sqlca.sqlcaid, "SQLCA", 6);
  sqlca.sqlcabc = sizeof sqlca;
}

void TAsaSession::InternalFiniLibrary() {
  db_fini(&sqlca);
}

void TAsaSession::CallTransaction(TAsaTransactionProc* Proc, Tsqlca* Area) {
  if (sql_lib_version < 7)
    OldForm<TAsaTransactionProc6>(Proc)(Area, &minfo, 0);
  else
    Proc(Area, 0);
}

void TAsaSession::CallOption(TAsaOptionProc* Proc, Tsqlca* Area, unsigned Temporary, char* Name,
                             Tsqlda* Sqlda) {
  if (sql_lib_version < 7)
    OldForm<TAsaOptionProc6>(Proc)(Area, &minfo, Temporary, 0, Name, Sqlda);
  else
    Proc(Area, Temporary, 0, Name, Sqlda);
}

void TAsaSession::SetServerParams(const String& Value) {
  if (Value != FServerParams)
    FServerParams = Value;
}

void TAsaSession::SetServerType(TAsaServerType Value) {
  if (Value == FServerType)
    return;
  if (!IsLoading())
    Close();
  FServerType = Value;
}

void TAsaSession::SetTransIsolation(TAsaTransIsolation Value) {
  static const char16_t* const levels[] = {nullptr, u"0", u"1", u"2", u"3"};
  if (!IsLoading() && Connected() && Value != atUnchanged)
    SetOption(u"isolation_level", levels[Value]);
  FTransIsolation = Value;
}

void TAsaSession::SetWantRowCounts(bool Value) {
  if (!IsLoading() && Connected()) {
    const char16_t* const wanted = Value ? u"ON" : u"OFF";
    String current;
    if (GetOption(u"row_counts", current) && current != wanted)
      SetOption(u"row_counts", wanted);
  }
  FWantRowCounts = Value;
}

void TAsaSession::SetAnsiUpdateConstraints(const String& Value) {
  if (IsLoading() || !Connected())
    return;
  const bool wantExceptions = FWantExceptions;
  FWantExceptions = false;
  try {
    String current;
    if (GetOption(u"ansi_update_constraints", current) && current != Value)
      SetOption(u"ansi_update_constraints", Value.c_str());
  } catch (...) {
    FWantExceptions = wantExceptions;
    throw;
  }
  FWantExceptions = wantExceptions;
}

void OrvAsa::Register() {
  RegisterComponents(u"Orvane", {TAsaSession::StaticClass(), TAsaSQL::StaticClass()});
}

} // namespace orv
