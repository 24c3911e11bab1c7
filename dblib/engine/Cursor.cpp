#include "dblib/engine/Cursor.h"

#include "dblib/engine/CallStatement.h"
#include "dblib/engine/Connection.h"
#include "dblib/engine/Positioned.h"
#include "dblib/engine/ProcedureRunner.h"
#include "dblib/engine/Sqlite.h"
#include "dblib/engine/Statement.h"
#include "dblib/engine/Status.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <functional>

namespace dblib {

namespace {

enum class Access { kRow, kDeleted, kBeyond };

void Step(sqlite3_stmt* statement, bool& row) {
  int rc = sqlite3_step(statement);
  if (rc != SQLITE_ROW && rc != SQLITE_DONE)
    ThrowSqlite(sqlite3_db_handle(statement), rc);
  row = rc == SQLITE_ROW;
}

// Rows of values in blocks that never move. A value is a tag byte (its type in the low bits;
// for integers the byte count, for short texts and byte strings the length above them) and
// its bytes. Each row is written in one pass into the block's free end.
class RowStore {
public:
  explicit RowStore(int columns) : FColumns(columns) {}

  void Append(sqlite3_stmt* statement) {
    char* p = Begin();
    for (int c = 0; c < FColumns; ++c) {
      sqlite3_value* value = sqlite3_column_value(statement, c);
      switch (int type = sqlite3_value_type(value)) {
      case SQLITE_INTEGER:
        p = PutInteger(p, sqlite3_value_int64(value));
        break;
      case SQLITE_FLOAT:
        p = PutReal(p, sqlite3_value_double(value));
        break;
      case SQLITE_TEXT:
      case SQLITE_BLOB: {
        const void* data =
            type == SQLITE_TEXT ? sqlite3_value_text(value) : sqlite3_value_blob(value);
        p = PutBytes(p, type, static_cast<const char*>(data),
                     static_cast<size_t>(sqlite3_value_bytes(value)));
        break;
      }
      default:
        p = PutNull(p);
        break;
      }
    }
    End(p);
  }
  void Append(const ValueView* row) {
    char* p = Begin();
    for (int c = 0; c < FColumns; ++c)
      p = Put(p, row[c]);
    End(p);
  }
  // The row's new values are kept after the others; the old bytes stay unused.
  void Replace(int64_t row, const ValueView* values) {
    Append(values);
    FRowStart[static_cast<size_t>(row)] = FRowStart.back();
    FRowStart.pop_back();
  }
  int64_t Rows() const { return static_cast<int64_t>(FRowStart.size()); }
  void Row(int64_t row, ValueView* out) const {
    Visit(row, static_cast<size_t>(FColumns), [&](size_t c, const ValueView& v) { out[c] = v; });
  }
  // Calls visit(column, value) for the first n values of a row.
  template <class Visitor>
  void Visit(int64_t row, size_t n, Visitor visit) const {
    const char* p = FRowStart[static_cast<size_t>(row)];
    for (size_t c = 0; c < n; ++c) {
      ValueView v;
      p = Decode(p, v);
      visit(c, v);
    }
  }
  // Deliver for the first n values of a row; the common cases are copied from the stored bytes.
  void DeliverTo(int64_t row, Tsqlvar* vars, size_t n, const ColumnDelivery* delivery) const {
    const char* p = FRowStart[static_cast<size_t>(row)];
    for (size_t j = 0; j < n; ++j)
      p = DeliverValue(p, HostKindOf(vars[j], delivery[j]), delivery[j], vars[j]);
  }
  // The same with the kinds of the variables given.
  void DeliverTo(int64_t row, Tsqlvar* vars, size_t n, const ColumnDelivery* delivery,
                 const HostKind* kinds) const {
    const char* p = FRowStart[static_cast<size_t>(row)];
    for (size_t j = 0; j < n; ++j)
      p = DeliverValue(p, kinds[j], delivery[j], vars[j]);
  }

private:
  static constexpr size_t kLongSize = 15;
  static constexpr size_t kBlockSize = 64 * 1024;

