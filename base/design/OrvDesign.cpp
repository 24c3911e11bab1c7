#include "base/design/OrvDesign.h"

#include "base/design/OrvAbout.h"
#include "base/design/OrvDirEd.h"
#include "base/design/OrvPrcEd.h"
#include "base/design/OrvPrmEd.h"

#include <string_view>
#include <vector>

using namespace vcl;

namespace orv {

extern const std::string_view OrvAboutFormResource;
extern const std::string_view OrvDirEdFormResource;
extern const std::string_view OrvPrmEdFormResource;
extern const std::string_view OrvPrcEdFormResource;

namespace {

struct TDialogResource {
  TClass FormClass;
  const std::string_view* Data;
};

// Made at first use: the package's initialisation may run before this unit's.
const std::vector<TDialogResource>& DialogResources() {
  static const std::vector<TDialogResource> resources{
      {TOrvaneAboutBox::StaticClass(), &OrvAboutFormResource},
      {TOrvanePathDialog::StaticClass(), &OrvDirEdFormResource},
      {TOrvaneParamsDlg::StaticClass(), &OrvPrmEdFormResource},
      {TOrvaneProcParamsDlg::StaticClass(), &OrvPrcEdFormResource},
  };
  return resources;
}

} // namespace

void OrvDesignInitialization() {
  RegisterClasses({TLabel::StaticClass(), TEdit::StaticClass(), TGroupBox::StaticClass(),
                   TListBox::StaticClass(), TComboBox::StaticClass(), TCheckBox::StaticClass(),
                   TButton::StaticClass(), TPanel::StaticClass(), TBevel::StaticClass(),
                   TImage::StaticClass(), TDirectoryListBox::StaticClass(),
                   TDriveComboBox::StaticClass()});
  for (const TDialogResource& dialog : DialogResources()) {
    RegisterClass(dialog.FormClass);
    RegisterFormResource(dialog.FormClass->ClassName(), *dialog.Data);
  }
}

void OrvDesignFinalization() {
  for (const TDialogResource& dialog : DialogResources()) {
    UnRegisterFormResource(dialog.FormClass->ClassName());
    UnRegisterClass(dialog.FormClass);
  }
}

} // namespace orv
