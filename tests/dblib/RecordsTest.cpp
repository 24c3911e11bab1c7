// Descriptor areas as the library makes and frees them.
#include "Harness.h"

#include <cstring>

namespace dblibtest {
namespace {

TEST(RecordsTest, AllocatedAreasAreZeroedAndCarryTheirIndicators) {
  Library lib("dblib7.dll");
  auto noind = lib.Get<Tsqlda* (*)(unsigned)>("alloc_sqlda_noind");
  auto fill = lib.Get<Tsqlda* (*)(Tsqlda*)>("fill_sqlda");
  auto freeFilled = lib.Get<void (*)(Tsqlda*)>("free_filled_sqlda");
  auto freeNoind = lib.Get<void (*)(Tsqlda*)>("free_sqlda_noind");

  for (unsigned n : {0u, 1u, 5u, 32767u}) {
    Tsqlda* area = lib.Alloc(n);
    ASSERT_NE(area, nullptr) << n;
    EXPECT_EQ(area->sqln, static_cast<int16_t>(n));
    EXPECT_EQ(area->sqld, 0);
    for (unsigned i = 0; i < n; ++i) {
      const dblib::Tsqlvar v = area->sqlvar[i];
      ASSERT_TRUE(v.sqltype == 0 && v.sqllen == 0 && v.sqldata == nullptr &&
                  v.sqlname.length == 0 && v.sqlind != nullptr && *v.sqlind == 0)
          << i;
    }
    lib.Free(area);
  }
  Tsqlda* bare = noind(3);
  ASSERT_NE(bare, nullptr);
  int16_t* noIndicator = bare->sqlvar[2].sqlind;
  EXPECT_EQ(noIndicator, nullptr);
  int16_t own = 0;
  bare->sqlvar[0].sqlind = &own; // the caller's indicator is never freed by the library
  freeNoind(bare);

  Tsqlda* names = lib.Alloc(2);
  for (int i = 0; i < 2; ++i) {
    names->sqlvar[i].sqltype = 460;
    names->sqlvar[i].sqllen = 128;
  }
  names->sqld = 2;
  ASSERT_EQ(fill(names), names);
  char* first = static_cast<char*>(names->sqlvar[0].sqldata);
  char* second = static_cast<char*>(names->sqlvar[1].sqldata);
  ASSERT_NE(first, nullptr);
  EXPECT_GE(second - first, 128);
  std::memset(names->sqlvar[1].sqldata, 'x', 128);
  freeFilled(names);

  lib.Free(nullptr);
  freeNoind(nullptr);
  freeFilled(nullptr);
  EXPECT_EQ(fill(nullptr), nullptr);
  EXPECT_EQ(lib.Alloc(40000), nullptr);
}

} // namespace
} // namespace dblibtest
