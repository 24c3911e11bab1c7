// Blob fields, read and written through the dataset's blob streams.
#include "tests/platform/db/DbTestSupport.h"
#include "tests/platform/os/TempFolder.h"

using namespace vcl;
using namespace dbtest;

namespace {

// Record 0 has a value in each column but G, record 1 only its ID. The column indexes used with
// StoredBytes follow the order here: M is 1, WM 2, BL 3 and G 4.
Owned<TMemDataSet> BlobDataSet() {
  Owned<TMemDataSet> dataSet(TMemDataSet::Create(nullptr));
  dataSet->SetColumns({{u"ID", ftInteger},
                       {u"M", ftMemo},
                       {u"WM", ftWideMemo},
                       {u"BL", ftBlob},
                       {u"G", ftGraphic}});
  dataSet->AddRow({1, u"first memo", u"wide \u00e4", Variant::FromBytes({0, 1, 0xFF}), Null()});
  dataSet->AddRow({2, Null(), Null(), Null(), Null()});
  return dataSet;
}

TBlobField* Blob(TDataSet* dataSet, const char16_t* name) {
  return As<TBlobField>(dataSet->FieldByName(name));
}

} // namespace

TEST(BlobFieldsTest, ValuesAndTheirStoredBytes) {
  auto dataSet = BlobDataSet();
  dataSet->Open();
  EXPECT_EQ(Blob(dataSet.get(), u"M")->ClassName(), u"TMemoField");
  EXPECT_EQ(Blob(dataSet.get(), u"WM")->ClassName(), u"TWideMemoField");
  EXPECT_EQ(Blob(dataSet.get(), u"BL")->ClassName(), u"TBlobField");
  EXPECT_EQ(Blob(dataSet.get(), u"G")->ClassName(), u"TGraphicField");
  EXPECT_EQ(Blob(dataSet.get(), u"M")->AsString(), u"first memo");
  EXPECT_EQ(Blob(dataSet.get(), u"M")->Value().VarType(), varUString);
  EXPECT_EQ(Blob(dataSet.get(), u"WM")->AsString(), u"wide \u00e4");
  EXPECT_EQ(Blob(dataSet.get(), u"BL")->AsBytes(), (TBytes{0, 1, 0xFF}));
  // Read as a string, each byte becomes the character with the same code. The length 3 is given
  // because the leading zero character would otherwise end the literal at once.
  EXPECT_EQ(Blob(dataSet.get(), u"BL")->AsString(), String(u"\x00\x01\xFF", 3));
  EXPECT_EQ(Blob(dataSet.get(), u"BL")->Value().VarType(), varArray | varByte);
  EXPECT_EQ(Blob(dataSet.get(), u"BL")->BlobSize(), 3);
  EXPECT_EQ(Blob(dataSet.get(), u"M")->DataSize(), 0);
  EXPECT_TRUE(Blob(dataSet.get(), u"G")->IsNull());
  // The display text is a placeholder, not the content: upper case for M, which has a value, and
  // lower case for G, which is null.
  EXPECT_EQ(Blob(dataSet.get(), u"M")->DisplayText(), u"(MEMO)");
  EXPECT_EQ(Blob(dataSet.get(), u"G")->DisplayText(), u"(graphic)");

  // Moves to the record whose blobs are all null, so the bytes checked below can only come from
  // these writes.
  dataSet->Next();
  dataSet->Edit();
  Blob(dataSet.get(), u"M")->SetAsString(u"\u00fcber");
  Blob(dataSet.get(), u"WM")->SetValue(u"\u4e2d");
  Blob(dataSet.get(), u"BL")->SetValue(Variant::FromBytes({7, 8}));
  // The explicit length keeps the trailing zero character as part of the value.
  Blob(dataSet.get(), u"G")->SetAsString(String(u"\xFF\x00", 2));
  dataSet->Post();
  // The first character, U+00FC, takes the two bytes C3 BC, so four characters are stored as five
  // bytes.
  EXPECT_EQ(dataSet->StoredBytes(1, 1), (TBytes{0xC3, 0xBC, 'b', 'e', 'r'})) << "memo: UTF-8";
  // U+4E2D is stored with its low byte first.
  EXPECT_EQ(dataSet->StoredBytes(1, 2), (TBytes{0x2D, 0x4E})) << "wide memo: UTF-16";
  EXPECT_EQ(dataSet->StoredBytes(1, 3), (TBytes{7, 8}));
  EXPECT_EQ(dataSet->StoredBytes(1, 4), (TBytes{0xFF, 0}));
  EXPECT_EQ(Blob(dataSet.get(), u"M")->AsString(), u"\u00fcber");
}

