/*
 * Mirrors SQLite's own schema into dbsys_ tables and answers name lookups from both.
 * EnsureCatalogue checks for the tables first and builds the whole set in one transaction when
 * some are absent. SyncCatalogue then compares sqlite_schema with the listed tables and views and
 * rewrites their column rows through ReadColumns and ParseDeclaredType. The CatalogueNames methods
 * read the results on the same handle, each entering system mode for the length of the call.
 */
#include "dblib/engine/Catalogue.h"

#include "dblib/engine/Alerts.h"
#include "dblib/engine/Procedures.h"
#include "dblib/engine/Sqlite.h"
#include "dblib/engine/Status.h"
#include "dblib/engine/Types.h"

#include <vector>

namespace dblib {

namespace {

// SyncCatalogue fills dbsys_column by position, so a change to its column order must be made there
// too. table_id is the rowid, which SQLite assigns when an insert leaves it out.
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

struct TableColumn {
  std::string name, declared;
  bool notNull = false, key = false;
};

// The columns of a table or view of the main schema; SqlError when they cannot be read.
std::vector<TableColumn> ReadColumns(SqliteStatement& pragma, const std::string& table) {
  std::vector<TableColumn> columns;
  // The statement is reused from table to table, and SQLite refuses to bind to one that has been
  // stepped and not reset.
  pragma.Reset();
  pragma.Bind(1, table);
  while (pragma.Step())
    columns.push_back(
        {pragma.Text(0), pragma.Text(1), pragma.Integer(2) != 0, pragma.Integer(3) != 0});
  return columns;
}

} // namespace

void EnsureCatalogue(sqlite3* db) {
  SqliteStatement present(db,
                          "SELECT count(*) FROM sqlite_schema WHERE type = 'table' AND name IN"
                          " ('dbsys_table', 'dbsys_column', 'dbsys_procedure',"
                          " 'dbsys_procparm', 'dbsys_alert_subscriber', 'dbsys_alert_message')");
  // Six is the number of names in the list above; the two must change together, or a complete file
  // would be built again at each call.
  if (present.Step() && present.Integer(0) == 6)
    return;
  // Inside a caller's transaction nothing is begun, committed or rolled back here: after an error,
  // undoing the work is left to the caller.
  bool outer = sqlite3_get_autocommit(db) == 0;
  if (!outer)
    ExecSql(db, "BEGIN IMMEDIATE");
  try {
    ExecSql(db, kCatalogueTables);
    SyncCatalogue(db, kFirstDbaUserId);
    EnsureAlertTables(db);
    InstallSystemProcedures(db);
    if (!outer)
      ExecSql(db, "COMMIT");
  } catch (...) {
    // The result of the rollback is ignored, so that the caller gets the error that caused it.
    if (!outer)
      sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    throw;
  }
}

void SyncCatalogue(sqlite3* db, int64_t owner) {
  ExecSql(db, "DELETE FROM dbsys_table WHERE table_name NOT IN"
              " (SELECT name FROM sqlite_schema WHERE type IN ('table', 'view'))");
  // The underscore is a wildcard in LIKE, hence the escapes. SQLite's tables and the catalogue's
  // own stay unlisted.
  SqliteStatement add(
      db, "INSERT INTO dbsys_table(table_name, table_type, creator)"
          " SELECT name, CASE type WHEN 'view' THEN 'VIEW' ELSE 'BASE' END, ? FROM sqlite_schema"
          " WHERE type IN ('table', 'view') AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\'"
          " AND name NOT LIKE 'dbsys\\_%' ESCAPE '\\'"
          " AND name NOT IN (SELECT table_name FROM dbsys_table) ORDER BY rowid");
  add.Bind(1, owner).Step();
  // Runs after the table list is settled, since it drops the columns of ids no longer in it.
  ExecSql(db, "DELETE FROM dbsys_column WHERE table_id NOT IN (SELECT table_id FROM dbsys_table)");
  SqliteStatement tables(db, "SELECT table_id, table_name, table_type FROM dbsys_table");
  SqliteStatement columns(db, "SELECT name, type, \"notnull\", pk FROM pragma_table_info(?, 'main')"
                              " ORDER BY cid");
  SqliteStatement remove(db, "DELETE FROM dbsys_column WHERE table_id = ?");
  SqliteStatement insert(db, "INSERT INTO dbsys_column VALUES(?, ?, ?, ?, ?, ?, ?, ?)");
  while (tables.Step()) {
    int64_t id = tables.Integer(0);
    std::vector<TableColumn> list;
    try {
      list = ReadColumns(columns, tables.Text(1));
    } catch (const SqlError& e) {
      // A view that uses a table or view since dropped stays, as in SQLite, with the columns
      // it had; using it fails.
      if (tables.Text(2) != "VIEW" || (e.Code() != kTableNotFound && e.Code() != kColumnNotFound))
        throw;
      continue;
    }
    // Removed only once the new columns have been read, so a view skipped above keeps its old
    // rows.
    remove.Reset();
    remove.Bind(1, id).Step();
    // Column ids count from 1. A key column is listed as not null even if not declared so: "id
    // INTEGER PRIMARY KEY" in first place gets id 1, nulls N and pkey Y.
    for (size_t i = 0; i < list.size(); ++i) {
      SqlType type = ParseDeclaredType(list[i].declared);
      insert.Reset();
      insert.Bind(1, id)
          .Bind(2, static_cast<int64_t>(i) + 1)
          .Bind(3, list[i].name)
          .Bind(4, int64_t{DomainId(type)})
          .Bind(5, int64_t{DomainWidth(type)})
          .Bind(6, int64_t{type.scale})
          .Bind(7, std::string(list[i].notNull || list[i].key ? "N" : "Y"))
          .Bind(8, std::string(list[i].key ? "Y" : "N"))
          .Step();
    }
  }
}

std::string RowNumberColumn(sqlite3* db, const std::string& table) {
  SqliteStatement s(db, "SELECT name, type FROM pragma_table_info(?) WHERE pk > 0");
  s.Bind(1, table);
  std::string key;
  int keys = 0;
  // A key declared INT clears the name, as SQLite makes just INTEGER an alias of the rowid. With a
  // key of two INTEGER columns the count ends at 2 and the result is empty.
  for (; s.Step(); ++keys)
    key = EqualNoCase(s.Text(1), "INTEGER") ? s.Text(0) : std::string();
  return keys == 1 ? key : std::string();
}

std::vector<ColumnScale> CatalogueNames::Columns(const std::string& table) {
  SystemMode system(FGuard);
  SqliteStatement s(FDb, "SELECT name, type FROM pragma_table_info(?) ORDER BY cid");
  s.Bind(1, table);
  std::vector<ColumnScale> columns;
  while (s.Step()) {
    std::string declared = s.Text(1);
    SqlType type = ParseDeclaredType(declared);
    // A scale of -1 marks a column whose declared type is no decimal, apart from a decimal of
    // scale 0.
    columns.push_back(
        {s.Text(0), NamesDecimal(declared) ? type.scale : -1, type.code == kTypeUnsignedBigint});
  }
  return columns;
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
  // The column's NOCASE collation makes the lookup ignore ASCII case. A table not in the list
  // gives no value.
  if (s.Bind(1, table).Step())
    return s.Integer(0);
  return std::nullopt;
}

} // namespace dblib
