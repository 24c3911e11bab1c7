// The folder dialog, the about box and the file, library and folder property editors, driven
// through the application's modal handler as a user would.
#include "OrvDesignSupport.h"

#include "base/OrvBase.h"
#include "base/design/OrvAbout.h"
#include "base/design/OrvDirEd.h"
#include "base/design/OrvProps.h"
#include "platform/forms/Dialogs.h"
#include "platform/os/Paths.h"
#include "platform/os/Shell.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>

using namespace vcl;
using namespace orv;
using namespace designtest;

namespace {

// A component with the three kinds of text the editors choose.
class TFileHolder : public TComponent {
  VCL_CLASS(TFileHolder, TComponent)
  static TFileHolder* Create(TComponent* owner) { return Construct(new TFileHolder(owner)); }
  const String& Database() const { return FDatabase; }
  void SetDatabase(const String& value) { FDatabase = value; }
  const String& Library() const { return FLibrary; }
  void SetLibrary(const String& value) { FLibrary = value; }
  const String& Folder() const { return FFolder; }
  void SetFolder(const String& value) { FFolder = value; }

protected:
  using TComponent::TComponent;

private:
  String FDatabase, FLibrary, FFolder;
};

// A driver's editor: Edit shows the about box.
class TAboutEditor : public TOrvaneAboutComponentEditor {
  VCL_CLASS(TAboutEditor, TOrvaneAboutComponentEditor)
  static TAboutEditor* Create(TComponent* component, TDesigner* designer) {
    return Construct(new TAboutEditor(component, designer));
  }
  // Replaces the about box with a counter, so a test can see that the verb reaches Edit without
  // opening a form.
  void Edit() override { ++Edits; }
  Integer Edits = 0;

protected:
  using inherited::inherited;
};

// Gives each test a temporary folder with sub, sub/inner and two small files in sub, and a
// component whose text properties the editors change.
class OrvProps : public DesignTest {
protected:
  void SetUp() override {
    DesignTest::SetUp();
    std::string pattern = (std::filesystem::temp_directory_path() / "orvprops-XXXXXX").string();
    // mkdtemp replaces the X characters in the string itself, so FDir can be set only after this
    // call.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    FDir = pattern;
    std::filesystem::create_directories(FDir / "sub" / "inner");
    // The unnamed stream closes at the end of the statement, so the file is complete on disk
    // before a test looks for it.
    std::ofstream(FDir / "sub" / "orders.db") << "db";
    std::ofstream(FDir / "sub" / "dblib12.dll") << "lib";
    FHolder = TFileHolder::Create(FRoot.get());
    FHolder->SetName(u"Holder1");
  }
  void TearDown() override {
    DesignTest::TearDown();
    std::error_code ignored;
    // The overload with an error code does not throw, so a folder that cannot be removed does not
    // fail the test.
    std::filesystem::remove_all(FDir, ignored);
  }
  String Path(const std::string& relative) const {
    return Utf8ToString((FDir / relative).string());
  }
  // An editor of the holder's property, of the class given.
  template <class E>
  Owned<E> Editor(const char16_t* property) {
    // The editor is made for a single selected component; slot 0 must be filled with the holder
    // and its property before the editor is used.
    Owned<E> editor(E::Create(FDesigner.get(), 1));
    editor->SetPropEntry(0, FHolder, FindPropInfo(TFileHolder::StaticClass(), property));
    return editor;
  }

  std::filesystem::path FDir;
  TFileHolder* FHolder = nullptr;
};

// A user of the file-open dialog who types each name in turn and presses Enter, or Escape when
// they run out; what the dialog showed and refused.
struct FileUser {
  // Without names the first call presses Escape, which makes this the user who cancels.
  FileUser() = default;
  explicit FileUser(std::vector<String> names) : Names(std::move(names)) {}

  std::vector<String> Names;
  size_t Next = 0;
  String ShownName;
  std::vector<String> Filters;
  std::vector<String> Refusals;

