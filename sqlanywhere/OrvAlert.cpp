#include "sqlanywhere/OrvAlert.h"

#include "base/OrvUtil.h"
#include "platform/designide/Registration.h"
#include "platform/rtl/Convert.h"
#include "platform/rtl/Format.h"

#include <vector>

using namespace vcl;

namespace orv {

ORV_IMPLEMENT_EXCEPTION(EAsaAlertException, EAsaException)

#define ORV_RESOURCE_STRING(Ident, Id, Text) const TResStringRec Ident = {Id, #Ident, Text};

ORV_RESOURCE_STRING(SOrvAlertInvalidHandle, 65440, u"Invalid subscriber handle specified")
ORV_RESOURCE_STRING(SOrvAlertRequestCancelled, 65441, u"Operation was cancelled")
ORV_RESOURCE_STRING(SOrvAlertInvalidMessageName, 65442, u"The message-name is unknown")
ORV_RESOURCE_STRING(SOrvAlertNoMessageWaiting, 65443, u"No messages are waiting")
ORV_RESOURCE_STRING(SOrvAlertTimeout, 65444, u"The operation timed out")
ORV_RESOURCE_STRING(SOrvAlertNoSubscribers, 65445, u"No subscribers registered for this message")
ORV_RESOURCE_STRING(SOrvAlertSubscriberLimitExceeded, 65446, u"No subscriber handles available")
ORV_RESOURCE_STRING(SOrvAlertIllegalFuncCall, 65447, u"External functions not properly installed")
ORV_RESOURCE_STRING(SOrvAlertUnspecifiedError, 65448, u"Unspecified error")
ORV_RESOURCE_STRING(SOrvAlertNoProgress, 65449,
                    u"The receive call keeps answering without a message (code %d)")

namespace {

constexpr Integer AlertCancelled = -2;
constexpr Integer AlertNoMessageWaiting = -4;
constexpr Integer AlertTimeout = -5;
constexpr Integer AlertUnspecifiedError = -10;
// The database's codes of a cancelled request and of a connection that ended.
constexpr Integer RequestInterrupted = -299;
constexpr Integer ConnectionNotFound = -302;
// A receive that answers at once with a warning or a positive code is called again after a
// pause, a bounded number of times in a row.
constexpr Cardinal RepeatPause = 100;
constexpr int MostRepeats = 50;
// Stop cancels the listener's receive again at this interval while it waits.
constexpr Cardinal StopRecheck = 20;

const char16_t* const ReceiveCall = u"?=call %sov_alert_receive(?,?,?,?,?)";

bool IsQuietEnd(Integer Code) {
  return Code == AlertCancelled || Code == RequestInterrupted || Code == ConnectionNotFound;
}

// The major version of the session's engine, 0 when it cannot be read.
Byte EngineMajorVersion(TAsaSession* Session) {
  String version;
  if (!Session->GetConnectionInfo(ciEngineVersion, version))
    return 0;
  const String::size_type dot = version.find(u'.');
  return static_cast<Byte>(StrToIntDef(Trim(version.substr(0, dot)), 0));
}

// Workers whose end handler has run, not yet joined and freed; main thread only. A worker is
// freed by the component, not by itself, so that no thread is left running past Start,
// Destroy or the program's end.
std::vector<TAsaAlertThread*>& EndedWorkers() {
  static std::vector<TAsaAlertThread*> workers;
  return workers;
}

// Workers of components freed from their handlers, still running; main thread only.
std::vector<TAsaAlertThread*>& OrphanedWorkers() {
  static std::vector<TAsaAlertThread*> workers;
  return workers;
}

// Joins and frees the ended workers. The waits serve the main thread's calls, whose handlers
// may come back here: they find the list taken.
void FreeEndedWorkers() {
  std::vector<TAsaAlertThread*> workers;
  workers.swap(EndedWorkers());
  for (TAsaAlertThread* worker : workers) {
    worker->WaitFor();
    worker->Free();
  }
}

} // namespace

const TEnumInfo& TSubscriptionTypeInfo() {
  static const TEnumInfo info{u"TSubscriptionType",
                              {u"mtByNames", u"mtByUserID", u"mtByUserIDAndNames"}};
  return info;
}

// ---------------------------------------------------------------------------------------------
// Component

VCL_IMPLEMENT_CLASS(
    TAsaAlert,
    {
        Property(u"MessageNames", &TAsaAlert::MessageNames, &TAsaAlert::SetMessageNames),
        Property(u"Session", &TAsaAlert::GetSession, &TAsaAlert::SetSession),
        Property(u"SubscriptionType", &TAsaAlert::SubscriptionType, &TAsaAlert::SetSubscriptionType,
                 TSubscriptionTypeInfo())
            .WithDefault(mtByNames),
        Property(u"Timeout", &TAsaAlert::Timeout, &TAsaAlert::SetTimeout).WithDefault(Integer(0)),
        Property(u"OnReceive", &TAsaAlert::OnReceive, &TAsaAlert::SetOnReceive),
        Property(u"OnStopped", &TAsaAlert::OnStopped, &TAsaAlert::SetOnStopped),
        Property(u"OnTimeout", &TAsaAlert::OnTimeout, &TAsaAlert::SetOnTimeout),
    })

TAsaAlert::TAsaAlert(TComponent* AOwner) : TComponent(AOwner) {
  FAlertWaiting = std::make_shared<TSimpleEvent>();
  FDuplicateSession = TAsaSession::Create(nullptr);
  FDuplicateSession->SetWantExceptions(false);
  FAsaSQL = TAsaSQL::Create(this);
  FAsaSQL->SetWantExceptions(true);
}

void TAsaAlert::Destroy() {
  FRestart = false;
  TEveryStep steps;
  steps.Run([&] { Stop(); });
  if (FAlertThread && FAlertThread->FInHandler) {
    // The worker waits for the handler that frees this component: it keeps the listener
    // connection and frees it when it has ended.
    FAlertThread->Orphan();
    FAlertThread = nullptr;
    FDuplicateSession = nullptr;
  }
  // Inside its end handler the worker has left its body and uses nothing of the component;
  // else it is told to end (also when Stop failed) and its end handler is waited for.
  if (FAlertThread && !FInThreadDone) {
    FAlertThread->Terminate();
    while (FAlertThread) {
      if (FAlertThread->FReceiving)
        steps.Run([&] { FDuplicateSession->Stop(); });
      CheckSynchronize(StopRecheck);
    }
  }
  FAlertThread = nullptr;
  steps.Run([&] { FreeEndedWorkers(); });
  steps.Run([&] { FreeAndNil(FAsaSQL); });
  steps.Run([&] { FreeAndNil(FDuplicateSession); });
  FAlertWaiting.reset();
  *FAlive = false;
  steps.Run([&] { inherited::Destroy(); });
  steps.RaiseFirstFailure();
}

TAsaSession* TAsaAlert::GetSession() const {
  return As<TAsaSession>(FAsaSQL->GetSessionObject());
}

void TAsaAlert::SetSession(TAsaSession* Value) {
  if (Value != FAsaSQL->GetSessionObject())
    FAsaSQL->SetSession(Value);
}

bool TAsaAlert::IsWaiting() const {
  return FAlertThread && FAlertThread->IsWaiting();
}

bool TAsaAlert::InsideHandler() const {
  return FAlertThread && (FAlertThread->FInHandler || FInThreadDone);
}

String TAsaAlert::SubscribingFor() const {
  if (!IsWaiting())
    return String();
  switch (FSubscriptionType) {
  case mtByUserID:
    return Trim(FDuplicateSession->LoginUser());
  case mtByUserIDAndNames:
    return Trim(FDuplicateSession->LoginUser() + u";" + FMessageNames);
  default:
    return FMessageNames;
  }
}

String TAsaAlert::Check(Integer Code, bool Raise) {
  const TResStringRec* message = nullptr;
  switch (Code) {
  case -1:
    message = &SOrvAlertInvalidHandle;
    break;
  case -2:
    message = &SOrvAlertRequestCancelled;
    break;
  case -3:
    message = &SOrvAlertInvalidMessageName;
    break;
  case -4:
    message = &SOrvAlertNoMessageWaiting;
    break;
  case -5:
    message = &SOrvAlertTimeout;
    break;
  case -6:
    message = &SOrvAlertNoSubscribers;
    break;
  case -7:
    message = &SOrvAlertSubscriberLimitExceeded;
    break;
  case -9:
    message = &SOrvAlertIllegalFuncCall;
    break;
  case -10:
    message = &SOrvAlertUnspecifiedError;
    break;
  default:
    return String();
  }
  String text = LoadResString(*message);
  if (Raise && Code != AlertNoMessageWaiting)
    throw EAsaAlertException(text, Code, 0);
  return text;
}

String TAsaAlert::GetProcCreator(const String& ProcName, TAsaSQL* Cursor) {
  String result;
  if (!Cursor)
    return result;
  try {
    if (Cursor->OpenRead(Format(u"select user_name from sys.sysprocedure, sys.sysuserperms where "
                                u"creator=user_id and proc_name='%s'",
                                {OrvReplaceChar(u"'", u"''", ProcName)}),
                         {OrvEmptyParam})) {
      // The owner is spliced into the call text as a quoted identifier.
      const String owner = TOrvaneSQL::SetVarToStr(Cursor->GetFieldValue(Integer(0)));
      result = u"\"" + OrvReplaceChar(u"\"", u"\"\"", owner) + u"\".";
      Cursor->Close();
    }
  } catch (...) {
  }
  return result;
}

Integer TAsaAlert::CallProc(const char16_t* ProcName, const char16_t* CallText,
                            const VarArgs& Values) {
  const String prefix = GetProcCreator(ProcName, FAsaSQL);
  FAsaSQL->Execute(Format(CallText, {prefix}), Values);
  return TOrvaneSQL::SetVarToInt(FAsaSQL->GetOutVar(String(ProcName)));
}

void TAsaAlert::Send(const String& MsgName, const String& Msg, Integer MsgParam) {
  Check(CallProc(u"ov_alert_send", u"?=call %sov_alert_send(?,?,?)", {MsgName, Msg, MsgParam}),
        true);
}

void TAsaAlert::Clear(const String& MsgName) {
  Check(CallProc(u"ov_alert_clear", u"?=call %sov_alert_clear(?)", {MsgName}), true);
}

void TAsaAlert::Start() {
  if (IsWaiting())
    return;
  if (FAlertThread) {
    // The previous worker has not ended yet. From one of its handlers it cannot end before
    // the handler returns: this start follows its end.
    if (InsideHandler()) {
      FRestart = true;
      return;
    }
    const std::shared_ptr<bool> alive = FAlive;
    while (*alive && FAlertThread)
      CheckSynchronize(StopRecheck);
    if (!*alive || IsWaiting())
      return;
  }
  FreeEndedWorkers();
  FRestart = false;
  FDuplicateSession->Close();
  TAsaSession* session = GetSession();
  if (!session)
    throw EOrvaneException(LoadResString(ORV_ERR_SESS_NIL), 0, 0);
  FDuplicateSession->SetClientParams(session->ClientParams());
  FDuplicateSession->SetLibraryFile(session->LibraryFile());
  FDuplicateSession->SetLibraryPath(session->LibraryPath());
  FDuplicateSession->SetLoginDatabase(session->LoginDatabase());
  FDuplicateSession->SetLoginEngineName(session->LoginEngineName());
  FDuplicateSession->SetLoginPassword(session->LoginPassword());
  FDuplicateSession->SetLoginUser(session->LoginUser());
  FDuplicateSession->SetServerParams(session->ServerParams());
  FDuplicateSession->SetServerType(session->ServerType());
  FDuplicateSession->Open();

  TAsaAlertThread* worker = TAsaAlertThread::Create(this, FDuplicateSession);
  FAlertThread = worker;
  worker->SetOnTerminate([this](TObject* Sender) { ThreadDone(Sender); });
  // The worker reads nothing of the component: what it subscribes for and its time-out are
  // handed over here.
  worker->FSubscription = SubscribingFor();
  worker->FTimeout = FTimeout;
  FAlertWaiting->ResetEvent();
  worker->Start();
}

void TAsaAlert::Stop() {
  FRestart = false;
  if (!IsWaiting())
    return;
  TAsaSession* session = GetSession();
  if (!session)
    throw EOrvaneException(LoadResString(ORV_ERR_SESS_NIL), 0, 0);
  const Byte major = EngineMajorVersion(session);
  TAsaAlertThread* worker = FAlertThread;
  worker->Terminate();
  vcl::Sleep(0);
  bool cancel = true;
  if (major >= 1 && major <= 6) {
    try {
      CallProc(u"ov_alert_stop", u"?=call %sov_alert_stop(?)", {worker->MsgHandle()});
      cancel = false;
    } catch (...) {
    }
  }
  if (cancel)
    FDuplicateSession->Stop();
  // From one of the worker's handlers: the worker cannot leave its body before it returns.
  if (worker->FInHandler)
    return;
  // The wait serves the calls the worker hands over; a handler run meanwhile may free the
  // component. A receive that had not reached the server when it was cancelled is cancelled
  // again.
  const std::shared_ptr<bool> alive = FAlive;
  const std::shared_ptr<TSimpleEvent> waiting = FAlertWaiting;
  TAsaSession* listener = FDuplicateSession;
  while (waiting->WaitFor(StopRecheck) != wrSignaled) {
    // A worker told to end before it ran skips its body and only runs its end handler.
    if (!*alive || FAlertThread != worker)
      return;
    if (cancel && worker->FReceiving)
      listener->Stop();
  }
}

void TAsaAlert::ThreadDone(TObject* Sender) {
  auto* worker = static_cast<TAsaAlertThread*>(Sender);
  if (worker != FAlertThread)
    return;
  // Freed once this handler has returned, also when a handler here frees the component.
  struct TEnded {
    TAsaAlertThread* Worker;
    ~TEnded() { EndedWorkers().push_back(Worker); }
  } ended{worker};
  if (ComponentState().Contains(csDestroying)) {
    FAlertThread = nullptr;
    return;
  }
  const std::shared_ptr<bool> alive = FAlive;
  FInThreadDone = true;
  try {
    // The handler may free the component: it is called from a copy.
    if (const TNotifyEvent handler = FOnStopped)
      handler(this);
  } catch (...) {
    OrvApplicationHandleException(this);
  }
  if (!*alive)
    return;
  if (worker->FLastErrorCode < 0 && !IsQuietEnd(worker->FLastErrorCode)) {
    try {
      throw EAsaAlertException(worker->FLastError, worker->FLastErrorCode, 0);
    } catch (...) {
      OrvApplicationHandleException(this);
    }
    if (!*alive)
      return;
  }
  FInThreadDone = false;
  FAlertThread = nullptr;
  FDuplicateSession->Close();
  if (FRestart)
    Start();
}

// ---------------------------------------------------------------------------------------------
// Worker

VCL_IMPLEMENT_CLASS(TAsaAlertThread)

TAsaAlertThread::TAsaAlertThread(TAsaAlert* AOwner, TAsaSession* ASession)
    : TThread(true), FOwner(AOwner), FSession(ASession), FWaiting(AOwner->FAlertWaiting) {
  FAsaSQL = TAsaSQL::Create(nullptr);
  FAsaSQL->SetSession(ASession);
  FAsaSQL->SetWantExceptions(false);
}

void TAsaAlertThread::Destroy() {
  FreeAndNil(FAsaSQL);
  inherited::Destroy();
}

void TAsaAlertThread::Execute() {
  FWaiting->ResetEvent();
  FSynchronizing = false;
  FLastErrorCode = 0;
  FMsgHandle = 0;
  try {
    Subscribe();
    if (!Terminated())
      ReceiveLoop();
  } catch (const EOrvaneException& E) {
    if (FLastErrorCode == 0)
      CheckToTerminate(E.Message(), E.ErrorCode() < 0 ? E.ErrorCode() : AlertUnspecifiedError,
                       true);
  } catch (const Exception& E) {
    if (FLastErrorCode == 0)
      CheckToTerminate(E.Message(), AlertUnspecifiedError, true);
  } catch (...) {
    if (FLastErrorCode == 0)
      CheckToTerminate(String(), AlertUnspecifiedError, false);
  }
  Terminate();
  // The cursor goes with the body, so that the main thread may close the listener connection
  // as soon as the event is set.
  try {
    FreeAndNil(FAsaSQL);
    if (FOrphaned)
      FreeAndNil(FSession);
  } catch (...) {
  }
  FWaiting->SetEvent();
}

void TAsaAlertThread::Subscribe() {
  if (CallProc(u"ov_alert_subscribe", u"?=call %sov_alert_subscribe(?)", {FSubscription})) {
    FMsgHandle = TOrvaneSQL::SetVarToInt(FAsaSQL->GetOutVar(String(u"ov_alert_subscribe")));
    CheckToTerminate(String(), FMsgHandle, false);
  } else {
    CheckCallFailure();
  }
}

void TAsaAlertThread::ReceiveLoop() {
  const Integer timeout = FTimeout;
  int repeats = 0;
  while (!Terminated()) {
    const String prefix = TAsaAlert::GetProcCreator(u"ov_alert_receive", FAsaSQL);
    FReceiving = true;
    if (Terminated()) {
      FReceiving = false;
      break;
    }
    const bool done =
        FAsaSQL->Execute(Format(ReceiveCall, {prefix}), {Integer(FMsgHandle), timeout});
    FReceiving = false;
    Integer code = 0;
    if (done) {
      code = TOrvaneSQL::SetVarToInt(FAsaSQL->GetOutVar(String(u"ov_alert_receive")));
      if (code == 0) {
        FMsgName = TOrvaneSQL::SetVarToStr(FAsaSQL->GetOutVar(String(u"msg_name")));
        FMsg = TOrvaneSQL::SetVarToStr(FAsaSQL->GetOutVar(String(u"msg")));
        FMsgParam = TOrvaneSQL::SetVarToInt(FAsaSQL->GetOutVar(String(u"msg_param")));
        Synchronize([this] { DoReceive(); });
      } else if (code == AlertTimeout) {
        Synchronize([this] { DoTimeout(); });
      } else {
        CheckToTerminate(String(), code, false);
      }
    } else {
      code = FSession->LastErrorCode();
      CheckCallFailure();
    }
    if ((code > 0 || (!done && code == 0)) && !Terminated()) {
      if (++repeats >= MostRepeats) {
        CheckToTerminate(Format(LoadResString(SOrvAlertNoProgress), {code}), AlertUnspecifiedError,
                         true);
        break;
      }
      vcl::Sleep(RepeatPause);
    } else {
      repeats = 0;
    }
  }
  Unsubscribe();
}

void TAsaAlertThread::Unsubscribe() {
  CallProc(u"ov_alert_unsubscribe", u"?=call %sov_alert_unsubscribe(?)", {Integer(FMsgHandle)});
}

bool TAsaAlertThread::CallProc(const char16_t* ProcName, const char16_t* CallText,
                               const VarArgs& Values) {
  const String prefix = TAsaAlert::GetProcCreator(ProcName, FAsaSQL);
  return FAsaSQL->Execute(Format(CallText, {prefix}), Values);
}

void TAsaAlertThread::CheckCallFailure() {
  CheckToTerminate(FSession->LastError(), FSession->LastErrorCode(), true);
}

void TAsaAlertThread::CheckToTerminate(const String& Msg, Integer Code, bool KeepMessage) {
  if (Code >= 0)
    return;
  FLastError = KeepMessage ? Msg : TAsaAlert::Check(Code, false);
  FLastErrorCode = Code;
  Terminate();
}

void TAsaAlertThread::Synchronize(const TThreadMethod& Method) {
  FSynchronizing = true;
  try {
    TThread::Synchronize(this, Method);
  } catch (...) {
    FSynchronizing = false;
    throw;
  }
  FSynchronizing = false;
}

// The handlers may free the component: each is called from a copy, and the component is not
// touched afterwards. An exception of a handler goes to the application's exception handler and
// the worker goes on.
void TAsaAlertThread::DoReceive() {
  if (!FOwner || !FOwner->FOnReceive || FOwner->ComponentState().Contains(csDestroying))
    return;
  const TReceiveEvent handler = FOwner->FOnReceive;
  FInHandler = true;
  try {
    handler(FOwner, FMsgName, FMsg, FMsgParam);
  } catch (...) {
    OrvApplicationHandleException(this);
  }
  FInHandler = false;
}

void TAsaAlertThread::DoTimeout() {
  if (!FOwner || !FOwner->FOnTimeout || FOwner->ComponentState().Contains(csDestroying))
    return;
  const TTimeoutEvent handler = FOwner->FOnTimeout;
  bool goOn = true;
  FInHandler = true;
  try {
    handler(FOwner, goOn);
  } catch (...) {
    OrvApplicationHandleException(this);
  }
  FInHandler = false;
  if (!goOn)
    Terminate();
}

void TAsaAlertThread::Orphan() {
  FOwner = nullptr;
  FOrphaned = true;
  OrphanedWorkers().push_back(this);
  SetOnTerminate([](TObject* Sender) {
    auto* worker = static_cast<TAsaAlertThread*>(Sender);
    std::erase(OrphanedWorkers(), worker);
    EndedWorkers().push_back(worker);
  });
  Terminate();
}

void OrvAlertInitialization() {
  RegisterClass(TAsaAlert::StaticClass());
}

void OrvAlertFinalization() {
  UnRegisterClass(TAsaAlert::StaticClass());
  // Serving the workers' end handlers needs the main thread.
  if (std::this_thread::get_id() != MainThreadID())
    return;
  while (!OrphanedWorkers().empty())
    OrphanedWorkers().back()->WaitFor();
  FreeEndedWorkers();
}

void OrvAlert::Register() {
  RegisterComponents(u"Orvane", {TAsaAlert::StaticClass()});
}

} // namespace orv
