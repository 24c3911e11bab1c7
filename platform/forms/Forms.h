#pragma once
// Headless forms, data modules, the application object and the screen.
//
// A form or data module class of its own reads its form file from the form resource of its
// class name (and those of its ancestors), registered with RegisterFormResource, when it is
// created; CreateNew makes one without. ShowModal hands the form to the application's modal
// handler, which plays the user.
#include "platform/classes/Filer.h"
#include "platform/forms/Controls.h"

#include <functional>

namespace vcl {

class TCustomForm;

enum TFormBorderStyle : uint8_t {
  bsNone,
  bsSingle,
  bsSizeable,
  bsDialog,
  bsToolWindow,
  bsSizeToolWin
};
const TEnumInfo& FormBorderStyleInfo();

enum TPosition : uint8_t {
  poDesigned,
  poDefault,
  poDefaultPosOnly,
  poDefaultSizeOnly,
  poScreenCenter,
  poDesktopCenter,
  poMainFormCenter,
  poOwnerFormCenter
};
const TEnumInfo& PositionInfo();

// fsStayOnTop keeps the form above the others; nothing here draws, so it is only recorded.
enum TFormStyle : uint8_t { fsNormal, fsMDIChild, fsMDIForm, fsStayOnTop };
const TEnumInfo& FormStyleInfo();

enum TCloseAction : uint8_t { caNone, caHide, caFree, caMinimize };
using TCloseEvent = std::function<void(TObject* Sender, TCloseAction& Action)>;
using TCloseQueryEvent = std::function<void(TObject* Sender, bool& CanClose)>;

enum TFormStateItem : uint8_t { fsCreating, fsModal };
using TFormState = Set<TFormStateItem, 2>;

// The frame that every border style but bsNone puts around the client area: a border on each
// side and a caption bar above.
constexpr Integer kFormBorderWidth = 3;
constexpr Integer kFormCaptionHeight = 22;

// Plays the user of a modal form: reads and sets its controls, clicks its buttons, and returns
// the modal result (mrNone: the one the form has, Cancel when that is none either).
using TModalHandler = std::function<TModalResult(TCustomForm* Form)>;

class TCustomForm : public TWinControl {
  VCL_CLASS(TCustomForm, TWinControl)

  // Reads the form's resources (unless made by CreateNew), then fires OnCreate; exceptions of
  // OnCreate go to the application's exception hook. A form that is Visible then shows.
  void AfterConstruction() override;
  // Fires OnDestroy (its exceptions go to the hook) while the form is whole.
  void BeforeDestruction() override;
  // Leaves the screen and the application.
  void Destroy() override;

  // Visible := true: the position is applied, then OnShow fires.
  void Show() { SetVisible(true); }
  // Visible := false: OnHide fires.
  void Hide() { SetVisible(false); }
  void SetVisible(bool value) override;
  // A modal form ends with Cancel. Another asks OnCloseQuery, then OnClose with caHide, and
  // does what the action says: caHide hides, caFree releases, caNone keeps it open; closing
  // the main form ends the application.
  void Close();
  // Frees the form at the application's next ProcessMessages.
  void Release();
  // Whether OnCloseQuery lets the form close.
  virtual bool CloseQuery();
  // Shows the form, hands it to the application's modal handler (none: the result is Cancel),
  // then closes it: OnCloseQuery and OnClose may refuse (caNone), and the handler plays again.
  // The form ends hidden. EInvalidOperation for a form that is visible or modal already.
  virtual TModalResult ShowModal();

  TModalResult ModalResult() const { return FModalResult; }
  void SetModalResult(TModalResult value) { FModalResult = value; }

  // The control that has the focus, or nil. Setting it fires OnExit of the one that had it,
  // then OnEnter of the new one; EInvalidOperation "Cannot focus a disabled or invisible
  // window" for a control that cannot take it.
  TWinControl* ActiveControl() const { return FActiveControl; }
  void SetActiveControl(TWinControl* control);
  // Moves the focus to the next (or previous) control after current in the form's tab order
  // that can take it (with checkTabStop: whose TabStop is set), wrapping round.
  void SelectNext(TWinControl* current, bool goForward, bool checkTabStop);
  TFormState FormState() const { return FFormState; }
  TFormBorderStyle BorderStyle() const { return FBorderStyle; }
  // Keeps the client size.
  void SetBorderStyle(TFormBorderStyle value);
  TPosition Position() const { return FPosition; }
  void SetPosition(TPosition value) { FPosition = value; }
  TFormStyle FormStyle() const { return FFormStyle; }
  void SetFormStyle(TFormStyle value) { FFormStyle = value; }
  Integer PixelsPerInch() const { return FPixelsPerInch; }
  void SetPixelsPerInch(Integer value);
  Integer ClientWidth() const override { return FWidth - FrameWidth(); }
  Integer ClientHeight() const override { return FHeight - FrameHeight(); }

