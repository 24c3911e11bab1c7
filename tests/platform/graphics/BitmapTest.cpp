/*
 * Checks reading, writing and editing of bitmaps against files assembled byte by byte. A table of
 * fixtures pairs file bytes with the size, format and pixels expected from them, and another table
 * lists damaged files that must be refused without touching the picture already held. Round trips
 * compare saved bytes or reloaded pixels with the source. Pixels are compared row by row from the
 * top, whatever row order the file uses.
 */
#include "ImageFixtures.h"

#include <gtest/gtest.h>

#include <vector>

using namespace vcl;
using namespace graphicstest;

namespace {

// Colours hold red in the lowest byte and blue in the third, the reverse of the usual web
// notation.
constexpr TColor Red = 0x0000FF, Green = 0x00FF00, Blue = 0xFF0000, White = 0xFFFFFF,
                 Black = 0x000000;

// A palette entry: blue, green, red, unused.
TBytes Entry(TColor color) {
  // The file stores blue first, so Red, 0x0000FF, becomes the bytes 0, 0, 255, 0.
  return {Byte(color >> 16), Byte(color >> 8), Byte(color), 0};
}

TBytes Palette(std::initializer_list<TColor> colors) {
  Bytes out;
  for (TColor color : colors)
    out.Raw(Entry(color));
  return out;
}

// The pixels row by row from the top.
std::vector<TColor> PixelsOf(const TBitmap* bitmap) {
  std::vector<TColor> pixels;
  // Starting at the top makes bottom-up and top-down files comparable with the same expected list.
  for (Integer y = 0; y < bitmap->Height(); ++y)
    for (Integer x = 0; x < bitmap->Width(); ++x)
      pixels.push_back(bitmap->Pixels(x, y));
  return pixels;
}

// A header of a later kind: the 40-byte fields, then masks and zeros up to its size.
TBytes LaterHeader(uint32_t size, int32_t width, int32_t height, unsigned bits,
                   uint32_t compression, std::initializer_list<uint32_t> masks) {
  Bytes header;
  header.U32(size).I32(width).I32(height).U16(1).U16(bits).U32(compression);
  // These five fields bring the header from 20 to 40 bytes, so the masks that follow begin at
  // offset 40, where later headers keep them.
  header.U32(0).I32(0).I32(0).U32(0).U32(0);
  for (uint32_t mask : masks)
    header.U32(mask);
  TBytes bytes = header;
  // Pads with zeros up to the stated size, so the size field and the real length agree.
  bytes.resize(size);
  return bytes;
}

// One file and what loading it must give. Pixels run from the top row down, even where the file
// stores the bottom row first.
struct Fixture {
  const char* Name;
  TBytes File;
  Integer Width;
  Integer Height;
  // The format expected after loading, which depends on the masks as well as on the bit count: 16
  // bits can give pf15bit or pf16bit.
  TPixelFormat Format;
  std::vector<TColor> Pixels;
};

std::vector<Fixture> Fixtures() {
  // The oldest header has palette entries of 3 bytes. Entry 1 is white and entry 15 green, so the
  // pixel byte 0x1F reads as white, then green.
  Bytes corePalette;
  for (int i = 0; i < 16; ++i)
    corePalette.Raw(i == 1 ? TBytes{255, 255, 255} : i == 15 ? TBytes{0, 255, 0} : TBytes{0, 0, 0});
  // In the 8-bit run-length case, 4,1 fills the bottom row with red. 0,0 moves up a row, where 0,3
  // copies 3,2,1 and skips one padding byte, and 1,3 adds a blue pixel. In the top row, 0,2,1,0
  // skips one pixel and 2,2 writes two greens; the skipped pixels stay at index 0, black.
  return {
      {"1 bit, bottom-up",
       BitmapFile(Bytes().Raw(InfoHeader(3, 2, 1)).Raw(Palette({Red, Blue})),
                  {0xA0, 0, 0, 0, 0x60, 0, 0, 0}),
       3,
       2,
       pf1bit,
       {Red, Blue, Blue, Blue, Red, Blue}},
      {"4 bits, top-down, 3 colours used",
       BitmapFile(Bytes().Raw(InfoHeader(3, -2, 4, 0, 3)).Raw(Palette({Red, Green, Blue})),
                  {0x21, 0x00, 0, 0, 0x00, 0x10, 0, 0}),
       3,
       2,
       pf4bit,
       {Blue, Green, Red, Red, Red, Green}},
      {"4 bits, oldest header with 3-byte palette entries",
       BitmapFile(Bytes().U32(12).U16(2).U16(1).U16(1).U16(4).Raw(corePalette), {0x1F, 0, 0, 0}),
       2,
       1,
       pf4bit,
       {White, Green}},
      {"8 bits, index outside the palette",
       BitmapFile(Bytes().Raw(InfoHeader(2, 2, 8, 0, 2)).Raw(Palette({White, Blue})),
                  {1, 5, 0, 0, 0, 1, 0, 0}),
       2,
       2,
       pf8bit,
       {White, Blue, Blue, Black}},
      {"16 bits 5-5-5",
       BitmapFile(InfoHeader(3, 1, 16), Bytes().U16(0x7C00).U16(0x03E0).U16(0x0010).U16(0)),
       3,
       1,
       pf15bit,
       {Red, Green, 0x840000}},
      {"16 bits 5-6-5 bit fields",
       BitmapFile(Bytes().Raw(InfoHeader(3, 1, 16, 3)).U32(0xF800).U32(0x07E0).U32(0x001F),
                  Bytes().U16(0xF800).U16(0x07E0).U16(0x0020).U16(0)),
       3,
       1,
       pf16bit,
       {Red, Green, 0x000400}},
      {"16 bits 5-6-5 bit fields, then a palette",
       BitmapFile(Bytes()
                      .Raw(InfoHeader(2, 1, 16, 3, 1))
                      .U32(0xF800)
                      .U32(0x07E0)
                      .U32(0x001F)
                      .Raw(Palette({Red})),
                  Bytes().U16(0x07E0).U16(0x001F)),
       2,
       1,
       pf16bit,
       {Green, Blue}},
      {"24 bits with a palette of 2 colours",
       BitmapFile(Bytes().Raw(InfoHeader(1, 1, 24, 0, 2)).Raw(Palette({Red, Blue})), {1, 2, 3, 0}),
       1,
       1,
       pf24bit,
       {0x010203}},
      {"32 bits with a palette of 256 colours",
       BitmapFile(Bytes().Raw(InfoHeader(1, 1, 32, 0, 256)).Raw(TBytes(1024, 0x77)),
                  Bytes().U32(0x00332211)),
       1,
       1,
       pf32bit,
       {0x112233}},
      {"24 bits, 124-byte header, top-down",
       BitmapFile(LaterHeader(124, 2, -2, 24, 0, {}),
                  {1, 2, 3, 4, 5, 6, 0, 0, 7, 8, 9, 10, 11, 12, 0, 0}),
       2,
       2,
       pf24bit,
       {0x010203, 0x040506, 0x070809, 0x0A0B0C}},
      {"32 bits, 108-byte header with its own masks",
       BitmapFile(LaterHeader(108, 1, 1, 32, 3, {0xFF, 0xFF00, 0xFF0000, 0xFF000000}),
                  Bytes().U32(0x80332211)),
       1,
       1,
       pfCustom,
       {0x332211}},
      {"run-length 8 bits: runs, literal with padding, delta, end of bitmap",
       BitmapFile(
           Bytes().Raw(InfoHeader(4, 3, 8, 1, 4, 22)).Raw(Palette({Black, Red, Green, Blue})),
           {4, 1, 0, 0, 0, 3, 3, 2, 1, 0, 1, 3, 0, 0, 0, 2, 1, 0, 2, 2, 0, 1}),
       4,
       3,
       pf8bit,
       {Black, Green, Green, Black, Blue, Green, Red, Blue, Red, Red, Red, Red}},
      {"run-length 4 bits without stated size: literal, delta down, run",
       BitmapFile(Bytes().Raw(InfoHeader(5, 2, 4, 2, 4)).Raw(Palette({Black, Red, Green, Blue})),
                  {0, 3, 0x12, 0x30, 0, 2, 0, 1, 2, 0x33, 0, 1}),
       5,
       2,
       pf4bit,
       {Black, Black, Black, Blue, Blue, Red, Green, Blue, Black, Black}},
  };
}

// The trace names the fixture, so a failed comparison can be matched to its row in the table.
TEST(Bitmap, LoadsEveryPixelFormat) {
  for (const Fixture& fixture : Fixtures()) {
    SCOPED_TRACE(fixture.Name);
    Owned<TBitmap> bitmap(TBitmap::Create());
    auto stream = StreamOf(fixture.File);
    bitmap->LoadFromStream(stream.get());
    EXPECT_EQ(bitmap->Width(), fixture.Width);
    EXPECT_EQ(bitmap->Height(), fixture.Height);
    EXPECT_EQ(bitmap->PixelFormat(), fixture.Format);
    // In the 1-bit file 0xA0 starts with the bits 1, 0, 1 and is the bottom row: blue, red, blue.
    // Narrow channels are scaled to 8 bits, so a blue of 16 out of 31 becomes 0x84. An index
    // outside the palette gives black.
    EXPECT_EQ(PixelsOf(bitmap.get()), fixture.Pixels);
    // The reader must use up the whole file, including row padding and the end marks of run-length
    // data.
    EXPECT_EQ(stream->Position(), stream->Size());
  }
}

TEST(Bitmap, RoundTripsThroughItsFileFormat) {
  struct Case {
    Integer Width, Height;
    TPixelFormat Format;
    Word WrittenBits;
    // Differs from Format where the file cannot keep it: in these cases everything but pf32bit is
    // written with 24 bits.
    TPixelFormat ReadFormat;
  };
  for (const Case& c : {Case{3, 2, pfDevice, 24, pf24bit}, Case{1, 1, pf8bit, 24, pf24bit},
                        Case{5, 3, pf32bit, 32, pf32bit}, Case{0, 0, pf24bit, 24, pf24bit}}) {
    SCOPED_TRACE(testing::Message() << c.Width << "x" << c.Height << " " << c.WrittenBits);
    Owned<TBitmap> bitmap(TBitmap::Create());
    bitmap->SetSize(c.Width, c.Height);
    bitmap->SetPixelFormat(c.Format);
    // Gives each pixel its own colour, so swapped rows, columns or channels show up. At x = 1, y =
    // 1 it is 0x20406 + 0x40000 = 0x60406.
    for (Integer y = 0; y < c.Height; ++y)
      for (Integer x = 0; x < c.Width; ++x)
        bitmap->SetPixels(x, y, TColor(0x10203 * (x + 1) + 0x40000 * y));
    const TBytes file = Saved(bitmap.get());

    // File header, 40-byte header, rows padded to 4 bytes.
    const size_t stride = (size_t(c.Width) * c.WrittenBits / 8 + 3) / 4 * 4;
    ASSERT_EQ(file.size(), 54 + stride * size_t(c.Height));
    EXPECT_EQ(file[0], 'B');
    EXPECT_EQ(file[1], 'M');
    // Two bytes of the size field are enough, as the largest file here has 114 bytes.
    EXPECT_EQ(file[2] | file[3] << 8, int(file.size()));
    // The pixels start right after the 14-byte file header and the 40-byte info header.
    EXPECT_EQ(file[10], 54);
    EXPECT_EQ(file[14], 40);
    EXPECT_EQ(file[28], c.WrittenBits);
    EXPECT_EQ(file[30], 0); // uncompressed

    // Followed by other data, the load stops after the bitmap.
    TBytes withMore = file;
    // One foreign byte at the end reveals a reader that runs on to the end of the stream.
    withMore.push_back(0xEE);
    Owned<TBitmap> loaded(TBitmap::Create());
    auto stream = StreamOf(withMore);
    loaded->LoadFromStream(stream.get());
    EXPECT_EQ(stream->Position(), Int64(file.size()));
    EXPECT_EQ(loaded->Width(), c.Width);
    EXPECT_EQ(loaded->Height(), c.Height);
    EXPECT_EQ(loaded->Empty(), c.Width == 0);
    EXPECT_EQ(loaded->PixelFormat(), c.ReadFormat);
    // For the empty bitmap both lists are empty, so the case passes through the same checks.
    EXPECT_EQ(PixelsOf(loaded.get()), PixelsOf(bitmap.get()));
  }
}

TEST(Bitmap, WritesA32BitFileBackWithItsAlpha) {
  // The last header argument, 16, is the size of the pixel data, 2 * 2 * 4, since the saved file
  // must match byte for byte. The four alpha values all differ, so losing or mixing them would
  // show.
  const TBytes file =
      BitmapFile(InfoHeader(2, 2, 32, 0, 0, 16),
                 Bytes().U32(0x00102030).U32(0x7F405060).U32(0xFF708090).U32(0x01A0B0C0));
  Owned<TBitmap> bitmap(TBitmap::Create());
  auto stream = StreamOf(file);
  bitmap->LoadFromStream(stream.get());
  // The third value, 0xFF708090, holds blue 0x90, green 0x80 and red 0x70; the colour leaves out
  // its alpha.
  EXPECT_EQ(bitmap->Pixels(0, 0), 0x908070); // the last row in the file is the top one
  EXPECT_EQ(Saved(bitmap.get()), file);
}

TEST(Bitmap, RejectsWhatIsNoValidBitmap) {
  // A good file of 54 + 16 = 70 bytes; the damaged variants below each change one thing in it.
  const TBytes valid = BitmapFile(InfoHeader(2, 2, 24), TBytes(16, 0x55));
  TBytes truncated = valid;
  truncated.pop_back();
  TBytes offsetInHeader = valid;
  // Byte 10 is the low byte of the pixel offset, and 20 lies inside the headers, which end at 54.
  offsetInHeader[10] = 20;
  TBytes offsetPastEnd = valid;
  // Setting the second byte makes the offset 0x1036, or 4150, far past the 70 bytes.
  offsetPastEnd[11] = 0x10;
  // Several cases claim far more than the data can back: 1000 x 1000 pixels of 24 bits need
  // 3,000,000 bytes, but 16 are there. Run-length data can be short for a large picture, so 30000
  // x 30000 is refused by a pixel limit instead.
  const std::vector<std::pair<const char*, TBytes>> cases = {
      {"empty stream", {}},
      {"garbage", Bytes().Raw({'n', 'o', ' ', 'p', 'i', 'c', 't', 'u', 'r', 'e',
                               ' ', 'a', 't', ' ', 'a', 'l', 'l', '!', '!', '!'})},
      {"file header only", TBytes(valid.begin(), valid.begin() + 14)},
      {"header cut short", TBytes(valid.begin(), valid.begin() + 40)},
      {"last pixel byte missing", truncated},
      {"pixel offset inside the header", offsetInHeader},
      {"pixel offset past the end", offsetPastEnd},
      {"overlarge dimensions", BitmapFile(InfoHeader(100000, 100000, 24), {})},
      {"more pixels than the limit, run-length",
       BitmapFile(Bytes().Raw(InfoHeader(30000, 30000, 8, 1, 1)).Raw(Palette({Red})), {0, 1})},
      {"dimensions the data cannot hold", BitmapFile(InfoHeader(1000, 1000, 24), TBytes(16))},
      {"negative width", BitmapFile(InfoHeader(-2, 2, 24), TBytes(16))},
      {"two planes",
       [] {
         TBytes header = InfoHeader(1, 1, 24);
         // The plane count is at offset 12, after the size, width and height fields.
         header[12] = 2;
         return BitmapFile(header, TBytes(4));
       }()},
      {"2 bits per pixel", BitmapFile(InfoHeader(1, 1, 2), TBytes(4))},
      {"unknown compression", BitmapFile(InfoHeader(1, 1, 24, 4), TBytes(4))},
      {"run-length 8 with 24 bits", BitmapFile(InfoHeader(1, 1, 24, 1), {0, 1})},
      {"palette of 300 colours", BitmapFile(InfoHeader(1, 1, 8, 0, 300), TBytes(1204))},
      {"24 bits with a palette of 300 colours",
       BitmapFile(Bytes().Raw(InfoHeader(1, 1, 24, 0, 300)).Raw(TBytes(1200)), TBytes(4))},
      {"24 bits claiming 2^32 - 1 palette colours",
       BitmapFile(InfoHeader(1, 1, 24, 0, 0xFFFFFFFF), TBytes(4))},
      {"32 bits, palette running into the pixels",
       BitmapFile(Bytes().Raw(InfoHeader(1, 1, 32, 0, 2)).Raw(Palette({Red})), TBytes(4))},
      {"mask with a gap",
       BitmapFile(Bytes().Raw(InfoHeader(1, 1, 16, 3)).U32(0x0505).U32(0x00F0).U32(0), TBytes(4))},
      {"header size 64",
       [] {
         TBytes header = InfoHeader(1, 1, 24);
         // The header really is 64 bytes long, so the rejection comes from the kind of header and
         // not from missing bytes.
         header.resize(64);
         header[0] = 64;
         return BitmapFile(header, TBytes(4));
       }()},
      {"run-length data that ends before the bitmap",
       BitmapFile(Bytes().Raw(InfoHeader(2, 2, 8, 1, 1)).Raw(Palette({Red})), {2, 0, 0, 0})},
      {"run-length literal past the data",
       BitmapFile(Bytes().Raw(InfoHeader(8, 1, 8, 1, 1)).Raw(Palette({Red})), {0, 8, 1, 1})},
  };
  for (const auto& [name, bytes] : cases) {
    SCOPED_TRACE(name);
    Owned<TBitmap> bitmap(TBitmap::Create());
    // Gives the bitmap a picture before the load, so the last two checks can tell that a failed
    // load leaves it alone.
    bitmap->SetSize(1, 1);
    bitmap->SetPixels(0, 0, Red);
    EXPECT_EQ(LoadError(bitmap.get(), bytes), "Bitmap image is not valid");
    EXPECT_EQ(bitmap->Width(), 1);
    EXPECT_EQ(bitmap->Pixels(0, 0), Red);
  }
}

TEST(Bitmap, SizeAndPixels) {
  Owned<TBitmap> bitmap(TBitmap::Create());
  int changes = 0;
  bitmap->SetOnChange([&](TObject* sender) {
    EXPECT_EQ(sender, bitmap.get());
    ++changes;
  });
  bitmap->SetSize(2, 2);
  bitmap->SetPixels(1, 1, TColor(0x7F123456)); // only the colour's 24 bits count
  bitmap->SetPixels(2, 0, Red);                // outside: nothing
  // Setting the size and setting the inside pixel count as one change each; the pixel outside
  // reports none.
  EXPECT_EQ(changes, 2);
  EXPECT_EQ(bitmap->Pixels(1, 1), 0x123456);
  // Reading outside gives -1, which no 24-bit colour can equal.
  EXPECT_EQ(bitmap->Pixels(-1, 0), -1);
  EXPECT_EQ(bitmap->Pixels(0, 2), -1);

  bitmap->SetWidth(3); // keeps what stays inside; new pixels black
  // The pixel at (1, 1) moves from place 3 to place 1 * 3 + 1 = 4 in the list, because the rows
  // are now wider.
  EXPECT_EQ(PixelsOf(bitmap.get()),
            (std::vector<TColor>{Black, Black, Black, Black, 0x123456, Black}));
  bitmap->SetHeight(1);
  EXPECT_EQ(PixelsOf(bitmap.get()), (std::vector<TColor>{Black, Black, Black}));
  EXPECT_THROW(bitmap->SetSize(-1, 1), EInvalidGraphic);
  // Each side alone is a valid number, but together they make 1.6 billion pixels.
  EXPECT_THROW(bitmap->SetSize(40000, 40000), EInvalidGraphic);
  // A refused size leaves the earlier one in place.
  EXPECT_EQ(bitmap->Width(), 3);
}

TEST(Bitmap, AssignCopiesAndNilEmpties) {
  Owned<TBitmap> source(TBitmap::Create());
  source->SetSize(2, 1);
  source->SetPixels(0, 0, Blue);
  source->SetPixelFormat(pf32bit);
  source->SetTransparent(true);
  Owned<TBitmap> copy(TBitmap::Create());
  copy->Assign(source.get());
  // Changed after the assignment to show that the copy does not share its pixels with the source.
  source->SetPixels(0, 0, Red);
  EXPECT_EQ(copy->Pixels(0, 0), Blue);
  EXPECT_EQ(copy->PixelFormat(), pf32bit);
  EXPECT_TRUE(copy->Transparent());
  // With a single row, the bottom-left pixel is (0, 0), the blue one.
  EXPECT_EQ(copy->TransparentColor(), Blue); // the bottom-left pixel

  copy->Assign(nullptr);
  EXPECT_TRUE(copy->Empty());
  Owned<TIcon> icon(TIcon::Create());
  // An icon is a graphic too, but it cannot be assigned to a bitmap.
  EXPECT_THROW(copy->Assign(icon.get()), EConvertError);
}

} // namespace
