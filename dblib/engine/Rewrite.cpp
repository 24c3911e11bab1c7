#include "dblib/engine/Rewrite.h"

#include "dblib/engine/Sqlite.h"
#include "dblib/engine/Status.h"
#include "dblib/engine/Types.h"

#include <sqlite3.h>
#include <unicode/unorm2.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace dblib {

namespace {

// A name without case and compatibility differences (NFKC case folding), as UTF-16; names of
// the client's host variables go through its locale-aware comparison, which ignores both.
std::u16string FoldedName(const std::string& name) {
  UErrorCode status = U_ZERO_ERROR;
  int32_t length = 0;
  std::u16string text(name.size(), u'\0');
  u_strFromUTF8WithSub(text.data(), static_cast<int32_t>(text.size()), &length, name.data(),
                       static_cast<int32_t>(name.size()), 0xFFFD, nullptr, &status);
  text.resize(static_cast<size_t>(length));
  const UNormalizer2* fold = unorm2_getNFKCCasefoldInstance(&status);
  if (U_FAILURE(status))
    return text;
  std::u16string folded(text.size() * 4 + 4, u'\0');
  length = unorm2_normalize(fold, text.data(), static_cast<int32_t>(text.size()), folded.data(),
                            static_cast<int32_t>(folded.size()), &status);
  if (U_FAILURE(status))
    return text;
  folded.resize(static_cast<size_t>(length));
  return folded;
}

// Host variables of one name are one variable: names compare without regard to case, also
// outside ASCII, so that the client sends one value for each variable the engine counts.
bool SameHostVariable(const std::string& a, const std::string& b) {
  const auto ascii = [](const std::string& s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return (c & 0x80) == 0; });
  };
  if (ascii(a) && ascii(b))
    return EqualNoCase(a, b);
  return FoldedName(a) == FoldedName(b);
}

struct CatalogueTable {
  const char* name;
  const char* query;
};

// The sys tables as queries of the engine's own tables; sysuserperms never shows passwords.
const CatalogueTable kCatalogue[] = {
    {"systable", "SELECT table_id, table_name, table_type, creator FROM main.dbsys_table"},
    {"syscolumn", "SELECT table_id, column_id, column_name, domain_id, width, scale, nulls, pkey"
                  " FROM main.dbsys_column"},
    {"sysuserperms", "SELECT user_id, user_name FROM main.dbsys_user"},
    {"sysprocedure", "SELECT proc_id, creator, proc_name, proc_defn FROM main.dbsys_procedure"},
    {"sysprocparm", "SELECT proc_id, parm_id, parm_name, parm_mode_in, parm_mode_out, parm_type,"
                    " domain_id, width, scale FROM main.dbsys_procparm"},
    {"dummy", "SELECT 0 AS dummy_col"},
};

const char* CatalogueQuery(const std::string& name) {
  for (const auto& table : kCatalogue)
    if (EqualNoCase(name, table.name))
      return table.query;
  return nullptr;
}

const char* const kClauseWords[] = {
    "WHERE",  "GROUP",     "HAVING", "ORDER",  "LIMIT",   "UNION", "EXCEPT", "INTERSECT",
    "WINDOW", "RETURNING", "SET",    "VALUES", "ON",      "USING", "JOIN",   "INNER",
    "LEFT",   "RIGHT",     "FULL",   "CROSS",  "NATURAL", "OUTER", "FOR"};

bool IsClauseWord(const Piece& p) {
  return std::any_of(std::begin(kClauseWords), std::end(kClauseWords),
                     [&](const char* w) { return p.Is(w); });
}

bool EndsFromList(const Token& t) {
  static const char* const kWords[] = {"WHERE", "GROUP",  "HAVING",    "ORDER",  "LIMIT",
                                       "UNION", "EXCEPT", "INTERSECT", "WINDOW", "RETURNING",
                                       "SET",   "VALUES", "FOR"};
  return std::any_of(std::begin(kWords), std::end(kWords), [&](const char* w) { return t.Is(w); });
}

bool IsSchema(const std::string& name) {
  return EqualNoCase(name, "main") || EqualNoCase(name, "temp");
}

const char* LocalClock(const std::string& word) {
  // Every word of a statement comes here: the first letter rules out most.
  char first = word.empty() ? '\0' : static_cast<char>(word[0] | 0x20);
  if (first != 'd' && first != 't' && first != 'c')
    return nullptr;
  if (EqualNoCase(word, "date") || EqualNoCase(word, "current_date"))
    return "(date('now','localtime'))";
  if (EqualNoCase(word, "time") || EqualNoCase(word, "current_time"))
    return "(time('now','localtime'))";
  if (EqualNoCase(word, "timestamp") || EqualNoCase(word, "current_timestamp"))
    return "(strftime('%Y-%m-%d %H:%M:%f','now','localtime'))";
  return nullptr;
}

// Whether the rewrite does anything at the word itself: every other word goes on as a name or
// as it stands without the word's tests below (most words of a statement are names).
template <size_t N>
bool AnyWord(const std::string& word, const char* const (&words)[N]) {
  for (const char* w : words)
    if (((word[0] ^ w[0]) & ~0x20) == 0 && SameWord(word, w))
      return true;
  return false;
}

bool ActsOn(const std::string& word) {
  static const char* const k2[] = {"IF", "ON"};
  static const char* const k3[] = {"FOR", "SET"};
  static const char* const k4[] = {"FROM", "INTO", "JOIN", "VIEW"};
  static const char* const k5[] = {"ENDIF", "GROUP", "LIMIT", "ORDER", "TABLE", "UNION", "WHERE"};
  static const char* const k6[] = {"DELETE", "ELSEIF", "EXCEPT", "HAVING",
                                   "SELECT", "UPDATE", "VALUES", "WINDOW"};
  static const char* const k7[] = {"CURRENT"};
  static const char* const k9[] = {"INTERSECT", "RETURNING"};
  static const char* const k10[] = {"REFERENCES"};
  static const char* const k12[] = {"CURRENT_DATE", "CURRENT_TIME"};
  static const char* const k17[] = {"CURRENT_TIMESTAMP"};
  switch (word.size()) {
  case 2:
    return AnyWord(word, k2);
  case 3:
    return AnyWord(word, k3);
  case 4:
    return AnyWord(word, k4);
  case 5:
    return AnyWord(word, k5);
  case 6:
    return AnyWord(word, k6);
  case 7:
    return AnyWord(word, k7);
  case 9:
    return AnyWord(word, k9);
  case 10:
    return AnyWord(word, k10);
  case 12:
    return AnyWord(word, k12);
  case 17:
    return AnyWord(word, k17);
  default:
    return false;
  }
}

// The tokens of a dotted chain of names: the first at first, each next one after a ".".
struct NameParts {
  size_t first, count;
  size_t operator[](size_t k) const { return first + 2 * k; }
  size_t back() const { return first + 2 * (count - 1); }
  size_t size() const { return count; }
};

class Rewriter {
public:
  Rewriter(const std::string& sql, const std::vector<Token>& tokens, NameResolver& names,
           std::vector<Piece> storage)
      : FSql(sql), FTokens(tokens), FNames(names) {
    FOut.pieces = std::move(storage);
    FOut.pieces.clear();
  }

