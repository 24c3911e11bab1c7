#include "platform/forms/ExtCtrls.h"

namespace vcl {

const TEnumInfo& PanelBevelInfo() {
  static const TEnumInfo info{u"TPanelBevel", {u"bvNone", u"bvLowered", u"bvRaised", u"bvSpace"}};
  return info;
}

const TEnumInfo& BorderStyleInfo() {
  static const TEnumInfo info{u"TBorderStyle", {u"bsNone", u"bsSingle"}};
  return info;
}

const TEnumInfo& BevelShapeInfo() {
  static const TEnumInfo info{u"TBevelShape",
                              {u"bsBox", u"bsFrame", u"bsTopLine", u"bsBottomLine", u"bsLeftLine",
                               u"bsRightLine", u"bsSpacer"}};
  return info;
}

const TEnumInfo& BevelStyleInfo() {
  static const TEnumInfo info{u"TBevelStyle", {u"bsLowered", u"bsRaised"}};
  return info;
}

VCL_IMPLEMENT_CLASS(
    TPanel,
    {
        Property(u"Align", &TControl::Align, &TControl::SetAlign, AlignInfo()).WithDefault(alNone),
        Property(u"BevelInner", &TPanel::BevelInner, &TPanel::SetBevelInner, PanelBevelInfo())
            .WithDefault(bvNone),
        Property(u"BevelOuter", &TPanel::BevelOuter, &TPanel::SetBevelOuter, PanelBevelInfo())
            .WithDefault(bvRaised),
        Property(u"BorderStyle", &TPanel::BorderStyle, &TPanel::SetBorderStyle, BorderStyleInfo())
            .WithDefault(bsNone),
        Property(u"Caption", &TControl::Caption, &TControl::SetCaption).WithDefault(String()),
        Property(u"Color", &TControl::Color, &TControl::SetColor)
            .WithIdents(ColorIdents())
            .WithDefault(clBtnFace),
        Property(u"Font", &TControl::Font, &TControl::SetFont).WithStored(&TControl::IsFontStored),
        Property(u"ParentFont", &TControl::ParentFont, &TControl::SetParentFont).WithDefault(true),
    })

TPanel::TPanel(TComponent* owner) : TWinControl(owner) {
  FWidth = 185;
  FHeight = 41;
  FColor = clBtnFace;
}

void TPanel::SetBorderStyle(TFormBorderStyle value) {
  if (value != bsNone && value != bsSingle)
    throw EPropertyError(u"Invalid property value");
  FBorderStyle = value;
}

VCL_IMPLEMENT_CLASS(
    TBevel,
    {
        Property(u"Shape", &TBevel::Shape, &TBevel::SetShape, BevelShapeInfo()).WithDefault(bsBox),
        Property(u"Style", &TBevel::Style, &TBevel::SetStyle, BevelStyleInfo())
            .WithDefault(bsLowered),
    })

TBevel::TBevel(TComponent* owner) : TControl(owner) {
  FWidth = 50;
  FHeight = 50;
}

VCL_IMPLEMENT_CLASS(
    TImage,
    {
        Property(u"Center", &TImage::Center, &TImage::SetCenter).WithDefault(false),
        Property(u"Picture", &TImage::Picture, &TImage::SetPicture),
        Property(u"Stretch", &TImage::Stretch, &TImage::SetStretch).WithDefault(false),
        Property(u"Transparent", &TImage::Transparent, &TImage::SetTransparent).WithDefault(false),
    })

TImage::TImage(TComponent* owner) : TControl(owner), FPicture(TPicture::Create()) {
  FWidth = 105;
  FHeight = 105;
  FPicture->SetOnChange([this](TObject*) {
    if (TGraphic* graphic = FPicture->Graphic(); graphic && graphic->Transparent() != FTransparent)
      graphic->SetTransparent(FTransparent);
  });
}

TImage::~TImage() {
  vcl::Free(FPicture);
}

void TImage::Destroy() {
  FreeAndNil(FPicture);
  inherited::Destroy();
}

void TImage::SetTransparent(bool value) {
  FTransparent = value;
  if (TGraphic* graphic = FPicture->Graphic())
    graphic->SetTransparent(value);
}

} // namespace vcl
