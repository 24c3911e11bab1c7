#pragma once
// The file-system controls: the folders of one drive and the drives. This system has one drive,
// "/", which holds every folder.
#include "platform/classes/Strings.h"
#include "platform/forms/Controls.h"

namespace vcl {

// A drive or folder that cannot be reached.
VCL_DECLARE_EXCEPTION(EInOutError, Exception)

// The one drive of this system.
constexpr char16_t RootDrive = u'/';

// The folder shown, as absolute path without final "/" (the root is "/"), with a line per
// folder from the root down to it and then one per folder it holds, by name. It starts on the
// current folder. Setting Directory reports a change (OnChange), also when it names the folder
// already shown; a folder that does not exist raises EInOutError and changes nothing.
class TDirectoryListBox : public TWinControl {
  VCL_CLASS(TDirectoryListBox, TWinControl)

  static TDirectoryListBox* Create(TComponent* owner) {
    return Construct(new TDirectoryListBox(owner));
  }
  void Destroy() override;

  const String& Directory() const { return FDirectory; }
  // A relative name is taken from the current folder.
  void SetDirectory(const String& value);
  char16_t Drive() const { return RootDrive; }
  // EInOutError for any drive but "/"; the folder stays.
  void SetDrive(char16_t value);
  // Reads the folder's lines again.
  void Update();
  TStrings* Items() const { return FItems; }
  // The line of the folder shown.
  Integer ItemIndex() const { return FItemIndex; }
  // The folder a line stands for; EListError outside the lines.
  String GetItemPath(Integer index) const;
  // The user opens the folder of the line: Directory becomes it.
  void OpenItem(Integer index) { SetDirectory(GetItemPath(index)); }

  const TNotifyEvent& OnChange() const { return FOnChange; }
  void SetOnChange(TNotifyEvent value) { FOnChange = std::move(value); }

protected:
  explicit TDirectoryListBox(TComponent* owner);
  ~TDirectoryListBox() override;

private:
  TStringList* FItems;
  std::vector<String> FPaths;
  String FDirectory;
  Integer FItemIndex = -1;
  TNotifyEvent FOnChange;
};

// The drives: one line, "/". Setting Drive to it reports a change; any other raises
// EInOutError.
class TDriveComboBox : public TWinControl {
  VCL_CLASS(TDriveComboBox, TWinControl)

  static TDriveComboBox* Create(TComponent* owner) { return Construct(new TDriveComboBox(owner)); }
  void Destroy() override;

  char16_t Drive() const { return RootDrive; }
  void SetDrive(char16_t value);
  TStrings* Items() const { return FItems; }
  Integer ItemIndex() const { return 0; }
  // The user chooses the drive of the line; EListError outside the lines.
  void Select(Integer index);

  const TNotifyEvent& OnChange() const { return FOnChange; }
  void SetOnChange(TNotifyEvent value) { FOnChange = std::move(value); }

protected:
  explicit TDriveComboBox(TComponent* owner);
  ~TDriveComboBox() override;

private:
  TStringList* FItems;
  TNotifyEvent FOnChange;
};

} // namespace vcl
