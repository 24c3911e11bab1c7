#include "platform/forms/Controls.h"

#include "platform/classes/Lists.h"

#include <algorithm>
#include <utility>

namespace vcl {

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

TControl::TControl(TComponent* owner) : TComponent(owner), FFont(TFont::Create()) {}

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
  if (parent)
    parent->InsertControl(this);
}

TComponent* TControl::GetParentComponent() const {
  return FParent;
}

void TControl::SetParentComponent(TComponent* parent) {
  if (auto windowed = dynamic_cast<TWinControl*>(parent))
    SetParent(windowed);
}

void TControl::SetBounds(Integer left, Integer top, Integer width, Integer height) {
  FLeft = left;
  FTop = top;
  FWidth = width;
  FHeight = height;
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
}

} // namespace vcl
