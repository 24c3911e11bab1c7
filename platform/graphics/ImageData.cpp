#include "platform/graphics/ImageData.h"

#include "platform/graphics/Graphics.h"

#include <bit>

namespace vcl::imagedata {

void Invalid(const char16_t* message) {
  throw EInvalidGraphic(message);
}

TByteView TByteView::Sub(UInt64 offset, UInt64 count) const {
  Check(offset <= FBytes.size() && count <= FBytes.size() - offset);
  return TByteView(FBytes.subspan(offset, count), FMessage);
}

TStreamData::TStreamData(TStream* stream, const char16_t* message)
    : FStream(stream), FMessage(message), FStart(stream->Position()) {
  const Int64 size = stream->Size();
  FAvailable = size > FStart ? UInt64(size - FStart) : 0;
}

TByteView TStreamData::Need(UInt64 count) {
  if (count > FAvailable)
    Invalid(FMessage);
  if (count > FBytes.size()) {
    const size_t had = FBytes.size();
    FBytes.resize(count);
    Byte* next = FBytes.data() + had;
    for (UInt64 left = count - had; left > 0;) {
      const Integer read = FStream->Read(next, Integer(std::min<UInt64>(left, 1 << 30)));
      if (read <= 0) {
        FBytes.resize(had);
        Invalid(FMessage);
      }
      next += read;
      left -= UInt64(read);
    }
  }
  return TByteView(std::span<const Byte>(FBytes.data(), count), FMessage);
}

void TStreamData::Finish(UInt64 count) {
  FStream->SetPosition(FStart + Int64(count));
}

void WriteBytes(TStream* stream, std::span<const Byte> bytes) {
  for (size_t done = 0; done < bytes.size();) {
    const auto count = Integer(std::min<size_t>(bytes.size() - done, 1 << 30));
    stream->WriteBuffer(bytes.data() + done, count);
    done += size_t(count);
  }
}

namespace {

constexpr Cardinal CoreHeaderSize = 12;

bool IsHeaderSize(Cardinal size) {
  return size == CoreHeaderSize || size == 40 || size == 52 || size == 56 || size == 108 ||
         size == 124;
}

// A mask of 16- or 32-bit pixels must be one run of bits within the pixel.
bool IsRunOfBits(Cardinal mask, Word bitCount) {
  if (bitCount == 16 && mask > 0xFFFF)
    return false;
  const Cardinal run = mask >> std::countr_zero(mask | 0x80000000u);
  return (run & (run + 1)) == 0;
}

} // namespace

Cardinal DibHeaderBytes(const TByteView& header) {
  const Cardinal size = header.U32(0);
  header.Check(IsHeaderSize(size));
  if (size != 40)
    return size;
  const Cardinal compression = header.U32(16);
  if (compression == BI_BITFIELDS)
    return size + 12;
  if (compression == BI_ALPHABITFIELDS)
    return size + 16;
  return size;
}

TDibInfo ParseDibInfo(const TByteView& header) {
  TDibInfo info;
  info.HeaderSize = DibHeaderBytes(header);
  const Cardinal size = header.U32(0);
  Word planes;
  Int64 height;
  Cardinal colorsUsed = 0;
  if (size == CoreHeaderSize) {
    info.Width = header.U16(4);
    height = header.U16(6);
    planes = header.U16(8);
    info.BitCount = header.U16(10);
    info.PaletteEntrySize = 3;
  } else {
    info.Width = header.I32(4);
    height = header.I32(8);
    planes = header.U16(12);
    info.BitCount = header.U16(14);
    info.Compression = header.U32(16);
    info.ImageSize = header.U32(20);
    colorsUsed = header.U32(32);
  }
  info.TopDown = height < 0;
  height = info.TopDown ? -height : height;
  header.Check(planes == 1 && info.Width >= 0 && info.Width <= MaxDimension &&
               height <= MaxDimension && Int64(info.Width) * height <= MaxPixels);
  info.Height = Integer(height);

  const Word bits = info.BitCount;
  header.Check(bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32);
  switch (info.Compression) {
  case BI_RGB:
    break;
  case BI_RLE8:
    header.Check(bits == 8);
    break;
  case BI_RLE4:
    header.Check(bits == 4);
    break;
  case BI_BITFIELDS:
  case BI_ALPHABITFIELDS:
    header.Check(bits == 16 || bits == 32);
    break;
  default:
    header.Fail();
  }

  if (info.Compression == BI_BITFIELDS || info.Compression == BI_ALPHABITFIELDS) {
    const bool withAlpha = info.Compression == BI_ALPHABITFIELDS || size >= 56;
    for (int i = 0; i < (withAlpha ? 4 : 3); ++i) {
      info.Masks[i] = header.U32(40 + 4 * size_t(i));
      header.Check(IsRunOfBits(info.Masks[i], bits));
    }
  } else if (bits == 16) {
    info.Masks[0] = 0x7C00;
    info.Masks[1] = 0x03E0;
    info.Masks[2] = 0x001F;
  }

  // Pixels of more than 8 bits may carry a palette too, which only suggests colours for
  // display; no palette has more than 256 entries.
  info.PaletteEntries = bits <= 8 && colorsUsed == 0 ? Cardinal(1) << bits : colorsUsed;
  header.Check(info.PaletteEntries <= 256);
  return info;
}

void WriteDibHeader(TByteWriter& out, Integer width, Integer height, Word bitCount,
                    Cardinal imageSize) {
  out.U32(40);
  out.I32(width);
  out.I32(height);
  out.U16(1);
  out.U16(bitCount);
  out.U32(BI_RGB);
  out.U32(imageSize);
  out.I32(0); // pixels per metre, unspecified
  out.I32(0);
  out.U32(0); // colours used
  out.U32(0); // important colours
}

} // namespace vcl::imagedata
