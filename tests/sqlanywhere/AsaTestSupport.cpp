/*
 * Gives each test an engine, a temporary folder and a main database of its own. SetUp works in a
 * fixed order: the folder, the engine name, the admin session that starts the engine, then the
 * database created through that session. The other sessions are built from the stored engine and
 * file names and are returned unopened.
 */
#include "AsaTestSupport.h"

#include <unistd.h>

#include <atomic>
#include <cstdlib>

using namespace vcl;
using namespace orv;

namespace asatest {

String DblibDir() {
  const char* dir = std::getenv("ORV_DBLIB_DIR");
  return Utf8ToString(dir ? dir : ORV_DBLIB_DIR_DEFAULT);
}

// The process id keeps parallel processes apart and the counter keeps calls within one apart:
// "asa" in process 4711 gives "asa4711_1", then "asa4711_2".
std::string UniqueName(const char* prefix) {
  static std::atomic<int> counter{0};
  return std::string(prefix) + std::to_string(getpid()) + "_" + std::to_string(++counter);
}

std::string Utf8(const String& text) {
  return StringToUtf8(text);
}

VCL_IMPLEMENT_CLASS(TTestSession)

int32_t TTestSession::Exec(const std::string& sql) {
  // Has to come first: the library handle and the version tested below depend on the loaded
  // library.
  InternalNeedLibrary();
  void* proc = GetProcAddress(LibraryHandle(), "dbpp_execute_imm");
  std::string text = sql;
  // Client libraries below version 7 take the module record as an extra second argument, so the
  // entry is cast to a different signature for each case.
  if (sql_lib_version < 7)
    reinterpret_cast<void(DBLIB_STDCALL*)(Tsqlca*, Tminfo*, char*, unsigned)>(proc)(
        sqlcaptr, &minfo, text.data(), 2);
  else
    reinterpret_cast<void(DBLIB_STDCALL*)(Tsqlca*, char*, unsigned)>(proc)(sqlcaptr, text.data(),
                                                                           2);
  return sqlcaptr->sqlcode;
}

Owned<TTestSession> NewSession(const char16_t* library) {
  Owned<TTestSession> session(TTestSession::Create());
  session->SetLibraryPath(DblibDir());
  session->SetLibraryFile(library);
  return session;
}

void AsaEngineTest::SetUp() {
  std::string pattern = (std::filesystem::temp_directory_path() / "asatest-XXXXXX").string();
  // mkdtemp replaces the X characters in place, so afterwards the pattern holds the real folder
  // name.
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  FDir = pattern;
  FEngine = Utf8ToString(UniqueName("asa"));
  FAdmin = UtilitySession(u"dblib17.dll", FEngine);
  FAdmin->Open();
  FDbFile = CreateDatabase("main");
}

void AsaEngineTest::TearDown() {
  FAdmin.reset();
  // With an error code remove_all does not throw, so leftover files cannot fail a test during
  // clean-up.
  std::error_code ignored;
  std::filesystem::remove_all(FDir, ignored);
}

Owned<TTestSession> AsaEngineTest::UtilitySession(const char16_t* library, const String& engine) {
  Owned<TTestSession> session = NewSession(library);
  session->SetServerType(stServer);
  session->SetLoginEngineName(engine);
  session->SetServerParams(Utf8ToString("-su " + FUtilityPassword));
  session->SetClientParams(u"dbn=utility_db");
  session->SetLoginUser(u"DBA");
  session->SetLoginPassword(Utf8ToString(FUtilityPassword));
  return session;
}

Owned<TTestSession> AsaEngineTest::DatabaseSession(const char16_t* library, TAsaServerType type) {
  Owned<TTestSession> session = NewSession(library);
  session->SetServerType(type);
  session->SetLoginEngineName(FEngine);
  session->SetLoginDatabase(FDbFile);
  session->SetLoginUser(u"DBA");
  session->SetLoginPassword(u"sql");
  return session;
}

String AsaEngineTest::CreateDatabase(const std::string& name, const std::string& password) {
  const std::string file = (FDir / (name + ".db")).string();
  // EXPECT is used because ASSERT cannot return from a function with a result; the file name is
  // returned even after a failure.
  EXPECT_EQ(
      FAdmin->Exec("CREATE DATABASE '" + file + "' DBA USER 'DBA' DBA PASSWORD '" + password + "'"),
      0)
      << Utf8(FAdmin->Status());
  return Utf8ToString(file);
}

String AsaEngineTest::UtilityParams() const {
  return u"eng=" + FEngine + u";dbn=utility_db;uid=DBA;pwd=" + Utf8ToString(FUtilityPassword);
}

bool AsaEngineTest::EngineRuns(const String& name) {
  Owned<TTestSession> probe = NewSession();
  return probe->Ping((u"eng=" + name).c_str());
}

} // namespace asatest
