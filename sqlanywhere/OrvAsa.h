#pragma once
// Unit OrvAsa: the client library's records and date-time conversion, the callback thunks,
// and the session over the client library. The records are the library's own declarations,
// shared by both sides.
#include "base/OrvBase.h"
#include "dblib/client/SqlRecords.h"
#include "platform/rtl/Types.h"

#include <functional>
#include <map>
#include <vector>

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
// Slots of one page: 193 on x86-64, 314 on i386.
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
// their first words), the newest first. Its lists change only through the three calls
// below, which hold one process-wide lock, so that sessions on several threads may connect
// and disconnect at the same time.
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

// The process-wide pools of the session's callbacks.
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

// The driver's messages.
extern const vcl::TResStringRec ORVASA_ERR_OPTION_TOO_LONG;
extern const vcl::TResStringRec ORVASA_ERR_SETTING_NUL;
extern const vcl::TResStringRec ORVASA_ERR_HOST_VALUE_COUNT;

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

enum TBackupType : uint8_t {
  btFull,
  btFullRenameLog,
  btRenameLog,
  btFullRenameLocalLog,
  btRenameLocalLog,
  btFullRestartLog,
  btRestartLog,
};

// The backup's messages.
extern const vcl::TResStringRec ORVASA_ERR_BACKUP_WRITE;
extern const vcl::TResStringRec ORVASA_ERR_BACKUP_ABORTED;
extern const vcl::TResStringRec ORVASA_ERR_BACKUP_RENAMELOG;
extern const vcl::TResStringRec ORVASA_ERR_BACKUP_PAGE;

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
class TAsaStatementPool;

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
  // Disconnects and releases the library first, then frees the statement pool.
  void Destroy() override;

  // Services on the communication area in use.
  // Never raises for a database error.
  bool GetConnectionInfo(TAsaConnectionInfo ConnInfo, vcl::String& Value);
  // The engine's version text; empty when the library gives none.
  vcl::String GetLibraryVersion() override;
  bool GetOption(const char16_t* Option, vcl::String& Value);
  // A value whose 8-bit text and terminator exceed 32767 bytes raises ORVASA_ERR_OPTION_TOO_LONG
  // (code 0) and leaves the option as it was.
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
  // Copies the database's files and its transaction log, page by page, into the folder
  // AFilePath ("\" read as "/"; empty: the current folder), and renames or restarts the
  // server's log as the type says. A file the database lacks ends the sequence of files; any
  // other failure makes the result false, and the log is then neither copied nor renamed.
  // The log-only types give the log step's result.
  bool Backup(const vcl::String& AFilePath, TBackupType ABackupType);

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
  vcl::String DeferredLastError() const override;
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

  // One file of Backup: copied (true), absent (false, FBackupFileAbsent set) or failed.
  bool BackupOneFile(vcl::Integer FileNumber);
  // A failure of the backup's own (code 0): raised with WantExceptions, else the last error.
  bool BackupFailed(const vcl::TResStringRec& Message);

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
  // The cursors' entry points as the first cursor bound them from the library now loaded, in
  // the order TAsaSQL binds them, so that further cursors copy them instead of looking them up.
  std::vector<void (*)()> FCursorProcs;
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
  // The state of a running Backup.
  vcl::String FBackupPath;
  TBackupType FBackupType = btFull;
  Psqlda FBackupSqlda = nullptr;
  std::vector<vcl::Byte> FBackupBuffer;
  std::vector<vcl::String> FBackupLocalNames;
  bool FBackupFileAbsent = false;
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
  TAsaStatementPool* FStatementPool = nullptr;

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
  // Raises ORVASA_ERR_SETTING_NUL (code 0) for a setting of the connection strings that holds
  // U+0000, which would cut the string short.
  void CheckConnectionSettings();
  // Starts or stops the database as StartDatabase and StopDatabase say.
  bool ControlDatabase(TAsaAreaTextProc* TAsaSession::*Entry, const vcl::String& RemoteParams,
                       const char16_t* UtilityConnParams);
  // Close, OnConnectionTerminated and the error text without SQL state.
  void CloseTerminated(vcl::Integer Code, const vcl::String& Msg);
  // The library's message of the status in Status.
  vcl::String StatusMessage(Tsqlca* Status) const;
  vcl::String WarningText(Tsqlca* Status) const;

  vcl::Integer FOperationDepth = 0;
  bool FTerminationPending = false;
  vcl::Integer FPendingCode = 0;
  vcl::String FPendingMessage;
  // The status of the last warning, whose text waits for a reader.
  Tsqlca FWarningStatus{};

  friend class TAsaSessionOperation;
  friend class TAsaSQL;
  friend class TAsaBlobStream;
  friend class TAsaStatementPool;
};

