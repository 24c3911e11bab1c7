#pragma once
// Unit OrvAbout: the about box that the drivers' component editors show.
#include "platform/forms/ExtCtrls.h"
#include "platform/forms/Forms.h"
#include "platform/forms/StdCtrls.h"

namespace orv {

// The about box, made from its form resource: the logo, the database product the driver
// serves, the version and the contact addresses, which open with the system shell.
class TOrvaneAboutBox : public vcl::TForm {
  VCL_CLASS(TOrvaneAboutBox, vcl::TForm)

  static TOrvaneAboutBox* Create(vcl::TComponent* AOwner) {
    return vcl::Construct(new TOrvaneAboutBox(AOwner));
  }

  // Published handlers.
  void FormShow(vcl::TObject* Sender);
  void lblEmailClick(vcl::TObject* Sender);
  void lblWebClick(vcl::TObject* Sender);

  // The database product the driver serves, set before the box shows.
  const vcl::String& SupportedDatabase() const { return FSupportedDatabase; }
  void SetSupportedDatabase(const vcl::String& Value) { FSupportedDatabase = Value; }

protected:
  explicit TOrvaneAboutBox(vcl::TComponent* AOwner) : vcl::TForm(AOwner) {}
  void Loaded() override;

  vcl::TPanel* Panel1 = nullptr;
  vcl::TImage* Image1 = nullptr;
  vcl::TLabel* lblDBSupport = nullptr;
  vcl::TLabel* lblVersion = nullptr;
  vcl::TLabel* Label3 = nullptr;
  vcl::TLabel* lblEmail = nullptr;
  vcl::TLabel* Label5 = nullptr;
  vcl::TLabel* lblWeb = nullptr;
  vcl::TBevel* Bevel1 = nullptr;
  vcl::TButton* Button1 = nullptr;

private:
  vcl::String FSupportedDatabase;
};

} // namespace orv
