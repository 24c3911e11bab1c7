/*
 * Turns the body of a stored procedure or function into a flat list of instructions and runs them,
 * with SQLite evaluating the expressions. Constructing a CompiledProcedure resolves variable names
 * to slots; each SQL text is prepared only at its first run, and its statements then stay in the
 * program for later runs. A ProcedureRun keeps a stack of activations, one per nested CALL, and is
 * driven by calling Next until it returns null. Each Next runs on to the following result set,
 * which stays open until Next is called again. CallStoredFunction drives a run to its end from
 * within a SQLite expression.
 */
#include "dblib/engine/ProcedureRunner.h"

#include "dblib/engine/Catalogue.h"
#include "dblib/engine/Connection.h"
#include "dblib/engine/ConnectionString.h"
#include "dblib/engine/Procedures.h"
#include "dblib/engine/Statement.h"
#include "dblib/engine/Status.h"
#include "dblib/engine/Workspace.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace dblib {

// Its parts refer to one another by index, so the vectors can grow during compilation without
// breaking a reference. Once compiled, only the texts change: a run fills in their prepared form
// and their idle instances.
struct Program {
  // The variables visible at a place of a body, innermost last: name and slot.
  using Scope = std::vector<std::pair<std::string, int>>;
  // Where a value goes: a slot of the activation, else the connection variable of that name.
  struct Target {
    // With slot -1 and an empty variable the target stands for nowhere, and Assign drops the
    // value.
    int slot = -1;
    std::string variable;
  };
  // One SQL text of the body, prepared at its first run.
  struct Text {
    std::string sql;
    Scope scope;
    bool query = false; // a result set
    bool compiled = false;
    std::string prepared;         // the text SQLite prepares
    std::vector<Target> bindings; // the values of its parameters ?1, ?2 ...
    bool writes = false;
    std::vector<ResultColumn> columns;
    // There can be several when runs overlap: a function whose RETURN calls itself needs the same
    // text again while the outer instance is still being stepped.
    std::vector<StatementHandle> idle; // the prepared instances no run uses now
  };
  struct Instruction {
    enum Op : uint8_t {
      kDeclare,
      kAssign,
      kJumpUnless,
      kJump,
      kExec,
      kQuery,
      kSelectInto,
      kCall,
      kReturn,
      kMessage
    };
    Op op;
    int text = -1;    // the SQL text it runs
    size_t index = 0; // kDeclare: the slot; kAssign, kSelectInto: the first target; kJump,
                      // kJumpUnless: the destination; kCall: the call; kMessage: the message
    size_t count = 0; // kSelectInto: the targets
  };
  struct Call {
    QualifiedName procedure;
    int arguments = -1;          // the text that evaluates them
    // One entry per argument, so that positions match the parameters; an argument that is an
    // expression gets an empty target.
    std::vector<Target> outputs; // per argument that is a plain name: where an out value goes
  };

  std::vector<Instruction> code;
  std::vector<Text> texts;
  std::vector<Target> targets;
  std::vector<Call> calls;
  std::vector<MessageParts> messages;
  // The types of an activation's variables. The parameters come first, in their order, then one
  // slot for each DECLARE in the body.
  std::vector<SqlType> slots;
};

