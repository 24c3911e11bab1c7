#include "dblib/engine/ChangeRecorder.h"

#include "dblib/engine/Status.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>
#include <utility>

namespace dblib {

namespace {

// The operation byte of a recorded change carries the indirect flag in its high bit.
constexpr unsigned char kIndirect = 0x80;
// The log's own state is no change of the database's; nor are the alerts' subscriptions,
// queues and handle counter: they are signals between running connections, which a database
// brought back from its logs does not have, so that replaying them would only revive dead
// subscriptions and deliver old messages again.
constexpr const char* kLogStateTable = "dbsys_log";
constexpr const char* kAlertTablePrefix = "dbsys_alert_";
constexpr const char* kInfoTable = "dbsys_info";
constexpr const char* kAlertHandleKey = "alert_handle";
constexpr uint32_t kIgnoredTable = UINT32_MAX;

bool IgnoredTable(const char* table) {
  return std::strcmp(table, kLogStateTable) == 0 ||
         std::strncmp(table, kAlertTablePrefix, std::strlen(kAlertTablePrefix)) == 0;
}

// The row of the engine's information that a change touches is the alerts' handle counter.
bool IsAlertCounter(sqlite3* db, int op) {
  sqlite3_value* key = nullptr;
  int rc =
      op == SQLITE_INSERT ? sqlite3_preupdate_new(db, 0, &key) : sqlite3_preupdate_old(db, 0, &key);
  if (rc != SQLITE_OK || !key || sqlite3_value_type(key) != SQLITE_TEXT)
    return false;
  const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(key));
  return text && std::strcmp(text, kAlertHandleKey) == 0;
}

template <class T>
void Put(std::string& out, const T& value) {
  out.append(reinterpret_cast<const char*>(&value), sizeof value);
}

template <class T>
T Get(const char*& p) {
  T value;
  std::memcpy(&value, p, sizeof value);
  p += sizeof value;
  return value;
}

void PutBigEndian(std::string& out, uint64_t value) {
  char bytes[8];
  for (int i = 7; i >= 0; --i, value >>= 8)
    bytes[i] = static_cast<char>(value & 0xff);
  out.append(bytes, 8);
}

size_t VarintAt(const char* p, uint64_t& value) {
  value = 0;
  for (size_t i = 0; i < 8; ++i) {
    auto byte = static_cast<unsigned char>(p[i]);
    value = (value << 7) | (byte & 0x7f);
    if (!(byte & 0x80))
      return i + 1;
  }
  value = (value << 8) | static_cast<unsigned char>(p[8]);
  return 9;
}

char* PutLongVarint(char* p, uint64_t value);

// SQLite's variable-length integer, written at p; the end of what was written. Most are one
// byte, written inline.
inline char* PutVarint(char* p, uint64_t value) {
  if (value <= 0x7f) {
    *p = static_cast<char>(value);
    return p + 1;
  }
  return PutLongVarint(p, value);
}

char* PutLongVarint(char* p, uint64_t value) {
  if (value & (uint64_t{0xff000000} << 32)) {
    p[8] = static_cast<char>(value);
    value >>= 8;
    for (int i = 7; i >= 0; --i, value >>= 7)
      p[i] = static_cast<char>((value & 0x7f) | 0x80);
    return p + 9;
  }
  unsigned char bytes[9];
  int n = 0;
  do {
    bytes[n++] = static_cast<unsigned char>((value & 0x7f) | 0x80);
    value >>= 7;
  } while (value != 0);
  bytes[0] &= 0x7f;
  for (int i = n - 1; i >= 0; --i)
    *p++ = static_cast<char>(bytes[i]);
  return p;
}

void PutVarint(std::string& out, uint64_t value) {
  char bytes[9];
  out.append(bytes, static_cast<size_t>(PutVarint(bytes, value) - bytes));
}

size_t VarintLength(uint64_t value) {
  size_t n = 1;
  while (value > 0x7f && n < 9) {
    value >>= 7;
    ++n;
  }
  return n;
}

void PutBigEndian(char* p, uint64_t value) {
  if constexpr (std::endian::native == std::endian::little)
    value = __builtin_bswap64(value);
  std::memcpy(p, &value, 8);
}

} // namespace

