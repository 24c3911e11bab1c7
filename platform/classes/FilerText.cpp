// The text form of form files.
//
//   object Name: TClass            ("inherited" / "inline" for those flags; " [n]" a child
//     Caption = 'It''s'#10'here'    position; no "Name: " for an unnamed component)
//     Font.Height = -11            integers in decimal ($ hexadecimal when reading)
//     Ratio = 1.5                  extended; "1.5s" single, "1.5d" date, "1.5c" currency; the
//                                  non-finite values "+INF", "-INF", "+NAN"
//     Options = [opOne, opTwo]
//     Lines.Strings = (
//       'one'
//       'two')
//     Items = <
//       item
//         Name = 'x'
//       end>
//     Data = {
//       0A0B0C}                    32 bytes a line
//     OnCreate = FormCreate        identifiers, "True"/"False", "nil"
//     object Child: TChild
//     end
//   end
//
// Strings are quoted runs of the characters 32 .. 126 and #n for every other UTF-16 unit, in
// pieces of 64 units joined by " +" at the end of a line.
#include "platform/classes/Filer.h"
#include "platform/classes/FilerFormat.h"
#include "platform/rtl/Format.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace vcl {

using filer::kMaxNesting;

namespace {

bool IsLetter(char16_t c) {
  return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_';
}

bool IsDigit(char16_t c) {
  return c >= u'0' && c <= u'9';
}

bool IsHexDigit(char16_t c) {
  return IsDigit(c) || (c >= u'A' && c <= u'F') || (c >= u'a' && c <= u'f');
}

// Expects a hexadecimal digit; the callers check that first. Setting bit 0x20 folds the case: 'B'
// becomes 'b', which gives 1 + 10 = 11.
Integer HexValue(char16_t c) {
  return IsDigit(c) ? c - u'0' : (c | 0x20) - u'a' + 10;
}

// An identifier, or with dotted identifiers joined by ".".
bool IsIdentifier(const String& text, bool dotted) {
  bool start = true;
  for (char16_t c : text) {
    if (dotted && c == u'.' && !start)
      start = true;
    else if (IsLetter(c) || (!start && IsDigit(c)))
      start = false;
    else
      return false;
  }
  // Still expecting a start here means the text was empty or ended in a dot, so both are refused.
  // "A..B" already failed in the loop, at its second dot.
  return !start;
}

// Bounds the recursion, whose depth is set by the input. A depth equal to kMaxNesting still
// passes.
void DepthCheck(Integer depth) {
  if (depth > kMaxNesting)
    throw EReadError(u"Form file nests too deeply");
}

template <class Float>
std::string FloatText(Float value) {
  // Both non-finite cases come first because they need the signed spelling that the parser
  // recognises; the sign of a NaN is dropped.
  if (std::isnan(value))
    return "+NAN";
  if (std::isinf(value))
    return value < 0 ? "-INF" : "+INF";
  char buffer[64];
  auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
  std::string text(buffer, end);
  size_t e = text.find('e');
  if (e == std::string::npos) {
    // Without a point or exponent the parser would take the number for an integer, so 2 is written
    // as "2.0".
    if (text.find('.') == std::string::npos)
      text += ".0";
    return text;
  }
  std::string mantissa = text.substr(0, e);
  std::string exponent = text.substr(e + 1);
  bool negative = exponent[0] == '-';
  // Strips the plus sign and leading zeros from the exponent: "1e+20" becomes "1E20" and "1e-05"
  // becomes "1E-5".
  size_t digits = exponent.find_first_not_of("+-0");
  return mantissa + "E" + (negative ? "-" : "") +
         (digits == std::string::npos ? "0" : exponent.substr(digits));
}

std::string CurrencyText(Int64 raw) {
  // Negating in unsigned arithmetic keeps the lowest Int64 well defined, where negating the signed
  // value would overflow.
  uint64_t magnitude = raw < 0 ? 0 - static_cast<uint64_t>(raw) : static_cast<uint64_t>(raw);
  std::string text = (raw < 0 ? "-" : "") + std::to_string(magnitude / 10000);
  if (uint64_t fraction = magnitude % 10000) {
    std::string digits = std::to_string(fraction);
    // The fraction counts ten-thousandths, so its leading zeros matter. For raw 10500 the whole
    // part is 1 and the fraction 500, padded to "0500" and trimmed to "05", giving "1.05".
    digits.insert(0, 4 - digits.size(), '0');
    text += "." + digits.substr(0, digits.find_last_not_of('0') + 1);
  }
  return text;
}

// Walks the binary form by recursive descent and appends text as it goes. The reads must follow
// the binary layout exactly, since each one moves the reader on. Convert moves the result out, so
// an instance serves for one conversion.
class BinaryToText {
public:
  explicit BinaryToText(TReader* reader) : R(reader) {}