namespace {

using Instruction = Program::Instruction;
using Scope = Program::Scope;

// Searches backwards so that an inner declaration hides an outer one of the same name: with x in
// slot 0 and again in slot 3, the result is 3 until the inner block ends. Returns -1 for a name
// that is no local variable.
int Lookup(const Scope& scope, const std::string& name) {
  for (auto it = scope.rbegin(); it != scope.rend(); ++it)
    if (EqualNoCase(it->first, name))
      return it->second;
  return -1;
}

// The name an argument is when it is one name alone.
std::string PlainName(const std::string& argument) {
  // "x" is one token and passes; "x + 1" is several and gives an empty string. NULL also reads as
  // a single word but names no variable.
  std::vector<Token> tokens = Tokenize(argument);
  bool plain = tokens.size() == 1 &&
               (tokens[0].kind == Token::Word || tokens[0].kind == Token::QuotedName) &&
               !tokens[0].Is("NULL");
  return plain ? tokens[0].text : std::string();
}

int CountResultSets(const std::vector<BodyStatement>& list);

// Estimates how many result sets a statement can deliver, capped at 2, which stands for possibly
// several. A CALL counts as 2 because the callee is not looked up here. Only one branch of an IF
// runs, so the largest branch counts: one query against two gives 2. A loop may repeat its query,
// so a single one inside already gives 2.
int CountResultSets(const BodyStatement& s) {
  switch (s.kind) {
  case BodyStatement::kQuery:
    return 1;
  case BodyStatement::kCall:
    return 2;
  case BodyStatement::kBlock:
    return CountResultSets(s.body);
  case BodyStatement::kWhile:
    return CountResultSets(s.body) > 0 ? 2 : 0;
  case BodyStatement::kIf: {
    int most = 0;
    for (const auto& branch : s.branches)
      most = std::max(most, CountResultSets(branch.body));
    return most;
  }
  default:
    return 0;
  }
}

int CountResultSets(const std::vector<BodyStatement>& list) {
  int count = 0;
  for (const auto& s : list)
    count = std::min(2, count + CountResultSets(s));
  return count;
}

// Turns a body into the program's instructions and texts, resolving variable names by scope.
class BodyCompiler {
public:
  BodyCompiler(Program& program, bool function) : P(program), FFunction(function) {}

  int Text(std::string sql, bool query = false) {
    Program::Text text;
    text.sql = std::move(sql);
    // Keeps a copy of the scope as it is now: the text is compiled only when it first runs, and
    // must not see variables declared further down or in blocks that have closed.
    text.scope = FScope;
    text.query = query;
    P.texts.push_back(std::move(text));
    return static_cast<int>(P.texts.size() - 1);
  }
  void Variable(const std::string& name, const SqlType& type) {
    // The new slot number is the current count of slots, so slots are not reused when a block
    // ends; only the name goes out of scope.
    FScope.emplace_back(name, static_cast<int>(P.slots.size()));
    P.slots.push_back(type);
  }
  void Statement(const BodyStatement& s);

private:
  // A name that is not local is kept as text and looked up among the connection's variables at run
  // time.
  Program::Target Target(const std::string& name) const {
    int slot = Lookup(FScope, name);
    return {slot, slot < 0 ? name : std::string()};
  }
  // Returns the position of the instruction, so that a jump emitted before its destination is
  // known can be patched later.
  size_t Emit(Instruction::Op op, int text = -1, size_t index = 0, size_t count = 0) {
    P.code.push_back({op, text, index, count});
    return P.code.size() - 1;
  }
  // The CASE folds a NULL condition into 0, so an unknown condition counts as false for both IF
  // and WHILE.
  int Condition(const std::string& condition) {
    return Text("SELECT CASE WHEN (" + condition + ") THEN 1 ELSE 0 END");
  }
  void Sequence(const std::vector<BodyStatement>& list) {
    // Names declared in the list disappear at its end, which makes blocks, branches and loop
    // bodies scopes of their own.
    size_t mark = FScope.size();
    for (const auto& s : list)
      Statement(s);
    FScope.resize(mark);
  }

