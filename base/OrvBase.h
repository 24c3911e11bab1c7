#pragma once
// The framework's database-neutral core: its exception class and library-wide definitions,
// the session, the column and host-variable descriptors, the cursor with its fetch window,
// host variables and conversions, and the blob streams of long columns. No routine here calls
// a client library: every database action is a virtual operation that a driver fills.
#include "platform/classes/Classes.h"
#include "platform/os/Library.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Variant.h"

#include <exception>
#include <type_traits>
#include <vector>

namespace vcl {
class TPicture;
}

namespace orv {

// ---------------------------------------------------------------------------------------------
// Errors and library-wide definitions

class EOrvaneException;
class EOrvaneExceptionMetaClass;
// The class reference of EOrvaneException and its descendants.
using EOrvaneExceptionClass = const EOrvaneExceptionMetaClass*;

// A class object of the exception tree: its name, its parent, and a way to raise an exception
// of that class.
class EOrvaneExceptionMetaClass {
public:
  EOrvaneExceptionMetaClass(vcl::String name, EOrvaneExceptionClass parent)
      : FName(std::move(name)), FParent(parent) {}
  EOrvaneExceptionMetaClass(const EOrvaneExceptionMetaClass&) = delete;
  EOrvaneExceptionMetaClass& operator=(const EOrvaneExceptionMetaClass&) = delete;
  virtual ~EOrvaneExceptionMetaClass() = default;

