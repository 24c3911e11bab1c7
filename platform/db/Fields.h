#pragma once
// Fields: the typed view of one column (or calculated value) of a dataset's current record.
//
// A field reads and writes its value through the dataset in its native buffer format:
//   ftString          8-bit text (system code page), zero-terminated: Size + 1 bytes
//   ftWideString      UTF-16 text, zero-terminated: (Size + 1) * 2 bytes
//   ftSmallint        int16            ftWord       uint16
//   ftInteger, ftAutoInc  int32        ftLargeint   int64
//   ftFloat, ftCurrency   double       ftBCD        Currency (int64 count of 1/10000)
//   ftBoolean         16 bits, non-zero is true (written as $FFFF)
//   ftDate            int32 time-stamp day number
//   ftTime            int32 milliseconds of the day
//   ftDateTime        double, the whole time stamp in milliseconds
//   ftBytes           Size raw bytes
//   ftVarBytes        uint16 length, then Size bytes
//   ftBlob, ftMemo, ftWideMemo, ftGraphic: no buffer; through the dataset's CreateBlobStream
// A value the field cannot hold (out of range, too long, a text it cannot read) raises
// EDatabaseError (or the Variant's conversion error) before anything is written.
#include "platform/classes/Component.h"
#include "platform/classes/Lists.h"
#include "platform/classes/Streams.h"
#include "platform/classes/Strings.h"
#include "platform/db/DBTypes.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Variant.h"

#include <cstring>
#include <functional>
#include <optional>
#include <vector>

namespace vcl {

class TFields;

using TFieldNotifyEvent = std::function<void(TField* Sender)>;
using TFieldGetTextEvent = std::function<void(TField* Sender, String& Text, bool DisplayText)>;
using TFieldSetTextEvent = std::function<void(TField* Sender, const String& Text)>;

enum TAlignment : uint8_t { taLeftJustify, taRightJustify, taCenter };
const TEnumInfo& AlignmentInfo();

// The native buffer of one value, zero-filled: in place for fixed-size values and short texts,
// so that reading a field allocates nothing; on the heap for larger ones.
class TFieldBuffer {
public:
  // Inline, with the common sizes cleared in place, since every field read makes one.
  explicit TFieldBuffer(size_t size) : FSize(size) {
    std::memset(FInline, 0, 16);
    if (size > InlineSize)
      FHeap.assign(size, 0);
    else if (size > 16)
      std::memset(FInline + 16, 0, size - 16);
  }
  TFieldBuffer(const TFieldBuffer&) = delete;
  TFieldBuffer& operator=(const TFieldBuffer&) = delete;

  Byte* data() { return FHeap.empty() ? FInline : FHeap.data(); }
  Byte* begin() { return data(); }
  Byte* end() { return data() + FSize; }
  size_t size() const { return FSize; }

private:
  static constexpr size_t InlineSize = 256;
  Byte FInline[InlineSize];
  std::vector<Byte> FHeap;
  size_t FSize;
};

// One read of a field's native buffer: in place where the dataset keeps the value in that
// format (GetFieldDataInPlace), else copied into a zero-filled buffer of its own. Data is nil
// when the field is NULL. Readers that change the bytes they read make a copy of their own.
class TFieldRead {
public:
  // Inline (in DataSet.h), since every typed read makes one.
  explicit TFieldRead(const TField& field);
  TFieldRead(const TFieldRead&) = delete;
  TFieldRead& operator=(const TFieldRead&) = delete;

  const Byte* Data() const { return FData; }

private:
  void Copy(const TField& field);

  const Byte* FData = nullptr;
  std::optional<TFieldBuffer> FCopy;
};

class TField : public TComponent {
  VCL_CLASS(TField, TComponent)

  // Leaves the dataset, closing it first when it is open.
  void Destroy() override;

