/*
 * Runs forms, data modules, controls and the application object through their life without a real
 * user. Small component classes are registered once together with two resource texts; creating a
 * dialog or module reads its text, builds the components and connects events by method name. The
 * handlers append lines to one shared log, which the tests compare as a whole, so both the order
 * and the number of events count. The fixture clears that log before a test and takes the
 * application down afterwards, which is why many forms are left to the application as owner. A
 * scripted modal handler plays the user in ShowModal.
 */
#include "platform/forms/Forms.h"
#include "platform/classes/Strings.h"
#include "platform/classes/Thread.h"
#include "platform/rtl/Convert.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

using namespace vcl;

namespace {

// Shared by the handlers of the dialog and module classes. Tests clear it midway when only the
// events of the next step should be compared.
std::vector<std::string> gLog;

void Note(const std::string& entry) {
  gLog.push_back(entry);
}

std::string Utf8(const String& s) {
  return StringToUtf8(s);
}

class TTestLabel : public TControl {
  VCL_CLASS(TTestLabel, TControl)

  static TTestLabel* Create(TComponent* owner) { return Construct(new TTestLabel(owner)); }

protected:
  using TControl::TControl;
};

class TTestEdit : public TWinControl {
  VCL_CLASS(TTestEdit, TWinControl)

  static TTestEdit* Create(TComponent* owner) { return Construct(new TTestEdit(owner)); }

protected:
  using TWinControl::TWinControl;
};

class TTestPanel : public TWinControl {
  VCL_CLASS(TTestPanel, TWinControl)

  static TTestPanel* Create(TComponent* owner) { return Construct(new TTestPanel(owner)); }

protected:
  using TWinControl::TWinControl;
};

class TTestButton : public TWinControl {
  VCL_CLASS(TTestButton, TWinControl)

  static TTestButton* Create(TComponent* owner) { return Construct(new TTestButton(owner)); }
  TModalResult ModalResult() const { return FModalResult; }
  void SetModalResult(TModalResult value) { FModalResult = value; }
  // What clicking the button does to its form.
  void Click() {
    // Climbs through the parents, so a button inside nested panels still reaches its form. With no
    // form above it, the click does nothing.
    for (TWinControl* p = Parent(); p; p = p->Parent())
      if (auto form = dynamic_cast<TCustomForm*>(p)) {
        // Only the result is set here; closing is left to the modal loop, which sees a result
        // other than mrNone and asks the form to close.
        form->SetModalResult(FModalResult);
        return;
      }
  }

protected:
  using TWinControl::TWinControl;

private:
  TModalResult FModalResult = mrNone;
};

// A non-visual component referring to another one.
class TTestLink : public TComponent {
  VCL_CLASS(TTestLink, TComponent)

  static TTestLink* Create(TComponent* owner) { return Construct(new TTestLink(owner)); }
  TComponent* Target() const { return FTarget; }
  void SetTarget(TComponent* value) { FTarget = value; }

protected:
  using TComponent::TComponent;

private:
  TComponent* FTarget = nullptr;
};

// The handlers are found by the names the resource text gives them, so renaming one means changing
// the text and the method table as well. The public flags and counters let a test steer what the
// next events do.
class TTestDialog : public TForm {
  VCL_CLASS(TTestDialog, TForm)

  static TTestDialog* Create(TComponent* owner) { return Construct(new TTestDialog(owner)); }
  // The extra argument picks the constructor that reads no resource, so the form starts without
  // components and without connected events.
  static TTestDialog* CreateNew(TComponent* owner) { return Construct(new TTestDialog(owner, 0)); }

  void FormCreate(TObject*) {
    // The count shows when the event fires: 6 means that Link1, gbParams, lblName, edName, lbNames
    // and btnOK had all been read.
    Note("create, " + std::to_string(ComponentCount()) + " components");
    if (RaiseOnCreate)
      throw EConvertError(u"create failed");
  }
  void FormShow(TObject*) {
    // Logged from inside the show event, so the numbers are the position after centring, not the
    // 0,0 of the resource.
    Note("show at " + std::to_string(Left()) + "," + std::to_string(Top()));
  }
  void FormCloseQuery(TObject*, bool& canClose) {
    Note("close query");
    // Counts down so that a refusal is temporary. A lasting refusal would keep a modal loop going
    // round without end.
    if (RefuseClose > 0) {
      --RefuseClose;
      canClose = false;
    }
  }
  void FormClose(TObject*, TCloseAction& action) {
    // Results are logged by number: 1 for mrOk, 2 for mrCancel.
    Note("close with " + std::to_string(ModalResult()));
    // KeepOpen is looked at before FreeOnClose, so a form with both set first stays open and is
    // freed by a later close. With neither set, the action passed in stands.
    if (KeepOpen > 0) {
      --KeepOpen;
      action = caNone;
    } else if (FreeOnClose) {
      action = caFree;
    }
  }
  void FormDestroy(TObject*) {
    // A count of 6 here shows that the event runs before the components are destroyed.
    Note("destroy, " + std::to_string(ComponentCount()) + " components");
    if (RaiseOnDestroy)
      throw EConvertError(u"destroy failed");
  }

