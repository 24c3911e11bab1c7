#pragma once
// The designer of one form or data module: the component it designs (its root) and the
// notification that the design has changed, which the editors send and a design host watches.
#include "platform/classes/Component.h"

#include <functional>

namespace vcl {

// The routine that takes one value of a list (value lists, component names).
using TGetStrProc = std::function<void(const String& S)>;

class TDesigner : public TObject {
  VCL_CLASS(TDesigner, TObject)

  // Puts root and its components into the designing state; the designer does not own root.
  // EInvalidOperation without a root.
  static TDesigner* Create(TComponent* root) { return Construct(new TDesigner(root)); }

  TComponent* Root() const { return FRoot; }

  // The design has changed: counts the notification and fires OnModified with the designer as
  // Sender. Editors call it once they have changed something, never for merely showing a value.
  virtual void Modified();
  Integer ModifiedCount() const { return FModifiedCount; }
  const TNotifyEvent& OnModified() const { return FOnModified; }
  void SetOnModified(TNotifyEvent value) { FOnModified = std::move(value); }

  // A new component of the class on the root, named after its class without the leading "T"
  // and the lowest free number ("TAsaSession" gives "AsaSession1"), as dropping it from the
  // palette does; then Modified.
  TComponent* CreateComponent(TComponentClass componentClass);
  // baseName followed by the lowest number from 1 that no component of the root has as name.
  String UniqueName(const String& baseName) const;
  // The root's component of that name (ASCII case ignored), or nil.
  TComponent* GetComponent(const String& name) const;
  // How a reference to the component is shown: its name, after its owner's name and "." when
  // it lies on another root; empty for nil.
  String GetComponentName(TComponent* component) const;
  // Hands the name of each named component of the root that is a cls to proc, in the root's
  // order.
  void GetComponentNames(TClass cls, const TGetStrProc& proc) const;

protected:
  explicit TDesigner(TComponent* root);

private:
  TComponent* FRoot;
  Integer FModifiedCount = 0;
  TNotifyEvent FOnModified;
};

} // namespace vcl
