/*
 * Turns CREATE and DROP statements into catalogue rows, and those rows back into compiled
 * procedures on demand. DefineProcedure makes its checks, opens the transaction, rewrites the
 * rows, renews the marker and empties the connection's cache, in that order, so that a refused
 * statement writes nothing. Lookups go through ProcedureCache::Find, which validates the cache
 * against the marker and loads what is missing; RegisterStoredFunction builds on it to put a
 * function on the SQLite handle. The catalogue is accessed in system mode.
 */
#include "dblib/engine/Procedures.h"

#include "dblib/engine/Alerts.h"
#include "dblib/engine/Connection.h"
#include "dblib/engine/ConnectionString.h"
#include "dblib/engine/ProcedureRunner.h"
#include "dblib/engine/Status.h"
#include "dblib/engine/Types.h"
#include "dblib/engine/Workspace.h"

#include <optional>

namespace dblib {

namespace {

// SQLite's count of the changes it saw of the file, its own commits and others'.
unsigned DataVersion(sqlite3* db) {
  unsigned version = 0;
  sqlite3_file_control(db, "main", SQLITE_FCNTL_DATA_VERSION, &version);
  return version;
}

struct ProcedureRow {
  int64_t id;
  int64_t creator;
};

std::optional<ProcedureRow> FindRow(sqlite3* db, const std::string& name) {
  SqliteStatement s(db, "SELECT proc_id, creator FROM dbsys_procedure WHERE proc_name = ?");
  if (s.Bind(1, name).Step())
    return ProcedureRow{s.Integer(0), s.Integer(1)};
  return std::nullopt;
}

std::optional<ProcedureRow> FindRow(Connection& connection, const std::string& name) {
  SystemMode system(connection.Guard());
  return FindRow(connection.Handle(), name);
}

std::shared_ptr<CompiledProcedure> Load(Connection& connection, const std::string& name) {
  SystemMode system(connection.Guard());
  SqliteStatement s(connection.Handle(),
                    "SELECT p.proc_defn, p.creator, u.user_name FROM dbsys_procedure p"
                    " LEFT JOIN dbsys_user u ON u.user_id = p.creator WHERE p.proc_name = ?");
  if (!s.Bind(1, name).Step())
    return nullptr;
  std::string text = s.Text(0);
  auto procedure = std::make_shared<CompiledProcedure>(ParseDefinition(text, StatementTokens(text)),
                                                       s.Integer(1), s.Text(2));
  // Only rows owned by the system get a native body. A user's procedure that shares one of these
  // names, which InstallSystemProcedures leaves in place, runs its own compiled body.
  if (procedure->Creator() == kSystemUserId)
    for (const SystemProcedure& system : AlertProcedures())
      if (EqualNoCase(system.name, name))
        procedure->SetNative(system.body);
  return procedure;
}

// Every change of a definition renews the marker, so that connections compile afresh.
void RenewMarker(sqlite3* db) {
  // The value is random, not a counter, because the write rolls back with the transaction: a
  // counter going 5, 6, back to 5 and then to 6 for another definition would match a cache filled
  // from the abandoned 6.
  ExecSql(db, "INSERT OR REPLACE INTO dbsys_info VALUES('procedures', lower(hex(randomblob(8))))");
}

// The parameter rows must go too: a replacement reuses the id and numbers its rows from 1 again,
// so leftovers would mix with them.
void DeleteRows(sqlite3* db, int64_t id) {
  for (const char* sql : {"DELETE FROM dbsys_procparm WHERE proc_id = ?",
                          "DELETE FROM dbsys_procedure WHERE proc_id = ?"}) {
    SqliteStatement s(db, sql);
    s.Bind(1, id).Step();
  }
}

void InsertRows(sqlite3* db, const ProcedureDefinition& definition, const std::string& text,
                int64_t owner, const std::optional<ProcedureRow>& existing) {
  SqliteStatement procedure(db, "INSERT INTO dbsys_procedure(proc_id, creator, proc_name,"
                                " proc_defn) VALUES(?, ?, ?, ?)");
  // Left unbound, the id is NULL and SQLite assigns one, read back below before the parameter
  // inserts can move last_insert_rowid. A replacement binds the old id and so keeps it.
  if (existing)
    procedure.Bind(1, existing->id);
  procedure.Bind(2, owner).Bind(3, definition.name.name).Bind(4, text).Step();
  int64_t id = existing ? existing->id : sqlite3_last_insert_rowid(db);
  SqliteStatement parameter(db, "INSERT INTO dbsys_procparm VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?)");
  int64_t number = 0;
  // parm_type 0 a parameter, 1 a column of the result set, 4 a function's result.
  auto add = [&](const std::string& name, bool in, bool out, int64_t kind, const SqlType& type) {
    parameter.Reset();
    parameter.Bind(1, id)
        .Bind(2, ++number)
        .Bind(3, name)
        .Bind(4, std::string(in ? "Y" : "N"))
        .Bind(5, std::string(out ? "Y" : "N"))
        .Bind(6, kind)
        .Bind(7, int64_t{DomainId(type)})
        .Bind(8, int64_t{DomainWidth(type)})
        .Bind(9, int64_t{type.scale})
        .Step();
  };
  // The order of these calls fixes the numbers: a function f(a, b) gets 1 for its result, 2 for a
  // and 3 for b.
  if (definition.function)
    add(definition.name.name, false, true, 4, definition.returns);
  for (const auto& p : definition.parameters)
    add(p.name, p.mode != ParameterMode::kOut, p.mode != ParameterMode::kIn, 0, p.type);
  for (const auto& column : definition.result)
    add(column.name, false, true, 1, column.type);
}

// The owner of a definition or a DBA may change it; the system's procedures stay.
void RequireChangeable(Connection& connection, int64_t creator) {
  if (creator == kSystemUserId)
    throw SqlError(kPermissionDenied, "the procedures of the system cannot be changed");
  if (creator != connection.User().id)
    RequireDba(connection, "change the procedures of other users");
}

// A function may not take the name of a keyword or of a function SQLite has built in.
void CheckFunctionName(Connection& connection, const std::string& name) {
  if (sqlite3_keyword_check(name.c_str(), static_cast<int>(name.size())) || !IsWordName(name))
    throw SqlError(kBadArgument, "a function cannot be named " + name);
  // A function this connection has already registered would answer the probe itself, and CREATE OR
  // REPLACE would be refused as a clash with a built-in.
  if (connection.GetWorkspace().Procedures().IsRegistered(name))
    return;
  sqlite3_stmt* probe = nullptr;
  std::string sql = "SELECT " + name + "()";
  int rc = sqlite3_prepare_v2(connection.Handle(), sql.c_str(), -1, &probe, nullptr);
  std::string message = sqlite3_errmsg(connection.Handle());
  sqlite3_finalize(probe);
  // The probe is prepared, never run. random() prepares without error and abs() fails on its
  // argument count, so both names are taken; an unknown name gives another message and passes.
  if (rc == SQLITE_OK || message.rfind("wrong number of arguments", 0) == 0)
    throw SqlError(kItemExists, "the built-in function " + name);
}

void Create(Connection& connection, const std::string& sql, const std::vector<Token>& tokens) {
  ProcedureDefinition definition = ParseDefinition(sql, tokens);
  // Compiled only for the errors it throws: a body the engine does not run is refused here, before
  // a transaction is opened.
  CompiledProcedure check(definition, 0, {});
  sqlite3* db = connection.Handle();
  UserRecord owner = connection.User();
  if (!definition.name.owner.empty()) {
    SystemMode system(connection.Guard());
    auto user = FindUser(db, definition.name.owner);
    if (!user)
      throw SqlError(kUserNotFound, definition.name.owner);
    owner = *user;
  }
  if (owner.id == kSystemUserId)
    throw SqlError(kPermissionDenied, "the procedures of the system cannot be changed");
  if (owner.id != connection.User().id)
    RequireDba(connection, "define procedures for other users");
  if (definition.function)
    CheckFunctionName(connection, definition.name.name);
  auto existing = FindRow(connection, definition.name.name);
  if (existing && !definition.orReplace)
    throw SqlError(kItemExists, "the procedure " + definition.name.name);
  if (existing)
    RequireChangeable(connection, existing->creator);
  connection.EnterTransaction(true);
  SystemMode system(connection.Guard());
  if (existing)
    DeleteRows(db, existing->id);
  // The new row takes `owner` as its creator even when it replaces another user's, so a DBA who
  // replaces ann's procedure without naming ann becomes its owner.
  InsertRows(db, definition, CanonicalText(definition, owner.name), owner.id, existing);
  RenewMarker(db);
  connection.GetWorkspace().Procedures().Forget();
}

void Drop(Connection& connection, const DropSyntax& drop) {
  auto row = FindRow(connection, drop.name.name);
  // A wrong owner counts as no such procedure: with IF EXISTS, dropping bob.p does nothing when p
  // belongs to ann; without it the error is kProcedureNotFound, not a missing permission.
  if (row && !drop.name.owner.empty()) {
    SystemMode system(connection.Guard());
    auto owner = FindUser(connection.Handle(), drop.name.owner);
    if (!owner || owner->id != row->creator)
      row.reset();
  }
  if (!row) {
    if (drop.ifExists)
      return;
    throw SqlError(kProcedureNotFound, drop.name.name);
  }
  RequireChangeable(connection, row->creator);
  connection.EnterTransaction(true);
  SystemMode system(connection.Guard());
  DeleteRows(connection.Handle(), row->id);
  RenewMarker(connection.Handle());
  connection.GetWorkspace().Procedures().Forget();
}

} // namespace

ProcedureCache::ProcedureCache() = default;
ProcedureCache::~ProcedureCache() = default;

// Two cheap counters decide whether the marker has to be read at all. A failed read leaves the
// remembered state alone, so the next call tries again.
void ProcedureCache::Validate(Connection& connection) {
  sqlite3* db = connection.Handle();
  if (!connection.GetDatabase())
    throw SqlError(kNotInUtility);
  // Taken before the marker is read, so that a transaction ending meanwhile leaves an older count
  // here and forces another read next time.
  uint64_t ended = connection.GetDatabase()->TransactionsEnded();
  if (FValidated && ended == FTransactionsEnded && DataVersion(db) == FDataVersion)
    return;
  SystemMode system(connection.Guard());
  if (!FMarkerQuery)
    FMarkerQuery = PrepareOne(db, "SELECT value FROM dbsys_info WHERE key = 'procedures'");
  sqlite3_stmt* s = FMarkerQuery.get();
  int rc = sqlite3_step(s);
  std::string marker;
  if (rc == SQLITE_ROW)
    marker = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
  // The statement is kept, and left standing on its row it would hold a read transaction open, so
  // it is reset before anything below can throw.
  sqlite3_reset(s);
  if (rc != SQLITE_ROW && rc != SQLITE_DONE)
    ThrowSqlite(db, rc);
  if (marker != FMarker)
    FProcedures.clear();
  FMarker = marker;
  FValidated = true;
  FTransactionsEnded = ended;
  // Asked for again after the query, because SQLite notices other connections' commits only when
  // it reads the file; the number from before could cause a needless second read.
  FDataVersion = DataVersion(db);
}

std::shared_ptr<CompiledProcedure> ProcedureCache::Find(Connection& connection,
                                                        const QualifiedName& name) {
  Validate(connection);
  std::string key = LowerCase(name.name);
  auto it = FProcedures.find(key);
  std::shared_ptr<CompiledProcedure> procedure;
  if (it != FProcedures.end()) {
    procedure = it->second;
  } else {
    procedure = Load(connection, name.name);
    if (!procedure)
      throw SqlError(kProcedureNotFound, name.name);
    // Cached under the name alone, before the owner is checked, as owners share one namespace.
    // Missing names are not cached.
    FProcedures.emplace(key, procedure);
  }
  if (!name.owner.empty() && !EqualNoCase(name.owner, procedure->CreatorName()))
    throw SqlError(kProcedureNotFound, name.owner + "." + name.name);
  return procedure;
}

// Within an open transaction neither counter need move, so the flag is cleared to make the next
// Find read the marker. FRegistered stays, since SQLite still knows those functions.
void ProcedureCache::Forget() {
  FProcedures.clear();
  FValidated = false;
}

bool ProcedureCache::IsRegistered(const std::string& name) const {
  return FRegistered.count(LowerCase(name)) != 0;
}

void ProcedureCache::MarkRegistered(const std::string& name) {
  FRegistered.insert(LowerCase(name));
}

void InstallSystemProcedures(sqlite3* db) {
  SqliteStatement owner(db, "SELECT user_name FROM dbsys_user WHERE user_id = ?");
  owner.Bind(1, kSystemUserId).Step();
  std::string ownerName = owner.Text(0);
  for (const SystemProcedure& system : AlertProcedures()) {
    std::string text = system.definition;
    ProcedureDefinition definition = ParseDefinition(text, StatementTokens(text));
    auto existing = FindRow(db, definition.name.name);
    if (existing && existing->creator != kSystemUserId)
      continue;
    if (existing)
      DeleteRows(db, existing->id);
    InsertRows(db, definition, CanonicalText(definition, ownerName), kSystemUserId, existing);
  }
  RenewMarker(db);
}

void DefineProcedure(Connection& connection, const std::string& sql,
                     const std::vector<Token>& tokens) {
  if (connection.IsUtility())
    throw SqlError(kNotInUtility);
  if (tokens[0].Is("DROP"))
    Drop(connection, ParseDrop(tokens));
  else
    Create(connection, sql, tokens);
}

bool RegisterStoredFunction(Connection& connection, const std::string& name) {
  ProcedureCache& cache = connection.GetWorkspace().Procedures();
  if (connection.IsUtility() || cache.IsRegistered(name))
    return false;
  std::shared_ptr<CompiledProcedure> procedure;
  try {
    procedure = cache.Find(connection, {{}, name});
  } catch (const SqlError& e) {
    if (e.Code() == kProcedureNotFound)
      return false;
    throw;
  }
  if (!procedure->IsFunction())
    return false;
  sqlite3* db = connection.Handle();
  // SQLite frees the data with the function, also when the registration fails.
  auto* data = new StoredFunction{&connection, name};
  // The data carries the name and not the compiled procedure, since the registration outlasts
  // replacements of the function. -1 accepts any number of arguments, and without
  // SQLITE_DETERMINISTIC SQLite does not assume that equal arguments give equal results.
  int rc = sqlite3_create_function_v2(
      db, name.c_str(), -1, SQLITE_UTF8, data, CallStoredFunction, nullptr, nullptr,
      [](void* function) { delete static_cast<StoredFunction*>(function); });
  if (rc != SQLITE_OK)
    ThrowSqlite(db, rc);
  cache.MarkRegistered(name);
  return true;
}

} // namespace dblib