  // The dialog owns nested components too, so the button is found by name whatever its parent is.
  TTestButton* Ok() const { return As<TTestButton>(FindComponent(u"btnOK")); }

  // Static because it must be set before the object exists: OnCreate runs during construction. It
  // outlives a test, so SetUp resets it.
  static inline bool RaiseOnCreate = false;
  bool RaiseOnDestroy = false;
  Integer RefuseClose = 0;
  Integer KeepOpen = 0;
  bool FreeOnClose = false;

protected:
  using TForm::TForm;
};

// A form class without a resource of its own.
class TBareDialog : public TForm {
  // Deliberately absent from the resources registered in SetUp; creating it has to fail.
  VCL_CLASS(TBareDialog, TForm)

  static TBareDialog* Create(TComponent* owner) { return Construct(new TBareDialog(owner)); }

protected:
  using TForm::TForm;
};

class TTestModule : public TDataModule {
  VCL_CLASS(TTestModule, TDataModule)

  static TTestModule* Create(TComponent* owner) { return Construct(new TTestModule(owner)); }
  void ModuleCreate(TObject*) { Note("module create"); }
  void ModuleDestroy(TObject*) {
    Note("module destroy, " + std::to_string(ComponentCount()) + " components");
  }

protected:
  using TDataModule::TDataModule;
};

// Serves both as input and as the expected output of TextOf, so property order, indentation and
// the final line break must match what the writer produces. Link1 names edName before that
// component appears, and lbNames follows edName although its TabOrder is lower; both are there to
// be tested.
const char* const kDialogText = R"(object TestDialog: TTestDialog
  Left = 0
  Top = 0
  BorderStyle = bsDialog
  Caption = 'Parameters'
  ClientHeight = 240
  ClientWidth = 400
  Font.Charset = 1
  Font.Color = clWindowText
  Font.Height = -11
  Font.Name = 'MS Sans Serif'
  Font.Style = []
  PixelsPerInch = 96
  Position = poScreenCenter
  OnClose = FormClose
  OnCloseQuery = FormCloseQuery
  OnCreate = FormCreate
  OnDestroy = FormDestroy
  OnShow = FormShow
  object Link1: TTestLink
    Target = edName
  end
  object gbParams: TTestPanel
    Left = 8
    Top = 8
    Width = 385
    Height = 177
    TabOrder = 0
    Caption = 'Declare Parameters'
    object lblName: TTestLabel
      Left = 160
      Top = 41
      Width = 31
      Height = 13
      Caption = '&Name:'
    end
    object edName: TTestEdit
      Left = 240
      Top = 40
      Width = 129
      Height = 21
      TabOrder = 1
      Text = ''
    end
    object lbNames: TTestEdit
      Left = 16
      Top = 40
      Width = 121
      Height = 121
      TabOrder = 0
      Text = ''
    end
  end
  object btnOK: TTestButton
    Left = 72
    Top = 200
    Width = 73
    Height = 25
    TabOrder = 1
    Caption = 'OK'
    ModalResult = 1
  end
end
)";

// Covers two kinds of reference: Link1 points forward to a component not yet read, and Link2
// points to the root itself by name.
const char* const kModuleText = R"(object TestModule: TTestModule
  OnCreate = ModuleCreate
  OnDestroy = ModuleDestroy
  object Link1: TTestLink
    Target = Link2
  end
  object Link2: TTestLink
    Target = TestModule
  end
end
)";

// Takes the same way as a stored form: the component is streamed to binary, then the binary is
// converted to text.
std::string TextOf(TComponent* root) {
  Owned<TMemoryStream> binary(TMemoryStream::Create());
  binary->WriteComponent(root);
  // Writing leaves the position at the end; without the rewind the converter would find nothing to
  // read.
  binary->SetPosition(0);
  Owned<TMemoryStream> text(TMemoryStream::Create());
  ObjectBinaryToText(binary.get(), text.get());
  // The length is passed because the stream's memory is not a terminated string.
  return std::string(static_cast<const char*>(text->Memory()), static_cast<size_t>(text->Size()));
}

