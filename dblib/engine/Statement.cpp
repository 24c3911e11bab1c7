#include "dblib/engine/Statement.h"

#include "dblib/engine/CallStatement.h"
#include "dblib/engine/Catalogue.h"
#include "dblib/engine/ChangeRecorder.h"
#include "dblib/engine/Connection.h"
#include "dblib/engine/ProcedureParser.h"
#include "dblib/engine/Procedures.h"
#include "dblib/engine/SqlFront.h"
#include "dblib/engine/Status.h"
#include "dblib/engine/Workspace.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>

namespace dblib {

namespace {

constexpr int kMostVariableReferences = 1000;

// Resets a statement whatever happens, so that it holds no read snapshot afterwards.
struct ResetGuard {
  sqlite3_stmt* statement;
  ~ResetGuard() { sqlite3_reset(statement); }
};

void BindVariables(Connection& connection, sqlite3_stmt* statement, int first,
                   const std::vector<std::string>& names) {
  for (size_t i = 0; i < names.size(); ++i) {
    const Value* value = connection.GetWorkspace().VariableValue(names[i]);
    if (!value)
      throw SqlError(kVariableNotFound, names[i]);
    BindValue(statement, first + static_cast<int>(i), value->View());
  }
}

// Ends what a statement armed the change recorder with, whatever happens.
struct DisarmGuard {
  ChangeRecorder* recorder;
  ~DisarmGuard() {
    if (recorder)
      recorder->Disarm();
  }
};

// SQLite's affinity of a declared type.
enum class Affinity { kBlob, kText, kNumeric, kInteger, kReal };

Affinity AffinityOf(std::string type) {
  std::transform(type.begin(), type.end(), type.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  auto has = [&](const char* part) { return type.find(part) != std::string::npos; };
  if (has("INT"))
    return Affinity::kInteger;
  if (has("CHAR") || has("CLOB") || has("TEXT"))
    return Affinity::kText;
  if (has("BLOB") || type.empty())
    return Affinity::kBlob;
  if (has("REAL") || has("FLOA") || has("DOUB"))
    return Affinity::kReal;
  return Affinity::kNumeric;
}

// The table, the columns named and the host variable of each value of
// "INSERT INTO table [(columns)] VALUES (?n, ...)"; false for any other statement.
bool PlainInsert(const std::vector<Piece>& p, size_t hostVariables, std::string& table,
                 std::vector<std::string>& names, std::vector<size_t>& inputs) {
  size_t n = p.size(), i = 3;
  if (n < 6 || !p[0].Is("INSERT") || !p[1].Is("INTO") || !p[2].IsName())
    return false;
  table = p[2].value;
  auto list = [&](auto item) {
    if (i >= n || !p[i].IsSymbol("("))
      return false;
    for (++i;; ++i) {
      if (i >= n || !item(p[i]) || ++i >= n)
        return false;
      if (p[i].IsSymbol(")"))
        return ++i, true;
      if (!p[i].IsSymbol(","))
        return false;
    }
  };
  if (i < n && p[i].IsSymbol("(") && !list([&](const Piece& name) {
        names.push_back(name.value);
        return name.IsName();
      }))
    return false;
  if (i >= n || !p[i].Is("VALUES"))
    return false;
  ++i;
  bool values = list([&](const Piece& value) {
    size_t number = 0;
    const char* end = value.text.data() + value.text.size();
    if (value.kind != Token::HostVariable || value.text.size() < 2 ||
        std::from_chars(value.text.data() + 1, end, number).ptr != end || number < 1 ||
        number > hostVariables)
      return false;
    inputs.push_back(number - 1);
    return true;
  });
  return values && i == n;
}

// The host value of the usual kinds of a prepared insert (NULL, int, double, a string for a
// column that is not binary) read straight from the variable, as ReadHost would read it; false
// for every other kind, which ReadHost reads.
// Inlined: it runs for every value of every prepared insert.
[[gnu::always_inline]] inline bool CommonHostValue(const Tsqlvar& var, const SqlType& target,
                                                   ValueView& value) {
  const char* data = static_cast<const char*>(var.sqldata);
  if (target.code == kTypeUnsignedBigint)
    return false;
  if ((var.sqlind && *var.sqlind < 0) || !data) {
    value.type = SQLITE_NULL;
    return true;
  }
  switch (var.sqltype & 0x3fe) {
  case kTypeInt: {
    int32_t n;
    std::memcpy(&n, data, 4);
    value.type = SQLITE_INTEGER;
    value.integer = n;
    return true;
  }
  case kTypeDouble:
    value.type = SQLITE_FLOAT;
    std::memcpy(&value.real, data, 8);
    return true;
  case kTypeString:
    if (target.IsBinary())
      return false;
    value.type = SQLITE_TEXT;
    value.data = data;
    value.size = strnlen(data, var.sqllen > 0 ? static_cast<size_t>(var.sqllen) : 0);
    return true;
  default:
    return false;
  }
}

// The pieces where only a column's or an alias's name can stand: the column list of an
// INSERT, the name after AS.
std::vector<bool> NamesOnly(const std::vector<Piece>& p) {
  size_t n = p.size();
  std::vector<bool> names(n, false);
  for (size_t i = 1; i < n; ++i)
    names[i] = p[i - 1].Is("AS");
  if (n == 0 || !(p[0].Is("INSERT") || p[0].Is("REPLACE")))
    return names;
  size_t i = 0;
  while (i < n && !p[i].Is("INTO"))
    ++i;
  for (i += 2; i + 1 < n && p[i].IsSymbol("."); i += 2) {
  }
  if (i < n && p[i].IsSymbol("(")) {
    size_t close = SkipGroup(p, i, n);
    for (size_t k = i + 1; k + 1 < close; ++k)
      names[k] = p[k].IsName();
  }
  return names;
}

// "name", unqualified, not a function, where a value can stand: a reference to a variable.
void ReplaceName(std::vector<Piece>& pieces, const std::string& name, int parameter) {
  std::vector<bool> namesOnly = NamesOnly(pieces);
  for (size_t i = 0; i < pieces.size(); ++i) {
    Piece& p = pieces[i];
    bool qualified = (i > 0 && pieces[i - 1].IsSymbol(".")) ||
                     (i + 1 < pieces.size() && pieces[i + 1].IsSymbol("."));
    bool call = i + 1 < pieces.size() && pieces[i + 1].IsSymbol("(");
    if (p.IsName() && EqualNoCase(p.value, name) && !qualified && !call && !namesOnly[i]) {
      p.kind = Token::HostVariable;
      p.text = "?" + std::to_string(parameter);
    }
  }
}

bool IsDefinition(const std::vector<Token>& tokens) {
  return !tokens.empty() &&
         (tokens[0].Is("CREATE") || tokens[0].Is("DROP") || tokens[0].Is("ALTER"));
}

int64_t SchemaVersion(Connection& connection) {
  SystemMode system(connection.Guard());
  SqliteStatement version(connection.Handle(), "PRAGMA main.schema_version");
  return version.Step() ? version.Integer(0) : 0;
}

// Runs SQL of the engine's own on the user's handle; SqlError on failure.
void RunSystemSql(Connection& connection, const char* sql) {
  SystemMode system(connection.Guard());
  ExecSql(connection.Handle(), sql);
}

} // namespace

StatementHandle CompileWithNames(Connection& connection, Rewritten& text,
                                 std::vector<std::string>& names,
                                 const std::function<bool(const std::string&)>& isVariable) {
  sqlite3* db = connection.Handle();
  for (int attempt = 0;; ++attempt) {
    try {
      return text.unchanged.empty() ? PrepareOne(db, text.Sql()) : PrepareOne(db, text.unchanged);
    } catch (const SqlError& e) {
      if (attempt >= kMostVariableReferences)
        throw;
      if (e.Code() == kProcedureNotFound && RegisterStoredFunction(connection, e.Detail()))
        continue;
      // A name that is no column may be a variable.
      if (e.Code() != kColumnNotFound || !isVariable(e.Detail()))
        throw;
      names.push_back(e.Detail());
      text.unchanged.clear();
      ReplaceName(text.pieces, e.Detail(),
                  static_cast<int>(text.hostVariables.size() + names.size()));
    }
  }
}

Statement::Statement() = default;
Statement::~Statement() = default;

std::unique_ptr<Statement> Statement::Prepare(Connection& connection, std::string text) {
  std::unique_ptr<Statement> statement(new Statement);
  statement->FText = std::move(text);
  Workspace& workspace = connection.GetWorkspace();
  std::vector<Token> tokens = StatementTokens(statement->FText, workspace.TakeSpareTokens());
  if (tokens.empty())
    throw SqlError(kSyntaxError, "the statement is empty");
  if (IsCallStatement(tokens)) {
    statement->PrepareCall(connection, tokens);
    return statement;
  }
  switch (ClassifyStatement(tokens)) {
  case EngineStatement::kSetVariable:
    statement->PrepareSetVariable(connection, tokens);
    break;
  case EngineStatement::kOther:
    if (std::any_of(tokens.begin(), tokens.end(),
                    [](const Token& t) { return t.kind == Token::HostVariable; }))
      throw SqlError(kHostVariablesNotAllowed);
    statement->FKind = kEngine;
    break;
  case EngineStatement::kNone:
    if (connection.IsUtility())
      throw SqlError(kNotInUtility);
    statement->PrepareSql(connection, tokens);
    break;
  }
  workspace.KeepSpareTokens(std::move(tokens));
  return statement;
}

std::vector<Value> Statement::Evaluate(Connection& connection, const std::string& query) {
  Statement statement;
  statement.FText = query;
  statement.PrepareSql(connection, StatementTokens(query));
  return statement.FirstRow(connection, nullptr);
}

std::vector<Value> Statement::FirstRow(Connection& connection, const Tsqlda* input) {
  BindInputs(connection, input);
  sqlite3_stmt* s = Handle(connection);
  ResetGuard reset{s};
  connection.EnterTransaction(false);
  std::vector<Value> row;
  int rc = sqlite3_step(s);
  if (rc == SQLITE_ROW)
    for (int i = 0; i < sqlite3_column_count(s); ++i)
      row.push_back(Value::From(ColumnValue(s, i)));
  else if (rc != SQLITE_DONE)
    ThrowSqlite(connection.Handle(), rc);
  return row;
}

bool Statement::ResultSetKnown() const {
  return !FCall || FCall->ResultSetKnown();
}

void Statement::PrepareSql(Connection& connection, const std::vector<Token>& tokens) {
  CatalogueNames names(connection.Handle(), connection.Guard());
  FRewritten = Rewrite(FText, tokens, names, connection.GetWorkspace().TakeSparePieces());
  FDefinition = IsDefinition(tokens);
  FAltersTable = tokens.size() > 2 && tokens[0].Is("ALTER") && tokens[1].Is("TABLE");
  FSavepoint = tokens[0].Is("SAVEPOINT");
  const UserRecord& user = connection.User();
  if (FRewritten.createdOwner && *FRewritten.createdOwner != user.id && !user.dba)
    throw SqlError(kPermissionDenied, "only a DBA creates tables for other users");
  {
    GuardScope altering(connection.Guard().alteringTable, FAltersTable);
    CompileRewritten(connection);
  }
  sqlite3_stmt* s = FStatement.get();
  FWrites = sqlite3_stmt_readonly(s) == 0;
  if (sqlite3_column_count(s) > 0) {
    FQuery = !FWrites;
    FDefinitionsAtPrepare = DefinitionsPrepared();
    FShape = ShapeOfSelect(FRewritten.pieces);
    FOutputs = DescribeResult(connection.Handle(), s, FText, FRewritten, FShape);
  }
}

void Statement::PrepareCall(Connection& connection, const std::vector<Token>& tokens) {
  if (connection.IsUtility())
    throw SqlError(kNotInUtility);
  FKind = kCall;
  FCall = std::make_unique<CallStatement>(connection, FText, tokens);
  FInputs = FCall->Inputs();
  FOutputs = FCall->Outputs();
}

void Statement::PrepareSetVariable(Connection& connection, const std::vector<Token>& tokens) {
  FKind = kSetVariable;
  if (tokens.size() < 4 || tokens[2].text != "=")
    throw SqlError(kSyntaxError, "SET name = expression expected");
  FTarget = tokens[1].text;
  if (!connection.GetWorkspace().FindVariable(FTarget))
    throw SqlError(kVariableNotFound, FTarget);
  // The operands of "||" become the columns of one query and are joined byte for byte.
  std::string select = "SELECT " + ValueForTarget(FText.substr(tokens[3].begin),
                                                  connection.GetWorkspace().VariableType(FTarget));
  CatalogueNames names(connection.Handle(), connection.Guard());
  FRewritten = Rewrite(select, StatementTokens(select), names);
  FRewritten.unchanged.clear();
  auto& p = FRewritten.pieces;
  int depth = 0;
  for (size_t i = 1; i + 1 < p.size(); ++i) {
    depth += p[i].IsSymbol("(") ? 1 : (p[i].IsSymbol(")") ? -1 : 0);
    if (depth == 0 && p[i].IsSymbol("|") && p[i + 1].IsSymbol("|") && p[i + 1].joined) {
      p[i] = {Token::Symbol, ",", ",", p[i].begin, p[i + 1].end};
      p.erase(p.begin() + static_cast<long>(i) + 1);
    }
  }
  if (p.size() > 3 && p[1].IsName() && EqualNoCase(p[1].value, FTarget) && p[2].IsSymbol(",")) {
    FAppend = true;
    p.erase(p.begin() + 1, p.begin() + 3);
  }
  CompileRewritten(connection);
}

void Statement::CompileRewritten(Connection& connection) {
  sqlite3* db = connection.Handle();
  Workspace& workspace = connection.GetWorkspace();
  FStatement =
      CompileWithNames(connection, FRewritten, FVariableParameters, [&](const std::string& name) {
        return workspace.FindVariable(name) != nullptr;
      });
  FSql = FRewritten.Sql();
  std::vector<SqlType> types = HostVariableTypes(db, FRewritten);
  for (size_t i = 0; i < FRewritten.hostVariables.size(); ++i)
    FInputs.push_back({FRewritten.hostVariables[i], types[i]});
  FScratch.resize(FInputs.size());
}

void Statement::CheckInputArea(const Tsqlda* input) const {
  if (FInputs.empty())
    return;
  if (!input)
    throw SqlError(kNotEnoughHostVariables, "no area for " + std::to_string(FInputs.size()));
  if (input->sqld < static_cast<int>(FInputs.size()))
    throw SqlError(kNotEnoughHostVariables,
                   std::to_string(input->sqld) + " for " + std::to_string(FInputs.size()));
}

void Statement::BindInputs(Connection& connection, const Tsqlda* input, sqlite3_stmt* s) {
  CheckInputArea(input);
  if (!s)
    s = Handle(connection);
  Workspace& workspace = connection.GetWorkspace();
  for (size_t i = 0; i < FInputs.size(); ++i) {
    const Tsqlvar& var = input->sqlvar[i];
    const SqlType& target = FInputs[i].type;
    ValueView value;
    if (CommonHostValue(var, target, value))
      BindValue(s, static_cast<int>(i) + 1, value);
    else
      BindValue(s, static_cast<int>(i) + 1, ReadHost(var, target, FScratch[i], workspace));
  }
  if (!FVariableParameters.empty())
    BindVariables(connection, s, static_cast<int>(FInputs.size()) + 1, FVariableParameters);
}

int64_t Statement::Execute(Connection& connection, const Tsqlda* input, Tsqlda* output) {
  switch (FKind) {
  case kEngine:
    return RunEngineStatement(connection, FText);
  case kCall:
    return FCall->Execute(connection, input, output);
  case kSetVariable:
    BindInputs(connection, input);
    return ExecuteSetVariable(connection);
  case kSql:
    break;
  }
  bool bound = false, armed = false;
  sqlite3_stmt* s = PlannedInsert(connection, input, bound, armed);
  DisarmGuard disarm{armed ? connection.Recorder() : nullptr};
  if (!bound)
    BindInputs(connection, input, s);
  return ExecuteSql(connection, output, s);
}

int64_t Statement::RunToEnd(Connection& connection) {
  if (FKind != kSql || !FQuery)
    return Execute(connection, nullptr, nullptr);
  BindInputs(connection, nullptr);
  sqlite3_stmt* s = Handle(connection);
  ResetGuard reset{s};
  connection.EnterTransaction(false);
  int rc;
  while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
  }
  if (rc != SQLITE_DONE)
    ThrowSqlite(connection.Handle(), rc);
  return 0;
}

int64_t Statement::ExecuteSql(Connection& connection, Tsqlda* output, sqlite3_stmt* s) {
  if (FDefinition)
    return ExecuteDefinition(connection);
  sqlite3* db = connection.Handle();
  // Savepoints always nest inside the connection's own transaction.
  connection.EnterTransaction(FWrites || FSavepoint);
  ResetGuard reset{s};
  auto deliverRow = [&] {
    int n = std::min<int>(sqlite3_column_count(s), output ? output->sqld : 0);
    for (int j = 0; j < n; ++j)
      connection.GetWorkspace().DeliverOutput(
          ColumnValue(s, j), DeliveryOf(FOutputs[static_cast<size_t>(j)].type), output->sqlvar[j]);
  };
  if (FQuery) {
    int rc = sqlite3_step(s);
    if (rc == SQLITE_DONE)
      throw SqlError(kRowNotFound);
    if (rc != SQLITE_ROW)
      ThrowSqlite(db, rc);
    deliverRow();
    return 1;
  }
  int64_t before = sqlite3_total_changes64(db);
  bool first = true;
  int rc;
  while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
    if (first)
      deliverRow();
    first = false;
  }
  if (rc != SQLITE_DONE)
    Fail(connection, rc);
  return sqlite3_total_changes64(db) != before ? sqlite3_changes64(db) : 0;
}

