/*
 * Changes, inserts and deletes base table rows through a cursor. When a cursor opens, KeysetTarget
 * or StoredTarget describes its tables, and UpdateTarget::Resolve ties each cursor column to a
 * base column or to a refusal text. The three row functions wrap the cursor in a
 * PositionedStatement, take the write lock, and address rows by rowid. Update and delete compare
 * the row with the fetched one before writing. Update and insert work inside a Savepoint, and the
 * cursor is told the outcome.
 */
#include "dblib/engine/Positioned.h"

#include "dblib/engine/Connection.h"
#include "dblib/engine/Cursor.h"
#include "dblib/engine/Sqlite.h"
#include "dblib/engine/Status.h"
#include "dblib/engine/Workspace.h"

#include <algorithm>

namespace dblib {

namespace {

constexpr const char* kNoRowOfATable = " belongs to no single row of a base table";

// These words separate tables in a FROM clause, and must not be read as an alias: in "a LEFT JOIN
// b" the word after a is no alias.
bool IsJoinWord(const Piece& p) {
  return p.Is("JOIN") || p.Is("NATURAL") || p.Is("LEFT") || p.Is("RIGHT") || p.Is("FULL") ||
         p.Is("OUTER") || p.Is("INNER") || p.Is("CROSS");
}

// The tables a FROM clause names at its own level, one entry per table or subquery (nothing
// for a subquery, a table function or a parenthesised join).
std::vector<std::optional<BaseTable>> FromTables(const std::vector<Piece>& p, size_t begin,
                                                 size_t end) {
  std::vector<std::optional<BaseTable>> tables;
  size_t i = begin;
  while (i < end) {
    std::optional<BaseTable> table;
    if (p[i].IsName()) {
      size_t k = i + 1;
      // A qualified name such as main.t is three pieces; k ends behind the last of them.
      if (k + 1 < end && p[k].IsSymbol(".") && p[k + 1].IsName())
        k += 2;
      // A name followed by a parenthesis is a table function; its group is skipped and the entry
      // stays empty.
      if (k < end && p[k].IsSymbol("(")) {
        k = SkipGroup(p, k, end);
      } else {
        // Without an alias the table's own name qualifies its columns. For main.t AS x, sql covers
        // main.t, name is t, and alias becomes x below.
        table = BaseTable{Join(p, i, k), p[k - 1].value, p[k - 1].text};
      }
      i = k;
    } else {
      // Advances by at least one piece, so the loop ends on text it does not recognise.
      i = p[i].IsSymbol("(") ? SkipGroup(p, i, end) : i + 1;
    }
    if (i < end && p[i].Is("AS"))
      ++i;
    if (i < end && p[i].IsName() && !IsKeyword(p[i]) && !IsJoinWord(p[i])) {
      if (table)
        table->alias = p[i].text;
      ++i;
    }
    // Pushed even when empty: StoredTarget counts the entries to tell a lone table from a join.
    // "t, (SELECT 1) s" gives two entries, the second empty.
    tables.push_back(table);
    // On to the next table: past INDEXED BY, ON and USING, to a comma or a join.
    while (i < end && !p[i].IsSymbol(",") && !IsJoinWord(p[i]))
      i = p[i].IsSymbol("(") ? SkipGroup(p, i, end) : i + 1;
    // Takes a whole run of separators, such as LEFT OUTER JOIN, so that the next round starts on a
    // table.
    while (i < end && (p[i].IsSymbol(",") || IsJoinWord(p[i])))
      ++i;
  }
  return tables;
}

// SQLite answers this lookup with an error for a view and for a WITHOUT ROWID table, whose rows
// cannot be addressed by rowid. The null database name searches all attached databases.
bool HasRowIds(sqlite3* db, const std::string& table) {
  return sqlite3_table_column_metadata(db, nullptr, table.c_str(), "rowid", nullptr, nullptr,
                                       nullptr, nullptr, nullptr) == SQLITE_OK;
}

// The qualifier of a select item that names a column as qualifier.column; empty otherwise.
std::string QualifierOf(const std::vector<Piece>& p, const SelectItem& item) {
  if (item.end - item.begin == 3 && p[item.begin].IsName() && p[item.begin + 1].IsSymbol(".") &&
      p[item.begin + 2].IsName())
    return p[item.begin].text;
  return {};
}

// The storage class counts as well as the value: integer 1 and real 1.0 are different.
bool SameValue(const Value& fetched, const ValueView& now) {
  if (fetched.type != now.type)
    return false;
  switch (now.type) {
  case SQLITE_INTEGER:
    return fetched.integer == now.integer;
  case SQLITE_FLOAT:
    return fetched.real == now.real;
  case SQLITE_TEXT:
  case SQLITE_BLOB:
    return fetched.bytes.size() == now.size &&
           (now.size == 0 || std::equal(fetched.bytes.begin(), fetched.bytes.end(), now.data));
  // Of SQLite's five types only NULL is left, and two NULLs count as unchanged, which an SQL "="
  // would not say.
  default:
    return true;
  }
}

// Rolls back what a positioned statement did unless it is released.
class Savepoint {
public:
  explicit Savepoint(Connection& connection) : FConnection(connection) {
    Run("SAVEPOINT dbsys_positioned");
  }
  // ROLLBACK TO undoes the work but leaves the savepoint open, so a RELEASE must follow. Nothing
  // may be thrown from here, as the destructor usually runs while another exception is on its way.
  ~Savepoint() {
    if (FReleased)
      return;
    try {
      Run("ROLLBACK TO dbsys_positioned");
      Run("RELEASE dbsys_positioned");
    } catch (const SqlError&) {
      // The failure that brought us here is the one to report.
    }
  }
  Savepoint(const Savepoint&) = delete;
  Savepoint& operator=(const Savepoint&) = delete;
  void Release() {
    Run("RELEASE dbsys_positioned");
    // Set only after the RELEASE worked; if that throws, the destructor still rolls back.
    FReleased = true;
  }

private:
  void Run(const char* sql) {
    SystemMode system(FConnection.Guard());
    ExecSql(FConnection.Handle(), sql);
  }
  Connection& FConnection;
  bool FReleased = false;
};

// A positioned statement on a cursor's rows: the cursor's target and its current row.
class PositionedStatement {
public:
  explicit PositionedStatement(Cursor& cursor) : FCursor(cursor) {
    if (!cursor.IsOpen())
      throw SqlError(kCursorNotOpen, cursor.Name());
    if (!cursor.Target())
      throw SqlError(kReadOnlyCursor, cursor.Name());
    // Borrowed from the cursor, which must outlive this object.
    FTarget = cursor.Target();
  }