// A worker that hands one call to the main thread and ends.
class TSyncWorker : public TThread {
  VCL_CLASS(TSyncWorker, TThread)

  static TSyncWorker* Create(std::function<void()> Call) {
    return Construct(new TSyncWorker(std::move(Call)));
  }

protected:
  // False asks for a thread that is not suspended, so the tests need no separate start call.
  explicit TSyncWorker(std::function<void()> Call) : TThread(false), FCall(std::move(Call)) {}
  // Synchronize blocks the worker until the main thread has run the call, so the thread can end
  // only after the main thread has served it.
  void Execute() override { Synchronize(FCall); }

private:
  std::function<void()> FCall;
};

VCL_IMPLEMENT_CLASS(TSyncWorker)

class FormsTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The class and resource registries outlive a single test, so they are filled just once per
    // process.
    static bool registered = false;
    if (!registered) {
      registered = true;
      // Reading a component looks its class up by name, so the classes named in the texts have to
      // be registered before any form is created.
      RegisterClasses(
          {TTestLabel::StaticClass(), TTestEdit::StaticClass(), TTestPanel::StaticClass(),
           TTestButton::StaticClass(), TTestLink::StaticClass(), TTestDialog::StaticClass(),
           TTestModule::StaticClass(), TForm::StaticClass(), TDataModule::StaticClass()});
      // The resource is keyed by the class name, not by the object name TestDialog inside the
      // text.
      RegisterFormResource(u"TTestDialog", kDialogText);
      RegisterFormResource(u"TTestModule", kModuleText);
    }
    gLog.clear();
    TTestDialog::RaiseOnCreate = false;
  }
  void TearDown() override {
    // Frees what the application owns, including the forms tests leave behind. Owned locals are
    // already gone, since the test body has ended, so the screen's lists must now be empty.
    DoneApplication();
    EXPECT_EQ(Screen()->FormCount(), 0);
    EXPECT_EQ(Screen()->DataModuleCount(), 0);
    DoneApplication();
  }
};

} // namespace

// These tables tie the names used in resource texts to accessors and handlers. Properties serve
// reading and writing alike; the method lists of the dialog and the module let a line such as
// OnCreate = FormCreate find its function.
VCL_IMPLEMENT_CLASS(TTestLabel, {
                                    Property(u"Caption", &TControl::Caption, &TControl::SetCaption),
                                })
VCL_IMPLEMENT_CLASS(TTestEdit, {
                                   Property(u"Text", &TControl::Text, &TControl::SetText),
                               })
VCL_IMPLEMENT_CLASS(TTestPanel, {
                                    Property(u"Caption", &TControl::Caption, &TControl::SetCaption),
                                })
VCL_IMPLEMENT_CLASS(TTestButton,
                    {
                        Property(u"Caption", &TControl::Caption, &TControl::SetCaption),
                        Property(u"ModalResult", &TTestButton::ModalResult,
                                 &TTestButton::SetModalResult)
                            .WithDefault(mrNone),
                    })
VCL_IMPLEMENT_CLASS(TTestLink, {
                                   Property(u"Target", &TTestLink::Target, &TTestLink::SetTarget),
                               })
VCL_IMPLEMENT_CLASS(TTestDialog, {},
                    {
                        Method(u"FormCreate", &TTestDialog::FormCreate),
                        Method(u"FormShow", &TTestDialog::FormShow),
                        Method(u"FormCloseQuery", &TTestDialog::FormCloseQuery),
                        Method(u"FormClose", &TTestDialog::FormClose),
                        Method(u"FormDestroy", &TTestDialog::FormDestroy),
                    })
VCL_IMPLEMENT_CLASS(TBareDialog)
VCL_IMPLEMENT_CLASS(TTestModule, {},
                    {
                        Method(u"ModuleCreate", &TTestModule::ModuleCreate),
                        Method(u"ModuleDestroy", &TTestModule::ModuleDestroy),
                    })

