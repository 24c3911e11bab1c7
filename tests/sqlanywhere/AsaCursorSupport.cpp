/*
 * Gives cursor tests a connected session, cursors on it, and short ways to run SQL, fill a table
 * and collect rows.
 */
#include "AsaCursorSupport.h"

using namespace vcl;
using namespace orv;

namespace asatest {

VCL_IMPLEMENT_CLASS(TTestSQL)

Owned<TTestSQL> NewCursor(TAsaSession* session) {
  Owned<TTestSQL> cursor(TTestSQL::Create());
  cursor->SetSession(session);
  return cursor;
}

void AsaCursorTest::SetUp() {
  AsaEngineTest::SetUp();
  FSession = Connect(u"dblib17.dll");
}

void AsaCursorTest::TearDown() {
  // The session goes first, because the base then ends the engine's admin session and deletes the
  // folder with the database.
  FSession.reset();
  AsaEngineTest::TearDown();
}

Owned<TTestSession> AsaCursorTest::Connect(const char16_t* library) {
  Owned<TTestSession> session = DatabaseSession(library);
  session->Open();
  EXPECT_TRUE(session->Connected());
  return session;
}

void AsaCursorTest::Run(std::initializer_list<std::string> statements) {
  Run(FSession.get(), statements);
}

// A failed ASSERT returns from this function only: the remaining statements and the commit are
// skipped, but the calling test goes on.
void AsaCursorTest::Run(TTestSession* session, std::initializer_list<std::string> statements) {
  for (const std::string& sql : statements)
    ASSERT_EQ(session->Exec(sql), 0) << sql << ": " << Utf8(session->Status());
  session->Commit();
}

void AsaCursorTest::MakeNumbers(int count) {
  Run({"create table t(n int primary key)"});
  std::string values;
  for (int i = 1; i <= count; ++i)
    values += (i > 1 ? "," : "") + ("(" + std::to_string(i) + ")");
  // With a count of 0 the value list is empty and would not be valid SQL, so the table just stays
  // empty.
  if (count > 0)
    Run({"insert into t values " + values});
}

std::vector<int> AsaCursorTest::Rest(TAsaSQL* cursor) {
  std::vector<int> rows;
  while (cursor->Next())
    rows.push_back(cursor->GetFieldValue(0).AsInteger());
  return rows;
}

} // namespace asatest
