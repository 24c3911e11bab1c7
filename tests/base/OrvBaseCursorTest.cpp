/*
 * Checks the life of a cursor against a fake driver: prepare, bind, open, fetch, execute, close,
 * unprepare, and the link to its session. The fake records each driver step, and with LogEvents
 * the events too, in one list. Many tests compare that list exactly, since the order of steps and
 * the absence of needless ones are part of the contract. The fixture links a cursor over three
 * rows to a session, and the later tests destroy either of the two first to see what happens to
 * the other.
 */
#include "OrvBaseFakeCursor.h"
#include "base/OrvBase.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

using namespace vcl;
using namespace orv;
using basetest::FixtureSession;
using basetest::Log;
using basetest::TFakeSession;
using basetest::TFakeSQL;
using basetest::UsageErrorOf;

namespace {

const String Query = u"select id, name from t";

class OrvBaseCursor : public ::testing::Test {
protected:
  OrvBaseCursor() : session(FixtureSession()), sql(TFakeSQL::Create()) {
    sql->Columns = {{u"id", otInteger, 4}, {u"name", otString, 9}};
    // The Null name in the last row lets the fetch tests tell a missing value from an empty one.
    sql->Rows = {{1, u"one"}, {2, u"two"}, {3, Null()}};
    sql->SetSession(session.get());
  }

  // The calls made by the action, the library binding left out.
  Log CallsOf(const std::function<void()>& action) {
    // The list is emptied first, so the result covers the action alone. Binding the library
    // happens on first use after each change of the session link; leaving it out gives the same
    // list for a first and a later open.
    sql->Calls.clear();
    action();
    std::erase(sql->Calls, "LoadLibraryProcs");
    return sql->Calls;
  }

