#pragma once
// The dataset's database error and its messages, and the parameters that hold a dataset's host
// variables.
#include "base/OrvBase.h"
#include "platform/db/DatabaseError.h"
#include "platform/rtl/Format.h"

namespace vcl {
class TField;
class TStream;
} // namespace vcl

namespace orv {

// A cursor failure that a dataset reports, with the database's code.
class EOrvaneDatasetError : public vcl::EDatabaseError {
public:
  // Reserved is ignored.
  EOrvaneDatasetError(const vcl::String& Msg, vcl::Integer ErrorCode, vcl::Integer Reserved = 0);

  vcl::Integer ErrorCode() const { return FErrorCode; }

  vcl::String ClassName() const override { return u"EOrvaneDatasetError"; }
  [[noreturn]] void Raise() const override { throw *this; }
  vcl::Exception* Clone() const override { return new EOrvaneDatasetError(*this); }

protected:
  vcl::Integer FErrorCode;
};

// Raises EOrvaneDatasetError for a negative code; 0 and above (warnings) pass.
void OrvaneCheckError(const vcl::String& Msg, vcl::Integer Code);

extern const vcl::TResStringRec SOrvEmptySQLStatement;
extern const vcl::TResStringRec SOrvDataSetPrepared;
extern const vcl::TResStringRec SOrvRowChanged;
extern const vcl::TResStringRec SOrvFieldUndefinedType;
extern const vcl::TResStringRec SOrvNoStoredProcName;
extern const vcl::TResStringRec SOrvTooManyResultProcParams;
extern const vcl::TResStringRec SOrvStoredProcCompleted;
extern const vcl::TResStringRec SOrvNoParameterType;
extern const vcl::TResStringRec SOrvStoredProcRefresh;
extern const vcl::TResStringRec SOrvNoFieldAccess;
extern const vcl::TResStringRec SOrvNoMissingOrderBy;

// ---------------------------------------------------------------------------------------------
// Parameters

// The role of a parameter. Input values are those of a role below optOutput; output values are
// read back from optInputOutput on.
enum TOrvaneParamType : uint8_t { optUnknown, optInput, optInputOutput, optOutput, optResult };
// "optUnknown" ... "optResult".
const vcl::TEnumInfo& TOrvaneParamTypeInfo();

// The data kinds of a parameter, otUnknown to otBlob (never a wide kind), and the kinds that
// LoadFromFile and LoadFromStream take, otMemo and otBlob.
using TOrvaneParamDataType = TOrvaneFieldTypes;
using TOrvaneParamBlobType = TOrvaneFieldTypes;
// "otUnknown" ... "otBlob".
const vcl::TEnumInfo& TOrvaneParamDataTypeInfo();

class TOrvaneParams;

// One named value with its data kind, its role and two flags: IsNull, and Bound (a value was
// given explicitly; master-detail links fill only parameters without it).
class TOrvaneParam : public vcl::TPersistent {
  VCL_CLASS(TOrvaneParam, vcl::TPersistent)

  // Joins AParamList when it is not nil; untyped, unbound, not NULL, role optUnknown, value 0.
  static TOrvaneParam* Create(TOrvaneParams* AParamList, const vcl::String& AParamName) {
    return vcl::Construct(new TOrvaneParam(AParamList, AParamName));
  }
  // Leaves the list.
  void Destroy() override;

