#pragma once
// Communication areas known to the library: per area its callbacks, its current connection
// and the full detail of its last status (sqlerrmc holds only 69 bytes of it).
#include "dblib/client/SqlRecords.h"
#include "dblib/engine/Connection.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

namespace dblib {

class Area {
public:
  explicit Area(Tsqlca* sqlca) : FSqlca(sqlca) {}
  Tsqlca* Sqlca() const { return FSqlca; }

  void SetCallback(int number, AnyCallback callback);
  AnyCallback Callback(int number) const;

  std::shared_ptr<Connection> CurrentConnection() const;
  // Makes a connection current and returns the one it replaces.
  std::shared_ptr<Connection> SetConnection(std::shared_ptr<Connection> connection);
  // Detaches the connection only if it is still the current one.
  void Detach(const std::shared_ptr<Connection>& connection);

  void RememberStatus(int32_t code, const std::string& detail);
  // The detail of the last status when the area still carries that code.
  std::string Detail(int32_t code) const;

  bool Initialised() const { return FInitialised; }
  void SetInitialised(bool value) { FInitialised = value; }

private:
  Tsqlca* FSqlca;
  mutable std::mutex FMutex;
  std::atomic<AnyCallback> FCallbacks[10] = {};
  std::shared_ptr<Connection> FConnection;
  std::atomic<int32_t> FLastCode{0};
  std::string FLastDetail;
  std::atomic<bool> FHasDetail{false}; // FLastDetail is not empty
  std::atomic<bool> FInitialised{false};
};

namespace Areas {
// The area's record, made on first use.
std::shared_ptr<Area> Get(Tsqlca* sqlca);
std::shared_ptr<Area> Find(Tsqlca* sqlca);
void Remove(Tsqlca* sqlca);
// Whether any area is still initialised.
bool AnyInitialised();
} // namespace Areas

} // namespace dblib
