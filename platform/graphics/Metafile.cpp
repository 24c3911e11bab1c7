#include "platform/graphics/Graphics.h"
#include "platform/graphics/ImageData.h"

#include <cstdlib>
#include <limits>

namespace vcl {

using namespace imagedata;

VCL_IMPLEMENT_CLASS(TMetafile)

namespace {

constexpr const char16_t* SInvalidMetafile = u"Metafile is not valid";

constexpr Cardinal EMR_HEADER = 1;
constexpr Cardinal EMR_EOF = 14;
constexpr Cardinal EnhancedSignature = 0x464D4520; // " EMF"
constexpr Cardinal EnhancedHeaderSize = 88;
constexpr Cardinal EofRecordSize = 20;

constexpr Cardinal PlaceableKey = 0x9AC6CDD7;
constexpr size_t PlaceableHeaderSize = 22;
constexpr size_t MetaHeaderSize = 18;
// The resolution at which a placeable metafile's box becomes pixels.
constexpr Int64 ScreenPixelsPerInch = 96;

// EInvalidGraphic when the size does not fit an Integer.
Integer Fit(const TByteView& data, Int64 value) {
  data.Check(value <= std::numeric_limits<Integer>::max());
  return Integer(value);
}

// a * b / c rounded, for 0 <= a, b < 2^31 and c > 0.
Integer MulDiv(const TByteView& data, Int64 a, Int64 b, Int64 c) {
  return Fit(data, (a * b + c / 2) / c);
}

// Checks a rectangle of four Integers at offset: right and bottom may lie one before left and
// top (an empty rectangle), not further.
void CheckRect(const TByteView& header, size_t offset) {
  header.Check(Int64(header.I32(offset + 8)) >= Int64(header.I32(offset)) - 1 &&
               Int64(header.I32(offset + 12)) >= Int64(header.I32(offset + 4)) - 1);
}

// The header of an enhanced metafile with no drawing records, at 96 pixels per inch.
TBytes EmptyEnhancedMetafile() {
  TByteWriter out;
  out.U32(EMR_HEADER);
  out.U32(EnhancedHeaderSize);
  for (Integer value : {0, 0, -1, -1, 0, 0, -1, -1}) // bounds and frame
    out.I32(value);
  out.U32(EnhancedSignature);
  out.U32(0x10000); // version
  out.U32(EnhancedHeaderSize + EofRecordSize);
  out.U32(2);   // records
  out.U16(1);   // handles
  out.U16(0);   // reserved
  out.U32(0);   // description length
  out.U32(0);   // description offset
  out.U32(0);   // palette entries
  out.I32(960); // device in pixels
  out.I32(960);
  out.I32(254); // device in millimetres
  out.I32(254);
  out.U32(EMR_EOF);
  out.U32(EofRecordSize);
  out.U32(0);  // palette entries
  out.U32(16); // palette offset
  out.U32(EofRecordSize);
  return std::move(out.Bytes());
}

} // namespace

void TMetafile::Assign(TPersistent* source) {
  if (!source) {
    FData.clear();
    FEnhanced = true;
    FInch = 0;
    FWidth = FHeight = FMMWidth = FMMHeight = 0;
    Changed(this);
  } else if (auto* metafile = dynamic_cast<TMetafile*>(source)) {
    if (metafile == this)
      return;
    FData = metafile->FData;
    FEnhanced = metafile->FEnhanced;
    FInch = metafile->FInch;
    FWidth = metafile->FWidth;
    FHeight = metafile->FHeight;
    FMMWidth = metafile->FMMWidth;
    FMMHeight = metafile->FMMHeight;
    Changed(this);
  } else {
    inherited::Assign(source);
  }
}

void TMetafile::LoadFromStream(TStream* stream) {
  TStreamData data(stream, SInvalidMetafile);
  TByteView bytes = data.Need(4);
  const Cardinal key = bytes.U32(0);
  bytes.Check(key == EMR_HEADER || key == PlaceableKey);
  UInt64 total;
  Word inch = 0;
  Integer width, height, mmWidth, mmHeight;

  if (key == EMR_HEADER) {
    bytes = data.Need(EnhancedHeaderSize);
    const Cardinal headerSize = bytes.U32(4);
    total = bytes.U32(48);
    bytes.Check(headerSize >= EnhancedHeaderSize && headerSize % 4 == 0 && total >= headerSize &&
                total % 4 == 0 && bytes.U32(40) == EnhancedSignature);
    bytes = data.Need(total);
    const TByteView header = bytes.Sub(0, headerSize);
    CheckRect(header, 8);
    CheckRect(header, 24);
    const Int64 description = header.U32(60);
    if (description > 0)
      header.Check(header.U32(64) >= EnhancedHeaderSize &&
                   header.U32(64) + 2 * description <= headerSize);
    const Int64 devicePixelsX = header.I32(72), devicePixelsY = header.I32(76);
    const Int64 deviceMillimetresX = header.I32(80), deviceMillimetresY = header.I32(84);
    header.Check(devicePixelsX > 0 && devicePixelsY > 0 && deviceMillimetresX > 0 &&
                 deviceMillimetresY > 0);
    mmWidth = Fit(header, std::max<Int64>(0, Int64(header.I32(32)) - header.I32(24)));
    mmHeight = Fit(header, std::max<Int64>(0, Int64(header.I32(36)) - header.I32(28)));
    width = MulDiv(header, mmWidth, devicePixelsX, deviceMillimetresX * 100);
    height = MulDiv(header, mmHeight, devicePixelsY, deviceMillimetresY * 100);

    // The records fill the metafile exactly and the last one ends it.
    UInt64 at = headerSize;
    Cardinal last = EMR_HEADER;
    while (at < total) {
      const Cardinal size = bytes.U32(size_t(at) + 4);
      bytes.Check(size >= 8 && size % 4 == 0 && size <= total - at);
      last = bytes.U32(size_t(at));
      at += size;
    }
    bytes.Check(last == EMR_EOF);
  } else {
    bytes = data.Need(PlaceableHeaderSize + MetaHeaderSize);
    Word checksum = 0;
    for (size_t i = 0; i < 20; i += 2)
      checksum ^= bytes.U16(i);
    inch = bytes.U16(14);
    bytes.Check(checksum == bytes.U16(20) && inch > 0);
    const TByteView meta = bytes.Sub(PlaceableHeaderSize, MetaHeaderSize);
    total = PlaceableHeaderSize + UInt64(meta.U32(6)) * 2;
    bytes.Check((meta.U16(0) == 1 || meta.U16(0) == 2) && meta.U16(2) == MetaHeaderSize / 2 &&
                (meta.U16(4) == 0x100 || meta.U16(4) == 0x300) &&
                total >= PlaceableHeaderSize + MetaHeaderSize);
    bytes = data.Need(total);
    const Int64 boxWidth = std::abs(Int64(bytes.I16(10)) - bytes.I16(6));
    const Int64 boxHeight = std::abs(Int64(bytes.I16(12)) - bytes.I16(8));
    width = MulDiv(bytes, boxWidth, ScreenPixelsPerInch, inch);
    height = MulDiv(bytes, boxHeight, ScreenPixelsPerInch, inch);
    mmWidth = MulDiv(bytes, boxWidth, 2540, inch);
    mmHeight = MulDiv(bytes, boxHeight, 2540, inch);

    // Records up to the end record (function 0), all inside the stated size.
    UInt64 at = PlaceableHeaderSize + MetaHeaderSize;
    for (bool ended = false; !ended;) {
      bytes.Check(at + 6 <= total);
      const UInt64 size = UInt64(bytes.U32(size_t(at))) * 2;
      bytes.Check(size >= 6 && size <= total - at);
      ended = bytes.U16(size_t(at) + 4) == 0;
      at += size;
    }
  }

  data.Finish(total);
  FData.assign(bytes.Bytes().begin(), bytes.Bytes().end());
  FEnhanced = key == EMR_HEADER;
  FInch = inch;
  FWidth = width;
  FHeight = height;
  FMMWidth = mmWidth;
  FMMHeight = mmHeight;
  Changed(this);
}

void TMetafile::SaveToStream(TStream* stream) {
  if (FData.empty())
    WriteBytes(stream, EmptyEnhancedMetafile());
  else
    WriteBytes(stream, FData);
}

} // namespace vcl
