// The session: library loading, connect and disconnect, holders, transactions, the linked
// cursors and the last error.
#include "base/OrvBase.h"
#include "platform/os/Paths.h"

#include <algorithm>

using namespace vcl;

namespace orv {

VCL_IMPLEMENT_CLASS(TOrvaneSession)

TOrvaneSession::TOrvaneSession(TComponent* AOwner) : TComponent(AOwner) {
  FDataSets = TList::Create();
}

void TOrvaneSession::Destroy() {
  Destroying();
  // Every step runs whatever an earlier one raised, so that the connection ends and no cursor
  // keeps pointing at the session; the first exception goes on at the end.
  TEveryStep steps;
  if (Connected()) {
    FDisconnecting = true;
    const std::vector<TOrvaneSQL*> queries = FQueries;
    for (TOrvaneSQL* query : queries) {
      steps.Run([query] { query->UnprepareOpen(); });
      // A close whose event raised left the statement prepared.
      if (query->IsPreparedOpen())
        steps.Run([query] { query->UnprepareOpen(); });
      steps.Run([query] { query->UnprepareExecute(); });
    }
    steps.Run([this] { Disconnect(); });
  }
  steps.Run([this] { InternalFreeLibrary(); });
  FreeAndNil(FDataSets);
  while (!FQueries.empty())
    RemoveQuery(FQueries.back());
  steps.Run([this] { inherited::Destroy(); });
  steps.RaiseFirstFailure();
}

TPropInfo TOrvaneSession::PublishedProperty(const String& name) {
  using S = TOrvaneSession;
  const TPropInfo properties[] = {
      Property(u"AutoCommit", &S::AutoCommit, &S::SetAutoCommit).WithDefault(true),
      Property(u"CommitOnDisconnect", &S::CommitOnDisconnect, &S::SetCommitOnDisconnect)
          .WithDefault(true),
      Property(u"Connected", &S::GetConnected, &S::SetConnected).WithDefault(false),
      Property(u"ConnectOnLoading", &S::ConnectOnLoading, &S::SetConnectOnLoading)
          .WithDefault(true),
      Property(u"KeepConnection", &S::KeepConnection, &S::SetKeepConnection).WithDefault(true),
      Property(u"LibraryFile", &S::LibraryFile, &S::SetLibraryFile),
      Property(u"LibraryPath", &S::LibraryPath, &S::SetLibraryPath),
      Property(u"LoginDatabase", &S::LoginDatabase, &S::SetLoginDatabase),
      Property(u"LoginPassword", &S::LoginPassword, &S::SetLoginPassword)
          .WithStored(&S::IsLoginPasswordStored),
      Property(u"LoginUser", &S::LoginUser, &S::SetLoginUser),
      Property(u"OEMConvert", &S::OEMConvert, &S::SetOEMConvert).WithDefault(false),
      Property(u"WantExceptions", &S::WantExceptions, &S::SetWantExceptions).WithDefault(false),
  };
  for (const TPropInfo& p : properties)
    if (SameText(p.Name, name))
      return p;
  throw EPropertyError(u"Unknown property " + name);
}

bool TOrvaneSession::GetConnected() const {
  return FHandle != nullptr;
}

void TOrvaneSession::SetConnected(bool Value) {
  if (ComponentState().Contains(csLoading))
    FStreamedConnected = Value;
  else if (Value)
    Open();
  else
    Close();
}

void TOrvaneSession::SetKeepConnection(bool Value) {
  if (Value == FKeepConnection)
    return;
  FKeepConnection = Value;
  if (!Value && FRefCount == 0)
    Close();
}

void TOrvaneSession::SetLibraryFile(const String& Value) {
  if (Value == FLibraryFile)
    return;
  if (Connected())
    RaiseLastError(EOrvaneException::StaticClass(), LoadResString(ORV_ERR_SESS_CONNECTED), 0);
  InternalFreeLibrary();
  FLibraryFile = Value;
}

void TOrvaneSession::SetLibraryPath(const String& Value) {
  if (Value == FLibraryPath)
    return;
  if (Connected())
    RaiseLastError(EOrvaneException::StaticClass(), LoadResString(ORV_ERR_SESS_CONNECTED), 0);
  InternalFreeLibrary();
  FLibraryPath = Value;
}

void TOrvaneSession::Loaded() {
  inherited::Loaded();
  try {
    if (!IsDesigning() && !FConnectOnLoading)
      SetConnected(false);
    else if (FStreamedConnected)
      Open();
  } catch (...) {
    if (!IsDesigning())
      throw;
    OrvApplicationHandleException(this);
  }
}

void TOrvaneSession::InternalNeedLibrary() {
  if (FLibraryHandle != 0)
    return;
  InternalLoadLibrary();
  try {
    InternalLoadLibraryProcs();
    InternalInitLibrary();
  } catch (...) {
    // A library whose binding or initialisation failed is released, so that the next need
    // binds and initialises it again instead of using entry points left unbound.
    FreeLibrary(FLibraryHandle);
    FLibraryHandle = 0;
    FLibraryLocation.clear();
    throw;
  }
}

void TOrvaneSession::InternalLoadLibrary() {
  String folder = Trim(FLibraryPath);
  if (folder.empty()) {
    const String found = SearchPath(FLibraryFile);
    if (!found.empty())
      folder = ExtractFilePath(found);
  }
  if (!folder.empty() && folder.back() != PathDelim)
    folder += PathDelim;

  const String savedDir = GetCurrentDir();
  if (!folder.empty() && !SetCurrentDir(folder))
    RaiseLastError(EOrvaneException::StaticClass(),
                   LoadResString(ORV_ERR_LIB_PATH_NOT_FOUND) + u" (" + folder + u"," +
                       SysErrorMessage(GetLastError()) + u")",
                   0);
  struct RestoreDir {
    const String& dir;
    ~RestoreDir() { SetCurrentDir(dir); }
  } restore{savedDir};

  HMODULE module = LoadLibrary(FLibraryFile);
  if (module == 0)
    module = LoadLibrary(folder + FLibraryFile);
  if (module == 0) {
    FLibraryHandle = 0;
    RaiseLastError(EOrvaneException::StaticClass(),
                   LoadResString(ORV_ERR_LIB_LOAD_FAILED) + u" (" + FLibraryFile + u"," +
                       SysErrorMessage(GetLastError()) + u")",
                   0);
  }
  FLibraryHandle = module;
  FLibraryLocation = folder;
}

void TOrvaneSession::InternalFreeLibrary() {
  if (FLibraryHandle == 0)
    return;
  InternalInvalidateQueries();
  // A text left for its reading may need the library.
  if (FLastErrorDeferred)
    MakeDeferredLastError();
  InternalFiniLibrary();
  FreeLibrary(FLibraryHandle);
  FLibraryHandle = 0;
  FLibraryLocation.clear();
}

void TOrvaneSession::Open() {
  if (Connected())
    return;
  if (FBeforeConnect)
    FBeforeConnect(this);
  InternalNeedLibrary();
  InternalSetHandle(nullptr);
  InternalOpenDatabase(FHandle);
  FInTransaction = false;
  if (FAfterConnect)
    FAfterConnect(this);
}

void TOrvaneSession::Close() {
  if (!Connected() || FDisconnecting)
    return;
  FDisconnecting = true;
  TryFinally(
      [this] {
        InternalCloseQueries();
        if (FBeforeDisconnect && !IsDestroying())
          FBeforeDisconnect(this);
        Disconnect();
      },
      [this] { FDisconnecting = false; });
  if (FAfterDisconnect && !IsDestroying())
    FAfterDisconnect(this);
}

void TOrvaneSession::Disconnect() {
  if (FAcquiredHandle) {
    InternalSetHandle(nullptr);
    FAcquiredHandle = false;
  } else {
    InternalCloseDatabase();
  }
  FInTransaction = false;
  FHandle = nullptr;
  FRefCount = 0;
}

void TOrvaneSession::OpenSession(TComponent* DataSet) {
  Open();
  ++FRefCount;
  if (DataSet)
    FDataSets->Add(DataSet);
}

void TOrvaneSession::CloseSession(TComponent* DataSet) {
  if (DataSet)
    FDataSets->Remove(DataSet);
  if (FRefCount > 0)
    --FRefCount;
  if (FRefCount == 0 && !FKeepConnection)
    Close();
}

void TOrvaneSession::SetHandle(Pointer Value) {
  if (Connected())
    Close();
  if (!Value) {
    InternalSetHandle(nullptr);
    return;
  }
  InternalNeedLibrary();
  if (FBeforeConnect)
    FBeforeConnect(this);
  InternalSetHandle(Value);
  FHandle = Value;
  FAcquiredHandle = true;
  if (FAfterConnect)
    FAfterConnect(this);
}

void TOrvaneSession::StartTransaction() {
  if (FInTransaction)
    RaiseLastError(EOrvaneException::StaticClass(), LoadResString(ORV_ERR_SESS_TRANS_ACTIVE), 0);
  InternalCommit(FWantExceptions);
  FInTransaction = true;
}

void TOrvaneSession::Commit() {
  InternalCommit(FWantExceptions);
  FInTransaction = false;
}

void TOrvaneSession::Rollback() {
  InternalRollback();
  FInTransaction = false;
}

TComponent* TOrvaneSession::GetDataSet(Integer Index) const {
  return static_cast<TComponent*>(FDataSets->Items(Index));
}

Integer TOrvaneSession::GetDataSetCount() const {
  return FDataSets->Count();
}

void TOrvaneSession::AddQuery(TOrvaneSQL* Query) {
  FQueries.push_back(Query);
  Query->FSession = this;
}

void TOrvaneSession::RemoveQuery(TOrvaneSQL* Query) {
  if (!IsDestroying()) {
    Query->UnprepareOpen();
    Query->UnprepareExecute();
    Query->InternalInvalidateLibrary();
  }
  Query->FSession = nullptr;
  if (auto it = std::find(FQueries.begin(), FQueries.end(), Query); it != FQueries.end())
    FQueries.erase(it);
}

TOrvaneSQL* TOrvaneSession::GetQuery(Integer Index) const {
  return Index >= 0 && Index < QueryCount() ? FQueries[Index] : nullptr;
}

void TOrvaneSession::InternalCloseQueries() {
  const std::vector<TOrvaneSQL*> queries = FQueries;
  for (TOrvaneSQL* query : queries) {
    query->UnprepareOpen();
    query->UnprepareExecute();
  }
}

void TOrvaneSession::InternalInvalidateQueries() {
  for (TOrvaneSQL* query : FQueries)
    query->InternalInvalidateLibrary();
}

void TOrvaneSession::CheckPushError() {
  Check(nullptr, 0, 0, false);
  FSavedLastError = LastError();
  FSavedLastErrorCode = FLastErrorCode;
}

void TOrvaneSession::RaiseLastError(EOrvaneExceptionClass E, const String& Msg, Integer Code) {
  SetLastError(Msg);
  FLastErrorCode = Code;
  E->Raise(Msg, Code, 0);
  __builtin_unreachable();
}

void TOrvaneSession::InternalLoadLibraryProcs() {
  AbstractError();
}

String TOrvaneSession::DeferredLastError() const {
  return FLastError;
}

void TOrvaneSession::MakeDeferredLastError() const {
  FLastError = DeferredLastError();
  FLastErrorDeferred = false;
}

void TOrvaneSession::InternalInitLibrary() {}

void TOrvaneSession::InternalFiniLibrary() {}

void TOrvaneSession::InternalOpenDatabase(Pointer& /*Handle*/) {
  AbstractError();
}

void TOrvaneSession::InternalCloseDatabase() {
  AbstractError();
}

void TOrvaneSession::InternalSetHandle(Pointer /*Handle*/) {
  AbstractError();
}

bool TOrvaneSession::Check(Pointer /*P*/, Integer /*A*/, Integer /*B*/, bool /*Raise*/) {
  AbstractError();
}

bool TOrvaneSession::CheckPopError(bool /*Raise*/) {
  AbstractError();
}

void TOrvaneSession::InternalCommit(bool /*Raise*/) {
  AbstractError();
}

void TOrvaneSession::InternalRollback() {
  AbstractError();
}

bool TOrvaneSession::Execute(const String& /*SQL*/) {
  return false;
}

String TOrvaneSession::GetLibraryVersion() {
  AbstractError();
}

bool TOrvaneSession::Ping(const char16_t* /*Params*/) {
  return false;
}

bool TOrvaneSession::Stop() {
  AbstractError();
}

} // namespace orv
