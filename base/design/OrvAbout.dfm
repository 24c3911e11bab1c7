object OrvaneAboutBox: TOrvaneAboutBox
  Left = 0
  Top = 0
  BorderStyle = bsDialog
  Caption = 'About Orvane'
  ClientHeight = 245
  ClientWidth = 362
  Font.Charset = 1
  Font.Color = clWindowText
  Font.Height = -11
  Font.Name = 'MS Sans Serif'
  Font.Style = []
  PixelsPerInch = 96
  Position = poScreenCenter
  OnShow = FormShow
  object lblDBSupport: TLabel
    Left = 64
    Top = 91
    Width = 273
    Height = 13
    WordWrap = True
  end
  object lblVersion: TLabel
    Left = 64
    Top = 105
    Width = 35
    Height = 13
    Caption = 'Version'
  end
  object Label3: TLabel
    Left = 64
    Top = 139
    Width = 70
    Height = 13
    Caption = 'Email support:'
  end
  object lblEmail: TLabel
    Left = 136
    Top = 139
    Width = 110
    Height = 13
    Caption = 'support@orvane.example'
    Cursor = crHandPoint
    Font.Charset = 1
    Font.Color = clNavy
    Font.Height = -11
    Font.Name = 'MS Sans Serif'
    Font.Style = [fsUnderline]
    ParentFont = False
    OnClick = lblEmailClick
  end
  object Label5: TLabel
    Left = 64
    Top = 153
    Width = 45
    Height = 13
    Caption = 'Web site:'
  end
  object lblWeb: TLabel
    Left = 120
    Top = 153
    Width = 110
    Height = 13
    Caption = 'https://orvane.example'
    Cursor = crHandPoint
    Font.Charset = 1
    Font.Color = clNavy
    Font.Height = -11
    Font.Name = 'MS Sans Serif'
    Font.Style = [fsUnderline]
    ParentFont = False
    OnClick = lblWebClick
  end
  object Bevel1: TBevel
    Left = 8
    Top = 184
    Width = 345
    Height = 6
    Shape = bsBottomLine
  end
  object Panel1: TPanel
    Left = 24
    Top = 8
    Width = 201
    Height = 65
    TabOrder = 1
    BevelOuter = bvNone
    BorderStyle = bsSingle
    Color = clWhite
    object Image1: TImage
      Left = 16
      Top = 5
      Width = 151
      Height = 55
      Picture.Data = {
        09544D65746166696C6501000000580000000000000000000000960000003600
        000000000000000000009B0F0000AF05000020454D4600000100000100000500
        000001000000000000000000000000000000C0030000C0030000FE000000FE00
        0000120000000C000000010000002B0000001800000000000000000000009600
        0000360000005400000070000000000000000000000096000000360000000100
        00000000803F0000803F180000000E000000060000004C000000000000000000
        0000000000009600000036000000580000004F007200760061006E0065001000
        000010000000100000001000000010000000100000000E000000140000000000
        00001000000014000000}
      Transparent = True
    end
  end
  object Button1: TButton
    Left = 248
    Top = 8
    Width = 97
    Height = 25
    TabOrder = 0
    Cancel = True
    Caption = 'Close'
    Default = True
    ModalResult = 1
  end
end