  std::string Convert() {
    R->ReadSignature();
    Object(0);
    return std::move(Out);
  }

private:
  void Indent(Integer level) { Out.append(static_cast<size_t>(level) * 2, ' '); }

  // Names go into the text without quoting, so anything other than an identifier would produce
  // text that reads back differently or not at all. Such a name ends the conversion.
  void Name(const String& name, bool dotted) {
    if (!IsIdentifier(name, dotted))
      throw EReadError(u"Invalid stream format");
    Out += StringToAnsi(name);
  }

  // The class name comes before the component name in the binary form, the reverse of the text.
  // Two lists follow, first the properties and then the child objects, and each has its own end
  // marker to consume.
  void Object(Integer level) {
    DepthCheck(level);
    TFilerFlags flags;
    Integer childPos;
    R->ReadPrefix(flags, childPos);
    String className = R->ReadStr();
    String name = R->ReadStr();
    Indent(level);
    Out += flags.Contains(ffInline)      ? "inline "
           : flags.Contains(ffInherited) ? "inherited "
                                         : "object ";
    if (!name.empty()) {
      Name(name, false);
      Out += ": ";
    }
    Name(className, false);
    if (flags.Contains(ffChildPos))
      Out += " [" + std::to_string(childPos) + "]";
    Out += "\n";
    while (!R->EndOfList())
      Property(level + 1);
    R->ReadListEnd();
    while (!R->EndOfList())
      Object(level + 1);
    R->ReadListEnd();
    Indent(level);
    Out += "end\n";
  }

  void Property(Integer level) {
    Indent(level);
    Name(R->ReadStr(), true);
    Out += " = ";
    Value(level + 1);
    Out += "\n";
  }

  // The level is the indent for continuation lines, one deeper than the property that holds the
  // value. Scalars stay on the property's line; lists, collections, long strings and binary data
  // use the level for the lines they add.
  void Value(Integer level) {
    DepthCheck(level);
    switch (TValueType type = R->ReadValue()) {
    case vaList:
      Out += "(";
      while (!R->EndOfList()) {
        Out += "\n";
        Indent(level);
        Value(level + 1);
      }
      R->ReadListEnd();
      Out += ")";
      break;
    case vaInt8:
    case vaInt16:
    case vaInt32:
    case vaInt64:
      Out += std::to_string(R->ReadIntValue(type));
      break;
    case vaExtended:
    case vaDouble:
      Out += FloatText(R->ReadFloatValue(type));
      break;
    case vaSingle:
      // Narrowing to float first yields the shortest text that identifies the single, such as
      // "0.1s"; formatting the widened double would print many more digits.
      Out += FloatText(static_cast<float>(R->ReadFloatValue(type))) + "s";
      break;
    case vaDate:
      Out += FloatText(R->ReadFloatValue(type)) + "d";
      break;
    case vaCurrency:
      // The payload is read as a plain 64-bit integer counting ten-thousandths, so no rounding
      // takes place: 15000 comes out as "1.5c".
      Out += CurrencyText(R->ReadIntValue(vaInt64)) + "c";
      break;
    case vaString:
    case vaLString:
    case vaWString:
    case vaUTF8String:
      Text(R->ReadStringValue(type), level);
      break;
    case vaIdent:
      Name(R->ReadStringValue(type), true);
      break;
    case vaFalse:
      Out += "False";
      break;
    case vaTrue:
      Out += "True";
      break;
    case vaNil:
      Out += "nil";
      break;
    case vaBinary:
      Binary(level);
      break;
    case vaSet:
      Out += "[";
      // An empty string ends the set, so the next member is read before deciding on a comma. An
      // empty set gives "[]".
      for (String member = R->ReadStr(); !member.empty();) {
        Name(member, false);
        member = R->ReadStr();
        if (!member.empty())
          Out += ", ";
      }
      Out += "]";
      break;
    case vaCollection:
      Out += "<";
      while (!R->EndOfList()) {
        Out += "\n";
        Indent(level);
        Out += "item";
        // The item's position is optional, so the next value type is peeked at. An integer there
        // is the position; otherwise the item's property list starts at once.
        if (TValueType order = R->NextValue(); order >= vaInt8 && order <= vaInt32)
          Out += " [" + std::to_string(R->ReadInteger()) + "]";
        Out += "\n";
        R->ReadListBegin();
        while (!R->EndOfList())
          Property(level + 1);
        R->ReadListEnd();
        Indent(level);
        Out += "end";
      }
      R->ReadListEnd();
      Out += ">";
      break;
    case vaNull:
      throw EReadError(u"Invalid property value");
    }
  }