  TDataSet* DataSet() const { return FDataSet; }
  // Moves the field to another dataset (or none); both must be inactive.
  virtual void SetDataSet(TDataSet* value);
  const String& FieldName() const { return FFieldName; }
  void SetFieldName(const String& value);
  // The column number from 1 for a bound data field; 0 unbound; -1 for calculated and lookup
  // fields.
  Integer FieldNo() const { return FFieldNo; }
  TFieldKind FieldKind() const { return FFieldKind; }
  void SetFieldKind(TFieldKind value);
  bool Calculated() const { return FFieldKind == fkCalculated; }
  void SetCalculated(bool value) { SetFieldKind(value ? fkCalculated : fkData); }
  bool Lookup() const { return FFieldKind == fkLookup; }
  void SetLookup(bool value) { SetFieldKind(value ? fkLookup : fkData); }
  TFieldType DataType() const { return FDataType; }
  // The size the definition gives (characters, bytes, decimals); see each class.
  Integer Size() const { return FSize; }
  virtual void SetSize(Integer value);
  // Bytes of the native buffer.
  Integer DataSize() const { return GetDataSize(); }
  // For calculated and lookup fields the offset of their presence byte in the dataset's
  // calculated area; for blob fields their number among the blob fields.
  Integer Offset() const { return FOffset; }
  virtual bool IsBlob() const { return false; }
  // The position in the dataset's fields.
  Integer Index() const;
  void SetIndex(Integer value);

  String DisplayLabel() const { return FDisplayLabel.empty() ? FFieldName : FDisplayLabel; }
  void SetDisplayLabel(const String& value);
  // The label, or the name when there is none.
  String DisplayName() const { return DisplayLabel(); }
  Integer DisplayWidth() const { return FDisplayWidth > 0 ? FDisplayWidth : GetDefaultWidth(); }
  void SetDisplayWidth(Integer value);
  TAlignment Alignment() const { return FAlignment; }
  void SetAlignment(TAlignment value);
  bool Visible() const { return FVisible; }
  void SetVisible(bool value);
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool value);
  bool Required() const { return FRequired; }
  void SetRequired(bool value) { FRequired = value; }
  bool Transliterate() const { return FTransliterate; }
  void SetTransliterate(bool value) { FTransliterate = value; }
  TProviderFlags ProviderFlags() const { return FProviderFlags; }
  void SetProviderFlags(TProviderFlags value) { FProviderFlags = value; }
  // Not read-only, of a modifiable dataset, and a data field or in the set-key state.
  bool CanModify() const;

  // A lookup field takes its value from LookupResultField of the LookupDataSet record whose
  // LookupKeyFields equal this dataset's KeyFields.
  TDataSet* LookupDataSet() const { return FLookupDataSet; }
  void SetLookupDataSet(TDataSet* value);
  const String& KeyFields() const { return FKeyFields; }
  void SetKeyFields(const String& value) { FKeyFields = value; }
  const String& LookupKeyFields() const { return FLookupKeyFields; }
  void SetLookupKeyFields(const String& value) { FLookupKeyFields = value; }
  const String& LookupResultField() const { return FLookupResultField; }
  void SetLookupResultField(const String& value) { FLookupResultField = value; }

  // The value; Null when the field is NULL.
  Variant Value() const { return GetAsVariant(); }
  void SetValue(const Variant& value) { SetAsVariant(value); }
  Variant AsVariant() const { return GetAsVariant(); }
  String AsString() const { return GetAsString(); }
  Integer AsInteger() const { return GetAsInteger(); }
  Int64 AsLargeInt() const { return GetAsLargeInt(); }
  double AsFloat() const { return GetAsFloat(); }
  Currency AsCurrency() const { return GetAsCurrency(); }
  bool AsBoolean() const { return GetAsBoolean(); }
  TDateTime AsDateTime() const { return GetAsDateTime(); }
  TBytes AsBytes() const { return GetAsBytes(); }
  // The value as it is edited, and as it is shown; OnGetText can replace both.
  String Text() const;
  void SetText(const String& value);
  String DisplayText() const;
  bool IsNull() const;
  // Makes the field NULL.
  virtual void Clear();
  // Null or Empty clears; a text, number, Boolean, date or byte array goes through the
  // setter of its kind; anything else through Value.
  void AssignValue(const Variant& value);
  // From another field: its value.
  void Assign(TPersistent* source) override;
  // The value of the record as it was fetched, and the new value of the record being
  // edited (read through the old-value and new-value states).
  Variant OldValue() const;
  Variant NewValue() const;
  void SetNewValue(const Variant& value);

  // Called by the dataset's SetFieldData before a value is stored: OnValidate, which may
  // read the new value through the field and raise to refuse it. buffer nil is NULL.
  virtual void Validate(const void* buffer);
  // Asks the data-aware controls to focus the field.
  void FocusControl();

