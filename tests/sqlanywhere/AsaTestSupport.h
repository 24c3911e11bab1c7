#pragma once
// What the driver's tests share: a session class that opens the driver's inner workings to
// the tests, and a fixture with an engine and a database of its own in a temporary folder.
#include "sqlanywhere/OrvAsa.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace asatest {

// The folder of the client builds.
vcl::String DblibDir();
// A name no other test process uses.
std::string UniqueName(const char* prefix);
std::string Utf8(const vcl::String& text);

class TTestSession : public orv::TAsaSession {
  VCL_CLASS(TTestSession, orv::TAsaSession)

  static TTestSession* Create(vcl::TComponent* owner = nullptr) {
    return vcl::Construct(new TTestSession(owner));
  }

  // Runs a statement without host variables on the area in use; returns its sqlcode.
  int32_t Exec(const std::string& sql);
  // The last status as the session words it (through Check, without raising).
  vcl::String Status() {
    Check(nullptr, 0, 0, false);
    return LastError();
  }

  vcl::Byte LibVersion() const { return sql_lib_version; }
  vcl::Byte EngVersion() const { return sql_eng_version; }
  const orv::Tminfo& ModuleRecord() const { return minfo; }
  orv::Tsqlca* OwnArea() { return &sqlca; }
  orv::Tsqlca* AreaInUse() const { return sqlcaptr; }

  using TAsaSession::Check;
  using TAsaSession::CheckPopError;
  using TAsaSession::CheckPushError;
  using TAsaSession::DebugMessageCall;
  using TAsaSession::GetConnectDatabaseParams;
  using TAsaSession::GetConnectEngineParams;
  using TAsaSession::GetEngineParam;
  using TAsaSession::GetStartDatabaseParams;
  using TAsaSession::GetStartRemoteParams;
  using TAsaSession::GetStopRemoteParams;
  using TAsaSession::InternalNeedLibrary;
  using TAsaSession::Loaded;
  using TAsaSession::ServerMessageCall;
  using TAsaSession::SetAnsiUpdateConstraints;

protected:
  explicit TTestSession(vcl::TComponent* owner) : TAsaSession(owner) {}
};

// A session of the client build, not connected.
vcl::Owned<TTestSession> NewSession(const char16_t* library = u"dblib17.dll");

// A temporary folder and an engine of the test's own, started with a utility password by a
// session that stays connected to its utility database, with one database "main" created.
class AsaEngineTest : public ::testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;

  // A server-type session that starts the engine (or finds it running) with the utility
  // password and logs in to its utility database (not connected yet).
  vcl::Owned<TTestSession> UtilitySession(const char16_t* library, const vcl::String& engine);
  // A session that logs in to the main database as DBA (not connected yet).
  vcl::Owned<TTestSession> DatabaseSession(const char16_t* library = u"dblib17.dll",
                                           orv::TAsaServerType type = orv::stServer);
  // Creates a database through the utility database; returns its file name.
  vcl::String CreateDatabase(const std::string& name, const std::string& password = "sql");
  // The connection string of the utility database.
  vcl::String UtilityParams() const;
  static bool EngineRuns(const vcl::String& name);

  std::filesystem::path FDir;
  vcl::String FEngine;
  const std::string FUtilityPassword = "utilpw";
  vcl::String FDbFile;
  vcl::Owned<TTestSession> FAdmin;
};

} // namespace asatest