ByteBuffer::ByteBuffer(ByteBuffer&& other) noexcept
    : FData(std::exchange(other.FData, nullptr)), FSize(std::exchange(other.FSize, 0)),
      FCapacity(std::exchange(other.FCapacity, 0)) {}

ByteBuffer& ByteBuffer::operator=(ByteBuffer&& other) noexcept {
  if (this != &other) {
    std::free(FData);
    FData = std::exchange(other.FData, nullptr);
    FSize = std::exchange(other.FSize, 0);
    FCapacity = std::exchange(other.FCapacity, 0);
  }
  return *this;
}

ByteBuffer::~ByteBuffer() {
  std::free(FData);
}

void ByteBuffer::Grow(size_t n) {
  size_t capacity = std::max({FSize + n, 2 * FCapacity, size_t{1} << 16});
  auto* data = static_cast<char*>(std::realloc(FData, capacity));
  if (!data)
    throw std::bad_alloc();
  FData = data;
  FCapacity = capacity;
}

// A value as a field of a changeset record takes: type byte, then 8 bytes big-endian for a
// number, a length and the bytes for a text or blob.
size_t ChangeRecorder::ReadField(sqlite3_value* value, Field& field) const {
  field.type = sqlite3_value_type(value);
  switch (field.type) {
  case SQLITE_INTEGER:
    field.bits = static_cast<uint64_t>(sqlite3_value_int64(value));
    return 9;
  case SQLITE_FLOAT: {
    double real = sqlite3_value_double(value);
    std::memcpy(&field.bits, &real, sizeof real);
    return 9;
  }
  case SQLITE_TEXT:
  case SQLITE_BLOB:
    // The bytes are asked for before their length, as SQLite wants it. UTF-8 text is read as
    // it is stored: asked for as text, SQLite would copy it to end it with a zero.
    field.data = field.type == SQLITE_TEXT && !FUtf8
                     ? reinterpret_cast<const char*>(sqlite3_value_text(value))
                     : static_cast<const char*>(sqlite3_value_blob(value));
    field.size = static_cast<size_t>(sqlite3_value_bytes(value));
    return 1 + VarintLength(field.size) + field.size;
  default:
    field.type = SQLITE_NULL;
    return 1;
  }
}

char* ChangeRecorder::PutFields(char* p, const std::vector<Field>& fields) {
  for (const Field& field : fields) {
    *p++ = static_cast<char>(field.type);
    if (field.type == SQLITE_INTEGER || field.type == SQLITE_FLOAT) {
      PutBigEndian(p, field.bits);
      p += 8;
    } else if (field.type == SQLITE_TEXT || field.type == SQLITE_BLOB) {
      p = PutVarint(p, field.size);
      if (field.size)
        std::memcpy(p, field.data, field.size);
      p += field.size;
    }
  }
  return p;
}

