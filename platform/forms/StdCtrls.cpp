/*
 * Describes the published properties of the standard controls and carries each change of state on
 * to what depends on it. A label's caption, font and wrap settings end in a new size, an edit's
 * text in a change event, and a change of the lines in a check of the selection. State is stored
 * before an event fires, so a handler reads the new value. The label's sizing and the events of
 * edit text and check marks are held back under csLoading.
 */
#include "platform/forms/StdCtrls.h"

#include "platform/forms/Forms.h"

#include <algorithm>
#include <cstdlib>

namespace vcl {

namespace {

// Properties that every control of the unit publishes beside TControl's.
TPropInfo FontProperty() {
  // Whether the font is stored is decided by IsFontStored, as no fixed default is declared for it.
  return Property(u"Font", &TControl::Font, &TControl::SetFont).WithStored(&TControl::IsFontStored);
}
TPropInfo ParentFontProperty() {
  return Property(u"ParentFont", &TControl::ParentFont, &TControl::SetParentFont).WithDefault(true);
}
TPropInfo CaptionProperty() {
  return Property(u"Caption", &TControl::Caption, &TControl::SetCaption).WithDefault(String());
}
TPropInfo TabStopProperty(bool byDefault) {
  // The declared default must agree with what the constructor sets: the controls that pass true
  // here also call SetTabStop(true).
  return Property(u"TabStop", &TWinControl::TabStop, &TWinControl::SetTabStop)
      .WithDefault(byDefault);
}
TPropInfo OnClickProperty() {
  return Property(u"OnClick", &TControl::OnClick, &TControl::SetOnClick);
}
TPropInfo OnEnterProperty() {
  return Property(u"OnEnter", &TWinControl::OnEnter, &TWinControl::SetOnEnter);
}
TPropInfo OnExitProperty() {
  return Property(u"OnExit", &TWinControl::OnExit, &TWinControl::SetOnExit);
}

// The visible characters of a caption: "&x" shows x (underlined), "&&" one "&".
Integer VisibleLength(const String& text) {
  Integer count = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    // "R&&D" counts 3 and "&File" counts 4. An "&" at the very end has nothing to mark, so it
    // counts as a character itself.
    if (text[i] == u'&' && i + 1 < text.size())
      ++i;
    ++count;
  }
  return count;
}

// The handler arrives as a reference to the control's own field. The copy keeps the running
// function alive if it replaces or clears that event; an empty event does nothing.
void FireChange(const TNotifyEvent& handler, TObject* sender) {
  if (TNotifyEvent copy = handler)
    copy(sender);
}

} // namespace

Integer TextWidth(TFont* font, const String& text) {
  // A font height may be negative, so its sign is dropped before measuring.
  Integer height = std::abs(font->Height());
  // Rounds once for the whole text, not per character. With height -13, ten characters give (10 *
  // 13 * 5 + 5) / 11 = 59, where ten rounded widths of 6 would give 60.
  return (VisibleLength(text) * height * 5 + 5) / 11;
}

Integer TextHeight(TFont* font) {
  return std::abs(font->Height()) + 2;
}

// The defaults repeat the start values of the fields, such as AutoSize true and WordWrap false;
// change both places together.
VCL_IMPLEMENT_CLASS(
    TLabel,
    {
        Property(u"AutoSize", &TLabel::AutoSize, &TLabel::SetAutoSize).WithDefault(true),
        CaptionProperty(),
        Property(u"Cursor", &TControl::Cursor, &TControl::SetCursor)
            .WithIdents(CursorIdents())
            .WithDefault(crDefault),
        Property(u"FocusControl", &TLabel::FocusControl, &TLabel::SetFocusControl),
        FontProperty(),
        ParentFontProperty(),
        Property(u"Transparent", &TLabel::Transparent, &TLabel::SetTransparent).WithDefault(false),
        Property(u"WordWrap", &TLabel::WordWrap, &TLabel::SetWordWrap).WithDefault(false),
        OnClickProperty(),
    })

