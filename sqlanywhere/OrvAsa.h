#pragma once
// Unit OrvAsa: the client library's records and date-time conversion, the callback thunks,
// and the session over the client library. The records are the library's own declarations,
// shared by both sides.
#include "base/OrvBase.h"
#include "dblib/client/SqlRecords.h"
#include "platform/rtl/Types.h"

#include <functional>

namespace orv {

using dblib::Pminfo;
using dblib::Pshort;
using dblib::Psqlca;
using dblib::Psqlda;
using dblib::Psqldatetime;
using dblib::Tminfo;
using dblib::Tserveraddress;
using dblib::Tsqlca;
using dblib::Tsqlda;
using dblib::Tsqldatetime;
using dblib::Tsqlname;
using dblib::Tsqlvar;

// The framework's date-time value of a record: an invalid date part counts 0, an invalid
// time part counts 0; day_of_week and day_of_year are not read.
vcl::TDateTime GetAsaTimeStamp(const Tsqldatetime& Stamp);
// Fills a record from a date-time value; with WithDate false a value on day 0 gives a bare
// time (all date fields 0).
void PutAsaTimeStamp(bool WithDate, vcl::TDateTime Value, Tsqldatetime& Stamp);

// ---------------------------------------------------------------------------------------------
// Callback thunks
//
// The client library's callbacks carry no pointer of the caller's choosing. A thunk is a slot
// of executable code that binds one callback to a handler and the object it serves: the
// library calls the slot, the slot enters its page's header, which jumps to the pool's stub
// with the slot's address; the stub copies the library's arguments into an argument record
// and calls the handler with the slot's data word and the record's address.
//
// Pages are 4096 bytes. On x86-64: link word at 0, "pop r11" at 8, an absolute indirect jump
// to the stub at 10 with the stub's address at 16, slots of 21 bytes (a call of the header,
// the code word, the data word) from 24. On i386: link at 0, "pop ecx" and a relative jump
// at 4, slots of 13 bytes from 10.

// A handler: Data is the slot's data word, Args the stub's argument record.
using TCallbackHandler = void (*)(void* Data, void* Args);

constexpr size_t CallbackThunkPageSize = 4096;
#if defined(__x86_64__)
constexpr size_t CallbackThunkFirstSlot = 24;
constexpr size_t CallbackThunkSlotSize = 21;
#elif defined(__i386__)
constexpr size_t CallbackThunkFirstSlot = 10;
constexpr size_t CallbackThunkSlotSize = 13;
#else
#error "callback thunks are written for x86-64 and i386"
#endif
// Slots of one page: 194 on x86-64, 314 on i386.
constexpr size_t CallbackThunkSlotsPerPage =
    (CallbackThunkPageSize - CallbackThunkFirstSlot) / CallbackThunkSlotSize;

// The stubs, one per callback shape; each follows the library's callback convention.
extern "C" {
void NotifyCallbackStub();  // (area): start, wait, finish
void MessageCallbackStub(); // (area, type, code, length, text): message
void DroppedCallbackStub(); // (area, text): connection dropped
void DebugCallbackStub();   // (area, text): debug message
void LocateCallbackStub();  // (area, server, user data) -> go on: server location
}

// The argument records the stubs fill, packed, pointers pointer-sized.
#pragma pack(push, 1)
struct TAsaNotifyCallbackArgs {
  Tsqlca* sqlca;
};
struct TAsaMessageCallbackArgs {
  Tsqlca* sqlca;
  uint16_t msgtype; // the low half of the library's argument
  int32_t code;
  uint16_t length; // the low half of the library's argument
  const char* text;
};
// Connection dropped and debug message.
struct TAsaTextCallbackArgs {
  Tsqlca* sqlca;
  const char* text;
};
struct TAsaLocateCallbackArgs {
  Tsqlca* sqlca;
  Tserveraddress* server;
  void* userdata;
  int32_t result; // preset to 1 (go on); 0 stops the search
};
#pragma pack(pop)

static_assert(sizeof(TAsaMessageCallbackArgs) == 8 + 2 * sizeof(void*));
static_assert(offsetof(TAsaMessageCallbackArgs, code) == sizeof(void*) + 2);
static_assert(offsetof(TAsaMessageCallbackArgs, text) == sizeof(void*) + 8);
static_assert(offsetof(TAsaLocateCallbackArgs, result) == 3 * sizeof(void*));

// A pool: its free slots (linked through their code words) and its pages (linked through
// their first words), the newest first.
struct TCallbackThunkPool {
  void* FreeList = nullptr;
  void* PageList = nullptr;
};

// A slot bound to Code on Data, taken off the free list; a new page is formatted first when
// the list is empty. Nil when the system refuses a page: nothing is registered then.
void* AcquireCallbackThunk(void*& FreeList, void*& PageList, const void* Stub, void* Data,
                           TCallbackHandler Code);
// Puts the slot back at the head of the free list; nil is ignored. Its page stays.
void ReleaseCallbackThunk(void*& FreeList, void* Slot);
// Gives every page back to the system, newest first; the list ends nil, the free list is not
// touched.
void FreeCallbackThunkPages(void*& PageList);
// The displacement To - From - 5 of a five-byte call or jump placed at From.
vcl::Integer CallbackThunkOffset(const void* From, const void* To);

// The process-wide pools of the session's callbacks (not locked: sessions connect and
// disconnect on the main thread).
extern TCallbackThunkPool NotifyCallbackPool;
extern TCallbackThunkPool MessageCallbackPool;
extern TCallbackThunkPool DroppedCallbackPool;
extern TCallbackThunkPool DebugCallbackPool;

// Unit initialisation and finalisation, run by the package when it is loaded and unloaded.
void OrvAsaInitialization();
void OrvAsaFinalization();

// ---------------------------------------------------------------------------------------------
// Session

// The driver's exception; ErrorCode is the library's sqlcode, 0 for the driver's usage errors.
ORV_DECLARE_EXCEPTION(EAsaException, EOrvaneException)

enum TAsaServerType : uint8_t { stClient, stServer, stWorkgroup };
enum TAsaTransIsolation : uint8_t {
  atUnchanged,
  atReadUncommitted,
  atReadCommitted,
  atReapeatableRead,
  atSerializable,
};
enum TAsaConnectionInfo : uint8_t { ciEngineVersion, ciEngineName, ciDatabaseName };
enum TAsaPropertyType : uint8_t { ptServerAddress, ptDbLibVersion };
enum TServerMessageType : uint8_t { smtUnknown, smtInfo, smtWarning, smtAction, smtStatus };

const vcl::TEnumInfo& TAsaServerTypeInfo();
const vcl::TEnumInfo& TAsaTransIsolationInfo();

using TBackupEvent =
    std::function<void(vcl::TObject* Sender, const vcl::String& BackupFile, vcl::Integer CurrPage,
                       vcl::Integer NumOfPages, bool& AbortBackup)>;
using TServerWaitEvent = std::function<void(vcl::TObject* Sender, bool& AbortRequest)>;
using TServerMessageEvent = std::function<void(vcl::TObject* Sender, TServerMessageType MessageType,
                                               vcl::Integer MessageCode, const vcl::String& Msg)>;
using TDebugMessageEvent = std::function<void(vcl::TObject* Sender, const vcl::String& Msg)>;
using TLocateServersEvent = std::function<void(vcl::TObject* Sender, const vcl::String& ServerName,
                                               const vcl::String& ServerAddress,
                                               vcl::Integer ServerPort, bool& AbortLocate)>;

// The session-side entry points of the client library, by shape. The dbpp_ ones are given in
// their form from library version 7; below 7 they take the module record after the area
// (the ...6 shapes).
using TAsaAreaProc = unsigned DBLIB_STDCALL(Tsqlca*);
using TAsaAreaTextProc = unsigned DBLIB_STDCALL(Tsqlca*, char*);
using TAsaVersionCheckProc = unsigned DBLIB_STDCALL(unsigned);
using TAsaRegisterCallbackProc = void DBLIB_STDCALL(Tsqlca*, int, dblib::AnyCallback);
using TAsaErrorMessageProc = char* DBLIB_STDCALL(Tsqlca*, char*, int);
using TAsaCancelRequestProc = int DBLIB_STDCALL(Tsqlca*);
using TAsaBackupProc = void DBLIB_STDCALL(Tsqlca*, int, int, int, Tsqlda*);
using TAsaConnectionInfoProc = unsigned DBLIB_STDCALL(Tsqlca*, int, Tsqlda*);
using TAsaGetPropertyProc = unsigned DBLIB_STDCALL(Tsqlca*, int, char*, int);
using TAsaLocateServersProc = unsigned DBLIB_STDCALL(Tsqlca*, dblib::LocateCallback, void*);
using TAsaPingServerProc = unsigned DBLIB_STDCALL(Tsqlca*, char*, unsigned);
using TAsaAllocSqldaProc = Tsqlda* DBLIB_STDCALL(unsigned);
using TAsaFreeSqldaProc = void DBLIB_STDCALL(Tsqlda*);
using TAsaTransactionProc = void DBLIB_STDCALL(Tsqlca*, unsigned);
using TAsaTransactionProc6 = void DBLIB_STDCALL(Tsqlca*, Tminfo*, unsigned);
using TAsaOptionProc = void DBLIB_STDCALL(Tsqlca*, unsigned, unsigned, char*, Tsqlda*);
using TAsaOptionProc6 = void DBLIB_STDCALL(Tsqlca*, Tminfo*, unsigned, unsigned, char*, Tsqlda*);

class TAsaSQL;
class TAsaSession;

// Brackets a driver operation that goes on using its own buffers after its status checks.
// When a check inside finds the connection gone, the session's close (which unprepares every
// linked cursor) waits until the outermost bracket ends; exceptions of that close go to the
// application's exception handler.
class TAsaSessionOperation {
public:
  explicit TAsaSessionOperation(TAsaSession* Session);
  ~TAsaSessionOperation();
  TAsaSessionOperation(const TAsaSessionOperation&) = delete;
  TAsaSessionOperation& operator=(const TAsaSessionOperation&) = delete;

private:
  TAsaSession* FSession;
};

// One connection to a database through the client library.
class TAsaSession : public TOrvaneSession {
  VCL_CLASS(TAsaSession, TOrvaneSession)

