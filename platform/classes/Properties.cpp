/*
 * Searches the tables of published properties and methods and reads or writes through the entries
 * found. Searches by name climb from a class through ClassParent, so the nearest declaration wins,
 * and GetPropList merges the same tables from the root down. The accessors that take a name
 * resolve it on the instance's class, then hand the entry to the overload that calls its stored
 * functions. Events take a separate path, in which a method name is looked up and bound to its
 * object.
 */
#include "platform/classes/Object.h"

#include "platform/rtl/Format.h"

#include <algorithm>

namespace vcl {

// Built on the first call, so class tables can refer to it in whatever order static objects are
// initialised. MakeProperty keeps its address.
const TEnumInfo& BooleanInfo() {
  static const TEnumInfo info{u"Boolean", {u"False", u"True"}};
  return info;
}

String GetEnumName(const TEnumInfo& info, Int64 value) {
  if (value < 0 || value >= static_cast<Int64>(info.Names.size()))
    return String();
  return info.Names[static_cast<size_t>(value)];
}

Integer GetEnumValue(const TEnumInfo& info, const String& name) {
  auto found = std::find_if(info.Names.begin(), info.Names.end(),
                            [&](const String& n) { return SameText(n, name); });
  // The distance from the first name is the ordinal: "true" in BooleanInfo gives 1.
  return found == info.Names.end() ? -1 : static_cast<Integer>(found - info.Names.begin());
}

TPropInfo TPropInfo::WithDefaultValue(TPropValue value) const {
  TPropInfo p = *this;
  // Variants holding different types never compare equal, so an Int64 0 left on a float property
  // would never match its value 0.0 in IsDefaultPropValue.
  if (auto i = std::get_if<Int64>(&value); i && Kind == tkFloat)
    value = static_cast<double>(*i);
  p.Default = std::move(value);
  return p;
}

String IntToIdent(const TIntIdents& idents, Int64 value) {
  auto found = std::find_if(idents.begin(), idents.end(),
                            [&](const TIntIdent& ident) { return ident.Value == value; });
  return found == idents.end() ? String() : found->Name;
}

// Leaves value untouched when the name is not found.
bool IdentToInt(const TIntIdents& idents, const String& name, Int64& value) {
  auto found = std::find_if(idents.begin(), idents.end(),
                            [&](const TIntIdent& ident) { return SameText(ident.Name, name); });
  if (found == idents.end())
    return false;
  value = found->Value;
  return true;
}

TPropInfo TPropInfo::WithIdents(const TIntIdents& idents) const {
  TPropInfo p = *this;
  // Only the address is kept, so the table must outlive every copy of this entry.
  p.Idents = &idents;
  return p;
}

TPropInfo TPropInfo::WithStored(bool stored) const {
  TPropInfo p = *this;
  p.Stored = [stored](TObject*) { return stored; };
  return p;
}

TPropList GetPropList(TClass cls) {
  std::vector<TClass> chain;
  for (TClass c = cls; c; c = c->ClassParent())
    chain.push_back(c);
  TPropList list;
  // Root class first, so that ancestors' properties lead the list.
  for (auto c = chain.rbegin(); c != chain.rend(); ++c)
    for (const TPropInfo& prop : (*c)->OwnProperties()) {
      // A redeclared property takes over its ancestor's slot instead of moving to the end: a
      // parent's A, B and a child's B, C give A, the child's B, C.
      auto same = std::find_if(list.begin(), list.end(),
                               [&](const TPropInfo* p) { return SameText(p->Name, prop.Name); });
      if (same == list.end())
        list.push_back(&prop);
      else
        *same = &prop;
    }
  return list;
}

const TPropInfo* FindPropInfo(TClass cls, const String& name) {
  for (TClass c = cls; c; c = c->ClassParent())
    for (const TPropInfo& prop : c->OwnProperties())
      if (SameText(prop.Name, name))
        return &prop;
  return nullptr;
}

const TPropInfo& GetPropInfo(TClass cls, const String& name) {
  const TPropInfo* prop = FindPropInfo(cls, name);
  if (!prop)
    throw EPropertyError(Format(u"%s has no property \"%s\"", {cls->ClassName(), name}));
  return *prop;
}

TPropValue GetPropValue(TObject* instance, const TPropInfo& prop) {
  return prop.Get(instance);
}

void SetPropValue(TObject* instance, const TPropInfo& prop, const TPropValue& value) {
  // A read-only entry has an empty Set, and calling that would raise std::bad_function_call
  // instead of EPropertyError.
  if (!prop.Set)
    throw EPropertyError(Format(u"Property \"%s\" is read-only", {prop.Name}));
  prop.Set(instance, value);
}

TPropValue GetPropValue(TObject* instance, const String& name) {
  return GetPropValue(instance, GetPropInfo(instance->ClassType(), name));
}

void SetPropValue(TObject* instance, const String& name, const TPropValue& value) {
  SetPropValue(instance, GetPropInfo(instance->ClassType(), name), value);
}

const TMethodInfo* FindMethod(TClass cls, const String& name) {
  for (TClass c = cls; c; c = c->ClassParent())
    for (const TMethodInfo& method : c->OwnMethods())
      if (SameText(method.Name, name))
        return &method;
  return nullptr;
}

TMethod GetMethodProp(TObject* instance, const TPropInfo& prop) {
  // MakeProperty fills GetMethod for events only, so the kind is checked before the call.
  if (prop.Kind != tkMethod)
    throw EPropertyError(Format(u"Property \"%s\" is no event", {prop.Name}));
  return prop.GetMethod(instance);
}

void SetMethodProp(TObject* instance, const TPropInfo& prop, const TMethod& method) {
  if (prop.Kind != tkMethod)
    throw EPropertyError(Format(u"Property \"%s\" is no event", {prop.Name}));
  if (!prop.SetMethod)
    throw EPropertyError(Format(u"Property \"%s\" is read-only", {prop.Name}));
  prop.SetMethod(instance, method);
}

bool IsStoredProp(TObject* instance, const TPropInfo& prop) {
  return !prop.Stored || prop.Stored(instance);
}

bool IsDefaultPropValue(TObject* instance, const TPropInfo& prop) {
  // Without a default the answer is false and the getter is not called.
  return prop.Default && prop.Get(instance) == *prop.Default;
}

namespace detail {

void InvalidPropValue(const String& name) {
  throw EPropertyError(Format(u"Invalid value for property \"%s\"", {name}));
}

void InvalidPropCast() {
  InvalidCast();
}

// Searches the actual class of method.Data, so methods published by a descendant are found; a nil
// Data counts as not found. The result holds a std::function of the method's own type, which
// BindMethod compares with the event's type.
std::any BindPublishedMethod(const TMethod& method) {
  const TMethodInfo* info =
      method.Data ? FindMethod(method.Data->ClassType(), method.Name) : nullptr;
  if (!info)
    throw EPropertyError(Format(u"Method %s not found", {method.Name}));
  return info->Bind(method.Data);
}

void MethodMismatch(const String& name, const String& event) {
  throw EPropertyError(
      Format(u"Method %s does not have the type of the event \"%s\"", {name, event}));
}

} // namespace detail

} // namespace vcl
