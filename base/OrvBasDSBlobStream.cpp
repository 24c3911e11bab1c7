// The stream of a dataset's blob field over the cursor's blob stream of the column, with the
// per-record blob cache.
#include "base/OrvBasDS.h"
#include "platform/db/DBConsts.h"

#include <algorithm>
#include <cstring>
#include <vector>

using namespace vcl;

namespace orv {

VCL_IMPLEMENT_CLASS(TOrvaneDatasetBlobStream)

TStream* TOrvaneDataset::CreateBlobStream(TField* Field, TBlobStreamMode Mode) {
  return TOrvaneDatasetBlobStream::Create(As<TBlobField>(Field), Mode);
}

TOrvaneDatasetBlobStream::TOrvaneDatasetBlobStream(TBlobField* Field, TBlobStreamMode Mode)
    : FField(Field), FDataSet(As<TOrvaneDataset>(Field->DataSet())), FMode(Mode),
      FFieldNo(Field->FieldNo()) {
  if (!FDataSet->GetActiveRecBuf(FBuffer))
    return;
  if (FDataSet->State() == dsFilter)
    DatabaseErrorFmt(SOrvNoFieldAccess, {FField->DisplayName()}, FDataSet);
  if (!FField->Modified()) {
    if (Mode == bmRead) {
      FCached = FDataSet->FCacheBlobs && FBuffer == FDataSet->ActiveBuffer() &&
                (GetIsNull() || !FDataSet->GetBlobData(FField, FBuffer).empty());
    } else {
      FDataSet->SetBlobData(FField, FBuffer, TBytes());
      if (FField->ReadOnly())
        DatabaseErrorFmt(SFieldReadOnly, {FField->DisplayName()}, FDataSet);
      if (FDataSet->State() != dsEdit && FDataSet->State() != dsInsert)
        DatabaseError(SNotEditing, FDataSet);
    }
    if (!FCached && FDataSet->State() != dsCalcFields)
      FDataSet->UpdateCursorPos();
  }
  FBlob = FDataSet->FOrvaneSQL->BlobManager()->BlobByName(FField->FieldName());
  FOpened = true;
  if (Mode == bmWrite)
    Truncate();
  else
    Seek(0, soFromBeginning);
}

void TOrvaneDatasetBlobStream::Destroy() {
  if (FOpened && FMode != bmRead && FBlob->IsDirty()) {
    try {
      FField->SetModified(true);
      FDataSet->DataEvent(deFieldChange, reinterpret_cast<NativeInt>(FField));
    } catch (...) {
      OrvApplicationHandleException(FDataSet);
    }
  }
  inherited::Destroy();
}

bool TOrvaneDatasetBlobStream::GetIsNull() {
  return FDataSet->FOrvaneSQL->GetNullIndicator(FBuffer + FDataSet->FNullsBufferOfs, FFieldNo - 1);
}

void TOrvaneDatasetBlobStream::SetIsNull(bool Value) {
  FDataSet->FOrvaneSQL->PutNullIndicator(FBuffer + FDataSet->FNullsBufferOfs, FFieldNo - 1, Value);
}

Integer TOrvaneDatasetBlobStream::ValueSize() {
  if (FValueSize < 0)
    FValueSize = GetIsNull() ? 0 : static_cast<Integer>(FBlob->Size());
  return FValueSize;
}

Integer TOrvaneDatasetBlobStream::Read(void* Buffer, Integer Count) {
  if (!FOpened)
    return 0;
  if (FCached) {
    // A position outside the value (a seek before its start or beyond its end) reads nothing.
    const TBytes& cached = FDataSet->GetBlobData(FField, FBuffer);
    const auto size = static_cast<Integer>(cached.size());
    if (FCachePosition < 0 || FCachePosition >= size || Count <= 0)
      return 0;
    const Integer n = std::min(Count, size - FCachePosition);
    std::memcpy(Buffer, cached.data() + FCachePosition, static_cast<size_t>(n));
    FCachePosition += n;
    return n;
  }
  Integer n = 0;
  if (!GetIsNull()) {
    n = FBlob->Read(Buffer, Count);
    if (n > 0 && FField->Transliterate())
      if (TOrvaneSession* session = FDataSet->GetSession())
        session->TranslateChar(static_cast<const char*>(Buffer), static_cast<char*>(Buffer), n,
                               false);
  }
  if (FDataSet->FCacheBlobs && FBuffer == FDataSet->ActiveBuffer() && FMode == bmRead &&
      !FField->Modified() && FCachePosition == FCacheSize) {
    const auto* bytes = static_cast<const Byte*>(Buffer);
    FBlobData.insert(FBlobData.end(), bytes, bytes + std::max(n, 0));
    FCacheSize = FCachePosition + std::max(n, 0);
    if (FCacheSize == ValueSize()) {
      FDataSet->SetBlobData(FField, FBuffer, FBlobData);
      FBlobData.clear();
      FCached = true;
    }
    FCachePosition += std::max(n, 0);
  }
  return n;
}

Integer TOrvaneDatasetBlobStream::Write(const void* Buffer, Integer Count) {
  if (!FOpened)
    return 0;
  // The translation works on a copy: the caller's buffer is not ours to change.
  std::vector<char> translated;
  if (Count > 0 && FField->Transliterate())
    if (TOrvaneSession* session = FDataSet->GetSession()) {
      const auto* bytes = static_cast<const char*>(Buffer);
      translated.assign(bytes, bytes + Count);
      session->TranslateChar(translated.data(), translated.data(), Count, true);
      Buffer = translated.data();
    }
  const Integer n = FBlob->Write(Buffer, Count);
  SetIsNull(FBlob->IsNull());
  FDataSet->SetBlobData(FField, FBuffer, TBytes());
  return n;
}

Integer TOrvaneDatasetBlobStream::Seek(Integer Offset, Word Origin) {
  if (!FOpened)
    return 0;
  if (FCached) {
    const auto size = static_cast<Integer>(FDataSet->GetBlobData(FField, FBuffer).size());
    switch (Origin) {
    case soFromBeginning:
      FCachePosition = Offset;
      break;
    case soFromCurrent:
      FCachePosition += Offset;
      break;
    case soFromEnd:
      FCachePosition = size + Offset;
      break;
    default:
      break;
    }
    FCachePosition = std::max(FCachePosition, 0);
    return FCachePosition;
  }
  if (Origin == soFromEnd && GetIsNull())
    return 0;
  // Collecting for the cache goes on only while reads follow each other from the start.
  FCachePosition = FBlob->Seek(Offset, Origin);
  return FCachePosition;
}

void TOrvaneDatasetBlobStream::Truncate() {
  if (!FOpened)
    return;
  FBlob->Truncate();
  SetIsNull(FBlob->IsNull());
  FDataSet->SetBlobData(FField, FBuffer, TBytes());
}

} // namespace orv