  Rewritten Run();

private:
  const Token& At(size_t i) const { return FTokens[i]; }
  bool TokenIs(size_t i, const char* word) const { return i < FTokens.size() && At(i).Is(word); }
  bool TokenIsSymbol(size_t i, const char* symbol) const {
    return i < FTokens.size() && At(i).kind == Token::Symbol && At(i).text[0] == symbol[0] &&
           At(i).text == symbol;
  }
  // The token as it stands, made in place: most pieces are that.
  void Emit(size_t i) {
    const Token& t = At(i);
    bool joined = i > 0 && At(i - 1).end == t.begin;
    // Only a quoted token's text differs from its value.
    Piece& p = FOut.pieces.emplace_back();
    p.kind = t.kind;
    if (t.kind == Token::String || t.kind == Token::QuotedName)
      p.text.assign(FSql, t.begin, t.end - t.begin);
    else
      p.text = t.text;
    p.value = t.text;
    p.begin = t.begin;
    p.end = t.end;
    p.joined = joined;
  }
  void Emit(size_t i, std::string text, Token::Kind kind) {
    const Token& t = At(i);
    bool joined = i > 0 && At(i - 1).end == t.begin;
    // A word put in place of another is that word.
    std::string value = kind == Token::Word && t.kind == Token::Word ? text : t.text;
    FOut.pieces.push_back({kind, std::move(text), std::move(value), t.begin, t.end, joined});
  }
  void Generate(std::string text, Token::Kind kind, size_t at) {
    FOut.pieces.push_back({kind, text, text, At(at).begin, At(at).end, false});
  }
  void HostVariable(size_t i);
  size_t NameChain(size_t i);
  void TableName(const NameParts& parts, size_t next);
  void Catalogue(const char* query, const std::string& alias, size_t at, size_t next);
  bool TrailingLockClause(size_t i) const;

  const std::string& FSql;
  const std::vector<Token>& FTokens;
  NameResolver& FNames;
  Rewritten FOut;
  // Per parenthesis depth: a SELECT or DELETE was seen; its FROM list is being read. Kept in
  // strings, whose short ones need no heap block.
  std::string FSelectSeen = std::string(1, '\0'), FInFrom = std::string(1, '\0');
  bool FExpectTable = false, FWritePosition = false;
  bool FCreatesNamed = false; // CREATE TABLE or VIEW before its name
  int FOpenIfs = 0;
};

Rewritten Rewriter::Run() {
  FOut.pieces.reserve(FTokens.size() + 8);
  bool create = !FTokens.empty() && At(0).Is("CREATE");
  bool select = !FTokens.empty() && (At(0).Is("SELECT") || At(0).Is("WITH"));
  for (size_t i = 0; i < FTokens.size(); ++i) {
    const Token& t = At(i);
    if (t.kind == Token::HostVariable) {
      HostVariable(i);
      continue;
    }
    if (t.kind == Token::Symbol) {
      // A symbol token is one character.
      char symbol = t.text.size() == 1 ? t.text[0] : '\0';
      if (symbol == '(') {
        FSelectSeen.push_back('\0');
        FInFrom.push_back('\0');
        FExpectTable = false;
      } else if (symbol == ')' && FSelectSeen.size() > 1) {
        FSelectSeen.pop_back();
        FInFrom.pop_back();
      } else if (symbol == ',' && FInFrom.back()) {
        FExpectTable = true;
        FWritePosition = false;
      }
      Emit(i);
      continue;
    }
    if (t.kind == Token::Word && ActsOn(t.text)) {
      if (t.Is("IF") && !FOut.pieces.empty() &&
          (FOut.pieces.back().Is("TABLE") || FOut.pieces.back().Is("VIEW") ||
           FOut.pieces.back().Is("INDEX") || FOut.pieces.back().Is("TRIGGER"))) {
        // IF [NOT] EXISTS of a definition: the name still follows.
        Emit(i);
        if (TokenIs(i + 1, "NOT"))
          Emit(++i);
        if (TokenIs(i + 1, "EXISTS"))
          Emit(++i);
        continue;
      }
      if (t.Is("IF")) {
        Emit(i, "CASE", Token::Word);
        Generate("WHEN", Token::Word, i);
        ++FOpenIfs;
        continue;
      }
      if (FOpenIfs > 0 && t.Is("ELSEIF")) {
        Emit(i, "WHEN", Token::Word);
        continue;
      }
      if (FOpenIfs > 0 && t.Is("ENDIF")) {
        Emit(i, "END", Token::Word);
        --FOpenIfs;
        continue;
      }
      if (t.Is("CURRENT") && i + 1 < FTokens.size() && LocalClock(At(i + 1).text)) {
        Emit(i, LocalClock(At(i + 1).text), Token::Symbol);
        ++i;
        continue;
      }
      if (const char* clock = LocalClock(t.text); clock && t.text.find('_') != std::string::npos) {
        Emit(i, clock, Token::Symbol);
        continue;
      }
      if (select && FSelectSeen.size() == 1 && TrailingLockClause(i))
        break;
      if (t.Is("SELECT") || t.Is("DELETE")) {
        FSelectSeen.back() = true;
      } else if (t.Is("FROM") && FSelectSeen.back()) {
        FInFrom.back() = true;
        FExpectTable = true;
        FWritePosition = FTokens[0].Is("DELETE") && FSelectSeen.size() == 1;
        Emit(i);
        continue;
      } else if (t.Is("JOIN")) {
        FExpectTable = true;
        FWritePosition = false;
        Emit(i);
        continue;
      } else if ((t.Is("UPDATE") && i == 0) || t.Is("INTO") || t.Is("TABLE") || t.Is("VIEW") ||
                 t.Is("REFERENCES") || (t.Is("ON") && create && !FInFrom.back())) {
        FExpectTable = true;
        FWritePosition = true;
        FCreatesNamed = create && (t.Is("TABLE") || t.Is("VIEW"));
        Emit(i);
        continue;
      } else if (FInFrom.back() && EndsFromList(t)) {
        FInFrom.back() = false;
      }
    }
    if ((t.kind == Token::Word || t.kind == Token::QuotedName) &&
        (FExpectTable || TokenIsSymbol(i + 1, "."))) {
      i = NameChain(i) - 1;
      continue;
    }
    Emit(i);
  }
  return std::move(FOut);
}

// "FOR UPDATE [OF ...]" or "FOR READ ONLY" ending a query: SQLite has no such clause.
bool Rewriter::TrailingLockClause(size_t i) const {
  if (!At(i).Is("FOR"))
    return false;
  if (TokenIs(i + 1, "READ") && TokenIs(i + 2, "ONLY") && i + 3 == FTokens.size())
    return true;
  return TokenIs(i + 1, "UPDATE");
}

void Rewriter::HostVariable(size_t i) {
  const Token& t = At(i);
  auto& vars = FOut.hostVariables;
  size_t number = vars.size();
  if (t.text != "?") {
    std::string name = t.text.substr(1);
    auto it = std::find_if(vars.begin(), vars.end(),
                           [&](const std::string& v) { return SameHostVariable(v, name); });
    number = static_cast<size_t>(it - vars.begin());
    if (it == vars.end())
      vars.push_back(name);
  } else {
    vars.emplace_back();
  }
  Emit(i, "?" + std::to_string(number + 1), Token::HostVariable);
}

// A name or a dotted chain of names starting at i; returns the index after it.
size_t Rewriter::NameChain(size_t i) {
  NameParts parts{i, 1};
  size_t j = i + 1;
  while (TokenIsSymbol(j, ".") && j + 1 < FTokens.size() &&
         (At(j + 1).kind == Token::Word || At(j + 1).kind == Token::QuotedName ||
          (At(j + 1).kind == Token::Symbol && At(j + 1).text == "*"))) {
    ++parts.count;
    j += 2;
  }
  if (FExpectTable) {
    FExpectTable = false;
    TableName(parts, j);
    return j;
  }
  // owner.table.column: the owner goes, the table names the column.
  size_t first = parts.size() >= 3 && !IsSchema(At(parts[0]).text) ? parts[1] : parts[0];
  for (size_t k = first; k < j; ++k)
    Emit(k);
  if (first != parts[0])
    FOut.pieces[FOut.pieces.size() - (j - first)].joined = false;
  return j;
}

