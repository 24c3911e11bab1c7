#pragma once
// Property editors: what the object inspector shows of one published property of the selected
// components, and how it changes it.
//
// An editor works on one entry per selected component (the component and its entry of the
// property table, see platform/classes/Properties.h). It reads the first component's value,
// writes every component's, and tells the designer once it has changed something. Editor
// classes are class objects of their own kind, made with the designer and the number of
// entries, so that the registry can make the editor registered for a property:
//
//   class TPathProperty : public vcl::TStringProperty {
//     VCL_CLASS(TPathProperty, vcl::TStringProperty)
//     static TPathProperty* Create(vcl::TDesigner* designer, Integer propCount) {
//       return vcl::Construct(new TPathProperty(designer, propCount));
//     }
//     void Edit() override;
//     vcl::TPropertyAttributes GetAttributes() override;
//   protected:
//     using inherited::inherited;
//   };
//
// A class without a Create of its own (returning its own type) has no factory and cannot be
// registered (see EditorMetaClass.h).
#include "platform/classes/Component.h"
#include "platform/designide/Designer.h"
#include "platform/designide/EditorMetaClass.h"

#include <functional>
#include <vector>

namespace vcl {

class TPropertyEditor;

// What the object inspector offers for a property.
enum TPropertyAttribute : uint8_t {
  paValueList,             // a drop-down list of the values GetValues gives
  paSubProperties,         // nested properties (GetProperties)
  paDialog,                // an ellipsis button that calls Edit
  paMultiSelect,           // shown when several components are selected
  paAutoUpdate,            // SetValue on every change of the text
  paSortList,              // the value list is sorted
  paReadOnly,              // the value text cannot be typed
  paRevertable,            // the value can be reverted (Revert)
  paFullWidthName,         // the name takes the whole line
  paVolatileSubProperties, // the nested properties change with the value
  paReference,             // the value refers to another component
  paNotNestable,           // not shown as a nested property
  paDisplayReadOnly,       // shown, but read-only
  paCustomDropDown,        // the editor draws its own drop-down
  paValueEditable,         // the value text can be typed although the list is fixed
};
using TPropertyAttributes = Set<TPropertyAttribute, 15>;

// Takes one editor (of a sub-property, or of the properties of a selection); it owns it.
using TGetPropProc = std::function<void(Owned<TPropertyEditor> Prop)>;
// The objects whose properties an editor shows: the selected components, or the nested objects
// of a property of theirs.
using TDesignerSelections = std::vector<TPersistent*>;

// The type of a published property, as editors are registered for it: the kind, and for
// enumerations and sets their identifiers, for objects their class. A class type also stands
// for its descendants.
struct TPropertyType {
  TTypeKind Kind = tkUnknown;
  const TEnumInfo* EnumType = nullptr;
  TClass ClassType = nullptr;

  friend bool operator==(const TPropertyType&, const TPropertyType&) = default;
};

// The type of a property whose C++ type is T: an integer, a float, String, bool or an object
// pointer.
template <class T>
TPropertyType TypeInfo() {
  static_assert(!detail::NeedsEnumInfo<T> || std::is_same_v<T, bool>,
                "an enumeration or set type is EnumTypeInfo or SetTypeInfo");
  TPropertyType type{detail::PropKindOf<T>()};
  if constexpr (std::is_same_v<T, bool>)
    type.EnumType = &BooleanInfo();
  if constexpr (std::is_pointer_v<T>)
    type.ClassType = std::remove_pointer_t<T>::StaticClass();
  return type;
}
inline TPropertyType EnumTypeInfo(const TEnumInfo& info) {
  return {tkEnumeration, &info};
}
inline TPropertyType SetTypeInfo(const TEnumInfo& info) {
  return {tkSet, &info};
}
// The type of a property of the table.
inline TPropertyType PropertyTypeOf(const TPropInfo& prop) {
  return {prop.Kind, prop.EnumType, prop.PropClass};
}

// The class object of a property-editor class: makes an editor with a designer and the number
// of its entries.
using TPropertyEditorMetaClass = TEditorMetaClass<TPropertyEditor, TDesigner*, Integer>;
using TPropertyEditorClass = const TPropertyEditorMetaClass*;

class TPropertyEditor : public TObject {
public:
  using inherited = TObject;
  static TPropertyEditorClass StaticClass();
  TPropertyEditorClass ClassType() const override { return StaticClass(); }

  static TPropertyEditor* Create(TDesigner* designer, Integer propCount) {
    return Construct(new TPropertyEditor(designer, propCount));
  }