namespace {

// The length of the field at p.
size_t FieldLength(const char* p) {
  switch (p[0]) {
  case SQLITE_INTEGER:
  case SQLITE_FLOAT:
    return 9;
  case SQLITE_TEXT:
  case SQLITE_BLOB: {
    uint64_t n;
    size_t head = VarintAt(p + 1, n);
    return 1 + head + static_cast<size_t>(n);
  }
  default:
    return 1;
  }
}

// The fields of a record that the changeset keeps (kept empty: all of them).
void PutKeptFields(std::string& out, const char* record, const char* end,
                   const std::vector<bool>& kept) {
  if (kept.empty()) {
    out.append(record, static_cast<size_t>(end - record));
    return;
  }
  for (bool keep : kept) {
    size_t length = FieldLength(record);
    if (keep)
      out.append(record, length);
    record += length;
  }
}

// The new record of an update: fields equal to the old ones are left undefined (0).
void PutChangedFields(std::string& out, const char* oldRecord, const char* newRecord, int columns,
                      const std::vector<bool>& kept) {
  for (int i = 0; i < columns; ++i) {
    size_t oldLength = FieldLength(oldRecord), newLength = FieldLength(newRecord);
    bool keep = kept.empty() || kept[static_cast<size_t>(i)];
    if (keep && oldLength == newLength && std::memcmp(oldRecord, newRecord, oldLength) == 0)
      out.push_back(0);
    else if (keep)
      out.append(newRecord, newLength);
    oldRecord += oldLength;
    newRecord += newLength;
  }
}

void PutRowid(std::string& out, sqlite3_int64 rowid) {
  out.push_back(SQLITE_INTEGER);
  PutBigEndian(out, static_cast<uint64_t>(rowid));
}

// One changeset being made: its bytes and the table its last change belongs to.
struct ChangesetBuilder {
  std::string bytes;
  uint32_t table = UINT32_MAX;

  void Header(uint32_t index, const std::string& name, int columns, const std::string& keys) {
    if (table == index)
      return;
    table = index;
    bytes.push_back('T');
    PutVarint(bytes, static_cast<uint64_t>(columns));
    bytes += keys;
    bytes.append(name.c_str(), name.size() + 1);
  }
};

} // namespace

// The virtual table through which SQLite reports the transaction's savepoints: it has no rows,
// and a write to it (Join) makes it part of the transaction.
struct ChangeRecorder::Module {
  struct Table : sqlite3_vtab {
    ChangeRecorder* recorder;
  };
  static Table* Of(sqlite3_vtab* table) { return static_cast<Table*>(table); }
  static int Connect(sqlite3* db, void* aux, int, const char* const*, sqlite3_vtab** out, char**) {
    int rc = sqlite3_declare_vtab(db, "CREATE TABLE x(v)");
    if (rc != SQLITE_OK)
      return rc;
    auto* table = new (std::nothrow) Table{};
    if (!table)
      return SQLITE_NOMEM;
    table->recorder = static_cast<ChangeRecorder*>(aux);
    *out = table;
    return SQLITE_OK;
  }
  static int Disconnect(sqlite3_vtab* table) {
    delete Of(table);
    return SQLITE_OK;
  }
  static int BestIndex(sqlite3_vtab*, sqlite3_index_info* info) {
    info->estimatedCost = 1;
    return SQLITE_OK;
  }
  static int Open(sqlite3_vtab*, sqlite3_vtab_cursor** cursor) {
    *cursor = new (std::nothrow) sqlite3_vtab_cursor{};
    return *cursor ? SQLITE_OK : SQLITE_NOMEM;
  }
  static int Close(sqlite3_vtab_cursor* cursor) {
    delete cursor;
    return SQLITE_OK;
  }
  static int Filter(sqlite3_vtab_cursor*, int, const char*, int, sqlite3_value**) {
    return SQLITE_OK;
  }
  static int Next(sqlite3_vtab_cursor*) { return SQLITE_OK; }
  static int Eof(sqlite3_vtab_cursor*) { return 1; }
  static int Column(sqlite3_vtab_cursor*, sqlite3_context*, int) { return SQLITE_OK; }
  static int Rowid(sqlite3_vtab_cursor*, sqlite3_int64* rowid) {
    *rowid = 0;
    return SQLITE_OK;
  }
  static int Update(sqlite3_vtab*, int, sqlite3_value**, sqlite3_int64*) { return SQLITE_OK; }
  static int Begin(sqlite3_vtab*) { return SQLITE_OK; }
  static int Sync(sqlite3_vtab*) { return SQLITE_OK; }
  static int Commit(sqlite3_vtab* table) {
    Of(table)->recorder->TransactionEnded(true);
    return SQLITE_OK;
  }
  static int Rollback(sqlite3_vtab* table) {
    Of(table)->recorder->TransactionEnded(false);
    return SQLITE_OK;
  }
  static int Savepoint(sqlite3_vtab* table, int number) {
    Of(table)->recorder->SavepointBegun(number);
    return SQLITE_OK;
  }
  static int Release(sqlite3_vtab* table, int number) {
    Of(table)->recorder->SavepointReleased(number);
    return SQLITE_OK;
  }
  static int RollbackTo(sqlite3_vtab* table, int number) {
    Of(table)->recorder->SavepointRolledBack(number);
    return SQLITE_OK;
  }
  static const sqlite3_module& Get() {
    static const sqlite3_module module = {
        2,      nullptr,  Connect, BestIndex, Disconnect, nullptr, Open,       Close,
        Filter, Next,     Eof,     Column,    Rowid,      Update,  Begin,      Sync,
        Commit, Rollback, nullptr, nullptr,   Savepoint,  Release, RollbackTo, nullptr};
    return module;
  }
};

