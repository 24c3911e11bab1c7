/*
 * Publishes the properties of the test components and implements the members that the header only
 * declares. The getters and setters paired here are what property editors reach by name, so the
 * order and the defaults in these lists shape what the tests see. Properties given without a
 * setter, such as Pen and Serial, cannot be assigned through an editor.
 */
#include "tests/platform/designide/DesignTestClasses.h"

using namespace vcl;

namespace designtest {

// The local static is built on the first call, so it is ready whichever registration asks first.
// The names follow the values of TColour: 1 is ckGreen.
const TEnumInfo& ColourInfo() {
  static const TEnumInfo info{u"TColour", {u"ckRed", u"ckGreen", u"ckBlue"}};
  return info;
}

VCL_IMPLEMENT_CLASS(TPen, {Property(u"Width", &TPen::Width, &TPen::SetWidth).WithDefault(1)})
VCL_IMPLEMENT_CLASS(TFancyPen)

VCL_IMPLEMENT_CLASS(TPart,
                    {
                        Property(u"Count", &TPart::Count, &TPart::SetCount).WithDefault(0),
                        Property(u"Big", &TPart::Big, &TPart::SetBig),
                        Property(u"Ratio", &TPart::Ratio, &TPart::SetRatio),
                        Property(u"Caption", &TPart::Caption, &TPart::SetCaption),
                        Property(u"Active", &TPart::Active, &TPart::SetActive),
                        Property(u"Colour", &TPart::Colour, &TPart::SetColour, ColourInfo()),
                        Property(u"Colours", &TPart::Colours, &TPart::SetColours, ColourInfo()),
                        Property(u"Pen", &TPart::Pen),
                        Property(u"Fancy", &TPart::Fancy),
                        Property(u"Buddy", &TPart::Buddy, &TPart::SetBuddy),
                        Property(u"Serial", &TPart::Serial),
                    })

void TPart::Destroy() {
  // The pens were created by the constructor and belong to the part, so they go before the
  // inherited teardown.
  FreeAndNil(FPen);
  FreeAndNil(FFancy);
  inherited::Destroy();
}

VCL_IMPLEMENT_CLASS(TSpecialPart)

VCL_IMPLEMENT_CLASS(TOtherPart,
                    {
                        Property(u"Caption", &TOtherPart::Caption, &TOtherPart::SetCaption),
                        Property(u"Count", &TOtherPart::Count, &TOtherPart::SetCount),
                    })

std::vector<String> Collect(const std::function<void(const TGetStrProc&)>& source) {
  std::vector<String> values;
  source([&](const String& value) { values.push_back(value); });
  return values;
}

} // namespace designtest
