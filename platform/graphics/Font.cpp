#include "platform/graphics/Font.h"

#include <cmath>

namespace vcl {

namespace {

// a * b / c rounded half away from zero.
Integer MulDiv(Integer a, Integer b, Integer c) {
  if (c == 0)
    return -1;
  return static_cast<Integer>(std::llround(static_cast<double>(Int64(a) * b) / c));
}

} // namespace

const TIntIdents& ColorIdents() {
  static const TIntIdents idents{
      {clBlack, u"clBlack"},
      {clMaroon, u"clMaroon"},
      {clGreen, u"clGreen"},
      {clOlive, u"clOlive"},
      {clNavy, u"clNavy"},
      {clPurple, u"clPurple"},
      {clTeal, u"clTeal"},
      {clGray, u"clGray"},
      {clSilver, u"clSilver"},
      {clRed, u"clRed"},
      {clLime, u"clLime"},
      {clYellow, u"clYellow"},
      {clBlue, u"clBlue"},
      {clFuchsia, u"clFuchsia"},
      {clAqua, u"clAqua"},
      {clWhite, u"clWhite"},
      {clNone, u"clNone"},
      {clDefault, u"clDefault"},
      {clScrollBar, u"clScrollBar"},
      {clWindow, u"clWindow"},
      {clWindowText, u"clWindowText"},
      {clHighlight, u"clHighlight"},
      {clHighlightText, u"clHighlightText"},
      {clBtnFace, u"clBtnFace"},
      {clBtnShadow, u"clBtnShadow"},
      {clGrayText, u"clGrayText"},
      {clBtnText, u"clBtnText"},
  };
  return idents;
}

const TEnumInfo& FontStyleInfo() {
  static const TEnumInfo info{u"TFontStyle",
                              {u"fsBold", u"fsItalic", u"fsUnderline", u"fsStrikeOut"}};
  return info;
}

VCL_IMPLEMENT_CLASS(
    TFont, {
               Property(u"Charset", &TFont::Charset, &TFont::SetCharset),
               Property(u"Color", &TFont::Color, &TFont::SetColor).WithIdents(ColorIdents()),
               Property(u"Height", &TFont::Height, &TFont::SetHeight),
               Property(u"Name", &TFont::Name, &TFont::SetName),
               Property(u"Size", &TFont::Size, &TFont::SetSize).WithStored(false),
               Property(u"Style", &TFont::Style, &TFont::SetStyle, FontStyleInfo()),
           })

void TFont::SetName(const String& value) {
  if (value.empty() || value == FName)
    return;
  FName = value;
  Changed();
}

void TFont::SetHeight(Integer value) {
  if (value == FHeight)
    return;
  FHeight = value;
  Changed();
}

Integer TFont::Size() const {
  return -MulDiv(FHeight, 72, FPixelsPerInch);
}

void TFont::SetSize(Integer value) {
  SetHeight(-MulDiv(value, FPixelsPerInch, 72));
}

void TFont::SetColor(TColor value) {
  if (value == FColor)
    return;
  FColor = value;
  Changed();
}

void TFont::SetStyle(TFontStyles value) {
  if (value == FStyle)
    return;
  FStyle = value;
  Changed();
}

void TFont::SetCharset(TFontCharset value) {
  if (value == FCharset)
    return;
  FCharset = value;
  Changed();
}

void TFont::Assign(TPersistent* source) {
  auto font = dynamic_cast<TFont*>(source);
  if (!font) {
    inherited::Assign(source);
    return;
  }
  FName = font->FName;
  FHeight = font->FHeight;
  FColor = font->FColor;
  FStyle = font->FStyle;
  FCharset = font->FCharset;
  Changed();
}

void TFont::Changed() {
  if (TNotifyEvent handler = FOnChange)
    handler(this);
}

} // namespace vcl
