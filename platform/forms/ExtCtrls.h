#pragma once
// Panels, bevels and images.
#include "platform/forms/Controls.h"
#include "platform/forms/Forms.h"
#include "platform/graphics/Graphics.h"

namespace vcl {

enum TPanelBevel : uint8_t { bvNone, bvLowered, bvRaised, bvSpace };
const TEnumInfo& PanelBevelInfo();
// bsNone and bsSingle of the border styles.
const TEnumInfo& BorderStyleInfo();

// A surface that holds other controls, with an outer and an inner bevel and a border.
class TPanel : public TWinControl {
  VCL_CLASS(TPanel, TWinControl)

  static TPanel* Create(TComponent* owner) { return Construct(new TPanel(owner)); }

  TPanelBevel BevelOuter() const { return FBevelOuter; }
  void SetBevelOuter(TPanelBevel value) { FBevelOuter = value; }
  TPanelBevel BevelInner() const { return FBevelInner; }
  void SetBevelInner(TPanelBevel value) { FBevelInner = value; }
  // bsNone or bsSingle.
  TFormBorderStyle BorderStyle() const { return FBorderStyle; }
  void SetBorderStyle(TFormBorderStyle value);

protected:
  explicit TPanel(TComponent* owner);

private:
  TPanelBevel FBevelOuter = bvRaised;
  TPanelBevel FBevelInner = bvNone;
  TFormBorderStyle FBorderStyle = bsNone;
};

enum TBevelShape : uint8_t {
  bsBox,
  bsFrame,
  bsTopLine,
  bsBottomLine,
  bsLeftLine,
  bsRightLine,
  bsSpacer
};
enum TBevelStyle : uint8_t { bsLowered, bsRaised };
const TEnumInfo& BevelShapeInfo();
const TEnumInfo& BevelStyleInfo();

// A line or frame that separates parts of a form.
class TBevel : public TControl {
  VCL_CLASS(TBevel, TControl)

  static TBevel* Create(TComponent* owner) { return Construct(new TBevel(owner)); }

  TBevelShape Shape() const { return FShape; }
  void SetShape(TBevelShape value) { FShape = value; }
  TBevelStyle Style() const { return FStyle; }
  void SetStyle(TBevelStyle value) { FStyle = value; }

protected:
  explicit TBevel(TComponent* owner);

private:
  TBevelShape FShape = bsBox;
  TBevelStyle FStyle = bsLowered;
};

// A control that shows a picture, which it owns; the form files store the picture with it.
class TImage : public TControl {
  VCL_CLASS(TImage, TControl)

  static TImage* Create(TComponent* owner) { return Construct(new TImage(owner)); }
  void Destroy() override;

  TPicture* Picture() const { return FPicture; }
  void SetPicture(TPicture* value) { FPicture->Assign(value); }
  // The picture's graphic takes the setting too.
  bool Transparent() const { return FTransparent; }
  void SetTransparent(bool value);
  bool Stretch() const { return FStretch; }
  void SetStretch(bool value) { FStretch = value; }
  bool Center() const { return FCenter; }
  void SetCenter(bool value) { FCenter = value; }

protected:
  explicit TImage(TComponent* owner);
  ~TImage() override;

private:
  TPicture* FPicture;
  bool FTransparent = false;
  bool FStretch = false;
  bool FCenter = false;
};

} // namespace vcl
