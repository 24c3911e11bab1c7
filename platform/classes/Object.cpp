#include "platform/classes/Object.h"

#include "platform/rtl/Format.h"

#include <algorithm>
#include <mutex>

namespace vcl {

TMetaClass::TMetaClass(String name, TClass parent, TFactory factory,
                       std::vector<TPropInfo> properties, std::vector<TMethodInfo> methods)
    : FName(std::move(name)), FParent(parent), FFactory(factory),
      FProperties(std::move(properties)), FMethods(std::move(methods)) {}

bool TMetaClass::InheritsFrom(TClass cls) const {
  for (TClass c = this; c; c = c->FParent)
    if (c == cls)
      return true;
  return false;
}

TObject* TMetaClass::CreateInstance() const {
  if (!FFactory)
    CannotCreate();
  return FFactory();
}

void TMetaClass::CannotCreate() const {
  throw EInvalidOperation(Format(u"Cannot create an instance of %s", {FName}));
}

TClass TObject::StaticClass() {
  static const TMetaClass meta(u"TObject", nullptr);
  return &meta;
}

String TObject::ClassName() const {
  return ClassType()->ClassName();
}

bool TObject::ClassNameIs(const String& name) const {
  return SameText(ClassName(), name);
}

void TObject::Free() {
  struct DeleteAtEnd {
    TObject* object;
    ~DeleteAtEnd() { delete object; }
  } guard{this};
  BeforeDestruction();
  Destroy();
}

void InvalidCast() {
  throw EInvalidCast(u"Invalid class typecast");
}

namespace {

struct ClassRegistry {
  std::mutex lock;
  std::vector<TClass> classes;

  std::vector<TClass>::iterator Find(const String& name) {
    return std::find_if(classes.begin(), classes.end(),
                        [&](TClass c) { return SameText(c->ClassName(), name); });
  }
};

ClassRegistry& Registry() {
  static ClassRegistry registry;
  return registry;
}

struct HookHolder {
  std::mutex lock;
  TExceptionHook hook;
};

HookHolder& Hook() {
  static HookHolder holder;
  return holder;
}

} // namespace

void RegisterClass(TClass cls) {
  ClassRegistry& r = Registry();
  std::lock_guard guard(r.lock);
  auto found = r.Find(cls->ClassName());
  if (found == r.classes.end())
    r.classes.push_back(cls);
  else if (*found != cls)
    throw EFilerError(Format(u"A class named %s already exists", {cls->ClassName()}));
}

void RegisterClasses(std::initializer_list<TClass> classes) {
  for (TClass cls : classes)
    RegisterClass(cls);
}

void UnRegisterClass(TClass cls) {
  ClassRegistry& r = Registry();
  std::lock_guard guard(r.lock);
  std::erase(r.classes, cls);
}

TClass GetClass(const String& name) {
  ClassRegistry& r = Registry();
  std::lock_guard guard(r.lock);
  auto found = r.Find(name);
  return found == r.classes.end() ? nullptr : *found;
}

TClass FindClass(const String& name) {
  TClass cls = GetClass(name);
  if (!cls)
    throw EClassNotFound(Format(u"Class %s not found", {name}));
  return cls;
}

TExceptionHook ApplicationHandleException() {
  HookHolder& h = Hook();
  std::lock_guard guard(h.lock);
  return h.hook;
}

void SetApplicationHandleException(TExceptionHook hook) {
  HookHolder& h = Hook();
  std::lock_guard guard(h.lock);
  h.hook = std::move(hook);
}

} // namespace vcl