  // The handler is called again as long as the dialog stays open, and each call plays one step.
  // For a missing file followed by a good one, call 1 notes the filters and types the first name,
  // and call 2 notes the refusal and types the second, which closes the dialog.
  TModalResult operator()(TCustomForm* form) {
    auto* open = As<TOpenDialogForm>(form);
    if (Next == 0) {
      // Read on the first call only, before the typed name replaces what the editor put there.
      ShownName = open->FileNameEdit()->Text();
      for (Integer i = 0; i < open->FilterCombo()->Items()->Count(); ++i)
        Filters.push_back(open->FilterCombo()->Items()->Strings(i));
    }
    // The refusal belongs to the name typed in the call before, so it is collected before the next
    // one is entered.
    if (!open->Refusal().empty())
      Refusals.push_back(open->Refusal());
    // Escape ends the dialog when every name was refused; without it the handler would be called
    // on and on.
    if (Next == Names.size()) {
      open->DialogKey(VK_ESCAPE);
      return mrNone;
    }
    open->FileNameEdit()->SetText(Names[Next++]);
    open->DialogKey(VK_RETURN);
    return mrNone;
  }
};

TEST_F(OrvProps, TheFileEditorsStoreTheChosenFileWithOrWithoutItsFolder) {
  FHolder->SetDatabase(u"old.db");
  FileUser user({Path("sub/missing.db"), Path("sub/orders.db")});
  // The lambda refers to user, so the records land in this object and can be checked after Edit.
  Application()->SetModalHandler([&](TCustomForm* form) { return user(form); });
  Owned<TOrvaneDBFileProperty> database = Editor<TOrvaneDBFileProperty>(u"Database");
  EXPECT_EQ(database->GetAttributes(), (TPropertyAttributes{paDialog, paRevertable}));
  database->Edit();
  // A database keeps its full path, while the library below is stored by file name alone.
  EXPECT_EQ(FHolder->Database(), Path("sub/orders.db"));
  EXPECT_EQ(user.ShownName, u"old.db");
  EXPECT_EQ(user.Filters, (std::vector<String>{u"Databases (*.db)", u"All Files (*.*)"}));
  EXPECT_EQ(user.Refusals, std::vector<String>{u"File not found: " + Path("sub/missing.db")});
  // The refused name did not count as a change: only the accepted file was reported.
  EXPECT_EQ(FDesigner->ModifiedCount(), 1);

  // The first name fails on its folder, not on the file, and so brings the other message, with the
  // folder and a closing slash.
  FileUser libraryUser({Path("nowhere/dblib12.dll"), Path("sub/dblib12.dll")});
  Application()->SetModalHandler([&](TCustomForm* form) { return libraryUser(form); });
  Owned<TOrvaneLibFileProperty> library = Editor<TOrvaneLibFileProperty>(u"Library");
  EXPECT_EQ(library->GetAttributes(), (TPropertyAttributes{paDialog, paRevertable}));
  library->Edit();
  EXPECT_EQ(FHolder->Library(), u"dblib12.dll");
  EXPECT_EQ(libraryUser.Filters,
            (std::vector<String>{u"Library Files (*.dll)", u"All Files (*.*)"}));
  EXPECT_EQ(libraryUser.Refusals,
            std::vector<String>{u"Path not found: " + Path("nowhere") + u"/"});
  EXPECT_EQ(FDesigner->ModifiedCount(), 2);

  // Cancelled: nothing changes, and the designer hears nothing.
  FileUser cancels;
  Application()->SetModalHandler([&](TCustomForm* form) { return cancels(form); });
  database->Edit();
  library->Edit();
  EXPECT_EQ(FHolder->Database(), Path("sub/orders.db"));
  EXPECT_EQ(FHolder->Library(), u"dblib12.dll");
  EXPECT_EQ(FDesigner->ModifiedCount(), 2);
}

// Checks the layout first and then the path, which can come from SetPath, from the folder list or
// from typing; Path must give the latest of them.
TEST_F(OrvProps, TheFolderDialogFollowsItsDirectoryList) {
  Owned<TOrvanePathDialog> dialog(TOrvanePathDialog::Create(nullptr));
  EXPECT_EQ(dialog->Name(), u"OrvanePathDialog");
  EXPECT_EQ(dialog->Caption(), u"Choose Folder");
  EXPECT_EQ(dialog->BorderStyle(), bsDialog);
  EXPECT_EQ(dialog->Position(), poScreenCenter);
  EXPECT_EQ(dialog->ClientWidth(), 273);
  EXPECT_EQ(dialog->ClientHeight(), 289);
  const char16_t* form = u"OrvanePathDialog";
  ExpectPlacements(dialog.get(), {
                                     {u"Label1", form, 16, 16, -1, -1, u"Location:", -1},
                                     {u"Label2", form, 16, 40, -1, -1, u"&Path:", -1},
                                     {u"Label3", form, 16, 88, -1, -1, u"&Directories:", -1},
                                     {u"Label4", form, 16, 240, -1, -1, u"Dri&ves:", -1},
                                     {u"edPath", form, 16, 56, 241, 21, u"", 0},
                                     {u"dlDirList", form, 16, 104, 145, 121, u"", 1},
                                     {u"dcDrive", form, 16, 256, 145, 19, u"", 2},
                                     {u"btnOK", form, 176, 104, 81, 25, u"OK", 3},
                                     {u"btnCancel", form, 176, 136, 81, 25, u"Cancel", 4},
                                 });
  EXPECT_EQ(Ctl<TLabel>(dialog.get(), u"Label2")->FocusControl(),
            Ctl<TEdit>(dialog.get(), u"edPath"));
  EXPECT_TRUE(Ctl<TButton>(dialog.get(), u"btnOK")->Default());
  EXPECT_TRUE(Ctl<TButton>(dialog.get(), u"btnCancel")->Cancel());
  // Compared before a folder is set, while the dialog is still as its resource made it.
  EXPECT_EQ(WrittenText(dialog.get()), SourceFile("base/design/OrvDirEd.dfm"));

  // A blank value leaves the dialog on its starting folder, with nothing reported yet.
  dialog->SetPath(u"  ");
  EXPECT_EQ(dialog->Path(), u"");
  dialog->SetPath(Path("sub"));
  EXPECT_EQ(dialog->Path(), Path("sub"));
  EXPECT_EQ(Ctl<TEdit>(dialog.get(), u"edPath")->Text(), Path("sub"));
  // The user opens a folder of the list, then types one.
  auto* list = Ctl<TDirectoryListBox>(dialog.get(), u"dlDirList");
  // The list holds subfolders by their bare names, so inner is found only because the dialog
  // stands on sub.
  list->OpenItem(list->Items()->IndexOf(u"inner"));
  EXPECT_EQ(dialog->Path(), Path("sub/inner"));
  // Typed text is returned as it is, with no need for the folder to exist; SetPath below treats a
  // missing folder differently.
  Ctl<TEdit>(dialog.get(), u"edPath")->SetText(u"/typed");
  EXPECT_EQ(dialog->Path(), u"/typed");
  // A folder that does not exist gives the root.
  dialog->SetPath(Path("no such folder"));
  EXPECT_EQ(dialog->Path(), u"/");
  Ctl<TDriveComboBox>(dialog.get(), u"dcDrive")->Select(0);
  EXPECT_EQ(list->Drive(), u'/');
}

TEST_F(OrvProps, ThePathEditorTakesTheFolderOnOkOnly) {
  FHolder->SetFolder(Path("sub"));
  Owned<TOrvanePathProperty> editor = Editor<TOrvanePathProperty>(u"Folder");
  EXPECT_EQ(editor->GetAttributes(), (TPropertyAttributes{paDialog, paRevertable}));
  String shown;
  // Captured by reference, so changing it between the two edits switches the same handler from
  // Cancel to OK.
  TModalResult press = mrCancel;
  Application()->SetModalHandler([&](TCustomForm* form) {
    shown = Ctl<TEdit>(form, u"edPath")->Text();
    auto* list = Ctl<TDirectoryListBox>(form, u"dlDirList");
    // Opens inner in both runs, so the key alone decides whether the property changes.
    list->OpenItem(list->Items()->IndexOf(u"inner"));
    form->DialogKey(press == mrOk ? VK_RETURN : VK_ESCAPE);
    return mrNone;
  });
  editor->Edit();
  // The dialog started from the property's value, read before the handler moved on to inner.
  EXPECT_EQ(shown, Path("sub"));
  EXPECT_EQ(FHolder->Folder(), Path("sub"));
  EXPECT_EQ(FDesigner->ModifiedCount(), 0);
  press = mrOk;
  editor->Edit();
  EXPECT_EQ(FHolder->Folder(), Path("sub/inner"));
  EXPECT_EQ(FDesigner->ModifiedCount(), 1);
}

// Index 1 lies past the single verb: its text is empty and executing it does nothing, while index
// 0 leads to Edit.
TEST_F(OrvProps, TheAboutEditorHasOneVerb) {
  Owned<TAboutEditor> editor(TAboutEditor::Create(FHolder, FDesigner.get()));
  EXPECT_EQ(editor->GetVerbCount(), 1);
  EXPECT_EQ(editor->GetVerb(0), u"Abo&ut Orvane 1.98l...");
  EXPECT_EQ(editor->GetVerb(1), u"");
  editor->ExecuteVerb(1);
  EXPECT_EQ(editor->Edits, 0);
  editor->ExecuteVerb(0);
  EXPECT_EQ(editor->Edits, 1);
}

TEST_F(OrvProps, TheAboutBoxShowsTheProductAndOpensItsAddresses) {
  Owned<TOrvaneAboutBox> box(TOrvaneAboutBox::Create(Application()));
  EXPECT_EQ(box->Name(), u"OrvaneAboutBox");
  EXPECT_EQ(box->Caption(), u"About Orvane");
  EXPECT_EQ(box->ClientWidth(), 362);
  EXPECT_EQ(box->ClientHeight(), 245);
  EXPECT_EQ(box->BorderStyle(), bsDialog);
  EXPECT_EQ(box->Position(), poScreenCenter);
  const char16_t* form = u"OrvaneAboutBox";
  // Image1 is placed relative to Panel1, so its 16, 5 lies inside the panel. lblEmail and lblWeb
  // are not in the table; the loop below checks how they look.
  ExpectPlacements(box.get(), {
                                  {u"Panel1", form, 24, 8, 201, 65, u"", 1},
                                  {u"Image1", u"Panel1", 16, 5, 151, 55, u"", -1},
                                  {u"lblDBSupport", form, 64, 91, -1, -1, u"", -1},
                                  {u"lblVersion", form, 64, 105, -1, -1, u"Version", -1},
                                  {u"Label3", form, 64, 139, -1, -1, u"Email support:", -1},
                                  {u"Label5", form, 64, 153, -1, -1, u"Web site:", -1},
                                  {u"Bevel1", form, 8, 184, 345, 6, u"", -1},
                                  {u"Button1", form, 248, 8, 97, 25, u"Close", 0},
                              });
  auto* panel = Ctl<TPanel>(box.get(), u"Panel1");
  EXPECT_EQ(panel->Color(), clWhite);
  EXPECT_EQ(panel->BorderStyle(), bsSingle);
  auto* image = Ctl<TImage>(box.get(), u"Image1");
  ASSERT_NE(image->Picture()->Graphic(), nullptr);
  EXPECT_TRUE(image->Picture()->Graphic()->Transparent());
  // The picture has the size of its control in the table, 151 by 55, so it fills the control
  // without scaling.
  EXPECT_EQ(image->Picture()->Width(), 151);
  EXPECT_EQ(image->Picture()->Height(), 55);
  EXPECT_TRUE(Ctl<TLabel>(box.get(), u"lblDBSupport")->WordWrap());
  for (const char16_t* link : {u"lblEmail", u"lblWeb"}) {
    auto* label = Ctl<TLabel>(box.get(), link);
    EXPECT_EQ(label->Font()->Color(), clNavy);
    EXPECT_EQ(label->Font()->Style(), TFontStyles{fsUnderline});
    EXPECT_EQ(label->Cursor(), crHandPoint);
  }
  EXPECT_EQ(Ctl<TBevel>(box.get(), u"Bevel1")->Shape(), bsBottomLine);
  auto* close = Ctl<TButton>(box.get(), u"Button1");
  EXPECT_TRUE(close->Default());
  EXPECT_TRUE(close->Cancel());
  // Must come before the box is given a database and shown, since both labels change: Version
  // becomes Version 1.98l, and the blank line names the database.
  EXPECT_EQ(WrittenText(box.get()), SourceFile("base/design/OrvAbout.dfm"));

  std::vector<String> opened;
  // The hook records the addresses instead of handing them to the system's shell. The previous one
  // is kept to be put back.
  TShellOpenHook previous = SetShellOpenHook([&](const String& text) { opened.push_back(text); });
  String support, version;
  box->SetSupportedDatabase(u"Sybase SQL Anywhere");
  Application()->SetModalHandler([&](TCustomForm* shown) {
    support = Ctl<TLabel>(shown, u"lblDBSupport")->Caption();
    version = Ctl<TLabel>(shown, u"lblVersion")->Caption();
    Ctl<TLabel>(shown, u"lblEmail")->Click();
    Ctl<TLabel>(shown, u"lblWeb")->Click();
    shown->DialogKey(VK_ESCAPE);
    return mrNone;
  });
  // Escape gives mrOk here because Button1 is both the default and the cancel button.
  EXPECT_EQ(box->ShowModal(), mrOk);
  // The hook refers to the local list opened, so it must be replaced before the test returns.
  SetShellOpenHook(previous);
  EXPECT_EQ(support, u"for Sybase SQL Anywhere");
  EXPECT_EQ(version, u"Version 1.98l");
  // The e-mail label's caption gets mailto: in front, while the web label's caption is opened
  // unchanged.
  EXPECT_EQ(opened,
            (std::vector<String>{u"mailto:" + Ctl<TLabel>(box.get(), u"lblEmail")->Caption(),
                                 Ctl<TLabel>(box.get(), u"lblWeb")->Caption()}));
}

} // namespace

// Each property has a getter and a setter, as the editors both read the current text and store the
// chosen one.
VCL_IMPLEMENT_CLASS(TFileHolder,
                    {
                        Property(u"Database", &TFileHolder::Database, &TFileHolder::SetDatabase),
                        Property(u"Library", &TFileHolder::Library, &TFileHolder::SetLibrary),
                        Property(u"Folder", &TFileHolder::Folder, &TFileHolder::SetFolder),
                    })
VCL_IMPLEMENT_CLASS(TAboutEditor)
