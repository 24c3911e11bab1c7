#pragma once
// Loads a client build with dlopen and calls it with the argument lists of its version, as
// the driver does; records the callbacks each area receives.
#include "dblib/client/SqlRecords.h"
#include "dblib/engine/Status.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

namespace dblib {
// A pointer to a function of the library's calling convention (stdcall on i386).
template <class F>
struct CallingConvention;
template <class R, class... Args>
struct CallingConvention<R (*)(Args...)> {
  using Type = R(DBLIB_STDCALL*)(Args...);
};
} // namespace dblib

namespace dblibtest {

using dblib::Tminfo;
using dblib::Tsqlca;
using dblib::Tsqlda;

class Library {
public:
  explicit Library(const std::string& file);
  ~Library();
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;

  void* Symbol(const char* name) const;
  // The entry point as a pointer of the given type in the library's calling convention.
  template <class F>
  auto Get(const char* name) const {
    return reinterpret_cast<typename dblib::CallingConvention<F>::Type>(Symbol(name));
  }
  // The version as the driver detects it: db_version_check probed 17, 16, 12 ... 6.
  int Version() const { return FVersion; }

  unsigned Init(Tsqlca* ca) const;
  void Fini(Tsqlca* ca) const;
  void Connect(Tsqlca* ca, const std::string& text) const;
  void Disconnect(Tsqlca* ca) const;
  void StartEngine(Tsqlca* ca, const std::string& text) const;
  void StopEngine(Tsqlca* ca, const std::string& text) const;
  void StartDatabase(Tsqlca* ca, const std::string& text) const;
  void StopDatabase(Tsqlca* ca, const std::string& text) const;
  void Execute(Tsqlca* ca, const char* text) const;
  void Commit(Tsqlca* ca) const;
  void Rollback(Tsqlca* ca) const;
  void GetOption(Tsqlca* ca, const char* name, Tsqlda* area) const;
  void SetOption(Tsqlca* ca, unsigned temporary, const char* name, Tsqlda* area) const;
  std::string ErrorMessage(Tsqlca* ca, int size = 512) const;
  void Register(Tsqlca* ca, int number, dblib::AnyCallback callback) const;
  Tsqlda* Alloc(unsigned n) const;
  void Free(Tsqlda* area) const;

private:
  void* FHandle = nullptr;
  int FVersion = 0;
  mutable Tminfo FMinfo{};
};

// What the callbacks of one area received.
struct Events {
  int starts = 0, finishes = 0, waits = 0, dropped = 0;
  Tsqlca atStart{};                  // the area as the last start callback saw it
  std::vector<std::string> messages; // "type:text"
  std::vector<std::string> debug;
  bool cancelOnWait = false;
};
Events& EventsOf(Tsqlca* ca); // under EventsMutex()
std::mutex& EventsMutex();
void RegisterAll(const Library& library, Tsqlca* ca);

// One initialised area of a library.
class Session {
public:
  explicit Session(const Library& library);
  ~Session();
  Tsqlca* Ca() { return &FCa; }
  int32_t Code() const { return FCa.sqlcode; }
  std::string State() const { return std::string(FCa.sqlstate, 5); }
  int32_t Connect(const std::string& text);
  int32_t Exec(const std::string& sql);
  int32_t Disconnect();
  // Text delivered by "message <expression> to client".
  std::string Eval(const std::string& expression);
  std::string Option(const char* name);
  int32_t SetOption(const char* name, const char* value, unsigned temporary = 1);
  std::string Error() { return FLibrary.ErrorMessage(&FCa); }
  const Library& Lib() const { return FLibrary; }

private:
  const Library& FLibrary;
  Tsqlca FCa{};
};

// A temporary folder with an engine that owns a utility password and one database.
class EngineFixture : public ::testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;
  // Creates a database file through the utility database; returns its path.
  std::string CreateDatabase(const std::string& name, const std::string& dba = "DBA",
                             const std::string& password = "secret");
  std::string ConnectString(const std::string& user = "DBA",
                            const std::string& password = "secret") const;

  std::filesystem::path FDir;
  std::string FEngine;
  std::string FUtilityPassword = "util pw";
  std::string FDbFile;
  Library FLib{"dblib17.dll"};
  Session FAdmin{FLib};
};

std::string UniqueName(const char* prefix);

} // namespace dblibtest
