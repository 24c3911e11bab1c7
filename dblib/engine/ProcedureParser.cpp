/*
 * Recognises and parses CREATE and DROP for procedures and functions as well as the CALL
 * statement, and writes a definition back as canonical text. DefinitionParser walks the tokens
 * once from front to back, with Statement and Sequence calling each other for nested blocks.
 * Conditions, expressions and SQL statements are not analysed: ExtentEnd finds where they stop,
 * and their source text is kept. The tokens must have been made from the same string that is
 * passed as sql, because their offsets cut pieces out of it. Syntax errors leave as SqlError, so
 * no half-built result reaches a caller.
 */
#include "dblib/engine/ProcedureParser.h"

#include "dblib/engine/ConnectionString.h"
#include "dblib/engine/Rewrite.h"
#include "dblib/engine/Sqlite.h"
#include "dblib/engine/Status.h"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <initializer_list>

namespace dblib {

namespace {

// Words of the procedure language beyond SQLite's keywords.
const char* const kLanguageWords[] = {"call",   "declare", "elseif",  "endif", "function",
                                      "inout",  "loop",    "message", "out",   "procedure",
                                      "result", "return",  "returns", "while"};

// The words a body begins with, which end the RETURNS type before it.
const char* const kStatementWords[] = {"BEGIN",  "CALL",    "DECLARE", "DELETE", "IF",
                                       "INSERT", "MESSAGE", "RETURN",  "SELECT", "SET",
                                       "UPDATE", "WHILE",   "WITH"};

bool IsSqliteKeyword(const std::string& word) {
  return sqlite3_keyword_check(word.c_str(), static_cast<int>(word.size())) != 0;
}

// Only unquoted words qualify, so a quoted name keeps its spelling even when it reads like a
// keyword.
bool IsKeywordToken(const Token& t) {
  return t.kind == Token::Word &&
         (IsSqliteKeyword(t.text) ||
          std::any_of(std::begin(kLanguageWords), std::end(kLanguageWords),
                      [&](const char* w) { return EqualNoCase(t.text, w); }));
}

bool IsStatementWord(const Token& t) {
  return std::any_of(std::begin(kStatementWords), std::end(kStatementWords),
                     [&](const char* w) { return t.Is(w); });
}

// Sequence stops at these words without consuming them; the statement that opened the block does
// that.
bool IsCloser(const Token& t) {
  return t.Is("END") || t.Is("ELSE") || t.Is("ELSEIF") || t.Is("ENDIF");
}

// A name as the canonical text writes it: plain when it can stand so, else in double quotes.
std::string RenderName(const std::string& name) {
  // order becomes "order" in quotes because it is an SQLite keyword. Words of the procedure
  // language alone, such as message, stay plain, and Name reads them back as names.
  return IsWordName(name) && !IsSqliteKeyword(name) ? name : QuoteName(name);
}

const char* ModeText(ParameterMode mode) {
  switch (mode) {
  case ParameterMode::kOut:
    return "out";
  case ParameterMode::kInOut:
    return "inout";
  default:
    return "in";
  }
}

class DefinitionParser {
public:
  DefinitionParser(const std::string& sql, const std::vector<Token>& tokens)
      : FSql(sql), FT(tokens) {}