// ---------------------------------------------------------------------------------------------
// Statement pool

// One statement number of a connection, taken while a prepared statement uses it.
class TAsaStatement : public vcl::TObject {
  VCL_CLASS(TAsaStatement, vcl::TObject)

  static TAsaStatement* Create(vcl::Integer AStatement) {
    return vcl::Construct(new TAsaStatement(AStatement));
  }

  vcl::Integer Statement() const { return FStatement; }
  bool Taken() const { return FTaken; }

protected:
  explicit TAsaStatement(vcl::Integer AStatement) : FStatement(AStatement) {}

  vcl::Integer FStatement;
  bool FTaken = true;

  friend class TAsaStatementPool;
};

// The statement numbers a connection has handed out, in the order they were added, each
// taken or free, so that a prepare can reuse a number an earlier statement left behind.
// Numbers are kept from library version 6 on; below it the pool stays empty.
class TAsaStatementPool : public vcl::TObject {
  VCL_CLASS(TAsaStatementPool, vcl::TObject)

  static TAsaStatementPool* Create(TAsaSession* AOwner, vcl::Integer InitMaxStatements) {
    return vcl::Construct(new TAsaStatementPool(AOwner, InitMaxStatements));
  }
  void Destroy() override;

protected:
  TAsaStatementPool(TAsaSession* AOwner, vcl::Integer InitMaxStatements);

  // Frees the entries, last first.
  void Clear();
  // The first entry of that number; nil when none.
  TAsaStatement* Find(vcl::Integer Statement) const;
  // The first free number, 0 when there is none; reserves nothing.
  vcl::Integer Next() const;
  // Marks the number taken, adding it from library version 6 on when it is new.
  void Use(vcl::Integer Statement);
  // Marks the number free; an unknown number is ignored.
  void Drop(vcl::Integer Statement);

  TAsaSession* FOwner;
  std::vector<TAsaStatement*> FItems;

  friend class TAsaSession;
  friend class TAsaSQL;
};

// ---------------------------------------------------------------------------------------------
// Cursor

enum TAsaCursorType : uint8_t {
  actDefault,
  actDynamicScroll,
  actFixedScroll,
  actInsensitive,
  actNoScroll,
  actUnique,
};

const vcl::TEnumInfo& TAsaCursorTypeInfo();

// Variable Index of a descriptor area.
inline Tsqlvar& AsaSqlVar(Tsqlda* Area, vcl::Integer Index) {
  return reinterpret_cast<Tsqlvar*>(reinterpret_cast<vcl::Byte*>(Area) +
                                    offsetof(Tsqlda, sqlvar))[Index];
}

// The cursor-side entry points, by shape, in their form from library version 7; below 7 the
// module record follows the area. dbpp_prepare is called below version 7 only and is given in
// that form; the prepare-describe form of version 12 and above takes one more argument.
using TAsaPrepareProc = void DBLIB_STDCALL(Tsqlca*, Tminfo*, char*, const char*, vcl::SmallInt*,
                                           char*, Tsqlda*, unsigned);
using TAsaPrepareDescribeProc = void DBLIB_STDCALL(Tsqlca*, char*, const char*, vcl::SmallInt*,
                                                   char*, Tsqlda*, Tsqlda*, unsigned, unsigned);
using TAsaPrepareDescribe12Proc = void DBLIB_STDCALL(Tsqlca*, char*, const char*, vcl::SmallInt*,
                                                     char*, Tsqlda*, Tsqlda*, unsigned, unsigned,
                                                     unsigned);
using TAsaDropStmtProc = void DBLIB_STDCALL(Tsqlca*, char*, const char*, vcl::SmallInt*);
using TAsaExecuteIntoProc = void DBLIB_STDCALL(Tsqlca*, char*, const char*, vcl::SmallInt*, Tsqlda*,
                                               Tsqlda*);
