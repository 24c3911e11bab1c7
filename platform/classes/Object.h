#pragma once
// The root of the class tree, class objects and the class registry.
//
// Every class of the tree is made by a static Create(...) that constructs it and then runs the
// virtual AfterConstruction(), so that steps which must reach a descendant's override run once
// the whole object exists:
//
//   static TSmall* Create(TComponent* owner) { return vcl::Construct(new TSmall(owner)); }
//
// and is destroyed by Free(), which runs BeforeDestruction() and Destroy() while the whole
// object still exists and then deletes it. C++ destructors are protected and release only what
// the members own. A class declares its class object with VCL_CLASS in its body and defines it
// with VCL_IMPLEMENT_CLASS in its source; the class object knows the name, the parent, a
// factory when the class declares its own Create() without arguments, and the published
// properties.
#include "platform/classes/Properties.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/String.h"

#include <concepts>
#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

namespace vcl {

class TObject;

using TNotifyEvent = std::function<void(TObject* Sender)>;

// A class object: what a class reference of the platform refers to.
class TMetaClass {
public:
  using TFactory = TObject* (*)();

  TMetaClass(String name, TClass parent, TFactory factory = nullptr,
             std::vector<TPropInfo> properties = {}, std::vector<TMethodInfo> methods = {});
  TMetaClass(const TMetaClass&) = delete;
  TMetaClass& operator=(const TMetaClass&) = delete;
  virtual ~TMetaClass() = default;

  const String& ClassName() const { return FName; }
  TClass ClassParent() const { return FParent; }
  bool InheritsFrom(TClass cls) const;
  // Whether CreateInstance can make an object of this class.
  virtual bool CanCreate() const { return FFactory != nullptr; }
  // A new object through the class's Create; EInvalidOperation when the class has no factory.
  virtual TObject* CreateInstance() const;
  // The properties this class publishes itself (GetPropList gives the inherited ones too).
  const std::vector<TPropInfo>& OwnProperties() const { return FProperties; }
  // The methods this class publishes itself, which form files bind events to.
  const std::vector<TMethodInfo>& OwnMethods() const { return FMethods; }

  // The class object of T, whose parent is T::inherited.
  template <class T>
  static TMetaClass For(String name, std::vector<TPropInfo> properties = {},
                        std::vector<TMethodInfo> methods = {});

protected:
  [[noreturn]] void CannotCreate() const;

private:
  String FName;
  TClass FParent;
  TFactory FFactory;
  std::vector<TPropInfo> FProperties;
  std::vector<TMethodInfo> FMethods;
};

class TObject {
public:
  static TClass StaticClass();
  virtual TClass ClassType() const { return StaticClass(); }
  virtual String ClassName() const;
  bool ClassNameIs(const String& name) const;
  bool InheritsFrom(TClass cls) const { return ClassType()->InheritsFrom(cls); }

  // Runs once the object is constructed (Construct calls it).
  virtual void AfterConstruction() {}
  // Runs first when the object is freed, before Destroy.
  virtual void BeforeDestruction() {}
  // What the class does when it is destroyed; overrides call inherited::Destroy().
  virtual void Destroy() {}
  // BeforeDestruction and Destroy, then the object is deleted (also when Destroy raises).
  void Free();

  TObject(const TObject&) = delete;
  TObject& operator=(const TObject&) = delete;

protected:
  TObject() = default;
  virtual ~TObject() = default;
};

// Runs AfterConstruction on a newly constructed object and returns it; when AfterConstruction
// raises, the object is freed and the exception goes on.
template <class T>
T* Construct(T* object) {
  try {
    object->AfterConstruction();
  } catch (...) {
    object->Free();
    throw;
  }
  return object;
}

// Free that accepts nil.
inline void Free(TObject* object) {
  if (object)
    object->Free();
}

// Sets the pointer to nil, then frees the object it held.
template <class T>
void FreeAndNil(T*& object) {
  T* held = object;
  object = nullptr;
  Free(held);
}

struct FreeDeleter {
  void operator()(TObject* object) const { Free(object); }
};

// Sole ownership of an object that nothing else frees.
template <class T>
using Owned = std::unique_ptr<T, FreeDeleter>;

template <class T>
bool Is(const TObject* object) {
  return dynamic_cast<const T*>(object) != nullptr;
}

// The object as a T; nil stays nil; EInvalidCast "Invalid class typecast" otherwise.
[[noreturn]] void InvalidCast();
template <class T>
T* As(TObject* object) {
  if (!object)
    return nullptr;
  T* result = dynamic_cast<T*>(object);
  if (!result)
    InvalidCast();
  return result;
}
template <class T>
const T* As(const TObject* object) {
  return As<T>(const_cast<TObject*>(object));
}

// The class registry, by class name (ASCII case ignored). Registering a class again does
// nothing; another class of a registered name raises EFilerError.
void RegisterClass(TClass cls);
void RegisterClasses(std::initializer_list<TClass> classes);
void UnRegisterClass(TClass cls);
// The registered class of that name, or nil.
TClass GetClass(const String& name);
// As GetClass, raising EClassNotFound "Class %s not found".
TClass FindClass(const String& name);

// The application's exception hook, empty until the application object installs one. Callers
// call it only inside a catch block, so that the hook can look at std::current_exception().
using TExceptionHook = std::function<void(TObject* Sender)>;
TExceptionHook ApplicationHandleException();
void SetApplicationHandleException(TExceptionHook hook);

// The class object's type that a descendant of Parent uses.
template <class Parent>
using MetaClassOf = std::remove_const_t<std::remove_pointer_t<decltype(Parent::StaticClass())>>;

template <class T>
TMetaClass TMetaClass::For(String name, std::vector<TPropInfo> properties,
                           std::vector<TMethodInfo> methods) {
  TFactory factory = nullptr;
  // Only a Create of the class's own: an inherited one would make objects of the parent.
  if constexpr (requires {
                  { T::Create() } -> std::same_as<T*>;
                })
    factory = []() -> TObject* { return T::Create(); };
  return TMetaClass(std::move(name), T::inherited::StaticClass(), factory, std::move(properties),
                    std::move(methods));
}

} // namespace vcl

// In the body of a class derived from Parent: the alias inherited, the class object and
// ClassType(). Leaves the access at public.
#define VCL_CLASS(Name, Parent)                                                                    \
public:                                                                                            \
  using inherited = Parent;                                                                        \
  static decltype(Parent::StaticClass()) StaticClass();                                            \
  decltype(Parent::StaticClass()) ClassType() const override {                                     \
    return StaticClass();                                                                          \
  }

// In the source of the class: defines its class object, optionally with a braced list of its
// published properties and then one of its published methods:
//   VCL_IMPLEMENT_CLASS(TMyForm, {}, {Method(u"FormCreate", &TMyForm::FormCreate)})
#define VCL_IMPLEMENT_CLASS(Name, ...)                                                             \
  decltype(Name::inherited::StaticClass()) Name::StaticClass() {                                   \
    static const auto meta = ::vcl::MetaClassOf<Name::inherited>::For<Name>(                       \
        u"" #Name __VA_OPT__(, std::vector<::vcl::TPropInfo>) __VA_ARGS__);                        \
    return &meta;                                                                                  \
  }
