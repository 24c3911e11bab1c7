#pragma once
// The SQL front end: a tokenizer for the engine's dialect and the statements the engine runs
// itself (options, messages, users, connections, databases, transactions, connection
// variables, procedure definitions); every other statement is prepared through the rewrite
// for SQLite.
#include "dblib/engine/ConnectionString.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace dblib {

class Connection;

// EqualNoCase out of line, for the tests of words that pass their first letter.
bool SameWord(const std::string& text, const char* word);

struct Token {
  enum Kind { Word, QuotedName, String, Number, HostVariable, Symbol };
  Kind kind;
  std::string text; // the value: unquoted name or string, the word as written, the symbol
  size_t begin;     // offsets in the statement text
  size_t end;
  // A word, compared without regard to case. The first letters and the lengths (a literal's
  // is known when compiling) are compared inline, as most tests fail there.
  [[gnu::always_inline]] bool Is(const char* word) const {
    return kind == Word && !text.empty() && ((text[0] ^ word[0]) & ~0x20) == 0 &&
           text.size() == std::char_traits<char>::length(word) && SameWord(text, word);
  }
};

// SqlError(kSyntaxError) for an unterminated string, name or comment. The tokens are made in
// storage (emptied first), so that a caller can hand back an earlier statement's block.
std::vector<Token> Tokenize(const std::string& sql, std::vector<Token> storage = {});
// Whether the name reads as one word without quotes (keywords aside).
bool IsWordName(const std::string& name);
// The tokens of one statement, trailing semicolons dropped.
std::vector<Token> StatementTokens(const std::string& sql, std::vector<Token> storage = {});

enum class EngineStatement { kNone, kSetVariable, kOther };
// Whether the engine runs a statement itself, and whether it sets a connection variable.
EngineStatement ClassifyStatement(const std::vector<Token>& tokens);
// Runs a statement the engine runs itself; the rows it changed.
int64_t RunEngineStatement(Connection& connection, const std::string& sql);
// SqlError(kPermissionDenied) unless the connection's user is a DBA now.
void RequireDba(Connection& connection, const char* what);

// The parts of "MESSAGE expression, ... [TYPE INFO|WARNING|ACTION|STATUS] [TO CLIENT|CONSOLE|LOG]".
struct MessageParts {
  std::string expressions;
  int type = 0;
  bool toClient = false;
};
// Reads a MESSAGE statement from its token first (the one after MESSAGE) to the end of tokens.
MessageParts ParseMessage(const std::string& sql, const std::vector<Token>& tokens, size_t first);
// Hands a message's text to the request's caller: to the client, or to the debug output.
void SendMessage(Connection& connection, const MessageParts& parts, const std::string& text);

// Runs one statement without host variables on a connection; the rows it changed. The
// caller owns the connection's request.
int64_t ExecuteImmediate(Connection& connection, const std::string& sql);

} // namespace dblib