TEST_F(FormsTest, AFormReadsItsResourceWhenCreated) {
  TTestDialog* dialog = TTestDialog::Create(Application());
  EXPECT_EQ(dialog->Name(), u"TestDialog");
  EXPECT_EQ(dialog->Caption(), u"Parameters");
  EXPECT_EQ(dialog->BorderStyle(), bsDialog);
  EXPECT_EQ(dialog->ClientWidth(), 400);
  EXPECT_EQ(dialog->ClientHeight(), 240);
  // The resource gives the client size; the outer size adds a border on both sides, here 400 + 2 *
  // 3 = 406. The height also includes the caption.
  EXPECT_EQ(dialog->Width(), 400 + 2 * kFormBorderWidth);
  EXPECT_EQ(dialog->Height(), 240 + 2 * kFormBorderWidth + kFormCaptionHeight);
  EXPECT_EQ(dialog->Font()->Name(), u"MS Sans Serif");
  // A height of -11 at 96 pixels per inch is 11 * 72 / 96 = 8.25, rounded to 8 points.
  EXPECT_EQ(dialog->Font()->Size(), 8);
  EXPECT_FALSE(dialog->Visible());
  // OnCreate ran once everything was read.
  EXPECT_EQ(gLog, std::vector<std::string>{"create, 6 components"});

  // Owner and parent differ for nested controls: the dialog owns edName and finds it by name,
  // while gbParams is its parent.
  auto group = As<TTestPanel>(dialog->FindComponent(u"gbParams"));
  auto name = As<TTestEdit>(dialog->FindComponent(u"edName"));
  auto names = As<TTestEdit>(dialog->FindComponent(u"lbNames"));
  EXPECT_EQ(group->Parent(), dialog);
  EXPECT_EQ(name->Parent(), group);
  EXPECT_EQ(name->Owner(), dialog);
  EXPECT_EQ(group->ControlCount(), 3);
  // Tab order comes from the TabOrder values, not from the order of reading: lbNames has 0 and
  // edName 1, though edName was read first.
  EXPECT_EQ(group->TabControls(0), names);
  EXPECT_EQ(group->TabControls(1), name);
  // edName did not exist when Link1 was read, so the reference had to be kept by name and filled
  // in later.
  EXPECT_EQ(As<TTestLink>(dialog->FindComponent(u"Link1"))->Target(), name);
  EXPECT_EQ(Screen()->FormCount(), 1);
  // The lookup ignores case.
  EXPECT_EQ(Screen()->FindGlobalComponent(u"testdialog"), dialog);
  // It stores itself as its resource says.
  EXPECT_EQ(TextOf(dialog), kDialogText);

  // A second one takes a name of its own.
  TTestDialog* second = TTestDialog::Create(Application());
  // The first dialog still holds the name TestDialog, so the second gets a suffix.
  EXPECT_EQ(second->Name(), u"TestDialog_1");
  EXPECT_EQ(Screen()->FormCount(), 2);
  second->Free();
  EXPECT_EQ(Screen()->FormCount(), 1);
}

TEST_F(FormsTest, ShowModalPlaysThroughTheModalHandler) {
  Owned<TTestDialog> dialog(TTestDialog::Create(Application()));
  // Without a handler the user cancels. The form is centred on the screen when shown.
  EXPECT_EQ(dialog->ShowModal(), mrCancel);
  // The dialog is 406 wide on a 1024 wide screen, so Left is (1024 - 406) / 2 = 309.
  EXPECT_EQ(gLog, (std::vector<std::string>{"create, 6 components", "show at 309,250",
                                            "close query", "close with 2"}));
  EXPECT_FALSE(dialog->Visible());
  EXPECT_FALSE(dialog->FormState().Contains(fsModal));

  Integer turns = 0;
  // Returning mrNone leaves the decision to the form: the result comes from btnOK, whose
  // ModalResult of 1 is passed on by Click.
  Application()->SetModalHandler([&](TCustomForm* form) -> TModalResult {
    ++turns;
    EXPECT_TRUE(form->Visible());
    EXPECT_TRUE(form->FormState().Contains(fsModal));
    static_cast<TTestDialog*>(form)->Ok()->Click();
    return mrNone;
  });
  EXPECT_EQ(dialog->ShowModal(), mrOk);
  EXPECT_EQ(turns, 1);
  // A refused close hands the form to the handler again.
  dialog->RefuseClose = 1;
  // Together with RefuseClose this needs three turns: the first is stopped by the close query, the
  // second passes the query but FormClose answers caNone, and the third closes. With the one turn
  // from before, the counter reaches 4.
  dialog->KeepOpen = 1;
  gLog.clear();
  EXPECT_EQ(dialog->ShowModal(), mrOk);
  EXPECT_EQ(turns, 4);
  EXPECT_EQ(gLog, (std::vector<std::string>{"show at 309,250", "close query", "close query",
                                            "close with 1", "close query", "close with 1"}));

  // A result returned by the handler ends the loop just as one set on the form does.
  Application()->SetModalHandler([](TCustomForm*) { return mrYes; });
  EXPECT_EQ(dialog->ShowModal(), mrYes);
  // Calling Close on a modal form without choosing a result counts as cancelling.
  Application()->SetModalHandler([](TCustomForm* form) {
    form->Close();
    return mrNone;
  });
  EXPECT_EQ(dialog->ShowModal(), mrCancel);

  Application()->SetModalHandler(
      [](TCustomForm*) -> TModalResult { throw EConvertError(u"handler failed"); });
  // The exception leaves ShowModal, yet the form must be hidden and out of its modal state, or it
  // could not be shown modally again.
  EXPECT_THROW(dialog->ShowModal(), EConvertError);
  EXPECT_FALSE(dialog->Visible());
  EXPECT_FALSE(dialog->FormState().Contains(fsModal));

  dialog->Show();
  // A form that is already visible cannot be made modal.
  EXPECT_THROW(dialog->ShowModal(), EInvalidOperation);
}

