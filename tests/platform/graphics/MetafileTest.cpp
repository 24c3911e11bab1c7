#include "ImageFixtures.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace vcl;
using namespace graphicstest;

namespace {

TBytes With32(TBytes bytes, size_t offset, uint32_t value) {
  std::memcpy(bytes.data() + offset, &value, 4);
  return bytes;
}

// The placeable header's checksum made right again after a change.
TBytes WithChecksum(TBytes bytes) {
  uint16_t checksum = 0;
  for (size_t i = 0; i < 20; i += 2)
    checksum ^= uint16_t(bytes[i] | bytes[i + 1] << 8);
  bytes[20] = Byte(checksum);
  bytes[21] = Byte(checksum >> 8);
  return bytes;
}

TEST(Metafile, LoadsAndWritesBackItsRecords) {
  struct Case {
    const char* Name;
    TBytes File;
    bool Enhanced;
    Integer Width, Height, MMWidth, MMHeight;
    Word Inch;
  };
  for (const Case& c : {Case{"enhanced", EnhancedMetafile(), true, 203, 102, 5080, 2540, 0},
                        Case{"placeable", PlaceableMetafile(), false, 96, 48, 2540, 1270, 1440}}) {
    SCOPED_TRACE(c.Name);
    TBytes withMore = c.File;
    withMore.push_back(0xEE);
    Owned<TMetafile> metafile(TMetafile::Create());
    auto stream = StreamOf(withMore);
    metafile->LoadFromStream(stream.get());
    EXPECT_EQ(stream->Position(), Int64(c.File.size()));
    EXPECT_FALSE(metafile->Empty());
    EXPECT_EQ(metafile->Enhanced(), c.Enhanced);
    EXPECT_EQ(metafile->Width(), c.Width);
    EXPECT_EQ(metafile->Height(), c.Height);
    EXPECT_EQ(metafile->MMWidth(), c.MMWidth);
    EXPECT_EQ(metafile->MMHeight(), c.MMHeight);
    EXPECT_EQ(metafile->Inch(), c.Inch);
    EXPECT_EQ(Saved(metafile.get()), c.File);

    Owned<TMetafile> copy(TMetafile::Create());
    copy->Assign(metafile.get());
    EXPECT_EQ(Saved(copy.get()), c.File);
    copy->Assign(nullptr);
    EXPECT_TRUE(copy->Empty());
  }
}

TEST(Metafile, AnEmptyMetafileWritesOneWithoutDrawing) {
  Owned<TMetafile> metafile(TMetafile::Create());
  ASSERT_TRUE(metafile->Empty());
  const TBytes file = Saved(metafile.get());
  Owned<TMetafile> loaded(TMetafile::Create());
  ASSERT_EQ(LoadError(loaded.get(), file), "");
  EXPECT_TRUE(loaded->Enhanced());
  EXPECT_EQ(loaded->Width(), 0);
  EXPECT_EQ(loaded->Height(), 0);
  EXPECT_EQ(Saved(loaded.get()), file);
}

TEST(Metafile, RejectsWhatIsNoValidMetafile) {
  const TBytes emf = EnhancedMetafile();
  const TBytes wmf = PlaceableMetafile();
  TBytes badChecksum = wmf;
  badChecksum[20] ^= 1;
  TBytes zeroInch = wmf;
  zeroInch[14] = zeroInch[15] = 0;
  TBytes noEnd = wmf;
  noEnd[wmf.size() - 2] = 0x02;
  TBytes headerWords = wmf;
  headerWords[22 + 2] = 8;
  const std::vector<std::pair<const char*, TBytes>> cases = {
      {"empty stream", {}},
      {"garbage", TBytes(120, 0x41)},
      {"enhanced header cut short", TBytes(emf.begin(), emf.begin() + 60)},
      {"enhanced records cut short", TBytes(emf.begin(), emf.end() - 4)},
      {"wrong signature", With32(emf, 40, 0x464D4521)},
      {"header record smaller than a header", With32(emf, 4, 84)},
      {"total size past the data", With32(emf, 48, 200)},
      {"record of size 0", With32(emf, 88 + 4, 0)},
      {"record size not a multiple of 4", With32(emf, 88 + 4, 10)},
      {"record past the end", With32(emf, 88 + 4, 1000)},
      {"last record no end record", With32(emf, 88 + 12, 18)},
      {"device of no size", With32(emf, 72, 0)},
      {"frame turned inside out", With32(emf, 32, uint32_t(-100))},
      {"description outside the header", With32(With32(emf, 60, 10), 64, 88)},
      {"placeable header cut short", TBytes(wmf.begin(), wmf.begin() + 30)},
      {"placeable records cut short", TBytes(wmf.begin(), wmf.end() - 2)},
      {"placeable checksum wrong", badChecksum},
      {"no units per inch", WithChecksum(zeroInch)},
      {"no end record", noEnd},
      {"metafile header of 8 words", headerWords},
      {"size past the data", With32(wmf, 22 + 6, 1000)},
  };
  for (const auto& [name, bytes] : cases) {
    SCOPED_TRACE(name);
    Owned<TMetafile> metafile(TMetafile::Create());
    EXPECT_EQ(LoadError(metafile.get(), bytes), "Metafile is not valid");
    EXPECT_TRUE(metafile->Empty());
  }
}

} // namespace
