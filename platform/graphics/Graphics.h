#pragma once
// Pictures: bitmaps, icons and metafiles that load and save themselves in their own file
// formats, and the picture that holds one of them. Nothing is drawn; a bitmap keeps its pixels
// in memory, icons and metafiles keep the bytes of their images and records.
#include "platform/classes/Persistent.h"
#include "platform/classes/Streams.h"
#include "platform/rtl/Exceptions.h"

#include <vector>

namespace vcl {

// Data that is not a valid picture of the kind asked for, or a picture file of unknown kind.
VCL_DECLARE_EXCEPTION(EInvalidGraphic, Exception)

// A colour as 0x00BBGGRR.
using TColor = Integer;

enum TPixelFormat : uint8_t {
  pfDevice,
  pf1bit,
  pf4bit,
  pf8bit,
  pf15bit,
  pf16bit,
  pf24bit,
  pf32bit,
  pfCustom
};

// The abstract picture. Descendants fire OnChange after every change of their content.
class TGraphic : public TPersistent, public IStreamPersist {
  VCL_CLASS(TGraphic, TPersistent)

  virtual bool Empty() const;
  virtual Integer Width() const;
  virtual Integer Height() const;
  // Reads the picture from the stream's position; EInvalidGraphic, with the picture unchanged,
  // when the data is no valid picture of this kind. The stream is left after the picture.
  virtual void LoadFromStream(TStream* stream);
  // Writes the picture at the stream's position in its file format.
  virtual void SaveToStream(TStream* stream);
  virtual void LoadFromFile(const String& fileName);
  virtual void SaveToFile(const String& fileName);

  bool Transparent() const { return FTransparent; }
  void SetTransparent(bool value);

  const TNotifyEvent& OnChange() const { return FOnChange; }
  void SetOnChange(TNotifyEvent value) { FOnChange = std::move(value); }

protected:
  explicit TGraphic(bool transparent = false) : FTransparent(transparent) {}
  virtual void Changed(TObject* Sender);

private:
  bool FTransparent = false;
  TNotifyEvent FOnChange;
};

// A picture of 32-bit pixels in the bitmap file format. It reads 1, 4 and 8 bits with a palette
// (uncompressed or run-length encoded), 16 bits (5-5-5 or bit fields), 24 and 32 bits, bottom-up
// and top-down; it writes 32 bits when PixelFormat is pf32bit, else 24 bits, uncompressed.
class TBitmap : public TGraphic {
  VCL_CLASS(TBitmap, TGraphic)

  static TBitmap* Create() { return Construct(new TBitmap()); }

  bool Empty() const override { return FWidth == 0 || FHeight == 0; }
  Integer Width() const override { return FWidth; }
  Integer Height() const override { return FHeight; }
  // Keeps the pixels that stay inside; new pixels are black. EInvalidGraphic for a negative or
  // overlarge size.
  void SetWidth(Integer value) { SetSize(value, FHeight); }
  void SetHeight(Integer value) { SetSize(FWidth, value); }
  void SetSize(Integer width, Integer height);

  // What the bitmap was read from, and whether it writes 32 or 24 bits; setting it keeps the
  // pixels as they are.
  TPixelFormat PixelFormat() const { return FPixelFormat; }
  void SetPixelFormat(TPixelFormat value);

  // y = 0 is the top row. Outside the bitmap the colour is -1 and setting does nothing.
  TColor Pixels(Integer x, Integer y) const;
  // Takes the colour's low 24 bits; the pixel becomes opaque.
  void SetPixels(Integer x, Integer y, TColor color);
  // The colour that a transparent bitmap leaves out: its bottom-left pixel (-1 when empty).
  TColor TransparentColor() const { return Pixels(0, FHeight - 1); }

  // From a bitmap or a picture that holds one; nil empties the bitmap.
  void Assign(TPersistent* source) override;
  void LoadFromStream(TStream* stream) override;
  void SaveToStream(TStream* stream) override;

protected:
  TBitmap() = default;

private:
  friend class TIcon;

  Integer FWidth = 0;
  Integer FHeight = 0;
  TPixelFormat FPixelFormat = pfDevice;
  // Rows from the top, each pixel 0xAARRGGBB.
  std::vector<uint32_t> FPixels;
};

// The icon file format: a directory of images, each a bitmap without file header followed by
// its mask, or PNG data. The images are kept as they were read and written back unchanged.
class TIcon : public TGraphic {
  VCL_CLASS(TIcon, TGraphic)

  static TIcon* Create() { return Construct(new TIcon()); }

  bool Empty() const override { return FImages.empty(); }
  // Of the first image.
  Integer Width() const override;
  Integer Height() const override;
  Integer ImageCount() const { return static_cast<Integer>(FImages.size()); }

