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

void Statement::BindInputs(Connection& connection, const Tsqlda* input) {
  CheckInputArea(input);
  sqlite3_stmt* s = Handle(connection);
  Workspace& workspace = connection.GetWorkspace();
  for (size_t i = 0; i < FInputs.size(); ++i)
    BindValue(s, static_cast<int>(i) + 1,
              ReadHost(input->sqlvar[i], FInputs[i].type, FScratch[i], workspace));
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
  BindInputs(connection, input);
  return ExecuteSql(connection, output);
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

int64_t Statement::ExecuteSql(Connection& connection, Tsqlda* output) {
  if (FDefinition)
    return ExecuteDefinition(connection);
  sqlite3* db = connection.Handle();
  sqlite3_stmt* s = Handle(connection);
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