// The recorded form of a change: table index, operation, indirect flag, columns, then for an
// insert the new rowid and record, for a delete the old ones, for an update both rowids and
// both records (in full).
ChangeRecorder::ChangeRecorder(sqlite3* db, HandleGuard& guard, TransactionLog& log)
    : FDb(db), FGuard(guard), FLog(log), FSegments(1) {
  int rc = sqlite3_create_module_v2(db, "dbsys_transaction", &Module::Get(), this, nullptr);
  if (rc != SQLITE_OK)
    ThrowSqlite(db, rc);
  sqlite3_stmt* encoding = nullptr;
  if (sqlite3_prepare_v2(db, "PRAGMA main.encoding", -1, &encoding, nullptr) == SQLITE_OK &&
      sqlite3_step(encoding) == SQLITE_ROW) {
    auto name = reinterpret_cast<const char*>(sqlite3_column_text(encoding, 0));
    FUtf8 = name && std::strcmp(name, "UTF-8") == 0;
  }
  sqlite3_finalize(encoding);
  sqlite3_preupdate_hook(db, PreUpdate, this);
  sqlite3_commit_hook(db, CommitHook, this);
  sqlite3_rollback_hook(db, RollbackHook, this);
}

ChangeRecorder::~ChangeRecorder() {
  sqlite3_preupdate_hook(FDb, nullptr, nullptr);
  sqlite3_commit_hook(FDb, nullptr, nullptr);
  sqlite3_rollback_hook(FDb, nullptr, nullptr);
}

void ChangeRecorder::PreUpdate(void* self, sqlite3*, int op, const char* schema, const char* table,
                               sqlite3_int64 oldKey, sqlite3_int64 newKey) {
  // "main", compared without a call: the hook runs for every row.
  if (schema[0] != 'm' || schema[1] != 'a' || schema[2] != 'i' || schema[3] != 'n' || schema[4])
    return;
  auto* recorder = static_cast<ChangeRecorder*>(self);
  try {
    if (recorder->FArmed.statement && op == SQLITE_INSERT && recorder->RecordArmed(table, newKey))
      return;
    recorder->Record(op, table, oldKey, newKey);
  } catch (const std::exception& e) {
    // The commit refuses a transaction whose changes are not all recorded.
    if (recorder->FFailure.empty())
      recorder->FFailure = e.what();
  }
}

uint32_t ChangeRecorder::TableIndex(const char* table) {
  // The name's address is SQLite's, stable while the schema is; the text decides.
  if (table == FLastTable && std::strcmp(FTables[FLastIndex].c_str(), table) == 0)
    return FLastIndex;
  uint32_t index;
  if (IgnoredTable(table)) {
    index = kIgnoredTable;
  } else {
    auto [it, added] = FTableIndex.try_emplace(table, static_cast<uint32_t>(FTables.size()));
    if (added)
      FTables.emplace_back(table);
    index = it->second;
  }
  if (index != kIgnoredTable) {
    FLastTable = table;
    FLastIndex = index;
  }
  return index;
}

