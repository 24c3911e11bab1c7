#pragma once
// Published properties: the per-class table through which the form-file reader and writer, the
// object inspector and tests read and write an object's properties by name.
//
// A class lists its published properties when it defines its class object (see Object.h):
//
//   VCL_IMPLEMENT_CLASS(TSmall, {
//     Property(u"Count", &TSmall::Count, &TSmall::SetCount).WithDefault(0),
//     Property(u"Kind", &TSmall::Kind, &TSmall::SetKind, SmallKindInfo()).WithDefault(skOne),
//   })
//
// A class inherits its parent's table; an entry of the same name replaces the parent's entry.
// This header is included through Object.h.
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Set.h"
#include "platform/rtl/String.h"

#include <any>
#include <functional>
#include <limits>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace vcl {

class TObject;
class TMetaClass;
using TClass = const TMetaClass*;

// A property of an unknown name, a value of the wrong kind or out of range, a read-only property
// written.
VCL_DECLARE_EXCEPTION(EPropertyError, Exception)

enum TTypeKind : uint8_t {
  tkUnknown,
  tkInteger,     // up to 32 bits, signed, or 16 bits unsigned
  tkInt64,       // 64-bit, and 32-bit unsigned
  tkEnumeration, // enumerations and Boolean
  tkSet,         // vcl::Set; the value is the set's raw bits
  tkFloat,
  tkString,
  tkClass,  // a pointer to an object: a nested persistent or a component reference
  tkMethod, // an event (a std::function), which the form files bind to a published method
};

// The identifiers of an enumeration's values, by ordinal from 0.
struct TEnumInfo {
  String Name;
  std::vector<String> Names;
};

// "False" and "True".
const TEnumInfo& BooleanInfo();
// The identifier of an ordinal; empty when it is outside the enumeration.
String GetEnumName(const TEnumInfo& info, Int64 value);
// The ordinal of an identifier (ASCII case ignored); -1 when there is none.
Integer GetEnumValue(const TEnumInfo& info, const String& name);

// Names of particular values of an integer property (colours), which form files write in
// place of the number.
struct TIntIdent {
  Int64 Value;
  String Name;
};
using TIntIdents = std::vector<TIntIdent>;
// The name of the value, or empty.
String IntToIdent(const TIntIdents& idents, Int64 value);
// Whether name (ASCII case ignored) names a value, and which.
bool IdentToInt(const TIntIdents& idents, const String& name, Int64& value);

// A property value: ordinal kinds (integers, enumerations, Booleans, sets) as Int64, floats as
// double, strings as String, objects as TObject*.
using TPropValue = std::variant<Int64, double, String, TObject*>;

// A method of an object by name: what the form files store for an event.
struct TMethod {
  TObject* Data = nullptr;
  String Name;
};

// A published method: the form files bind events to the published methods of their root, by
// name. Bind gives a std::function of the method's own type calling it on the instance.
struct TMethodInfo {
  String Name;
  std::function<std::any(TObject* instance)> Bind;
};

// What a handler made by binding a published method holds: the object and the method's name
// (so that the writer can store the name), and the call.
template <class Signature>
struct TBoundMethod;
template <class R, class... A>
struct TBoundMethod<R(A...)> {
  TObject* Data;
  String Name;
  std::function<R(A...)> Call;
  R operator()(A... args) const { return Call(std::forward<A>(args)...); }
};

// The class of an object property, looked up when first used: a class's table may name the
// class itself, or a class whose table names this one.
class TPropClassRef {
public:
  TPropClassRef() = default;
  TPropClassRef(TClass cls) : FClass(cls) {}
  explicit TPropClassRef(TClass (*lookUp)()) : FLookUp(lookUp) {}

  TClass Get() const { return FLookUp ? FLookUp() : FClass; }
  operator TClass() const { return Get(); }
  TClass operator->() const { return Get(); }

private:
  TClass FClass = nullptr;
  TClass (*FLookUp)() = nullptr;
};

