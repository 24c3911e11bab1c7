// The cursor's type map, host-variable types and the entry points bound for each library
// version.
#include "AsaCursorSupport.h"

#include <cstring>

using namespace vcl;
using namespace orv;
using namespace asatest;

namespace {

// The first two fields are what the server describes. The others are what the cursor must make of
// it, with precision and decimals left at 0 where they do not apply.
struct DescribeCase {
  int16_t type, length;
  TOrvaneFieldTypes kind;
  // The type the cursor asks the library to deliver, without the nullable bit. Several described
  // types share one: 500, 604 and 616 are all fetched as 496.
  int16_t bound;
  Integer size, display, precision = 0, decimals = 0;
};

constexpr Integer LongLen = 104; // BlobSize 100

// For type 484 the length packs two numbers: 19 | 4 << 8 is 1043, with precision 19 in the low
// byte and 4 decimals in the next. Four decimals give otCurrency, two give otFloat. The rows with
// 8192 and 8193 mark the border between a string in the row and a memo. Strings get one byte more
// than described, so 10 becomes 11.
const DescribeCase DescribeCases[] = {
    {384, 14, otDate, 390, 14, 10},
    {388, 14, otTime, 390, 14, 8},
    {390, 14, otDateTime, 390, 14, 19},
    {392, 14, otDateTime, 390, 14, 19},
    {448, 8192, otString, 460, 8193, 8192},
    {448, 8193, otMemo, 460, LongLen, 0},
    {452, 10, otString, 460, 11, 10},
    {460, 1, otString, 460, 2, 1},
    {456, 32767, otMemo, 460, LongLen, 0},
    {480, 8, otFloat, 480, 8, 10},
    {482, 4, otFloat, 480, 8, 10},
    {484, 19 | 4 << 8, otCurrency, 480, 8, 10, 19, 4},
    {484, 10 | 4 << 8, otCurrency, 480, 8, 10, 10, 4},
    {484, 20 | 4 << 8, otCurrency, 480, 8, 10, 20, 4},
    {484, 19 | 2 << 8, otFloat, 480, 8, 10, 19, 2},
    {496, 4, otInteger, 496, 4, 10},
    {500, 2, otInteger, 496, 4, 10},
    {604, 1, otInteger, 496, 4, 10},
    {616, 2, otInteger, 496, 4, 10},
    // Unsigned int is read into 64 bits so that values above 2^31 - 1 keep their value.
    {612, 4, otInt64, 608, 8, 10},
    {608, 8, otInt64, 608, 8, 10},
    // Unsigned bigint is read as its digits, so that values above 2^63 - 1 keep their value.
    {620, 8, otString, 460, 21, 20},
    {524, 16, otBinary, 524, 18, 16},
    // Long binary keeps its length prefix in the row.
    {528, 32767, otBlob, 524, LongLen, 0},
    {624, 1, otBoolean, 624, 1, 5},
    {628, 40, otWideString, 628, 41, 10},
    {636, 8192, otWideString, 628, 8193, 2048},
    {632, 8193, otWideMemo, 628, LongLen, 0},
    {640, 32767, otWideMemo, 628, LongLen, 0},
    {700, 10, otUnknown, 0, 0, 0},
};

// The entries follow the header directly, so the size is the offset of the first entry plus the
// entries themselves. The vector owns the memory and must outlive each pointer into it. Zero
// filling leaves names terminated.
std::vector<Byte> Area(Integer count) {
  std::vector<Byte> bytes(offsetof(Tsqlda, sqlvar) + count * sizeof(Tsqlvar), 0);
  reinterpret_cast<Tsqlda*>(bytes.data())->sqln = static_cast<int16_t>(count);
  return bytes;
}

TEST(OrvAsaCursorTypes, DescribedColumnsMapToKindsAndBoundTypes) {
  Owned<TTestSQL> cursor(TTestSQL::Create());
  Owned<TOrvaneFieldDefs> defs(TOrvaneFieldDefs::Create());
  // The lowest bit of a type says that the column can be NULL, so 496 becomes 497. Each case runs
  // both ways, as the bit must not affect the mapping.
  for (const bool nullable : {false, true})
    for (const DescribeCase& c : DescribeCases) {
      std::vector<Byte> bytes = Area(1);
      Tsqlda* area = reinterpret_cast<Tsqlda*>(bytes.data());
      Tsqlvar& var = AsaSqlVar(area, 0);
      var.sqltype = static_cast<int16_t>(c.type | (nullable ? 1 : 0));
      var.sqllen = c.length;
      // The length of the name is left at 0, so the cursor has to find the end of the name from
      // its characters.
      std::memcpy(var.sqlname.data, "col", 3);
      Pointer p = area;
      defs->Clear();
      cursor->InternalInitFieldDef(defs.get(), true, 0, p, LongLen);
      SCOPED_TRACE(std::to_string(c.type) + "/" + std::to_string(c.length));
      ASSERT_EQ(defs->Count(), 1);
      const TOrvaneFieldDef* def = defs->GetItem(0);
      EXPECT_EQ(def->Name(), u"col");
      EXPECT_EQ(def->DataType(), c.kind);
      EXPECT_EQ(def->ExtDataType(), c.bound);
      EXPECT_EQ(def->Size(), c.size);
      EXPECT_EQ(def->DisplayLen(), c.display);
      EXPECT_EQ(def->Precision(), c.precision);
      EXPECT_EQ(def->Decimals(), c.decimals);
      EXPECT_EQ(def->Nulls(), nullable);
      // The call also rewrites the area for the fetch. The type becomes the bound one with its
      // nullable bit kept, and the length becomes the field's size: 500 with length 2 turns into
      // 496 with length 4.
      EXPECT_EQ(var.sqltype, c.bound | (nullable ? 1 : 0));
      EXPECT_EQ(var.sqllen, c.size);
    }
}

TEST(OrvAsaCursorTypes, ADescribeOfOutputsKeepsRepeatedNames) {
  Owned<TTestSQL> cursor(TTestSQL::Create());
  Owned<TOrvaneFieldDefs> defs(TOrvaneFieldDefs::Create());
  std::vector<Byte> bytes = Area(2);
  Tsqlda* area = reinterpret_cast<Tsqlda*>(bytes.data());
  for (Integer i = 0; i < 2; ++i) {
    AsaSqlVar(area, i).sqltype = 496;
    std::memcpy(AsaSqlVar(area, i).sqlname.data, "x", 1);
  }
  Pointer p = area;
  // With true a repeated name gets a suffix, so that fields can be found by name. With false both
  // stay x. The second field starts at offset 4, right after the first integer.
  cursor->InternalInitFieldDef(defs.get(), true, 0, p, 4);
  cursor->InternalInitFieldDef(defs.get(), true, 1, p, 4);
  EXPECT_EQ(defs->GetItem(1)->Name(), u"x_1");
  defs->Clear();
  cursor->InternalInitFieldDef(defs.get(), false, 0, p, 4);
  cursor->InternalInitFieldDef(defs.get(), false, 1, p, 4);
  EXPECT_EQ(defs->GetItem(1)->Name(), u"x");
  EXPECT_EQ(defs->GetItem(1)->Offset(), 4);
}

TEST(OrvAsaCursorTypes, HostVariablesHaveTheirLengthsAndTypes) {
  struct Case {
    TOrvaneFieldTypes kind;
    Integer length, type;
  };
  const Case cases[] = {
      {otString, 8193, 460}, {otInteger, 4, 496},    {otInt64, 8, 608},    {otFloat, 8, 480},
      {otCurrency, 8, 480},  {otDate, 14, 390},      {otTime, 14, 390},    {otDateTime, 14, 390},
      {otBoolean, 1, 624},   {otBinary, 32767, 524}, {otMemo, 32767, 460}, {otBlob, 32767, 524},
      {otUnknown, 0, 0},
  };
  Owned<TTestSQL> cursor(TTestSQL::Create());
  for (const Case& c : cases) {
    // The call can change the kind it is given, so it gets a copy. For the kinds in this table the
    // copy must come back unchanged.
    TOrvaneFieldTypes kind = c.kind;
    EXPECT_EQ(cursor->InternalGetVariableLength(kind), c.length) << int(c.kind);
    EXPECT_EQ(cursor->InternalGetVariableExtType(kind), c.type) << int(c.kind);
    EXPECT_EQ(kind, c.kind);
  }
  // Only the lengths of the national kinds are checked here, because their types depend on the
  // library version and this cursor has no session.
  EXPECT_EQ(cursor->InternalGetVariableLength(otWideString), 8193);
  EXPECT_EQ(cursor->InternalGetVariableLength(otWideMemo), 32767);
}

// Below version 10 the cursor falls back to the plain kind and changes the caller's variable too:
// otWideString comes back as otString with type 460. A caller must go on with the changed kind.
TEST(OrvAsaCursorTypes, NationalHostVariablesNeedVersionTen) {
  struct Case {
    const char16_t* library;
    TOrvaneFieldTypes kind, becomes;
    Integer type;
  };
  const Case cases[] = {
      {u"dblib9.dll", otWideString, otString, 460},
      {u"dblib9.dll", otWideMemo, otMemo, 460},
      {u"dblib10.dll", otWideString, otWideString, 628},
      {u"dblib17.dll", otWideMemo, otWideMemo, 628},
  };
  for (const Case& c : cases) {
    auto session = NewSession(c.library);
    auto cursor = NewCursor(session.get());
    TOrvaneFieldTypes kind = c.kind;
    EXPECT_EQ(cursor->InternalGetVariableExtType(kind), c.type) << Utf8(c.library);
    EXPECT_EQ(kind, c.becomes) << Utf8(c.library);
  }
}

// Versions 6 to 11 share one name, 12 has its own, and 17 uses that of 16.
TEST(OrvAsaCursorTypes, BindsThePrepareOfItsLibraryVersion) {
  struct Case {
    const char16_t* library;
    const char* prepare;
  };
  const Case cases[] = {
      {u"dblib6.dll", "dbpp_prepare_describe"},     {u"dblib11.dll", "dbpp_prepare_describe"},
      {u"dblib12.dll", "dbpp_prepare_describe_12"}, {u"dblib16.dll", "dbpp_prepare_describe_16"},
      {u"dblib17.dll", "dbpp_prepare_describe_16"},
  };
  for (const Case& c : cases) {
    auto session = NewSession(c.library);
    auto cursor = NewCursor(session.get());
    cursor->InternalNeedLibrary();
    void* expected = GetProcAddress(session->LibraryHandle(), c.prepare);
    // A library without the function must not leave a null pointer behind. The cursor then holds a
    // function that raises an exception when called, so the failure comes at the first use and not
    // at binding.
    if (expected)
      EXPECT_EQ(reinterpret_cast<void*>(cursor->dbpp_prepare_describe), expected)
          << Utf8(c.library);
    else
      EXPECT_THROW(cursor->dbpp_prepare_describe(nullptr, nullptr, nullptr, nullptr, nullptr,
                                                 nullptr, nullptr, 0, 0),
                   EOrvaneException)
          << Utf8(c.library);
    EXPECT_EQ(cursor->LibVersion(), session->LibVersion());
    // The addresses are compared, since the cursor must use the session's own record and not a
    // copy.
    EXPECT_EQ(cursor->ModuleRecord(), &session->ModuleRecord());
  }
}

} // namespace