uint32_t ChangeRecorder::TableNumber(const std::string& table) {
  if (IgnoredTable(table.c_str()))
    return kIgnoredTable;
  auto [it, added] = FTableIndex.try_emplace(table, static_cast<uint32_t>(FTables.size()));
  if (added)
    FTables.push_back(table);
  return it->second;
}

void ChangeRecorder::ArmInsert(sqlite3_stmt* statement, int prepares, uint32_t table, int columns,
                               const char* fields, size_t size) {
  FArmed = {statement, prepares, table, columns, fields, size};
}

bool ChangeRecorder::RecordArmed(const char* table, sqlite3_int64 rowid) {
  Armed armed = FArmed;
  // One row at most; any other change is recorded as it comes.
  FArmed.statement = nullptr;
  if (armed.table == kIgnoredTable || sqlite3_preupdate_depth(FDb) != 0 ||
      sqlite3_preupdate_count(FDb) != armed.columns ||
      sqlite3_stmt_status(armed.statement, SQLITE_STMTSTATUS_REPREPARE, 0) != armed.prepares ||
      TableIndex(table) != armed.table)
    return false;
  Segment& segment = FSegments.back();
  if (segment.used.size() <= armed.table)
    segment.used.resize(FTables.size());
  segment.used[armed.table] = true;
  PutInsert(segment, armed.table, static_cast<size_t>(armed.columns), rowid, armed.fields,
            armed.size);
  return true;
}

// The recorded form of an insert (see Record).
void ChangeRecorder::PutInsert(Segment& segment, uint32_t index, size_t columns,
                               sqlite3_int64 rowid, const char* fields, size_t size) {
  constexpr size_t kMostHead = 5 + 1 + 3 + 2 * 10;
  char* start = segment.changes.Extend(kMostHead + size);
  char* p = PutVarint(start, index);
  *p++ = static_cast<char>(SQLITE_INSERT);
  p = PutVarint(p, columns);
  p = PutVarint(p, static_cast<uint64_t>(rowid));
  p = PutVarint(p, size);
  if (size)
    std::memcpy(p, fields, size);
  p += size;
  segment.changes.Truncate(segment.changes.Size() - (kMostHead + size) +
                           static_cast<size_t>(p - start));
}

void ChangeRecorder::Record(int op, const char* table, sqlite3_int64 oldKey, sqlite3_int64 newKey) {
  uint32_t index = TableIndex(table);
  if (index == kIgnoredTable)
    return;
  if (std::strcmp(table, kInfoTable) == 0 && IsAlertCounter(FDb, op))
    return;
  Segment& segment = FSegments.back();
  if (segment.used.size() <= index)
    segment.used.resize(FTables.size());
  segment.used[index] = true;
  auto columns = static_cast<size_t>(sqlite3_preupdate_count(FDb));
  // The fields are read first, so that the change is written in one piece of known size.
  auto read = [&](int (*from)(sqlite3*, int, sqlite3_value**), std::vector<Field>& fields) {
    fields.resize(columns);
    size_t bytes = 0;
    for (size_t i = 0; i < columns; ++i) {
      sqlite3_value* value = nullptr;
      int rc = from(FDb, static_cast<int>(i), &value);
      // A virtual generated column at the end is not stored: it stands as NULL, and the
      // changeset leaves it out.
      if (rc == SQLITE_RANGE) {
        fields[i] = {};
        bytes += 1;
        continue;
      }
      if (rc != SQLITE_OK || !value)
        throw std::runtime_error("a changed row could not be read");
      bytes += ReadField(value, fields[i]);
    }
    return bytes;
  };
  size_t oldBytes = op != SQLITE_INSERT ? read(sqlite3_preupdate_old, FOldFields) : 0;
  size_t newBytes = op != SQLITE_DELETE ? read(sqlite3_preupdate_new, FNewFields) : 0;
  constexpr size_t kMostHead = 5 + 1 + 3 + 4 * 10;
  char* start = segment.changes.Extend(kMostHead + oldBytes + newBytes);
  char* p = PutVarint(start, index);
  *p++ = static_cast<char>(op | (sqlite3_preupdate_depth(FDb) > 0 ? kIndirect : 0));
  p = PutVarint(p, columns);
  if (op != SQLITE_INSERT) {
    p = PutVarint(p, static_cast<uint64_t>(oldKey));
    p = PutVarint(p, oldBytes);
    p = PutFields(p, FOldFields);
  }
  if (op != SQLITE_DELETE) {
    p = PutVarint(p, static_cast<uint64_t>(newKey));
    p = PutVarint(p, newBytes);
    p = PutFields(p, FNewFields);
  }
  segment.changes.Truncate(segment.changes.Size() - (kMostHead + oldBytes + newBytes) +
                           static_cast<size_t>(p - start));
}