  // Reads the native buffer from the dataset; false when the field is NULL. buffer nil only
  // asks whether there is a value.
  bool GetData(void* buffer) const;
  // Writes the native buffer through the dataset; nil makes the field NULL.
  void SetData(const void* buffer);

  const TFieldNotifyEvent& OnChange() const { return FOnChange; }
  void SetOnChange(TFieldNotifyEvent value) { FOnChange = std::move(value); }
  const TFieldNotifyEvent& OnValidate() const { return FOnValidate; }
  void SetOnValidate(TFieldNotifyEvent value) { FOnValidate = std::move(value); }
  const TFieldGetTextEvent& OnGetText() const { return FOnGetText; }
  void SetOnGetText(TFieldGetTextEvent value) { FOnGetText = std::move(value); }
  const TFieldSetTextEvent& OnSetText() const { return FOnSetText; }
  void SetOnSetText(TFieldSetTextEvent value) { FOnSetText = std::move(value); }

  // Typed accessors; the base bodies raise "Cannot access field '%s' as %s".
  virtual void SetAsString(const String& value);
  virtual void SetAsInteger(Integer value);
  virtual void SetAsLargeInt(Int64 value);
  virtual void SetAsFloat(double value);
  virtual void SetAsCurrency(Currency value);
  virtual void SetAsBoolean(bool value);
  virtual void SetAsDateTime(TDateTime value);
  virtual void SetAsBytes(const TBytes& value);
  virtual void SetAsVariant(const Variant& value);

protected:
  explicit TField(TComponent* owner);
  void Notification(TComponent* component, TOperation operation) override;

  virtual Integer GetDataSize() const { return 0; }
  virtual Integer GetDefaultWidth() const { return 10; }
  virtual String GetAsString() const;
  virtual Integer GetAsInteger() const;
  virtual Int64 GetAsLargeInt() const;
  virtual double GetAsFloat() const;
  virtual Currency GetAsCurrency() const;
  virtual bool GetAsBoolean() const;
  virtual TDateTime GetAsDateTime() const;
  virtual TBytes GetAsBytes() const;
  virtual Variant GetAsVariant() const;
  // The text as edited (displayText false) or shown; AsString unless a class knows better.
  virtual void GetText(String& text, bool displayText) const;
  // What the field does when its dataset binds (true) or unbinds it.
  virtual void Bind(bool binding);
  // Drops what the field keeps of the record being edited (blob fields: Modified).
  virtual void FreeBuffers() {}
  // OnChange; the dataset calls it when the field's value changed.
  virtual void Change();
  // Computes a lookup field's value from its lookup dataset.
  void CalcLookupValue();

  void SetDataType(TFieldType value) { FDataType = value; }
  void CheckInactive() const;
  [[noreturn]] void AccessError(const char16_t* typeName) const;
  [[noreturn]] void RangeError(const String& value, const String& min, const String& max) const;
  [[noreturn]] void TooLongError(Integer length, Integer most) const;
  [[noreturn]] void TextError(const TResStringRec& message, const String& text) const;
  [[noreturn]] void ValueError() const;
  // The dataset; EDatabaseError "Field '%s' has no dataset" when there is none.
  TDataSet* CheckDataSet() const;
  // Tells an open dataset's controls that the field's display changed.
  void PropertyChanged(bool layoutAffected);
  // Null or Empty clears the field and a text goes through SetAsString; false for any other
  // value, which the caller converts itself.
  bool AssignNullOrText(const Variant& value);
  // A number through SetAsFloat (floating point and dates) or SetAsLargeInt (the rest).
  void AssignNumber(const Variant& value);
  // A blank text clears the field and gives false; otherwise read(text, value) reads it, and a
  // text it cannot read raises message.
  template <class T, class Read>
  bool ReadText(const String& text, const TResStringRec& message, Read&& read, T& value) {
    if (Trim(text).empty()) {
      Clear();
      return false;
    }
    if (!read(text, value))
      TextError(message, text);
    return true;
  }
  // The native buffer for reading: DataSize bytes (at least 16), zero-filled.
  TFieldBuffer ReadBuffer() const;

private:
  bool IsDisplayLabelStored() const { return !FDisplayLabel.empty(); }
  bool IsDisplayWidthStored() const { return FDisplayWidth > 0; }