// What the engine's type and length constraints of a column accept, checked here for a host
// value of the usual kinds before a plain insert runs without them.
enum class Accepts {
  kAnything, // the column has no constraint of its own
  kRange,    // an integer from low to high
  kNumber,   // any number
  kBytes,    // text of at most high bytes
};

struct Statement::InsertPlan {
  struct Column {
    size_t input;
    Affinity affinity;
    bool key;
    Accepts accepts;
    int64_t low = 0, high = 0;
    bool numeric = false; // integer, real or numeric affinity
  };
  bool plain = true; // the statement's form allows a plan
  bool usable = false;
  sqlite3_stmt* statement = nullptr;
  int prepares = 0; // SQLite's preparations of the statement when the plan was made
  ChangeRecorder* recorder = nullptr;
  uint32_t table = 0;
  bool recordable = false;
  // The statement compiled without the table's CHECK constraints, when they are the engine's
  // type and length constraints alone (and no trigger runs with it).
  StatementHandle unchecked;
  int uncheckedPrepares = 0;
  std::vector<Column> columns;
};

namespace {

// What the constraints the engine gives a column of that type accept, and the text of each of
// them as the table's definition holds it; false for a type whose constraints are not checked
// here.
bool AcceptedValues(const SqlType& type, const std::string& name, Accepts& accepts, int64_t& low,
                    int64_t& high, std::vector<std::string>& constraints) {
  std::string column = QuoteName(name);
  size_t before = constraints.size();
  for (const auto& [label, check] :
       {std::pair{kTypeLabel, TypeCheck(type, column)}, {kLengthLabel, LengthCheck(type, column)}})
    if (!check.empty())
      constraints.push_back("CONSTRAINT " + QuoteName(std::string(label) + name) + " CHECK (" +
                            check + ")");
  accepts = Accepts::kRange;
  switch (type.code) {
  case kTypeTinyint:
    low = 0, high = 255;
    return true;
  case kTypeSmallint:
    low = -32768, high = 32767;
    return true;
  case kTypeUnsignedSmallint:
    low = 0, high = 65535;
    return true;
  case kTypeInt:
    low = INT32_MIN, high = INT32_MAX;
    return true;
  case kTypeUnsignedInt:
    low = 0, high = UINT32_MAX;
    return true;
  case kTypeBigint:
    low = INT64_MIN + 1, high = INT64_MAX - 1;
    return true;
  case kTypeBit:
    low = 0, high = 1;
    return true;
  case kTypeReal:
  case kTypeDouble:
    accepts = Accepts::kNumber;
    return true;
  default:
    break;
  }
  if (constraints.size() == before) {
    accepts = Accepts::kAnything;
    return true;
  }
  // char(n), varchar(n) count bytes, nchar(n), nvarchar(n) characters: n bytes fit either.
  if (constraints.size() == before + 1 && !LengthCheck(type, column).empty() && !type.IsBinary()) {
    accepts = Accepts::kBytes;
    high = type.length;
    return true;
  }
  return false;
}

// Compiles sql without CHECK constraints. The flag pragma takes effect when SQLite compiles
// it; run, it would also expire every prepared statement of the connection (the one compiled
// here among them), so it is compiled and never run.
StatementHandle PrepareUnchecked(Connection& connection, const std::string& sql) {
  sqlite3* db = connection.Handle();
  auto flag = [&](const char* pragma) {
    SystemMode system(connection.Guard());
    sqlite3_stmt* compiled = nullptr;
    int rc = sqlite3_prepare_v2(db, pragma, -1, &compiled, nullptr);
    sqlite3_finalize(compiled);
    return rc == SQLITE_OK;
  };
  auto ignored = [&] {
    SystemMode system(connection.Guard());
    SqliteStatement query(db, "PRAGMA ignore_check_constraints");
    return query.Step() && query.Integer(0) != 0;
  };
  if (!flag("PRAGMA ignore_check_constraints = 1"))
    return nullptr;
  StatementHandle unchecked;
  if (ignored()) {
    sqlite3_stmt* compiled = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &compiled, nullptr) == SQLITE_OK)
      unchecked.reset(compiled);
  }
  for (int attempt = 0; !flag("PRAGMA ignore_check_constraints = 0") || ignored(); ++attempt)
    if (attempt >= 3)
      throw SqlError(kOutOfMemory);
  return unchecked;
}

