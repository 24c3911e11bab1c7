object AsaLoginForm: TAsaLoginForm
  Left = 0
  Top = 0
  BorderStyle = bsDialog
  Caption = 'Sybase SQL Anywhere Login'
  ClientHeight = 310
  ClientWidth = 313
  Font.Charset = 1
  Font.Color = clWindowText
  Font.Height = -11
  Font.Name = 'MS Sans Serif'
  Font.Style = []
  FormStyle = fsStayOnTop
  PixelsPerInch = 96
  Position = poScreenCenter
  OnCreate = FormCreate
  OnShow = FormShow
  object odDatabase: TOpenDialog
    Filter = 'Databases (*.db)|*.db|All Files (*.*)|*.*'
    Options = [ofNoChangeDir, ofPathMustExist, ofFileMustExist]
  end
  object gbLogin: TGroupBox
    Left = 8
    Top = 3
    Width = 297
    Height = 266
    TabOrder = 0
    object lblUserID: TLabel
      Left = 16
      Top = 22
      Width = 40
      Height = 13
      Caption = '&User ID:'
      FocusControl = edUserID
    end
    object lblPassword: TLabel
      Left = 16
      Top = 49
      Width = 45
      Height = 13
      Caption = '&Password:'
      FocusControl = edPassword
    end
    object Bevel1: TBevel
      Left = 1
      Top = 72
      Width = 295
      Height = 9
      Shape = bsBottomLine
    end
    object edUserID: TEdit
      Left = 96
      Top = 19
      Width = 185
      Height = 21
      TabOrder = 0
    end
    object edPassword: TEdit
      Left = 96
      Top = 47
      Width = 185
      Height = 21
      TabOrder = 1
      PasswordChar = '*'
    end
    object pnlDatabaseParams: TPanel
      Left = 8
      Top = 88
      Width = 281
      Height = 169
      TabOrder = 2
      BevelOuter = bvNone
      object lblVersion: TLabel
        Left = 8
        Top = 5
        Width = 40
        Height = 13
        Caption = '&Version:'
        FocusControl = cbVersion
      end
      object lblServerName: TLabel
        Left = 8
        Top = 34
        Width = 60
        Height = 13
        Caption = '&Server name:'
        FocusControl = edServerName
      end
      object lblStartLine: TLabel
        Left = 8
        Top = 63
        Width = 55
        Height = 13
        Caption = 'Sta&rt line:'
        FocusControl = edStartLine
      end
      object lblConnParams: TLabel
        Left = 8
        Top = 90
        Width = 65
        Height = 13
        Caption = '&Conn. params:'
        FocusControl = edConnParams
      end
      object lblDatabase: TLabel
        Left = 8
        Top = 119
        Width = 45
        Height = 13
        Caption = '&Database:'
        FocusControl = edDatabase
      end
      object cbVersion: TComboBox
        Left = 88
        Top = 3
        Width = 185
        Height = 21
        TabOrder = 0
        Items.Strings = (
          '(Not listed)'
          'Watcom SQL 3.2'
          'Watcom SQL 4.0'
          'SQL Anywhere 5'
          'SQL Anywhere 6'
          'SQL Anywhere 7'
          'SQL Anywhere 8'
          'SQL Anywhere 9'
          'SQL Anywhere 10'
          'SQL Anywhere 11'
          'SQL Anywhere 12'
          'SQL Anywhere 16'
          'SQL Anywhere 17')
        Style = csDropDownList
      end
      object edServerName: TEdit
        Left = 88
        Top = 31
        Width = 185
        Height = 21
        TabOrder = 1
      end
      object edStartLine: TEdit
        Left = 88
        Top = 60
        Width = 185
        Height = 21
        TabOrder = 2
      end
      object edConnParams: TEdit
        Left = 88
        Top = 88
        Width = 185
        Height = 21
        TabOrder = 3
      end
      object edDatabase: TEdit
        Left = 88
        Top = 116
        Width = 185
        Height = 21
        TabOrder = 4
      end
      object btnBrowse: TButton
        Left = 200
        Top = 145
        Width = 73
        Height = 23
        TabOrder = 5
        TabStop = False
        Caption = '&Browse...'
        OnClick = btnBrowseClick
      end
    end
  end
  object pnlButtons: TPanel
    Left = 0
    Top = 271
    Width = 313
    Height = 39
    TabOrder = 1
    Align = alBottom
    BevelOuter = bvNone
    object btnOK: TButton
      Left = 72
      Top = 7
      Width = 75
      Height = 23
      TabOrder = 0
      Caption = 'OK'
      Default = True
      ModalResult = 1
    end
    object btnCancel: TButton
      Left = 152
      Top = 7
      Width = 75
      Height = 23
      TabOrder = 1
      Cancel = True
      Caption = 'Cancel'
      ModalResult = 2
    end
    object btnMore: TButton
      Left = 232
      Top = 7
      Width = 75
      Height = 23
      TabOrder = 2
      Caption = 'More >>'
      OnClick = btnMoreClick
    end
  end
end
