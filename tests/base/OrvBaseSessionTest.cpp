/*
 * Checks the session base: the order of its connect and disconnect steps, library loading, holder
 * counting, adopted handles, transactions, and loading from a form. The fake session logs driver
 * operations, and events once LogEvents is called, so comparing the whole log proves both the
 * order of the steps and that nothing else ran. Tests clear the log to look at one step alone.
 * Library tests either load the real fixture library or put a fake loader in place for the length
 * of the test.
 */
#include "OrvBaseFakes.h"
#include "base/OrvBase.h"
#include "platform/os/Paths.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace vcl;
using namespace orv;
using basetest::FixtureSession;
using basetest::Log;
using basetest::TFakeLoader;
using basetest::TFakeSession;

namespace {

const String FixtureDir = Utf8ToString(ORV_BASE_FIXTURE_DIR);

// An error with a nonzero code comes back as a text such as "code -1" in place of its message, so
// comparing with a message also checks that the code is 0.
String ErrorOf(const std::function<void()>& action) {
  return basetest::UsageErrorOf(action);
}

TEST(OrvBaseSession, OpenAndCloseRunTheirSequencesOnce) {
  auto session = FixtureSession();
  session->LogEvents();
  session->Open();
  // Opening an open session adds nothing to the log, which is why the sequence below appears just
  // once.
  session->Open();
  EXPECT_TRUE(session->Connected());
  // The library is bound and initialised before the driver is touched, and the driver is told of a
  // nil handle before it opens a connection.
  EXPECT_EQ(session->Calls, (Log{"BeforeConnect", "LoadLibraryProcs", "InitLibrary",
                                 "SetHandle(nil)", "OpenDatabase", "AfterConnect"}));
  ASSERT_NE(session->Answer, nullptr);
  // Calls through the bound pointer into the real fixture library, so this proves that the binding
  // found the entry point.
  EXPECT_EQ(session->Answer(0), 42);

  session->Calls.clear();
  session->Close();
  session->Close();
  EXPECT_FALSE(session->Connected());
  // FiniLibrary is absent: closing the connection does not release the library.
  EXPECT_EQ(session->Calls, (Log{"BeforeDisconnect", "CloseDatabase", "AfterDisconnect"}));

  // Connecting again keeps the library loaded.
  session->Calls.clear();
  session->SetConnected(true);
  EXPECT_EQ(session->Calls,
            (Log{"BeforeConnect", "SetHandle(nil)", "OpenDatabase", "AfterConnect"}));
}

TEST(OrvBaseSession, DestroyDisconnectsSilentlyAndFinalisesTheLibrary) {
  Log calls;
  auto session = FixtureSession();
  session->Open();
  session->LogEvents();
  // The session's own log is freed with it, so the calls made during destruction have to be
  // collected outside.
  session->Outside = &calls;
  session.reset();
  // The event handlers are set, yet neither disconnect event appears. The connection is closed
  // before the library is finalised.
  EXPECT_EQ(calls, (Log{"CloseDatabase", "FiniLibrary"}));
}

TEST(OrvBaseSession, LibraryFolderComesFromTheTrimmedPathWithASlash) {
  auto session = FixtureSession();
  // Loading makes the library's folder current for a while, so the process's folder is noted here
  // to check that it is restored.
  const std::string start = std::filesystem::current_path().string();
  session->SetLibraryPath(u" " + FixtureDir + u" ");
  session->Open();
  EXPECT_EQ(session->LibraryLocation(), FixtureDir + u"/");
  EXPECT_EQ(std::filesystem::current_path().string(), start);
  EXPECT_NE(session->LibraryHandle(), 0u);
}

TEST(OrvBaseSession, LibraryFoundOnTheSearchPathGivesItsFolder) {
  TFakeLoader loader;
  loader.Found = u"/opt/db/lib/dblib7.dll";
  // The fake loader lets only listed folders become current, so the folder of the found file must
  // be added, with its final slash.
  loader.CurrentDirs.push_back(u"/opt/db/lib/");
  // Declared after the loader and before the session, so the fake services are still in place when
  // the session is destroyed.
  TLoaderServicesScope scope(loader);
  Owned<TFakeSession> session(TFakeSession::Create());
  session->SetLibraryFile(u"dblib7.dll");
  const String message = ErrorOf([&] { session->Open(); });
  // Both loads happen with the found folder current, by name and then by full name.
  EXPECT_EQ(loader.Calls, (Log{"Load dblib7.dll in /opt/db/lib/",
                               "Load /opt/db/lib/dblib7.dll in /opt/db/lib/"}));
  // The starting folder is restored although both loads failed.
  EXPECT_EQ(loader.Current, u"/start/");
  EXPECT_EQ(message, u"Could not load the Database Interface library (dblib7.dll,cannot open "
                     u"shared object file)");
  EXPECT_EQ(session->LastError(), message);
  EXPECT_EQ(session->LibraryHandle(), 0u);
  EXPECT_FALSE(session->Connected());
}

TEST(OrvBaseSession, LibraryFolderThatCannotBeMadeCurrentLoadsNothing) {
  TFakeLoader loader;
  TLoaderServicesScope scope(loader);
  Owned<TFakeSession> session(TFakeSession::Create());
  session->SetLibraryFile(u"dblib7.dll");
  session->SetLibraryPath(u"/missing");
  // The folder gets its final slash before it is tried. The fake refuses it with code 2, whose
  // system text ends up in the message.
  EXPECT_EQ(ErrorOf([&] { session->Open(); }),
            u"Could not find database library path (/missing/,No such file or directory)");
  // No load by the bare name is tried either, and the driver is not asked to bind anything.
  EXPECT_TRUE(loader.Calls.empty());
  EXPECT_EQ(loader.Current, u"/start/");
  EXPECT_TRUE(session->Calls.empty());
}

TEST(OrvBaseSession, MissingLibraryFileNamesTheFileAndTheSystemsText) {
  Owned<TFakeSession> session(TFakeSession::Create());
  session->SetLibraryPath(FixtureDir);
  session->SetLibraryFile(u"absent.dll");
  const String message = ErrorOf([&] { session->Open(); });
  // The real loader is used here and its error text depends on the system, so only the fixed start
  // and the closing bracket are compared.
  const String prefix = u"Could not load the Database Interface library (absent.dll,";
  EXPECT_EQ(message.substr(0, prefix.size()), prefix);
  // Requires at least one character of system text between the comma and the bracket.
  EXPECT_GT(message.size(), prefix.size() + 1);
  EXPECT_EQ(message.back(), u')');
}

TEST(OrvBaseSession, MissingEntryPointFailsOnlyWhenCalled) {
  auto session = FixtureSession(u"orvfixture_partial.dll");
  // Opening succeeds although the entry point is missing, because Answer is then bound to a dummy
  // of the same signature that raises when it is called.
  session->Open();
  session->SetLastError(u"before");
  ASSERT_NE(session->Answer, nullptr);
  EXPECT_EQ(ErrorOf([&] { session->Answer(1); }),
            u"Function not supported by this version of the Database Interface library");
  // The dummy raises without going through the session, so the last error set above stays.
  EXPECT_EQ(session->LastError(), u"before");
}

TEST(OrvBaseSession, FailedBindingReleasesTheLibrarySoThatTheNextNeedBindsAgain) {
  for (const char* failing : {"LoadLibraryProcs", "InitLibrary"}) {
    auto session = FixtureSession();
    // Covers a failure on either side of the binding: while the entry points are bound, and when
    // the bound library is initialised.
    session->Fail = failing;
    EXPECT_THROW(session->Open(), EOrvaneException) << failing;
    EXPECT_EQ(session->LibraryHandle(), 0u) << failing;
    session->Fail.clear();
    session->Calls.clear();
    session->Open();
    // Events are not logged here, so with a library that was still bound the first entry would be
    // SetHandle(nil).
    EXPECT_EQ(session->Calls[0], "LoadLibraryProcs") << failing;
    EXPECT_TRUE(session->Connected()) << failing;
  }
}

TEST(OrvBaseSession, LibrarySettersWhileConnectedAndDisconnected) {
  auto session = FixtureSession();
  session->Open();
  // Setting the value it already has is allowed while connected; only a different value raises.
  session->SetLibraryFile(u"orvfixture.dll");
  EXPECT_EQ(ErrorOf([&] { session->SetLibraryFile(u"other.dll"); }),
            u"Cannot perform this operation while connected to a database");
  EXPECT_EQ(ErrorOf([&] { session->SetLibraryPath(u"/elsewhere"); }), session->LastError());
  // A refused setter leaves both the old value and the connection as they were.
  EXPECT_EQ(session->LibraryFile(), u"orvfixture.dll");
  EXPECT_TRUE(session->Connected());

  // Disconnected, a new value releases the loaded library first.
  session->Close();
  session->Calls.clear();
  session->SetLibraryFile(u"orvfixture_partial.dll");
  EXPECT_EQ(session->Calls, (Log{"FiniLibrary"}));
  EXPECT_EQ(session->LibraryHandle(), 0u);
  // The folder is reset with the handle, so the next load works it out afresh.
  EXPECT_TRUE(session->LibraryLocation().empty());
}

TEST(OrvBaseSession, HoldersKeepTheSessionOpenUntilTheLastRelease) {
  auto session = FixtureSession();
  Owned<TComponent> dataset(TComponent::Create(nullptr));
  // With this setting off, the release of the last holder closes the connection.
  session->SetKeepConnection(false);
  session->OpenSession(dataset.get());
  // A holder without a component counts too but is not listed: two holders now, one dataset.
  session->OpenSession(nullptr);
  EXPECT_EQ(session->DataSetCount(), 1);
  EXPECT_EQ(session->GetDataSet(0), dataset.get());
  EXPECT_THROW(session->GetDataSet(1), EListError);
  // The count drops from 2 to 1, so the connection stays open although the dataset list is empty.
  session->CloseSession(dataset.get());
  EXPECT_TRUE(session->Connected());
  EXPECT_EQ(session->DataSetCount(), 0);
  session->CloseSession(nullptr);
  EXPECT_FALSE(session->Connected());
  // A release too many leaves the count at 0. A negative count would make the next holder's
  // opening go wrong.
  session->CloseSession(nullptr);
  EXPECT_EQ(session->RefCount(), 0);

  // Kept connection: the last release leaves it open; clearing the setting then closes it.
  session->SetKeepConnection(true);
  session->OpenSession(nullptr);
  session->CloseSession(nullptr);
  EXPECT_TRUE(session->Connected());
  session->SetKeepConnection(false);
  EXPECT_FALSE(session->Connected());
}

TEST(OrvBaseSession, FailedOpenLeavesTheHolderCountUnchanged) {
  auto session = FixtureSession();
  session->Fail = "OpenDatabase";
  EXPECT_THROW(session->OpenSession(nullptr), EOrvaneException);
  // A count left at 1 would keep the next holder's release from reaching 0, and with
  // KeepConnection off the connection would then stay open.
  EXPECT_EQ(session->RefCount(), 0);
  EXPECT_FALSE(session->Connected());
}

TEST(OrvBaseSession, AdoptedHandleIsOnlyDetached) {
  auto session = FixtureSession();
  session->LogEvents();
  // Only the address matters; it stands for a connection that was opened elsewhere.
  int outside = 0;
  session->SetHandle(&outside);
  EXPECT_EQ(session->Handle(), &outside);
  // The library is bound before BeforeConnect here, while Open fires that event first.
  // OpenDatabase does not appear, as the connection already exists.
  EXPECT_EQ(session->Calls, (Log{"LoadLibraryProcs", "InitLibrary", "BeforeConnect",
                                 "SetHandle(handle)", "AfterConnect"}));
  session->Calls.clear();
  session->Close();
  // An adopted connection belongs to its opener, so the driver is only told to let go of the
  // handle and CloseDatabase is not called.
  EXPECT_EQ(session->Calls, (Log{"BeforeDisconnect", "SetHandle(nil)", "AfterDisconnect"}));

  // A driver-opened connection replaced by nil: closed, then the driver hears nil.
  session->Open();
  session->Calls.clear();
  session->SetHandle(nullptr);
  EXPECT_EQ(session->Calls,
            (Log{"BeforeDisconnect", "CloseDatabase", "AfterDisconnect", "SetHandle(nil)"}));
}

TEST(OrvBaseSession, Transactions) {
  auto session = FixtureSession();
  session->SetWantExceptions(true);
  // Starting commits whatever is pending first, which is where Commit(raise) in the log below
  // comes from.
  session->StartTransaction();
  EXPECT_TRUE(session->InTransaction());
  EXPECT_EQ(ErrorOf([&] { session->StartTransaction(); }),
            u"A user transaction is already in progress");
  EXPECT_EQ(session->LastError(), u"A user transaction is already in progress");
  EXPECT_TRUE(session->InTransaction());
  session->Rollback();
  EXPECT_FALSE(session->InTransaction());
  // A single commit shows that the refused second start did not reach the driver.
  EXPECT_EQ(session->Calls, (Log{"Commit(raise)", "Rollback"}));

  // Must match the logged entry exactly, including the part in brackets. When this commit fails,
  // the transaction does not start.
  session->Fail = "Commit(raise)";
  EXPECT_THROW(session->StartTransaction(), EOrvaneException);
  EXPECT_FALSE(session->InTransaction());
}

TEST(OrvBaseSession, LoadedConnectsAsStoredAndAsTheDesignerNeeds) {
  struct Case {
    bool designing, connectOnLoading, connects;
  };
  for (const Case c :
       {Case{false, false, false}, Case{false, true, true}, Case{true, false, true}}) {
    auto session = FixtureSession();
    session->SetConnectOnLoading(c.connectOnLoading);
    session->SetDesigning(c.designing);
    TComponentLoading loading;
    // While the component is being read, Connected is only remembered; Finish decides whether to
    // connect.
    loading.Read(session.get(), [&] { session->SetConnected(true); });
    EXPECT_FALSE(session->Connected());
    loading.Finish();
    // In the designer the session connects even with ConnectOnLoading off; outside it, that
    // setting decides.
    EXPECT_EQ(session->Connected(), c.connects) << c.designing << c.connectOnLoading;
  }
}

TEST(OrvBaseSession, ConnectionErrorWhileLoadingGoesToTheHookOnlyInTheDesigner) {
  int reported = 0;
  // The hook is global and captures a local variable by reference, so it has to be removed before
  // the test ends.
  SetApplicationHandleException([&](TObject*) { ++reported; });
  for (bool designing : {true, false}) {
    auto session = FixtureSession();
    session->Fail = "OpenDatabase";
    session->SetDesigning(designing);
    TComponentLoading loading;
    loading.Read(session.get(), [&] { session->SetConnected(true); });
    if (designing)
      EXPECT_NO_THROW(loading.Finish());
    else
      EXPECT_THROW(loading.Finish(), EOrvaneException);
    EXPECT_FALSE(session->Connected());
  }
  SetApplicationHandleException(nullptr);
  // Only the designer's run reaches the hook; in the other run the error goes to the caller of
  // Finish.
  EXPECT_EQ(reported, 1);
}

TEST(OrvBaseSession, PublishedSettingsNeverStoreThePassword) {
  auto session = FixtureSession();
  session->SetLoginPassword(u"secret");
  const TPropInfo password = TOrvaneSession::PublishedProperty(u"LoginPassword");
  // The password is set at this point, so it is left out because of what it is, not because it is
  // empty.
  EXPECT_FALSE(IsStoredProp(session.get(), password));
  // An older form file that holds a password still sets it.
  SetPropValue(session.get(), password, String(u"older"));
  EXPECT_EQ(session->LoginPassword(), u"older");

  for (const char16_t* name : {u"AutoCommit", u"KeepConnection", u"ConnectOnLoading"})
    EXPECT_TRUE(IsDefaultPropValue(session.get(), TOrvaneSession::PublishedProperty(name)))
        << StringToUtf8(name);
  EXPECT_TRUE(IsStoredProp(session.get(), TOrvaneSession::PublishedProperty(u"LoginUser")));
  // Handle exists as a property of the session but is not published, so looking it up raises.
  EXPECT_THROW(TOrvaneSession::PublishedProperty(u"Handle"), EPropertyError);
}

} // namespace
