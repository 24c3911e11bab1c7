#pragma once
// Colours by name, and the font of forms and controls (nothing is drawn with it).
#include "platform/graphics/Graphics.h"

namespace vcl {

constexpr TColor clBlack = 0x000000;
constexpr TColor clMaroon = 0x000080;
constexpr TColor clGreen = 0x008000;
constexpr TColor clOlive = 0x008080;
constexpr TColor clNavy = 0x800000;
constexpr TColor clPurple = 0x800080;
constexpr TColor clTeal = 0x808000;
constexpr TColor clGray = 0x808080;
constexpr TColor clSilver = 0xC0C0C0;
constexpr TColor clRed = 0x0000FF;
constexpr TColor clLime = 0x00FF00;
constexpr TColor clYellow = 0x00FFFF;
constexpr TColor clBlue = 0xFF0000;
constexpr TColor clFuchsia = 0xFF00FF;
constexpr TColor clAqua = 0xFFFF00;
constexpr TColor clWhite = 0xFFFFFF;
constexpr TColor clNone = 0x1FFFFFFF;
constexpr TColor clDefault = 0x20000000;
// The desktop's colours for the parts of a window: 0x80000000 and the part's number.
constexpr TColor clScrollBar = TColor(0x80000000);
constexpr TColor clWindow = TColor(0x80000005);
constexpr TColor clWindowText = TColor(0x80000008);
constexpr TColor clHighlight = TColor(0x8000000D);
constexpr TColor clHighlightText = TColor(0x8000000E);
constexpr TColor clBtnFace = TColor(0x8000000F);
constexpr TColor clBtnShadow = TColor(0x80000010);
constexpr TColor clGrayText = TColor(0x80000011);
constexpr TColor clBtnText = TColor(0x80000012);

// The names above, for colour properties (form files write "clBtnFace").
const TIntIdents& ColorIdents();

enum TFontStyle : uint8_t { fsBold, fsItalic, fsUnderline, fsStrikeOut };
using TFontStyles = Set<TFontStyle, 4>;
const TEnumInfo& FontStyleInfo();
using TFontCharset = Byte;
constexpr TFontCharset DEFAULT_CHARSET = 1;

// A font: name, height in pixels (negative: the character height without the internal leading,
// as the form files store it), colour, style and character set. Size is the height in points at
// PixelsPerInch (96 unless the owner says otherwise). OnChange fires after each change.
class TFont : public TPersistent {
  VCL_CLASS(TFont, TPersistent)

  static TFont* Create() { return Construct(new TFont()); }

  const String& Name() const { return FName; }
  void SetName(const String& value);
  Integer Height() const { return FHeight; }
  void SetHeight(Integer value);
  // -Height * 72 / PixelsPerInch, rounded; setting it sets Height.
  Integer Size() const;
  void SetSize(Integer value);
  TColor Color() const { return FColor; }
  void SetColor(TColor value);
  TFontStyles Style() const { return FStyle; }
  void SetStyle(TFontStyles value);
  TFontCharset Charset() const { return FCharset; }
  void SetCharset(TFontCharset value);
  Integer PixelsPerInch() const { return FPixelsPerInch; }
  void SetPixelsPerInch(Integer value) { FPixelsPerInch = value; }

  // From another font: all but PixelsPerInch.
  void Assign(TPersistent* source) override;

  const TNotifyEvent& OnChange() const { return FOnChange; }
  void SetOnChange(TNotifyEvent value) { FOnChange = std::move(value); }

protected:
  TFont() = default;
  virtual void Changed();

private:
  String FName = u"MS Sans Serif";
  Integer FHeight = -11;
  TColor FColor = clWindowText;
  TFontStyles FStyle;
  TFontCharset FCharset = DEFAULT_CHARSET;
  Integer FPixelsPerInch = 96;
  TNotifyEvent FOnChange;
};

} // namespace vcl
