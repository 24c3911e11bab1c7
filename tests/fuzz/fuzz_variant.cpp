// Variant conversions from text and Format, on any text: a conversion gives a value or raises
// a Variant or conversion error; an integer or currency value read from text reads back from
// its own text as the same value; a format gives its text or raises EConvertError.
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Variant.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdlib>

using namespace vcl;

namespace {

void Require(bool condition) {
  if (!condition)
    std::abort();
}

constexpr TVarType kTypes[] = {varEmpty,    varNull,     varSmallint, varInteger,  varSingle,
                               varDouble,   varCurrency, varDate,     varOleStr,   varBoolean,
                               varShortInt, varByte,     varWord,     varLongWord, varInt64,
                               varUInt64,   varString,   varUString};

void Convert(const String& text) {
  const Variant value(text);
  for (TVarType type : kTypes) {
    Variant converted;
    try {
      converted = VarAsType(value, type);
    } catch (const EVariantError&) {
      continue;
    } catch (const EConvertError&) {
      continue;
    }
    Require(VarType(converted) == type);
    const String back = VarToStr(converted);
    // Integers, Booleans and Currency read back from their text exactly.
    if (VarIsOrdinal(converted) || type == varCurrency)
      Require(VarCompareValue(VarAsType(Variant(back), type), converted) == vrEqual);
  }
}

// Widths and precisions of more than five digits would ask for texts of any size.
bool Bounded(const String& format) {
  int digits = 0;
  for (char16_t c : format) {
    digits = c >= u'0' && c <= u'9' ? digits + 1 : 0;
    if (digits > 5)
      return false;
  }
  return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  const String text = Utf8ToString(input.ConsumeRandomLengthString(256));
  Convert(text);
  const String format = Utf8ToString(input.ConsumeRemainingBytesAsString());
  if (!Bounded(format))
    return 0;
  const TVarRecs args = {TVarRec(42),  TVarRec(-7LL), TVarRec(3000000000u),
                         TVarRec(2.5), TVarRec(text), TVarRec(static_cast<const void*>(data)),
                         TVarRec(12)};
  try {
    Format(format, args);
  } catch (const EConvertError&) {
  }
  return 0;
}
