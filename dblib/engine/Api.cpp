/*
 * Carries out the library's entry points: each takes the application's Tsqlca, finds the area kept
 * for it in Areas, and works on the engine, database or connection behind it. Most bodies run
 * inside Guarded or OnConnection and signal a failure by throwing SqlError. A connect parses its
 * string, finds or starts an engine, then a database, opens a Connection and puts it into the
 * area, where the later calls find it. Init marks an area as initialised, and the Fini that
 * removes the last such area stops all engines.
 */
#include "dblib/engine/Api.h"

#include "dblib/engine/Area.h"
#include "dblib/engine/Backup.h"
#include "dblib/engine/ConnectionString.h"
#include "dblib/engine/Engine.h"
#include "dblib/engine/Request.h"
#include "dblib/engine/SqlFront.h"
#include "dblib/engine/Status.h"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <ctime>

namespace dblib::api {

namespace {

// A null pointer becomes empty text, since building a std::string from null is undefined; the
// callers can pass application pointers on unchecked.
std::string Text(const char* text) {
  return text ? std::string(text) : std::string();
}

// Stopping automatically is the default: only these four words, in any case, turn it off. "No"
// gives false, while an unrecognised word gives true.
bool AutoStopValue(const ConnectionParameters& params) {
  std::string v = LowerCase(params.Get("autostop"));
  return !(v == "no" || v == "off" || v == "false" || v == "0");
}

// The order matters: the callers take the first engine name or file they meet, so the string's own
// start text wins over a start parameter.
std::vector<StartLine> StartLines(const ConnectionParameters& params) {
  std::vector<StartLine> lines;
  if (!params.StartText().empty())
    lines.push_back(ParseStartLine(params.StartText()));
  if (params.Has("start"))
    lines.push_back(ParseStartLine(params.Get("start")));
  return lines;
}

// The engine a string names explicitly: eng, else -n of its start line.
std::string ExplicitEngineName(const ConnectionParameters& params,
                               const std::vector<StartLine>& lines) {
  // A present eng decides even when its value is empty; the -n of the start lines is then not
  // looked at.
  if (params.Has("eng"))
    return params.Get("eng");
  for (const auto& line : lines)
    if (!line.engineName.empty())
      return line.engineName;
  return {};
}

// The name of the engine a string starts: the explicit one, else its first database file's.
std::string EngineName(const ConnectionParameters& params, const std::vector<StartLine>& lines) {
  std::string name = ExplicitEngineName(params, lines);
  if (!name.empty())
    return name;
  // Files on a start line come before dbf, so a string with both names its engine after the start
  // line's first file.
  for (const auto& line : lines)
    if (!line.databases.empty())
      return FilePrefix(line.databases.front().file);
  return FilePrefix(params.Get("dbf"));
}

// An empty name means the first engine the registry offers, not an error; callers that must not
// touch an arbitrary engine use Engines::Find directly.
std::shared_ptr<Engine> NamedEngine(const std::string& name) {
  auto engine = name.empty() ? Engines::First() : Engines::Find(name);
  if (!engine)
    throw SqlError(kEngineNotFound, name);
  return engine;
}

// Whether two names denote one existing file (or are the same text).
bool SameFile(const std::string& a, const std::string& b) {
  if (a == b)
    return true;
  try {
    // Resolving lets two spellings of one path compare equal. If either name cannot be resolved,
    // the SqlError is taken as "different", so a file that does not exist matches only its
    // identical text.
    return Database::ResolveExisting(a) == Database::ResolveExisting(b);
  } catch (const SqlError&) {
    return false;
  }
}

// forConnection: a connect starts the engine for its own database, which then does not keep
// the engine running; db_start_engine starts every database it names on purpose.
EngineStart MakeEngineStart(const ConnectionParameters& params, const std::vector<StartLine>& lines,
                            bool forConnection) {
  EngineStart start;
  start.name = EngineName(params, lines);
  start.autoStop = forConnection && AutoStopValue(params);
  for (const auto& line : lines) {
    // With several start lines, the last one that carries a utility password decides, while their
    // databases add up in line order.
    if (line.hasUtilityPassword) {
      start.hasUtilityPassword = true;
      start.utilityPassword = line.utilityPassword;
    }
    start.databases.insert(start.databases.end(), line.databases.begin(), line.databases.end());
  }
  std::string dbf = params.Get("dbf");
  // A dbf that a start line already lists is not added again, or the engine would be asked to
  // start the same file twice. The comparison is by file, not by spelling.
  bool listed = std::any_of(start.databases.begin(), start.databases.end(),
                            [&](const StartLineDatabase& d) { return SameFile(d.file, dbf); });
  // utility_db denotes a connection without a database, so a dbf given beside it is not started
  // here.
  if (!dbf.empty() && !listed && !EqualNoCase(params.Get("dbn"), "utility_db")) {
    StartLineDatabase own{dbf, params.Get("dbn")};
    if (forConnection)
      start.connectionDatabase = own;
    else
      start.databases.push_back(own);
  }
  return start;
}

// Unknown keys and options are only logged; they never make a call fail.
void ReportIgnored(const Area& area, const ConnectionParameters& params,
                   const std::vector<StartLine>& lines) {
  for (const auto& key : params.UnknownKeys())
    Debug(area, "Ignoring the unknown connection parameter " + key);
  for (const auto& line : lines)
    for (const auto& option : line.ignoredOptions)
      Debug(area, "Ignoring the engine option " + option);
}

std::shared_ptr<Engine> FindOrStartEngine(const Area& area, const ConnectionParameters& params) {
  auto lines = StartLines(params);
  ReportIgnored(area, params, lines);
  // Only an explicit name counts here, not one derived from a file: a connect with just
  // dbf=sales.db joins the first engine already running, whatever its name, and starts one named
  // after the file only when there is none.
  std::string name = ExplicitEngineName(params, lines);
  auto engine = name.empty() ? Engines::First() : Engines::Find(name);
  if (engine) {
    Debug(area, "Found the engine " + engine->Name());
    return engine;
  }
  // Without a start line or a file there is nothing to start an engine from, so the failed lookup
  // is the final answer.
  if (!params.Has("start") && !params.Has("dbf"))
    throw SqlError(kEngineNotFound, name);
  EngineStart start = MakeEngineStart(params, lines, true);
  Debug(area, "Starting the engine " + start.name);
  try {
    return Engines::Start(start);
  } catch (const SqlError& e) {
    // Another connect started it meanwhile.
    if (e.Code() == kEngineRunning)
      if (auto running = Engines::Find(start.name))
        return running;
    // Reached for other errors, and also when the competing engine has gone again before Find
    // could return it; the caller then gets the original error.
    throw;
  }
}

// Searches in a fixed order: a running database by dbn, then by dbf, then a start of dbf, and the
// engine's first database only when the string names neither.
std::shared_ptr<Database> FindOrStartDatabase(const Area& area, Engine& engine,
                                              const ConnectionParameters& params) {
  std::string dbn = params.Get("dbn"), dbf = params.Get("dbf");
  if (!dbn.empty())
    if (auto database = engine.FindDatabase(dbn))
      return database;
  if (!dbf.empty()) {
    // The lookup by file is made only without a dbn. When a dbn is given but not running, the file
    // is started under that name instead of joining it under another.
    if (dbn.empty())
      if (auto database = engine.FindDatabaseByFile(dbf))
        return database;
    Debug(area, "Starting the database " + dbf);
    try {
      return engine.StartDatabase(dbf, dbn, false);
    } catch (const SqlError& e) {
      // Another connect started it meanwhile.
      auto running = dbn.empty() ? engine.FindDatabaseByFile(dbf) : engine.FindDatabase(dbn);
      // Only the two "already in use" codes can mean that another connect won the race; a bad file
      // or any other failure is passed on even if a database with that name is found.
      if ((e.Code() == kDatabaseNameInUse || e.Code() == kFileInUse) && running)
        return running;
      throw;
    }
  }
  // A name without a file cannot be started, and falling through would connect to some other
  // database.
  if (!dbn.empty())
    throw SqlError(kDatabaseNotFound, dbn);
  auto database = engine.FirstDatabase();
  if (!database)
    throw SqlError(kDatabaseNotFound, "the engine " + engine.Name() + " runs no database");
  return database;
}

void CopyText(const std::string& text, char* buffer, size_t size) {
  size_t n = std::min(text.size(), size - 1);
  std::memcpy(buffer, text.data(), n);
  buffer[n] = 0;
}

// The text buffer of an area's first variable; SqlError for a nil or too-small area.
Tsqlvar& FirstVariable(Tsqlda* area) {
  if (!area)
    throw SqlError(kNilArgument, "descriptor area");
  // Both counts must cover the first variable before sqlvar[0] may be read.
  if (area->sqln < 1 || area->sqld < 1)
    throw SqlError(kAreaTooSmall, "one variable is needed");
  Tsqlvar& var = area->sqlvar[0];
  if (!var.sqldata)
    throw SqlError(kNilArgument, "the variable's data");
  // This check is what lets callers hand sqllen to CopyText as a size: a zero or negative length
  // would turn into a huge one there.
  if (var.sqllen < 1)
    throw SqlError(kAreaTooSmall, "the variable's length");
  return var;
}

std::string VariableText(const Tsqlvar& var) {
  // Missing data or a negative indicator stands for SQL null and gives empty text, the same as an
  // empty string.
  if (!var.sqldata || (var.sqlind && *var.sqlind < 0))
    return {};
  // The mask drops the lowest bit, which marks a nullable variable, so 497 is handled as 496 and
  // 449 as 448.
  switch (var.sqltype & 0x3fe) {
  case 496: {
    int32_t value;
    // Copied byte by byte because the application's data pointer need not be aligned for an
    // integer.
    std::memcpy(&value, var.sqldata, sizeof value);
    return std::to_string(value);
  }
  case 500: {
    int16_t value;
    std::memcpy(&value, var.sqldata, sizeof value);
    return std::to_string(value);
  }
  case 448:
  case 452:
  case 456:
  case 460: {
    // A length no buffer can have is refused, never read as empty text; a 460 length counts
    // the terminator.
    if (var.sqllen < ((var.sqltype & 0x3fe) == 460 ? 1 : 0))
      throw SqlError(kBadArgument, "text of length " + std::to_string(var.sqllen));
    auto text = static_cast<const char*>(var.sqldata);
    // Reads up to the first zero byte but never beyond sqllen, so text that fills its buffer
    // without a terminator is accepted.
    return std::string(text, strnlen(text, static_cast<size_t>(var.sqllen)));
  }
  default:
    throw SqlError(kBadArgument, "an option value must be text or an integer");
  }
}

// Words that need quoting in addition to SQLite's own keywords. Entries must be in lower case,
// since NeedsQuotes looks up the lower-cased name.
const std::vector<std::string>& ExtraReservedWords() {
  static const std::vector<std::string> words = {
      "call",      "connect",  "connection", "database",   "dba",    "declare", "elseif",
      "endif",     "function", "grant",      "identified", "inout",  "long",    "loop",
      "message",   "option",   "out",        "procedure",  "result", "return",  "revoke",
      "temporary", "user",     "variable",   "while",      "work"};
  return words;
}

// The version text of a library or engine version, "17.0.0.1".
std::string VersionText(int version) {
  return std::to_string(version) + ".0.0.1";
}

} // namespace

unsigned Init(Tsqlca* sqlca) {
  if (!sqlca)
    return 0;
  try {
    // Fini relies on this flag to tell whether other users of the library remain.
    Areas::Get(sqlca)->SetInitialised(true);
  } catch (...) {
    return 0;
  }
  WriteStatus(sqlca, kOk);
  return 1;
}

unsigned Fini(Tsqlca* sqlca) {
  if (!sqlca)
    return 0;
  Guarded(sqlca, [&] {
    // Find, unlike Get, may return null; an area that was never used has nothing to end and counts
    // as success.
    auto area = Areas::Find(sqlca);
    if (!area)
      return Finish(sqlca, kOk);
    // Remembered before the area goes, so that finishing an area that was never initialised does
    // not stop the engines.
    bool wasInitialised = area->Initialised();
    // The connection is taken out of the area first and ended afterwards, so the area no longer
    // offers a connection that is ending.
    if (auto connection = area->SetConnection(nullptr))
      EndConnection(connection);
    Areas::Remove(sqlca);
    // Asked after the removal, or this area's own flag would still count and the engines would
    // never stop.
    if (wasInitialised && !Areas::AnyInitialised())
      Engines::StopAll();
    Finish(sqlca, kOk);
  });
  // Says only that an sqlca was given; the outcome itself is in its status.
  return 1;
}

void StartEngine(Tsqlca* sqlca, const char* text) {
  Guarded(sqlca, [&] {
    auto area = Areas::Get(sqlca);
    WriteStatus(sqlca, kOk);
    auto params = ParseConnectionString(Text(text), true);
    auto lines = StartLines(params);
    Debug(*area, "Starting an engine with " + params.Masked());
    ReportIgnored(*area, params, lines);
    auto start = MakeEngineStart(params, lines, false);
    if (start.name.empty())
      throw SqlError(kBadStartLine, "no engine name and no database file given");
    // Unlike a connect, which joins a running engine, an explicit start refuses a name in use.
    if (Engines::Find(start.name))
      throw SqlError(kEngineRunning, start.name);
    Engines::Start(start);
    Finish(sqlca, kOk);
  });
}

void StopEngine(Tsqlca* sqlca, const char* text) {
  Guarded(sqlca, [&] {
    auto params = ParseConnectionString(Text(text), true);
    // Only a named engine stops: a text that names none stops no engine that happens to run.
    std::string name = EngineName(params, StartLines(params));
    // Not NamedEngine, which would replace an empty name by the first running engine and stop that
    // one.
    auto engine = Engines::Find(name);
    if (!engine)
      throw SqlError(kEngineNotFound, name);
    Engines::Stop(engine);
    Finish(sqlca, kOk);
  });
}

void StartDatabase(Tsqlca* sqlca, const char* text) {
  Guarded(sqlca, [&] {
    auto params = ParseConnectionString(Text(text));
    auto engine = NamedEngine(params.Get("eng"));
    if (params.Get("dbf").empty())
      throw SqlError(kCannotStartDatabase, "no database file given");
    // The flag is true here and false for a start made by a connect, which keeps a deliberate
    // start apart from an implicit one.
    engine->StartDatabase(params.Get("dbf"), params.Get("dbn"), true);
    Finish(sqlca, kOk);
  });
}

void StopDatabase(Tsqlca* sqlca, const char* text) {
  Guarded(sqlca, [&] {
    auto params = ParseConnectionString(Text(text));
    auto engine = NamedEngine(params.Get("eng"));
    std::shared_ptr<Database> database;
    if (params.Has("dbn"))
      database = engine->FindDatabase(params.Get("dbn"));
    // The file is tried also when a given dbn is not running, so a string with both can stop a
    // database that runs under another name.
    if (!database && params.Has("dbf"))
      database = engine->FindDatabaseByFile(params.Get("dbf"));
    if (!database)
      throw SqlError(kDatabaseNotFound, params.Has("dbn") ? params.Get("dbn") : params.Get("dbf"));
    engine->StopDatabase(database);
    Finish(sqlca, kOk);
  });
}

void RegisterCallback(Tsqlca* sqlca, int number, AnyCallback callback) {
  Guarded(sqlca, [&] {
    // Callback numbers run from 0 to 9; others are refused before the area is touched.
    if (number < 0 || number > 9)
      throw SqlError(kBadArgument, "callback number " + std::to_string(number));
    Areas::Get(sqlca)->SetCallback(number, callback);
    Finish(sqlca, kOk);
  });
}

void Connect(Tsqlca* sqlca, const char* text, int version) {
  Guarded(sqlca, [&] {
    auto area = Areas::Get(sqlca);
    WriteStatus(sqlca, kOk);
    try {
      auto params = ParseConnectionString(Text(text));
      Debug(*area, "Connecting with " + params.Masked());
      auto engine = FindOrStartEngine(*area, params);
      bool utility = EqualNoCase(params.Get("dbn"), "utility_db");
      // A utility connection has no database: the pointer stays null, and code using a
      // connection's database must allow for that, as DeleteFile does.
      auto database = utility ? nullptr : FindOrStartDatabase(*area, *engine, params);
      auto connection = std::make_shared<Connection>(engine, database, version);
      connection->Open(params.Get("uid"), params.Get("pwd"), engine->UtilityFingerprint(), utility);
      engine->AddConnection(connection);
      // The area's earlier connection is replaced and ended only after the new one is open and
      // known to the engine, so a failed connect leaves the earlier one in use.
      if (auto old = area->SetConnection(connection))
        EndConnection(old);
      Debug(*area, "Connected to the database " + connection->DatabaseName() + " of the engine " +
                       engine->Name() + " as " + connection->User().name + ", connection " +
                       std::to_string(connection->Number()));
      Finish(sqlca, kOk);
    } catch (const SqlError& e) {
      Debug(*area, std::string("The connection failed: ") + e.what());
      throw;
    }
  });
}

bool Disconnect(Tsqlca* sqlca, const char*) {
  return Guarded(sqlca, [&] {
    auto area = Areas::Get(sqlca);
    auto connection = area->CurrentConnection();
    if (!connection)
      throw SqlError(kNotConnected);
    // A connection with a request in progress is refused, not ended under it. Only then is a
    // dropped one reported, which ends the call without the normal detach.
    if (connection->IsWorking())
      RefuseBusy(*connection);
    if (connection->IsDropped())
      return ReportDropped(*area, connection);
    area->Detach(connection);
    EndConnection(connection);
    Finish(sqlca, kOk);
  });
}

char* ErrorMessage(Tsqlca* sqlca, char* buffer, int size) {
  // There is no room even for a terminator, so the buffer is handed back untouched.
  if (!buffer || size < 1)
    return buffer;
  // No status is written anywhere in this function; doing so would overwrite the very error whose
  // text is asked for.
  if (!sqlca) {
    buffer[0] = 0;
    return buffer;
  }
  // The message of the status the area holds: its code with its sqlerrmc, whole when the
  // library kept more of it than sqlerrmc holds.
  std::string detail(sqlca->sqlerrmc, strnlen(sqlca->sqlerrmc, sizeof sqlca->sqlerrmc));
  if (auto area = Areas::Find(sqlca))
    detail = area->FullDetail(sqlca->sqlcode, detail);
  CopyText(RenderStatus(sqlca->sqlcode, detail), buffer, static_cast<size_t>(size));
  return buffer;
}

// Writes nothing into the sqlca, because a cancel is meant for the time when another call is still
// working with it. No area, no connection and nothing to cancel all give 0.
unsigned CancelRequest(Tsqlca* sqlca) {
  auto area = sqlca ? Areas::Find(sqlca) : nullptr;
  auto connection = area ? area->CurrentConnection() : nullptr;
  return connection && connection->Cancel() ? 1 : 0;
}

unsigned IsWorking(Tsqlca* sqlca) {
  auto area = sqlca ? Areas::Find(sqlca) : nullptr;
  auto connection = area ? area->CurrentConnection() : nullptr;
  return connection && connection->IsWorking() ? 1 : 0;
}

unsigned ConnectionInfo(Tsqlca* sqlca, int code, Tsqlda* area, int version) {
  // Stays 0 on every early exit; only a completed copy sets it to 1.
  unsigned result = 0;
  Guarded(sqlca, [&] {
    auto state = Areas::Get(sqlca);
    auto connection = state->CurrentConnection();
    // A dropped connection is reported before the arguments are checked, so the application learns
    // of the loss even from a faulty call.
    if (connection && connection->IsDropped())
      return ReportDropped(*state, connection);
    Tsqlvar& var = FirstVariable(area);
    if (!connection)
      throw SqlError(kNotConnected);
    auto engine = connection->GetEngine();
    std::string text;
    // Code 1 gives the version, 2 the engine's name and 3 the database's name; text longer than
    // the variable is cut to sqllen - 1 characters.
    switch (code) {
    case 1:
      text = VersionText(version);
      break;
    case 2:
      text = engine ? engine->Name() : std::string();
      break;
    case 3:
      text = connection->DatabaseName();
      break;
    default:
      throw SqlError(kBadArgument, "connection information " + std::to_string(code));
    }
    CopyText(text, static_cast<char*>(var.sqldata), static_cast<size_t>(var.sqllen));
    result = 1;
    Finish(sqlca, kOk);
  });
  return result;
}

void GetProperty(Tsqlca* sqlca, int code, char* buffer, int size, int version) {
  Guarded(sqlca, [&] {
    if (!buffer)
      throw SqlError(kNilArgument, "buffer");
    if (size < 1)
      throw SqlError(kAreaTooSmall, "buffer size " + std::to_string(size));
    // Both properties describe the library itself, so no connection is needed.
    if (code == 0)
      CopyText("local", buffer, static_cast<size_t>(size));
    else if (code == 1)
      CopyText(VersionText(version), buffer, static_cast<size_t>(size));
    else
      throw SqlError(kBadArgument, "property " + std::to_string(code));
    Finish(sqlca, kOk);
  });
}

void LocateServers(Tsqlca* sqlca, LocateCallback callback, void* userData) {
  Guarded(sqlca, [&] {
    if (!callback)
      throw SqlError(kNilArgument, "callback");
    WriteStatus(sqlca, kOk);
    for (const auto& engine : Engines::All()) {
      // The strings live for one round only: a callback that wants to keep a name or address must
      // copy it before it returns.
      std::string name = engine->Name(), address = "local";
      Tserveraddress server{0, 0, name.data(), address.data()};
      // A callback ends the listing by returning 0; that is no failure, and the status is still
      // kOk.
      if (callback(sqlca, &server, userData) == 0)
        break;
    }
    Finish(sqlca, kOk);
  });
}

unsigned NeedsQuotes(Tsqlca* sqlca, const char* identifier) {
  unsigned result = 0;
  Guarded(sqlca, [&] {
    if (!identifier)
      throw SqlError(kNilArgument, "identifier");
    std::string name = identifier;
    auto regular = [](unsigned char c) {
      // Bytes from 0x80 on are accepted, so names with UTF-8 letters count as regular. The
      // unsigned parameter keeps such bytes valid for isalnum.
      return std::isalnum(c) || c == '_' || c == '$' || c == '#' || c == '@' || c >= 0x80;
    };
    bool plain = !name.empty() && !std::isdigit(static_cast<unsigned char>(name[0])) &&
                 name[0] != '$' && std::all_of(name.begin(), name.end(), regular);
    // Only plain names are looked up, as the others need quotes anyway. For example, my_table
    // gives 0, Order gives 1 as a keyword, and 2fast or an empty name gives 1 without a lookup.
    bool reserved = plain && (sqlite3_keyword_check(name.c_str(), static_cast<int>(name.size())) ||
                              std::count(ExtraReservedWords().begin(), ExtraReservedWords().end(),
                                         LowerCase(name)) > 0);
    result = !plain || reserved;
    Finish(sqlca, result ? kNeedsQuotes : kOk);
  });
  return result;
}

void PingServer(Tsqlca* sqlca, const char* text) {
  Guarded(sqlca, [&] {
    auto params = ParseConnectionString(Text(text), true);
    // Called only for its exception: the returned engine is dropped, and a string that names none
    // succeeds when any engine runs.
    NamedEngine(ExplicitEngineName(params, StartLines(params)));
    Finish(sqlca, kOk);
  });
}

void FindEngine(Tsqlca* sqlca, const char* name) {
  Guarded(sqlca, [&] {
    // An empty or null name is looked up as it is and does not stand for the first engine, unlike
    // in PingServer.
    if (!Engines::Find(Text(name)))
      throw SqlError(kEngineNotFound, Text(name));
    Finish(sqlca, kOk);
  });
}

void TimeChange(Tsqlca* sqlca) {
  Guarded(sqlca, [&] {
    // Makes the C library read the time zone setting again, so that later local times follow a
    // change made while the process runs.
    tzset();
    Finish(sqlca, kOk);
  });
}

bool ChangeNcharCharset(Tsqlca* sqlca, const char* charset) {
  return OnConnection(sqlca, [&](Connection& connection) -> int64_t {
    std::string name = Text(charset);
    // UTF-8 is the one charset accepted, in either spelling and any case; other names fail and
    // leave the connection as it was.
    if (!EqualNoCase(name, "UTF-8") && !EqualNoCase(name, "UTF8"))
      throw SqlError(kBadCharset, name);
    connection.SetNcharUtf8(true);
    return 0;
  });
}

void Commit(Tsqlca* sqlca) {
  OnConnection(sqlca, [](Connection& connection) -> int64_t {
    connection.Commit();
    return 0;
  });
}

void Rollback(Tsqlca* sqlca) {
  OnConnection(sqlca, [](Connection& connection) -> int64_t {
    connection.Rollback();
    return 0;
  });
}

void GetOption(Tsqlca* sqlca, const char* name, Tsqlda* area) {
  OnConnection(sqlca, [&](Connection& connection) -> int64_t {
    if (!name)
      throw SqlError(kNilArgument, "option name");
    Tsqlvar& var = FirstVariable(area);
    // A value longer than the variable is cut without an error, with the terminator counted in
    // sqllen.
    CopyText(connection.GetOptions().Get(name), static_cast<char*>(var.sqldata),
             static_cast<size_t>(var.sqllen));
    return 0;
  });
}

void SetOption(Tsqlca* sqlca, int temporary, int forPublic, const char* name, Tsqlda* area) {
  OnConnection(sqlca, [&](Connection& connection) -> int64_t {
    if (!name)
      throw SqlError(kNilArgument, "option name");
    if (!area)
      throw SqlError(kNilArgument, "descriptor area");
    // FirstVariable is not used here because it refuses missing data, whereas VariableText accepts
    // it as an empty value.
    if (area->sqln < 1 || area->sqld < 1)
      throw SqlError(kAreaTooSmall, "one variable is needed");
    connection.SetOption(name, VariableText(area->sqlvar[0]), temporary != 0, forPublic != 0);
    return 0;
  });
}

void ExecuteImmediate(Tsqlca* sqlca, const char* text) {
  OnConnection(sqlca, [&](Connection& connection) -> int64_t {
    if (!text)
      throw SqlError(kNilArgument, "statement text");
    // The qualification is needed: inside this namespace the plain name finds the entry point
    // itself, not the engine's function.
    return dblib::ExecuteImmediate(connection, text);
  });
}

void Backup(Tsqlca* sqlca, int op, int file, int page, Tsqlda* area) {
  OnConnection(sqlca, [&](Connection& connection) -> Outcome {
    // Fetched before the operation is known, and stale once operation 1 or 5 replaces the backup;
    // those branches therefore ask the connection again or leave it alone.
    dblib::Backup* backup = connection.GetBackup();
    if (op == 1) {
      // Ends the earlier backup before the new one is constructed; with the next line alone, both
      // would exist for a moment.
      connection.SetBackup(nullptr);
      connection.SetBackup(std::make_unique<dblib::Backup>(connection));
      // The third value carries the number a caller needs next: the page size here, the page count
      // when a file is opened.
      return {kOk, {}, connection.GetBackup()->PageSize()};
    }
    // Handled before the check below, so ending a backup succeeds even when none was started.
    if (op == 5) {
      connection.SetBackup(nullptr);
      return {};
    }
    if (!backup)
      throw SqlError(kNoBackup, "no backup was started");
    switch (op) {
    case 2: {
      auto opened = backup->Open(file);
      return {kOk, opened.name, opened.pages};
    }
    case 3:
      return {kOk, backup->ReadPage(page, area, false), 0};
    case 4:
      backup->Close();
      return {};
    case 6:
      return {kOk, backup->ReadPage(page, area, true), 0};
    default:
      throw SqlError(kBadArgument, "backup operation " + std::to_string(op));
    }
  });
}

void DeleteFile(Tsqlca* sqlca, const char* name) {
  OnConnection(sqlca, [&](Connection& connection) -> int64_t {
    if (!name)
      throw SqlError(kNilArgument, "file name");
    auto database = connection.GetDatabase();
    // Null for a utility connection, which has no database, and for a database without a log; both
    // end in the same refusal as an unknown file name.
    TransactionLog* log = database ? database->Log() : nullptr;
    // Only a bare name the backup itself gave: nothing from outside names a path.
    std::string file = name;
    if (!log || file.find('/') != std::string::npos || !log->DeleteRenamed(file))
      throw SqlError(kPermissionDenied, "only a transaction log that a backup renamed is deleted");
    return 0;
  });
}

} // namespace dblib::api