  static TAsaSession* Create(vcl::TComponent* AOwner) {
    return vcl::Construct(new TAsaSession(AOwner));
  }

  // Services on the communication area in use.
  // Never raises for a database error.
  bool GetConnectionInfo(TAsaConnectionInfo ConnInfo, vcl::String& Value);
  // The engine's version text; empty when the library gives none.
  vcl::String GetLibraryVersion() override;
  bool GetOption(const char16_t* Option, vcl::String& Value);
  bool SetOption(const char16_t* Option, const char16_t* Value);
  // False without a check when the library has no db_get_property (Value unchanged).
  bool GetProperty(TAsaPropertyType PropType, vcl::String& Value);
  // Also safe from another thread while a request runs on the connection.
  bool IsWorking();
  // Cancels the running request; true without a call when none runs.
  bool Stop() override;
  // Reports the servers found through OnLocateServers; false when the library cannot search
  // or no handler is assigned.
  bool LocateServers();
  bool NeedQuotes(const char16_t* Identifier);
  bool Ping(const char16_t* Params) override;
  // Start or stop the session's database in a running engine, through a connection of their
  // own (the utility parameters, or the engine parameters when those are blank and no engine
  // answered) that is closed again. EAsaException while connected.
  bool StartDatabase(const char16_t* UtilityConnParams);
  bool StopDatabase(const char16_t* UtilityConnParams);
  bool TimeChange();

