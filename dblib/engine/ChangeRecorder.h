#pragma once
// What a connection's open transaction changed, recorded for the transaction log: every row
// change of the main database (trigger and cascade changes included) through SQLite's pre-update
// hook, and the definition statements between them, in order. The commit writes them to the log
// as one record before SQLite commits; a commit of recorded changes that does not come through
// here is refused, so that no committed transaction misses the log.
//
// Rows are kept as they come, in the value format of SQLite's changesets; the changesets
// themselves are made when the transaction commits, from the tables' keys as they were when the
// changes happened (a definition statement closes the segment of changes before it).
//
// What SQLite undoes within the transaction is undone here too: a virtual table of the
// recorder's joins every write transaction, so that SQLite tells it of every savepoint, the
// statements' own among them (a failed statement rolls back to its savepoint, one under OR FAIL
// releases it), and of the transaction's end.
#include "dblib/engine/Database.h"
#include "dblib/engine/Sqlite.h"
#include "dblib/engine/TransactionLog.h"

#include <sqlite3.h>

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

namespace dblib {

// Bytes that grow at their end without being copied each time (realloc may move them in place)
// and without being cleared first.
class ByteBuffer {
public:
  ByteBuffer() = default;
  ByteBuffer(ByteBuffer&& other) noexcept;
  ByteBuffer& operator=(ByteBuffer&& other) noexcept;
  ~ByteBuffer();
  // n more bytes at the end, to be written; SqlError-free, std::bad_alloc when memory runs out.
  char* Extend(size_t n) {
    if (FSize + n > FCapacity)
      Grow(n);
    char* at = FData + FSize;
    FSize += n;
    return at;
  }
  void Truncate(size_t size) {
    if (size < FSize)
      FSize = size;
  }
  const char* Data() const { return FData; }
  size_t Size() const { return FSize; }

private:
  void Grow(size_t n);
  char* FData = nullptr;
  size_t FSize = 0;
  size_t FCapacity = 0;
};

class ChangeRecorder {
public:
  ChangeRecorder(sqlite3* db, HandleGuard& guard, TransactionLog& log);
  ~ChangeRecorder();
  ChangeRecorder(const ChangeRecorder&) = delete;
  ChangeRecorder& operator=(const ChangeRecorder&) = delete;

  // A place in the recorded changes.
  struct Mark {
    size_t segment = 0;
    size_t offset = 0;
  };
  Mark Position() const;
  void RollbackTo(const Mark& mark);
  bool Empty() const;

  // Joins the open write transaction, once: SQLite then reports its savepoints and its end.
  void Join();
  // Around a definition statement: before it the keys of the tables changed so far are taken;
  // after it, when it changed the database's schema, its text joins the record.
  void BeforeDefinition();
  void AfterDefinition(const std::string& sql);

  // A prepared insert of one row whose values all come from host variables knows the fields of
  // its row before it runs (in the recorded form, see PutFields): while it is armed, the
  // pre-update hook records that row from them instead of unpacking it from SQLite's record.
  // The hook takes them only for an insert into table (TableNumber) at the top level with the
  // given number of columns, and only while SQLite has not prepared the statement again since
  // it was armed (prepares: its SQLITE_STMTSTATUS_REPREPARE then; a schema change prepares it
  // again); otherwise it unpacks the row as usual.
  uint32_t TableNumber(const std::string& table);
  void ArmInsert(sqlite3_stmt* statement, int prepares, uint32_t table, int columns,
                 const char* fields, size_t size);
  void Disarm() { FArmed.statement = nullptr; }
  // Whether the database's text is UTF-8 (stored text is then the bytes bound to it).
  bool Utf8() const { return FUtf8; }

  // Writes the transaction's record to the log, then runs commit (SQLite's COMMIT); when that
  // fails the record is taken back out of the log and the transaction stays open.
  void Commit(const std::function<void()>& commit);
  // The transaction ended without a commit.
  void Clear();

private:
  struct TableShape {
    bool resolved = false;
    bool exists = false;
    bool byRowid = false;   // no primary key: the rowid keys the rows
    int columns = 0;        // of the changeset: the table's columns but the generated ones
    int recorded = 0;       // of the recorded rows: every column
    std::vector<bool> kept; // by recorded value whether the changeset has it; empty: all
    // A virtual generated column before a key column: SQLite gives the rowid for a value that
    // is not the key's.
    bool misaligned = false;
    std::string keys; // per column its place in the primary key (0: none), as SQLite gives it
  };
  struct Segment {
    ByteBuffer changes;             // the rows as recorded
    std::vector<TableShape> shapes; // by table index, once the segment is closed
    std::vector<bool> used;         // by table index
    std::vector<std::string> after; // definition statements that followed the segment
  };

  static void PreUpdate(void* self, sqlite3* db, int op, const char* schema, const char* table,
                        sqlite3_int64 oldKey, sqlite3_int64 newKey);
  static int CommitHook(void* self);
  static void RollbackHook(void* self);
  // The savepoints SQLite reports, by their number.
  void SavepointBegun(int number);
  void SavepointReleased(int number);
  void SavepointRolledBack(int number);
  void TransactionEnded(bool committed);
  struct Module;
  struct Field {
    int type = SQLITE_NULL;
    uint64_t bits = 0; // a number's
    const char* data = nullptr;
    size_t size = 0;
  };
  void Record(int op, const char* table, sqlite3_int64 oldKey, sqlite3_int64 newKey);
  bool RecordArmed(const char* table, sqlite3_int64 rowid);
  void PutInsert(Segment& segment, uint32_t index, size_t columns, sqlite3_int64 rowid,
                 const char* fields, size_t size);
  size_t ReadField(sqlite3_value* value, Field& field) const;
  static char* PutFields(char* p, const std::vector<Field>& fields);
  uint32_t TableIndex(const char* table);
  void CloseSegment();
  std::vector<LogEntry> BuildEntries() const;
  int64_t NextSequence();

  sqlite3* FDb;
  HandleGuard& FGuard;
  TransactionLog& FLog;
  std::vector<Segment> FSegments; // the last one is open
  std::vector<Mark> FSavepoints;  // by SQLite's savepoint number
  bool FJoined = false;
  std::vector<std::string> FTables; // by table index
  std::unordered_map<std::string, uint32_t> FTableIndex;
  const char* FLastTable = nullptr;
  uint32_t FLastIndex = 0;
  std::vector<Field> FOldFields, FNewFields;
  std::string FFailure; // why a change could not be recorded
  bool FCommitting = false;
  int64_t FPendingSequence = 0;
  bool FUtf8 = false; // the database's text is UTF-8, taken as it is stored
  struct Armed {
    sqlite3_stmt* statement = nullptr;
    int prepares = 0;
    uint32_t table = 0;
    int columns = 0;
    const char* fields = nullptr;
    size_t size = 0;
  } FArmed;
};

} // namespace dblib
