#pragma once
// Field definitions: what a dataset's cursor says about its columns, from which the dataset
// makes its default fields and against which it binds persistent ones.
#include "platform/classes/Collections.h"
#include "platform/classes/Component.h"
#include "platform/db/DBTypes.h"
#include "platform/rtl/Format.h"

namespace vcl {

class TDefCollection;
class TFieldDefs;
using TFieldClass = TComponentClass;

// An item of a list of definitions, with a name unique in its list (case ignored).
class TNamedItem : public TCollectionItem {
  VCL_CLASS(TNamedItem, TCollectionItem)

  const String& Name() const { return FName; }
  // A name another item of the list has raises EDatabaseError.
  void SetName(const String& value);
  String DisplayName() const override { return FName; }

protected:
  explicit TNamedItem(TDefCollection* owner);

private:
  String FName;
};

// The definitions of one dataset, found by name (locale-aware, case ignored).
class TDefCollection : public TOwnedCollection {
  VCL_CLASS(TDefCollection, TOwnedCollection)

  TDataSet* DataSet() const { return FDataSet; }
  // The position of the item of that name, or -1.
  Integer IndexOf(const String& name) const;
  // The item of that name or nil.
  TNamedItem* FindItem(const String& name) const;
  // The item of that name; EDatabaseError with the list's not-found message when there is none.
  TNamedItem* Find(const String& name) const;
  // EDatabaseError with the list's duplicate message when a name is taken.
  void CheckNewName(const String& name) const;

protected:
  TDefCollection(TDataSet* dataSet, TCollectionItemClass itemClass, const TResStringRec& notFound,
                 const TResStringRec& duplicate);

private:
  TDataSet* FDataSet;
  const TResStringRec* FNotFound;
  const TResStringRec* FDuplicate;
};

class TFieldDef : public TNamedItem {
  VCL_CLASS(TFieldDef, TNamedItem)

  static TFieldDef* Create(TFieldDefs* owner = nullptr);
  // A definition with these values; a fieldNo of 0 takes the position in the list + 1.
  static TFieldDef* Create(TFieldDefs* owner, const String& name, TFieldType dataType, Integer size,
                           bool required, Integer fieldNo);

  TFieldType DataType() const { return FDataType; }
  void SetDataType(TFieldType value);
  // Characters of a string, bytes of a bytes field, decimals of a BCD field; 0 otherwise.
  Integer Size() const { return FSize; }
  void SetSize(Integer value);
  Integer Precision() const { return FPrecision; }
  void SetPrecision(Integer value);
  TFieldAttributes Attributes() const { return FAttributes; }
  void SetAttributes(TFieldAttributes value);
  bool Required() const { return FAttributes.Contains(faRequired); }
  void SetRequired(bool value);
  // The column's number counted from 1; its position + 1 when none was given.
  Integer FieldNo() const;
  void SetFieldNo(Integer value) { FFieldNo = value; }
  // The class of the default field of the definition's type; nil for ftUnknown.
  TFieldClass FieldClass() const;
  // A new field of FieldClass, owned by owner, named after the definition (or fieldName),
  // with its size, required and read-only flags, in the definition's dataset.
  TField* CreateField(TComponent* owner, const String& fieldName = String());

  void Assign(TPersistent* source) override;
  TFieldDefs* FieldDefs() const;

protected:
  explicit TFieldDef(TFieldDefs* owner);

private:
  TFieldType FDataType = ftUnknown;
  Integer FSize = 0;
  Integer FPrecision = 0;
  TFieldAttributes FAttributes;
  Integer FFieldNo = 0;
};

class TFieldDefs : public TDefCollection {
  VCL_CLASS(TFieldDefs, TDefCollection)

  static TFieldDefs* Create(TDataSet* dataSet) { return Construct(new TFieldDefs(dataSet)); }

  TFieldDef* Items(Integer index) const {
    return static_cast<TFieldDef*>(TCollection::Items(index));
  }
  TFieldDef* operator[](Integer index) const { return Items(index); }

  // A definition at the end; its FieldNo is its position + 1.
  TFieldDef* Add(const String& name, TFieldType dataType, Integer size = 0, bool required = false);
  TFieldDef* AddFieldDef() { return static_cast<TFieldDef*>(TCollection::Add()); }
  // The definition of that name or nil.
  TFieldDef* FindDef(const String& name) const { return static_cast<TFieldDef*>(FindItem(name)); }
  // The definition of that name; EDatabaseError "Field '%s' not found" when there is none.
  TFieldDef* Find(const String& name) const {
    return static_cast<TFieldDef*>(TDefCollection::Find(name));
  }

  // False once the definitions are stale; Update then asks the dataset for them again.
  bool Updated() const { return FUpdated; }
  void SetUpdated(bool value) { FUpdated = value; }
  // When stale: the dataset's InitFieldDefs, after which the definitions count as updated.
  void Update();

protected:
  explicit TFieldDefs(TDataSet* dataSet);

private:
  bool FUpdated = false;
};

// The field class that a definition of the type gets by default; nil for ftUnknown.
TFieldClass DefaultFieldClass(TFieldType type);

} // namespace vcl