void Rewriter::TableName(const NameParts& parts, size_t next) {
  std::string alias;
  if (next + 1 < FTokens.size() && At(next).Is("AS") && At(next + 1).kind != Token::Symbol)
    alias = At(next + 1).text;
  else if (next < FTokens.size() && (At(next).kind == Token::QuotedName ||
                                     (At(next).kind == Token::Word &&
                                      !IsClauseWord({Token::Word, At(next).text, At(next).text}))))
    alias = At(next).text;
  const std::string& name = At(parts.back()).text;
  FOut.tables.push_back({name, alias.empty() ? name : alias});
  bool creates = FCreatesNamed;
  FCreatesNamed = false;
  const std::string& first = At(parts[0]).text;
  if (parts.size() == 1) {
    const char* query = CatalogueQuery(first);
    if (query && !creates && !FNames.TableCreator(first))
      return Catalogue(query, first, parts[0], next);
    Emit(parts[0]);
    return;
  }
  if (parts.size() != 2 || IsSchema(first)) {
    for (size_t k = parts[0]; k <= parts.back(); ++k)
      Emit(k);
    return;
  }
  const std::string& table = At(parts[1]).text;
  if (EqualNoCase(first, "sys"))
    if (const char* query = CatalogueQuery(table))
      return Catalogue(query, table, parts[1], next);
  auto owner = FNames.UserId(first);
  auto creator = FNames.TableCreator(table);
  if (!owner || (creator && *creator != *owner))
    throw SqlError(kTableNotFound, first + "." + table);
  if (creates)
    FOut.createdOwner = owner;
  Emit(parts[1]);
  FOut.pieces.back().joined = false;
}

void Rewriter::Catalogue(const char* query, const std::string& alias, size_t at, size_t next) {
  if (FWritePosition)
    throw SqlError(kPermissionDenied, "the catalogue table " + alias + " cannot be changed");
  Emit(at, std::string("(") + query + ")", Token::Symbol);
  FOut.pieces.back().joined = false;
  bool aliased =
      next < FTokens.size() &&
      (At(next).kind == Token::QuotedName ||
       (At(next).kind == Token::Word &&
        (At(next).Is("AS") || !IsClauseWord({Token::Word, At(next).text, At(next).text}))));
  if (!aliased) {
    Generate("AS", Token::Word, at);
    FOut.pieces.push_back({Token::QuotedName, QuoteName(alias), alias, At(at).begin, At(at).end});
  }
}

// One element of a CREATE TABLE list or an added column, as read from the pieces.
struct Element {
  size_t begin = 0, end = 0;
  bool column = false;
  std::string name;
  size_t typeBegin = 0, typeEnd = 0;
  bool primaryKey = false, notNull = false, autoIncrement = false;
  size_t autoBegin = 0, autoEnd = 0; // the DEFAULT AUTOINCREMENT clause
  size_t timestampDefault = 0;       // DEFAULT TIMESTAMP: the TIMESTAMP piece
  size_t defaultValue = 0;           // the piece after DEFAULT
};

// A number literal rounded to a scale; an integer, and a number too large for a fraction, as
// they are.
std::string RoundedNumber(const std::string& number, int scale) {
  if (number.find_first_of(".eE") == std::string::npos ||
      number.find_first_of("xX") != std::string::npos)
    return number;
  double rounded = RoundToScale(std::strtod(number.c_str(), nullptr), scale);
  if (!(std::fabs(rounded) < 1e30))
    return number;
  char text[64];
  int n = std::snprintf(text, sizeof text, "%.*f", scale, rounded);
  return n > 0 && static_cast<size_t>(n) < sizeof text ? std::string(text, static_cast<size_t>(n))
                                                       : number;
}

// An integer literal from 2^63 to 2^64 - 1, which SQLite reads as a floating value: an unsigned
// bigint column neither takes that nor finds it equal to what it stores.
bool IsUnsignedBigLiteral(const Piece& p) {
  return p.kind == Token::Number && p.text.size() >= 19 && IsUnsignedBigNumber(p.text);
}

// Such a literal as the byte string an unsigned bigint column stores for it.
void StoreAsUnsigned(Piece& p) {
  p.text = UnsignedBigLiteral(p.text);
}

// The literal of that kind that alone, signed with "+" or in parentheses, is the value
// [begin, end); npos when the value is anything else.
size_t LoneLiteral(const std::vector<Piece>& p, size_t begin, size_t end) {
  while (end - begin >= 3 && p[begin].IsSymbol("(") && SkipGroup(p, begin, end) == end) {
    ++begin;
    --end;
  }
  if (end - begin == 2 && p[begin].IsSymbol("+"))
    ++begin;
  return end - begin == 1 && IsUnsignedBigLiteral(p[begin]) ? begin : std::string::npos;
}

bool IsConstraintWord(const Piece& p) {
  static const char* const kWords[] = {"CONSTRAINT", "PRIMARY",       "NOT",     "NULL",
                                       "UNIQUE",     "CHECK",         "DEFAULT", "COLLATE",
                                       "REFERENCES", "GENERATED",     "AS",      "IDENTITY",
                                       "COMPUTE",    "AUTOINCREMENT", "ON"};
  return std::any_of(std::begin(kWords), std::end(kWords), [&](const char* w) { return p.Is(w); });
}

Element ReadElement(const std::vector<Piece>& pieces, size_t begin, size_t end) {
  Element e;
  e.begin = begin;
  e.end = end;
  const Piece& first = pieces[begin];
  if (first.Is("CONSTRAINT") || first.Is("PRIMARY") || first.Is("UNIQUE") || first.Is("CHECK") ||
      first.Is("FOREIGN") || !first.IsName())
    return e;
  e.column = true;
  e.name = first.value;
  size_t i = begin + 1;
  e.typeBegin = i;
  while (i < end && pieces[i].kind == Token::Word && !IsConstraintWord(pieces[i]))
    ++i;
  if (i < end && pieces[i].IsSymbol("(") && i > e.typeBegin)
    i = SkipGroup(pieces, i, end);
  e.typeEnd = i;
  for (; i < end; ++i) {
    const Piece& p = pieces[i];
    if (p.Is("PRIMARY"))
      e.primaryKey = true;
    else if (p.Is("NOT") && i + 1 < end && pieces[i + 1].Is("NULL"))
      e.notNull = true;
    else if (p.Is("DEFAULT") && i + 1 < end) {
      size_t j = i + 1;
      if (pieces[j].Is("GLOBAL"))
        ++j;
      if (j < end && pieces[j].Is("AUTOINCREMENT")) {
        e.autoIncrement = true;
        e.autoBegin = i;
        e.autoEnd =
            j + 1 < end && pieces[j + 1].IsSymbol("(") ? SkipGroup(pieces, j + 1, end) : j + 1;
      } else if (pieces[j].Is("TIMESTAMP")) {
        e.timestampDefault = j;
      }
      e.defaultValue = i + 1;
    } else if (p.Is("IDENTITY")) {
      e.autoIncrement = true;
      e.autoBegin = i;
      e.autoEnd = i + 1;
    }
  }
  return e;
}

