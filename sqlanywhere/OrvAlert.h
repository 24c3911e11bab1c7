#pragma once
// Unit OrvAlert: the alert listener. Applications post short messages to each other through
// the database's alert procedures (Send, Clear, on the application's session) and wait for
// them on a worker thread over a connection of the component's own, the listener connection;
// the worker hands every message, time-out and its own end to the main thread, where the
// component's events fire.
#include "platform/classes/Thread.h"
#include "platform/os/Event.h"
#include "sqlanywhere/OrvAsa.h"

#include <atomic>
#include <memory>

namespace orv {

enum TSubscriptionType : uint8_t { mtByNames, mtByUserID, mtByUserIDAndNames };
const vcl::TEnumInfo& TSubscriptionTypeInfo();

using TReceiveEvent = std::function<void(vcl::TObject* Sender, const vcl::String& MsgName,
                                         const vcl::String& Msg, vcl::Integer MsgParam)>;
using TTimeoutEvent = std::function<void(vcl::TObject* Sender, bool& Continue)>;

// ErrorCode holds the alert code or the database error code that it reports.
ORV_DECLARE_EXCEPTION(EAsaAlertException, EAsaException)

// The alert codes' messages.
extern const vcl::TResStringRec SOrvAlertInvalidHandle;
extern const vcl::TResStringRec SOrvAlertRequestCancelled;
extern const vcl::TResStringRec SOrvAlertInvalidMessageName;
extern const vcl::TResStringRec SOrvAlertNoMessageWaiting;
extern const vcl::TResStringRec SOrvAlertTimeout;
extern const vcl::TResStringRec SOrvAlertNoSubscribers;
extern const vcl::TResStringRec SOrvAlertSubscriberLimitExceeded;
extern const vcl::TResStringRec SOrvAlertIllegalFuncCall;
extern const vcl::TResStringRec SOrvAlertUnspecifiedError;
// The worker's own ends: a receive that keeps answering without a message, and an exception.
extern const vcl::TResStringRec SOrvAlertNoProgress;

class TAsaAlertThread;

class TAsaAlert : public vcl::TComponent {
  VCL_CLASS(TAsaAlert, vcl::TComponent)

  static TAsaAlert* Create(vcl::TComponent* AOwner) {
    return vcl::Construct(new TAsaAlert(AOwner));
  }
  // Stops the worker and waits for its end. Called from one of the component's handlers, it
  // leaves the listener connection to the worker, which frees it when it has ended.
  void Destroy() override;

  // Opens the listener connection with the session's settings and starts the worker; nothing
  // while waiting. A worker that is still ending is waited for first (serving the calls it
  // hands to the main thread); from one of its handlers the start follows its end.
  void Start();
  // Tells the worker to end, interrupts its receive and waits until it has left its body;
  // from one of its handlers it returns at once. Nothing while not waiting.
  void Stop();
  bool IsWaiting() const;
  // The subscription text: names, user or both as SubscriptionType says; empty while idle.
  vcl::String SubscribingFor() const;
  // Post and clear on the application's session, in its transaction (a post reaches the
  // listeners when it is committed).
  void Send(const vcl::String& MsgName, const vcl::String& Msg, vcl::Integer MsgParam);
  void Clear(const vcl::String& MsgName);

  // The message of an alert code (empty for other codes); with Raise, EAsaAlertException for
  // every code that has one except -4.
  static vcl::String Check(vcl::Integer Code, bool Raise);
  // The owner of the procedure as a quoted prefix ("\"SYS\"."), looked up with the cursor;
  // empty without cursor or when the look-up fails.
  static vcl::String GetProcCreator(const vcl::String& ProcName, TAsaSQL* Cursor);

  // Published.
  const vcl::String& MessageNames() const { return FMessageNames; }
  void SetMessageNames(const vcl::String& Value) { FMessageNames = Value; }
  TSubscriptionType SubscriptionType() const { return FSubscriptionType; }
  void SetSubscriptionType(TSubscriptionType Value) { FSubscriptionType = Value; }
  // EInvalidCast for a session of another class, nil for none.
  TAsaSession* GetSession() const;
  TAsaSession* Session() const { return GetSession(); }
  void SetSession(TAsaSession* Value);
  // Milliseconds for every receive call, 0 without limit; read at Start.
  vcl::Integer Timeout() const { return FTimeout; }
  void SetTimeout(vcl::Integer Value) { FTimeout = Value; }
  const TReceiveEvent& OnReceive() const { return FOnReceive; }
  void SetOnReceive(TReceiveEvent Value) { FOnReceive = std::move(Value); }
  const vcl::TNotifyEvent& OnStopped() const { return FOnStopped; }
  void SetOnStopped(vcl::TNotifyEvent Value) { FOnStopped = std::move(Value); }
  const TTimeoutEvent& OnTimeout() const { return FOnTimeout; }
  void SetOnTimeout(TTimeoutEvent Value) { FOnTimeout = std::move(Value); }

