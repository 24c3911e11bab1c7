#include "dblib/engine/CallStatement.h"

#include "dblib/engine/Connection.h"
#include "dblib/engine/ProcedureRunner.h"
#include "dblib/engine/Procedures.h"
#include "dblib/engine/Status.h"
#include "dblib/engine/Workspace.h"

#include <algorithm>
#include <cstdlib>

namespace dblib {

namespace {

uint16_t ModeBits(ParameterMode mode) {
  switch (mode) {
  case ParameterMode::kOut:
    return kHostOutput;
  case ParameterMode::kInOut:
    return kHostInput | kHostOutput;
  default:
    return kHostInput;
  }
}

} // namespace

CallStatement::CallStatement(Connection& connection, const std::string& text,
                             const std::vector<Token>& tokens) {
  CallStatementSyntax syntax = ParseCallStatement(text, tokens);
  FProcedure = syntax.call.procedure;
  FAssigned = !syntax.result.empty();
  auto procedure = connection.GetWorkspace().Procedures().Find(connection, FProcedure);
  const auto& parameters = procedure->Parameters();
  if (syntax.call.arguments.size() > parameters.size())
    throw SqlError(kWrongArgumentCount, procedure->Name() + " takes " +
                                            std::to_string(parameters.size()) + " arguments");

  // One column per argument, after the assigned result's host variable.
  std::vector<std::string> columns;
  for (size_t k = 0; k < syntax.call.arguments.size(); ++k)
    columns.push_back(ValueForTarget(syntax.call.arguments[k], parameters[k].type));
  if (FAssigned)
    columns.insert(columns.begin(), syntax.result);
  if (!columns.empty()) {
    std::string select = "SELECT ";
    for (size_t i = 0; i < columns.size(); ++i)
      select += (i ? ", " : "") + columns[i];
    FArguments = Statement::Prepare(connection, select);
    FInputs = FArguments->Inputs();
  }

  // A host variable that is an argument alone takes its parameter's name, type and mode; one
  // inside an expression is an input.
  std::vector<uint16_t> modes(FInputs.size(), 0);
  if (FArguments) {
    const auto& pieces = FArguments->Pieces().pieces;
    size_t column = 0, begin = 1;
    int depth = 0;
    for (size_t i = 1; i <= pieces.size(); ++i) {
      if (i < pieces.size() && !(depth == 0 && pieces[i].IsSymbol(","))) {
        depth += pieces[i].IsSymbol("(") ? 1 : (pieces[i].IsSymbol(")") ? -1 : 0);
        continue;
      }
      bool result = FAssigned && column == 0;
      const Parameter* parameter = result ? nullptr : &parameters[column - (FAssigned ? 1 : 0)];
      for (size_t k = begin; k < i; ++k) {
        if (pieces[k].kind != Token::HostVariable)
          continue;
        size_t h = static_cast<size_t>(std::atoi(pieces[k].text.c_str() + 1)) - 1;
        if (h >= FInputs.size())
          continue; // a connection variable
        if (i - begin > 1) {
          modes[h] |= kHostInput;
          continue;
        }
        modes[h] |= result ? kHostOutput : ModeBits(parameter->mode);
        FInputs[h].name = result ? procedure->Name() : parameter->name;
        FInputs[h].type = result ? procedure->ReturnType() : parameter->type;
      }
      ++column;
      begin = i + 1;
    }
  }
  for (size_t h = 0; h < FInputs.size(); ++h)
    FInputs[h].mode = modes[h] ? modes[h] : kHostInput;

  if (FAssigned)
    FOutputs.push_back({procedure->Name(), procedure->ReturnType(), true, {}});
  for (const auto& p : parameters)
    if (p.IsOut())
      FOutputs.push_back({p.name, p.type, true, {}});
  FOutputsAreValues = !FOutputs.empty();
  if (!FOutputsAreValues && procedure->HasResultClause())
    FOutputs = procedure->ResultClause();
  int sets = procedure->ResultSets();
  FResultSetKnown = sets == 0 || (sets == 1 && procedure->HasResultClause() && !FOutputsAreValues);
}

CallStatement::~CallStatement() = default;

std::unique_ptr<ProcedureRun> CallStatement::Start(Connection& connection, const Tsqlda* input) {
  auto procedure = connection.GetWorkspace().Procedures().Find(connection, FProcedure);
  std::vector<Value> arguments;
  if (FArguments) {
    arguments = FArguments->FirstRow(connection, input);
    if (FAssigned && !arguments.empty())
      arguments.erase(arguments.begin());
  }
  return std::make_unique<ProcedureRun>(connection, std::move(procedure), std::move(arguments));
}

int64_t CallStatement::Execute(Connection& connection, const Tsqlda* input, Tsqlda* output) {
  std::unique_ptr<ProcedureRun> run = Start(connection, input);
  run->Finish(connection);
  if (!output || !FOutputsAreValues)
    return 0;
  // The result first, then the out and in-out parameters, as the describe lists them.
  const CompiledProcedure& procedure = run->Procedure();
  std::vector<std::pair<const Value*, SqlType>> values;
  if (FAssigned)
    values.emplace_back(&run->ReturnValue(), procedure.ReturnType());
  const auto& parameters = procedure.Parameters();
  for (size_t i = 0; i < parameters.size(); ++i)
    if (parameters[i].IsOut())
      values.emplace_back(&run->Parameters()[i], parameters[i].type);
  size_t n = std::min(values.size(), static_cast<size_t>(std::max<int16_t>(output->sqld, 0)));
  Workspace& workspace = connection.GetWorkspace();
  for (size_t j = 0; j < n; ++j)
    workspace.DeliverOutput(values[j].first->View(), DeliveryOf(values[j].second),
                            output->sqlvar[j]);
  return 0;
}

} // namespace dblib
