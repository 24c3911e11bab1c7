#pragma once
// Unit OrvDirEd: the folder dialog of the folder property editor.
#include "platform/forms/FileCtrl.h"
#include "platform/forms/Forms.h"
#include "platform/forms/StdCtrls.h"

namespace orv {

// Chooses a folder: typed into the edit box or picked in the directory list, which fills the
// edit box; Path is what the edit box last held.
class TOrvanePathDialog : public vcl::TForm {
  VCL_CLASS(TOrvanePathDialog, vcl::TForm)

  static TOrvanePathDialog* Create(vcl::TComponent* AOwner) {
    return vcl::Construct(new TOrvanePathDialog(AOwner));
  }

  // Published handlers.
  void dcDriveChange(vcl::TObject* Sender);
  void dlDirListChange(vcl::TObject* Sender);
  void edPathChange(vcl::TObject* Sender);

  const vcl::String& Path() const { return FPath; }
  // A blank value changes nothing. Otherwise the directory list shows the folder, which fills
  // the edit box and Path; a folder that cannot be shown gives the root "/" instead.
  void SetPath(const vcl::String& Value);

protected:
  explicit TOrvanePathDialog(vcl::TComponent* AOwner) : vcl::TForm(AOwner) {}
  void Loaded() override;

  vcl::TLabel* Label1 = nullptr;
  vcl::TLabel* Label2 = nullptr;
  vcl::TLabel* Label3 = nullptr;
  vcl::TLabel* Label4 = nullptr;
  vcl::TEdit* edPath = nullptr;
  vcl::TDirectoryListBox* dlDirList = nullptr;
  vcl::TDriveComboBox* dcDrive = nullptr;
  vcl::TButton* btnOK = nullptr;
  vcl::TButton* btnCancel = nullptr;

private:
  vcl::String FPath;
};

} // namespace orv