TEST(BlobFieldsTest, ModifiedIsSetByAWriteAndClearedByPostAndCancel) {
  auto dataSet = BlobDataSet();
  dataSet->Open();
  TBlobField* memo = Blob(dataSet.get(), u"M");
  Integer changes = 0;
  memo->SetOnChange([&](TField*) { ++changes; });
  dataSet->Edit();
  // Entering edit mode alone does not mark the field; only a write does.
  EXPECT_FALSE(memo->Modified());
  memo->SetAsString(u"changed");
  EXPECT_TRUE(memo->Modified());
  EXPECT_EQ(changes, 1);
  EXPECT_TRUE(dataSet->Modified());
  dataSet->Cancel();
  EXPECT_FALSE(memo->Modified());
  EXPECT_EQ(memo->AsString(), u"first memo");
  dataSet->Edit();
  // Clear makes the value null, which is posted as a stored null and not as an empty text.
  memo->Clear();
  EXPECT_TRUE(memo->IsNull());
  dataSet->Post();
  EXPECT_FALSE(memo->Modified());
  EXPECT_TRUE(dataSet->StoredIsNull(0, 1));
  // Post has put the dataset back into browse state, where a write to the field is refused.
  EXPECT_EQ(DatabaseErrorOf([&] { memo->SetAsString(u"browsing"); }),
            "Dataset not in edit or insert mode");
  memo->SetReadOnly(true);
  dataSet->Edit();
  // The dataset is in edit mode here, so it is the field's own read-only flag that refuses the
  // write.
  EXPECT_EQ(DatabaseErrorOf([&] { memo->SetAsString(u"x"); }), "Field 'M' cannot be modified");
}

TEST(BlobFieldsTest, StreamsAndFiles) {
  ostest::TempFolder temp;
  const std::filesystem::path& folder = temp.Path();
  auto dataSet = BlobDataSet();
  dataSet->Open();
  TBlobField* blob = Blob(dataSet.get(), u"BL");

  Owned<TMemoryStream> out(TMemoryStream::Create());
  blob->SaveToStream(out.get());
  EXPECT_EQ(out->Size(), 3);
  Owned<TBytesStream> in(TBytesStream::Create({5, 6, 7, 8}));
  // Puts the position in the middle: a load from the current position would give only 7 and 8.
  in->SetPosition(2);
  dataSet->Edit();
  blob->LoadFromStream(in.get());
  EXPECT_EQ(blob->AsBytes(), (TBytes{5, 6, 7, 8})) << "the whole stream from its start";

  String file = Utf8ToString((folder / "value.bin").string());
  blob->SaveToFile(file);
  EXPECT_EQ(std::filesystem::file_size(folder / "value.bin"), 4u);
  blob->LoadFromFile(Utf8ToString(temp.MakeFile("other.bin", "xyz").string()));
  dataSet->Post();
  EXPECT_EQ(dataSet->StoredBytes(0, 3), (TBytes{'x', 'y', 'z'}));
  dataSet->Edit();
  // A load that fails on a missing file must leave the value as it was, which the next check
  // confirms.
  EXPECT_THROW(blob->LoadFromFile(Utf8ToString((folder / "missing.bin").string())), EFOpenError);
  EXPECT_EQ(blob->AsBytes(), (TBytes{'x', 'y', 'z'}));
  dataSet->Cancel();

  // The dataset is back in browse state here: reading through a blob stream needs no edit mode.
  Owned<TStream> stream(dataSet->CreateBlobStream(blob, bmRead));
  Byte first = 0;
  EXPECT_EQ(stream->Read(&first, 1), 1);
  EXPECT_EQ(first, 'x');
  // ID is an integer field, so no blob stream can be made for it. Owned would take the stream if
  // one were returned.
  EXPECT_THROW(Owned<TStream>(dataSet->CreateBlobStream(dataSet->FieldByName(u"ID"), bmRead)),
               EInvalidCast);
}

TEST(BlobFieldsTest, BlobValuesSurviveScrollingThroughTheBufferRing) {
  Owned<TMemDataSet> dataSet(TMemDataSet::Create(nullptr));
  dataSet->SetColumns({{u"ID", ftInteger}, {u"M", ftMemo}});
  // The memo of record i is i characters long, so its length tells which record a value really
  // belongs to.
  for (Integer i = 1; i <= 30; ++i)
    dataSet->AddRow({i, String(static_cast<size_t>(i), u'x')});
  Owned<TDataSource> source(TDataSource::Create(nullptr));
  source->SetDataSet(dataSet.get());
  Owned<TDataLink> link(TDataLink::Create());
  link->SetBufferCount(7);
  link->SetDataSource(source.get());
  dataSet->Open();
  // Starting at record 1 the moves lead to 6, 15, 12, 30 (stopped by the end), 1 (stopped by the
  // start) and 13, so the seven buffers are reused in both directions.
  for (Integer step : {5, 9, -3, 20, -30, 12})
    dataSet->MoveBy(step);
  for (dataSet->First(); !dataSet->Eof(); dataSet->Next())
    EXPECT_EQ(Length(dataSet->FieldByName(u"M")->AsString()),
              dataSet->FieldByName(u"ID")->AsInteger());
  // Shrinks the ring while records are loaded. The blob values in the dropped buffers must be
  // released too, as the count after Close shows.
  link->SetBufferCount(2);
  dataSet->Close();
  EXPECT_EQ(dataSet->LiveBuffers(), 0);
}