  const UpdateTarget& Target() const { return *FTarget; }

  void RequireSingleTable() const {
    if (!FTarget->singleTable)
      throw SqlError(kNotUpdatable,
                     "the rows of the cursor " + FCursor.Name() + " are no rows of one base table");
  }

  // The base columns of a table that the cursor shows, each once.
  std::vector<std::string> ShownColumns(size_t table) const {
    // The order of this list is the column order of the SELECT in CheckUnchanged and of RETURNING
    // in UpdateRow; EachShown maps back to it.
    std::vector<std::string> names;
    for (const auto& column : FTarget->columns)
      if (column.table == static_cast<int>(table) &&
          std::none_of(names.begin(), names.end(),
                       [&](const std::string& n) { return EqualNoCase(n, column.column); }))
        names.push_back(column.column);
    return names;
  }

  // Calls take(cursor column, index into ShownColumns) for every column of the table.
  template <class Take>
  void EachShown(size_t table, const std::vector<std::string>& shown, Take take) const {
    // For SELECT a, b, a FROM t the shown list is a, b and the calls are take(0, 0), take(1, 1),
    // take(2, 0). The list must come from ShownColumns for the same table, so that the search
    // below always finds the name.
    for (size_t j = 0; j < FTarget->columns.size(); ++j) {
      const ColumnTarget& column = FTarget->columns[j];
      if (column.table != static_cast<int>(table))
        continue;
      auto at = std::find_if(shown.begin(), shown.end(),
                             [&](const std::string& n) { return EqualNoCase(n, column.column); });
      take(j, static_cast<size_t>(at - shown.begin()));
    }
  }

  // The current row's identity in the table; kNotUpdatable when the row has none there (the
  // outer side of a join), naming the column.
  int64_t RowId(size_t table, size_t column) const {
    // The column index serves the error message only; the identity depends on the table alone.
    std::optional<int64_t> id = FCursor.RowId(table);
    if (!id)
      throw SqlError(kNotUpdatable,
                     "in this row the column " + FCursor.Columns()[column].name + kNoRowOfATable);
    return *id;
  }