  // An integer stored in size bytes.
  static int64_t Integer(const char* p, unsigned size) {
    switch (size) {
    case 1:
      return static_cast<int8_t>(*p);
    case 2: {
      int16_t n;
      std::memcpy(&n, p, 2);
      return n;
    }
    case 4: {
      int32_t n;
      std::memcpy(&n, p, 4);
      return n;
    }
    default: {
      int64_t n;
      std::memcpy(&n, p, 8);
      return n;
    }
    }
  }
  // Reads the value at p: the position after it.
  static const char* Decode(const char* p, ValueView& v) {
    unsigned tag = static_cast<unsigned char>(*p++);
    v.type = static_cast<int>(tag & 0xf);
    switch (v.type) {
    case SQLITE_INTEGER:
      v.integer = Integer(p, tag >> 4);
      return p + (tag >> 4);
    case SQLITE_FLOAT:
      std::memcpy(&v.real, p, 8);
      return p + 8;
    case SQLITE_TEXT:
    case SQLITE_BLOB: {
      size_t size = tag >> 4;
      if (size == kLongSize) {
        uint32_t n;
        std::memcpy(&n, p, 4);
        size = n;
        p += 4;
      }
      v.data = p;
      v.size = size;
      return p + size;
    }
    default:
      return p;
    }
  }

  // Delivers the value at p: the position after it.
  static const char* DeliverValue(const char* p, HostKind kind, const ColumnDelivery& column,
                                  Tsqlvar& var) {
    unsigned tag = static_cast<unsigned char>(*p);
    unsigned type = tag & 0xf, size = tag >> 4;
    char* out = static_cast<char*>(var.sqldata);
    switch (out ? kind : HostKind::kOther) {
    case HostKind::kString:
      if (type == SQLITE_TEXT) {
        const char* data = p + 1;
        if (size == kLongSize) {
          uint32_t n;
          std::memcpy(&n, data, 4);
          size = n;
          data += 4;
        }
        if (static_cast<int64_t>(size) < var.sqllen) {
          std::memcpy(out, data, size);
          out[size] = 0;
          if (var.sqlind)
            *var.sqlind = 0;
          return data + size;
        }
      }
      break;
    case HostKind::kInt:
      // A width of at most four bytes always fits an int.
      if (type == SQLITE_INTEGER && size <= 4) {
        int32_t value = static_cast<int32_t>(Integer(p + 1, size));
        std::memcpy(out, &value, 4);
        if (var.sqlind)
          *var.sqlind = 0;
        return p + 1 + size;
      }
      break;
    case HostKind::kDouble:
      if (type == SQLITE_FLOAT) {
        std::memcpy(out, p + 1, 8);
        if (var.sqlind)
          *var.sqlind = 0;
        return p + 9;
      }
      break;
    case HostKind::kOther:
      break;
    }
    ValueView v;
    p = Decode(p, v);
    Deliver(v, column, var);
    return p;
  }

  char* Begin() {
    FRowBegin = FTop;
    return FTop;
  }
  void End(char* p) {
    FRowStart.push_back(FRowBegin);
    FTop = p;
  }
  // Room for bytes more bytes at p in the row being written.
  char* Reserve(char* p, size_t bytes) {
    return static_cast<size_t>(FLimit - p) >= bytes ? p : Grow(p, bytes);
  }
  // A row that does not fit moves to a new block, at least as large as the row. Out of line,
  // so that Reserve stays small enough to be inlined.
  [[gnu::noinline]] char* Grow(char* p, size_t bytes) {
    size_t written = static_cast<size_t>(p - FRowBegin);
    size_t size = std::max(kBlockSize, written + bytes);
    // Blocks are not zero-filled: only what a row wrote is read back.
    auto block = std::make_unique_for_overwrite<char[]>(size);
    if (written)
      std::memcpy(block.get(), FRowBegin, written);
    // A block that held only this row's start is given up.
    if (!FBlocks.empty() && FRowBegin == FBlocks.back().get())
      FBlocks.back() = std::move(block);
    else
      FBlocks.push_back(std::move(block));
    FRowBegin = FBlocks.back().get();
    FLimit = FRowBegin + size;
    return FRowBegin + written;
  }
  char* Put(char* p, const ValueView& v) {
    switch (v.type) {
    case SQLITE_INTEGER:
      return PutInteger(p, v.integer);
    case SQLITE_FLOAT:
      return PutReal(p, v.real);
    case SQLITE_TEXT:
    case SQLITE_BLOB:
      return PutBytes(p, v.type, v.data, v.size);
    default:
      return PutNull(p);
    }
  }
  char* PutInteger(char* p, int64_t n) {
    int size = n == static_cast<int8_t>(n)    ? 1
               : n == static_cast<int16_t>(n) ? 2
               : n == static_cast<int32_t>(n) ? 4
                                              : 8;
    // All eight bytes are written; the next value overwrites those beyond the width.
    p = Reserve(p, 9);
    *p++ = static_cast<char>(SQLITE_INTEGER | size << 4);
    std::memcpy(p, &n, 8);
    return p + size;
  }
  char* PutReal(char* p, double d) {
    p = Reserve(p, 9);
    *p++ = SQLITE_FLOAT;
    std::memcpy(p, &d, 8);
    return p + 8;
  }
  char* PutBytes(char* p, int type, const char* data, size_t size) {
    p = Reserve(p, 5 + size);
    if (size < kLongSize) {
      *p++ = static_cast<char>(type | size << 4);
    } else {
      *p++ = static_cast<char>(type | kLongSize << 4);
      uint32_t n = static_cast<uint32_t>(size);
      std::memcpy(p, &n, 4);
      p += 4;
    }
    if (size)
      std::memcpy(p, data, size);
    return p + size;
  }
  char* PutNull(char* p) {
    p = Reserve(p, 1);
    *p++ = SQLITE_NULL;
    return p;
  }

