#include "dblib/engine/Workspace.h"

#include "dblib/engine/ConnectionString.h"
#include "dblib/engine/Procedures.h"
#include "dblib/engine/Status.h"

#include <algorithm>
#include <cstring>

namespace dblib {

namespace {

constexpr size_t kMostStatements = 32767;
// The largest blocks kept for the next prepare; a long statement's are given back.
constexpr size_t kMostSpareTokens = 256, kMostSparePieces = 256;

} // namespace

Workspace::Workspace() : FProcedures(std::make_unique<ProcedureCache>()) {}

Workspace::~Workspace() {
  Clear();
}

void Workspace::Clear() {
  // Cursors hold statements of their own; they go before the prepared ones.
  FCursors.clear();
  FStatements.clear();
  FVariables.clear();
  FProcedures = std::make_unique<ProcedureCache>();
}

Statement& Workspace::GetStatement(int16_t number) {
  if (number <= 0 || static_cast<size_t>(number) >= FStatements.size() || !FStatements[number])
    throw SqlError(kStatementNotFound, std::to_string(number));
  return *FStatements[static_cast<size_t>(number)];
}

int16_t Workspace::AddStatement(std::unique_ptr<Statement> statement, int16_t requested) {
  if (requested < 0)
    throw SqlError(kBadArgument, "statement number " + std::to_string(requested));
  size_t number = static_cast<size_t>(requested);
  if (number == 0) {
    number = 1;
    while (number < FStatements.size() && FStatements[number])
      ++number;
    if (number > kMostStatements)
      throw SqlError(kTooManyStatements);
  } else if (number < FStatements.size() && FStatements[number]) {
    DropStatement(requested);
  }
  if (number >= FStatements.size())
    FStatements.resize(number + 1);
  FStatements[number] = std::move(statement);
  return static_cast<int16_t>(number);
}

void Workspace::DropStatement(int16_t number) {
  Statement& statement = GetStatement(number);
  std::erase_if(FCursors,
                [&](const std::unique_ptr<Cursor>& c) { return c->StatementNumber() == number; });
  std::vector<Piece> pieces = statement.TakePieces();
  if (pieces.capacity() <= kMostSparePieces)
    FSparePieces = std::move(pieces);
  FStatements[static_cast<size_t>(number)].reset();
  while (!FStatements.empty() && !FStatements.back())
    FStatements.pop_back();
}

void Workspace::KeepSpareTokens(std::vector<Token> tokens) {
  if (tokens.capacity() <= kMostSpareTokens)
    FSpareTokens = std::move(tokens);
}

Cursor& Workspace::GetCursor(const std::string& name) {
  for (const auto& cursor : FCursors)
    if (EqualNoCase(cursor->Name(), name))
      return *cursor;
  throw SqlError(kCursorNotFound, name);
}

void Workspace::Declare(const std::string& name, int16_t statement, uint32_t flags) {
  if (name.empty())
    throw SqlError(kBadArgument, "a cursor needs a name");
  GetStatement(statement);
  std::erase_if(FCursors,
                [&](const std::unique_ptr<Cursor>& c) { return EqualNoCase(c->Name(), name); });
  FCursors.push_back(std::make_unique<Cursor>(name, statement, flags));
}

void Workspace::ReleaseSnapshots() {
  // A function of a statement runs inside the step of a cursor, which must not be reset.
  if (FProcedures->InsideFunction())
    return;
  for (const auto& cursor : FCursors)
    cursor->Release();
}

Value* Workspace::FindVariable(const std::string& name) {
  auto it = FVariables.find(LowerCase(name));
  return it == FVariables.end() ? nullptr : &it->second.value;
}

SqlType Workspace::VariableType(const std::string& name) const {
  auto it = FVariables.find(LowerCase(name));
  return it == FVariables.end() ? SqlType{} : it->second.type;
}

void Workspace::CreateVariable(const std::string& name, const SqlType& type) {
  if (name.empty())
    throw SqlError(kBadArgument, "a connection variable needs a name");
  if (!FVariables.emplace(LowerCase(name), Variable{type, {}}).second)
    throw SqlError(kItemExists, "the connection variable " + name);
}

void Workspace::DeliverOutput(const ValueView& value, const ColumnDelivery& column, Tsqlvar& var) {
  if ((var.sqltype & 0x3fe) != kTypeVariableName || !var.sqldata)
    return Deliver(value, column, var);
  const char* data = static_cast<const char*>(var.sqldata);
  std::string name(data, strnlen(data, 256));
  auto it = FVariables.find(LowerCase(name));
  if (it == FVariables.end())
    throw SqlError(kVariableNotFound, name);
  const ValueView delivered = DeliveredForm(value, column);
  Value stored = Value::From(delivered);
  const SqlType& type = it->second.type;
  if (delivered.type != SQLITE_NULL && (type.IsBinary() || type.IsText())) {
    stored.bytes = TextOf(delivered, column.scale);
    stored.type = type.IsBinary() ? SQLITE_BLOB : SQLITE_TEXT;
  }
  it->second.value = std::move(stored);
  if (var.sqlind)
    *var.sqlind = delivered.type == SQLITE_NULL ? -1 : 0;
}

void Workspace::DropVariable(const std::string& name) {
  if (FVariables.erase(LowerCase(name)) == 0)
    throw SqlError(kVariableNotFound, name);
}

} // namespace dblib