  // The row of the table as the cursor fetched it must be the row in the database.
  void CheckUnchanged(Connection& connection, size_t table, int64_t rowid,
                      const std::vector<Value>& fetched) const {
    // Call this with the write lock held, otherwise the row could change between the comparison
    // and the write. Only columns the cursor shows are compared; a change to another column of the
    // row does not count.
    std::vector<std::string> shown = ShownColumns(table);
    std::string list;
    for (const auto& name : shown)
      list += (list.empty() ? "" : ", ") + QuoteName(name);
    // A table with no shown column still needs the check that its row exists, so the query then
    // selects the constant 1.
    StatementHandle s = PrepareOne(connection.Handle(),
                                   "SELECT " + (list.empty() ? std::string("1") : list) + " FROM " +
                                       FTarget->tables[table].sql + " WHERE rowid = ?1");
    sqlite3_bind_int64(s.get(), 1, rowid);
    int rc = sqlite3_step(s.get());
    if (rc == SQLITE_DONE)
      throw SqlError(kRowDeleted, FCursor.Name());
    if (rc != SQLITE_ROW)
      ThrowSqlite(connection.Handle(), rc);
    bool same = true;
    // fetched is indexed by cursor column, the statement by position in shown; a column shown
    // twice is compared twice with the same stored value.
    EachShown(table, shown, [&](size_t j, size_t at) {
      same = same && SameValue(fetched[j], ColumnValue(s.get(), static_cast<int>(at)));
    });
    if (!same)
      throw SqlError(kRowChanged, FCursor.Name());
  }

private:
  Cursor& FCursor;
  const UpdateTarget* FTarget;
};

// values[0] is bound to ?1, values[1] to ?2 and so on, so callers must number their placeholders
// in the order they push values.
StatementHandle Bound(sqlite3* db, const std::string& sql, const std::vector<ValueView>& values) {
  StatementHandle s = PrepareOne(db, sql);
  for (size_t i = 0; i < values.size(); ++i)
    BindValue(s.get(), static_cast<int>(i) + 1, values[i]);
  return s;
}

// The parameter as the value written into the column: as the rewrite does for every write, a
// decimal's value goes through the function that rounds it to the column's scale.
std::string WrittenValue(const ColumnTarget& column, size_t parameter) {
  // Parameter 3 of a column with scale 2 becomes a call of the function with (?3, 2); with scale
  // -1 it stays ?3.
  std::string value = "?" + std::to_string(parameter);
  if (column.scale < 0)
    return value;
  return std::string(kScaledFunction) + "(" + value + ", " + std::to_string(column.scale) + ")";
}

} // namespace

void UpdateTarget::Resolve(sqlite3_stmt* statement, const std::vector<ResultColumn>& resultColumns,
                           const std::vector<Piece>& pieces, const SelectShape& shape) {
  // Select item j stands for result column j only when no star expands into several columns and
  // the counts agree; otherwise qualifiers cannot be looked up by index.
  bool plainItems = shape.items.size() == resultColumns.size() &&
                    std::none_of(shape.items.begin(), shape.items.end(),
                                 [](const SelectItem& item) { return item.star; });
  columns.assign(resultColumns.size(), {});
  for (size_t j = 0; j < resultColumns.size(); ++j) {
    ColumnTarget& column = columns[j];
    const std::string& name = resultColumns[j].name;
    // SQLite gives no origin for an expression. Identity columns that StoredTarget appended lie
    // behind resultColumns and are not visited.
    const char* origin = sqlite3_column_origin_name(statement, static_cast<int>(j));
    const char* table = sqlite3_column_table_name(statement, static_cast<int>(j));
    if (!origin || !table) {
      column.refusal = "the column " + name + " is an expression";
      continue;
    }
    column.column = origin;
    const char* declared = sqlite3_column_decltype(statement, static_cast<int>(j));
    std::string declaredText = declared ? declared : "";
    column.type = ParseDeclaredType(declaredText);
    // -1 means that written values are not rounded.
    column.scale = NamesDecimal(declaredText) ? column.type.scale : -1;
    std::vector<size_t> candidates;
    // tables holds only tables with row identities, so a column from a subquery or a WITHOUT ROWID
    // table may find no candidate.
    for (size_t k = 0; k < tables.size(); ++k)
      if (EqualNoCase(tables[k].name, table))
        candidates.push_back(k);
    // The same table twice: the qualifier tells which.
    if (candidates.size() > 1 && plainItems) {
      // With FROM t a, t b the item b.x keeps only the entry whose alias is b. An item without a
      // qualifier drops both, and the column is refused.
      std::string qualifier = QualifierOf(pieces, shape.items[j]);
      std::erase_if(candidates, [&](size_t k) { return !EqualNoCase(tables[k].alias, qualifier); });
    }
    // Exactly one candidate makes the column changeable; none or several leave table at -1 with
    // the reason.
    if (candidates.size() == 1)
      column.table = static_cast<int>(candidates[0]);
    else
      column.refusal = "the column " + name + kNoRowOfATable;
  }
}

// The columns stay empty until Resolve is called on the target.
std::unique_ptr<UpdateTarget> KeysetTarget(const SelectShape& shape, std::string rowSql,
                                           int rowParameter) {
  auto target = std::make_unique<UpdateTarget>();
  target->tables.push_back({shape.table, shape.tableName, shape.alias});
  target->singleTable = true;
  target->rowSql = std::move(rowSql);
  target->rowParameter = rowParameter;
  return target;
}

std::unique_ptr<UpdateTarget> StoredTarget(sqlite3* db, const std::vector<Piece>& pieces,
                                           const std::optional<SelectShape>& shape, int parameters,
                                           std::string& query) {
  auto target = std::make_unique<UpdateTarget>();
  // Adding a rowid to the select list would alter such queries: under DISTINCT, rows that were
  // equal would become different. They get a target without tables, and query is left untouched.
  if (!shape || shape->selectAt > 0 || shape->compound || shape->grouped || shape->distinct ||
      shape->fromEnd <= shape->fromBegin || AggregatesRows(pieces, *shape))
    return target;
  auto factors = FromTables(pieces, shape->fromBegin + 1, shape->fromEnd);
  std::string identities;
  for (const auto& factor : factors) {
    // A factor without row identities is left out of the target but still counts in factors.
    if (!factor || !HasRowIds(db, factor->name))
      continue;
    // The identities follow the order of target->tables: FROM t a JOIN u b yields ", a.rowid,
    // b.rowid", which goes in just before FROM.
    identities += ", " + factor->alias + ".rowid";
    target->tables.push_back(*factor);
  }
  if (target->tables.empty())
    return target;
  std::string head = Join(pieces, 0, shape->fromBegin);
  query = head + identities + " " + Join(pieces, shape->fromBegin, pieces.size());
  // Tests factors, not tables: a table joined to a subquery has one entry in tables, yet its rows
  // are not those of one table alone.
  if (factors.size() == 1) {
    const BaseTable& table = target->tables[0];
    target->singleTable = true;
    // The identity comes after the query's own parameters: with two of them it is ?3. The WHERE
    // and ORDER BY of the query are dropped, since the rowid picks the row.
    target->rowParameter = parameters + 1;
    target->rowSql = head + " FROM " + table.sql + " AS " + table.alias + " WHERE " + table.alias +
                     ".rowid = ?" + std::to_string(target->rowParameter);
  }
  return target;
}

// Works in two passes over the tables concerned: the first checks that each row is unchanged, the
// second writes them, one UPDATE per table. The row as stored then replaces the cursor's copy.
int64_t UpdateRow(Connection& connection, Cursor& cursor, const Tsqlda* area) {
  PositionedStatement statement(cursor);
  const UpdateTarget& target = statement.Target();
  if (!area)
    throw SqlError(kNilArgument, "descriptor area");
  const auto& columns = cursor.Columns();
  std::vector<size_t> changed;
  // A negative sqld counts as no entries.
  for (size_t i = 0; i < static_cast<size_t>(std::max<int16_t>(area->sqld, 0)); ++i) {
    // An entry takes part when its name is not empty. The entry's position, not the text of the
    // name, selects the cursor column.
    if (area->sqlvar[i].sqlname.length <= 0)
      continue;
    if (i >= columns.size())
      throw SqlError(kBadArgument, "entry " + std::to_string(i + 1) + " for a cursor of " +
                                       std::to_string(columns.size()) + " columns");
    if (target.columns[i].table < 0)
      throw SqlError(kNotUpdatable, target.columns[i].refusal);
    changed.push_back(i);
  }
  // With no entry named there is nothing to write, so the write lock is not taken.
  if (changed.empty()) {
    cursor.FetchedRow();
    return 0;
  }
  connection.LockForWrite();
  // A copy of its own: the loop below overwrites its values, and the cursor gets it only when all
  // updates succeeded.
  std::vector<Value> row = cursor.FetchedRow();
  // The tables the entries change, each checked before any is changed.
  std::vector<size_t> tables;
  std::vector<int64_t> rowids;
  for (size_t i : changed) {
    size_t table = static_cast<size_t>(target.columns[i].table);
    // Each table is checked once; the first changed column found in it names the problem if the
    // row has no identity there.
    if (std::find(tables.begin(), tables.end(), table) != tables.end())
      continue;
    tables.push_back(table);
    rowids.push_back(statement.RowId(table, i));
    statement.CheckUnchanged(connection, table, rowids.back(), row);
  }

  // A join can need several UPDATEs; if a later one fails, the earlier ones are undone. Declared
  // before the statements, so these are destroyed before the rollback runs.
  Savepoint savepoint(connection);
  Workspace& workspace = connection.GetWorkspace();
  // One buffer per entry, so that reading one host value cannot overwrite text another value may
  // still refer to.
  std::vector<std::string> scratch(columns.size());
  // Tables that are not updated keep an empty slot.
  std::vector<std::optional<int64_t>> ids(target.tables.size());
  for (size_t t = 0; t < tables.size(); ++t) {
    size_t table = tables[t];
    std::vector<std::string> names;
    std::vector<ValueView> values;
    std::string assignments;
    for (size_t i : changed) {
      const ColumnTarget& column = target.columns[i];
      // When two entries lead to the same base column the first one wins, as a column must not be
      // assigned twice.
      if (column.table != static_cast<int>(table) ||
          std::any_of(names.begin(), names.end(),
                      [&](const std::string& n) { return EqualNoCase(n, column.column); }))
        continue;
      names.push_back(column.column);
      values.push_back(ReadHost(area->sqlvar[i], column.type, scratch[i], workspace));
      // The value was just pushed, so values.size() is its placeholder number.
      assignments += (assignments.empty() ? "" : ", ") + QuoteName(column.column) + " = " +
                     WrittenValue(column, values.size());
    }
    std::vector<std::string> shown = statement.ShownColumns(table);
    std::string returning = "rowid";
    for (const auto& name : shown)
      returning += ", " + QuoteName(name);
    // The rowid goes last: after two assignments it is ?3.
    values.push_back({});
    values.back().type = SQLITE_INTEGER;
    values.back().integer = rowids[t];
    StatementHandle s =
        Bound(connection.Handle(),
              "UPDATE " + target.tables[table].sql + " SET " + assignments + " WHERE rowid = ?" +
                  std::to_string(values.size()) + " RETURNING " + returning,
              values);
    int rc = sqlite3_step(s.get());
    if (rc == SQLITE_DONE)
      throw SqlError(kRowDeleted, cursor.Name());
    if (rc != SQLITE_ROW)
      ThrowSqlite(connection.Handle(), rc);
    // The row as it is stored now becomes the row as fetched.
    ids[table] = sqlite3_column_int64(s.get(), 0);
    statement.EachShown(table, shown, [&](size_t j, size_t at) {
      // RETURNING lists rowid first, which shifts the shown columns by one. The identity is read
      // back as well, because assigning an INTEGER PRIMARY KEY changes the rowid.
      row[j] = Value::From(ColumnValue(s.get(), static_cast<int>(at) + 1));
    });
    // Runs the statement to its end, so that an error arising only there is still caught before
    // the savepoint is released.
    while ((rc = sqlite3_step(s.get())) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE)
      ThrowSqlite(connection.Handle(), rc);
  }
  savepoint.Release();
  // The cursor's copy changes only after the release, so a failed update leaves it as it was.
  cursor.RowChanged(std::move(row), ids);
  return 1;
}

// Entries are matched to the cursor's columns by position; their names are not looked at.
int64_t InsertRow(Connection& connection, Cursor& cursor, const Tsqlda* input, Tsqlda* output) {
  PositionedStatement statement(cursor);
  const UpdateTarget& target = statement.Target();
  if (!input)
    throw SqlError(kNilArgument, "descriptor area");
  statement.RequireSingleTable();
  const auto& columns = cursor.Columns();
  size_t entries = static_cast<size_t>(std::max<int16_t>(input->sqld, 0));
  Workspace& workspace = connection.GetWorkspace();
  std::vector<std::string> scratch(std::max(entries, columns.size()));
  std::vector<const ColumnTarget*> written;
  std::vector<ValueView> values;
  for (size_t i = 0; i < entries; ++i) {
    // Entries past the last column are read without a type and pass as long as they are NULL; one
    // with a value is refused below.
    SqlType type = i < columns.size() ? target.columns[i].type : SqlType{};
    ValueView value = ReadHost(input->sqlvar[i], type, scratch[i], workspace);
    // A column without a value takes its default.
    if (value.type == SQLITE_NULL)
      continue;
    if (i >= columns.size())
      throw SqlError(kBadArgument, "entry " + std::to_string(i + 1) + " for a cursor of " +
                                       std::to_string(columns.size()) + " columns");
    const ColumnTarget& column = target.columns[i];
    if (column.table < 0)
      throw SqlError(kNotUpdatable, column.refusal);
    // The first value for a base column wins. NULL entries were passed over above, so a NULL
    // followed by a value for the same column uses the value.
    if (std::any_of(written.begin(), written.end(),
                    [&](const ColumnTarget* w) { return EqualNoCase(w->column, column.column); }))
      continue;
    written.push_back(&column);
    values.push_back(value);
  }
  std::string list, parameters;
  for (size_t k = 0; k < written.size(); ++k) {
    list += (k ? ", " : "") + QuoteName(written[k]->column);
    // written and values grow together, which keeps placeholder k + 1 on the value of column k.
    parameters += (k ? ", " : "") + WrittenValue(*written[k], k + 1);
  }
  // Two columns give INSERT INTO t("a", "b") VALUES(?1, ?2); with none, SQLite's DEFAULT VALUES
  // form is needed, since an empty column list is not valid.
  std::string sql = "INSERT INTO " + target.tables[0].sql +
                    (written.empty() ? std::string(" DEFAULT VALUES")
                                     : "(" + list + ") VALUES(" + parameters + ")") +
                    " RETURNING rowid";
  connection.LockForWrite();
  Savepoint savepoint(connection);
  StatementHandle s = Bound(connection.Handle(), sql, values);
  int rc = sqlite3_step(s.get());
  if (rc != SQLITE_ROW)
    ThrowSqlite(connection.Handle(), rc);
  int64_t rowid = sqlite3_column_int64(s.get(), 0);
  while ((rc = sqlite3_step(s.get())) == SQLITE_ROW) {
  }
  if (rc != SQLITE_DONE)
    ThrowSqlite(connection.Handle(), rc);
  // Finalises the INSERT before the cursor works with the new row and the savepoint is released.
  s.reset();
  // Comes before the release, unlike in UpdateRow: if the cursor cannot take in the row or fill
  // output, the insert is rolled back.
  cursor.RowInserted(connection, rowid, output);
  savepoint.Release();
  return 1;
}

int64_t DeleteRow(Connection& connection, Cursor& cursor) {
  PositionedStatement statement(cursor);
  const UpdateTarget& target = statement.Target();
  statement.RequireSingleTable();
  connection.LockForWrite();
  const std::vector<Value>& row = cursor.FetchedRow();
  // A single-table target has its table at index 0; the second 0 only names a column in the error.
  int64_t rowid = statement.RowId(0, 0);
  statement.CheckUnchanged(connection, 0, rowid, row);
  // One statement changes one table here, so there is no Savepoint: SQLite itself undoes a DELETE
  // that fails.
  StatementHandle s =
      PrepareOne(connection.Handle(), "DELETE FROM " + target.tables[0].sql + " WHERE rowid = ?1");
  sqlite3_bind_int64(s.get(), 1, rowid);
  int rc = sqlite3_step(s.get());
  if (rc != SQLITE_DONE)
    ThrowSqlite(connection.Handle(), rc);
  cursor.RowDeleted();
  return 1;
}

} // namespace dblib
