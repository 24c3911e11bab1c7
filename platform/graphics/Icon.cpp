#include "platform/graphics/Graphics.h"
#include "platform/graphics/ImageData.h"

#include <algorithm>
#include <utility>

namespace vcl {

using namespace imagedata;

VCL_IMPLEMENT_CLASS(TIcon)

namespace {

constexpr const char16_t* SInvalidIcon = u"Icon image is not valid";
constexpr size_t DirectorySize = 6;
constexpr size_t EntrySize = 16;
constexpr Word IconType = 1;
constexpr Integer MaxIconSide = 256;
constexpr Byte PngSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

Cardinal BigEndian32(const TByteView& bytes, size_t offset) {
  return Cardinal(bytes.U8(offset)) << 24 | Cardinal(bytes.U8(offset + 1)) << 16 |
         Cardinal(bytes.U8(offset + 2)) << 8 | bytes.U8(offset + 3);
}

// The width and height of one image: PNG data that begins with its header chunk, or a bitmap
// without file header whose rows and mask fit in the data.
std::pair<Integer, Integer> ImageSize(const TByteView& data) {
  if (data.Size() >= sizeof PngSignature &&
      std::equal(std::begin(PngSignature), std::end(PngSignature), data.Data())) {
    data.Check(data.Size() >= 33 && BigEndian32(data, 8) == 13 &&
               std::equal(data.Data() + 12, data.Data() + 16, "IHDR"));
    const Cardinal width = BigEndian32(data, 16);
    const Cardinal height = BigEndian32(data, 20);
    data.Check(width >= 1 && height >= 1 && width <= Cardinal(MaxDimension) &&
               height <= Cardinal(MaxDimension) && Int64(width) * height <= MaxPixels);
    return {Integer(width), Integer(height)};
  }
  const TDibInfo info = ParseDibInfo(data.Sub(0, DibHeaderBytes(data)));
  // The header's height counts the rows of the pixels and of the mask.
  const Integer height = info.Height / 2;
  data.Check(info.Compression == BI_RGB && info.Width > 0 && height > 0);
  const UInt64 maskStride = (UInt64(info.Width) + 31) / 32 * 4;
  data.Check(info.HeaderSize + info.PaletteBytes() +
                 (info.Stride() + maskStride) * UInt64(height) <=
             data.Size());
  return {info.Width, height};
}

} // namespace

Integer TIcon::Width() const {
  return FImages.empty() ? 0 : FImages.front().Width;
}

Integer TIcon::Height() const {
  return FImages.empty() ? 0 : FImages.front().Height;
}

void TIcon::Assign(TPersistent* source) {
  if (!source) {
    FImages.clear();
    Changed(this);
  } else if (auto* icon = dynamic_cast<TIcon*>(source)) {
    if (icon == this)
      return;
    FImages = icon->FImages;
    Changed(this);
  } else if (auto* bitmap = dynamic_cast<TBitmap*>(source)) {
    if (bitmap->Width() > MaxIconSide || bitmap->Height() > MaxIconSide)
      AssignError(source);
    FromBitmap(bitmap);
    Changed(this);
  } else {
    inherited::Assign(source);
  }
}

void TIcon::FromBitmap(const TBitmap* bitmap) {
  FImages.clear();
  if (bitmap->Empty())
    return;
  const Integer width = bitmap->Width();
  const Integer height = bitmap->Height();
  // A 32-bit bitmap's alpha counts unless it is zero everywhere, as in files that leave the
  // fourth byte unused.
  const bool ownAlpha = bitmap->PixelFormat() == pf32bit &&
                        std::any_of(bitmap->FPixels.begin(), bitmap->FPixels.end(),
                                    [](uint32_t p) { return p >> 24; });
  const TColor leftOut = bitmap->Transparent() ? bitmap->TransparentColor() : -1;

  const size_t maskStride = (size_t(width) + 31) / 32 * 4;
  const auto imageBytes = Cardinal((size_t(width) * 4 + maskStride) * size_t(height));
  TByteWriter out;
  WriteDibHeader(out, width, 2 * height, 32, imageBytes);
  std::vector<Byte> mask(maskStride * size_t(height));
  for (Integer y = height - 1; y >= 0; --y) {
    Byte* maskRow = mask.data() + size_t(height - 1 - y) * maskStride;
    for (Integer x = 0; x < width; ++x) {
      const TColor color = bitmap->Pixels(x, y);
      Byte alpha =
          ownAlpha ? Byte(bitmap->FPixels[size_t(y) * size_t(width) + size_t(x)] >> 24) : 0xFF;
      if (color == leftOut)
        alpha = 0;
      const TColor shown = alpha ? color : 0;
      out.U8(Byte(shown >> 16));
      out.U8(Byte(shown >> 8));
      out.U8(Byte(shown));
      out.U8(alpha);
      if (!alpha)
        maskRow[x / 8] |= Byte(0x80 >> x % 8);
    }
  }
  out.Append(mask);

  TImage image{{Byte(width % MaxIconSide), Byte(height % MaxIconSide), 0, 0, 1, 0, 32, 0},
               width,
               height,
               std::move(out.Bytes())};
  FImages.push_back(std::move(image));
}

void TIcon::LoadFromStream(TStream* stream) {
  TStreamData data(stream, SInvalidIcon);
  TByteView bytes = data.Need(DirectorySize);
  bytes.Check(bytes.U16(0) == 0 && bytes.U16(2) == IconType);
  const size_t count = bytes.U16(4);
  const UInt64 entriesEnd = DirectorySize + EntrySize * count;
  bytes = data.Need(entriesEnd);
  UInt64 end = entriesEnd;
  UInt64 imageBytes = 0;
  for (size_t i = 0; i < count; ++i) {
    const size_t entry = DirectorySize + EntrySize * i;
    const Cardinal size = bytes.U32(entry + 8);
    const Cardinal offset = bytes.U32(entry + 12);
    bytes.Check(size > 0 && offset >= entriesEnd);
    end = std::max(end, UInt64(offset) + size);
    imageBytes += size;
  }
  bytes = data.Need(end);
  // Each image keeps a copy of its bytes, so images that share their bytes could make a small
  // file ask for far more memory than it holds.
  bytes.Check(imageBytes <= end - entriesEnd);

  std::vector<TImage> images(count);
  for (size_t i = 0; i < count; ++i) {
    const size_t entry = DirectorySize + EntrySize * i;
    const TByteView image = bytes.Sub(bytes.U32(entry + 12), bytes.U32(entry + 8));
    std::copy_n(bytes.Data() + entry, sizeof images[i].Entry, images[i].Entry);
    std::tie(images[i].Width, images[i].Height) = ImageSize(image);
    images[i].Data.assign(image.Bytes().begin(), image.Bytes().end());
  }
  data.Finish(end);
  FImages = std::move(images);
  Changed(this);
}

void TIcon::SaveToStream(TStream* stream) {
  TByteWriter out;
  out.U16(0);
  out.U16(IconType);
  out.U16(Word(FImages.size()));
  auto offset = Cardinal(DirectorySize + EntrySize * FImages.size());
  for (const TImage& image : FImages) {
    out.Append(image.Entry);
    out.U32(Cardinal(image.Data.size()));
    out.U32(offset);
    offset += Cardinal(image.Data.size());
  }
  for (const TImage& image : FImages)
    out.Append(image.Data);
  out.WriteTo(stream);
}

} // namespace vcl
