// The engine's connection strings and start lines, on any text: parsing succeeds or fails
// with the parser's own error; the debug text of what was read reads back as the same parts
// with the secrets hidden, and never shows a utility password.
#include "dblib/engine/ConnectionString.h"
#include "dblib/engine/Status.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

using namespace dblib;

namespace {

// Parses any text as a start line and as a connection string, masks it, parses the masked form and
// compares the two results. The first input byte only picks the startText argument; the rest is
// the text. A broken expectation aborts, which the fuzzer records as a crash, while a refusal with
// the expected code just ends that path.
void Require(bool condition) {
  if (!condition)
    std::abort();
}

// An SqlError with another code aborts; any other exception type is not caught here and ends the
// run.
template <class F>
auto Refused(int32_t code, F parse) -> std::optional<decltype(parse())> {
  try {
    return parse();
  } catch (const SqlError& e) {
    Require(e.Code() == code);
    return std::nullopt;
  }
}

const char* const kKeys[] = {"eng",   "dbn",      "dbf",   "uid",  "pwd",
                             "start", "autostop", "debug", "links"};

void CheckStartLine(const std::string& line) {
  auto read = Refused(kBadStartLine, [&] { return ParseStartLine(line); });
  // Masking runs before the parse result is looked at, so it also meets lines the parser refuses.
  const std::string masked = MaskStartLine(line);
  if (!read)
    return;
  auto again = Refused(kBadStartLine, [&] { return ParseStartLine(masked); });
  Require(again.has_value());
  Require(again->engineName == read->engineName);
  Require(again->hasUtilityPassword == read->hasUtilityPassword);
  if (read->hasUtilityPassword)
    Require(again->utilityPassword == "***");
  Require(again->databases.size() == read->databases.size());
  for (size_t i = 0; i < read->databases.size(); ++i)
    Require(again->databases[i].file == read->databases[i].file &&
            again->databases[i].name == read->databases[i].name);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0)
    return 0;
  const bool startText = data[0] & 1;
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  CheckStartLine(text);
  auto parts =
      Refused(kBadConnectionString, [&] { return ParseConnectionString(text, startText); });
  if (!parts)
    return 0;
  const std::string masked = parts->Masked();
  auto again = Refused(kBadConnectionString, [&] { return ParseConnectionString(masked); });
  Require(again.has_value() && again->UnknownKeys().empty() && again->StartText().empty());
  for (const char* key : kKeys) {
    const std::string k = key;
    // The masked form gives start text under the start key, so that key may be new there; its
    // value is left out of the comparison below.
    const bool hasStart = k == "start" && !parts->StartText().empty();
    Require(again->Has(k) == (parts->Has(k) || hasStart));
    if (k == "pwd" && parts->Has(k))
      Require(again->Get(k) == "***");
    else if (k != "start")
      Require(again->Get(k) == parts->Get(k));
  }
  // Start lines nested in the connection string get the same check as a bare one.
  CheckStartLine(parts->Get("start"));
  CheckStartLine(parts->StartText());
  return 0;
}