// Rewrites the column definitions of pieces [begin, end), split at top-level commas.
std::vector<Piece> RewriteColumns(const std::vector<Piece>& pieces, size_t begin, size_t end,
                                  bool keysAllowed) {
  std::vector<Element> elements;
  for (size_t i = begin; i < end;) {
    size_t j = i;
    while (j < end && !pieces[j].IsSymbol(","))
      j = pieces[j].IsSymbol("(") ? SkipGroup(pieces, j, end) : j + 1;
    if (j > i)
      elements.push_back(ReadElement(pieces, i, j));
    i = j + 1;
  }
  // Key columns named by a table constraint.
  std::vector<std::string> keyColumns;
  for (const auto& e : elements) {
    if (e.column)
      continue;
    size_t i = e.begin;
    while (i < e.end && !pieces[i].Is("PRIMARY"))
      ++i;
    for (i += 2; i < e.end && keysAllowed; ++i)
      if (pieces[i].IsName() && !pieces[i].Is("ASC") && !pieces[i].Is("DESC") &&
          !pieces[i].Is("COLLATE"))
        keyColumns.push_back(pieces[i].value);
  }
  size_t keyCount = keyColumns.size();
  for (const auto& e : elements)
    keyCount += e.column && e.primaryKey;

  std::vector<Piece> out;
  auto add = [&](Token::Kind kind, const std::string& s, size_t at) {
    out.push_back({kind, s, s, pieces[at].begin, pieces[at].end, false});
  };
  auto text = [&](const std::string& s, size_t at) { add(Token::Symbol, s, at); };
  for (size_t k = 0; k < elements.size(); ++k) {
    const Element& e = elements[k];
    if (k > 0)
      text(",", e.begin);
    if (!e.column) {
      out.insert(out.end(), pieces.begin() + static_cast<long>(e.begin),
                 pieces.begin() + static_cast<long>(e.end));
      continue;
    }
    std::string declared = Join(pieces, e.typeBegin, e.typeEnd);
    SqlType type = ParseDeclaredType(declared);
    if (std::string fault = DeclarationFault(declared); !fault.empty())
      throw SqlError(kBadArgument, "the column " + QuoteName(e.name) + " needs " + fault);
    bool key =
        e.primaryKey || std::any_of(keyColumns.begin(), keyColumns.end(),
                                    [&](const std::string& c) { return EqualNoCase(c, e.name); });
    if (e.autoIncrement && !(key && keyCount == 1 && type.IsInteger()))
      throw SqlError(kNotSupported, "DEFAULT AUTOINCREMENT needs a column of an integer type that"
                                    " alone is the primary key: the column " +
                                        QuoteName(e.name));
    if ((type.IsText() || type.IsBinary()) && !type.IsLong() && type.length > kLongLength)
      throw SqlError(kBadArgument, "the column " + QuoteName(e.name) + " may hold at most " +
                                       std::to_string(kLongLength) + " bytes");
    out.push_back(pieces[e.begin]);
    if (e.autoIncrement) {
      // An integer key alone is the table's row number, which SQLite assigns.
      text("INTEGER", e.typeBegin < e.end ? e.typeBegin : e.begin);
    } else {
      out.insert(out.end(), pieces.begin() + static_cast<long>(e.typeBegin),
                 pieces.begin() + static_cast<long>(e.typeEnd));
    }
    bool decimal = NamesDecimal(declared);
    // An unsigned bigint's default is kept whole like every value written.
    size_t bigDefault = std::string::npos;
    if (type.code == kTypeUnsignedBigint && e.defaultValue > 0) {
      size_t d = e.defaultValue;
      size_t end = pieces[d].IsSymbol("(") ? SkipGroup(pieces, d, e.end)
                                           : std::min(e.end, d + (pieces[d].IsSymbol("+") ? 2 : 1));
      bigDefault = LoneLiteral(pieces, d, end);
    }
    for (size_t i = e.typeEnd; i < e.end; ++i) {
      if (e.autoIncrement && i >= e.autoBegin && i < e.autoEnd)
        continue;
      if (e.timestampDefault == i) {
        text(LocalClock("timestamp"), i);
        continue;
      }
      if (decimal && i == e.defaultValue) {
        // A decimal's default is kept to its scale like every value written.
        if (i + 1 < e.end && (pieces[i].IsSymbol("-") || pieces[i].IsSymbol("+")))
          out.push_back(pieces[i++]);
        if (pieces[i].kind == Token::Number) {
          text(RoundedNumber(pieces[i].text, type.scale), i);
          continue;
        }
        if (pieces[i].IsSymbol("(")) {
          size_t close = SkipGroup(pieces, i, e.end);
          out.push_back(pieces[i]);
          add(Token::Word, kScaledFunction, i);
          add(Token::Symbol, "(", i);
          out.insert(out.end(), pieces.begin() + static_cast<long>(i) + 1,
                     pieces.begin() + static_cast<long>(close) - 1);
          add(Token::Symbol, ",", close - 1);
          add(Token::Number, std::to_string(type.scale), close - 1);
          add(Token::Symbol, ")", close - 1);
          out.push_back(pieces[close - 1]);
          i = close - 1;
          continue;
        }
      }
      out.push_back(pieces[i]);
      if (i == bigDefault)
        StoreAsUnsigned(out.back());
    }
    if (key && !e.notNull)
      text("NOT NULL", e.begin);
    std::string column = QuoteName(e.name);
    std::string precision = decimal ? PrecisionCheck(type, column) : "";
    std::string scale = decimal ? std::string(kScaledFunction) + "(" + column + ", " +
                                      std::to_string(type.scale) + ") IS " + column
                                : "";
    for (const auto& [label, check] : {std::pair{kTypeLabel, TypeCheck(type, column)},
                                       {kLengthLabel, LengthCheck(type, column)},
                                       {kPrecisionLabel, precision},
                                       {kScaleLabel, scale}}) {
      if (!check.empty())
        text("CONSTRAINT " + QuoteName(std::string(label) + e.name) + " CHECK (" + check + ")",
             e.begin);
    }
  }
  return out;
}

// CREATE [GLOBAL] [LOCAL] TEMPORARY TABLE becomes a TEMP table; ON COMMIT clauses go.
void RewriteCreateTable(std::vector<Piece>& pieces) {
  size_t i = 1;
  bool temporary = false;
  while (i < pieces.size() && (pieces[i].Is("GLOBAL") || pieces[i].Is("LOCAL") ||
                               pieces[i].Is("TEMPORARY") || pieces[i].Is("TEMP"))) {
    temporary = temporary || pieces[i].Is("TEMPORARY") || pieces[i].Is("TEMP");
    ++i;
  }
  if (i >= pieces.size() || !pieces[i].Is("TABLE"))
    return;
  size_t open = i + 1;
  while (open < pieces.size() && !pieces[open].IsSymbol("(") && !pieces[open].Is("AS"))
    ++open;
  if (open >= pieces.size() || pieces[open].Is("AS"))
    return;
  size_t close = SkipGroup(pieces, open, pieces.size());
  std::vector<Piece> columns = RewriteColumns(pieces, open + 1, close - 1, true);
  std::vector<Piece> out(pieces.begin(), pieces.begin() + 1);
  if (temporary)
    out.push_back({Token::Word, "TEMP", "TEMP", pieces[1].begin, pieces[1].end});
  out.insert(out.end(), pieces.begin() + static_cast<long>(i),
             pieces.begin() + static_cast<long>(open + 1));
  out.insert(out.end(), columns.begin(), columns.end());
  out.push_back(pieces[close - 1]);
  size_t tail = close;
  if (tail < pieces.size() && pieces[tail].Is("ON") && tail + 1 < pieces.size() &&
      pieces[tail + 1].Is("COMMIT"))
    tail = pieces.size();
  out.insert(out.end(), pieces.begin() + static_cast<long>(tail), pieces.end());
  pieces = std::move(out);
}

// ALTER TABLE t ADD [COLUMN] definition.
void RewriteAddColumn(std::vector<Piece>& pieces) {
  size_t i = 0;
  while (i < pieces.size() && !pieces[i].Is("ADD"))
    ++i;
  if (i + 1 >= pieces.size())
    return;
  size_t start = pieces[i + 1].Is("COLUMN") ? i + 2 : i + 1;
  if (start >= pieces.size())
    return;
  std::vector<Piece> column = RewriteColumns(pieces, start, pieces.size(), false);
  pieces.resize(start);
  pieces.insert(pieces.end(), column.begin(), column.end());
}

bool EndsSelectList(const Piece& q) {
  return q.Is("FROM") || q.Is("WHERE") || q.Is("GROUP") || q.Is("HAVING") || q.Is("ORDER") ||
         q.Is("LIMIT") || q.Is("UNION") || q.Is("EXCEPT") || q.Is("INTERSECT") || q.Is("WINDOW");
}