  // From a parameter (AssignParam), a field (AssignField), a string list (its text as a memo)
  // or an object that saves itself into a stream (its bytes as a blob).
  void Assign(vcl::TPersistent* Source) override;
  // Kind, value, flags, name and alias of Param; its role only while this one has none. Binary
  // and blob values arrive as byte arrays.
  void AssignParam(TOrvaneParam* Param);
  // Name, alias and value of a (master) field; an untyped parameter takes the field's type,
  // the value of a bytes or blob field its bytes as a blob. Bound afterwards.
  void AssignField(vcl::TField* Field);
  // Value for the field: NULL when the field is NULL. Bound afterwards; the name stays.
  void AssignFieldValue(vcl::TField* Field, const vcl::Variant& Value);
  // NULL: the value becomes the integer 0; kind, names and Bound stay.
  void Clear();
  void LoadFromFile(const vcl::String& FileName, TOrvaneParamBlobType BlobType);
  // The whole stream, from position 0, becomes the value as a byte array of kind BlobType.
  void LoadFromStream(vcl::TStream* Stream, TOrvaneParamBlobType BlobType);
  // The Size bytes at Buffer as a blob.
  void SetBlobData(const void* Buffer, vcl::Integer Size);
  // Same type code, equal values, exactly equal names, same kind, flags and role.
  bool IsEqual(const TOrvaneParam* Param) const;

  // Typed accessors: every setter binds the parameter, clears IsNull and sets its own kind.
  // The getters convert the stored value and raise the Variant's conversion errors.
  vcl::String AsBinary() const { return GetAsString(); }
  void SetAsBinary(const vcl::String& Value);
  vcl::TBytes AsBlob() const { return GetAsBytes(); }
  void SetAsBlob(const vcl::TBytes& Value);
  bool AsBoolean() const { return GetAsBoolean(); }
  void SetAsBoolean(bool Value);
  double AsCurrency() const { return GetAsFloat(); }
  // A double, as AsFloat, of kind otCurrency.
  void SetAsCurrency(double Value);
  vcl::TDateTime AsDate() const { return GetAsDateTime(); }
  // Only the day: time 0.
  void SetAsDate(vcl::TDateTime Value);
  vcl::TDateTime AsDateTime() const { return GetAsDateTime(); }
  void SetAsDateTime(vcl::TDateTime Value);
  double AsFloat() const { return GetAsFloat(); }
  void SetAsFloat(double Value);
  vcl::Integer AsInteger() const { return GetAsInteger(); }
  void SetAsInteger(vcl::Integer Value);
  vcl::Integer AsSmallInt() const { return GetAsInteger(); }
  void SetAsSmallInt(vcl::Integer Value) { SetAsInteger(Value); }
  vcl::String AsMemo() const { return GetAsMemo(); }
  void SetAsMemo(const vcl::String& Value);
  vcl::String AsString() const { return GetAsString(); }
  void SetAsString(const vcl::String& Value);
  vcl::TDateTime AsTime() const { return GetAsDateTime(); }
  // Only the time of day, on 1899-12-30.
  void SetAsTime(vcl::TDateTime Value);
  vcl::Integer AsWord() const { return GetAsInteger(); }
  void SetAsWord(vcl::Integer Value) { SetAsInteger(Value); }

  bool Bound() const { return FBound; }
  void SetBound(bool Value) { FBound = Value; }
  TOrvaneParamDataType DataType() const { return FDataType; }
  // Drops the value (it becomes the integer 0); IsNull and Bound stay.
  void SetDataType(TOrvaneParamDataType Value);
  bool IsNull() const { return FNull; }
  const vcl::String& Name() const { return FName; }
  void SetName(const vcl::String& Value) { FName = Value; }
  TOrvaneParamType ParamType() const { return FParamType; }
  void SetParamType(TOrvaneParamType Value) { FParamType = Value; }
  const vcl::String& Alias() const { return FAlias; }
  void SetAlias(const vcl::String& Value) { FAlias = Value; }
  // The value as text. Writing converts the text to the kind (an untyped parameter becomes
  // otString); a text that does not convert gives 0, without an error.
  vcl::String Text() const { return GetAsString(); }
  void SetText(const vcl::String& Value);
  // Binary and blob values as byte arrays; NULL as Null (Empty when the value was Empty).
  vcl::Variant Value() const { return GetAsVariant(); }
  // An untyped parameter takes the kind of the Variant; Empty leaves it unbound.
  void SetValue(const vcl::Variant& Value) { SetAsVariant(Value); }
  TOrvaneParams* ParamList() const { return FParamList; }

