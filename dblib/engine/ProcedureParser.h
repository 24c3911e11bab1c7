#pragma once
// The procedure language read from its text: CREATE [OR REPLACE] PROCEDURE or FUNCTION with its
// parameters (modes, types, defaults), a RESULT clause or the RETURNS type, and a body of
// statements (BEGIN ... END, DECLARE, SET, IF / ELSEIF / ELSE / END IF, WHILE ... LOOP ...
// END LOOP, RETURN, SELECT as a result set, SELECT ... INTO, INSERT / UPDATE / DELETE, CALL,
// MESSAGE); the canonical text the catalogue keeps of a definition; DROP PROCEDURE or
// FUNCTION; and the CALL statement of a client. Expressions and SQL statements stay text,
// which the runner hands to the rewrite.
#include "dblib/engine/SqlFront.h"
#include "dblib/engine/Types.h"

#include <cstdint>
#include <string>
#include <vector>

namespace dblib {

enum class ParameterMode : uint8_t { kIn, kOut, kInOut };

// [owner.]name as written.
struct QualifiedName {
  std::string owner, name;
};

struct ParameterDefinition {
  std::string name;
  ParameterMode mode = ParameterMode::kIn;
  SqlType type;
  std::string typeText;    // in lower case, as the canonical text writes it
  std::string defaultText; // the default's expression; empty without one
};

struct ColumnDefinition {
  std::string name;
  SqlType type;
  std::string typeText;
};

// CALL name(arguments): the argument expressions as written.
struct CallSyntax {
  QualifiedName procedure;
  std::vector<std::string> arguments;
};

// One statement of a body.
struct BodyStatement {
  enum Kind {
    kBlock,
    kDeclare,
    kSet,
    kIf,
    kWhile,
    kReturn,
    kQuery,
    kSelectInto,
    kSql,
    kCall,
    kMessage,
  };
  struct Branch {
    std::string condition; // empty: the ELSE branch
    std::vector<BodyStatement> body;
  };
  Kind kind = kBlock;
  std::string name; // kDeclare, kSet: the variable
  SqlType type;     // kDeclare
  // kDeclare: the default (empty without one); kSet, kReturn (empty without a value): the
  // expression; kWhile: the condition; kQuery, kSql, kSelectInto (without its INTO clause): the
  // statement; kMessage: its expressions.
  std::string text;
  std::vector<std::string> targets; // kSelectInto
  std::vector<BodyStatement> body;  // kBlock, kWhile
  std::vector<Branch> branches;     // kIf
  CallSyntax call;                  // kCall
  MessageParts message;             // kMessage
};

struct ProcedureDefinition {
  bool function = false;
  bool orReplace = false;
  QualifiedName name;
  std::vector<ParameterDefinition> parameters;
  bool hasResult = false;
  std::vector<ColumnDefinition> result; // the RESULT clause
  SqlType returns;                      // a function's
  std::string returnsText;
  BodyStatement body;
  std::string bodyText; // as written, keywords in lower case
};

// CREATE [OR REPLACE] PROCEDURE|FUNCTION and DROP PROCEDURE|FUNCTION.
bool IsProcedureDefinition(const std::vector<Token>& tokens);
// SqlError(kSyntaxError) for a text the language does not accept; kHostVariablesNotAllowed
// for host variables in it.
ProcedureDefinition ParseDefinition(const std::string& sql, const std::vector<Token>& tokens);
// The one form the catalogue keeps: "create procedure owner.name(in a int, out b varchar(10))",
// then "result(x int)" or "returns type" on a line of its own, then the body; keywords in
// lower case, every parameter with its mode.
std::string CanonicalText(const ProcedureDefinition& definition, const std::string& owner);

struct DropSyntax {
  QualifiedName name;
  bool ifExists = false;
};
// DROP PROCEDURE|FUNCTION [IF EXISTS] [owner.]name
DropSyntax ParseDrop(const std::vector<Token>& tokens);

// [? | :name =] CALL [owner.]name [(arguments)]
bool IsCallStatement(const std::vector<Token>& tokens);
struct CallStatementSyntax {
  std::string result; // the host variable the result is assigned to; empty when none is
  CallSyntax call;
};
CallStatementSyntax ParseCallStatement(const std::string& sql, const std::vector<Token>& tokens);

} // namespace dblib