  Program& P;
  bool FFunction;
  Scope FScope;
};

void BodyCompiler::Statement(const BodyStatement& s) {
  switch (s.kind) {
  case BodyStatement::kBlock:
    Sequence(s.body);
    break;
  case BodyStatement::kDeclare: {
    // The default is compiled before the name is added, so in an inner block DECLARE x with a
    // default of x reads the outer x. The slot number emitted next is the one Variable then hands
    // out, so the two calls must stay in this order.
    int text = s.text.empty() ? -1 : Text("SELECT " + ValueForTarget(s.text, s.type));
    Emit(Instruction::kDeclare, text, P.slots.size());
    Variable(s.name, s.type);
    break;
  }
  case BodyStatement::kSet: {
    Program::Target target = Target(s.name);
    // The type of a connection variable is not looked up here; Assign converts to it when the
    // value is stored.
    SqlType type = target.slot >= 0 ? P.slots[static_cast<size_t>(target.slot)] : SqlType{};
    P.targets.push_back(target);
    Emit(Instruction::kAssign, Text("SELECT " + ValueForTarget(s.text, type)),
         P.targets.size() - 1);
    break;
  }
  case BodyStatement::kIf: {
    // Each condition that fails jumps to the next branch, and each branch that ran jumps past the
    // whole IF. With one statement per branch, IF a THEN s ELSE t becomes 0: unless a go to 3, 1:
    // s, 2: go to 4, 3: t.
    std::vector<size_t> ends;
    for (const auto& branch : s.branches) {
      if (branch.condition.empty()) {
        Sequence(branch.body);
        continue;
      }
      size_t skip = Emit(Instruction::kJumpUnless, Condition(branch.condition));
      Sequence(branch.body);
      ends.push_back(Emit(Instruction::kJump));
      P.code[skip].index = P.code.size();
    }
    for (size_t end : ends)
      P.code[end].index = P.code.size();
    break;
  }
  case BodyStatement::kWhile: {
    // The test stands at the top and runs before each turn. With a one-statement body: 0: unless
    // the condition go to 3, 1: the body, 2: go to 0.
    size_t top = P.code.size();
    size_t exit = Emit(Instruction::kJumpUnless, Condition(s.text));
    Sequence(s.body);
    Emit(Instruction::kJump, -1, top);
    P.code[exit].index = P.code.size();
    break;
  }
  case BodyStatement::kReturn:
    Emit(Instruction::kReturn, s.text.empty() ? -1 : Text("SELECT " + s.text));
    break;
  case BodyStatement::kQuery:
    // Refused while compiling, so such a function fails before any of it runs.
    if (FFunction)
      throw SqlError(kSyntaxError, "a function returns no result set: " + s.text);
    Emit(Instruction::kQuery, Text(s.text, true));
    break;
  case BodyStatement::kSelectInto: {
    // The targets of one statement lie next to each other, so the instruction needs only the first
    // index and the count.
    size_t first = P.targets.size();
    for (const auto& target : s.targets)
      P.targets.push_back(Target(target));
    Emit(Instruction::kSelectInto, Text(s.text), first, s.targets.size());
    break;
  }
  case BodyStatement::kSql:
    Emit(Instruction::kExec, Text(s.text));
    break;
  case BodyStatement::kCall: {
    Program::Call call;
    call.procedure = s.call.procedure;
    std::string arguments;
    // All arguments are evaluated by one SELECT: p(x, y + 1) gives "SELECT x, y + 1", with x as
    // the first output and an empty second one. Which parameters are OUT is not known yet, so
    // every plain name is recorded and Leave picks the ones it needs.
    for (const auto& argument : s.call.arguments) {
      arguments += (arguments.empty() ? "" : ", ") + argument;
      std::string name = PlainName(argument);
      call.outputs.push_back(name.empty() ? Program::Target{} : Target(name));
    }
    // Without arguments the index stays -1 and the run passes an empty list.
    if (!arguments.empty())
      call.arguments = Text("SELECT " + arguments);
    P.calls.push_back(std::move(call));
    Emit(Instruction::kCall, -1, P.calls.size() - 1);
    break;
  }
  case BodyStatement::kMessage:
    P.messages.push_back(s.message);
    Emit(Instruction::kMessage, Text("SELECT " + s.message.expressions), P.messages.size() - 1);
    break;
  }
}

// A value in the form a variable or parameter of that type holds, converted and checked as a
// host variable of the type would be; SqlError when it does not convert or fit.
Value Convert(const Value& value, const SqlType& type, Workspace& workspace) {
  if (value.type == SQLITE_NULL || !type.Known())
    return value;
  ValueView view = value.View();
  if (type.IsNumeric()) {
    // Numbers take a round trip through a host variable record, written by DeliverConverted and
    // read back by ReadHost, so a body follows the same conversion rules as a client's variables.
    alignas(8) char buffer[80] = {};
    int16_t indicator = 0;
    Tsqlvar var{};
    var.sqltype = type.code;
    var.sqllen =
        static_cast<int16_t>(type.code == kTypeDecimal ? type.precision | type.scale << 8 : 8);
    var.sqldata = buffer;
    var.sqlind = &indicator;
    DeliverConverted(view, DeliveryOf(type), var);
    std::string scratch;
    Value converted = Value::From(ReadHost(var, type, scratch, workspace));
    // A decimal without fraction digits becomes an integer as long as it is below 9e15 in size.
    // That is under 2^53, up to which a double holds every whole number exactly; larger values
    // stay as they were read.
    if (type.code == kTypeDecimal && type.scale == 0 && std::fabs(converted.real) < 9e15) {
      converted.type = SQLITE_INTEGER;
      converted.integer = static_cast<int64_t>(converted.real);
    }
    return converted;
  }
  std::string text = TextOf(view);
  if (type.IsDateTime()) {
    Tsqldatetime record{};
    // Parsing and formatting again gives every date or time one normal form, however it was
    // written.
    if (!ParseDateTime(text.data(), text.size(), record))
      throw SqlError(kConversionError, "'" + text.substr(0, 40) + "' to a date or time");
    std::string normal = FormatDateTime(record, type.code);
    return Value::From({SQLITE_TEXT, 0, 0, normal.data(), normal.size()});
  }
  if (!type.IsLong()) {
    // National types are measured in characters: UTF-8 continuation bytes are skipped, so a
    // two-byte letter counts as one. Other types are measured in bytes. A value that is too long
    // is an error and is not cut.
    size_t length = type.IsNational()
                        ? static_cast<size_t>(std::count_if(
                              text.begin(), text.end(), [](char c) { return (c & 0xc0) != 0x80; }))
                        : text.size();
    if (length > static_cast<size_t>(type.length))
      throw SqlError(kValueTooLong, std::to_string(length) + " for a variable of length " +
                                        std::to_string(type.length));
  }
  return Value::From({type.IsBinary() ? SQLITE_BLOB : SQLITE_TEXT, 0, 0, text.data(), text.size()});
}

void SetResult(sqlite3_context* context, const Value& value) {
  switch (value.type) {
  case SQLITE_INTEGER:
    sqlite3_result_int64(context, value.integer);
    break;
  case SQLITE_FLOAT:
    sqlite3_result_double(context, value.real);
    break;
  case SQLITE_TEXT:
    // SQLITE_TRANSIENT makes SQLite take its own copy, needed because the run that owns the value
    // ends before SQLite uses the result.
    sqlite3_result_text64(context, value.bytes.data(), value.bytes.size(), SQLITE_TRANSIENT,
                          SQLITE_UTF8);
    break;
  case SQLITE_BLOB:
    sqlite3_result_blob64(context, value.bytes.data(), value.bytes.size(), SQLITE_TRANSIENT);
    break;
  default:
    sqlite3_result_null(context);
    break;
  }
}

// Rewrites and prepares a text at its first run: its names are resolved, its columns described.
void Compile(Connection& connection, Program::Text& text, const CompiledProcedure& procedure) {
  sqlite3* db = connection.Handle();
  CatalogueNames names(db, connection.Guard());
  Rewritten rewritten = Rewrite(text.sql, StatementTokens(text.sql), names);
  if (!rewritten.hostVariables.empty())
    throw SqlError(kHostVariablesNotAllowed);
  Workspace& workspace = connection.GetWorkspace();
  std::vector<std::string> referenced;
  StatementHandle handle =
      CompileWithNames(connection, rewritten, referenced, [&](const std::string& name) {
        // A name counts as a variable when the text's scope or the connection knows it; a local
        // one takes precedence when the bindings are made below.
        return Lookup(text.scope, name) >= 0 || workspace.FindVariable(name) != nullptr;
      });
  // An earlier attempt may have thrown after filling these. The text is marked compiled only at
  // the very end, so a failed attempt is repeated in full at the next run.
  text.bindings.clear();
  for (const auto& name : referenced) {
    int slot = Lookup(text.scope, name);
    text.bindings.push_back({slot, slot < 0 ? name : std::string()});
  }
  text.prepared = rewritten.Sql();
  text.writes = sqlite3_stmt_readonly(handle.get()) == 0;
  if (text.query) {
    // A RESULT clause names and types the result sets of its procedure that match it.
    text.columns = DescribeResult(db, handle.get(), text.sql, rewritten);
    // Matching means having the same number of columns; a result set of another width keeps its
    // own description.
    if (procedure.HasResultClause() && procedure.ResultClause().size() == text.columns.size())
      text.columns = procedure.ResultClause();
  }
  // The Lease that asked for the compilation takes this instance straight away.
  text.idle.push_back(std::move(handle));
  text.compiled = true;
}

} // namespace

