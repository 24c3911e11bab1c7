#pragma once
// A backup of a connection's database, page by page: a consistent copy of the database file
// taken when the backup starts (SQLite's backup of a committed state into a temporary file
// beside the database), and the transaction log as it stands when it is opened. Reading the
// log's last page with the rename gives the log a new unique name and starts an empty one;
// while other connections hold uncommitted writes that read answers kLogBusy.
#include "dblib/client/SqlRecords.h"
#include "dblib/engine/Database.h"

#include <cstdint>
#include <memory>
#include <string>

namespace dblib {

class Connection;

class Backup {
public:
  // The database file and the log, by the numbers the backup calls use.
  static constexpr int kDatabaseFile = 0;
  static constexpr int kLogFile = -2;

  // Takes the copy. SqlError for the utility database, a user without DBA authority and a
  // database whose backup runs already.
  explicit Backup(Connection& connection);
  ~Backup();
  Backup(const Backup&) = delete;
  Backup& operator=(const Backup&) = delete;

  int32_t PageSize() const { return FPageSize; }
  // Opens a file: its page count and bare name. SqlError(kRowNotFound) for a number the
  // database has no file of.
  struct OpenedFile {
    int64_t pages;
    std::string name;
  };
  OpenedFile Open(int file);
  void Close();
  // Delivers a page of the open file into the area's one binary variable (16-bit length, then
  // the bytes). With rename (the log only), the last page renames the log afterwards and gives
  // the renamed file's bare name; otherwise the result is empty.
  std::string ReadPage(int64_t page, Tsqlda* area, bool rename);

private:
  Connection& FConnection;
  std::shared_ptr<Database> FDatabase;
  std::string FCopy;
  int32_t FPageSize = 0;
  int FFile = 0;
  int FFd = -1;
  uint64_t FLength = 0;
  std::string FRenamed;
};

} // namespace dblib