  // Whether every selected component holds the value the first one shows. The base: only
  // for a single entry.
  virtual bool AllEqual();
  // The ellipsis button or a double click. The base steps a value list on to the value after
  // the current one (after the last: the first) and does nothing otherwise.
  virtual void Edit();
  // The base: paMultiSelect and paRevertable.
  virtual TPropertyAttributes GetAttributes();
  // The name shown: the property's.
  virtual String GetName();
  // Hands an editor of each nested property to proc; the base has none.
  virtual void GetProperties(const TGetPropProc& proc);
  // The value as text; the base: "(unknown)".
  virtual String GetValue();
  // Hands each value of the value list to proc; the base has none.
  virtual void GetValues(const TGetStrProc& proc);
  // Sets the value from its text; the base ignores it.
  virtual void SetValue(const String& value);
  // Puts each selected component's value back to the property's default; nothing when the
  // property has no default.
  virtual void Revert();

  TDesigner* Designer() const { return FDesigner; }
  Integer PropCount() const { return static_cast<Integer>(FPropList.size()); }
  // The selected object of an entry; EListError outside 0 .. PropCount - 1.
  TPersistent* GetComponent(Integer index) const;
  // The property being edited: the first entry's; nil while the editor has no entry.
  const TPropInfo* GetPropInfo() const;
  TPropertyType GetPropType() const;
  // Fills an entry (the registry does so when it makes the editor).
  void SetPropEntry(Integer index, TPersistent* instance, const TPropInfo* propInfo);

  // The value of the first entry, or of entry index; EPropertyError when the property is of
  // another kind.
  Int64 GetOrdValue() const { return GetOrdValueAt(0); }
  Int64 GetOrdValueAt(Integer index) const;
  double GetFloatValue() const { return GetFloatValueAt(0); }
  double GetFloatValueAt(Integer index) const;
  String GetStrValue() const { return GetStrValueAt(0); }
  String GetStrValueAt(Integer index) const;
  TObject* GetObjectValue() const { return GetObjectValueAt(0); }
  TObject* GetObjectValueAt(Integer index) const;

  // Sets the value of every entry, then tells the designer.
  void SetOrdValue(Int64 value);
  void SetFloatValue(double value);
  void SetStrValue(const String& value);
  void SetObjectValue(TObject* value);

  // Tells the designer that the design has changed (nothing without designer).
  void Modified();

protected:
  TPropertyEditor(TDesigner* designer, Integer propCount);

  TPropValue GetPropValueAt(Integer index) const;
  // Whether every entry holds the first entry's value.
  bool ValuesEqual() const;
  // Sets each entry to the value valueFor gives for its index, then tells the designer; when
  // a later entry raises, the designer is still told of the entries changed before it.
  void SetValues(const std::function<TPropValue(Integer index)>& valueFor);

private:
  struct TInstProp {
    TPersistent* Instance = nullptr;
    const TPropInfo* PropInfo = nullptr;
  };
  const TInstProp& Entry(Integer index) const;

  TDesigner* FDesigner;
  std::vector<TInstProp> FPropList;
};

// Integer, enumeration and set properties.
class TOrdinalProperty : public TPropertyEditor {
  VCL_CLASS(TOrdinalProperty, TPropertyEditor)
  bool AllEqual() override;

protected:
  using inherited::inherited;
};

// Integers of up to 64 bits, as decimal text.
class TIntegerProperty : public TOrdinalProperty {
  VCL_CLASS(TIntegerProperty, TOrdinalProperty)
  static TIntegerProperty* Create(TDesigner* designer, Integer propCount) {
    return Construct(new TIntegerProperty(designer, propCount));
  }
  String GetValue() override;
  // Decimal or hexadecimal text; EConvertError for other text, EPropertyError outside the
  // property's range.
  void SetValue(const String& value) override;

protected:
  using inherited::inherited;
};

// Enumerations and Booleans, by their identifiers.
class TEnumProperty : public TOrdinalProperty {
  VCL_CLASS(TEnumProperty, TOrdinalProperty)
  static TEnumProperty* Create(TDesigner* designer, Integer propCount) {
    return Construct(new TEnumProperty(designer, propCount));
  }
  // paMultiSelect, paValueList, paSortList, paRevertable.
  TPropertyAttributes GetAttributes() override;
  // The identifier; a value outside the enumeration as its number.
  String GetValue() override;
  // The identifiers in the order of their values.
  void GetValues(const TGetStrProc& proc) override;
  // An identifier (ASCII case ignored); EPropertyError "Invalid property value" otherwise.
  void SetValue(const String& value) override;

protected:
  using inherited::inherited;
};

// Sets, shown as "[member,member]", with one nested True/False property per possible member.
class TSetProperty : public TOrdinalProperty {
  VCL_CLASS(TSetProperty, TOrdinalProperty)
  static TSetProperty* Create(TDesigner* designer, Integer propCount) {
    return Construct(new TSetProperty(designer, propCount));
  }
  // paMultiSelect, paSubProperties, paReadOnly, paRevertable.
  TPropertyAttributes GetAttributes() override;
  void GetProperties(const TGetPropProc& proc) override;
  String GetValue() override;

protected:
  using inherited::inherited;
};

// One possible member of a set property: "True" when the set holds it.
class TSetElementProperty : public TPropertyEditor {
  VCL_CLASS(TSetElementProperty, TPropertyEditor)
  // The entries are the set property's; element is the member's ordinal.
  static TSetElementProperty* Create(TDesigner* designer, Integer propCount, Integer element) {
    return Construct(new TSetElementProperty(designer, propCount, element));
  }
  bool AllEqual() override;
  // paMultiSelect, paValueList, paSortList.
  TPropertyAttributes GetAttributes() override;
  // The member's identifier.
  String GetName() override;
  String GetValue() override;
  void GetValues(const TGetStrProc& proc) override;
  // "True" or "False" (ASCII case ignored) includes or excludes the member in every selected
  // component's set; EPropertyError otherwise.
  void SetValue(const String& value) override;

protected:
  TSetElementProperty(TDesigner* designer, Integer propCount, Integer element)
      : TPropertyEditor(designer, propCount), FElement(element) {}

private:
  bool HasElement(Integer index) const;

