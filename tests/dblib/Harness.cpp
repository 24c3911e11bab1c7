/*
 * Binds a client library loaded at run time to the tests. Library resolves an entry point by name
 * for each call and picks the argument list by the version it detected; Session owns one area and
 * reports the outcome of its calls from the area's sqlcode; EngineFixture starts an engine and
 * creates a database through a second, short-lived session. Callbacks are plain functions, so what
 * they receive goes into one process-wide map keyed by the area's address, which is read and
 * written under EventsMutex.
 */
#include "Harness.h"

#include "dblib/engine/Api.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <map>

namespace dblibtest {

namespace {

// The build folder of the client builds: given by the test environment, else the folder of
// the engine library this program links.
std::string LibraryFolder() {
  if (const char* dir = std::getenv("ORV_DBLIB_DIR"))
    return dir;
  Dl_info info{};
  // dladdr names the file holding the given address, so /a/b/engine.so yields /a/b. The zeroed
  // info leaves a null file name if the lookup fails, which the next line turns into an empty
  // path.
  dladdr(reinterpret_cast<void*>(&dblib::api::Init), &info);
  return std::filesystem::path(info.dli_fname ? info.dli_fname : "").parent_path().string();
}

using Commit7 = void (*)(Tsqlca*, unsigned);
using Commit6 = void (*)(Tsqlca*, Tminfo*, unsigned);
using Exec7 = void (*)(Tsqlca*, char*, unsigned);
using Exec6 = void (*)(Tsqlca*, Tminfo*, char*, unsigned);
using Option7 = void (*)(Tsqlca*, unsigned, unsigned, char*, Tsqlda*);
using Option6 = void (*)(Tsqlca*, Tminfo*, unsigned, unsigned, char*, Tsqlda*);
using TextCall = unsigned (*)(Tsqlca*, char*);

void DBLIB_STDCALL OnStart(Tsqlca* ca) {
  std::lock_guard lock(EventsMutex());
  ++EventsOf(ca).starts;
  EventsOf(ca).atStart = *ca;
}
void DBLIB_STDCALL OnFinish(Tsqlca* ca) {
  std::lock_guard lock(EventsMutex());
  ++EventsOf(ca).finishes;
}

// A callback is handed only the area, so OnWait reaches the library through this pointer.
// RegisterAll sets it, and the last library registered wins; that library has to stay loaded while
// waits can still cancel.
const Library* gCancelLibrary = nullptr;

void DBLIB_STDCALL OnWait(Tsqlca* ca) {
  bool cancel;
  {
    // The lock covers only the bookkeeping. The mutex is not recursive, so holding it during
    // db_cancel_request would deadlock if that call led to another callback on this thread.
    std::lock_guard lock(EventsMutex());
    ++EventsOf(ca).waits;
    cancel = EventsOf(ca).cancelOnWait;
  }
  if (cancel && gCancelLibrary)
    gCancelLibrary->Get<int (*)(Tsqlca*)>("db_cancel_request")(ca);
}
void DBLIB_STDCALL OnMessage(Tsqlca* ca, unsigned type, int32_t, unsigned length,
                             const char* text) {
  std::lock_guard lock(EventsMutex());
  // Only the low 16 bits of type and length count. Type 0x10001 with length 2 and text "42" is
  // stored as "1:42"; the text needs no terminator because the length bounds it.
  EventsOf(ca).messages.push_back(std::to_string(type & 0xffff) + ":" +
                                  std::string(text, length & 0xffff));
}
void DBLIB_STDCALL OnDropped(Tsqlca* ca, const char*) {
  std::lock_guard lock(EventsMutex());
  ++EventsOf(ca).dropped;
}
void DBLIB_STDCALL OnDebug(Tsqlca* ca, const char* text) {
  std::lock_guard lock(EventsMutex());
  EventsOf(ca).debug.push_back(text);
}

} // namespace

std::mutex& EventsMutex() {
  static std::mutex mutex;
  return mutex;
}

Events& EventsOf(Tsqlca* ca) {
  // An unknown area gets an empty record on first access. Map nodes do not move, so a returned
  // reference stays valid while other areas are added.
  static std::map<Tsqlca*, Events> events;
  return events[ca];
}

void RegisterAll(const Library& library, Tsqlca* ca) {
  {
    std::lock_guard lock(EventsMutex());
    // A new area can reuse the address of an earlier one, so the old record is replaced here. This
    // also resets cancelOnWait, so a test must set that flag after calling RegisterAll.
    EventsOf(ca) = Events{};
  }
  gCancelLibrary = &library;
  library.Register(ca, 0, reinterpret_cast<dblib::AnyCallback>(OnStart));
  library.Register(ca, 1, reinterpret_cast<dblib::AnyCallback>(OnWait));
  library.Register(ca, 2, reinterpret_cast<dblib::AnyCallback>(OnFinish));
  library.Register(ca, 7, reinterpret_cast<dblib::AnyCallback>(OnMessage));
  library.Register(ca, 8, reinterpret_cast<dblib::AnyCallback>(OnDropped));
  library.Register(ca, 9, reinterpret_cast<dblib::AnyCallback>(OnDebug));
}

Library::Library(const std::string& file) {
  std::string path = LibraryFolder() + "/" + file;
  // RTLD_LOCAL keeps the library's symbols out of global lookup, so builds exporting the same
  // names can be loaded side by side. RTLD_NOW makes an unresolved symbol fail here and not in a
  // later call.
  FHandle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!FHandle)
    throw std::runtime_error(std::string("cannot load ") + path + ": " + dlerror());
  auto check = Get<unsigned (*)(unsigned)>("db_version_check");
  // Without the export the version is 4; with it, 5 unless a probe is accepted. Probing runs
  // downwards and stops at the first nonzero answer, so a build accepting 9 and below ends as 9,
  // not 6.
  FVersion = check ? 5 : 4;
  for (unsigned probe : {17u, 16u, 12u, 11u, 10u, 9u, 8u, 7u, 6u}) {
    if (check && (check(probe) & 0xffff) != 0) {
      FVersion = static_cast<int>(probe);
      break;
    }
  }
}