TEST_F(FormsTest, CloseHidesFreesOrEndsTheApplication) {
  TTestDialog* main;
  // CreateForm sets the variable passed to it. The first form made this way becomes the main form;
  // the second one below does not replace it.
  Application()->CreateForm(main);
  EXPECT_EQ(Application()->MainForm(), main);
  TTestDialog* dialog;
  Application()->CreateForm(dialog);
  EXPECT_EQ(Application()->MainForm(), main);
  EXPECT_EQ(dialog->Owner(), Application());

  dialog->Show();
  EXPECT_TRUE(dialog->Visible());
  dialog->Close();
  EXPECT_FALSE(dialog->Visible());
  dialog->Show();
  dialog->FreeOnClose = true;
  dialog->Close();
  // caFree only schedules the release, so the form is still listed after Close returns. That lets
  // Close finish while its object exists.
  EXPECT_EQ(Screen()->FormCount(), 2);
  gLog.clear();
  // The pending release happens here; the dialog pointer must not be used afterwards.
  Application()->ProcessMessages();
  EXPECT_EQ(Screen()->FormCount(), 1);
  EXPECT_EQ(gLog, std::vector<std::string>{"destroy, 6 components"});

  main->Show();
  // The refusal covers one close only, so the first Close leaves the application running and the
  // second terminates it.
  main->RefuseClose = 1;
  main->Close();
  EXPECT_FALSE(Application()->Terminated());
  main->Close();
  EXPECT_TRUE(Application()->Terminated());
  // Closing the main form ends the application rather than hiding the form.
  EXPECT_TRUE(main->Visible());
}

TEST_F(FormsTest, EventExceptionsGoToTheApplication) {
  std::vector<std::string> reported;
  // The sender is the form whose event failed, so its name can go into the report.
  Application()->SetOnException([&](TObject* sender, const Exception& e) {
    reported.push_back(Utf8(As<TComponent>(sender)->Name()) + ": " + e.what());
  });
  TTestDialog::RaiseOnCreate = true;
  // An exception in OnCreate is reported and creation still succeeds, so the pointer is usable.
  TTestDialog* dialog = TTestDialog::Create(Application());
  EXPECT_EQ(reported, std::vector<std::string>{"TestDialog: create failed"});
  dialog->RaiseOnDestroy = true;
  // A failing OnDestroy is reported too, but does not stop the destruction.
  dialog->Free();
  EXPECT_EQ(reported.back(), "TestDialog: destroy failed");
  EXPECT_EQ(Screen()->FormCount(), 0);

  // Without an application object the exception goes on, and the form is not made.
  DoneApplication();
  // RaiseOnCreate is still set. With nobody to report to, the exception reaches the caller and the
  // partly built form disappears from the screen's list.
  EXPECT_THROW(TTestDialog::Create(nullptr), EConvertError);
  EXPECT_EQ(Screen()->FormCount(), 0);
}

TEST_F(FormsTest, HandleExceptionReportsTheCurrentException) {
  TApplication* application = Application();
  std::vector<std::string> reported;
  application->SetOnException([&](TObject*, const Exception& e) {
    // A library exception arrives wrapped as a plain Exception, and the prefix makes that visible
    // in the list.
    reported.push_back(e.ClassName() == u"Exception" ? std::string("plain ") + e.what() : e.what());
  });
  auto raiseAndHandle = [&](auto raise) {
    try {
      raise();
    } catch (...) {
      // The call belongs inside the catch block, since the handler works on the exception
      // currently being handled.
      ApplicationHandleException()(nullptr);
    }
  };
  raiseAndHandle([] { throw EConvertError(u"bad value"); });
  // Abort raises a silent exception: three raises give only two reports.
  raiseAndHandle([] { Abort(); });
  raiseAndHandle([] { throw std::runtime_error("from the library"); });
  EXPECT_EQ(reported, (std::vector<std::string>{"bad value", "plain from the library"}));
  // Outside a catch block there is no current exception, so nothing is added.
  application->HandleException(nullptr);
  EXPECT_EQ(reported.size(), 2u);

  // With no handler set, the message is written to standard error instead.
  application->SetOnException(nullptr);
  testing::internal::CaptureStderr();
  raiseAndHandle([] { throw EConvertError(u"shown"); });
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "shown\n");

  DoneApplication();
  EXPECT_FALSE(ApplicationHandleException());
}