// The order matters: defaults are compiled with an empty scope, then the parameters take the first
// slots, then the body is compiled and sees them. A procedure that is not a function returns an
// int.
CompiledProcedure::CompiledProcedure(const ProcedureDefinition& definition, int64_t creator,
                                     std::string creatorName)
    : FName(definition.name.name), FFunction(definition.function), FCreator(creator),
      FCreatorName(std::move(creatorName)), FHasResult(definition.hasResult),
      FReturns(definition.function ? definition.returns : MakeType(kTypeInt)),
      FResultSets(CountResultSets(definition.body)), FProgram(std::make_unique<Program>()) {
  for (const auto& column : definition.result)
    FResult.push_back({column.name, column.type, true, {}});
  BodyCompiler compiler(*FProgram, FFunction);
  for (const auto& p : definition.parameters) {
    // Names differing only in case count as the same, as they do in Lookup.
    if (std::any_of(FParameters.begin(), FParameters.end(),
                    [&](const Parameter& q) { return EqualNoCase(q.name, p.name); }))
      throw SqlError(kSyntaxError, "the parameter " + p.name + " is named twice");
    // Defaults are evaluated before the parameters exist.
    int defaultText = p.defaultText.empty()
                          ? -1
                          : compiler.Text("SELECT " + ValueForTarget(p.defaultText, p.type));
    FParameters.push_back({p.name, p.mode, p.type, defaultText});
  }
  // Parameter i gets slot i; Activate and Leave depend on this.
  for (const auto& p : FParameters)
    compiler.Variable(p.name, p.type);
  compiler.Statement(definition.body);
}

