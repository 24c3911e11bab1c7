#pragma once
// Small fake drivers for the framework's tests: a session that records the driver operations
// the base calls, and loader services that answer from memory.
#include "base/OrvBase.h"
#include "platform/os/Library.h"

#include <functional>
#include <string>
#include <vector>

namespace basetest {

using Log = std::vector<std::string>;

// A session whose driver operations log themselves; Fail names an operation that raises.
class TFakeSession : public orv::TOrvaneSession {
  VCL_CLASS(TFakeSession, orv::TOrvaneSession)

  static TFakeSession* Create(vcl::TComponent* owner = nullptr) {
    return vcl::Construct(new TFakeSession(owner));
  }

  Log Calls;
  // Also receives every entry, for calls made while the session is freed.
  Log* Outside = nullptr;
  std::string Fail;
  // What the library's entry point answers; bound by InternalLoadLibraryProcs.
  int (*Answer)(int) = nullptr;

  using TOrvaneSession::CheckPushError;
  using TOrvaneSession::InternalNeedLibrary;
  using TOrvaneSession::Loaded;
  using TOrvaneSession::QueryCount;
  using TOrvaneSession::RaiseLastError;
  using TOrvaneSession::SetAfterConnect;
  using TOrvaneSession::SetAfterDisconnect;
  using TOrvaneSession::SetBeforeConnect;
  using TOrvaneSession::SetBeforeDisconnect;
  const vcl::String& LibraryLocation() const { return FLibraryLocation; }
  vcl::Integer RefCount() const { return FRefCount; }

  // Logs the four connect and disconnect events.
  void LogEvents() {
    SetBeforeConnect([this](vcl::TObject*) { Note("BeforeConnect"); });
    SetAfterConnect([this](vcl::TObject*) { Note("AfterConnect"); });
    SetBeforeDisconnect([this](vcl::TObject*) { Note("BeforeDisconnect"); });
    SetAfterDisconnect([this](vcl::TObject*) { Note("AfterDisconnect"); });
  }

protected:
  explicit TFakeSession(vcl::TComponent* owner) : TOrvaneSession(owner) {}

  void Note(const std::string& call) {
    Calls.push_back(call);
    if (Outside)
      Outside->push_back(call);
  }
  void Record(const std::string& call) {
    Note(call);
    if (call == Fail)
      throw orv::EOrvaneException(vcl::Utf8ToString(call + " failed"), -1);
  }

  void InternalLoadLibraryProcs() override;
  void InternalInitLibrary() override { Record("InitLibrary"); }
  void InternalFiniLibrary() override { Record("FiniLibrary"); }
  void InternalOpenDatabase(vcl::Pointer& handle) override {
    Record("OpenDatabase");
    handle = &FConnection;
  }
  void InternalCloseDatabase() override { Record("CloseDatabase"); }
  void InternalSetHandle(vcl::Pointer handle) override {
    Record(handle ? "SetHandle(handle)" : "SetHandle(nil)");
  }
  bool Check(vcl::Pointer, vcl::Integer, vcl::Integer, bool) override {
    Record("Check");
    return true;
  }
  void InternalCommit(bool raise) override { Record(raise ? "Commit(raise)" : "Commit"); }
  void InternalRollback() override { Record("Rollback"); }

private:
  int FConnection = 0;
};

// Loader services that log the calls, find nothing on the search path unless told, and let
// only the folders in CurrentDirs become current.
class TFakeLoader : public vcl::TPosixLoaderServices {
public:
  Log Calls;
  vcl::String Found;
  std::vector<vcl::String> CurrentDirs{u"/start/"};
  vcl::String Current = u"/start/";

  vcl::HMODULE LoadLibrary(const vcl::String& fileName) override {
    Calls.push_back("Load " + vcl::StringToUtf8(fileName) + " in " + vcl::StringToUtf8(Current));
    FLastError = vcl::ERROR_LIBRARY_LOAD_FAILED;
    return 0;
  }
  vcl::String SearchPath(const vcl::String&) override { return Found; }
  vcl::String GetCurrentDir() override { return Current; }
  bool SetCurrentDir(const vcl::String& directory) override {
    for (const vcl::String& dir : CurrentDirs)
      if (dir == directory) {
        Current = directory;
        return true;
      }
    FLastError = 2;
    return false;
  }
  vcl::Cardinal GetLastError() override { return FLastError; }
  vcl::String SysErrorMessage(vcl::Cardinal code) override {
    return code == 2 ? u"No such file or directory" : u"cannot open shared object file";
  }

private:
  vcl::Cardinal FLastError = 0;
};

// A session whose client library is the test fixture, loaded from its folder.
inline vcl::Owned<TFakeSession> FixtureSession(const vcl::String& file = u"orvfixture.dll") {
  vcl::Owned<TFakeSession> session(TFakeSession::Create());
  session->SetLibraryPath(vcl::Utf8ToString(ORV_BASE_FIXTURE_DIR));
  session->SetLibraryFile(file);
  return session;
}

// The message of the EOrvaneException that the action raises; its code must be 0.
inline vcl::String UsageErrorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const orv::EOrvaneException& e) {
    if (e.ErrorCode() != 0)
      return u"code " + vcl::Utf8ToString(std::to_string(e.ErrorCode()));
    return e.Message();
  }
  return u"no EOrvaneException";
}

} // namespace basetest
