#pragma once
// Format, the format-settings record and resource strings.
#include "platform/rtl/String.h"

#include <initializer_list>
#include <vector>

namespace vcl {

// The texts used by every conversion between numbers, dates, Booleans and text. One record
// for the process; tests may change it and put it back.
struct TFormatSettings {
  char16_t DecimalSeparator = u'.';
  char16_t ThousandSeparator = u',';
  char16_t DateSeparator = u'-';
  char16_t TimeSeparator = u':';
  String ShortDateFormat = u"yyyy-mm-dd";
  String LongDateFormat = u"yyyy-mm-dd";
  String ShortTimeFormat = u"hh:nn";
  String LongTimeFormat = u"hh:nn:ss";
  String TrueBoolStr = u"True";
  String FalseBoolStr = u"False";
  String CurrencyString = u"";
  Byte CurrencyDecimals = 2;
  // Placement of CurrencyString: 0 "$1", 1 "1$", 2 "$ 1", 3 "1 $".
  Byte CurrencyFormat = 0;
  // Negative amounts: 0 "($1)", 1 "-$1", 2 "$-1", 3 "$1-", 4 "(1$)", 5 "-1$", 6 "1-$",
  // 7 "1$-", 8 "-1 $", 9 "-$ 1", 10 "1 $-", 11 "$ 1-", 12 "$ -1", 13 "1- $", 14 "($ 1)",
  // 15 "(1 $)".
  Byte NegCurrFormat = 1;
};

TFormatSettings& FormatSettings();

// One argument of Format: an integer, an unsigned integer, a floating-point number, a text
// or a pointer. Booleans become their text.
class TVarRec {
public:
  enum Kind : uint8_t { vtInteger, vtUnsigned, vtFloat, vtString, vtPointer };

  TVarRec(int v) : FKind(vtInteger), FInt(v) {}
  TVarRec(long v) : FKind(vtInteger), FInt(v) {}
  TVarRec(long long v) : FKind(vtInteger), FInt(v) {}
  TVarRec(unsigned v) : FKind(vtUnsigned), FUInt(v) {}
  TVarRec(unsigned long v) : FKind(vtUnsigned), FUInt(v) {}
  TVarRec(unsigned long long v) : FKind(vtUnsigned), FUInt(v) {}
  TVarRec(short v) : FKind(vtInteger), FInt(v) {}
  TVarRec(unsigned short v) : FKind(vtUnsigned), FUInt(v) {}
  TVarRec(signed char v) : FKind(vtInteger), FInt(v) {}
  TVarRec(unsigned char v) : FKind(vtUnsigned), FUInt(v) {}
  TVarRec(bool v) : FKind(vtString), FString(v ? u"True" : u"False") {}
  TVarRec(double v) : FKind(vtFloat), FFloat(v) {}
  TVarRec(float v) : FKind(vtFloat), FFloat(v) {}
  TVarRec(const String& v) : FKind(vtString), FString(v) {}
  TVarRec(const char16_t* v) : FKind(vtString), FString(v ? v : u"") {}
  TVarRec(char16_t v) : FKind(vtString), FString(1, v) {}
  TVarRec(const void* v) : FKind(vtPointer), FPointer(v) {}

  Kind VKind() const { return FKind; }
  Int64 AsInteger() const { return FInt; }
  UInt64 AsUnsigned() const { return FUInt; }
  double AsFloat() const { return FFloat; }
  const String& AsString() const { return FString; }
  const void* AsPointer() const { return FPointer; }

private:
  Kind FKind;
  union {
    Int64 FInt;
    UInt64 FUInt;
    double FFloat;
    const void* FPointer;
  };
  String FString;
};

using TVarRecs = std::vector<TVarRec>;

// Formats with the specifiers %s %d %u %x %e %f %g %n %m %p and %%, each with an optional
// argument index ("%1:s"), left justification ("-"), width and precision, either of which
// may be "*" (taken from the arguments). A specifier that does not fit its argument, or an
// argument missing, raises EConvertError.
String Format(const String& format, const TVarRecs& args);
String Format(const String& format, const TVarRecs& args, const TFormatSettings& settings);

// A resource string: its string-table id, its identifier and its text. The text is looked
// up when it is used (LoadResString), so that a program may replace it.
struct TResStringRec {
  Word Id;
  const char* Identifier;
  const char16_t* Text;
};

String LoadResString(const TResStringRec& rec);
// Replaces the text of the resource string with that id (an empty text restores it).
void SetResourceStringText(Word id, const String& text);

} // namespace vcl
