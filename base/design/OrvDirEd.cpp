#include "base/design/OrvDirEd.h"

using namespace vcl;

namespace orv {

VCL_IMPLEMENT_CLASS(TOrvanePathDialog, {},
                    {
                        Method(u"dcDriveChange", &TOrvanePathDialog::dcDriveChange),
                        Method(u"dlDirListChange", &TOrvanePathDialog::dlDirListChange),
                        Method(u"edPathChange", &TOrvanePathDialog::edPathChange),
                    })

void TOrvanePathDialog::Loaded() {
  inherited::Loaded();
  BindField(Label1, u"Label1");
  BindField(Label2, u"Label2");
  BindField(Label3, u"Label3");
  BindField(Label4, u"Label4");
  BindField(edPath, u"edPath");
  BindField(dlDirList, u"dlDirList");
  BindField(dcDrive, u"dcDrive");
  BindField(btnOK, u"btnOK");
  BindField(btnCancel, u"btnCancel");
}

void TOrvanePathDialog::dcDriveChange(TObject*) {
  dlDirList->SetDrive(dcDrive->Drive());
}

void TOrvanePathDialog::dlDirListChange(TObject*) {
  edPath->SetText(dlDirList->Directory());
}

void TOrvanePathDialog::edPathChange(TObject*) {
  FPath = edPath->Text();
}

// This system has one drive, which holds every folder: only the folder is set.
void TOrvanePathDialog::SetPath(const String& Value) {
  if (Trim(Value).empty())
    return;
  try {
    dlDirList->SetDirectory(Value);
  } catch (const Exception&) {
    dlDirList->SetDirectory(String(1, RootDrive));
  }
  dlDirList->Update();
}

} // namespace orv
