/*
 * Lets the object inspector set file and folder properties through dialogs, and gives components
 * an about verb. Each Edit opens its dialog on the current value and calls SetValue only when the
 * user confirms, so a cancel leaves the property as it was.
 */
#include "base/design/OrvProps.h"

#include "base/OrvBase.h"
#include "base/design/OrvDirEd.h"
#include "platform/forms/Dialogs.h"
#include "platform/os/Paths.h"

using namespace vcl;

namespace orv {

namespace {

// The file chosen in a file-open dialog that starts on the value, or false when the user
// cancels.
bool ChooseFile(const String& value, const String& filter, String& chosen) {
  Owned<TOpenDialog> dialog(TOpenDialog::Create(Application()));
  dialog->SetFileName(value);
  dialog->SetFilter(filter);
  // ofNoChangeDir keeps browsing from moving the process's current directory, on which relative
  // paths depend.
  dialog->SetOptions({ofNoChangeDir, ofPathMustExist, ofFileMustExist});
  if (!dialog->Execute())
    return false;
  // Written only after a confirmed choice, so on false the caller's string is unchanged.
  chosen = dialog->FileName();
  return true;
}

TPropertyAttributes DialogAttributes() {
  return {paDialog, paRevertable};
}

} // namespace

VCL_IMPLEMENT_CLASS(TOrvaneDBFileProperty)
VCL_IMPLEMENT_CLASS(TOrvaneLibFileProperty)
VCL_IMPLEMENT_CLASS(TOrvanePathProperty)
VCL_IMPLEMENT_CLASS(TOrvaneAboutComponentEditor)

void TOrvaneDBFileProperty::Edit() {
  String chosen;
  if (ChooseFile(GetValue(), u"Databases (*.db)|*.db|All Files (*.*)|*.*", chosen))
    SetValue(chosen);
}

TPropertyAttributes TOrvaneDBFileProperty::GetAttributes() {
  return DialogAttributes();
}

void TOrvaneLibFileProperty::Edit() {
  String chosen;
  // Drops the folder: C:\Client\dblib17.dll is stored as dblib17.dll.
  if (ChooseFile(GetValue(), u"Library Files (*.dll)|*.dll|All Files (*.*)|*.*", chosen))
    SetValue(ExtractFileName(chosen));
}

TPropertyAttributes TOrvaneLibFileProperty::GetAttributes() {
  return DialogAttributes();
}

void TOrvanePathProperty::Edit() {
  Owned<TOrvanePathDialog> dialog(TOrvanePathDialog::Create(Application()));
  dialog->SetPath(GetValue());
  if (dialog->ShowModal() == mrOk)
    SetValue(dialog->Path());
}

TPropertyAttributes TOrvanePathProperty::GetAttributes() {
  return DialogAttributes();
}

void TOrvaneAboutComponentEditor::ExecuteVerb(Integer Index) {
  if (Index == 0)
    Edit();
}

String TOrvaneAboutComponentEditor::GetVerb(Integer Index) {
  if (Index != 0)
    return String();
  // The ampersand makes the letter u the access key of the menu item.
  return String(u"Abo&ut ") + szOrvaneLibraryName + u" " + szOrvaneVersion + u"...";
}

Integer TOrvaneAboutComponentEditor::GetVerbCount() {
  // Has to agree with ExecuteVerb and GetVerb, which answer index 0 alone.
  return 1;
}

} // namespace orv