// The items of a select list starting at i, which ends up after the list: at its clause word,
// at the parenthesis that closes a subquery, at the end of the statement (an upsert, RETURNING,
// a semicolon in a trigger's body) or at n.
std::vector<SelectItem> SelectItems(const std::vector<Piece>& p, size_t& i, size_t n) {
  std::vector<SelectItem> items;
  items.reserve(4);
  size_t itemStart = i;
  for (;;) {
    if (i >= n || EndsSelectList(p[i]) || p[i].IsSymbol(",") || p[i].IsSymbol(")") ||
        p[i].IsSymbol(";") || p[i].Is("ON") || p[i].Is("RETURNING")) {
      if (i > itemStart) {
        SelectItem item{itemStart, i, {}, false};
        size_t last = i - 1;
        if (p[last].IsSymbol("*")) {
          item.star = true;
        } else if (i - itemStart >= 2 &&
                   (p[last].kind == Token::QuotedName ||
                    (p[last].kind == Token::Word && !IsKeyword(p[last]))) &&
                   !p[last - 1].IsSymbol(".")) {
          const Piece& before = p[last - 1];
          bool endsExpression = before.kind == Token::QuotedName || before.kind == Token::Number ||
                                before.kind == Token::String ||
                                before.kind == Token::HostVariable || before.IsSymbol(")") ||
                                (before.kind == Token::Word &&
                                 (!IsKeyword(before) || before.Is("END") || before.Is("NULL")));
          if (before.Is("AS") || endsExpression) {
            item.alias = p[last].value;
            item.end = before.Is("AS") ? last - 1 : last;
          }
        }
        items.push_back(item);
      }
      if (i >= n || !p[i].IsSymbol(","))
        return items;
      itemStart = ++i;
      continue;
    }
    i = p[i].IsSymbol("(") ? SkipGroup(p, i, n) : i + 1;
  }
}

bool IsDivision(const Piece& p) {
  return p.IsSymbol("/") || p.IsSymbol("%");
}

// Result columns whose expression divides are named by their original text, as SQLite would
// name them from the statement before the divisor function went in.
void NameDividingColumns(const std::string& sql, std::vector<Piece>& pieces) {
  for (size_t s = pieces.size(); s-- > 0;) {
    if (!pieces[s].Is("SELECT"))
      continue;
    size_t i = s + 1;
    if (i < pieces.size() && (pieces[i].Is("DISTINCT") || pieces[i].Is("ALL")))
      ++i;
    std::vector<SelectItem> items = SelectItems(pieces, i, pieces.size());
    for (auto item = items.rbegin(); item != items.rend(); ++item) {
      if (item->star || !item->alias.empty() ||
          std::none_of(pieces.begin() + static_cast<long>(item->begin),
                       pieces.begin() + static_cast<long>(item->end), IsDivision))
        continue;
      std::string name = OriginalText(sql, pieces, item->begin, item->end);
      size_t at = pieces[item->end - 1].end;
      pieces.insert(
          pieces.begin() + static_cast<long>(item->end),
          {{Token::Word, "AS", "AS", at, at}, {Token::QuotedName, QuoteName(name), name, at, at}});
    }
  }
}

// The end of the operand that follows "*", "/" or "%" at i: signs, a primary, its COLLATE
// clauses and what "||" and "->" join to it, which bind tighter; npos where that is unclear.
size_t OperandEnd(const std::vector<Piece>& p, size_t i) {
  static const char* const kNoOperand[] = {
      "NOT",   "AND",     "OR",     "IS",     "IN",      "LIKE",  "GLOB",   "REGEXP",
      "MATCH", "BETWEEN", "ESCAPE", "WHEN",   "THEN",    "ELSE",  "END",    "FROM",
      "WHERE", "GROUP",   "HAVING", "ORDER",  "LIMIT",   "UNION", "EXCEPT", "INTERSECT",
      "AS",    "ON",      "USING",  "SELECT", "COLLATE", "ASC",   "DESC",   "WINDOW"};
  size_t n = p.size();
  while (i < n && (p[i].IsSymbol("-") || p[i].IsSymbol("+") || p[i].IsSymbol("~")))
    ++i;
  if (i >= n)
    return std::string::npos;
  const Piece& q = p[i];
  if (q.IsSymbol("(")) {
    i = SkipGroup(p, i, n);
  } else if (q.kind == Token::Symbol && q.text.size() > 1 && q.text[0] == '(') {
    ++i; // the local clock
  } else if (q.Is("CASE")) {
    int depth = 0;
    for (; i < n; i = p[i].IsSymbol("(") ? SkipGroup(p, i, n) : i + 1) {
      depth += p[i].Is("CASE") ? 1 : (p[i].Is("END") ? -1 : 0);
      if (depth == 0) {
        ++i;
        break;
      }
    }
  } else if (q.kind == Token::Word && i + 1 < n && p[i + 1].IsSymbol("(")) {
    i = SkipGroup(p, i + 1, n);
    if (i + 1 < n && p[i].Is("FILTER") && p[i + 1].IsSymbol("("))
      i = SkipGroup(p, i + 1, n);
    if (i + 1 < n && p[i].Is("OVER"))
      i = p[i + 1].IsSymbol("(") ? SkipGroup(p, i + 1, n) : i + 2;
  } else if (q.Is("X") && i + 1 < n && p[i + 1].kind == Token::String && p[i + 1].joined) {
    i += 2;
  } else if (q.kind == Token::Number || q.kind == Token::String || q.kind == Token::HostVariable) {
    ++i;
  } else if (q.kind == Token::QuotedName ||
             (q.kind == Token::Word &&
              std::none_of(std::begin(kNoOperand), std::end(kNoOperand),
                           [&](const char* word) { return q.Is(word); }))) {
    ++i;
    while (i + 1 < n && p[i].IsSymbol(".") && (p[i + 1].IsName() || p[i + 1].IsSymbol("*")))
      i += 2;
  } else {
    return std::string::npos;
  }
  while (i + 1 < n && p[i].Is("COLLATE"))
    i += 2;
  if (i + 1 < n && p[i].IsSymbol("|") && p[i + 1].IsSymbol("|") && p[i + 1].joined)
    return OperandEnd(p, i + 2);
  if (i + 1 < n && p[i].IsSymbol("-") && p[i + 1].IsSymbol(">") && p[i + 1].joined)
    return OperandEnd(p, i + 2 < n && p[i + 2].IsSymbol(">") && p[i + 2].joined ? i + 3 : i + 2);
  return i;
}

// Every divisor of "/" and "%" goes through the divisor function, so that a division by zero
// fails where SQLite would give NULL.
void GuardDivisors(std::vector<Piece>& pieces) {
  for (size_t i = 0; i + 1 < pieces.size(); ++i) {
    if (!IsDivision(pieces[i]))
      continue;
    size_t end = OperandEnd(pieces, i + 1);
    if (end == std::string::npos || end > pieces.size())
      continue;
    size_t from = pieces[i + 1].begin, to = pieces[end - 1].end;
    pieces.insert(pieces.begin() + static_cast<long>(end), {Token::Symbol, ")", ")", to, to, true});
    pieces.insert(
        pieces.begin() + static_cast<long>(i) + 1,
        {{Token::Word, kDivisorFunction, kDivisorFunction, from, from, pieces[i + 1].joined},
         {Token::Symbol, "(", "(", from, from, true}});
    pieces[i + 3].joined = true;
  }
}

// A range of pieces that a write puts into a decimal column, with the column's scale, or into an
// unsigned bigint column.
struct ScaledValue {
  size_t begin, end;
  int scale;
  bool unsignedBig;
};

const ColumnScale& ColumnNamed(const std::vector<ColumnScale>& columns, const std::string& name) {
  static const ColumnScale kNone;
  auto it = std::find_if(columns.begin(), columns.end(),
                         [&](const ColumnScale& c) { return EqualNoCase(c.name, name); });
  return it == columns.end() ? kNone : *it;
}

// The columns whose written values a write changes: decimals and unsigned bigints.
bool KeepsValues(const ColumnScale& c) {
  return c.scale >= 0 || c.unsignedBig;
}

void AddValue(std::vector<ScaledValue>& out, size_t begin, size_t end, const ColumnScale& c) {
  if (KeepsValues(c))
    out.push_back({begin, end, c.scale, c.unsignedBig});
}