struct TPropInfo {
  String Name;
  TTypeKind Kind = tkUnknown;
  const TEnumInfo* EnumType = nullptr; // tkEnumeration, and the members of a tkSet
  const TIntIdents* Idents = nullptr;  // tkInteger, tkInt64: names of some values
  TPropClassRef PropClass;             // tkClass: the class of the object held
  std::function<TPropValue(TObject*)> Get;
  std::function<void(TObject*, const TPropValue&)> Set; // empty: read-only
  std::optional<TPropValue> Default;                    // none: every value is stored
  std::function<bool(TObject*)> Stored;                 // empty: stored
  // tkMethod: the handler as a bound method (nil and empty when unassigned or not bound to a
  // published method), and binding one (an empty name clears the event). Get gives the name;
  // Set takes only an empty String, which clears the event.
  std::function<TMethod(TObject*)> GetMethod;
  std::function<void(TObject*, const TMethod&)> SetMethod;

  template <class V>
  TPropInfo WithDefault(const V& value) const;
  // An integer default of a float property becomes a float.
  TPropInfo WithDefaultValue(TPropValue value) const;
  TPropInfo WithStored(bool stored) const;
  TPropInfo WithIdents(const TIntIdents& idents) const;
  template <class C>
  TPropInfo WithStored(bool (C::*test)() const) const;
};

using TPropList = std::vector<const TPropInfo*>;

// The published properties of a class, its ancestors' first, in declaration order.
TPropList GetPropList(TClass cls);
// The property of that name (ASCII case ignored), or nil.
const TPropInfo* FindPropInfo(TClass cls, const String& name);
// As FindPropInfo, raising EPropertyError when there is no such property.
const TPropInfo& GetPropInfo(TClass cls, const String& name);

TPropValue GetPropValue(TObject* instance, const TPropInfo& prop);
void SetPropValue(TObject* instance, const TPropInfo& prop, const TPropValue& value);
TPropValue GetPropValue(TObject* instance, const String& name);
void SetPropValue(TObject* instance, const String& name, const TPropValue& value);

// The published method of that name of the class or an ancestor (ASCII case ignored), or nil.
const TMethodInfo* FindMethod(TClass cls, const String& name);
// An event's handler as a bound method; nil and empty when it is unassigned or was not made by
// binding a published method.
TMethod GetMethodProp(TObject* instance, const TPropInfo& prop);
// Binds the event to the published method method.Name of method.Data; an empty name clears it.
// EPropertyError when there is no such method or its type is not the event's.
void SetMethodProp(TObject* instance, const TPropInfo& prop, const TMethod& method);

// The stored test of the property for this instance.
bool IsStoredProp(TObject* instance, const TPropInfo& prop);
// The property has a default and the instance's value equals it.
bool IsDefaultPropValue(TObject* instance, const TPropInfo& prop);

