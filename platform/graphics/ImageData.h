#pragma once
// Byte-level reading and writing shared by the picture formats, and the layout of a bitmap's
// information header, which bitmap files and icon images share.
#include "platform/classes/Streams.h"
#include "platform/rtl/String.h"

#include <bit>
#include <cstring>
#include <span>

namespace vcl::imagedata {

static_assert(std::endian::native == std::endian::little, "the formats are little-endian");

// Limits on what any picture may claim, so that a small file cannot make the reader allocate
// without bound.
constexpr Integer MaxDimension = 32768;
constexpr Int64 MaxPixels = Int64(1) << 26;

// Raises EInvalidGraphic with the message.
[[noreturn]] void Invalid(const char16_t* message);

// Little-endian values of a byte range; reading outside it raises EInvalidGraphic with the
// range's message.
class TByteView {
public:
  TByteView(std::span<const Byte> bytes, const char16_t* message)
      : FBytes(bytes), FMessage(message) {}

  size_t Size() const { return FBytes.size(); }
  const Byte* Data() const { return FBytes.data(); }
  std::span<const Byte> Bytes() const { return FBytes; }
  // The count bytes at offset.
  TByteView Sub(UInt64 offset, UInt64 count) const;
  Byte U8(size_t offset) const { return Read<Byte>(offset); }
  Word U16(size_t offset) const { return Read<Word>(offset); }
  SmallInt I16(size_t offset) const { return Read<SmallInt>(offset); }
  Cardinal U32(size_t offset) const { return Read<Cardinal>(offset); }
  Integer I32(size_t offset) const { return Read<Integer>(offset); }
  [[noreturn]] void Fail() const { Invalid(FMessage); }
  // Raises unless the condition holds.
  void Check(bool condition) const {
    if (!condition)
      Fail();
  }

private:
  template <class T>
  T Read(size_t offset) const {
    Check(offset <= FBytes.size() && sizeof(T) <= FBytes.size() - offset);
    T value;
    std::memcpy(&value, FBytes.data() + offset, sizeof(T));
    return value;
  }

  std::span<const Byte> FBytes;
  const char16_t* FMessage;
};

// The bytes of a picture from a stream's position, read as far as the reader asks for them and
// never past the stream's end.
class TStreamData {
public:
  TStreamData(TStream* stream, const char16_t* message);

  // The first count bytes of the picture; EInvalidGraphic when the stream holds fewer.
  TByteView Need(UInt64 count);
  // The bytes from the picture's start to the stream's end.
  UInt64 Available() const { return FAvailable; }
  // Leaves the stream just after the picture's first count bytes.
  void Finish(UInt64 count);

private:
  TStream* FStream;
  const char16_t* FMessage;
  Int64 FStart;
  UInt64 FAvailable;
  TBytes FBytes;
};

// Writes all the bytes at the stream's position.
void WriteBytes(TStream* stream, std::span<const Byte> bytes);

// Appends little-endian values.
class TByteWriter {
public:
  TBytes& Bytes() { return FBytes; }
  void U8(Byte value) { FBytes.push_back(value); }
  void U16(Word value) { Put(value); }
  void U32(Cardinal value) { Put(value); }
  void I32(Integer value) { Put(value); }
  void Append(std::span<const Byte> bytes) {
    FBytes.insert(FBytes.end(), bytes.begin(), bytes.end());
  }
  void WriteTo(TStream* stream) const { WriteBytes(stream, FBytes); }

private:
  template <class T>
  void Put(T value) {
    Byte raw[sizeof(T)];
    std::memcpy(raw, &value, sizeof(T));
    FBytes.insert(FBytes.end(), raw, raw + sizeof(T));
  }

  TBytes FBytes;
};

// Compression codes of the information header.
constexpr Cardinal BI_RGB = 0;
constexpr Cardinal BI_RLE8 = 1;
constexpr Cardinal BI_RLE4 = 2;
constexpr Cardinal BI_BITFIELDS = 3;
constexpr Cardinal BI_ALPHABITFIELDS = 6;

// What a bitmap's information header says, its bit masks included.
struct TDibInfo {
  Integer Width = 0;
  // Positive; TopDown tells the row order.
  Integer Height = 0;
  bool TopDown = false;
  Word BitCount = 0;
  Cardinal Compression = BI_RGB;
  // Red, green, blue and alpha of 16- and 32-bit pixels (alpha 0: opaque).
  Cardinal Masks[4] = {};
  // The compressed size, or 0.
  Cardinal ImageSize = 0;
  // The header with the masks that follow it.
  Cardinal HeaderSize = 0;
  // The palette that follows the header: entries of 3 bytes in the oldest header, else 4.
  Cardinal PaletteEntries = 0;
  Cardinal PaletteEntrySize = 4;

  UInt64 PaletteBytes() const { return UInt64(PaletteEntries) * PaletteEntrySize; }
  // Bytes of one uncompressed row, padded to 4.
  UInt64 Stride() const { return (UInt64(Width) * BitCount + 31) / 32 * 4; }
};

// The length of the information header at the start of the bytes, with the masks that follow
// a 40-byte header of bit fields; EInvalidGraphic for a size that is no header's.
Cardinal DibHeaderBytes(const TByteView& header);
// Parses the header at the start of the bytes (DibHeaderBytes of them). Sizes outside the
// limits, unknown bit counts or compressions, or masks that are no runs of bits raise.
TDibInfo ParseDibInfo(const TByteView& header);

// Writes a 40-byte information header for uncompressed pixels.
void WriteDibHeader(TByteWriter& out, Integer width, Integer height, Word bitCount,
                    Cardinal imageSize);

} // namespace vcl::imagedata