  // From an icon, a picture that holds one, or a bitmap of at most 256 by 256 pixels, which
  // becomes one 32-bit image (a transparent bitmap leaves out its transparent colour); nil
  // empties the icon.
  void Assign(TPersistent* source) override;
  void LoadFromStream(TStream* stream) override;
  void SaveToStream(TStream* stream) override;

protected:
  TIcon() : TGraphic(true) {}

private:
  struct TImage {
    // The directory entry's fields as read: width, height, colour count, reserved, planes,
    // bits per pixel.
    Byte Entry[8];
    Integer Width;
    Integer Height;
    TBytes Data;
  };
  void FromBitmap(const TBitmap* bitmap);

  std::vector<TImage> FImages;
};

// The enhanced metafile format (records with the header record first), or a placeable
// metafile, whose format is kept. The records are kept as they were read and written back
// unchanged; an empty metafile writes an enhanced metafile with no drawing records.
class TMetafile : public TGraphic {
  VCL_CLASS(TMetafile, TGraphic)

  static TMetafile* Create() { return Construct(new TMetafile()); }

  bool Empty() const override { return FData.empty(); }
  // In pixels: the enhanced header's frame through its device resolution, or the placeable
  // header's box at 96 pixels per inch.
  Integer Width() const override { return FWidth; }
  Integer Height() const override { return FHeight; }
  // In 0.01 mm.
  Integer MMWidth() const { return FMMWidth; }
  Integer MMHeight() const { return FMMHeight; }
  // False for a placeable metafile.
  bool Enhanced() const { return FEnhanced; }
  // The placeable metafile's units per inch; 0 for an enhanced metafile.
  Word Inch() const { return FInch; }

  // From a metafile or a picture that holds one; nil empties the metafile.
  void Assign(TPersistent* source) override;
  void LoadFromStream(TStream* stream) override;
  void SaveToStream(TStream* stream) override;

protected:
  TMetafile() : TGraphic(true) {}

private:
  TBytes FData;
  bool FEnhanced = true;
  Word FInch = 0;
  Integer FWidth = 0;
  Integer FHeight = 0;
  Integer FMMWidth = 0;
  Integer FMMHeight = 0;
};

// Holds one graphic (or none), which it owns, and fires OnChange when the graphic is replaced
// or changes.
class TPicture : public TPersistent {
  VCL_CLASS(TPicture, TPersistent)

  static TPicture* Create() { return Construct(new TPicture()); }

  // Nil when the picture is empty.
  TGraphic* Graphic() const { return FGraphic.get(); }
  // Holds a copy of the graphic (of the same class); nil empties the picture.
  void SetGraphic(TGraphic* value);
  // The graphic as that kind; when the picture holds another kind or none, it is replaced by a
  // new empty graphic of that kind.
  TBitmap* Bitmap() { return ForceType<TBitmap>(); }
  TMetafile* Metafile() { return ForceType<TMetafile>(); }
  TIcon* Icon() { return ForceType<TIcon>(); }

  // Of the graphic; 0 when the picture is empty.
  Integer Width() const { return FGraphic ? FGraphic->Width() : 0; }
  Integer Height() const { return FGraphic ? FGraphic->Height() : 0; }

  // From a picture or a graphic; nil empties the picture.
  void Assign(TPersistent* source) override;
  // The kind of graphic by the file's extension: ".bmp", ".ico", ".emf" or ".wmf" in any case;
  // EInvalidGraphic "Unknown picture file extension (.%s)" otherwise. A failed load leaves the
  // picture unchanged.
  void LoadFromFile(const String& fileName);
  // Saves the graphic as the kind that the extension names, through a copy of that kind when
  // the graphic is another one (EConvertError when it cannot be copied). An empty picture
  // writes nothing.
  void SaveToFile(const String& fileName);

  const TNotifyEvent& OnChange() const { return FOnChange; }
  void SetOnChange(TNotifyEvent value) { FOnChange = std::move(value); }

protected:
  TPicture() = default;
  // A graphic of the held graphic's class takes it.
  void AssignTo(TPersistent* dest) override;
  // The form files store a picture that is not empty as the binary property "Data": the
  // graphic's class name as a short string (a length byte and the name), then the graphic in
  // its file format.
  void DefineProperties(TFiler* filer) override;
  virtual void Changed(TObject* Sender);

private:
  template <class T>
  T* ForceType() {
    if (!dynamic_cast<T*>(FGraphic.get()))
      Hold(Owned<TGraphic>(T::Create()));
    return static_cast<T*>(FGraphic.get());
  }
  // Takes the graphic in place of the one held and fires OnChange.
  void Hold(Owned<TGraphic> graphic);

  Owned<TGraphic> FGraphic;
  TNotifyEvent FOnChange;
};

} // namespace vcl