  void Text(const String& text, Integer level) {
    constexpr size_t kPiece = 64;
    // The loop below does not run for an empty string, yet the property still needs a value in the
    // text.
    if (text.empty())
      Out += "''";
    for (size_t start = 0; start < text.size(); start += kPiece) {
      if (start) {
        Out += " +\n";
        Indent(level);
      }
      bool quoted = false;
      for (size_t i = start; i < std::min(text.size(), start + kPiece); ++i) {
        char16_t c = text[i];
        bool plain = c >= 32 && c < 127;
        // Quotes are toggled whenever the kind of character changes. For a, line feed, b this
        // writes 'a', then #10, then 'b', with nothing between the parts, as the tokenizer needs
        // to read them as one string.
        if (plain != quoted) {
          Out += '\'';
          quoted = plain;
        }
        if (!plain)
          Out += "#" + std::to_string(c);
        else if (c == u'\'')
          Out += "''";
        else
          Out += static_cast<char>(c);
      }
      // Each piece closes its own quotes, because the " +" that joins it to the next one has to
      // stand outside them.
      if (quoted)
        Out += '\'';
    }
  }

  void Binary(Integer level) {
    constexpr Int64 kLine = 32;
    static const char digits[] = "0123456789ABCDEF";
    Owned<TMemoryStream> bytes(TMemoryStream::Create());
    R->ReadBinaryValue(bytes.get());
    const auto* data = static_cast<const uint8_t*>(bytes->Memory());
    Out += "{";
    for (Int64 at = 0; at < bytes->Size(); at += kLine) {
      Out += "\n";
      Indent(level);
      for (Int64 i = at; i < std::min(bytes->Size(), at + kLine); ++i) {
        Out += digits[data[i] >> 4];
        Out += digits[data[i] & 15];
      }
    }
    Out += "}";
  }

  TReader* R;
  std::string Out;
};

// A recursive descent parser that looks one token ahead and writes to the binary writer as it
// parses, with no tree in between. On entry to a parsing method, T holds the first token of its
// construct; on return, T holds the token after it.
class TextToBinary {
public:
  TextToBinary(String text, TWriter* writer) : S(std::move(text)), W(writer) {
    if (!S.empty() && S[0] == u'\uFEFF')
      P = 1;
  }

  void Convert() {
    Next();
    W->WriteSignature();
    Object(0);
    if (T.Kind != kEnd)
      Error(u"End of text expected");
  }

private:
  enum TokenKind : uint8_t { kEnd, kSymbol, kString, kNumber, kChar };
  struct Token {
    TokenKind Kind = kEnd;
    String Text;
    char16_t Char = 0;
  };

  // Reports the line where the current token began, not the one the scan has reached. Checks
  // therefore give the right line when they run before Next replaces the token.
  [[noreturn]] void Error(const String& message) {
    throw EParserError(Format(u"%s on line %d", {message, TokenLine}));
  }

