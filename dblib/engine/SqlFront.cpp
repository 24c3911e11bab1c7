/*
 * Turns SQL text into tokens, decides from the leading words whether the engine carries a
 * statement out itself, and does so. ExecuteImmediate is the full path: it tokenizes, refuses host
 * variables, classifies, then either calls RunEngineStatement or hands the text to Statement.
 * RunEngineStatement tokenizes the text again and moves a Parser cursor past the leading words
 * before a statement function reads the rest. Its branches lean on ClassifyStatement having
 * returned kOther, so the two must change together. Tokens keep offsets into the text, which lets
 * MESSAGE and CREATE VARIABLE cut out the source they need.
 */
#include "dblib/engine/SqlFront.h"

#include "dblib/engine/Catalogue.h"
#include "dblib/engine/Connection.h"
#include "dblib/engine/ConnectionString.h"
#include "dblib/engine/Engine.h"
#include "dblib/engine/ProcedureParser.h"
#include "dblib/engine/Procedures.h"
#include "dblib/engine/Rewrite.h"
#include "dblib/engine/Sqlite.h"
#include "dblib/engine/Statement.h"
#include "dblib/engine/Status.h"
#include "dblib/engine/Values.h"
#include "dblib/engine/Workspace.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>

namespace dblib {

namespace {

// Character classes of the C locale, inline: the tokenizer runs for every statement.
constexpr bool IsAsciiAlpha(unsigned char c) {
  // Setting bit 0x20 folds upper case onto lower, and the cast wraps whatever lies below 'a' to a
  // large number, so one comparison tests both ends. 'Z' gives 25 and passes, '[' gives 26 and '@'
  // gives 255, and both fail.
  return static_cast<unsigned char>((c | 0x20) - 'a') < 26;
}
constexpr bool IsAsciiDigit(unsigned char c) {
  return static_cast<unsigned char>(c - '0') < 10;
}
constexpr bool IsAsciiSpace(unsigned char c) {
  return c == ' ' || static_cast<unsigned char>(c - '\t') < 5; // \t \n \v \f \r
}
// Bytes from 0x80 up count as letters, so names may hold UTF-8 characters beyond ASCII without
// being decoded. Digits, '$', '#' and '@' can continue a name but not start one.
bool IsNameStart(unsigned char c) {
  return IsAsciiAlpha(c) || c == '_' || c >= 0x80;
}
// The bytes that continue a name, as a table: the tokenizer tests every byte of every name.
constexpr std::array<bool, 256> kNamePart = [] {
  std::array<bool, 256> part{};
  // The counter is an int because an unsigned char would wrap to 0 after 255 and the loop would
  // not end.
  for (int c = 0; c < 256; ++c) {
    auto b = static_cast<unsigned char>(c);
    part[b] = IsAsciiAlpha(b) || IsAsciiDigit(b) || c == '_' || c == '$' || c == '#' || c == '@' ||
              c >= 0x80;
  }
  return part;
}();

bool IsNamePart(unsigned char c) {
  return kNamePart[c];
}

// Reads a delimited text (quote doubled inside) starting after the opening delimiter.
size_t ReadDelimited(const std::string& sql, size_t i, char close, std::string& value) {
  while (i < sql.size()) {
    if (sql[i] == close) {
      // Doubling is not recognized for ']', so a bracketed name ends at its first ']'. For the
      // other delimiters a pair adds one character: the source 'it''s' yields it's.
      if (close != ']' && i + 1 < sql.size() && sql[i + 1] == close) {
        value += close;
        i += 2;
        continue;
      }
      return i + 1;
    }
    value += sql[i++];
  }
  throw SqlError(kSyntaxError, std::string("a text is not closed by ") + close);
}

// A cursor over the tokens of one statement.
class Parser {
public:
  // The tokens are copied into the parser, so it can be built from a temporary list, as
  // RunEngineStatement does.
  Parser(const std::vector<Token>& tokens) : FTokens(tokens) {}
  bool AtEnd() const { return FPos >= FTokens.size(); }
  // Needs a token at the cursor; callers test AtEnd first.
  const Token& Peek() const { return FTokens[FPos]; }
  bool PeekIs(const char* word) const { return !AtEnd() && Peek().Is(word); }
  // Moves past the word only on a match, so a failed call leaves the cursor in place and
  // alternatives can be tried one after another. Quoted names do not match, since Token::Is
  // accepts plain words alone.
  bool Accept(const char* word) {
    if (!PeekIs(word))
      return false;
    ++FPos;
    return true;
  }
  void Expect(const char* word) {
    if (!Accept(word))
      throw SqlError(kSyntaxError, std::string("'") + word + "' expected" + Near());
  }
  // A user or option name: a word or a quoted name.
  std::string Name(const char* what) {
    if (AtEnd() || (Peek().kind != Token::Word && Peek().kind != Token::QuotedName))
      throw SqlError(kSyntaxError, std::string(what) + " expected" + Near());
    return FTokens[FPos++].text;
  }
  // A string literal, or a name standing for the text.
  std::string Text(const char* what) {
    if (AtEnd() || (Peek().kind != Token::String && Peek().kind != Token::Word &&
                    Peek().kind != Token::QuotedName && Peek().kind != Token::Number))
      throw SqlError(kSyntaxError, std::string(what) + " expected" + Near());
    return FTokens[FPos++].text;
  }
  void ExpectEnd() {
    if (!AtEnd())
      throw SqlError(kSyntaxError, "unexpected text" + Near());
  }
  size_t Position() const { return FPos; }
  // Moves without checking for the end, so the caller must know that a token is there or test
  // AtEnd afterwards.
  void Skip() { ++FPos; }
  const std::vector<Token>& Tokens() const { return FTokens; }

private:
  std::string Near() const {
    return AtEnd() ? std::string(" at the end") : " near '" + Peek().text + "'";
  }
  std::vector<Token> FTokens;
  size_t FPos = 0;
};

std::vector<Token> WithoutTrailingSemicolons(std::vector<Token> tokens) {
  // The kind is tested as well as the text, so a statement that ends in the string literal ';'
  // keeps it.
  while (!tokens.empty() && tokens.back().kind == Token::Symbol && tokens.back().text == ";")
    tokens.pop_back();
  return tokens;
}

// SET [TEMPORARY] OPTION [PUBLIC. | user.]name = [value]
void SetOptionStatement(Connection& connection, Parser& p) {
  bool temporary = p.Accept("TEMPORARY");
  p.Expect("OPTION");
  std::string name = p.Name("an option name");
  bool forPublic = false;
  // The first name can be known as an owner only once a dot follows it. For PUBLIC.x the name
  // already read becomes the owner, and x becomes the option.
  if (!p.AtEnd() && p.Peek().text == ".") {
    p.Skip();
    std::string owner = name;
    name = p.Name("an option name");
    forPublic = EqualNoCase(owner, "PUBLIC");
    if (!forPublic && !EqualNoCase(owner, connection.User().name))
      throw SqlError(kPermissionDenied, "options of other users cannot be set");
  }
  if (p.AtEnd() || p.Peek().text != "=")
    throw SqlError(kSyntaxError, "'=' expected after the option name");
  p.Skip();
  std::string value;
  // Nothing after '=' is allowed and passes an empty value to SetOption.
  if (!p.AtEnd()) {
    // The tokenizer makes a sign a symbol of its own, so -5 arrives as two tokens and is joined
    // again here.
    bool negative = p.Peek().kind == Token::Symbol && p.Peek().text == "-";
    if (negative)
      p.Skip();
    value = (negative ? "-" : "") + p.Text("an option value");
  }
  p.ExpectEnd();
  connection.SetOption(name, value, temporary, forPublic);
}

void MessageStatement(Connection& connection, const std::string& sql, Parser& p) {
  // The cursor already stands after MESSAGE, and its position tells ParseMessage where the
  // expressions start.
  MessageParts parts = ParseMessage(sql, p.Tokens(), p.Position());
  std::string text;
  // The expressions run as the columns of one SELECT, and their texts are joined without a
  // separator: 'Rows: ', 3 becomes Rows: 3.
  for (const Value& value : Statement::Evaluate(connection, "SELECT " + parts.expressions))
    text += TextOf(value.View());
  SendMessage(connection, parts, text);
}

void DropConnectionStatement(Connection& connection, Parser& p) {
  RequireDba(connection, "drop a connection");
  if (p.AtEnd() || p.Peek().kind != Token::Number)
    throw SqlError(kSyntaxError, "a connection number expected");
  std::string number = p.Peek().text;
  p.Skip();
  p.ExpectEnd();
  auto engine = connection.GetEngine();
  std::shared_ptr<Connection> victim;
  // Number tokens can also hold letters, dots and signs, as in 1e5, hence the digit test. Nine
  // digits at most keep std::stoi within an int; a longer number ends as a connection not found
  // instead of an overflow.
  if (number.size() < 10 && number.find_first_not_of("0123456789") == std::string::npos)
    victim = engine ? engine->FindConnection(std::stoi(number)) : nullptr;
  if (!victim)
    throw SqlError(kConnectionNotFound, number);
  if (victim.get() == &connection)
    throw SqlError(kBadArgument, "a connection cannot drop itself");
  // A victim was found, so engine cannot be null here.
  engine->RemoveConnection(victim);
  victim->Drop();
}

void UserStatement(Connection& connection, Parser& p, bool grant) {
  if (connection.IsUtility())
    throw SqlError(kNotInUtility);
  sqlite3* db = connection.Handle();
  // Lasts to the end of the function and so covers the catalogue writes of all three branches
  // below.
  SystemMode system(connection.Guard());
  if (!grant) {
    p.Expect("CONNECT");
    p.Expect("FROM");
    std::string name = p.Name("a user name");
    p.ExpectEnd();
    // Authority is checked after the whole statement has been parsed, so a malformed one reports
    // its syntax error first.
    RequireDba(connection, "remove users");
    if (EqualNoCase(name, connection.User().name))
      throw SqlError(kBadArgument, "a user cannot remove itself");
    connection.WriteAtOnce([&] { RevokeConnect(db, name); });
    return;
  }
  if (p.Accept("DBA")) {
    p.Expect("TO");
    std::string name = p.Name("a user name");
    p.ExpectEnd();
    RequireDba(connection, "grant DBA authority");
    connection.WriteAtOnce([&] { GrantDba(db, name); });
    return;
  }
  p.Expect("CONNECT");
  p.Expect("TO");
  std::string name = p.Name("a user name");
  p.Expect("IDENTIFIED");
  p.Expect("BY");
  std::string password = p.Text("a password");
  p.ExpectEnd();
  // Users may set their own password without DBA authority; naming another user requires it.
  if (!EqualNoCase(name, connection.User().name))
    RequireDba(connection, "add users or change their passwords");
  connection.WriteAtOnce([&] { GrantConnect(db, name, password); });
}

// CREATE DATABASE 'file' [DBA USER 'name'] DBA PASSWORD 'password'
//   [TRANSACTION LOG OFF | TRANSACTION LOG ON ['log file name']]
void CreateDatabaseStatement(Parser& p) {
  std::string file = p.Text("a database file");
  std::string user = "DBA", password, logFile;
  bool hasPassword = false, withLog = true;
  // The clauses may come in any order, and a repeated one replaces the value given before. The
  // first token that starts neither clause ends the loop, and ExpectEnd then rejects it.
  for (;;) {
    if (p.Accept("DBA")) {
      if (p.Accept("USER")) {
        user = p.Text("a user name");
      } else {
        p.Expect("PASSWORD");
        password = p.Text("a password");
        hasPassword = true;
      }
    } else if (p.Accept("TRANSACTION")) {
      p.Expect("LOG");
      withLog = !p.Accept("OFF");
      if (withLog) {
        p.Expect("ON");
        // The log name must be a string literal, because a plain word here may begin the next
        // clause, such as DBA in TRANSACTION LOG ON DBA PASSWORD 'x'.
        if (!p.AtEnd() && p.Peek().kind == Token::String)
          logFile = p.Text("a log file name");
      }
    } else {
      break;
    }
  }
  p.ExpectEnd();
  if (!hasPassword)
    throw SqlError(kBadArgument, "CREATE DATABASE needs a DBA PASSWORD");
  Database::CreateFile(file, user, password, withLog, logFile);
}

// CREATE VARIABLE name type
void CreateVariableStatement(Connection& connection, const std::string& sql, Parser& p) {
  std::string name = p.Name("a variable name");
  if (p.AtEnd())
    throw SqlError(kSyntaxError, "CREATE VARIABLE needs a type");
  // A type can span several tokens, as NUMERIC(10,2) does, so it is parsed from the statement text
  // starting at its first token.
  SqlType type = ParseDeclaredType(sql.substr(p.Peek().begin));
  if (!type.Known())
    throw SqlError(kSyntaxError, "the type of the variable " + name);
  connection.GetWorkspace().CreateVariable(name, type);
}

// DROP VARIABLE [IF EXISTS] name
void DropVariableStatement(Connection& connection, Parser& p) {
  bool ifExists = p.Accept("IF");
  if (ifExists)
    p.Expect("EXISTS");
  std::string name = p.Name("a variable name");
  p.ExpectEnd();
  // With IF EXISTS a missing variable is passed over silently; without it DropVariable is called
  // whether or not the variable is there.
  if (!ifExists || connection.GetWorkspace().FindVariable(name))
    connection.GetWorkspace().DropVariable(name);
}

void DropDatabaseStatement(Parser& p) {
  std::string file = p.Text("a database file");
  p.ExpectEnd();
  // The name is resolved once, so the running check and the deletion act on the same path.
  std::string path = Database::ResolveExisting(file);
  if (Engines::IsFileRunning(path))
    throw SqlError(kDatabaseRunning, file);
  Database::DropFile(path);
}

} // namespace

void RequireDba(Connection& connection, const char* what) {
  // Authority is read afresh from the catalogue, so that a grant or revoke counts at once.
  bool dba = connection.User().dba;
  // A utility connection keeps the flag held by its user; other connections replace it with what
  // the catalogue says.
  if (!connection.IsUtility()) {
    SystemMode system(connection.Guard());
    auto user = FindUser(connection.Handle(), connection.User().name);
    // The id must match too, so a different user who now bears the same name does not lend its
    // authority to this connection.
    dba = user && user->id == connection.User().id && user->dba;
  }
  if (!dba)
    throw SqlError(kPermissionDenied, std::string("only a DBA may ") + what);
}

// For MESSAGE 'Rows: ', n TO CLIENT with first = 1, the scan stops at TO with last = 4. The
// expressions are then the source text from 'Rows: ' through n, and toClient becomes true.
MessageParts ParseMessage(const std::string& sql, const std::vector<Token>& tokens, size_t first) {
  Parser p(tokens);
  while (p.Position() < first)
    p.Skip();
  size_t last = first;
  // TYPE and TO end the expressions only outside parentheses; inside them they belong to an
  // expression.
  int depth = 0;
  for (; last < tokens.size(); ++last) {
    const Token& t = tokens[last];
    if (t.kind == Token::Symbol && t.text == "(")
      ++depth;
    else if (t.kind == Token::Symbol && t.text == ")")
      --depth;
    else if (depth == 0 && (t.Is("TYPE") || t.Is("TO")))
      break;
  }
  // Also catches a first at or past the end of tokens, before tokens[first] is read below.
  if (last == first)
    throw SqlError(kSyntaxError, "MESSAGE needs a text");
  // The expressions are later placed behind SELECT as raw text, so a semicolon among them would
  // begin a second statement.
  for (size_t i = first; i < last; ++i)
    if (tokens[i].kind == Token::Symbol && tokens[i].text == ";")
      throw SqlError(kSyntaxError, "only one statement can run at a time");
  MessageParts parts;
  parts.expressions = sql.substr(tokens[first].begin, tokens[last - 1].end - tokens[first].begin);
  while (p.Position() < last)
    p.Skip();
  if (p.Accept("TYPE")) {
    static const char* const kTypes[] = {"INFO", "WARNING", "ACTION", "STATUS"};
    // The value -1 marks no match yet. A match stores the word's index, so WARNING gives 1;
    // without a TYPE clause the default of 0 remains, the index of INFO.
    parts.type = -1;
    for (int i = 0; i < 4 && parts.type < 0; ++i)
      if (p.Accept(kTypes[i]))
        parts.type = i;
    if (parts.type < 0)
      throw SqlError(kSyntaxError, "INFO, WARNING, ACTION or STATUS expected after TYPE");
  }
  if (p.Accept("TO")) {
    parts.toClient = p.Accept("CLIENT");
    if (!parts.toClient && !p.Accept("CONSOLE") && !p.Accept("LOG"))
      throw SqlError(kSyntaxError, "CLIENT, CONSOLE or LOG expected after TO");
  }
  p.Accept("IMMEDIATE");
  p.ExpectEnd();
  return parts;
}

// Without an events receiver the message is dropped silently. The type goes to the client only;
// the debug output receives just the text.
void SendMessage(Connection& connection, const MessageParts& parts, const std::string& text) {
  RequestEvents* events = connection.Events();
  if (!events)
    return;
  if (parts.toClient)
    events->Message(parts.type, text);
  else
    events->Debug(text);
}

std::vector<Token> Tokenize(const std::string& sql, std::vector<Token> storage) {
  std::vector<Token> tokens = std::move(storage);
  tokens.clear();
  // A guess of one token per four characters, which spares most regrowth; a denser statement still
  // grows the list as usual.
  tokens.reserve(sql.size() / 4 + 4);
  // A token whose value is its text, made in place.
  auto add = [&](Token::Kind kind, size_t begin, size_t end) {
    Token& t = tokens.emplace_back();
    t.kind = kind;
    t.text.assign(sql, begin, end - begin);
    t.begin = begin;
    t.end = end;
  };
  size_t i = 0, n = sql.size();
  while (i < n) {
    unsigned char c = sql[i];
    if (IsAsciiSpace(c)) {
      ++i;
    } else if ((c == '-' && i + 1 < n && sql[i + 1] == '-') ||
               (c == '/' && i + 1 < n && sql[i + 1] == '/')) {
      while (i < n && sql[i] != '\n')
        ++i;
    } else if (c == '/' && i + 1 < n && sql[i + 1] == '*') {
      size_t end = sql.find("*/", i + 2);
      if (end == std::string::npos)
        throw SqlError(kSyntaxError, "a comment is not closed");
      i = end + 2;
    } else if (c == '\'' || c == '"' || c == '[' || c == '`') {
      // The text is the unquoted value while begin and end take in the delimiters: 'it''s' at
      // offset 0 has the text it's and the end 7.
      Token t{c == '\'' ? Token::String : Token::QuotedName, {}, i, 0};
      char close = c == '[' ? ']' : static_cast<char>(c);
      i = ReadDelimited(sql, i + 1, close, t.text);
      t.end = i;
      tokens.push_back(t);
    } else if (IsAsciiDigit(c) || (c == '.' && i + 1 < n && IsAsciiDigit(sql[i + 1]))) {
      size_t b = i;
      // A sign belongs to the number only right after e or E, so 1.5e-3 is one token while 1-2 is
      // three. Letters are taken in too, so 3abc is a single number token. The first character is
      // a digit or a dot, so sql[i - 1] is not read before the token's start.
      while (i < n &&
             (IsAsciiAlpha(sql[i]) || IsAsciiDigit(sql[i]) || sql[i] == '.' ||
              ((sql[i] == '+' || sql[i] == '-') && (sql[i - 1] == 'e' || sql[i - 1] == 'E'))))
        ++i;
      add(Token::Number, b, i);
    } else if (IsNameStart(c)) {
      size_t b = i;
      while (i < n && IsNamePart(sql[i]))
        ++i;
      // Keywords are not told apart from names here; the parser decides by position.
      add(Token::Word, b, i);
    } else if (c == '?' || (c == ':' && i + 1 < n && IsNameStart(sql[i + 1]))) {
      size_t b = i++;
      while (c == ':' && i < n && IsNamePart(sql[i]))
        ++i;
      add(Token::HostVariable, b, i);
    } else {
      // Symbols are one byte long, so <= arrives as two tokens.
      add(Token::Symbol, i, i + 1);
      ++i;
    }
  }
  return tokens;
}

bool SameWord(const std::string& text, const char* word) {
  // EqualNoCase, a byte at a time without lowering the bytes that are the same.
  size_t n = text.size();
  for (size_t i = 0; i < n; ++i) {
    unsigned char a = static_cast<unsigned char>(text[i]), b = static_cast<unsigned char>(word[i]);
    if (b == 0)
      return false;
    // Bytes may differ in bit 0x20 only if they are letters; without that test '[' would equal
    // '{'.
    if (a != b && ((a | 0x20) != (b | 0x20) || !IsAsciiAlpha(a)))
      return false;
  }
  // The loop has matched all of text, so the words are equal only if word ends here too.
  return word[n] == 0;
}

bool IsWordName(const std::string& name) {
  return !name.empty() && IsNameStart(name[0]) &&
         std::all_of(name.begin(), name.end(), [](unsigned char c) { return IsNamePart(c); });
}

std::vector<Token> StatementTokens(const std::string& sql, std::vector<Token> storage) {
  return WithoutTrailingSemicolons(Tokenize(sql, std::move(storage)));
}

// Only the leading words are examined, so a statement classed as kOther can still fail to parse
// later.
EngineStatement ClassifyStatement(const std::vector<Token>& t) {
  if (t.empty())
    return EngineStatement::kNone;
  auto second = [&](const char* word) { return t.size() >= 2 && t[1].Is(word); };
  if (t[0].Is("SET"))
    return second("OPTION") || second("TEMPORARY") ? EngineStatement::kOther
                                                   : EngineStatement::kSetVariable;
  // At most two tokens are allowed, so COMMIT WORK matches while a longer form such as ROLLBACK TO
  // x does not.
  bool transaction = (t[0].Is("COMMIT") || t[0].Is("ROLLBACK")) && t.size() <= 2 &&
                     (t.size() == 1 || second("WORK") || second("TRANSACTION"));
  bool engine =
      t[0].Is("MESSAGE") || t[0].Is("GRANT") || t[0].Is("REVOKE") || transaction ||
      IsProcedureDefinition(t) ||
      ((t[0].Is("CREATE") || t[0].Is("DROP")) && (second("DATABASE") || second("VARIABLE"))) ||
      (t[0].Is("DROP") && second("CONNECTION"));
  return engine ? EngineStatement::kOther : EngineStatement::kNone;
}

// Expects a statement that ClassifyStatement calls kOther. The branches below test no more than is
// needed to tell those statements apart.
int64_t RunEngineStatement(Connection& connection, const std::string& sql) {
  Parser p(StatementTokens(sql));
  for (const Token& t : p.Tokens())
    if (t.kind == Token::HostVariable)
      throw SqlError(kHostVariablesNotAllowed);
  bool utility = connection.IsUtility();
  if (IsProcedureDefinition(p.Tokens())) {
    DefineProcedure(connection, sql, p.Tokens());
  } else if (p.Accept("SET")) {
    SetOptionStatement(connection, p);
  } else if (p.Accept("MESSAGE")) {
    MessageStatement(connection, sql, p);
  } else if (p.Accept("GRANT") || p.Accept("REVOKE")) {
    // Accept has already moved on, so the first token is looked at again to tell GRANT from
    // REVOKE.
    UserStatement(connection, p, p.Tokens()[0].Is("GRANT"));
  } else if (p.PeekIs("COMMIT")) {
    connection.Commit();
  } else if (p.PeekIs("ROLLBACK")) {
    connection.Rollback();
  } else if (p.Tokens()[1].Is("DATABASE")) {
    if (!utility)
      throw SqlError(kUtilityOnly);
    bool create = p.PeekIs("CREATE");
    p.Skip();
    p.Skip();
    if (create)
      CreateDatabaseStatement(p);
    else
      DropDatabaseStatement(p);
  } else if (p.Tokens()[1].Is("VARIABLE")) {
    bool create = p.PeekIs("CREATE");
    p.Skip();
    p.Skip();
    if (create)
      CreateVariableStatement(connection, sql, p);
    else
      DropVariableStatement(connection, p);
  } else {
    p.Skip();
    p.Skip();
    DropConnectionStatement(connection, p);
  }
  // None of these statements reports changed rows.
  return 0;
}

int64_t ExecuteImmediate(Connection& connection, const std::string& sql) {
  std::vector<Token> tokens = StatementTokens(sql);
  if (tokens.empty())
    throw SqlError(kSyntaxError, "the statement is empty");
  for (const Token& t : tokens)
    if (t.kind == Token::HostVariable)
      throw SqlError(kHostVariablesNotAllowed);
  // Variable assignments go the same way as ordinary SQL, through Statement; only kOther is run
  // here.
  if (ClassifyStatement(tokens) == EngineStatement::kOther)
    return RunEngineStatement(connection, sql);
  return Statement::Prepare(connection, sql)->RunToEnd(connection);
}

} // namespace dblib
