#include "dblib/engine/Rewrite.h"

#include "dblib/engine/Status.h"
#include "dblib/engine/Types.h"

#include <sqlite3.h>

#include <algorithm>

namespace dblib {

namespace {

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
  if (EqualNoCase(word, "date") || EqualNoCase(word, "current_date"))
    return "(date('now','localtime'))";
  if (EqualNoCase(word, "time") || EqualNoCase(word, "current_time"))
    return "(time('now','localtime'))";
  if (EqualNoCase(word, "timestamp") || EqualNoCase(word, "current_timestamp"))
    return "(strftime('%Y-%m-%d %H:%M:%f','now','localtime'))";
  return nullptr;
}

class Rewriter {
public:
  Rewriter(const std::string& sql, const std::vector<Token>& tokens, NameResolver& names)
      : FSql(sql), FTokens(tokens), FNames(names) {}

  Rewritten Run();

private:
  const Token& At(size_t i) const { return FTokens[i]; }
  bool TokenIs(size_t i, const char* word) const { return i < FTokens.size() && At(i).Is(word); }
  bool TokenIsSymbol(size_t i, const char* symbol) const {
    return i < FTokens.size() && At(i).kind == Token::Symbol && At(i).text == symbol;
  }
  void Emit(size_t i) { Emit(i, FSql.substr(At(i).begin, At(i).end - At(i).begin), At(i).kind); }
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
  void TableName(const std::vector<size_t>& parts, size_t next);
  void Catalogue(const char* query, const std::string& alias, size_t at, size_t next);
  bool TrailingLockClause(size_t i) const;

  const std::string& FSql;
  const std::vector<Token>& FTokens;
  NameResolver& FNames;
  Rewritten FOut;
  // Per parenthesis depth: a SELECT or DELETE was seen; its FROM list is being read.
  std::vector<bool> FSelectSeen{false}, FInFrom{false};
  bool FExpectTable = false, FWritePosition = false;
  bool FCreatesNamed = false; // CREATE TABLE or VIEW before its name
  int FOpenIfs = 0;
};

Rewritten Rewriter::Run() {
  bool create = !FTokens.empty() && At(0).Is("CREATE");
  bool select = !FTokens.empty() && (At(0).Is("SELECT") || At(0).Is("WITH"));
  for (size_t i = 0; i < FTokens.size(); ++i) {
    const Token& t = At(i);
    if (t.kind == Token::HostVariable) {
      HostVariable(i);
      continue;
    }
    if (t.kind == Token::Symbol) {
      if (t.text == "(") {
        FSelectSeen.push_back(false);
        FInFrom.push_back(false);
        FExpectTable = false;
      } else if (t.text == ")" && FSelectSeen.size() > 1) {
        FSelectSeen.pop_back();
        FInFrom.pop_back();
      } else if (t.text == "," && FInFrom.back()) {
        FExpectTable = true;
        FWritePosition = false;
      }
      Emit(i);
      continue;
    }
    if (t.kind == Token::Word) {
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
                           [&](const std::string& v) { return EqualNoCase(v, name); });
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
  std::vector<size_t> parts{i};
  size_t j = i + 1;
  while (TokenIsSymbol(j, ".") && j + 1 < FTokens.size() &&
         (At(j + 1).kind == Token::Word || At(j + 1).kind == Token::QuotedName ||
          (At(j + 1).kind == Token::Symbol && At(j + 1).text == "*"))) {
    parts.push_back(j + 1);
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

void Rewriter::TableName(const std::vector<size_t>& parts, size_t next) {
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
};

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
  auto text = [&](const std::string& s, size_t at) {
    out.push_back({Token::Symbol, s, s, pieces[at].begin, pieces[at].end, false});
  };
  for (size_t k = 0; k < elements.size(); ++k) {
    const Element& e = elements[k];
    if (k > 0)
      text(",", e.begin);
    if (!e.column) {
      out.insert(out.end(), pieces.begin() + static_cast<long>(e.begin),
                 pieces.begin() + static_cast<long>(e.end));
      continue;
    }
    SqlType type = ParseDeclaredType(Join(pieces, e.typeBegin, e.typeEnd));
    bool key =
        e.primaryKey || std::any_of(keyColumns.begin(), keyColumns.end(),
                                    [&](const std::string& c) { return EqualNoCase(c, e.name); });
    if (e.autoIncrement && !(key && keyCount == 1 && type.IsInteger()))
      throw SqlError(kNotSupported, "DEFAULT AUTOINCREMENT needs a column of an integer type that"
                                    " alone is the primary key: " +
                                        e.name);
    if ((type.IsText() || type.IsBinary()) && !type.IsLong() && type.length > kLongLength)
      throw SqlError(kBadArgument, "the column " + e.name + " may hold at most " +
                                       std::to_string(kLongLength) + " bytes");
    out.push_back(pieces[e.begin]);
    if (e.autoIncrement) {
      // An integer key alone is the table's row number, which SQLite assigns.
      text("INTEGER", e.typeBegin < e.end ? e.typeBegin : e.begin);
    } else {
      out.insert(out.end(), pieces.begin() + static_cast<long>(e.typeBegin),
                 pieces.begin() + static_cast<long>(e.typeEnd));
    }
    for (size_t i = e.typeEnd; i < e.end; ++i) {
      if (e.autoIncrement && i >= e.autoBegin && i < e.autoEnd)
        continue;
      if (e.timestampDefault == i) {
        text(LocalClock("timestamp"), i);
        continue;
      }
      out.push_back(pieces[i]);
    }
    if (key && !e.notNull)
      text("NOT NULL", e.begin);
    std::string column = QuoteName(e.name);
    for (const auto& [label, check] : {std::pair{"dbsys_type:", TypeCheck(type, column)},
                                       std::pair{"dbsys_length:", LengthCheck(type, column)}}) {
      if (!check.empty())
        text("CONSTRAINT " + QuoteName(label + e.name) + " CHECK (" + check + ")", e.begin);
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

} // namespace

std::string Rewritten::Sql() const {
  return Join(pieces, 0, pieces.size());
}

Rewritten Rewrite(const std::string& sql, const std::vector<Token>& tokens, NameResolver& names) {
  Rewritten out = Rewriter(sql, tokens, names).Run();
  auto& p = out.pieces;
  if (!p.empty() && p[0].Is("CREATE"))
    RewriteCreateTable(p);
  else if (p.size() > 3 && p[0].Is("ALTER") && p[1].Is("TABLE"))
    RewriteAddColumn(p);
  return out;
}

std::string QuoteName(const std::string& name) {
  std::string quoted = "\"";
  for (char c : name) {
    quoted += c;
    if (c == '"')
      quoted += '"';
  }
  return quoted + "\"";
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
  auto endsList = [](const Piece& q) {
    return q.Is("FROM") || q.Is("WHERE") || q.Is("GROUP") || q.Is("HAVING") || q.Is("ORDER") ||
           q.Is("LIMIT") || q.Is("UNION") || q.Is("EXCEPT") || q.Is("INTERSECT") || q.Is("WINDOW");
  };
  size_t itemStart = i;
  for (;;) {
    if (i >= n || endsList(p[i]) || p[i].IsSymbol(",")) {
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
        shape.items.push_back(item);
      }
      if (i >= n || !p[i].IsSymbol(","))
        break;
      itemStart = ++i;
      continue;
    }
    i = p[i].IsSymbol("(") ? SkipGroup(p, i, n) : i + 1;
  }
  if (i < n && p[i].Is("FROM")) {
    shape.fromBegin = i++;
    while (i < n && !(endsList(p[i]) && !p[i].Is("FROM")))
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