  // A name as the binary form holds it: at most 255 bytes.
  const String& Name(const String& name) {
    if (StringToAnsi(name).size() > 255)
      Error(u"Name too long");
    return name;
  }

  void SkipBlanks() {
    while (P < S.size()) {
      char16_t c = S[P];
      // Counts a line once for each ending: in a CR LF pair the LF counts, and a CR counts if no
      // LF follows it.
      if (c == u'\n' || (c == u'\r' && (P + 1 == S.size() || S[P + 1] != u'\n')))
        ++Line;
      else if (c != u' ' && c != u'\t' && c != u'\r')
        return;
      ++P;
    }
  }

  void Next() {
    SkipBlanks();
    TokenLine = Line;
    // A fresh token has kind kEnd, so running out of text leaves the end marker in place, and
    // further calls give it again.
    T = Token();
    if (P >= S.size())
      return;
    char16_t c = S[P];
    size_t start = P;
    if (IsLetter(c)) {
      while (P < S.size() && (IsLetter(S[P]) || IsDigit(S[P])))
        ++P;
      T.Kind = kSymbol;
      T.Text = S.substr(start, P - start);
    } else if (IsDigit(c) || c == u'$') {
      ++P;
      // Takes hexadecimal digits even in decimal numbers, which lets the suffixes d and c through
      // as well as the exponent letter. A sign is accepted just after an e, as in "1E-5", but not
      // in a "$" number, where E is a digit. Malformed mixtures are rejected later, on conversion.
      while (P < S.size() &&
             (IsHexDigit(S[P]) || S[P] == u'.' ||
              ((S[P] == u'+' || S[P] == u'-') && (S[P - 1] | 0x20) == u'e' && c != u'$')))
        ++P;
      // The suffix s is no hexadecimal digit, so "1.5s" needs this extra step. Any other letter
      // taken here is refused when the number is converted.
      if (P < S.size() && IsLetter(S[P]))
        ++P;
      if (P < S.size() && (IsLetter(S[P]) || IsDigit(S[P])))
        Error(u"Invalid number");
      T.Kind = kNumber;
      T.Text = S.substr(start, P - start);
    } else if (c == u'\'' || c == u'#') {
      T.Kind = kString;
      // Quoted runs and character codes that touch form one token, so 'a'#10'b' is a single string
      // of three units. A blank between them ends the token.
      while (P < S.size() && (S[P] == u'\'' || S[P] == u'#'))
        S[P] == u'#' ? CharCode() : Quoted();
    } else {
      T.Kind = kChar;
      T.Char = c;
      ++P;
    }
  }

  // A doubled quote stands for one quote and the run goes on; a single one closes it. Line breaks
  // are refused, so an unclosed quote is reported on its own line.
  void Quoted() {
    ++P;
    for (;;) {
      if (P >= S.size() || S[P] == u'\n' || S[P] == u'\r')
        Error(u"Unterminated string");
      if (S[P] == u'\'') {
        if (P + 1 < S.size() && S[P + 1] == u'\'') {
          T.Text += u'\'';
          P += 2;
          continue;
        }
        ++P;
        return;
      }
      T.Text += S[P++];
    }
  }

  void CharCode() {
    ++P;
    bool hex = P < S.size() && S[P] == u'$';
    if (hex)
      ++P;
    uint32_t code = 0;
    size_t start = P;
    // Stopping once the code passes 0xFFFF keeps the sum far from overflowing 32 bits, however
    // many digits follow. The check below then refuses it, along with a "#" that has no digits.
    while (P < S.size() && (hex ? IsHexDigit(S[P]) : IsDigit(S[P])) && code <= 0xFFFF)
      code = code * (hex ? 16 : 10) + static_cast<uint32_t>(HexValue(S[P++]));
    if (P == start || code > 0xFFFF)
      Error(u"Invalid character code");
    T.Text += static_cast<char16_t>(code);
  }

