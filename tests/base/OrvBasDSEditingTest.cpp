// Editing and searching through the fake driver: positioned statements that find no row or
// fail, the refused post that a second post does not repeat, and keys of every kind compared
// in the driver's row format.
#include "OrvBasDSTestSupport.h"

#include "platform/db/DB.h"
#include "platform/rtl/DateTime.h"

#include <gtest/gtest.h>

using namespace vcl;
using namespace orv;

namespace {

// Starts each test on the second record of a writable, open dataset. ReadOnly is set before Open
// because the cursor is opened for reading or writing according to it.
class OrvBasDSEditing : public basetest::DatasetTest {
protected:
  void SetUp() override {
    ds->SetReadOnly(false);
    ds->Open();
    ds->Next();
  }
  TField* Name() { return ds->FieldByName(u"name"); }
};

// Checks that a refused statement leaves both the stored row and the user's input as they were,
// for edits, deletes and inserts.
TEST_F(OrvBasDSEditing, AStatementThatFindsNoRowChangesNothingAndSaysSo) {
  ds->Edit();
  Name()->SetAsString(u"mine");
  // The fake returns this code from positioned statements. The value 100 is taken as no row found
  // and gets the message below, whereas -5 further down is an error that reaches the caller with
  // its own code.
  Cursor()->PositionedError = 100;
  EXPECT_EQ(basetest::DatabaseErrorOf([&] { ds->Post(); }),
            u"Couldn't perform the edit because another user changed the record");
  EXPECT_EQ(ds->State(), dsEdit);
  EXPECT_EQ(Name()->AsString(), u"mine");
  // The second post sends nothing: the row at the record's place may be another one now.
  Cursor()->PositionedError = 0;
  EXPECT_EQ(basetest::DatabaseErrorOf([&] { ds->Post(); }),
            u"Couldn't perform the edit because another user changed the record");
  EXPECT_EQ(Cursor()->Rows[1][1].AsString(), u"row 2");
  // Cancelling drops the input and the refusal with it.
  ds->Cancel();
  EXPECT_EQ(Name()->AsString(), u"row 2");
  // A new edit posts again.
  ds->Edit();
  Name()->SetAsString(u"mine");
  ds->Post();
  EXPECT_EQ(Cursor()->Rows[1][1].AsString(), u"mine");
  EXPECT_EQ(ds->RecNo(), 2);

  Cursor()->PositionedError = 100;
  EXPECT_EQ(basetest::DatabaseErrorOf([&] { ds->Delete(); }),
            u"Couldn't perform the edit because another user changed the record");
  Cursor()->PositionedError = -5;
  EXPECT_EQ(basetest::DatasetErrorCodeOf([&] { ds->Delete(); }), -5);
  // A failed insert adds nothing: the count below is still 20.
  EXPECT_EQ(basetest::DatasetErrorCodeOf([&] { ds->AppendRecord({21, u"new"}); }), -5);
  EXPECT_EQ(Cursor()->Rows.size(), 20u);
}

TEST_F(OrvBasDSEditing, ARecordAtTheEndStaysThereAfterItsPost) {
  ds->Last();
  ds->Edit();
  Name()->SetAsString(u"last");
  ds->Post();
  EXPECT_EQ(ds->RecNo(), 20);
  EXPECT_EQ(Name()->AsString(), u"last");
  // No record follows the deleted one, so the new last record, 19, becomes active.
  ds->Delete();
  EXPECT_EQ(ds->RecNo(), 19);
  EXPECT_EQ(ds->RecordCount(), 19);
}

// Uses a dataset of its own, since its nine columns have to be in place before the first Open.
TEST(OrvBasDSSearchKinds, KeysOfEveryKindCompareInTheRowFormat) {
  auto session = basetest::FixtureSession();
  Owned<basetest::TFakeDataset> ds(basetest::TFakeDataset::Create());
  ds->SetSession(session.get());
  auto* cursor = ds->Cursor();
  cursor->Columns = {{u"n", otInteger, 4},   {u"big", otInt64, 8},  {u"f", otFloat, 8},
                     {u"ok", otBoolean, 1},  {u"d", otDate, 8},     {u"t", otTime, 8},
                     {u"dt", otDateTime, 8}, {u"bin", otBinary, 6}, {u"w", otWideString, 13}};
  const TDateTime day = EncodeDate(2024, 3, 1);
  // Derives every column from n, so a key can be worked out from the row it should find. Row 2 has
  // f 2.5, ok true, d 3 March 2024, t 02:00 and dt 3 March 02:30. The shift by 40 leaves the low
  // 32 bits of big at zero in all rows, so only a full 64-bit comparison tells them apart.
  const auto row = [&](Integer n, const TBytes& bytes, const String& wide) {
    return std::vector<Variant>{n,
                                Variant(Int64(n) << 40),
                                n + 0.5,
                                n % 2 == 0,
                                Variant::FromDateTime(day + n),
                                Variant::FromDateTime(EncodeTime(n, 0, 0, 0)),
                                Variant::FromDateTime(day + n + EncodeTime(n, 30, 0, 0)),
                                Variant::FromBytes(bytes),
                                wide};
  };
  cursor->Rows = {row(1, {9}, u"eins"), row(2, {1, 2}, u"zwei \u00fc"), row(3, {1, 2, 0}, u"drei")};
  ds->SetSQL(u"select n, big, f, ok, d, t, dt, bin, w from t");
  ds->Open();
  struct Case {
    const char16_t* field;
    Variant key;
    // The n of the expected row, or 0 when the key matches none.
    Integer found;
  };
  const Case cases[] = {
      {u"big", Variant(Int64(3) << 40), 3},
      {u"f", 2.5, 2},
      {u"ok", true, 2},
      {u"d", Variant::FromDateTime(day + 3), 3},
      {u"t", Variant::FromDateTime(EncodeTime(2, 0, 0, 0)), 2},
      {u"dt", Variant::FromDateTime(day + 3 + EncodeTime(3, 30, 0, 0)), 3},
      // A fixed-size bytes field pads its value with zeros: the first row whose bytes begin the
      // key, with only zeros after them, matches.
      {u"bin", Variant::FromBytes({1, 2}), 2},
      {u"bin", Variant::FromBytes({1, 2, 0, 5}), 0},
      {u"w", u"zwei \u00dc", 0},
      {u"w", u"drei", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(&c - cases));
    // Going back to row 1 makes a failed search recognisable: the record must still be row 1
    // afterwards.
    ds->First();
    EXPECT_EQ(ds->Locate(c.field, c.key, {}), c.found != 0);
    EXPECT_EQ(ds->FieldByName(u"n")->AsInteger(), c.found ? c.found : 1);
  }
  // The umlaut folds like the plain letters; without the option a key that differed only in the
  // umlaut's case found nothing above.
  EXPECT_TRUE(ds->Locate(u"w", u"ZWEI \u00dc", {loCaseInsensitive}));
  EXPECT_EQ(ds->FieldByName(u"n")->AsInteger(), 2);
}

} // namespace
