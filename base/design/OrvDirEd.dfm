object OrvanePathDialog: TOrvanePathDialog
  Left = 0
  Top = 0
  BorderStyle = bsDialog
  Caption = 'Choose Folder'
  ClientHeight = 289
  ClientWidth = 273
  Font.Charset = 1
  Font.Color = clWindowText
  Font.Height = -11
  Font.Name = 'MS Sans Serif'
  Font.Style = []
  PixelsPerInch = 96
  Position = poScreenCenter
  object Label1: TLabel
    Left = 16
    Top = 16
    Width = 45
    Height = 13
    Caption = 'Location:'
  end
  object Label2: TLabel
    Left = 16
    Top = 40
    Width = 25
    Height = 13
    Caption = '&Path:'
    FocusControl = edPath
  end
  object Label3: TLabel
    Left = 16
    Top = 88
    Width = 60
    Height = 13
    Caption = '&Directories:'
    FocusControl = dlDirList
  end
  object Label4: TLabel
    Left = 16
    Top = 240
    Width = 35
    Height = 13
    Caption = 'Dri&ves:'
    FocusControl = dcDrive
  end
  object edPath: TEdit
    Left = 16
    Top = 56
    Width = 241
    Height = 21
    TabOrder = 0
    OnChange = edPathChange
  end
  object dlDirList: TDirectoryListBox
    Left = 16
    Top = 104
    Width = 145
    Height = 121
    TabOrder = 1
    OnChange = dlDirListChange
  end
  object dcDrive: TDriveComboBox
    Left = 16
    Top = 256
    Width = 145
    Height = 19
    TabOrder = 2
    OnChange = dcDriveChange
  end
  object btnOK: TButton
    Left = 176
    Top = 104
    Width = 81
    Height = 25
    TabOrder = 3
    Caption = 'OK'
    Default = True
    ModalResult = 1
  end
  object btnCancel: TButton
    Left = 176
    Top = 136
    Width = 81
    Height = 25
    TabOrder = 4
    Cancel = True
    Caption = 'Cancel'
    ModalResult = 2
  end
end
