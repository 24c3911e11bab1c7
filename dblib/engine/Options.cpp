#include "dblib/engine/Options.h"

#include "dblib/engine/ConnectionString.h"
#include "dblib/engine/Status.h"

#include <algorithm>
#include <cctype>

namespace dblib {

namespace {

struct OptionDefinition {
  const char* name;
  const char* defaultValue;
  std::string (*normalize)(const std::string& value); // empty result: not accepted
};

std::string UpperCase(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return text;
}

std::string Digits(const std::string& value, long low, long high) {
  if (value.empty() || value.size() > 9 ||
      !std::all_of(value.begin(), value.end(), [](unsigned char c) { return std::isdigit(c); }))
    return {};
  long n = std::stol(value);
  return n < low || n > high ? std::string() : std::to_string(n);
}

std::string OnOff(const std::string& value) {
  std::string v = UpperCase(value);
  if (v == "ON" || v == "YES" || v == "TRUE" || v == "1")
    return "ON";
  if (v == "OFF" || v == "NO" || v == "FALSE" || v == "0")
    return "OFF";
  return {};
}

const OptionDefinition kOptions[] = {
    {"ansi_update_constraints", "CURSORS",
     [](const std::string& v) {
       std::string u = UpperCase(v);
       return u == "OFF" || u == "CURSORS" || u == "STRICT" ? u : std::string();
     }},
    {"blocking_timeout", "30000", [](const std::string& v) { return Digits(v, 0, 86400000); }},
    {"isolation_level", "0", [](const std::string& v) { return Digits(v, 0, 3); }},
    {"row_counts", "OFF", OnOff},
};

const OptionDefinition& Definition(const std::string& name) {
  auto it = std::find_if(std::begin(kOptions), std::end(kOptions),
                         [&](const OptionDefinition& d) { return EqualNoCase(d.name, name); });
  if (it == std::end(kOptions))
    throw SqlError(kBadOption, name);
  return *it;
}

std::string Trimmed(const std::string& s) {
  size_t b = s.find_first_not_of(" \t\r\n"), e = s.find_last_not_of(" \t\r\n");
  return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

} // namespace

Options::Options() {
  for (const auto& d : kOptions)
    FValues[d.name] = d.defaultValue;
  Cache();
}

void Options::Cache() {
  FIsolationLevel = std::stoi(FValues.at("isolation_level"));
  FBlockingTimeout = std::stol(FValues.at("blocking_timeout"));
  FRowCounts = FValues.at("row_counts") == "ON";
}

std::string Options::CanonicalName(const std::string& name) {
  return Definition(name).name;
}

std::string Options::Normalize(const std::string& name, const std::string& value) {
  const OptionDefinition& d = Definition(name);
  std::string v = Trimmed(value);
  if (v.empty())
    return d.defaultValue;
  std::string normal = d.normalize(v);
  if (normal.empty())
    throw SqlError(kBadOptionValue, std::string(d.name) + " = '" + v + "'");
  return normal;
}

std::string Options::Get(const std::string& name) const {
  return FValues.at(CanonicalName(name));
}

void Options::Set(const std::string& name, const std::string& value) {
  std::string normal = Normalize(name, value);
  FValues[CanonicalName(name)] = normal;
  Cache();
}

} // namespace dblib