Library::~Library() {
  dlclose(FHandle);
}

// Gives null for a name the library does not export; the constructor relies on this to recognise
// version 4.
void* Library::Symbol(const char* name) const {
  return dlsym(FHandle, name);
}

unsigned Library::Init(Tsqlca* ca) const {
  return Get<unsigned (*)(Tsqlca*)>("db_init")(ca);
}
void Library::Fini(Tsqlca* ca) const {
  Get<unsigned (*)(Tsqlca*)>("db_fini")(ca);
}

void Library::Connect(Tsqlca* ca, const std::string& text) const {
  Get<TextCall>("db_string_connect")(ca, const_cast<char*>(text.c_str()));
}
void Library::Disconnect(Tsqlca* ca) const {
  Get<TextCall>("db_string_disconnect")(ca, nullptr);
}
void Library::StartEngine(Tsqlca* ca, const std::string& text) const {
  Get<TextCall>("db_start_engine")(ca, const_cast<char*>(text.c_str()));
}
void Library::StopEngine(Tsqlca* ca, const std::string& text) const {
  Get<TextCall>("db_stop_engine")(ca, const_cast<char*>(text.c_str()));
}
void Library::StartDatabase(Tsqlca* ca, const std::string& text) const {
  Get<TextCall>("db_start_database")(ca, const_cast<char*>(text.c_str()));
}
void Library::StopDatabase(Tsqlca* ca, const std::string& text) const {
  Get<TextCall>("db_stop_database")(ca, const_cast<char*>(text.c_str()));
}