  ProcedureDefinition Definition();
  DropSyntax Drop();
  CallStatementSyntax CallStatement();

private:
  bool AtEnd() const { return FPos >= FT.size(); }
  bool PeekIs(const char* word) const { return !AtEnd() && FT[FPos].Is(word); }
  bool PeekSymbol(const char* symbol) const {
    return !AtEnd() && FT[FPos].kind == Token::Symbol && FT[FPos].text == symbol;
  }
  bool PeekCloser() const { return !AtEnd() && IsCloser(FT[FPos]); }
  bool Accept(const char* word) {
    if (!PeekIs(word))
      return false;
    ++FPos;
    return true;
  }
  bool AcceptSymbol(const char* symbol) {
    if (!PeekSymbol(symbol))
      return false;
    ++FPos;
    return true;
  }
  void Expect(const char* word) {
    if (!Accept(word))
      Fail(std::string("'") + word + "' expected");
  }
  void ExpectSymbol(const char* symbol) {
    if (!AcceptSymbol(symbol))
      Fail(std::string("'") + symbol + "' expected");
  }
  [[noreturn]] void Fail(const std::string& what) const {
    // Relies on FPos still standing on the offending token, so checks fail before they move on.
    throw SqlError(kSyntaxError,
                   what + (AtEnd() ? std::string(" at the end") : " near '" + FT[FPos].text + "'"));
  }
  std::string Name(const char* what) {
    // Any word is accepted, keywords included. Where a keyword may follow instead of a name, the
    // caller has to test for it first, as Select does.
    if (AtEnd() || (FT[FPos].kind != Token::Word && FT[FPos].kind != Token::QuotedName))
      Fail(std::string(what) + " expected");
    return FT[FPos++].text;
  }
  QualifiedName Qualified(const char* what) {
    std::string first = Name(what);
    // a.b gives the pair a and b; a lone name leaves the first part empty.
    if (AcceptSymbol("."))
      return {first, Name(what)};
    return {{}, first};
  }

  // The original text of tokens [from, to).
  std::string Text(size_t from, size_t to) const {
    // Takes the source between the first and the last token as it stands, with the blanks and
    // comments in between.
    return from >= to ? std::string()
                      : FSql.substr(FT[from].begin, FT[to - 1].end - FT[from].begin);
  }
  std::string Lowered(size_t from, size_t to) const;
  SqlType Type(size_t from, size_t to, std::string& text) const;
  size_t ExtentEnd(std::initializer_list<const char*> stops) const;
  std::string Rest(std::initializer_list<const char*> stops, const char* what);

  ParameterDefinition Parameter(bool function);
  CallSyntax Call();
  BodyStatement Statement();
  BodyStatement Select(size_t end);
  std::vector<BodyStatement> Sequence();