bool InRange(const Statement::InsertPlan::Column& column, int64_t n) {
  return n >= column.low && n <= column.high;
}

} // namespace

void Statement::PlanInsert(Connection& connection, sqlite3_stmt* statement) {
  InsertPlan& plan = *FInsertPlan;
  plan.usable = plan.recordable = false;
  plan.unchecked.reset();
  plan.statement = statement;
  plan.prepares = sqlite3_stmt_status(statement, SQLITE_STMTSTATUS_REPREPARE, 0);
  plan.recorder = connection.Recorder();
  plan.columns.clear();
  std::string table;
  std::vector<std::string> names;
  std::vector<size_t> inputs;
  plan.plain = PlainInsert(FRewritten.pieces, FInputs.size(), table, names, inputs);
  if (!plan.plain || (!names.empty() && names.size() != inputs.size()))
    return;
  sqlite3* db = connection.Handle();
  std::string definition;
  bool checkable = true, alone = false;
  std::vector<std::string> constraints;
  {
    SystemMode system(connection.Guard());
    SqliteStatement named(db, "SELECT name, sql FROM main.sqlite_schema WHERE type = 'table' AND "
                              "name = ? COLLATE NOCASE AND name NOT LIKE 'dbsys\\_%' ESCAPE '\\'");
    if (!named.Bind(1, table).Step())
      return;
    table = named.Text(0);
    definition = named.Text(1);
    SqliteStatement info(db, "SELECT name, type, pk, hidden FROM pragma_table_xinfo(?, 'main') "
                             "ORDER BY cid");
    info.Bind(1, table);
    while (info.Step()) {
      if (info.Integer(3) != 0)
        return;
      std::string name = info.Text(0);
      size_t at = plan.columns.size();
      if (!names.empty()) {
        auto it = std::find_if(names.begin(), names.end(),
                               [&](const std::string& n) { return EqualNoCase(n, name); });
        if (it == names.end())
          return;
        at = static_cast<size_t>(it - names.begin());
      }
      if (at >= inputs.size())
        return;
      InsertPlan::Column column{inputs[at], AffinityOf(info.Text(1)), info.Integer(2) > 0,
                                Accepts::kAnything};
      checkable = AcceptedValues(ParseDeclaredType(info.Text(1)), name, column.accepts, column.low,
                                 column.high, constraints) &&
                  checkable;
      column.numeric = column.affinity == Affinity::kInteger ||
                       column.affinity == Affinity::kReal || column.affinity == Affinity::kNumeric;
      plan.columns.push_back(column);
    }
    if (plan.columns.empty() || plan.columns.size() != inputs.size())
      return;
    // Every host variable is one of the values, so that binding the columns binds them all.
    for (size_t i = 0; i < FInputs.size(); ++i)
      if (std::find(inputs.begin(), inputs.end(), i) == inputs.end())
        return;
    SqliteStatement triggers(db, "SELECT 1 FROM main.sqlite_schema WHERE type = 'trigger' AND "
                                 "tbl_name = ?1 COLLATE NOCASE UNION ALL SELECT 1 FROM "
                                 "temp.sqlite_schema WHERE type = 'trigger' AND tbl_name = ?1 "
                                 "COLLATE NOCASE");
    alone = !triggers.Bind(1, table).Step();
  }
  size_t checks = 0;
  bool conflicts = false;
  for (const Token& token : StatementTokens(definition)) {
    checks += token.Is("CHECK");
    conflicts = conflicts || token.Is("CONFLICT");
  }
  plan.usable = true;
  // The hook takes the first insert into the table that comes while the statement runs: no
  // trigger (nor a conflict's replacing, which may start one) may run a statement of its own
  // before.
  if (plan.recorder && plan.recorder->Utf8() && alone && !conflicts) {
    plan.table = plan.recorder->TableNumber(table);
    plan.recordable = true;
  }
  // The table's CHECK constraints must be the engine's alone, each as it makes it, and no
  // trigger may run with them left out.
  checkable = checkable && alone && checks == constraints.size() &&
              std::all_of(constraints.begin(), constraints.end(), [&](const std::string& c) {
                return definition.find(c) != std::string::npos;
              });
  if (checkable && checks > 0) {
    plan.unchecked = PrepareUnchecked(connection, FSql);
    if (plan.unchecked)
      plan.uncheckedPrepares =
          sqlite3_stmt_status(plan.unchecked.get(), SQLITE_STMTSTATUS_REPREPARE, 0);
  }
}

