#include "sqlanywhere/OrvAsaLg.h"

#include "platform/designide/Registration.h"
#include "platform/os/Paths.h"

#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

using namespace vcl;

namespace orv {

extern const std::string_view OrvAsaLgFormResource;

const TResStringRec SMoreButtonOff = {65456, "SMoreButtonOff", u"More >>"};
const TResStringRec SMoreButtonOn = {65457, "SMoreButtonOn", u"More <<"};

const TAsaLoginVersion AsaLoginVersions[13] = {
    {u"(Not listed)", u""},
    {u"Watcom SQL 3.2", u"dbl30t.dll"},
    {u"Watcom SQL 4.0", u"dbl40t.dll"},
    {u"SQL Anywhere 5", u"dbl50t.dll"},
    {u"SQL Anywhere 6", u"dblib6.dll"},
    {u"SQL Anywhere 7", u"dblib7.dll"},
    {u"SQL Anywhere 8", u"dblib8.dll"},
    {u"SQL Anywhere 9", u"dblib9.dll"},
    {u"SQL Anywhere 10", u"dblib10.dll"},
    {u"SQL Anywhere 11", u"dblib11.dll"},
    {u"SQL Anywhere 12", u"dblib12.dll"},
    {u"SQL Anywhere 16", u"dblib16.dll"},
    {u"SQL Anywhere 17", u"dblib17.dll"},
};

const TEnumInfo& TAsaLoginOptionInfo() {
  static const TEnumInfo info{
      u"TAsaLoginOption",
      {u"loAutoConnect", u"loAutoLibraryPath", u"loAllowDetails", u"loAlwaysDetails"}};
  return info;
}

namespace {

constexpr std::u16string_view StartKeyword = u"start=";
constexpr Integer DetailsHeight = 335;
constexpr Integer PlainHeight = 151;

// The start line the dialog shows: ServerParams without the start keyword it begins with.
String StartLineOf(const String& serverParams) {
  const String text = TrimLeft(serverParams);
  if (LowerCase(text).starts_with(StartKeyword))
    return Trim(text.substr(StartKeyword.size()));
  return Trim(text);
}

// ServerParams from the start line as typed.
String ServerParamsOf(const String& startLine) {
  const String trimmed = Trim(startLine);
  if (LowerCase(trimmed).find(StartKeyword) != String::npos)
    return startLine;
  if (trimmed.empty())
    return String();
  return String(StartKeyword) + startLine;
}

// The folder part of a database file: up to and including its last "\" or "/".
String FolderOf(const String& fileName) {
  const size_t delim = fileName.find_last_of(u"\\/");
  return delim == String::npos ? String() : fileName.substr(0, delim + 1);
}

// A folder the client library may be loaded from: it holds the library file, not every user may
// write to it, and it belongs to this user or to the system (root).
bool IsTrustedLibraryFolder(const String& folder, const String& libraryFile) {
  struct stat info {};
  if (libraryFile.empty() || stat(StringToUtf8(folder).c_str(), &info) != 0 ||
      !S_ISDIR(info.st_mode))
    return false;
  if ((info.st_mode & S_IWOTH) != 0 || (info.st_uid != geteuid() && info.st_uid != 0))
    return false;
  return FileExists(IncludeTrailingPathDelimiter(folder) + libraryFile);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Dialog

VCL_IMPLEMENT_CLASS(TAsaLoginForm, {},
                    {
                        Method(u"FormCreate", &TAsaLoginForm::FormCreate),
                        Method(u"FormShow", &TAsaLoginForm::FormShow),
                        Method(u"btnMoreClick", &TAsaLoginForm::btnMoreClick),
                        Method(u"btnBrowseClick", &TAsaLoginForm::btnBrowseClick),
                    })

void TAsaLoginForm::Loaded() {
  inherited::Loaded();
  BindField(gbLogin, u"gbLogin");
  BindField(lblUserID, u"lblUserID");
  BindField(edUserID, u"edUserID");
  BindField(lblPassword, u"lblPassword");
  BindField(edPassword, u"edPassword");
  BindField(Bevel1, u"Bevel1");
  BindField(pnlDatabaseParams, u"pnlDatabaseParams");
  BindField(lblVersion, u"lblVersion");
  BindField(cbVersion, u"cbVersion");
  BindField(lblServerName, u"lblServerName");
  BindField(edServerName, u"edServerName");
  BindField(lblStartLine, u"lblStartLine");
  BindField(edStartLine, u"edStartLine");
  BindField(lblConnParams, u"lblConnParams");
  BindField(edConnParams, u"edConnParams");
  BindField(lblDatabase, u"lblDatabase");
  BindField(edDatabase, u"edDatabase");
  BindField(odDatabase, u"odDatabase");
  BindField(btnBrowse, u"btnBrowse");
  BindField(pnlButtons, u"pnlButtons");
  BindField(btnOK, u"btnOK");
  BindField(btnCancel, u"btnCancel");
  BindField(btnMore, u"btnMore");
}

void TAsaLoginForm::FormCreate(TObject*) {
  FToggleMore = false;
  cbVersion->SetItemIndex(0);
}

void TAsaLoginForm::FormShow(TObject*) {
  SizeLoginForm(FToggleMore);
  if (!FToggleMore && !edUserID->Text().empty())
    SelectNext(edUserID, true, true);
}

void TAsaLoginForm::btnMoreClick(TObject* Sender) {
  FToggleMore = !FToggleMore;
  As<TButton>(Sender)->SetCaption(LoadResString(FToggleMore ? SMoreButtonOn : SMoreButtonOff));
  SizeLoginForm(FToggleMore);
}

void TAsaLoginForm::btnBrowseClick(TObject*) {
  if (odDatabase->Execute())
    edDatabase->SetText(odDatabase->FileName());
}

void TAsaLoginForm::SizeLoginForm(bool ShowDetails) {
  pnlDatabaseParams->SetVisible(ShowDetails);
  Bevel1->SetVisible(ShowDetails);
  if (ShowDetails) {
    SetHeight(DetailsHeight);
    gbLogin->SetHeight(266);
  } else {
    gbLogin->SetHeight(82);
    SetHeight(PlainHeight);
  }
}

void TAsaLoginForm::SetVisibleMore(bool Visible) {
  btnMore->SetVisible(Visible);
  if (Visible) {
    btnOK->SetLeft(72);
    btnCancel->SetLeft(152);
  } else {
    btnOK->SetLeft(152);
    btnCancel->SetLeft(btnMore->Left());
  }
}

String TAsaLoginForm::GetComboVendorLib(const String& FallBack) const {
  const Integer index = cbVersion->ItemIndex();
  return index >= 1 && index <= 12 ? String(AsaLoginVersions[index].LibraryFile) : FallBack;
}

void TAsaLoginForm::SetComboVendorLib(const String& FileName) {
  for (Integer i = 1; i <= 12; ++i)
    if (FileName == AsaLoginVersions[i].LibraryFile) {
      cbVersion->SetItemIndex(i);
      return;
    }
}

// ---------------------------------------------------------------------------------------------
// Component

VCL_IMPLEMENT_CLASS(TAsaLogin,
                    {
                        Property(u"Options", &TAsaLogin::Options, &TAsaLogin::SetOptions,
                                 TAsaLoginOptionInfo())
                            .WithDefault(TAsaLoginOptions{loAutoLibraryPath, loAllowDetails}),
                        Property(u"Session", &TAsaLogin::GetSession, &TAsaLogin::SetSession),
                    })

TAsaLogin::TAsaLogin(TComponent* AOwner) : TComponent(AOwner) {
  FAsaSQL = TAsaSQL::Create(this);
  FAsaSQL->SetWantExceptions(false);
}

void TAsaLogin::Destroy() {
  FreeAndNil(FAsaSQL);
  inherited::Destroy();
}

void TAsaLogin::SetOptions(TAsaLoginOptions Value) {
  if (Value == FOptions)
    return;
  if (Value.Contains(loAlwaysDetails))
    Value.Exclude(loAllowDetails);
  FOptions = Value;
}

TAsaSession* TAsaLogin::GetSession() const {
  return As<TAsaSession>(FAsaSQL->GetSessionObject());
}

void TAsaLogin::SetSession(TAsaSession* Value) {
  if (Value != FAsaSQL->GetSessionObject())
    FAsaSQL->SetSession(Value);
}

void TAsaLogin::Execute() {
  TAsaSession* session = GetSession();
  if (!session)
    throw EOrvaneException(LoadResString(ORV_ERR_SESS_NIL), 0, 0);
  if (!session->LoginUser().empty() && !session->LoginPassword().empty() &&
      FOptions.Contains(loAutoConnect)) {
    // A connected session keeps its transaction and its open datasets.
    if (session->Connected())
      return;
    try {
      session->Close();
      session->Open();
      return;
    } catch (...) {
      Application()->HandleException(this);
    }
  }
  DoLogin();
}

void TAsaLogin::DoLogin() {
  TAsaSession* session = GetSession();
  Owned<TAsaLoginForm> form(TAsaLoginForm::Create(nullptr));
  form->edUserID->SetText(session->LoginUser());
  form->edPassword->SetText(session->LoginPassword());
  const String savedFile = Trim(session->LibraryFile());
  const String savedPath = Trim(session->LibraryPath());
  const bool details = FOptions.Contains(loAllowDetails) || FOptions.Contains(loAlwaysDetails);
  if (details) {
    form->SetComboVendorLib(savedFile);
    form->edServerName->SetText(session->LoginEngineName());
    form->edStartLine->SetText(StartLineOf(session->ServerParams()));
    form->edDatabase->SetText(session->LoginDatabase());
    form->edConnParams->SetText(session->ClientParams());
    form->odDatabase->SetFileName(form->edDatabase->Text());
  }
  form->FToggleMore = FOptions.Contains(loAlwaysDetails);
  form->SetVisibleMore(FOptions.Contains(loAllowDetails));
  if (form->ShowModal() != mrOk)
    return;

  session->Close();
  session->SetLoginUser(form->edUserID->Text());
  session->SetLoginPassword(form->edPassword->Text());
  if (details) {
    session->SetLibraryFile(form->GetComboVendorLib(savedFile));
    session->SetLoginEngineName(form->edServerName->Text());
    session->SetServerParams(ServerParamsOf(form->edStartLine->Text()));
    session->SetServerType(session->ServerParams().empty() ? stClient : stServer);
    session->SetLoginDatabase(form->edDatabase->Text());
    session->SetClientParams(form->edConnParams->Text());
    const String folder = FolderOf(session->LoginDatabase());
    if (FOptions.Contains(loAutoLibraryPath) && savedPath.empty() && !folder.empty() &&
        IsTrustedLibraryFolder(folder, session->LibraryFile()))
      session->SetLibraryPath(folder);
  }
  try {
    session->Open();
  } catch (...) {
    session->SetLibraryFile(savedFile);
    session->SetLibraryPath(savedPath);
    throw;
  }
}

void OrvAsaLgInitialization() {
  RegisterClasses({TAsaLogin::StaticClass(), TAsaLoginForm::StaticClass(), TGroupBox::StaticClass(),
                   TLabel::StaticClass(), TEdit::StaticClass(), TBevel::StaticClass(),
                   TPanel::StaticClass(), TComboBox::StaticClass(), TButton::StaticClass(),
                   TOpenDialog::StaticClass()});
  RegisterFormResource(u"TAsaLoginForm", OrvAsaLgFormResource);
}

void OrvAsaLgFinalization() {
  UnRegisterFormResource(u"TAsaLoginForm");
  UnRegisterClass(TAsaLoginForm::StaticClass());
  UnRegisterClass(TAsaLogin::StaticClass());
}

void OrvAsaLg::Register() {
  RegisterComponents(u"Orvane", {TAsaLogin::StaticClass()});
}

} // namespace orv