TEST_F(FormsTest, FormsWithoutResourceAndBuiltInCode) {
  // The failure comes in the middle of construction, so the next two checks make sure that neither
  // the screen nor the application keeps the unfinished form.
  EXPECT_THROW(TBareDialog::Create(Application()), EResNotFound);
  EXPECT_EQ(Screen()->FormCount(), 0);
  EXPECT_EQ(Application()->ComponentCount(), 0);
  Owned<TTestDialog> empty(TTestDialog::CreateNew(nullptr));
  EXPECT_EQ(empty->ComponentCount(), 0);
  EXPECT_TRUE(gLog.empty());

  // A form made in code, written and read back as a plain form.
  Owned<TForm> form(TForm::CreateNew(nullptr));
  form->SetName(u"Built");
  form->SetClientWidth(200);
  form->SetColor(clWhite);
  TTestLink* link = TTestLink::Create(form.get());
  link->SetName(u"Link");
  TTestPanel* panel = TTestPanel::Create(form.get());
  panel->SetName(u"Panel");
  panel->SetParent(form.get());
  // The form owns the edit, but its parent will be the panel; the text nests it under the panel,
  // following the parent.
  TTestEdit* edit = TTestEdit::Create(form.get());
  edit->SetName(u"Edit");
  edit->SetParent(panel);
  // A value that differs from the default, so Visible is written for the edit and for none of the
  // others.
  edit->SetVisible(false);
  link->SetTarget(edit);
  std::string text = TextOf(form.get());
  EXPECT_EQ(text, "object Built: TForm\n"
                  "  Left = 0\n  Top = 0\n"
                  "  Caption = ''\n"
                  "  ClientHeight = 212\n"
                  "  ClientWidth = 200\n"
                  "  Color = clWhite\n"
                  "  Font.Charset = 1\n  Font.Color = clWindowText\n  Font.Height = -11\n"
                  "  Font.Name = 'MS Sans Serif'\n  Font.Style = []\n"
                  "  PixelsPerInch = 96\n"
                  "  object Link: TTestLink\n    Target = Edit\n  end\n"
                  "  object Panel: TTestPanel\n"
                  "    Left = 0\n    Top = 0\n    Width = 0\n    Height = 0\n    TabOrder = 0\n"
                  "    Caption = ''\n"
                  "    object Edit: TTestEdit\n"
                  "      Left = 0\n      Top = 0\n      Width = 0\n      Height = 0\n"
                  "      Visible = False\n      TabOrder = 0\n      Text = ''\n"
                  "    end\n"
                  "  end\n"
                  "end\n");
  Owned<TMemoryStream> binary(TMemoryStream::Create());
  binary->WriteComponent(form.get());
  binary->SetPosition(0);
  // The original goes first, so the copy can rest on the stream alone and the name Built is free
  // again.
  form.reset();
  Owned<TComponent> copy(binary->ReadComponent(nullptr));
  // Asserted because the casts that follow depend on it.
  ASSERT_TRUE(Is<TForm>(copy.get()));
  EXPECT_EQ(TextOf(copy.get()), text);
  EXPECT_EQ(As<TTestEdit>(copy->FindComponent(u"Edit"))->Parent(), copy->FindComponent(u"Panel"));
  EXPECT_FALSE(As<TForm>(copy.get())->Visible());

  // Visible read into a form that exists shows it, at its position.
  Owned<TMemoryStream> visible(TMemoryStream::Create());
  Owned<TMemoryStream> source(TMemoryStream::Create());
  // Visible stands before the width and the position, so showing must wait until everything is
  // read. Shown at once, the form would be centred with the wrong width.
  std::string visibleText = "object Shown: TForm\n  Visible = True\n  ClientWidth = 100\n"
                            "  Position = poScreenCenter\nend\n";
  source->WriteBuffer(visibleText.data(), static_cast<Integer>(visibleText.size()));
  source->SetPosition(0);
  ObjectTextToBinary(source.get(), visible.get());
  visible->SetPosition(0);
  Owned<TComponent> shown(visible->ReadComponent(nullptr));
  EXPECT_TRUE(As<TForm>(shown.get())->Visible());
  // A client width of 100 plus two borders of 3 gives 106, so Left is 459.
  EXPECT_EQ(As<TForm>(shown.get())->Left(), (1024 - 106) / 2);
}

