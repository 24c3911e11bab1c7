// The session's status check, transactions, and the handlers of the library's callbacks.
#include "sqlanywhere/OrvAsa.h"

#include <algorithm>
#include <cstring>

using namespace vcl;

namespace orv {

namespace {

String StateOf(const Tsqlca& Status) {
  return AnsiToString(std::string_view(Status.sqlstate, strnlen(Status.sqlstate, 5)));
}

} // namespace

TAsaSessionOperation::TAsaSessionOperation(TAsaSession* Session) : FSession(Session) {
  ++FSession->FOperationDepth;
}

TAsaSessionOperation::~TAsaSessionOperation() {
  if (--FSession->FOperationDepth > 0 || !FSession->FTerminationPending)
    return;
  FSession->FTerminationPending = false;
  try {
    FSession->CloseTerminated(FSession->FPendingCode, FSession->FPendingMessage);
  } catch (...) {
    OrvApplicationHandleException(FSession);
  }
}

void TAsaSession::CloseTerminated(Integer Code, const String& Msg) {
  if (!Connected())
    return;
  Close();
  if (FOnConnectionTerminated)
    FOnConnectionTerminated(this);
  SetLastError(Format(u"Error %d: %s", {Code, Msg}));
  FLastErrorCode = Code;
}

String TAsaSession::StatusMessage(Tsqlca* Status) const {
  char buffer[512] = {};
  sqlerror_message(Status, buffer, sizeof buffer);
  buffer[sizeof buffer - 1] = 0;
  const auto length = static_cast<Integer>(std::strlen(buffer));
  TranslateChar(buffer, buffer, length, false);
  return AnsiToString(std::string_view(buffer, static_cast<size_t>(length)));
}

String TAsaSession::WarningText(Tsqlca* Status) const {
  return Format(u"Warning: %s (%s)", {StatusMessage(Status), StateOf(*Status)});
}

bool TAsaSession::Check(Pointer /*P*/, Integer /*A*/, Integer /*B*/, bool Raise) {
  const Integer code = sqlcaptr->sqlcode;
  FLastErrorCode = code;
  FLastError.clear();
  FLastErrorDeferred = false;
  if (code == 0 || code == 122)
    return true;

  if (code > 0) {
    // A warning, most often the end of a fetch, keeps its status and has its text made when it
    // is read; a parameter that fills sqlerrmc may go on in the library, which knows it by the
    // area: that text is made now.
    if (strnlen(sqlcaptr->sqlerrmc, sizeof sqlcaptr->sqlerrmc) < sizeof sqlcaptr->sqlerrmc) {
      FWarningStatus = *sqlcaptr;
      FLastErrorDeferred = true;
    } else {
      FLastError = WarningText(sqlcaptr);
    }
    return false;
  }

  const String message = StatusMessage(sqlcaptr);
  FLastError = Format(u"Error %d: %s (%s)", {code, message, StateOf(*sqlcaptr)});
  if (FOnError)
    FOnError(this);
  if ((code == -101 || code == -308) && Connected()) {
    if (FOperationDepth > 0) {
      // The operation that asked goes on with its own buffers; the close waits for its end.
      FTerminationPending = true;
      FPendingCode = code;
      FPendingMessage = message;
      FLastError = Format(u"Error %d: %s", {code, message});
    } else {
      CloseTerminated(code, message);
    }
  }
  if (Raise)
    RaiseLastError(EAsaException::StaticClass(), FLastError, FLastErrorCode);
  return false;
}

String TAsaSession::DeferredLastError() const {
  Tsqlca status = FWarningStatus;
  return WarningText(&status);
}

bool TAsaSession::CheckPopError(bool Raise) {
  SetLastError(FSavedLastError);
  FLastErrorCode = FSavedLastErrorCode;
  if (FSavedLastErrorCode < 0 && Raise)
    RaiseLastError(EAsaException::StaticClass(), FLastError, FLastErrorCode);
  return FSavedLastErrorCode == 0;
}

void TAsaSession::InternalCommit(bool Raise) {
  InternalNeedLibrary();
  CallTransaction(dbpp_commit, sqlcaptr);
  Check(nullptr, 0, 0, Raise);
}

void TAsaSession::InternalRollback() {
  InternalNeedLibrary();
  CallTransaction(dbpp_rollback, sqlcaptr);
  Check(nullptr, 0, 0, FWantExceptions);
}

void TAsaSession::StartCall(TAsaNotifyCallbackArgs* /*Args*/) {
  if (FOnServerStart && !IsDestroying())
    FOnServerStart(this);
}

void TAsaSession::FinishCall(TAsaNotifyCallbackArgs* /*Args*/) {
  if (FOnServerFinish && !IsDestroying())
    FOnServerFinish(this);
}

void TAsaSession::WaitCall(TAsaNotifyCallbackArgs* Args) {
  if (!FOnServerWait || IsDestroying())
    return;
  bool abortRequest = false;
  FOnServerWait(this, abortRequest);
  if (abortRequest)
    db_cancel_request(Args->sqlca);
}

void TAsaSession::ServerMessageCall(TAsaMessageCallbackArgs* Args) {
  if (!FOnServerMessage || IsDestroying())
    return;
  const size_t limit = std::min<size_t>(Args->length, 32766);
  const size_t length = Args->text ? strnlen(Args->text, limit) : 0;
  const String text = AnsiToString(std::string_view(Args->text, length));
  TServerMessageType type = smtUnknown;
  switch (Args->msgtype) {
  case 0:
    type = smtInfo;
    break;
  case 1:
    type = smtWarning;
    break;
  case 2:
    type = smtAction;
    break;
  case 3:
    type = smtStatus;
    break;
  }
  FOnServerMessage(this, type, Args->code, text);
}

void TAsaSession::ConnDroppedCall(TAsaTextCallbackArgs* /*Args*/) {
  if (FOnConnectionDropped && !IsDestroying())
    FOnConnectionDropped(this);
}

void TAsaSession::DebugMessageCall(TAsaTextCallbackArgs* Args) {
  if (!FOnDebugMessage || IsDestroying() || !Args->text)
    return;
  // Each run of line breaks ends a line; a closing line break adds none.
  const std::string_view text = Args->text;
  size_t start = 0;
  while (start < text.size()) {
    const size_t stop = text.find_first_of("\r\n", start);
    if (stop == std::string_view::npos) {
      FOnDebugMessage(this, AnsiToString(text.substr(start)));
      return;
    }
    FOnDebugMessage(this, AnsiToString(text.substr(start, stop - start)));
    start = text.find_first_not_of("\r\n", stop);
  }
}

void TAsaSession::LocateServerCall(TAsaLocateCallbackArgs* Args) {
  if (!FOnLocateServers || IsDestroying()) {
    Args->result = 0;
    return;
  }
  const Tserveraddress* server = Args->server;
  auto text = [](const char* p) { return p ? AnsiToString(p) : String(); };
  bool abortLocate = false;
  FOnLocateServers(this, text(server->name), text(server->address), server->port, abortLocate);
  if (abortLocate)
    Args->result = 0;
}

} // namespace orv