using TAsaExecuteImmProc = void DBLIB_STDCALL(Tsqlca*, char*, unsigned);
using TAsaDescribeProc = void DBLIB_STDCALL(Tsqlca*, char*, const char*, vcl::SmallInt*, Tsqlda*,
                                            unsigned);
using TAsaDescribeCursorProc = void DBLIB_STDCALL(Tsqlca*, char*, Tsqlda*, unsigned);
using TAsaDescribeNamesProc = void DBLIB_STDCALL(Tsqlca*, char*, const char*, vcl::SmallInt*, char*,
                                                 Tsqlda*, unsigned, unsigned);
using TAsaDeclareProc = void DBLIB_STDCALL(Tsqlca*, char*, char*, const char*, vcl::SmallInt*,
                                           unsigned);
using TAsaOpenProc = void DBLIB_STDCALL(Tsqlca*, char*, char*, const char*, vcl::SmallInt*, Tsqlda*,
                                        unsigned, unsigned, unsigned);
using TAsaExplainProc = void DBLIB_STDCALL(Tsqlca*, char*, unsigned, Tsqlda*);
using TAsaFetchProc = void DBLIB_STDCALL(Tsqlca*, char*, unsigned, vcl::Integer, Tsqlda*, unsigned,
                                         unsigned);
using TAsaFetchArrayProc = void DBLIB_STDCALL(Tsqlca*, char*, unsigned, vcl::Integer, Tsqlda*,
                                              unsigned, unsigned, unsigned);
using TAsaGetDataProc = void DBLIB_STDCALL(Tsqlca*, char*, unsigned, vcl::Integer, Tsqlda*,
                                           unsigned);
using TAsaPutIntoProc = void DBLIB_STDCALL(Tsqlca*, char*, Tsqlda*, Tsqlda*);
using TAsaUpdateProc = void DBLIB_STDCALL(Tsqlca*, char*, Tsqlda*);
using TAsaDeleteProc = void DBLIB_STDCALL(Tsqlca*, char*, char*, char*);
using TAsaCursorProc = void DBLIB_STDCALL(Tsqlca*, char*);
using TAsaFillSqldaProc = Tsqlda* DBLIB_STDCALL(Tsqlda*);

// The cursor's declaration flags.
constexpr unsigned AsaCursorReadOnly = 0x2;
constexpr unsigned AsaCursorNoScroll = 0x4;
constexpr unsigned AsaCursorIsolation = 0x40;
constexpr unsigned AsaCursorFixedScroll = 0x80;
constexpr unsigned AsaCursorInsensitive = 0x400;
constexpr unsigned AsaCursorUnique = 0x800;
constexpr unsigned AsaCursorUpdatable = 0x1000;

class TAsaBlobStream;

// One statement of a SQL Anywhere session: a query with its named cursor and fetch window, and
// an executable statement with input and output host variables.
class TAsaSQL : public TOrvaneSQL {
  VCL_CLASS(TAsaSQL, TOrvaneSQL)

  static TAsaSQL* Create(vcl::TComponent* AOwner) { return vcl::Construct(new TAsaSQL(AOwner)); }

  // Runs a statement text at once, without preparing it, then commits when auto-commit is on
  // outside a transaction; RowsProcessed takes the rows it touched. A failed commit makes the
  // result false with the commit's status.
  bool ExecuteImmediate(const vcl::String& ASQL);
  // The access plan of the open cursor; EAsaException "The cursor is not opened" otherwise.
  vcl::String Explain();
  // Moves an open procedure cursor on to its next result set, described anew and with its
  // first rows fetched; false, with StillInProc cleared, when the procedure has none (105).
  bool Resume() override;
  // True when the cursor is treated as a call with several result sets (library above 5).
  bool GetResumable() const;
  void SetResumable(bool Value);
  bool Resumable() const { return GetResumable(); }
  // The open cursor's base table from the library (above version 4), else the first table of
  // the statement's FROM clause; never raises.
  vcl::String GetTableName() override;