  // The listener connection.
  TAsaSession* DuplicateSession() const { return FDuplicateSession; }
  TAsaAlertThread* AlertThread() const { return FAlertThread; }

protected:
  explicit TAsaAlert(vcl::TComponent* AOwner);

private:
  void ThreadDone(vcl::TObject* Sender);
  bool InsideHandler() const;
  // Runs a procedure call on FAsaSQL and gives its result.
  vcl::Integer CallProc(const char16_t* ProcName, const char16_t* CallText,
                        const vcl::VarArgs& Values);

  TAsaAlertThread* FAlertThread = nullptr;
  // Shared with the worker, which may outlive the component (freed from a handler).
  std::shared_ptr<vcl::TSimpleEvent> FAlertWaiting;
  TAsaSession* FDuplicateSession = nullptr;
  TAsaSQL* FAsaSQL = nullptr;
  vcl::String FMessageNames;
  TSubscriptionType FSubscriptionType = mtByNames;
  vcl::Integer FTimeout = 0;
  TReceiveEvent FOnReceive;
  vcl::TNotifyEvent FOnStopped;
  TTimeoutEvent FOnTimeout;
  // A Start from a handler of the ending worker, run once it has ended.
  bool FRestart = false;
  bool FInThreadDone = false;
  // Cleared when the component is freed, so that a wait that served a handler which freed it
  // stops there.
  std::shared_ptr<bool> FAlive = std::make_shared<bool>(true);

  friend class TAsaAlertThread;
};

// The worker: subscribes, receives until it is told to end, unsubscribes. Once its end
// handler has run on the main thread, the next Start or Destroy of a listener joins and frees
// it.
class TAsaAlertThread : public vcl::TThread {
  VCL_CLASS(TAsaAlertThread, vcl::TThread)

  // Created suspended, with a cursor of its own on the listener connection.
  static TAsaAlertThread* Create(TAsaAlert* AOwner, TAsaSession* ASession) {
    return vcl::Construct(new TAsaAlertThread(AOwner, ASession));
  }
  void Destroy() override;

  bool IsWaiting() const { return !Terminated(); }
  // True while one of the component's handlers runs on the main thread for this worker.
  bool Synchronizing() const { return FSynchronizing; }
  vcl::Integer MsgHandle() const { return FMsgHandle; }
  const vcl::String& LastError() const { return FLastError; }
  vcl::Integer LastErrorCode() const { return FLastErrorCode; }

protected:
  TAsaAlertThread(TAsaAlert* AOwner, TAsaSession* ASession);

  void Execute() override;

private:
  void Synchronize(const vcl::TThreadMethod& Method);
  // A negative code ends the worker with the message (or, unless KeepMessage, the code's own).
  void CheckToTerminate(const vcl::String& Msg, vcl::Integer Code, bool KeepMessage);
  void DoReceive();
  void DoTimeout();
  void Subscribe();
  void ReceiveLoop();
  void Unsubscribe();
  // Runs a procedure call on the worker's cursor; false when the call failed.
  bool CallProc(const char16_t* ProcName, const char16_t* CallText, const vcl::VarArgs& Values);
  void CheckCallFailure();
  // The component was freed from one of its handlers: the worker keeps the listener
  // connection and frees it when it has ended.
  void Orphan();

  TAsaAlert* FOwner;
  std::atomic<bool> FSynchronizing{false};
  TAsaSQL* FAsaSQL = nullptr;
  std::atomic<vcl::Integer> FMsgHandle{0};
  vcl::String FMsgName;
  vcl::String FMsg;
  vcl::Integer FMsgParam = 0;
  vcl::String FLastError;
  vcl::Integer FLastErrorCode = 0;
  // Handed over by Start before the worker runs.
  TAsaSession* FSession;
  std::shared_ptr<vcl::TSimpleEvent> FWaiting;
  vcl::String FSubscription;
  vcl::Integer FTimeout = 0;
  // Set from right before the terminate test that precedes a receive call until the call has
  // returned: Stop cancels again while it is set.
  std::atomic<bool> FReceiving{false};
  bool FOrphaned = false;
  // Main thread only: one of the component's handlers runs for this worker.
  bool FInHandler = false;

  friend class TAsaAlert;
};

// Unit initialisation, run by the package when it is loaded: the form files' class of the
// listener.
void OrvAlertInitialization();
// Unit finalisation, run by the package when it is unloaded: waits for the workers of
// listeners freed from their own handlers and frees every ended worker.
void OrvAlertFinalization();

namespace OrvAlert {
// The unit's registration: TAsaAlert on the palette page "Orvane".
void Register();
} // namespace OrvAlert

} // namespace orv