CompiledProcedure::~CompiledProcedure() = default;

struct ProcedureRun::Activation {
  // Shared ownership keeps the program alive while it runs, whatever becomes of the cache's own
  // reference.
  std::shared_ptr<CompiledProcedure> procedure;
  std::vector<Value> slots;
  size_t pc = 0;
  // Points into the caller's program, which the activation below keeps alive; null for the
  // outermost one.
  const Program::Call* call = nullptr; // the CALL of the activation below that made this one
};

// A prepared instance of a text, its parameters bound; reset and handed back at the end.
class ProcedureRun::Lease {
public:
  Lease(Connection& connection, Program::Text& text, const CompiledProcedure& procedure,
        const std::vector<Value>& slots)
      : FText(text) {
    if (!text.compiled)
      Compile(connection, text, procedure);
    // Every instance is in use, or none is left, so another is prepared from the stored text
    // without repeating the rewrite.
    if (text.idle.empty()) {
      FHandle = PrepareOne(connection.Handle(), text.prepared);
    } else {
      FHandle = std::move(text.idle.back());
      text.idle.pop_back();
    }
    connection.EnterTransaction(text.writes);
    Workspace& workspace = connection.GetWorkspace();
    for (size_t i = 0; i < text.bindings.size(); ++i) {
      const Program::Target& b = text.bindings[i];
      const Value* value =
          b.slot >= 0 ? &slots[static_cast<size_t>(b.slot)] : workspace.VariableValue(b.variable);
      // The variable may have been dropped since the text was compiled. A constructor that throws
      // gets no destructor call, so the instance is handed back explicitly first.
      if (!value) {
        Release();
        throw SqlError(kVariableNotFound, b.variable);
      }
      BindValue(FHandle.get(), static_cast<int>(i) + 1, value->View());
    }
  }
  ~Lease() { Release(); }
  Lease(const Lease&) = delete;
  Lease& operator=(const Lease&) = delete;

  sqlite3_stmt* Get() const { return FHandle.get(); }
  bool Step() {
    int rc = sqlite3_step(FHandle.get());
    if (rc == SQLITE_ROW)
      return true;
    if (rc != SQLITE_DONE)
      ThrowSqlite(sqlite3_db_handle(FHandle.get()), rc);
    return false;
  }
  // The first column of the first row; NULL without a row.
  Value First() { return Step() ? Value::From(ColumnValue(FHandle.get(), 0)) : Value{}; }
  // Reads the current row, so Step must have returned true just before.
  std::vector<Value> Row() {
    std::vector<Value> row;
    for (int j = 0; j < sqlite3_column_count(FHandle.get()); ++j)
      row.push_back(Value::From(ColumnValue(FHandle.get(), j)));
    return row;
  }

private:
  void Release() {
    if (!FHandle)
      return;
    // The reset ends the execution, even one stopped halfway through its rows, but SQLite keeps
    // bound values across it, so they are cleared separately.
    sqlite3_reset(FHandle.get());
    sqlite3_clear_bindings(FHandle.get());
    FText.idle.push_back(std::move(FHandle));
  }

