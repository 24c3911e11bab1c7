// The session class: defaults and published settings, connection strings, loading, binding
// and initialising libraries, and the version probe.
#include "AsaTestSupport.h"

#include <cstring>

using namespace vcl;
using namespace orv;
using namespace asatest;

namespace {

// Needs no engine: the session is created, asked for its settings and released, and it never
// connects.
TEST(OrvAsaSession, NewSessionHasTheDefaults) {
  Owned<TAsaSession> session(TAsaSession::Create(nullptr));
  EXPECT_EQ(session->LibraryFile(), u"dblib7.dll");
  EXPECT_EQ(session->ServerType(), stClient);
  EXPECT_EQ(session->TransIsolation(), atUnchanged);
  EXPECT_TRUE(session->WantRowCounts());
  EXPECT_FALSE(session->TrimBlanks());
  EXPECT_TRUE(session->AutoCommit());
  EXPECT_TRUE(session->CommitOnDisconnect());
  EXPECT_TRUE(session->KeepConnection());
  EXPECT_TRUE(session->ConnectOnLoading());
  EXPECT_TRUE(session->ClientParams().empty());
  EXPECT_TRUE(session->ServerParams().empty());
  EXPECT_FALSE(session->Connected());
  // Creating a session loads nothing. The library is loaded only when it is first needed.
  EXPECT_EQ(session->LibraryHandle(), 0u);
}

TEST(OrvAsaSession, PublishesItsSettingsInOrderWithTheirDefaults) {
  std::vector<String> names;
  // The names are gathered in the order the class publishes them. Since whole lists are compared,
  // a property that is added, removed or moved fails the test.
  for (const TPropInfo* prop : GetPropList(TAsaSession::StaticClass()))
    names.push_back(prop->Name);
  const std::vector<String> expected = {u"Name",
                                        u"Tag",
                                        u"AutoCommit",
                                        u"ClientParams",
                                        u"CommitOnDisconnect",
                                        u"Connected",
                                        u"ConnectOnLoading",
                                        u"KeepConnection",
                                        u"LibraryFile",
                                        u"LibraryPath",
                                        u"LoginDatabase",
                                        u"LoginEngineName",
                                        u"LoginPassword",
                                        u"LoginUser",
                                        u"OEMConvert",
                                        u"ServerParams",
                                        u"ServerType",
                                        u"TransIsolation",
                                        u"TrimBlanks",
                                        u"WantExceptions",
                                        u"WantRowCounts",
                                        u"AfterConnect",
                                        u"BeforeConnect",
                                        u"AfterDisconnect",
                                        u"BeforeDisconnect",
                                        u"OnBackup",
                                        u"OnConnectionDropped",
                                        u"OnConnectionTerminated",
                                        u"OnDebugMessage",
                                        u"OnError",
                                        u"OnLocateServers",
                                        u"OnServerFinish",
                                        u"OnServerMessage",
                                        u"OnServerStart",
                                        u"OnServerWait"};
  EXPECT_EQ(names, expected);

  Owned<TAsaSession> session(TAsaSession::Create(nullptr));
  // The declared default of a property must equal the value a new session has. Form streaming
  // leaves out values equal to the default, so a mismatch would change a setting between saving
  // and loading.
  for (const char16_t* name : {u"AutoCommit", u"ServerType", u"TransIsolation", u"TrimBlanks",
                               u"WantRowCounts", u"Connected", u"WantExceptions"})
    EXPECT_TRUE(IsDefaultPropValue(session.get(), GetPropInfo(session->ClassType(), name)))
        << StringToUtf8(name);

  // Sets the properties through their type information, as a form reader does, and reads them back
  // through the typed getters.
  SetPropValue(session.get(), u"ServerType", Int64(stWorkgroup));
  SetPropValue(session.get(), u"TransIsolation", Int64(atSerializable));
  EXPECT_EQ(session->ServerType(), stWorkgroup);
  EXPECT_EQ(GetEnumName(TAsaTransIsolationInfo(), session->TransIsolation()), u"atSerializable");
  EXPECT_FALSE(IsDefaultPropValue(session.get(), GetPropInfo(session->ClassType(), u"ServerType")));
}

// A form that still contains a password can be read, and the session takes the value. The property
// is never marked as stored, so saving the form again drops it.
TEST(OrvAsaSession, LoginPasswordIsReadButNeverStored) {
  Owned<TAsaSession> session(TAsaSession::Create(nullptr));
  const TPropInfo& password = GetPropInfo(session->ClassType(), u"LoginPassword");
  SetPropValue(session.get(), password, String(u"from an older form"));
  EXPECT_EQ(session->LoginPassword(), u"from an older form");
  EXPECT_FALSE(IsStoredProp(session.get(), password));
  // The contrast: the user name beside it is written as usual.
  EXPECT_TRUE(IsStoredProp(session.get(), GetPropInfo(session->ClassType(), u"LoginUser")));
}

// One row of settings and the connect string they must give. An empty string stands for a setting
// that was not made.
struct ConnectStringCase {
  const char16_t* database;
  const char16_t* engine;
  const char16_t* client;
  const char16_t* user;
  const char16_t* password;
  const char16_t* expected;
};

TEST(OrvAsaSession, BuildsTheConnectStringFromTheSettings) {
  // The parts come in the order eng, client parameters, dbn, uid, pwd, and empty or blank ones are
  // left out. Without an engine name the file's base name serves: /data/sales.db gives eng=sales
  // and dbn=sales. A password is sent even without a user.
  const ConnectStringCase cases[] = {
      {u"/data/sales.db", u"", u"", u"dba", u"secret", u"eng=sales;dbn=sales;uid=dba;pwd=secret"},
      {u"C:\\data\\sales.db", u"", u"", u"dba", u"", u"eng=sales;dbn=sales;uid=dba"},
      {u"/data/sales.db", u"   ", u"links=tcpip", u"", u"", u"eng=sales;links=tcpip;dbn=sales"},
      {u"", u"Srv1", u"", u" ", u"pw", u"eng=Srv1;pwd=pw"},
      {u"", u"", u"eng=x;links=tcpip", u"", u"", u"eng=x;links=tcpip"},
      {u"", u"", u"", u"", u"", u""},
      // Values that could add or change parts are enclosed in braces.
      {u"", u" Srv1", u"", u"", u"", u"eng={ Srv1}"},
      {u"", u"e", u"", u"bob ", u"a;dbf=/evil.db", u"eng=e;uid={bob };pwd={a;dbf=/evil.db}"},
      {u"", u"e", u"", u"u", u"{x}y", u"eng=e;uid=u;pwd={{x}}y}"},
      {u"/data/my;db.db", u"", u"", u"", u"", u"eng={my;db};dbn={my;db}"},
  };
  for (const ConnectStringCase& c : cases) {
    // A new session for each row, so that no setting carries over from the row before.
    Owned<TTestSession> session(TTestSession::Create());
    session->SetLoginDatabase(c.database);
    session->SetLoginEngineName(c.engine);
    session->SetClientParams(c.client);
    session->SetLoginUser(c.user);
    session->SetLoginPassword(c.password);
    // Among the braced values, a leading or trailing blank or a semicolon is enough to need them.
    // A closing brace inside the value is doubled, so {x}y becomes {{x}}y}, and the value can't
    // end early.
    EXPECT_EQ(session->GetConnectDatabaseParams(), c.expected) << Utf8(c.expected);
  }
}

TEST(OrvAsaSession, StartAndStopStringsNameTheDatabaseFile) {
  Owned<TTestSession> session(TTestSession::Create());
  session->SetLoginDatabase(u"C:\\data\\sales.db");
  session->SetClientParams(u"links=tcpip");
  // The string for a local start leaves out ClientParams and gives the file with its full path.
  EXPECT_EQ(session->GetStartDatabaseParams(), u"eng=sales;dbf=C:\\data\\sales.db;dbn=sales");
  EXPECT_EQ(session->GetStartRemoteParams(),
            u"eng=sales;links=tcpip;dbf=C:\\data\\sales.db;dbn=sales");
  // To stop a database the file is named without its directory: C:\data\sales.db becomes
  // dbf=sales.db.
  EXPECT_EQ(session->GetStopRemoteParams(), u"eng=sales;links=tcpip;dbf=sales.db;dbn=sales");
  // Only the engine is addressed, so there is neither a dbf nor a dbn part.
  EXPECT_EQ(session->GetConnectEngineParams(), u"eng=sales;links=tcpip");
  // Forward slashes must be recognised as well as backslashes when the directory is cut off.
  session->SetLoginDatabase(u"/srv/db/sales.db");
  EXPECT_EQ(session->GetStopRemoteParams(), u"eng=sales;links=tcpip;dbf=sales.db;dbn=sales");
}

// A library that can't be used, and the exception that opening a session with it must raise.
struct LibraryFailure {
  String file;
  bool asaException; // else EOrvaneException itself
  // Only the beginning is compared, so whatever follows it in the message is left open.
  const char16_t* messageStart;
};

TEST(OrvAsaSession, LibrariesThatCannotServeFailWithTheirMessage) {
  const LibraryFailure cases[] = {
      {u"nosuch.dll", false, u"Could not load the Database Interface library (nosuch.dll,"},
      {u"asafix_noentry.dll", false,
       u"Function not supported by this version of the Database Interface library"},
      {u"asafix_noinit.dll", true, u"Unable to initialize database interface"},
  };
  for (const LibraryFailure& c : cases) {
    Owned<TTestSession> session(TTestSession::Create());
    // The fixture directory holds the libraries made for these tests, and nosuch.dll stands for a
    // file that can't be loaded at all.
    session->SetLibraryPath(Utf8ToString(ASA_FIXTURE_DIR));
    session->SetLibraryFile(c.file);
    try {
      session->Open();
      ADD_FAILURE() << Utf8(c.file) << " opened";
    } catch (const EOrvaneException& e) {
      // The handler takes the base class and so catches both kinds. The cast tells which one was
      // raised.
      EXPECT_EQ(dynamic_cast<const EAsaException*>(&e) != nullptr, c.asaException) << Utf8(c.file);
      EXPECT_EQ(e.ErrorCode(), 0);
      EXPECT_TRUE(e.Message().starts_with(c.messageStart)) << Utf8(e.Message());
    }
    // The second and third library do load before they fail. The handle must be back at 0 then, or
    // the file would stay in the process.
    EXPECT_EQ(session->LibraryHandle(), 0u) << Utf8(c.file) << " stays loaded";
    EXPECT_FALSE(session->Connected());
  }
}

TEST(OrvAsaSession, ProbesTheVersionsAbove12OnlyAt16And17) {
  Owned<TTestSession> session(TTestSession::Create());
  session->SetLibraryPath(Utf8ToString(ASA_FIXTURE_DIR));
  session->SetLibraryFile(u"asafix_probe.dll");
  // Loads and initialises the library without connecting, which is all the version probe needs.
  session->InternalNeedLibrary();
  EXPECT_EQ(session->LibVersion(), 8) << "13 and 15 are never probed";
  // The plus yields a copy of the field. The test macros take references, and a reference can't be
  // bound to a field of a packed record.
  EXPECT_EQ(+session->ModuleRecord().sqlpp_version_ptr, nullptr);
  // strcmp demands a terminator right after the five letters, so an identifier padded with blanks
  // would fail here.
  EXPECT_EQ(std::strcmp(session->OwnArea()->sqlcaid, "SQLCA"), 0);
  // sqlcabc holds the length of the whole area in bytes.
  EXPECT_EQ(+session->OwnArea()->sqlcabc, 136);
  // A required entry point the library lacks fails only when it is called.
  try {
    // The same library passed the loading step above, so the missing entry point shows only now,
    // as an exception with the wrong-library message.
    session->Open();
    ADD_FAILURE() << "connected without db_string_connect";
  } catch (const EOrvaneException& e) {
    EXPECT_EQ(e.Message(), LoadResString(ORV_ERR_LIB_WRONG));
  }
}

// A client library and the version number the session must detect for it.
struct BuildVersion {
  const char16_t* file;
  int version;
};

// Runs the test below once for each library in the list at the end.
class OrvAsaSessionBuilds : public ::testing::TestWithParam<BuildVersion> {};

TEST_P(OrvAsaSessionBuilds, DetectTheirVersionAndFillTheModuleRecord) {
  Owned<TTestSession> session = NewSession(GetParam().file);
  session->InternalNeedLibrary();
  const int version = GetParam().version;
  EXPECT_EQ(session->LibVersion(), version);
  // The record is packed: its fields are read by value.
  const Tminfo& minfo = session->ModuleRecord();
  // Copies of the two pointers, so that the checks below don't refer to fields inside the packed
  // record.
  const int16_t* versionPtr = minfo.sqlpp_version_ptr;
  const int16_t* osPtr = minfo.sqlpp_os_ptr;
  // From version 7 on the record carries no version pointers. Before that both must be set and
  // point to 6 for version 6 and to 4 for versions 4 and 5: dbl50t.dll is detected as 5 and still
  // has 4 in the record.
  if (version >= 7) {
    EXPECT_EQ(versionPtr, nullptr);
    EXPECT_EQ(osPtr, nullptr);
  } else {
    // Assertions and not expectations, because the pointers are dereferenced next and a null has
    // to end the test first.
    ASSERT_NE(versionPtr, nullptr);
    ASSERT_NE(osPtr, nullptr);
    EXPECT_EQ(*versionPtr, version == 6 ? 6 : 4);
    EXPECT_EQ(*osPtr, version == 6 ? 6 : 4);
  }
  // The remaining fields start out empty, whichever version was found.
  EXPECT_EQ(+minfo.userid, nullptr);
  EXPECT_EQ(+minfo.num, 0);
}

// The number in a file name is not always the version: dbl30t.dll is detected as 4, just like
// dbl40t.dll.
INSTANTIATE_TEST_SUITE_P(
    EveryBuild, OrvAsaSessionBuilds,
    ::testing::Values(BuildVersion{u"dbl30t.dll", 4}, BuildVersion{u"dbl40t.dll", 4},
                      BuildVersion{u"dbl50t.dll", 5}, BuildVersion{u"dblib6.dll", 6},
                      BuildVersion{u"dblib7.dll", 7}, BuildVersion{u"dblib8.dll", 8},
                      BuildVersion{u"dblib9.dll", 9}, BuildVersion{u"dblib10.dll", 10},
                      BuildVersion{u"dblib11.dll", 11}, BuildVersion{u"dblib12.dll", 12},
                      BuildVersion{u"dblib16.dll", 16}, BuildVersion{u"dblib17.dll", 17}));

} // namespace