  // First the components it owns that are not held by a control, then its controls.
  void GetChildren(const TGetChildProc& proc, TComponent* root) override;

  const TNotifyEvent& OnCreate() const { return FOnCreate; }
  void SetOnCreate(TNotifyEvent value) { FOnCreate = std::move(value); }
  const TNotifyEvent& OnDestroy() const { return FOnDestroy; }
  void SetOnDestroy(TNotifyEvent value) { FOnDestroy = std::move(value); }
  const TNotifyEvent& OnShow() const { return FOnShow; }
  void SetOnShow(TNotifyEvent value) { FOnShow = std::move(value); }
  const TNotifyEvent& OnHide() const { return FOnHide; }
  void SetOnHide(TNotifyEvent value) { FOnHide = std::move(value); }
  const TCloseEvent& OnClose() const { return FOnClose; }
  void SetOnClose(TCloseEvent value) { FOnClose = std::move(value); }
  const TCloseQueryEvent& OnCloseQuery() const { return FOnCloseQuery; }
  void SetOnCloseQuery(TCloseQueryEvent value) { FOnCloseQuery = std::move(value); }

protected:
  // Create: the form reads its resources.
  explicit TCustomForm(TComponent* owner);
  // CreateNew: it does not.
  TCustomForm(TComponent* owner, Integer dummy);
  ~TCustomForm() override;

  // A form read after it was made shows when Visible was read true.
  void Loaded() override;
  // Binds a field of the form's class to the component of that name that the form owns, as
  // the form's resource made it (a descendant does so in Loaded). EResNotFound "Component %s
  // not found in %s" when there is none, EInvalidCast when it is of another class.
  template <class T>
  void BindField(T*& field, const String& name) {
    TComponent* component = FindComponent(name);
    if (!component)
      MissingField(name);
    field = As<T>(component);
  }
  virtual void DoCreate();
  virtual void DoDestroy();
  virtual void DoShow();
  virtual void DoHide();
  virtual void DoClose(TCloseAction& action);

private:
  Integer FrameWidth() const { return FBorderStyle == bsNone ? 0 : 2 * kFormBorderWidth; }
  Integer FrameHeight() const {
    return FBorderStyle == bsNone ? 0 : 2 * kFormBorderWidth + kFormCaptionHeight;
  }
  void ApplyPosition();
  void CloseModal();
  [[noreturn]] void MissingField(const String& name) const;
  // A control leaves the form: the focus leaves it too, without events.
  void ControlRemoved(TControl* control);

  bool FCreateNew;
  TFormState FFormState;
  TModalResult FModalResult = mrNone;
  TWinControl* FActiveControl = nullptr;
  TFormBorderStyle FBorderStyle = bsSizeable;
  TPosition FPosition = poDesigned;
  TFormStyle FFormStyle = fsNormal;
  Integer FPixelsPerInch = 96;
  TNotifyEvent FOnCreate;
  TNotifyEvent FOnDestroy;
  TNotifyEvent FOnShow;
  TNotifyEvent FOnHide;
  TCloseEvent FOnClose;
  TCloseQueryEvent FOnCloseQuery;

  friend class TWinControl;
};

// The form that publishes what the form files store: BorderStyle, Caption, ClientHeight,
// ClientWidth, Color (default clBtnFace), Font, FormStyle, Left, PixelsPerInch, Position, Top,
// Visible (default false) and the events; Width and Height follow from the client size.
class TForm : public TCustomForm {
  VCL_CLASS(TForm, TCustomForm)

  static TForm* Create(TComponent* owner) { return Construct(new TForm(owner)); }
  static TForm* CreateNew(TComponent* owner, Integer dummy = 0) {
    return Construct(new TForm(owner, dummy));
  }

protected:
  explicit TForm(TComponent* owner) : TCustomForm(owner) {}
  TForm(TComponent* owner, Integer dummy) : TCustomForm(owner, dummy) {}
};

// A container of non-visual components, listed by the screen. Like a form it reads its
// resources when created (unless by CreateNew) and fires OnCreate, and OnDestroy when freed.
class TDataModule : public TComponent {
  VCL_CLASS(TDataModule, TComponent)

  static TDataModule* Create(TComponent* owner) { return Construct(new TDataModule(owner)); }
  static TDataModule* CreateNew(TComponent* owner, Integer dummy = 0) {
    return Construct(new TDataModule(owner, dummy));
  }
  void AfterConstruction() override;
  void BeforeDestruction() override;
  void Destroy() override;

  // The components it owns that no other component holds.
  void GetChildren(const TGetChildProc& proc, TComponent* root) override;