  Integer FElement;
};

class TFloatProperty : public TPropertyEditor {
  VCL_CLASS(TFloatProperty, TPropertyEditor)
  static TFloatProperty* Create(TDesigner* designer, Integer propCount) {
    return Construct(new TFloatProperty(designer, propCount));
  }
  bool AllEqual() override;
  // FloatToStr of the value.
  String GetValue() override;
  // StrToFloat's rules.
  void SetValue(const String& value) override;

protected:
  using inherited::inherited;
};

class TStringProperty : public TPropertyEditor {
  VCL_CLASS(TStringProperty, TPropertyEditor)
  static TStringProperty* Create(TDesigner* designer, Integer propCount) {
    return Construct(new TStringProperty(designer, propCount));
  }
  bool AllEqual() override;
  String GetValue() override;
  void SetValue(const String& value) override;

protected:
  using inherited::inherited;
};

// A component's Name: names are unique, so it is edited for one component at a time.
class TComponentNameProperty : public TStringProperty {
  VCL_CLASS(TComponentNameProperty, TStringProperty)
  static TComponentNameProperty* Create(TDesigner* designer, Integer propCount) {
    return Construct(new TComponentNameProperty(designer, propCount));
  }
  // None.
  TPropertyAttributes GetAttributes() override;

protected:
  using inherited::inherited;
};

// An object the component holds (a nested persistent): its properties are nested ones.
class TClassProperty : public TPropertyEditor {
  VCL_CLASS(TClassProperty, TPropertyEditor)
  static TClassProperty* Create(TDesigner* designer, Integer propCount) {
    return Construct(new TClassProperty(designer, propCount));
  }
  // paMultiSelect, paSubProperties, paReadOnly.
  TPropertyAttributes GetAttributes() override;
  // The editors of the held objects' properties (none when one of them is nil).
  void GetProperties(const TGetPropProc& proc) override;
  // The property's class name in parentheses: "(TStrings)".
  String GetValue() override;

protected:
  using inherited::inherited;
};

// A reference to another component, chosen by name among the designer's components.
class TComponentProperty : public TPropertyEditor {
  VCL_CLASS(TComponentProperty, TPropertyEditor)
  static TComponentProperty* Create(TDesigner* designer, Integer propCount) {
    return Construct(new TComponentProperty(designer, propCount));
  }
  bool AllEqual() override;
  // paMultiSelect, paValueList, paSortList, paRevertable, paReference.
  TPropertyAttributes GetAttributes() override;
  // The designer's name of the component (TDesigner::GetComponentName); empty for nil.
  String GetValue() override;
  // The names of the designer's components of the property's class.
  void GetValues(const TGetStrProc& proc) override;
  // Empty text sets nil; a name of the designer's components of the property's class sets
  // that component; anything else raises EPropertyError "Invalid property value".
  void SetValue(const String& value) override;

protected:
  using inherited::inherited;
};

// "Invalid property value".
[[noreturn]] void InvalidPropertyValue();

} // namespace vcl
