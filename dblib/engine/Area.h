#pragma once
// Communication areas known to the library: per area its callbacks, its current connection
// and the full detail of its recent statuses whose detail filled sqlerrmc.
#include "dblib/client/SqlRecords.h"
#include "dblib/engine/Connection.h"
#include "dblib/engine/Status.h"

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

namespace dblib {

class Area {
public:
  explicit Area(Tsqlca* sqlca) : FSqlca(sqlca) {}
  Tsqlca* Sqlca() const { return FSqlca; }

  void SetCallback(int number, AnyCallback callback);
  AnyCallback Callback(int number) const {
    return number >= 0 && number < 10 ? FCallbacks[number].load() : nullptr;
  }

  // Whether any callback is registered: only a callback reads the area while a request runs.
  bool HasCallbacks() const { return FRegistered.load(std::memory_order_relaxed) != 0; }

  std::shared_ptr<Connection> CurrentConnection() const { return FConnection.load(); }
  // Makes a connection current and returns the one it replaces.
  std::shared_ptr<Connection> SetConnection(std::shared_ptr<Connection> connection);
  // Detaches the connection only if it is still the current one.
  void Detach(const std::shared_ptr<Connection>& connection);

  // Keeps the detail of a status written to the area when sqlerrmc cannot hold it whole.
  void RememberStatus(int32_t code, const std::string& detail) {
    // A shorter detail is in sqlerrmc whole: most statuses keep nothing and take no lock.
    if (detail.size() >= kSqlerrmcBytes)
      KeepStatus(code, detail);
  }
  // The full detail of the status the area holds, given its code and sqlerrmc text: the
  // newest kept detail of that code that sqlerrmc is the cut of, else the text itself. A
  // status the caller saved and wrote back after other calls thus keeps its detail.
  std::string FullDetail(int32_t code, const std::string& sqlerrmc) const;

  bool Initialised() const { return FInitialised; }
  void SetInitialised(bool value) { FInitialised = value; }

private:
  void KeepStatus(int32_t code, const std::string& detail);

  Tsqlca* FSqlca;
  mutable std::mutex FMutex; // guards FKept
  std::atomic<AnyCallback> FCallbacks[10] = {};
  std::atomic<unsigned> FRegistered{0}; // a bit per registered callback
  // Atomic, as every request reads it: a copy costs no lock.
  std::atomic<std::shared_ptr<Connection>> FConnection;
  struct KeptStatus {
    int32_t code;
    std::string detail;
  };
  std::deque<KeptStatus> FKept; // newest first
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
