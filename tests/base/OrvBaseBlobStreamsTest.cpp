/*
 * Checks how a blob stream keeps its bytes, position and dirty and null states, and how a cursor's
 * blob manager owns such streams. The first two tests create streams without a manager, so the
 * value logic runs without session or cursor. The last two link a cursor to a session and reach
 * the streams through its manager, which is why they hold plain pointers there instead of Owned
 * ones.
 */
#include "OrvBaseFakeCursor.h"
#include "base/OrvBase.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace vcl;
using namespace orv;
using basetest::FixtureSession;
using basetest::TFakeSQL;
using basetest::UsageErrorOf;

namespace {

// A stream that a test can declare to hold national text.
class TWideStream : public TOrvaneBlobStream {
  VCL_CLASS(TWideStream, TOrvaneBlobStream)

  static TWideStream* Create(TOrvaneBlobManager* manager, const String& field) {
    return Construct(new TWideStream(manager, field));
  }
  // Makes the stream take its input as UTF-16 although no described column stands behind it.
  bool IsWideMemo() override { return true; }

protected:
  using TOrvaneBlobStream::TOrvaneBlobStream;
};

VCL_IMPLEMENT_CLASS(TWideStream)

Integer WriteText(TOrvaneBlobStream* stream, const String& text, Integer extraBytes = 0) {
  // Write counts bytes, hence two for each UTF-16 unit; an extraBytes of 1 makes the count odd and
  // so ends in half a unit.
  return stream->Write(text.data(), static_cast<Integer>(text.size() * 2) + extraBytes);
}

TEST(OrvBaseBlobStreams, WritesAppendAndMarkTheValue) {
  Owned<TOrvaneBlobStream> stream(TOrvaneBlobStream::Create(nullptr, u"Notes"));
  EXPECT_EQ(stream->Size(), 0);
  EXPECT_TRUE(stream->IsNull());
  EXPECT_FALSE(stream->IsDirty());
  EXPECT_EQ(stream->FieldNo(), -1);
  EXPECT_EQ(stream->FieldExtType(), -1);

  EXPECT_EQ(stream->Write("0123456789", 10), 10);
  EXPECT_EQ(stream->Size(), 10);
  EXPECT_EQ(stream->BlobPos(), 10);
  EXPECT_TRUE(stream->IsDirty());
  EXPECT_FALSE(stream->IsNull());
  EXPECT_EQ(stream->Write("ab", 2), 2);
  EXPECT_EQ(std::string(stream->BlobBuf(), stream->BlobSize()), "0123456789ab");

  // Seek doesn't clamp: from 9, a step of -20 gives -11. An unknown origin such as 7 leaves the
  // position alone, and a write at a negative position stores nothing and returns 0.
  EXPECT_EQ(stream->Seek(0, soFromEnd), 12);
  EXPECT_EQ(stream->Seek(-3, soFromCurrent), 9);
  EXPECT_EQ(stream->Seek(-20, soFromCurrent), -11);
  EXPECT_EQ(stream->Seek(4, 7), -11);
  EXPECT_EQ(stream->Write("x", 1), 0);
  // A write beyond the end grows the value over the gap, which stays zero.
  stream->Seek(14, soFromBeginning);
  EXPECT_EQ(stream->Write("z", 1), 1);
  EXPECT_EQ(stream->BlobSize(), 15);
  EXPECT_EQ(std::string(stream->BlobBuf() + 12, 3), std::string("\0\0z", 3));

  // Truncate drops the value but counts as a change, so the stream stays dirty; Clear below also
  // resets that mark.
  stream->Truncate();
  EXPECT_EQ(stream->Size(), 0);
  EXPECT_TRUE(stream->IsNull());
  EXPECT_TRUE(stream->IsDirty());
  EXPECT_EQ(stream->Write("", 0), 0);
  EXPECT_TRUE(stream->IsNull());
  stream->Clear();
  EXPECT_FALSE(stream->IsDirty());
}

TEST(OrvBaseBlobStreams, WideMemoStoresUtf8AndReportsUtf16) {
  Owned<TWideStream> stream(TWideStream::Create(nullptr, u"Text"));
  // The text has two UTF-16 units, so 4 bytes are taken and reported, but UTF-8 stores 1 byte for
  // the first letter and 2 for the second.
  EXPECT_EQ(WriteText(stream.get(), u"a\u00e9"), 4);
  EXPECT_EQ(stream->BlobSize(), 3);
  EXPECT_EQ(stream->GetBlobSize(), 4);
  EXPECT_EQ(stream->Seek(0, soFromEnd), 4);

  stream->Clear();
  // Of 5 bytes 4 are used; the lone byte of the next write is no whole unit, so the value stays
  // null.
  EXPECT_EQ(WriteText(stream.get(), u"xy", 1), 4);
  EXPECT_EQ(std::string(stream->BlobBuf(), stream->BlobSize()), "xy");
  stream->Clear();
  EXPECT_EQ(WriteText(stream.get(), u"", 1), 0);
  EXPECT_TRUE(stream->IsNull());
}

TEST(OrvBaseBlobStreams, ManagerOwnsAndFindsItsStreams) {
  auto session = FixtureSession();
  Owned<TFakeSQL> sql(TFakeSQL::Create());
  sql->SetSession(session.get());
  TOrvaneBlobManager* manager = sql->BlobManager();
  TOrvaneBlobStream* notes = TOrvaneBlobStream::Create(manager, u"Notes");
  TOrvaneBlobStream* other = TOrvaneBlobStream::Create(manager, u"Other");
  TOrvaneBlobStream* again = TOrvaneBlobStream::Create(manager, u"notes");
  EXPECT_EQ(manager->Count(), 3);
  EXPECT_EQ(notes->Manager(), manager);
  // Two streams match this name without regard to case, and the one created first is found.
  // Indexes run the other way: the oldest stream has the highest.
  EXPECT_EQ(manager->BlobByName(u"NOTES"), notes);
  EXPECT_EQ(manager->GetBlob(2), notes);
  EXPECT_EQ(manager->GetBlob(1), other);
  EXPECT_THROW(manager->GetBlob(3), EListError);
  EXPECT_EQ(UsageErrorOf([&] { manager->BlobByName(u"Missing"); }),
            u"Field \"Missing\" is not a blob");
  EXPECT_EQ(session->LastError(), u"Field \"Missing\" is not a blob");

  notes->Write("abc", 3);
  // ClearBlobs empties the values and keeps the streams, while Clear further down removes the
  // streams themselves.
  manager->ClearBlobs();
  EXPECT_EQ(manager->Count(), 3);
  EXPECT_EQ(notes->BlobSize(), 0);

  again->Free();
  EXPECT_EQ(manager->Count(), 2);
  manager->Clear();
  EXPECT_EQ(manager->Count(), 0);
}

TEST(OrvBaseBlobStreams, StreamsKnowTheirColumnAndGoWithTheRowBuffers) {
  auto session = FixtureSession();
  Owned<TFakeSQL> sql(TFakeSQL::Create());
  sql->SetSession(session.get());
  sql->Columns = {{u"id", otInteger, 4}, {u"Notes", otWideMemo, 4}};
  ASSERT_TRUE(sql->Describe(u"select"));
  TOrvaneBlobStream* notes = sql->BlobManager()->BlobByName(u"notes");
  EXPECT_EQ(notes->FieldNo(), 1);
  EXPECT_EQ(notes->FieldExtType(), basetest::ExtTypeOf(otWideMemo));
  EXPECT_TRUE(notes->IsWideMemo());
  // Unpreparing empties the manager, so notes must not be used after this call.
  sql->UnprepareOpen();
  EXPECT_EQ(sql->BlobManager()->Count(), 0);
}

} // namespace
