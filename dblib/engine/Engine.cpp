/*
 * Keeps the process's engines in a registry and, within each engine, its running databases and
 * connections. One mutex guards the registry and each engine has its own; starting an engine takes
 * the registry's first and then the engine's, so code holding an engine's mutex must not go for
 * the registry's. Stopping moves the affected connections out of the lists under the lock and ends
 * them after releasing it.
 */
#include "dblib/engine/Engine.h"

#include "dblib/engine/ConnectionString.h"
#include "dblib/engine/Passwords.h"
#include "dblib/engine/Status.h"

#include <algorithm>

namespace dblib {

namespace {

// Never destroyed, like the registry it guards, so a thread still running at process exit can lock
// it.
std::mutex& RegistryMutex() {
  static auto* mutex = new std::mutex;
  return *mutex;
}

// Kept for the life of the process: engines end with the last finalised area, not with the
// process's static destructors.
std::vector<std::shared_ptr<Engine>>& Registry() {
  static auto* engines = new std::vector<std::shared_ptr<Engine>>;
  return *engines;
}

std::string BaseName(const std::string& path) {
  size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

Engine::Engine(std::string name, std::string utilityFingerprint, bool autoStop)
    : FName(std::move(name)), FUtilityFingerprint(std::move(utilityFingerprint)),
      FAutoStop(autoStop) {}

std::shared_ptr<Database> Engine::StartDatabase(const std::string& file, const std::string& name,
                                                bool onPurpose) {
  // Resolved before the lock is taken; the comparison with the paths of running databases relies
  // on both being resolved.
  std::string path = Database::ResolveExisting(file);
  std::string dbName = name.empty() ? FilePrefix(path) : name;
  if (dbName.empty() || dbName.size() > 250 || EqualNoCase(dbName, "utility_db"))
    throw SqlError(kCannotStartDatabase, "'" + dbName + "' cannot name a database");
  std::lock_guard lock(FMutex);
  if (FStopped)
    throw SqlError(kEngineNotFound, FName);
  // Name and file must both be unused: starting a running file again under a second name fails
  // with kFileInUse, which reports the name it runs under.
  for (const auto& db : FDatabases) {
    if (EqualNoCase(db->Name(), dbName))
      throw SqlError(kDatabaseNameInUse, dbName);
    if (db->Path() == path)
      throw SqlError(kFileInUse, db->Name());
  }
  // Checking and starting happen under the lock, so two calls cannot both start one file; other
  // calls on this engine wait meanwhile. The lists change last, so a failure leaves them as they
  // were.
  Database::CheckFile(path, true);
  auto database = std::make_shared<Database>(dbName, path);
  database->Start();
  FDatabases.push_back(database);
  if (onPurpose)
    FStartedOnPurpose.push_back(database);
  return database;
}

std::shared_ptr<Database> Engine::FindDatabase(const std::string& name) const {
  std::lock_guard lock(FMutex);
  for (const auto& db : FDatabases)
    if (EqualNoCase(db->Name(), name))
      return db;
  return nullptr;
}

std::shared_ptr<Database> Engine::FindDatabaseByFile(const std::string& file) const {
  // A name without a folder is compared with the last part of each path, and the first match wins;
  // otherwise the file must exist to be found.
  bool bare = file.find_first_of("/\\") == std::string::npos;
  std::string resolved;
  if (!bare) {
    try {
      resolved = Database::ResolveExisting(file);
    } catch (const SqlError&) {
      return nullptr;
    }
  }
  std::lock_guard lock(FMutex);
  for (const auto& db : FDatabases)
    if (bare ? BaseName(db->Path()) == file : db->Path() == resolved)
      return db;
  return nullptr;
}

std::shared_ptr<Database> Engine::FirstDatabase() const {
  std::lock_guard lock(FMutex);
  return FDatabases.empty() ? nullptr : FDatabases.front();
}

// The victims list keeps the connections alive after they leave FConnections. Drop runs without
// the lock, because the mutex is not recursive and a call back into the engine would block
// forever.
void Engine::StopDatabase(const std::shared_ptr<Database>& database) {
  std::vector<std::shared_ptr<Connection>> victims;
  {
    std::lock_guard lock(FMutex);
    std::erase(FDatabases, database);
    std::erase(FStartedOnPurpose, database);
    auto ends = [&](const std::shared_ptr<Connection>& c) { return c->GetDatabase() == database; };
    std::copy_if(FConnections.begin(), FConnections.end(), std::back_inserter(victims), ends);
    std::erase_if(FConnections, ends);
  }
  for (const auto& connection : victims)
    connection->Drop();
}

void Engine::AddConnection(const std::shared_ptr<Connection>& connection) {
  std::lock_guard lock(FMutex);
  // Tested under the lock Shutdown sets it in, so no connection can join after the list was
  // emptied.
  if (FStopped)
    throw SqlError(kEngineNotFound, FName);
  connection->SetNumber(FNextConnection++);
  FConnections.push_back(connection);
}

// Only answers whether to stop; the stopping itself is left to the caller. A database started just
// for a connection does not hold the engine.
bool Engine::RemoveConnection(const std::shared_ptr<Connection>& connection) {
  std::lock_guard lock(FMutex);
  std::erase(FConnections, connection);
  return FAutoStop && FConnections.empty() && FStartedOnPurpose.empty();
}

std::shared_ptr<Connection> Engine::FindConnection(int number) const {
  std::lock_guard lock(FMutex);
  for (const auto& c : FConnections)
    if (c->Number() == number)
      return c;
  return nullptr;
}

void Engine::Shutdown() {
  std::vector<std::shared_ptr<Connection>> victims;
  {
    std::lock_guard lock(FMutex);
    FStopped = true;
    victims.swap(FConnections);
    FDatabases.clear();
    FStartedOnPurpose.clear();
  }
  for (const auto& connection : victims)
    connection->Drop();
}

namespace Engines {

std::shared_ptr<Engine> Find(const std::string& name) {
  std::lock_guard lock(RegistryMutex());
  for (const auto& e : Registry())
    if (EqualNoCase(e->Name(), name))
      return e;
  return nullptr;
}

std::shared_ptr<Engine> First() {
  std::lock_guard lock(RegistryMutex());
  return Registry().empty() ? nullptr : Registry().front();
}

// Returns a copy, so callers walk it without the registry lock, and the engines in it outlive a
// concurrent Stop.
std::vector<std::shared_ptr<Engine>> All() {
  std::lock_guard lock(RegistryMutex());
  return Registry();
}

std::shared_ptr<Engine> Start(const EngineStart& start) {
  if (start.name.empty() || start.name.size() > 250)
    throw SqlError(kBadStartLine, "the engine needs a name of 1 to 250 characters");
  std::string fingerprint = start.hasUtilityPassword && !start.utilityPassword.empty()
                                ? SecretFingerprint(start.utilityPassword)
                                : std::string();
  auto engine = std::make_shared<Engine>(start.name, fingerprint, start.autoStop);
  // Held until the engine is listed, so two starts of one name cannot both succeed. The engine is
  // registered only after its databases run; if one throws, the unlisted engine is simply
  // released.
  std::lock_guard lock(RegistryMutex());
  for (const auto& e : Registry())
    if (EqualNoCase(e->Name(), start.name))
      throw SqlError(kEngineRunning, start.name);
  for (const auto& db : start.databases)
    engine->StartDatabase(db.file, db.name, true);
  if (!start.connectionDatabase.file.empty())
    engine->StartDatabase(start.connectionDatabase.file, start.connectionDatabase.name, false);
  Registry().push_back(engine);
  return engine;
}

// Unlisted first, so that Find no longer hands the engine out while its connections are being
// ended.
void Stop(const std::shared_ptr<Engine>& engine) {
  {
    std::lock_guard lock(RegistryMutex());
    std::erase(Registry(), engine);
  }
  engine->Shutdown();
}

void StopAll() {
  std::vector<std::shared_ptr<Engine>> engines;
  {
    std::lock_guard lock(RegistryMutex());
    engines.swap(Registry());
  }
  for (const auto& engine : engines)
    engine->Shutdown();
}

bool IsFileRunning(const std::string& path) {
  for (const auto& engine : All())
    if (engine->FindDatabaseByFile(path))
      return true;
  return false;
}

} // namespace Engines

} // namespace dblib
