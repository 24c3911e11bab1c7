object OrvaneProcParamsDlg: TOrvaneProcParamsDlg
  Left = 0
  Top = 0
  BorderStyle = bsDialog
  Caption = 'OrvaneProcParamsDlg'
  ClientHeight = 264
  ClientWidth = 400
  Font.Charset = 1
  Font.Color = clWindowText
  Font.Height = -11
  Font.Name = 'MS Sans Serif'
  Font.Style = []
  PixelsPerInch = 96
  Position = poScreenCenter
  OnClose = FormClose
  OnCreate = FormCreate
  object gbParams: TGroupBox
    Left = 8
    Top = 8
    Width = 385
    Height = 201
    TabOrder = 0
    Caption = 'Declare Parameters'
    object lblParamNames: TLabel
      Left = 16
      Top = 24
      Width = 80
      Height = 13
      Caption = '&Parameter name:'
    end
    object lblParamName: TLabel
      Left = 160
      Top = 41
      Width = 31
      Height = 13
      Caption = '&Name:'
    end
    object lblParamType: TLabel
      Left = 160
      Top = 65
      Width = 74
      Height = 13
      Caption = '&Parameter type:'
    end
    object lblDataType: TLabel
      Left = 160
      Top = 89
      Width = 49
      Height = 13
      Caption = '&Data type:'
    end
    object lblParamValue: TLabel
      Left = 160
      Top = 113
      Width = 30
      Height = 13
      Caption = '&Value:'
    end
    object lbParamNames: TListBox
      Left = 16
      Top = 40
      Width = 121
      Height = 145
      TabOrder = 0
      ItemHeight = 13
      OnClick = lbParamNamesClick
    end
    object edParamName: TEdit
      Left = 240
      Top = 40
      Width = 129
      Height = 21
      TabOrder = 1
      OnChange = edParamNameChange
    end
    object cbParamType: TComboBox
      Left = 240
      Top = 64
      Width = 129
      Height = 21
      TabOrder = 2
      Items.Strings = (
        'Input'
        'Input/Output'
        'Output'
        'Result')
      Style = csDropDownList
      OnChange = cbParamTypeChange
    end
    object cbDataType: TComboBox
      Left = 240
      Top = 88
      Width = 129
      Height = 21
      TabOrder = 3
      Style = csDropDownList
      OnChange = cbDataTypeChange
    end
    object edParamValue: TEdit
      Left = 240
      Top = 112
      Width = 129
      Height = 21
      TabOrder = 4
      OnEnter = edParamValueEnter
      OnExit = edParamValueExit
    end
    object cbNull: TCheckBox
      Left = 160
      Top = 136
      Width = 97
      Height = 17
      TabOrder = 5
      Caption = '&Null Value'
      OnClick = cbNullClick
    end
    object btnNew: TButton
      Left = 184
      Top = 162
      Width = 65
      Height = 24
      TabOrder = 6
      Caption = 'New'
      OnClick = btnNewClick
    end
    object btnDelete: TButton
      Left = 272
      Top = 162
      Width = 65
      Height = 24
      Enabled = False
      TabOrder = 7
      Caption = 'Delete'
      OnClick = btnDeleteClick
    end
  end
  object btnOK: TButton
    Left = 72
    Top = 224
    Width = 73
    Height = 25
    TabOrder = 1
    Caption = 'OK'
    Default = True
    ModalResult = 1
  end
  object btnCancel: TButton
    Left = 160
    Top = 224
    Width = 73
    Height = 25
    TabOrder = 2
    Cancel = True
    Caption = 'Cancel'
    ModalResult = 2
  end
  object btnHelp: TButton
    Left = 248
    Top = 224
    Width = 73
    Height = 25
    TabOrder = 3
    Caption = '&Help'
    OnClick = btnHelpClick
  end
end