namespace detail {

template <class T>
struct IsSetType : std::false_type {};
template <class E, unsigned N>
struct IsSetType<Set<E, N>> : std::true_type {};

template <class T>
constexpr bool NeedsEnumInfo = std::is_enum_v<T> || IsSetType<T>::value;

template <class T>
struct EventType : std::false_type {};
template <class Signature>
struct EventType<std::function<Signature>> : std::true_type {
  using Type = Signature;
};

template <class T>
constexpr TTypeKind PropKindOf() {
  if constexpr (EventType<T>::value)
    return tkMethod;
  else if constexpr (std::is_same_v<T, bool> || std::is_enum_v<T>)
    return tkEnumeration;
  else if constexpr (IsSetType<T>::value)
    return tkSet;
  else if constexpr (std::is_integral_v<T>)
    return sizeof(T) > 4 || (sizeof(T) == 4 && std::is_unsigned_v<T>) ? tkInt64 : tkInteger;
  else if constexpr (std::is_floating_point_v<T>)
    return tkFloat;
  else if constexpr (std::is_same_v<T, String>)
    return tkString;
  else {
    static_assert(std::is_pointer_v<T> && std::is_base_of_v<TObject, std::remove_pointer_t<T>>,
                  "a published property is an ordinal, a float, a String, an object pointer or "
                  "an event");
    return tkClass;
  }
}

template <class T>
TPropValue ToPropValue(const T& value) {
  if constexpr (IsSetType<T>::value)
    return static_cast<Int64>(value.Raw());
  else if constexpr (std::is_enum_v<T> || std::is_integral_v<T>)
    return static_cast<Int64>(value);
  else if constexpr (std::is_floating_point_v<T>)
    return static_cast<double>(value);
  else if constexpr (std::is_same_v<T, String>)
    return value;
  else
    return static_cast<TObject*>(value);
}

[[noreturn]] void InvalidPropValue(const String& name);
[[noreturn]] void InvalidPropCast();

// The object as a T (EInvalidCast when it is not one); nil stays nil.
template <class T>
T* CastPropObject(TObject* object) {
  T* result = dynamic_cast<T*>(object);
  if (object && !result)
    InvalidPropCast();
  return result;
}

// The instance as an object of the class C that declares an accessor.
template <class C>
C* PropInstance(TObject* instance) {
  C* self = CastPropObject<C>(instance);
  if (!self)
    InvalidPropCast();
  return self;
}

template <class T>
T FromPropValue(const TPropValue& value, const String& name, const TEnumInfo* enumType) {
  if constexpr (std::is_floating_point_v<T>) {
    if (auto i = std::get_if<Int64>(&value))
      return static_cast<T>(*i);
    if (auto d = std::get_if<double>(&value))
      return static_cast<T>(*d);
    InvalidPropValue(name);
  } else if constexpr (std::is_same_v<T, String>) {
    if (auto s = std::get_if<String>(&value))
      return *s;
    InvalidPropValue(name);
  } else if constexpr (std::is_pointer_v<T>) {
    auto o = std::get_if<TObject*>(&value);
    if (!o)
      InvalidPropValue(name);
    return CastPropObject<std::remove_pointer_t<T>>(*o);
  } else {
    auto i = std::get_if<Int64>(&value);
    if (!i)
      InvalidPropValue(name);
    if constexpr (IsSetType<T>::value) {
      auto bits = static_cast<typename T::Bits>(*i);
      if (static_cast<Int64>(bits) != *i || T::FromBits(bits).Raw() != bits)
        InvalidPropValue(name);
      return T::FromBits(bits);
    } else if constexpr (std::is_same_v<T, bool>) {
      if (*i != 0 && *i != 1)
        InvalidPropValue(name);
      return *i != 0;
    } else if constexpr (std::is_enum_v<T>) {
      if (*i < 0 || *i >= static_cast<Int64>(enumType->Names.size()))
        InvalidPropValue(name);
      return static_cast<T>(*i);
    } else {
      if (!std::in_range<T>(*i))
        InvalidPropValue(name);
      return static_cast<T>(*i);
    }
  }
}

// Class and value type of a getter or setter member function.
template <class M>
struct Accessor;
template <class C, class R>
struct Accessor<R (C::*)() const> {
  using Class = C;
  using Value = std::remove_cvref_t<R>;
};
template <class C, class R>
struct Accessor<R (C::*)() const noexcept> : Accessor<R (C::*)() const> {};
template <class C, class R>
struct Accessor<R (C::*)()> {
  using Class = C;
  using Value = std::remove_cvref_t<R>;
};
template <class C, class R>
struct Accessor<R (C::*)() noexcept> : Accessor<R (C::*)()> {};
template <class C, class A>
struct Accessor<void (C::*)(A)> {
  using Class = C;
  using Value = std::remove_cvref_t<A>;
};
template <class C, class A>
struct Accessor<void (C::*)(A) noexcept> : Accessor<void (C::*)(A)> {};

template <class Getter>
TPropInfo MakeProperty(String name, Getter get, const TEnumInfo* enumType) {
  using G = Accessor<Getter>;
  using T = typename G::Value;
  TPropInfo p;
  p.Name = std::move(name);
  p.Kind = PropKindOf<T>();
  p.EnumType = std::is_same_v<T, bool> ? &BooleanInfo() : enumType;
  if constexpr (std::is_pointer_v<T>)
    p.PropClass = TPropClassRef([]() -> TClass { return std::remove_pointer_t<T>::StaticClass(); });
  if constexpr (EventType<T>::value) {
    p.GetMethod = [get](TObject* instance) -> TMethod {
      const auto& handler = (PropInstance<typename G::Class>(instance)->*get)();
      if (auto bound = handler.template target<TBoundMethod<typename EventType<T>::Type>>())
        return {bound->Data, bound->Name};
      return {};
    };
    p.Get = [getMethod = p.GetMethod](TObject* instance) -> TPropValue {
      return getMethod(instance).Name;
    };
  } else {
    p.Get = [get](TObject* instance) {
      return ToPropValue<T>((PropInstance<typename G::Class>(instance)->*get)());
    };
  }
  return p;
}

// The published method bound to its object; EPropertyError when there is none of that name.
std::any BindPublishedMethod(const TMethod& method);
[[noreturn]] void MethodMismatch(const String& name, const String& event);

// The published method as a handler of the event's type.
template <class Signature>
std::function<Signature> BindMethod(const TMethod& method, const String& event) {
  std::any bound = BindPublishedMethod(method);
  auto handler = std::any_cast<std::function<Signature>>(&bound);
  if (!handler)
    MethodMismatch(method.Name, event);
  return *handler;
}

template <class Getter, class Setter>
TPropInfo MakeProperty(String name, Getter get, Setter set, const TEnumInfo* enumType) {
  using S = Accessor<Setter>;
  using T = typename Accessor<Getter>::Value;
  static_assert(std::is_same_v<T, typename S::Value>, "getter and setter disagree on the type");
  TPropInfo p = MakeProperty(std::move(name), get, enumType);
  if constexpr (EventType<T>::value) {
    p.SetMethod = [set, name = p.Name](TObject* instance, const TMethod& method) {
      T handler;
      if (!method.Name.empty())
        handler = BindMethod<typename EventType<T>::Type>(method, name);
      (PropInstance<typename S::Class>(instance)->*set)(std::move(handler));
    };
    p.Set = [setMethod = p.SetMethod, name = p.Name](TObject* instance, const TPropValue& value) {
      auto text = std::get_if<String>(&value);
      if (!text || !text->empty())
        InvalidPropValue(name);
      setMethod(instance, TMethod());
    };
  } else {
    p.Set = [set, name = p.Name, enumType = p.EnumType](TObject* instance,
                                                        const TPropValue& value) {
      T v = FromPropValue<T>(value, name, enumType);
      (PropInstance<typename S::Class>(instance)->*set)(std::move(v));
    };
  }
  return p;
}

} // namespace detail