  Owned<TFakeSession> session;
  Owned<TFakeSQL> sql;
};

TEST_F(OrvBaseCursor, ReopeningTheSameTextSkipsThePrepare) {
  sql->LogEvents();
  // A step is listed before its events, so "Open(read)" stands ahead of "BeforeOpen". Open itself
  // fetches no row, unlike OpenRead.
  EXPECT_EQ(CallsOf([&] { EXPECT_TRUE(sql->Open(Query, {}, true)); }),
            (Log{"PrepareOpen", "event AfterPrepare", "BindOpen", "Open(read)", "event BeforeOpen",
                 "event AfterOpen"}));
  EXPECT_EQ(session->LastStatement(), Query);
  // Opening an open cursor closes it first, but the same text keeps the prepared statement, so no
  // unprepare or prepare may appear.
  EXPECT_EQ(CallsOf([&] { sql->Open(Query, {}, true); }),
            (Log{"Close", "event BeforeClose", "event AfterClose", "BindOpen", "Open(read)",
                 "event BeforeOpen", "event AfterOpen"}));
  // Texts compare exactly: letter case makes another statement.
  EXPECT_EQ(CallsOf([&] { sql->Open(u"SELECT id, name from t", {}, true); }),
            (Log{"Close", "event BeforeClose", "event AfterClose", "UnprepareOpen",
                 "event AfterUnprepare", "PrepareOpen", "event AfterPrepare", "BindOpen",
                 "Open(read)", "event BeforeOpen", "event AfterOpen"}));
}

TEST_F(OrvBaseCursor, WriteAfterReadPreparesAgainButReadAfterWriteOnlyReopens) {
  ASSERT_TRUE(sql->OpenRead(Query, {}));
  sql->Close();
  // The text is the same, yet a statement prepared for reading doesn't serve writing, so it is
  // prepared anew even though the cursor is already closed. The opposite change below reuses the
  // statement.
  EXPECT_EQ(CallsOf([&] { EXPECT_TRUE(sql->OpenWrite(Query, {})); }),
            (Log{"UnprepareOpen", "PrepareOpen", "BindOpen", "Open(write)", "FetchFirst"}));
  EXPECT_FALSE(sql->ReadOnly());
  EXPECT_EQ(CallsOf([&] { EXPECT_TRUE(sql->OpenRead(Query, {})); }),
            (Log{"Close", "BindOpen", "Open(read)", "FetchFirst"}));
  // A one-way cursor gets its first row by FetchNext instead of FetchFirst.
  sql->UniDirectional = true;
  EXPECT_EQ(CallsOf([&] { EXPECT_TRUE(sql->OpenReadPrepared({})); }),
            (Log{"Close", "BindOpen", "Open(read)", "FetchNext"}));
  // The prepared write variant keeps the statement although it was last read-only.
  EXPECT_EQ(CallsOf([&] { EXPECT_TRUE(sql->OpenWritePrepared({})); }),
            (Log{"Close", "BindOpen", "Open(write)", "FetchNext"}));
}

TEST_F(OrvBaseCursor, EmptyResultOpensWithoutAfterOpen) {
  sql->Rows.clear();
  int afterOpen = 0;
  sql->SetAfterOpen([&](TObject*) { ++afterOpen; });
  // OpenRead also fetches, and with no row it returns false and fires no AfterOpen, although the
  // cursor is open. A false result therefore doesn't mean closed. The plain Open below doesn't
  // look for a row, so it succeeds and fires the event.
  EXPECT_FALSE(sql->OpenRead(Query, {}));
  EXPECT_TRUE(sql->Opened());
  EXPECT_EQ(afterOpen, 0);
  EXPECT_TRUE(sql->Open(Query, {}, true));
  EXPECT_EQ(afterOpen, 1);
}

TEST_F(OrvBaseCursor, FailuresStopTheFamilyWithoutRollingBack) {
  // A failed step comes back as false, and the steps after it are not taken: neither the prepared
  // nor the opened state may be set.
  EXPECT_FALSE(sql->OpenRead(u"select fail", {}));
  EXPECT_FALSE(sql->IsPreparedOpen());
  EXPECT_FALSE(sql->Opened());
  EXPECT_FALSE(sql->Execute(u"update fail", {}));
  EXPECT_FALSE(sql->IsPreparedExecute());
  EXPECT_FALSE(sql->Prepare(u"fail"));
}

TEST_F(OrvBaseCursor, PreparedVariantsAndMovesNeedTheirState) {
  const String notPrepared = u"The cursor is not prepared";
  // Each of these needs an earlier successful prepare or open. The message is raised to the caller
  // and also kept as the session's last error.
  EXPECT_EQ(UsageErrorOf([&] { sql->OpenPrepared({}, true); }), notPrepared);
  EXPECT_EQ(UsageErrorOf([&] { sql->OpenReadPrepared({}); }), notPrepared);
  EXPECT_EQ(UsageErrorOf([&] { sql->OpenWritePrepared({}); }), notPrepared);
  EXPECT_EQ(session->LastError(), notPrepared);
  EXPECT_EQ(UsageErrorOf([&] { sql->ExecutePrepared({}); }), u"The statement is not prepared");
  const String notOpened = u"The cursor is not opened";
  EXPECT_EQ(UsageErrorOf([&] { sql->MoveToFirst(); }), notOpened);
  EXPECT_EQ(UsageErrorOf([&] { sql->MoveToLast(); }), notOpened);
  EXPECT_EQ(UsageErrorOf([&] { sql->MoveTo(1); }), notOpened);

  // Prepare serves both sides.
  ASSERT_TRUE(sql->Prepare(Query));
  EXPECT_TRUE(sql->IsPreparedOpen());
  EXPECT_TRUE(sql->IsPreparedExecute());
  EXPECT_TRUE(sql->OpenPrepared({}, true));
  EXPECT_TRUE(sql->ExecutePrepared({}));
}

TEST_F(OrvBaseCursor, DescribePreparesWithoutOpening) {
  // An update has no columns to describe, so the result is false, but the statement stays
  // prepared. Callers must not read false as unprepared.
  EXPECT_FALSE(sql->Describe(u"update t set a = 1"));
  EXPECT_TRUE(sql->IsPreparedOpen());
  EXPECT_TRUE(sql->Describe(Query));
  EXPECT_EQ(sql->GetFieldCount(), 2);
  ASSERT_TRUE(sql->OpenPrepared({}, true));
  // The same text is already prepared, so describing it again just closes the cursor.
  EXPECT_EQ(CallsOf([&] { EXPECT_TRUE(sql->Describe(Query)); }), (Log{"Close"}));
  EXPECT_FALSE(sql->Opened());
}

// A single Null, Empty or OrvEmptyParam means no host values, while two Nulls are two values of
// unknown type. To pass exactly one Null, the plain list is therefore not enough.
TEST_F(OrvBaseCursor, HostValuesFollowTheArrayConvention) {
  struct Case {
    const char* what;
    VarArgs values;
    std::vector<TOrvaneFieldTypes> kinds;
  };
  // A variant array in first place is itself the list of values: its 7 and "x" are bound and the
  // 3.5 after it is ignored. A byte array isn't unpacked this way and stays one binary value.
  const Variant list = VarArrayOf({7, u"x"});
  const Case cases[] = {
      {"no element", {}, {}},
      {"one Null", {Null()}, {}},
      {"one Empty", {Variant()}, {}},
      {"OrvEmptyParam", {OrvEmptyParam}, {}},
      {"two Nulls", {Null(), Null()}, {otUnknown, otUnknown}},
      {"values", {1, u"a", 2.5}, {otInteger, otString, otFloat}},
      {"a Variant array first", {list, 3.5}, {otInteger, otString}},
      {"a byte array", {Variant::FromBytes({1, 2, 3})}, {otBinary}},
  };
  for (const Case& c : cases) {
    // The statement is the same each time, so this also shows that the values of one open don't
    // linger into the next.
    ASSERT_TRUE(sql->Open(Query, c.values, true)) << c.what;
    std::vector<TOrvaneFieldTypes> kinds;
    for (Integer i = 0; i < sql->VariablesQuery()->Count(); ++i)
      kinds.push_back(sql->VariablesQuery()->GetItem(i)->DataType());
    EXPECT_EQ(kinds, c.kinds) << c.what;
  }
}

TEST_F(OrvBaseCursor, ExecuteKeepsItsStatementAndClearsOutputsFirst) {
  sql->Outputs = {{u"Result", 5}, {u"Text", u"done"}};
  EXPECT_EQ(CallsOf([&] {
              EXPECT_TRUE(sql->Execute(u"call p(?, ?, ?)", {1, 2, 3}));
            }),
            (Log{"PrepareExecute", "BindExec", "Execute"}));
  EXPECT_EQ(sql->RowsProcessed(), 1);
  EXPECT_EQ(sql->GetOutVar(0), Variant(5));
  EXPECT_EQ(sql->GetOutVar(u"TEXT"), Variant(u"done"));
  // An index beyond the outputs reaches the inputs, whose names are "?".
  EXPECT_EQ(sql->GetOutVar(2), Variant(3));
  // Inputs share the name "?", and the first one is found. Their index is not reduced by the
  // number of outputs: with two outputs, index 2 above gives the third input, which is 3, and
  // index 3 lies beyond both lists.
  EXPECT_EQ(sql->GetOutVar(u"?"), Variant(1));
  EXPECT_EQ(UsageErrorOf([&] { sql->GetOutVar(u"missing"); }),
            u"Host variable \"missing\" not found");
  EXPECT_EQ(UsageErrorOf([&] { sql->GetOutVar(3); }), u"Host variable \"3\" not found");

  // The same text is neither prepared nor bound again, although the values differ.
  EXPECT_EQ(CallsOf([&] { sql->Execute(u"call p(?, ?, ?)", {4, 5, 6}); }), (Log{"Execute"}));
  // The buffer is captured at the moment of the call. It must be zero there, or results of the
  // previous execution could pass for new ones.
  EXPECT_TRUE(std::all_of(sql->OutputBufferAtExecute.begin(), sql->OutputBufferAtExecute.end(),
                          [](Byte b) { return b == 0; }));
  // Needed because all_of is true for an empty range.
  EXPECT_FALSE(sql->OutputBufferAtExecute.empty());
  EXPECT_EQ(CallsOf([&] { sql->Execute(u"call q(?)", {2}); }),
            (Log{"UnprepareExecute", "PrepareExecute", "BindExec", "Execute"}));
}

TEST_F(OrvBaseCursor, SettingsRejectValuesOutOfRangeSilently) {
  struct Case {
    Integer value;
    Integer maxFetchCount;
    Integer blobSize;
  };
  // The cases run in order on one cursor, and a rejected value leaves the former one in place. So
  // 1001 keeps the fetch count at 1000 but is taken as blob size, 32764 leaves the blob size at
  // 32763, and -1 changes neither.
  for (const Case c :
       {Case{0, 25, 0}, Case{1, 1, 1}, Case{1000, 1000, 1000}, Case{1001, 1000, 1001},
        Case{32763, 1000, 32763}, Case{32764, 1000, 32763}, Case{-1, 1000, 32763}}) {
    sql->SetMaxFetchCount(c.value);
    sql->SetBlobSize(c.value);
    EXPECT_EQ(sql->MaxFetchCount(), c.maxFetchCount) << c.value;
    EXPECT_EQ(sql->BlobSize(), c.blobSize) << c.value;
  }
}

TEST_F(OrvBaseCursor, FetchWindowHoldsPackedRowsAndMovesClearIt) {
  sql->SetMaxFetchCount(2);
  ASSERT_TRUE(sql->OpenRead(Query, {}));
  // A row is 4 + 9 = 13 bytes without padding. The null flags take one byte for each column and
  // row, here 2 x 2 = 4.
  EXPECT_EQ(sql->RecordSize(), 13);
  EXPECT_EQ(sql->NullsBufSize(), 4);
  EXPECT_EQ(sql->PreparedFetchCount(), 2);
  EXPECT_EQ(sql->FetchedRows(), 2);
  Byte* window = sql->Window();
  Integer second = 0;
  // The second row starts at offset 13, which isn't aligned for an Integer, so its bytes are
  // copied out.
  std::memcpy(&second, window + 13, 4);
  EXPECT_EQ(second, 2);
  EXPECT_STREQ(reinterpret_cast<const char*>(window + 13 + 4), "two");

  std::vector<String> rows;
  // OpenRead has already placed the cursor on the first row, so the row is read before Next. The
  // third row lies outside the two-row window and needs another fetch.
  do
    rows.push_back(VarToStr(sql->GetFieldValue(0)) + u":" + VarToStr(sql->GetFieldValue(1)));
  while (sql->Next());
  EXPECT_EQ(rows, (std::vector<String>{u"1:one", u"2:two", u"3:"}));
  EXPECT_TRUE(sql->IsFieldNull(u"name"));
  EXPECT_EQ(sql->FetchCount(), 1);

  EXPECT_TRUE(sql->MoveToFirst());
  // After the move the old rows are gone from the window: the bytes are zero and every checked
  // flag says null.
  EXPECT_EQ(window[0], 0);
  EXPECT_EQ(sql->NullsWindow()[0], 0xFF);
  EXPECT_EQ(sql->NullsWindow()[3], 0xFF);

  sql->Close();
  // A closed cursor is before the first and after the last row at once.
  EXPECT_EQ(sql->RowPos(), -1);
  EXPECT_TRUE(sql->Bof());
  EXPECT_TRUE(sql->Eof());
  EXPECT_EQ(sql->RowCount(), 0);

  sql->UnprepareOpen();
  // Closing keeps the prepared state, but unpreparing releases the buffers and the columns, so the
  // window pointer taken earlier is no longer valid here.
  EXPECT_EQ(sql->Window(), nullptr);
  EXPECT_EQ(sql->CurrBuffer(), nullptr);
  EXPECT_EQ(sql->RecordSize(), 0);
  EXPECT_EQ(sql->GetFieldCount(), 0);
}

TEST_F(OrvBaseCursor, TableNameComesFromTheOpenStatement) {
  ASSERT_TRUE(sql->PrepareOpen(u"select * from owner.orders o where o.id = 1"));
  // The owner prefix and the alias are left out.
  EXPECT_EQ(sql->TableName(), u"orders");
  EXPECT_FALSE(sql->StillInProc());
  EXPECT_FALSE(sql->Resume());
}

TEST_F(OrvBaseCursor, SessionLinkUnpreparesOnEveryChange) {
  ASSERT_TRUE(sql->Open(Query, {}, true));
  // Setting the same session again still closes and unprepares, but the cursor is not counted
  // twice.
  EXPECT_EQ(CallsOf([&] { sql->SetSession(session.get()); }), (Log{"Close", "UnprepareOpen"}));
  EXPECT_EQ(session->QueryCount(), 1);
  // Entry points are bound again after the link changed.
  sql->Calls.clear();
  sql->PrepareOpen(Query);
  EXPECT_EQ(sql->Calls, (Log{"LoadLibraryProcs", "PrepareOpen"}));

  sql->SetSession(nullptr);
  EXPECT_EQ(session->QueryCount(), 0);
  // GetSessionObject reports a missing link as null, whereas GetSession raises, and so does any
  // open that needs the session.
  EXPECT_EQ(sql->GetSessionObject(), nullptr);
  EXPECT_EQ(UsageErrorOf([&] { sql->GetSession(); }),
            u"The session property is not linked to a session");
  EXPECT_EQ(UsageErrorOf([&] { sql->Open(Query, {}, true); }),
            u"The session property is not linked to a session");
}

TEST_F(OrvBaseCursor, InTheDesignerTheSessionIsNilButItsUseStillReportsTheMissingLink) {
  sql->SetSession(nullptr);
  sql->SetDesigning(true);
  // While designing, GetSession gives null instead of raising, so its callers need their own
  // check; the two calls below still raise.
  EXPECT_EQ(sql->GetSession(), nullptr);
  EXPECT_EQ(UsageErrorOf([&] { sql->CheckPushError(); }),
            u"The session property is not linked to a session");
  EXPECT_EQ(UsageErrorOf([&] { sql->LastError(); }),
            u"The session property is not linked to a session");
}

TEST_F(OrvBaseCursor, DestroyingTheSessionUnpreparesItsCursorsOnceAndUnlinksThem) {
  ASSERT_TRUE(sql->Open(Query, {}, true));
  session->Open();
  sql->LogEvents();
  sql->Calls.clear();
  // The cursor outlives its session here. It must be closed and unprepared while the session still
  // exists, once each, and then lose the link so that it holds no dangling pointer.
  session.reset();
  // The events of closing and unpreparing belong to the driver, which fires them here.
  EXPECT_EQ(sql->Calls, (Log{"Close", "event BeforeClose", "event AfterClose", "UnprepareOpen",
                             "event AfterUnprepare"}));
  EXPECT_EQ(sql->GetSessionObject(), nullptr);
  EXPECT_FALSE(sql->IsPreparedOpen());
}

// A step that raises while the session is destroyed stops none of the others: every cursor is
// unprepared and unlinked, the connection and the library end, and the first exception goes
// on to the caller.
TEST_F(OrvBaseCursor, DestroyingTheSessionUnlinksEveryCursorWhateverRaises) {
  const auto raise = [](TObject*) { throw EOrvaneException(u"event failed", -1); };
  struct Case {
    const char* what;
    std::function<void(TFakeSession*, TFakeSQL*)> arrange;
    String message;
  };
  const Case cases[] = {
      {"the driver's disconnect", [](TFakeSession* s, TFakeSQL*) { s->Fail = "CloseDatabase"; },
       u"CloseDatabase failed"},
      {"a cursor's close", [&](TFakeSession*, TFakeSQL* q) { q->SetAfterClose(raise); },
       u"event failed"},
      {"a cursor's unprepare", [&](TFakeSession*, TFakeSQL* q) { q->SetAfterUnprepare(raise); },
       u"event failed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Owned<TFakeSession> owner = FixtureSession();
    Owned<TFakeSQL> first(TFakeSQL::Create());
    Owned<TFakeSQL> second(TFakeSQL::Create());
    // Two cursors, each with an open query and a prepared execute statement: the failure is
    // arranged on the first or on the session, and the second shows that the work went on.
    for (TFakeSQL* query : {first.get(), second.get()}) {
      query->Columns = sql->Columns;
      query->Rows = sql->Rows;
      query->SetSession(owner.get());
      ASSERT_TRUE(query->Open(Query, {}, true));
      ASSERT_TRUE(query->PrepareExecute(u"update t set id = 1"));
    }
    owner->Open();
    Log calls;
    // The calls go to a list of the test, because the session is gone when they are compared.
    owner->Outside = &calls;
    c.arrange(owner.get(), first.get());
    // Taken out of its owner so that the test can call Free inside the try block and the object
    // isn't freed twice.
    TFakeSession* freed = owner.release();
    try {
      freed->Free();
      ADD_FAILURE() << "nothing raised";
    } catch (const EOrvaneException& e) {
      EXPECT_EQ(e.Message(), c.message);
    }
    // Both closing steps must have run exactly once, whichever step raised.
    EXPECT_EQ(calls, (Log{"CloseDatabase", "FiniLibrary"}));
    for (TFakeSQL* query : {first.get(), second.get()}) {
      EXPECT_EQ(query->GetSessionObject(), nullptr);
      EXPECT_FALSE(query->Opened());
      EXPECT_FALSE(query->IsPreparedOpen());
      EXPECT_FALSE(query->IsPreparedExecute());
      // Removes the raising handlers, so that the cursors' own destruction at the end of the loop
      // can't run them.
      query->SetAfterClose({});
      query->SetAfterUnprepare({});
    }
  }
}

TEST_F(OrvBaseCursor, DestroyingTheCursorLeavesItsSession) {
  ASSERT_TRUE(sql->Open(Query, {}, true));
  sql.reset();
  // The cursor has taken itself off the session's list, which would otherwise point to a destroyed
  // object.
  EXPECT_EQ(session->QueryCount(), 0);
}

TEST_F(OrvBaseCursor, PublishedPropertiesReadTheSessionWithoutTheCheck) {
  const TPropInfo prop = TOrvaneSQL::PublishedProperty(u"Session");
  EXPECT_EQ(std::get<TObject*>(GetPropValue(sql.get(), prop)), session.get());
  sql->SetSession(nullptr);
  // Reading the property of an unlinked cursor gives null where GetSession would raise.
  EXPECT_EQ(std::get<TObject*>(GetPropValue(sql.get(), prop)), nullptr);
  // Writing through the property establishes the link just as SetSession does.
  SetPropValue(sql.get(), prop, static_cast<TObject*>(session.get()));
  EXPECT_EQ(sql->GetSessionObject(), session.get());
  EXPECT_TRUE(IsDefaultPropValue(sql.get(), TOrvaneSQL::PublishedProperty(u"WantExceptions")));
}

TEST_F(OrvBaseCursor, AbstractSlotsRaiseTheAbstractError) {
  Owned<TOrvaneSQL> base(TOrvaneSQL::Create(nullptr));
  // Linked first, so that a missing session can't be the reason for the exceptions below.
  base->SetSession(session.get());
  EXPECT_THROW(base->First(), EAbstractError);
  EXPECT_THROW(base->Prepare(Query), EAbstractError);
  // OpenRead fails the same way when called on the base class, so a usable cursor needs a driver's
  // class.
  EXPECT_THROW(base->OpenRead(Query, {}), EAbstractError);
}

} // namespace
