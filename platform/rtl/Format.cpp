/*
 * Builds text from a format string and an argument list, and looks up resource strings that can be
 * replaced at run time. Format copies literal text and hands each "%" to a short-lived Specifier,
 * which parses the fields, takes its arguments, converts and pads. One argument position is shared
 * by all specifiers of a call, so an explicit index also moves those that follow. Replaced
 * resource texts live in one map guarded by ResourceLock.
 */
#include "platform/rtl/Format.h"

#include "platform/rtl/Convert.h"
#include "platform/rtl/Exceptions.h"

#include <limits>
#include <map>
#include <mutex>
#include <optional>

namespace vcl {

namespace {

// One "%[index:][-][width][.precision]type" specifier being formatted.
class Specifier {
public:
  // Parsing starts just after the "%" at start. The format, the arguments and the position are
  // held by reference, so they must outlive the object.
  Specifier(const String& format, size_t start, const TVarRecs& args, size_t& nextArg)
      : FFormat(format), FStart(start), FPos(start + 1), FArgs(args), FNextArg(nextArg) {}

  // Formats the specifier and returns the position after it.
  size_t Apply(String& out, const TFormatSettings& settings) {
    // The first number is an index or a width, which only a following ":" tells apart. After an
    // index of 1, the next specifier without one takes argument 2.
    std::optional<Integer> first = ReadNumber();
    if (first && Peek() == u':') {
      ++FPos;
      if (*first < 0)
        Invalid();
      FNextArg = size_t(*first);
      first.reset();
    }
    bool left = false;
    if (!first && Peek() == u'-') {
      left = true;
      ++FPos;
    }
    std::optional<Integer> width = first ? first : ReadNumber();
    std::optional<Integer> precision;
    if (Peek() == u'.') {
      ++FPos;
      // A point without a number means precision 0, which is not the same as leaving the precision
      // out.
      precision = ReadNumber().value_or(0);
    }
    // Negative numbers come only from "*" arguments. A width of -8 means left-aligned in 8
    // characters.
    if (width && *width < 0) {
      // No width of 2^31 characters exists to stand for -2^31.
      if (*width == std::numeric_limits<Integer>::min())
        Invalid();
      left = true;
      width = -*width;
    }
    // A negative precision counts as none given, so the default of the type applies.
    if (precision && *precision < 0)
      precision.reset();
    // Also catches a lone "%" at the end of the format.
    if (FPos >= FFormat.size())
      Invalid();
    char16_t type = FFormat[FPos++];
    String text =
        Convert(type >= u'A' && type <= u'Z' ? char16_t(type + 32) : type, precision, settings);
    // The width only pads; longer text is never cut.
    size_t w = size_t(width.value_or(0));
    if (text.size() < w)
      text.insert(left ? text.size() : 0, w - text.size(), u' ');
    out += text;
    return FPos;
  }

private:
  char16_t Peek() const { return FPos < FFormat.size() ? FFormat[FPos] : u'\0'; }

  [[noreturn]] void Invalid() const {
    throw EConvertError(u"Format '" + Text() + u"' invalid or incompatible with argument");
  }

  // The specifier up to its type character.
  String Text() const {
    // Starts from FStart instead of FPos, so error messages show the whole specifier however far
    // parsing got.
    size_t end = FFormat.find_first_not_of(u"0123456789:-.*", FStart + 1);
    return FFormat.substr(FStart, end == String::npos ? String::npos : end + 1 - FStart);
  }

  const TVarRec& NextArg() {
    if (FNextArg >= FArgs.size())
      throw EConvertError(u"No argument for format '" + Text() + u"'");
    return FArgs[FNextArg++];
  }

  // Digits or "*" (an integer argument); none when neither is there.
  std::optional<Integer> ReadNumber() {
    // "*" draws from the same sequence as the values: "%*d" with 6 and 42 takes 6 as the width,
    // then prints 42.
    if (Peek() == u'*') {
      ++FPos;
      const TVarRec& arg = NextArg();
      if (arg.VKind() == TVarRec::vtInteger &&
          arg.AsInteger() >= std::numeric_limits<Integer>::min() &&
          arg.AsInteger() <= std::numeric_limits<Integer>::max())
        return Integer(arg.AsInteger());
      if (arg.VKind() == TVarRec::vtUnsigned &&
          arg.AsUnsigned() <= UInt64(std::numeric_limits<Integer>::max()))
        return Integer(arg.AsUnsigned());
      Invalid();
    }
    if (Peek() < u'0' || Peek() > u'9')
      return std::nullopt;
    Int64 n = 0;
    while (Peek() >= u'0' && Peek() <= u'9') {
      n = n * 10 + (FFormat[FPos++] - u'0');
      // Tested after each digit, so the 64-bit n cannot overflow however many digits follow.
      if (n > std::numeric_limits<Integer>::max())
        Invalid();
    }
    return Integer(n);
  }

  // An integer argument as unsigned; a negative one of 32-bit range as its 32-bit pattern.
  UInt64 UnsignedArg(const TVarRec& arg) {
    if (arg.VKind() == TVarRec::vtUnsigned)
      return arg.AsUnsigned();
    if (arg.VKind() != TVarRec::vtInteger)
      Invalid();
    Int64 v = arg.AsInteger();
    // Going through Integer keeps -1 at FFFFFFFF in hexadecimal; converting the Int64 directly
    // would give sixteen F digits.
    if (v < 0 && v >= std::numeric_limits<Integer>::min())
      return Cardinal(Integer(v));
    return UInt64(v);
  }