namespace {

TEST(OrvAsaCursorTypes, PublishesItsSettingsWithTheirDefaults) {
  std::vector<String> names;
  // The names are compared as a list, so adding, removing or moving a published property breaks
  // this test.
  for (const TPropInfo* prop : GetPropList(TAsaSQL::StaticClass()))
    names.push_back(prop->Name);
  const std::vector<String> expected = {
      u"Name",           u"Tag",           u"Session",    u"CursorType", u"TransIsolation",
      u"WantExceptions", u"AfterOpen",     u"BeforeOpen", u"AfterClose", u"BeforeClose",
      u"AfterPrepare",   u"AfterUnprepare"};
  EXPECT_EQ(names, expected);
  Owned<TAsaSQL> cursor(TAsaSQL::Create(nullptr));
  EXPECT_EQ(cursor->MaxFetchCount(), 25);
  // A new object must hold the values that its properties declare as defaults, otherwise the
  // declaration and the constructor disagree.
  for (const char16_t* name : {u"CursorType", u"TransIsolation", u"WantExceptions"})
    EXPECT_TRUE(IsDefaultPropValue(cursor.get(), GetPropInfo(cursor->ClassType(), name)))
        << Utf8(name);
  // Sets the value by name through the type information, so the setter is tested as well as the
  // getter. The enum goes in as its ordinal.
  SetPropValue(cursor.get(), u"CursorType", Int64(actNoScroll));
  EXPECT_EQ(cursor->CursorType(), actNoScroll);
  EXPECT_EQ(GetEnumName(TAsaCursorTypeInfo(), cursor->CursorType()), u"actNoScroll");
}

} // namespace
