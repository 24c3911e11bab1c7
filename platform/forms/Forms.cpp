/*
 * Runs the life of headless forms and data modules: creation from form resources, showing, focus,
 * closing, modal turns and deferred freeing. Forms and data modules join the screen's lists in
 * their constructors and leave them when destroyed, while the application tracks the main form and
 * the forms waiting to be freed. ShowModal passes the form to the modal handler and CloseModal
 * decides whether the result stands or another turn follows. The application and screen are made
 * on demand, and their global pointers are read and changed under one lock.
 */
#include "platform/forms/Forms.h"

#include "platform/classes/Lists.h"
#include "platform/classes/Thread.h"
#include "platform/rtl/Format.h"

#include <algorithm>
#include <cstdio>
#include <mutex>

namespace vcl {

namespace {

// The calls other threads handed to the main thread, served when the main thread asks.
void ServeSynchronize() {
  // On any other thread this does nothing. The zero timeout serves what is queued without waiting.
  if (std::this_thread::get_id() == MainThreadID())
    CheckSynchronize(0);
}

struct Globals {
  // Recursive, because Application and Screen construct their objects while holding it, and code
  // run by that construction may ask for the globals on the same thread.
  std::recursive_mutex lock;
  TApplication* application = nullptr;
  TScreen* screen = nullptr;
  TSynchronizeHook synchronize = ServeSynchronize;
};

Globals& TheGlobals() {
  static Globals globals;
  return globals;
}

void RunSynchronizeHook() {
  // The hook is copied under the lock but called after it is released, so it may replace itself or
  // wait for a thread that needs the globals.
  TSynchronizeHook synchronize;
  {
    Globals& g = TheGlobals();
    std::lock_guard guard(g.lock);
    synchronize = g.synchronize;
  }
  if (synchronize)
    synchronize();
}

// Unlike Application, this never makes the object, so a form destroyed during shutdown does not
// bring a new application to life.
TApplication* ApplicationIfAny() {
  Globals& g = TheGlobals();
  std::lock_guard guard(g.lock);
  return g.application;
}

TScreen* ScreenIfAny() {
  Globals& g = TheGlobals();
  std::lock_guard guard(g.lock);
  return g.screen;
}

TComponent* FindOnScreen(const String& name) {
  TScreen* screen = ScreenIfAny();
  return screen ? screen->FindGlobalComponent(name) : nullptr;
}

// Inside a catch block: the exception goes to the application's exception hook, or on when
// there is none.
void HandleEventException(TObject* sender) {
  TExceptionHook hook = ApplicationHandleException();
  // A bare throw passes on the exception being handled; outside a catch block it would end the
  // program.
  if (!hook)
    throw;
  hook(sender);
}

template <class Handler, class... A>
void Fire(const Handler& handler, A&&... args) {
  // The copy keeps the callable alive if the handler reassigns its own event. Arguments are
  // forwarded by reference, which is how a handler's changes to the close action or the CanClose
  // flag get back to the caller.
  if (Handler copy = handler)
    copy(std::forward<A>(args)...);
}

// Fires the handler; its exceptions go to the exception hook.
void FireHandled(const TNotifyEvent& handler, TObject* sender) {
  try {
    Fire(handler, sender);
  } catch (...) {
    HandleEventException(sender);
  }
}

// Tells a descendant, which must have a form resource, from the plain base class, which may do
// without one.
bool IsDerivedResourceClass(TObject* instance, TClass base) {
  return instance->ClassType() != base;
}

} // namespace

const TEnumInfo& FormBorderStyleInfo() {
  static const TEnumInfo info{
      u"TFormBorderStyle",
      {u"bsNone", u"bsSingle", u"bsSizeable", u"bsDialog", u"bsToolWindow", u"bsSizeToolWin"}};
  return info;
}

const TEnumInfo& PositionInfo() {
  static const TEnumInfo info{u"TPosition",
                              {u"poDesigned", u"poDefault", u"poDefaultPosOnly",
                               u"poDefaultSizeOnly", u"poScreenCenter", u"poDesktopCenter",
                               u"poMainFormCenter", u"poOwnerFormCenter"}};
  return info;
}

const TEnumInfo& FormStyleInfo() {
  static const TEnumInfo info{u"TFormStyle",
                              {u"fsNormal", u"fsMDIChild", u"fsMDIForm", u"fsStayOnTop"}};
  return info;
}

VCL_IMPLEMENT_CLASS(TCustomForm)

VCL_IMPLEMENT_CLASS(
    TForm,
    {
        FindPropInfo(TControl::StaticClass(), u"Width")->WithStored(false),
        FindPropInfo(TControl::StaticClass(), u"Height")->WithStored(false),
        Property(u"Visible", &TControl::Visible, &TControl::SetVisible).WithDefault(false),
        Property(u"BorderStyle", &TCustomForm::BorderStyle, &TCustomForm::SetBorderStyle,
                 FormBorderStyleInfo())
            .WithDefault(bsSizeable),
        Property(u"Caption", &TControl::Caption, &TControl::SetCaption),
        Property(u"ClientHeight", &TControl::ClientHeight, &TControl::SetClientHeight),
        Property(u"ClientWidth", &TControl::ClientWidth, &TControl::SetClientWidth),
        Property(u"Color", &TControl::Color, &TControl::SetColor)
            .WithIdents(ColorIdents())
            .WithDefault(clBtnFace),
        Property(u"Font", &TControl::Font, &TControl::SetFont),
        Property(u"FormStyle", &TCustomForm::FormStyle, &TCustomForm::SetFormStyle, FormStyleInfo())
            .WithDefault(fsNormal),
        Property(u"PixelsPerInch", &TCustomForm::PixelsPerInch, &TCustomForm::SetPixelsPerInch),
        Property(u"Position", &TCustomForm::Position, &TCustomForm::SetPosition, PositionInfo())
            .WithDefault(poDesigned),
        Property(u"OnClose", &TCustomForm::OnClose, &TCustomForm::SetOnClose),
        Property(u"OnCloseQuery", &TCustomForm::OnCloseQuery, &TCustomForm::SetOnCloseQuery),
        Property(u"OnCreate", &TCustomForm::OnCreate, &TCustomForm::SetOnCreate),
        Property(u"OnDestroy", &TCustomForm::OnDestroy, &TCustomForm::SetOnDestroy),
        Property(u"OnHide", &TCustomForm::OnHide, &TCustomForm::SetOnHide),
        Property(u"OnShow", &TCustomForm::OnShow, &TCustomForm::SetOnShow),
    })

TCustomForm::TCustomForm(TComponent* owner) : TCustomForm(owner, 0) {
  // The delegated constructor has set the flag to true; clearing it makes AfterConstruction read
  // the resources.
  FCreateNew = false;
}

TCustomForm::TCustomForm(TComponent* owner, Integer) : TWinControl(owner), FCreateNew(true) {
  FVisible = false;
  FColor = clBtnFace;
  FWidth = 320;
  FHeight = 240;
  // Screen makes the screen object if there is none yet.
  Screen()->FForms.push_back(this);
}

TCustomForm::~TCustomForm() {
  // Repeats the removal done in Destroy. Erasing a pointer that is no longer listed changes
  // nothing, and the IfAny lookups allow for a screen or application that is already gone.
  if (TScreen* screen = ScreenIfAny())
    std::erase(screen->FForms, this);
  if (TApplication* application = ApplicationIfAny())
    application->FormDestroyed(this);
}

void TCustomForm::AfterConstruction() {
  // While fsCreating is set, a Visible read from the resource is only recorded. Both ways out
  // clear it, and it is cleared before DoCreate, so OnCreate runs with the form no longer marked
  // as being created.
  FFormState.Include(fsCreating);
  try {
    inherited::AfterConstruction();
    if (!FCreateNew && !InitInheritedComponent(this, TForm::StaticClass()) &&
        IsDerivedResourceClass(this, TForm::StaticClass()))
      throw EResNotFound(Format(u"Resource %s not found", {ClassName()}));
  } catch (...) {
    FFormState.Exclude(fsCreating);
    throw;
  }
  FFormState.Exclude(fsCreating);
  DoCreate();
  if (FVisible) {
    // SetVisible returns early when the value does not change, so the recorded wish is reset
    // before Show can act on it.
    FVisible = false;
    Show();
  }
}

void TCustomForm::BeforeDestruction() {
  DoDestroy();
  inherited::BeforeDestruction();
}

void TCustomForm::Destroy() {
  if (TScreen* screen = ScreenIfAny())
    std::erase(screen->FForms, this);
  if (TApplication* application = ApplicationIfAny())
    application->FormDestroyed(this);
  inherited::Destroy();
}

void TCustomForm::Loaded() {
  inherited::Loaded();
  // During creation AfterConstruction does the showing; this branch serves a form that is read
  // later.
  if (FVisible && !FFormState.Contains(fsCreating)) {
    FVisible = false;
    Show();
  }
}

void TCustomForm::DoCreate() {
  FireHandled(FOnCreate, this);
}

void TCustomForm::DoDestroy() {
  FireHandled(FOnDestroy, this);
}

void TCustomForm::DoShow() {
  // Exceptions of OnShow, OnHide and OnClose reach the caller, unlike those of OnCreate and
  // OnDestroy, which go to the exception hook.
  Fire(FOnShow, this);
}

void TCustomForm::DoHide() {
  Fire(FOnHide, this);
}

void TCustomForm::DoClose(TCloseAction& action) {
  Fire(FOnClose, this, action);
}

// While the form is read or created, Visible only records the wish; the form shows once made.
void TCustomForm::SetVisible(bool value) {
  if (ComponentState().Contains(csLoading) || FFormState.Contains(fsCreating)) {
    FVisible = value;
    return;
  }
  if (value == FVisible)
    return;
  if (value) {
    ApplyPosition();
    // Set before OnShow fires, so a nested Show returns at once. The flag is tested again
    // afterwards because the handler may have hidden the form, and the first tab stop gets the
    // focus only if no control has it yet.
    FVisible = true;
    DoShow();
    if (!FActiveControl && FVisible)
      SelectNext(nullptr, true, true);
  } else {
    FVisible = false;
    DoHide();
  }
}

void TCustomForm::SetBorderStyle(TFormBorderStyle value) {
  // The client size depends on the border style, so it is read before the style changes. A
  // sizeable 320 by 240 form has a client area of 314 by 212; with bsNone the whole form becomes
  // 314 by 212.
  Integer clientWidth = ClientWidth();
  Integer clientHeight = ClientHeight();
  FBorderStyle = value;
  SetBounds(FLeft, FTop, clientWidth + FrameWidth(), clientHeight + FrameHeight());
}

void TCustomForm::SetPixelsPerInch(Integer value) {
  FPixelsPerInch = value;
  Font()->SetPixelsPerInch(value);
}

void TCustomForm::ApplyPosition() {
  auto centre = [&](Integer left, Integer top, Integer width, Integer height) {
    // Centring 320 by 240 on a 1024 by 768 screen gives left 352 and top 264. A form larger than
    // the area gets an offset before its start.
    SetBounds(left + (width - FWidth) / 2, top + (height - FHeight) / 2, FWidth, FHeight);
  };
  TScreen* screen = Screen();
  TCustomForm* around = nullptr;
  switch (FPosition) {
  case poScreenCenter:
  case poDesktopCenter:
    centre(0, 0, screen->Width(), screen->Height());
    break;
  case poOwnerFormCenter:
  case poMainFormCenter:
    // An owner that is not a form falls back to the main form, and without one, or for the main
    // form itself, to the screen.
    if (FPosition == poOwnerFormCenter)
      around = dynamic_cast<TCustomForm*>(Owner());
    if (!around)
      if (TApplication* application = ApplicationIfAny())
        around = application->MainForm();
    if (around && around != this)
      centre(around->Left(), around->Top(), around->Width(), around->Height());
    else
      centre(0, 0, screen->Width(), screen->Height());
    break;
  // The remaining positions keep the bounds the form has.
  default:
    break;
  }
}

bool TCustomForm::CloseQuery() {
  bool canClose = true;
  Fire(FOnCloseQuery, this, canClose);
  return canClose;
}

void TCustomForm::Close() {
  // A modal form only records the result here; the close events are asked in CloseModal once the
  // handler has returned.
  if (FFormState.Contains(fsModal)) {
    FModalResult = mrCancel;
    return;
  }
  if (!CloseQuery())
    return;
  TCloseAction action = caHide;
  DoClose(action);
  if (action == caNone)
    return;
  TApplication* application = ApplicationIfAny();
  // For the main form, any action but caNone only sets the terminated flag; the form is neither
  // hidden nor released here. For other forms caMinimize has no effect.
  if (application && application->MainForm() == this)
    application->Terminate();
  else if (action == caHide)
    Hide();
  else if (action == caFree)
    Release();
}

void TCustomForm::SetActiveControl(TWinControl* control) {
  if (control == FActiveControl)
    return;
  if (control && (!control->CanFocus() || GetParentForm(control) != this))
    throw EInvalidOperation(u"Cannot focus a disabled or invisible window");
  // The new control is stored before OnExit fires. If that handler moves the focus again, the test
  // below skips OnEnter for a control that has already lost it.
  TWinControl* previous = FActiveControl;
  FActiveControl = control;
  if (previous)
    previous->DoExit();
  if (control && FActiveControl == control)
    control->DoEnter();
}

void TCustomForm::SelectNext(TWinControl* current, bool goForward, bool checkTabStop) {
  std::vector<TWinControl*> list = TabOrderList();
  if (list.empty())
    return;
  if (!goForward)
    std::reverse(list.begin(), list.end());
  auto at = std::find(list.begin(), list.end(), current);
  // When current is not in the list, the search starts at the last index so that the first step
  // wraps to index 0: with three controls, (2 + 1) % 3 = 0. With current at index 1 it tries 2,
  // then 0, and skips current itself.
  size_t start = at == list.end() ? list.size() - 1 : static_cast<size_t>(at - list.begin());
  for (size_t step = 1; step <= list.size(); ++step) {
    TWinControl* candidate = list[(start + step) % list.size()];
    if (candidate != current && candidate->CanFocus() && (!checkTabStop || candidate->TabStop())) {
      SetActiveControl(candidate);
      return;
    }
  }
}

void TCustomForm::ControlRemoved(TControl* control) {
  // Walks up from the focused control, so removing a container also clears the focus of a control
  // inside it.
  for (TControl* c = FActiveControl; c; c = c->Parent())
    if (c == control) {
      FActiveControl = nullptr;
      return;
    }
}

void TCustomForm::MissingField(const String& name) const {
  throw EResNotFound(Format(u"Component %s not found in %s", {name, ClassName()}));
}

void TCustomForm::Release() {
  // The form is only queued, so it can be released from one of its own event handlers.
  Application()->Release(this);
}

TModalResult TCustomForm::ShowModal() {
  if (FVisible || FFormState.Contains(fsModal))
    throw EInvalidOperation(u"Cannot make a visible window modal");
  // Set before Show, so that Close called from OnShow takes the modal path.
  FFormState.Include(fsModal);
  FModalResult = mrNone;
  try {
    Show();
    TApplication* application = ApplicationIfAny();
    // One copy serves all turns; a handler installed meanwhile applies to the next modal form.
    TModalHandler handler = application ? application->ModalHandler() : TModalHandler();
    do {
      // Each turn of the modal loop serves the calls other threads wait on.
      RunSynchronizeHook();
      // A result returned by the handler replaces the one set on the form, for instance by Close;
      // mrNone leaves that one in place.
      if (handler)
        if (TModalResult result = handler(this); result != mrNone)
          FModalResult = result;
      // A turn without a result counts as Cancel, so CloseModal is always asked with a result set.
      if (FModalResult == mrNone)
        FModalResult = mrCancel;
      CloseModal();
    } while (FModalResult == mrNone && handler);
    // Reached with mrNone only when there is no handler: a refusal then cannot start another turn,
    // and the form ends with Cancel.
    if (FModalResult == mrNone)
      FModalResult = mrCancel;
  } catch (...) {
    FFormState.Exclude(fsModal);
    Hide();
    throw;
  }
  // Cleared before Hide, so OnHide sees a form that is no longer modal. A form released by caFree
  // still exists here, since releasing only queues it.
  FFormState.Exclude(fsModal);
  Hide();
  return FModalResult;
}

// The end of a modal turn: OnCloseQuery and OnClose decide; a refusal clears the modal result.
void TCustomForm::CloseModal() {
  try {
    // Starting with caNone makes a refused CloseQuery end the same way as an OnClose that answers
    // caNone: the result is cleared and the loop goes round again.
    TCloseAction action = caNone;
    if (CloseQuery()) {
      action = caHide;
      DoClose(action);
    }
    if (action == caNone)
      FModalResult = mrNone;
    else if (action == caFree)
      Release();
  } catch (...) {
    // An exception counts as a refusal. The result is cleared first because the call below throws
    // again when no exception hook is installed.
    FModalResult = mrNone;
    HandleEventException(this);
  }
}

void TCustomForm::GetChildren(const TGetChildProc& proc, TComponent* root) {
  // Components with a parent are left out, as they are reached through the control that holds
  // them.
  for (Integer i = 0; i < ComponentCount(); ++i)
    if (!Components(i)->HasParent())
      proc(Components(i));
  inherited::GetChildren(proc, root);
}

VCL_IMPLEMENT_CLASS(TDataModule,
                    {
                        Property(u"OnCreate", &TDataModule::OnCreate, &TDataModule::SetOnCreate),
                        Property(u"OnDestroy", &TDataModule::OnDestroy, &TDataModule::SetOnDestroy),
                    })

TDataModule::TDataModule(TComponent* owner) : TDataModule(owner, 0) {
  // As with forms, the delegated constructor sets the flag and this clears it, so that the
  // resources are read.
  FCreateNew = false;
}

TDataModule::TDataModule(TComponent* owner, Integer) : TComponent(owner), FCreateNew(true) {
  Screen()->FDataModules.push_back(this);
}

TDataModule::~TDataModule() {
  if (TScreen* screen = ScreenIfAny())
    std::erase(screen->FDataModules, this);
}

void TDataModule::AfterConstruction() {
  inherited::AfterConstruction();
  if (!FCreateNew && !InitInheritedComponent(this, TDataModule::StaticClass()) &&
      IsDerivedResourceClass(this, TDataModule::StaticClass()))
    throw EResNotFound(Format(u"Resource %s not found", {ClassName()}));
  // Fires after the resources are read, so an OnCreate handler bound by them is called too.
  FireHandled(FOnCreate, this);
}

void TDataModule::BeforeDestruction() {
  FireHandled(FOnDestroy, this);
  inherited::BeforeDestruction();
}

void TDataModule::Destroy() {
  if (TScreen* screen = ScreenIfAny())
    std::erase(screen->FDataModules, this);
  inherited::Destroy();
}

void TDataModule::GetChildren(const TGetChildProc& proc, TComponent*) {
  for (Integer i = 0; i < ComponentCount(); ++i)
    if (!Components(i)->HasParent())
      proc(Components(i));
}

VCL_IMPLEMENT_CLASS(TScreen)

TScreen::TScreen(TComponent* owner) : TComponent(owner) {}

void TScreen::Destroy() {
  UnRegisterFindGlobalComponent(&FindOnScreen);
  inherited::Destroy();
}

TCustomForm* TScreen::Forms(Integer index) const {
  return ListItem(FForms, index);
}

TDataModule* TScreen::DataModules(Integer index) const {
  return ListItem(FDataModules, index);
}

TComponent* TScreen::FindGlobalComponent(const String& name) const {
  // Without this test an empty name would match the first unnamed form.
  if (name.empty())
    return nullptr;
  auto same = [&](TComponent* c) { return SameText(c->Name(), name); };
  // Forms are searched before data modules, so a form wins when both bear the name; among equals
  // the one made first is found.
  if (auto form = std::find_if(FForms.begin(), FForms.end(), same); form != FForms.end())
    return *form;
  auto module = std::find_if(FDataModules.begin(), FDataModules.end(), same);
  return module == FDataModules.end() ? nullptr : *module;
}

VCL_IMPLEMENT_CLASS(TApplication)

void TApplication::AfterConstruction() {
  inherited::AfterConstruction();
  // The hook captures nothing and looks the application up at each call, so it holds no pointer
  // that could outlive the object.
  SetApplicationHandleException([](TObject* sender) {
    if (TApplication* application = ApplicationIfAny())
      application->HandleException(sender);
  });
}

// The forms it owns are freed while it still reports their exceptions.
void TApplication::Destroy() {
  // The list is moved out first, because each destroyed form calls FormDestroyed, which erases
  // from FReleased and would upset a loop over it.
  std::vector<TCustomForm*> released = std::exchange(FReleased, {});
  for (TCustomForm* form : released)
    vcl::Free(form);
  FMainForm = nullptr;
  inherited::Destroy();
  SetApplicationHandleException(nullptr);
}

TComponent* TApplication::CreateForm(TComponentClass cls) {
  TComponent* instance = cls->Create(this);
  // Set only after Create returns, so the first form's OnCreate still finds no main form. A data
  // module casts to null and leaves the place to the next form.
  if (!FMainForm)
    FMainForm = dynamic_cast<TCustomForm*>(instance);
  return instance;
}

void TApplication::HandleException(TObject* sender) {
  std::exception_ptr current = std::current_exception();
  if (!current)
    return;
  auto report = [&](const Exception& e) {
    if (TExceptionEvent handler = FOnException)
      handler(sender, e);
    else
      ShowException(e);
  };
  try {
    // Throwing the exception again lets the catch clauses sort it by type. EAbort comes before
    // Exception so that it is dropped without a report.
    std::rethrow_exception(current);
  } catch (const EAbort&) {
  } catch (const Exception& e) {
    report(e);
  } catch (const std::exception& e) {
    report(Exception(Utf8ToString(e.what())));
  } catch (...) {
    report(Exception(u"Unknown exception"));
  }
}

void TApplication::ShowException(const Exception& e) {
  std::fprintf(stderr, "%s\n", e.what());
}

void TApplication::ProcessMessages() {
  // Forms released while these are being freed go into the emptied member list and wait for the
  // next call.
  std::vector<TCustomForm*> released = std::exchange(FReleased, {});
  for (TCustomForm* form : released)
    vcl::Free(form);
  RunSynchronizeHook();
}

bool TApplication::HelpKeyword(const String& keyword) {
  if (THelpEvent handler = FOnHelp)
    return handler(keyword);
  return false;
}

void TApplication::Release(TCustomForm* form) {
  // A form released twice is listed once, so it is freed once.
  if (std::find(FReleased.begin(), FReleased.end(), form) == FReleased.end())
    FReleased.push_back(form);
}

void TApplication::FormDestroyed(TCustomForm* form) {
  // A form destroyed by other means, such as by its owner, leaves the waiting list, so
  // ProcessMessages does not free it again.
  std::erase(FReleased, form);
  if (FMainForm == form)
    FMainForm = nullptr;
}

TApplication* Application() {
  Globals& g = TheGlobals();
  // Held through the construction, so two threads asking at once get the same object.
  std::lock_guard guard(g.lock);
  if (!g.application)
    g.application = Construct(new TApplication(nullptr));
  return g.application;
}

TScreen* Screen() {
  Globals& g = TheGlobals();
  std::lock_guard guard(g.lock);
  if (!g.screen) {
    g.screen = Construct(new TScreen(nullptr));
    // The name lookup is registered together with the screen; TScreen::Destroy takes it back.
    RegisterFindGlobalComponent(&FindOnScreen);
  }
  return g.screen;
}

void DoneApplication() {
  Globals& g = TheGlobals();
  if (TApplication* application = ApplicationIfAny()) {
    // The pointer is cleared by a destructor, so this happens even if Free throws. Until then the
    // application stays reachable, and the exception hook can still report errors from the forms
    // being destroyed.
    struct Forget {
      Globals& g;
      ~Forget() {
        std::lock_guard guard(g.lock);
        g.application = nullptr;
      }
    } forget{g};
    application->Free();
  }
  TScreen* screen;
  {
    std::lock_guard guard(g.lock);
    // The screen goes after the application, whose forms take themselves off its lists. Its
    // pointer is cleared before it is freed, so ScreenIfAny no longer returns it during its
    // destruction.
    screen = std::exchange(g.screen, nullptr);
  }
  vcl::Free(screen);
}

void SetSynchronizeHook(TSynchronizeHook hook) {
  Globals& g = TheGlobals();
  std::lock_guard guard(g.lock);
  g.synchronize = hook ? std::move(hook) : TSynchronizeHook(ServeSynchronize);
}

} // namespace vcl
