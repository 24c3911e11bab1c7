/*
 * Builds field descriptor lists through a fake cursor and checks what they report: packed offsets,
 * name lookup, renaming, unique names and the search for long kinds. The variable list is filled
 * directly instead, to follow its buffer through resizing, clearing and release.
 */
#include "OrvBaseFakeCursor.h"
#include "base/OrvBase.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace vcl;
using namespace orv;

namespace {

struct TColumn {
  String Name;
  Integer Size;
  TOrvaneFieldTypes Kind = otString;
};

// Adds descriptors the way a driver's describe does, through the cursor.
Owned<TOrvaneFieldDefs> Described(std::initializer_list<TColumn> columns, bool unique = false) {
  // The cursor only serves the calls below and is freed on return, so the list has to stand
  // without it.
  Owned<basetest::TFakeSQL> sql(basetest::TFakeSQL::Create());
  Owned<TOrvaneFieldDefs> defs(TOrvaneFieldDefs::Create());
  for (const TColumn& c : columns)
    sql->InternalAddFieldDef(defs.get(), unique, c.Name, c.Kind, 0, c.Size, 0, 0, 0, false,
                             kiRegularField);
  return defs;
}

std::vector<String> NamesOf(const TOrvaneFieldDefs* defs) {
  std::vector<String> names;
  for (Integer i = 0; i < defs->Count(); ++i)
    names.push_back(defs->GetItem(i)->Name());
  return names;
}

TEST(OrvBaseDescriptors, OffsetsArePackedRunningSums) {
  auto defs = Described({{u"A", 9}, {u"B", 4}, {u"C", 8}});
  std::vector<Integer> offsets, numbers;
  for (Integer i = 0; i < defs->Count(); ++i) {
    offsets.push_back(defs->GetItem(i)->Offset());
    numbers.push_back(defs->GetItem(i)->FieldNo());
  }
  // A fills bytes 0 to 8, B starts at 9 and C at 9 + 4 = 13, with no alignment gap; 13 + 8 gives
  // the total of 21.
  EXPECT_EQ(offsets, (std::vector<Integer>{0, 9, 13}));
  EXPECT_EQ(numbers, (std::vector<Integer>{0, 1, 2}));
  EXPECT_EQ(defs->Size(), 21);
  EXPECT_EQ(defs->GetItem(-1), nullptr);
  EXPECT_EQ(defs->GetItem(3), nullptr);
}

TEST(OrvBaseDescriptors, LookupIgnoresCaseAndFindsTheFirst) {
  auto defs = Described({{u"CustName", 4}, {u"Id", 4}, {u"custname", 4}});
  // Entries 0 and 2 both match when case is ignored, and the lower index wins.
  EXPECT_EQ(defs->IndexOf(u"CUSTNAME"), 0);
  EXPECT_EQ(defs->IndexOf(u"id"), 1);
  EXPECT_EQ(defs->IndexOf(u"missing"), -1);
  EXPECT_EQ(defs->FieldByName(u"ID"), defs->GetItem(1));
  EXPECT_EQ(defs->FieldByName(u"missing"), nullptr);
}

TEST(OrvBaseDescriptors, RenamingKeepsTheEightBitNameAndFreeingLeavesTheList) {
  auto defs = Described({{u"a", 1}, {u"b", 1}});
  TOrvaneFieldDef* def = defs->GetItem(0);
  EXPECT_EQ(def->AnsiName(), "a");
  def->SetName(u"Größe");
  // The literal is split because the hex escape would otherwise take the following e as another
  // digit.
  EXPECT_EQ(def->AnsiName(), "Gr\xC3\xB6\xC3\x9F"
                             "e");
  // Freeing takes the descriptor out of its list, so def dangles from here on and b moves to index
  // 0.
  def->Free();
  EXPECT_EQ(defs->Count(), 1);
  EXPECT_EQ(defs->GetItem(0)->Name(), u"b");
  defs->Clear();
  EXPECT_EQ(defs->Count(), 0);
}

TEST(OrvBaseDescriptors, VariableBufferIsRenewedAndReleased) {
  Owned<TOrvaneVariableDefs> vars(TOrvaneVariableDefs::Create());
  vars->AddFieldDef(u"?");
  vars->SetBufSize(8);
  std::fill_n(vars->Buffer(), 8, Byte(7));
  vars->SetIsBound(true);
  // Asking for the size already set must still give a zeroed buffer, or the sevens would remain.
  vars->SetBufSize(8);
  EXPECT_TRUE(std::all_of(vars->Buffer(), vars->Buffer() + 8, [](Byte b) { return b == 0; }));
  std::fill_n(vars->Buffer(), 8, Byte(7));
  vars->ClearBuffer();
  EXPECT_EQ(vars->Buffer()[7], 0);
  vars->SetBufSize(0);
  EXPECT_EQ(vars->Buffer(), nullptr);

  vars->SetBufSize(4);
  // Clear resets the descriptors, the buffer, its size and the bound flag together.
  vars->Clear();
  EXPECT_EQ(vars->Count(), 0);
  EXPECT_EQ(vars->Buffer(), nullptr);
  EXPECT_EQ(vars->BufSize(), 0);
  EXPECT_FALSE(vars->IsBound());
}

TEST(OrvBaseDescriptors, UniqueNamesGetARunningNumber) {
  // With case ignored, a_1 would clash with A_1, so the third name becomes a_2 and keeps its own
  // spelling.
  EXPECT_EQ(NamesOf(Described({{u"A", 1}, {u"A", 1}, {u"a", 1}}, true).get()),
            (std::vector<String>{u"A", u"A_1", u"a_2"}));
  EXPECT_EQ(NamesOf(Described({{u"ID", 1}, {u"ID_1", 1}, {u"ID", 1}}, true).get()),
            (std::vector<String>{u"ID", u"ID_1", u"ID_2"}));
  EXPECT_EQ(NamesOf(Described({{u"A", 1}, {u"A", 1}}, false).get()),
            (std::vector<String>{u"A", u"A"}));
}

TEST(OrvBaseDescriptors, AnyBlobLooksForLongKinds) {
  EXPECT_FALSE(Described({{u"a", 4, otString}, {u"b", 4, otWideString}})->AnyBlob());
  EXPECT_TRUE(Described({{u"a", 4, otString}, {u"b", 4, otWideMemo}})->AnyBlob());
  EXPECT_TRUE(Described({{u"m", 4, otMemo}})->AnyBlob());
  EXPECT_TRUE(Described({{u"b", 4, otBlob}})->AnyBlob());
}

} // namespace