  int FColumns;
  std::vector<std::unique_ptr<char[]>> FBlocks;
  char* FTop = nullptr;      // the free end of the last block
  char* FLimit = nullptr;    // the end of the last block
  char* FRowBegin = nullptr; // the row being written
  std::vector<const char*> FRowStart;
};

} // namespace

class RowSource {
public:
  virtual ~RowSource() = default;
  // The number of rows; -1 while it is not known.
  virtual int64_t Count() = 0;
  // Makes row (1-based) the current one.
  virtual Access Seek(int64_t row) = 0;
  // The values of the current row, valid until the next Seek.
  virtual void Read(ValueView* out) = 0;
  // Delivers the first n values of the current row into the variables.
  virtual void DeliverTo(Tsqlvar* vars, size_t n, const ColumnDelivery* delivery,
                         ValueView* scratch) {
    Read(scratch);
    for (size_t j = 0; j < n; ++j)
      Deliver(scratch[j], delivery[j], vars[j]);
  }
  // Delivers rows from row on, up to count of them, each into n variables after the previous
  // row's, whose kinds repeat those of the first row's; stops before a row that is not there or
  // deleted. delivered counts the rows as they are delivered; the last one is the current row.
  // A source that leaves this to Seek and DeliverTo delivers none, and says so.
  virtual bool DeliversRows() const { return false; }
  virtual void DeliverRows(int64_t /*row*/, int64_t /*count*/, Tsqlvar* /*vars*/, size_t /*n*/,
                           const ColumnDelivery* /*delivery*/, const HostKind* /*kinds*/,
                           int64_t& /*delivered*/) {}

