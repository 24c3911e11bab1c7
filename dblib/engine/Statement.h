#pragma once
// A prepared statement of a connection: its text rewritten for SQLite, the SQLite statement,
// the description of its host variables and result columns, and its execution with the host
// values of a descriptor area. Statements the engine runs itself (options, messages, users,
// connection variables) keep their text and run at execution; "set v = ..." of a connection
// variable evaluates its operands through SQLite and concatenates them byte for byte.
#include "dblib/client/SqlRecords.h"
#include "dblib/engine/ChangeRecorder.h"
#include "dblib/engine/Inference.h"
#include "dblib/engine/Rewrite.h"
#include "dblib/engine/Sqlite.h"
#include "dblib/engine/Values.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace dblib {

class CallStatement;
class Connection;

// The describe's marks of a host variable that stands for a procedure's parameter.
constexpr uint16_t kHostInput = 0x4000;
constexpr uint16_t kHostOutput = 0x8000;

struct HostParameter {
  std::string name;  // empty for "?"
  SqlType type;      // the type of the column it stands for; code 0 when unknown
  uint16_t mode = 0; // kHostInput, kHostOutput or both for an argument of a CALL
};

// Prepares rewritten text for SQLite. A name that is no column and that isVariable accepts
// becomes a parameter, numbered after the text's host variables and the names before it, and
// is appended to names; a function SQLite does not know may be a stored function.
StatementHandle CompileWithNames(Connection& connection, Rewritten& text,
                                 std::vector<std::string>& names,
                                 const std::function<bool(const std::string&)>& isVariable);

class Statement {
public:
  enum Kind { kSql, kSetVariable, kEngine, kCall };
  ~Statement();

  // SqlError for text the engine does not accept, with the code of the failure.
  static std::unique_ptr<Statement> Prepare(Connection& connection, std::string text);

  // The first row of a query without host variables (on any connection, the utility
  // database's too); empty without a row.
  static std::vector<Value> Evaluate(Connection& connection, const std::string& query);

  const std::string& Text() const { return FText; }
  const std::vector<HostParameter>& Inputs() const { return FInputs; }
  const std::vector<ResultColumn>& Outputs() const { return FOutputs; }
  bool IsQuery() const { return FQuery; }
  // The procedure call this statement is; nil for every other statement.
  CallStatement* Call() const { return FCall.get(); }
  // Whether the described outputs are the result set an open delivers (not so for a call whose
  // result sets are known only when the procedure runs).
  bool ResultSetKnown() const;
  const Rewritten& Pieces() const { return FRewritten; }
  // The pieces' block, for the next statement's rewrite, as the statement is dropped.
  std::vector<Piece> TakePieces() { return std::exchange(FRewritten.pieces, {}); }
  // The structure of the statement's SELECT; none for a statement that is no SELECT.
  const std::optional<SelectShape>& Shape() const { return FShape; }
  const std::string& Sql() const { return FSql; }
  // Runs the statement with the input area's host values. A query delivers its first row into
  // the output area (1; SqlError(kRowNotFound) without a row); other statements answer the rows
  // they changed.
  int64_t Execute(Connection& connection, const Tsqlda* input, Tsqlda* output);
  // Runs a statement without host variables; a query's rows are read to the end and dropped.
  int64_t RunToEnd(Connection& connection);
  // A query's first row, with the input area's host values; empty without a row.
  std::vector<Value> FirstRow(Connection& connection, const Tsqlda* input);

  // The values of the statement's parameters taken now: the input area's host values, then
  // the connection variables the text reads.
  std::vector<Value> TakeValues(Connection& connection, const Tsqlda* input) const;
  // A SQLite statement of the cursor's own (the statement's text, or sql) with values bound;
  // the values must outlive it.
  StatementHandle Open(Connection& connection, const std::vector<Value>& values,
                       const std::string& sql = {});

private:
  Statement();
  void PrepareSql(Connection& connection, const std::vector<Token>& tokens);
  void PrepareCall(Connection& connection, const std::vector<Token>& tokens);
  void PrepareSetVariable(Connection& connection, const std::vector<Token>& tokens);
  void CompileRewritten(Connection& connection);
  // The prepared SQLite statement, prepared again after an open took it.
  sqlite3_stmt* Handle(Connection& connection);
  void CheckInputArea(const Tsqlda* input) const;
  // Binds to statement, by default the prepared one.
  void BindInputs(Connection& connection, const Tsqlda* input, sqlite3_stmt* statement = nullptr);
  int64_t ExecuteSql(Connection& connection, Tsqlda* output, sqlite3_stmt* statement);

public:
  struct InsertPlan;

private:
  // The SQLite statement an execution runs, its values bound when bound is set. A plain insert of
  // host values into every column of a table runs without the engine's type and length constraints
  // when its values meet them (checked here), and hands the fields of its row to the change
  // recorder (armed), so that SQLite need not unpack the row for the log. The plan behind it is
  // made again when SQLite prepares the statement again (a schema change).
  sqlite3_stmt* PlannedInsert(Connection& connection, const Tsqlda* input, bool& bound,
                              bool& armed);
  void PlanInsert(Connection& connection, sqlite3_stmt* statement);
  int64_t ExecuteDefinition(Connection& connection);
  [[noreturn]] void Fail(Connection& connection, int rc) const;
  int64_t ExecuteSetVariable(Connection& connection);

  Kind FKind = kSql;
  std::string FText;
  Rewritten FRewritten;
  std::optional<SelectShape> FShape;
  uint64_t FDefinitionsAtPrepare = 0;
  std::string FSql;
  StatementHandle FStatement;
  std::vector<HostParameter> FInputs;
  std::vector<ResultColumn> FOutputs;
  std::vector<std::string> FVariableParameters;
  std::vector<std::string> FScratch;
  bool FQuery = false;
  bool FWrites = false;
  bool FDefinition = false;
  bool FAltersTable = false;
  bool FSavepoint = false; // SAVEPOINT name
  std::string FTarget;     // the variable a SET assigns
  bool FAppend = false;    // "set v = v || ...": the operands after v are appended to it
  std::unique_ptr<CallStatement> FCall;
  std::unique_ptr<InsertPlan> FInsertPlan;
  ByteBuffer FInsertFields;
  std::vector<ValueView> FInsertValues;
};

} // namespace dblib