sqlite3_stmt* Statement::PlannedInsert(Connection& connection, const Tsqlda* input, bool& bound,
                                       bool& armed) {
  bound = armed = false;
  sqlite3_stmt* s = Handle(connection);
  if (FKind != kSql || FDefinition || !FWrites || !input || FInputs.empty() ||
      !FVariableParameters.empty())
    return s;
  CheckInputArea(input);
  if (!FInsertPlan)
    FInsertPlan = std::make_unique<InsertPlan>();
  InsertPlan& plan = *FInsertPlan;
  if (!plan.plain)
    return s;
  ChangeRecorder* recorder = connection.Recorder();
  // SQLite prepares a statement again after a schema change: the plan is made again with it.
  if (plan.statement != s || plan.recorder != recorder ||
      plan.prepares != sqlite3_stmt_status(s, SQLITE_STMTSTATUS_REPREPARE, 0) ||
      (plan.unchecked &&
       plan.uncheckedPrepares !=
           sqlite3_stmt_status(plan.unchecked.get(), SQLITE_STMTSTATUS_REPREPARE, 0)))
    PlanInsert(connection, s);
  if (!plan.usable)
    return s;
  bool record = plan.recordable, unchecked = plan.unchecked != nullptr;
  // The fields as SQLite stores the values bound to the columns: numbers into a numeric column
  // (an integral double as an integer, as SQLite keeps it), text into a text column.
  ByteBuffer& fields = FInsertFields;
  fields.Truncate(0);
  const size_t count = plan.columns.size();
  if (FInsertValues.size() != count)
    FInsertValues.resize(count);
  // Held in locals: the fields are written through char pointers, which would otherwise make
  // the compiler read every vector's bounds again for each column.
  const InsertPlan::Column* columns = plan.columns.data();
  ValueView* values = FInsertValues.data();
  const HostParameter* inputs = FInputs.data();
  const auto* vars = input->sqlvar;
  constexpr int kOtherKind = -1; // read by ReadHost
  for (size_t c = 0; c < count; ++c) {
    const InsertPlan::Column& column = columns[c];
    ValueView& value = values[c];
    if (!CommonHostValue(vars[column.input], inputs[column.input].type, value)) {
      value.type = kOtherKind;
      record = false;
      unchecked = unchecked && column.accepts == Accepts::kAnything;
      continue;
    }
    auto number = [&](int type, uint64_t bits) {
      if (!record)
        return;
      char* p = fields.Extend(9);
      *p = static_cast<char>(type);
      if constexpr (std::endian::native == std::endian::little)
        bits = __builtin_bswap64(bits);
      std::memcpy(p + 1, &bits, 8);
    };
    bool numeric = column.numeric;
    if (value.type == SQLITE_NULL) {
      // NULL for a key may be the row number that SQLite gives it.
      record = record && !column.key;
      if (record)
        *fields.Extend(1) = static_cast<char>(SQLITE_NULL);
    } else if (value.type == SQLITE_INTEGER && numeric) {
      unchecked = unchecked && column.accepts != Accepts::kBytes &&
                  (column.accepts != Accepts::kRange || InRange(column, value.integer));
      number(SQLITE_INTEGER, static_cast<uint64_t>(value.integer));
    } else if (value.type == SQLITE_FLOAT && numeric) {
      double real = value.real;
      constexpr double kBeyond = 9223372036854775808.0; // 2^63
      bool inRange = real > -kBeyond && real < kBeyond;
      auto integral = static_cast<int64_t>(inRange ? real : 0);
      bool whole = inRange && static_cast<double>(integral) == real && integral > INT64_MIN &&
                   integral < INT64_MAX;
      unchecked = unchecked && column.accepts != Accepts::kBytes &&
                  (column.accepts != Accepts::kRange || (whole && InRange(column, integral)));
      if (std::isnan(real)) {
        record = false;
      } else if (whole) {
        number(SQLITE_INTEGER, static_cast<uint64_t>(integral));
      } else {
        uint64_t bits;
        std::memcpy(&bits, &real, 8);
        number(SQLITE_FLOAT, bits);
      }
    } else if (value.type == SQLITE_TEXT && column.affinity == Affinity::kText) {
      unchecked =
          unchecked &&
          (column.accepts == Accepts::kAnything ||
           (column.accepts == Accepts::kBytes && value.size <= static_cast<size_t>(column.high)));
      if (!record)
        continue;
      // The type, the length as SQLite's variable-length integer, the bytes.
      unsigned char groups[10];
      int count = 0;
      for (uint64_t left = value.size; count == 0 || left != 0; left >>= 7, ++count)
        groups[count] = static_cast<unsigned char>((left & 0x7f) | (count ? 0x80 : 0));
      char* p = fields.Extend(1 + static_cast<size_t>(count) + value.size);
      *p++ = static_cast<char>(SQLITE_TEXT);
      for (int i = count - 1; i >= 0; --i)
        *p++ = static_cast<char>(groups[i]);
      std::memcpy(p, value.data, value.size);
    } else {
      record = false;
      unchecked = unchecked && column.accepts == Accepts::kAnything;
    }
  }
  sqlite3_stmt* run = unchecked ? plan.unchecked.get() : s;
  Workspace& workspace = connection.GetWorkspace();
  for (size_t c = 0; c < count; ++c) {
    size_t i = columns[c].input;
    if (values[c].type != kOtherKind)
      BindValue(run, static_cast<int>(i) + 1, values[c]);
    else
      BindValue(run, static_cast<int>(i) + 1,
                ReadHost(vars[i], inputs[i].type, FScratch[i], workspace));
  }
  bound = true;
  // Armed last: nothing fails between here and the statement's step.
  if (record) {
    recorder->ArmInsert(run, unchecked ? plan.uncheckedPrepares : plan.prepares, plan.table,
                        static_cast<int>(count), fields.Data(), fields.Size());
    armed = true;
  }
  return run;
}

