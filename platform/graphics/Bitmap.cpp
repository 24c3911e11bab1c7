/*
 * Keeps a bitmap as 32-bit pixels, top row first, with alpha in the top byte and then red, green
 * and blue, and reads and writes it as a BMP file. Loading parses the headers and palette, decodes
 * plain or run-length rows into a separate buffer and replaces the image only at the end. FPixels
 * must hold FWidth * FHeight entries, which the methods that change the size keep true. The pixel
 * format does not alter this storage; it decides whether saving writes 32 or 24 bits.
 */
#include "platform/graphics/Graphics.h"
#include "platform/graphics/ImageData.h"

#include <algorithm>
#include <bit>

namespace vcl {

using namespace imagedata;

VCL_IMPLEMENT_CLASS(TBitmap)

namespace {

constexpr const char16_t* SInvalidBitmap = u"Bitmap image is not valid";
// Serves both as the fill colour and as the alpha bits that make a pixel opaque.
constexpr uint32_t OpaqueBlack = 0xFF000000;
// Offsets in the file count from its start, so the info header begins at this one.
constexpr Cardinal FileHeaderSize = 14;

// TColor has red in its lowest byte, the stored pixel has blue there, so the two swap: 0x112233
// becomes 0xFF332211.
uint32_t ToPixel(TColor color) {
  const auto c = uint32_t(color);
  return OpaqueBlack | (c & 0xFF) << 16 | (c & 0xFF00) | (c >> 16 & 0xFF);
}

// Drops the alpha, so the result lies between 0 and 0xFFFFFF.
TColor ToColor(uint32_t pixel) {
  return TColor((pixel >> 16 & 0xFF) | (pixel & 0xFF00) | (pixel & 0xFF) << 16);
}

// One colour channel of a bit-field pixel, scaled to 8 bits.
class TChannel {
public:
  // The absent value is returned for an empty mask. The scaling takes the mask's bits as one
  // unbroken run.
  TChannel(Cardinal mask, Byte absent) : FMask(mask), FAbsent(absent) {
    // Counting the trailing zeros of 0 would give 32, a shift too wide for the type.
    FShift = mask ? std::countr_zero(mask) : 0;
    FBits = std::popcount(mask);
  }
  uint32_t operator()(Cardinal pixel) const {
    if (FBits == 0)
      return FAbsent;
    const Cardinal value = (pixel & FMask) >> FShift;
    // Wide channels lose their low bits: 10 bits reach 1023, and 1023 >> 2 is 255.
    if (FBits >= 8)
      return value >> (FBits - 8);
    const Cardinal top = (Cardinal(1) << FBits) - 1;
    // Narrow channels are stretched with rounding, so that the full value reaches 255. For 5 bits,
    // 31 gives 255 and 16 gives (16 * 255 + 15) / 31 = 132.
    return (value * 255 + top / 2) / top;
  }

private:
  Cardinal FMask;
  Byte FAbsent;
  int FShift;
  int FBits;
};

TPixelFormat FormatOf(const TDibInfo& info) {
  switch (info.BitCount) {
  case 1:
    return pf1bit;
  case 4:
    return pf4bit;
  case 8:
    return pf8bit;
  case 24:
    return pf24bit;
  default:
    break;
  }
  // At 16 and 32 bits the depth alone is not enough: the masks tell the known layouts from custom
  // ones. Uncompressed 32-bit data needs no look at them.
  const Cardinal* m = info.Masks;
  if (info.BitCount == 16) {
    if (m[0] == 0x7C00 && m[1] == 0x03E0 && m[2] == 0x001F)
      return pf15bit;
    if (m[0] == 0xF800 && m[1] == 0x07E0 && m[2] == 0x001F)
      return pf16bit;
    return pfCustom;
  }
  if (info.Compression == BI_RGB || (m[0] == 0xFF0000 && m[1] == 0xFF00 && m[2] == 0xFF))
    return pf32bit;
  return pfCustom;
}

std::vector<uint32_t> ReadPalette(const TDibInfo& info, const TByteView& bytes) {
  std::vector<uint32_t> palette(info.PaletteEntries);
  for (size_t i = 0; i < palette.size(); ++i) {
    const size_t at = i * info.PaletteEntrySize;
    // Entries are stored as blue, green, red; a further byte in the entry is ignored and the
    // colour made opaque.
    palette[i] = OpaqueBlack | uint32_t(bytes.U8(at + 2)) << 16 | uint32_t(bytes.U8(at + 1)) << 8 |
                 bytes.U8(at);
  }
  return palette;
}

uint32_t PaletteColor(const std::vector<uint32_t>& palette, size_t index) {
  // A palette may be shorter than the indices can reach, so an index beyond it gives black instead
  // of reading past the end.
  return index < palette.size() ? palette[index] : OpaqueBlack;
}

// The pixels of uncompressed rows, top row first.
std::vector<uint32_t> DecodeRows(const TDibInfo& info, const std::vector<uint32_t>& palette,
                                 const TByteView& rows) {
  const size_t width = size_t(info.Width);
  const size_t height = size_t(info.Height);
  // The stride includes the padding at the end of each row, so rows must be stepped by it and not
  // by the width.
  const size_t stride = size_t(info.Stride());
  // A missing colour channel reads as 0, a missing alpha as fully opaque.
  const TChannel red(info.Masks[0], 0), green(info.Masks[1], 0), blue(info.Masks[2], 0),
      alpha(info.Masks[3], 0xFF);
  std::vector<uint32_t> pixels(width * height);
  for (size_t row = 0; row < height; ++row) {
    // This raw pointer has no range check of its own; the caller passes a view of Stride() *
    // Height bytes.
    const Byte* src = rows.Data() + row * stride;
    // Files run bottom-up unless marked otherwise: of 3 rows, the first one read lands in row 2.
    uint32_t* dest = pixels.data() + (info.TopDown ? row : height - 1 - row) * width;
    for (size_t x = 0; x < width; ++x) {
      switch (info.BitCount) {
      case 1:
      case 4:
      case 8: {
        const size_t bit = x * info.BitCount;
        // The leftmost pixel sits in the highest bits. At 4 bits, pixel 0 shifts by 4 and pixel 1
        // by 0; at 1 bit, pixel 10 is in byte 1, shifted by 5.
        const Byte index =
            Byte(src[bit / 8] >> (8 - info.BitCount - bit % 8) & ((1 << info.BitCount) - 1));
        dest[x] = PaletteColor(palette, index);
        break;
      }
      case 24:
        dest[x] = OpaqueBlack | uint32_t(src[3 * x + 2]) << 16 | uint32_t(src[3 * x + 1]) << 8 |
                  src[3 * x];
        break;
      default: {
        Cardinal value = 0;
        // Copies 2 or 4 bytes without needing an aligned address; they land in the low end of
        // value on a little-endian machine.
        std::memcpy(&value, src + x * (info.BitCount / 8), info.BitCount / 8);
        // This layout equals the stored one, so the pixel is taken whole, its top byte as alpha.
        if (info.Compression == BI_RGB && info.BitCount == 32)
          dest[x] = value;
        else
          dest[x] = alpha(value) << 24 | red(value) << 16 | green(value) << 8 | blue(value);
      }
      }
    }
  }
  return pixels;
}

// The pixels of run-length encoded rows, top row first. Pixels that the runs skip take the
// palette's first colour; runs past the right edge are cut off.
std::vector<uint32_t> DecodeRunLength(const TDibInfo& info, const std::vector<uint32_t>& palette,
                                      const TByteView& data) {
  const size_t width = size_t(info.Width);
  const size_t height = size_t(info.Height);
  const bool fourBits = info.Compression == BI_RLE4;
  std::vector<Byte> indices(width * height);
  size_t x = 0, row = 0, at = 0;
  auto put = [&](Byte index) {
    // x moves on even when nothing is written, so an overlong run is cut at the edge and does not
    // wrap into the next row.
    if (x < width && row < height)
      indices[(info.TopDown ? row : height - 1 - row) * width + x] = index;
    ++x;
  };
  while (row < height) {
    const Byte count = data.U8(at);
    const Byte code = data.U8(at + 1);
    at += 2;
    if (count > 0) {
      // In the 4-bit form one byte holds two alternating pixels: count 3 with code 0x12 gives 1,
      // 2, 1.
      for (int i = 0; i < count; ++i)
        put(fourBits ? Byte(i % 2 ? code & 0x0F : code >> 4) : code);
    } else if (code == 0) {
      // Code 0 ends the row, code 1 the whole bitmap.
      x = 0;
      ++row;
    } else if (code == 1) {
      break;
    } else if (code == 2) {
      // Code 2 moves right and on by whole rows without writing, which leaves skipped pixels at
      // index 0.
      x += data.U8(at);
      row += data.U8(at + 1);
      at += 2;
    } else {
      // Codes from 3 up announce that many literal pixels. Five 4-bit pixels take (5 + 1) / 2 = 3
      // bytes.
      const size_t bytes = fourBits ? (code + 1u) / 2 : code;
      const TByteView literal = data.Sub(at, bytes);
      for (int i = 0; i < code; ++i)
        put(fourBits
                ? Byte(i % 2 ? literal.U8(size_t(i) / 2) & 0x0F : literal.U8(size_t(i) / 2) >> 4)
                : literal.U8(size_t(i)));
      // Literal data is padded to an even length: 3 bytes advance by 4.
      at += bytes + bytes % 2;
    }
  }
  std::vector<uint32_t> pixels(indices.size());
  std::transform(indices.begin(), indices.end(), pixels.begin(),
                 [&](Byte index) { return PaletteColor(palette, index); });
  return pixels;
}

} // namespace

void TBitmap::SetSize(Integer width, Integer height) {
  if (width == FWidth && height == FHeight)
    return;
  // Checked before the allocation. The product is taken in 64 bits, as two valid sides could
  // overflow an Integer.
  if (width < 0 || height < 0 || width > MaxDimension || height > MaxDimension ||
      Int64(width) * height > MaxPixels)
    Invalid(SInvalidBitmap);
  std::vector<uint32_t> pixels(size_t(width) * size_t(height), OpaqueBlack);
  // The top left part common to both sizes survives, copied row by row because the row length
  // changes: from 4x2 to 6x3, rows go to offsets 0 and 6. The rest stays black.
  const Integer keptWidth = std::min(width, FWidth);
  for (Integer y = 0; y < std::min(height, FHeight); ++y)
    std::copy_n(FPixels.begin() + ptrdiff_t(y) * FWidth, keptWidth,
                pixels.begin() + ptrdiff_t(y) * width);
  FPixels = std::move(pixels);
  FWidth = width;
  FHeight = height;
  Changed(this);
}

void TBitmap::SetPixelFormat(TPixelFormat value) {
  if (value == FPixelFormat)
    return;
  // No pixel is converted; the new format shows when the bitmap is saved.
  FPixelFormat = value;
  Changed(this);
}

TColor TBitmap::Pixels(Integer x, Integer y) const {
  // No pixel inside can give -1, so the result tells outside from any colour.
  if (x < 0 || y < 0 || x >= FWidth || y >= FHeight)
    return -1;
  return ToColor(FPixels[size_t(y) * size_t(FWidth) + size_t(x)]);
}

void TBitmap::SetPixels(Integer x, Integer y, TColor color) {
  if (x < 0 || y < 0 || x >= FWidth || y >= FHeight)
    return;
  // The written pixel becomes opaque whatever alpha it had. Each call reports a change; one
  // outside the bitmap does neither.
  FPixels[size_t(y) * size_t(FWidth) + size_t(x)] = ToPixel(color);
  Changed(this);
}

void TBitmap::Assign(TPersistent* source) {
  if (!source) {
    // Null empties the image but keeps the pixel format and transparency.
    FPixels.clear();
    FWidth = FHeight = 0;
    Changed(this);
  } else if (auto* bitmap = dynamic_cast<TBitmap*>(source)) {
    if (bitmap == this)
      return;
    FPixels = bitmap->FPixels;
    FWidth = bitmap->FWidth;
    FHeight = bitmap->FHeight;
    FPixelFormat = bitmap->FPixelFormat;
    SetTransparent(bitmap->Transparent());
    Changed(this);
  } else {
    inherited::Assign(source);
  }
}

void TBitmap::LoadFromStream(TStream* stream) {
  TStreamData data(stream, SInvalidBitmap);
  // Asks for data in stages, since each size is known only from the part before: first up to the
  // header's size field, then the header, then the pixels. Each stage goes on with the newly
  // returned view.
  TByteView bytes = data.Need(FileHeaderSize + 4);
  bytes.Check(bytes.U8(0) == 'B' && bytes.U8(1) == 'M');
  const Cardinal pixelOffset = bytes.U32(10);
  bytes = data.Need(FileHeaderSize + bytes.U32(FileHeaderSize));
  const Cardinal headerBytes =
      DibHeaderBytes(bytes.Sub(FileHeaderSize, bytes.Size() - FileHeaderSize));
  bytes = data.Need(FileHeaderSize + headerBytes);
  const TDibInfo info = ParseDibInfo(bytes.Sub(FileHeaderSize, headerBytes));

  const UInt64 paletteStart = FileHeaderSize + info.HeaderSize;
  const UInt64 paletteBytes = info.PaletteBytes();
  // The pixels may start after a gap, but not inside the headers or palette. The sums are 64-bit,
  // so large header values cannot wrap.
  bytes.Check(pixelOffset >= paletteStart + paletteBytes);
  const bool runLength = info.Compression == BI_RLE8 || info.Compression == BI_RLE4;
  // Run-length data without a stated size may take the rest of the stream.
  UInt64 pixelBytes = runLength ? info.ImageSize : info.Stride() * UInt64(info.Height);
  if (runLength && pixelBytes == 0) {
    // Without this check the unsigned subtraction would wrap to a huge size.
    bytes.Check(pixelOffset <= data.Available());
    pixelBytes = data.Available() - pixelOffset;
  }
  bytes = data.Need(UInt64(pixelOffset) + pixelBytes);
  const auto palette = ReadPalette(info, bytes.Sub(paletteStart, paletteBytes));
  const TByteView pixelData = bytes.Sub(pixelOffset, pixelBytes);
  std::vector<uint32_t> pixels =
      runLength ? DecodeRunLength(info, palette, pixelData) : DecodeRows(info, palette, pixelData);
  data.Finish(UInt64(pixelOffset) + pixelBytes);

  // Members change only from here on, so an exception during reading or decoding leaves the old
  // image whole.
  FPixels = std::move(pixels);
  FWidth = info.Width;
  FHeight = info.Height;
  FPixelFormat = FormatOf(info);
  Changed(this);
}

void TBitmap::SaveToStream(TStream* stream) {
  const bool alpha = FPixelFormat == pf32bit;
  const Word bits = alpha ? 32 : 24;
  // Rounds a row up to whole 4-byte units: 3 pixels at 24 bits are 9 bytes, stored as (72 + 31) /
  // 32 * 4 = 12.
  const size_t stride = (size_t(FWidth) * bits + 31) / 32 * 4;
  const auto imageSize = Cardinal(stride * size_t(FHeight));
  TByteWriter out;
  out.U8('B');
  out.U8('M');
  out.U32(FileHeaderSize + 40 + imageSize);
  out.U32(0);
  out.U32(FileHeaderSize + 40);
  WriteDibHeader(out, FWidth, FHeight, bits, imageSize);
  // Written bottom row first, the reverse of the order in memory.
  for (Integer y = FHeight - 1; y >= 0; --y) {
    const uint32_t* row = FPixels.data() + size_t(y) * size_t(FWidth);
    for (Integer x = 0; x < FWidth; ++x) {
      if (alpha)
        out.U32(row[x]);
      else {
        // Lowest byte first gives blue, green, red; the alpha is lost at 24 bits.
        out.U8(Byte(row[x]));
        out.U8(Byte(row[x] >> 8));
        out.U8(Byte(row[x] >> 16));
      }
    }
    // Fills the row up to the stride; 32-bit rows need no padding.
    for (size_t pad = size_t(FWidth) * bits / 8; pad < stride; ++pad)
      out.U8(0);
  }
  out.WriteTo(stream);
}

} // namespace vcl