  // Rows of a cursor that is not read-only: their identities per table of its target, the
  // rows it changed, deleted or inserted itself.
  virtual std::optional<int64_t> RowId(int64_t /*row*/, size_t /*table*/) const {
    return std::nullopt;
  }
  virtual void SetRowId(int64_t /*row*/, size_t /*table*/, int64_t /*id*/) {}
  virtual void Replace(int64_t /*row*/, const ValueView* /*values*/) {}
  virtual void Remove(int64_t /*row*/) {}
  // The new row's number.
  virtual int64_t Add(const std::vector<int64_t>& /*ids*/, const ValueView* /*values*/) {
    throw SqlError(kNotSupported, "rows added to this cursor");
  }
};

namespace {

// The statement's columns after the first columns are row identities, one per table.
class StoredRows final : public RowSource {
public:
  StoredRows(sqlite3_stmt* statement, int columns, size_t tables = 0)
      : FStore(columns), FColumns(columns), FTables(tables) {
    bool row;
    for (Step(statement, row); row; Step(statement, row)) {
      FStore.Append(statement);
      for (size_t t = 0; t < tables; ++t) {
        int c = columns + static_cast<int>(t);
        FIds.push_back(sqlite3_column_type(statement, c) == SQLITE_NULL
                           ? std::nullopt
                           : std::optional<int64_t>(sqlite3_column_int64(statement, c)));
      }
    }
    sqlite3_reset(statement);
  }
  int64_t Count() override { return FStore.Rows(); }
  Access Seek(int64_t row) override {
    if (row < 1 || row > FStore.Rows())
      return Access::kBeyond;
    if (static_cast<size_t>(row) <= FRemoved.size() && FRemoved[static_cast<size_t>(row - 1)])
      return Access::kDeleted;
    FCurrent = row - 1;
    return Access::kRow;
  }
  void Read(ValueView* out) override { FStore.Row(FCurrent, out); }
  void DeliverTo(Tsqlvar* vars, size_t n, const ColumnDelivery* delivery, ValueView*) override {
    FStore.DeliverTo(FCurrent, vars, n, delivery);
  }
  bool DeliversRows() const override { return true; }
  void DeliverRows(int64_t row, int64_t count, Tsqlvar* vars, size_t n,
                   const ColumnDelivery* delivery, const HostKind* kinds,
                   int64_t& delivered) override {
    for (; delivered < count && Seek(row + delivered) == Access::kRow; ++delivered)
      FStore.DeliverTo(FCurrent, vars + static_cast<size_t>(delivered) * n, n, delivery, kinds);
  }
  std::optional<int64_t> RowId(int64_t row, size_t table) const override {
    return table < FTables ? FIds[static_cast<size_t>(row - 1) * FTables + table] : std::nullopt;
  }
  void SetRowId(int64_t row, size_t table, int64_t id) override {
    if (table < FTables)
      FIds[static_cast<size_t>(row - 1) * FTables + table] = id;
  }
  void Replace(int64_t row, const ValueView* values) override { FStore.Replace(row - 1, values); }
  // A row deleted through the cursor stays deleted in it, also after a rollback.
  void Remove(int64_t row) override {
    FRemoved.resize(std::max(FRemoved.size(), static_cast<size_t>(row)));
    FRemoved[static_cast<size_t>(row - 1)] = true;
  }
  int64_t Add(const std::vector<int64_t>& ids, const ValueView* values) override {
    FStore.Append(values);
    for (size_t t = 0; t < FTables; ++t)
      FIds.push_back(t < ids.size() ? std::optional<int64_t>(ids[t]) : std::nullopt);
    return FStore.Rows();
  }

private:
  RowStore FStore;
  int FColumns;
  size_t FTables;
  std::vector<std::optional<int64_t>> FIds; // FTables per row
  std::vector<bool> FRemoved;
  int64_t FCurrent = 0;
};

// Row identities from the open; each row read again when it is fetched, outside any
// snapshot (the statement is reset right after the read).
class KeysetRows : public RowSource {
public:
  KeysetRows(sqlite3_stmt* keys, int keyColumn, StatementHandle row, int keyParameter)
      : FRow(std::move(row)), FKeyParameter(keyParameter) {
    bool found;
    for (Step(keys, found); found; Step(keys, found))
      FKeys.push_back(sqlite3_column_int64(keys, keyColumn));
    sqlite3_reset(keys);
  }
  int64_t Count() override { return static_cast<int64_t>(FKeys.size()); }
  Access Seek(int64_t row) override {
    if (row < 1 || row > Count())
      return Access::kBeyond;
    sqlite3_stmt* s = FRow.get();
    sqlite3_bind_int64(s, FKeyParameter, FKeys[static_cast<size_t>(row - 1)]);
    bool found;
    try {
      Step(s, found);
    } catch (...) {
      sqlite3_reset(s);
      throw;
    }
    if (found) {
      int n = sqlite3_column_count(s);
      FCurrent.resize(static_cast<size_t>(n));
      for (int c = 0; c < n; ++c)
        FCurrent[static_cast<size_t>(c)] = dblib::Value::From(ColumnValue(s, c));
    }
    sqlite3_reset(s);
    return found ? Access::kRow : Access::kDeleted;
  }
  void Read(ValueView* out) override {
    for (const auto& value : FCurrent)
      *out++ = value.View();
  }
  std::optional<int64_t> RowId(int64_t row, size_t table) const override {
    return table == 0 ? std::optional<int64_t>(FKeys[static_cast<size_t>(row - 1)]) : std::nullopt;
  }
  void SetRowId(int64_t row, size_t table, int64_t id) override {
    if (table == 0)
      FKeys[static_cast<size_t>(row - 1)] = id;
  }
  int64_t Add(const std::vector<int64_t>& ids, const ValueView*) override {
    FKeys.push_back(ids.at(0));
    return Count();
  }

private:
  std::vector<int64_t> FKeys;
  StatementHandle FRow;
  int FKeyParameter;
  std::vector<dblib::Value> FCurrent;
};

// What a cursor over a procedure holds once the procedure has ended.
class NoRows : public RowSource {
public:
  int64_t Count() override { return 0; }
  Access Seek(int64_t) override { return Access::kBeyond; }
  void Read(ValueView*) override {}
};

class StreamRows final : public RowSource {
public:
  StreamRows(StatementHandle statement, int columns)
      : FStatement(std::move(statement)), FColumns(columns) {}
  int64_t Count() override { return FCount; }
  Access Seek(int64_t row) override {
    if (row < 1 || (FCount >= 0 && row > FCount))
      return Access::kBeyond;
    sqlite3_stmt* s = FStatement.get();
    if (row < FAt || (row == FAt && !FOnRow)) {
      sqlite3_reset(s);
      FAt = 0;
    }
    while (FAt < row) {
      Step(s, FOnRow);
      if (!FOnRow) {
        FCount = FAt;
        return Access::kBeyond;
      }
      ++FAt;
    }
    return Access::kRow;
  }
  void Read(ValueView* out) override {
    for (int c = 0; c < FColumns; ++c)
      out[c] = ColumnValue(FStatement.get(), c);
  }
  // Straight from the statement into the variables.
  void DeliverTo(Tsqlvar* vars, size_t n, const ColumnDelivery* delivery, ValueView*) override {
    sqlite3_stmt* s = FStatement.get();
    for (size_t j = 0; j < n; ++j)
      DeliverValue(sqlite3_column_value(s, static_cast<int>(j)), delivery[j], vars[j]);
  }
  bool DeliversRows() const override { return true; }
  void DeliverRows(int64_t row, int64_t count, Tsqlvar* vars, size_t n,
                   const ColumnDelivery* delivery, const HostKind* kinds,
                   int64_t& delivered) override {
    sqlite3_stmt* s = FStatement.get();
    for (; delivered < count && Seek(row + delivered) == Access::kRow; ++delivered) {
      Tsqlvar* v = vars + static_cast<size_t>(delivered) * n;
      for (size_t j = 0; j < n; ++j)
        DeliverValue(sqlite3_column_value(s, static_cast<int>(j)), kinds[j], delivery[j], v[j]);
    }
  }
  // Between its first row and its end a stream holds a read snapshot.
  bool Holding() const { return FOnRow; }
  std::unique_ptr<RowSource> Store() {
    sqlite3_reset(FStatement.get());
    FOnRow = false;
    return std::make_unique<StoredRows>(FStatement.get(), FColumns);
  }

private:
  StatementHandle FStatement;
  int FColumns;
  int64_t FAt = 0, FCount = -1;
  bool FOnRow = false;
};

// Whether a query reads one base table with row identities, without grouping or joining.
bool KeysetPossible(Connection& connection, const Statement& statement,
                    std::optional<SelectShape>& shape) {
  shape = statement.Shape();
  if (!shape || shape->compound || shape->grouped || shape->distinct || shape->table.empty() ||
      AggregatesRows(statement.Pieces().pieces, *shape))
    return false;
  return sqlite3_table_column_metadata(connection.Handle(), nullptr, shape->tableName.c_str(),
                                       "rowid", nullptr, nullptr, nullptr, nullptr,
                                       nullptr) == SQLITE_OK;
}

} // namespace

Cursor::Cursor(std::string name, int16_t statement, uint32_t flags)
    : FName(std::move(name)), FStatement(statement), FFlags(flags) {}

Cursor::~Cursor() = default;

void Cursor::RequireOpen() const {
  if (!FSource)
    throw SqlError(kCursorNotOpen, FName);
}

int64_t Cursor::Open(Connection& connection, Statement& statement, const Tsqlda* bind,
                     uint32_t isolation, uint32_t flags) {
  if (FSource)
    throw SqlError(kCursorAlreadyOpen, FName);
  if (CallStatement* call = statement.Call()) {
    FRun = call->Start(connection, bind);
    FValues.clear();
    FLibraryVersion = connection.LibraryVersion();
    return NextResultSet(connection);
  }
  if (!statement.IsQuery())
    throw SqlError(kNotAQuery, FName);
  if (flags == 0)
    flags = FFlags;
  std::vector<Value> values = statement.TakeValues(connection, bind);
  if ((flags & kCursorIsolation) && isolation >= 2)
    connection.BeginReadSnapshot();
  else
    connection.EnterTransaction(false);
  bool readOnly = (flags & kCursorReadOnly) != 0;
  bool insensitive = (flags & kCursorInsensitive) != 0;
  int columns = static_cast<int>(statement.Outputs().size());
  const auto& pieces = statement.Pieces().pieces;
  std::optional<SelectShape> shape;
  std::unique_ptr<RowSource> source;
  std::unique_ptr<UpdateTarget> target;
  if (!readOnly && !insensitive && KeysetPossible(connection, statement, shape)) {
    std::string head = Join(pieces, 0, shape->fromBegin);
    std::string keys =
        head + ", " + shape->alias + ".rowid " + Join(pieces, shape->fromBegin, pieces.size());
    int keyParameter = static_cast<int>(values.size()) + 1;
    std::string row = head + " FROM " + shape->table + " AS " + shape->alias + " WHERE " +
                      shape->alias + ".rowid = ?" + std::to_string(keyParameter);
    StatementHandle keyStatement = statement.Open(connection, values, keys);
    target = KeysetTarget(*shape, row, keyParameter);
    target->Resolve(keyStatement.get(), statement.Outputs(), pieces, *shape);
    source = std::make_unique<KeysetRows>(keyStatement.get(), columns,
                                          statement.Open(connection, values, row), keyParameter);
  } else if (readOnly && (flags & kCursorNoScroll) && !insensitive &&
             !connection.GetOptions().RowCounts()) {
    source = std::make_unique<StreamRows>(statement.Open(connection, values), columns);
  } else {
    StatementHandle s;
    if (!readOnly) {
      if (!shape)
        shape = statement.Shape();
      std::string query;
      target =
          StoredTarget(connection.Handle(), pieces, shape, static_cast<int>(values.size()), query);
      try {
        if (!target->tables.empty())
          s = statement.Open(connection, values, query);
      } catch (const SqlError&) {
        // A query that cannot carry its rows' identities gives rows that cannot change.
        target = std::make_unique<UpdateTarget>();
      }
    }
    if (!s)
      s = statement.Open(connection, values);
    if (target)
      target->Resolve(s.get(), statement.Outputs(), pieces, shape ? *shape : SelectShape{});
    source = std::make_unique<StoredRows>(s.get(), columns, target ? target->tables.size() : 0);
  }
  const SelectShape* known = shape ? &*shape : (statement.Shape() ? &*statement.Shape() : nullptr);
  const auto& outputs = statement.Outputs();
  FTable = known && !known->tableName.empty() ? known->tableName : std::string();
  if (FTable.empty() && !outputs.empty() && outputs[0].table.rfind("dbsys_", 0) != 0)
    FTable = outputs[0].table;
  FValues = std::move(values);
  FLibraryVersion = connection.LibraryVersion();
  FTarget = std::move(target);
  Adopt(std::move(source), outputs, statement.Sql());
  return std::max<int64_t>(FSource->Count(), 0);
}

void Cursor::Adopt(std::unique_ptr<RowSource> source, std::vector<ResultColumn> columns,
                   std::string sql) {
  FColumns = std::move(columns);
  FDelivery.clear();
  FDelivery.reserve(FColumns.size());
  for (const auto& column : FColumns)
    FDelivery.push_back(DeliveryOf(column.type));
  FRow.resize(FColumns.size());
  FSql = std::move(sql);
  FPosition = 0;
  FFetchedAt = 0;
  FSource = std::move(source);
}

int64_t Cursor::NextResultSet(Connection& connection) {
  FSource.reset();
  FTarget.reset();
  FTable.clear();
  const ResultSet* result = nullptr;
  std::unique_ptr<RowSource> source;
  try {
    result = FRun->Next(connection);
    if (result)
      source = std::make_unique<StoredRows>(result->statement,
                                            static_cast<int>(result->columns->size()));
  } catch (...) {
    FRun.reset();
    throw;
  }
  if (!result) {
    Adopt(std::make_unique<NoRows>(), {}, {});
    throw SqlError(kNoResultSet);
  }
  Adopt(std::move(source), *result->columns, sqlite3_sql(result->statement));
  return FSource->Count();
}

int64_t Cursor::Resume(Connection& connection) {
  RequireOpen();
  if (!FRun)
    throw SqlError(kNoResultSet);
  return NextResultSet(connection);
}

void Cursor::Close() {
  RequireOpen();
  FSource.reset();
  FRun.reset();
  FTarget.reset();
  FValues.clear();
  FFetched.clear();
  FPosition = 0;
  FFetchedAt = 0;
}

void Cursor::Release() {
  if (auto* stream = dynamic_cast<StreamRows*>(FSource.get()); stream && stream->Holding())
    FSource = stream->Store();
}

void Cursor::DeliverRow(Tsqlda* area, int64_t index) {
  size_t n = FColumns.size();
  size_t first = static_cast<size_t>(index) * n;
  size_t available = area->sqld > 0 ? static_cast<size_t>(area->sqld) : 0;
  if (first < available)
    FSource->DeliverTo(area->sqlvar + first, std::min(n, available - first), FDelivery.data(),
                       FRow.data());
}

Outcome Cursor::Fetch(Connection& connection, int op, int32_t offset, Tsqlda* area, int count,
                      bool lock) {
  RequireOpen();
  if (op != 1 && op != 2)
    throw SqlError(kBadArgument, "fetch operation " + std::to_string(op));
  if (area) {
    size_t n = std::max<size_t>(FColumns.size(), 1);
    int fit = static_cast<int>(
        std::max<size_t>(static_cast<size_t>(std::max<int>(area->sqld, 0)) / n, 1));
    count = std::clamp(count, 1, fit);
  } else {
    count = 1;
  }
  int64_t target;
  if (op == 1 && offset < 0) {
    FSource->Seek(INT64_MAX);
    target = FSource->Count() + 1 + offset;
  } else {
    int64_t base = op == 1 ? 0 : FPosition;
    target = base + offset;
  }
  int64_t known = FSource->Count();
  if (target < 1) {
    FPosition = 0;
    return {kRowNotFound, {}, -1};
  }
  if (known >= 0 && target > known) {
    FPosition = known + 1;
    return {kRowNotFound, {}, 1};
  }
  if (lock)
    connection.LockForWrite();
  if (!area) {
    // A move without data stands on the target, a deleted row too (unless it is to be locked).
    Access access = FSource->Seek(target);
    if (access == Access::kBeyond) {
      FPosition = FSource->Count() + 1;
      return {kRowNotFound, {}, 1};
    }
    FPosition = target;
    if (access == Access::kDeleted && lock)
      return {kRowNotFound, {}, 0};
    // A lock keeps the row as it was fetched, so that a change made before the lock is seen.
    if (FTarget && access == Access::kRow && !(lock && FFetchedAt == target))
      KeepFetched(target);
    return {};
  }
  bool alone = op == 2 && offset == 0;
  bool backward = offset < 0;
  int64_t delivered = 0, row = target, last = 0;
  if (count > 1 && FSource->DeliversRows() && UniformWindow(area, count)) {
    try {
      FSource->DeliverRows(row, count, area->sqlvar, FColumns.size(), FDelivery.data(),
                           FKinds.data(), delivered);
    } catch (const SqlError& e) {
      FPosition = row + delivered;
      throw SqlError(e.Code(), e.Detail(), delivered);
    }
    if (delivered > 0) {
      last = row + delivered - 1;
      row = last + 1;
    }
  }
  // Row by row: the rest of the window after a deleted row, and windows of other layouts.
  while (delivered < count) {
    Access access = FSource->Seek(row);
    if (access == Access::kBeyond)
      break;
    if (access == Access::kDeleted) {
      if (alone) {
        FPosition = row;
        return {kRowNotFound, {}, 0};
      }
      if (delivered == 0 && backward) {
        if (--row < 1) {
          FPosition = 0;
          return {kRowNotFound, {}, -1};
        }
      } else {
        ++row;
      }
      continue;
    }
    try {
      DeliverRow(area, delivered);
    } catch (const SqlError& e) {
      FPosition = row;
      throw SqlError(e.Code(), e.Detail(), delivered);
    }
    ++delivered;
    last = row++;
  }
  if (delivered == 0) {
    FPosition = FSource->Count() + 1;
    return {kRowNotFound, {}, 1};
  }
  // A seek that finds no row leaves the source on the last row it found.
  if (FTarget)
    KeepFetched(last);
  // An engine of major version 6 stands after the last row a short array fetch delivered.
  FPosition = FLibraryVersion == 6 && delivered < count ? last + 1 : last;
  return {kOk, {}, delivered};
}

bool Cursor::UniformWindow(const Tsqlda* area, int count) {
  size_t n = FColumns.size();
  if (n == 0)
    return false;
  FKinds.resize(n);
  for (size_t j = 0; j < n; ++j)
    FKinds[j] = HostKindOf(area->sqlvar[j], FDelivery[j]);
  // Each variable against the same column's in the row before: one pass over the window.
  const Tsqlvar* var = area->sqlvar;
  for (size_t i = n, end = n * static_cast<size_t>(count); i < end; ++i)
    if ((var[i].sqltype ^ var[i - n].sqltype) & 0x3fe)
      return false;
  return true;
}

void Cursor::KeepFetched(int64_t position) {
  FSource->Read(FRow.data());
  FFetched.resize(FRow.size());
  for (size_t j = 0; j < FRow.size(); ++j)
    FFetched[j] = Value::From(FRow[j]);
  FFetchedAt = position;
}

const std::vector<Value>& Cursor::FetchedRow() {
  RequireOpen();
  int64_t count = FSource->Count();
  if (FPosition < 1 || (count >= 0 && FPosition > count))
    throw SqlError(kNoCurrentRow, FName);
  if (FFetchedAt != FPosition)
    throw SqlError(FSource->Seek(FPosition) == Access::kDeleted ? kRowDeleted : kNoCurrentRow,
                   FName);
  return FFetched;
}

std::optional<int64_t> Cursor::RowId(size_t table) const {
  return FSource->RowId(FPosition, table);
}

void Cursor::RowChanged(std::vector<Value> values, const std::vector<std::optional<int64_t>>& ids) {
  for (size_t t = 0; t < ids.size(); ++t)
    if (ids[t])
      FSource->SetRowId(FPosition, t, *ids[t]);
  FFetched = std::move(values);
  std::vector<ValueView> views;
  for (const auto& value : FFetched)
    views.push_back(value.View());
  FSource->Replace(FPosition, views.data());
}

void Cursor::RowDeleted() {
  FSource->Remove(FPosition);
  FFetchedAt = 0;
}

void Cursor::RowInserted(Connection& connection, int64_t rowid, Tsqlda* area) {
  StatementHandle s = PrepareOne(connection.Handle(), FTarget->rowSql);
  for (size_t i = 0; i < FValues.size(); ++i)
    BindValue(s.get(), static_cast<int>(i) + 1, FValues[i].View());
  sqlite3_bind_int64(s.get(), FTarget->rowParameter, rowid);
  bool found;
  Step(s.get(), found);
  if (!found)
    throw SqlError(kRowDeleted, FName);
  std::vector<Value> values;
  for (size_t j = 0; j < FColumns.size(); ++j)
    values.push_back(Value::From(ColumnValue(s.get(), static_cast<int>(j))));
  std::vector<ValueView> views;
  for (const auto& value : values)
    views.push_back(value.View());
  size_t n =
      area ? std::min(views.size(), static_cast<size_t>(std::max<int16_t>(area->sqld, 0))) : 0;
  for (size_t j = 0; j < n; ++j)
    Deliver(views[j], FDelivery[j], area->sqlvar[j]);
  FPosition = FSource->Add({rowid}, views.data());
  FFetched = std::move(values);
  FFetchedAt = FPosition;
}

int32_t Cursor::GetData(int column, int64_t offset, Tsqlda* area) {
  RequireOpen();
  if (column < 1 || column > static_cast<int>(FColumns.size()))
    throw SqlError(kBadArgument, "column " + std::to_string(column));
  if (!area)
    throw SqlError(kNilArgument, "descriptor area");
  if (area->sqld < 1)
    throw SqlError(kAreaTooSmall, "one variable is needed");
  if (offset < 0)
    throw SqlError(kBadArgument, "offset " + std::to_string(offset));
  if (FPosition < 1 || FSource->Seek(FPosition) != Access::kRow)
    throw SqlError(kNoCurrentRow, FName);
  Tsqlvar& var = area->sqlvar[0];
  int code = var.sqltype & 0x3fe;
  size_t prefix = code == kTypeBinary || code == kTypeVarchar ? 2 : 0;
  if (code != kTypeBinary && code != kTypeVarchar && code != kTypeString)
    throw SqlError(kBadHostType, std::to_string(var.sqltype));
  size_t room =
      var.sqllen > static_cast<int>(prefix) ? static_cast<size_t>(var.sqllen) - prefix : 0;
  size_t capacity = code == kTypeString ? (room > 0 ? room - 1 : 0) : room;
  char* out = static_cast<char*>(var.sqldata);
  FSource->Read(FRow.data());
  const ColumnDelivery& delivery = FDelivery[static_cast<size_t>(column - 1)];
  ValueView value = DeliveredForm(FRow[static_cast<size_t>(column - 1)], delivery);
  std::string text = TextOf(value, delivery.scale);
  text.resize(PaddedLength(value, text, delivery), ' ');
  size_t from = std::min<size_t>(static_cast<size_t>(offset), text.size());
  size_t n = std::min(capacity, text.size() - from);
  if (out && (prefix == 0 ? var.sqllen >= 1 : var.sqllen >= 2)) {
    if (prefix) {
      uint16_t length = static_cast<uint16_t>(n);
      std::memcpy(out, &length, 2);
    }
    std::memcpy(out + prefix, text.data() + from, n);
    if (!prefix)
      out[n] = 0;
  }
  if (var.sqlind)
    *var.sqlind = value.type == SQLITE_NULL ? -1 : 0;
  return from + n < text.size() ? kMoreData : kOk;
}

std::string Cursor::Explain(Connection& connection) const {
  RequireOpen();
  StatementHandle plan = PrepareOne(connection.Handle(), "EXPLAIN QUERY PLAN " + FSql);
  // SQLite's plan is a tree: each step names its parent. A step's own steps follow it in
  // parentheses; the steps of one level are separated by "; ".
  struct PlanStep {
    int id, parent;
    std::string detail;
  };
  std::vector<PlanStep> steps;
  bool row;
  for (dblib::Step(plan.get(), row); row; dblib::Step(plan.get(), row)) {
    const unsigned char* detail = sqlite3_column_text(plan.get(), 3);
    steps.push_back({sqlite3_column_int(plan.get(), 0), sqlite3_column_int(plan.get(), 1),
                     detail ? reinterpret_cast<const char*>(detail) : ""});
  }
  std::function<std::string(int)> level = [&](int parent) {
    std::string text;
    for (const PlanStep& step : steps) {
      if (step.parent != parent)
        continue;
      std::string inner = level(step.id);
      text += (text.empty() ? "" : "; ") + step.detail + (inner.empty() ? "" : " (" + inner + ")");
    }
    return text;
  };
  return level(0);
}

} // namespace dblib