  Program::Text& FText;
  StatementHandle FHandle;
};

namespace {

// Marks the connection's runs as nested inside a function while one runs.
class InsideFunction {
public:
  explicit InsideFunction(ProcedureCache& cache) : FCache(cache) { FCache.EnterFunction(); }
  ~InsideFunction() { FCache.LeaveFunction(); }

private:
  ProcedureCache& FCache;
};

// The nesting depth of the connection's runs: this run's while it runs, its base afterwards.
class DepthScope {
public:
  DepthScope(ProcedureCache& cache, int base) : FCache(cache), FBase(base) {}
  // Runs on each way out of Next, including an exception and a pause at a result set, so a run
  // started in between counts from the right depth.
  ~DepthScope() { FCache.SetDepth(FBase); }

private:
  ProcedureCache& FCache;
  int FBase;
};

// Stores into a local slot or else a connection variable, converting to the type of either. When
// required is false, an unknown connection variable is passed over silently, as for OUT values;
// otherwise it is an error.
void Assign(Connection& connection, std::vector<Value>& slots, const std::vector<SqlType>& types,
            const Program::Target& target, const Value& value, bool required) {
  Workspace& workspace = connection.GetWorkspace();
  if (target.slot >= 0) {
    size_t slot = static_cast<size_t>(target.slot);
    slots[slot] = Convert(value, types[slot], workspace);
    return;
  }
  if (target.variable.empty())
    return;
  Value* variable = workspace.FindVariable(target.variable);
  if (!variable) {
    if (required)
      throw SqlError(kVariableNotFound, target.variable);
    return;
  }
  *variable = Convert(value, workspace.VariableType(target.variable), workspace);
}

} // namespace

// Arguments are converted and defaults evaluated here, so construction can throw, but the body
// does not start before Next.
ProcedureRun::ProcedureRun(Connection& connection, std::shared_ptr<CompiledProcedure> procedure,
                           std::vector<Value> arguments)
    : FProcedure(procedure), FBase(connection.GetWorkspace().Procedures().Depth()) {
  Push(Activate(connection, std::move(procedure), std::move(arguments)));
}

ProcedureRun::~ProcedureRun() = default;

void ProcedureRun::SetDepth(Connection& connection) const {
  connection.GetWorkspace().Procedures().SetDepth(FBase + static_cast<int>(FStack.size()));
}

std::unique_ptr<ProcedureRun::Activation>
ProcedureRun::Activate(Connection& connection, std::shared_ptr<CompiledProcedure> procedure,
                       std::vector<Value> arguments) {
  // Checked before the push, counting the runs beneath this one too: with a base of 2 and 3
  // activations on the stack, the new one would be the sixth level.
  if (FBase + static_cast<int>(FStack.size()) >= kMostNesting)
    throw SqlError(kNestingTooDeep, procedure->Name() + " is called at a depth of " +
                                        std::to_string(kMostNesting + 1));
  const auto& parameters = procedure->Parameters();
  if (arguments.size() > parameters.size())
    throw SqlError(kWrongArgumentCount, procedure->Name() + " takes " +
                                            std::to_string(parameters.size()) + " arguments");
  Program& program = *procedure->FProgram;
  Workspace& workspace = connection.GetWorkspace();
  auto activation = std::make_unique<Activation>();
  activation->slots.resize(program.slots.size());
  for (size_t i = 0; i < parameters.size(); ++i) {
    const Parameter& p = parameters[i];
    // A pure OUT parameter starts as NULL, and a value passed for it is ignored.
    if (!p.IsIn())
      continue;
    // Arguments go by position. Beyond the last one given, each IN parameter needs a default.
    if (i < arguments.size()) {
      activation->slots[i] = Convert(arguments[i], p.type, workspace);
    } else if (p.defaultStatement >= 0) {
      Value value = Lease(connection, program.texts[static_cast<size_t>(p.defaultStatement)],
                          *procedure, activation->slots)
                        .First();
      activation->slots[i] = Convert(value, p.type, workspace);
    } else {
      throw SqlError(kWrongArgumentCount,
                     procedure->Name() + " has no value for its parameter " + p.name);
    }
  }
  // Moved only now because the loop above still uses the pointer.
  activation->procedure = std::move(procedure);
  return activation;
}