TLabel::TLabel(TComponent* owner) : TControl(owner) {
  // Written straight to the fields, so that construction does not go through SetBounds.
  FWidth = 65;
  FHeight = 13;
}

void TLabel::SetText(const String& value) {
  // The new caption must be stored first, because AdjustBounds measures Text().
  inherited::SetText(value);
  AdjustBounds();
}

void TLabel::SetAutoSize(bool value) {
  // Switching this off leaves the label at its last measured size.
  FAutoSize = value;
  AdjustBounds();
}

void TLabel::SetWordWrap(bool value) {
  // Switching wrap on freezes the present width; switching it off lets the width follow the
  // caption again.
  FWordWrap = value;
  AdjustBounds();
}

void TLabel::FontChanged() {
  AdjustBounds();
}

// A word-wrapped label keeps its width and takes the height of the lines its caption needs.
void TLabel::AdjustBounds() {
  // Without a font there is nothing to measure with, and TextWidth would dereference null.
  if (!FAutoSize || ComponentState().Contains(csLoading) || !Font())
    return;
  Integer width = TextWidth(Font(), Text());
  Integer lines = 1;
  // Divides rounding up: a caption 150 wide in a label 65 wide gives (150 + 64) / 65 = 3 lines. An
  // empty caption gives 0, which is raised to one line. The width test prevents a division by
  // zero.
  if (FWordWrap && FWidth > 0)
    lines = std::max<Integer>(1, (width + FWidth - 1) / FWidth);
  SetBounds(FLeft, FTop, FWordWrap ? FWidth : width, lines * TextHeight(Font()));
}

void TLabel::SetFocusControl(TWinControl* value) {
  if (value == FFocusControl)
    return;
  // The label does not own the control, it only asks to be told when it goes. The old request is
  // withdrawn before the pointer is replaced; null just ends the link.
  if (FFocusControl)
    FFocusControl->RemoveFreeNotification(this);
  FFocusControl = value;
  if (value)
    value->FreeNotification(this);
}

void TLabel::Notification(TComponent* component, TOperation operation) {
  inherited::Notification(component, operation);
  // Clears the field directly instead of through SetFocusControl, since the control is going away
  // and needs no withdrawal of the request.
  if (operation == opRemove && component == FFocusControl)
    FFocusControl = nullptr;
}

// PasswordChar is published as text through a private pair of methods, while code uses the
// char16_t accessors.
VCL_IMPLEMENT_CLASS(
    TEdit, {
               Property(u"Color", &TControl::Color, &TControl::SetColor)
                   .WithIdents(ColorIdents())
                   .WithDefault(clWindow),
               FontProperty(),
               Property(u"MaxLength", &TEdit::MaxLength, &TEdit::SetMaxLength).WithDefault(0),
               ParentFontProperty(),
               Property(u"PasswordChar", &TEdit::PasswordCharText, &TEdit::SetPasswordCharText)
                   .WithDefault(String()),
               Property(u"ReadOnly", &TEdit::ReadOnly, &TEdit::SetReadOnly).WithDefault(false),
               TabStopProperty(true),
               Property(u"Text", &TControl::Text, &TControl::SetText).WithDefault(String()),
               Property(u"OnChange", &TEdit::OnChange, &TEdit::SetOnChange),
               OnEnterProperty(),
               OnExitProperty(),
           })

TEdit::TEdit(TComponent* owner) : TWinControl(owner) {
  FWidth = 121;
  FHeight = 21;
  SetTabStop(true);
}

void TEdit::SetText(const String& value) {
  // The cut comes before the comparison. With MaxLength 3 and text "abc", setting "abcd" is cut to
  // "abc", counts as no change and fires nothing.
  String text = FMaxLength > 0 && Integer(value.size()) > FMaxLength
                    ? value.substr(0, static_cast<size_t>(FMaxLength))
                    : value;
  // Also ends the recursion when an OnChange handler sets the text that is already there.
  if (text == Text())
    return;
  inherited::SetText(text);
  if (!ComponentState().Contains(csLoading))
    FireChange(FOnChange, this);
}