int64_t Statement::ExecuteDefinition(Connection& connection) {
  sqlite3* db = connection.Handle();
  sqlite3_stmt* s = Handle(connection);
  ResetGuard reset{s};
  connection.EnterTransaction(true);
  // The log records the definition's text where it ran among the changes, once it changed the
  // database's schema.
  ChangeRecorder* recorder = connection.Recorder();
  int64_t schema = 0;
  if (recorder) {
    schema = SchemaVersion(connection);
    recorder->BeforeDefinition();
  }
  // The definition and what the engine keeps in step with it succeed or fail as one.
  RunSystemSql(connection, "SAVEPOINT dbsys_definition");
  try {
    {
      GuardScope altering(connection.Guard().alteringTable, FAltersTable);
      int rc;
      while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
      }
      if (rc != SQLITE_DONE)
        ThrowSqlite(db, rc);
    }
    SystemMode system(connection.Guard());
    SyncCatalogue(db, FRewritten.createdOwner.value_or(connection.User().id));
  } catch (...) {
    // Where SQLite ended the whole transaction for the failure, the savepoint went with it.
    sqlite3_reset(s);
    SystemMode system(connection.Guard());
    sqlite3_exec(db, "ROLLBACK TO dbsys_definition; RELEASE dbsys_definition", nullptr, nullptr,
                 nullptr);
    throw;
  }
  RunSystemSql(connection, "RELEASE dbsys_definition");
  if (recorder && SchemaVersion(connection) != schema)
    recorder->AfterDefinition(FSql);
  return 0;
}

