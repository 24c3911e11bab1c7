// Searching through the dataset over the engine: Locate and Lookup with case-insensitive,
// partial, wild, NULL and 64-bit keys and several key fields, where a search over the ORDER BY
// fields stops, the engine's order of texts, and FindKey and FindNearest on ordered and
// unordered results.
#include "AsaDatasetSupport.h"

#include "tests/base/OrvBasDSTestTools.h"

#include "platform/db/DB.h"
#include "platform/rtl/Convert.h"

using namespace vcl;
using namespace orv;
using namespace asatest;

namespace {

using basetest::DatabaseErrorOf;

class DatasetSearch : public AsaCursorTest {
protected:
  void SetUp() override {
    AsaCursorTest::SetUp();
    Run({"create table p(n int primary key, name varchar(20), city varchar(20))",
         "insert into p values (1, 'Bob', 'Oslo'), (2, 'alice', 'Paris'), (3, 'Carl', 'Oslo'), "
         "(4, 'bob', 'Oslo'), (5, '\xc3\x89mile', 'Rome'), (6, null, 'Paris'), "
         "(7, 'bob', 'Rome')"});
  }
  void TearDown() override {
    ds.reset();
    AsaCursorTest::TearDown();
  }

  void Open(const std::string& sql) {
    ds.reset(TTestDataset::Create());
    ds->SetSession(FSession.get());
    ds->SetSQL(sql);
    ds->Open();
  }

  Integer N() { return ds->FieldByName(u"n")->AsInteger(); }
  // The rows the search fetched by Next.
  Integer Fetched(const std::function<void()>& search) {
    const Integer before = ds->Cursor()->Nexts;
    search();
    return ds->Cursor()->Nexts - before;
  }