// The ends of the elements of a list [begin, end) split at its top-level commas.
std::vector<std::pair<size_t, size_t>> ListElements(const std::vector<Piece>& p, size_t begin,
                                                    size_t end) {
  std::vector<std::pair<size_t, size_t>> elements;
  size_t start = begin;
  for (size_t i = begin; i <= end; i = i < end && p[i].IsSymbol("(") ? SkipGroup(p, i, end) : i + 1)
    if (i == end || p[i].IsSymbol(",")) {
      elements.emplace_back(start, i);
      start = i + 1;
    }
  return elements;
}

// The words that end the assignments of an UPDATE or an upsert before the statement's end.
bool EndsAssignments(const Piece& q) {
  return q.Is("FROM") || q.Is("WHERE") || q.Is("RETURNING") || q.Is("ORDER") || q.Is("LIMIT");
}

// "column = value" and "(column, ...) = (value, ...)" from i up to the end of the list.
void ScaleAssignments(const std::vector<Piece>& p, size_t i, size_t end,
                      const std::vector<ColumnScale>& columns, std::vector<ScaledValue>& out) {
  size_t last = i;
  while (last < end && !EndsAssignments(p[last]))
    last = p[last].IsSymbol("(") ? SkipGroup(p, last, end) : last + 1;
  for (auto [b, e] : ListElements(p, i, last)) {
    if (b + 2 >= e)
      continue;
    if (p[b].IsName() && p[b + 1].IsSymbol("=")) {
      AddValue(out, b + 2, e, ColumnNamed(columns, p[b].value));
      continue;
    }
    size_t names = SkipGroup(p, b, e);
    if (!p[b].IsSymbol("(") || names + 1 >= e || !p[names].IsSymbol("=") ||
        !p[names + 1].IsSymbol("(") || SkipGroup(p, names + 1, e) != e ||
        p[names + 2].Is("SELECT") || p[names + 2].Is("WITH") || p[names + 2].Is("VALUES"))
      continue;
    auto targets = ListElements(p, b + 1, names - 1);
    auto values = ListElements(p, names + 2, e - 1);
    for (size_t k = 0; k < targets.size() && k < values.size(); ++k)
      AddValue(out, values[k].first, values[k].second,
               ColumnNamed(columns, p[targets[k].first].value));
  }
}

// The target of an INSERT or UPDATE: the last name of the chain at i, i moved past it.
std::string TargetTable(const std::vector<Piece>& p, size_t& i, size_t end) {
  std::string table;
  while (i < end && p[i].IsName()) {
    table = p[i++].value;
    if (i + 1 < end && p[i].IsSymbol("."))
      ++i;
    else
      break;
  }
  return table;
}

// The values an INSERT, REPLACE or UPDATE in pieces [k, end) writes into decimal and unsigned
// bigint columns.
void ScaledValuesOfWrite(const std::vector<Piece>& p, size_t k, size_t end, NameResolver& names,
                         std::vector<ScaledValue>& out) {
  size_t i = k + 1;
  bool update = p[k].Is("UPDATE");
  if (i + 1 < end && p[i].Is("OR"))
    i += 2;
  if (!update && i < end && p[i].Is("INTO"))
    ++i;
  std::string table = TargetTable(p, i, end);
  if (table.empty())
    return;
  std::vector<ColumnScale> columns = names.Columns(table);
  if (std::none_of(columns.begin(), columns.end(), KeepsValues))
    return;
  if (update) {
    while (i < end && !p[i].Is("SET"))
      ++i;
    if (i < end)
      ScaleAssignments(p, i + 1, end, columns, out);
    return;
  }
  if (i + 1 < end && p[i].Is("AS"))
    i += 2;
  // The written columns in their order.
  std::vector<ColumnScale> written;
  if (i < end && p[i].IsSymbol("(")) {
    size_t close = SkipGroup(p, i, end);
    for (auto [b, e] : ListElements(p, i + 1, close - 1))
      written.push_back(b < e ? ColumnNamed(columns, p[b].value) : ColumnScale{});
    i = close;
  } else {
    written = columns;
  }
  auto columnAt = [&](size_t position) {
    return position < written.size() ? written[position] : ColumnScale{};
  };
  size_t upsert = i;
  while (upsert + 1 < end && !(p[upsert].Is("ON") && p[upsert + 1].Is("CONFLICT")))
    upsert = p[upsert].IsSymbol("(") ? SkipGroup(p, upsert, end) : upsert + 1;
  if (upsert + 1 >= end)
    upsert = end;
  if (i < end && p[i].Is("VALUES")) {
    for (++i; i < upsert && p[i].IsSymbol("(");) {
      size_t close = SkipGroup(p, i, upsert);
      auto row = ListElements(p, i + 1, close - 1);
      for (size_t position = 0; position < row.size(); ++position)
        AddValue(out, row[position].first, row[position].second, columnAt(position));
      i = close < upsert && p[close].IsSymbol(",") ? close + 1 : close;
    }
  } else {
    // Each SELECT of the query gives the columns by their position.
    while (i < upsert) {
      if (!p[i].Is("SELECT")) {
        i = p[i].IsSymbol("(") ? SkipGroup(p, i, upsert) : i + 1;
        continue;
      }
      ++i;
      if (i < upsert && (p[i].Is("DISTINCT") || p[i].Is("ALL")))
        ++i;
      std::vector<SelectItem> items = SelectItems(p, i, upsert);
      for (size_t position = 0; position < items.size() && !items[position].star; ++position)
        AddValue(out, items[position].begin, items[position].end, columnAt(position));
    }
  }
  for (i = upsert; i + 2 < end; ++i)
    if (p[i].Is("DO") && p[i + 1].Is("UPDATE") && p[i + 2].Is("SET"))
      ScaleAssignments(p, i + 3, end, columns, out);
}

// Values written into decimal columns go through the scale function, so that every write
// keeps them rounded to the column's scale: INSERT and REPLACE values and queries, UPDATE and
// upsert assignments, also in the body of a trigger. A column's constraint refuses what a
// write gives it in any other way (a row value from a subquery) when it needs rounding. An
// integer literal beyond the signed range that such a write puts into an unsigned bigint
// column takes the column's stored form, as the same value from a host variable does.
void FitWrittenValues(std::vector<Piece>& p, NameResolver& names) {
  static const char* const kNotAStatement[] = {"AFTER", "BEFORE", "OF", "DO", "OR", "CONFLICT"};
  std::vector<ScaledValue> values;
  for (size_t k = 0; k < p.size(); ++k) {
    bool write = p[k].Is("INSERT") || p[k].Is("UPDATE") ||
                 (p[k].Is("REPLACE") && !(k + 1 < p.size() && p[k + 1].IsSymbol("(")));
    if (!write || (k > 0 && std::any_of(std::begin(kNotAStatement), std::end(kNotAStatement),
                                        [&](const char* w) { return p[k - 1].Is(w); })))
      continue;
    // The statement ends at a semicolon or at the END of a trigger body.
    size_t end = k + 1;
    for (int cases = 0; end < p.size();
         end = p[end].IsSymbol("(") ? SkipGroup(p, end, p.size()) : end + 1) {
      cases += p[end].Is("CASE") ? 1 : 0;
      if (p[end].Is("END") && cases-- == 0)
        break;
      if (p[end].IsSymbol(";"))
        break;
    }
    ScaledValuesOfWrite(p, k, end, names, values);
  }
  std::sort(values.begin(), values.end(),
            [](const ScaledValue& a, const ScaledValue& b) { return a.begin > b.begin; });
  for (const ScaledValue& v : values) {
    if (v.begin >= v.end)
      continue;
    if (v.unsignedBig) {
      if (size_t at = LoneLiteral(p, v.begin, v.end); at != std::string::npos)
        StoreAsUnsigned(p[at]);
      continue;
    }
    size_t from = p[v.begin].begin, to = p[v.end - 1].end;
    std::string scale = std::to_string(v.scale);
    p.insert(p.begin() + static_cast<long>(v.end), {{Token::Symbol, ",", ",", to, to, true},
                                                    {Token::Number, scale, scale, to, to, false},
                                                    {Token::Symbol, ")", ")", to, to, true}});
    p.insert(p.begin() + static_cast<long>(v.begin),
             {{Token::Word, kScaledFunction, kScaledFunction, from, from, p[v.begin].joined},
              {Token::Symbol, "(", "(", from, from, true}});
    p[v.begin + 2].joined = true;
  }
}