// A published property read by a getter and written by a setter (member functions).
template <class Getter, class Setter>
requires(!detail::NeedsEnumInfo<typename detail::Accessor<Getter>::Value>) TPropInfo
    Property(String name, Getter get, Setter set) {
  return detail::MakeProperty(std::move(name), get, set, nullptr);
}

// A published property of an enumeration or set type, with the enumeration's identifiers.
template <class Getter, class Setter>
requires detail::NeedsEnumInfo<typename detail::Accessor<Getter>::Value>
    TPropInfo Property(String name, Getter get, Setter set, const TEnumInfo& enumType) {
  return detail::MakeProperty(std::move(name), get, set, &enumType);
}

// A read-only published property (most often a nested persistent object filled in place).
template <class Getter>
requires(!detail::NeedsEnumInfo<typename detail::Accessor<Getter>::Value>) TPropInfo
    Property(String name, Getter get) {
  return detail::MakeProperty(std::move(name), get, nullptr);
}

// A published method of class C, which events of the same type can be bound to by name.
template <class C, class R, class... A>
TMethodInfo Method(String name, R (C::*method)(A...)) {
  TMethodInfo info;
  info.Name = name;
  info.Bind = [method, name](TObject* instance) -> std::any {
    C* self = detail::PropInstance<C>(instance);
    return std::function<R(A...)>(
        TBoundMethod<R(A...)>{instance, name, [self, method](A... args) -> R {
                                return (self->*method)(std::forward<A>(args)...);
                              }});
  };
  return info;
}

template <class V>
TPropInfo TPropInfo::WithDefault(const V& value) const {
  if constexpr (std::is_convertible_v<V, const char16_t*>)
    return WithDefaultValue(String(value));
  else
    return WithDefaultValue(detail::ToPropValue<V>(value));
}

template <class C>
TPropInfo TPropInfo::WithStored(bool (C::*test)() const) const {
  TPropInfo p = *this;
  p.Stored = [test](TObject* instance) { return (detail::PropInstance<C>(instance)->*test)(); };
  return p;
}

} // namespace vcl
