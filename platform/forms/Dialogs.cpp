#include "platform/forms/Dialogs.h"

#include "platform/os/Library.h"
#include "platform/os/Paths.h"

namespace vcl {

const TEnumInfo& OpenOptionInfo() {
  static const TEnumInfo info{u"TOpenOption", {u"ofReadOnly",
                                               u"ofOverwritePrompt",
                                               u"ofHideReadOnly",
                                               u"ofNoChangeDir",
                                               u"ofShowHelp",
                                               u"ofNoValidate",
                                               u"ofAllowMultiSelect",
                                               u"ofExtensionDifferent",
                                               u"ofPathMustExist",
                                               u"ofFileMustExist",
                                               u"ofCreatePrompt",
                                               u"ofShareAware",
                                               u"ofNoReadOnlyReturn",
                                               u"ofNoTestFileCreate",
                                               u"ofNoNetworkButton",
                                               u"ofNoLongNames",
                                               u"ofOldStyleDialog",
                                               u"ofNoDereferenceLinks",
                                               u"ofEnableIncludeNotify",
                                               u"ofEnableSizing"}};
  return info;
}

namespace {

// The descriptions of a filter: every other "|"-separated part, from the first.
std::vector<String> FilterDescriptions(const String& filter) {
  std::vector<String> parts;
  size_t start = 0;
  while (start <= filter.size() && !filter.empty()) {
    size_t bar = filter.find(u'|', start);
    parts.push_back(filter.substr(start, bar == String::npos ? String::npos : bar - start));
    if (bar == String::npos)
      break;
    start = bar + 1;
  }
  std::vector<String> descriptions;
  for (size_t i = 0; i < parts.size(); i += 2)
    descriptions.push_back(parts[i]);
  return descriptions;
}

TButton* NewButton(TCustomForm* form, const String& caption, Integer left, TModalResult result) {
  TButton* button = TButton::Create(form);
  button->SetParent(form);
  button->SetBounds(left, 72, 75, 25);
  button->SetCaption(caption);
  button->SetModalResult(result);
  return button;
}

} // namespace

VCL_IMPLEMENT_CLASS(TOpenDialogForm)

TOpenDialogForm::TOpenDialogForm(TOpenDialog* dialog) : TForm(nullptr, 0), FDialog(dialog) {
  SetBorderStyle(bsDialog);
  SetPosition(poScreenCenter);
  SetClientWidth(400);
  SetClientHeight(105);
  SetCaption(dialog->Title().empty() ? String(u"Open") : dialog->Title());
  FFileName = TEdit::Create(this);
  FFileName->SetParent(this);
  FFileName->SetBounds(8, 8, 384, 21);
  FFileName->SetText(dialog->FileName());
  FFilter = TComboBox::Create(this);
  FFilter->SetParent(this);
  FFilter->SetBounds(8, 40, 384, 21);
  FFilter->SetStyle(csDropDownList);
  for (const String& description : FilterDescriptions(dialog->Filter()))
    FFilter->Items()->Add(description);
  FFilter->SetItemIndex(FFilter->Items()->Count() > 0 ? dialog->FilterIndex() - 1 : -1);
  if (FFilter->Items()->Count() > 0 && FFilter->ItemIndex() < 0)
    FFilter->SetItemIndex(0);
  FOK = NewButton(this, u"OK", 236, mrOk);
  FOK->SetDefault(true);
  FCancel = NewButton(this, u"Cancel", 317, mrCancel);
  FCancel->SetCancel(true);
}

bool TOpenDialogForm::CloseQuery() {
  if (!inherited::CloseQuery())
    return false;
  if (ModalResult() != mrOk)
    return true;
  const String typed = FFileName->Text();
  FRefusal.clear();
  if (typed.empty()) {
    FRefusal = u"No file name given";
    return false;
  }
  const String& initial = FDialog->InitialDir();
  const String full = ExpandFileName(typed[0] == PathDelim || initial.empty()
                                         ? typed
                                         : IncludeTrailingPathDelimiter(initial) + typed);
  const TOpenOptions options = FDialog->Options();
  if (options.Contains(ofPathMustExist) && !DirectoryExists(ExtractFilePath(full)))
    FRefusal = u"Path not found: " + ExtractFilePath(full);
  else if (options.Contains(ofFileMustExist) && !FileExists(full))
    FRefusal = u"File not found: " + full;
  if (!FRefusal.empty())
    return false;
  FChosen = full;
  return true;
}

VCL_IMPLEMENT_CLASS(
    TOpenDialog,
    {
        Property(u"FileName", &TOpenDialog::FileName, &TOpenDialog::SetFileName)
            .WithDefault(String()),
        Property(u"Filter", &TOpenDialog::Filter, &TOpenDialog::SetFilter).WithDefault(String()),
        Property(u"FilterIndex", &TOpenDialog::FilterIndex, &TOpenDialog::SetFilterIndex)
            .WithDefault(1),
        Property(u"InitialDir", &TOpenDialog::InitialDir, &TOpenDialog::SetInitialDir)
            .WithDefault(String()),
        Property(u"Options", &TOpenDialog::Options, &TOpenDialog::SetOptions, OpenOptionInfo())
            .WithDefault(TOpenOptions{ofHideReadOnly, ofEnableSizing}),
        Property(u"Title", &TOpenDialog::Title, &TOpenDialog::SetTitle).WithDefault(String()),
    })

TOpenDialog::TOpenDialog(TComponent* owner) : TComponent(owner) {}

bool TOpenDialog::Execute() {
  Owned<TOpenDialogForm> form(TOpenDialogForm::Create(this));
  if (form->ShowModal() != mrOk)
    return false;
  FFileName = form->ChosenFile();
  if (form->FilterCombo()->ItemIndex() >= 0)
    FFilterIndex = form->FilterCombo()->ItemIndex() + 1;
  if (!FOptions.Contains(ofNoChangeDir))
    SetCurrentDir(ExtractFilePath(FFileName));
  return true;
}

} // namespace vcl