  bool IsChar(char16_t c) const { return T.Kind == kChar && T.Char == c; }
  bool IsSymbol(const char16_t* symbol) const {
    return T.Kind == kSymbol && SameText(T.Text, symbol);
  }
  void Expect(char16_t c) {
    if (!IsChar(c))
      Error(Format(u"'%s' expected", {String(1, c)}));
    Next();
  }
  String Ident() {
    if (T.Kind != kSymbol)
      Error(u"Identifier expected");
    String ident = T.Text;
    Next();
    return ident;
  }
  String DottedIdent() {
    String ident = Ident();
    while (IsChar(u'.')) {
      Next();
      ident += u"." + Ident();
    }
    return ident;
  }
  void Enter(Integer depth) {
    if (depth > kMaxNesting)
      Error(u"Form text nests too deeply");
  }

  // Writes in the order BinaryToText reads: prefix, class name, name, property list, child list.
  // The header is parsed in full first, because the prefix carries the flags and the child
  // position.
  void Object(Integer depth) {
    Enter(depth);
    TFilerFlags flags;
    if (IsSymbol(u"inherited"))
      flags.Include(ffInherited);
    else if (IsSymbol(u"inline"))
      flags.Include(ffInline);
    else if (!IsSymbol(u"object"))
      Error(u"'object' expected");
    Next();
    String name = Ident();
    // With no colon, the identifier already read is the class name and the component has none, so
    // "object TPanel" is written with an empty name.
    String className = name;
    if (IsChar(u':')) {
      Next();
      className = Ident();
    } else {
      name.clear();
    }
    Integer childPos = 0;
    if (IsChar(u'[')) {
      Next();
      childPos = IntegerValue();
      flags.Include(ffChildPos);
      Expect(u']');
    }
    W->WritePrefix(flags, childPos);
    W->WriteStr(Name(className));
    W->WriteStr(Name(name));
    // Properties must come before child objects, since they go into separate lists. At the end of
    // the text Property fails for want of an identifier, so a missing "end" cannot loop forever.
    while (!IsSymbol(u"end") && !IsSymbol(u"object") && !IsSymbol(u"inherited") &&
           !IsSymbol(u"inline"))
      Property(depth);
    W->WriteListEnd();
    while (!IsSymbol(u"end"))
      Object(depth + 1);
    W->WriteListEnd();
    Next();
  }

  void Property(Integer depth) {
    String name = DottedIdent();
    Expect(u'=');
    W->WriteStr(Name(name));
    Value(depth + 1);
  }

  void Value(Integer depth) {
    Enter(depth);
    // A sign is a token of its own. It is also what marks INF and NAN as numbers: without it, the
    // same word is written as an identifier.
    if (IsChar(u'-') || IsChar(u'+')) {
      bool negative = IsChar(u'-');
      Next();
      if (T.Kind == kSymbol)
        NonFinite(negative);
      else if (T.Kind == kNumber)
        Number(negative);
      else
        Error(u"Number expected");
      return;
    }
    switch (T.Kind) {
    case kNumber:
      Number(false);
      break;
    case kString: {
      String text = T.Text;
      Next();
      // Joins the pieces of a long string, so the line breaks around "+" leave no trace in the
      // value.
      while (IsChar(u'+')) {
        Next();
        if (T.Kind != kString)
          Error(u"String expected");
        text += T.Text;
        Next();
      }
      W->WriteString(text);
      break;
    }
    case kSymbol:
      W->WriteIdent(Name(DottedIdent()));
      break;
    case kChar:
      if (IsChar(u'['))
        SetValue();
      else if (IsChar(u'('))
        ListValue(depth);
      else if (IsChar(u'<'))
        CollectionValue(depth);
      else if (IsChar(u'{'))
        BinaryValue();
      else
        Error(u"Invalid property value");
      break;
    case kEnd:
      Error(u"Value expected");
    }
  }

  // "INF" or "NAN", optionally with the single or date suffix.
  void NonFinite(bool negative) {
    String text = UpperCase(T.Text);
    char16_t suffix = text.size() == 4 ? text[3] : 0;
    String base = text.substr(0, 3);
    if ((base != u"INF" && base != u"NAN") || text.size() > 4 ||
        (suffix && suffix != u'S' && suffix != u'D'))
      Error(u"Number expected");
    Next();
    double value = base == u"INF" ? std::numeric_limits<double>::infinity()
                                  : std::numeric_limits<double>::quiet_NaN();
    if (negative)
      value = -value;
    if (suffix == u'S')
      W->WriteSingle(static_cast<float>(value));
    else if (suffix == u'D')
      W->WriteDate(value);
    else
      W->WriteFloat(value);
  }

