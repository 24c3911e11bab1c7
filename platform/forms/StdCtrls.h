#pragma once
// The standard controls: label, edit box, group box, list box, combo box, check box and button.
// They fire their events when changed from code as the user's changes do: an edit's OnChange
// when its text changes, a check box's OnClick when its check mark changes. A list box or combo
// box changes its selection silently from code; Select does what the user's choice does.
#include "platform/classes/Strings.h"
#include "platform/forms/Controls.h"

namespace vcl {

// Text that names no window: the caption of a label, with the control it focuses when its
// accelerator is pressed. An AutoSize label measures its caption with the platform's text
// metric (TextExtent) whenever caption, font or word wrap change outside reading; the form
// files keep the size they were written with.
class TLabel : public TControl {
  VCL_CLASS(TLabel, TControl)

  static TLabel* Create(TComponent* owner) { return Construct(new TLabel(owner)); }
  void SetText(const String& value) override;

  bool AutoSize() const { return FAutoSize; }
  void SetAutoSize(bool value);
  bool WordWrap() const { return FWordWrap; }
  void SetWordWrap(bool value);
  bool Transparent() const { return FTransparent; }
  void SetTransparent(bool value) { FTransparent = value; }
  // Released when that control is freed.
  TWinControl* FocusControl() const { return FFocusControl; }
  void SetFocusControl(TWinControl* value);

protected:
  explicit TLabel(TComponent* owner);
  void Notification(TComponent* component, TOperation operation) override;
  void FontChanged() override;

private:
  void AdjustBounds();

  bool FAutoSize = true;
  bool FWordWrap = false;
  bool FTransparent = false;
  TWinControl* FFocusControl = nullptr;
};

// The size of a text in the font, as nothing is drawn: each character but an accelerator's
// "&" is |Height| * 5 / 11 pixels wide (rounded), each line |Height| + 2 high.
Integer TextWidth(TFont* font, const String& text);
Integer TextHeight(TFont* font);

// A single-line edit box. OnChange fires whenever Text changes, typed or set from code.
class TEdit : public TWinControl {
  VCL_CLASS(TEdit, TWinControl)

  static TEdit* Create(TComponent* owner) { return Construct(new TEdit(owner)); }
  void SetText(const String& value) override;
  void Clear() { SetText(String()); }

  // The character shown in place of each typed one (0: the text itself).
  char16_t PasswordChar() const { return FPasswordChar; }
  void SetPasswordChar(char16_t value) { FPasswordChar = value; }
  // 0: no limit; a longer text is cut when typed or set.
  Integer MaxLength() const { return FMaxLength; }
  void SetMaxLength(Integer value);
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool value) { FReadOnly = value; }
  const TNotifyEvent& OnChange() const { return FOnChange; }
  void SetOnChange(TNotifyEvent value) { FOnChange = std::move(value); }

protected:
  explicit TEdit(TComponent* owner);

private:
  String PasswordCharText() const;
  void SetPasswordCharText(const String& value);

  char16_t FPasswordChar = 0;
  Integer FMaxLength = 0;
  bool FReadOnly = false;
  TNotifyEvent FOnChange;
};

// A frame with a caption around other controls.
class TGroupBox : public TWinControl {
  VCL_CLASS(TGroupBox, TWinControl)

  static TGroupBox* Create(TComponent* owner) { return Construct(new TGroupBox(owner)); }

protected:
  explicit TGroupBox(TComponent* owner) : TWinControl(owner) {}
};

// A list of lines of which one (ItemIndex) or none (-1) is selected. ItemIndex outside the
// lines selects none; when the lines change, a selection beyond the last one is dropped.
class TListBox : public TWinControl {
  VCL_CLASS(TListBox, TWinControl)

  static TListBox* Create(TComponent* owner) { return Construct(new TListBox(owner)); }
  void Destroy() override;