  // Driver slots that applications and datasets call.
  bool GetStillInProc() override;
  vcl::Variant GetFieldData(vcl::Byte* Buffer, vcl::Integer Offset, vcl::Integer Size,
                            TOrvaneFieldTypes DataType, TOrvaneBlobStream* Blob) override;
  void PutFieldData(vcl::Byte* Buffer, vcl::Integer Offset, vcl::Integer Size,
                    TOrvaneFieldTypes DataType, const vcl::Variant& Value,
                    TOrvaneBlobStream* Blob) override;
  bool First() override;
  bool Last() override;
  bool Next() override;
  bool Curr() override;
  bool Prev() override;
  bool GetNullIndicator(vcl::Byte* ABuffer, vcl::Integer FieldNo) override;
  void PutNullIndicator(vcl::Byte* ABuffer, vcl::Integer FieldNo, bool IsNull) override;
  bool GetBlobTruncIndicator(vcl::Byte* ABuffer, vcl::Integer FieldNo) override;
  // Whether the stream's column of the current row was cut in the row buffer (or is always
  // read through its stream).
  bool IsBlobTruncated(TOrvaneBlobStream* Blob);
  // Positioned operations on the row the server cursor stands on. Modify sends the changed
  // columns, Append inserts the current row and takes back the row as stored, Delete deletes,
  // Lock locks the row until the transaction ends. Long values travel through connection
  // variables named after the column's number, dropped whatever happens.
  bool Lock();
  bool Modify() override;
  bool Append() override;
  bool Delete() override;

  // Published settings; a change takes effect at the next open.
  TAsaCursorType CursorType() const { return FCursorType; }
  void SetCursorType(TAsaCursorType Value);
  TAsaTransIsolation TransIsolation() const { return FTransIsolation; }
  void SetTransIsolation(TAsaTransIsolation Value);
  const vcl::String& CursorName() const { return FCursorName; }

protected:
  explicit TAsaSQL(vcl::TComponent* AOwner);

  // Driver operations.
  void InternalLoadLibraryProcs() override;
  void InternalInitFieldDef(TOrvaneFieldDefs* Defs, bool Unique, vcl::Integer Index,
                            vcl::Pointer& Sqlda, vcl::Integer LongLen) override;
  bool InternalPrepare(const vcl::String& SQL) override;
  bool InternalPrepareOpen(const vcl::String& SQL) override;
  bool InternalDescribePrepare() override;
  bool InternalBindOpenVariables(vcl::TStrings* BlobVars) override;
  bool InternalIsUniDirectional() override;
  bool InternalOpen(bool ReadOnly, vcl::TStrings* BlobVars) override;
  bool InternalDescribeOpen(bool ReadOnly) override;
  void InternalClose() override;
  void InternalUnprepareOpen() override;
  bool InternalPrepareExecute(const vcl::String& SQL) override;
  bool InternalBindExecVariables(vcl::TStrings* BlobVars) override;
  bool InternalExecute(vcl::TStrings* BlobVars) override;
  void InternalUnprepareExecute() override;
  vcl::Integer InternalGetVariableLength(TOrvaneFieldTypes DataType) override;
  vcl::Integer InternalGetVariableExtType(TOrvaneFieldTypes& DataType) override;
  bool InternalPutFittingVariable(TOrvaneVariableDefs* List, const TOrvaneFieldDef* Def,
                                  const vcl::Variant& Value) override;
  bool InternalBindVariables(vcl::SmallInt& Stmt, TOrvaneVariableDefs* Defs, vcl::Pointer& Sqlda,
                             vcl::TStrings* BlobVars) override;
  bool InternalBindOutVariables(vcl::SmallInt& Stmt, TOrvaneVariableDefs* Defs, vcl::Pointer& Sqlda,
                                vcl::TStrings* BlobVars) override;
  bool InternalFetchFirst() override;
  bool InternalFetchNext() override;
  bool InternalMoveToFirst() override;
  bool InternalMoveToLast() override;
  bool InternalMoveTo(vcl::Integer ARowPos) override;
  TOrvaneBlobStream* InternalCreateBlobStream(const vcl::String& FieldName) override;

  // Shared by the cursor's operations.
  void InternalDropStatement(vcl::SmallInt& Stmt);
  void InternalAutoCommit();
  bool InternalLocalExecute(const vcl::String& SQL, const vcl::Variant& Values);
  bool InternalCreateBlobVariable(const vcl::String& Name, const char* Data, vcl::Integer Length,
                                  vcl::TStrings* BlobVars);
  void InternalDropBlobVariables(vcl::TStrings* BlobVars);
  bool GetFieldTextData(vcl::Byte* Buffer, vcl::Integer Offset, vcl::Integer Size,
                        TOrvaneFieldTypes DataType, vcl::String& Text) override;
  // The kinds that GetFieldData reads straight from the row image.
  TInRowRead InRowReadOf(TOrvaneFieldTypes DataType) const override;
  // The long kinds' part of GetFieldData.
  vcl::Variant GetLongFieldData(vcl::Byte* Buffer, vcl::Integer Offset, vcl::Integer Size,
                                TOrvaneFieldTypes DataType, TOrvaneBlobStream* Blob);
  // The current row of the window, or a row of nulls when it holds none, into the current and
  // old row images.
  void ConvertFetchedBuffers();
  void TrimFetchBuffer();
  // Whether the image is the value buffer of the input host variables.
  bool IsHostValueImage(const vcl::Byte* Buffer) const;

