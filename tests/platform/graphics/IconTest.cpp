#include "ImageFixtures.h"

#include <gtest/gtest.h>

#include <vector>

using namespace vcl;
using namespace graphicstest;

namespace {

// A 2 by 2 image of 32 bits without file header: header of twice the height, pixels, mask.
TBytes BitmapImage() {
  return Bytes()
      .Raw(InfoHeader(2, 4, 32))
      .U32(0xFF0000FF)
      .U32(0xFF00FF00)
      .U32(0xFFFF0000)
      .U32(0x00000000)
      .Raw({0x40, 0, 0, 0, 0x00, 0, 0, 0});
}

struct Image {
  TBytes Entry; // width, height, colours, reserved, planes, bits
  TBytes Data;
};

// An icon file with the images laid out after the directory in order.
TBytes IconFile(const std::vector<Image>& images) {
  Bytes file;
  file.U16(0).U16(1).U16(unsigned(images.size()));
  uint32_t offset = uint32_t(6 + 16 * images.size());
  for (const Image& image : images) {
    file.Raw(image.Entry).U32(uint32_t(image.Data.size())).U32(offset);
    offset += uint32_t(image.Data.size());
  }
  for (const Image& image : images)
    file.Raw(image.Data);
  return file;
}

const TBytes BitmapEntry = Bytes().Raw({2, 2, 0, 0}).U16(1).U16(32);
const TBytes PngEntry = Bytes().Raw({3, 2, 0, 0}).U16(1).U16(32);

TEST(Icon, KeepsTwoImagesAndWritesThemBackUnchanged) {
  struct Case {
    const char* Name;
    TBytes File;
    Integer Width, Height;
  };
  for (const Case& c :
       {Case{"bitmap first", IconFile({{BitmapEntry, BitmapImage()}, {PngEntry, PngImage()}}), 2,
             2},
        Case{"PNG first", IconFile({{PngEntry, PngImage()}, {BitmapEntry, BitmapImage()}}), 3,
             2}}) {
    SCOPED_TRACE(c.Name);
    TBytes withMore = c.File;
    withMore.push_back(0xEE);
    Owned<TIcon> icon(TIcon::Create());
    auto stream = StreamOf(withMore);
    icon->LoadFromStream(stream.get());
    EXPECT_EQ(stream->Position(), Int64(c.File.size()));
    EXPECT_EQ(icon->ImageCount(), 2);
    EXPECT_EQ(icon->Width(), c.Width);
    EXPECT_EQ(icon->Height(), c.Height);
    EXPECT_TRUE(icon->Transparent());
    EXPECT_EQ(Saved(icon.get()), c.File);
  }
}

TEST(Icon, AnEmptyIconRoundTrips) {
  Owned<TIcon> icon(TIcon::Create());
  const TBytes file = Saved(icon.get());
  EXPECT_EQ(file, (TBytes{0, 0, 1, 0, 0, 0}));
  Owned<TIcon> loaded(TIcon::Create());
  EXPECT_EQ(LoadError(loaded.get(), file), "");
  EXPECT_TRUE(loaded->Empty());
  EXPECT_EQ(loaded->Width(), 0);
}

TEST(Icon, IsMadeFromABitmap) {
  Owned<TBitmap> bitmap(TBitmap::Create());
  bitmap->SetSize(3, 2);
  bitmap->SetPixels(1, 0, 0x123456);
  bitmap->SetPixels(0, 1, 0x00FF00);
  bitmap->SetTransparent(true); // leaves out the bottom-left colour
  Owned<TIcon> icon(TIcon::Create());
  icon->Assign(bitmap.get());
  ASSERT_EQ(icon->ImageCount(), 1);

  const TBytes file = Saved(icon.get());
  Owned<TIcon> loaded(TIcon::Create());
  ASSERT_EQ(LoadError(loaded.get(), file), "");
  EXPECT_EQ(loaded->Width(), 3);
  EXPECT_EQ(loaded->Height(), 2);

  // Directory entry, then a 32-bit image of twice the height: bottom row first, then the mask.
  const size_t image = 6 + 16;
  EXPECT_EQ(file[6], 3);
  EXPECT_EQ(file[7], 2);
  EXPECT_EQ(file[6 + 6], 32);
  EXPECT_EQ(file[image + 8], 4);
  EXPECT_EQ(file[image + 14], 32);
  const size_t pixels = image + 40;
  EXPECT_EQ(TBytes(file.begin() + pixels, file.begin() + pixels + 4), (TBytes{0, 0, 0, 0}));
  const size_t topMiddle = pixels + 4 * 3 + 4 * 1;
  EXPECT_EQ(TBytes(file.begin() + topMiddle, file.begin() + topMiddle + 4),
            (TBytes{0x12, 0x34, 0x56, 0xFF}));
  const size_t mask = pixels + 4 * 3 * 2;
  EXPECT_EQ(file[mask], 0x80);     // bottom row: the left pixel is transparent
  EXPECT_EQ(file[mask + 4], 0x00); // top row: all shown
  EXPECT_EQ(file.size(), mask + 8);

  bitmap->SetSize(257, 1);
  EXPECT_THROW(icon->Assign(bitmap.get()), EConvertError);
  EXPECT_EQ(icon->Width(), 3);
}

TEST(Icon, RejectsWhatIsNoValidIcon) {
  const TBytes valid = IconFile({{BitmapEntry, BitmapImage()}});
  TBytes cursor = valid;
  cursor[2] = 2;
  TBytes offsetInDirectory = valid;
  offsetInDirectory[6 + 12] = 6;
  TBytes sizePastEnd = valid;
  sizePastEnd[6 + 9] = 1;
  TBytes noMask = BitmapImage();
  noMask.resize(noMask.size() - 4);
  TBytes badPng = PngImage();
  badPng[15] = 'X';
  TBytes hugePng = PngImage();
  hugePng[17] = 0x10; // width 1048579
  TBytes manyPixelsPng = PngImage();
  for (size_t side : {16, 20}) { // 32768 by 32768
    manyPixelsPng[side + 2] = 0x80;
    manyPixelsPng[side + 3] = 0;
  }
  // Many entries whose image is the same bytes.
  Bytes sharedBytes;
  sharedBytes.U16(0).U16(1).U16(1000);
  for (int i = 0; i < 1000; ++i)
    sharedBytes.Raw(PngEntry).U32(uint32_t(PngImage().size())).U32(6 + 16 * 1000);
  sharedBytes.Raw(PngImage());
  TBytes bitFields = BitmapImage();
  bitFields[16] = 3;
  const TBytes masks = Bytes().U32(0xFF0000).U32(0xFF00).U32(0xFF);
  bitFields.insert(bitFields.begin() + 40, masks.begin(), masks.end());
  const std::vector<std::pair<const char*, TBytes>> cases = {
      {"empty stream", {}},
      {"garbage", TBytes(40, 0x5A)},
      {"truncated directory", TBytes(valid.begin(), valid.begin() + 4)},
      {"entries missing", TBytes(valid.begin(), valid.begin() + 12)},
      {"image cut short", TBytes(valid.begin(), valid.end() - 1)},
      {"a cursor", cursor},
      {"image offset inside the directory", offsetInDirectory},
      {"image size past the end", sizePastEnd},
      {"bitmap image without its mask", IconFile({{BitmapEntry, noMask}})},
      {"bitmap image with overlarge dimensions",
       IconFile({{BitmapEntry, Bytes().Raw(InfoHeader(100000, 8, 32)).Raw(TBytes(64))}})},
      {"bitmap image with bit fields", IconFile({{BitmapEntry, bitFields}})},
      {"PNG without its header chunk", IconFile({{PngEntry, badPng}})},
      {"PNG of overlarge width", IconFile({{PngEntry, hugePng}})},
      {"PNG of more pixels than the limit", IconFile({{PngEntry, manyPixelsPng}})},
      {"images that share their bytes", sharedBytes},
      {"second image invalid", IconFile({{PngEntry, PngImage()}, {BitmapEntry, TBytes(8)}})},
  };
  for (const auto& [name, bytes] : cases) {
    SCOPED_TRACE(name);
    Owned<TIcon> icon(TIcon::Create());
    EXPECT_EQ(LoadError(icon.get(), bytes), "Icon image is not valid");
    EXPECT_TRUE(icon->Empty());
  }
}

} // namespace