  TDataSet* FDataSet = nullptr;
  String FFieldName;
  Integer FFieldNo = 0;
  TFieldKind FFieldKind = fkData;
  TFieldType FDataType = ftUnknown;
  Integer FSize = 0;
  Integer FOffset = 0;
  String FDisplayLabel;
  Integer FDisplayWidth = 0;
  TAlignment FAlignment = taLeftJustify;
  bool FVisible = true;
  bool FReadOnly = false;
  bool FRequired = false;
  bool FTransliterate = false;
  TProviderFlags FProviderFlags{pfInUpdate, pfInWhere};
  TDataSet* FLookupDataSet = nullptr;
  String FKeyFields;
  String FLookupKeyFields;
  String FLookupResultField;
  // While OnValidate runs: reads see the value being validated.
  bool FValidating = false;
  const void* FValueBuffer = nullptr;
  TFieldNotifyEvent FOnChange;
  TFieldNotifyEvent FOnValidate;
  TFieldGetTextEvent FOnGetText;
  TFieldSetTextEvent FOnSetText;

  friend class TDataSet;
  friend class TFields;
  friend class TFieldDef;
  friend class TFieldRead;
};

// Text in 8-bit characters (system code page).
class TStringField : public TField {
  VCL_CLASS(TStringField, TField)

  static TStringField* Create(TComponent* owner) { return Construct(new TStringField(owner)); }

  // The text ends at the first zero byte; Size counts bytes.
  void SetSize(Integer value) override;
  void SetAsString(const String& value) override;
  void SetAsInteger(Integer value) override;
  void SetAsLargeInt(Int64 value) override;
  void SetAsFloat(double value) override;
  void SetAsBoolean(bool value) override;
  void SetAsDateTime(TDateTime value) override;
  void SetAsVariant(const Variant& value) override;

protected:
  explicit TStringField(TComponent* owner);
  Integer GetDataSize() const override { return Size() + 1; }
  Integer GetDefaultWidth() const override { return Size(); }
  String GetAsString() const override;
  Integer GetAsInteger() const override;
  Int64 GetAsLargeInt() const override;
  double GetAsFloat() const override;
  bool GetAsBoolean() const override;
  TDateTime GetAsDateTime() const override;
  Variant GetAsVariant() const override;
};

// Text in UTF-16 code units; Size counts code units.
class TWideStringField : public TStringField {
  VCL_CLASS(TWideStringField, TStringField)

  static TWideStringField* Create(TComponent* owner) {
    return Construct(new TWideStringField(owner));
  }
  void SetAsString(const String& value) override;

protected:
  explicit TWideStringField(TComponent* owner);
  Integer GetDataSize() const override { return (Size() + 1) * 2; }
  String GetAsString() const override;
};

// The base of the number fields: right-aligned.
class TNumericField : public TField {
  VCL_CLASS(TNumericField, TField)

protected:
  explicit TNumericField(TComponent* owner);
};

// A 32-bit integer; also the base of the 16-bit and auto-increment fields. MinValue and
// MaxValue narrow the range when either is not 0.
class TIntegerField : public TNumericField {
  VCL_CLASS(TIntegerField, TNumericField)

  static TIntegerField* Create(TComponent* owner) { return Construct(new TIntegerField(owner)); }

  Integer MinValue() const { return FMinValue; }
  void SetMinValue(Integer value) { FMinValue = value; }
  Integer MaxValue() const { return FMaxValue; }
  void SetMaxValue(Integer value) { FMaxValue = value; }
  void SetAsString(const String& value) override;
  void SetAsInteger(Integer value) override;
  void SetAsLargeInt(Int64 value) override;
  void SetAsFloat(double value) override;
  void SetAsVariant(const Variant& value) override;

protected:
  explicit TIntegerField(TComponent* owner);
  TIntegerField(TComponent* owner, TFieldType type, Int64 minRange, Int64 maxRange);
  Integer GetDataSize() const override;
  String GetAsString() const override;
  Integer GetAsInteger() const override;
  Int64 GetAsLargeInt() const override;
  double GetAsFloat() const override;
  Currency GetAsCurrency() const override;
  Variant GetAsVariant() const override;
  bool GetValue(Int64& value) const;

private:
  Int64 FMinRange;
  Int64 FMaxRange;
  Integer FMinValue = 0;
  Integer FMaxValue = 0;
};

class TSmallintField : public TIntegerField {
  VCL_CLASS(TSmallintField, TIntegerField)

  static TSmallintField* Create(TComponent* owner) { return Construct(new TSmallintField(owner)); }

protected:
  explicit TSmallintField(TComponent* owner);
};

