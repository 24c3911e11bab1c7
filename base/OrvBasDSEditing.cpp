// Editing through the cursor's positioned update, insert and delete: the check that the row
// was not changed by another connection, and the re-opening of the cursor after every change,
// which finds the dataset's place again by the key fields of an inserted row or by the record
// number.
#include "base/OrvBasDS.h"
#include "platform/rtl/Convert.h"

#include <cstring>
#include <vector>

using namespace vcl;

namespace orv {

namespace {

// The long values written during an edit, kept across a re-opening of the cursor: a post that
// the server refused leaves the edit with every value it had.
class TPendingBlobs {
public:
  explicit TPendingBlobs(TOrvaneBlobManager* Manager) {
    for (Integer i = 0; i < Manager->Count(); ++i) {
      TOrvaneBlobStream* blob = Manager->GetBlob(static_cast<Word>(i));
      if (!blob->IsDirty())
        continue;
      const char* bytes = blob->BlobBuf();
      FBlobs.push_back(
          {blob->FieldName(), std::string(bytes ? bytes : "", bytes ? blob->BlobSize() : 0)});
    }
  }

  void Restore(TOrvaneBlobManager* Manager) const {
    for (const TBlob& pending : FBlobs) {
      TOrvaneBlobStream* blob = Manager->BlobByName(pending.Name);
      blob->Truncate();
      if (pending.Bytes.empty())
        continue;
      // A wide memo keeps UTF-8 and is written in UTF-16.
      if (blob->IsWideMemo()) {
        const String text = Utf8ToString(pending.Bytes);
        blob->Write(text.data(), static_cast<Integer>(text.size() * sizeof(char16_t)));
      } else {
        blob->Write(pending.Bytes.data(), static_cast<Integer>(pending.Bytes.size()));
      }
    }
  }

private:
  struct TBlob {
    String Name;
    std::string Bytes;
  };
  std::vector<TBlob> FBlobs;
};

} // namespace

void TOrvaneDataset::CopyRecordToCursor(TRecordBuffer Buffer) {
  if (RowSize() > 0)
    std::memcpy(FOrvaneSQL->CurrBuffer(), Buffer, static_cast<size_t>(RowSize()));
  if (NullsSize() > 0)
    std::memcpy(FOrvaneSQL->CurrNullsBuffer(), Buffer + FNullsBufferOfs,
                static_cast<size_t>(NullsSize()));
}

void TOrvaneDataset::CopyCursorToRecord(TRecordBuffer Buffer) {
  if (RowSize() > 0)
    std::memcpy(Buffer, FOrvaneSQL->CurrBuffer(), static_cast<size_t>(RowSize()));
  if (NullsSize() > 0)
    std::memcpy(Buffer + FNullsBufferOfs, FOrvaneSQL->CurrNullsBuffer(),
                static_cast<size_t>(NullsSize()));
}

void TOrvaneDataset::CheckRowFound(bool Status) {
  if (Status)
    return;
  Check(false);
  if (FOrvaneSQL->LastErrorCode() == 100)
    DatabaseError(SOrvRowChanged, this);
}

void TOrvaneDataset::DoBeforeEdit() {
  FRowChangedMode = false;
  FPostRefused = false;
  inherited::DoBeforeEdit();
}

void TOrvaneDataset::InternalEdit() {
  TRecordBuffer buffer = nullptr;
  if (FRowChangedMode || !GetActiveRecBuf(buffer))
    return;
  const Integer row = ReadBookmark(buffer).BookmarkData;
  if (row != -1) {
    TOrvaneSQL* cursor = FOrvaneSQL;
    Check(cursor->MoveTo(row));
    Check(cursor->Curr());
    if (!cursor->SameAsCurrentRow(buffer, buffer + FNullsBufferOfs)) {
      FRowChangedMode = true;
      DatabaseError(SOrvRowChanged, this);
    }
  }
  ClearBlobCache(buffer);
}

void TOrvaneDataset::InternalCancel() {
  FPostRefused = false;
  FOrvaneSQL->BlobManager()->ClearBlobs();
}

void TOrvaneDataset::InternalPost() {
  TRecordBuffer buffer = ActiveBuffer();
  CopyRecordToCursor(buffer);
  if (State() != dsEdit) {
    Check(FOrvaneSQL->Append());
    SynchronizeCursor(GetBookmarkFlag(buffer) == bfEOF);
    return;
  }
  if (FPostRefused)
    DatabaseError(SOrvRowChanged, this);
  try {
    CheckRowFound(FOrvaneSQL->Modify());
  } catch (EDatabaseError&) {
    // The edit stays as it was, long values included; the cursor shows the rows as they are now.
    FPostRefused = true;
    const TPendingBlobs pending(FOrvaneSQL->BlobManager());
    try {
      RefreshCursor(nullptr, nullptr, bfCurrent);
      if (IsCursorOpen())
        pending.Restore(FOrvaneSQL->BlobManager());
    } catch (...) {
      // The refused post is what the caller hears of.
    }
    throw;
  }
  RefreshCursor(nullptr, nullptr, bfCurrent);
}

void TOrvaneDataset::InternalAddRecord(TRecordBuffer Buffer, bool Append) {
  CopyRecordToCursor(Buffer);
  Check(FOrvaneSQL->Append());
  SynchronizeCursor(Append);
}

void TOrvaneDataset::InternalDelete() {
  CheckRowFound(FOrvaneSQL->Delete());
  RefreshCursor(nullptr, nullptr, bfCurrent);
}

void TOrvaneDataset::InternalRefresh() {
  if (FOrvaneSQL->StillInProc())
    DatabaseError(SOrvStoredProcRefresh, this);
  RefreshCursor(nullptr, nullptr, bfCurrent);
}

void TOrvaneDataset::SynchronizeCursor(bool Append) {
  const TBookmarkFlag flag = Append ? bfEOF : bfCurrent;
  if (!FSyncInserts) {
    RefreshCursor(nullptr, nullptr, flag);
    return;
  }
  // The cursor's current row is the row just inserted, as the server stored it.
  TRecordBuffer key = TempBuffer();
  CopyCursorToRecord(key);
  RefreshCursor(FKeyFields, key, flag);
}

void TOrvaneDataset::RefreshCursor(TList* KeyFields, TRecordBuffer Buffer, TBookmarkFlag Flag) {
  const Integer row = Flag == bfCurrent ? RecNo() - 1 : 0;
  TOrvaneSQL* cursor = FOrvaneSQL;
  cursor->SetAfterClose(nullptr);
  TryFinally([cursor] { cursor->Close(); },
             [this, cursor] {
               cursor->SetAfterClose([this](TObject* Sender) { FDoAfterClose(Sender); });
             });
  try {
    GetCursor(true);
  } catch (...) {
    // No dataset stays open on a closed cursor.
    try {
      FDoAfterClose(cursor);
    } catch (...) {
      // The failed re-opening is what the caller hears of.
    }
    throw;
  }
  if (KeyFields) {
    cursor->MoveToLast();
    if (cursor->Prev() &&
        LocateRecordForKey(KeyFields, Buffer, false, false, false, false, true, true, true, false))
      return;
  }
  switch (Flag) {
  case bfCurrent:
    // The first or the last move chooses the end from which the cursor reaches the row.
    cursor->MoveToFirst();
    if (FIsLast || (IsSequenced() && cursor->RowCount() / 2 < row))
      cursor->MoveToLast();
    cursor->MoveTo(row);
    break;
  case bfBOF:
    cursor->MoveToFirst();
    break;
  default:
    cursor->MoveToLast();
    break;
  }
}

} // namespace orv
