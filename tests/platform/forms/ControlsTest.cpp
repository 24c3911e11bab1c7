// The standard, panel, image and file-system controls and the file-open dialog: their events
// when changed from code and by the user, focus and dialog keys, alignment, fonts, and what the
// form files store of them.
#include "platform/forms/Dialogs.h"
#include "platform/forms/ExtCtrls.h"
#include "platform/forms/FileCtrl.h"
#include "platform/forms/Forms.h"
#include "platform/forms/StdCtrls.h"
#include "platform/os/Library.h"
#include "platform/os/Paths.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace vcl;

namespace {

// The log shared by all handlers made with Note. Tests compare it as a whole, so an extra, missing
// or misplaced event fails them.
std::vector<std::string> gEvents;

// The handler keeps its own copy of the text, because callers pass temporaries that are gone by
// the time the event fires.
TNotifyEvent Note(const std::string& what) {
  return [what](TObject*) { gEvents.push_back(what); };
}

// The form that holds the parent becomes the owner, even when the parent is a nested panel or
// group box. The returned pointer is therefore borrowed, and the control can be found by name
// through the form.
template <class T>
T* Add(TWinControl* parent, const char16_t* name) {
  T* control = T::Create(GetParentForm(parent));
  control->SetName(name);
  control->SetParent(parent);
  return control;
}

// Gives each test an empty log and a new form, and undoes what a test set on the shared
// application object.
class Controls : public ::testing::Test {
protected:
  void SetUp() override {
    gEvents.clear();
    FForm.reset(TForm::CreateNew(nullptr));
  }
  void TearDown() override {
    // Handlers set by the tests capture local variables by reference, and those no longer exist
    // here.
    Application()->SetModalHandler(nullptr);
    FForm.reset();
  }
  Owned<TForm> FForm;
};

// Text and check state raise their event when the value really changes, even from code. For lists,
// setting the index from code is silent and Select, which acts as the user's choice, raises it.
TEST_F(Controls, ChangesFromCodeFireTheEventsTheUsersChangesFire) {
  auto* edit = Add<TEdit>(FForm.get(), u"Edit1");
  edit->SetOnChange(Note("edit"));
  edit->SetText(u"a");
  // The same text again is no change and logs nothing; Clear then gives the second "edit".
  edit->SetText(u"a");
  edit->Clear();
  auto* check = Add<TCheckBox>(FForm.get(), u"Check1");
  check->SetOnClick(Note("check"));
  check->SetChecked(true);
  check->SetChecked(true);
  check->Toggle();
  auto* combo = Add<TComboBox>(FForm.get(), u"Combo1");
  combo->SetStyle(csDropDownList);
  combo->Items()->Add(u"one");
  combo->Items()->Add(u"two");
  combo->SetOnChange(Note("combo"));
  combo->SetItemIndex(1);
  EXPECT_EQ(combo->Text(), u"two");
  combo->Select(0);
  EXPECT_EQ(combo->Text(), u"one");
  // There are two items, so index 5 is out of range. It clears the selection and the text instead
  // of raising.
  combo->SetItemIndex(5);
  EXPECT_EQ(combo->ItemIndex(), -1);
  EXPECT_EQ(combo->Text(), u"");
  auto* list = Add<TListBox>(FForm.get(), u"List1");
  list->Items()->Add(u"x");
  list->Items()->Add(u"y");
  list->SetOnClick(Note("list"));
  list->SetItemIndex(1);
  list->Select(0);
  list->Items()->Delete(1);
  // One item is left after the deletion, so index 1 is now out of range.
  list->SetItemIndex(1);
  EXPECT_EQ(list->ItemIndex(), -1);
  EXPECT_EQ(gEvents, (std::vector<std::string>{"edit", "edit", "check", "check", "combo", "list"}));
}

TEST_F(Controls, ButtonsEndTheirModalFormWithTheirResult) {
  auto* ok = Add<TButton>(FForm.get(), u"OK");
  ok->SetDefault(true);
  ok->SetModalResult(mrOk);
  ok->SetOnClick(Note("ok"));
  auto* cancel = Add<TButton>(FForm.get(), u"Cancel");
  cancel->SetCancel(true);
  cancel->SetModalResult(mrCancel);
  std::vector<Word> keys;
  // Stands in for the user: ShowModal calls it with the form, and it presses the keys. The list is
  // captured by reference, so each ShowModal below uses the keys assigned just before it.
  Application()->SetModalHandler([&](TCustomForm* form) {
    for (Word key : keys)
      form->DialogKey(key);
    // Returning mrNone leaves the result to whichever button the keys pressed.
    return mrNone;
  });
  keys = {VK_RETURN};
  EXPECT_EQ(FForm->ShowModal(), mrOk);
  keys = {VK_ESCAPE};
  EXPECT_EQ(FForm->ShowModal(), mrCancel);
  // A disabled default button takes no Enter; the form ends with Cancel.
  ok->SetEnabled(false);
  keys = {VK_RETURN};
  EXPECT_EQ(FForm->ShowModal(), mrCancel);
  // False tells that no control took the key.
  EXPECT_FALSE(FForm->DialogKey(VK_RETURN));
  // Just the first Enter clicked the button; the two pressed while it was disabled did not.
  EXPECT_EQ(gEvents, std::vector<std::string>{"ok"});
}

TEST_F(Controls, FocusMovesInTabOrderWithEnterAndExitEvents) {
  auto* box = Add<TGroupBox>(FForm.get(), u"Box");
  auto* first = Add<TEdit>(box, u"First");
  auto* second = Add<TEdit>(box, u"Second");
  auto* button = Add<TButton>(FForm.get(), u"Button");
  auto* off = Add<TButton>(FForm.get(), u"Off");
  // Leaves the button focusable but takes it out of the tab sequence, so its name must not appear
  // in the log.
  off->SetTabStop(false);
  for (TWinControl* c : std::initializer_list<TWinControl*>{first, second, button, off}) {
    std::string name = StringToUtf8(c->Name());
    c->SetOnEnter(Note("enter " + name));
    c->SetOnExit(Note("exit " + name));
  }
  // Puts Second before First within their group box, so the order differs from the order of
  // creation.
  second->SetTabOrder(0);
  // Showing focuses the first control in tab order that takes the focus.
  FForm->Show();
  EXPECT_EQ(FForm->ActiveControl(), second);
  // The three moves go Second to First, then First to Button, then round to First again, because
  // Off is no tab stop and Second is disabled by then.
  FForm->SelectNext(second, true, true);
  second->SetEnabled(false);
  FForm->SelectNext(first, true, true);
  FForm->SelectNext(button, true, true);
  EXPECT_TRUE(first->Focused());
  EXPECT_THROW(second->SetFocus(), EInvalidOperation);
  // Freeing the focused control clears ActiveControl without an exit event, which is why the log
  // ends with "enter First".
  first->Free();
  EXPECT_EQ(FForm->ActiveControl(), nullptr);
  EXPECT_EQ(gEvents,
            (std::vector<std::string>{"enter Second", "exit Second", "enter First", "exit First",
                                      "enter Button", "exit Button", "enter First"}));
}

TEST_F(Controls, AlignedPanelsFollowTheirParentAndFontsComeFromTheParent) {
  FForm->SetClientWidth(300);
  FForm->SetClientHeight(200);
  auto* bottom = Add<TPanel>(FForm.get(), u"Bottom");
  bottom->SetHeight(40);
  bottom->SetAlign(alBottom);
  auto* rest = Add<TPanel>(FForm.get(), u"Rest");
  rest->SetAlign(alClient);
  // The client height of 200 less the panel's 40 puts its top at 160 and leaves 160 for the panel
  // that fills the rest.
  EXPECT_EQ(bottom->Top(), 160);
  EXPECT_EQ(bottom->Width(), 300);
  EXPECT_EQ(rest->Height(), 160);
  // Takes 50 from the client height too: 150 less 40 gives 110 for both values below.
  FForm->SetHeight(FForm->Height() - 50);
  EXPECT_EQ(bottom->Top(), 110);
  EXPECT_EQ(rest->Height(), 110);
  // A hidden panel gives up its space, so the other one takes all 150.
  bottom->Hide();
  EXPECT_EQ(rest->Height(), 150);

  auto* label = Add<TLabel>(rest, u"Label1");
  FForm->Font()->SetHeight(-22);
  EXPECT_EQ(label->Font()->Height(), -22);
  EXPECT_TRUE(label->ParentFont());
  // Changing a control's own font ends its tie to the parent, so the form's next font change
  // passes it by until ParentFont is set again.
  label->Font()->SetColor(clNavy);
  EXPECT_FALSE(label->ParentFont());
  FForm->Font()->SetHeight(-11);
  EXPECT_EQ(label->Font()->Height(), -22);
  label->SetParentFont(true);
  EXPECT_EQ(label->Font()->Height(), -11);
  // An auto-sized label measures its caption without the accelerator's "&".
  label->SetCaption(u"&Name:");
  EXPECT_EQ(label->Width(), 25);
  EXPECT_EQ(label->Height(), 13);
  auto* edit = Add<TEdit>(rest, u"Edit1");
  label->SetFocusControl(edit);
  // The label must drop its reference when the edit goes, or it would keep a dangling pointer.
  edit->Free();
  EXPECT_EQ(label->FocusControl(), nullptr);
}

TEST_F(Controls, FormFilesStoreControlsAndPictures) {
  // Reading a stream creates the components by class name, so their classes have to be in the
  // registry first.
  RegisterClasses({TForm::StaticClass(), TPanel::StaticClass(), TImage::StaticClass(),
                   TLabel::StaticClass(), TEdit::StaticClass()});
  FForm->SetName(u"Form1");
  auto* panel = Add<TPanel>(FForm.get(), u"Panel1");
  panel->SetAlign(alTop);
  panel->SetBorderStyle(bsSingle);
  auto* image = Add<TImage>(panel, u"Image1");
  image->Picture()->Bitmap()->SetSize(3, 2);
  image->Picture()->Bitmap()->SetPixels(1, 1, clRed);
  image->SetTransparent(true);
  auto* edit = Add<TEdit>(FForm.get(), u"Edit1");
  edit->SetPasswordChar(u'*');
  auto* label = Add<TLabel>(FForm.get(), u"Label1");
  label->SetFocusControl(edit);
  label->Font()->SetStyle({fsUnderline});
  Owned<TMemoryStream> stream(TMemoryStream::Create());
  stream->WriteComponent(FForm.get());
  // Writing leaves the position at the end, so reading has to start over from the beginning.
  stream->SetPosition(0);
  Owned<TForm> copy(TForm::CreateNew(nullptr));
  stream->ReadComponent(copy.get());
  auto* image2 = As<TImage>(copy->FindComponent(u"Image1"));
  ASSERT_NE(image2, nullptr);
  // The image was nested in the panel, so this shows that the parent is restored and not just the
  // owner.
  EXPECT_EQ(image2->Parent()->Name(), u"Panel1");
  ASSERT_NE(image2->Picture()->Graphic(), nullptr);
  EXPECT_TRUE(image2->Picture()->Graphic()->Transparent());
  EXPECT_EQ(image2->Picture()->Bitmap()->Pixels(1, 1), clRed);
  EXPECT_EQ(As<TPanel>(copy->FindComponent(u"Panel1"))->Align(), alTop);
  EXPECT_EQ(As<TEdit>(copy->FindComponent(u"Edit1"))->PasswordChar(), u'*');
  auto* label2 = As<TLabel>(copy->FindComponent(u"Label1"));
  // The reference has to lead to the edit of the copy, not to the one on the form that was
  // written.
  EXPECT_EQ(label2->FocusControl(), copy->FindComponent(u"Edit1"));
  EXPECT_EQ(label2->Font()->Style(), TFontStyles{fsUnderline});
  // Setting the underline style ended the tie to the parent's font, and that state must survive
  // the round trip as well.
  EXPECT_FALSE(label2->ParentFont());
  for (TClass c :
       {TPanel::StaticClass(), TImage::StaticClass(), TLabel::StaticClass(), TEdit::StaticClass()})
    UnRegisterClass(c);
}

TEST_F(Controls, HelpGoesToTheApplicationsHook) {
  EXPECT_FALSE(Application()->HelpKeyword(u"Topic"));
  std::vector<String> asked;
  Application()->SetOnHelp([&](const String& keyword) {
    asked.push_back(keyword);
    return true;
  });
  EXPECT_TRUE(Application()->HelpKeyword(u"Topic"));
  // The hook captures a local variable and TearDown does not reset it, so the test does so itself.
  Application()->SetOnHelp(nullptr);
  // The first request came before the hook was set, so one entry is expected, not two.
  EXPECT_EQ(asked, std::vector<String>{u"Topic"});
}

// Adds a temporary folder on the real file system holding the folders a and b and one file, and
// puts the current folder back afterwards.
class FileControls : public Controls {
protected:
  void SetUp() override {
    Controls::SetUp();
    std::string pattern = (std::filesystem::temp_directory_path() / "filectl-XXXXXX").string();
    // mkdtemp writes the final name into the buffer it is given, so pattern holds the real path
    // afterwards.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    FDir = pattern;
    // Created before a, so the list can show a first just by sorting.
    std::filesystem::create_directories(FDir / "b");
    std::filesystem::create_directories(FDir / "a");
    std::ofstream(FDir / "file.txt") << "x";
    FStartDir = GetCurrentDir();
  }
  void TearDown() override {
    // The dialog test makes the temporary folder the current one, so this steps out of it before
    // it is deleted.
    SetCurrentDir(FStartDir);
    Controls::TearDown();
    // With an error code, remove_all reports a failure here instead of throwing out of the
    // cleanup.
    std::error_code ignored;
    std::filesystem::remove_all(FDir, ignored);
  }
  String Path(const std::string& relative = "") const {
    // The empty case is handled apart because joining a path with an empty one adds a trailing
    // slash, and the results would no longer equal the folder names the controls report.
    return Utf8ToString((relative.empty() ? FDir : FDir / relative).string());
  }
  std::filesystem::path FDir;
  String FStartDir;
};

TEST_F(FileControls, TheDirectoryListShowsTheFoldersOfTheRealFileSystem) {
  auto* list = Add<TDirectoryListBox>(FForm.get(), u"Dirs");
  EXPECT_EQ(list->Directory(), GetCurrentDir());
  list->SetOnChange(Note("change"));
  // The dots and the trailing slash are resolved, so this names the temporary folder itself.
  list->SetDirectory(Path() + u"/./a/../");
  EXPECT_EQ(list->Directory(), Path());
  // The selected item is the current folder. The root is item 0 above it, and its subfolders
  // follow it.
  const Integer at = list->ItemIndex();
  EXPECT_EQ(list->Items()->Strings(0), u"/");
  EXPECT_EQ(list->Items()->Strings(at), Utf8ToString(FDir.filename().string()));
  // The current folder and its two subfolders account for the last three items, so file.txt is not
  // listed.
  ASSERT_EQ(list->Items()->Count(), at + 3);
  EXPECT_EQ(list->Items()->Strings(at + 1), u"a");
  EXPECT_EQ(list->Items()->Strings(at + 2), u"b");
  list->OpenItem(at + 2);
  EXPECT_EQ(list->Directory(), Path("b"));
  list->OpenItem(0);
  EXPECT_EQ(list->Directory(), u"/");
  // A folder that does not exist, or a file, raises and changes nothing.
  EXPECT_THROW(list->SetDirectory(Path("missing")), EInOutError);
  EXPECT_THROW(list->SetDirectory(Path("file.txt")), EInOutError);
  EXPECT_EQ(list->Directory(), u"/");
  EXPECT_EQ(list->Drive(), u'/');
  EXPECT_THROW(list->SetDrive(u'C'), EInOutError);
  auto* drives = Add<TDriveComboBox>(FForm.get(), u"Drives");
  drives->SetOnChange(Note("drive"));
  EXPECT_EQ(drives->Items()->Count(), 1);
  EXPECT_EQ(drives->Items()->Strings(0), u"/");
  drives->Select(0);
  EXPECT_THROW(drives->SetDrive(u'D'), EInOutError);
  // The three changes are the first SetDirectory and the two OpenItem calls; the refused calls log
  // nothing.
  EXPECT_EQ(gEvents, (std::vector<std::string>{"change", "change", "change", "drive"}));
}

TEST_F(FileControls, TheOpenDialogAsksTheModalHandlerForAFile) {
  Owned<TOpenDialog> dialog(TOpenDialog::Create(nullptr));
  dialog->SetFilter(u"Text (*.txt)|*.txt|All|*.*");
  // FilterIndex counts from 1 and the combo's ItemIndex from 0, so 2 here is seen as 1 by the
  // handler.
  dialog->SetFilterIndex(2);
  dialog->SetInitialDir(Path());
  dialog->SetOptions({ofPathMustExist, ofFileMustExist, ofNoChangeDir});
  std::vector<String> typed;
  std::vector<String> refusals;
  Integer filter = -1;
  // Runs once for each attempt. A refusal caused by one attempt is read at the start of the next,
  // and with no names left to type the handler cancels.
  Application()->SetModalHandler([&](TCustomForm* form) {
    auto* open = As<TOpenDialogForm>(form);
    if (!open->Refusal().empty())
      refusals.push_back(open->Refusal());
    filter = open->FilterCombo()->ItemIndex();
    if (typed.empty()) {
      open->CancelButton()->Click();
      return mrNone;
    }
    open->FileNameEdit()->SetText(typed.front());
    typed.erase(typed.begin());
    open->FilterCombo()->Select(0);
    open->OKButton()->Click();
    return mrNone;
  });
  EXPECT_FALSE(dialog->Execute());
  EXPECT_EQ(filter, 1);
  // Three of the four names are refused, each for its own reason, and the last is accepted, so the
  // handler runs four times and collects three messages.
  typed = {u"", u"missing.txt", u"no/file.txt", u"file.txt"};
  EXPECT_TRUE(dialog->Execute());
  EXPECT_EQ(dialog->FileName(), Path("file.txt"));
  // The handler chose the first filter in the combo, and the dialog hands that choice back counted
  // from 1.
  EXPECT_EQ(dialog->FilterIndex(), 1);
  EXPECT_EQ(refusals,
            (std::vector<String>{u"No file name given", u"File not found: " + Path("missing.txt"),
                                 u"Path not found: " + Path("no") + u"/"}));
  EXPECT_EQ(GetCurrentDir(), FStartDir);
  // Without ofNoChangeDir the current folder becomes the file's.
  dialog->SetOptions({ofFileMustExist});
  typed = {u"file.txt"};
  EXPECT_TRUE(dialog->Execute());
  EXPECT_EQ(GetCurrentDir(), Path());
}

} // namespace