  const TNotifyEvent& OnCreate() const { return FOnCreate; }
  void SetOnCreate(TNotifyEvent value) { FOnCreate = std::move(value); }
  const TNotifyEvent& OnDestroy() const { return FOnDestroy; }
  void SetOnDestroy(TNotifyEvent value) { FOnDestroy = std::move(value); }

protected:
  explicit TDataModule(TComponent* owner);
  TDataModule(TComponent* owner, Integer dummy);
  ~TDataModule() override;

private:
  bool FCreateNew;
  TNotifyEvent FOnCreate;
  TNotifyEvent FOnDestroy;
};

// The forms and data modules that exist, in the order they were made, and the size of the
// screen that forms are centred on (1024 by 768 at 96 pixels per inch unless set).
class TScreen : public TComponent {
  VCL_CLASS(TScreen, TComponent)

  // Stops looking up global components here.
  void Destroy() override;

  Integer FormCount() const { return static_cast<Integer>(FForms.size()); }
  // EListError outside 0 .. FormCount - 1.
  TCustomForm* Forms(Integer index) const;
  Integer DataModuleCount() const { return static_cast<Integer>(FDataModules.size()); }
  TDataModule* DataModules(Integer index) const;
  // The form or data module of that name (ASCII case ignored), or nil.
  TComponent* FindGlobalComponent(const String& name) const;

  Integer Width() const { return FWidth; }
  void SetWidth(Integer value) { FWidth = value; }
  Integer Height() const { return FHeight; }
  void SetHeight(Integer value) { FHeight = value; }
  Integer PixelsPerInch() const { return FPixelsPerInch; }

protected:
  explicit TScreen(TComponent* owner);

private:
  std::vector<TCustomForm*> FForms;
  std::vector<TDataModule*> FDataModules;
  Integer FWidth = 1024;
  Integer FHeight = 768;
  Integer FPixelsPerInch = 96;

  friend class TCustomForm;
  friend class TDataModule;
  friend TScreen* Screen();
};

using TExceptionEvent = std::function<void(TObject* Sender, const Exception& E)>;
using THelpEvent = std::function<bool(const String& Keyword)>;

// The application object: the owner of the forms and data modules made by CreateForm, the
// exception hook of the platform, the modal handler and the message processing.
class TApplication : public TComponent {
  VCL_CLASS(TApplication, TComponent)

  // Installs HandleException as the platform's exception hook.
  void AfterConstruction() override;
  // Removes the hook; frees the forms and data modules it owns.
  void Destroy() override;

  // A form or data module of the class, owned by the application; the first form made so is
  // the main form.
  TComponent* CreateForm(TComponentClass cls);
  template <class T>
  void CreateForm(T*& reference) {
    reference = nullptr;
    reference = static_cast<T*>(CreateForm(T::StaticClass()));
  }
  TCustomForm* MainForm() const { return FMainForm; }

  // Inside a catch block: reports the current exception to OnException, or without a handler
  // through ShowException; EAbort is silent.
  void HandleException(TObject* sender);
  // Writes the message to the standard error stream (there is no screen to show it on).
  virtual void ShowException(const Exception& e);
  const TExceptionEvent& OnException() const { return FOnException; }
  void SetOnException(TExceptionEvent value) { FOnException = std::move(value); }

  const TModalHandler& ModalHandler() const { return FModalHandler; }
  void SetModalHandler(TModalHandler value) { FModalHandler = std::move(value); }

  // Frees the released forms and serves the calls other threads handed to the main thread.
  void ProcessMessages();
  void Terminate() { FTerminated = true; }
  bool Terminated() const { return FTerminated; }
  const String& Title() const { return FTitle; }
  void SetTitle(const String& value) { FTitle = value; }
  // Asks OnHelp to show the help at the keyword; false without a handler.
  bool HelpKeyword(const String& keyword);
  const THelpEvent& OnHelp() const { return FOnHelp; }
  void SetOnHelp(THelpEvent value) { FOnHelp = std::move(value); }

protected:
  explicit TApplication(TComponent* owner) : TComponent(owner) {}

private:
  void Release(TCustomForm* form);
  void FormDestroyed(TCustomForm* form);

  TCustomForm* FMainForm = nullptr;
  std::vector<TCustomForm*> FReleased;
  TExceptionEvent FOnException;
  TModalHandler FModalHandler;
  THelpEvent FOnHelp;
  String FTitle;
  bool FTerminated = false;

  friend class TCustomForm;
  friend TApplication* Application();
};

// The application object and the screen, made at first use.
TApplication* Application();
TScreen* Screen();
// Frees the application object (with the forms and data modules it owns) and the screen; the
// next use makes new ones.
void DoneApplication();

// The main thread's service of the calls that other threads hand to it, which ProcessMessages
// and each turn of a modal loop run: the thread unit's CheckSynchronize on the main thread,
// unless replaced; an empty hook puts that back.
using TSynchronizeHook = std::function<void()>;
void SetSynchronizeHook(TSynchronizeHook hook);

} // namespace vcl