  // The linked session; ORV_ERR_SESS_NIL without one.
  TAsaSession* AsaSession() const;
  // The communication area in use, read at every call.
  Tsqlca* Area() const;
  // A statement call in the form of the library version: below 7 the module record goes
  // second.
  template <class... Args, class... Given>
  void CallStatement(void(DBLIB_STDCALL* Proc)(Tsqlca*, Args...), Given... Arguments) {
    if (sql_lib_version < 7)
      reinterpret_cast<void(DBLIB_STDCALL*)(Tsqlca*, Tminfo*, Args...)>(
          reinterpret_cast<void (*)()>(Proc))(Area(), minfo_ptr, static_cast<Args>(Arguments)...);
    else
      Proc(Area(), static_cast<Args>(Arguments)...);
  }
  // The prepare call of the library version; the number in Stmt is the one to reuse.
  void CallPrepare(vcl::SmallInt& Stmt, const vcl::AnsiString& Text);
  char* CursorNameArg() { return FCursorAnsiName.data(); }

  Pminfo minfo_ptr = nullptr;
  vcl::Byte sql_lib_version = 0;
  Psqlda sqlda_open = nullptr;
  Psqlda sqlda_openbind = nullptr;
  vcl::SmallInt stmt_open = 0;
  Psqlda sqlda_execbind = nullptr;
  Psqlda sqlda_execbindout = nullptr;
  vcl::SmallInt stmt_exec = 0;
  bool multi_result_set = false;
  bool ignore_blanks = false;
  TAsaPrepareProc* dbpp_prepare = nullptr;
  TAsaPrepareDescribeProc* dbpp_prepare_describe = nullptr;
  TAsaDropStmtProc* dbpp_dropstmt = nullptr;
  TAsaExecuteIntoProc* dbpp_execute_into = nullptr;
  TAsaExecuteImmProc* dbpp_execute_imm = nullptr;
  TAsaDescribeProc* dbpp_describe = nullptr;
  TAsaDescribeCursorProc* dbpp_describe_cursor = nullptr;
  TAsaDescribeNamesProc* dbpp_describe_names = nullptr;
  TAsaDeclareProc* dbpp_declare = nullptr;
  TAsaOpenProc* dbpp_open = nullptr;
  TAsaExplainProc* dbpp_explain = nullptr;
  TAsaFetchProc* dbpp_fetch = nullptr;
  TAsaFetchArrayProc* dbpp_fetch_array = nullptr;
  TAsaGetDataProc* dbpp_get_data = nullptr;
  TAsaPutIntoProc* dbpp_put_into = nullptr;
  TAsaUpdateProc* dbpp_update = nullptr;
  TAsaDeleteProc* dbpp_delete = nullptr;
  TAsaCursorProc* dbpp_resume = nullptr;
  TAsaCursorProc* dbpp_close = nullptr;
  TAsaAllocSqldaProc* alloc_sqlda = nullptr;
  TAsaFreeSqldaProc* free_sqlda = nullptr;
  TAsaAllocSqldaProc* alloc_sqlda_noind = nullptr;
  TAsaFillSqldaProc* fill_sqlda = nullptr;
  TAsaFreeSqldaProc* free_sqlda_noind = nullptr;
  TAsaFreeSqldaProc* free_filled_sqlda = nullptr;
  TAsaTransactionProc* dbpp_commit = nullptr;
  TAsaTransactionProc* dbpp_rollback = nullptr;
  vcl::String FCursorName;
  vcl::AnsiString FCursorAnsiName;
  TAsaCursorType FCursorType = actDefault;
  TAsaTransIsolation FTransIsolation = atUnchanged;
  bool FStillInProc = false;
  bool FFirstFetchOp = false;
  // The rows the last array fetch asked for: a window that came back short of them tells
  // where an engine of major version 6 left the server cursor.
  vcl::Integer FRequestedRows = 0;
  // The whole values of the long output variables of the last execution, by their place in
  // the output buffer.
  std::map<const vcl::Byte*, vcl::Variant> FLongOutputs;

private:
  // Lays out the fetch window over n columns of sqlda_open's first row; StatementNames asks
  // for long names by the statement, else by the cursor.
  void LayOutWindow(vcl::Integer Columns, bool StatementNames);
  void ReadLongNames(vcl::Integer Columns, bool StatementNames);
  // Lays out the prepared statement's window over the sqld columns of Described, an area
  // described from it, taking their descriptions from there when it holds them all.
  void DescribeWindow(Tsqlda* Described);
  // Rows a window of that many columns may have, within a descriptor area's 32767 variables.
  vcl::Integer WindowRows(vcl::Integer Columns) const;
  // Describes the open cursor into a fresh area of Variables entries (unchecked).
  void DescribeCursorInto(vcl::Integer Variables);
  // No row counts as fetched, and the current one is the window's first: a fetch that fails
  // leaves no row that a step could land on. The rows' bytes stay as they were.
  void EmptyWindow();
  // One array fetch, checked; the code it left as the session's last error.
  vcl::Integer FetchArray(unsigned Operation, vcl::Integer Offset);
  // The rows the last array fetch delivered, within the window.
  vcl::Integer DeliveredRows() const;
  // An array fetch into the cleared window, which then holds the rows it delivered.
  vcl::Integer FetchWindow(unsigned Operation, vcl::Integer Offset);
  // Where the server cursor stands, counted from the window's first row.
  vcl::Integer ServerRowInWindow() const;
  void FirstFetchClamp();
  vcl::Integer MoveCursor(unsigned Operation, vcl::Integer Offset);
  [[noreturn]] void RaiseNotOpened();
  void CheckOpened();
  bool RunLocal(const vcl::AnsiString& Text, const vcl::Variant& Values, bool Raise);
  // Fills a positioned statement's entry of a long column from its stream through a connection
  // variable named in Names; false when the variable could not be made.
  bool BindLongColumn(vcl::Integer Column, Tsqlvar& Var, std::vector<vcl::AnsiString>& Names,
                      vcl::TStrings* BlobVars);
  // Long output variables travel through connection variables: made before each execution,
  // read whole after it into FLongOutputs (false, with the session's last error, when a step
  // fails).
  bool CreateLongOutputVariables(vcl::TStrings* Names);
  bool ReadLongOutputs();
  bool HasLongOutputs() const;
  // The call of the prepared statement, its status, the clean-up of BlobVars and the
  // auto-commit.
  bool RunExecute(TAsaSession* Session, vcl::TStrings* BlobVars);
  // The closed-cursor check, then the read-only check.
  void CheckModifiable();
  // Modify (Insert false) and Append: the area of the columns, long values in connection
  // variables, the call and its clean-up.
  bool SendPositioned(bool Insert);
  // Drops the connection variables; the session's last error stays the one before.
  void DropKeepingError(vcl::TStrings* BlobVars);
  // The end of a positioned statement: the auto-commit, the statement's saved status, then the
  // status the clean-up left.
  bool EndPositioned();

  friend class TAsaBlobStream;
};

// The stream of one long column of a SQL Anywhere cursor: its whole value is loaded from the
// row the server cursor stands on, in pieces.
class TAsaBlobStream : public TOrvaneBlobStream {
  VCL_CLASS(TAsaBlobStream, TOrvaneBlobStream)

  static TAsaBlobStream* Create(TOrvaneBlobManager* AManager, const vcl::String& AFieldName) {
    return vcl::Construct(new TAsaBlobStream(AManager, AFieldName));
  }

  vcl::Integer Read(void* Buffer, vcl::Integer Count) override;
  vcl::Integer GetBlobSize() override;
  bool IsWideMemo() override;

protected:
  TAsaBlobStream(TOrvaneBlobManager* AManager, const vcl::String& AFieldName)
      : TOrvaneBlobStream(AManager, AFieldName) {}
};

namespace OrvAsa {
// The unit's registration: TAsaSession and TAsaSQL on the palette page "Orvane".
void Register();
} // namespace OrvAsa

} // namespace orv
