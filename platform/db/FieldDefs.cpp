/*
 * Keeps a dataset's column definitions in a named collection and turns each definition into a
 * field. Searches by name rest on TDefCollection::IndexOf, as do the not-found error and the
 * duplicate check. TFieldDefs::Add fills in a definition before it joins the list; CreateField
 * later picks a field class by data type and copies the definition into a new field of the same
 * dataset. Update asks the dataset for its definitions while the updated flag is off.
 */
#include "platform/db/FieldDefs.h"

#include "platform/db/DBConsts.h"
#include "platform/db/DataSet.h"

namespace vcl {

VCL_IMPLEMENT_CLASS(TNamedItem, {Property(u"Name", &TNamedItem::Name, &TNamedItem::SetName)})
VCL_IMPLEMENT_CLASS(TDefCollection)
VCL_IMPLEMENT_CLASS(
    TFieldDef,
    {
        Property(u"Attributes", &TFieldDef::Attributes, &TFieldDef::SetAttributes,
                 FieldAttributeInfo())
            .WithDefault(TFieldAttributes()),
        Property(u"DataType", &TFieldDef::DataType, &TFieldDef::SetDataType, FieldTypeInfo())
            .WithDefault(ftUnknown),
        Property(u"Precision", &TFieldDef::Precision, &TFieldDef::SetPrecision).WithDefault(0),
        Property(u"Size", &TFieldDef::Size, &TFieldDef::SetSize).WithDefault(0),
    })
VCL_IMPLEMENT_CLASS(TFieldDefs)

TNamedItem::TNamedItem(TDefCollection* owner) : TCollectionItem(owner) {}

// Renaming "Id" to "ID" passes: the exact comparison sees a change, and IndexOf finds this very
// item, which is no clash. Empty names skip the check, so several items may be unnamed.
void TNamedItem::SetName(const String& value) {
  if (value == FName)
    return;
  if (auto* list = static_cast<TDefCollection*>(Collection()); list && !value.empty()) {
    Integer found = list->IndexOf(value);
    if (found >= 0 && list->Items(found) != this)
      list->CheckNewName(value);
  }
  // Assigned after the check, so a refused name leaves the old one in place.
  FName = value;
  Changed(false);
}

// Only the addresses of the two messages are kept, so both records must outlive the collection.
TDefCollection::TDefCollection(TDataSet* dataSet, TCollectionItemClass itemClass,
                               const TResStringRec& notFound, const TResStringRec& duplicate)
    : TOwnedCollection(dataSet, itemClass), FDataSet(dataSet), FNotFound(&notFound),
      FDuplicate(&duplicate) {}

Integer TDefCollection::IndexOf(const String& name) const {
  for (Integer i = 0; i < Count(); ++i)
    if (AnsiSameText(static_cast<TNamedItem*>(Items(i))->Name(), name))
      return i;
  return -1;
}

TNamedItem* TDefCollection::FindItem(const String& name) const {
  Integer i = IndexOf(name);
  return i < 0 ? nullptr : static_cast<TNamedItem*>(Items(i));
}

TNamedItem* TDefCollection::Find(const String& name) const {
  TNamedItem* item = FindItem(name);
  if (!item)
    DatabaseErrorFmt(*FNotFound, {name}, FDataSet);
  return item;
}

// Knows nothing of an item that already holds the name, so it suits names about to join; SetName
// rules out its own item first.
void TDefCollection::CheckNewName(const String& name) const {
  if (!name.empty() && IndexOf(name) >= 0)
    DatabaseErrorFmt(*FDuplicate, {name}, FDataSet);
}

TFieldDef::TFieldDef(TFieldDefs* owner) : TNamedItem(owner) {}

TFieldDef* TFieldDef::Create(TFieldDefs* owner) {
  return Construct(new TFieldDef(owner));
}

TFieldDef* TFieldDef::Create(TFieldDefs* owner, const String& name, TFieldType dataType,
                             Integer size, bool required, Integer fieldNo) {
  // Built outside any list, so a failure below can free it without the list ever having held it.
  TFieldDef* def = Construct(new TFieldDef(nullptr));
  try {
    def->SetName(name);
    def->FDataType = dataType;
    def->FSize = size;
    def->SetRequired(required);
    def->FFieldNo = fieldNo;
    if (owner) {
      // SetName above had no list to check against, so the duplicate test has to be made here,
      // before joining.
      owner->CheckNewName(name);
      def->SetCollection(owner);
    }
  } catch (...) {
    def->Free();
    throw;
  }
  return def;
}

TFieldDefs* TFieldDef::FieldDefs() const {
  return static_cast<TFieldDefs*>(Collection());
}

// Clears the precision but keeps the size, so set the type first: a precision of 10 set before the
// type ends up as 0.
void TFieldDef::SetDataType(TFieldType value) {
  FDataType = value;
  FPrecision = 0;
  Changed(false);
}

void TFieldDef::SetSize(Integer value) {
  FSize = value;
  Changed(false);
}

void TFieldDef::SetPrecision(Integer value) {
  FPrecision = value;
  Changed(false);
}

void TFieldDef::SetAttributes(TFieldAttributes value) {
  FAttributes = value;
  Changed(false);
}

void TFieldDef::SetRequired(bool value) {
  if (value)
    FAttributes.Include(faRequired);
  else
    FAttributes.Exclude(faRequired);
  Changed(false);
}

// Without a number of its own, a definition follows its position: at index 2 it reports 3, and
// moving it changes the answer.
Integer TFieldDef::FieldNo() const {
  return FFieldNo > 0 ? FFieldNo : Index() + 1;
}

TFieldClass TFieldDef::FieldClass() const {
  return DefaultFieldClass(FDataType);
}

TField* TFieldDef::CreateField(TComponent* owner, const String& fieldName) {
  TFieldClass fieldClass = FieldClass();
  // A definition in no list gives a field without a dataset.
  TDataSet* dataSet = FieldDefs() ? FieldDefs()->DataSet() : nullptr;
  if (!fieldClass)
    DatabaseErrorFmt(SNoFieldClass, {Name(), FieldTypeName(FDataType)}, dataSet);
  TField* field = As<TField>(fieldClass->Create(owner));
  try {
    // TField::SetDataType is protected; TFieldDef reaches it as a friend.
    if (field->DataType() != FDataType)
      field->SetDataType(FDataType);
    field->SetSize(FSize);
    field->SetFieldName(fieldName.empty() ? Name() : fieldName);
    field->SetRequired(Required());
    field->SetReadOnly(FAttributes.Contains(faReadonly));
    // Joining comes last because SetDataSet checks the field's name, which must be set by then; an
    // empty or duplicate name raises and the field is freed.
    field->SetDataSet(dataSet);
  } catch (...) {
    field->Free();
    throw;
  }
  return field;
}

void TFieldDef::Assign(TPersistent* source) {
  auto* other = dynamic_cast<TFieldDef*>(source);
  if (!other) {
    inherited::Assign(source);
    return;
  }
  // The checked step runs first, so a name clash raises before any other value is copied. Two
  // items of one list therefore cannot be assigned to each other unless the source is unnamed.
  SetName(other->Name());
  FDataType = other->FDataType;
  FSize = other->FSize;
  FPrecision = other->FPrecision;
  FAttributes = other->FAttributes;
  FFieldNo = other->FFieldNo;
  Changed(false);
}

TFieldDefs::TFieldDefs(TDataSet* dataSet)
    : TDefCollection(dataSet, TFieldDef::StaticClass(), SFieldNotFound, SDuplicateFieldName) {
  SetPropName(u"FieldDefs");
}

TFieldDef* TFieldDefs::Add(const String& name, TFieldType dataType, Integer size, bool required) {
  // The count is taken before the new item joins: with two definitions present the third gets
  // number 3, and keeps it if it is moved.
  return TFieldDef::Create(this, name, dataType, size, required, Count() + 1);
}

void TFieldDefs::Update() {
  if (FUpdated || !DataSet())
    return;
  DataSet()->InitFieldDefs();
  // Set only after InitFieldDefs returns, so when that raises the definitions stay stale and the
  // next call tries again.
  FUpdated = true;
}

// A type without a case here yields nil, and CreateField then raises SNoFieldClass.
TFieldClass DefaultFieldClass(TFieldType type) {
  switch (type) {
  case ftString:
    return TStringField::StaticClass();
  case ftSmallint:
    return TSmallintField::StaticClass();
  case ftInteger:
    return TIntegerField::StaticClass();
  case ftWord:
    return TWordField::StaticClass();
  case ftBoolean:
    return TBooleanField::StaticClass();
  case ftFloat:
    return TFloatField::StaticClass();
  case ftCurrency:
    return TCurrencyField::StaticClass();
  case ftBCD:
    return TBCDField::StaticClass();
  case ftDate:
    return TDateField::StaticClass();
  case ftTime:
    return TTimeField::StaticClass();
  case ftDateTime:
    return TDateTimeField::StaticClass();
  case ftBytes:
    return TBytesField::StaticClass();
  case ftVarBytes:
    return TVarBytesField::StaticClass();
  case ftAutoInc:
    return TAutoIncField::StaticClass();
  case ftBlob:
    return TBlobField::StaticClass();
  case ftMemo:
    return TMemoField::StaticClass();
  case ftGraphic:
    return TGraphicField::StaticClass();
  case ftLargeint:
    return TLargeintField::StaticClass();
  case ftWideString:
    return TWideStringField::StaticClass();
  case ftWideMemo:
    return TWideMemoField::StaticClass();
  default:
    return nullptr;
  }
}

} // namespace vcl
