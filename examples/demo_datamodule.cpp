// The demo's data module: a session, a query dataset with a parameter and a stored procedure
// saved to a form file, shown in its text form, read back into a fresh data module and opened
// there; then what the catalogue routines find in the database.
#include "DemoSteps.h"
#include "ExampleDatabase.h"
#include "base/OrvApp.h"
#include "platform/classes/Filer.h"
#include "platform/classes/Strings.h"
#include "platform/forms/Forms.h"
#include "sqlanywhere/OrvAsaDS.h"

#include <iostream>

using namespace orv;
using vcl::String;

namespace {

// Prints one line: a space before the first item and a comma before each later one. An empty list
// gives just the title and its colon.
void PrintList(const char* title, vcl::TStrings* list) {
  std::cout << "  " << title << ":";
  for (vcl::Integer i = 0; i < list->Count(); ++i)
    std::cout << (i ? ", " : " ") << Utf8(list->Strings(i));
  std::cout << "\n";
}

// A data module as the designer would leave it: the password is set only to describe the
// procedure's parameters, and form files never store it.
vcl::Owned<vcl::TDataModule> NewDataModule(const TDemoContext& context) {
  // CreateNew makes an empty module without looking for a stored form, so the components have to
  // be added by code here, or by ReadComponentResFile in DemoDataModule.
  vcl::Owned<vcl::TDataModule> module(vcl::TDataModule::CreateNew(nullptr));
  module->SetName(u"NotesData");
  // The module is passed as owner, so this session and the two components below are freed with it;
  // the raw pointers must not be deleted or kept beyond its life.
  TAsaSession* session = TAsaSession::Create(module.get());
  // The names Db, Notes and CountNotes are what DemoDataModule looks the components up by after
  // reading the file, so both places have to change together.
  session->SetName(u"Db");
  session->SetLibraryPath(context.Session.LibraryPath());
  session->SetLibraryFile(context.Session.LibraryFile());
  session->SetLoginEngineName(context.Engine);
  session->SetLoginDatabase(vcl::Utf8ToString(context.File));
  session->SetLoginUser(u"DBA");
  session->SetKeepConnection(false);

  TAsaDataset* notes = TAsaDataset::Create(module.get());
  notes->SetName(u"Notes");
  notes->SetSession(session);
  vcl::Owned<vcl::TStringList> sql(vcl::TStringList::Create());
  sql->SetText(u"select id, title, price from notes\nwhere price >= :minimum order by id");
  notes->SetQuery(sql.get());
  // This value is saved with the module: the copy read back opens Notes with a minimum of 5
  // without setting it again.
  notes->ParamByName(u"minimum")->SetAsFloat(5);

  TAsaStoredProc* count = TAsaStoredProc::Create(module.get());
  count->SetName(u"CountNotes");
  count->SetSession(session);
  count->SetProcName(u"note_count");
  session->SetLoginPassword(vcl::Utf8ToString(context.DbaPassword));
  // Connects and describes note_count, which therefore has to exist already. The parameters found
  // remain after UnPrepare and go into the form file, where the copy that is read back counts
  // them.
  count->Prepare();
  count->UnPrepare();
  // Prepare opened the connection; it is closed again before the module is handed over for saving.
  session->Close();
  return module;
}

} // namespace