void TEdit::SetMaxLength(Integer value) {
  // A negative limit becomes 0, which means no limit.
  FMaxLength = std::max<Integer>(value, 0);
  // Sends the present text through SetText again, which cuts it and reports the change; a limit
  // that already fits leaves the text alone.
  if (FMaxLength > 0 && Integer(Text().size()) > FMaxLength)
    SetText(Text());
}

String TEdit::PasswordCharText() const {
  // No character reads as an empty string, which matches the declared default.
  return FPasswordChar ? String(1, FPasswordChar) : String();
}

void TEdit::SetPasswordCharText(const String& value) {
  // Longer text is refused before the field changes, so the old character stays.
  if (value.size() > 1)
    throw EPropertyError(u"Invalid property value");
  FPasswordChar = value.empty() ? char16_t(0) : value[0];
}

VCL_IMPLEMENT_CLASS(TGroupBox, {
                                   CaptionProperty(),
                                   FontProperty(),
                                   ParentFontProperty(),
                               })

VCL_IMPLEMENT_CLASS(
    TListBox,
    {
        FontProperty(),
        Property(u"ItemHeight", &TListBox::ItemHeight, &TListBox::SetItemHeight).WithDefault(16),
        Property(u"Items", &TListBox::Items, &TListBox::SetItems),
        ParentFontProperty(),
        TabStopProperty(true),
        OnClickProperty(),
        OnEnterProperty(),
        OnExitProperty(),
    })

TListBox::TListBox(TComponent* owner) : TWinControl(owner), FItems(TStringList::Create()) {
  FWidth = 121;
  FHeight = 97;
  SetTabStop(true);
  // The callback captures this, so the list must not outlive the control; the control owns the
  // list and frees it.
  FItems->SetOnChange([this](TObject*) { ItemsChanged(); });
}

TListBox::~TListBox() {
  // After Destroy the pointer is already null, so this frees a list only where Destroy did not
  // run.
  vcl::Free(FItems);
}

void TListBox::Destroy() {
  // Nulls the field as well, so the destructor does not free the same list again.
  FreeAndNil(FItems);
  inherited::Destroy();
}

void TListBox::ItemsChanged() {
  if (FItemIndex >= FItems->Count())
    FItemIndex = -1;
}

void TListBox::SetItemIndex(Integer value) {
  FItemIndex = value >= 0 && value < FItems->Count() ? value : -1;
}

void TListBox::Select(Integer index) {
  // Selects first, so that a click handler reads the new ItemIndex. An index outside the lines
  // still clicks, with nothing selected.
  SetItemIndex(index);
  Click();
}

const TEnumInfo& ComboBoxStyleInfo() {
  // The names must stand in the order of the TComboBoxStyle values. Built on the first call and
  // shared afterwards.
  static const TEnumInfo info{
      u"TComboBoxStyle",
      {u"csDropDown", u"csSimple", u"csDropDownList", u"csOwnerDrawFixed", u"csOwnerDrawVariable"}};
  return info;
}

VCL_IMPLEMENT_CLASS(TComboBox,
                    {
                        FontProperty(),
                        Property(u"Items", &TComboBox::Items, &TComboBox::SetItems),
                        ParentFontProperty(),
                        Property(u"Style", &TComboBox::Style, &TComboBox::SetStyle,
                                 ComboBoxStyleInfo())
                            .WithDefault(csDropDown),
                        TabStopProperty(true),
                        Property(u"Text", &TControl::Text, &TControl::SetText)
                            .WithDefault(String())
                            .WithStored(&TComboBox::IsTextStored),
                        Property(u"OnChange", &TComboBox::OnChange, &TComboBox::SetOnChange),
                        OnEnterProperty(),
                        OnExitProperty(),
                    })

