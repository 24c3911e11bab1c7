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

// The layouts of FloatToStrF. Precision is the number of significant digits (1 to 17;
// beyond 15 the binary value's own digits show). Digits is the minimum number of exponent
// digits for ffGeneral and ffExponent, and the number of decimals for the others.
// ffGeneral: fixed, or scientific ("1E20", "1.5E-10") when the integer part needs more than
// Precision digits or the value is below 0.0001; trailing zeros removed.
// ffExponent: "-d.ddddE+ddd". ffFixed: "-ddd.dd". ffNumber: ffFixed with thousand
// separators. ffCurrency: ffNumber placed by CurrencyFormat or NegCurrFormat.
// Fixed layouts turn scientific when the integer part needs more than Precision digits.
// Decimal rounding is half away from zero; NaN and infinities give "NAN", "INF", "-INF".
enum TFloatFormat : uint8_t { ffGeneral, ffExponent, ffFixed, ffNumber, ffCurrency };
String FloatToStrF(double value, TFloatFormat format, Integer precision, Integer digits);
String FloatToStrF(double value, TFloatFormat format, Integer precision, Integer digits,
                   const TFormatSettings& settings);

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
