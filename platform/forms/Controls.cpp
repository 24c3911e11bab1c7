#include "platform/forms/Controls.h"

#include "platform/classes/Lists.h"
#include "platform/forms/Forms.h"

#include <algorithm>
#include <utility>

namespace vcl {

const TEnumInfo& AlignInfo() {
  static const TEnumInfo info{
      u"TAlign", {u"alNone", u"alTop", u"alBottom", u"alLeft", u"alRight", u"alClient"}};
  return info;
}

const TIntIdents& CursorIdents() {
  static const TIntIdents idents{{crDefault, u"crDefault"},
                                 {crArrow, u"crArrow"},
                                 {crIBeam, u"crIBeam"},
                                 {crHourGlass, u"crHourGlass"},
                                 {crHandPoint, u"crHandPoint"}};
  return idents;
}

VCL_IMPLEMENT_CLASS(
    TControl, {
                  Property(u"Left", &TControl::Left, &TControl::SetLeft),
                  Property(u"Top", &TControl::Top, &TControl::SetTop),
                  Property(u"Width", &TControl::Width, &TControl::SetWidth),
                  Property(u"Height", &TControl::Height, &TControl::SetHeight),
                  Property(u"Enabled", &TControl::Enabled, &TControl::SetEnabled).WithDefault(true),
                  Property(u"Visible", &TControl::Visible, &TControl::SetVisible).WithDefault(true),
              })

VCL_IMPLEMENT_CLASS(
    TWinControl,
    {
        Property(u"TabOrder", &TWinControl::TabOrder, &TWinControl::SetTabOrder).WithDefault(-1),
        Property(u"TabStop", &TWinControl::TabStop, &TWinControl::SetTabStop).WithDefault(false),
    })

TControl::TControl(TComponent* owner) : TComponent(owner), FFont(TFont::Create()) {
  FFont->SetOnChange([this](TObject*) { OwnFontChanged(); });
}

TControl::~TControl() {
  if (FParent)
    FParent->RemoveControl(this);
  vcl::Free(FFont);
}

void TControl::Destroy() {
  SetParent(nullptr);
  FreeAndNil(FFont);
  inherited::Destroy();
}

void TControl::SetParent(TWinControl* parent) {
  if (parent == FParent)
    return;
  for (TControl* c = parent; c; c = c->FParent)
    if (c == this)
      throw EInvalidOperation(u"A control cannot have itself or one it holds as its parent");
  if (FParent)
    FParent->RemoveControl(this);
  if (parent) {
    parent->InsertControl(this);
    if (FParentFont)
      TakeParentFont();
    if (FAlign != alNone)
      parent->Realign();
  }
}

TComponent* TControl::GetParentComponent() const {
  return FParent;
}

void TControl::SetParentComponent(TComponent* parent) {
  if (auto windowed = dynamic_cast<TWinControl*>(parent))
    SetParent(windowed);
}

void TControl::SetBounds(Integer left, Integer top, Integer width, Integer height) {
  bool resized = width != FWidth || height != FHeight;
  FLeft = left;
  FTop = top;
  FWidth = width;
  FHeight = height;
  if (resized && FAlign != alNone && FParent && !FParent->FAligning)
    FParent->Realign();
}

void TControl::SetVisible(bool value) {
  if (value == FVisible)
    return;
  FVisible = value;
  if (FAlign != alNone && FParent)
    FParent->Realign();
}

void TControl::SetAlign(TAlign value) {
  if (value == FAlign)
    return;
  FAlign = value;
  if (FParent)
    FParent->Realign();
}

void TControl::SetParentFont(bool value) {
  FParentFont = value;
  if (value)
    TakeParentFont();
}

void TControl::TakeParentFont() {
  if (!FParent || !FFont)
    return;
  FTakingParentFont = true;
  try {
    FFont->Assign(FParent->Font());
  } catch (...) {
    FTakingParentFont = false;
    throw;
  }
  FTakingParentFont = false;
  FontChanged();
}

void TControl::OwnFontChanged() {
  if (FTakingParentFont)
    return;
  FParentFont = false;
  FontChanged();
}

void TControl::Click() {
  if (TNotifyEvent handler = FOnClick)
    handler(this);
}

bool TControl::DialogKey(Word) {
  return false;
}

TCustomForm* GetParentForm(TControl* control) {
  for (; control; control = control->Parent())
    if (auto form = dynamic_cast<TCustomForm*>(control))
      return form;
  return nullptr;
}

TWinControl::~TWinControl() {
  for (TControl* control : FControls)
    control->FParent = nullptr;
}

void TWinControl::Destroy() {
  while (!FControls.empty())
    FControls.back()->Free();
  inherited::Destroy();
}

TControl* TWinControl::Controls(Integer index) const {
  return ListItem(FControls, index);
}

TWinControl* TWinControl::TabControls(Integer index) const {
  return ListItem(FTabList, index);
}

void TWinControl::InsertControl(TControl* control) {
  FControls.push_back(control);
  control->FParent = this;
  if (auto windowed = dynamic_cast<TWinControl*>(control))
    FTabList.push_back(windowed);
}

void TWinControl::RemoveControl(TControl* control) {
  if (TCustomForm* form = GetParentForm(this))
    form->ControlRemoved(control);
  std::erase(FControls, control);
  std::erase(FTabList, control);
  control->FParent = nullptr;
}

Integer TWinControl::TabOrder() const {
  if (!Parent())
    return -1;
  const auto& list = Parent()->FTabList;
  return static_cast<Integer>(std::find(list.begin(), list.end(), this) - list.begin());
}

void TWinControl::SetTabOrder(Integer value) {
  if (ComponentState().Contains(csLoading)) {
    FTabOrderRead = value;
    return;
  }
  if (!Parent())
    return;
  auto& list = Parent()->FTabList;
  Integer count = static_cast<Integer>(list.size());
  if (value < 0 || value >= count)
    value = count - 1;
  std::erase(list, this);
  list.insert(list.begin() + value, this);
}

std::vector<TWinControl*> TWinControl::TabOrderList() const {
  std::vector<TWinControl*> list;
  for (TWinControl* control : FTabList) {
    list.push_back(control);
    std::vector<TWinControl*> inner = control->TabOrderList();
    list.insert(list.end(), inner.begin(), inner.end());
  }
  return list;
}

bool TWinControl::CanFocus() const {
  const TWinControl* control = this;
  for (; control; control = control->Parent()) {
    if (!control->Visible() || !control->Enabled())
      return false;
    if (dynamic_cast<const TCustomForm*>(control))
      return true;
  }
  return false;
}

void TWinControl::SetFocus() {
  TCustomForm* form = GetParentForm(this);
  if (!CanFocus() || !form)
    throw EInvalidOperation(u"Cannot focus a disabled or invisible window");
  form->SetActiveControl(this);
}

bool TWinControl::Focused() const {
  TCustomForm* form = GetParentForm(const_cast<TWinControl*>(this));
  return form && form->ActiveControl() == this;
}

void TWinControl::DoEnter() {
  if (TNotifyEvent handler = FOnEnter)
    handler(this);
}

void TWinControl::DoExit() {
  if (TNotifyEvent handler = FOnExit)
    handler(this);
}

void TWinControl::SetBounds(Integer left, Integer top, Integer width, Integer height) {
  bool resized = width != FWidth || height != FHeight;
  inherited::SetBounds(left, top, width, height);
  if (resized)
    Realign();
}

void TWinControl::Realign() {
  if (FAligning || ComponentState().Contains(csLoading))
    return;
  FAligning = true;
  Integer left = 0;
  Integer top = 0;
  Integer right = ClientWidth();
  Integer bottom = ClientHeight();
  try {
    for (TAlign align : {alTop, alBottom, alLeft, alRight, alClient})
      for (TControl* c : std::vector<TControl*>(FControls)) {
        if (c->Align() != align || !c->Visible())
          continue;
        Integer width = std::max(right - left, 0);
        Integer height = std::max(bottom - top, 0);
        switch (align) {
        case alTop:
          c->SetBounds(left, top, width, c->Height());
          top += c->Height();
          break;
        case alBottom:
          bottom -= c->Height();
          c->SetBounds(left, bottom, width, c->Height());
          break;
        case alLeft:
          c->SetBounds(left, top, c->Width(), height);
          left += c->Width();
          break;
        case alRight:
          right -= c->Width();
          c->SetBounds(right, top, c->Width(), height);
          break;
        default:
          c->SetBounds(left, top, width, height);
          break;
        }
      }
  } catch (...) {
    FAligning = false;
    throw;
  }
  FAligning = false;
}

bool TWinControl::DialogKey(Word key) {
  for (TControl* control : std::vector<TControl*>(FControls))
    if (control->Visible() && control->DialogKey(key))
      return true;
  return false;
}

void TWinControl::FontChanged() {
  for (TControl* control : std::vector<TControl*>(FControls))
    if (control->ParentFont())
      control->TakeParentFont();
}

void TWinControl::GetChildren(const TGetChildProc& proc, TComponent* root) {
  for (TControl* control : std::vector<TControl*>(FControls))
    if (control->Owner() == root)
      proc(control);
}

// The parent is loaded before the controls it holds: it orders them by the tab orders read
// (a control without one keeps its place as its key; ties keep their order). A control whose
// parent was not loaded with it takes its place when it is loaded itself.
void TWinControl::Loaded() {
  inherited::Loaded();
  std::vector<std::pair<Integer, TWinControl*>> keyed;
  for (TWinControl* control : FTabList) {
    Integer key =
        control->FTabOrderRead >= 0 ? control->FTabOrderRead : static_cast<Integer>(keyed.size());
    keyed.emplace_back(key, control);
    control->FTabOrderRead = -1;
  }
  std::stable_sort(keyed.begin(), keyed.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  for (size_t i = 0; i < keyed.size(); ++i)
    FTabList[i] = keyed[i].second;
  if (FTabOrderRead >= 0)
    SetTabOrder(std::exchange(FTabOrderRead, -1));
  Realign();
}

} // namespace vcl