TComboBox::TComboBox(TComponent* owner) : TWinControl(owner), FItems(TStringList::Create()) {
  FWidth = 145;
  FHeight = 21;
  SetTabStop(true);
  FItems->SetOnChange([this](TObject*) { ItemsChanged(); });
}

TComboBox::~TComboBox() {
  vcl::Free(FItems);
}

void TComboBox::Destroy() {
  FreeAndNil(FItems);
  inherited::Destroy();
}

void TComboBox::ItemsChanged() {
  // Goes through SetItemIndex, unlike the list box, so that a drop-down list also loses the text
  // of its dropped line.
  if (FItemIndex >= FItems->Count())
    SetItemIndex(-1);
}

void TComboBox::SetItemIndex(Integer value) {
  FItemIndex = value >= 0 && value < FItems->Count() ? value : -1;
  // A chosen line becomes the text in every style. With none chosen, only the drop-down list is
  // emptied; the other styles keep the text they have.
  if (FItemIndex >= 0)
    TControl::SetText(FItems->Strings(FItemIndex));
  else if (FStyle == csDropDownList)
    TControl::SetText(String());
}

void TComboBox::Clear() {
  FItems->Clear();
  SetItemIndex(-1);
  // Needed for the styles whose text SetItemIndex(-1) leaves standing. OnChange does not fire.
  TControl::SetText(String());
}

void TComboBox::Select(Integer index) {
  // Makes no comparison with the old index: choosing the same line again fires OnChange too.
  SetItemIndex(index);
  FireChange(FOnChange, this);
}

VCL_IMPLEMENT_CLASS(
    TCheckBox,
    {
        CaptionProperty(),
        Property(u"Checked", &TCheckBox::Checked, &TCheckBox::SetChecked).WithDefault(false),
        FontProperty(),
        ParentFontProperty(),
        TabStopProperty(true),
        OnClickProperty(),
        OnEnterProperty(),
        OnExitProperty(),
    })

TCheckBox::TCheckBox(TComponent* owner) : TWinControl(owner) {
  FWidth = 97;
  FHeight = 17;
  SetTabStop(true);
}

void TCheckBox::SetChecked(bool value) {
  // Click must mean a real change, and a handler that sets the present value again does not
  // recurse.
  if (value == FChecked)
    return;
  FChecked = value;
  if (!ComponentState().Contains(csLoading))
    Click();
}

VCL_IMPLEMENT_CLASS(
    TButton, {
                 Property(u"Cancel", &TButton::Cancel, &TButton::SetCancel).WithDefault(false),
                 CaptionProperty(),
                 Property(u"Default", &TButton::Default, &TButton::SetDefault).WithDefault(false),
                 FontProperty(),
                 Property(u"ModalResult", &TButton::ModalResult, &TButton::SetModalResult)
                     .WithDefault(mrNone),
                 ParentFontProperty(),
                 TabStopProperty(true),
                 OnClickProperty(),
                 OnEnterProperty(),
                 OnExitProperty(),
             })

TButton::TButton(TComponent* owner) : TWinControl(owner) {
  FWidth = 75;
  FHeight = 25;
  SetTabStop(true);
}

void TButton::Click() {
  // The result is set before the inherited click, so an OnClick handler runs last and can still
  // replace it. A button without a parent form only fires the event.
  if (TCustomForm* form = GetParentForm(this))
    form->SetModalResult(FModalResult);
  inherited::Click();
}

bool TButton::DialogKey(Word key) {
  // A button that is both default and cancel takes both keys. Returning false leaves the key to
  // others, as a hidden or disabled button does; true means the key was used up, by way of Click
  // and so with its modal result.
  bool mine = (key == VK_RETURN && FDefault) || (key == VK_ESCAPE && FCancel);
  if (!mine || !Visible() || !Enabled())
    return false;
  Click();
  return true;
}

} // namespace vcl
