// The demo: creates a database in a temporary folder through the utility database of an
// engine it starts, logs in to it through the login dialog (played by the demo), shows what the
// session reports, fills a table through host variables, reads it back through a cursor, edits
// it through a dataset, backs it up, and
// disconnects; or, with --sql, shows what the SQL-text routines find in a statement.
#include "DemoSteps.h"
#include "ExampleDatabase.h"
#include "base/OrvUtil.h"
#include "platform/os/Paths.h"
#include "platform/rtl/Convert.h"
#include "platform/rtl/DateTime.h"
#include "sqlanywhere/OrvAsa.h"
#include "sqlanywhere/OrvAsaDS.h"
#include "sqlanywhere/OrvAsaLg.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <iomanip>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>

using namespace orv;
using vcl::String;

namespace {

// The sample gives each routine something to find: a table with an owner and a quoted name holding
// a blank, two host variables, one order field marked desc and one without a direction.
constexpr std::string_view SampleStatement =
    "select o.id, o.placed, o.total from sales.\"Order Lines\" o "
    "where o.customer = :customer and o.total >= :minimum "
    "order by o.placed desc, o.id";

// Writes to standard output both for --help and for an argument main doesn't know; main alone
// decides between exit code 0 and 2.
void PrintUsage() {
  std::cout
      << "Usage: orvdemo\n"
         "       orvdemo --sql [SQL statement]\n"
         "       orvdemo --help\n"
         "\n"
         "Without arguments: starts a database engine with a utility password of its own\n"
         "making, creates a database in a temporary folder through the engine's utility\n"
         "database, logs in to it through the login dialog (the demo plays the user and\n"
         "prints the dialog's controls as it finds them), prints the engine's version, the\n"
         "database's name and the connection's options, shows a message of the server\n"
         "arriving as an event, creates\n"
         "a table, inserts rows through host variables (a long text and binary values among\n"
         "them), prints the rows of a query through a read-only cursor with the long text read\n"
         "through its blob stream, then edits the table through a dataset (appends a row with a\n"
         "long text, edits a field, deletes a row, finds rows with Locate and FindKey) and\n"
         "shows it after each step, fills two more tables through a query dataset, opens a\n"
         "query with a parameter and a master with its detail, runs a stored procedure with\n"
         "output parameters and two result sets, backs the database and its transaction log\n"
         "up into a folder with the progress of each file (the server's log renamed), shows\n"
         "the error of a refused login, disconnects and removes the folder again.\n"
         "\n"
         "With --sql: prints what the SQL-text routines find in an SQL statement: the first\n"
         "table of its FROM clause (without its owner), the ORDER BY fields with their\n"
         "directions, and the host variables written as a colon and a name. Several\n"
         "arguments are joined by blanks into one statement; quote it so that the shell\n"
         "leaves \"*\" alone. Without a statement a sample one is used.\n";
}

// The items of a ";"-separated list, which never holds an empty item.
String Item(const String& list, int index) {
  // The index counts from 1. Callers walk a list by raising it until the result is empty, so an
  // index past the last item is the normal end of a loop and not an error.
  return OrvExtractField(list, u";", index);
}

// Runs the three text routines on the statement alone; no session or engine is involved. An empty
// result from a routine is printed as "(none)".
void PrintFindings(const String& sql) {
  std::cout << "Statement:\n  " << Utf8(sql) << "\n\n";

  const String table = OrvGetTableNameFromSQL(sql);
  std::cout << "Table name:      " << (table.empty() ? "(none)" : Utf8(table)) << "\n";

  String directions;
  // Fills two parallel lists in one call: item i of directions belongs to item i of fields, so
  // both must be read with the same index.
  const String fields = OrvGetOrderByFromSQL(sql, directions);
  std::cout << "ORDER BY fields: ";
  if (fields.empty())
    std::cout << "(none)\n";
  // Stops at the first empty item, so with no ORDER BY fields the body never runs and only
  // "(none)" is printed.
  for (int i = 1; !Item(fields, i).empty(); ++i) {
    // Anything other than exactly "DESC" is shown as ascending.
    const bool descending = Item(directions, i) == u"DESC";
    std::cout << (i > 1 ? "                 " : "") << Utf8(Item(fields, i))
              << (descending ? " (descending)\n" : " (ascending)\n");
  }

  const String params = OrvGetParamsFromSQL(sql);
  std::cout << "Host variables:  ";
  if (params.empty())
    std::cout << "(none)";
  for (int i = 1; !Item(params, i).empty(); ++i)
    std::cout << (i > 1 ? ", " : "") << ":" << Utf8(Item(params, i));
  std::cout << "\n";
}

// One line per control of the dialog as the user finds it: class, name, place and its text.
void PrintControls(vcl::TWinControl* parent, int depth) {
  // Walks the control tree depth first: each control is printed before its children, which are
  // indented two blanks more per level.
  for (vcl::Integer i = 0; i < parent->ControlCount(); ++i) {
    vcl::TControl* control = parent->Controls(i);
    std::cout << std::string(size_t(2 * depth), ' ') << Utf8(control->ClassName()) << " "
              << Utf8(control->Name()) << " at " << control->Left() << "," << control->Top() << " ("
              << control->Width() << " x " << control->Height() << ")";
    if (!control->Visible())
      std::cout << " hidden";
    // An edit box with a password character prints that character once per typed character, so the
    // output gives the length of the text but not the text itself. An empty box prints nothing
    // after its size, whichever branch is taken.
    auto* edit = dynamic_cast<vcl::TEdit*>(control);
    if (edit && edit->PasswordChar() && !edit->Text().empty())
      std::cout << ": " << std::string(edit->Text().size(), char(edit->PasswordChar()));
    else if (!control->Text().empty())
      std::cout << ": \"" << Utf8(control->Text()) << "\"";
    // The form knows which control has the focus, so it is looked up from the control at each
    // level of the recursion.
    if (control == GetParentForm(control)->ActiveControl())
      std::cout << " (focused)";
    std::cout << "\n";
    // Only windowed controls can hold others; for the rest the cast gives null and the walk goes
    // no deeper.
    if (auto* holder = dynamic_cast<vcl::TWinControl*>(control))
      PrintControls(holder, depth + 1);
  }
}

// Logs the session in through TAsaLogin. The application's modal handler plays the user: it
// prints the dialog as it finds it, types the user and the password into its edit boxes and
// presses Enter, which clicks the default button, OK.
void LogIn(TAsaSession& session, const String& user, const String& password) {
  // The handler must be in place before Execute, because it is what answers the dialog. It
  // captures the user and the password by reference, so it is only usable while this call runs.
  vcl::Application()->SetModalHandler([&](vcl::TCustomForm* form) {
    std::cout << "  The dialog \"" << Utf8(form->Caption()) << "\", " << form->Width() << " x "
              << form->Height() << " pixels, as it shows:\n";
    PrintControls(form, 2);
    // The boxes are found by component name, so renaming edUserID or edPassword in the login form
    // breaks this step.
    vcl::As<vcl::TEdit>(form->FindComponent(u"edUserID"))->SetText(user);
    vcl::As<vcl::TEdit>(form->FindComponent(u"edPassword"))->SetText(password);
    std::cout << "  Typing the user and the password, then Enter.\n";
    form->DialogKey(vcl::VK_RETURN);
    // The Enter key above has already answered the dialog through its default button, so the
    // handler adds no modal result of its own.
    return vcl::mrNone;
  });
  vcl::Owned<TAsaLogin> login(TAsaLogin::Create(nullptr));
  login->SetSession(&session);
  login->Execute();
  // Takes the handler off again, since its references end with this call and later dialogs must
  // not be answered with this login.
  vcl::Application()->SetModalHandler(nullptr);
}

// The environment variable ORV_DBLIB_DIR wins over the folder compiled in as ORV_DEMO_DBLIB_DIR. A
// variable that is set but empty still counts as set.
String LibraryFolder() {
  const char* folder = std::getenv("ORV_DBLIB_DIR");
  return vcl::Utf8ToString(folder ? folder : ORV_DEMO_DBLIB_DIR);
}

// Gives a closed session that knows only where its client library is. The caller owns it and adds
// engine, database and login before opening it.
vcl::Owned<TAsaSession> NewSession() {
  vcl::Owned<TAsaSession> session(TAsaSession::Create(nullptr));
  session->SetLibraryPath(LibraryFolder());
  session->SetLibraryFile(u"dblib17.dll");
  return session;
}

// Runs a statement without host variables through the client library's own entry point on the
// session's communication area: the session itself sends no statements. Raises the library's
// error as the session words it.
void ExecuteImmediate(TAsaSession& session, const std::string& sql) {
  using Execute = void (*)(Tsqlca*, char*, unsigned);
  using ErrorMessage = char* (*)(Tsqlca*, char*, int);
  // Both the library handle and the communication area come from the session, so it must be
  // connected before this is called.
  const vcl::HMODULE library = session.LibraryHandle();
  auto* area = static_cast<Tsqlca*>(session.Handle());
  // The entry point takes a pointer to non-const characters, so it gets a copy and the caller's
  // string stays untouched.
  std::string text = sql;
  reinterpret_cast<Execute>(vcl::GetProcAddress(library, "dbpp_execute_imm"))(area, text.data(), 2);
  // Only negative codes are errors; zero is success and positive codes are warnings or notices,
  // which pass without an exception.
  if (area->sqlcode < 0) {
    char message[512] = {};
    reinterpret_cast<ErrorMessage>(vcl::GetProcAddress(library, "sqlerror_message"))(
        area, message, sizeof message);
    throw EAsaException(vcl::AnsiToString(message), area->sqlcode);
  }
}

// A failed read doesn't stop the demo: the session's last error takes the value's place, in
// parentheses, so the line of options is still printed whole.
String Option(TAsaSession& session, const char16_t* name) {
  String value;
  return session.GetOption(name, value) ? value : u"(" + session.LastError() + u")";
}

// The enumerator's value is the index into the names, so their order must follow
// TServerMessageType, with values from 0 to 4. A new message type needs a name here too.
const char* TypeName(TServerMessageType type) {
  static const char* const names[] = {"unknown", "info", "warning", "action", "status"};
  return names[type];
}

// The bytes of a byte-array value in hexadecimal, the first few of them.
std::string Hex(const vcl::Variant& value, size_t shown) {
  // NULL is told apart from an empty value, which gives an empty string.
  if (vcl::VarIsNull(value))
    return "NULL";
  const vcl::TBytes bytes = value.AsBytes();
  std::ostringstream text;
  // The width applies to one output only and so is set again for each byte; without it and the
  // fill, the byte 0x01 would print as "1". The bytes CA FE 01 with shown = 8 give "cafe01".
  for (size_t i = 0; i < bytes.size() && i < shown; ++i)
    text << std::hex << std::setw(2) << std::setfill('0') << int(bytes[i]);
  // The stream is still in hexadecimal here, so it goes back to decimal for the count. A value of
  // 40000 bytes with shown = 6 prints 12 digits and then "... (40000 bytes)".
  if (bytes.size() > shown)
    text << "... (" << std::dec << bytes.size() << " bytes)";
  return text.str();
}

// A column of the current row as text.
std::string Field(TAsaSQL& sql, const char16_t* name) {
  // The null test comes first so that a NULL column prints as "NULL" and can't be mistaken for an
  // empty text.
  return sql.IsFieldNull(name) ? "NULL" : Utf8(sql.GetFieldValue(name).AsString());
}

// Creates a table, fills it through Execute with host variables and prints its rows through a
// read-only cursor; the long text comes through the column's blob stream.
void ShowTable(TAsaSession& session) {
  vcl::Owned<TAsaSQL> sql(TAsaSQL::Create(nullptr));
  sql->SetSession(&session);
  // With exceptions on, a failing statement leaves this function at once, so the results of
  // Execute below need no test.
  sql->SetWantExceptions(true);
  std::cout << "\nA table, filled through Execute with host variables:\n";
  sql->Execute(u"create table notes(id int primary key, title varchar(40), created timestamp, "
               u"price numeric(10,2), body long varchar, picture long binary, tag binary(8))",
               {});
  String body;
  // Whole sentences of 75 characters are added until the limit is reached, so the text ends at 667
  // x 75 = 50025 characters, not at 50000.
  while (body.size() < 50000)
    body += u"A long text travels to the server in pieces through a connection variable. ";
  vcl::TBytes picture(40000);
  // The pattern runs from 0 to 250 and starts again at byte 251, so each value fits a byte and the
  // first six print as 000102030405.
  for (size_t i = 0; i < picture.size(); ++i)
    picture[i] = static_cast<vcl::Byte>(i % 251);
  const vcl::TBytes tag = {0xCA, 0xFE, 0x01};
  const String insert = u"insert into notes values (:id, :title, :created, :price, :body, "
                        u":picture, :tag)";
  // The values are matched to the host variables by position, so their order must follow the names
  // in the insert text. Dates and byte arrays go through the Variant factory functions to get
  // their types.
  sql->Execute(
      insert,
      {vcl::Integer(1), String(u"First note"),
       vcl::Variant::FromDateTime(vcl::EncodeDate(2024, 5, 17) + vcl::EncodeTime(9, 30, 0, 0)),
       12.5, body, vcl::Variant::FromBytes(picture), vcl::Variant::FromBytes(tag)});
  std::cout << "  inserted " << sql->RowsProcessed() << " row with a text of " << body.size()
            << " characters and a picture of " << picture.size() << " bytes\n";
  // The same statement with four NULLs, which gives the printing below its NULL cases next to a
  // short text.
  sql->Execute(insert, {vcl::Integer(2), String(u"Second note, with NULLs"), vcl::Null(),
                        vcl::Null(), String(u"short body"), vcl::Null(), vcl::Null()});
  // A host variable may also be written as a question mark. Only row 1 has a price, which goes
  // from 12.5 to 25.
  sql->Execute(u"update notes set price = price * 2 where id = ?", {vcl::Integer(1)});
  std::cout << "  updated " << sql->RowsProcessed() << " row\n";

  std::cout << "\nIts rows through OpenRead and Next:\n";
  // OpenRead already stands on the first row when it returns true, so the loop prints before it
  // calls Next; a while loop on Next would skip row 1.
  if (sql->OpenRead(u"select id, title, created, price, body, picture, tag from notes "
                    u"order by id",
                    {})) {
    // The stream is fetched once and used for each row: it belongs to the column and follows the
    // cursor, so its size has to be asked again after each Next.
    TOrvaneBlobStream* stream = sql->BlobManager()->BlobByName(u"body");
    do {
      std::cout << "  id " << sql->GetFieldValue(u"id").AsInteger() << ": " << Field(*sql, u"title")
                << "\n"
                << "    created " << Field(*sql, u"created") << ", price " << Field(*sql, u"price")
                << ", tag " << Hex(sql->GetFieldValue(u"tag"), 8) << "\n"
                << "    picture " << Hex(sql->GetFieldValue(u"picture"), 6) << "\n";
      const auto size = static_cast<vcl::Integer>(stream->Size());
      // Room for at most 60 bytes. The short body of row 2 gives only its own length and prints
      // without the dots.
      std::string start(static_cast<size_t>(std::min(size, 60)), '\0');
      // The previous row's read left the shared stream further on, so each row starts by going
      // back to the beginning.
      stream->SetPosition(0);
      // Cuts the buffer to what Read delivered, so that no zero bytes are printed if it returns
      // fewer than asked for.
      start.resize(
          static_cast<size_t>(stream->Read(start.data(), static_cast<vcl::Integer>(start.size()))));
      std::cout << "    body through its blob stream: " << size << " bytes, \"" << start
                << (size > 60 ? "...\"" : "\"") << "\n";
    } while (sql->Next());
  }
  sql->Close();
}

// The rows a dataset holds, one line each, with the record it stands on marked; the dataset
// stays on that record.
void PrintRows(vcl::TDataSet& ds) {
  // The loop below moves the dataset itself, so the current record is remembered first; the same
  // bookmark also decides which line gets the ">" mark.
  const vcl::TBookmark current = ds.Bookmark();
  // Keeps attached controls from following the walk through the rows.
  ds.DisableControls();
  for (ds.First(); !ds.Eof(); ds.Next()) {
    const String body = ds.FieldByName(u"body")->AsString();
    std::cout << (ds.Bookmark() == current ? "  > " : "    ") << "id "
              << ds.FieldByName(u"id")->AsInteger() << ": "
              << Utf8(ds.FieldByName(u"title")->AsString()) << ", price "
              << (ds.FieldByName(u"price")->IsNull() ? std::string("NULL")
                                                     : Utf8(ds.FieldByName(u"price")->AsString()))
              << ", body of " << body.size() << " characters \"" << Utf8(body.substr(0, 24))
              << (body.size() > 24 ? "...\"" : "\"") << "\n";
  }
  // Goes back to the remembered record before the controls are enabled again, so they see no
  // change of place. Callers such as the Locate steps rely on this.
  ds.GotoBookmark(current);
  ds.EnableControls();
}

// Edits the table through a query dataset: every post goes to the server through the cursor,
// and the dataset reads its rows again after it.
void EditThroughDataset(TAsaSession& session) {
  vcl::Owned<TAsaDataset> ds(TAsaDataset::Create(nullptr));
  ds->SetSession(&session);
  ds->SQL()->SetText(u"select id, title, price, body from notes order by id");
  // Set before Open: the Append, Edit and Delete below need a dataset that isn't read-only.
  ds->SetReadOnly(false);
  ds->SetSyncInserts(true);
  ds->Open();
  std::cout << "\nThe same table through a dataset (order by id; > marks its current record):\n";
  PrintRows(*ds);

  String text;
  // Sentences of 42 characters up to the limit give 477 x 42 = 20034 characters.
  while (text.size() < 20000)
    text += u"Posted through the dataset's blob stream. ";
  // Append starts a new record, the field setters fill it, and nothing is sent until Post.
  ds->Append();
  ds->FieldByName(u"id")->SetAsInteger(3);
  ds->FieldByName(u"title")->SetAsString(u"Third note, appended");
  ds->FieldByName(u"price")->SetAsFloat(7.25);
  ds->FieldByName(u"body")->SetAsString(text);
  ds->Post();
  std::cout << "\nAppended and posted a row with a text of " << text.size()
            << " characters; the dataset found it again by its key:\n";
  PrintRows(*ds);

  // Edits only if the row was found, since Edit works on whichever record is current. Locate
  // leaves the dataset on the match.
  if (ds->Locate(u"id", vcl::Integer(2), {})) {
    ds->Edit();
    ds->FieldByName(u"title")->SetAsString(u"Second note, edited");
    ds->Post();
  }
  std::cout << "\nLocated id 2 and edited its title:\n";
  PrintRows(*ds);

  // Delete removes the current record, so First picks the victim: id 1, which leaves ids 2 and 3.
  ds->First();
  ds->Delete();
  std::cout << "\nDeleted the first row:\n";
  PrintRows(*ds);

  // The two options are both needed: "THIRD" differs in case from "Third note, appended" and is
  // only its beginning. The match is id 3.
  const bool located =
      ds->Locate(u"title", String(u"THIRD"), {vcl::loCaseInsensitive, vcl::loPartialKey});
  std::cout << "\nLocate of a title beginning \"THIRD\", case ignored: "
            << (located ? "found id " + std::to_string(ds->FieldByName(u"id")->AsInteger())
                        : std::string("not found"))
            << "\n";
  PrintRows(*ds);
  // The key values stand for the ORDER BY fields in order, here id alone, so changing the query's
  // ORDER BY changes what this call searches. It moves the dataset from id 3 back to id 2.
  const bool keyed = ds->FindKey({vcl::Integer(2)});
  std::cout << "\nFindKey(2) over the ORDER BY field id: "
            << (keyed ? "found \"" + Utf8(ds->FieldByName(u"title")->AsString()) + "\""
                      : std::string("not found"))
            << "\n";
  PrintRows(*ds);
  ds->Close();
}

// Runs the whole tour in a fixed order: the utility login creates the database, the main session
// then works in it, and the refused login comes before the main session closes. The folder must
// exist and belongs to the caller. Errors other than the expected refusal leave as exceptions.
void ShowDatabase(const std::filesystem::path& folder) {
  const std::string utilityPassword = Utf8(NewPassword());
  const std::string dbaPassword = Utf8(NewPassword());
  // The process id in the name keeps two demos running at once from meeting on the same engine.
  const String engine = vcl::Utf8ToString("orvdemo_" + std::to_string(getpid()));
  const std::string file = (folder / "demo.db").string();

  std::cout << "Client library: dblib17.dll from " << Utf8(LibraryFolder()) << "\n\n"
            << "Starting the engine " << Utf8(engine)
            << " with a utility password of its own making...\n";
  {
    // This session lives only in this block and is destroyed before the main session is created.
    // The utility database has no file of its own and serves to run statements such as CREATE
    // DATABASE.
    vcl::Owned<TAsaSession> utility = NewSession();
    utility->SetServerType(stServer);
    utility->SetLoginEngineName(engine);
    // The engine is started with this password for its utility database, so the login password set
    // below has to be the same one.
    utility->SetServerParams(vcl::Utf8ToString("-su " + utilityPassword));
    utility->SetClientParams(u"dbn=utility_db");
    utility->SetLoginUser(u"DBA");
    utility->SetLoginPassword(vcl::Utf8ToString(utilityPassword));
    utility->Open();
    String database;
    utility->GetConnectionInfo(ciDatabaseName, database);
    std::cout << "Connected to " << Utf8(database) << "; creating " << file << "\n";
    ExecuteImmediate(*utility, "CREATE DATABASE '" + file + "' DBA USER 'DBA' DBA PASSWORD '" +
                                   dbaPassword + "'");
  }

  vcl::Owned<TAsaSession> session = NewSession();
  session->SetServerType(stServer);
  session->SetServerParams(u"start=dbeng17");
  session->SetLoginEngineName(engine);
  session->SetLoginDatabase(vcl::Utf8ToString(file));
  session->SetTransIsolation(atReadCommitted);
  // Set before the login so that messages arriving while connecting are printed as well. The
  // handler captures nothing and so depends on no local variable.
  session->SetOnServerMessage(
      [](vcl::TObject*, TServerMessageType type, vcl::Integer, const String& text) {
        std::cout << "  [" << TypeName(type) << "] " << Utf8(text) << "\n";
      });
  std::cout << "\nLogging in to the new database as DBA through the login dialog...\n";
  // No user or password was set on the session: both reach it through the dialog.
  LogIn(*session, u"DBA", vcl::Utf8ToString(dbaPassword));
  std::cout << "  Connected: " << (session->Connected() ? "yes" : "no") << ", as "
            << Utf8(session->LoginUser()) << ", server type "
            << (session->ServerType() == stServer ? "stServer" : "stClient") << "\n";
  String value;
  std::cout << "  Engine version:  " << Utf8(session->GetLibraryVersion()) << "\n";
  session->GetConnectionInfo(ciEngineName, value);
  std::cout << "  Engine name:     " << Utf8(value) << "\n";
  session->GetConnectionInfo(ciDatabaseName, value);
  std::cout << "  Database name:   " << Utf8(value) << "\n";
  // A property that can't be read just leaves out its line.
  if (session->GetProperty(ptDbLibVersion, value))
    std::cout << "  Client library:  " << Utf8(value) << "\n";
  std::cout << "  Options:         isolation_level = " << Utf8(Option(*session, u"isolation_level"))
            << ", row_counts = " << Utf8(Option(*session, u"row_counts"))
            << ", ansi_update_constraints = " << Utf8(Option(*session, u"ansi_update_constraints"))
            << "\n";

  std::cout << "\nA message of the server, arriving through OnServerMessage:\n";
  // The statement sends its text back to this same connection, where the handler set above prints
  // it with its type in brackets.
  ExecuteImmediate(*session, "message 'Hello from the engine' type info to client");

  ShowTable(*session);
  EditThroughDataset(*session);
  // Bundles what the demo steps share. They work with the open session, so they have to run before
  // it is closed.
  const TDemoContext context{*session, folder, engine, file, dbaPassword};
  (void)context; // the steps of demo_*.cpp run here, in order
  DemoDatasets(context);
  DemoBackup(context);
  DemoAlerts(context);
  DemoDataModule(context);

  std::cout << "\nA login with a wrong password:\n";
  // A second session beside the first, which is still open and so keeps the engine running under
  // this name. It gets no server parameters, as it has nothing to start.
  vcl::Owned<TAsaSession> intruder = NewSession();
  intruder->SetLoginEngineName(engine);
  intruder->SetLoginDatabase(vcl::Utf8ToString(file));
  intruder->SetLoginUser(u"DBA");
  intruder->SetLoginPassword(u"not the password");
  // The refusal is the expected result, so it is caught here and doesn't make the demo fail;
  // without the catch it would end the tour before the main session is closed.
  try {
    intruder->Open();
    std::cout << "  connected, which it should not\n";
  } catch (const EAsaException& e) {
    std::cout << "  EAsaException, code " << e.ErrorCode() << ": " << Utf8(e.Message()) << "\n";
  }

  session->Close();
  std::cout << "\nDisconnected" << (session->Connected() ? " (not!)" : "") << ".\n";
}

int RunDatabaseDemo() {
  // mkdtemp replaces the six X characters in place, so the string must be writable, and afterwards
  // it holds the name of the new folder.
  std::string pattern = (std::filesystem::temp_directory_path() / "orvdemo-XXXXXX").string();
  if (!mkdtemp(pattern.data())) {
    std::cerr << "orvdemo: cannot make a temporary folder\n";
    return 1;
  }
  const std::filesystem::path folder = pattern;
  int status = 0;
  try {
    // By the time this returns or throws, its sessions have been destroyed, so the folder is
    // removed only after they are gone.
    ShowDatabase(folder);
  } catch (const vcl::Exception& e) {
    std::cerr << "orvdemo: " << Utf8(e.Message()) << "\n";
    status = 1;
  }
  // The overload with an error code doesn't throw, so a file that can't be removed changes neither
  // the output nor the exit status.
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
  return status;
}

} // namespace

// Exit codes: 0 for success, 1 when the database demo fails, 2 for an unknown first argument.
int main(int argc, char* argv[]) {
  if (argc > 1 && (std::string_view(argv[1]) == "--help" || std::string_view(argv[1]) == "-h")) {
    PrintUsage();
    return 0;
  }
  if (argc == 1)
    return RunDatabaseDemo();
  // Has to come before the test for --sql, which would answer this option with the usage text and
  // code 2. The child's own result becomes the exit code.
  if (argc == 4 && std::string_view(argv[1]) == "--alert-child")
    return DemoAlertsChild(argv[2], argv[3]);
  if (std::string_view(argv[1]) != "--sql") {
    PrintUsage();
    return 2;
  }
  std::string statement;
  // Puts back the blanks at which the shell split the statement: --sql select a from t arrives as
  // four arguments and becomes "select a from t".
  for (int i = 2; i < argc; ++i) {
    if (!statement.empty())
      statement += ' ';
    statement += argv[i];
  }
  // True without further arguments and also when they are all empty strings.
  if (statement.empty()) {
    std::cout << "No statement given; using a sample one (see orvdemo --help).\n\n";
    statement = SampleStatement;
  }
  PrintFindings(vcl::AnsiToString(statement));
  return 0;
}
