#pragma once
// Controls without windows: geometry, visibility, a parent that holds them, the tab order of
// windowed controls, the modal results.
#include "platform/classes/Component.h"
#include "platform/graphics/Font.h"

#include <vector>

namespace vcl {

class TWinControl;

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
  virtual void SetVisible(bool value) { FVisible = value; }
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

protected:
  explicit TControl(TComponent* owner);
  ~TControl() override;

  Integer FLeft = 0;
  Integer FTop = 0;
  Integer FWidth = 0;
  Integer FHeight = 0;
  bool FVisible = true;
  bool FEnabled = true;
  String FText;
  TColor FColor = clWindow;

private:
  TWinControl* FParent = nullptr;
  TFont* FFont;

  friend class TWinControl;
};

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

  // The controls it holds that root owns.
  void GetChildren(const TGetChildProc& proc, TComponent* root) override;

protected:
  explicit TWinControl(TComponent* owner) : TControl(owner) {}
  ~TWinControl() override;
  // Puts the controls read in the tab order that the form file gave them.
  void Loaded() override;

private:
  void InsertControl(TControl* control);
  void RemoveControl(TControl* control);

  std::vector<TControl*> FControls;
  std::vector<TWinControl*> FTabList;
  Integer FTabOrderRead = -1;
  bool FTabStop = false;

  friend class TControl;
};

} // namespace vcl
