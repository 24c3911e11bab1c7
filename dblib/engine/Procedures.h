#pragma once
// Stored procedures and functions of a database. Their definitions (CREATE [OR REPLACE]
// PROCEDURE or FUNCTION, DROP) live in the database file: the canonical text, the catalogue
// rows that sysprocedure and sysprocparm show, and a marker that every change renews. They are
// part of the definer's transaction. A connection compiles a procedure at its first use and
// keeps it until it finds the marker renewed, so that every connection sees what is committed
// (and its own changes); the marker is read again only after a transaction of the database
// ended or SQLite saw its file change. Procedures and functions share one namespace; anyone may
// call them, their owner or a DBA may replace or drop them. A stored function becomes known
// to a connection's SQLite handle where a statement first calls it. The system's procedures
// (owned by user 0, which no one may change) are listed alike, with bodies the engine runs
// itself.
#include "dblib/engine/ProcedureParser.h"
#include "dblib/engine/ProcedureRunner.h"
#include "dblib/engine/Sqlite.h"

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace dblib {

class CompiledProcedure;
class Connection;

// What a connection has compiled, and how its runs nest now.
class ProcedureCache {
public:
  ProcedureCache();
  ~ProcedureCache();
  ProcedureCache(const ProcedureCache&) = delete;
  ProcedureCache& operator=(const ProcedureCache&) = delete;

  // The procedure of that name (and of that owner, when one is given);
  // SqlError(kProcedureNotFound) when there is none.
  std::shared_ptr<CompiledProcedure> Find(Connection& connection, const QualifiedName& name);
  // Drops what is compiled: the connection changed a definition.
  void Forget();

  // The stored functions made known to the connection's SQLite handle.
  bool IsRegistered(const std::string& name) const;
  void MarkRegistered(const std::string& name);

  // The depth the connection's runs nest at, and whether one runs inside a stored function
  // that a statement called.
  int Depth() const { return FDepth; }
  void SetDepth(int depth) { FDepth = depth; }
  void EnterFunction() { ++FInFunctions; }
  void LeaveFunction() { --FInFunctions; }
  bool InsideFunction() const { return FInFunctions > 0; }

private:
  void Validate(Connection& connection);

  std::map<std::string, std::shared_ptr<CompiledProcedure>> FProcedures; // by lower-case name
  std::string FMarker;
  // When the marker was read: the database's count of ended transactions, SQLite's data
  // version of the file.
  bool FValidated = false;
  uint64_t FTransactionsEnded = 0;
  unsigned FDataVersion = 0;
  StatementHandle FMarkerQuery;
  std::set<std::string> FRegistered; // lower-case names
  int FDepth = 0;
  int FInFunctions = 0;
};

// What SQLite's function for a stored function knows.
struct StoredFunction {
  Connection* connection;
  std::string name;
};

// A procedure of the system: its definition, with an empty body, and the body the engine runs.
struct SystemProcedure {
  const char* name;
  const char* definition;
  NativeBody body;
};

// Lists the system's procedures in a file's catalogue, replacing their older rows; a user's
// procedure that holds one of their names keeps it. The handle must be in system mode.
void InstallSystemProcedures(sqlite3* db);

// Runs CREATE [OR REPLACE] PROCEDURE|FUNCTION or DROP PROCEDURE|FUNCTION.
void DefineProcedure(Connection& connection, const std::string& sql,
                     const std::vector<Token>& tokens);
// Makes the stored function of that name known to the connection's SQLite handle; false when
// there is none, or when the handle knows it already.
bool RegisterStoredFunction(Connection& connection, const std::string& name);

} // namespace dblib