int ChangeRecorder::CommitHook(void* self) {
  auto* recorder = static_cast<ChangeRecorder*>(self);
  return recorder->FCommitting || recorder->Empty() ? 0 : 1;
}

void ChangeRecorder::RollbackHook(void* self) {
  static_cast<ChangeRecorder*>(self)->Clear();
}

ChangeRecorder::Mark ChangeRecorder::Position() const {
  return {FSegments.size() - 1, FSegments.back().changes.Size()};
}

void ChangeRecorder::RollbackTo(const Mark& mark) {
  if (mark.segment >= FSegments.size())
    return;
  FSegments.resize(mark.segment + 1);
  Segment& segment = FSegments.back();
  segment.changes.Truncate(mark.offset);
  segment.after.clear();
  // The definitions undone with the changes leave the schema as it was at the mark: the keys
  // taken when the segment closed still hold.
  FLastTable = nullptr;
}

bool ChangeRecorder::Empty() const {
  for (const Segment& segment : FSegments)
    if (segment.changes.Size() > 0 || !segment.after.empty())
      return false;
  return true;
}

void ChangeRecorder::CloseSegment() {
  Segment& segment = FSegments.back();
  segment.shapes.resize(FTables.size());
  SystemMode system(FGuard);
  // Generated columns are recorded but left out of the changesets: applying them computes them.
  // SQLite's pre-update values come in the order the row is stored, virtual columns left out
  // (asked for at the end, they are out of range).
  SqliteStatement keys(FDb, "SELECT pk, hidden FROM pragma_table_xinfo(?, 'main') ORDER BY cid");
  for (size_t i = 0; i < segment.used.size(); ++i) {
    TableShape& shape = segment.shapes[i];
    if (!segment.used[i] || shape.resolved)
      continue;
    keys.Reset();
    keys.Bind(1, FTables[i]);
    shape = {};
    shape.resolved = true;
    bool anyKey = false;
    int virtuals = 0;
    while (keys.Step()) {
      int64_t key = keys.Integer(0), hidden = keys.Integer(1);
      ++shape.recorded;
      if (hidden == 2) {
        ++virtuals;
        continue;
      }
      // The rowid stands in for the key column by its place in the table, not in the row.
      shape.misaligned = shape.misaligned || (virtuals > 0 && key > 0);
      shape.kept.push_back(hidden == 0);
      if (hidden != 0)
        continue;
      anyKey = anyKey || key > 0;
      shape.keys.push_back(static_cast<char>(key));
      ++shape.columns;
    }
    shape.kept.resize(static_cast<size_t>(shape.recorded), false);
    if (shape.columns == shape.recorded)
      shape.kept.clear();
    shape.exists = shape.recorded > 0;
    shape.byRowid = !anyKey;
  }
}

