#include "base/OrvUtil.h"

using namespace vcl;

namespace orv {

namespace detail {

namespace {

bool IsSeparator(char16_t c) {
  return c == 0 || c == u'\n' || c == u'\r' || c == u' ' || c == u',';
}

bool IsQuote(char16_t c) {
  return c == u'"' || c == u'\'' || c == u'`';
}

bool IsDigit(char16_t c) {
  return c >= u'0' && c <= u'9';
}

bool IsPredicateChar(char16_t c) {
  return c == u'<' || c == u'=' || c == u'>';
}

// The state of one call of ScanSQLToken: the caller's position, the start of the token
// being read and whether a "." came before it.
class TSQLScanner {
public:
  TSQLScanner(const char16_t*& position, TSQLTokenKind clause, bool lookAhead)
      : FPosition(position), FClause(clause), FLookAhead(lookAhead) {}

  TSQLTokenKind Scan(String& token);

private:
  void MarkTokenStart() {
    if (!FTokenStart)
      FTokenStart = FPosition;
  }
  TSQLTokenKind ClassifySQLWord(String& token);
  bool PeekSQLWord(const String& expected, String& token);

  const char16_t*& FPosition;
  const char16_t* FTokenStart = nullptr;
  bool FDotFlag = false;
  const TSQLTokenKind FClause;
  // A look-ahead only compares the next word's text, so its own scan looks no further:
  // nested look-aheads would change nothing and cost exponential time on runs of "IS".
  const bool FLookAhead;
};

TSQLTokenKind TSQLScanner::Scan(String& token) {
  const char16_t*& p = FPosition;
  for (;;) {
    const char16_t c = *p;
    if (IsSeparator(c)) {
      if (FTokenStart) {
        token.assign(FTokenStart, p);
        return ClassifySQLWord(token);
      }
      if (c == 0)
        return tkEnd;
      while (*p != 0 && IsSeparator(*p))
        ++p;
    } else if (IsQuote(c)) {
      const bool afterWord = FTokenStart != nullptr;
      MarkTokenStart();
      const char16_t* close = p + 1;
      while (*close != 0 && *close != c)
        ++close;
      if (*close == 0) {
        ++p;
        continue;
      }
      if (!afterWord)
        token.assign(p + 1, close);
      p = close + 1;
      if (FDotFlag)
        return tkFieldName;
      return *p == u'.' ? tkTableName : tkValue;
    } else if (c == u'.') {
      if (FTokenStart) {
        token.assign(FTokenStart, p);
        return tkTableName;
      }
      FDotFlag = true;
      ++p;
    } else if (c == u'/') {
      MarkTokenStart();
      ++p;
      if (*p == u'/') {
        while (*p != 0 && *p != u'\n' && *p != u'\r')
          ++p;
      } else if (*p == u'*') {
        ++p;
        while (*p != 0 && !(p[0] == u'*' && p[1] == u'/'))
          ++p;
        if (*p != 0)
          p += 2;
      } else {
        continue;
      }
      token.assign(FTokenStart, p);
      return tkComment;
    } else if (IsDigit(c) && !FTokenStart) {
      const char16_t* start = p;
      while (IsDigit(*p) || *p == u'.')
        ++p;
      token.assign(start, p);
      return tkNumber;
    } else if (IsPredicateChar(c) && !FTokenStart) {
      const char16_t* start = p;
      while (IsPredicateChar(*p))
        ++p;
      token.assign(start, p);
      return tkPredicate;
    } else if (c == u':') {
      MarkTokenStart();
      ++p;
      if (*p == u'=') {
        ++p;
        token.assign(FTokenStart, p);
        return tkAssignment;
      }
    } else {
      MarkTokenStart();
      ++p;
    }
  }
}

TSQLTokenKind TSQLScanner::ClassifySQLWord(String& token) {
  const auto is = [&token](const char16_t* word) { return AnsiSameText(token, word); };
  if (token.empty())
    return tkEnd;
  if (FClause == tkSelect && token == u"*")
    return tkAsterisk;
  if (FDotFlag)
    return tkFieldName;
  if (FClause == tkSelect && is(u"DISTINCT"))
    return tkDistinct;
  if (is(u"ASC") || is(u"ASCENDING"))
    return tkAscending;
  if (is(u"DESC") || is(u"DESCENDING"))
    return tkDescending;
  if (is(u"SELECT"))
    return tkSelect;
  if (is(u"AND"))
    return tkAnd;
  if (is(u"OR"))
    return tkOr;
  if (is(u"LIKE"))
    return tkLike;
  if (is(u"IS")) {
    if (PeekSQLWord(u"NULL", token))
      return tkIsNull;
    const char16_t* position = FPosition;
    const String word = token;
    if (PeekSQLWord(u"NOT", token) && PeekSQLWord(u"NULL", token))
      return tkIsNotNull;
    FPosition = position;
    token = word;
    return tkValue;
  }
  if (is(u"FROM"))
    return tkFrom;
  if (is(u"WHERE"))
    return tkWhere;
  if (is(u"GROUP") && PeekSQLWord(u"BY", token))
    return tkGroupBy;
  if (is(u"HAVING"))
    return tkHaving;
  if (is(u"UNION"))
    return tkUnion;
  if (is(u"PLAN"))
    return tkPlan;
  if (is(u"FOR") && PeekSQLWord(u"UPDATE", token))
    return tkForUpdate;
  if (is(u"ORDER") && PeekSQLWord(u"BY", token))
    return tkOrderBy;
  if (is(u"NULL"))
    return tkValue;
  return FClause == tkFrom ? tkTableName : tkFieldName;
}

bool TSQLScanner::PeekSQLWord(const String& expected, String& token) {
  if (!FLookAhead)
    return false;
  const char16_t* ahead = FPosition;
  String next;
  TSQLScanner(ahead, FClause, false).Scan(next);
  if (!AnsiSameText(next, expected))
    return false;
  token += u' ';
  token += next;
  FPosition = ahead;
  return true;
}

bool IsClause(TSQLTokenKind kind) {
  return kind >= tkSelect && kind <= tkForUpdate;
}

// Reads tokens for the SQL-text routines, following the clause each clause keyword opens.
class TSQLReader {
public:
  explicit TSQLReader(const String& sql) : FPosition(sql.c_str()) {}