  TStrings* Items() const { return FItems; }
  void SetItems(TStrings* value) { FItems->Assign(value); }
  Integer ItemIndex() const { return FItemIndex; }
  void SetItemIndex(Integer value);
  Integer ItemHeight() const { return FItemHeight; }
  void SetItemHeight(Integer value) { FItemHeight = value; }
  void Clear() { FItems->Clear(); }
  // The user clicks the line: it is selected, then OnClick fires.
  void Select(Integer index);

protected:
  explicit TListBox(TComponent* owner);
  ~TListBox() override;

private:
  void ItemsChanged();

  TStringList* FItems;
  Integer FItemIndex = -1;
  Integer FItemHeight = 16;
};

enum TComboBoxStyle : uint8_t {
  csDropDown,
  csSimple,
  csDropDownList,
  csOwnerDrawFixed,
  csOwnerDrawVariable
};
const TEnumInfo& ComboBoxStyleInfo();

// A list of lines to choose from. In the drop-down list style its text is the chosen line; the
// other styles have a text of their own too. Setting ItemIndex from code fires nothing; Select
// does what the user's choice does and fires OnChange.
class TComboBox : public TWinControl {
  VCL_CLASS(TComboBox, TWinControl)

  static TComboBox* Create(TComponent* owner) { return Construct(new TComboBox(owner)); }
  void Destroy() override;

  TStrings* Items() const { return FItems; }
  void SetItems(TStrings* value) { FItems->Assign(value); }
  // -1: no line is chosen; a value outside the lines chooses none.
  Integer ItemIndex() const { return FItemIndex; }
  void SetItemIndex(Integer value);
  TComboBoxStyle Style() const { return FStyle; }
  void SetStyle(TComboBoxStyle value) { FStyle = value; }
  // The drop-down list style's text is its chosen line, which the form files do not store.
  bool IsTextStored() const { return FStyle != csDropDownList; }
  void Clear();
  // The user chooses the line: ItemIndex, then OnChange.
  void Select(Integer index);
  const TNotifyEvent& OnChange() const { return FOnChange; }
  void SetOnChange(TNotifyEvent value) { FOnChange = std::move(value); }

protected:
  explicit TComboBox(TComponent* owner);
  ~TComboBox() override;

private:
  void ItemsChanged();

  TStringList* FItems;
  Integer FItemIndex = -1;
  TComboBoxStyle FStyle = csDropDown;
  TNotifyEvent FOnChange;
};

// A box with a check mark. Changing Checked, by the user (Toggle) or from code, fires OnClick.
class TCheckBox : public TWinControl {
  VCL_CLASS(TCheckBox, TWinControl)

  static TCheckBox* Create(TComponent* owner) { return Construct(new TCheckBox(owner)); }

  bool Checked() const { return FChecked; }
  void SetChecked(bool value);
  // The user's click: the check mark flips.
  void Toggle() { SetChecked(!FChecked); }

protected:
  explicit TCheckBox(TComponent* owner);

private:
  bool FChecked = false;
};

// A push button. A click sets its form's ModalResult to the button's (which ends a modal form
// with it), then fires OnClick. The default button takes Enter, the cancel button Escape.
class TButton : public TWinControl {
  VCL_CLASS(TButton, TWinControl)

  static TButton* Create(TComponent* owner) { return Construct(new TButton(owner)); }
  void Click() override;
  bool DialogKey(Word key) override;

  bool Default() const { return FDefault; }
  void SetDefault(bool value) { FDefault = value; }
  bool Cancel() const { return FCancel; }
  void SetCancel(bool value) { FCancel = value; }
  TModalResult ModalResult() const { return FModalResult; }
  void SetModalResult(TModalResult value) { FModalResult = value; }

protected:
  explicit TButton(TComponent* owner);

private:
  bool FDefault = false;
  bool FCancel = false;
  TModalResult FModalResult = mrNone;
};

} // namespace vcl