void Statement::Fail(Connection& connection, int rc) const {
  sqlite3* db = connection.Handle();
  // A value that is no integer for the key that is the table's row number fails before the
  // column's type constraint could.
  const auto& p = FRewritten.pieces;
  if ((rc & 0xff) == SQLITE_MISMATCH && !p.empty() && !FRewritten.tables.empty() &&
      (p[0].Is("INSERT") || p[0].Is("REPLACE") || p[0].Is("UPDATE"))) {
    SystemMode system(connection.Guard());
    std::string key = RowNumberColumn(db, FRewritten.tables.front().name);
    if (!key.empty())
      throw SqlError(kWrongType, "the column " + QuoteName(key));
  }
  ThrowSqlite(db, rc);
}

int64_t Statement::ExecuteSetVariable(Connection& connection) {
  Value* target = connection.GetWorkspace().FindVariable(FTarget);
  if (!target)
    throw SqlError(kVariableNotFound, FTarget);
  sqlite3_stmt* s = Handle(connection);
  ResetGuard reset{s};
  int rc = sqlite3_step(s);
  if (rc != SQLITE_ROW)
    ThrowSqlite(connection.Handle(), rc);
  int n = sqlite3_column_count(s);
  SqlType type = connection.GetWorkspace().VariableType(FTarget);
  int storedType = type.IsBinary() ? SQLITE_BLOB : SQLITE_TEXT;
  if (!FAppend && n == 1) {
    ValueView value = ColumnValue(s, 0);
    *target = Value::From(value);
    if (value.type != SQLITE_NULL && (type.IsBinary() || type.IsText())) {
      target->bytes = TextOf(value);
      target->type = storedType;
    }
    return 0;
  }
  // A NULL operand adds nothing; only when every operand is NULL is the result NULL. The
  // value appended to is extended in place.
  bool any = FAppend && target->type != SQLITE_NULL;
  std::string bytes;
  bool inPlace = any && (target->type == SQLITE_TEXT || target->type == SQLITE_BLOB);
  if (inPlace)
    bytes.swap(target->bytes);
  else if (any)
    bytes = TextOf(target->View());
  size_t original = bytes.size();
  try {
    for (int j = 0; j < n; ++j) {
      ValueView value = ColumnValue(s, j);
      if (value.type == SQLITE_NULL)
        continue;
      any = true;
      if (value.type == SQLITE_TEXT || value.type == SQLITE_BLOB)
        bytes.append(value.data ? value.data : "", value.size);
      else
        bytes += TextOf(value);
    }
  } catch (...) {
    if (inPlace) {
      bytes.resize(original);
      target->bytes.swap(bytes);
    }
    throw;
  }
  target->bytes = std::move(bytes);
  target->type = any ? storedType : SQLITE_NULL;
  return 0;
}

