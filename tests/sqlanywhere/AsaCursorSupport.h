#pragma once
// What the cursor tests share: a cursor class that opens the driver's inner workings to the
// tests, and a fixture with a connected session on a database of its own.
#include "AsaTestSupport.h"

#include <string>
#include <vector>

namespace asatest {

class TTestSQL : public orv::TAsaSQL {
  VCL_CLASS(TTestSQL, orv::TAsaSQL)

  static TTestSQL* Create(vcl::TComponent* owner = nullptr) {
    return vcl::Construct(new TTestSQL(owner));
  }

  vcl::Integer FetchCount() const { return FFetchCount; }
  vcl::Integer PreparedFetchCount() const { return FPreparedFetchCount; }
  vcl::Integer FetchPos() const { return FFetchPos; }
  vcl::Integer FetchedRows() const { return FFetchedRows; }
  vcl::SmallInt StmtOpen() const { return stmt_open; }
  vcl::SmallInt StmtExec() const { return stmt_exec; }
  orv::Tsqlda* OpenArea() const { return sqlda_open; }
  bool MultiResultSet() const { return multi_result_set; }
  vcl::Byte LibVersion() const { return sql_lib_version; }
  orv::Pminfo ModuleRecord() const { return minfo_ptr; }
  void SetMultiResultSet(bool value) { multi_result_set = value; }

  using TAsaSQL::CallStatement;
  using TAsaSQL::dbpp_prepare_describe;
  using TAsaSQL::dbpp_put_into;
  using TAsaSQL::dbpp_update;
  using TAsaSQL::InternalAutoCommit;
  using TAsaSQL::InternalCreateBlobVariable;
  using TAsaSQL::InternalGetVariableExtType;
  using TAsaSQL::InternalGetVariableLength;
  using TAsaSQL::InternalInitFieldDef;
  using TAsaSQL::InternalLocalExecute;
  using TAsaSQL::InternalNeedLibrary;
  using TAsaSQL::SetBlobSize;

protected:
  explicit TTestSQL(vcl::TComponent* owner) : TAsaSQL(owner) {}
};

// A cursor on the session.
vcl::Owned<TTestSQL> NewCursor(orv::TAsaSession* session);

// A connected session on the fixture's main database.
class AsaCursorTest : public AsaEngineTest {
protected:
  void SetUp() override;
  void TearDown() override;
  // Connects another session to the main database through that client build.
  vcl::Owned<TTestSession> Connect(const char16_t* library);
  // Runs statements on the session that must succeed, then commits.
  void Run(std::initializer_list<std::string> statements);
  void Run(TTestSession* session, std::initializer_list<std::string> statements);
  // A table t(n int) holding 1 .. count.
  void MakeNumbers(int count);
  // The integers of column 0 of every row the cursor gives by Next from its current row on.
  std::vector<int> Rest(orv::TAsaSQL* cursor);

  vcl::Owned<TTestSession> FSession;
};

} // namespace asatest