void ProcedureRun::Push(std::unique_ptr<Activation> activation) {
  FStack.push_back(std::move(activation));
}

// Ends the top activation. It is destroyed on return, so the caller must not touch references into
// it afterwards. The returned value is used only when this was the outermost activation.
void ProcedureRun::Leave(Connection& connection, const Value* returned) {
  std::unique_ptr<Activation> done = std::move(FStack.back());
  FStack.pop_back();
  SetDepth(connection);
  const CompiledProcedure& procedure = *done->procedure;
  size_t parameters = procedure.Parameters().size();
  // The run keeps the outcome itself. Without a RETURN value a procedure yields 0. Only the
  // parameter slots are saved: with 2 parameters and 3 declared variables, the first two of five.
  if (FStack.empty()) {
    Workspace& workspace = connection.GetWorkspace();
    if (returned)
      FReturn = Convert(*returned, procedure.ReturnType(), workspace);
    else if (!procedure.IsFunction())
      FReturn = Value::From({SQLITE_INTEGER, 0, 0, nullptr, 0});
    FParameters.assign(
        std::make_move_iterator(done->slots.begin()),
        std::make_move_iterator(done->slots.begin() + static_cast<long>(parameters)));
    return;
  }
  // Out values go back to the caller's variables that stood as arguments.
  Activation& caller = *FStack.back();
  const Program::Call& call = *done->call;
  // Trailing parameters may have been left to their defaults, so both counts bound the loop.
  for (size_t i = 0; i < call.outputs.size() && i < parameters; ++i)
    if (procedure.Parameters()[i].IsOut())
      Assign(connection, caller.slots, caller.procedure->FProgram->slots, call.outputs[i],
             done->slots[i], false);
}

