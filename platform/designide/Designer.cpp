/*
 * Manages the design of one root component: new components are made with the root as owner, and
 * lookups and name lists go through it. Creating one ends in Modified, which counts the change and
 * tells the host. The root is held by plain pointer, so it must stay alive while the designer is
 * used.
 */
#include "platform/designide/Designer.h"

#include "platform/rtl/Convert.h"

namespace vcl {

VCL_IMPLEMENT_CLASS(TDesigner)

TDesigner::TDesigner(TComponent* root) : FRoot(root) {
  if (!root)
    throw EInvalidOperation(u"A designer needs a root component");
  root->SetDesigning(true);
}

void TDesigner::Modified() {
  ++FModifiedCount;
  // Calls a copy, so a handler may replace OnModified while it runs.
  if (TNotifyEvent handler = FOnModified)
    handler(this);
}

TComponent* TDesigner::CreateComponent(TComponentClass componentClass) {
  String base = componentClass->ClassName();
  // The length test keeps a class named just "T" from giving an empty base.
  if (base.size() > 1 && (base[0] == u'T' || base[0] == u't'))
    base.erase(0, 1);
  TComponent* component = componentClass->Create(FRoot);
  try {
    component->SetName(UniqueName(base));
  } catch (...) {
    // Otherwise an unnamed component would stay on the root.
    component->Free();
    throw;
  }
  Modified();
  return component;
}

String TDesigner::UniqueName(const String& baseName) const {
  for (Integer number = 1;; ++number) {
    String name = baseName + IntToStr(number);
    if (!FRoot->FindComponent(name))
      return name;
  }
}

TComponent* TDesigner::GetComponent(const String& name) const {
  return name.empty() ? nullptr : FRoot->FindComponent(name);
}

String TDesigner::GetComponentName(TComponent* component) const {
  if (!component)
    return String();
  TComponent* owner = component->Owner();
  if (owner && owner != FRoot && !owner->Name().empty())
    return owner->Name() + u"." + component->Name();
  return component->Name();
}

void TDesigner::GetComponentNames(TClass cls, const TGetStrProc& proc) const {
  for (Integer i = 0; i < FRoot->ComponentCount(); ++i) {
    TComponent* component = FRoot->Components(i);
    if (!component->Name().empty() && component->InheritsFrom(cls))
      proc(component->Name());
  }
}

} // namespace vcl