  // Used for positions in brackets. It accepts a minus but no plus, and checks the range before
  // moving on, so an error names the number's own line.
  Integer IntegerValue() {
    bool negative = IsChar(u'-');
    if (negative)
      Next();
    if (T.Kind != kNumber)
      Error(u"Number expected");
    Int64 value = IntegerText(T.Text, negative);
    if (!std::in_range<Integer>(value))
      Error(u"Integer out of range");
    Next();
    return static_cast<Integer>(value);
  }

  Int64 IntegerText(const String& text, bool negative) {
    bool hex = text[0] == u'$';
    uint64_t magnitude = 0;
    size_t digits = 0;
    for (size_t i = hex ? 1 : 0; i < text.size(); ++i, ++digits) {
      char16_t c = text[i];
      if (hex ? !IsHexDigit(c) : !IsDigit(c))
        Error(u"Invalid number");
      uint64_t base = hex ? 16 : 10;
      uint64_t digit = static_cast<uint64_t>(HexValue(c));
      // Tests for overflow before it can happen: magnitude * base + digit fits exactly when
      // magnitude is not above this quotient.
      if (magnitude > (std::numeric_limits<uint64_t>::max() - digit) / base)
        Error(u"Integer out of range");
      magnitude = magnitude * base + digit;
    }
    if (digits == 0)
      Error(u"Invalid number");
    // An unsigned hexadecimal number may use all 64 bits as a pattern, so $FFFFFFFFFFFFFFFF gives
    // -1.
    if (hex && !negative)
      return static_cast<Int64>(magnitude);
    // The negative side reaches one further, so -9223372036854775808 is accepted while the same
    // digits without the minus are out of range.
    uint64_t limit = uint64_t(std::numeric_limits<Int64>::max()) + (negative ? 1 : 0);
    if (magnitude > limit)
      Error(u"Integer out of range");
    return negative ? static_cast<Int64>(0 - magnitude) : static_cast<Int64>(magnitude);
  }

  // The number token, written; the next token is read once it is.
  void Number(bool negative) {
    String text = T.Text;
    char16_t suffix = 0;
    // In a "$" number a final letter is a digit, so "$1D" stays 29, whereas "1D" is the date value
    // 1.
    if (IsLetter(text.back()) && text[0] != u'$') {
      suffix = text.back() | 0x20;
      text.pop_back();
      if (suffix != u's' && suffix != u'd' && suffix != u'c')
        Error(u"Invalid number");
    }
    bool isFloat = suffix || (text[0] != u'$' && text.find_first_of(u".eE") != String::npos);
    std::string ascii = (negative ? "-" : "") + StringToAnsi(text);
    if (!isFloat) {
      // Here and in the other branches the conversion comes before Next, so a bad number is
      // reported on its own line.
      Int64 value = IntegerText(text, negative);
      Next();
      W->WriteInteger(value);
    } else if (suffix == u'c') {
      Int64 raw = CurrencyValue(text, negative);
      Next();
      W->WriteCurrency(raw);
    } else if (suffix == u's') {
      float value = Parse<float>(ascii);
      Next();
      W->WriteSingle(value);
    } else {
      double value = Parse<double>(ascii);
      Next();
      suffix == u'd' ? W->WriteDate(value) : W->WriteFloat(value);
    }
  }

  template <class Float>
  Float Parse(const std::string& text) {
    Float value{};
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be used up: from_chars stops at the first character it cannot take, and
    // would otherwise accept "1.5.2" as 1.5.
    if (error != std::errc() || end != text.data() + text.size())
      Error(u"Invalid number");
    return value;
  }

