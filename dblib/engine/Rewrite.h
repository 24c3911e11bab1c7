#pragma once
// The dialect rewritten for SQLite, token by token: host variables "?" and ":name" become
// numbered parameters (one per distinct name), "if ... then ... else ... endif" becomes CASE,
// owner-qualified tables and three-part column names lose their owner, the sys catalogue
// tables become queries of the engine's own tables, "current timestamp" and its kin read the
// local clock, every divisor goes through the function that refuses zero, values written into
// decimal columns through the one that rounds them to the column's scale, integer literals
// beyond the signed range that are written into or compared with unsigned bigint columns take
// those columns' stored form, and CREATE TABLE gets the constraints that keep each column's
// type, length, precision and scale.
// Also the structure of a SELECT, for describes and cursors.
#include "dblib/engine/ConnectionString.h"
#include "dblib/engine/SqlFront.h"
#include "dblib/engine/Types.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace dblib {

// A token of the rewritten statement: a token of the original text or text put in its place.
struct Piece {
  Token::Kind kind;
  std::string text;  // what SQLite sees
  std::string value; // the token's value: unquoted name or string, the word
  size_t begin = 0;  // span in the original text
  size_t end = 0;
  bool joined = false; // no blank before it in the original text (compound operators)

  // The first letters and the lengths are compared inline, as most tests fail there.
  [[gnu::always_inline]] bool Is(const char* word) const {
    return kind == Token::Word && !value.empty() && ((value[0] ^ word[0]) & ~0x20) == 0 &&
           value.size() == std::char_traits<char>::length(word) && SameWord(value, word);
  }
  [[gnu::always_inline]] bool IsSymbol(const char* symbol) const {
    return kind == Token::Symbol && !text.empty() && text[0] == symbol[0] &&
           (text.size() == 1 ? symbol[1] == '\0' : text == symbol);
  }
  bool IsName() const { return kind == Token::Word || kind == Token::QuotedName; }
};

struct ColumnScale {
  std::string name;
  int scale = -1;           // the decimals a decimal column keeps; -1 for every other column
  bool unsignedBig = false; // an unsigned bigint column
};

// What the rewrite asks of the database: users, the owners of tables, and their columns.
class NameResolver {
public:
  virtual ~NameResolver() = default;
  virtual std::optional<int64_t> UserId(const std::string& name) = 0;
  // The creator of a table or view of the database; nothing when there is none.
  virtual std::optional<int64_t> TableCreator(const std::string& table) = 0;
  // The columns of a table in their order; none when there is no such table.
  virtual std::vector<ColumnScale> Columns(const std::string& table) = 0;
};

struct TableReference {
  std::string name, alias; // as SQLite sees them
};

struct Rewritten {
  std::vector<Piece> pieces;
  std::vector<TableReference> tables;     // every table the statement names
  std::vector<std::string> hostVariables; // by parameter number - 1; "" for "?"
  std::optional<int64_t> createdOwner;    // CREATE TABLE or VIEW owner.name
  // The original text where it is what the pieces join to, so that Sql() need not join them;
  // whoever changes the pieces clears it.
  std::string unchanged;
  std::string Sql() const;
};

// SqlError for names that do not resolve (an owner that is no user, a table of another
// owner), changes of the catalogue, and column definitions the engine cannot keep. The pieces
// are made in storage (emptied first), so that a caller can hand back the block of an
// earlier statement's pieces.
Rewritten Rewrite(const std::string& sql, const std::vector<Token>& tokens, NameResolver& names,
                  std::vector<Piece> storage = {});

// An expression for a target of that type: an integer literal from 2^63 to 2^64 - 1 alone
// (or signed with "+") for an unsigned bigint as the literal of its stored form, as the rewrite
// writes such literals into unsigned bigint columns; any other expression as it is.
std::string ValueForTarget(const std::string& expression, const SqlType& target);

std::string Join(const std::vector<Piece>& pieces, size_t begin, size_t end);
// The pieces without the engine's function calls that the rewrite put around values.
std::vector<Piece> Unwrapped(const std::vector<Piece>& pieces);
// The original text of pieces [begin, end).
std::string OriginalText(const std::string& sql, const std::vector<Piece>& pieces, size_t begin,
                         size_t end);
// The index of the piece after the parenthesis group that opens at open.
size_t SkipGroup(const std::vector<Piece>& pieces, size_t open, size_t end);
bool IsKeyword(const Piece& piece);

struct SelectItem {
  size_t begin, end; // the expression
  std::string alias;
  bool star = false;
};

// The first SELECT of a query: pieces [0, selectAt) are its WITH clause.
struct SelectShape {
  size_t selectAt = 0;
  bool distinct = false;
  std::vector<SelectItem> items;
  size_t fromBegin = 0, fromEnd = 0; // the FROM clause with its keyword; empty without one
  bool grouped = false, compound = false;
  // The one plain table the FROM clause names: its name and alias as SQLite sees them, and
  // the table's name itself.
  std::string table, alias, tableName;
};
std::optional<SelectShape> ShapeOfSelect(const std::vector<Piece>& pieces);

} // namespace dblib
