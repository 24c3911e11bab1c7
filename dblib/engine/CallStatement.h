#pragma once
// The CALL statement of a client: "[? | :name =] call [owner.]name(arguments)". Its host
// variables carry the modes of the parameters they stand for (an out-only one takes no host
// value); its outputs are the assigned result, named after the procedure, and the out and
// in-out parameters by their names, or, without those, the columns of the RESULT clause.
// Executed, it runs the procedure to its end, drops its result sets and delivers the outputs;
// a cursor opened on it reads the result sets one after the other.
#include "dblib/client/SqlRecords.h"
#include "dblib/engine/Inference.h"
#include "dblib/engine/ProcedureParser.h"
#include "dblib/engine/Statement.h"

#include <memory>
#include <string>
#include <vector>

namespace dblib {

class Connection;
class ProcedureRun;

class CallStatement {
public:
  // SqlError(kProcedureNotFound) when the procedure does not exist, kWrongArgumentCount for
  // more arguments than it has parameters.
  CallStatement(Connection& connection, const std::string& text, const std::vector<Token>& tokens);
  ~CallStatement();

  const std::vector<HostParameter>& Inputs() const { return FInputs; }
  const std::vector<ResultColumn>& Outputs() const { return FOutputs; }
  // Whether the described outputs are the result set an open delivers: so for a procedure
  // without result sets, and for one with a single result set that its RESULT clause
  // describes and no outputs.
  bool ResultSetKnown() const { return FResultSetKnown; }

  // Runs the procedure to its end with the input area's host values and delivers the outputs
  // into the output area (nil: none); the rows changed (0).
  int64_t Execute(Connection& connection, const Tsqlda* input, Tsqlda* output);
  // A run of the procedure with the input area's host values, for a cursor.
  std::unique_ptr<ProcedureRun> Start(Connection& connection, const Tsqlda* input);

private:
  QualifiedName FProcedure;
  bool FAssigned = false;
  std::unique_ptr<Statement> FArguments; // "SELECT result, arguments": their host values
  std::vector<HostParameter> FInputs;
  std::vector<ResultColumn> FOutputs;
  bool FOutputsAreValues = false; // the result and parameters, not the RESULT clause
  bool FResultSetKnown = true;
};

} // namespace dblib