TEST_F(FormsTest, DataModulesHoldComponentsThatReferToEachOther) {
  TTestModule* module;
  Application()->CreateForm(module);
  // A data module made through CreateForm does not become the main form.
  EXPECT_EQ(Application()->MainForm(), nullptr);
  EXPECT_EQ(Screen()->DataModuleCount(), 1);
  EXPECT_EQ(Screen()->DataModules(0), module);
  auto link1 = As<TTestLink>(module->FindComponent(u"Link1"));
  auto link2 = As<TTestLink>(module->FindComponent(u"Link2"));
  EXPECT_EQ(link1->Target(), link2);
  EXPECT_EQ(link2->Target(), module);
  EXPECT_EQ(TextOf(module), kModuleText);
  EXPECT_EQ(gLog, std::vector<std::string>{"module create"});
  module->Free();
  EXPECT_EQ(gLog.back(), "module destroy, 2 components");
  EXPECT_EQ(Screen()->DataModuleCount(), 0);

  // Unlike TBareDialog, the base class can be created without a resource.
  Owned<TDataModule> plain(TDataModule::Create(nullptr));
  EXPECT_EQ(plain->ComponentCount(), 0);
}

TEST_F(FormsTest, ReferencesToComponentsOfOtherRootsGoThroughTheScreen) {
  RegisterFormResource(u"TForm", "object Holder: TForm\n"
                                 "  object Far: TTestLink\n    Target = TestModule.Link1\n  end\n"
                                 "end\n");
  // CreateNew reads no resource; the text is read into the existing form by the next call.
  Owned<TForm> holder(TForm::CreateNew(nullptr));
  ReadComponentRes(u"TForm", holder.get());
  // Removed at once because the registry is shared with the other tests.
  UnRegisterFormResource(u"TForm");
  auto far = As<TTestLink>(holder->FindComponent(u"Far"));
  // No TestModule exists yet, so the reference stays nil and waits instead of failing the read.
  EXPECT_EQ(far->Target(), nullptr);
  // The module's read sets the waiting reference.
  TTestModule* module = TTestModule::Create(Application());
  EXPECT_EQ(far->Target(), module->FindComponent(u"Link1"));
  // The target belongs to another root, so it is written with the root's name in front.
  EXPECT_EQ(TextOf(holder.get()).find("Target = TestModule.Link1") != std::string::npos, true);
}

TEST_F(FormsTest, TheIdleAndModalLoopsServeAWorkerThreadsSynchronize) {
  std::atomic<bool> served{false};
  std::atomic<bool> onMain{false};
  auto call = [&] {
    // Stored before served, so whoever sees served as true also sees the final value of onMain.
    onMain = std::this_thread::get_id() == MainThreadID();
    served = true;
  };
  Owned<TSyncWorker> idle(TSyncWorker::Create(call));
  // The limit turns a call that is not served into a failed check instead of an endless loop.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!served && std::chrono::steady_clock::now() < deadline)
    Application()->ProcessMessages();
  EXPECT_TRUE(served);
  EXPECT_TRUE(onMain);
  idle->WaitFor();

  // The form refuses to close until the worker's call has run in one of its turns.
  served = false;
  onMain = false;
  Owned<TForm> form(TForm::CreateNew(nullptr));
  // Each refusal sends the modal loop round once more, and the worker's call can run in one of
  // those turns. After the deadline the form may close anyway, so that ShowModal returns.
  form->SetOnCloseQuery([&](TObject*, bool& canClose) {
    canClose = served || std::chrono::steady_clock::now() >= deadline;
  });
  Application()->SetModalHandler([](TCustomForm*) {
    // Gives the worker time to run instead of spinning through the turns.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return mrOk;
  });
  // Renewed before the worker starts; the close query holds it by reference and so sees the new
  // value.
  deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  Owned<TSyncWorker> modal(TSyncWorker::Create(call));
  EXPECT_EQ(form->ShowModal(), mrOk);
  EXPECT_TRUE(served);
  EXPECT_TRUE(onMain);
  modal->WaitFor();
  Application()->SetModalHandler(nullptr);
}