  TSQLTokenKind Next() {
    const TSQLTokenKind kind = ScanSQLToken(FPosition, FToken, FClause);
    if (IsClause(kind))
      FClause = kind;
    return kind;
  }
  // Reads up to the given clause keyword; false when the text ends first.
  bool SkipTo(TSQLTokenKind clause) {
    for (TSQLTokenKind kind = Next(); kind != clause; kind = Next())
      if (kind == tkEnd)
        return false;
    return true;
  }
  const String& Token() const { return FToken; }
  TSQLTokenKind Clause() const { return FClause; }

private:
  const char16_t* FPosition;
  String FToken;
  TSQLTokenKind FClause = tkNone;
};

} // namespace

TSQLTokenKind ScanSQLToken(const char16_t*& position, String& token, TSQLTokenKind clause) {
  token.clear();
  return TSQLScanner(position, clause, true).Scan(token);
}

} // namespace detail

using namespace detail;

namespace {

// The owner (empty when the text names none) and the name of the first table of the FROM
// clause; false when there is none.
bool FirstTable(const String& sql, String& owner, String& table) {
  TSQLReader reader(sql);
  if (!reader.SkipTo(tkFrom))
    return false;
  for (;;) {
    const TSQLTokenKind kind = reader.Next();
    if (kind == tkEnd || (IsClause(kind) && kind != tkFrom))
      return false;
    if (kind == tkTableName || kind == tkValue)
      break;
  }
  table = reader.Token();
  owner.clear();
  if (reader.Next() == tkFieldName) {
    owner = table;
    table = reader.Token();
  }
  return true;
}

} // namespace

String OrvGetTableNameFromSQL(const String& sql) {
  String owner, table;
  return FirstTable(sql, owner, table) ? table : String();
}

String OrvGetTableOwnerFromSQL(const String& sql) {
  String owner, table;
  return FirstTable(sql, owner, table) ? owner : String();
}

String OrvGetOrderByFromSQL(const String& sql, String& directions) {
  String fields;
  directions.clear();
  TSQLReader reader(sql);
  if (!reader.SkipTo(tkOrderBy))
    return fields;
  // A field listed without its direction yet.
  bool pending = false;
  while (reader.Clause() == tkOrderBy) {
    const TSQLTokenKind kind = reader.Next();
    if (kind == tkEnd)
      break;
    if (kind == tkFieldName || kind == tkValue || kind == tkNumber) {
      if (pending)
        OrvConcateEmptyField(directions, u";", u"ASC");
      // An item of empty text ('') or one holding the separator ("a;b") cannot stand in the
      // list, so it is left out together with the direction that follows it.
      const String& item = reader.Token();
      pending = !item.empty() && item.find(u';') == String::npos;
      if (pending)
        OrvConcateEmptyField(fields, u";", item);
    } else if (kind == tkDescending) {
      if (pending)
        OrvConcateEmptyField(directions, u";", u"DESC");
      pending = false;
    }
  }
  if (pending)
    OrvConcateEmptyField(directions, u";", u"ASC");
  return fields;
}

String OrvGetParamsFromSQL(const String& sql) {
  String names;
  TSQLReader reader(sql);
  for (TSQLTokenKind kind = reader.Next(); kind != tkEnd; kind = reader.Next()) {
    const String& token = reader.Token();
    const size_t colon = token.find(u':');
    if (kind != tkFieldName || colon == String::npos || colon + 1 == token.size())
      continue;
    const size_t end = token.find_first_of(u" ),", colon + 1);
    OrvConcateEmptyField(names, u";", token.substr(colon + 1, end - colon - 1));
  }
  return names;
}

} // namespace orv
