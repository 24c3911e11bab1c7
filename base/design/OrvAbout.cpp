#include "base/design/OrvAbout.h"

#include "base/OrvBase.h"
#include "platform/os/Shell.h"
#include "platform/rtl/Format.h"

using namespace vcl;

namespace orv {

VCL_IMPLEMENT_CLASS(TOrvaneAboutBox, {},
                    {
                        Method(u"FormShow", &TOrvaneAboutBox::FormShow),
                        Method(u"lblEmailClick", &TOrvaneAboutBox::lblEmailClick),
                        Method(u"lblWebClick", &TOrvaneAboutBox::lblWebClick),
                    })

void TOrvaneAboutBox::Loaded() {
  inherited::Loaded();
  BindField(Panel1, u"Panel1");
  BindField(Image1, u"Image1");
  BindField(lblDBSupport, u"lblDBSupport");
  BindField(lblVersion, u"lblVersion");
  BindField(Label3, u"Label3");
  BindField(lblEmail, u"lblEmail");
  BindField(Label5, u"Label5");
  BindField(lblWeb, u"lblWeb");
  BindField(Bevel1, u"Bevel1");
  BindField(Button1, u"Button1");
}

void TOrvaneAboutBox::FormShow(TObject*) {
  lblDBSupport->SetCaption(u"for " + FSupportedDatabase);
  lblVersion->SetCaption(String(u"Version ") + szOrvaneVersion);
}

void TOrvaneAboutBox::lblEmailClick(TObject*) {
  ShellOpen(Format(u"mailto:%s", {lblEmail->Caption()}));
}

void TOrvaneAboutBox::lblWebClick(TObject*) {
  ShellOpen(Format(u"%s", {lblWeb->Caption()}));
}

} // namespace orv