void ChangeRecorder::BeforeDefinition() {
  CloseSegment();
  FSegments.emplace_back();
  FLastTable = nullptr;
}

void ChangeRecorder::AfterDefinition(const std::string& sql) {
  FLastTable = nullptr;
  if (FSegments.size() >= 2)
    FSegments[FSegments.size() - 2].after.push_back(sql);
}

void ChangeRecorder::Join() {
  if (FJoined || sqlite3_get_autocommit(FDb))
    return;
  SystemMode system(FGuard);
  ExecSql(FDb, "INSERT INTO dbsys_transaction VALUES(0)");
  FJoined = true;
}

void ChangeRecorder::SavepointBegun(int number) {
  if (number < 0)
    return;
  FSavepoints.resize(static_cast<size_t>(number) + 1);
  FSavepoints.back() = Position();
}

void ChangeRecorder::SavepointReleased(int number) {
  if (number >= 0 && static_cast<size_t>(number) < FSavepoints.size())
    FSavepoints.resize(static_cast<size_t>(number));
}

void ChangeRecorder::SavepointRolledBack(int number) {
  if (number < 0 || static_cast<size_t>(number) >= FSavepoints.size())
    return;
  RollbackTo(FSavepoints[static_cast<size_t>(number)]);
  FSavepoints.resize(static_cast<size_t>(number) + 1);
}

void ChangeRecorder::TransactionEnded(bool committed) {
  FJoined = false;
  if (!committed)
    Clear();
}

void ChangeRecorder::Clear() {
  FSegments.clear();
  FSegments.emplace_back();
  FSavepoints.clear();
  FFailure.clear();
  FPendingSequence = 0;
  FLastTable = nullptr;
}

