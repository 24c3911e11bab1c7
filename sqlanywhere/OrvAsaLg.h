#pragma once
// Unit OrvAsaLg: the login component and its dialog. The component logs a session in: it may
// first reconnect with the user and password the session holds, else it shows the dialog,
// writes what the user entered into the session's connection settings and opens the session.
#include "platform/forms/Dialogs.h"
#include "platform/forms/ExtCtrls.h"
#include "platform/forms/Forms.h"
#include "platform/forms/StdCtrls.h"
#include "sqlanywhere/OrvAsa.h"

namespace orv {

enum TAsaLoginOption : uint8_t {
  loAutoConnect,     // Execute first reconnects without the dialog
  loAutoLibraryPath, // after OK, an empty library folder is taken from the database's folder
  loAllowDetails,    // the dialog offers the details behind its More button
  loAlwaysDetails,   // the dialog shows the details from the start, without the More button
};
using TAsaLoginOptions = vcl::Set<TAsaLoginOption, 4>;
const vcl::TEnumInfo& TAsaLoginOptionInfo();

// The texts of the details toggle: details hidden, details shown.
extern const vcl::TResStringRec SMoreButtonOff;
extern const vcl::TResStringRec SMoreButtonOn;

// The entries of the dialog's version list, "(Not listed)" first, and the client-library file
// of each ("" for the first).
struct TAsaLoginVersion {
  const char16_t* Entry;
  const char16_t* LibraryFile;
};
extern const TAsaLoginVersion AsaLoginVersions[13];

class TAsaLogin;

// The login dialog, made from its form resource.
class TAsaLoginForm : public vcl::TForm {
  VCL_CLASS(TAsaLoginForm, vcl::TForm)

  static TAsaLoginForm* Create(vcl::TComponent* AOwner) {
    return vcl::Construct(new TAsaLoginForm(AOwner));
  }

  // Published handlers.
  void FormCreate(vcl::TObject* Sender);
  void FormShow(vcl::TObject* Sender);
  void btnMoreClick(vcl::TObject* Sender);
  void btnBrowseClick(vcl::TObject* Sender);

protected:
  explicit TAsaLoginForm(vcl::TComponent* AOwner) : vcl::TForm(AOwner) {}
  void Loaded() override;

  vcl::TGroupBox* gbLogin = nullptr;
  vcl::TLabel* lblUserID = nullptr;
  vcl::TEdit* edUserID = nullptr;
  vcl::TLabel* lblPassword = nullptr;
  vcl::TEdit* edPassword = nullptr;
  vcl::TBevel* Bevel1 = nullptr;
  vcl::TPanel* pnlDatabaseParams = nullptr;
  vcl::TLabel* lblVersion = nullptr;
  vcl::TComboBox* cbVersion = nullptr;
  vcl::TLabel* lblServerName = nullptr;
  vcl::TEdit* edServerName = nullptr;
  vcl::TLabel* lblStartLine = nullptr;
  vcl::TEdit* edStartLine = nullptr;
  vcl::TLabel* lblConnParams = nullptr;
  vcl::TEdit* edConnParams = nullptr;
  vcl::TLabel* lblDatabase = nullptr;
  vcl::TEdit* edDatabase = nullptr;
  vcl::TOpenDialog* odDatabase = nullptr;
  vcl::TButton* btnBrowse = nullptr;
  vcl::TPanel* pnlButtons = nullptr;
  vcl::TButton* btnOK = nullptr;
  vcl::TButton* btnCancel = nullptr;
  vcl::TButton* btnMore = nullptr;

private:
  // Shows or hides the details and sizes the form for them.
  void SizeLoginForm(bool ShowDetails);
  // Shows or hides the More button; without it OK and Cancel take the right-hand places.
  void SetVisibleMore(bool Visible);
  // The file of the chosen version, or FallBack for "(Not listed)" or no choice.
  vcl::String GetComboVendorLib(const vcl::String& FallBack) const;
  // Chooses the version whose file is exactly FileName; another name leaves the choice.
  void SetComboVendorLib(const vcl::String& FileName);

  bool FToggleMore = false;

  friend class TAsaLogin;
};

// Logs its session in, through the dialog unless it may reconnect without it.
class TAsaLogin : public vcl::TComponent {
  VCL_CLASS(TAsaLogin, vcl::TComponent)

  static TAsaLogin* Create(vcl::TComponent* AOwner) {
    return vcl::Construct(new TAsaLogin(AOwner));
  }
  void Destroy() override;

  // ORV_ERR_SESS_NIL without a session. With loAutoConnect, a user and a password: a connected
  // session is left as it is; another is closed and opened again, and only when that fails (the
  // failure goes to the application's exception handler) the dialog follows. Otherwise the
  // dialog. A failed open after the dialog raises the session's error with the library file and
  // folder set back.
  void Execute();

  TAsaLoginOptions Options() const { return FOptions; }
  // loAlwaysDetails removes loAllowDetails.
  void SetOptions(TAsaLoginOptions Value);
  // The linked session; EInvalidCast for a session of another class, nil for none.
  TAsaSession* GetSession() const;
  TAsaSession* Session() const { return GetSession(); }
  void SetSession(TAsaSession* Value);

protected:
  explicit TAsaLogin(vcl::TComponent* AOwner);

private:
  void DoLogin();

  TAsaSQL* FAsaSQL = nullptr;
  TAsaLoginOptions FOptions{loAutoLibraryPath, loAllowDetails};
};

// Unit initialisation and finalisation: the form resource and the classes the form file names.
void OrvAsaLgInitialization();
void OrvAsaLgFinalization();

namespace OrvAsaLg {
// The unit's registration: TAsaLogin on the palette page "Orvane".
void Register();
} // namespace OrvAsaLg

} // namespace orv
