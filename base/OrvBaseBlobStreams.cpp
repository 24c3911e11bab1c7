// The blob stream of a long column and the manager that owns a cursor's blob streams.
#include "base/OrvBase.h"
#include "platform/rtl/Memory.h"

#include <algorithm>
#include <cstring>

using namespace vcl;

namespace orv {

VCL_IMPLEMENT_CLASS(TOrvaneBlobStream)
VCL_IMPLEMENT_CLASS(TOrvaneBlobManager)

TOrvaneBlobStream::TOrvaneBlobStream(TOrvaneBlobManager* AManager, const String& AFieldName)
    : FFieldName(AFieldName), FIsNull(true) {
  if (AManager)
    AManager->AddBlob(this);
}

void TOrvaneBlobStream::Destroy() {
  FreeMem(FBlobBuf);
  FBlobBuf = nullptr;
  if (FManager)
    FManager->RemoveBlob(this);
  inherited::Destroy();
}

Integer TOrvaneBlobStream::Read(void* /*Buffer*/, Integer /*Count*/) {
  AbstractError();
}

Integer TOrvaneBlobStream::Write(const void* Buffer, Integer Count) {
  if (Count < 0 || FBlobPos < 0)
    return 0;
  const char* bytes = static_cast<const char*>(Buffer);
  Integer byteCount = Count;
  Integer consumed = Count;
  Utf8String utf8;
  if (IsWideMemo()) {
    String text(static_cast<size_t>(Count / 2), u'\0');
    if (!text.empty())
      std::memcpy(text.data(), Buffer, text.size() * sizeof(char16_t));
    utf8 = StringToUtf8(text);
    bytes = utf8.data();
    byteCount = static_cast<Integer>(utf8.size());
    consumed = 2 * (Count / 2);
  }
  // Callers append. A write elsewhere still grows the value by its bytes, and further when it
  // lies beyond the end, so that the value covers every byte written; a gap stays zero.
  const Integer oldSize = FBlobSize;
  const Integer newSize = std::max(FBlobSize + byteCount, FBlobPos + byteCount);
  void* buffer = FBlobBuf;
  ReallocMem(buffer, newSize);
  FBlobBuf = static_cast<char*>(buffer);
  FBlobSize = newSize;
  if (FBlobBuf && newSize > oldSize)
    std::memset(FBlobBuf + oldSize, 0, newSize - oldSize);
  FIsNull = FBlobBuf == nullptr;
  if (!FBlobBuf)
    return 0;
  std::memcpy(FBlobBuf + FBlobPos, bytes, byteCount);
  FBlobPos += byteCount;
  FIsDirty = true;
  return consumed;
}

Integer TOrvaneBlobStream::Seek(Integer Offset, Word Origin) {
  switch (Origin) {
  case soFromBeginning:
    FBlobPos = Offset;
    break;
  case soFromCurrent:
    FBlobPos += Offset;
    break;
  case soFromEnd:
    FBlobPos = Offset + GetBlobSize();
    break;
  default:
    break;
  }
  return FBlobPos;
}

Integer TOrvaneBlobStream::GetBlobSize() {
  if (!FIsDirty)
    return 0;
  if (IsWideMemo())
    return 2 * static_cast<Integer>(Utf16LengthOfUtf8(std::string_view(FBlobBuf, FBlobSize)));
  return FBlobSize;
}

bool TOrvaneBlobStream::IsWideMemo() {
  return false;
}

void TOrvaneBlobStream::Truncate() {
  Clear();
  FIsDirty = true;
}

void TOrvaneBlobStream::Clear() {
  FreeMem(FBlobBuf);
  FBlobBuf = nullptr;
  FBlobSize = 0;
  FBlobPos = 0;
  FIsDirty = false;
  FIsNull = true;
}

const TOrvaneFieldDef* TOrvaneBlobStream::Column() const {
  // By name directly: a column asked for through a Variant would copy the name twice.
  return FManager && FManager->SQL() ? FManager->SQL()->FieldDefs()->FieldByName(FFieldName)
                                     : nullptr;
}

Integer TOrvaneBlobStream::GetFieldNo() const {
  const TOrvaneFieldDef* def = Column();
  return def ? def->FieldNo() : -1;
}

Integer TOrvaneBlobStream::GetFieldExtType() const {
  const TOrvaneFieldDef* def = Column();
  return def ? def->ExtDataType() : -1;
}

TOrvaneBlobManager::TOrvaneBlobManager(TOrvaneSQL* ASQL) : FSQL(ASQL) {
  FItems = TTypedList<TOrvaneBlobStream>::Create();
}

void TOrvaneBlobManager::Destroy() {
  Clear();
  FreeAndNil(FItems);
  inherited::Destroy();
}

void TOrvaneBlobManager::AddBlob(TOrvaneBlobStream* Value) {
  FItems->Add(Value);
  Value->FManager = this;
}

void TOrvaneBlobManager::RemoveBlob(TOrvaneBlobStream* Value) {
  FItems->Remove(Value);
  Value->FManager = nullptr;
}

void TOrvaneBlobManager::Clear() {
  while (FItems->Count() > 0)
    FItems->Last()->Free();
}

void TOrvaneBlobManager::ClearBlobs() {
  for (Integer i = 0; i < FItems->Count(); ++i)
    FItems->Items(i)->Clear();
}

TOrvaneBlobStream* TOrvaneBlobManager::GetBlob(Word Index) {
  return BlobByName(FItems->Items(Index)->FieldName());
}

TOrvaneBlobStream* TOrvaneBlobManager::BlobByName(const String& Value) {
  for (Integer i = 0; i < FItems->Count(); ++i)
    if (AnsiSameText(FItems->Items(i)->FieldName(), Value))
      return FItems->Items(i);
  const String message = Format(LoadResString(ORV_ERR_BLOB_REQUIRED), {Value});
  if (!FSQL)
    throw EOrvaneException(message, 0, 0);
  FSQL->RaiseLastError(EOrvaneException::StaticClass(), message, 0);
}

} // namespace orv