  // Published settings.
  const vcl::String& ClientParams() const { return FClientParams; }
  void SetClientParams(const vcl::String& Value) { FClientParams = Value; }
  const vcl::String& LoginEngineName() const { return FLoginEngineName; }
  void SetLoginEngineName(const vcl::String& Value) { FLoginEngineName = Value; }
  const vcl::String& ServerParams() const { return FServerParams; }
  void SetServerParams(const vcl::String& Value);
  TAsaServerType ServerType() const { return FServerType; }
  // A change closes the session first (not while loading).
  void SetServerType(TAsaServerType Value);
  TAsaTransIsolation TransIsolation() const { return FTransIsolation; }
  // Sent to a connected server as "isolation_level", except atUnchanged.
  void SetTransIsolation(TAsaTransIsolation Value);
  bool TrimBlanks() const { return FTrimBlanks; }
  void SetTrimBlanks(bool Value) { FTrimBlanks = Value; }
  bool WantRowCounts() const { return FWantRowCounts; }
  // Sent to a connected server as "row_counts" when its value differs.
  void SetWantRowCounts(bool Value);

  // Events.
  using TOrvaneSession::AfterConnect;
  using TOrvaneSession::AfterDisconnect;
  using TOrvaneSession::BeforeConnect;
  using TOrvaneSession::BeforeDisconnect;
  using TOrvaneSession::OnConnectionTerminated;
  using TOrvaneSession::OnError;
  using TOrvaneSession::SetAfterConnect;
  using TOrvaneSession::SetAfterDisconnect;
  using TOrvaneSession::SetBeforeConnect;
  using TOrvaneSession::SetBeforeDisconnect;
  using TOrvaneSession::SetOnConnectionTerminated;
  using TOrvaneSession::SetOnError;
  const TBackupEvent& OnBackup() const { return FOnBackup; }
  void SetOnBackup(TBackupEvent Value) { FOnBackup = std::move(Value); }
  const vcl::TNotifyEvent& OnConnectionDropped() const { return FOnConnectionDropped; }
  void SetOnConnectionDropped(vcl::TNotifyEvent Value) { FOnConnectionDropped = std::move(Value); }
  const TDebugMessageEvent& OnDebugMessage() const { return FOnDebugMessage; }
  void SetOnDebugMessage(TDebugMessageEvent Value) { FOnDebugMessage = std::move(Value); }
  const TLocateServersEvent& OnLocateServers() const { return FOnLocateServers; }
  void SetOnLocateServers(TLocateServersEvent Value) { FOnLocateServers = std::move(Value); }
  const vcl::TNotifyEvent& OnServerFinish() const { return FOnServerFinish; }
  void SetOnServerFinish(vcl::TNotifyEvent Value) { FOnServerFinish = std::move(Value); }
  const TServerMessageEvent& OnServerMessage() const { return FOnServerMessage; }
  void SetOnServerMessage(TServerMessageEvent Value) { FOnServerMessage = std::move(Value); }
  const vcl::TNotifyEvent& OnServerStart() const { return FOnServerStart; }
  void SetOnServerStart(vcl::TNotifyEvent Value) { FOnServerStart = std::move(Value); }
  const TServerWaitEvent& OnServerWait() const { return FOnServerWait; }
  void SetOnServerWait(TServerWaitEvent Value) { FOnServerWait = std::move(Value); }

protected:
  explicit TAsaSession(vcl::TComponent* AOwner);

