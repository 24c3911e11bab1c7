// The execute side of the cursor: prepare, host-variable binding for both sides, execute,
// the one-off statements beside the cursor's own, and long values in connection variables.
#include "sqlanywhere/OrvAsa.h"

#include "platform/rtl/Format.h"

#include <algorithm>
#include <cstring>

using namespace vcl;

namespace orv {

namespace {

// A long value travels to a connection variable in pieces that fill a binary host variable
// with its 16-bit length.
constexpr Integer BlobPieceSize = 32765;

int16_t Indicator(const Tsqlvar& Var) {
  int16_t value = 0;
  if (Var.sqlind)
    std::memcpy(&value, Var.sqlind, sizeof value);
  return value;
}

void SetIndicator(Tsqlvar& Var, int16_t Value) {
  if (Var.sqlind)
    std::memcpy(Var.sqlind, &Value, sizeof Value);
}

} // namespace

bool TAsaSQL::InternalPutFittingVariable(TOrvaneVariableDefs* List, const TOrvaneFieldDef* Def,
                                         const Variant& Value) {
  // The usual values of a statement run many times, tested and written in one step: the same
  // bytes as PutFieldData writes for them, without measuring a text apart from copying it.
  if (Def && Def->Size() == InternalGetVariableLength(Def->DataType())) {
    Byte* p = List->Buffer() + Def->Offset();
    const TVarType type = VarType(Value);
    switch (Def->DataType()) {
    case otInteger:
      if (type == varInteger) {
        const int32_t number = Value.AsInteger();
        std::memcpy(p, &number, sizeof number);
        return true;
      }
      break;
    case otFloat:
      if (type == varDouble) {
        const double number = Value.AsDouble();
        std::memcpy(p, &number, sizeof number);
        return true;
      }
      break;
    case otString:
      // 7-bit text that leaves room for its terminator keeps the kind; other text is measured
      // below, and what this wrote of it is rewritten.
      if (const String* text = Value.TextIf();
          text && text->size() < static_cast<size_t>(Def->Size()) &&
          StringToAsciiInto(*text, reinterpret_cast<char*>(p))) {
        p[text->size()] = 0;
        return true;
      }
      break;
    default:
      break;
    }
  }
  return TOrvaneSQL::InternalPutFittingVariable(List, Def, Value);
}

const TResStringRec ORVASA_ERR_HOST_VALUE_COUNT = {
    65474, "ORVASA_ERR_HOST_VALUE_COUNT",
    u"The statement has %d input host variables, but %d values were given"};

bool TAsaSQL::InternalPrepareExecute(const String& SQL) {
  InternalNeedLibrary();
  TAsaStatementPool* pool = AsaSession()->FStatementPool;
  stmt_exec = static_cast<SmallInt>(pool->Next());
  CallPrepare(stmt_exec, StringToAnsi(SQL));
  if (!Check(nullptr, 0, 0, FWantExceptions))
    return false;
  pool->Use(stmt_exec);
  const bool result = TOrvaneSQL::InternalPrepareExecute(SQL);
  if (FAfterPrepare)
    FAfterPrepare(this);
  return result;
}

bool TAsaSQL::InternalBindExecVariables(TStrings* BlobVars) {
  for (Psqlda* area : {&sqlda_execbind, &sqlda_execbindout}) {
    if (*area)
      free_sqlda(*area);
    *area = nullptr;
  }
  Pointer in = nullptr;
  Pointer out = nullptr;
  auto keep = [&] {
    sqlda_execbind = static_cast<Tsqlda*>(in);
    sqlda_execbindout = static_cast<Tsqlda*>(out);
  };
  bool result = false;
  try {
    result = InternalBindVariables(stmt_exec, FVariablesExecIn, in, BlobVars) &&
             InternalBindOutVariables(stmt_exec, FVariablesExecOut, out, BlobVars);
  } catch (...) {
    keep();
    InternalDropBlobVariables(BlobVars);
    BlobVars->Clear();
    throw;
  }
  keep();
  if (!result && BlobVars) {
    InternalDropBlobVariables(BlobVars);
    BlobVars->Clear();
  }
  FVariablesExecIn->SetIsBound(result);
  FVariablesExecOut->SetIsBound(result);
  return result;
}

bool TAsaSQL::InternalBindVariables(SmallInt& Stmt, TOrvaneVariableDefs* Defs, Pointer& Sqlda,
                                    TStrings* BlobVars) {
  TAsaSessionOperation operation(AsaSession());
  Tsqlda* area = alloc_sqlda(0);
  Sqlda = area;
  CallStatement(dbpp_describe, nullptr, szOrvaneLibraryShortAnsiName, &Stmt, area, 2u);
  if (!Check(nullptr, 0, 0, FWantExceptions))
    return false;
  const Integer count = area->sqld;
  // Without inputs the area just described is already the statement's whole input area.
  if (count > 0) {
    free_sqlda(area);
    area = alloc_sqlda(static_cast<unsigned>(count));
    Sqlda = area;
    CallStatement(dbpp_describe, nullptr, szOrvaneLibraryShortAnsiName, &Stmt, area, 2u);
  }

  // Values go to the input variables by position, and inputs without a value are NULL. More
  // values than inputs tell that caller and statement count the variables apart: the values
  // would land on other variables than the ones they were given for.
  Integer inputs = 0;
  for (Integer i = 0; i < count; ++i) {
    const auto mode = static_cast<uint16_t>(Indicator(AsaSqlVar(area, i)));
    inputs += (mode & 0x8000) == 0 || (mode & 0x4000) != 0 ? 1 : 0;
  }
  if (Defs->Count() > inputs)
    RaiseLastError(EAsaException::StaticClass(),
                   Format(LoadResString(ORVASA_ERR_HOST_VALUE_COUNT), {inputs, Defs->Count()}), 0);

  // Variables created before a failure are dropped by the caller through BlobVars.
  Integer k = 0;
  for (Integer i = 0; i < count; ++i) {
    Tsqlvar& var = AsaSqlVar(area, i);
    const auto mode = static_cast<uint16_t>(Indicator(var));
    if ((mode & 0x8000) != 0 && (mode & 0x4000) == 0) {
      SetIndicator(var, -1);
      continue;
    }
    TOrvaneFieldDef* def = Defs->GetItem(k++);
    if (!def) {
      SetIndicator(var, -1);
      continue;
    }
    def->SetName(AnsiToString(std::string_view(var.sqlname.data, strnlen(var.sqlname.data, 30))));
    Byte* data = Defs->Buffer() + def->Offset();
    if (def->DataType() == otUnknown) {
      SetIndicator(var, -1);
    } else if (IsLongKind(def->DataType())) {
      // A long value goes through a connection variable; without one it cannot be sent.
      if (!BlobVars)
        return false;
      const String name = Format(u"blobparam%d", {i + 1});
      def->SetAnsiName(StringToAnsi(name));
      if (!InternalCreateBlobVariable(name, reinterpret_cast<const char*>(data), def->Size(),
                                      BlobVars))
        return false;
      var.sqltype = 600;
      var.sqldata = const_cast<char*>(def->AnsiName().c_str());
      SetIndicator(var, 0);
    } else {
      var.sqltype = static_cast<int16_t>(def->ExtDataType());
      var.sqllen = static_cast<int16_t>(def->Size());
      var.sqldata = data;
      SetIndicator(var, 0);
    }
  }
  return true;
}

bool TAsaSQL::InternalBindOutVariables(SmallInt& Stmt, TOrvaneVariableDefs* Defs, Pointer& Sqlda,
                                       TStrings* /*BlobVars*/) {
  TAsaSessionOperation operation(AsaSession());
  Tsqlda* area = alloc_sqlda(0);
  Sqlda = area;
  CallStatement(dbpp_describe, nullptr, szOrvaneLibraryShortAnsiName, &Stmt, area, 1u);
  if (!Check(nullptr, 0, 0, FWantExceptions))
    return false;
  const Integer count = area->sqld;
  free_sqlda(area);
  Sqlda = nullptr;
  if (count <= 0)
    return true;
  area = alloc_sqlda(static_cast<unsigned>(count));
  Sqlda = area;
  CallStatement(dbpp_describe, nullptr, szOrvaneLibraryShortAnsiName, &Stmt, area, 1u);
  Defs->Clear();
  for (Integer i = 0; i < count; ++i)
    InternalInitFieldDef(Defs, false, i, Sqlda, 32767);
  Defs->SetBufSize(Defs->Size());
  FLongOutputs.clear();
  for (Integer i = 0; i < count; ++i) {
    TOrvaneFieldDef* def = Defs->GetItem(i);
    Tsqlvar& var = AsaSqlVar(area, i);
    var.sqldata = Defs->Buffer() + def->Offset();
    // A long output would not fit a host variable: the server hands it to a connection
    // variable, read whole after each execution.
    if (IsLongKind(def->DataType())) {
      def->SetAnsiName(StringToAnsi(Format(u"blobout%d", {i + 1})));
      var.sqltype = 600;
      var.sqldata = const_cast<char*>(def->AnsiName().c_str());
    }
  }
  return true;
}

bool TAsaSQL::CreateLongOutputVariables(TStrings* Names) {
  for (Integer i = 0; i < FVariablesExecOut->Count(); ++i) {
    const TOrvaneFieldDef* def = FVariablesExecOut->GetItem(i);
    if (!IsLongKind(def->DataType()))
      continue;
    const String name = AnsiToString(def->AnsiName());
    if (!InternalLocalExecute(Format(u"create variable %s long binary", {name}), Null()))
      return false;
    Names->Add(name);
  }
  return true;
}

bool TAsaSQL::ReadLongOutputs() {
  for (Integer i = 0; i < FVariablesExecOut->Count(); ++i) {
    const TOrvaneFieldDef* def = FVariablesExecOut->GetItem(i);
    if (!IsLongKind(def->DataType()) || Indicator(AsaSqlVar(sqlda_execbindout, i)) < 0)
      continue;
    Owned<TAsaSQL> reader(TAsaSQL::Create(nullptr));
    reader->SetSession(FSession);
    reader->SetWantExceptions(FWantExceptions);
    if (!reader->OpenRead(
            Format(u"select cast(%s as long varchar)", {AnsiToString(def->AnsiName())}), {}))
      return false;
    const Variant value = reader->GetFieldValue(0);
    reader->Close();
    // The variable's bytes, whether the reader took them for bytes or for 8-bit text.
    AnsiString bytes;
    if (VarType(value) == (varArray | varByte)) {
      const TBytes array = value.AsBytes();
      bytes.assign(array.begin(), array.end());
    } else if (!VarIsNull(value)) {
      bytes = value.AsAnsiString();
    }
    const std::string_view text(bytes);
    Variant& output = FLongOutputs[FVariablesExecOut->Buffer() + def->Offset()];
    if (def->DataType() == otBlob)
      output = StrToVarByte(text.data(), static_cast<Integer>(text.size()));
    else if (def->DataType() == otWideMemo)
      output = Utf8ToString(text);
    else
      output = AnsiToString(text);
  }
  return true;
}

bool TAsaSQL::HasLongOutputs() const {
  for (Integer i = 0; i < FVariablesExecOut->Count(); ++i)
    if (IsLongKind(FVariablesExecOut->GetItem(i)->DataType()))
      return true;
  return false;
}

bool TAsaSQL::RunExecute(TAsaSession* Session, TStrings* BlobVars) {
  Tsqlca* area = Session->sqlcaptr;
  CallStatement(dbpp_execute_into, nullptr, szOrvaneLibraryShortAnsiName, &stmt_exec,
                sqlda_execbind, sqlda_execbindout);
  if (area->sqlcode == 0 && (!BlobVars || BlobVars->Count() == 0)) {
    // Success with nothing to clean up: no status needs keeping aside across the auto-commit,
    // which leaves the statement's own status in the area.
    SetRowsProcessed(area->sqlerrd[2]);
    // Inside a transaction, as statements run many times mostly are, there is nothing to commit.
    if (!Session->InTransaction())
      InternalAutoCommit();
    return Session->Check(nullptr, 0, 0, FWantExceptions);
  }
  CheckPushError();
  SetRowsProcessed(Area()->sqlerrd[2]);
  InternalDropBlobVariables(BlobVars);
  InternalAutoCommit();
  return CheckPopError(FWantExceptions) && Check(nullptr, 0, 0, FWantExceptions);
}

bool TAsaSQL::InternalExecute(TStrings* BlobVars) {
  TAsaSession* session = AsaSession();
  TAsaSessionOperation operation(session);
  FLongOutputs.clear();
  if (!HasLongOutputs())
    return RunExecute(session, BlobVars);
  Owned<TStringList> outputs(TStringList::Create());
  bool result = false;
  TryFinally(
      [&] {
        bool created = false;
        TryFinally([&] { created = CreateLongOutputVariables(outputs.get()); },
                   [&] {
                     if (!created)
                       DropKeepingError(BlobVars);
                   });
        if (created)
          result = RunExecute(session, BlobVars) && ReadLongOutputs();
      },
      [&] { DropKeepingError(outputs.get()); });
  return result;
}

void TAsaSQL::InternalUnprepareExecute() {
  FLongOutputs.clear();
  for (Psqlda* area : {&sqlda_execbind, &sqlda_execbindout}) {
    if (*area)
      free_sqlda(*area);
    *area = nullptr;
  }
  if (!FIsPreparedExecute || stmt_exec == 0) {
    TOrvaneSQL::InternalUnprepareExecute();
    return;
  }
  if (stmt_exec == stmt_open)
    stmt_open = 0;
  multi_result_set = false;
  InternalDropStatement(stmt_exec);
  TOrvaneSQL::InternalUnprepareExecute();
  if (FAfterUnprepare && !IsDestroying())
    FAfterUnprepare(this);
}

bool TAsaSQL::InternalLocalExecute(const String& SQL, const Variant& Values) {
  return RunLocal(StringToAnsi(SQL), Values, FWantExceptions);
}

bool TAsaSQL::RunLocal(const AnsiString& Text, const Variant& Values, bool Raise) {
  InternalNeedLibrary();
  if (VarIsNull(Values)) {
    CallStatement(dbpp_execute_imm, const_cast<char*>(Text.c_str()), 2u);
    return Check(nullptr, 0, 0, Raise);
  }
  TAsaStatementPool* pool = AsaSession()->FStatementPool;
  SmallInt stmt = static_cast<SmallInt>(pool->Next());
  CallPrepare(stmt, Text);
  if (!Check(nullptr, 0, 0, Raise))
    return false;
  pool->Use(stmt);
  TOrvaneVariableDefs* defs = TOrvaneVariableDefs::Create();
  Pointer area = nullptr;
  auto finish = [&] {
    defs->Free();
    InternalDropStatement(stmt);
    if (area)
      free_sqlda(static_cast<Tsqlda*>(area));
  };
  bool result = false;
  try {
    InternalSetVariables(Values, defs);
    if (InternalBindVariables(stmt, defs, area, nullptr)) {
      CallStatement(dbpp_execute_into, nullptr, szOrvaneLibraryShortAnsiName, &stmt,
                    static_cast<Tsqlda*>(area), nullptr);
      result = Check(nullptr, 0, 0, Raise);
    }
  } catch (...) {
    finish();
    throw;
  }
  finish();
  return result;
}

bool TAsaSQL::InternalCreateBlobVariable(const String& Name, const char* Data, Integer Length,
                                         TStrings* BlobVars) {
  if (!InternalLocalExecute(Format(u"create variable %s long binary", {Name}), Null()))
    return false;
  // Listed at once, so that it is dropped whatever happens next.
  if (BlobVars)
    BlobVars->Add(Name);
  if (!InternalLocalExecute(Format(u"set %s=''", {Name}), Null()))
    return false;
  // An empty value stays empty: appending a NULL piece would make it NULL.
  const String append = Format(u"set %s=%s || :blob_host", {Name, Name});
  for (Integer done = 0; Data && done < Length;) {
    const Integer n = std::min(Length - done, BlobPieceSize);
    InternalLocalExecute(append, VarArrayOf({StrToVarByte(Data + done, n)}));
    done += n;
    if (AsaSession()->LastErrorCode() < 0)
      break;
  }
  return AsaSession()->LastErrorCode() == 0;
}

void TAsaSQL::InternalDropBlobVariables(TStrings* BlobVars) {
  if (!BlobVars)
    return;
  // A drop that fails is of no consequence to the statement, and never raises.
  for (Integer i = 0; i < BlobVars->Count(); ++i)
    RunLocal(StringToAnsi(Format(u"drop variable %s", {BlobVars->Strings(i)})), Null(), false);
}

} // namespace orv