  double FloatArg(const TVarRec& arg) {
    if (arg.VKind() != TVarRec::vtFloat)
      Invalid();
    return arg.AsFloat();
  }

  // For integers the precision is a minimum number of digits; longer numbers stay whole.
  static String ZeroPadded(String digits, std::optional<Integer> precision) {
    if (precision && digits.size() < size_t(*precision))
      digits.insert(0, size_t(*precision) - digits.size(), u'0');
    return digits;
  }

  String Convert(char16_t type, std::optional<Integer> precision, const TFormatSettings& settings) {
    switch (type) {
    case u'd': {
      const TVarRec& arg = NextArg();
      if (arg.VKind() == TVarRec::vtUnsigned)
        return ZeroPadded(UIntToStr(arg.AsUnsigned()), precision);
      if (arg.VKind() != TVarRec::vtInteger)
        Invalid();
      Int64 v = arg.AsInteger();
      // Negating in unsigned arithmetic also covers the lowest Int64, whose magnitude no Int64 can
      // hold. The sign goes in front after the zeros, so -5 with precision 3 gives "-005".
      UInt64 magnitude = v < 0 ? 0 - UInt64(v) : UInt64(v);
      return (v < 0 ? u"-" : u"") + ZeroPadded(UIntToStr(magnitude), precision);
    }
    case u'u':
      return ZeroPadded(UIntToStr(UnsignedArg(NextArg())), precision);
    case u'x':
      return ZeroPadded(IntToHex(UnsignedArg(NextArg()), 0), precision);
    case u'e':
      return FloatToStrF(FloatArg(NextArg()), ffExponent, precision.value_or(15), 3, settings);
    case u'g':
      return FloatToStrF(FloatArg(NextArg()), ffGeneral, precision.value_or(15), 3, settings);
    // The fixed layouts show the value with the full precision of a double.
    case u'f':
      return FloatToStrF(FloatArg(NextArg()), ffFixed, 17, precision.value_or(2), settings);
    case u'n':
      return FloatToStrF(FloatArg(NextArg()), ffNumber, 17, precision.value_or(2), settings);
    case u'm':
      return FloatToStrF(FloatArg(NextArg()), ffCurrency, 17,
                         precision.value_or(settings.CurrencyDecimals), settings);
    case u's': {
      const TVarRec& arg = NextArg();
      if (arg.VKind() != TVarRec::vtString)
        Invalid();
      // For strings the precision is a maximum length: "%.3s" prints "abc" for "abcdef".
      if (precision && size_t(*precision) < arg.AsString().size())
        return arg.AsString().substr(0, size_t(*precision));
      return arg.AsString();
    }
    case u'p': {
      const TVarRec& arg = NextArg();
      if (arg.VKind() != TVarRec::vtPointer)
        Invalid();
      return IntToHex(reinterpret_cast<uintptr_t>(arg.AsPointer()), 16);
    }
    default:
      Invalid();
    }
  }

  const String& FFormat;
  size_t FStart;
  size_t FPos;
  const TVarRecs& FArgs;
  size_t& FNextArg;
};

// Must be held for every access to the map of ReplacedTexts.
std::mutex ResourceLock;

std::map<Word, String>& ReplacedTexts() {
  static std::map<Word, String> texts;
  return texts;
}

} // namespace

// Returns the one shared instance, not a copy: a change through the reference affects later calls
// that pass no settings of their own.
TFormatSettings& FormatSettings() {
  static TFormatSettings settings;
  return settings;
}

String Format(const String& format, const TVarRecs& args, const TFormatSettings& settings) {
  String out;
  out.reserve(format.size());
  // Lives outside the loop so that the position carries over from one specifier to the next.
  // Arguments left over at the end are ignored.
  size_t nextArg = 0;
  for (size_t i = 0; i < format.size();) {
    size_t percent = format.find(u'%', i);
    out.append(format, i, percent == String::npos ? String::npos : percent - i);
    if (percent == String::npos)
      break;
    // "%%" is handled here, before a Specifier is made, and uses no argument.
    if (percent + 1 < format.size() && format[percent + 1] == u'%') {
      out += u'%';
      i = percent + 2;
      continue;
    }
    i = Specifier(format, percent, args, nextArg).Apply(out, settings);
  }
  return out;
}

String Format(const String& format, const TVarRecs& args) {
  return Format(format, args, FormatSettings());
}

String LoadResString(const TResStringRec& rec) {
  {
    // The result is copied out while the lock is held, so a concurrent replacement cannot change
    // it midway.
    std::lock_guard lock(ResourceLock);
    auto it = ReplacedTexts().find(rec.Id);
    if (it != ReplacedTexts().end())
      return it->second;
  }
  return StrPas(rec.Text);
}

void SetResourceStringText(Word id, const String& text) {
  std::lock_guard lock(ResourceLock);
  // Setting an empty text removes the replacement, and LoadResString returns the record's own text
  // again.
  if (text.empty())
    ReplacedTexts().erase(id);
  else
    ReplacedTexts()[id] = text;
}

} // namespace vcl
