// The login component and its dialog, driven through the application's modal handler as a user
// would: the dialog's layout from its form resource, the options that show and hide the
// details, OK against Cancel, the start line, the library folder, and reconnecting without the
// dialog.
#include "AsaTestSupport.h"

#include "platform/forms/Dialogs.h"
#include "platform/os/Paths.h"
#include "sqlanywhere/OrvAsaLg.h"

#include <sys/stat.h>

#include <fstream>

using namespace vcl;
using namespace orv;
using namespace asatest;

namespace {

template <class T>
T* Ctl(TComponent* form, const char16_t* name) {
  TComponent* found = form->FindComponent(name);
  EXPECT_NE(found, nullptr) << Utf8(name);
  return As<T>(found);
}

// What the modal handler saw of the login dialog, and how it plays the user.
struct LoginUser {
  std::function<void(TCustomForm* form)> Play;
  TModalResult Press = mrOk;
  Integer Shown = 0;
  Integer FormHeight = 0;
  bool DetailsVisible = false;
  bool MoreVisible = false;
  Integer OkLeft = 0;
  Integer CancelLeft = 0;
  String Focused;
  String Version;
  String Engine;
  String StartLine;
  String Database;

  TModalResult operator()(TCustomForm* form) {
    if (!Is<TAsaLoginForm>(form))
      return mrCancel;
    ++Shown;
    FormHeight = form->Height();
    DetailsVisible = Ctl<TPanel>(form, u"pnlDatabaseParams")->Visible();
    MoreVisible = Ctl<TButton>(form, u"btnMore")->Visible();
    OkLeft = Ctl<TButton>(form, u"btnOK")->Left();
    CancelLeft = Ctl<TButton>(form, u"btnCancel")->Left();
    Focused = form->ActiveControl() ? form->ActiveControl()->Name() : String();
    Version = Ctl<TComboBox>(form, u"cbVersion")->Text();
    Engine = Ctl<TEdit>(form, u"edServerName")->Text();
    StartLine = Ctl<TEdit>(form, u"edStartLine")->Text();
    Database = Ctl<TEdit>(form, u"edDatabase")->Text();
    if (Play)
      Play(form);
    form->DialogKey(Press == mrOk ? VK_RETURN : VK_ESCAPE);
    return mrNone;
  }
};

class OrvAsaLogin : public AsaEngineTest {
protected:
  void SetUp() override {
    AsaEngineTest::SetUp();
    // Keeps the database running, so that client sessions reach it.
    FKeeper = DatabaseSession();
    FKeeper->Open();
    FSession = DatabaseSession(u"dblib17.dll", stClient);
    FLogin.reset(TAsaLogin::Create(nullptr));
    FLogin->SetSession(FSession.get());
  }
  void TearDown() override {
    Application()->SetModalHandler(nullptr);
    Application()->SetOnException(nullptr);
    FLogin.reset();
    FSession.reset();
    FKeeper.reset();
    AsaEngineTest::TearDown();
  }
  void Play(LoginUser& user) {
    Application()->SetModalHandler([&user](TCustomForm* form) { return user(form); });
  }

