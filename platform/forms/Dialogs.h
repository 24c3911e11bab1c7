#pragma once
// The file-open dialog. Execute shows a modal form of the platform (TOpenDialogForm) to the
// application's modal handler, which plays the user: it types a file name into the form's
// edit box, may choose a filter, and presses OK or Cancel. OK is refused, and the handler plays
// again, while the name is empty or breaks the options (a folder or file that must exist).
#include "platform/forms/Forms.h"
#include "platform/forms/StdCtrls.h"

namespace vcl {

enum TOpenOption : uint8_t {
  ofReadOnly,
  ofOverwritePrompt,
  ofHideReadOnly,
  ofNoChangeDir,
  ofShowHelp,
  ofNoValidate,
  ofAllowMultiSelect,
  ofExtensionDifferent,
  ofPathMustExist,
  ofFileMustExist,
  ofCreatePrompt,
  ofShareAware,
  ofNoReadOnlyReturn,
  ofNoTestFileCreate,
  ofNoNetworkButton,
  ofNoLongNames,
  ofOldStyleDialog,
  ofNoDereferenceLinks,
  ofEnableIncludeNotify,
  ofEnableSizing,
};
using TOpenOptions = Set<TOpenOption, 20>;
const TEnumInfo& OpenOptionInfo();

class TOpenDialog;

// The form that an open dialog shows while it executes: an edit box for the file name
// (FileNameEdit), a drop-down list of the filter's descriptions (FilterCombo), OK and Cancel.
class TOpenDialogForm : public TForm {
  VCL_CLASS(TOpenDialogForm, TForm)

  static TOpenDialogForm* Create(TOpenDialog* dialog) {
    return Construct(new TOpenDialogForm(dialog));
  }

  TOpenDialog* Dialog() const { return FDialog; }
  TEdit* FileNameEdit() const { return FFileName; }
  TComboBox* FilterCombo() const { return FFilter; }
  TButton* OKButton() const { return FOK; }
  TButton* CancelButton() const { return FCancel; }
  // Why OK was last refused ("File not found: ..."); empty when it was not.
  const String& Refusal() const { return FRefusal; }
  // The file chosen by OK: the name typed, as a full path.
  const String& ChosenFile() const { return FChosen; }

protected:
  explicit TOpenDialogForm(TOpenDialog* dialog);
  bool CloseQuery() override;

private:
  TOpenDialog* FDialog;
  TEdit* FFileName;
  TComboBox* FFilter;
  TButton* FOK;
  TButton* FCancel;
  String FRefusal;
  String FChosen;
};

// Asks the user for a file to open. The form files store Filter, FilterIndex, InitialDir,
// Options and Title; FileName too.
class TOpenDialog : public TComponent {
  VCL_CLASS(TOpenDialog, TComponent)

  static TOpenDialog* Create(TComponent* owner) { return Construct(new TOpenDialog(owner)); }

  // Shows the dialog modally. On OK: FileName becomes the chosen file's full path (a relative
  // name is taken from InitialDir, else the current folder), FilterIndex the chosen filter,
  // and, without ofNoChangeDir, the current folder becomes the file's folder; true. Otherwise
  // nothing changes; false.
  virtual bool Execute();

  const String& FileName() const { return FFileName; }
  void SetFileName(const String& value) { FFileName = value; }
  // Pairs of a description and its patterns, "|"-separated: "Text (*.txt)|*.txt|All|*.*".
  const String& Filter() const { return FFilter; }
  void SetFilter(const String& value) { FFilter = value; }
  // 1 for the first pair.
  Integer FilterIndex() const { return FFilterIndex; }
  void SetFilterIndex(Integer value) { FFilterIndex = value; }
  const String& InitialDir() const { return FInitialDir; }
  void SetInitialDir(const String& value) { FInitialDir = value; }
  TOpenOptions Options() const { return FOptions; }
  void SetOptions(TOpenOptions value) { FOptions = value; }
  const String& Title() const { return FTitle; }
  void SetTitle(const String& value) { FTitle = value; }

protected:
  explicit TOpenDialog(TComponent* owner);

private:
  String FFileName;
  String FFilter;
  Integer FFilterIndex = 1;
  String FInitialDir;
  TOpenOptions FOptions{ofHideReadOnly, ofEnableSizing};
  String FTitle;
};

} // namespace vcl