std::vector<Value> Statement::TakeValues(Connection& connection, const Tsqlda* input) const {
  CheckInputArea(input);
  std::vector<Value> values;
  std::string scratch;
  Workspace& workspace = connection.GetWorkspace();
  for (size_t i = 0; i < FInputs.size(); ++i)
    values.push_back(Value::From(ReadHost(input->sqlvar[i], FInputs[i].type, scratch, workspace)));
  for (const auto& name : FVariableParameters) {
    const Value* value = workspace.VariableValue(name);
    if (!value)
      throw SqlError(kVariableNotFound, name);
    values.push_back(*value);
  }
  return values;
}

sqlite3_stmt* Statement::Handle(Connection& connection) {
  if (!FStatement)
    FStatement = PrepareOne(connection.Handle(), FSql);
  return FStatement.get();
}

StatementHandle Statement::Open(Connection& connection, const std::vector<Value>& values,
                                const std::string& sql) {
  // The first open of a query takes the statement prepared with it, unless a definition may
  // have changed what it reads since, so that the open fails as a new prepare would; a later
  // execution prepares it again.
  StatementHandle s;
  if (sql.empty() && FKind == kSql && FQuery && FStatement &&
      FDefinitionsAtPrepare == DefinitionsPrepared() && !sqlite3_expired(FStatement.get())) {
    s = std::move(FStatement);
    sqlite3_clear_bindings(s.get());
  } else {
    s = PrepareOne(connection.Handle(), sql.empty() ? FSql : sql);
  }
  for (size_t i = 0; i < values.size(); ++i)
    BindValue(s.get(), static_cast<int>(i) + 1, values[i].View());
  return s;
}

} // namespace dblib