  Owned<TTestSession> FKeeper;
  Owned<TTestSession> FSession;
  Owned<TAsaLogin> FLogin;
};

struct Layout {
  const char16_t* name;
  const char16_t* parent;
  Integer left, top, width, height;
  const char16_t* caption;
  Integer tabOrder;
};

TEST(OrvAsaLoginForm, TheResourceHoldsTheDialog) {
  Owned<TAsaLoginForm> form(TAsaLoginForm::Create(nullptr));
  EXPECT_EQ(form->Name(), u"AsaLoginForm");
  EXPECT_EQ(form->Caption(), u"Sybase SQL Anywhere Login");
  EXPECT_EQ(form->ClientWidth(), 313);
  EXPECT_EQ(form->ClientHeight(), 310);
  EXPECT_EQ(form->BorderStyle(), bsDialog);
  EXPECT_EQ(form->FormStyle(), fsStayOnTop);
  EXPECT_EQ(form->Position(), poScreenCenter);
  EXPECT_EQ(form->Font()->Name(), u"MS Sans Serif");
  EXPECT_EQ(form->Font()->Height(), -11);

  // -1: the label sizes itself; 0 for the tab order: a control without one.
  const Layout layout[] = {
      {u"gbLogin", u"AsaLoginForm", 8, 3, 297, 266, u"", 0},
      {u"lblUserID", u"gbLogin", 16, 22, -1, -1, u"&User ID:", -1},
      {u"edUserID", u"gbLogin", 96, 19, 185, 21, u"", 0},
      {u"lblPassword", u"gbLogin", 16, 49, -1, -1, u"&Password:", -1},
      {u"edPassword", u"gbLogin", 96, 47, 185, 21, u"", 1},
      {u"Bevel1", u"gbLogin", 1, 72, 295, 9, u"", -1},
      {u"pnlDatabaseParams", u"gbLogin", 8, 88, 281, 169, u"", 2},
      {u"lblVersion", u"pnlDatabaseParams", 8, 5, -1, -1, u"&Version:", -1},
      {u"cbVersion", u"pnlDatabaseParams", 88, 3, 185, 21, u"(Not listed)", 0},
      {u"lblServerName", u"pnlDatabaseParams", 8, 34, -1, -1, u"&Server name:", -1},
      {u"edServerName", u"pnlDatabaseParams", 88, 31, 185, 21, u"", 1},
      {u"lblStartLine", u"pnlDatabaseParams", 8, 63, -1, -1, u"Sta&rt line:", -1},
      {u"edStartLine", u"pnlDatabaseParams", 88, 60, 185, 21, u"", 2},
      {u"lblConnParams", u"pnlDatabaseParams", 8, 90, -1, -1, u"&Conn. params:", -1},
      {u"edConnParams", u"pnlDatabaseParams", 88, 88, 185, 21, u"", 3},
      {u"lblDatabase", u"pnlDatabaseParams", 8, 119, -1, -1, u"&Database:", -1},
      {u"edDatabase", u"pnlDatabaseParams", 88, 116, 185, 21, u"", 4},
      {u"btnBrowse", u"pnlDatabaseParams", 200, 145, 73, 23, u"&Browse...", 5},
      {u"pnlButtons", u"AsaLoginForm", 0, 271, 313, 39, u"", 1},
      {u"btnOK", u"pnlButtons", 72, 7, 75, 23, u"OK", 0},
      {u"btnCancel", u"pnlButtons", 152, 7, 75, 23, u"Cancel", 1},
      {u"btnMore", u"pnlButtons", 232, 7, 75, 23, u"More >>", 2},
  };
  for (const Layout& c : layout) {
    SCOPED_TRACE(Utf8(c.name));
    auto* control = Ctl<TControl>(form.get(), c.name);
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(control->Parent()->Name(), c.parent);
    EXPECT_EQ(control->Left(), c.left);
    EXPECT_EQ(control->Top(), c.top);
    if (c.width >= 0) {
      EXPECT_EQ(control->Width(), c.width);
      EXPECT_EQ(control->Height(), c.height);
    }
    EXPECT_EQ(control->Caption(), c.caption);
    if (c.tabOrder >= 0) {
      EXPECT_EQ(As<TWinControl>(control)->TabOrder(), c.tabOrder);
    }
  }
  // Labels focus their edits; labels size themselves to their captions.
  for (auto [label, target] : {std::pair{u"lblUserID", u"edUserID"},
                               {u"lblPassword", u"edPassword"},
                               {u"lblVersion", u"cbVersion"},
                               {u"lblServerName", u"edServerName"},
                               {u"lblStartLine", u"edStartLine"},
                               {u"lblConnParams", u"edConnParams"},
                               {u"lblDatabase", u"edDatabase"}}) {
    TLabel* l = Ctl<TLabel>(form.get(), label);
    EXPECT_EQ(l->FocusControl(), Ctl<TWinControl>(form.get(), target));
    EXPECT_TRUE(l->AutoSize());
    EXPECT_EQ(l->Width(), TextWidth(l->Font(), l->Caption()));
  }
  EXPECT_EQ(Ctl<TEdit>(form.get(), u"edPassword")->PasswordChar(), u'*');
  EXPECT_EQ(Ctl<TBevel>(form.get(), u"Bevel1")->Shape(), bsBottomLine);
  EXPECT_FALSE(Ctl<TButton>(form.get(), u"btnBrowse")->TabStop());
  EXPECT_TRUE(Ctl<TButton>(form.get(), u"btnOK")->Default());
  EXPECT_EQ(Ctl<TButton>(form.get(), u"btnOK")->ModalResult(), mrOk);
  EXPECT_TRUE(Ctl<TButton>(form.get(), u"btnCancel")->Cancel());
  EXPECT_EQ(Ctl<TButton>(form.get(), u"btnCancel")->ModalResult(), mrCancel);
  EXPECT_EQ(Ctl<TPanel>(form.get(), u"pnlButtons")->Align(), alBottom);
  for (const char16_t* panel : {u"pnlButtons", u"pnlDatabaseParams"})
    EXPECT_EQ(Ctl<TPanel>(form.get(), panel)->BevelOuter(), bvNone);
  TComboBox* versions = Ctl<TComboBox>(form.get(), u"cbVersion");
  EXPECT_EQ(versions->Style(), csDropDownList);
  ASSERT_EQ(versions->Items()->Count(), 13);
  for (Integer i = 0; i < 13; ++i)
    EXPECT_EQ(versions->Items()->Strings(i), AsaLoginVersions[i].Entry);
  EXPECT_EQ(String(AsaLoginVersions[12].LibraryFile), u"dblib17.dll");
  TOpenDialog* browse = Ctl<TOpenDialog>(form.get(), u"odDatabase");
  EXPECT_EQ(browse->Filter(), u"Databases (*.db)|*.db|All Files (*.*)|*.*");
  EXPECT_EQ(browse->Options(), (TOpenOptions{ofNoChangeDir, ofPathMustExist, ofFileMustExist}));
}

TEST(OrvAsaLoginForm, TheResourceIsWhatTheFormWrites) {
  Owned<TAsaLoginForm> form(TAsaLoginForm::Create(nullptr));
  Owned<TMemoryStream> binary(TMemoryStream::Create());
  binary->WriteComponent(form.get());
  binary->SetPosition(0);
  Owned<TMemoryStream> text(TMemoryStream::Create());
  ObjectBinaryToText(binary.get(), text.get());
  std::string written(static_cast<const char*>(text->Memory()), size_t(text->Size()));
  std::ifstream file(std::string(ORV_SOURCE_DIR) + "/sqlanywhere/OrvAsaLg.dfm");
  std::string resource((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  EXPECT_EQ(written, resource);
}

TEST(OrvAsaLoginComponent, OptionsAndSession) {
  Owned<TAsaLogin> login(TAsaLogin::Create(nullptr));
  EXPECT_EQ(login->Options(), (TAsaLoginOptions{loAutoLibraryPath, loAllowDetails}));
  login->SetOptions({loAllowDetails, loAlwaysDetails});
  EXPECT_EQ(login->Options(), TAsaLoginOptions{loAlwaysDetails});
  EXPECT_EQ(login->Session(), nullptr);
  try {
    login->Execute();
    FAIL() << "no session raised nothing";
  } catch (const EOrvaneException& e) {
    EXPECT_EQ(e.Message(), LoadResString(ORV_ERR_SESS_NIL));
    EXPECT_EQ(e.ErrorCode(), 0);
  }
  TAsaSession* session = TAsaSession::Create(nullptr);
  login->SetSession(session);
  EXPECT_EQ(login->Session(), session);
  session->Free();
  EXPECT_EQ(login->Session(), nullptr);
}

TEST_F(OrvAsaLogin, OkWritesWhatWasTypedAndConnects) {
  FSession->SetLoginPassword(u"");
  LoginUser user;
  user.Play = [](TCustomForm* form) { Ctl<TEdit>(form, u"edPassword")->SetText(u"sql"); };
  Play(user);
  FLogin->Execute();
  EXPECT_EQ(user.Shown, 1);
  EXPECT_TRUE(FSession->Connected());
  EXPECT_EQ(FSession->LoginPassword(), u"sql");
  // Details on offer but hidden; the user is known, so the password box has the focus.
  EXPECT_EQ(user.FormHeight, 151);
  EXPECT_FALSE(user.DetailsVisible);
  EXPECT_TRUE(user.MoreVisible);
  EXPECT_EQ(user.OkLeft, 72);
  EXPECT_EQ(user.CancelLeft, 152);
  EXPECT_EQ(user.Focused, u"edPassword");
  EXPECT_EQ(user.Version, u"SQL Anywhere 17");
  EXPECT_EQ(user.Engine, FEngine);
  EXPECT_EQ(user.Database, FDbFile);
  EXPECT_EQ(FSession->ServerType(), stClient);
  EXPECT_EQ(FSession->LibraryPath(), DblibDir());
}

TEST_F(OrvAsaLogin, CancelLeavesTheSessionAsItWas) {
  LoginUser user;
  user.Press = mrCancel;
  user.Play = [](TCustomForm* form) {
    Ctl<TEdit>(form, u"edUserID")->SetText(u"someone");
    Ctl<TComboBox>(form, u"cbVersion")->Select(5);
    Ctl<TEdit>(form, u"edStartLine")->SetText(u"dbeng17");
  };
  Play(user);
  FLogin->Execute();
  EXPECT_FALSE(FSession->Connected());
  EXPECT_EQ(FSession->LoginUser(), u"DBA");
  EXPECT_EQ(FSession->LibraryFile(), u"dblib17.dll");
  EXPECT_EQ(FSession->ServerParams(), u"");
  EXPECT_EQ(FSession->ServerType(), stClient);
}

TEST_F(OrvAsaLogin, AnEmptyUserIsRefusedByTheServerAndTheLibraryIsSetBack) {
  LoginUser user;
  user.Play = [](TCustomForm* form) {
    Ctl<TEdit>(form, u"edUserID")->Clear();
    Ctl<TComboBox>(form, u"cbVersion")->Select(11);
  };
  Play(user);
  EXPECT_THROW(FLogin->Execute(), EAsaException);
  EXPECT_FALSE(FSession->Connected());
  EXPECT_EQ(FSession->LoginUser(), u"");
  EXPECT_EQ(FSession->LibraryFile(), u"dblib17.dll");
  EXPECT_EQ(FSession->LibraryPath(), DblibDir());
}

TEST_F(OrvAsaLogin, MoreShowsAndHidesTheDetails) {
  std::vector<std::tuple<Integer, bool, String>> seen;
  Application()->SetModalHandler([&](TCustomForm* form) {
    TButton* more = Ctl<TButton>(form, u"btnMore");
    for (int i = 0; i < 2; ++i) {
      more->Click();
      seen.emplace_back(form->Height(), Ctl<TPanel>(form, u"pnlDatabaseParams")->Visible(),
                        more->Caption());
    }
    EXPECT_EQ(Ctl<TPanel>(form, u"pnlButtons")->Top(), form->ClientHeight() - 39);
    return mrCancel;
  });
  FLogin->Execute();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0], std::make_tuple(335, true, String(u"More <<")));
  EXPECT_EQ(seen[1], std::make_tuple(151, false, String(u"More >>")));
}

TEST_F(OrvAsaLogin, OptionsDecideWhatTheDialogShowsAndWrites) {
  FLogin->SetOptions({loAlwaysDetails});
  LoginUser always;
  always.Press = mrCancel;
  Play(always);
  FLogin->Execute();
  EXPECT_EQ(always.FormHeight, 335);
  EXPECT_TRUE(always.DetailsVisible);
  EXPECT_FALSE(always.MoreVisible);
  EXPECT_EQ(always.OkLeft, 152);
  EXPECT_EQ(always.CancelLeft, 232);
  EXPECT_EQ(always.Focused, u"edUserID");

  // Without details only the user and password are shown and written back.
  FLogin->SetOptions({});
  LoginUser plain;
  plain.Play = [](TCustomForm* form) {
    Ctl<TEdit>(form, u"edServerName")->SetText(u"elsewhere");
    Ctl<TComboBox>(form, u"cbVersion")->Select(3);
  };
  Play(plain);
  FLogin->Execute();
  EXPECT_TRUE(FSession->Connected());
  EXPECT_FALSE(plain.MoreVisible);
  EXPECT_EQ(plain.OkLeft, 152);
  EXPECT_EQ(plain.CancelLeft, 232);
  EXPECT_EQ(plain.Version, u"(Not listed)");
  EXPECT_EQ(plain.Engine, u"");
  EXPECT_EQ(FSession->LoginEngineName(), FEngine);
  EXPECT_EQ(FSession->LibraryFile(), u"dblib17.dll");
}

// A library the list does not know keeps "(Not listed)" and the file; the open then fails, which
// sets only the library back and keeps the start line and server type as entered.
TEST_F(OrvAsaLogin, TheStartLineAsShownAndAsStored) {
  struct Case {
    const char16_t* params;
    const char16_t* shown;
    const char16_t* typed; // nullptr: accepted unchanged
    const char16_t* stored;
    TAsaServerType type;
  };
  const Case cases[] = {
      {u"START=dbeng17 -n x", u"dbeng17 -n x", nullptr, u"start=dbeng17 -n x", stServer},
      {u"AutoStop=no;start=dbeng17", u"AutoStop=no;start=dbeng17", nullptr,
       u"AutoStop=no;start=dbeng17", stServer},
      {u"", u"", u"  x Start=y  ", u"  x Start=y  ", stServer},
      {u"start=dbeng17", u"dbeng17", u"   ", u"", stClient},
      {u"", u"", u"dbeng17 -x none", u"start=dbeng17 -x none", stServer},
  };
  FSession->SetLibraryFile(u"unknown.dll");
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf8(c.params) + " / " + (c.typed ? Utf8(c.typed) : "unchanged"));
    FSession->SetServerParams(c.params);
    LoginUser user;
    user.Play = [&](TCustomForm* form) {
      if (c.typed)
        Ctl<TEdit>(form, u"edStartLine")->SetText(c.typed);
    };
    Play(user);
    EXPECT_THROW(FLogin->Execute(), EOrvaneException);
    EXPECT_EQ(user.StartLine, c.shown);
    EXPECT_EQ(user.Version, u"(Not listed)");
    EXPECT_EQ(FSession->ServerParams(), c.stored);
    EXPECT_EQ(FSession->ServerType(), c.type);
    EXPECT_EQ(FSession->LibraryFile(), u"unknown.dll");
  }
}

