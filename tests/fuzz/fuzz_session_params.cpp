// The session's connection strings as a round trip: whatever text the engine name, database,
// user and password settings hold, the engine reads back each part the session writes as the
// same key and value, and no other part. Texts holding a NUL are out of reach: the library
// takes zero-terminated text.
#include "base/OrvUtil.h"
#include "dblib/engine/ConnectionString.h"
#include "dblib/engine/Status.h"
#include "sqlanywhere/OrvAsa.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdlib>
#include <map>
#include <string>

using namespace vcl;

namespace {

class TParamsSession : public orv::TAsaSession {
  VCL_CLASS(TParamsSession, orv::TAsaSession)

  static TParamsSession* Create() { return Construct(new TParamsSession()); }

  using TAsaSession::GetConnectDatabaseParams;
  using TAsaSession::GetConnectEngineParams;
  using TAsaSession::GetStartDatabaseParams;
  using TAsaSession::GetStopRemoteParams;

protected:
  TParamsSession() : TAsaSession(nullptr) {}
};

VCL_IMPLEMENT_CLASS(TParamsSession)

using Parts = std::map<std::string, std::string>;

void Require(bool condition) {
  if (!condition)
    std::abort();
}

bool Blank(const String& value) {
  return Trim(value).empty();
}

// Adds the part when the setting it comes from is not blank.
void Expect(Parts& parts, const char* key, const String& setting, const String& value) {
  if (!Blank(setting))
    parts[key] = StringToUtf8(value);
}

void RoundTrip(const String& params, const Parts& expected) {
  dblib::ConnectionParameters read;
  try {
    read = dblib::ParseConnectionString(StringToUtf8(params));
  } catch (const dblib::SqlError&) {
    std::abort();
  }
  Require(read.UnknownKeys().empty() && read.StartText().empty());
  for (const char* key :
       {"eng", "dbn", "dbf", "uid", "pwd", "start", "autostop", "debug", "links"}) {
    auto it = expected.find(key);
    Require(read.Has(key) == (it != expected.end()));
    if (it != expected.end())
      Require(read.Get(key) == it->second);
  }
}

String FileNameOf(const String& path) {
  const size_t delimiter = path.find_last_of(u"\\/:");
  return delimiter == String::npos ? path : path.substr(delimiter + 1);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  String settings[4];
  for (String& setting : settings) {
    setting = Utf8ToString(input.ConsumeRandomLengthString(64));
    if (setting.find(u'\0') != String::npos)
      return 0;
  }
  const auto& [engine, database, user, password] = settings;
  Owned<TParamsSession> session(TParamsSession::Create());
  session->SetLoginEngineName(engine);
  session->SetLoginDatabase(database);
  session->SetLoginUser(user);
  session->SetLoginPassword(password);

  Parts engineOnly;
  const String prefix = orv::OrvExtractFilePrefix(database);
  if (!Blank(engine))
    engineOnly["eng"] = StringToUtf8(engine);
  else if (!prefix.empty())
    engineOnly["eng"] = StringToUtf8(prefix);
  RoundTrip(session->GetConnectEngineParams(), engineOnly);

  Parts connect = engineOnly;
  Expect(connect, "dbn", database, prefix);
  Expect(connect, "uid", user, user);
  Expect(connect, "pwd", password, password);
  RoundTrip(session->GetConnectDatabaseParams(), connect);

  Parts start = engineOnly;
  Expect(start, "dbf", database, database);
  Expect(start, "dbn", database, prefix);
  RoundTrip(session->GetStartDatabaseParams(), start);

  Parts stop = engineOnly;
  Expect(stop, "dbf", database, FileNameOf(database));
  Expect(stop, "dbn", database, prefix);
  RoundTrip(session->GetStopRemoteParams(), stop);
  return 0;
}
