#pragma once
// Conversions between numbers, Booleans and text, with the format settings.
#include "platform/rtl/Format.h"

namespace vcl {

String IntToStr(Int64 value);
String UIntToStr(UInt64 value);
String IntToHex(UInt64 value, Integer digits);
// Decimal or "$"/"0x" hexadecimal text, blanks around allowed; EConvertError on failure.
Integer StrToInt(const String& s);
Int64 StrToInt64(const String& s);
bool TryStrToInt(const String& s, Integer& value);
bool TryStrToInt64(const String& s, Int64& value);
Integer StrToIntDef(const String& s, Integer defaultValue);

// Shortest text that reads back to the same value (up to 15 significant digits), with the
// decimal separator of the settings.
String FloatToStr(double value);
String FloatToStr(double value, const TFormatSettings& settings);
double StrToFloat(const String& s);
bool TryStrToFloat(const String& s, double& value);
bool TryStrToFloat(const String& s, double& value, const TFormatSettings& settings);

// The settings' Boolean texts; StrToBool also accepts numbers (0 is false) and, without
// regard to case, "True"/"False".
String BoolToStr(bool value, bool useBoolStrs = true);
bool StrToBool(const String& s);
bool TryStrToBool(const String& s, bool& value);

} // namespace vcl