// Before version 7 the entry point takes a Tminfo pointer second: version 6 gets (ca, &FMinfo,
// text, 2), version 7 gets (ca, text, 2). The wrong form would shift the later arguments. FMinfo
// is shared by all areas used with this Library.
void Library::Execute(Tsqlca* ca, const char* text) const {
  if (FVersion < 7)
    Get<Exec6>("dbpp_execute_imm")(ca, &FMinfo, const_cast<char*>(text), 2);
  else
    Get<Exec7>("dbpp_execute_imm")(ca, const_cast<char*>(text), 2);
}

void Library::Commit(Tsqlca* ca) const {
  if (FVersion < 7)
    Get<Commit6>("dbpp_commit")(ca, &FMinfo, 0);
  else
    Get<Commit7>("dbpp_commit")(ca, 0);
}

void Library::Rollback(Tsqlca* ca) const {
  if (FVersion < 7)
    Get<Commit6>("dbpp_rollback")(ca, &FMinfo, 0);
  else
    Get<Commit7>("dbpp_rollback")(ca, 0);
}

void Library::GetOption(Tsqlca* ca, const char* name, Tsqlda* area) const {
  if (FVersion < 7)
    Get<Option6>("dbpp_getoption")(ca, &FMinfo, 0, 0, const_cast<char*>(name), area);
  else
    Get<Option7>("dbpp_getoption")(ca, 0, 0, const_cast<char*>(name), area);
}

void Library::SetOption(Tsqlca* ca, unsigned temporary, const char* name, Tsqlda* area) const {
  if (FVersion < 7)
    Get<Option6>("dbpp_setoption")(ca, &FMinfo, temporary, 0, const_cast<char*>(name), area);
  else
    Get<Option7>("dbpp_setoption")(ca, temporary, 0, const_cast<char*>(name), area);
}

std::string Library::ErrorMessage(Tsqlca* ca, int size) const {
  // The library is told size but the buffer has 8 more bytes, so a small overrun stays inside the
  // vector and the 'x' filling shows where nothing was written. The result ends at the first null
  // byte; size must not be negative.
  std::vector<char> buffer(static_cast<size_t>(size) + 8, 'x');
  Get<char* (*)(Tsqlca*, char*, int)>("sqlerror_message")(ca, buffer.data(), size);
  return buffer.data();
}

void Library::Register(Tsqlca* ca, int number, dblib::AnyCallback callback) const {
  Get<void (*)(Tsqlca*, int, dblib::AnyCallback)>("db_register_a_callback")(ca, number, callback);
}

Tsqlda* Library::Alloc(unsigned n) const {
  return Get<Tsqlda* (*)(unsigned)>("alloc_sqlda")(n);
}
void Library::Free(Tsqlda* area) const {
  Get<void (*)(Tsqlda*)>("free_sqlda")(area);
}

Session::Session(const Library& library) : FLibrary(library) {
  FLibrary.Init(&FCa);
  // Copies five letters and the terminator, after db_init has had the area.
  std::memcpy(FCa.sqlcaid, "SQLCA", 6);
  FCa.sqlcabc = sizeof FCa;
}

// Ends the area without disconnecting first. The library must still be loaded, which is why
// EngineFixture declares FLib before FAdmin: members are destroyed in reverse order.
Session::~Session() {
  FLibrary.Fini(&FCa);
}

int32_t Session::Connect(const std::string& text) {
  FLibrary.Connect(&FCa, text);
  return FCa.sqlcode;
}

int32_t Session::Exec(const std::string& sql) {
  FLibrary.Execute(&FCa, sql.c_str());
  return FCa.sqlcode;
}

int32_t Session::Disconnect() {
  FLibrary.Disconnect(&FCa);
  return FCa.sqlcode;
}