// The library folder taken from the database's folder, seen by the session when it connects.
TEST_F(OrvAsaLogin, TheDatabaseFolderBecomesTheLibraryFolderOnlyWhenItIsSafe) {
  String pathAtConnect;
  FSession->SetBeforeConnect([&](TObject*) { pathAtConnect = FSession->LibraryPath(); });
  FSession->SetLibraryPath(u"");
  const String folder = ExtractFilePath(FDbFile);
  const std::string library = StringToUtf8(folder) + "dblib17.dll";
  auto run = [&] {
    LoginUser user;
    Play(user);
    pathAtConnect = u"(not connected)";
    try {
      FLogin->Execute();
    } catch (const Exception&) {
    }
    FSession->Close();
    return pathAtConnect;
  };
  // No library in the database's folder.
  EXPECT_EQ(run(), u"");
  // A library there, in a folder of this user that only it writes.
  std::ofstream(library) << "not a library";
  EXPECT_EQ(run(), folder);
  EXPECT_EQ(FSession->LibraryPath(), u"");
  // A folder every user may write to.
  chmod(StringToUtf8(folder).c_str(), 0777);
  EXPECT_EQ(run(), u"");
  chmod(StringToUtf8(folder).c_str(), 0700);
  // Without the option, with a folder already set, or a database without a folder.
  FLogin->SetOptions({loAllowDetails});
  EXPECT_EQ(run(), u"");
  FLogin->SetOptions({loAutoLibraryPath, loAllowDetails});
  FSession->SetLibraryPath(DblibDir());
  EXPECT_EQ(run(), DblibDir());
  FSession->SetLibraryPath(u"");
  FSession->SetLoginDatabase(u"main.db");
  EXPECT_EQ(run(), u"");
}

