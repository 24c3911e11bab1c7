// Positioned operations of the cursor: lock, update of the changed columns, insert of the
// current row with the stored row written back into the window, delete.
#include "sqlanywhere/OrvAsa.h"

#include "platform/rtl/Format.h"

#include <algorithm>
#include <cstring>

using namespace vcl;

namespace orv {

namespace {

void SetIndicator(Tsqlvar& Var, int16_t Value) {
  if (Var.sqlind)
    std::memcpy(Var.sqlind, &Value, sizeof Value);
}

// Frees a descriptor area with the routine that matches its allocation.
class TAreaGuard {
public:
  TAreaGuard(Tsqlda* Area, TAsaFreeSqldaProc* Free) : FArea(Area), FFree(Free) {}
  ~TAreaGuard() { FFree(FArea); }
  TAreaGuard(const TAreaGuard&) = delete;
  TAreaGuard& operator=(const TAreaGuard&) = delete;

private:
  Tsqlda* FArea;
  TAsaFreeSqldaProc* FFree;
};

} // namespace

bool TAsaSQL::BindLongColumn(Integer Column, Tsqlvar& Var, std::vector<AnsiString>& Names,
                             TStrings* BlobVars) {
  // A name of our own making: a column's name may hold blanks, reserved words or SQL, and two
  // columns may share one.
  const String name = Format(u"blobcolumn%d", {Column + 1});
  Names[static_cast<size_t>(Column)] = StringToAnsi(name);
  const TOrvaneBlobStream* blob = FBlobManager->BlobByName(FFieldDefs->GetItem(Column)->Name());
  if (!InternalCreateBlobVariable(name, blob->BlobBuf(), blob->BlobSize(), BlobVars))
    return false;
  Var.sqltype = 600;
  Var.sqldata = Names[static_cast<size_t>(Column)].data();
  return true;
}

void TAsaSQL::DropKeepingError(TStrings* BlobVars) {
  TAsaSession* session = AsaSession();
  const String error = session->LastError();
  const Integer code = session->LastErrorCode();
  InternalDropBlobVariables(BlobVars);
  session->SetLastError(error);
  session->SetLastErrorCode(code);
}

bool TAsaSQL::EndPositioned() {
  InternalAutoCommit();
  if (!CheckPopError(FWantExceptions))
    return false;
  return Check(nullptr, 0, 0, FWantExceptions);
}

bool TAsaSQL::Lock() {
  if (FReadOnly)
    RaiseLastError(EAsaException::StaticClass(), LoadResString(ORV_ERR_CURS_READ_ONLY), 0);
  CheckOpened();
  TAsaSessionOperation operation(AsaSession());
  CallStatement(dbpp_fetch, CursorNameArg(), 2u, Integer(0), nullptr, 0u, 8u);
  Check(nullptr, 0, 0, FWantExceptions);
  return GetLastErrorCode() >= 0;
}

void TAsaSQL::CheckModifiable() {
  CheckOpened();
  if (FReadOnly)
    RaiseLastError(EAsaException::StaticClass(), LoadResString(ORV_ERR_CURS_READ_ONLY), 0);
}

bool TAsaSQL::SendPositioned(bool Insert) {
  CheckModifiable();
  // The window is written again, and the old row replaced.
  SettleOldRow();
  TAsaSessionOperation operation(AsaSession());
  const Integer columns = FFieldDefs->Count();
  // An update names the changed columns in an area with indicators; an insert sends every
  // column, NULL ones without data, in an area without.
  Tsqlda* area = (Insert ? alloc_sqlda_noind : alloc_sqlda)(static_cast<unsigned>(columns));
  TAreaGuard areaGuard(area, Insert ? free_sqlda_noind : free_sqlda);
  Owned<TStringList> variables(TStringList::Create());
  std::vector<AnsiString> names(static_cast<size_t>(columns));
  area->sqld = area->sqln;
  bool dropped = false;
  auto drop = [&] {
    if (!dropped)
      DropKeepingError(variables.get());
    dropped = true;
  };
  try {
    bool changes = false;
    for (Integer i = 0; i < columns; ++i) {
      const TOrvaneFieldDef* def = FFieldDefs->GetItem(i);
      if (!def || (!Insert && !IsFieldDirty(i)))
        continue;
      Tsqlvar& var = AsaSqlVar(area, i);
      const Tsqlvar& column = AsaSqlVar(sqlda_open, i);
      std::memcpy(&var.sqlname, &column.sqlname, sizeof var.sqlname);
      changes = true;
      const bool isLong = IsLongKind(def->DataType());
      if (Insert && !isLong) {
        var.sqltype = column.sqltype;
        var.sqllen = column.sqllen;
      }
      const bool isNull = IsFieldNull(i);
      SetIndicator(var, isNull ? -1 : 0);
      if (isNull)
        continue;
      if (isLong) {
        // A long value that cannot be sent is never replaced by a wrong one: nothing is sent.
        if (!BindLongColumn(i, var, names, variables.get())) {
          drop();
          return false;
        }
      } else {
        var.sqltype = column.sqltype;
        var.sqllen = column.sqllen;
        var.sqldata = FCurrBuffer + def->Offset();
      }
    }
    if (!changes)
      return true;
    if (Insert) {
      // Without a row written back the window shows none, at every library version: a stale
      // row would pass for the one inserted.
      if (FBuffer && FRecordSize > 0) {
        std::memset(FBuffer, 0, static_cast<size_t>(FRecordSize));
        std::memset(FNullsBuffer, 0xFF, static_cast<size_t>(FNullsBufSize));
      }
      CallStatement(dbpp_put_into, CursorNameArg(), area, sqlda_open);
      // The insert's own counts, before the drop statements write theirs.
      const Integer code = Area()->sqlcode;
      const Integer delivered = Area()->sqlerrd[2];
      CheckPushError();
      drop();
      FFetchedRows = code == 100 ? 0 : std::clamp<Integer>(delivered, 0, FFetchCount);
      if (ignore_blanks && code >= 0)
        TrimFetchBuffer();
      ConvertFetchedBuffers();
      return EndPositioned();
    }
    CallStatement(dbpp_update, CursorNameArg(), area);
    CheckPushError();
    drop();
    if (!EndPositioned())
      return false;
  } catch (...) {
    drop();
    throw;
  }
  // The stored row is the reference for the next change.
  std::memcpy(FOldBuffer, FCurrBuffer, static_cast<size_t>(FRecordSize));
  std::memcpy(FOldNullsBuffer, FCurrNullsBuffer, static_cast<size_t>(FNullsBufSize));
  FBlobManager->ClearBlobs();
  return true;
}

bool TAsaSQL::Modify() {
  return SendPositioned(false);
}

bool TAsaSQL::Append() {
  return SendPositioned(true);
}

bool TAsaSQL::Delete() {
  CheckModifiable();
  TAsaSessionOperation operation(AsaSession());
  CallStatement(dbpp_delete, CursorNameArg(), nullptr, nullptr);
  CheckPushError();
  return EndPositioned();
}

} // namespace orv
