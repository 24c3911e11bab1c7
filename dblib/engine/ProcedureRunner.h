#pragma once
// The interpreter of procedure bodies. A body is compiled, once per connection, into a list of
// instructions over SQL texts; each text is rewritten and prepared for SQLite at its first run
// and kept (one prepared instance for every nesting level that runs it at the same time).
// Names that are no columns are the procedure's variables and parameters, else connection
// variables. A run of a procedure is a stack of activations (a CALL pushes one) that stops at
// every result set and goes on when its reader asks for the next one. Runs nest, through CALL
// and through stored functions in expressions, at most kMostNesting deep.
#include "dblib/engine/Inference.h"
#include "dblib/engine/ProcedureParser.h"
#include "dblib/engine/Sqlite.h"
#include "dblib/engine/Values.h"

#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace dblib {

class Connection;

constexpr int kMostNesting = 64;

struct Parameter {
  std::string name;
  ParameterMode mode = ParameterMode::kIn;
  SqlType type;
  int defaultStatement = -1; // the SQL text of its default; -1 without one

  bool IsIn() const { return mode != ParameterMode::kOut; }
  bool IsOut() const { return mode != ParameterMode::kIn; }
};

struct Program;

// The body of a system procedure that the engine runs itself: it reads the in parameters, sets
// the out ones and returns the procedure's status.
using NativeBody = Value (*)(Connection& connection, std::vector<Value>& parameters);

class CompiledProcedure {
public:
  // SqlError(kSyntaxError) for a body the engine does not run (a function with a result set).
  CompiledProcedure(const ProcedureDefinition& definition, int64_t creator,
                    std::string creatorName);
  ~CompiledProcedure();
  CompiledProcedure(const CompiledProcedure&) = delete;
  CompiledProcedure& operator=(const CompiledProcedure&) = delete;

  const std::string& Name() const { return FName; }
  bool IsFunction() const { return FFunction; }
  int64_t Creator() const { return FCreator; }
  const std::string& CreatorName() const { return FCreatorName; }
  const std::vector<Parameter>& Parameters() const { return FParameters; }
  bool HasResultClause() const { return FHasResult; }
  const std::vector<ResultColumn>& ResultClause() const { return FResult; }
  // A function's RETURNS type; int for a procedure, whose RETURN gives its status.
  const SqlType& ReturnType() const { return FReturns; }
  // How many result sets a run produces: 0, 1, or 2 for more or not known before the run.
  int ResultSets() const { return FResultSets; }
  // A system procedure's body runs natively instead of the compiled one.
  void SetNative(NativeBody body) { FNative = body; }

private:
  friend class ProcedureRun;
  std::string FName;
  bool FFunction;
  int64_t FCreator;
  std::string FCreatorName;
  std::vector<Parameter> FParameters;
  bool FHasResult;
  std::vector<ResultColumn> FResult;
  SqlType FReturns;
  int FResultSets;
  std::unique_ptr<Program> FProgram;
  NativeBody FNative = nullptr;
};

// A result set a run stopped at: its statement stands before its first row.
struct ResultSet {
  sqlite3_stmt* statement = nullptr;
  const std::vector<ResultColumn>* columns = nullptr;
};

class ProcedureRun {
public:
  // A call with arguments for the first parameters in order; the others take their defaults
  // (SqlError(kWrongArgumentCount) when one has none). An out parameter's argument is not read.
  ProcedureRun(Connection& connection, std::shared_ptr<CompiledProcedure> procedure,
               std::vector<Value> arguments);
  ~ProcedureRun();
  ProcedureRun(const ProcedureRun&) = delete;
  ProcedureRun& operator=(const ProcedureRun&) = delete;

  // Runs on to the next result set, valid until the next call; nil once the procedure ended.
  const ResultSet* Next(Connection& connection);
  // Runs to the end; result sets are read and dropped.
  void Finish(Connection& connection);
  // After the end: the return value and the final values of the parameters.
  const Value& ReturnValue() const { return FReturn; }
  const std::vector<Value>& Parameters() const { return FParameters; }
  const CompiledProcedure& Procedure() const { return *FProcedure; }

private:
  struct Activation;
  class Lease;
  std::unique_ptr<Activation> Activate(Connection& connection,
                                       std::shared_ptr<CompiledProcedure> procedure,
                                       std::vector<Value> arguments);
  void Push(std::unique_ptr<Activation> activation);
  void Leave(Connection& connection, const Value* returned);
  void SetDepth(Connection& connection) const;

  std::shared_ptr<CompiledProcedure> FProcedure;
  std::vector<std::unique_ptr<Activation>> FStack;
  int FBase;
  bool FDone = false;
  Value FReturn;
  std::vector<Value> FParameters;
  std::unique_ptr<Lease> FResult; // the statement of the result set the run stands at
  ResultSet FResultSet;
};

// The SQL function SQLite calls for a stored function (its user data: see Procedures).
void CallStoredFunction(sqlite3_context* context, int count, sqlite3_value** arguments);

} // namespace dblib