  // Driver operations.
  void InternalLoadLibraryProcs() override;
  void InternalInitLibrary() override;
  void InternalFiniLibrary() override;
  void InternalOpenDatabase(vcl::Pointer& Handle) override;
  void InternalCloseDatabase() override;
  void InternalSetHandle(vcl::Pointer Value) override;
  bool Check(vcl::Pointer P, vcl::Integer A, vcl::Integer B, bool Raise) override;
  bool CheckPopError(bool Raise) override;
  void InternalCommit(bool Raise) override;
  void InternalRollback() override;

  // Connection strings: "key=value" parts joined by ";". A value the session inserts is
  // enclosed in braces (a "}" doubled) when it holds ";", begins with "{" or has blanks or
  // line breaks at either end, so that no setting can add or change another part.
  vcl::String GetEngineParam();
  vcl::String GetDatabaseFileParam();
  vcl::String GetDatabaseNameParam();
  vcl::String GetStartDatabaseParams();
  vcl::String GetStartRemoteParams();
  vcl::String GetStopRemoteParams();
  vcl::String GetConnectEngineParams();
  vcl::String GetConnectDatabaseParams();
  // Starts the engine and, below library version 6 with a second call, the database; Started
  // tells whether this call started the engine.
  void StartDatabaseEngine(bool& Started);

  void ActivateUnicode();
  // Sets "ansi_update_constraints" to Value when it differs; never raises.
  void SetAnsiUpdateConstraints(const vcl::String& Value);

  // Callback handlers, reached through the thunks.
  void StartCall(TAsaNotifyCallbackArgs* Args);
  void FinishCall(TAsaNotifyCallbackArgs* Args);
  void WaitCall(TAsaNotifyCallbackArgs* Args);
  void ServerMessageCall(TAsaMessageCallbackArgs* Args);
  void ConnDroppedCall(TAsaTextCallbackArgs* Args);
  void DebugMessageCall(TAsaTextCallbackArgs* Args);
  void LocateServerCall(TAsaLocateCallbackArgs* Args);

  // The dbpp_ calls in the form of the library version.
  void CallTransaction(TAsaTransactionProc* Proc, Tsqlca* Area);
  void CallOption(TAsaOptionProc* Proc, Tsqlca* Area, unsigned Temporary, char* Name,
                  Tsqlda* Sqlda);

