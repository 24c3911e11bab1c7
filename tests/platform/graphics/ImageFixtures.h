#pragma once
// Hand-made picture bytes and helpers of the graphics tests.
#include "platform/classes/Streams.h"
#include "platform/graphics/Graphics.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <stdexcept>
#include <string>

namespace graphicstest {

using vcl::Byte;
using vcl::TBytes;

// Builds little-endian bytes: Bytes().U32(40).I32(-2).Raw({1, 2}).
class Bytes {
public:
  Bytes& U8(unsigned value) { return Put(uint8_t(value)); }
  Bytes& U16(unsigned value) { return Put(uint16_t(value)); }
  Bytes& I16(int value) { return Put(int16_t(value)); }
  Bytes& U32(uint32_t value) { return Put(value); }
  Bytes& I32(int32_t value) { return Put(value); }
  Bytes& Raw(std::initializer_list<Byte> bytes) { return Raw(TBytes(bytes)); }
  Bytes& Raw(const TBytes& bytes) {
    FBytes.insert(FBytes.end(), bytes.begin(), bytes.end());
    return *this;
  }
  operator TBytes() const { return FBytes; }
  const TBytes& Get() const { return FBytes; }

private:
  template <class T>
  Bytes& Put(T value) {
    Byte raw[sizeof(T)];
    std::memcpy(raw, &value, sizeof(T));
    FBytes.insert(FBytes.end(), raw, raw + sizeof(T));
    return *this;
  }
  TBytes FBytes;
};

// A 40-byte bitmap information header.
inline TBytes InfoHeader(int32_t width, int32_t height, unsigned bits, uint32_t compression = 0,
                         uint32_t colorsUsed = 0, uint32_t imageSize = 0) {
  return Bytes()
      .U32(40)
      .I32(width)
      .I32(height)
      .U16(1)
      .U16(bits)
      .U32(compression)
      .U32(imageSize)
      .I32(0)
      .I32(0)
      .U32(colorsUsed)
      .U32(0);
}

// A bitmap file: file header, then the header (with masks and palette) and the pixels.
inline TBytes BitmapFile(const TBytes& header, const TBytes& pixels) {
  const auto offset = uint32_t(14 + header.size());
  return Bytes()
      .Raw({'B', 'M'})
      .U32(offset + uint32_t(pixels.size()))
      .U32(0)
      .U32(offset)
      .Raw(header)
      .Raw(pixels);
}

// A memory stream holding the bytes, positioned at 0.
inline vcl::Owned<vcl::TMemoryStream> StreamOf(const TBytes& bytes) {
  vcl::Owned<vcl::TMemoryStream> stream(vcl::TMemoryStream::Create());
  if (!bytes.empty())
    stream->WriteBuffer(bytes.data(), vcl::Integer(bytes.size()));
  stream->SetPosition(0);
  return stream;
}

inline TBytes BytesOf(vcl::TMemoryStream* stream) {
  const auto* data = static_cast<const Byte*>(stream->Memory());
  return TBytes(data, data + stream->Size());
}

// What the graphic writes.
inline TBytes Saved(vcl::TGraphic* graphic) {
  vcl::Owned<vcl::TMemoryStream> stream(vcl::TMemoryStream::Create());
  graphic->SaveToStream(stream.get());
  return BytesOf(stream.get());
}

// The message of the EInvalidGraphic that loading the bytes raises; empty when none is raised.
inline std::string LoadError(vcl::TGraphic* graphic, const TBytes& bytes) {
  auto stream = StreamOf(bytes);
  try {
    graphic->LoadFromStream(stream.get());
  } catch (const vcl::EInvalidGraphic& e) {
    return e.what();
  }
  return {};
}

// A temporary folder of one test, removed with everything in it.
class TempFolder {
public:
  TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "orvgraphics-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
      throw std::runtime_error("mkdtemp failed");
    FPath = pattern;
  }
  ~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(FPath, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  vcl::String File(const std::string& name) const {
    return vcl::Utf8ToString((FPath / name).string());
  }

private:
  std::filesystem::path FPath;
};

// A 3 by 2 PNG image.
inline const TBytes& PngImage() {
  static const TBytes png = {
      0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48, 0x44,
      0x52, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x02, 0x08, 0x06, 0x00, 0x00, 0x00, 0x9D,
      0x74, 0x66, 0x1A, 0x00, 0x00, 0x00, 0x11, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9C, 0x63, 0xF8,
      0xCF, 0xC0, 0xF0, 0x1F, 0x86, 0x19, 0x90, 0x39, 0x00, 0x9B, 0x7E, 0x0B, 0xF5, 0x72, 0xB0,
      0xB9, 0x3C, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};
  return png;
}

// An enhanced metafile: a frame of 50.8 by 25.4 mm on a device of 4 pixels per mm, one
// drawing record and the end record.
inline TBytes EnhancedMetafile() {
  return Bytes()
      .U32(1)  // header record
      .U32(88) // its size
      .I32(0)  // bounds
      .I32(0)
      .I32(202)
      .I32(101)
      .I32(0) // frame in 0.01 mm
      .I32(0)
      .I32(5080)
      .I32(2540)
      .U32(0x464D4520)
      .U32(0x10000)
      .U32(88 + 12 + 20) // bytes
      .U32(3)            // records
      .U16(1)
      .U16(0)
      .U32(0)
      .U32(0)
      .U32(0)
      .I32(1000) // device in pixels
      .I32(500)
      .I32(250) // and in millimetres
      .I32(125)
      .U32(18) // background mode record
      .U32(12)
      .U32(1)
      .U32(14) // end record
      .U32(20)
      .U32(0)
      .U32(16)
      .U32(20);
}

// A placeable metafile: a box of 1440 by 720 units at 1440 units per inch, one record and the
// end record.
inline TBytes PlaceableMetafile() {
  Bytes header;
  header.U32(0x9AC6CDD7).U16(0).I16(0).I16(0).I16(1440).I16(720).U16(1440).U32(0);
  uint16_t checksum = 0;
  for (size_t i = 0; i < 20; i += 2)
    checksum ^= uint16_t(header.Get()[i] | header.Get()[i + 1] << 8);
  return header.U16(checksum)
      .U16(1)         // in memory
      .U16(9)         // header words
      .U16(0x300)     // version
      .U32(9 + 4 + 3) // words in all
      .U16(0)
      .U32(4)
      .U16(0)
      .U32(4) // background mode record
      .U16(0x0102)
      .U16(1)
      .U32(3) // end record
      .U16(0);
}

} // namespace graphicstest
