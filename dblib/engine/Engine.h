#pragma once
// Engines: named objects of the process that hold running databases, the utility database
// and the connections to them; and the registry of all engines of the process.
#include "dblib/engine/Connection.h"
#include "dblib/engine/ConnectionString.h"
#include "dblib/engine/Database.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace dblib {

class Engine : public std::enable_shared_from_this<Engine> {
public:
  // utilityFingerprint empty: the utility database refuses every login.
  Engine(std::string name, std::string utilityFingerprint, bool autoStop);

  const std::string& Name() const { return FName; }
  const std::string& UtilityFingerprint() const { return FUtilityFingerprint; }

  // Starts a database file under a name (the file's prefix when empty). SqlError
  // kDatabaseNameInUse, kFileInUse, kCannotStartDatabase or kBadDatabaseFile. A database
  // started on purpose (not only for a connection's own use) keeps an auto-stopping engine
  // running.
  std::shared_ptr<Database> StartDatabase(const std::string& file, const std::string& name,
                                          bool onPurpose);
  std::shared_ptr<Database> FindDatabase(const std::string& name) const;
  // By the resolved path, or by the file name when given without folder.
  std::shared_ptr<Database> FindDatabaseByFile(const std::string& file) const;
  std::shared_ptr<Database> FirstDatabase() const;
  // Stops a database: its connections are ended.
  void StopDatabase(const std::shared_ptr<Database>& database);

  // Gives an opened connection its number and lists it; SqlError(kEngineNotFound) once the
  // engine has stopped.
  void AddConnection(const std::shared_ptr<Connection>& connection);
  // Unlists it; true when the engine is to stop now: it stops by itself and is left without
  // connections and without a database started on purpose.
  bool RemoveConnection(const std::shared_ptr<Connection>& connection);
  std::shared_ptr<Connection> FindConnection(int number) const;
  // Ends every connection and stops every database.
  void Shutdown();

private:
  std::string FName;
  std::string FUtilityFingerprint;
  bool FAutoStop;
  mutable std::mutex FMutex;
  std::vector<std::shared_ptr<Database>> FDatabases;
  std::vector<std::shared_ptr<Database>> FStartedOnPurpose; // a part of FDatabases
  std::vector<std::shared_ptr<Connection>> FConnections;
  int FNextConnection = 1;
  bool FStopped = false;
};

struct EngineStart {
  std::string name;
  std::string utilityPassword;
  bool hasUtilityPassword = false;
  bool autoStop = false;
  // Started on purpose: named on a start line, or by db_start_engine.
  std::vector<StartLineDatabase> databases;
  // The database of the connect that starts the engine, unless named above (file empty: none).
  StartLineDatabase connectionDatabase;
};

// The engines of the process. Names compare without regard to case.
namespace Engines {
std::shared_ptr<Engine> Find(const std::string& name);
std::shared_ptr<Engine> First();
std::vector<std::shared_ptr<Engine>> All();
// Starts an engine with its databases, all or nothing; SqlError(kEngineRunning) when one of
// that name runs.
std::shared_ptr<Engine> Start(const EngineStart& start);
void Stop(const std::shared_ptr<Engine>& engine);
void StopAll();
// Whether any engine runs the file (a resolved path).
bool IsFileRunning(const std::string& path);
} // namespace Engines

} // namespace dblib