std::string Session::Eval(const std::string& expression) {
  {
    // Old messages are dropped so that a failed statement cannot return an earlier answer. The
    // lock must be released before Exec, since OnMessage takes it.
    std::lock_guard lock(EventsMutex());
    EventsOf(&FCa).messages.clear();
  }
  FLibrary.Register(&FCa, 7, reinterpret_cast<dblib::AnyCallback>(OnMessage));
  Exec("message " + expression + " to client");
  std::lock_guard lock(EventsMutex());
  auto& messages = EventsOf(&FCa).messages;
  return messages.empty() ? "<none: " + std::to_string(FCa.sqlcode) + ">"
                          : messages.back().substr(2);
}

std::string Session::Option(const char* name) {
  Tsqlda* area = FLibrary.Alloc(1);
  char buffer[30] = {};
  area->sqld = 1;
  area->sqlvar[0].sqltype = 460;
  area->sqlvar[0].sqllen = sizeof buffer;
  area->sqlvar[0].sqldata = buffer;
  FLibrary.GetOption(&FCa, name, area);
  // Only the descriptor is released; the value sits in the local buffer and is still readable
  // below.
  FLibrary.Free(area);
  return FCa.sqlcode == 0 ? buffer : "<" + std::to_string(FCa.sqlcode) + ">";
}

int32_t Session::SetOption(const char* name, const char* value, unsigned temporary) {
  Tsqlda* area = FLibrary.Alloc(1);
  area->sqld = 1;
  area->sqlvar[0].sqltype = 460;
  // The length includes the terminator, so "ON" gives 3. It must fit 16 bits, which limits value
  // to 32766 characters.
  area->sqlvar[0].sqllen = static_cast<int16_t>(std::strlen(value) + 1);
  area->sqlvar[0].sqldata = const_cast<char*>(value);
  FLibrary.SetOption(&FCa, temporary, name, area);
  FLibrary.Free(area);
  return FCa.sqlcode;
}

std::string UniqueName(const char* prefix) {
  static std::atomic<int> counter{0};
  // The process id separates test programs running at once, the atomic counter separates calls
  // within one: "eng4242_1", then "eng4242_2".
  return std::string(prefix) + std::to_string(getpid()) + "_" + std::to_string(++counter);
}

void EngineFixture::SetUp() {
  std::string pattern = (std::filesystem::temp_directory_path() / "dblibtest-XXXXXX").string();
  // mkdtemp replaces the X's in pattern itself, so FDir can be taken from it only afterwards.
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  FDir = pattern;
  FEngine = UniqueName("eng");
  FLib.StartEngine(FAdmin.Ca(), "orvengine -n " + FEngine + " -su \"" + FUtilityPassword + "\"");
  ASSERT_EQ(FAdmin.Code(), 0) << FAdmin.Error();
  FDbFile = CreateDatabase("main");
}

void EngineFixture::TearDown() {
  std::error_code ignored;
  // The error_code overload keeps a failed removal from throwing out of the teardown. FAdmin is
  // still alive here and ends with the fixture object.
  std::filesystem::remove_all(FDir, ignored);
}

std::string EngineFixture::CreateDatabase(const std::string& name, const std::string& dba,
                                          const std::string& password) {
  std::string file = (FDir / (name + ".db")).string();
  Session utility(FLib);
  // EXPECT is used because ASSERT needs a function returning void; the path is therefore returned
  // even when creation failed.
  EXPECT_EQ(
      utility.Connect("eng=" + FEngine + ";dbn=utility_db;uid=DBA;pwd={" + FUtilityPassword + "}"),
      0)
      << utility.Error();
  EXPECT_EQ(utility.Exec("CREATE DATABASE '" + file + "' DBA USER '" + dba + "' DBA PASSWORD '" +
                         password + "'"),
            0)
      << utility.Error();
  utility.Disconnect();
  return file;
}

std::string EngineFixture::ConnectString(const std::string& user,
                                         const std::string& password) const {
  // The braces let a password contain the separator, as in pwd={pw;1}.
  return "eng=" + FEngine + ";dbf=" + FDbFile + ";uid=" + user + ";pwd={" + password + "}";
}

} // namespace dblibtest
