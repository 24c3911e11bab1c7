// The field base class and the dataset's field list.
#include "platform/db/Fields.h"

#include "platform/db/DBConsts.h"
#include "platform/db/DataSet.h"
#include "platform/rtl/Convert.h"

#include <algorithm>
#include <cstring>

namespace vcl {

// The names must stand in the order of the TAlignment values. The static is built on the first
// call, so class registration during start-up can use it.
const TEnumInfo& AlignmentInfo() {
  static const TEnumInfo info{u"TAlignment", {u"taLeftJustify", u"taRightJustify", u"taCenter"}};
  return info;
}

String FieldTypeName(TFieldType type) {
  static const char16_t* const names[] = {
      u"Unknown",  u"String", u"SmallInt", u"Integer", u"Word",     u"Boolean",    u"Float",
      u"Currency", u"BCD",    u"Date",     u"Time",    u"DateTime", u"Bytes",      u"VarBytes",
      u"AutoInc",  u"Blob",   u"Memo",     u"Graphic", u"LargeInt", u"WideString", u"WideMemo"};
  // Catches a missing or extra name, but not a wrong order: the names are indexed by the enum
  // value.
  static_assert(std::size(names) == FieldTypeCount);
  return type < FieldTypeCount ? String(names[type]) : String(u"Unknown");
}

VCL_IMPLEMENT_CLASS(
    TField,
    {
        Property(u"Alignment", &TField::Alignment, &TField::SetAlignment, AlignmentInfo())
            .WithDefault(taLeftJustify),
        Property(u"DisplayLabel", &TField::DisplayLabel, &TField::SetDisplayLabel)
            .WithStored(&TField::IsDisplayLabelStored),
        Property(u"DisplayWidth", &TField::DisplayWidth, &TField::SetDisplayWidth)
            .WithStored(&TField::IsDisplayWidthStored),
        Property(u"FieldKind", &TField::FieldKind, &TField::SetFieldKind, FieldKindInfo())
            .WithDefault(fkData),
        Property(u"FieldName", &TField::FieldName, &TField::SetFieldName),
        Property(u"KeyFields", &TField::KeyFields, &TField::SetKeyFields).WithDefault(u""),
        Property(u"LookupDataSet", &TField::LookupDataSet, &TField::SetLookupDataSet),
        Property(u"LookupKeyFields", &TField::LookupKeyFields, &TField::SetLookupKeyFields)
            .WithDefault(u""),
        Property(u"LookupResultField", &TField::LookupResultField, &TField::SetLookupResultField)
            .WithDefault(u""),
        Property(u"ReadOnly", &TField::ReadOnly, &TField::SetReadOnly).WithDefault(false),
        Property(u"Required", &TField::Required, &TField::SetRequired).WithDefault(false),
        Property(u"Visible", &TField::Visible, &TField::SetVisible).WithDefault(true),
    })

TField::TField(TComponent* owner) : TComponent(owner) {}

// The dataset is closed before the field leaves it. FDataSet is tested again afterwards because
// closing can detach the field, as TFields::Clear does by setting it to nil.
void TField::Destroy() {
  if (FDataSet) {
    if (FDataSet->Active())
      FDataSet->Close();
    if (FDataSet)
      FDataSet->RemoveField(this);
  }
  inherited::Destroy();
}

// All checks come before the first change, so a refused move leaves the field in its old dataset.
// The field needs a name before it can join, since CheckFieldName raises for an empty one.
void TField::SetDataSet(TDataSet* value) {
  if (value == FDataSet)
    return;
  if (FDataSet)
    FDataSet->CheckInactive();
  if (value) {
    value->CheckInactive();
    value->FFields->CheckFieldName(FFieldName);
  }
  if (FDataSet)
    FDataSet->RemoveField(this);
  if (value)
    value->AddField(this);
}

void TField::SetFieldName(const String& value) {
  // A change of case only, such as "id" to "ID", skips the check, which would find this field
  // itself and report a duplicate. Outside a dataset any name is accepted and is checked on
  // joining.
  if (FDataSet && !AnsiSameText(value, FFieldName)) {
    CheckInactive();
    FDataSet->FFields->CheckFieldName(value);
  }
  FFieldName = value;
  // An empty label means that the name is shown, so a label equal to the name is dropped and
  // follows later renames.
  if (FDisplayLabel == value)
    FDisplayLabel.clear();
}

void TField::SetFieldKind(TFieldKind value) {
  if (value == FFieldKind)
    return;
  CheckInactive();
  FFieldKind = value;
}

// Descendants derive their buffer size from this value (a string field uses Size + 1), so it must
// not change while the dataset is open. Negative values become 0.
void TField::SetSize(Integer value) {
  CheckInactive();
  FSize = std::max<Integer>(value, 0);
}

Integer TField::Index() const {
  return FDataSet ? FDataSet->FFields->IndexOf(const_cast<TField*>(this)) : -1;
}

void TField::SetIndex(Integer value) {
  if (!FDataSet)
    return;
  // Move brings an index outside the list to the nearest end.
  FDataSet->FFields->Move(this, value);
  PropertyChanged(true);
}

void TField::SetDisplayLabel(const String& value) {
  // With the name "Qty", the label "Qty" is stored as empty, so IsDisplayLabelStored is false.
  FDisplayLabel = value == FFieldName ? String() : value;
  PropertyChanged(true);
}

void TField::SetDisplayWidth(Integer value) {
  // Zero or less goes back to the default width of the field's class.
  FDisplayWidth = std::max<Integer>(value, 0);
  PropertyChanged(true);
}

void TField::SetAlignment(TAlignment value) {
  FAlignment = value;
  PropertyChanged(false);
}

void TField::SetVisible(bool value) {
  FVisible = value;
  PropertyChanged(true);
}

void TField::SetReadOnly(bool value) {
  FReadOnly = value;
  PropertyChanged(false);
}

// A field number of 0 (unbound) or -1 (calculated, lookup) refuses in every state, as does the
// read-only flag. The set-key state only bypasses the dataset's own CanModify.
bool TField::CanModify() const {
  if (!FDataSet || FFieldNo <= 0 || FReadOnly)
    return false;
  return FDataSet->State() == dsSetKey || FDataSet->CanModify();
}

void TField::SetLookupDataSet(TDataSet* value) {
  if (value == FLookupDataSet)
    return;
  CheckInactive();
  if (FLookupDataSet)
    RemoveFreeNotification(FLookupDataSet);
  FLookupDataSet = value;
  // Asks to be told when the lookup dataset is destroyed, so that Notification can clear the
  // pointer before it dangles.
  if (value)
    FreeNotification(value);
}

void TField::Notification(TComponent* component, TOperation operation) {
  inherited::Notification(component, operation);
  if (operation == opRemove && component == FLookupDataSet)
    FLookupDataSet = nullptr;
}

// OnGetText replaces the class's own text entirely: a handler that leaves its argument alone
// yields an empty text.
String TField::Text() const {
  String text;
  if (FOnGetText)
    FOnGetText(const_cast<TField*>(this), text, false);
  else
    GetText(text, false);
  return text;
}

// With a handler set nothing is stored here; the handler has to write the value itself.
void TField::SetText(const String& value) {
  if (FOnSetText)
    FOnSetText(this, value);
  else
    SetAsString(value);
}

String TField::DisplayText() const {
  String text;
  if (FOnGetText)
    FOnGetText(const_cast<TField*>(this), text, true);
  else
    GetText(text, true);
  return text;
}

void TField::GetText(String& text, bool) const {
  text = GetAsString();
}

// Inside OnValidate the answer comes from the pending value, where a nil buffer stands for NULL;
// otherwise the dataset is asked without copying anything.
bool TField::IsNull() const {
  if (FValidating)
    return FValueBuffer == nullptr;
  return !GetData(nullptr);
}

void TField::Clear() {
  SetData(nullptr);
}

void TField::AssignValue(const Variant& value) {
  switch (value.VarType()) {
  case varEmpty:
  case varNull:
    Clear();
    break;
  case varOleStr:
  case varString:
  case varUString:
    SetAsString(value.AsString());
    break;
  case varSmallint:
  case varInteger:
  case varShortInt:
  case varByte:
  case varWord:
    SetAsInteger(value.AsInteger());
    break;
  // Unsigned 32-bit values take the 64-bit path because they reach 4294967295, beyond the
  // 2147483647 of a signed Integer.
  case varLongWord:
  case varInt64:
  case varUInt64:
    SetAsLargeInt(value.AsInt64());
    break;
  case varSingle:
  case varDouble:
    SetAsFloat(value.AsDouble());
    break;
  case varCurrency:
    SetAsCurrency(value.AsCurrency());
    break;
  case varBoolean:
    SetAsBoolean(value.AsBoolean());
    break;
  case varDate:
    SetAsDateTime(value.AsDateTime());
    break;
  // The type code of a byte array is both flags combined; arrays of other elements fall to the
  // default.
  case varArray | varByte:
    SetAsBytes(value.AsBytes());
    break;
  default:
    SetAsVariant(value);
  }
}

void TField::Assign(TPersistent* source) {
  auto* field = dynamic_cast<TField*>(source);
  if (!field) {
    inherited::Assign(source);
    return;
  }
  // NULL is handled first, so the conversions below see only real values. Between two blob fields
  // the bytes are copied without passing through text.
  if (field->IsNull())
    Clear();
  else if (IsBlob() && field->IsBlob())
    SetAsBytes(field->AsBytes());
  else
    SetAsVariant(field->Value());
}

// The temporary state makes the ordinary getter read the record as fetched. It is restored even
// when the getter raises; otherwise the dataset would stay in dsOldValue.
Variant TField::OldValue() const {
  TDataSet* dataSet = CheckDataSet();
  TDataSetState saved = dataSet->SetTempState(dsOldValue);
  Variant result;
  TryFinally([&] { result = GetAsVariant(); }, [&] { dataSet->RestoreState(saved); });
  return result;
}

Variant TField::NewValue() const {
  TDataSet* dataSet = CheckDataSet();
  TDataSetState saved = dataSet->SetTempState(dsNewValue);
  Variant result;
  TryFinally([&] { result = GetAsVariant(); }, [&] { dataSet->RestoreState(saved); });
  return result;
}

// The value goes through the normal setter, so the class's conversions and checks apply here too.
void TField::SetNewValue(const Variant& value) {
  TDataSet* dataSet = CheckDataSet();
  TDataSetState saved = dataSet->SetTempState(dsNewValue);
  TryFinally([&] { SetAsVariant(value); }, [&] { dataSet->RestoreState(saved); });
}

void TField::Validate(const void* buffer) {
  if (!FOnValidate)
    return;
  // The buffer is borrowed for the length of the call. FValidating is a separate flag because a
  // nil buffer is itself a valid value, NULL.
  FValueBuffer = buffer;
  FValidating = true;
  // An exception from the handler passes on to the caller and refuses the value, while the cleanup
  // still runs so that later reads do not use a stale pointer.
  TryFinally([&] { FOnValidate(this); },
             [&] {
               FValidating = false;
               FValueBuffer = nullptr;
             });
}

void TField::FocusControl() {
  if (FDataSet && FDataSet->Active()) {
    TField* field = this;
    // Passes the address of a local variable, so a receiver must use it before DataEvent returns.
    FDataSet->DataEvent(deFocusControl, reinterpret_cast<NativeInt>(&field));
  }
}

// A non-nil buffer must hold at least GetDataSize bytes. During validation the pending value is
// copied instead of the dataset's.
bool TField::GetData(void* buffer) const {
  TDataSet* dataSet = CheckDataSet();
  if (FValidating) {
    if (!FValueBuffer)
      return false;
    if (buffer)
      std::memcpy(buffer, FValueBuffer, static_cast<size_t>(GetDataSize()));
    return true;
  }
  return dataSet->GetFieldData(const_cast<TField*>(this), buffer);
}

void TField::SetData(const void* buffer) {
  CheckDataSet()->SetFieldData(this, buffer);
}

// This and the accessors below are the fallbacks for conversions a class does not override.
// AccessError never returns, which is why the getters have no return statement.
String TField::GetAsString() const {
  AccessError(u"String");
}
Integer TField::GetAsInteger() const {
  AccessError(u"Integer");
}
Int64 TField::GetAsLargeInt() const {
  AccessError(u"LargeInt");
}
double TField::GetAsFloat() const {
  AccessError(u"Float");
}
Currency TField::GetAsCurrency() const {
  AccessError(u"Currency");
}
bool TField::GetAsBoolean() const {
  AccessError(u"Boolean");
}
TDateTime TField::GetAsDateTime() const {
  AccessError(u"DateTime");
}
TBytes TField::GetAsBytes() const {
  AccessError(u"Bytes");
}
Variant TField::GetAsVariant() const {
  AccessError(u"Variant");
}
void TField::SetAsString(const String&) {
  AccessError(u"String");
}
void TField::SetAsInteger(Integer) {
  AccessError(u"Integer");
}
void TField::SetAsLargeInt(Int64) {
  AccessError(u"LargeInt");
}
void TField::SetAsFloat(double) {
  AccessError(u"Float");
}
void TField::SetAsCurrency(Currency) {
  AccessError(u"Currency");
}
void TField::SetAsBoolean(bool) {
  AccessError(u"Boolean");
}
void TField::SetAsDateTime(TDateTime) {
  AccessError(u"DateTime");
}
void TField::SetAsBytes(const TBytes&) {
  AccessError(u"Bytes");
}
void TField::SetAsVariant(const Variant&) {
  AccessError(u"Variant");
}

// An empty text is not Null here: it goes to SetAsString, where the class decides, for instance by
// clearing through ReadText.
bool TField::AssignNullOrText(const Variant& value) {
  if (VarIsNull(value) || VarIsEmpty(value))
    Clear();
  else if (VarIsStr(value))
    SetAsString(value.AsString());
  else
    return false;
  return true;
}

void TField::AssignNumber(const Variant& value) {
  // A date is a count of days whose fraction is the time of day, so it must stay floating point:
  // 2.25 means six in the morning, and an integer would lose that.
  if (VarIsFloat(value) || value.VarType() == varDate)
    SetAsFloat(value.AsDouble());
  else
    SetAsLargeInt(value.AsInt64());
}

void TField::Bind(bool) {}

void TField::Change() {
  if (FOnChange)
    FOnChange(this);
}

// A missing or closed lookup dataset leaves the value as it was. The field itself must be in a
// dataset, whose key values are read without a test.
void TField::CalcLookupValue() {
  if (FLookupDataSet && FLookupDataSet->Active())
    SetAsVariant(FLookupDataSet->Lookup(FLookupKeyFields, FDataSet->FieldValues(FKeyFields),
                                        FLookupResultField));
}

void TField::CheckInactive() const {
  if (FDataSet)
    FDataSet->CheckInactive();
}

void TField::AccessError(const char16_t* typeName) const {
  DatabaseErrorFmt(SFieldAccessError, {DisplayName(), typeName}, FDataSet);
}

void TField::RangeError(const String& value, const String& min, const String& max) const {
  // The arguments follow the placeholders of the message, so here the value comes before the field
  // name, unlike in AccessError.
  DatabaseErrorFmt(SFieldRangeError, {value, DisplayName(), min, max}, FDataSet);
}

void TField::TooLongError(Integer length, Integer most) const {
  DatabaseErrorFmt(SFieldTooLong, {DisplayName(), length, most}, FDataSet);
}

void TField::TextError(const TResStringRec& message, const String& text) const {
  DatabaseErrorFmt(message, {text, DisplayName()}, FDataSet);
}

void TField::ValueError() const {
  DatabaseErrorFmt(SFieldValueError, {DisplayName()}, FDataSet);
}

TDataSet* TField::CheckDataSet() const {
  if (!FDataSet)
    DatabaseErrorFmt(SNoDataSet, {DisplayName()});
  return FDataSet;
}

void TField::PropertyChanged(bool layoutAffected) {
  // An unattached field or a closed dataset sends nothing. Layout changes, such as width or order,
  // get their own event, apart from changes in how values look.
  if (FDataSet && FDataSet->Active())
    FDataSet->DataEvent(layoutAffected ? deLayoutChange : deDataSetChange, 0);
}

TFieldBuffer TField::ReadBuffer() const {
  // A string field of size 5 needs 6 bytes and gets 16; a field whose data size is 0 still gets a
  // usable buffer.
  return TFieldBuffer(static_cast<size_t>(std::max<Integer>(GetDataSize(), 16)));
}

// FData points into FCopy, so the bytes last only as long as this object. The size rule repeats
// ReadBuffer's, so change both together.
void TFieldRead::Copy(const TField& field) {
  field.CheckDataSet();
  FCopy.emplace(static_cast<size_t>(std::max<Integer>(field.GetDataSize(), 16)));
  FData = field.GetData(FCopy->data()) ? FCopy->data() : nullptr;
}

VCL_IMPLEMENT_CLASS(TFields)

TField* TFields::Fields(Integer index) const {
  // Tested while still signed: cast to size_t, -1 would become a huge index.
  if (index < 0 || index >= Count())
    DatabaseError(SFieldIndexError, FDataSet);
  return FList[static_cast<size_t>(index)];
}

Integer TFields::IndexOf(TField* field) const {
  auto found = std::find(FList.begin(), FList.end(), field);
  return found == FList.end() ? -1 : static_cast<Integer>(found - FList.begin());
}

// A linear search that returns the first match, so its cost grows with the number of fields.
TField* TFields::FindField(const String& name) const {
  auto found = std::find_if(FList.begin(), FList.end(),
                            [&](TField* f) { return AnsiSameText(f->FieldName(), name); });
  return found == FList.end() ? nullptr : *found;
}

TField* TFields::FieldByName(const String& name) const {
  TField* field = FindField(name);
  if (!field)
    DatabaseErrorFmt(SFieldNotFound, {name}, FDataSet);
  return field;
}

// Calculated and lookup fields are passed over. Unbound data fields all have number 0, so asking
// for 0 gives the first of them.
TField* TFields::FieldByNumber(Integer fieldNo) const {
  auto found = std::find_if(FList.begin(), FList.end(), [&](TField* f) {
    return f->FieldKind() == fkData && f->FieldNo() == fieldNo;
  });
  return found == FList.end() ? nullptr : *found;
}

void TFields::GetFieldNames(TStrings* list) const {
  list->BeginUpdate();
  // EndUpdate runs even when adding a name raises, keeping the begin and end calls paired.
  TryFinally(
      [&] {
        list->Clear();
        for (TField* field : FList)
          list->Add(field->FieldName());
      },
      [&] { list->EndUpdate(); });
}

// A field already in the list matches its own name, so callers check before adding it and skip
// renames that change only the case.
void TFields::CheckFieldName(const String& name) const {
  if (name.empty())
    DatabaseError(SFieldNameMissing, FDataSet);
  if (FindField(name))
    DatabaseErrorFmt(SDuplicateFieldName, {name}, FDataSet);
}

void TFields::Clear() {
  while (!FList.empty()) {
    TField* field = FList.back();
    FList.pop_back();
    // The field is unlinked before it is freed; otherwise its Destroy would close the dataset and
    // ask for its own removal in the middle of this loop.
    field->FDataSet = nullptr;
    field->Free();
  }
}

// The list entry and the field's back pointer are set together and must stay in step. Nothing is
// checked here; SetDataSet does that beforehand.
void TFields::Add(TField* field) {
  FList.push_back(field);
  field->FDataSet = FDataSet;
}

void TFields::Remove(TField* field) {
  // Does nothing for a field not in the list, but the back pointer is cleared all the same.
  std::erase(FList, field);
  field->FDataSet = nullptr;
}

void TFields::Move(TField* field, Integer index) {
  Integer current = IndexOf(field);
  if (current < 0)
    return;
  // The limit is the last index before the removal, which is also the end of the shortened list.
  // Moving A to 2 in A, B, C leaves B, C, and inserting at 2 gives B, C, A; an index of 9 does the
  // same.
  index = std::clamp<Integer>(index, 0, Count() - 1);
  FList.erase(FList.begin() + current);
  FList.insert(FList.begin() + index, field);
}

} // namespace vcl
