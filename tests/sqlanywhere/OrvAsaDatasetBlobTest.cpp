// The dataset's blob stream over the engine: NULL and cached values, positions outside the
// value, reads that are not sequential, the states in which a stream may be opened, and what a
// written stream tells the dataset.
#include "AsaDatasetSupport.h"

#include "tests/base/OrvBasDSTestTools.h"

#include "platform/db/DB.h"
#include "platform/rtl/Convert.h"

using namespace vcl;
using namespace orv;
using namespace asatest;

namespace {

using basetest::DatabaseErrorOf;

class DatasetBlobStream : public AsaCursorTest {
protected:
  void SetUp() override {
    AsaCursorTest::SetUp();
    Run({"create table b(n int primary key, note long varchar, wide long nvarchar)",
         "insert into b values (1, 'first note', 'gr\xc3\xbc\xc3\x9f'), (2, null, null)"});
    ds.reset(TTestDataset::Create());
    ds->SetSession(FSession.get());
    ds->SetSQL("select n, note, wide from b order by n");
  }
  void TearDown() override {
    ds.reset();
    AsaCursorTest::TearDown();
  }

  Owned<TStream> Stream(const char16_t* field, TBlobStreamMode mode = bmRead) {
    return Owned<TStream>(ds->CreateBlobStream(ds->FieldByName(field), mode));
  }
  // The bytes a read of up to count bytes gives.
  static std::string Read(TStream* stream, Integer count) {
    std::string bytes(static_cast<size_t>(count), '\0');
    bytes.resize(static_cast<size_t>(stream->Read(bytes.data(), count)));
    return bytes;
  }

  Owned<TTestDataset> ds;
};

TEST_F(DatasetBlobStream, CachedValuesAndPositionsOutsideThem) {
  ds->Open();
  // Filled by one sequential read, then served from the record.
  EXPECT_EQ(ds->FieldByName(u"note")->AsString(), u"first note");
  Integer reads = TDatasetSQL::BlobReads;
  auto stream = Stream(u"note");
  EXPECT_EQ(stream->Size(), 10);
  EXPECT_EQ(Read(stream.get(), 5), "first");
  EXPECT_EQ(stream->Seek(-10, soFromBeginning), 0);
  EXPECT_EQ(Read(stream.get(), 3), "fir");
  EXPECT_EQ(stream->Seek(-100, soFromCurrent), 0);
  EXPECT_EQ(stream->Seek(4, soFromEnd), 14);
  EXPECT_EQ(Read(stream.get(), 5), "");
  EXPECT_EQ(TDatasetSQL::BlobReads, reads);
  // A wide memo is cached as UTF-16.
  EXPECT_EQ(ds->FieldByName(u"wide")->AsString(), u"grüß");
  reads = TDatasetSQL::BlobReads;
  EXPECT_EQ(ds->FieldByName(u"wide")->AsString(), u"grüß");
  EXPECT_EQ(TDatasetSQL::BlobReads, reads);

  // A NULL value of the active record reads as nothing, without the cursor.
  ds->Next();
  reads = TDatasetSQL::BlobReads;
  EXPECT_EQ(Read(Stream(u"note").get(), 10), "");
  EXPECT_TRUE(ds->FieldByName(u"note")->IsNull());
  EXPECT_EQ(TDatasetSQL::BlobReads, reads);
  ds->Close();

  // Without the cache, the end of a NULL value is 0.
  ds->SetCacheBlobs(false);
  ds->Open();
  ds->Next();
  EXPECT_EQ(Stream(u"note")->Seek(0, soFromEnd), 0);
}

TEST_F(DatasetBlobStream, AReadThatIsNotSequentialFillsNoCache) {
  ds->Open();
  {
    auto stream = Stream(u"note");
    EXPECT_EQ(Read(stream.get(), 3), "fir");
    EXPECT_EQ(stream->Seek(0, soFromBeginning), 0);
    EXPECT_EQ(Read(stream.get(), 20), "first note");
  }
  const Integer reads = TDatasetSQL::BlobReads;
  EXPECT_EQ(ds->FieldByName(u"note")->AsString(), u"first note");
  EXPECT_GT(TDatasetSQL::BlobReads, reads);
}

TEST_F(DatasetBlobStream, WriteStreamsNeedAnEditAndTellTheDatasetOfTheChange) {
  ds->SetReadOnly(false);
  ds->Open();
  TField* note = ds->FieldByName(u"note");
  EXPECT_EQ(DatabaseErrorOf([&] { Stream(u"note", bmWrite); }),
            u"Dataset not in edit or insert mode");
  Integer changes = 0;
  note->SetOnChange([&](TField*) { ++changes; });
  ds->Edit();
  Stream(u"note");
  EXPECT_EQ(changes, 0);
  EXPECT_FALSE(static_cast<TBlobField*>(note)->Modified());
  {
    auto stream = Stream(u"note", bmWrite);
    EXPECT_TRUE(note->IsNull());
    stream->WriteBuffer("fresh", 5);
    EXPECT_FALSE(note->IsNull());
  }
  EXPECT_EQ(changes, 1);
  EXPECT_TRUE(static_cast<TBlobField*>(note)->Modified());
  EXPECT_TRUE(ds->Modified());
  // Read back before the post, from the cursor's stream.
  EXPECT_EQ(note->AsString(), u"fresh");
  ds->Post();
  EXPECT_EQ(note->AsString(), u"fresh");

  note->SetReadOnly(true);
  ds->Edit();
  EXPECT_EQ(DatabaseErrorOf([&] { Stream(u"note", bmReadWrite); }),
            u"Field 'note' cannot be modified");
  ds->Cancel();
  note->SetReadOnly(false);

  // An OnFilterRecord handler cannot read a blob field.
  basetest::TExceptionCatcher handler;
  ds->SetOnFilterRecord([](TDataSet* d, bool&) { d->FieldByName(u"note")->AsString(); });
  ds->SetFiltered(true);
  ASSERT_FALSE(handler.Messages.empty());
  EXPECT_EQ(handler.Messages[0], u"Cannot access field 'note' in a filter");
}

} // namespace