  // Digits with at most four decimals, exactly.
  Int64 CurrencyValue(const String& text, bool negative) {
    size_t point = text.find(u'.');
    String whole = text.substr(0, point);
    String fraction = point == String::npos ? String() : text.substr(point + 1);
    if (whole.empty() || fraction.size() > 4 || (point != String::npos && fraction.empty()))
      Error(u"Invalid number");
    // Padding to four decimals turns the text into a count of ten-thousandths without floating
    // point: "1.5" becomes "1" + "5000", which is 15000. An exponent letter fails in IntegerText,
    // as it is no decimal digit.
    fraction.append(4 - fraction.size(), u'0');
    Int64 raw = IntegerText(whole + fraction, negative);
    return raw;
  }

  void SetValue() {
    Next();
    W->WriteValue(vaSet);
    if (!IsChar(u']')) {
      for (;;) {
        W->WriteStr(Name(Ident()));
        if (!IsChar(u','))
          break;
        Next();
      }
    }
    Expect(u']');
    // The empty string marks the end of the set, and for "[]" it is all that follows the type. No
    // member can be mistaken for it, since an identifier has at least one character.
    W->WriteStr(String());
  }

  void ListValue(Integer depth) {
    Next();
    W->WriteListBegin();
    while (!IsChar(u')'))
      Value(depth + 1);
    Next();
    W->WriteListEnd();
  }

  // Each item is an optional position followed by a property list with its own end marker; one
  // more marker closes the collection. The position must be written before the list begins, where
  // BinaryToText looks for it.
  void CollectionValue(Integer depth) {
    Next();
    W->WriteValue(vaCollection);
    while (!IsChar(u'>')) {
      if (!IsSymbol(u"item"))
        Error(u"'item' expected");
      Next();
      if (IsChar(u'[')) {
        Next();
        W->WriteInteger(IntegerValue());
        Expect(u']');
      }
      W->WriteListBegin();
      while (!IsSymbol(u"end"))
        Property(depth + 1);
      Next();
      W->WriteListEnd();
    }
    Next();
    W->WriteListEnd();
  }

  // The hexadecimal digits after "{" up to "}", read from the text itself.
  void BinaryValue() {
    std::string bytes;
    Integer high = -1;
    for (;;) {
      // Works on characters, because the tokenizer would split the digits into numbers and names.
      // This relies on P standing just after "{" while that brace is the current token.
      SkipBlanks();
      if (P >= S.size())
        Error(u"Invalid binary value");
      char16_t c = S[P++];
      if (c == u'}')
        break;
      if (!IsHexDigit(c))
        Error(u"Invalid binary value");
      // Holds the first digit of a pair, or -1 between pairs. Blanks may fall inside a pair, and a
      // digit left over at "}" is an error.
      if (high < 0) {
        high = HexValue(c);
      } else {
        bytes += static_cast<char>(high * 16 + HexValue(c));
        high = -1;
      }
    }
    if (high >= 0)
      Error(u"Invalid binary value");
    if (bytes.size() > static_cast<size_t>(std::numeric_limits<Integer>::max()))
      Error(u"Invalid binary value");
    W->WriteBinary(bytes.data(), static_cast<Integer>(bytes.size()));
    Next();
  }

  String S;
  TWriter* W;
  // The index of the next unread character, just behind the token in T.
  size_t P = 0;
  Integer Line = 1;
  Integer TokenLine = 1;
  Token T;
};

} // namespace

// The text is built in full before any of it is written, so a malformed form raises its error with
// the output still untouched.
void ObjectBinaryToText(TStream* input, TStream* output) {
  std::string text;
  {
    Owned<TReader> reader(TReader::Create(input));
    text = BinaryToText(reader.get()).Convert();
  }
  output->WriteBuffer(text.data(), static_cast<Integer>(text.size()));
}

// Reads from the current position until the stream yields no more, then decodes everything at
// once, so no UTF-8 sequence is split at a chunk boundary. Parsing writes as it goes, so an error
// can come after part of the form has gone to the writer.
void ObjectTextToBinary(TStream* input, TStream* output) {
  std::string bytes;
  char chunk[65536];
  for (Integer n; (n = input->Read(chunk, sizeof chunk)) > 0;)
    bytes.append(chunk, static_cast<size_t>(n));
  Owned<TWriter> writer(TWriter::Create(output));
  TextToBinary(Utf8ToString(bytes), writer.get()).Convert();
}

} // namespace vcl
