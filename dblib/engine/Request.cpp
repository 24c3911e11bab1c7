/*
 * Reports the outcome of a request to the caller through the SQLCA and the area's callbacks, and
 * takes connections down. Status goes out through WriteStatus; the debug, message and dropped
 * callbacks are passed over when not set.
 */
#include "dblib/engine/Request.h"

#include "dblib/engine/Engine.h"

#include <algorithm>
#include <climits>

namespace dblib {

void Finish(Tsqlca* sqlca, int32_t code, const std::string& detail, int64_t rows) {
  // An SQLCA without an area just gets its status written. The count is clamped to 32 bits, so
  // 3000000000 rows show as 2147483647.
  if (auto area = Areas::Find(sqlca))
    return Finish(*area, code, detail, rows);
  WriteStatus(sqlca, code, detail,
              static_cast<int32_t>(std::clamp<int64_t>(rows, INT32_MIN, INT32_MAX)));
}

void FinishWith(Area& area, int32_t code, const std::string& detail, int64_t rows) {
  WriteStatus(area.Sqlca(), code, detail,
              static_cast<int32_t>(std::clamp<int64_t>(rows, INT32_MIN, INT32_MAX)));
  area.RememberStatus(code, detail);
}

void RefuseBusy(const Connection& connection) {
  if (connection.WorksOnThisThread())
    throw SqlError(kBusyConnection);
  throw AreaInUse();
}

void Debug(const Area& area, const std::string& text) {
  if (auto callback = reinterpret_cast<TextCallback>(area.Callback(kCallbackDebug)))
    callback(area.Sqlca(), text.c_str());
}

void AreaEvents::Wait() {
  Notify(FArea, kCallbackWait);
}

void AreaEvents::Message(int type, const std::string& text) {
  if (auto callback = reinterpret_cast<MessageCallback>(FArea.Callback(kCallbackMessage)))
    callback(FArea.Sqlca(), static_cast<unsigned>(type), 0,
             static_cast<unsigned>(std::min<size_t>(text.size(), 65535)), text.c_str());
}

void AreaEvents::Debug(const std::string& text) {
  dblib::Debug(FArea, text);
}

void EndConnection(const std::shared_ptr<Connection>& connection) {
  auto engine = connection->GetEngine();
  bool stops = engine && engine->RemoveConnection(connection);
  // Dropped only once it is off the engine's list; the engine, kept alive by the local pointer,
  // stops after that.
  connection->Drop();
  if (stops)
    Engines::Stop(engine);
}

void ReportDropped(Area& area, const std::shared_ptr<Connection>& connection) {
  area.Detach(connection);
  connection->CloseIfDropped();
  std::string text = RenderStatus(kConnectionEnded, {});
  if (auto callback = reinterpret_cast<TextCallback>(area.Callback(kCallbackDropped)))
    callback(area.Sqlca(), text.c_str());
  // Written after the callback, so that the SQLCA ends with this status whatever the callback did
  // with it.
  Finish(area.Sqlca(), kConnectionEnded);
}

} // namespace dblib