class TWordField : public TIntegerField {
  VCL_CLASS(TWordField, TIntegerField)

  static TWordField* Create(TComponent* owner) { return Construct(new TWordField(owner)); }

protected:
  explicit TWordField(TComponent* owner);
};

class TAutoIncField : public TIntegerField {
  VCL_CLASS(TAutoIncField, TIntegerField)

  static TAutoIncField* Create(TComponent* owner) { return Construct(new TAutoIncField(owner)); }

protected:
  explicit TAutoIncField(TComponent* owner);
};

// A 64-bit integer. A floating-point value is rounded half to even.
class TLargeintField : public TNumericField {
  VCL_CLASS(TLargeintField, TNumericField)

  static TLargeintField* Create(TComponent* owner) { return Construct(new TLargeintField(owner)); }

  void SetAsString(const String& value) override;
  void SetAsInteger(Integer value) override { SetAsLargeInt(value); }
  void SetAsLargeInt(Int64 value) override;
  void SetAsFloat(double value) override;
  void SetAsVariant(const Variant& value) override;

protected:
  explicit TLargeintField(TComponent* owner);
  Integer GetDataSize() const override { return 8; }
  Integer GetDefaultWidth() const override { return 15; }
  String GetAsString() const override;
  Integer GetAsInteger() const override;
  Int64 GetAsLargeInt() const override;
  double GetAsFloat() const override;
  Currency GetAsCurrency() const override;
  Variant GetAsVariant() const override;
  bool GetValue(Int64& value) const;
};

// A double. The text shows Precision significant digits; a currency field shows its display
// text as an amount of money.
class TFloatField : public TNumericField {
  VCL_CLASS(TFloatField, TNumericField)

  static TFloatField* Create(TComponent* owner) { return Construct(new TFloatField(owner)); }

  bool IsCurrency() const { return FCurrency; }
  void SetCurrency(bool value) { FCurrency = value; }
  Integer Precision() const { return FPrecision; }
  void SetPrecision(Integer value);
  double MinValue() const { return FMinValue; }
  void SetMinValue(double value) { FMinValue = value; }
  double MaxValue() const { return FMaxValue; }
  void SetMaxValue(double value) { FMaxValue = value; }
  void SetAsString(const String& value) override;
  void SetAsInteger(Integer value) override { SetAsFloat(value); }
  void SetAsLargeInt(Int64 value) override { SetAsFloat(static_cast<double>(value)); }
  void SetAsFloat(double value) override;
  void SetAsCurrency(Currency value) override { SetAsFloat(value.ToDouble()); }
  void SetAsVariant(const Variant& value) override;

protected:
  explicit TFloatField(TComponent* owner);
  Integer GetDataSize() const override { return 8; }
  String GetAsString() const override;
  Integer GetAsInteger() const override;
  Int64 GetAsLargeInt() const override;
  double GetAsFloat() const override;
  Currency GetAsCurrency() const override;
  Variant GetAsVariant() const override;
  void GetText(String& text, bool displayText) const override;

private:
  bool FCurrency = false;
  Integer FPrecision = 15;
  double FMinValue = 0;
  double FMaxValue = 0;
};

class TCurrencyField : public TFloatField {
  VCL_CLASS(TCurrencyField, TFloatField)

  static TCurrencyField* Create(TComponent* owner) { return Construct(new TCurrencyField(owner)); }

protected:
  explicit TCurrencyField(TComponent* owner);
};

// A fixed-point number held exactly as a Currency; values are rounded half to even to Size
// decimals (at most 4). Precision is informative.
class TBCDField : public TNumericField {
  VCL_CLASS(TBCDField, TNumericField)

  static TBCDField* Create(TComponent* owner) { return Construct(new TBCDField(owner)); }

  Integer Precision() const { return FPrecision; }
  void SetPrecision(Integer value) { FPrecision = value; }
  void SetSize(Integer value) override;
  void SetAsString(const String& value) override;
  void SetAsInteger(Integer value) override {
    SetAsCurrency(Currency::FromRaw(Int64(value) * 10000));
  }
  void SetAsLargeInt(Int64 value) override;
  void SetAsFloat(double value) override;
  void SetAsCurrency(Currency value) override;
  void SetAsVariant(const Variant& value) override;

protected:
  explicit TBCDField(TComponent* owner);
  Integer GetDataSize() const override { return 8; }
  String GetAsString() const override;
  Integer GetAsInteger() const override;
  Int64 GetAsLargeInt() const override;
  double GetAsFloat() const override;
  Currency GetAsCurrency() const override;
  Variant GetAsVariant() const override;
  bool GetValue(Currency& value) const;

private:
  Integer FPrecision = 18;
};

