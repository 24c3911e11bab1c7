#pragma once
// Components: named persistent objects with an owner that frees them, states, notifications,
// and the bracket that the form-file reader puts around loading them.
#include "platform/classes/Persistent.h"
#include "platform/rtl/Set.h"

#include <concepts>
#include <functional>
#include <vector>

namespace vcl {

class TComponent;
class TComponentLoading;

enum TComponentStateItem : uint8_t {
  csLoading,
  csReading,
  csWriting,
  csDestroying,
  csDesigning,
  csAncestor,
  csUpdating,
  csFixups,
  csFreeNotification,
  csInline,
  csDesignInstance,
};
using TComponentState = Set<TComponentStateItem, 11>;

enum TOperation : uint8_t { opInsert, opRemove };

// Called by GetChildren for each child component that the form file stores.
using TGetChildProc = std::function<void(TComponent* Child)>;

// The class object of a component class: creates a component with an owner.
class TComponentMetaClass : public TMetaClass {
public:
  using TComponentFactory = TComponent* (*)(TComponent* owner);

  TComponentMetaClass(String name, TClass parent, TComponentFactory factory,
                      std::vector<TPropInfo> properties = {},
                      std::vector<TMethodInfo> methods = {});

  bool CanCreate() const override { return FFactory != nullptr; }
  // A new component of this class through its Create(owner); EInvalidOperation when the class
  // has none.
  TComponent* Create(TComponent* owner) const;
  TObject* CreateInstance() const override;

  template <class T>
  static TComponentMetaClass For(String name, std::vector<TPropInfo> properties = {},
                                 std::vector<TMethodInfo> methods = {});

private:
  TComponentFactory FFactory;
};

using TComponentClass = const TComponentMetaClass*;

class TComponent : public TPersistent {
public:
  using inherited = TPersistent;
  static TComponentClass StaticClass();
  TComponentClass ClassType() const override { return StaticClass(); }

  static TComponent* Create(TComponent* owner) { return Construct(new TComponent(owner)); }
  void AfterConstruction() override;
  void BeforeDestruction() override;
  // Tells the free-notification partners, frees the owned components last first and leaves
  // the owner.
  void Destroy() override;

  TComponent* Owner() const { return FOwner; }
  Integer ComponentCount() const { return static_cast<Integer>(FComponents.size()); }
  // EListError "List index out of bounds (%d)" outside 0 .. ComponentCount - 1.
  TComponent* Components(Integer index) const;
  // The position in the owner's list, -1 without an owner.
  Integer ComponentIndex() const;
  // The owned component of that name (ASCII case ignored), or nil.
  TComponent* FindComponent(const String& name) const;
  // Takes the component from its current owner, if any, and makes this its owner.
  void InsertComponent(TComponent* component);
  void RemoveComponent(TComponent* component);
  // Frees the owned components, last first.
  void DestroyComponents();

  const String& Name() const { return FName; }
  // An identifier or empty, else EComponentError; a name another component of the same owner
  // has (ASCII case ignored) raises EComponentError "A component named %s already exists".
  virtual void SetName(const String& name);
  NativeInt Tag() const { return FTag; }
  void SetTag(NativeInt tag) { FTag = tag; }

  TComponentState ComponentState() const { return FComponentState; }
  // Puts this component, and with setChildren its owned components, in or out of the designer.
  void SetDesigning(bool value, bool setChildren = true);
  // Marks this component and its owned components as being destroyed.
  void Destroying();

  // Partner is told (Notification with opRemove) when this component is destroyed, and this
  // one when the partner is; RemoveFreeNotification undoes it.
  void FreeNotification(TComponent* partner);
  void RemoveFreeNotification(TComponent* partner);

  String GetNamePath() override { return FName; }

  // The components that the form file stores inside this one when root is written, in order;
  // none by default (data modules and forms list what they own, controls their children).
  virtual void GetChildren(const TGetChildProc& proc, TComponent* root);
  // The component the form file stores this one in (a control's parent); nil by default.
  virtual TComponent* GetParentComponent() const { return nullptr; }
  bool HasParent() const { return GetParentComponent() != nullptr; }
  // The reader calls it with the component this one is read inside; nothing by default.
  virtual void SetParentComponent(TComponent*) {}

protected:
  explicit TComponent(TComponent* owner);
  ~TComponent() override;

  // Runs once all components of a form file are read; clears csLoading.
  virtual void Loaded();
  // A component was inserted into or removed from the owner of this one, or a free-notification
  // partner is being destroyed; passes it on to the owned components.
  virtual void Notification(TComponent* component, TOperation operation);
  virtual void ValidateRename(TComponent* component, const String& curName, const String& newName);
  TPersistent* GetOwner() override { return FOwner; }

private:
  void Insert(TComponent* component);
  void Remove(TComponent* component);
  void DetachFreeNotifications();
  void Unlink();

  TComponent* FOwner = nullptr;
  String FName;
  NativeInt FTag = 0;
  TComponentState FComponentState;
  std::vector<TComponent*> FComponents;
  std::vector<TComponent*> FFreeNotifies;

  friend class TComponentLoading;
  friend class TWriter;
};

// The bracket the form-file reader puts around loading components: each component read is
// in csLoading and, while its properties are set, csReading; Finish then runs Loaded on every
// component in reading order. A bracket left without Finish (reading failed) takes the
// components out of the loading state without Loaded.
class TComponentLoading {
public:
  TComponentLoading() = default;
  TComponentLoading(const TComponentLoading&) = delete;
  TComponentLoading& operator=(const TComponentLoading&) = delete;
  ~TComponentLoading();

  // Marks the component as loading and reading, runs setProperties, then clears csReading.
  template <class F>
  void Read(TComponent* component, F&& setProperties) {
    BeginRead(component);
    setProperties();
    EndRead(component);
  }
  // For a component freed before Finish.
  void Forget(TComponent* component);
  // Loaded for each component in reading order. When one raises, the later ones leave the
  // loading state without Loaded and the exception goes on.
  void Finish();

  const std::vector<TComponent*>& Components() const { return FComponents; }

private:
  void BeginRead(TComponent* component);
  void EndRead(TComponent* component);
  void Abandon();

  std::vector<TComponent*> FComponents;
};

template <class T>
TComponentMetaClass TComponentMetaClass::For(String name, std::vector<TPropInfo> properties,
                                             std::vector<TMethodInfo> methods) {
  TComponentFactory factory = nullptr;
  // Only a Create of the class's own: an inherited one would make components of the parent.
  if constexpr (requires(TComponent * owner) {
                  { T::Create(owner) } -> std::same_as<T*>;
                })
    factory = [](TComponent* owner) -> TComponent* { return T::Create(owner); };
  return TComponentMetaClass(std::move(name), T::inherited::StaticClass(), factory,
                             std::move(properties), std::move(methods));
}

} // namespace vcl
