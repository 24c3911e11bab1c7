/*
 * Parses connection strings and engine start lines, and writes both back with the passwords it
 * recognises replaced by asterisks. ParseConnectionString walks the text part by part, keeps known
 * keys under one short name each and, where allowed, gathers parts that are not key=value as
 * start-line text. ReadStartLine serves both ParseStartLine, which throws on a malformed line, and
 * MaskStartLine, which must print such a line too and hides the tokens that were marked during
 * reading.
 */
#include "dblib/engine/ConnectionString.h"

#include "dblib/engine/Status.h"

#include <algorithm>
#include <cctype>

namespace dblib {

namespace {

// The left names are in lower case because the parser lowers a key before the lookup. The right
// ones are the names under which values are stored, so Get finds "uid" but not "userid".
const std::map<std::string, std::string>& KeySynonyms() {
  static const std::map<std::string, std::string> synonyms = {
      {"eng", "eng"},     {"enginename", "eng"},   {"dbn", "dbn"},     {"databasename", "dbn"},
      {"dbf", "dbf"},     {"databasefile", "dbf"}, {"uid", "uid"},     {"userid", "uid"},
      {"pwd", "pwd"},     {"password", "pwd"},     {"start", "start"}, {"autostop", "autostop"},
      {"debug", "debug"}, {"links", "links"},
  };
  return synonyms;
}

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Line ends are stripped in either case, spaces and tabs only with blanks set. Text made up of
// nothing else becomes empty.
std::string Trim(const std::string& s, bool blanks) {
  auto strip = [blanks](char c) { return c == '\r' || c == '\n' || (blanks && IsBlank(c)); };
  size_t b = 0, e = s.size();
  while (b < e && strip(s[b]))
    ++b;
  while (e > b && strip(s[e - 1]))
    --e;
  return s.substr(b, e - b);
}

bool IsIdentifier(const std::string& s) {
  return !s.empty() && std::all_of(s.begin(), s.end(),
                                   [](unsigned char c) { return std::isalnum(c) || c == '_'; });
}

void AppendStartText(std::string& to, const std::string& part) {
  std::string p = Trim(part, true);
  if (p.empty())
    return;
  if (!to.empty())
    to += ' ';
  to += p;
}

// Writes a value so that ParseConnectionString reads it back: "a;b}c" becomes "{a;b}}c}". A
// closing brace alone needs no braces around the value, because the parser looks for them only at
// its start.
std::string BraceIfNeeded(const std::string& value) {
  bool plain = value.find(';') == std::string::npos && (value.empty() || value[0] != '{') &&
               (value.empty() || (!IsBlank(value.front()) && !IsBlank(value.back())));
  if (plain)
    return value;
  std::string out = "{";
  for (char c : value)
    out += c == '}' ? std::string("}}") : std::string(1, c);
  return out + "}";
}

std::vector<std::string> SplitCommandLine(const std::string& line) {
  std::vector<std::string> tokens;
  std::string current;
  bool inToken = false, quoted = false;
  // Quotes may open and close inside a token and are dropped: a"b c"d is the one token "ab cd".
  // Setting inToken at a quote lets "" count as an empty token. A quote left open runs to the end
  // of the line.
  for (char c : line) {
    if (c == '"') {
      quoted = !quoted;
      inToken = true;
    } else if (IsBlank(c) && !quoted) {
      if (inToken)
        tokens.push_back(current);
      current.clear();
      inToken = false;
    } else {
      current += c;
      inToken = true;
    }
  }
  if (inToken)
    tokens.push_back(current);
  return tokens;
}

std::string Extension(const std::string& path) {
  size_t slash = path.find_last_of("/\\");
  size_t dot = path.rfind('.');
  // A dot before the last slash belongs to a directory: "v1.2/sales" has no extension, while
  // "v1.2/Sales.DB" has ".db".
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
    return {};
  return LowerCase(path.substr(dot));
}

} // namespace

bool EqualNoCase(const std::string& a, const std::string& b) {
  // Bytes that are the same need no lowering: names mostly compare so.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           // The casts matter: std::tolower is undefined for a negative char, which bytes above
           // 127 are where char is signed.
           return x == y || std::tolower(static_cast<unsigned char>(x)) ==
                                std::tolower(static_cast<unsigned char>(y));
         });
}