// Whether a column reference [begin, end) names an unsigned bigint column of a table the
// statement names; each table's columns are read at their first need.
class UnsignedColumns {
public:
  UnsignedColumns(const std::vector<TableReference>& tables, NameResolver& names)
      : FTables(tables), FNames(names), FColumns(tables.size()) {}

  bool Names(const std::vector<Piece>& p, size_t begin, size_t end) {
    std::string qualifier = end - begin >= 3 ? p[end - 3].value : std::string();
    for (size_t k = 0; k < FTables.size(); ++k) {
      const TableReference& table = FTables[k];
      if (!qualifier.empty() && !EqualNoCase(qualifier, table.alias) &&
          !EqualNoCase(qualifier, table.name))
        continue;
      if (!FColumns[k])
        FColumns[k] = FNames.Columns(table.name);
      for (const ColumnScale& c : *FColumns[k])
        if (EqualNoCase(c.name, p[end - 1].value))
          return c.unsignedBig;
    }
    return false;
  }

private:
  const std::vector<TableReference>& FTables;
  NameResolver& FNames;
  std::vector<std::optional<std::vector<ColumnScale>>> FColumns;
};

// An operator that binds its operands tighter than a comparison does.
bool BindsTighter(const Piece& q) {
  static const char* const kSymbols[] = {"+", "-", "*", "/", "%", "|", "&", "~", "<", ">", "."};
  return q.kind == Token::Symbol && std::any_of(std::begin(kSymbols), std::end(kSymbols),
                                                [&](const char* s) { return q.text == s; });
}

// The length of the comparison operator at at ("=", "==", "<", "<=", "<>", ">", ">=", "!="); 0
// for anything else, the shifts "<<" and ">>" too.
size_t ComparisonAt(const std::vector<Piece>& p, size_t at) {
  if (at >= p.size() || p[at].kind != Token::Symbol)
    return 0;
  const std::string& first = p[at].text;
  bool pair = at + 1 < p.size() && p[at + 1].joined && p[at + 1].kind == Token::Symbol;
  std::string second = pair ? p[at + 1].text : std::string();
  if (first == "=")
    return second == "=" ? 2 : 1;
  if (first == "!")
    return second == "=" ? 2 : 0;
  if (first == "<")
    return second == "<" ? 0 : (second == "=" || second == ">" ? 2 : 1);
  if (first == ">")
    return second == ">" ? 0 : (second == "=" ? 2 : 1);
  return 0;
}

// The first piece of the comparison operator that ends right before at; npos without one.
size_t ComparisonBefore(const std::vector<Piece>& p, size_t at) {
  if (at >= 2 && ComparisonAt(p, at - 2) == 2)
    return at - 2;
  if (at >= 1 && ComparisonAt(p, at - 1) == 1)
    return at - 1;
  return std::string::npos;
}

// The column reference that ends right before at and is a whole operand there; empty when
// there is none.
std::pair<size_t, size_t> ChainBefore(const std::vector<Piece>& p, size_t at) {
  if (at == 0 || at == std::string::npos || !p[at - 1].IsName())
    return {0, 0};
  size_t begin = at - 1;
  while (begin >= 2 && p[begin - 1].IsSymbol(".") && p[begin - 2].IsName())
    begin -= 2;
  if (begin > 0 && BindsTighter(p[begin - 1]))
    return {0, 0};
  return {begin, at};
}

// The column reference that starts at at and is a whole operand there; empty when there is none.
std::pair<size_t, size_t> ChainAt(const std::vector<Piece>& p, size_t at) {
  if (at >= p.size() || !p[at].IsName())
    return {0, 0};
  size_t end = at + 1;
  while (end + 1 < p.size() && p[end].IsSymbol(".") && p[end + 1].IsName())
    end += 2;
  if (end < p.size() && (BindsTighter(p[end]) || p[end].IsSymbol("(")))
    return {0, 0};
  return {at, end};
}

// at, or the NOT before it ("NOT BETWEEN", "NOT IN").
size_t WithNot(const std::vector<Piece>& p, size_t at) {
  return at > 0 && p[at - 1].Is("NOT") ? at - 1 : at;
}

// The BETWEEN whose AND is at andAt; npos when that AND is no BETWEEN's.
size_t BetweenOf(const std::vector<Piece>& p, size_t andAt) {
  int depth = 0;
  for (size_t j = andAt; j-- > 0;) {
    if (p[j].IsSymbol(")"))
      ++depth;
    else if (p[j].IsSymbol("(") && depth-- == 0)
      return std::string::npos;
    else if (depth > 0)
      continue;
    else if (p[j].Is("BETWEEN"))
      return j;
    else if (IsKeyword(p[j]) || p[j].IsSymbol(",") || p[j].IsSymbol(";"))
      return std::string::npos;
  }
  return std::string::npos;
}

// The parenthesis that opens the group holding at (at itself when it is one); npos at the top.
size_t OpeningOf(const std::vector<Piece>& p, size_t at) {
  int depth = 0;
  for (size_t j = at + 1; j-- > 0;) {
    if (p[j].IsSymbol(")"))
      ++depth;
    else if (p[j].IsSymbol("(") && depth-- == 0)
      return j;
  }
  return std::string::npos;
}

// Integer literals beyond the signed range compared with an unsigned bigint column ("column =
// literal", "literal < column", BETWEEN bounds, IN lists, in WHERE, ON and SET alike) take the
// column's stored form, as a host variable compared with the column does, so that they match
// and order as its values do. Anywhere else they stay SQLite's floating values.
void StoreComparedLiterals(std::vector<Piece>& p, const std::vector<TableReference>& tables,
                           NameResolver& names) {
  if (std::none_of(p.begin(), p.end(), IsUnsignedBigLiteral))
    return;
  UnsignedColumns columns(tables, names);
  auto unsignedBefore = [&](size_t at) {
    auto [begin, end] = ChainBefore(p, at);
    return begin < end && columns.Names(p, begin, end);
  };
  size_t n = p.size();
  for (size_t i = 0; i < n; ++i) {
    if (!IsUnsignedBigLiteral(p[i]))
      continue;
    // The operand [start, after): the literal with its sign and the parentheses around it.
    auto opensOperand = [&](size_t at) {
      return at == 0 || (p[at - 1].kind == Token::Symbol && !p[at - 1].IsSymbol(")")) ||
             IsKeyword(p[at - 1]);
    };
    size_t start = i > 0 && p[i - 1].IsSymbol("+") && opensOperand(i - 1) ? i - 1 : i;
    size_t after = i + 1;
    while (start > 0 && after < n && p[start - 1].IsSymbol("(") && p[after].IsSymbol(")") &&
           opensOperand(start - 1)) {
      --start;
      ++after;
    }
    const Piece* before = start > 0 ? &p[start - 1] : nullptr;
    bool compared = false;
    if (before && (after == n || !BindsTighter(p[after]))) {
      bool listed = after < n && (p[after].IsSymbol(",") || p[after].IsSymbol(")"));
      if (size_t op = ComparisonBefore(p, start); op != std::string::npos) {
        compared = unsignedBefore(op);
      } else if (before->Is("IN")) {
        compared = unsignedBefore(WithNot(p, start - 1)); // a list of one
      } else if (before->Is("BETWEEN")) {
        compared = after < n && p[after].Is("AND") && unsignedBefore(WithNot(p, start - 1));
      } else if (before->Is("AND")) {
        size_t between = BetweenOf(p, start - 1);
        compared = between != std::string::npos && unsignedBefore(WithNot(p, between));
      } else if (listed && (before->IsSymbol("(") || before->IsSymbol(","))) {
        size_t open = OpeningOf(p, start - 1);
        compared = open != std::string::npos && open > 0 && p[open - 1].Is("IN") &&
                   !p[open + 1].Is("SELECT") && !p[open + 1].Is("WITH") &&
                   !p[open + 1].Is("VALUES") && unsignedBefore(WithNot(p, open - 1));
      }
    }
    if (!compared && (!before || !BindsTighter(*before)))
      if (size_t length = ComparisonAt(p, after)) {
        auto [begin, end] = ChainAt(p, after + length);
        compared = begin < end && columns.Names(p, begin, end);
      }
    if (compared)
      StoreAsUnsigned(p[i]);
  }
}

} // namespace