TEST_F(OrvAsaLogin, AutoConnectReconnectsWithoutTheDialog) {
  FLogin->SetOptions({loAutoConnect, loAllowDetails});
  LoginUser user;
  user.Press = mrCancel;
  Play(user);
  FLogin->Execute();
  EXPECT_EQ(user.Shown, 0);
  ASSERT_TRUE(FSession->Connected());

  // A connected session is left alone: its transaction stays open.
  Integer disconnects = 0;
  FSession->SetBeforeDisconnect([&](TObject*) { ++disconnects; });
  FLogin->Execute();
  EXPECT_EQ(disconnects, 0);
  EXPECT_TRUE(FSession->Connected());
  FSession->Close();

  // A failed reconnect goes to the application's exception handler, then the dialog shows.
  std::vector<String> reported;
  Application()->SetOnException([&](TObject* sender, const Exception& e) {
    EXPECT_EQ(sender, FLogin.get());
    reported.push_back(e.Message());
  });
  FSession->SetLoginPassword(u"wrong");
  FLogin->Execute();
  EXPECT_EQ(reported.size(), 1u);
  EXPECT_EQ(user.Shown, 1);
  // Without a password the dialog shows at once.
  FSession->SetLoginPassword(u"");
  FLogin->Execute();
  EXPECT_EQ(reported.size(), 1u);
  EXPECT_EQ(user.Shown, 2);
}

TEST_F(OrvAsaLogin, BrowseChoosesAnExistingDatabaseFile) {
  std::vector<String> refusals;
  Application()->SetModalHandler([&](TCustomForm* form) -> TModalResult {
    if (auto* open = dynamic_cast<TOpenDialogForm*>(form)) {
      if (!open->Refusal().empty()) {
        refusals.push_back(open->Refusal());
        open->FileNameEdit()->SetText(FDbFile);
      } else {
        EXPECT_EQ(open->FileNameEdit()->Text(), FDbFile);
        open->FileNameEdit()->SetText(ExtractFilePath(FDbFile) + u"missing.db");
      }
      open->DialogKey(VK_RETURN);
      return mrNone;
    }
    Ctl<TEdit>(form, u"edDatabase")->SetText(u"");
    Ctl<TButton>(form, u"btnBrowse")->Click();
    EXPECT_EQ(Ctl<TEdit>(form, u"edDatabase")->Text(), FDbFile);
    return mrCancel;
  });
  FLogin->Execute();
  ASSERT_EQ(refusals.size(), 1u);
  EXPECT_EQ(refusals[0], u"File not found: " + ExtractFilePath(FDbFile) + u"missing.db");
}

} // namespace
