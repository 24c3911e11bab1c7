#pragma once
// The catalogue the sys tables show, kept in the database file beside the user's tables:
// tables and views with their owners, their columns, and the procedures with their parameters
// (empty until procedures are defined). The caller's handle must be in system mode.
#include "dblib/engine/Database.h"
#include "dblib/engine/Rewrite.h"

#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <vector>

namespace dblib {

// Creates the catalogue tables and the alert queues a file lacks, lists the tables it does not
// list yet (owned by the first DBA) and the system's procedures; reads only, when the
// catalogue is complete.
void EnsureCatalogue(sqlite3* db);

// After a definition changed: new tables and views are listed with this owner, dropped ones
// leave the list, and the columns are listed afresh (a view that can no longer be read keeps
// the columns listed for it).
void SyncCatalogue(sqlite3* db, int64_t owner);

// The column that is a table's row number (its one key column, declared INTEGER); empty when
// it has none.
std::string RowNumberColumn(sqlite3* db, const std::string& table);

// Users and table owners as the rewrite asks for them.
class CatalogueNames : public NameResolver {
public:
  CatalogueNames(sqlite3* db, HandleGuard& guard) : FDb(db), FGuard(guard) {}
  std::optional<int64_t> UserId(const std::string& name) override;
  std::optional<int64_t> TableCreator(const std::string& table) override;
  std::vector<ColumnScale> Columns(const std::string& table) override;

private:
  sqlite3* FDb;
  HandleGuard& FGuard;
};

} // namespace dblib
