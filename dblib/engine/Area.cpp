#include "dblib/engine/Area.h"

#include "dblib/engine/Status.h"

#include <map>

namespace dblib {

namespace {

// Enough for the statuses a caller saves around a few calls of its own and writes back.
constexpr size_t kKeptStatuses = 8;

} // namespace

void Area::SetCallback(int number, AnyCallback callback) {
  if (number < 0 || number >= 10)
    return;
  // Under the lock, so that the mask of registered callbacks agrees with the callbacks.
  std::lock_guard lock(FMutex);
  FCallbacks[number] = callback;
  if (callback)
    FRegistered.fetch_or(1u << number);
  else
    FRegistered.fetch_and(~(1u << number));
}

std::shared_ptr<Connection> Area::SetConnection(std::shared_ptr<Connection> connection) {
  return FConnection.exchange(std::move(connection));
}

void Area::Detach(const std::shared_ptr<Connection>& connection) {
  auto expected = connection;
  FConnection.compare_exchange_strong(expected, nullptr);
}

void Area::KeepStatus(int32_t code, const std::string& detail) {
  std::lock_guard lock(FMutex);
  FKept.push_front({code, detail});
  if (FKept.size() > kKeptStatuses)
    FKept.pop_back();
}

std::string Area::FullDetail(int32_t code, const std::string& sqlerrmc) const {
  if (sqlerrmc.size() == kSqlerrmcBytes) {
    std::lock_guard lock(FMutex);
    for (const auto& kept : FKept)
      if (kept.code == code && kept.detail.starts_with(sqlerrmc))
        return kept.detail;
  }
  return sqlerrmc;
}

namespace Areas {

namespace {

std::mutex& AreasMutex() {
  static auto* mutex = new std::mutex;
  return *mutex;
}

std::map<Tsqlca*, std::shared_ptr<Area>>& AreaMap() {
  static auto* areas = new std::map<Tsqlca*, std::shared_ptr<Area>>;
  return *areas;
}

// Every removal makes the areas the threads remember stale.
std::atomic<uint64_t> gGeneration{0};

struct RememberedArea {
  Tsqlca* sqlca = nullptr;
  uint64_t generation = 0;
  std::shared_ptr<Area> area;
};

} // namespace

std::shared_ptr<Area> Get(Tsqlca* sqlca) {
  // A thread calls on the same area again and again; it finds it without the lock.
  thread_local RememberedArea remembered;
  uint64_t generation = gGeneration.load(std::memory_order_acquire);
  if (remembered.sqlca == sqlca && remembered.generation == generation)
    return remembered.area;
  std::lock_guard lock(AreasMutex());
  auto& area = AreaMap()[sqlca];
  if (!area)
    area = std::make_shared<Area>(sqlca);
  remembered = {sqlca, generation, area};
  return area;
}

std::shared_ptr<Area> Find(Tsqlca* sqlca) {
  std::lock_guard lock(AreasMutex());
  auto it = AreaMap().find(sqlca);
  return it == AreaMap().end() ? nullptr : it->second;
}

void Remove(Tsqlca* sqlca) {
  std::lock_guard lock(AreasMutex());
  AreaMap().erase(sqlca);
  gGeneration.fetch_add(1, std::memory_order_release);
}

bool AnyInitialised() {
  std::lock_guard lock(AreasMutex());
  for (const auto& [sqlca, area] : AreaMap())
    if (area->Initialised())
      return true;
  return false;
}

} // namespace Areas

} // namespace dblib
