#pragma once
// Connection options: the known names, their defaults and the values they accept.
#include <map>
#include <string>

namespace dblib {

class Options {
public:
  Options();
  // SqlError(kBadOption) for an unknown name.
  std::string Get(const std::string& name) const;
  // Normalises the value (ON/OFF in capitals, numbers as digits); SqlError(kBadOptionValue)
  // when the option does not accept it. An empty value restores the default.
  void Set(const std::string& name, const std::string& value);

  int IsolationLevel() const { return FIsolationLevel; }
  // Milliseconds a lock conflict waits; 0 waits without limit.
  long BlockingTimeout() const { return FBlockingTimeout; }
  bool RowCounts() const { return FRowCounts; }

  // The canonical (lower-case) name of a known option; SqlError(kBadOption) otherwise.
  static std::string CanonicalName(const std::string& name);
  static std::string Normalize(const std::string& name, const std::string& value);

private:
  void Cache();

  std::map<std::string, std::string> FValues;
  // The values requests read, kept as numbers.
  int FIsolationLevel = 0;
  long FBlockingTimeout = 0;
  bool FRowCounts = false;
};

} // namespace dblib
