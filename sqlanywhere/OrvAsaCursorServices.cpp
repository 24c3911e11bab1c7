// The cursor's services beside its open and fetch sequences: immediate execution, the access
// plan, the next result set of a procedure, and the base table of the open cursor.
#include "sqlanywhere/OrvAsa.h"

#include <cstdlib>
#include <cstring>

using namespace vcl;

namespace orv {

namespace {

constexpr unsigned ExecuteImmediateConstant = 2;
constexpr int16_t PlanLength = 300;
constexpr int16_t TableNameLength = 128;
constexpr int32_t NoFurtherResultSet = 105;

} // namespace

bool TAsaSQL::ExecuteImmediate(const String& ASQL) {
  String text = ASQL;
  StatementToOem(text);
  InternalNeedLibrary();
  AnsiString statement = StringToAnsi(text);
  CallStatement(dbpp_execute_imm, statement.data(), ExecuteImmediateConstant);
  CheckPushError();
  SetRowsProcessed(Area()->sqlerrd[2]);
  InternalAutoCommit();
  if (!CheckPopError(FWantExceptions))
    return false;
  return Check(nullptr, 0, 0, FWantExceptions);
}

String TAsaSQL::Explain() {
  String result;
  if (!FOpened)
    RaiseNotOpened();
  char buffer[PlanLength + 1] = {};
  Tsqlda* area = alloc_sqlda(1);
  struct TFree {
    TAsaSQL& cursor;
    Tsqlda* area;
    ~TFree() { cursor.free_sqlda(area); }
  } release{*this, area};
  area->sqlvar[0].sqltype = 460;
  area->sqlvar[0].sqllen = PlanLength;
  area->sqlvar[0].sqldata = buffer;
  area->sqld = area->sqln;
  CallStatement(dbpp_explain, CursorNameArg(), 0u, area);
  if (Check(nullptr, 0, 0, FWantExceptions))
    result = AnsiToString(std::string_view(buffer, strnlen(buffer, sizeof buffer)));
  return result;
}

bool TAsaSQL::Resume() {
  if (!FOpened)
    RaiseNotOpened();
  TAsaSessionOperation operation(AsaSession());
  CallStatement(dbpp_resume, CursorNameArg());
  FRowCount = std::abs(Area()->sqlerrd[2]);
  Check(nullptr, 0, 0, FWantExceptions);
  const Integer code = AsaSession()->LastErrorCode();
  if (code < 0 || code == NoFurtherResultSet) {
    FStillInProc = false;
    return false;
  }
  FFetchPos = 0;
  FFetchedRows = 0;
  FRowPos = -1;
  FBOF = false;
  FEOF = false;
  if (!InternalDescribeOpen(FReadOnly))
    return false;
  // The new result set's first fetch fits the window to it, as after an open.
  FFirstFetchOp = true;
  return InternalFetchNext();
}

bool TAsaSQL::GetResumable() const {
  return multi_result_set && sql_lib_version > 5;
}

void TAsaSQL::SetResumable(bool Value) {
  if (Value != multi_result_set)
    multi_result_set = Value;
}

String TAsaSQL::GetTableName() {
  String result;
  if (FOpened && sql_lib_version > 4) {
    Tsqlda* area = alloc_sqlda_noind(1);
    area->sqlvar[0].sqltype = 460;
    area->sqlvar[0].sqllen = TableNameLength;
    area->sqld = area->sqln;
    Tsqlda* filled = fill_sqlda(area);
    if (!filled) {
      free_sqlda_noind(area);
    } else {
      CallStatement(dbpp_describe_names, nullptr, nullptr, nullptr, CursorNameArg(), filled, 5u,
                    2u);
      const char* text = static_cast<const char*>(filled->sqlvar[0].sqldata);
      if (Area()->sqlcode == 0 && text)
        result = AnsiToString(std::string_view(text, strnlen(text, TableNameLength)));
      free_filled_sqlda(filled);
    }
  }
  if (result.empty())
    result = TOrvaneSQL::GetTableName();
  return result;
}

} // namespace orv
