/*
 * Checks the conversions between variants, byte arrays, streams and pictures that the cursor class
 * offers. The first tests call static functions and need no session. The transfer tests share a
 * fixture with one row and move data into and out of its long columns, by name or by index.
 * Writing needs a cursor opened with OpenWrite; reading works after OpenRead as well, and argument
 * errors are reported even when the cursor is merely described.
 */
#include "OrvBaseFakeCursor.h"
#include "base/OrvBase.h"
#include "platform/graphics/Graphics.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vcl;
using namespace orv;
using basetest::FixtureSession;
using basetest::TFakeSession;
using basetest::TFakeSQL;
using basetest::UsageErrorOf;

namespace {

// Each row gives one value and what the five conversions make of it; none of them raises. The
// overflow row holds 2 to the power of 40, which doesn't fit an Integer and so gives 0 there,
// while its text and floating forms keep the full number.
TEST(OrvBaseConversions, SafeConversionsGiveTheirFallback) {
  struct Case {
    const char* what;
    Variant value;
    String text;
    Integer integer;
    Double floating;
    bool boolean;
  };
  const Case cases[] = {
      {"true", true, u"True", 1, 1.0, true},
      {"false", false, u"False", 0, 0.0, false},
      {"digits", u"12", u"12", 12, 12.0, true},
      {"letters", u"abc", u"abc", 0, 0.0, false},
      {"Null", Null(), u"", 0, 0.0, false},
      {"Empty", Variant(), u"", 0, 0.0, false},
      {"overflow", Int64(1) << 40, u"1099511627776", 0, 1099511627776.0, true},
      {"bytes", Variant::FromBytes({1}), u"", 0, 0.0, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TOrvaneSQL::SetVarToStr(c.value), c.text) << c.what;
    EXPECT_EQ(TOrvaneSQL::SetVarToInt(c.value), c.integer) << c.what;
    EXPECT_EQ(TOrvaneSQL::SetVarToFloat(c.value), c.floating) << c.what;
    EXPECT_EQ(TOrvaneSQL::SetVarToBoolean(c.value), c.boolean) << c.what;
  }
  // A true Boolean counts as 1 here, not as -1.
  EXPECT_EQ(TOrvaneSQL::SetVarToInt64(true), 1);
  EXPECT_EQ(TOrvaneSQL::SetVarToInt64(Int64(1) << 40), Int64(1) << 40);
  // Text that is no date falls back to 0.0. Day zero of TDateTime is 1899-12-30, so 1900-01-01 is
  // day 2.
  EXPECT_EQ(TOrvaneSQL::SetVarToDateTime(u"no date"), 0.0);
  EXPECT_EQ(TOrvaneSQL::SetVarToDateTime(u"1900-01-01"), 2.0);
}

// An ordinal type code accepts ordinal values of another width, as an Int64 for varInteger. The
// floating code asks for its exact type: 3.0f is a Single and fails varDouble. Text made of digits
// is no ordinal.
TEST(OrvBaseConversions, OrdinalTestSelectsByNumber) {
  EXPECT_TRUE(TFakeSQL::CheckVarType(Int64(3), varInteger));
  EXPECT_TRUE(TFakeSQL::CheckVarType(uint16_t(3), varByte));
  EXPECT_FALSE(TFakeSQL::CheckVarType(u"3", varInteger));
  EXPECT_FALSE(TFakeSQL::CheckVarType(3.0, varInteger));
  EXPECT_TRUE(TFakeSQL::CheckVarType(3.0, varDouble));
  EXPECT_FALSE(TFakeSQL::CheckVarType(3.0f, varDouble));
}

TEST(OrvBaseConversions, ByteArraysAndMemoryStreams) {
  // A length of zero or less gives Null, not an empty array.
  EXPECT_TRUE(VarIsNull(TOrvaneSQL::StrToVarByte("abc", 0)));
  EXPECT_TRUE(VarIsNull(TOrvaneSQL::StrToVarByte("abc", -1)));
  const Variant bytes = TOrvaneSQL::StrToVarByte("abc", 3);
  EXPECT_EQ(VarType(bytes), varArray | varByte);
  EXPECT_EQ(VarArrayLowBound(bytes, 1), 0);
  EXPECT_EQ(VarArrayHighBound(bytes, 1), 2);
  EXPECT_EQ(bytes.AsBytes(), (TBytes{'a', 'b', 'c'}));

  Owned<TMemoryStream> stream(TMemoryStream::Create());
  EXPECT_TRUE(VarIsNull(TOrvaneSQL::StreamToVarByte(nullptr)));
  EXPECT_EQ(TOrvaneSQL::StreamToStr(nullptr), u"");
  EXPECT_EQ(TOrvaneSQL::StreamToStr(stream.get()), u"");
  // Six bytes hold four characters, the last two taking two bytes each. The position is left at
  // the end on purpose: the conversions must read the whole stream, not what follows the position.
  stream->Write("gr\xC3\xBC\xC3\x9F", 6);
  EXPECT_EQ(stream->Position(), 6);
  EXPECT_EQ(TOrvaneSQL::StreamToVarByte(stream.get()).AsBytes().size(), 6u);
  EXPECT_EQ(TOrvaneSQL::StreamToStr(stream.get()), u"gr\u00fc\u00df");
  // The cut at 3 bytes splits the third character; its lone lead byte becomes the replacement
  // character U+FFFD instead of raising an error.
  stream->SetSize(3);
  EXPECT_EQ(TOrvaneSQL::StreamToStr(stream.get()), u"gr\ufffd");
}

class OrvBaseTransfers : public ::testing::Test {
protected:
  OrvBaseTransfers() : session(FixtureSession()), sql(TFakeSQL::Create()) {
    // One column is no blob, one is a blob that starts as Null and one is a wide memo with a
    // stored value, so the tests can pick the case they need by name.
    sql->Columns = {{u"id", otInteger, 4}, {u"picture", otBlob, 4}, {u"text", otWideMemo, 4}};
    sql->Rows = {{1, Null(), u"stored \u20ac"}};
    sql->SetSession(session.get());
  }