// A Boolean in 16 bits. DisplayValues "yes;no" replaces the texts of true and false.
class TBooleanField : public TField {
  VCL_CLASS(TBooleanField, TField)

  static TBooleanField* Create(TComponent* owner) { return Construct(new TBooleanField(owner)); }

  const String& DisplayValues() const { return FDisplayValues; }
  void SetDisplayValues(const String& value) { FDisplayValues = value; }
  void SetAsString(const String& value) override;
  void SetAsBoolean(bool value) override;
  void SetAsVariant(const Variant& value) override;

protected:
  explicit TBooleanField(TComponent* owner);
  Integer GetDataSize() const override { return 2; }
  Integer GetDefaultWidth() const override { return 5; }
  String GetAsString() const override;
  bool GetAsBoolean() const override;
  Variant GetAsVariant() const override;
  bool GetValue(bool& value) const;

private:
  String BoolText(bool value) const;
  String FDisplayValues;
};

// A date and time; the date and time fields keep only their part. DisplayFormat, when set,
// formats the display text (FormatDateTime).
class TDateTimeField : public TField {
  VCL_CLASS(TDateTimeField, TField)

  static TDateTimeField* Create(TComponent* owner) { return Construct(new TDateTimeField(owner)); }

  const String& DisplayFormat() const { return FDisplayFormat; }
  void SetDisplayFormat(const String& value) { FDisplayFormat = value; }
  void SetAsString(const String& value) override;
  void SetAsDateTime(TDateTime value) override;
  void SetAsFloat(double value) override { SetAsDateTime(value); }
  void SetAsVariant(const Variant& value) override;

protected:
  explicit TDateTimeField(TComponent* owner);
  TDateTimeField(TComponent* owner, TFieldType type);
  Integer GetDataSize() const override { return DataType() == ftDateTime ? 8 : 4; }
  Integer GetDefaultWidth() const override { return DataType() == ftDateTime ? 19 : 10; }
  String GetAsString() const override;
  TDateTime GetAsDateTime() const override;
  double GetAsFloat() const override { return GetAsDateTime(); }
  Variant GetAsVariant() const override;
  void GetText(String& text, bool displayText) const override;
  bool GetValue(TDateTime& value) const;
  // The value as text by the field's kind: date, time, or both.
  String ValueToText(TDateTime value) const;

private:
  String FDisplayFormat;
};

class TDateField : public TDateTimeField {
  VCL_CLASS(TDateField, TDateTimeField)

  static TDateField* Create(TComponent* owner) { return Construct(new TDateField(owner)); }

protected:
  explicit TDateField(TComponent* owner);
};

class TTimeField : public TDateTimeField {
  VCL_CLASS(TTimeField, TDateTimeField)

  static TTimeField* Create(TComponent* owner) { return Construct(new TTimeField(owner)); }

protected:
  explicit TTimeField(TComponent* owner);
};

// Raw bytes of a fixed length (Size). The text shows each byte as one character (U+0000 to
// U+00FF); writing text takes such characters only. A shorter value is padded with zeros.
class TBytesField : public TField {
  VCL_CLASS(TBytesField, TField)

  static TBytesField* Create(TComponent* owner) { return Construct(new TBytesField(owner)); }

  void SetAsString(const String& value) override;
  void SetAsBytes(const TBytes& value) override;
  void SetAsVariant(const Variant& value) override;

protected:
  explicit TBytesField(TComponent* owner);
  TBytesField(TComponent* owner, TFieldType type);
  Integer GetDataSize() const override { return Size(); }
  String GetAsString() const override;
  TBytes GetAsBytes() const override;
  Variant GetAsVariant() const override;
};

// Raw bytes of a varying length up to Size, after a 16-bit length.
class TVarBytesField : public TBytesField {
  VCL_CLASS(TVarBytesField, TBytesField)

  static TVarBytesField* Create(TComponent* owner) { return Construct(new TVarBytesField(owner)); }

  void SetAsBytes(const TBytes& value) override;

protected:
  explicit TVarBytesField(TComponent* owner);
  Integer GetDataSize() const override { return Size() + 2; }
  TBytes GetAsBytes() const override;
};

