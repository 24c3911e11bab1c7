// The statement hook, the Variant type test, the safe Variant conversions, byte arrays, and
// long column values to and from a caller's stream or picture.
#include "base/OrvBase.h"
#include "platform/graphics/Graphics.h"

#include <cstring>
#include <exception>

using namespace vcl;

namespace orv {

void TOrvaneSQL::StatementToOem(String& Statement) {
  LinkedSession()->FLastStatement = Statement;
}

namespace {

// The conversion, or the fallback when it raises.
template <class T, class F>
T Safely(F convert, T fallback) {
  try {
    return convert();
  } catch (const std::exception&) {
    return fallback;
  }
}

} // namespace

String TOrvaneSQL::SetVarToStr(const Variant& AValue) {
  return Safely<String>([&] { return AValue.AsString(); }, String());
}

Integer TOrvaneSQL::SetVarToInt(const Variant& AValue) {
  if (VarType(AValue) == varBoolean)
    return AValue.AsBoolean() ? 1 : 0;
  return Safely<Integer>([&] { return AValue.AsInteger(); }, 0);
}

Int64 TOrvaneSQL::SetVarToInt64(const Variant& AValue) {
  if (VarType(AValue) == varBoolean)
    return AValue.AsBoolean() ? 1 : 0;
  return Safely<Int64>([&] { return AValue.AsInt64(); }, 0);
}

Double TOrvaneSQL::SetVarToFloat(const Variant& AValue) {
  if (VarType(AValue) == varBoolean)
    return AValue.AsBoolean() ? 1.0 : 0.0;
  return Safely<Double>([&] { return AValue.AsDouble(); }, 0.0);
}

bool TOrvaneSQL::SetVarToBoolean(const Variant& AValue) {
  return Safely<bool>([&] { return AValue.AsBoolean(); }, false);
}

TDateTime TOrvaneSQL::SetVarToDateTime(const Variant& AValue) {
  return Safely<TDateTime>([&] { return AValue.AsDateTime(); }, 0.0);
}

Variant TOrvaneSQL::StrToVarByte(const char* StrBuf, Integer BufLen) {
  if (BufLen < 1)
    return Null();
  const auto* bytes = reinterpret_cast<const Byte*>(StrBuf);
  return Variant::FromBytes(TBytes(bytes, bytes + BufLen));
}

Variant TOrvaneSQL::StreamToVarByte(TMemoryStream* AStream) {
  if (!AStream)
    return Null();
  return StrToVarByte(static_cast<const char*>(AStream->Memory()),
                      static_cast<Integer>(AStream->Size()));
}

String TOrvaneSQL::StreamToStr(TMemoryStream* AStream) {
  if (!AStream || !AStream->Memory())
    return String();
  const auto* text = static_cast<const char*>(AStream->Memory());
  const auto size = static_cast<size_t>(AStream->Size());
  return AnsiToString(std::string_view(text, strnlen(text, size)));
}

TOrvaneBlobStream* TOrvaneSQL::BlobOfColumn(const Variant& FieldName, Integer& FieldNo) {
  TOrvaneFieldDef* def = FieldOrRaise(FieldName);
  FieldNo = def->FieldNo();
  return BlobOf(def);
}

void TOrvaneSQL::StreamToBlob(const Variant& FieldName, TStream* AStream) {
  if (FReadOnly)
    RaiseUsageError(ORV_ERR_CURS_READ_ONLY);
  if (!AStream)
    RaiseUsageError(ORV_ERR_BLOB_STREAM_INVALID);
  Integer fieldNo = 0;
  TOrvaneBlobStream* blob = BlobOfColumn(FieldName, fieldNo);
  // The whole value in one write, so that a wide memo never converts a character split
  // between two pieces.
  AStream->SetPosition(0);
  TBytes content(static_cast<size_t>(AStream->Size()));
  AStream->ReadBuffer(content.data(), static_cast<Integer>(content.size()));
  blob->Clear();
  blob->Write(content.data(), static_cast<Integer>(content.size()));
  PutNullIndicator(FCurrNullsBuffer, fieldNo, false);
}

void TOrvaneSQL::BlobToStream(const Variant& FieldName, TStream* AStream) {
  if (!AStream)
    RaiseUsageError(ORV_ERR_BLOB_STREAM_INVALID);
  Integer fieldNo = 0;
  TOrvaneBlobStream* blob = BlobOfColumn(FieldName, fieldNo);
  blob->Seek(0, soFromBeginning);
  if (auto* memory = dynamic_cast<TMemoryStream*>(AStream))
    memory->SetSize(blob->Size());
  AStream->CopyFrom(blob, 0);
  AStream->SetPosition(0);
}

namespace {

TGraphic* GraphicOf(TPicture* picture, TOrvaneGraphicType type) {
  switch (type) {
  case gtMetafile:
    return picture->Metafile();
  case gtIcon:
    return picture->Icon();
  default:
    return picture->Bitmap();
  }
}

} // namespace

void TOrvaneSQL::GraphicToBlob(const Variant& FieldName, TPicture* APicture,
                               TOrvaneGraphicType AGraphicType) {
  if (FReadOnly)
    RaiseUsageError(ORV_ERR_CURS_READ_ONLY);
  if (!APicture)
    RaiseUsageError(ORV_ERR_BLOB_PICTURE_INVALID);
  Integer fieldNo = 0;
  TOrvaneBlobStream* blob = BlobOfColumn(FieldName, fieldNo);
  blob->Clear();
  GraphicOf(APicture, AGraphicType)->SaveToStream(blob);
  PutNullIndicator(FCurrNullsBuffer, fieldNo, false);
}

void TOrvaneSQL::BlobToGraphic(const Variant& FieldName, TPicture* APicture,
                               TOrvaneGraphicType AGraphicType) {
  if (!APicture)
    RaiseUsageError(ORV_ERR_BLOB_PICTURE_INVALID);
  Integer fieldNo = 0;
  TOrvaneBlobStream* blob = BlobOfColumn(FieldName, fieldNo);
  blob->Seek(0, soFromBeginning);
  GraphicOf(APicture, AGraphicType)->LoadFromStream(blob);
}

} // namespace orv
