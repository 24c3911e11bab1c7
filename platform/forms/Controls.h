#pragma once
// Controls without windows: geometry, alignment in the parent, visibility, a parent that holds
// them, the font they take from it, clicks, the tab order and focus of windowed controls, the
// modal results.
#include "platform/classes/Component.h"
#include "platform/graphics/Font.h"

#include <vector>

namespace vcl {

class TWinControl;
class TCustomForm;

// What a modal form ends with.
using TModalResult = Integer;
constexpr TModalResult mrNone = 0;
constexpr TModalResult mrOk = 1;
constexpr TModalResult mrCancel = 2;
constexpr TModalResult mrAbort = 3;
constexpr TModalResult mrRetry = 4;
constexpr TModalResult mrIgnore = 5;
constexpr TModalResult mrYes = 6;
constexpr TModalResult mrNo = 7;
constexpr TModalResult mrAll = 8;
constexpr TModalResult mrNoToAll = 9;
constexpr TModalResult mrYesToAll = 10;

// Where a control lies in its parent: anywhere (alNone), or along one edge of the client area
// left over by the controls aligned before it, or over the rest of it (alClient).
enum TAlign : uint8_t { alNone, alTop, alBottom, alLeft, alRight, alClient };
const TEnumInfo& AlignInfo();

// The mouse pointer over a control; form files write the names of the standard ones.
using TCursor = SmallInt;
constexpr TCursor crDefault = 0;
constexpr TCursor crArrow = -2;
constexpr TCursor crIBeam = -4;
constexpr TCursor crHourGlass = -11;
constexpr TCursor crHandPoint = -21;
const TIntIdents& CursorIdents();

// The keys a dialog answers: Enter clicks the default button, Escape the cancel button.
constexpr Word VK_RETURN = 13;
constexpr Word VK_ESCAPE = 27;

// A control: owned like any component, held by a parent (the form files store it inside its
// parent), placed at Left, Top with Width and Height in its parent's client area. It publishes
// Left, Top, Width, Height, Enabled and Visible; descendants publish Caption or Text, Color and
// Font as they have them.
class TControl : public TComponent {
  VCL_CLASS(TControl, TComponent)

  static TControl* Create(TComponent* owner) { return Construct(new TControl(owner)); }
  // Leaves the parent.
  void Destroy() override;

  TWinControl* Parent() const { return FParent; }
  // Leaves the former parent and joins the new one at the end of its controls (and of its tab
  // order); EInvalidOperation when the control would hold itself.
  virtual void SetParent(TWinControl* parent);
  TComponent* GetParentComponent() const override;
  // A windowed control read inside this one becomes its parent.
  void SetParentComponent(TComponent* parent) override;

  Integer Left() const { return FLeft; }
  void SetLeft(Integer value) { SetBounds(value, FTop, FWidth, FHeight); }
  Integer Top() const { return FTop; }
  void SetTop(Integer value) { SetBounds(FLeft, value, FWidth, FHeight); }
  Integer Width() const { return FWidth; }
  void SetWidth(Integer value) { SetBounds(FLeft, FTop, value, FHeight); }
  Integer Height() const { return FHeight; }
  void SetHeight(Integer value) { SetBounds(FLeft, FTop, FWidth, value); }
  virtual void SetBounds(Integer left, Integer top, Integer width, Integer height);
  // The area inside the control's border: the whole control unless a descendant has a frame.
  virtual Integer ClientWidth() const { return FWidth; }
  virtual Integer ClientHeight() const { return FHeight; }
  void SetClientWidth(Integer value) { SetWidth(FWidth + value - ClientWidth()); }
  void SetClientHeight(Integer value) { SetHeight(FHeight + value - ClientHeight()); }

  bool Visible() const { return FVisible; }
  // An aligned control that shows or hides realigns its parent.
  virtual void SetVisible(bool value);
  void Show() { SetVisible(true); }
  void Hide() { SetVisible(false); }
  bool Enabled() const { return FEnabled; }
  virtual void SetEnabled(bool value) { FEnabled = value; }

  // The caption of a label, button or form, the text of an edit: one text under either name.
  const String& Text() const { return FText; }
  virtual void SetText(const String& value) { FText = value; }
  const String& Caption() const { return FText; }
  void SetCaption(const String& value) { SetText(value); }
  TColor Color() const { return FColor; }
  virtual void SetColor(TColor value) { FColor = value; }
  TFont* Font() const { return FFont; }
  void SetFont(TFont* value) { FFont->Assign(value); }
  // Whether the control shows its parent's font: true until its own font is changed; setting it
  // takes the parent's font again. The form files store Font only when it is false.
  bool ParentFont() const { return FParentFont; }
  void SetParentFont(bool value);
  bool IsFontStored() const { return !FParentFont; }
  TAlign Align() const { return FAlign; }
  void SetAlign(TAlign value);
  TCursor Cursor() const { return FCursor; }
  void SetCursor(TCursor value) { FCursor = value; }