// The original text of the tokens where it is what Join makes of the pieces: no piece changed,
// and the tokens are apart by one blank or none.
std::string UnchangedText(const std::string& sql, const std::vector<Token>& tokens,
                          const std::vector<Piece>& pieces) {
  if (pieces.empty() || pieces.size() != tokens.size())
    return {};
  for (size_t i = 0; i < pieces.size(); ++i) {
    const Piece& p = pieces[i];
    const Token& t = tokens[i];
    if (p.begin != t.begin || p.end != t.end || p.text.size() != t.end - t.begin ||
        std::memcmp(sql.data() + t.begin, p.text.data(), p.text.size()) != 0)
      return {};
    if (i > 0) {
      size_t gap = t.begin - tokens[i - 1].end;
      if (p.joined != (gap == 0) || gap > 1 || (gap == 1 && sql[t.begin - 1] != ' '))
        return {};
    }
  }
  return sql.substr(tokens.front().begin, tokens.back().end - tokens.front().begin);
}

std::string Rewritten::Sql() const {
  return unchanged.empty() ? Join(pieces, 0, pieces.size()) : unchanged;
}

Rewritten Rewrite(const std::string& sql, const std::vector<Token>& tokens, NameResolver& names,
                  std::vector<Piece> storage) {
  Rewritten out = Rewriter(sql, tokens, names, std::move(storage)).Run();
  auto& p = out.pieces;
  if (!p.empty() && p[0].Is("CREATE"))
    RewriteCreateTable(p);
  else if (p.size() > 3 && p[0].Is("ALTER") && p[1].Is("TABLE"))
    RewriteAddColumn(p);
  // One look at the pieces tells which of the passes below can change anything.
  bool writes = false, bigLiterals = false, divides = false;
  for (const Piece& piece : p) {
    writes = writes || piece.Is("INSERT") || piece.Is("UPDATE") || piece.Is("REPLACE");
    bigLiterals = bigLiterals || IsUnsignedBigLiteral(piece);
    divides = divides || IsDivision(piece);
  }
  if (writes)
    FitWrittenValues(p, names);
  if (bigLiterals)
    StoreComparedLiterals(p, out.tables, names);
  if (divides) {
    NameDividingColumns(sql, p);
    GuardDivisors(p);
  }
  out.unchanged = UnchangedText(sql, tokens, p);
  return out;
}

std::string ValueForTarget(const std::string& expression, const SqlType& target) {
  if (target.code != kTypeUnsignedBigint)
    return expression;
  std::vector<Token> tokens = StatementTokens(expression);
  size_t at = tokens.size() == 2 && tokens[0].kind == Token::Symbol && tokens[0].text == "+";
  if (tokens.size() != at + 1 || tokens[at].kind != Token::Number ||
      !IsUnsignedBigNumber(tokens[at].text))
    return expression;
  return UnsignedBigLiteral(tokens[at].text);
}

std::vector<Piece> Unwrapped(const std::vector<Piece>& pieces) {
  std::vector<Piece> out;
  for (size_t i = 0; i < pieces.size(); ++i) {
    const Piece& p = pieces[i];
    bool wrapper = p.kind == Token::Word &&
                   (p.value == kDivisorFunction || p.value == kScaledFunction) &&
                   i + 1 < pieces.size() && pieces[i + 1].IsSymbol("(");
    if (!wrapper) {
      out.push_back(p);
      continue;
    }
    // The value is the first argument.
    size_t close = SkipGroup(pieces, i + 1, pieces.size());
    size_t last = close - 1;
    if (p.value == kScaledFunction)
      last = ListElements(pieces, i + 2, close - 1).front().second;
    std::vector<Piece> inner(pieces.begin() + static_cast<long>(i) + 2,
                             pieces.begin() + static_cast<long>(last));
    for (Piece& q : Unwrapped(inner))
      out.push_back(std::move(q));
    i = close - 1;
  }
  return out;
}

std::string Join(const std::vector<Piece>& pieces, size_t begin, size_t end) {
  std::string sql;
  for (size_t i = begin; i < end && i < pieces.size(); ++i) {
    if (i > begin && !pieces[i].joined)
      sql += ' ';
    sql += pieces[i].text;
  }
  return sql;
}

std::string OriginalText(const std::string& sql, const std::vector<Piece>& pieces, size_t begin,
                         size_t end) {
  if (begin >= end || end > pieces.size())
    return {};
  size_t from = pieces[begin].begin, to = pieces[end - 1].end;
  return to > from ? sql.substr(from, to - from) : Join(pieces, begin, end);
}

size_t SkipGroup(const std::vector<Piece>& pieces, size_t open, size_t end) {
  int depth = 0;
  for (size_t i = open; i < end; ++i) {
    if (pieces[i].IsSymbol("("))
      ++depth;
    else if (pieces[i].IsSymbol(")") && --depth == 0)
      return i + 1;
  }
  return end;
}

bool IsKeyword(const Piece& piece) {
  return piece.kind == Token::Word &&
         (sqlite3_keyword_check(piece.value.c_str(), static_cast<int>(piece.value.size())) ||
          piece.Is("ENDIF") || piece.Is("ELSEIF"));
}

std::optional<SelectShape> ShapeOfSelect(const std::vector<Piece>& p) {
  SelectShape shape;
  size_t n = p.size(), i = 0;
  if (n > 0 && p[0].Is("WITH")) {
    while (i < n && !p[i].Is("SELECT"))
      i = p[i].IsSymbol("(") ? SkipGroup(p, i, n) : i + 1;
  }
  if (i >= n || !p[i].Is("SELECT"))
    return std::nullopt;
  shape.selectAt = i++;
  if (i < n && (p[i].Is("DISTINCT") || p[i].Is("ALL")))
    shape.distinct = p[i++].Is("DISTINCT");
  shape.items = SelectItems(p, i, n);
  if (i < n && p[i].Is("FROM")) {
    shape.fromBegin = i++;
    while (i < n && !(EndsSelectList(p[i]) && !p[i].Is("FROM")))
      i = p[i].IsSymbol("(") ? SkipGroup(p, i, n) : i + 1;
    shape.fromEnd = i;
    // One plain table: name, optional schema, optional alias.
    size_t b = shape.fromBegin + 1, e = shape.fromEnd;
    size_t k = b;
    if (k < e && p[k].IsName()) {
      ++k;
      if (k + 1 < e && p[k].IsSymbol(".") && p[k + 1].IsName())
        k += 2;
      std::string table = Join(p, b, k);
      std::string alias = p[k - 1].text;
      std::string name = p[k - 1].value;
      if (k < e && p[k].Is("AS"))
        ++k;
      if (k < e && p[k].IsName() && !IsKeyword(p[k]))
        alias = p[k++].text;
      if (k == e) {
        shape.table = table;
        shape.alias = alias;
        shape.tableName = name;
      }
    }
  }
  for (; i < n; i = p[i].IsSymbol("(") ? SkipGroup(p, i, n) : i + 1) {
    shape.grouped = shape.grouped || p[i].Is("GROUP") || p[i].Is("HAVING");
    shape.compound =
        shape.compound || p[i].Is("UNION") || p[i].Is("EXCEPT") || p[i].Is("INTERSECT");
  }
  return shape;
}

} // namespace dblib