const ResultSet* ProcedureRun::Next(Connection& connection) {
  // This closes the previous result set, so a pointer returned by the last call must not be used
  // any more.
  FResult.reset();
  if (FDone)
    return nullptr;
  DepthScope depth(connection.GetWorkspace().Procedures(), FBase);
  SetDepth(connection);
  unsigned steps = 0;
  while (!FStack.empty()) {
    // Checked every 64 instructions, so that an endless loop in a body can still be interrupted.
    if (++steps % 64 == 0)
      connection.CheckInterrupt();
    Activation& a = *FStack.back();
    const CompiledProcedure& procedure = *a.procedure;
    Program& p = *procedure.FProgram;
    // A native procedure has no instructions to step through: one call does all its work on the
    // slots, and its value becomes the return value.
    if (procedure.FNative) {
      Value status = procedure.FNative(connection, a.slots);
      Leave(connection, &status);
      continue;
    }
    // Running off the end of the body acts as a RETURN without a value.
    if (a.pc >= p.code.size()) {
      Leave(connection, nullptr);
      continue;
    }
    // The counter moves on before the instruction runs, so a jump can simply overwrite it, and a
    // run paused at a result set resumes at the instruction after the query.
    const Instruction& in = p.code[a.pc++];
    auto text = [&]() -> Program::Text& { return p.texts[static_cast<size_t>(in.text)]; };
    auto single = [&] { return Lease(connection, text(), procedure, a.slots).First(); };
    switch (in.op) {
    case Instruction::kDeclare:
      // Without a default the slot is set to NULL each time, so a variable declared in a loop body
      // does not keep its value from the turn before.
      a.slots[in.index] =
          in.text < 0 ? Value{} : Convert(single(), p.slots[in.index], connection.GetWorkspace());
      break;
    case Instruction::kAssign:
      Assign(connection, a.slots, p.slots, p.targets[in.index], single(), true);
      break;
    case Instruction::kJumpUnless: {
      Value truth = single();
      if (truth.type != SQLITE_INTEGER || truth.integer == 0)
        a.pc = in.index;
      break;
    }
    case Instruction::kJump:
      a.pc = in.index;
      break;
    case Instruction::kExec: {
      Lease lease(connection, text(), procedure, a.slots);
      while (lease.Step()) {
      }
      break;
    }
    case Instruction::kSelectInto: {
      // The row is read completely and checked before any variable is assigned, so too many rows
      // or a wrong column count leaves all targets unchanged.
      std::vector<Value> row;
      {
        Lease lease(connection, text(), procedure, a.slots);
        if (!lease.Step())
          break; // no row: the variables keep their values
        row = lease.Row();
        if (row.size() != in.count)
          throw SqlError(kSyntaxError, "SELECT INTO reads " + std::to_string(row.size()) +
                                           " columns into " + std::to_string(in.count) +
                                           " variables");
        if (lease.Step())
          throw SqlError(kTooManyRows, text().sql);
      }
      for (size_t j = 0; j < row.size(); ++j)
        Assign(connection, a.slots, p.slots, p.targets[in.index + j], row[j], true);
      break;
    }
    case Instruction::kQuery: {
      // The lease lives on the heap because it must outlast this call; FResult holds it while the
      // caller reads the rows.
      auto lease = std::make_unique<Lease>(connection, text(), procedure, a.slots);
      // A statement without columns delivers no result set, so it is run to its end and the body
      // goes on.
      if (sqlite3_column_count(lease->Get()) == 0) {
        while (lease->Step()) {
        }
        break;
      }
      FResultSet = {lease->Get(), &text().columns};
      FResult = std::move(lease);
      return &FResultSet;
    }
    case Instruction::kCall: {
      const Program::Call& call = p.calls[in.index];
      std::vector<Value> arguments;
      // The block ends the lease before the callee starts, so the statement is idle again if the
      // callee calls this procedure recursively.
      if (call.arguments >= 0) {
        Lease lease(connection, p.texts[static_cast<size_t>(call.arguments)], procedure, a.slots);
        if (lease.Step())
          arguments = lease.Row();
      }
      auto callee = connection.GetWorkspace().Procedures().Find(connection, call.procedure);
      auto next = Activate(connection, std::move(callee), std::move(arguments));
      // Lets Leave find the variables that receive the OUT values. The loop then continues with
      // the callee, and the caller resumes after its CALL once the callee has left.
      next->call = &call;
      Push(std::move(next));
      SetDepth(connection);
      break;
    }
    case Instruction::kReturn: {
      Value value = in.text < 0 ? Value{} : single();
      Leave(connection, in.text < 0 ? nullptr : &value);
      break;
    }
    case Instruction::kMessage: {
      std::string message;
      {
        Lease lease(connection, text(), procedure, a.slots);
        if (lease.Step())
          for (const Value& value : lease.Row())
            message += TextOf(value.View());
      }
      SendMessage(connection, p.messages[in.index], message);
      break;
    }
    }
  }
  FDone = true;
  return nullptr;
}

// Runs the rest and discards the rows. Each result set is still stepped to its end, so errors that
// show up only while reading are raised.
void ProcedureRun::Finish(Connection& connection) {
  while (const ResultSet* result = Next(connection)) {
    int rc;
    while ((rc = sqlite3_step(result->statement)) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE)
      ThrowSqlite(sqlite3_db_handle(result->statement), rc);
  }
}

void CallStoredFunction(sqlite3_context* context, int count, sqlite3_value** values) {
  auto* function = static_cast<StoredFunction*>(sqlite3_user_data(context));
  Connection& connection = *function->connection;
  ProcedureCache& cache = connection.GetWorkspace().Procedures();
  // SQLite calls this through a C interface, so no exception may pass out of it; each kind becomes
  // an error of the SQL function. bad_alloc has to be caught before its base class std::exception.
  try {
    auto procedure = cache.Find(connection, {{}, function->name});
    if (!procedure->IsFunction())
      throw SqlError(kProcedureNotFound, "the function " + function->name);
    std::vector<Value> arguments;
    for (int i = 0; i < count; ++i)
      arguments.push_back(Value::From(ValueOf(values[i])));
    // Marked before the run is constructed, since evaluating parameter defaults there can already
    // execute SQL.
    InsideFunction inside(cache);
    ProcedureRun run(connection, std::move(procedure), std::move(arguments));
    run.Finish(connection);
    SetResult(context, run.ReturnValue());
  } catch (const SqlError& e) {
    FailFunction(context, e);
  } catch (const std::bad_alloc&) {
    sqlite3_result_error_nomem(context);
  } catch (const std::exception& e) {
    FailFunction(context, SqlError(kGeneralError, e.what()));
  }
}

} // namespace dblib