std::vector<LogEntry> ChangeRecorder::BuildEntries() const {
  std::vector<LogEntry> entries;
  auto flush = [&](ChangesetBuilder& builder, LogEntry::Kind kind) {
    if (!builder.bytes.empty())
      entries.push_back({kind, std::move(builder.bytes)});
    builder = {};
  };
  for (const Segment& segment : FSegments) {
    ChangesetBuilder keyed, byRowid;
    const char* p = segment.changes.Data();
    const char* end = p + segment.changes.Size();
    while (p < end) {
      // What is left of the segment, as much as a changeset will take of it: reserved at once,
      // the changeset is not copied again and again as it grows.
      auto remaining = static_cast<size_t>(end - p);
      uint64_t index, columns, key, n;
      p += VarintAt(p, index);
      auto op = static_cast<unsigned char>(*p & ~kIndirect);
      char indirect = (*p++ & kIndirect) ? 1 : 0;
      p += VarintAt(p, columns);
      // A side of the change: its rowid and its record.
      auto side = [&](int64_t& rowid, const char*& record) {
        p += VarintAt(p, key);
        rowid = static_cast<int64_t>(key);
        p += VarintAt(p, n);
        record = p;
        p += n;
        return p;
      };
      int64_t oldKey = 0, newKey = 0;
      const char* oldRecord = nullptr;
      const char* oldEnd = nullptr;
      const char* newRecord = nullptr;
      if (op != SQLITE_INSERT)
        oldEnd = side(oldKey, oldRecord);
      if (op != SQLITE_DELETE)
        side(newKey, newRecord);
      const TableShape& shape = segment.shapes[index];
      // A table dropped after its changes: its rows went with it.
      if (!shape.exists)
        continue;
      if (static_cast<uint64_t>(shape.recorded) != columns)
        throw SqlError(kGeneralError, "the transaction log cannot record the changes of " +
                                          FTables[index] + ": its definition changed under them");
      if (shape.misaligned)
        throw SqlError(kNotSupported, "the transaction log of rows of " + FTables[index] +
                                          ", a virtual generated column before a key column");
      const std::string& name = FTables[index];
      if (!shape.byRowid) {
        if (keyed.bytes.empty())
          keyed.bytes.reserve(remaining + 64);
        keyed.Header(static_cast<uint32_t>(index), name, shape.columns, shape.keys);
        std::string& out = keyed.bytes;
        const char head[2] = {static_cast<char>(op), indirect};
        out.append(head, 2);
        if (op == SQLITE_INSERT && shape.kept.empty()) {
          out.append(newRecord, static_cast<size_t>(p - newRecord));
        } else if (op == SQLITE_INSERT) {
          PutKeptFields(out, newRecord, p, shape.kept);
        } else if (op == SQLITE_DELETE) {
          PutKeptFields(out, oldRecord, oldEnd, shape.kept);
        } else {
          PutKeptFields(out, oldRecord, oldEnd, shape.kept);
          PutChangedFields(out, oldRecord, newRecord, shape.recorded, shape.kept);
        }
        continue;
      }
      if (byRowid.bytes.empty())
        byRowid.bytes.reserve(remaining + remaining / 4 + 64);
      std::string keys(1, 1);
      keys.append(static_cast<size_t>(shape.columns), 0);
      byRowid.Header(static_cast<uint32_t>(index), name, shape.columns + 1, keys);
      std::string& out = byRowid.bytes;
      auto put = [&](int change, int64_t rowid, const char* record, const char* recordEnd) {
        out.push_back(static_cast<char>(change));
        out.push_back(indirect);
        PutRowid(out, rowid);
        PutKeptFields(out, record, recordEnd, shape.kept);
      };
      if (op == SQLITE_INSERT) {
        put(SQLITE_INSERT, newKey, newRecord, p);
      } else if (op == SQLITE_DELETE) {
        put(SQLITE_DELETE, oldKey, oldRecord, oldEnd);
      } else if (oldKey != newKey) {
        put(SQLITE_DELETE, oldKey, oldRecord, oldEnd);
        put(SQLITE_INSERT, newKey, newRecord, p);
      } else {
        put(SQLITE_UPDATE, oldKey, oldRecord, oldEnd);
        out.push_back(0);
        PutChangedFields(out, oldRecord, newRecord, shape.recorded, shape.kept);
      }
    }
    flush(keyed, LogEntry::kChangeset);
    flush(byRowid, LogEntry::kRowidChangeset);
    for (const std::string& sql : segment.after)
      entries.push_back({LogEntry::kDefinition, sql});
  }
  return entries;
}

int64_t ChangeRecorder::NextSequence() {
  if (FPendingSequence == 0) {
    SqliteStatement read(FDb, "SELECT sequence FROM dbsys_log");
    if (!read.Step())
      throw SqlError(kBadDatabaseFile, "the transaction log's state is missing");
    FPendingSequence = read.Integer(0) + 1;
  }
  // The same number again when a failed commit is retried.
  SqliteStatement write(FDb, "UPDATE dbsys_log SET sequence = ?");
  write.Bind(1, FPendingSequence).Step();
  return FPendingSequence;
}

void ChangeRecorder::Commit(const std::function<void()>& commit) {
  if (!FFailure.empty())
    throw SqlError(kGeneralError,
                   "the transaction could not be recorded in the transaction log: " + FFailure);
  if (Empty()) {
    commit();
    return;
  }
  // A commit that would fail for a foreign key writes no record.
  int pending = 0, highest = 0;
  sqlite3_db_status(FDb, SQLITE_DBSTATUS_DEFERRED_FKS, &pending, &highest, 0);
  if (pending > 0)
    throw SqlError(kForeignKey, "FOREIGN KEY constraint failed");
  CloseSegment();
  std::vector<LogEntry> entries = BuildEntries();
  uint64_t offset;
  {
    SystemMode system(FGuard);
    offset = FLog.Append(NextSequence(), entries);
  }
  FCommitting = true;
  try {
    commit();
  } catch (...) {
    FCommitting = false;
    FLog.Truncate(offset);
    throw;
  }
  FCommitting = false;
  Clear();
}

} // namespace dblib
