#pragma once
// Connection strings ("key=value" parts separated by ";", values optionally in braces) and
// engine start lines (parsed for the options the engine knows, never executed).
#include <map>
#include <string>
#include <vector>

namespace dblib {

class ConnectionParameters {
public:
  // Keys are stored under their short names: eng, dbn, dbf, uid, pwd, start, autostop, debug,
  // links. The last occurrence of a key wins.
  bool Has(const std::string& key) const { return FValues.count(key) != 0; }
  std::string Get(const std::string& key) const;
  const std::vector<std::string>& UnknownKeys() const { return FUnknownKeys; }
  // Free start-line text found among the parts (only where start text is allowed).
  const std::string& StartText() const { return FStartText; }
  // The parts again as "key=value" with the quoting they are read with, start-line text as a
  // "start" part, the password and any utility password shown as ***.
  std::string Masked() const;

private:
  friend ConnectionParameters ParseConnectionString(const std::string&, bool);
  std::map<std::string, std::string> FValues;
  std::vector<std::string> FUnknownKeys;
  std::string FStartText;
};

// Throws SqlError(kBadConnectionString) for a malformed string. With allowStartText, a part
// that is not "identifier=value" is engine start-line text (db_start_engine takes both).
ConnectionParameters ParseConnectionString(const std::string& text, bool allowStartText = false);

struct StartLineDatabase {
  std::string file;
  std::string name; // empty: the file's prefix
};

struct StartLine {
  std::string engineName;
  bool hasUtilityPassword = false;
  std::string utilityPassword;
  std::vector<StartLineDatabase> databases;
  std::vector<std::string> ignoredOptions;
};

// Throws SqlError(kBadStartLine) when a known option lacks its argument.
StartLine ParseStartLine(const std::string& line);
// The line again with every token that ParseStartLine reads as a utility password shown as ***.
std::string MaskStartLine(const std::string& line);

// The file name without folder and extension.
std::string FilePrefix(const std::string& path);
bool EqualNoCase(const std::string& a, const std::string& b);
// The same against a word of 7-bit ASCII (a keyword), without a string made of it.
inline bool EqualNoCase(const std::string& a, const char* word) {
  auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; };
  size_t i = 0;
  for (; i < a.size(); ++i)
    if (!word[i] ||
        lower(static_cast<unsigned char>(a[i])) != lower(static_cast<unsigned char>(word[i])))
      return false;
  return !word[i];
}
std::string LowerCase(std::string text);

} // namespace dblib
