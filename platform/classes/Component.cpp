/*
 * Builds a tree of components in which an owner frees what it owns, and keeps the pointers between
 * components valid as they come and go. Insert and Remove only change the links; the public paths
 * around them also send Notification, which passes down the tree. Destruction marks the whole
 * subtree, tells the linked partners, frees the children and then leaves the owner. During
 * loading, a separate list collects the components being read and calls Loaded on them once
 * everything has been read.
 */
#include "platform/classes/Component.h"

#include "platform/rtl/Format.h"

#include <algorithm>

namespace vcl {

namespace {

// Accepts ASCII only, with no digit in front: "Edit1" passes, "1Edit" and the empty string do not.
bool IsValidIdent(const String& name) {
  auto letter = [](char16_t c) {
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_';
  };
  auto digit = [](char16_t c) { return c >= u'0' && c <= u'9'; };
  return !name.empty() && letter(name[0]) &&
         std::all_of(name.begin() + 1, name.end(),
                     [&](char16_t c) { return letter(c) || digit(c); });
}

// Inside a catch block of a destructor: hands the exception to the application's hook, which
// must not let anything escape either.
void HandleDestructorException() noexcept {
  try {
    if (TExceptionHook hook = ApplicationHandleException())
      hook(nullptr);
  } catch (...) {
  }
}

} // namespace

TComponentMetaClass::TComponentMetaClass(String name, TClass parent, TComponentFactory factory,
                                         std::vector<TPropInfo> properties,
                                         std::vector<TMethodInfo> methods)
    : TMetaClass(std::move(name), parent, nullptr, std::move(properties), std::move(methods)),
      FFactory(factory) {}

TComponent* TComponentMetaClass::Create(TComponent* owner) const {
  if (!FFactory)
    CannotCreate();
  return FFactory(owner);
}

TObject* TComponentMetaClass::CreateInstance() const {
  return Create(nullptr);
}

TComponentClass TComponent::StaticClass() {
  static const auto meta = TComponentMetaClass::For<TComponent>(
      u"TComponent",
      {
          Property(u"Name", &TComponent::Name, &TComponent::SetName).WithStored(false),
          Property(u"Tag", &TComponent::Tag, &TComponent::SetTag).WithDefault(0),
      });
  return &meta;
}

TComponent::TComponent(TComponent* owner) {
  // Only links the two. The owner's opInsert notification waits for AfterConstruction, because the
  // descendant's constructors have not run yet and virtual calls would not reach its overrides.
  if (owner)
    owner->Insert(this);
}

TComponent::~TComponent() {
  if (FFreeNotifies.empty() && FComponents.empty() && !FOwner)
    return;
  // Only when Destroy did not run to its end: undo every link so that no pointer to this
  // component survives it.
  FComponentState.Include(csDestroying);
  for (TComponent* partner : FFreeNotifies)
    std::erase(partner->FFreeNotifies, this);
  FFreeNotifies.clear();
  while (!FComponents.empty()) {
    // An exception that left this destructor would end the program, so each one is handed over
    // here and the loop goes on with the remaining children.
    try {
      FComponents.back()->Free();
    } catch (...) {
      HandleDestructorException();
    }
  }
  // Remove and not RemoveComponent: the descendant parts of this object are already gone, so no
  // notification is sent about it.
  if (FOwner)
    FOwner->Remove(this);
}

void TComponent::AfterConstruction() {
  inherited::AfterConstruction();
  if (FOwner)
    FOwner->Notification(this, opInsert);
}

void TComponent::BeforeDestruction() {
  inherited::BeforeDestruction();
  Destroying();
}

void TComponent::Destroy() {
  // Does nothing if BeforeDestruction has already marked the tree. The partners are told next,
  // while the children still exist, and the owner link is cut last.
  Destroying();
  DetachFreeNotifications();
  DestroyComponents();
  if (FOwner) {
    // An owner that is itself being destroyed gets no opRemove notification; it only has to lose
    // the pointer, which lets its DestroyComponents loop advance.
    if (FOwner->FComponentState.Contains(csDestroying))
      FOwner->Remove(this);
    else
      FOwner->RemoveComponent(this);
  }
  inherited::Destroy();
}

TComponent* TComponent::Components(Integer index) const {
  if (index < 0 || index >= ComponentCount())
    throw EListError(Format(u"List index out of bounds (%d)", {index}));
  return FComponents[static_cast<size_t>(index)];
}

Integer TComponent::ComponentIndex() const {
  if (!FOwner)
    return -1;
  auto& list = FOwner->FComponents;
  return static_cast<Integer>(std::find(list.begin(), list.end(), this) - list.begin());
}

TComponent* TComponent::FindComponent(const String& name) const {
  // Unnamed components all have an empty FName, so without this test an empty name would find the
  // first of them.
  if (name.empty())
    return nullptr;
  auto found = std::find_if(FComponents.begin(), FComponents.end(),
                            [&](TComponent* c) { return SameText(c->FName, name); });
  return found == FComponents.end() ? nullptr : *found;
}

void TComponent::InsertComponent(TComponent* component) {
  if (component->FOwner == this)
    return;
  // Walks up from this component: if A owns B, inserting A into B meets A on the way and throws,
  // since the tree would become a ring.
  for (TComponent* c = this; c; c = c->FOwner)
    if (c == component)
      throw EComponentError(u"A component cannot own itself or its owners");
  // The empty current name makes ValidateRename look for a clash even though the component keeps
  // its name; an unnamed component passes. This and the ring check come before the move, so a
  // refusal leaves the component with its former owner.
  ValidateRename(component, String(), component->FName);
  if (component->FOwner)
    component->FOwner->RemoveComponent(component);
  Insert(component);
  Notification(component, opInsert);
}

void TComponent::RemoveComponent(TComponent* component) {
  if (component->FOwner != this)
    return;
  // Sent before the unlinking, so the component is still in the list and receives the notification
  // as well.
  Notification(component, opRemove);
  Remove(component);
}

void TComponent::DestroyComponents() {
  while (!FComponents.empty())
    FComponents.back()->Free();
}

void TComponent::Insert(TComponent* component) {
  FComponents.push_back(component);
  component->FOwner = this;
  if (FComponentState.Contains(csDesigning))
    component->SetDesigning(true);
}

void TComponent::Remove(TComponent* component) {
  std::erase(FComponents, component);
  component->FOwner = nullptr;
}

void TComponent::SetName(const String& name) {
  if (name == FName)
    return;
  if (!name.empty() && !IsValidIdent(name))
    throw EComponentError(Format(u"'%s' is not a valid component name", {name}));
  if (FOwner)
    FOwner->ValidateRename(this, FName, name);
  else
    ValidateRename(nullptr, FName, name);
  FName = name;
}

void TComponent::ValidateRename(TComponent* component, const String& curName,
                                const String& newName) {
  // A change of case alone, such as "edit1" to "Edit1", counts as the same name and passes.
  // Without an owner, SetName passes nullptr and no clash is looked for.
  if (!component || SameText(curName, newName))
    return;
  TComponent* holder = FindComponent(newName);
  if (holder && holder != component)
    throw EComponentError(Format(u"A component named %s already exists", {newName}));
}

void TComponent::SetDesigning(bool value, bool setChildren) {
  if (value)
    FComponentState.Include(csDesigning);
  else
    FComponentState.Exclude(csDesigning);
  if (setChildren)
    for (TComponent* c : FComponents)
      c->SetDesigning(value, true);
}

void TComponent::Destroying() {
  if (FComponentState.Contains(csDestroying))
    return;
  FComponentState.Include(csDestroying);
  for (TComponent* c : FComponents)
    c->Destroying();
}

void TComponent::FreeNotification(TComponent* partner) {
  if (!partner || partner == this)
    return;
  // Each side is entered in the other's list, so whichever is destroyed first can reach the other.
  // The search keeps a repeated call from adding a second entry.
  auto link = [](TComponent* from, TComponent* to) {
    if (std::find(from->FFreeNotifies.begin(), from->FFreeNotifies.end(), to) ==
        from->FFreeNotifies.end())
      from->FFreeNotifies.push_back(to);
    from->FComponentState.Include(csFreeNotification);
  };
  link(this, partner);
  link(partner, this);
}

void TComponent::RemoveFreeNotification(TComponent* partner) {
  if (!partner)
    return;
  auto unlink = [](TComponent* from, TComponent* to) {
    std::erase(from->FFreeNotifies, to);
    if (from->FFreeNotifies.empty())
      from->FComponentState.Exclude(csFreeNotification);
  };
  unlink(this, partner);
  unlink(partner, this);
}

void TComponent::DetachFreeNotifications() {
  while (!FFreeNotifies.empty()) {
    TComponent* partner = FFreeNotifies.back();
    // The link goes before the partner is told, so the loop ends even if the partner's handler
    // calls RemoveFreeNotification itself.
    RemoveFreeNotification(partner);
    partner->Notification(this, opRemove);
  }
}

void TComponent::GetChildren(const TGetChildProc&, TComponent*) {}

void TComponent::Loaded() {
  FComponentState.Exclude(csLoading);
}

void TComponent::Notification(TComponent* component, TOperation operation) {
  // A handler may remove components during the walk, so the index is tested again before each use.
  // With three children, if the call at 2 leaves only one, index 1 is skipped and 0 is still
  // notified.
  for (Integer i = ComponentCount() - 1; i >= 0; --i)
    if (i < ComponentCount())
      FComponents[static_cast<size_t>(i)]->Notification(component, operation);
}

TComponentLoading::~TComponentLoading() {
  Abandon();
}

void TComponentLoading::BeginRead(TComponent* component) {
  component->FComponentState.Include(csLoading);
  component->FComponentState.Include(csReading);
  // A component that is read more than once is listed once, so Finish calls its Loaded once.
  if (std::find(FComponents.begin(), FComponents.end(), component) == FComponents.end())
    FComponents.push_back(component);
}

void TComponentLoading::EndRead(TComponent* component) {
  component->FComponentState.Exclude(csReading);
}

void TComponentLoading::Forget(TComponent* component) {
  // The list holds plain pointers, so a component freed before Finish has to be taken out here, or
  // Finish would call Loaded on a dead object.
  std::erase(FComponents, component);
}

void TComponentLoading::Finish() {
  while (!FComponents.empty()) {
    TComponent* component = FComponents.front();
    // Taken out before the call, so the list stays consistent if Loaded calls Forget or throws.
    FComponents.erase(FComponents.begin());
    try {
      component->Loaded();
    } catch (...) {
      // This component has left the list already, so Abandon would not clear its flag. The
      // components still waiting lose their flags without a call to Loaded.
      component->FComponentState.Exclude(csLoading);
      Abandon();
      throw;
    }
  }
}

void TComponentLoading::Abandon() {
  for (TComponent* component : FComponents) {
    component->FComponentState.Exclude(csLoading);
    component->FComponentState.Exclude(csReading);
  }
  FComponents.clear();
}

} // namespace vcl
