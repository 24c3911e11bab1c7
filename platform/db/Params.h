#pragma once
// The framework's parameters: named values with a data type and a role, as a provider hands
// them to a dataset and reads them back.
#include "platform/classes/Collections.h"
#include "platform/classes/Lists.h"
#include "platform/classes/Streams.h"
#include "platform/db/DBTypes.h"
#include "platform/rtl/Variant.h"

namespace vcl {

class TParams;

enum TParamType : uint8_t { ptUnknown, ptInput, ptOutput, ptInputOutput, ptResult };
const TEnumInfo& ParamTypeInfo();

// The data type a Variant of that type code gives an untyped parameter; ftUnknown for Empty,
// Null, interfaces and arrays other than byte arrays (which give ftBlob).
TFieldType VarTypeToDataType(TVarType type);

class TParam : public TCollectionItem {
  VCL_CLASS(TParam, TCollectionItem)

  static TParam* Create(TParams* params = nullptr, TParamType paramType = ptUnknown);

  const String& Name() const { return FName; }
  void SetName(const String& value);
  TFieldType DataType() const { return FDataType; }
  // Sets the type only; the value stays as it is.
  void SetDataType(TFieldType value);
  TParamType ParamType() const { return FParamType; }
  void SetParamType(TParamType value);
  // A value has been given (every setter sets it, Clear keeps it).
  bool Bound() const { return FBound; }
  void SetBound(bool value) { FBound = value; }
  bool IsNull() const { return FNull; }
  Integer Size() const { return FSize; }
  void SetSize(Integer value) { FSize = value; }
  Integer Precision() const { return FPrecision; }
  void SetPrecision(Integer value) { FPrecision = value; }
  Integer NumericScale() const { return FNumericScale; }
  void SetNumericScale(Integer value) { FNumericScale = value; }

  // The value; Null when the parameter is NULL. Setting it binds the parameter (unless the
  // Variant is Empty) and gives an untyped parameter the type of the Variant.
  Variant Value() const;
  void SetValue(const Variant& value);
  // Makes the value NULL.
  void Clear();

  // Typed accessors: the getters convert the value (NULL gives 0, false or the empty text);
  // each setter binds the parameter and gives it the setter's type.
  String AsString() const;
  void SetAsString(const String& value);
  String AsWideString() const { return AsString(); }
  void SetAsWideString(const String& value);
  String AsMemo() const { return AsString(); }
  void SetAsMemo(const String& value);
  Integer AsInteger() const;
  void SetAsInteger(Integer value);
  Integer AsSmallInt() const { return AsInteger(); }
  void SetAsSmallInt(Integer value);
  Integer AsWord() const { return AsInteger(); }
  void SetAsWord(Integer value);
  Int64 AsLargeInt() const;
  void SetAsLargeInt(Int64 value);
  double AsFloat() const;
  void SetAsFloat(double value);
  Currency AsCurrency() const;
  void SetAsCurrency(Currency value);
  bool AsBoolean() const;
  void SetAsBoolean(bool value);
  TDateTime AsDateTime() const;
  void SetAsDateTime(TDateTime value);
  TDateTime AsDate() const { return AsDateTime(); }
  void SetAsDate(TDateTime value);
  TDateTime AsTime() const { return AsDateTime(); }
  void SetAsTime(TDateTime value);
  // The bytes of a byte-array value, or of a text value one byte per character.
  TBytes AsBytes() const;
  void SetAsBytes(const TBytes& value);
  TBytes AsBlob() const { return AsBytes(); }
  void SetAsBlob(const TBytes& value);
  // The value as text; setting it keeps the type (ftString for an untyped parameter).
  String Text() const { return AsString(); }
  void SetText(const String& value);

  // The field's value, type and size; the parameter's name becomes the field's name.
  void AssignField(TField* field);
  // The field's type and size with the given value.
  void AssignFieldValue(TField* field, const Variant& value);
  // The whole of stream from position 0 becomes the value, of the given blob type.
  void LoadFromStream(TStream* stream, TFieldType blobType);
  void LoadFromFile(const String& fileName, TFieldType blobType);
  // A parameter: everything; a field: AssignField.
  void Assign(TPersistent* source) override;
  String DisplayName() const override;
  TParams* Params() const;

protected:
  explicit TParam(TParams* params, TParamType paramType);

private:
  void Bind(TFieldType type, Variant value);

  String FName;
  TFieldType FDataType = ftUnknown;
  TParamType FParamType = ptUnknown;
  Variant FData;
  bool FNull = true;
  bool FBound = false;
  Integer FSize = 0;
  Integer FPrecision = 0;
  Integer FNumericScale = 0;
};

class TParams : public TOwnedCollection {
  VCL_CLASS(TParams, TOwnedCollection)

  static TParams* Create(TPersistent* owner = nullptr) { return Construct(new TParams(owner)); }

  TParam* Items(Integer index) const { return static_cast<TParam*>(TCollection::Items(index)); }
  TParam* operator[](Integer index) const { return Items(index); }

  // A new parameter at the end.
  TParam* CreateParam(TFieldType dataType, const String& name, TParamType paramType);
  void AddParam(TParam* value);
  void RemoveParam(TParam* value);
  // The first parameter of that name (locale-aware, case ignored), or nil.
  TParam* FindParam(const String& name) const;
  // As FindParam; EDatabaseError "Parameter '%s' not found" when there is none.
  TParam* ParamByName(const String& name) const;
  // The parameters named in a ";"-separated list.
  void GetParamList(TList* list, const String& paramNames) const;
  // A Variant, or a Variant array when the names are several.
  Variant ParamValues(const String& paramNames) const;
  void SetParamValues(const String& paramNames, const Variant& value);
  // For each parameter the first of value's parameters of the same name (case ignored) gives
  // its value, type and flags.
  void AssignValues(TParams* value);
  // The same parameters in the same order, with equal names, types, roles and values.
  bool IsEqual(TParams* value) const;

protected:
  explicit TParams(TPersistent* owner);
};

} // namespace vcl
