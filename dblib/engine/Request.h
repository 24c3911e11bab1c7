#pragma once
// How an entry point runs: its status written once at the end from whatever the body threw,
// and, for a request on the area's connection, the start and finish callbacks around it,
// waits and messages while it runs, and the report of a connection the engine ended.
#include "dblib/engine/Area.h"
#include "dblib/engine/Status.h"

#include <climits>
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <type_traits>

namespace dblib {

// Writes the final status of a call (rows into sqlerrd[2]) and keeps its full detail.
void Finish(Tsqlca* sqlca, int32_t code, const std::string& detail = {}, int64_t rows = 0);
void FinishWith(Area& area, int32_t code, const std::string& detail, int64_t rows);
inline void Finish(Area& area, int32_t code, const std::string& detail, int64_t rows) {
  // A success without a detail keeps nothing and has its row count in range.
  if (code == kOk && detail.empty() && rows >= 0 && rows <= INT32_MAX)
    return WriteOk(area.Sqlca(), static_cast<int32_t>(rows));
  FinishWith(area, code, detail, rows);
}

// Runs a body that returns a row count (or a whole outcome); what it throws becomes the
// outcome.
template <class Body>
Outcome Capture(Body body) {
  Outcome outcome;
  try {
    if constexpr (std::is_same_v<std::invoke_result_t<Body>, Outcome>)
      outcome = body();
    else
      outcome.rows = body();
  } catch (const SqlError& e) {
    outcome.code = e.Code();
    outcome.detail = e.Detail();
    outcome.rows = e.Rows();
  } catch (const std::bad_alloc&) {
    outcome.code = kOutOfMemory;
  } catch (const std::exception& e) {
    outcome.code = kGeneralError;
    outcome.detail = e.what();
  } catch (...) {
    outcome.code = kGeneralError;
  }
  return outcome;
}

// Thrown by a call that finds the area's status owned by a request of another thread.
struct AreaInUse {};

// Refuses a call on a connection that runs a request: on the request's own thread (a call
// from one of its callbacks) with kBusyConnection; from another thread with AreaInUse, since
// the area's status belongs to that request and its thread.
[[noreturn]] void RefuseBusy(const Connection& connection);

// Runs an entry point's body, which writes its own status on success; a failure becomes the
// area's status. False, with nothing written, without an area or when the body met AreaInUse.
template <class Body>
bool Guarded(Tsqlca* sqlca, Body body) {
  if (!sqlca)
    return false;
  bool inUse = false;
  Outcome outcome = Capture([&]() -> int64_t {
    try {
      body();
    } catch (const AreaInUse&) {
      inUse = true;
    }
    return 0;
  });
  if (inUse)
    return false;
  if (outcome.code != kOk)
    Finish(sqlca, outcome.code, outcome.detail);
  return true;
}

inline void Notify(const Area& area, int number) {
  if (auto callback = reinterpret_cast<NotifyCallback>(area.Callback(number)))
    callback(area.Sqlca());
}
void Debug(const Area& area, const std::string& text);

// A request's events delivered through the area's callbacks.
class AreaEvents : public RequestEvents {
public:
  explicit AreaEvents(const Area& area) : FArea(area) {}
  void Wait() override;
  void Message(int type, const std::string& text) override;
  void Debug(const std::string& text) override;

private:
  const Area& FArea;
};

// Ends a connection for its owner: unlisted, rolled back, closed; an auto-started engine
// that has lost its last connection stops, unless it holds a database started on purpose.
void EndConnection(const std::shared_ptr<Connection>& connection);

// The first call that meets a connection the engine ended: callback 8, then -308; the area
// is without a connection afterwards.
void ReportDropped(Area& area, const std::shared_ptr<Connection>& connection);

// A request on the area's connection. The body takes the connection and returns the rows
// for sqlerrd[2] (or an outcome, for a success with a detail for sqlerrmc). As Guarded, false
// when refused for a request of another thread.
template <class Body>
bool OnConnection(Tsqlca* sqlca, Body body) {
  return Guarded(sqlca, [&] {
    auto area = Areas::Get(sqlca);
    auto connection = area->CurrentConnection();
    if (!connection)
      throw SqlError(kNotConnected);
    AreaEvents events(*area);
    if (!connection->TryBegin(&events))
      RefuseBusy(*connection);
    if (connection->IsDropped()) {
      connection->End();
      return ReportDropped(*area, connection);
    }
    // A cleared status while the request runs: its callbacks read no trace of the previous
    // call. Without callbacks nothing reads it before the status the request ends with.
    if (area->HasCallbacks())
      WriteOk(sqlca);
    Notify(*area, kCallbackStart);
    Outcome outcome = Capture([&]() -> decltype(body(*connection)) { return body(*connection); });
    // A cancelled lock wait ends as a cancelled request, not as a lock time-out.
    if (outcome.code == kLockTimeout && connection->CancelRequested())
      outcome = {kCancelled, {}, 0};
    connection->End();
    Notify(*area, kCallbackFinish);
    if (connection->IsDropped())
      return ReportDropped(*area, connection);
    Finish(*area, outcome.code, outcome.detail, outcome.rows);
  });
}

} // namespace dblib
