/*
 * Declares the components whose properties the design-time tests inspect and edit, and the helpers
 * that set up a designer and isolate registrations. TPart carries the wide range of property
 * kinds, owns two pens and may refer to a TOtherPart as its buddy. Tests place such components
 * under the root of a TDesignedRoot and reach them through editors bound to its designer.
 */
#pragma once
// Components with a published property of every kind, and a registration module per test.
#include "platform/designide/DesignIde.h"

#include <vector>

namespace designtest {

// The values must stay in step with the name list in ColourInfo, and the 3 in TColours with the
// number of values.
enum TColour : uint8_t { ckRed, ckGreen, ckBlue };
using TColours = vcl::Set<TColour, 3>;
const vcl::TEnumInfo& ColourInfo();

class TPen : public vcl::TPersistent {
  VCL_CLASS(TPen, vcl::TPersistent)
  static TPen* Create() { return vcl::Construct(new TPen()); }
  vcl::Integer Width() const { return FWidth; }
  void SetWidth(vcl::Integer value) { FWidth = value; }

protected:
  TPen() = default;

private:
  // Equals the default published for Width; changing one without the other would make a new pen
  // look altered.
  vcl::Integer FWidth = 1;
};

class TFancyPen : public TPen {
  VCL_CLASS(TFancyPen, TPen)
  static TFancyPen* Create() { return vcl::Construct(new TFancyPen()); }

protected:
  TFancyPen() = default;
};

// Another class with a Caption and a Count of its own.
class TOtherPart : public vcl::TComponent {
  // Caption and Count have the same names and types as in TPart, so a selection of both classes
  // can share them, although neither class derives from the other.
  VCL_CLASS(TOtherPart, vcl::TComponent)
  static TOtherPart* Create(vcl::TComponent* owner) {
    return vcl::Construct(new TOtherPart(owner));
  }
  const vcl::String& Caption() const { return FCaption; }
  void SetCaption(const vcl::String& value) { FCaption = value; }
  vcl::Integer Count() const { return FCount; }
  void SetCount(vcl::Integer value) { FCount = value; }

protected:
  using inherited::inherited;

private:
  vcl::String FCaption;
  vcl::Integer FCount = 0;
};

class TPart : public vcl::TComponent {
  VCL_CLASS(TPart, vcl::TComponent)
  static TPart* Create(vcl::TComponent* owner) { return vcl::Construct(new TPart(owner)); }
  void Destroy() override;

  vcl::Integer Count() const { return FCount; }
  void SetCount(vcl::Integer value) { FCount = value; }
  vcl::Int64 Big() const { return FBig; }
  void SetBig(vcl::Int64 value) { FBig = value; }
  double Ratio() const { return FRatio; }
  void SetRatio(double value) { FRatio = value; }
  const vcl::String& Caption() const { return FCaption; }
  void SetCaption(const vcl::String& value) { FCaption = value; }
  bool Active() const { return FActive; }
  void SetActive(bool value) { FActive = value; }
  TColour Colour() const { return FColour; }
  void SetColour(TColour value) { FColour = value; }
  TColours Colours() const { return FColours; }
  void SetColours(TColours value) { FColours = value; }
  TPen* Pen() const { return FPen; }
  TFancyPen* Fancy() const { return FFancy; }
  TOtherPart* Buddy() const { return FBuddy; }
  // The buddy is a plain reference: Destroy frees the two pens but leaves this component alone.
  void SetBuddy(TOtherPart* value) { FBuddy = value; }
  // A constant published without a setter, for the case of a property that is read-only and holds
  // no object.
  vcl::Integer Serial() const { return 42; }

protected:
  // Both pens exist from construction on, so Pen and Fancy have an object to show until Destroy.
  explicit TPart(vcl::TComponent* owner)
      : TComponent(owner), FPen(TPen::Create()), FFancy(TFancyPen::Create()) {}

private:
  vcl::Integer FCount = 0;
  vcl::Int64 FBig = 0;
  double FRatio = 1;
  vcl::String FCaption;
  bool FActive = false;
  TColour FColour = ckRed;
  TColours FColours;
  TPen* FPen;
  TFancyPen* FFancy;
  TOtherPart* FBuddy = nullptr;
};

class TSpecialPart : public TPart {
  VCL_CLASS(TSpecialPart, TPart)
  static TSpecialPart* Create(vcl::TComponent* owner) {
    return vcl::Construct(new TSpecialPart(owner));
  }

protected:
  using inherited::inherited;
};

// The registrations made while it exists belong to a module of its own, removed at the end.
class TTestModule {
public:
  // The object's own address serves as the module handle, which makes it distinct from that of any
  // other test module alive at the same time.
  TTestModule() : FScope(Module()) {}
  // The body runs before FScope is destroyed, so the registrations are removed while the scope
  // still stands.
  ~TTestModule() { vcl::UnRegisterModule(Module()); }
  // A copy would have another address and so stand for another module.
  TTestModule(const TTestModule&) = delete;
  TTestModule& operator=(const TTestModule&) = delete;

  vcl::HMODULE Module() const { return reinterpret_cast<vcl::HMODULE>(this); }

private:
  vcl::TRegistrationModuleScope FScope;
};

// A root component with its designer, freed at the end.
struct TDesignedRoot {
  // The order of the members matters: the designer is built from Root, and being declared second
  // it is destroyed first.
  vcl::Owned<vcl::TComponent> Root{vcl::TComponent::Create(nullptr)};
  vcl::Owned<vcl::TDesigner> Designer{vcl::TDesigner::Create(Root.get())};
};

std::vector<vcl::String> Collect(const std::function<void(const vcl::TGetStrProc&)>& source);

} // namespace designtest
