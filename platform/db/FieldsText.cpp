// The text, bytes and blob fields.
#include "platform/db/DBConsts.h"
#include "platform/db/DataSet.h"
#include "platform/db/Fields.h"
#include "platform/rtl/Convert.h"
#include "platform/rtl/DateTime.h"

#include <algorithm>
#include <cstring>

namespace vcl {

namespace {

// Each byte as one character, U+0000 to U+00FF.
String BytesToChars(const TBytes& bytes) {
  // Relies on Byte being unsigned, so 0xE9 widens to U+00E9 and every byte value has a character
  // of its own.
  return String(bytes.begin(), bytes.end());
}

// The reverse of BytesToChars; false when a character is above U+00FF.
bool CharsToBytes(const String& text, TBytes& bytes) {
  // The whole text is checked before anything is assigned, so bytes is left as it was when the
  // result is false.
  if (std::any_of(text.begin(), text.end(), [](char16_t c) { return c > 0xFF; }))
    return false;
  bytes.assign(text.begin(), text.end());
  return true;
}

} // namespace

VCL_IMPLEMENT_CLASS(
    TStringField,
    {
        Property(u"Size", &TStringField::Size, &TStringField::SetSize).WithDefault(20),
        Property(u"Transliterate", &TStringField::Transliterate, &TStringField::SetTransliterate)
            .WithDefault(true),
    })

TStringField::TStringField(TComponent* owner) : TField(owner) {
  SetDataType(ftString);
  // The size of 20 and the Transliterate setting repeat the defaults declared for the properties
  // above. Change both places together.
  TField::SetSize(20);
  SetTransliterate(true);
}

void TStringField::SetSize(Integer value) {
  TField::SetSize(value);
}

// Reads the text out of the record. A null field gives an empty string. The stored text ends at
// its first zero byte or after Size bytes, whichever comes first, so a value that fills the field
// needs no terminator: with Size 5, the bytes "abcde" are read as five characters.
String TStringField::GetAsString() const {
  TFieldRead read(*this);
  const Byte* data = read.Data();
  if (!data)
    return String();
  const char* text = reinterpret_cast<const char*>(data);
  const size_t size = static_cast<size_t>(Size());
  if (!Transliterate() || !DataSet()->TranslatesText())
    return AnsiToString(std::string_view(text, strnlen(text, size)));
  // Translate works in place: on a zero-terminated copy, never on the dataset's record.
  TFieldBuffer copy(size + 1);
  char* translated = reinterpret_cast<char*>(copy.data());
  std::memcpy(translated, text, strnlen(text, size));
  // Translation works on the ANSI bytes, so it has to come before the conversion to String. The
  // length is measured again afterwards, on the translated text.
  DataSet()->Translate(translated, translated, false);
  return AnsiToString(std::string_view(translated, strnlen(translated, size)));
}

// Size limits the ANSI bytes, not the characters, so a character that takes two bytes in the code
// page counts twice. The check has to come before the memcpy, which has no bound of its own.
void TStringField::SetAsString(const String& value) {
  TDataSet* dataSet = CheckDataSet();
  AnsiString bytes = StringToAnsi(value);
  if (static_cast<Integer>(bytes.size()) > Size())
    TooLongError(static_cast<Integer>(bytes.size()), Size());
  TFieldBuffer buffer = ReadBuffer();
  std::memcpy(buffer.data(), bytes.data(), bytes.size());
  char* text = reinterpret_cast<char*>(buffer.data());
  // Here the last argument is true, for text on its way into the record; GetAsString passes false
  // for the way out.
  if (Transliterate())
    dataSet->Translate(text, text, true);
  SetData(buffer.data());
}

// Null is tested first because GetAsString turns it into an empty string, which would fail to
// parse; a null field reads as 0 instead. The other numeric, boolean and date getters follow the
// same pattern. Their final return relies on TextError not coming back after a failed parse.
Integer TStringField::GetAsInteger() const {
  if (IsNull())
    return 0;
  String text = GetAsString();
  Integer value;
  if (!TryStrToInt(text, value))
    TextError(SInvalidIntegerValue, text);
  return value;
}

Int64 TStringField::GetAsLargeInt() const {
  if (IsNull())
    return 0;
  String text = GetAsString();
  Int64 value;
  if (!TryStrToInt64(text, value))
    TextError(SInvalidIntegerValue, text);
  return value;
}

double TStringField::GetAsFloat() const {
  if (IsNull())
    return 0;
  String text = GetAsString();
  double value;
  if (!TryStrToFloat(text, value))
    TextError(SInvalidFloatValue, text);
  return value;
}

bool TStringField::GetAsBoolean() const {
  if (IsNull())
    return false;
  String text = GetAsString();
  bool value;
  if (!TryStrToBool(text, value))
    TextError(SInvalidBoolValue, text);
  return value;
}

// A null field gives 0, which as a TDateTime is midnight on 30 December 1899. Callers that must
// tell the two apart have to ask IsNull.
TDateTime TStringField::GetAsDateTime() const {
  if (IsNull())
    return 0;
  String text = GetAsString();
  TDateTime value;
  if (!TryStrToDateTime(text, value))
    TextError(SInvalidDateTimeValue, text);
  return value;
}

// Keeps null apart from an empty text, which GetAsString alone does not.
Variant TStringField::GetAsVariant() const {
  if (IsNull())
    return Null();
  return GetAsString();
}

// The typed setters format the value and hand it to SetAsString, so the size limit applies to the
// text: 12345 needs five bytes and ends in TooLongError when Size is 3.
void TStringField::SetAsInteger(Integer value) {
  SetAsString(IntToStr(value));
}

void TStringField::SetAsLargeInt(Int64 value) {
  SetAsString(IntToStr(value));
}

void TStringField::SetAsFloat(double value) {
  SetAsString(FloatToStr(value));
}

void TStringField::SetAsBoolean(bool value) {
  // The true argument asks for the words instead of the numbers "-1" and "0".
  SetAsString(BoolToStr(value, true));
}

void TStringField::SetAsDateTime(TDateTime value) {
  SetAsString(DateTimeToStr(value));
}

void TStringField::SetAsVariant(const Variant& value) {
  // A true result means the value has already been dealt with, so the general conversion is
  // skipped.
  if (!AssignNullOrText(value))
    SetAsString(value.AsString());
}

VCL_IMPLEMENT_CLASS(TWideStringField)

TWideStringField::TWideStringField(TComponent* owner) : TStringField(owner) {
  SetDataType(ftWideString);
  SetTransliterate(false);
}

// Size counts UTF-16 units here, each two bytes wide, so unit i starts at byte 2 * i. Reading
// stops at the first zero unit or after Size units. No code page conversion or Translate call
// takes part.
String TWideStringField::GetAsString() const {
  TFieldRead read(*this);
  const Byte* data = read.Data();
  if (!data)
    return String();
  String text;
  for (Integer i = 0; i < Size(); ++i) {
    char16_t unit = ReadValue<char16_t>(data + 2 * i);
    if (unit == 0)
      break;
    text.push_back(unit);
  }
  return text;
}

void TWideStringField::SetAsString(const String& value) {
  CheckDataSet();
  // The limit is in UTF-16 units, not in ANSI bytes as in TStringField: with Size 20, up to 40
  // bytes are copied. A character outside the basic plane takes two units.
  if (Length(value) > Size())
    TooLongError(Length(value), Size());
  TFieldBuffer buffer = ReadBuffer();
  std::memcpy(buffer.data(), value.data(), value.size() * 2);
  SetData(buffer.data());
}

VCL_IMPLEMENT_CLASS(TBytesField,
                    {Property(u"Size", &TBytesField::Size, &TBytesField::SetSize).WithDefault(16)})

TBytesField::TBytesField(TComponent* owner) : TBytesField(owner, ftBytes) {}

// Shared with TVarBytesField, which passes its own type. The size of 16 repeats the default
// declared for the Size property.
TBytesField::TBytesField(TComponent* owner, TFieldType type) : TField(owner) {
  SetDataType(type);
  TField::SetSize(16);
}

// The field has a fixed length, and the record does not keep how many bytes were assigned. The
// result has Size bytes unless the field is null: two bytes stored in a field of Size 16 come back
// as 16.
TBytes TBytesField::GetAsBytes() const {
  TFieldRead read(*this);
  const Byte* data = read.Data();
  if (!data)
    return TBytes();
  return TBytes(data, data + Size());
}

String TBytesField::GetAsString() const {
  return BytesToChars(GetAsBytes());
}

Variant TBytesField::GetAsVariant() const {
  if (IsNull())
    return Null();
  return Variant::FromBytes(GetAsBytes());
}

void TBytesField::SetAsBytes(const TBytes& value) {
  CheckDataSet();
  // A shorter value is accepted and a longer one refused. The test guards the std::copy below,
  // which does not check the end of the buffer.
  if (static_cast<Integer>(value.size()) > Size())
    TooLongError(static_cast<Integer>(value.size()), Size());
  TFieldBuffer buffer = ReadBuffer();
  std::copy(value.begin(), value.end(), buffer.begin());
  SetData(buffer.data());
}

// Takes one byte from each character, the way GetAsString gives them out. A character above U+00FF
// goes to ValueError and is not cut down to a byte.
void TBytesField::SetAsString(const String& value) {
  TBytes bytes;
  if (!CharsToBytes(value, bytes))
    ValueError();
  SetAsBytes(bytes);
}

void TBytesField::SetAsVariant(const Variant& value) {
  if (!AssignNullOrText(value))
    SetAsBytes(value.AsBytes());
}

VCL_IMPLEMENT_CLASS(TVarBytesField)

TVarBytesField::TVarBytesField(TComponent* owner) : TBytesField(owner, ftVarBytes) {}

// The record holds a two-byte length followed by the data. The length is capped at Size, so a
// prefix of 300 in a field of Size 16 yields 16 bytes, taken from offset 2.
TBytes TVarBytesField::GetAsBytes() const {
  TFieldRead read(*this);
  const Byte* data = read.Data();
  if (!data)
    return TBytes();
  size_t length = std::min<size_t>(ReadValue<Word>(data), static_cast<size_t>(Size()));
  return TBytes(data + 2, data + 2 + length);
}

void TVarBytesField::SetAsBytes(const TBytes& value) {
  CheckDataSet();
  if (static_cast<Integer>(value.size()) > Size())
    TooLongError(static_cast<Integer>(value.size()), Size());
  TFieldBuffer buffer = ReadBuffer();
  // Writes the layout that GetAsBytes reads: the length as a Word, then the data from offset 2.
  // Size counts the data alone, without these two bytes.
  WriteValue(buffer.data(), static_cast<Word>(value.size()));
  std::copy(value.begin(), value.end(), buffer.begin() + 2);
  SetData(buffer.data());
}

VCL_IMPLEMENT_CLASS(
    TBlobField,
    {
        Property(u"BlobType", &TBlobField::BlobType, &TBlobField::SetBlobType, FieldTypeInfo())
            .WithDefault(ftBlob),
        Property(u"Size", &TBlobField::Size, &TBlobField::SetSize).WithDefault(0),
        Property(u"Transliterate", &TBlobField::Transliterate, &TBlobField::SetTransliterate),
    })

TBlobField::TBlobField(TComponent* owner) : TBlobField(owner, ftBlob) {}

// The type given here is what BlobType later reports, and it decides how TextToBytes and
// BytesToText convert.
TBlobField::TBlobField(TComponent* owner, TFieldType type) : TField(owner) {
  SetDataType(type);
}

void TBlobField::SetBlobType(TFieldType value) {
  if (!IsBlobType(value))
    ValueError();
  // The type may change only while the dataset is inactive. A type that is not a blob type is
  // turned down before that is asked.
  CheckInactive();
  SetDataType(value);
}

void TBlobField::SetModified(bool value) {
  FModified = value;
}

// Reads the whole blob into memory. The const_cast is there because CreateBlobStream takes a field
// that is not const, though the stream is opened with bmRead. When there is no stream the result
// is empty.
TBytes TBlobField::GetAsBytes() const {
  TDataSet* dataSet = CheckDataSet();
  Owned<TStream> stream(dataSet->CreateBlobStream(const_cast<TBlobField*>(this), bmRead));
  if (!stream)
    return TBytes();
  Int64 size = stream->Size();
  TBytes bytes(static_cast<size_t>(std::max<Int64>(size, 0)));
  size_t done = 0;
  while (done < bytes.size()) {
    // Read takes an Integer count, so a large blob is fetched in pieces of at most 1 << 30 bytes:
    // one of 2.5 GiB needs at least three reads.
    Integer chunk = static_cast<Integer>(std::min<size_t>(bytes.size() - done, 1 << 30));
    Integer read = stream->Read(bytes.data() + done, chunk);
    if (read <= 0)
      break;
    done += static_cast<size_t>(read);
  }
  // When the stream ends early, the bytes never read are cut off and not returned as zeros.
  bytes.resize(done);
  return bytes;
}

void TBlobField::SetAsBytes(const TBytes& value) {
  TDataSet* dataSet = CheckDataSet();
  // The write stream is opened even for an empty value. Clear depends on this, as it passes no
  // bytes and has nothing but the opening of the stream to empty the blob.
  Owned<TStream> stream(dataSet->CreateBlobStream(this, bmWrite));
  if (stream && !value.empty())
    stream->WriteBuffer(value.data(), static_cast<Integer>(value.size()));
}

void TBlobField::Clear() {
  SetAsBytes(TBytes());
}

// Asks the stream for its size without reading the contents, which makes it cheaper than
// GetAsBytes().size().
Integer TBlobField::BlobSize() const {
  TDataSet* dataSet = CheckDataSet();
  Owned<TStream> stream(dataSet->CreateBlobStream(const_cast<TBlobField*>(this), bmRead));
  return stream ? static_cast<Integer>(stream->Size()) : 0;
}

// Chooses the stored form by blob type: ANSI for ftMemo, the UTF-16 units as they lie in memory
// for ftWideMemo, and one byte per character for the rest. The text "ab" thus takes two, four and
// two bytes. BytesToText must stay its counterpart.
TBytes TBlobField::TextToBytes(const String& text) const {
  switch (BlobType()) {
  case ftMemo: {
    AnsiString bytes = StringToAnsi(text);
    return TBytes(bytes.begin(), bytes.end());
  }
  case ftWideMemo: {
    TBytes bytes(text.size() * 2);
    std::memcpy(bytes.data(), text.data(), bytes.size());
    return bytes;
  }
  default: {
    TBytes bytes;
    if (!CharsToBytes(text, bytes))
      ValueError();
    return bytes;
  }
  }
}

String TBlobField::BytesToText(const TBytes& bytes) const {
  switch (BlobType()) {
  case ftMemo:
    return AnsiToString(
        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  case ftWideMemo: {
    // The division drops an odd last byte: five bytes give two characters, and four bytes are
    // copied.
    String text(bytes.size() / 2, u'\0');
    std::memcpy(text.data(), bytes.data(), text.size() * 2);
    return text;
  }
  default:
    return BytesToChars(bytes);
  }
}

String TBlobField::GetAsString() const {
  return BytesToText(GetAsBytes());
}

void TBlobField::SetAsString(const String& value) {
  SetAsBytes(TextToBytes(value));
}

Variant TBlobField::GetAsVariant() const {
  if (IsNull())
    return Null();
  // Memo types come out as text, the others as a byte array, so binary data is not passed through
  // a text conversion.
  if (BlobType() == ftMemo || BlobType() == ftWideMemo)
    return GetAsString();
  return Variant::FromBytes(GetAsBytes());
}

void TBlobField::SetAsVariant(const Variant& value) {
  if (AssignNullOrText(value))
    return;
  // An array is stored byte for byte; other values become text first and then follow the rules of
  // TextToBytes.
  if (VarIsArray(value))
    SetAsBytes(value.AsBytes());
  else
    SetAsString(value.AsString());
}

// A memo gives its full text only when displayText is false, as for editing. In the other cases
// the result is a marker in brackets, in capitals when there is a value and in small letters when
// the field is null: "(MEMO)" or "(memo)".
void TBlobField::GetText(String& text, bool displayText) const {
  bool memo = BlobType() == ftMemo || BlobType() == ftWideMemo;
  if (memo && !displayText) {
    text = GetAsString();
    return;
  }
  String kind;
  switch (BlobType()) {
  case ftMemo:
    kind = u"MEMO";
    break;
  case ftWideMemo:
    kind = u"WIDEMEMO";
    break;
  case ftGraphic:
    kind = u"GRAPHIC";
    break;
  default:
    kind = u"BLOB";
  }
  text = u"(" + (IsNull() ? LowerCase(kind) : kind) + u")";
}

void TBlobField::LoadFromStream(TStream* stream) {
  TDataSet* dataSet = CheckDataSet();
  Owned<TStream> blob(dataSet->CreateBlobStream(this, bmWrite));
  if (blob)
    blob->CopyFrom(stream, 0);
}

void TBlobField::SaveToStream(TStream* stream) const {
  // The blob is read completely before the target is touched. An empty or null blob writes
  // nothing.
  TBytes bytes = GetAsBytes();
  if (!bytes.empty())
    stream->WriteBuffer(bytes.data(), static_cast<Integer>(bytes.size()));
}

void TBlobField::LoadFromFile(const String& fileName) {
  Owned<TFileStream> stream(TFileStream::Create(fileName, fmOpenRead));
  LoadFromStream(stream.get());
}

void TBlobField::SaveToFile(const String& fileName) const {
  // fmCreate replaces a file that already exists, so saving an empty blob leaves an empty file.
  Owned<TFileStream> stream(TFileStream::Create(fileName, fmCreate));
  SaveToStream(stream.get());
}

void TBlobField::Assign(TPersistent* source) {
  // String lists are taken as their joined text and stored by blob type; other sources are left to
  // the base class.
  if (auto* strings = dynamic_cast<TStrings*>(source)) {
    SetAsString(strings->Text());
    return;
  }
  inherited::Assign(source);
}

VCL_IMPLEMENT_CLASS(TMemoField)

TMemoField::TMemoField(TComponent* owner) : TBlobField(owner, ftMemo) {
  SetTransliterate(true);
}

VCL_IMPLEMENT_CLASS(TWideMemoField)

TWideMemoField::TWideMemoField(TComponent* owner) : TBlobField(owner, ftWideMemo) {}

VCL_IMPLEMENT_CLASS(TGraphicField)

TGraphicField::TGraphicField(TComponent* owner) : TBlobField(owner, ftGraphic) {}

} // namespace vcl
