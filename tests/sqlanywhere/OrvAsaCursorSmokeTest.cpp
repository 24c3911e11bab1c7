/*
 * Reads 60 numbered rows through a read cursor from first to last and checks the row count and the
 * values at both ends, as a short test of plain reading.
 */
#include "AsaCursorSupport.h"

using namespace vcl;
using namespace orv;
using namespace asatest;

namespace {

class Smoke : public AsaCursorTest {};

TEST_F(Smoke, Reads) {
  MakeNumbers(60);
  auto c = NewCursor(FSession.get());
  c->SetWantExceptions(true);
  ASSERT_TRUE(c->OpenRead(u"select n from t order by n", {})) << Utf8(c->LastError());
  EXPECT_EQ(c->RowCount(), 60);
  EXPECT_EQ(c->GetFieldValue(0).AsInteger(), 1);
  std::vector<int> rest = Rest(c.get());
  EXPECT_EQ(rest.size(), 59u);
  EXPECT_EQ(rest.back(), 60);
}

} // namespace