  Tsqlca sqlca{};
  Psqlca sqlcaptr = nullptr;
  Tminfo minfo{};
  vcl::Byte sql_lib_version = 0;
  vcl::Byte sql_eng_version = 0;
  TAsaAreaProc* db_init = nullptr;
  TAsaVersionCheckProc* db_version_check = nullptr;
  TAsaAreaProc* db_fini = nullptr;
  TAsaAreaTextProc* db_start_engine = nullptr;
  TAsaAreaTextProc* db_start_database = nullptr;
  TAsaAreaTextProc* db_stop_database = nullptr;
  TAsaRegisterCallbackProc* db_register_a_callback = nullptr;
  TAsaAreaTextProc* db_string_connect = nullptr;
  TAsaAreaTextProc* db_stop_engine = nullptr;
  TAsaErrorMessageProc* sqlerror_message = nullptr;
  TAsaAreaTextProc* db_string_disconnect = nullptr;
  TAsaCancelRequestProc* db_cancel_request = nullptr;
  TAsaAreaProc* db_is_working = nullptr;
  TAsaBackupProc* db_backup = nullptr;
  TAsaAreaTextProc* db_delete_file = nullptr;
  TAsaConnectionInfoProc* db_connection_info = nullptr;
  TAsaGetPropertyProc* db_get_property = nullptr;
  TAsaLocateServersProc* db_locate_servers = nullptr;
  TAsaAreaTextProc* sql_needs_quotes = nullptr;
  TAsaPingServerProc* db_string_ping_server = nullptr;
  TAsaAreaTextProc* db_find_engine = nullptr;
  TAsaAreaProc* db_time_change = nullptr;
  TAsaAreaTextProc* db_change_nchar_charset = nullptr;
  TAsaAllocSqldaProc* alloc_sqlda = nullptr;
  TAsaFreeSqldaProc* free_sqlda = nullptr;
  TAsaTransactionProc* dbpp_commit = nullptr;
  TAsaTransactionProc* dbpp_rollback = nullptr;
  TAsaOptionProc* dbpp_getoption = nullptr;
  TAsaOptionProc* dbpp_setoption = nullptr;
  vcl::String FLoginEngineName;
  vcl::String FServerParams;
  TAsaServerType FServerType = stClient;
  vcl::String FClientParams;
  TAsaTransIsolation FTransIsolation = atUnchanged;
  bool FTrimBlanks = false;
  bool FWantRowCounts = true;
  TBackupEvent FOnBackup;
  vcl::TNotifyEvent FOnServerStart;
  vcl::TNotifyEvent FOnServerFinish;
  TServerWaitEvent FOnServerWait;
  TServerMessageEvent FOnServerMessage;
  vcl::TNotifyEvent FOnConnectionDropped;
  TDebugMessageEvent FOnDebugMessage;
  TLocateServersEvent FOnLocateServers;
  void* FStartProc = nullptr;
  void* FFinishProc = nullptr;
  void* FWaitProc = nullptr;
  void* FServerMessageProc = nullptr;
  void* FConnDroppedProc = nullptr;
  void* FDebugMessageProc = nullptr;

private:
  bool IsLoading() const { return ComponentState().Contains(vcl::csLoading); }
  // The handler as a thunk's code: the record reaches the member, and an exception goes to
  // the application's exception handler instead of into the library.
  template <class Args, void (TAsaSession::*Handler)(Args*)>
  static void Dispatch(void* Data, void* ArgsRecord) {
    auto* session = static_cast<TAsaSession*>(Data);
    try {
      (session->*Handler)(static_cast<Args*>(ArgsRecord));
    } catch (...) {
      OrvApplicationHandleException(session);
    }
  }
  // A thunk of the pool registered as callback Number; nil (and nothing registered) when no
  // page could be had.
  void* RegisterCallback(int Number, TCallbackThunkPool& Pool, const void* Stub,
                         TCallbackHandler Code);
  // The connect of each server type; every check raises.
  void ConnectClient();
  void ConnectServer();
  void ConnectWorkgroup();
  void CheckClientConnect();
  void StringConnect(const vcl::String& Params);
  void StopEngine();
  void SetConnectionOptions();
  // Starts or stops the database as StartDatabase and StopDatabase say.
  bool ControlDatabase(TAsaAreaTextProc* TAsaSession::*Entry, const vcl::String& RemoteParams,
                       const char16_t* UtilityConnParams);
  // Close, OnConnectionTerminated and the error text without SQL state.
  void CloseTerminated(vcl::Integer Code, const vcl::String& Msg);

  vcl::Integer FOperationDepth = 0;
  bool FTerminationPending = false;
  vcl::Integer FPendingCode = 0;
  vcl::String FPendingMessage;

  friend class TAsaSessionOperation;
  friend class TAsaSQL;
};

} // namespace orv