  vcl::String GetAsString() const;
  vcl::String GetAsMemo() const;
  vcl::Integer GetAsInteger() const;
  double GetAsFloat() const;
  bool GetAsBoolean() const;
  // 0 for a NULL parameter.
  vcl::TDateTime GetAsDateTime() const;
  // The bytes of the stored value: an array's elements, the bytes an interface value gives,
  // the UTF-16 code units of wide text, the bytes of 8-bit text or of a scalar as it lies in
  // the Variant.
  vcl::TBytes GetAsBytes() const;
  vcl::Variant GetAsVariant() const;
  void SetAsVariant(const vcl::Variant& Value);

protected:
  TOrvaneParam(TOrvaneParams* AParamList, const vcl::String& AParamName);
  // A field takes the stored value itself (NULL when the parameter is NULL).
  void AssignTo(vcl::TPersistent* Dest) override;

  TOrvaneParams* FParamList = nullptr;
  vcl::String FName;
  vcl::String FAlias;
  TOrvaneParamDataType FDataType = otUnknown;
  vcl::Variant FValue;
  bool FNull = false;
  bool FBound = false;
  TOrvaneParamType FParamType = optUnknown;

private:
  // Bound and not NULL.
  void InitValue();
  // What every typed setter does: InitValue, then the kind and the value.
  void SetTypedValue(TOrvaneParamDataType Kind, vcl::Variant Value);
  // The value as a byte array; Null when there are no bytes.
  vcl::Variant GetAsByteArray() const;

  friend class TOrvaneParams;
};

// The ordered list of a dataset's parameters; it owns them. An entry whose name occurs earlier
// in the list stands for the first parameter of that name: every walk through GetParam sees
// that one at each of their positions.
class TOrvaneParams : public vcl::TPersistent {
  VCL_CLASS(TOrvaneParams, vcl::TPersistent)

  // AOwner (the dataset, or nil) becomes the owner of the list's name path.
  static TOrvaneParams* Create(vcl::TComponent* AOwner) {
    return vcl::Construct(new TOrvaneParams(AOwner));
  }
  void Destroy() override;

  // From another list: a copy of every position. From the framework's parameters: one
  // parameter per item with its name as name and alias, its role, kind and value.
  void Assign(vcl::TPersistent* Source) override;
  // Appends Value and makes this list its list; frees nothing.
  void AddParam(TOrvaneParam* Value);
  // Takes Value out of the list; frees nothing.
  void RemoveParam(TOrvaneParam* Value);
  // Each parameter takes the value of the first parameter of Value with exactly the same name;
  // none is added or removed.
  void AssignValues(TOrvaneParams* Value);
  // Frees every parameter.
  void Clear();
  vcl::Integer Count() const { return FItems->Count(); }
  // The parameter at Index: for a name other than "?" or empty, the first parameter of that
  // name. EListError outside 0 .. Count - 1.
  TOrvaneParam* GetParam(vcl::Integer Index) const;
  TOrvaneParam* Items(vcl::Integer Index) const { return GetParam(Index); }
  TOrvaneParam* operator[](vcl::Integer Index) const { return GetParam(Index); }
  // The first entry of that name, compared without regard to case by the user's locale; nil
  // when there is none.
  TOrvaneParam* FindParam(const vcl::String& Value) const;
  // As FindParam; EOrvaneException ORV_ERR_PARAM_NOT_FOUND with code 0 when there is none.
  TOrvaneParam* ParamByName(const vcl::String& Value) const;
  // The first entry with that alias, compared as FindParam does; raises as ParamByName.
  TOrvaneParam* ParamByAlias(const vcl::String& Value) const;
  // The same count and, position by position, equal parameters.
  bool IsEqual(const TOrvaneParams* Value) const;

protected:
  explicit TOrvaneParams(vcl::TComponent* AOwner);
  // Another list is assigned from this one.
  void AssignTo(vcl::TPersistent* Dest) override;
  vcl::TPersistent* GetOwner() override;

  vcl::TComponent* FOwner;
  vcl::Owned<vcl::TTypedList<TOrvaneParam>> FItems;
};

} // namespace orv