TEST_F(FormsTest, ProcessMessagesServesTheSynchronizeHook) {
  Integer served = 0;
  SetSynchronizeHook([&] { ++served; });
  Application()->ProcessMessages();
  Application()->ProcessMessages();
  // The hook refers to a local variable, so it must go before the test ends. The third
  // ProcessMessages shows that it is no longer called.
  SetSynchronizeHook(nullptr);
  Application()->ProcessMessages();
  EXPECT_EQ(served, 2);
  // Without a help handler the answer is false; with one, the handler's own answer is returned.
  EXPECT_FALSE(Application()->HelpKeyword(u"Params_Property"));
  String asked;
  Application()->SetOnHelp([&](const String& keyword) {
    asked = keyword;
    return true;
  });
  EXPECT_TRUE(Application()->HelpKeyword(u"Params_Property"));
  EXPECT_EQ(asked, u"Params_Property");
}

TEST_F(FormsTest, ControlsAndTheirParents) {
  Owned<TForm> form(TForm::CreateNew(nullptr));
  TTestPanel* outer = TTestPanel::Create(form.get());
  TTestPanel* inner = TTestPanel::Create(form.get());
  TTestLabel* label = TTestLabel::Create(form.get());
  outer->SetParent(form.get());
  inner->SetParent(outer);
  label->SetParent(inner);
  // The outer panel already contains the inner one, so this would close a ring of parents. The
  // refused call leaves the tree as it was.
  EXPECT_THROW(outer->SetParent(inner), EInvalidOperation);
  EXPECT_THROW(outer->SetParent(outer), EInvalidOperation);
  EXPECT_EQ(inner->Parent(), outer);
  // A control freed by itself leaves its parent; a parent frees the controls it holds.
  label->Free();
  EXPECT_EQ(inner->ControlCount(), 0);
  TTestLabel::Create(form.get())->SetParent(inner);
  // The outer panel, the inner panel and the new label are all owned by the form.
  EXPECT_EQ(form->ComponentCount(), 3);
  // Frees the inner panel and its label as well, through the parent chain, and each leaves the
  // form's component list.
  outer->Free();
  EXPECT_EQ(form->ComponentCount(), 0);
  EXPECT_EQ(form->ControlCount(), 0);

  TTestEdit* edits[3];
  for (auto& edit : edits) {
    edit = TTestEdit::Create(form.get());
    edit->SetParent(form.get());
  }
  // Moves the third edit to the front, giving the order 2, 0, 1.
  edits[2]->SetTabOrder(0);
  // 99 is beyond the end and is cut to the last place, giving 2, 1, 0.
  edits[0]->SetTabOrder(99);
  EXPECT_EQ(edits[2]->TabOrder(), 0);
  EXPECT_EQ(edits[1]->TabOrder(), 1);
  EXPECT_EQ(edits[0]->TabOrder(), 2);
  // A form without a parent has no place in a tab order.
  EXPECT_EQ(form->TabOrder(), -1);

  form->SetClientWidth(300);
  // Changing the border keeps the client width and adapts the outer one: 300 without a border, 306
  // with one.
  form->SetBorderStyle(bsNone);
  EXPECT_EQ(form->Width(), 300);
  form->SetBorderStyle(bsSingle);
  EXPECT_EQ(form->Width(), 306);
  EXPECT_EQ(form->ClientWidth(), 300);
  form->Font()->SetSize(10);
  // 10 points at 96 pixels per inch is 10 * 96 / 72 = 13.3, stored as -13.
  EXPECT_EQ(form->Font()->Height(), -13);
}

TEST_F(FormsTest, FormsAreCentredOnTheirOwnerOrTheMainForm) {
  TTestDialog* main;
  Application()->CreateForm(main);
  // The dialog's resource asks for screen centring; poDesigned makes the bounds set next count.
  main->SetPosition(poDesigned);
  main->SetBounds(100, 50, 500, 400);
  Owned<TForm> owned(TForm::CreateNew(main));
  owned->SetBounds(0, 0, 100, 100);
  owned->SetPosition(poOwnerFormCenter);
  owned->Show();
  // Left is 100 + (500 - 100) / 2 = 300 and Top is 50 + (400 - 100) / 2 = 200.
  EXPECT_EQ(owned->Left(), 300);
  EXPECT_EQ(owned->Top(), 200);
  Owned<TForm> free(TForm::CreateNew(nullptr));
  free->SetBounds(0, 0, 100, 100);
  // This form has no owner, so only the main form can give it its place.
  free->SetPosition(poMainFormCenter);
  free->Show();
  EXPECT_EQ(free->Left(), 300);
  Screen()->SetWidth(800);
  // The position is worked out on showing, so the form has to be hidden and shown again: (800 -
  // 100) / 2 = 350.
  free->Hide();
  free->SetPosition(poScreenCenter);
  free->Show();
  EXPECT_EQ(free->Left(), 350);
}
