#pragma once
// What a connection holds between requests: its prepared statements by number (positive,
// within 16 bits; a new one takes the lowest number no live statement holds), its cursors by
// name (a declaration replaces an older one of the same name; dropping a statement drops the
// cursors declared on it), its connection variables and the procedures it has compiled.
#include "dblib/engine/Cursor.h"
#include "dblib/engine/Statement.h"
#include "dblib/engine/Types.h"
#include "dblib/engine/Values.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace dblib {

class ProcedureCache;

class Workspace : public VariableSource {
public:
  Workspace();
  ~Workspace();
  // Drops every cursor, statement and variable.
  void Clear();

  // SqlError(kStatementNotFound) for a number that holds no statement.
  Statement& GetStatement(int16_t number);
  // Keeps the statement under the requested number (replacing what it held), or under the
  // lowest free one when requested is 0; the number.
  int16_t AddStatement(std::unique_ptr<Statement> statement, int16_t requested);
  void DropStatement(int16_t number);

  // SqlError(kCursorNotFound) for a name no declaration holds.
  Cursor& GetCursor(const std::string& name);
  void Declare(const std::string& name, int16_t statement, uint32_t flags);
  // Streams in the middle of their rows store them (before the connection writes).
  void ReleaseSnapshots();

  Value* FindVariable(const std::string& name);
  SqlType VariableType(const std::string& name) const;
  const Value* VariableValue(const std::string& name) override { return FindVariable(name); }
  // SqlError(kItemExists) for a name in use.
  void CreateVariable(const std::string& name, const SqlType& type);
  // SqlError(kVariableNotFound) for a name not in use.
  void DropVariable(const std::string& name);
  // Delivers an output value into its host variable; one of type 600 names a connection
  // variable, which takes the whole value, however long (SqlError(kVariableNotFound) when
  // there is none).
  void DeliverOutput(const ValueView& value, const ColumnDelivery& column, Tsqlvar& var);

  ProcedureCache& Procedures() { return *FProcedures; }

  // The blocks of a finished prepare's tokens and of a dropped statement's pieces, handed to
  // the next prepare so that a run of ad-hoc statements does not allocate them anew.
  std::vector<Token> TakeSpareTokens() { return std::exchange(FSpareTokens, {}); }
  void KeepSpareTokens(std::vector<Token> tokens);
  std::vector<Piece> TakeSparePieces() { return std::exchange(FSparePieces, {}); }

private:
  struct Variable {
    SqlType type;
    Value value;
  };
  std::vector<std::unique_ptr<Statement>> FStatements; // index = number
  std::vector<std::unique_ptr<Cursor>> FCursors;
  std::map<std::string, Variable> FVariables; // by lower-case name
  std::unique_ptr<ProcedureCache> FProcedures;
  std::vector<Token> FSpareTokens;
  std::vector<Piece> FSparePieces;
};

} // namespace dblib