// A value of any length read and written through the dataset's blob streams. Blob and graphic
// values are bytes (text shows each byte as one character); memo values are 8-bit text in the
// system code page; wide memo values are UTF-16 (low byte first). Modified is set by the
// dataset's blob stream and cleared when the record is posted, cancelled or left.
class TBlobField : public TField {
  VCL_CLASS(TBlobField, TField)

  static TBlobField* Create(TComponent* owner) { return Construct(new TBlobField(owner)); }

  bool IsBlob() const override { return true; }
  TFieldType BlobType() const { return DataType(); }
  void SetBlobType(TFieldType value);
  bool Modified() const { return FModified; }
  void SetModified(bool value);
  // The number of bytes of the value.
  Integer BlobSize() const;
  // The whole of stream from position 0 becomes the value.
  void LoadFromStream(TStream* stream);
  // Writes the value at the stream's position.
  void SaveToStream(TStream* stream) const;
  void LoadFromFile(const String& fileName);
  void SaveToFile(const String& fileName) const;
  // Writes an empty value, which the dataset stores as NULL.
  void Clear() override;
  void SetAsString(const String& value) override;
  void SetAsBytes(const TBytes& value) override;
  void SetAsVariant(const Variant& value) override;
  void Assign(TPersistent* source) override;

protected:
  explicit TBlobField(TComponent* owner);
  TBlobField(TComponent* owner, TFieldType type);
  Integer GetDefaultWidth() const override { return 10; }
  String GetAsString() const override;
  TBytes GetAsBytes() const override;
  Variant GetAsVariant() const override;
  void GetText(String& text, bool displayText) const override;
  void FreeBuffers() override { FModified = false; }
  // The value's bytes from the text, and back, by the blob type.
  virtual TBytes TextToBytes(const String& text) const;
  virtual String BytesToText(const TBytes& bytes) const;

private:
  bool FModified = false;
};

class TMemoField : public TBlobField {
  VCL_CLASS(TMemoField, TBlobField)

  static TMemoField* Create(TComponent* owner) { return Construct(new TMemoField(owner)); }

protected:
  explicit TMemoField(TComponent* owner);
};

class TWideMemoField : public TBlobField {
  VCL_CLASS(TWideMemoField, TBlobField)

  static TWideMemoField* Create(TComponent* owner) { return Construct(new TWideMemoField(owner)); }

protected:
  explicit TWideMemoField(TComponent* owner);
};

class TGraphicField : public TBlobField {
  VCL_CLASS(TGraphicField, TBlobField)

  static TGraphicField* Create(TComponent* owner) { return Construct(new TGraphicField(owner)); }

protected:
  explicit TGraphicField(TComponent* owner);
};

// The fields of one dataset, in order. It does not own them, except that Clear frees them
// (the dataset destroys its default fields so).
class TFields : public TObject {
  VCL_CLASS(TFields, TObject)

  static TFields* Create(TDataSet* dataSet) { return Construct(new TFields(dataSet)); }

  TDataSet* DataSet() const { return FDataSet; }
  Integer Count() const { return static_cast<Integer>(FList.size()); }
  // EDatabaseError "Field index out of range" outside 0 .. Count - 1.
  TField* Fields(Integer index) const;
  TField* operator[](Integer index) const { return Fields(index); }
  Integer IndexOf(TField* field) const;
  // Locale-aware, case ignored; nil when there is none.
  TField* FindField(const String& name) const;
  // EDatabaseError "Field '%s' not found" when there is none.
  TField* FieldByName(const String& name) const;
  // The data field of that column number, or nil.
  TField* FieldByNumber(Integer fieldNo) const;
  void GetFieldNames(TStrings* list) const;
  // An empty name, or one another field has, raises EDatabaseError.
  void CheckFieldName(const String& name) const;
  // Frees the fields, last first.
  void Clear();

protected:
  explicit TFields(TDataSet* dataSet) : FDataSet(dataSet) {}

private:
  void Add(TField* field);
  void Remove(TField* field);
  void Move(TField* field, Integer index);

  TDataSet* FDataSet;
  std::vector<TField*> FList;

  friend class TField;
  friend class TDataSet;
};

// The text that names a field type ("String", "Integer", ...).
String FieldTypeName(TFieldType type);

} // namespace vcl