  // References, not copies: both arguments must live as long as the parser, which the functions at
  // the end ensure by using it within a single expression.
  const std::string& FSql;
  const std::vector<Token>& FT;
  size_t FPos = 0;
};

// The text with its keywords in lower case; blanks and comments stay as written.
std::string DefinitionParser::Lowered(size_t from, size_t to) const {
  if (from >= to)
    return {};
  std::string out;
  size_t at = FT[from].begin;
  for (size_t i = from; i < to; ++i) {
    const Token& t = FT[i];
    // Copies the gap before the token, blanks and comments included. For the first token the gap
    // is empty, so text before the range is not taken.
    out += FSql.substr(at, t.begin - at);
    std::string piece = FSql.substr(t.begin, t.end - t.begin);
    out += IsKeywordToken(t) ? LowerCase(piece) : piece;
    at = t.end;
  }
  return out;
}

SqlType DefinitionParser::Type(size_t from, size_t to, std::string& text) const {
  auto fail = [&] {
    throw SqlError(kSyntaxError,
                   "a type expected" + (from < FT.size() ? " near '" + FT[from].text + "'"
                                                         : std::string(" at the end")));
  };
  text.clear();
  for (size_t i = from; i < to; ++i) {
    const Token& t = FT[i];
    if (t.kind != Token::Word && t.kind != Token::Number && t.kind != Token::Symbol)
      fail();
    // A blank goes only between two tokens that are not symbols: LONG VARCHAR becomes "long
    // varchar", and DECIMAL (10, 2) becomes "decimal(10,2)".
    bool spaced = i > from && t.kind != Token::Symbol && FT[i - 1].kind != Token::Symbol;
    text += (spaced ? " " : "") + LowerCase(t.text);
  }
  // Checked after the loop, so an empty range also ends here; the message names the token at which
  // the type should have begun.
  if (from >= to || FT[from].kind != Token::Word)
    fail();
  SqlType type = ParseDeclaredType(text);
  if (!type.Known())
    fail();
  return type;
}

// Where the text that starts at the position ends: at a top-level ';', at a word that closes
// the enclosing statement (END, ELSE, ELSEIF, ENDIF) or at one of stops, outside parentheses,
// CASE expressions and IF expressions; or at a ')' that closes an enclosing group.
size_t DefinitionParser::ExtentEnd(std::initializer_list<const char*> stops) const {
  auto stop = [&](const Token& t) {
    return std::any_of(stops.begin(), stops.end(), [&](const char* s) {
      return t.kind == Token::Symbol ? t.text == s : t.Is(s);
    });
  };
  // depth counts open parentheses; cases and ifs count CASE and IF expressions still open. Inside
  // those, words such as ELSE and THEN belong to the expression and do not stop the scan.
  int depth = 0, cases = 0, ifs = 0;
  size_t i = FPos;
  for (; i < FT.size(); ++i) {
    const Token& t = FT[i];
    if (t.kind == Token::Symbol) {
      if (t.text == "(") {
        ++depth;
      } else if (t.text == ")") {
        // This parenthesis was opened before the extent, for instance by a parameter list; it
        // stays for the caller to consume.
        if (depth == 0)
          break;
        --depth;
      } else if (depth == 0 && (t.text == ";" || (cases == 0 && ifs == 0 && stop(t)))) {
        break;
      }
      continue;
    }
    // Within parentheses only the nesting matters, so a subquery may hold any word.
    if (depth > 0 || t.kind != Token::Word)
      continue;
    if (t.Is("CASE")) {
      ++cases;
    } else if (t.Is("END") && cases > 0) {
      // This test must precede the one for closers, or the END of a CASE expression would end the
      // statement around it.
      --cases;
    } else if (t.Is("IF")) {
      ++ifs;
    } else if (t.Is("ENDIF") && ifs > 0) {
      --ifs;
    } else if (cases == 0 && ifs == 0 && (IsCloser(t) || stop(t))) {
      break;
    }
  }
  return i;
}

// The text from the position to the end of its extent, which must not be empty.
std::string DefinitionParser::Rest(std::initializer_list<const char*> stops, const char* what) {
  // ExtentEnd only looks ahead; FPos moves once the extent is known not to be empty.
  size_t end = ExtentEnd(stops);
  if (end == FPos)
    Fail(std::string(what) + " expected");
  std::string text = Text(FPos, end);
  FPos = end;
  return text;
}

ParameterDefinition DefinitionParser::Parameter(bool function) {
  ParameterDefinition p;
  if (Accept("INOUT"))
    p.mode = ParameterMode::kInOut;
  else if (Accept("OUT"))
    p.mode = ParameterMode::kOut;
  else
    Accept("IN");
  if (function && p.mode != ParameterMode::kIn)
    Fail("a function takes IN parameters only");
  p.name = Name("a parameter name");
  size_t from = FPos;
  // In "a DECIMAL(10,2) = 5" the comma lies inside parentheses, so the type runs up to the '='.
  FPos = ExtentEnd({",", "DEFAULT", "="});
  p.type = Type(from, FPos, p.typeText);
  if (Accept("DEFAULT") || AcceptSymbol("=")) {
    size_t start = FPos;
    // Ends at the next parameter's comma or at the parenthesis that closes the list.
    FPos = ExtentEnd({","});
    if (FPos == start)
      Fail("a default value expected");
    p.defaultText = Lowered(start, FPos);
  }
  return p;
}

CallSyntax DefinitionParser::Call() {
  CallSyntax call;
  call.procedure = Qualified("a procedure name");
  // Both CALL p and CALL p() have no arguments. The second test runs only after an opening
  // parenthesis was consumed.
  if (!AcceptSymbol("(") || AcceptSymbol(")"))
    return call;
  for (;;) {
    // An empty argument, as in p(1, ), fails in Rest.
    call.arguments.push_back(Rest({","}, "an argument"));
    if (AcceptSymbol(","))
      continue;
    ExpectSymbol(")");
    return call;
  }
}

// SELECT as a result set, or SELECT ... INTO variables.
BodyStatement DefinitionParser::Select(size_t end) {
  BodyStatement s;
  s.kind = BodyStatement::kQuery;
  // end means "not found" for both. INTO counts only ahead of the first top-level FROM, where the
  // scan stops; parentheses hide those of subqueries.
  size_t into = end, from = end;
  int depth = 0;
  for (size_t i = FPos; i < end; ++i) {
    const Token& t = FT[i];
    if (t.kind == Token::Symbol && t.text == "(")
      ++depth;
    else if (t.kind == Token::Symbol && t.text == ")")
      --depth;
    else if (depth == 0 && t.Is("INTO") && into == end)
      into = i;
    else if (depth == 0 && t.Is("FROM")) {
      from = i;
      break;
    }
  }
  if (into == end) {
    s.text = Text(FPos, end);
    FPos = end;
    return s;
  }
  s.kind = BodyStatement::kSelectInto;
  // Cuts the INTO list out: SELECT a, b INTO x, y FROM t becomes "SELECT a, b FROM t" with the
  // targets x and y.
  s.text = Text(FPos, into) + (from < end ? " " + Text(from, end) : std::string());
  FPos = into + 1;
  for (;;) {
    // Name would accept FROM as a variable name, so a list that ends in a comma is caught here.
    if (FPos >= from)
      Fail("a variable name expected");
    s.targets.push_back(Name("a variable name"));
    if (FPos == from)
      break;
    ExpectSymbol(",");
  }
  // Skips the part from FROM on, which is already in the text.
  FPos = end;
  return s;
}

BodyStatement DefinitionParser::Statement() {
  BodyStatement s;
  if (AtEnd())
    Fail("a statement expected");
  if (Accept("BEGIN")) {
    s.kind = BodyStatement::kBlock;
    // Sequence stops in front of the closing word; any closer other than END, such as a stray
    // ELSE, fails in Expect.
    s.body = Sequence();
    Expect("END");
  } else if (Accept("IF")) {
    s.kind = BodyStatement::kIf;
    do {
      BodyStatement::Branch branch;
      // The THEN of a CASE within the condition does not end it, as ExtentEnd counts CASE
      // expressions.
      branch.condition = Rest({"THEN"}, "a condition");
      Expect("THEN");
      branch.body = Sequence();
      s.branches.push_back(std::move(branch));
    } while (Accept("ELSEIF"));
    // The ELSE branch has an empty condition and comes last: after it, only the end of the IF is
    // accepted.
    if (Accept("ELSE"))
      s.branches.push_back({{}, Sequence()});
    // Both spellings close the statement, ENDIF and END IF.
    if (!Accept("ENDIF")) {
      Expect("END");
      Expect("IF");
    }
  } else if (Accept("WHILE")) {
    s.kind = BodyStatement::kWhile;
    s.text = Rest({"LOOP"}, "a condition");
    Expect("LOOP");
    s.body = Sequence();
    Expect("END");
    Expect("LOOP");
  } else if (Accept("DECLARE")) {
    s.kind = BodyStatement::kDeclare;
    s.name = Name("a variable name");
    Accept("AS");
    size_t from = FPos;
    FPos = ExtentEnd({"DEFAULT", "="});
    std::string typeText;
    // The normalised type text is needed only by Type itself here and is dropped.
    s.type = Type(from, FPos, typeText);
    if (Accept("DEFAULT") || AcceptSymbol("="))
      s.text = Rest({}, "a default value");
  } else if (Accept("SET")) {
    s.kind = BodyStatement::kSet;
    s.name = Name("a variable name");
    ExpectSymbol("=");
    s.text = Rest({}, "an expression");
  } else if (Accept("RETURN")) {
    s.kind = BodyStatement::kReturn;
    // Does not use Rest, because a RETURN without a value is allowed and leaves the text empty.
    size_t end = ExtentEnd({});
    s.text = Text(FPos, end);
    FPos = end;
  } else if (Accept("CALL")) {
    s.kind = BodyStatement::kCall;
    s.call = Call();
  } else if (Accept("MESSAGE")) {
    s.kind = BodyStatement::kMessage;
    size_t end = ExtentEnd({});
    // The copied tokens keep their offsets into FSql, so the message parser can still cut text
    // from the full source.
    std::vector<Token> part(FT.begin() + static_cast<long>(FPos),
                            FT.begin() + static_cast<long>(end));
    s.message = ParseMessage(FSql, part, 0);
    s.text = s.message.expressions;
    FPos = end;
  } else if (PeekIs("SELECT") || PeekIs("WITH")) {
    // The extent is fixed first, so Select looks for INTO and FROM only within this statement.
    s = Select(ExtentEnd({}));
  } else if (PeekIs("INSERT") || PeekIs("UPDATE") || PeekIs("DELETE")) {
    s.kind = BodyStatement::kSql;
    s.text = Rest({}, "a statement");
  } else {
    Fail("a statement of a procedure body expected");
  }
  return s;
}

// Statements up to the word that closes their block; ';' separates them.
std::vector<BodyStatement> DefinitionParser::Sequence() {
  std::vector<BodyStatement> list;
  while (!AtEnd() && !PeekCloser()) {
    // Empty statements are skipped, so doubled semicolons and one before END do no harm.
    if (AcceptSymbol(";"))
      continue;
    list.push_back(Statement());
    // Two statements need a ';' between them, while the last one in a block may go without.
    if (!AtEnd() && !PeekCloser() && !PeekSymbol(";"))
      Fail("';' expected");
  }
  return list;
}

ProcedureDefinition DefinitionParser::Definition() {
  // Scans all tokens before parsing, so a host variable is refused wherever it stands, the body
  // included.
  if (std::any_of(FT.begin(), FT.end(),
                  [](const Token& t) { return t.kind == Token::HostVariable; }))
    throw SqlError(kHostVariablesNotAllowed);
  ProcedureDefinition d;
  Expect("CREATE");
  if (Accept("OR")) {
    Expect("REPLACE");
    d.orReplace = true;
  }
  d.function = Accept("FUNCTION");
  if (!d.function)
    Expect("PROCEDURE");
  d.name = Qualified("a procedure name");
  // The parameter list may be missing altogether or be empty.
  if (AcceptSymbol("(") && !AcceptSymbol(")")) {
    do
      d.parameters.push_back(Parameter(d.function));
    while (AcceptSymbol(","));
    ExpectSymbol(")");
  }
  // A function never has a RESULT clause; the word then fails at the RETURNS expected below.
  if (!d.function && Accept("RESULT")) {
    d.hasResult = true;
    ExpectSymbol("(");
    do {
      ColumnDefinition column;
      column.name = Name("a column name");
      size_t from = FPos;
      // As for parameters, the comma inside DECIMAL(10,2) does not end the column, and the closing
      // parenthesis of the list does.
      FPos = ExtentEnd({","});
      column.type = Type(from, FPos, column.typeText);
      d.result.push_back(column);
    } while (AcceptSymbol(","));
    ExpectSymbol(")");
  }
  if (d.function) {
    Expect("RETURNS");
    size_t from = FPos;
    // No symbol divides the type from the body, so the words are taken until one that can begin a
    // statement. In RETURNS DECIMAL(10,2) BEGIN the loop stops at the parenthesis, which is read
    // next.
    while (!AtEnd() && FT[FPos].kind == Token::Word && !IsStatementWord(FT[FPos]))
      ++FPos;
    if (AcceptSymbol("(")) {
      while (!AtEnd() && !PeekSymbol(")"))
        ++FPos;
      ExpectSymbol(")");
    }
    d.returns = Type(from, FPos, d.returnsText);
  }
  size_t body = FPos;
  // The body is a single statement; several need BEGIN ... END around them. Any token left over is
  // an error, a ';' included.
  d.body = Statement();
  if (!AtEnd())
    Fail("the end of the definition expected");
  // Only keywords change case here; names, blanks and comments within the body are kept. What
  // follows the last token is not.
  d.bodyText = Lowered(body, FT.size());
  return d;
}

DropSyntax DefinitionParser::Drop() {
  DropSyntax drop;
  Expect("DROP");
  if (!Accept("PROCEDURE"))
    Expect("FUNCTION");
  // IF is taken as the start of IF EXISTS, so a procedure of that name has to be quoted.
  if (Accept("IF")) {
    Expect("EXISTS");
    drop.ifExists = true;
  }
  drop.name = Qualified("a procedure name");
  if (!AtEnd())
    Fail("the end of the statement expected");
  return drop;
}

CallStatementSyntax DefinitionParser::CallStatement() {
  CallStatementSyntax syntax;
  if (!AtEnd() && FT[0].kind == Token::HostVariable) {
    syntax.result = FT[0].text;
    // Passes the variable and the '=' behind it. The '=' is not checked here; IsCallStatement has
    // to have accepted the tokens.
    FPos = 2;
  }
  Expect("CALL");
  syntax.call = Call();
  if (!AtEnd())
    Fail("the end of the statement expected");
  return syntax;
}

} // namespace

// Looks at the leading words only, so a true answer says which parser to use, not that the
// statement is well formed. It covers both the CREATE and the DROP forms.
bool IsProcedureDefinition(const std::vector<Token>& t) {
  auto at = [&](size_t i, const char* word) { return i < t.size() && t[i].Is(word); };
  auto kind = [&](size_t i) { return at(i, "PROCEDURE") || at(i, "FUNCTION"); };
  return (at(0, "CREATE") && (kind(1) || (at(1, "OR") && at(2, "REPLACE") && kind(3)))) ||
         (at(0, "DROP") && kind(1));
}

ProcedureDefinition ParseDefinition(const std::string& sql, const std::vector<Token>& tokens) {
  return DefinitionParser(sql, tokens).Definition();
}

// Writes the given owner, not one named in the statement, and leaves out OR REPLACE. The mode and
// the parentheses always appear: a procedure p of owner dba with one integer parameter a starts
// "create procedure dba.p(in a integer)".
std::string CanonicalText(const ProcedureDefinition& d, const std::string& owner) {
  std::string text = std::string("create ") + (d.function ? "function " : "procedure ") +
                     RenderName(owner) + "." + RenderName(d.name.name) + "(";
  for (size_t i = 0; i < d.parameters.size(); ++i) {
    const ParameterDefinition& p = d.parameters[i];
    text +=
        std::string(i ? ", " : "") + ModeText(p.mode) + " " + RenderName(p.name) + " " + p.typeText;
    if (!p.defaultText.empty())
      text += " default " + p.defaultText;
  }
  text += ")";
  if (d.hasResult) {
    text += "\nresult(";
    for (size_t i = 0; i < d.result.size(); ++i)
      text += (i ? ", " : "") + RenderName(d.result[i].name) + " " + d.result[i].typeText;
    text += ")";
  }
  if (d.function)
    text += "\nreturns " + d.returnsText;
  return text + "\n" + d.bodyText;
}

DropSyntax ParseDrop(const std::vector<Token>& tokens) {
  // Drop cuts no source text and takes its error messages from the tokens, so an empty string can
  // stand in for the source.
  static const std::string none;
  return DefinitionParser(none, tokens).Drop();
}

// Accepts CALL ... and a host variable followed by '=' and CALL. The size test comes first, so
// that t[2] exists.
bool IsCallStatement(const std::vector<Token>& t) {
  return (!t.empty() && t[0].Is("CALL")) ||
         (t.size() > 2 && t[0].kind == Token::HostVariable && t[1].kind == Token::Symbol &&
          t[1].text == "=" && t[2].Is("CALL"));
}

CallStatementSyntax ParseCallStatement(const std::string& sql, const std::vector<Token>& tokens) {
  return DefinitionParser(sql, tokens).CallStatement();
}

} // namespace dblib