// Expects a table notes with id, title and price in the database, and no procedure note_count yet,
// since it creates that one itself.
void DemoDataModule(const TDemoContext& context) {
  std::cout << "\nA data module in a form file:\n";
  {
    // Creates the procedure first, because NewDataModule describes its parameters while building
    // the module.
    vcl::Owned<TAsaSQL> sql(TAsaSQL::Create(nullptr));
    sql->SetSession(&context.Session);
    sql->SetWantExceptions(true);
    sql->Execute(u"create procedure note_count(in minimum double, out n int) "
                 u"begin select count(*) into n from notes where price >= minimum; end",
                 {});
  }
  const std::filesystem::path file = context.Folder / "NotesData.dfm";
  // The module is a temporary that lives until the end of this statement: long enough to be
  // written, and gone before the file is read back, so what follows depends on the file alone.
  vcl::WriteComponentResFile(vcl::Utf8ToString(file.string()), NewDataModule(context).get());
  std::cout << "  Saved to " << file.filename().string() << " (" << std::filesystem::file_size(file)
            << " bytes); its text form:\n\n";
  {
    // The inner block closes this file stream before ReadComponentResFile opens the same file.
    vcl::Owned<vcl::TFileStream> binary(
        vcl::TFileStream::Create(vcl::Utf8ToString(file.string()), vcl::fmOpenRead));
    vcl::Owned<vcl::TMemoryStream> text(vcl::TMemoryStream::Create());
    vcl::ObjectBinaryToText(binary.get(), text.get());
    // Written with an explicit length, as a memory stream's buffer does not end in a null
    // character.
    std::cout.write(static_cast<const char*>(text->Memory()), text->Size());
  }

  vcl::Owned<vcl::TDataModule> module(vcl::TDataModule::CreateNew(nullptr));
  vcl::ReadComponentResFile(vcl::Utf8ToString(file.string()), module.get());
  // FindComponent returns the base component type, so each result is cast to the class that
  // NewDataModule created under that name.
  auto* session = dynamic_cast<TAsaSession*>(module->FindComponent(u"Db"));
  auto* notes = dynamic_cast<TAsaDataset*>(module->FindComponent(u"Notes"));
  auto* count = dynamic_cast<TAsaStoredProc*>(module->FindComponent(u"CountNotes"));
  std::cout << "\n  Read back into a fresh data module: " << module->ComponentCount()
            << " components; Notes is linked to " << Utf8(notes->Session()->Name())
            << ", its parameter minimum is " << Utf8(notes->ParamByName(u"minimum")->AsString())
            << ", CountNotes has " << count->Params()->Count() << " parameters.\n";
  // Has to be set again before the first Open, because the file holds no password and this session
  // is a new object.
  session->SetLoginPassword(vcl::Utf8ToString(context.DbaPassword));
  // Nothing here opens the session itself; opening the dataset makes it connect.
  notes->Open();
  std::cout << "  Notes opened with the stored parameter:\n";
  for (; !notes->Eof(); notes->Next())
    std::cout << "    " << notes->FieldByName(u"id")->AsInteger() << "  "
              << Utf8(notes->FieldByName(u"title")->AsString()) << ", price "
              << Utf8(notes->FieldByName(u"price")->AsString()) << "\n";
  notes->Close();
  // This is the procedure's own minimum, separate from the parameter of that name in Notes. With
  // the same value 5 and the same condition, n should equal the number of rows listed above.
  count->ParamByName(u"minimum")->SetAsFloat(5);
  count->ExecProc();
  std::cout << "  CountNotes(5) gives n = " << count->ParamByName(u"n")->AsInteger() << "\n";

  std::cout << "\nThe catalogue routines on the database \"demo\" of the data module's session:\n";
  vcl::Owned<vcl::TStringList> list(vcl::TStringList::Create());
  // The catalogue routines take a database name instead of a session pointer, so the module that
  // owns the session has to stay alive until the last of them has run.
  OrvGetDatabaseNames(list.get());
  PrintList("Database names", list.get());
  OrvGetTableNames(u"demo", false, true, list.get(), TAsaDataset::StaticClass());
  PrintList("Tables", list.get());
  OrvGetStoredProcNames(u"demo", true, list.get(), TAsaDataset::StaticClass());
  PrintList("Procedures", list.get());
  // The table is given with its owner, DBA, in front of its name.
  OrvGetFieldNames(u"demo", u"DBA.notes", list.get(), TAsaDataset::StaticClass());
  PrintList("Columns of DBA.notes", list.get());
}