  // Rewinds first, so the result is the whole content wherever the stream stood; the stream is
  // left at its end.
  TBytes ContentOf(TStream* stream) {
    TBytes bytes(static_cast<size_t>(stream->Size()));
    stream->SetPosition(0);
    stream->ReadBuffer(bytes.data(), static_cast<Integer>(bytes.size()));
    return bytes;
  }

  // Members are destroyed in reverse order, so the cursor goes before the session it is linked to.
  Owned<TFakeSession> session;
  Owned<TFakeSQL> sql;
};

TEST_F(OrvBaseTransfers, StreamsGoIntoAndOutOfALongColumn) {
  ASSERT_TRUE(sql->OpenWrite(u"select", {}));
  ASSERT_TRUE(sql->IsFieldNull(u"picture"));
  Owned<TBytesStream> source(TBytesStream::Create({1, 2, 3, 4, 5}));
  // The source stands at its end, and all five bytes must still arrive.
  source->SetPosition(5);
  sql->StreamToBlob(u"PICTURE", source.get());
  EXPECT_FALSE(sql->IsFieldNull(u"picture"));
  EXPECT_TRUE(sql->IsFieldDirty(u"picture"));

  Owned<TMemoryStream> target(TMemoryStream::Create());
  // The target starts with 11 bytes, more than the 5 to come. The transfer has to replace them
  // all, since a plain overwrite would leave a tail of the old content.
  target->Write("old content", 11);
  target->SetPosition(0);
  sql->BlobToStream(1, target.get());
  EXPECT_EQ(target->Position(), 0);
  EXPECT_EQ(ContentOf(target.get()), (TBytes{1, 2, 3, 4, 5}));

  // A wide memo takes UTF-16 and keeps every character, an odd last byte left out.
  const String text = u"a\u20ac\U0001F600";
  TBytes utf16(reinterpret_cast<const Byte*>(text.data()),
               reinterpret_cast<const Byte*>(text.data() + text.size()));
  // The text is four UTF-16 units, the last character being a surrogate pair, so 8 bytes; this one
  // makes 9.
  utf16.push_back(0x7F);
  Owned<TBytesStream> wide(TBytesStream::Create(utf16));
  sql->StreamToBlob(u"text", wide.get());
  EXPECT_EQ(sql->GetFieldValue(u"text"), Variant(text));
}

TEST_F(OrvBaseTransfers, AnUnwrittenColumnIsLoadedOnDemand) {
  // Nothing is written to the column before the read, so the value has to come from the row's
  // stored data. It arrives as UTF-16, 8 units in 16 bytes.
  ASSERT_TRUE(sql->OpenRead(u"select", {}));
  Owned<TMemoryStream> target(TMemoryStream::Create());
  sql->BlobToStream(u"text", target.get());
  const String expected = u"stored \u20ac";
  EXPECT_EQ(ContentOf(target.get()),
            TBytes(reinterpret_cast<const Byte*>(expected.data()),
                   reinterpret_cast<const Byte*>(expected.data() + expected.size())));
}

// Each call breaks one or more rules, and the message tells which check comes first: a read-only
// cursor, then a missing stream or picture, then an unknown field, then a field that is no blob.
TEST_F(OrvBaseTransfers, ArgumentsAreCheckedInOrder) {
  const String readOnly = u"The cursor is read-only";
  const String badStream = u"Not a valid stream parameter";
  const String badPicture = u"Not a valid picture parameter";
  Owned<TMemoryStream> stream(TMemoryStream::Create());
  Owned<TPicture> picture(TPicture::Create());
  // None of them needs an open cursor.
  ASSERT_TRUE(sql->Describe(u"select"));
  EXPECT_EQ(UsageErrorOf([&] { sql->StreamToBlob(u"id", nullptr); }), badStream);
  EXPECT_EQ(UsageErrorOf([&] { sql->BlobToStream(u"nope", nullptr); }), badStream);
  EXPECT_EQ(UsageErrorOf([&] { sql->GraphicToBlob(u"nope", nullptr, gtBitmap); }), badPicture);
  EXPECT_EQ(UsageErrorOf([&] { sql->BlobToGraphic(u"nope", nullptr, gtIcon); }), badPicture);
  EXPECT_EQ(UsageErrorOf([&] { sql->BlobToStream(u"nope", stream.get()); }),
            u"Field \"nope\" not found");
  // A column given by index is named by its number in the message.
  EXPECT_EQ(UsageErrorOf([&] { sql->BlobToGraphic(7, picture.get(), gtIcon); }),
            u"Field \"7\" not found");
  EXPECT_EQ(UsageErrorOf([&] { sql->StreamToBlob(u"id", stream.get()); }),
            u"Field \"id\" is not a blob");
  EXPECT_EQ(session->LastError(), u"Field \"id\" is not a blob");

  // With the cursor open for reading, the read-only check comes before the null argument that
  // decided the same call above.
  ASSERT_TRUE(sql->OpenRead(u"select", {}));
  EXPECT_EQ(UsageErrorOf([&] { sql->StreamToBlob(u"id", nullptr); }), readOnly);
  EXPECT_EQ(UsageErrorOf([&] { sql->GraphicToBlob(u"id", nullptr, gtBitmap); }), readOnly);
}

TEST_F(OrvBaseTransfers, PicturesRoundTripInTheirOwnFormats) {
  ASSERT_TRUE(sql->OpenWrite(u"select", {}));
  Owned<TPicture> original(TPicture::Create());
  original->Bitmap()->SetSize(3, 2);
  // The pixel is the far corner of the 3 by 2 bitmap, so a wrong size or row order on the way back
  // would show.
  original->Bitmap()->SetPixels(2, 1, 0x00336699);
  sql->GraphicToBlob(u"picture", original.get(), gtBitmap);
  EXPECT_FALSE(sql->IsFieldNull(u"picture"));
  const TBytes saved = sql->GetFieldValue(u"picture").AsBytes();
  // Asserted, not expected, because the next lines index the first two bytes. They are the
  // signature of a bitmap file.
  ASSERT_GE(saved.size(), 2u);
  EXPECT_EQ(saved[0], 'B');
  EXPECT_EQ(saved[1], 'M');

  Owned<TPicture> restored(TPicture::Create());
  sql->BlobToGraphic(u"picture", restored.get(), gtBitmap);
  EXPECT_EQ(restored->Width(), 3);
  EXPECT_EQ(restored->Height(), 2);
  EXPECT_EQ(restored->Bitmap()->Pixels(2, 1), 0x00336699);

  // A bitmap is no icon, and no metafile.
  EXPECT_THROW(sql->BlobToGraphic(u"picture", restored.get(), gtIcon), EInvalidGraphic);
  EXPECT_THROW(sql->BlobToGraphic(u"picture", restored.get(), gtMetafile), EInvalidGraphic);

  // An icon made from the bitmap goes the same way.
  Owned<TPicture> icon(TPicture::Create());
  icon->Icon()->Assign(original->Bitmap());
  // Replaces the bitmap in the same column, so the icon must be read back with gtIcon.
  sql->GraphicToBlob(u"picture", icon.get(), gtIcon);
  Owned<TPicture> iconBack(TPicture::Create());
  sql->BlobToGraphic(u"picture", iconBack.get(), gtIcon);
  EXPECT_EQ(iconBack->Icon()->Width(), 3);
  EXPECT_EQ(iconBack->Icon()->ImageCount(), 1);
}

} // namespace