  const vcl::String& ClassName() const { return FName; }
  EOrvaneExceptionClass ClassParent() const { return FParent; }
  bool InheritsFrom(EOrvaneExceptionClass cls) const;
  [[noreturn]] virtual void Raise(const vcl::String& Msg, vcl::Integer ErrorCode,
                                  vcl::Integer Reserved = 0) const = 0;

private:
  vcl::String FName;
  EOrvaneExceptionClass FParent;
};

template <class E>
class TOrvaneExceptionClassOf final : public EOrvaneExceptionMetaClass {
public:
  using EOrvaneExceptionMetaClass::EOrvaneExceptionMetaClass;
  [[noreturn]] void Raise(const vcl::String& Msg, vcl::Integer ErrorCode,
                          vcl::Integer Reserved) const override {
    throw E(Msg, ErrorCode, Reserved);
  }
};

// The body of every class of the exception tree below EOrvaneException. Its class object is
// defined by ORV_IMPLEMENT_EXCEPTION in one source file: an inline one would be a unique
// symbol of every library that uses it, and the loader never unloads a library that holds one.
#define ORV_EXCEPTION_CLASS_BODY(Name, Base)                                                       \
public:                                                                                            \
  using Base::Base;                                                                                \
  static ::orv::EOrvaneExceptionClass StaticClass();                                               \
  ::orv::EOrvaneExceptionClass ClassType() const override {                                        \
    return StaticClass();                                                                          \
  }                                                                                                \
  ::vcl::String ClassName() const override {                                                       \
    return u"" #Name;                                                                              \
  }                                                                                                \
  [[noreturn]] void Raise() const override {                                                       \
    throw *this;                                                                                   \
  }                                                                                                \
  ::vcl::Exception* Clone() const override {                                                       \
    return new Name(*this);                                                                        \
  }

// Declares a descendant of EOrvaneException that adds no members.
#define ORV_DECLARE_EXCEPTION(Name, Base)                                                          \
  class Name : public Base {                                                                       \
    ORV_EXCEPTION_CLASS_BODY(Name, Base)                                                           \
  };

// In the source of the exception class: defines its class object.
#define ORV_IMPLEMENT_EXCEPTION(Name, Base)                                                        \
  ::orv::EOrvaneExceptionClass Name::StaticClass() {                                               \
    static const ::orv::TOrvaneExceptionClassOf<Name> meta(u"" #Name, Base::StaticClass());        \
    return &meta;                                                                                  \
  }

// The system's exception: usage errors carry ErrorCode 0, database errors the database's code.
class EOrvaneException : public vcl::Exception {
public:
  // Reserved is ignored.
  EOrvaneException(const vcl::String& Msg, vcl::Integer ErrorCode, vcl::Integer Reserved = 0);

  vcl::Integer ErrorCode() const { return FErrorCode; }

  static EOrvaneExceptionClass StaticClass();
  virtual EOrvaneExceptionClass ClassType() const { return StaticClass(); }
  vcl::String ClassName() const override { return u"EOrvaneException"; }
  [[noreturn]] void Raise() const override { throw *this; }
  vcl::Exception* Clone() const override { return new EOrvaneException(*this); }

protected:
  vcl::Integer FErrorCode;
};

// Bound in place of a required client-library entry point that the loaded library lacks:
// raises EOrvaneException with ORV_ERR_LIB_WRONG and ErrorCode 0, touching no session.
[[noreturn]] void OrvDummyProc();
// Returns 0 and raises nothing.
vcl::Integer OrvDummyProcNoExcept();

namespace detail {
template <class F>
struct OrvDummyEntry;
template <class R, class... Args>
struct OrvDummyEntry<R(Args...)> {
  static R Call(Args...) { OrvDummyProc(); }
};
#if defined(__i386__)
// The client library's entry points are stdcall on i386, a type of its own.
template <class R, class... Args>
struct OrvDummyEntry<R __attribute__((stdcall)) (Args...)> {
  static R __attribute__((stdcall)) Call(Args...) { OrvDummyProc(); }
};
#endif
} // namespace detail

// OrvDummyProc with the exact function type of the entry point it stands for, so that a call
// through the entry point's own pointer type is well defined:
//   OrvAssignProcAddress(db_init, address, OrvDummyProcOf<unsigned short(Tsqlca*)>);
template <class F>
requires std::is_function_v<F>
inline constexpr F* OrvDummyProcOf = &detail::OrvDummyEntry<F>::Call;

// Hands the exception being handled to the application's exception hook, when one is
// installed; call it only inside a catch block.
void OrvApplicationHandleException(vcl::TObject* Sender);

// Runs steps one after the other whatever an earlier one raised, for destruction, where every
// step must run; RaiseFirstFailure raises the first exception afterwards.
class TEveryStep {
public:
  template <class F>
  void Run(F&& Step) {
    try {
      Step();
    } catch (...) {
      if (!FFailure)
        FFailure = std::current_exception();
    }
  }
  void RaiseFirstFailure() const {
    if (FFailure)
      std::rethrow_exception(FFailure);
  }

private:
  std::exception_ptr FFailure;
};

// Null from package load to package unload: passed as the single host value it means "no host
// variables".
extern vcl::Variant OrvEmptyParam;

extern const char16_t* const szOrvaneVersion;
extern const char16_t* const szOrvaneLibraryName;
extern const char16_t* const szOrvaneLibraryShortName;
extern const char* const szOrvaneLibraryShortAnsiName;

// The package's messages.
extern const vcl::TResStringRec ORV_ERR_LIB_PATH_NOT_FOUND;
extern const vcl::TResStringRec ORV_ERR_LIB_LOAD_FAILED;
extern const vcl::TResStringRec ORV_ERR_LIB_INIT_FAILED;
extern const vcl::TResStringRec ORV_ERR_LIB_WRONG;
extern const vcl::TResStringRec ORV_ERR_SESS_NIL;
extern const vcl::TResStringRec ORV_ERR_SESS_TRANS_ACTIVE;
extern const vcl::TResStringRec ORV_ERR_SESS_CONNECTED;
extern const vcl::TResStringRec ORV_ERR_SESS_INVALID_HANDLE;
extern const vcl::TResStringRec ORV_ERR_STMT_NOT_PREPARED;
extern const vcl::TResStringRec ORV_ERR_CURS_NOT_QUERY;
extern const vcl::TResStringRec ORV_ERR_CURS_NOT_PREPARED;
extern const vcl::TResStringRec ORV_ERR_CURS_NOT_OPENED;
extern const vcl::TResStringRec ORV_ERR_CURS_READ_ONLY;
extern const vcl::TResStringRec ORV_ERR_FIELD_NOT_FOUND;
extern const vcl::TResStringRec ORV_ERR_PARAM_NOT_FOUND;
extern const vcl::TResStringRec ORV_ERR_BLOB_REQUIRED;
extern const vcl::TResStringRec ORV_ERR_BLOB_STREAM_INVALID;
extern const vcl::TResStringRec ORV_ERR_BLOB_PICTURE_INVALID;
extern const vcl::TResStringRec ORV_TXT_FALSE;
extern const vcl::TResStringRec ORV_TXT_TRUE;

// Unit initialisation and finalisation, run by the package when it is loaded and unloaded.
void OrvBaseInitialization();
void OrvBaseFinalization();

class TOrvaneSQL;
class TOrvaneBlobStream;
class TOrvaneBlobManager;

// ---------------------------------------------------------------------------------------------
// Session

// One database connection: the client library, the connect and disconnect sequences, the
// linked cursors, the holders that keep it open, the user transaction and the last error.
class TOrvaneSession : public vcl::TComponent {
  VCL_CLASS(TOrvaneSession, vcl::TComponent)

  static TOrvaneSession* Create(vcl::TComponent* AOwner) {
    return vcl::Construct(new TOrvaneSession(AOwner));
  }
  void Destroy() override;

  // The property-table entry of a setting that a driver's class publishes (AutoCommit,
  // CommitOnDisconnect, Connected, ConnectOnLoading, KeepConnection, LibraryFile, LibraryPath,
  // LoginDatabase, LoginPassword, LoginUser, OEMConvert, WantExceptions) with its default and
  // stored test; LoginPassword is never stored. EPropertyError for another name.
  static vcl::TPropInfo PublishedProperty(const vcl::String& name);

  void Open();
  void Close();
  void OpenSession(vcl::TComponent* DataSet);
  void CloseSession(vcl::TComponent* DataSet);
  void StartTransaction();
  void Commit();
  void Rollback();
  // The code-page hook for 8-bit text; Src and Dest may be the same buffer. It changes no text.
  void TranslateChar(const char* /*Src*/, char* /*Dest*/, vcl::Integer /*Len*/,
                     bool /*ToOem*/) const {}

  virtual vcl::String GetLibraryVersion();
  virtual bool Ping(const char16_t* Params);
  virtual bool Stop();

  // EListError outside 0 .. DataSetCount - 1.
  vcl::TComponent* GetDataSet(vcl::Integer Index) const;
  vcl::Integer GetDataSetCount() const;
  vcl::Integer DataSetCount() const { return GetDataSetCount(); }

  bool AutoCommit() const { return FAutoCommit; }
  void SetAutoCommit(bool Value) { FAutoCommit = Value; }
  bool CommitOnDisconnect() const { return FCommitOnDisconnect; }
  void SetCommitOnDisconnect(bool Value) { FCommitOnDisconnect = Value; }
  bool ConnectOnLoading() const { return FConnectOnLoading; }
  void SetConnectOnLoading(bool Value) { FConnectOnLoading = Value; }
  bool OEMConvert() const { return FOEMConvert; }
  void SetOEMConvert(bool Value) { FOEMConvert = Value; }
  bool WantExceptions() const { return FWantExceptions; }
  void SetWantExceptions(bool Value) { FWantExceptions = Value; }
  const vcl::String& LoginDatabase() const { return FLoginDatabase; }
  void SetLoginDatabase(const vcl::String& Value) { FLoginDatabase = Value; }
  const vcl::String& LoginUser() const { return FLoginUser; }
  void SetLoginUser(const vcl::String& Value) { FLoginUser = Value; }
  const vcl::String& LoginPassword() const { return FLoginPassword; }
  void SetLoginPassword(const vcl::String& Value) { FLoginPassword = Value; }
  // The stored test of LoginPassword: form files never hold the password.
  bool IsLoginPasswordStored() const { return false; }

  bool GetConnected() const;
  bool Connected() const { return GetConnected(); }
  void SetConnected(bool Value);
  bool KeepConnection() const { return FKeepConnection; }
  void SetKeepConnection(bool Value);
  const vcl::String& LibraryFile() const { return FLibraryFile; }
  void SetLibraryFile(const vcl::String& Value);
  const vcl::String& LibraryPath() const { return FLibraryPath; }
  void SetLibraryPath(const vcl::String& Value);
  vcl::Pointer Handle() const { return FHandle; }
  void SetHandle(vcl::Pointer Value);
  const vcl::String& LastError() const {
    if (FLastErrorDeferred)
      MakeDeferredLastError();
    return FLastError;
  }
  void SetLastError(const vcl::String& Value) {
    FLastError = Value;
    FLastErrorDeferred = false;
  }
  vcl::Integer LastErrorCode() const { return FLastErrorCode; }
  void SetLastErrorCode(vcl::Integer Value) { FLastErrorCode = Value; }
  bool InTransaction() const { return FInTransaction; }
  const vcl::String& LastStatement() const { return FLastStatement; }
  vcl::HMODULE LibraryHandle() const { return FLibraryHandle; }

protected:
  explicit TOrvaneSession(vcl::TComponent* AOwner);

  void Loaded() override;

  // Loads the client library once, then lets the driver bind and initialise it.
  void InternalNeedLibrary();
  void InternalLoadLibrary();
  void InternalFreeLibrary();
  void AddQuery(TOrvaneSQL* Query);
  void RemoveQuery(TOrvaneSQL* Query);
  vcl::Integer QueryCount() const { return static_cast<vcl::Integer>(FQueries.size()); }
  TOrvaneSQL* GetQuery(vcl::Integer Index) const;
  void InternalCloseQueries();
  void InternalInvalidateQueries();
  void CheckPushError();
  // Stores the message and code as the last error, then raises an exception of that class.
  [[noreturn]] void RaiseLastError(EOrvaneExceptionClass E, const vcl::String& Msg,
                                   vcl::Integer Code);

  // The driver contract, in slot order.
  virtual void InternalLoadLibraryProcs();
  virtual void InternalInitLibrary();
  virtual void InternalFiniLibrary();
  virtual void InternalOpenDatabase(vcl::Pointer& Handle);
  virtual void InternalCloseDatabase();
  virtual void InternalSetHandle(vcl::Pointer Handle);
  virtual bool Check(vcl::Pointer P, vcl::Integer A, vcl::Integer B, bool Raise);
  virtual bool CheckPopError(bool Raise);
  virtual void InternalCommit(bool Raise);
  virtual void InternalRollback();
  virtual bool Execute(const vcl::String& SQL);
  // The text of a status whose making the driver left to the first reading of LastError
  // (FLastErrorDeferred set): most warnings are the end of a fetch, which nobody reads.
  virtual vcl::String DeferredLastError() const;

  // Events: the base fires the connect and disconnect events, the driver OnError and
  // OnConnectionTerminated. A driver's class makes the accessors public.
  const vcl::TNotifyEvent& AfterConnect() const { return FAfterConnect; }
  void SetAfterConnect(vcl::TNotifyEvent Value) { FAfterConnect = std::move(Value); }
  const vcl::TNotifyEvent& BeforeConnect() const { return FBeforeConnect; }
  void SetBeforeConnect(vcl::TNotifyEvent Value) { FBeforeConnect = std::move(Value); }
  const vcl::TNotifyEvent& AfterDisconnect() const { return FAfterDisconnect; }
  void SetAfterDisconnect(vcl::TNotifyEvent Value) { FAfterDisconnect = std::move(Value); }
  const vcl::TNotifyEvent& BeforeDisconnect() const { return FBeforeDisconnect; }
  void SetBeforeDisconnect(vcl::TNotifyEvent Value) { FBeforeDisconnect = std::move(Value); }
  const vcl::TNotifyEvent& OnError() const { return FOnError; }
  void SetOnError(vcl::TNotifyEvent Value) { FOnError = std::move(Value); }
  const vcl::TNotifyEvent& OnConnectionTerminated() const { return FOnConnectionTerminated; }
  void SetOnConnectionTerminated(vcl::TNotifyEvent Value) {
    FOnConnectionTerminated = std::move(Value);
  }

  bool IsDestroying() const { return ComponentState().Contains(vcl::csDestroying); }
  bool IsDesigning() const { return ComponentState().Contains(vcl::csDesigning); }
  // The end of Close: the driver's disconnect (or the adopted handle dropped), then the
  // session counts as disconnected.
  void Disconnect();

  std::vector<TOrvaneSQL*> FQueries;
  vcl::TList* FDataSets = nullptr;
  bool FAutoCommit = true;
  bool FCommitOnDisconnect = true;
  bool FInTransaction = false;
  bool FKeepConnection = true;
  vcl::Integer FRefCount = 0;
  bool FAcquiredHandle = false;
  vcl::Pointer FHandle = nullptr;
  vcl::HMODULE FLibraryHandle = 0;
  vcl::String FLibraryFile;
  vcl::String FLibraryPath;
  vcl::String FLibraryLocation;
  vcl::String FLoginDatabase;
  vcl::String FLoginUser;
  vcl::String FLoginPassword;
  bool FOEMConvert = false;
  bool FConnectOnLoading = true;
  bool FStreamedConnected = false;
  // Made on reading while FLastErrorDeferred is set; whoever sets FLastError clears the flag.
  mutable vcl::String FLastError;
  mutable bool FLastErrorDeferred = false;
  vcl::Integer FLastErrorCode = 0;
  vcl::String FSavedLastError;
  vcl::Integer FSavedLastErrorCode = 0;
  vcl::String FLastStatement;
  vcl::TNotifyEvent FAfterConnect;
  vcl::TNotifyEvent FBeforeConnect;
  vcl::TNotifyEvent FAfterDisconnect;
  vcl::TNotifyEvent FBeforeDisconnect;
  vcl::TNotifyEvent FOnError;
  vcl::TNotifyEvent FOnConnectionTerminated;
  bool FWantExceptions = false;

private:
  // Set while Close (or Destroy) ends the connection: a holder released meanwhile, as a dataset
  // that closes with its cursor, leaves the disconnect to the running one.
  bool FDisconnecting = false;

  void MakeDeferredLastError() const;

  friend class TOrvaneSQL;
};

// ---------------------------------------------------------------------------------------------
// Column and host-variable descriptors

// The data kind of a value.
enum TOrvaneFieldTypes : uint8_t {
  otUnknown,
  otString,
  otInteger,
  otInt64,
  otFloat,
  otCurrency,
  otDate,
  otTime,
  otDateTime,
  otBoolean,
  otBinary,
  otMemo,
  otBlob,
  otWideString,
  otWideMemo,
};

// otMemo, otBlob and otWideMemo: values read and written whole through a blob stream.
constexpr bool IsLongKind(TOrvaneFieldTypes kind) {
  return kind == otMemo || kind == otBlob || kind == otWideMemo;
}

enum TOrvaneKeyIndicator : uint8_t { kiRegularField, kiKeyField, kiHiddenKeyField };

class TOrvaneFieldDefs;

// One result column or host variable.
class TOrvaneFieldDef : public vcl::TObject {
  VCL_CLASS(TOrvaneFieldDef, vcl::TObject)

  // With an owner the descriptor appends itself to the owner's list.
  static TOrvaneFieldDef* Create(TOrvaneFieldDefs* Owner, const vcl::String& Name) {
    return vcl::Construct(new TOrvaneFieldDef(Owner, Name));
  }
  // Leaves the owner's list.
  void Destroy() override;

  const vcl::String& Name() const { return FName; }
  // Also renews the 8-bit copy of the name.
  void SetName(const vcl::String& Value);
  const vcl::AnsiString& AnsiName() const { return FAnsiName; }
  void SetAnsiName(const vcl::AnsiString& Value) { FAnsiName = Value; }
  TOrvaneFieldDefs* Owner() const { return FOwner; }
  vcl::Integer FieldNo() const { return FFieldNo; }
  TOrvaneFieldTypes DataType() const { return FDataType; }
  vcl::Integer ExtDataType() const { return FExtDataType; }
  vcl::Integer Size() const { return FSize; }
  vcl::Integer Offset() const { return FOffset; }
  vcl::Integer DisplayLen() const { return FDisplayLen; }
  vcl::Integer Precision() const { return FPrecision; }
  vcl::Integer Decimals() const { return FDecimals; }
  bool Nulls() const { return FNulls; }
  TOrvaneKeyIndicator KeyIndicator() const { return FKeyIndicator; }

protected:
  TOrvaneFieldDef(TOrvaneFieldDefs* Owner, const vcl::String& Name);

  TOrvaneFieldDefs* FOwner;
  vcl::String FName;
  vcl::Integer FFieldNo = 0;
  TOrvaneFieldTypes FDataType = otUnknown;
  vcl::Integer FExtDataType = 0;
  vcl::Integer FSize = 0;
  vcl::Integer FOffset = 0;
  vcl::Integer FDisplayLen = 0;
  vcl::Integer FPrecision = 0;
  vcl::Integer FDecimals = 0;
  bool FNulls = false;
  TOrvaneKeyIndicator FKeyIndicator = kiRegularField;
  vcl::AnsiString FAnsiName;

  friend class TOrvaneFieldDefs;
  friend class TOrvaneSQL;
};

// An ordered list of descriptors that owns them; offsets are packed in the order of adding.
class TOrvaneFieldDefs : public vcl::TObject {
  VCL_CLASS(TOrvaneFieldDefs, vcl::TObject)

  static TOrvaneFieldDefs* Create() { return vcl::Construct(new TOrvaneFieldDefs()); }
  void Destroy() override;

  // A descriptor at the end, numbered by its index, at the offset after the earlier ones; the
  // caller sets its size before adding the next one.
  TOrvaneFieldDef* AddFieldDef(const vcl::String& Name);
  // Frees the descriptors, last first.
  virtual void Clear();
  // The sum of the sizes: the length of a packed row or variable buffer.
  vcl::Integer Size() const;
  vcl::Integer GetCount() const { return static_cast<vcl::Integer>(FItems.size()); }
  vcl::Integer Count() const { return GetCount(); }
  // Nil outside 0 .. Count - 1.
  TOrvaneFieldDef* GetItem(vcl::Integer Index) const {
    return Index >= 0 && Index < GetCount() ? FItems[static_cast<size_t>(Index)] : nullptr;
  }
  TOrvaneFieldDef* operator[](vcl::Integer Index) const { return GetItem(Index); }
  // The first descriptor of that name, case ignored by the user's locale; -1 when none.
  vcl::Integer IndexOf(const vcl::String& Name) const;
  TOrvaneFieldDef* FieldByName(const vcl::String& FieldName) const;
  // Whether any descriptor is of a long kind.
  bool AnyBlob() const;
  // Changes whenever a descriptor joins or leaves the list: what was derived from the list is
  // checked against it.
  uint64_t LayoutStamp() const { return FLayoutStamp; }

protected:
  TOrvaneFieldDefs() = default;

  std::vector<TOrvaneFieldDef*> FItems;
  uint64_t FLayoutStamp = 0;

  friend class TOrvaneFieldDef;
};

// A host-variable list with the buffer of its values and the driver's bound flag.
class TOrvaneVariableDefs : public TOrvaneFieldDefs {
  VCL_CLASS(TOrvaneVariableDefs, TOrvaneFieldDefs)

  static TOrvaneVariableDefs* Create() { return vcl::Construct(new TOrvaneVariableDefs()); }
  void Destroy() override;

  // Also releases the buffer and clears the bound flag.
  void Clear() override;
  // Zero-fills the buffer.
  void ClearBuffer();

  vcl::Byte* Buffer() const { return FBuffer; }
  void SetBuffer(vcl::Byte* Value) { FBuffer = Value; }
  vcl::Integer BufSize() const { return FBufSize; }
  // A new zero-filled buffer of that size (none for 0), also when the size is unchanged.
  void SetBufSize(vcl::Integer Value);
  bool IsBound() const { return FIsBound; }
  void SetIsBound(bool Value) { FIsBound = Value; }

protected:
  TOrvaneVariableDefs() = default;

  vcl::Byte* FBuffer = nullptr;
  vcl::Integer FBufSize = 0;
  bool FIsBound = false;
};

// ---------------------------------------------------------------------------------------------
// Cursor

// The picture format a blob holds.
enum TOrvaneGraphicType : uint8_t { gtBitmap, gtMetafile, gtIcon };

// One statement of a session: a query cursor with its fetch window and row buffers, and an
// executable statement with input and output host variables.
class TOrvaneSQL : public vcl::TComponent {
  VCL_CLASS(TOrvaneSQL, vcl::TComponent)

  static TOrvaneSQL* Create(vcl::TComponent* AOwner) {
    return vcl::Construct(new TOrvaneSQL(AOwner));
  }
  void Destroy() override;

  // The property-table entry of a property that a driver's class publishes (Session,
  // WantExceptions); Session is read without the check of GetSession. EPropertyError for
  // another name.
  static vcl::TPropInfo PublishedProperty(const vcl::String& name);

  bool Prepare(const vcl::String& AQry);
  bool PrepareOpen(const vcl::String& AQry);
  bool PrepareExecute(const vcl::String& ASQL);
  bool Open(const vcl::String& SQL, const vcl::VarArgs& Values, bool ReadOnly);
  bool OpenRead(const vcl::String& SQL, const vcl::VarArgs& Values);
  bool OpenWrite(const vcl::String& SQL, const vcl::VarArgs& Values);
  bool OpenPrepared(const vcl::VarArgs& Values, bool ReadOnly);
  bool OpenReadPrepared(const vcl::VarArgs& Values);
  bool OpenWritePrepared(const vcl::VarArgs& Values);
  bool Describe(const vcl::String& AQry);
  void Close();
  void Unprepare();
  void UnprepareOpen();
  void UnprepareExecute();
  bool Execute(const vcl::String& SQL, const vcl::VarArgs& Values);
  bool ExecutePrepared(const vcl::VarArgs& Values);
  // An output (else input) host variable by 0-based number or by name.
  vcl::Variant GetOutVar(const vcl::Variant& AVarName);
  bool MoveToFirst();
  bool MoveToLast();
  bool MoveTo(vcl::Integer ARowPos);
  TOrvaneSession* GetSessionObject() const { return FSession; }

  // Field values of the current row.
  void ClearField(const vcl::String& FieldName);
  void ClearFieldNotNull(const vcl::String& FieldName);
  void Clear();
  void ClearNotNull();
  bool FindField(const vcl::String& FieldName) const;
  vcl::Integer GetFieldCount() const;
  vcl::String GetFieldName(vcl::Integer FieldNo) const;
  TOrvaneFieldTypes GetFieldType(const vcl::Variant& FieldName) const;
  vcl::Integer GetFieldSize(const vcl::Variant& FieldName) const;
  vcl::Integer GetFieldLength(const vcl::Variant& FieldName) const;
  vcl::Integer GetFieldPrecision(const vcl::Variant& FieldName) const;
  vcl::Integer GetFieldDecimals(const vcl::Variant& FieldName) const;
  bool GetFieldNulls(const vcl::Variant& FieldName) const;
  bool IsFieldNull(const vcl::Variant& FieldName);
  bool IsFieldDirty(const vcl::Variant& FieldName);
  bool IsDirty();
  // Whether a row image and its indicators hold the values of the current row, column by
  // column: the bytes after a text's terminator and those of a null column are no part of it.
  bool SameAsCurrentRow(const vcl::Byte* Data, const vcl::Byte* Nulls);
  bool CanModify() const { return FOpened && !FReadOnly; }
  vcl::Variant GetOldValue(const vcl::Variant& FieldName);
  vcl::Variant GetFieldValue(const vcl::Variant& FieldName);
  // The column's value as text into Text, as VarToStr(GetFieldValue(FieldName)) gives it,
  // with Text's storage kept where it is large enough: a column read row after row into one
  // string makes no string for each value.
  void GetFieldText(const vcl::Variant& FieldName, vcl::String& Text);
  void SetFieldValue(const vcl::Variant& FieldName, const vcl::Variant& Value);

  // Conversions that need no cursor; each gives its fallback when the conversion fails.
  static vcl::String SetVarToStr(const vcl::Variant& AValue);
  static vcl::Integer SetVarToInt(const vcl::Variant& AValue);
  static vcl::Int64 SetVarToInt64(const vcl::Variant& AValue);
  static vcl::Double SetVarToFloat(const vcl::Variant& AValue);
  static bool SetVarToBoolean(const vcl::Variant& AValue);
  static vcl::TDateTime SetVarToDateTime(const vcl::Variant& AValue);
  // A byte array of the BufLen bytes at StrBuf; Null for a length below 1.
  static vcl::Variant StrToVarByte(const char* StrBuf, vcl::Integer BufLen);
  // The whole memory of the stream as a byte array, whatever its position; Null for nil.
  static vcl::Variant StreamToVarByte(vcl::TMemoryStream* AStream);
  // The memory of the stream as 8-bit text in the system code page; empty for nil.
  static vcl::String StreamToStr(vcl::TMemoryStream* AStream);

  // Long column values to and from a caller's stream or picture.
  void StreamToBlob(const vcl::Variant& FieldName, vcl::TStream* AStream);
  void BlobToStream(const vcl::Variant& FieldName, vcl::TStream* AStream);
  // The picture's bitmap, metafile or icon saves itself into the blob in its own file format.
  void GraphicToBlob(const vcl::Variant& FieldName, vcl::TPicture* APicture,
                     TOrvaneGraphicType AGraphicType);
  // The picture's bitmap, metafile or icon loads itself from the blob; a blob that holds no
  // valid picture of that kind raises the graphics library's error.
  void BlobToGraphic(const vcl::Variant& FieldName, vcl::TPicture* APicture,
                     TOrvaneGraphicType AGraphicType);

  // The driver slots that applications and datasets call.
  virtual bool GetStillInProc();
  virtual vcl::String GetTableName();
  virtual vcl::Variant GetFieldData(vcl::Byte* Buffer, vcl::Integer Offset, vcl::Integer Size,
                                    TOrvaneFieldTypes DataType, TOrvaneBlobStream* Blob);
  virtual void PutFieldData(vcl::Byte* Buffer, vcl::Integer Offset, vcl::Integer Size,
                            TOrvaneFieldTypes DataType, const vcl::Variant& Value,
                            TOrvaneBlobStream* Blob);
  // GetFieldData's text of a short text column into Text; false (the base's answer) where
  // the value is to come from GetFieldData.
  virtual bool GetFieldTextData(vcl::Byte* Buffer, vcl::Integer Offset, vcl::Integer Size,
                                TOrvaneFieldTypes DataType, vcl::String& Text);
  virtual bool Resume();
  virtual bool First();
  virtual bool Last();
  virtual bool Next();
  virtual bool Curr();
  virtual bool Prev();
  virtual bool Modify();
  virtual bool Append();
  virtual bool Delete();
  virtual bool GetNullIndicator(vcl::Byte* ABuffer, vcl::Integer FieldNo);
  virtual void PutNullIndicator(vcl::Byte* ABuffer, vcl::Integer FieldNo, bool IsNull);
  virtual bool GetBlobTruncIndicator(vcl::Byte* ABuffer, vcl::Integer FieldNo);

  // Properties.
  // ORV_ERR_SESS_NIL without a linked session, except in the designer (nil there).
  TOrvaneSession* GetSession() const;
  TOrvaneSession* Session() const { return GetSession(); }
  void SetSession(TOrvaneSession* Value);
  TOrvaneBlobManager* BlobManager() const { return FBlobManager; }
  vcl::Integer BlobSize() const { return FBlobSize; }
  // Accepts 0 to 32763; other values are ignored.
  void SetBlobSize(vcl::Integer Value);
  vcl::Integer MaxFetchCount() const { return FMaxFetchCount; }
  // Accepts 1 to 1000; other values are ignored.
  void SetMaxFetchCount(vcl::Integer Value);
  bool WantExceptions() const { return FWantExceptions; }
  void SetWantExceptions(bool Value) { FWantExceptions = Value; }
  bool Bof() const { return FBOF; }
  void SetBof(bool Value) { FBOF = Value; }
  bool Eof() const { return FEOF; }
  void SetEof(bool Value) { FEOF = Value; }
  vcl::Integer RowPos() const { return FRowPos; }
  void SetRowPos(vcl::Integer Value) { FRowPos = Value; }
  vcl::Integer RecordSize() const { return FRecordSize; }
  void SetRecordSize(vcl::Integer Value) { FRecordSize = Value; }
  vcl::Integer RowCount() const { return FRowCount; }
  void SetRowCount(vcl::Integer Value) { FRowCount = Value; }
  vcl::Integer NullsBufSize() const { return FNullsBufSize; }
  void SetNullsBufSize(vcl::Integer Value) { FNullsBufSize = Value; }
  vcl::Byte* CurrBuffer() const { return FCurrBuffer; }
  void SetCurrBuffer(vcl::Byte* Value) { FCurrBuffer = Value; }
  vcl::Byte* OldBuffer() {
    SettleOldRow();
    return FOldBuffer;
  }
  void SetOldBuffer(vcl::Byte* Value) {
    FOldRowSource = nullptr;
    FOldBuffer = Value;
  }
  vcl::Byte* CurrNullsBuffer() const { return FCurrNullsBuffer; }
  void SetCurrNullsBuffer(vcl::Byte* Value) { FCurrNullsBuffer = Value; }
  vcl::Byte* OldNullsBuffer() {
    SettleOldRow();
    return FOldNullsBuffer;
  }
  void SetOldNullsBuffer(vcl::Byte* Value) { FOldNullsBuffer = Value; }
  TOrvaneFieldDefs* FieldDefs() const { return FFieldDefs; }
  TOrvaneVariableDefs* VariablesQuery() const { return FVariablesQuery; }
  TOrvaneVariableDefs* VariablesExecIn() const { return FVariablesExecIn; }
  TOrvaneVariableDefs* VariablesExecOut() const { return FVariablesExecOut; }
  bool IsPreparedOpen() const { return FIsPreparedOpen; }
  bool IsPreparedExecute() const { return FIsPreparedExecute; }
  bool Opened() const { return FOpened; }
  vcl::String GetLastError() const;
  vcl::String LastError() const { return GetLastError(); }
  vcl::Integer GetLastErrorCode() const;
  vcl::Integer LastErrorCode() const { return GetLastErrorCode(); }
  vcl::Integer RowsProcessed() const { return FRowsProcessed; }
  bool StillInProc() { return GetStillInProc(); }
  vcl::String TableName() { return GetTableName(); }

  const vcl::TNotifyEvent& AfterOpen() const { return FAfterOpen; }
  void SetAfterOpen(vcl::TNotifyEvent Value) { FAfterOpen = std::move(Value); }
  const vcl::TNotifyEvent& BeforeOpen() const { return FBeforeOpen; }
  void SetBeforeOpen(vcl::TNotifyEvent Value) { FBeforeOpen = std::move(Value); }
  const vcl::TNotifyEvent& AfterClose() const { return FAfterClose; }
  void SetAfterClose(vcl::TNotifyEvent Value) { FAfterClose = std::move(Value); }
  const vcl::TNotifyEvent& BeforeClose() const { return FBeforeClose; }
  void SetBeforeClose(vcl::TNotifyEvent Value) { FBeforeClose = std::move(Value); }
  const vcl::TNotifyEvent& AfterPrepare() const { return FAfterPrepare; }
  void SetAfterPrepare(vcl::TNotifyEvent Value) { FAfterPrepare = std::move(Value); }
  const vcl::TNotifyEvent& AfterUnprepare() const { return FAfterUnprepare; }
  void SetAfterUnprepare(vcl::TNotifyEvent Value) { FAfterUnprepare = std::move(Value); }

protected:
  // The old row image is that of the window row at Data and Nulls (null columns zeroed) until
  // the window is written again: SettleOldRow copies it into the old buffers, as every reader
  // of them and every writer of the window does first.
  void KeepOldRowIn(const vcl::Byte* Data, const vcl::Byte* Nulls) {
    FOldRowSource = Data;
    FOldNullsSource = Nulls;
  }
  void SettleOldRow() {
    if (FOldRowSource)
      CopyOldRow();
  }
  // Zeroes the bytes of the columns whose indicators in Nulls say NULL.
  void ZeroNullColumns(vcl::Byte* Data, const vcl::Byte* Nulls);
  void CopyOldRow();

  explicit TOrvaneSQL(vcl::TComponent* AOwner);
  ~TOrvaneSQL() override;

  // Forwarding to the session; each raises ORV_ERR_SESS_NIL without one.
  bool Check(vcl::Pointer P, vcl::Integer A, vcl::Integer B, bool Raise);
  void CheckPushError();
  bool CheckPopError(bool Raise);
  [[noreturn]] void RaiseLastError(EOrvaneExceptionClass E, const vcl::String& Msg,
                                   vcl::Integer Code);
  // Binds the driver's entry points once the session has its library.
  void InternalNeedLibrary();
  void InternalInvalidateLibrary() { FLibraryProcsDirty = true; }

  void InternalAddFieldDef(TOrvaneFieldDefs* Defs, bool Unique, const vcl::String& Name,
                           TOrvaneFieldTypes DataType, vcl::Integer ExtDataType, vcl::Integer Size,
                           vcl::Integer DisplayLen, vcl::Integer Precision, vcl::Integer Decimals,
                           bool Nulls, TOrvaneKeyIndicator KeyIndicator);
  // The open array of host values as one Variant: Null for none, else an array of Variants.
  void InternalCheckVarValues(const vcl::VarArgs& Values, vcl::Variant& Result);
  void InternalAllocOpenBuffer();
  void InternalFreeOpenBuffer();
  // How the driver's GetFieldData reads a column's value from a row image, where it is a plain
  // read that GetFieldValue may do itself; Driver for every other kind.
  enum class TInRowRead : uint8_t { Driver, Int32, Int64, Double, Boolean, Utf8Text };
  // Driver for every kind: the base knows no driver's row image.
  virtual TInRowRead InRowReadOf(TOrvaneFieldTypes DataType) const;
  void SetRowsProcessed(vcl::Integer Value) { FRowsProcessed = Value; }

  // Host variables described from Variant values.
  TOrvaneFieldTypes InternalGetVariableTypeAndLength(const vcl::Variant& Value,
                                                     vcl::Integer& Length);
  bool InternalNeedNewVariables(const vcl::Variant& Values, TOrvaneVariableDefs* List);
  // Whether a value keeps the kind and length of its descriptor (none never fits), and is no
  // long value, so that the descriptor can take it without a rebuild.
  bool FitsVariable(const vcl::Variant& Value, const TOrvaneFieldDef* Def);
  TOrvaneFieldTypes TextVariableTypeAndLength(const vcl::String& Text, vcl::Integer& Length);
  void InternalSetVariables(const vcl::Variant& Values, TOrvaneVariableDefs* List);
  // The same over Count values in place; null Values stand for no array of values at all.
  bool InternalNeedNewVariables(const vcl::Variant* Values, vcl::Integer Count,
                                TOrvaneVariableDefs* List);
  void InternalSetVariables(const vcl::Variant* Values, vcl::Integer Count,
                            TOrvaneVariableDefs* List);
  // The open array of host values bound as InternalCheckVarValues makes them one Variant,
  // without copying them when they are plain values.
  void InternalSetHostValues(const vcl::VarArgs& Values, TOrvaneVariableDefs* List);
  void InternalClearField(TOrvaneFieldDef* FieldDef, bool IsNull);
  // An ordinal Variant is a 0-based number, any other value a name; nil when not found.
  TOrvaneFieldDef* GetField(const vcl::Variant& Field) const {
    return FindDescriptor(FFieldDefs, Field);
  }

  // Records the statement as the session's last statement; the text passes unchanged.
  void StatementToOem(vcl::String& Statement);
  // For the integer type codes whether the value is ordinal, else whether it is of that type.
  static bool CheckVarType(const vcl::Variant& Value, vcl::Word VarType) {
    switch (VarType) {
    case vcl::varSmallint:
    case vcl::varInteger:
    case vcl::varShortInt:
    case vcl::varByte:
    case vcl::varWord:
      return vcl::VarIsOrdinal(Value);
    default:
      return Value.VarType() == VarType;
    }
  }

  // The driver contract, in slot order (the public slots are above).
  virtual void InternalLoadLibraryProcs();
  virtual void InternalInitFieldDef(TOrvaneFieldDefs* Defs, bool Unique, vcl::Integer Index,
                                    vcl::Pointer& Sqlda, vcl::Integer LongLen);
  virtual bool InternalPrepare(const vcl::String& SQL);
  virtual bool InternalPrepareOpen(const vcl::String& SQL);
  virtual bool InternalDescribePrepare();
  virtual bool InternalBindOpenVariables(vcl::TStrings* BlobVariables);
  virtual bool InternalIsUniDirectional();
  virtual bool InternalOpen(bool ReadOnly, vcl::TStrings* BlobVariables);
  virtual bool InternalDescribeOpen(bool ReadOnly);
  virtual void InternalClose();
  virtual void InternalUnprepareOpen();
  virtual bool InternalPrepareExecute(const vcl::String& SQL);
  virtual bool InternalBindExecVariables(vcl::TStrings* BlobVariables);
  virtual bool InternalExecute(vcl::TStrings* BlobVariables);
  virtual void InternalUnprepareExecute();
  virtual vcl::Integer InternalGetVariableLength(TOrvaneFieldTypes DataType);
  virtual vcl::Integer InternalGetVariableExtType(TOrvaneFieldTypes& DataType);
  // Writes Value into the list's buffer at Def when it fits Def as FitsVariable tells, else
  // writes nothing and answers false. A driver may test and write its usual kinds in one step.
  virtual bool InternalPutFittingVariable(TOrvaneVariableDefs* List, const TOrvaneFieldDef* Def,
                                          const vcl::Variant& Value);
  virtual bool InternalBindVariables(vcl::SmallInt& Stmt, TOrvaneVariableDefs* Variables,
                                     vcl::Pointer& Sqlda, vcl::TStrings* BlobVariables);
  virtual bool InternalBindOutVariables(vcl::SmallInt& Stmt, TOrvaneVariableDefs* Variables,
                                        vcl::Pointer& Sqlda, vcl::TStrings* BlobVariables);
  virtual bool InternalFetchFirst();
  virtual bool InternalFetchNext();
  virtual bool InternalMoveToFirst();
  virtual bool InternalMoveToLast();
  virtual bool InternalMoveTo(vcl::Integer RowPos);
  virtual TOrvaneBlobStream* InternalCreateBlobStream(const vcl::String& FieldName);

  // The column table of the open row, built with its buffers: GetFieldValue by number reads
  // a plain column through it, without the descriptor or the virtual GetFieldData on each
  // value of a scan.
  struct TColumnSlot {
    vcl::Integer Offset;
    vcl::Integer Size;
    TInRowRead Read;
  };
  void LayOutColumnSlots();
  // The table's entry of a plain column by number; nil where the table is not that of the
  // current descriptors, the column is not plain or not a number. Both are inline, defined
  // where GetFieldValue is: a call to them would cost what they save.
  inline const TColumnSlot* PlainColumnSlot(const vcl::Variant& FieldName) const;
  inline vcl::Variant ReadColumnSlot(const TColumnSlot& Slot) const;

  bool IsDesigning() const { return ComponentState().Contains(vcl::csDesigning); }
  bool IsDestroying() const { return ComponentState().Contains(vcl::csDestroying); }

  TOrvaneSession* FSession = nullptr;
  bool FLibraryProcsDirty = true;
  vcl::Byte* FBuffer = nullptr;
  vcl::Byte* FCurrBuffer = nullptr;
  vcl::Byte* FOldBuffer = nullptr;
  vcl::Byte* FNullsBuffer = nullptr;
  vcl::Byte* FCurrNullsBuffer = nullptr;
  vcl::Byte* FOldNullsBuffer = nullptr;
  // Where the old row image still lies in the fetch window, not yet copied into FOldBuffer:
  // most rows are read, never changed, and need no second copy.
  const vcl::Byte* FOldRowSource = nullptr;
  const vcl::Byte* FOldNullsSource = nullptr;
  std::vector<TColumnSlot> FColumnSlots;
  uint64_t FColumnSlotsStamp = 0;
  bool FReadOnly = false;
  bool FIsPreparedOpen = false;
  bool FIsPreparedExecute = false;
  bool FOpened = false;
  vcl::String FCurrOpenStatement;
  vcl::String FCurrExecStatement;
  TOrvaneFieldDefs* FFieldDefs = nullptr;
  TOrvaneVariableDefs* FVariablesQuery = nullptr;
  TOrvaneVariableDefs* FVariablesExecIn = nullptr;
  TOrvaneVariableDefs* FVariablesExecOut = nullptr;
  vcl::Integer FFetchCount = 0;
  vcl::Integer FPreparedFetchCount = 0;
  vcl::Integer FFetchPos = 0;
  vcl::Integer FFetchedRows = 0;
  vcl::Integer FRowPos = 0;
  vcl::Integer FRecordSize = 0;
  vcl::Integer FNullsBufSize = 0;
  vcl::Integer FRowCount = 0;
  bool FBOF = false;
  bool FEOF = false;
  bool FWantExceptions = false;
  TOrvaneBlobManager* FBlobManager = nullptr;
  vcl::Integer FBlobSize = 0;
  vcl::TNotifyEvent FAfterOpen;
  vcl::TNotifyEvent FBeforeOpen;
  vcl::TNotifyEvent FAfterClose;
  vcl::TNotifyEvent FBeforeClose;
  vcl::TNotifyEvent FAfterPrepare;
  vcl::TNotifyEvent FAfterUnprepare;
  vcl::Integer FRowsProcessed = 0;
  vcl::Integer FMaxFetchCount = 25;
  vcl::TStringList* FBlobVariables = nullptr;

private:
  TOrvaneSession* LinkedSession() const;
  [[noreturn]] void RaiseUsageError(const vcl::TResStringRec& Message);
  // The open families after their prepare: values, bind, open and, for the read and write
  // variants, the first fetch.
  bool OpenStatement(const vcl::String& Statement, const vcl::VarArgs& Values, bool ReadOnly,
                     bool FetchFirstWindow);
  bool ExecuteStatement(const vcl::String& Statement, const vcl::VarArgs& Values);
  // Checks that the cursor is open and clears the fetch window.
  bool PrepareMove();
  void ClearRow(bool IsNull);
  // Field values are read by number far more often than by name: that path stays inline.
  static TOrvaneFieldDef* FindDescriptor(const TOrvaneFieldDefs* Defs, const vcl::Variant& Field) {
    if (!CheckVarType(Field, vcl::varInteger))
      return FindDescriptorByName(Defs, Field);
    const vcl::Int64 index = Field.AsInt64();
    return index >= 0 && index < Defs->Count() ? Defs->GetItem(static_cast<vcl::Integer>(index))
                                               : nullptr;
  }
  static TOrvaneFieldDef* FindDescriptorByName(const TOrvaneFieldDefs* Defs,
                                               const vcl::Variant& Field);
  TOrvaneFieldDef* FieldOrRaise(const vcl::Variant& FieldName) {
    if (TOrvaneFieldDef* def = GetField(FieldName))
      return def;
    RaiseFieldNotFound(FieldName);
  }
  [[noreturn]] void RaiseFieldNotFound(const vcl::Variant& FieldName);
  TOrvaneBlobStream* BlobOf(const TOrvaneFieldDef* FieldDef);
  // The blob stream of a long column, found as the stream and picture transfers find it.
  TOrvaneBlobStream* BlobOfColumn(const vcl::Variant& FieldName, vcl::Integer& FieldNo);

  friend class TOrvaneSession;
  friend class TOrvaneBlobManager;
  friend class TOrvaneBlobStream;
};

// ---------------------------------------------------------------------------------------------
// Blob streams

// The in-memory value of one long column of a cursor. Writing appends to the buffer; reading,
// the size of a value not yet written and the wide-memo test are the driver's. A wide memo
// holds UTF-8 and exchanges UTF-16 with its callers.
class TOrvaneBlobStream : public vcl::TStream {
  VCL_CLASS(TOrvaneBlobStream, vcl::TStream)

  // With a manager the stream joins it.
  static TOrvaneBlobStream* Create(TOrvaneBlobManager* AManager, const vcl::String& AFieldName) {
    return vcl::Construct(new TOrvaneBlobStream(AManager, AFieldName));
  }
  // Leaves the manager.
  void Destroy() override;

  using vcl::TStream::Seek;
  vcl::Integer Read(void* Buffer, vcl::Integer Count) override;
  vcl::Integer Write(const void* Buffer, vcl::Integer Count) override;
  vcl::Integer Seek(vcl::Integer Offset, vcl::Word Origin) override;
  // The bytes written, or 0 when the value was not written; a wide memo counts UTF-16 bytes.
  virtual vcl::Integer GetBlobSize();
  virtual bool IsWideMemo();
  // Empties the value and counts that as written.
  void Truncate();
  // Empties the value: null, not dirty.
  void Clear();

  char* BlobBuf() const { return FBlobBuf; }
  void SetBlobBuf(char* Value) { FBlobBuf = Value; }
  vcl::Integer BlobPos() const { return FBlobPos; }
  void SetBlobPos(vcl::Integer Value) { FBlobPos = Value; }
  vcl::Integer BlobSize() const { return FBlobSize; }
  void SetBlobSize(vcl::Integer Value) { FBlobSize = Value; }
  const vcl::String& FieldName() const { return FFieldName; }
  // The column's 0-based number in the cursor, -1 when there is none.
  vcl::Integer GetFieldNo() const;
  vcl::Integer FieldNo() const { return GetFieldNo(); }
  // The column's driver type code, -1 when there is none.
  vcl::Integer GetFieldExtType() const;
  vcl::Integer FieldExtType() const { return GetFieldExtType(); }
  bool IsDirty() const { return FIsDirty; }
  bool IsNull() const { return FIsNull; }
  void SetIsNull(bool Value) { FIsNull = Value; }
  TOrvaneBlobManager* Manager() const { return FManager; }

protected:
  TOrvaneBlobStream(TOrvaneBlobManager* AManager, const vcl::String& AFieldName);

  // The descriptor of the stream's column in its cursor, nil when there is none.
  const TOrvaneFieldDef* Column() const;

  TOrvaneBlobManager* FManager = nullptr;
  vcl::String FFieldName;
  vcl::Integer FBlobSize = 0;
  char* FBlobBuf = nullptr;
  vcl::Integer FBlobPos = 0;
  bool FIsDirty = false;
  bool FIsNull = false;

  friend class TOrvaneBlobManager;
};

// The blob streams of one cursor, owned and found by column name.
class TOrvaneBlobManager : public vcl::TObject {
  VCL_CLASS(TOrvaneBlobManager, vcl::TObject)

  static TOrvaneBlobManager* Create(TOrvaneSQL* ASQL) {
    return vcl::Construct(new TOrvaneBlobManager(ASQL));
  }
  void Destroy() override;

  TOrvaneSQL* SQL() const { return FSQL; }
  void AddBlob(TOrvaneBlobStream* Value);
  void RemoveBlob(TOrvaneBlobStream* Value);
  vcl::Integer Count() const { return FItems->Count(); }
  // Frees the streams, last first.
  void Clear();
  // Empties every stream; the streams stay.
  void ClearBlobs();
  // The stream named like the one at that index; EListError outside the list.
  TOrvaneBlobStream* GetBlob(vcl::Word Index);
  // The first stream of that column name, case ignored by the user's locale; raises
  // ORV_ERR_BLOB_REQUIRED through the cursor when there is none.
  TOrvaneBlobStream* BlobByName(const vcl::String& Value);

protected:
  explicit TOrvaneBlobManager(TOrvaneSQL* ASQL);

  TOrvaneSQL* FSQL;
  vcl::TTypedList<TOrvaneBlobStream>* FItems = nullptr;
};

} // namespace orv
