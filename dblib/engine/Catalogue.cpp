#include "dblib/engine/Catalogue.h"

#include "dblib/engine/Sqlite.h"
#include "dblib/engine/Status.h"
#include "dblib/engine/Types.h"

namespace dblib {

namespace {

constexpr const char* kCatalogueTables =
    "CREATE TABLE IF NOT EXISTS dbsys_table(table_id INTEGER PRIMARY KEY,"
    " table_name VARCHAR(128) NOT NULL UNIQUE COLLATE NOCASE, table_type VARCHAR(10) NOT NULL,"
    " creator INTEGER NOT NULL);"
    "CREATE TABLE IF NOT EXISTS dbsys_column(table_id INTEGER NOT NULL, column_id INTEGER NOT NULL,"
    " column_name VARCHAR(128) NOT NULL COLLATE NOCASE, domain_id SMALLINT NOT NULL,"
    " width INTEGER NOT NULL, scale SMALLINT NOT NULL, nulls CHAR(1) NOT NULL,"
    " pkey CHAR(1) NOT NULL, PRIMARY KEY(table_id, column_id));"
    "CREATE TABLE IF NOT EXISTS dbsys_procedure(proc_id INTEGER PRIMARY KEY,"
    " creator INTEGER NOT NULL, proc_name VARCHAR(128) NOT NULL COLLATE NOCASE,"
    " proc_defn LONG VARCHAR NOT NULL);"
    "CREATE TABLE IF NOT EXISTS dbsys_procparm(proc_id INTEGER NOT NULL, parm_id SMALLINT NOT NULL,"
    " parm_name VARCHAR(128) NOT NULL COLLATE NOCASE, parm_mode_in CHAR(1) NOT NULL,"
    " parm_mode_out CHAR(1) NOT NULL, parm_type SMALLINT NOT NULL, domain_id SMALLINT NOT NULL,"
    " width INTEGER NOT NULL, scale SMALLINT NOT NULL, PRIMARY KEY(proc_id, parm_id))";

} // namespace

void EnsureCatalogue(sqlite3* db) {
  SqliteStatement present(db, "SELECT count(*) FROM sqlite_schema WHERE type = 'table' AND name IN"
                              " ('dbsys_table', 'dbsys_column', 'dbsys_procedure',"
                              " 'dbsys_procparm')");
  if (present.Step() && present.Integer(0) == 4)
    return;
  bool outer = sqlite3_get_autocommit(db) == 0;
  if (!outer)
    ExecSql(db, "BEGIN IMMEDIATE");
  try {
    ExecSql(db, kCatalogueTables);
    SyncCatalogue(db, kFirstDbaUserId);
    if (!outer)
      ExecSql(db, "COMMIT");
  } catch (...) {
    if (!outer)
      sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    throw;
  }
}

void SyncCatalogue(sqlite3* db, int64_t owner) {
  ExecSql(db, "DELETE FROM dbsys_table WHERE table_name NOT IN"
              " (SELECT name FROM sqlite_schema WHERE type IN ('table', 'view'))");
  SqliteStatement add(
      db, "INSERT INTO dbsys_table(table_name, table_type, creator)"
          " SELECT name, CASE type WHEN 'view' THEN 'VIEW' ELSE 'BASE' END, ? FROM sqlite_schema"
          " WHERE type IN ('table', 'view') AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\'"
          " AND name NOT LIKE 'dbsys\\_%' ESCAPE '\\'"
          " AND name NOT IN (SELECT table_name FROM dbsys_table) ORDER BY rowid");
  add.Bind(1, owner).Step();
  ExecSql(db, "DELETE FROM dbsys_column");
  SqliteStatement tables(db, "SELECT table_id, table_name FROM dbsys_table");
  SqliteStatement columns(db, "SELECT cid, name, type, \"notnull\", pk FROM pragma_table_info(?)");
  SqliteStatement insert(db, "INSERT INTO dbsys_column VALUES(?, ?, ?, ?, ?, ?, ?, ?)");
  while (tables.Step()) {
    int64_t id = tables.Integer(0);
    std::string name = tables.Text(1);
    columns.Reset();
    columns.Bind(1, name);
    while (columns.Step()) {
      SqlType type = ParseDeclaredType(columns.Text(2));
      insert.Reset();
      insert.Bind(1, id)
          .Bind(2, columns.Integer(0) + 1)
          .Bind(3, columns.Text(1))
          .Bind(4, int64_t{DomainId(type)})
          .Bind(5, int64_t{DomainWidth(type)})
          .Bind(6, int64_t{type.scale})
          .Bind(7, std::string(columns.Integer(3) || columns.Integer(4) ? "N" : "Y"))
          .Bind(8, std::string(columns.Integer(4) ? "Y" : "N"))
          .Step();
    }
  }
}

std::optional<int64_t> CatalogueNames::UserId(const std::string& name) {
  SystemMode system(FGuard);
  if (auto user = FindUser(FDb, name))
    return user->id;
  return std::nullopt;
}

std::optional<int64_t> CatalogueNames::TableCreator(const std::string& table) {
  SystemMode system(FGuard);
  SqliteStatement s(FDb, "SELECT creator FROM dbsys_table WHERE table_name = ?");
  if (s.Bind(1, table).Step())
    return s.Integer(0);
  return std::nullopt;
}

} // namespace dblib