  Owned<TTestDataset> ds;
};

TEST_F(DatasetSearch, LocateMatchesCaseInsensitivePartialAndSeveralKeys) {
  Open("select n, name, city from p order by n");
  struct Case {
    const char16_t* fields;
    Variant values;
    TLocateOptions options;
    Integer found; // 0: not found
  };
  const Case cases[] = {
      {u"name", u"alice", {}, 2},
      {u"name", u"ALICE", {}, 0},
      {u"name", u"ALICE", {loCaseInsensitive}, 2},
      {u"name", u"Al", {loPartialKey}, 0},
      {u"name", u"Al", {loPartialKey, loCaseInsensitive}, 2},
      {u"name", u"\u00e9MILE", {loCaseInsensitive}, 5},
      {u"name", u"Ca", {loPartialKey}, 3},
      {u"name", Null(), {}, 6},
      {u"name;city", VarArrayOf({u"bob", u"Rome"}), {}, 7},
      {u"city; name", VarArrayOf({u"Oslo", u"BOB"}), {loCaseInsensitive}, 1},
      {u"n", 4, {}, 4},
      {u"n", 8, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf8(c.fields) + ", case " + std::to_string(&c - cases));
    ds->First();
    ds->Next();
    EXPECT_EQ(ds->Locate(c.fields, c.values, c.options), c.found != 0);
    // Not found, the active record stays.
    EXPECT_EQ(N(), c.found ? c.found : 2);
  }

  // The current record's own values match without another row being read.
  ds->SetRecNo(4);
  EXPECT_EQ(Fetched([&] { EXPECT_TRUE(ds->Locate(u"name", u"bob", {})); }), 0);
  EXPECT_EQ(N(), 4);
  // LocateNext goes on after the current record and does not wrap.
  EXPECT_TRUE(ds->LocateNext(u"name", u"bob", {}));
  EXPECT_EQ(N(), 7);
  EXPECT_FALSE(ds->LocateNext(u"name", u"bob", {}));
  EXPECT_EQ(N(), 7);
  EXPECT_EQ(ds->State(), dsBrowse);

  // A field the dataset does not have.
  EXPECT_EQ(DatabaseErrorOf([&] { ds->Locate(u"nothing", 1, {}); }), u"Field 'nothing' not found");
}

TEST_F(DatasetSearch, WildKeysMatchAnywhereInTheText) {
  Open("select n, name, city from p order by city, n");
  EXPECT_TRUE(ds->LocateWild(u"city", u"ari", false));
  EXPECT_EQ(N(), 2);
  EXPECT_TRUE(ds->LocateNextWild(u"city", u"ari", false));
  EXPECT_EQ(N(), 6);
  EXPECT_FALSE(ds->LocateNextWild(u"city", u"ari", false));
  EXPECT_FALSE(ds->LocateWild(u"name", u"OB", false));
  EXPECT_TRUE(ds->LocateWild(u"name", u"OB", true));
  EXPECT_EQ(N(), 1);
}

TEST_F(DatasetSearch, LookupReadsAnotherRowAndLeavesTheActiveOne) {
  Open("select n, name, city from p order by n");
  ds->SetRecNo(3);
  const Variant found = ds->Lookup(u"name;city", VarArrayOf({u"bob", u"Rome"}), u"n;city");
  ASSERT_TRUE(VarIsArray(found));
  EXPECT_EQ(VarArrayGet(found, {0}).AsInteger(), 7);
  EXPECT_EQ(VarArrayGet(found, {1}).AsString(), u"Rome");
  EXPECT_EQ(ds->Lookup(u"n", 2, u"name").AsString(), u"alice");
  EXPECT_TRUE(VarIsNull(ds->Lookup(u"n", 99, u"name")));
  EXPECT_EQ(N(), 3);
  EXPECT_EQ(ds->RecNo(), 3);
  ds->Next();
  EXPECT_EQ(N(), 4);
}

TEST_F(DatasetSearch, AnOrderedSearchStopsAtTheFirstRowAfterTheKey) {
  // The even numbers from 10 to 200.
  std::string values;
  for (int i = 10; i <= 200; i += 2)
    values += (i > 10 ? "," : "") + ("(" + std::to_string(i) + ")");
  Run({"create table many(k int primary key)", "insert into many values " + values});
  for (const char* order : {"asc", "desc"}) {
    SCOPED_TRACE(order);
    Open(std::string("select k from many order by k ") + order);
    const Integer outside = std::string(order) == "asc" ? 5 : 500;
    // The current row is tested first, then the rows from the first: the first already sorts
    // after the key.
    EXPECT_EQ(Fetched([&] { EXPECT_FALSE(ds->Locate(u"k", outside, {})); }), 1);
    EXPECT_LT(Fetched([&] { EXPECT_FALSE(ds->Locate(u"k", 55, {})); }), 80);
    // Without the shortcut every row is read, and the fetch that finds no more.
    ds->SetIndexedLocate(false);
    EXPECT_EQ(Fetched([&] { EXPECT_FALSE(ds->Locate(u"k", outside, {})); }), 97);
    EXPECT_TRUE(ds->Locate(u"k", 150, {}));
    EXPECT_EQ(ds->FieldByName(u"k")->AsInteger(), 150);
  }
}

TEST_F(DatasetSearch, TextKeysFollowTheEnginesOrder) {
  // The engine sorts texts by their bytes: Bob, Carl, alice, bob, bob, Émile, then NULL first.
  Open("select n, name from p order by name, n");
  EXPECT_TRUE(ds->Locate(u"name", u"alice", {}));
  EXPECT_EQ(N(), 2);
  EXPECT_TRUE(ds->Locate(u"name", u"ALICE", {loCaseInsensitive}));
  EXPECT_EQ(N(), 2);
  EXPECT_TRUE(ds->FindKey({u"\u00c9mile", 5}));
  EXPECT_EQ(N(), 5);
  struct Case {
    VarArgs key;
    Integer nearest;
  };
  const Case cases[] = {
      {{u"b"}, 4},   {{u"C"}, 3},  {{u"bob", 5}, 7},   {{u"Bz"}, 3},
      {{Null()}, 6}, {{u"zz"}, 5}, {{u"alice", 2}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf8(VarToStr(c.key[0])));
    ds->FindNearest(c.key);
    EXPECT_EQ(N(), c.nearest);
  }
}

TEST_F(DatasetSearch, FindKeyNeedsTheOrderByFields) {
  Open("select n, name, city from p order by city, n desc");
  // Without a value for n only a row whose n is NULL would match.
  EXPECT_FALSE(ds->FindKey({u"Oslo"}));
  EXPECT_TRUE(ds->FindKey({u"Oslo", 3}));
  EXPECT_EQ(N(), 3);
  // A NULL sorts after every value of a descending field.
  ds->FindNearest({u"Oslo"});
  EXPECT_EQ(N(), 6);
  ds->FindNearest({u"Paris", 5});
  EXPECT_EQ(N(), 2);
  EXPECT_FALSE(ds->FindKey({u"Paris", 5}));
  EXPECT_EQ(N(), 2);

  // The index fields are the leading ORDER BY items that name fields: an item by column number
  // ends them, since the rows are not in the order of the items after it.
  Open("select n, name from p order by n desc, 2");
  EXPECT_TRUE(ds->FindKey({3}));
  EXPECT_EQ(N(), 3);
  for (const char* sql : {"select n from p", "select n, name from p order by 2, n desc"}) {
    Open(sql);
    EXPECT_EQ(DatabaseErrorOf([&] { ds->FindKey({1}); }),
              u"Missing or unsupported ORDER BY clause to build index");
    EXPECT_EQ(DatabaseErrorOf([&] { ds->FindNearest({1}); }),
              u"Missing or unsupported ORDER BY clause to build index");
  }
}

TEST_F(DatasetSearch, SixtyFourBitKeysStayExact) {
  Run({"create table big(k bigint primary key, tag varchar(5))",
       "insert into big values (9007199254740992, 'even'), (9007199254740993, 'odd')"});
  Open("select k, tag from big order by k");
  EXPECT_TRUE(ds->Locate(u"k", Variant(Int64(9007199254740993)), {}));
  EXPECT_EQ(ds->FieldByName(u"tag")->AsString(), u"odd");
  EXPECT_TRUE(ds->FindKey({Variant(Int64(9007199254740992))}));
  EXPECT_EQ(ds->FieldByName(u"tag")->AsString(), u"even");
  EXPECT_EQ(DatabaseErrorOf([&] { ds->Locate(u"k", u"many", {}); }),
            u"Invalid value for field 'k'");
}

TEST_F(DatasetSearch, VaryingBytesMatchOnlyWithTheirLength) {
  Run({"create table raw(n int primary key, b varbinary(6))",
       "insert into raw values (1, x'0102'), (2, x'010200'), (3, x'')"});
  Open("select n, b from raw order by n");
  struct Case {
    TBytes key;
    Integer found;
  };
  const Case cases[] = {{{1, 2, 0}, 2}, {{1, 2}, 1}, {{}, 3}, {{1}, 0}, {{1, 2, 0, 0}, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(&c - cases));
    ds->First();
    EXPECT_EQ(ds->Locate(u"b", Variant::FromBytes(c.key), {}), c.found != 0);
    EXPECT_EQ(N(), c.found ? c.found : 1);
  }
}

TEST_F(DatasetSearch, AKeyOnALongFieldMatchesOnlyNullWithNull) {
  Run({"create table notes(n int primary key, body long varchar)",
       "insert into notes values (1, 'some text'), (2, null), (3, 'more')"});
  Open("select n, body from notes order by n");
  EXPECT_TRUE(ds->Locate(u"body", Null(), {}));
  EXPECT_EQ(N(), 2);
  // A value cannot even be put into the key of a long field.
  ds->First();
  EXPECT_EQ(DatabaseErrorOf([&] { ds->Locate(u"body", u"more", {}); }),
            u"Cannot access field 'body' in a filter");
  EXPECT_EQ(N(), 1);
}

} // namespace