  // What a click of the user does; the base fires OnClick.
  virtual void Click();
  const TNotifyEvent& OnClick() const { return FOnClick; }
  void SetOnClick(TNotifyEvent value) { FOnClick = std::move(value); }
  // Answers a dialog key (VK_RETURN, VK_ESCAPE) for its form; true when it took the key. The
  // base takes none; a windowed control asks the controls it holds.
  virtual bool DialogKey(Word key);

protected:
  explicit TControl(TComponent* owner);
  ~TControl() override;
  // Its own font or its parent's changed.
  virtual void FontChanged() {}
  // The parent's font became this one's.
  void TakeParentFont();

  Integer FLeft = 0;
  Integer FTop = 0;
  Integer FWidth = 0;
  Integer FHeight = 0;
  bool FVisible = true;
  bool FEnabled = true;
  String FText;
  TColor FColor = clWindow;

private:
  void OwnFontChanged();

  TWinControl* FParent = nullptr;
  TFont* FFont;
  bool FParentFont = true;
  bool FTakingParentFont = false;
  TAlign FAlign = alNone;
  TCursor FCursor = crDefault;
  TNotifyEvent FOnClick;

  friend class TWinControl;
};

// The form that holds the control (through its parents), or nil; a form is its own.
TCustomForm* GetParentForm(TControl* control);

// A control that holds other controls, in the order they joined it, and has a place in its
// parent's tab order. It publishes TabOrder and TabStop.
class TWinControl : public TControl {
  VCL_CLASS(TWinControl, TControl)

  static TWinControl* Create(TComponent* owner) { return Construct(new TWinControl(owner)); }
  // Frees the controls it holds, last first, then goes on as a control.
  void Destroy() override;

  Integer ControlCount() const { return static_cast<Integer>(FControls.size()); }
  // EListError "List index out of bounds (%d)" outside 0 .. ControlCount - 1.
  TControl* Controls(Integer index) const;
  // The windowed controls it holds, in tab order.
  Integer TabControlCount() const { return static_cast<Integer>(FTabList.size()); }
  TWinControl* TabControls(Integer index) const;

  // The place among the parent's windowed controls; -1 without a parent. Setting it moves the
  // control there (a value outside the list moves it to the end); while the control is being
  // read, the value waits until the parent (or, without one, the control) is loaded.
  Integer TabOrder() const;
  void SetTabOrder(Integer value);
  bool TabStop() const { return FTabStop; }
  void SetTabStop(bool value) { FTabStop = value; }

  // Whether the focus can move here: the control and its parents are visible and enabled, and
  // a form holds it.
  bool CanFocus() const;
  // Gives the control the focus of its form (the form's ActiveControl); EInvalidOperation
  // "Cannot focus a disabled or invisible window" when it cannot take it.
  void SetFocus();
  bool Focused() const;
  const TNotifyEvent& OnEnter() const { return FOnEnter; }
  void SetOnEnter(TNotifyEvent value) { FOnEnter = std::move(value); }
  const TNotifyEvent& OnExit() const { return FOnExit; }
  void SetOnExit(TNotifyEvent value) { FOnExit = std::move(value); }

  void SetBounds(Integer left, Integer top, Integer width, Integer height) override;
  // Places the aligned controls it holds: top, bottom, left and right edges in that order, each
  // in the order the controls joined, then alClient over what is left.
  void Realign();
  // On a form, a key the user presses: VK_RETURN clicks the default button, VK_ESCAPE the
  // cancel button (enabled and visible ones) while the focus stays where it is.
  bool DialogKey(Word key) override;
  // The windowed controls it holds, and theirs, in tab order.
  std::vector<TWinControl*> TabOrderList() const;

  // The controls it holds that root owns.
  void GetChildren(const TGetChildProc& proc, TComponent* root) override;

protected:
  explicit TWinControl(TComponent* owner) : TControl(owner) {}
  ~TWinControl() override;
  // Puts the controls read in the tab order that the form file gave them, and aligns them.
  void Loaded() override;
  void FontChanged() override;
  virtual void DoEnter();
  virtual void DoExit();

private:
  void InsertControl(TControl* control);
  void RemoveControl(TControl* control);

  std::vector<TControl*> FControls;
  std::vector<TWinControl*> FTabList;
  Integer FTabOrderRead = -1;
  bool FTabStop = false;
  bool FAligning = false;
  TNotifyEvent FOnEnter;
  TNotifyEvent FOnExit;

  friend class TControl;
  friend class TCustomForm;
};

} // namespace vcl
