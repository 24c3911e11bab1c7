/*
 * Backs two list controls: one lists the folders from the root to the current one and then its
 * subfolders, the other the single drive. A folder change runs through SetDirectory, which expands
 * and checks the name, stores it, has Update rebuild the lines and fires the event last, so a
 * handler finds the new lines in place. Update fills the item texts and FPaths in the same order,
 * so one index serves both.
 */
#include "platform/forms/FileCtrl.h"

#include "platform/classes/Lists.h"
#include "platform/os/Library.h"
#include "platform/os/Paths.h"
#include "platform/rtl/Format.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace vcl {

namespace {

void FireChange(const TNotifyEvent& handler, TObject* sender) {
  // The local copy stays valid if the handler replaces or clears the event it was called from.
  if (TNotifyEvent copy = handler)
    copy(sender);
}

// The absolute folder without final "/" (the root stays "/").
String NormalFolder(const String& name) {
  String path = ExpandFileName(name);
  while (path.size() > 1 && path.back() == PathDelim)
    path.pop_back();
  return path;
}

[[noreturn]] void DriveError(char16_t drive) {
  throw EInOutError(Format(u"Drive %s does not exist", {String(1, drive)}));
}

} // namespace

VCL_IMPLEMENT_CLASS(
    TDirectoryListBox,
    {
        Property(u"TabStop", &TWinControl::TabStop, &TWinControl::SetTabStop).WithDefault(true),
        Property(u"OnChange", &TDirectoryListBox::OnChange, &TDirectoryListBox::SetOnChange),
        Property(u"OnEnter", &TWinControl::OnEnter, &TWinControl::SetOnEnter),
        Property(u"OnExit", &TWinControl::OnExit, &TWinControl::SetOnExit),
    })

TDirectoryListBox::TDirectoryListBox(TComponent* owner)
    : TWinControl(owner), FItems(TStringList::Create()) {
  FWidth = 145;
  FHeight = 97;
  SetTabStop(true);
  // Update reads FDirectory, so it must be set first. No change event fires here.
  FDirectory = NormalFolder(GetCurrentDir());
  Update();
}

TDirectoryListBox::~TDirectoryListBox() {
  vcl::Free(FItems);
}

void TDirectoryListBox::Destroy() {
  // Nulls the pointer too, since the destructor frees FItems as well and must not meet a freed
  // list.
  FreeAndNil(FItems);
  inherited::Destroy();
}

void TDirectoryListBox::SetDirectory(const String& value) {
  String folder = NormalFolder(value);
  // Throws before any member changes, so a bad name leaves the folder and its lines as they were.
  if (value.empty() || !DirectoryExists(folder))
    throw EInOutError(Format(u"Folder \"%s\" does not exist", {value}));
  FDirectory = folder;
  Update();
  FireChange(FOnChange, this);
}

void TDirectoryListBox::SetDrive(char16_t value) {
  if (value != RootDrive)
    DriveError(value);
}

// For "/usr/lib" the walk collects "/usr/lib", "/usr", "/"; reversed, the lines read "/", "usr",
// "lib" and FItemIndex is 2. Subfolders follow from index 3.
void TDirectoryListBox::Update() {
  namespace fs = std::filesystem;
  FPaths.clear();
  const fs::path folder(StringToUtf8(FDirectory));
  std::vector<String> names;
  for (fs::path step = folder;; step = step.parent_path()) {
    FPaths.push_back(Utf8ToString(step.string()));
    names.push_back(step == step.root_path() ? String(1, RootDrive)
                                             : Utf8ToString(step.filename().string()));
    // The parent of the root is the root itself, so the walk has to stop here.
    if (step == step.root_path() || step.empty())
      break;
  }
  std::reverse(FPaths.begin(), FPaths.end());
  std::reverse(names.begin(), names.end());
  FItemIndex = static_cast<Integer>(FPaths.size()) - 1;
  std::vector<String> inner;
  std::error_code error;
  // With error codes, an unreadable folder yields no subfolder lines instead of an exception.
  // Links to folders count as folders.
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
    if (std::error_code kind; it->is_directory(kind))
      inner.push_back(Utf8ToString(it->path().filename().string()));
  // Directory iteration has no specified order.
  std::sort(inner.begin(), inner.end());
  FItems->BeginUpdate();
  FItems->Clear();
  for (const String& name : names)
    FItems->Add(name);
  for (const String& name : inner) {
    FItems->Add(name);
    FPaths.push_back(IncludeTrailingPathDelimiter(FDirectory) + name);
  }
  FItems->EndUpdate();
}

String TDirectoryListBox::GetItemPath(Integer index) const {
  return ListItem(FPaths, index);
}

VCL_IMPLEMENT_CLASS(
    TDriveComboBox,
    {
        Property(u"TabStop", &TWinControl::TabStop, &TWinControl::SetTabStop).WithDefault(true),
        Property(u"OnChange", &TDriveComboBox::OnChange, &TDriveComboBox::SetOnChange),
        Property(u"OnEnter", &TWinControl::OnEnter, &TWinControl::SetOnEnter),
        Property(u"OnExit", &TWinControl::OnExit, &TWinControl::SetOnExit),
    })

TDriveComboBox::TDriveComboBox(TComponent* owner)
    : TWinControl(owner), FItems(TStringList::Create()) {
  FWidth = 145;
  FHeight = 19;
  SetTabStop(true);
  FItems->Add(String(1, RootDrive));
}

TDriveComboBox::~TDriveComboBox() {
  vcl::Free(FItems);
}

void TDriveComboBox::Destroy() {
  FreeAndNil(FItems);
  inherited::Destroy();
}

void TDriveComboBox::SetDrive(char16_t value) {
  if (value != RootDrive)
    DriveError(value);
  FireChange(FOnChange, this);
}

void TDriveComboBox::Select(Integer index) {
  // The line is one character long, so its first character is the whole drive name.
  SetDrive(FItems->Strings(index)[0]);
}

} // namespace vcl
