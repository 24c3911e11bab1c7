// The two packages loaded into a design host as the IDE loads them, by file: the palette and
// the editors they register, the verbs run through the application's modal handler, and
// unloading, which runs the units' finalisation and unmaps the libraries, so that a second load
// starts afresh.
#include "platform/classes/Filer.h"
#include "platform/designide/DesignIde.h"
#include "platform/forms/Forms.h"
#include "platform/rtl/Convert.h"
#include "platform/rtl/Variant.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <sstream>

using namespace vcl;

namespace {

const String Pack13File = Utf8ToString(ORV_PACK13_FILE);
const String Sa13File = Utf8ToString(ORV_SA13_FILE);
// The order matters: the tests compare this list element by element with the palette page.
const std::vector<String> OrvanePage{u"TAsaSession",    u"TAsaSQL",   u"TAsaDataset",
                                     u"TAsaStoredProc", u"TAsaLogin", u"TAsaAlert"};

String DblibDir() {
  const char* dir = std::getenv("ORV_DBLIB_DIR");
  return Utf8ToString(dir ? dir : ORV_DBLIB_DIR_DEFAULT);
}

// The process id keeps engines of test processes running side by side apart, and the counter those
// within one process: process 4242 gets pkg4242_1, then pkg4242_2.
String UniqueEngineName() {
  static std::atomic<int> counter{0};
  return Utf8ToString("pkg" + std::to_string(getpid()) + "_" + std::to_string(++counter));
}

// Gathers the classes in palette order. A page that is not there gives an empty list, by which the
// unloading test sees that the page has gone.
std::vector<String> PageClasses(const String& page) {
  std::vector<String> names;
  for (const TPalettePage& p : GetPalette())
    if (p.Name == page)
      for (TComponentClass cls : p.Classes)
        names.push_back(cls->ClassName());
  return names;
}

TComponentClass PaletteClass(const String& name) {
  for (const TPalettePage& page : GetPalette())
    for (TComponentClass cls : page.Classes)
      if (cls->ClassName() == name)
        return cls;
  ADD_FAILURE() << StringToUtf8(name) << " is not on the palette";
  return nullptr;
}

// Whether the library is mapped into the process.
bool Mapped(const String& file) {
  // RTLD_NOLOAD gives a handle only when the library is already loaded. That handle counts as a
  // reference, so it is closed again; otherwise the check itself would keep the library mapped.
  void* handle = dlopen(StringToUtf8(file).c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (handle)
    dlclose(handle);
  return handle != nullptr;
}

// The bytes of the process's writable and executable mappings: the callback-thunk pages.
size_t ExecutableBytes() {
  std::ifstream maps("/proc/self/maps");
  size_t total = 0;
  for (std::string line; std::getline(maps, line);) {
    // A line starts with the address range in hexadecimal and the permissions:
    // "7f0000000000-7f0000001000 rwxp" adds 0x1000, that is 4096 bytes. Only the first three
    // permission letters are compared, so private and shared mappings both count.
    std::istringstream fields(line);
    std::string range, perms;
    fields >> range >> perms;
    if (perms.rfind("rwx", 0) != 0)
      continue;
    const size_t dash = range.find('-');
    total += std::stoull(range.substr(dash + 1), nullptr, 16) -
             std::stoull(range.substr(0, dash), nullptr, 16);
  }
  return total;
}

String EditorOf(TComponent* component, TDesigner* designer, const String& property) {
  Owned<TPropertyEditor> editor = GetPropertyEditor({component}, designer, property);
  // A missing editor becomes a text, so that it shows up as a mismatch in the caller's comparison
  // instead of a null dereference.
  return editor ? editor->ClassName() : u"(none)";
}

TComponent* Control(TComponent* form, const char16_t* name) {
  TComponent* found = form->FindComponent(name);
  EXPECT_NE(found, nullptr) << StringToUtf8(name);
  return found;
}

String Caption(TComponent* control) {
  return std::get<String>(GetPropValue(control, u"Caption"));
}

// Points a session at a fresh engine of its own, which it starts, and its utility database.
void ToUtilityDatabase(TComponent* session, const String& engine) {
  // Properties are set by name because the test knows the components only through the loaded
  // packages and includes no header of theirs.
  SetPropValue(session, u"LibraryPath", DblibDir());
  SetPropValue(session, u"LibraryFile", String(u"dblib17.dll"));
  SetPropValue(session, u"ServerType", Int64(1)); // stServer
  SetPropValue(session, u"LoginEngineName", engine);
  // The password the server is started with must be the same as LoginPassword below, or the
  // utility database refuses the login.
  SetPropValue(session, u"ServerParams", String(u"-su utilpw"));
  SetPropValue(session, u"ClientParams", String(u"dbn=utility_db"));
  SetPropValue(session, u"LoginUser", String(u"DBA"));
  SetPropValue(session, u"LoginPassword", String(u"utilpw"));
}

bool Connected(TComponent* session) {
  return std::get<Int64>(GetPropValue(session, u"Connected")) != 0;
}

// The component as a text form file.
std::string FormText(TComponent* root) {
  // The component is streamed in binary and then converted to text. Writing leaves the stream at
  // its end, so it is rewound before the conversion reads it.
  Owned<TMemoryStream> binary(TMemoryStream::Create());
  binary->WriteComponent(root);
  binary->SetPosition(0);
  Owned<TMemoryStream> text(TMemoryStream::Create());
  ObjectBinaryToText(binary.get(), text.get());
  return std::string(static_cast<const char*>(text->Memory()), size_t(text->Size()));
}

// The reverse of FormText: it reads the text into a root the caller has already created, with a
// rewind after each write for the same reason.
void ReadFormText(const std::string& form, TComponent* root) {
  Owned<TMemoryStream> text(TMemoryStream::Create());
  text->WriteBuffer(form.data(), static_cast<Integer>(form.size()));
  text->SetPosition(0);
  Owned<TMemoryStream> binary(TMemoryStream::Create());
  ObjectTextToBinary(text.get(), binary.get());
  binary->SetPosition(0);
  binary->ReadComponent(root);
}

// Loads both packages for each test, the base before the driver, and unloads them afterwards, so
// no test sees components or registrations left by another.
class OrvPackages : public ::testing::Test {
protected:
  void SetUp() override {
    FBase = LoadDesignPackage(Pack13File);
    FDriver = LoadDesignPackage(Sa13File);
  }
  void TearDown() override {
    // The handlers capture locals of the test by reference, and these are gone by now, so the
    // handler is dropped first. The designer goes before the root it was created on, and both go
    // before the packages, whose libraries hold the code of the components under the root.
    Application()->SetModalHandler(nullptr);
    FDesigner.reset();
    FRoot.reset();
    UnloadDesignPackages();
  }
  // A data module in the designer.
  TDesigner* Design() {
    // The fixture owns both the module and the designer; tests use the returned pointer and the
    // components they create without freeing them.
    FRoot.reset(TDataModule::CreateNew(nullptr));
    FDesigner.reset(TDesigner::Create(FRoot.get()));
    return FDesigner.get();
  }

  HMODULE FBase = 0;
  HMODULE FDriver = 0;
  Owned<TComponent> FRoot;
  Owned<TDesigner> FDesigner;
};

TEST_F(OrvPackages, TheDriversComponentsAreOnOnePaletteInUnitOrder) {
  EXPECT_EQ(PageClasses(u"Orvane"), OrvanePage);
  ASSERT_EQ(DesignPackages().size(), 2u);
  EXPECT_EQ(DesignPackages()[0].Module, FBase);
  EXPECT_EQ(DesignPackages()[1].Module, FDriver);
  // The package's units were initialised: the base package's Null is set.
  auto* emptyParam =
      reinterpret_cast<const Variant*>(GetProcAddress(FBase, "_ZN3orv13OrvEmptyParamE"));
  // The variable is looked up by its mangled name, orv::OrvEmptyParam, so renaming it or moving it
  // to another namespace makes this pointer null.
  ASSERT_NE(emptyParam, nullptr);
  EXPECT_EQ(emptyParam->VarType(), varNull);
}

TEST_F(OrvPackages, EachPropertyGetsTheMostSpecificEditor) {
  TDesigner* designer = Design();
  for (const String& name : OrvanePage) {
    TComponent* component = designer->CreateComponent(PaletteClass(name));
    ASSERT_NE(component, nullptr);
    // The designer names a component after its class without the leading T, plus a number:
    // TAsaSession becomes AsaSession1. The cases below find the components by these names.
    EXPECT_EQ(component->Name(), name.substr(1) + u"1");
  }
  struct Case {
    const char16_t* component;
    const char16_t* property;
    const char16_t* editor;
  };
  // The cases set special editors against general ones: LoginUser is a plain string and gets the
  // stock editor, while LoginDatabase, on the same class, gets the file editor. Params has one
  // editor on the dataset and another on the stored procedure.
  const Case cases[] = {
      {u"AsaSession1", u"LibraryFile", u"TOrvaneLibFileProperty"},
      {u"AsaSession1", u"LibraryPath", u"TOrvanePathProperty"},
      {u"AsaSession1", u"LoginDatabase", u"TOrvaneDBFileProperty"},
      {u"AsaSession1", u"LoginUser", u"TStringProperty"},
      {u"AsaSession1", u"Name", u"TComponentNameProperty"},
      {u"AsaStoredProc1", u"StoredProcName", u"TAsaStoredProcNameProperty"},
      {u"AsaStoredProc1", u"Params", u"TOrvaneProcParamsProperty"},
      {u"AsaStoredProc1", u"Session", u"TComponentProperty"},
      {u"AsaDataset1", u"Params", u"TOrvaneParamsProperty"},
      {u"AsaLogin1", u"Session", u"TComponentProperty"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(StringToUtf8(String(c.component) + u"." + c.property));
    EXPECT_EQ(EditorOf(designer->GetComponent(c.component), designer, c.property), c.editor);
  }
  // The attributes are compared as a whole set, so an attribute gained fails the test just as one
  // lost does.
  Owned<TPropertyEditor> name =
      GetPropertyEditor({designer->GetComponent(u"AsaStoredProc1")}, designer, u"StoredProcName");
  EXPECT_EQ(name->GetAttributes(), (TPropertyAttributes{paValueList, paSortList, paMultiSelect}));
  // The value list edits several procedures at once.
  TComponent* second = designer->CreateComponent(PaletteClass(u"TAsaStoredProc"));
  Owned<TPropertyEditor> both = GetPropertyEditor(
      {designer->GetComponent(u"AsaStoredProc1"), second}, designer, u"StoredProcName");
  ASSERT_TRUE(both);
  both->SetValue(u"DBA.sp_one");
  // The second component is the one checked, since an editor that wrote only to the first of its
  // selection would leave it unchanged.
  EXPECT_EQ(GetPropValue(second, u"StoredProcName"), TPropValue(String(u"DBA.sp_one")));
}

TEST_F(OrvPackages, TheComponentEditorsAndTheirVerbs) {
  TDesigner* designer = Design();
  TComponent* session = designer->CreateComponent(PaletteClass(u"TAsaSession"));
  TComponent* login = designer->CreateComponent(PaletteClass(u"TAsaLogin"));
  TComponent* dataset = designer->CreateComponent(PaletteClass(u"TAsaDataset"));

  Owned<TComponentEditor> about = GetComponentEditor(session, designer);
  EXPECT_EQ(about->ClassName(), u"TAsaAboutComponentEditor");
  ASSERT_EQ(about->GetVerbCount(), 1);
  // The caption carries the version text, so a change of version has to be made here too. The
  // ampersand marks the shortcut letter.
  EXPECT_EQ(about->GetVerb(0), u"Abo&ut Orvane 1.98l...");
  Owned<TComponentEditor> loginEditor = GetComponentEditor(login, designer);
  EXPECT_EQ(loginEditor->ClassName(), u"TAsaLoginComponentEditor");
  ASSERT_EQ(loginEditor->GetVerbCount(), 1);
  EXPECT_EQ(loginEditor->GetVerb(0), u"&Login...");
  // An index past the last verb gives an empty text, not an exception.
  EXPECT_EQ(loginEditor->GetVerb(1), u"");
  // A component without an editor of its own still gets an editor object, one with no verbs, so
  // callers need no null check here.
  EXPECT_EQ(GetComponentEditor(dataset, designer)->GetVerbCount(), 0);

  // The about verb and the session's double click show the about box for the driver.
  std::vector<String> shown;
  // The handler takes the place of the modal loop: it notes the form's class and the driver line
  // on it, then answers as if OK had been pressed.
  Application()->SetModalHandler([&](TCustomForm* form) {
    shown.push_back(form->ClassName() + u": " + Caption(Control(form, u"lblDBSupport")));
    return mrOk;
  });
  const Integer modified = designer->ModifiedCount();
  about->ExecuteVerb(0);
  about->Edit();
  about->ExecuteVerb(1);
  // Two entries for three calls: ExecuteVerb(0) and Edit each show the box, and verb 1, which does
  // not exist, does nothing.
  EXPECT_EQ(shown, std::vector<String>(2, u"TOrvaneAboutBox: for Sybase SQL Anywhere"));
  EXPECT_EQ(designer->ModifiedCount(), modified);
}

TEST_F(OrvPackages, TheLoginVerbTellsTheDesignerOnlyOfASuccessfulLogin) {
  TDesigner* designer = Design();
  TComponent* session = designer->CreateComponent(PaletteClass(u"TAsaSession"));
  TComponent* login = designer->CreateComponent(PaletteClass(u"TAsaLogin"));
  SetPropValue(login, u"Session", static_cast<TObject*>(session));
  Owned<TComponentEditor> editor = GetComponentEditor(login, designer);
  Integer dialogs = 0;
  // Plays the user who presses Enter in the login form. Other forms are let through uncounted, so
  // dialogs holds only the login attempts.
  Application()->SetModalHandler([&](TCustomForm* form) {
    if (form->ClassName() == u"TAsaLoginForm") {
      ++dialogs;
      form->DialogKey(VK_RETURN);
    }
    return mrNone;
  });

  SetPropValue(session, u"LibraryPath", DblibDir());
  // With a library that does not exist, the dialog still appears once, the exception passes out of
  // the verb to the caller, and the designer is not told of a change.
  SetPropValue(session, u"LibraryFile", String(u"nosuch.dll"));
  Integer modified = designer->ModifiedCount();
  EXPECT_THROW(editor->ExecuteVerb(0), Exception);
  EXPECT_EQ(dialogs, 1);
  EXPECT_EQ(designer->ModifiedCount(), modified);

  ToUtilityDatabase(session, UniqueEngineName());
  // The baseline is taken again after the properties were set, so that the difference of one below
  // comes from the login alone.
  modified = designer->ModifiedCount();
  editor->Edit();
  EXPECT_EQ(dialogs, 2);
  EXPECT_TRUE(Connected(session));
  EXPECT_EQ(designer->ModifiedCount(), modified + 1);
  SetPropValue(session, u"Connected", Int64(0));
}

TEST_F(OrvPackages, AFormFileOfThePalettesComponentsReadsBack) {
  TDesigner* designer = Design();
  FRoot->SetName(u"DataModule1");
  for (const String& name : OrvanePage)
    designer->CreateComponent(PaletteClass(name));
  TComponent* session = designer->GetComponent(u"AsaSession1");
  SetPropValue(session, u"LibraryFile", String(u"dblib17.dll"));
  SetPropValue(session, u"LoginUser", String(u"DBA"));
  SetPropValue(session, u"LoginPassword", String(u"secret"));
  // The links are object references within the module, so the read below has to find the session
  // again among the components it creates.
  for (const char16_t* linked : {u"AsaSQL1", u"AsaDataset1", u"AsaStoredProc1", u"AsaLogin1"})
    SetPropValue(designer->GetComponent(linked), u"Session", static_cast<TObject*>(session));
  SetPropValue(designer->GetComponent(u"AsaStoredProc1"), u"StoredProcName",
               String(u"DBA.sp_report"));
  const std::string form = FormText(FRoot.get());
  for (const String& name : OrvanePage)
    EXPECT_NE(form.find(": " + StringToUtf8(name) + "\n"), std::string::npos) << StringToUtf8(name);
  EXPECT_NE(form.find("StoredProcName = 'DBA.sp_report'"), std::string::npos) << form;
  // The password was set above, yet it must not appear anywhere in the form text.
  EXPECT_EQ(form.find("secret"), std::string::npos) << form;

  // Read back in place of the module, as when the design is opened again.
  FDesigner.reset();
  // The original module is destroyed before the read, so nothing in the copy can lean on its
  // components.
  FRoot.reset();
  Owned<TComponent> copy(TDataModule::CreateNew(nullptr));
  ReadFormText(form, copy.get());
  EXPECT_EQ(copy->ComponentCount(), Integer(OrvanePage.size()));
  // Writing the copy must give the same text, which covers every stored property and the order of
  // the components without naming them one by one.
  EXPECT_EQ(FormText(copy.get()), form);
  // The login must be linked to the session inside the copy, found by name there.
  EXPECT_EQ(GetPropValue(copy->FindComponent(u"AsaLogin1"), u"Session"),
            TPropValue(static_cast<TObject*>(copy->FindComponent(u"AsaSession1"))));
}

// Stands outside the fixture because it loads and unloads the packages itself. It needs both
// libraries unmapped at the start, so tests run earlier in the same process must have unloaded
// theirs.
TEST(OrvPackagesLoad, UnloadingRunsTheFinalisationAndASecondLoadStartsAfresh) {
  ASSERT_FALSE(Mapped(Sa13File));
  ASSERT_FALSE(Mapped(Pack13File));
  // The process may hold writable and executable pages of other origin, so the later checks
  // compare with this figure and not with zero.
  const size_t executableBefore = ExecutableBytes();
  // The second round repeats each check, so a class, page or mapping left behind by the first
  // shows up as a failure.
  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE(round);
    const HMODULE base = LoadDesignPackage(Pack13File);
    const HMODULE driver = LoadDesignPackage(Sa13File);
    EXPECT_EQ(PageClasses(u"Orvane"), OrvanePage);
    // The units' initialisation registered the dialogs' classes.
    EXPECT_NE(GetClass(u"TAsaLoginForm"), nullptr);
    EXPECT_NE(GetClass(u"TOrvaneAboutBox"), nullptr);

    // A connected session outside the designer with an event handler takes a callback thunk
    // from the driver's pools, which keep their pages after it is gone.
    const HMODULE probe = LoadLibrary(Utf8ToString(ORV_SESSION_PROBE_FILE));
    ASSERT_NE(probe, HMODULE(0));
    {
      // The inner block destroys the session before the probe library, which gave it its handler,
      // is freed, and before the driver that holds its code is unloaded.
      Owned<TComponent> session(PaletteClass(u"TAsaSession")->Create(nullptr));
      // GetProcAddress gives an untyped address, so this cast must match the signature of the
      // function in the probe library.
      reinterpret_cast<void (*)(TComponent*)>(GetProcAddress(probe, "ProbeListenToServerMessages"))(
          session.get());
      ToUtilityDatabase(session.get(), UniqueEngineName());
      SetPropValue(session.get(), u"Connected", Int64(1));
      EXPECT_TRUE(Connected(session.get()));
    }
    FreeLibrary(probe);
    // The pages must still be there once the session has gone; without this check, the return to
    // the baseline after the driver's unloading would prove nothing.
    EXPECT_GT(ExecutableBytes(), executableBefore);

    // The driver goes first, while the base package stays loaded. The checks tell the two apart:
    // the login form and the palette page leave with the driver, but the about box stays
    // registered until the base goes.
    UnloadDesignPackage(driver);
    EXPECT_FALSE(Mapped(Sa13File));
    EXPECT_EQ(ExecutableBytes(), executableBefore);
    EXPECT_EQ(GetClass(u"TAsaLoginForm"), nullptr);
    EXPECT_TRUE(PageClasses(u"Orvane").empty());
    EXPECT_NE(GetClass(u"TOrvaneAboutBox"), nullptr);

    UnloadDesignPackage(base);
    EXPECT_FALSE(Mapped(Pack13File));
    EXPECT_EQ(GetClass(u"TOrvaneAboutBox"), nullptr);
    // With both packages gone the list is empty, the state from which the next round loads them.
    EXPECT_TRUE(DesignPackages().empty());
  }
}

} // namespace