std::string LowerCase(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

std::string FilePrefix(const std::string& path) {
  size_t slash = path.find_last_of("/\\");
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  // Only the last extension goes: "/data/a.b.db" gives "a.b".
  size_t dot = name.rfind('.');
  return dot == std::string::npos ? name : name.substr(0, dot);
}

std::string ConnectionParameters::Get(const std::string& key) const {
  // An absent key and one with an empty value look the same to the caller.
  auto it = FValues.find(key);
  return it == FValues.end() ? std::string() : it->second;
}

std::string ConnectionParameters::Masked() const {
  std::string out;
  auto part = [&out](const std::string& key, const std::string& value) {
    out += (out.empty() ? "" : ";") + key + "=" + BraceIfNeeded(value);
  };
  // Only known keys are written; FUnknownKeys does not appear in the result.
  for (const auto& [key, value] : FValues)
    part(key, key == "pwd" ? "***" : key == "start" ? MaskStartLine(value) : value);
  // Start-line text among the parts is a start line as well.
  if (!FStartText.empty())
    part("start", MaskStartLine(FStartText));
  return out;
}

ConnectionParameters ParseConnectionString(const std::string& text, bool allowStartText) {
  ConnectionParameters result;
  size_t i = 0, n = text.size();
  while (i < n) {
    while (i < n && IsBlank(text[i]))
      ++i;
    if (i >= n)
      break;
    if (text[i] == ';') {
      ++i;
      continue;
    }
    size_t partEnd = text.find(';', i);
    size_t eq = text.find('=', i);
    if (partEnd == std::string::npos)
      partEnd = n;
    // An equals sign past the next semicolon belongs to a later part: in "-x;dbn=a" the first part
    // has no key. "-n a=b" has one with a blank in it, which fails IsIdentifier, so it is start
    // text as well.
    std::string key = eq == std::string::npos || eq > partEnd ? std::string()
                                                              : Trim(text.substr(i, eq - i), true);
    if (!IsIdentifier(key)) {
      std::string part = text.substr(i, partEnd - i);
      if (!allowStartText)
        throw SqlError(kBadConnectionString, "'" + Trim(part, true) + "' is not key=value");
      AppendStartText(result.FStartText, part);
      i = partEnd;
      continue;
    }
    size_t v = eq + 1;
    std::string value;
    while (v < n && (text[v] == ' ' || text[v] == '\t') && v + 1 < n && text[v + 1] == '{')
      ++v;
    // Within braces a semicolon is plain text and "}}" stands for one brace, so "{a;b}}c}" gives
    // "a;b}c". The end of the part is then where the closing brace is found, not partEnd.
    if (v < n && text[v] == '{') {
      size_t j = v + 1;
      bool closed = false;
      while (j < n) {
        if (text[j] == '}') {
          if (j + 1 < n && text[j + 1] == '}') {
            value += '}';
            j += 2;
            continue;
          }
          closed = true;
          ++j;
          break;
        }
        value += text[j++];
      }
      if (!closed)
        throw SqlError(kBadConnectionString, "the braces of '" + key + "' are not closed");
      while (j < n && IsBlank(text[j]))
        ++j;
      if (j < n && text[j] != ';')
        throw SqlError(kBadConnectionString, "text follows the closing brace of '" + key + "'");
      i = j;
    } else {
      // Only line ends are trimmed here, so the blank in "uid= bob" stays part of the value.
      value = Trim(text.substr(v, partEnd - v), false);
      i = partEnd;
    }
    // Of repeated keys the last wins, also across synonyms: "uid=a;userid=b" leaves uid as b. An
    // unknown key is noted as it was written and its value dropped.
    auto synonym = KeySynonyms().find(LowerCase(key));
    if (synonym == KeySynonyms().end())
      result.FUnknownKeys.push_back(key);
    else
      result.FValues[synonym->second] = value;
  }
  return result;
}

namespace {

// Reads the tokens of a start line and marks the tokens it takes as utility passwords. Strict
// reading refuses a known option without its argument and a -n that follows no database file;
// otherwise reading goes on past them.
StartLine ReadStartLine(const std::vector<std::string>& tokens, std::vector<bool>& secret,
                        bool strict) {
  StartLine result;
  secret.assign(tokens.size(), false);
  size_t i = 0;
  auto looksLikeFile = [](const std::string& t) { return !Extension(t).empty(); };
  // A first token with another extension is not skipped: "sales.db -n one" begins with a database.
  if (!tokens.empty() && tokens[0][0] != '-' &&
      (Extension(tokens[0]).empty() || Extension(tokens[0]) == ".exe"))
    i = 1; // the program name
  for (; i < tokens.size(); ++i) {
    const std::string& token = tokens[i];
    if (token.empty() || token[0] != '-') {
      result.databases.push_back({token, {}});
      continue;
    }
    std::string option = LowerCase(token);
    bool hasArgument = i + 1 < tokens.size();
    if (option == "-n" || option == "-su") {
      if (!hasArgument) {
        if (strict)
          throw SqlError(kBadStartLine, "the option " + token + " needs a value");
        break;
      }
      // Before any database file -n names the engine, after one that file: "srv -n one a.db -n
      // two" gives the engine one and a.db the name two.
      const std::string& value = tokens[++i];
      if (option == "-su") {
        result.hasUtilityPassword = true;
        result.utilityPassword = value;
        secret[i] = true;
      } else if (result.databases.empty()) {
        result.engineName = value;
      } else if (result.databases.back().name.empty()) {
        result.databases.back().name = value;
      } else if (strict) {
        throw SqlError(kBadStartLine, "-n " + value + " follows no database file");
      }
      continue;
    }
    std::string ignored = token;
    // The next token counts as the option's argument unless it begins with a dash or has an
    // extension: "-c 8m sales.db" gives the ignored option "-c 8m" and the database sales.db.
    if (hasArgument && tokens[i + 1][0] != '-' && !looksLikeFile(tokens[i + 1]))
      ignored += " " + tokens[++i];
    result.ignoredOptions.push_back(ignored);
  }
  return result;
}

} // namespace

StartLine ParseStartLine(const std::string& line) {
  std::vector<bool> secret;
  return ReadStartLine(SplitCommandLine(line), secret, true);
}

std::string MaskStartLine(const std::string& line) {
  std::vector<std::string> tokens = SplitCommandLine(line);
  std::vector<bool> secret;
  // Not strict, so that a line ParseStartLine refuses can still be printed. The marks match the
  // tokens by index.
  ReadStartLine(tokens, secret, false);
  std::string out;
  for (size_t i = 0; i < tokens.size(); ++i) {
    if (!out.empty())
      out += ' ';
    // Quoted as the line is read: a token with blanks, or an empty one, in double quotes.
    bool quoted = tokens[i].empty() || std::any_of(tokens[i].begin(), tokens[i].end(), IsBlank);
    // The mask goes before the quoting, so a hidden value shows neither its length nor its blanks.
    out += secret[i] ? "***" : quoted ? "\"" + tokens[i] + "\"" : tokens[i];
  }
  return out;
}

} // namespace dblib
