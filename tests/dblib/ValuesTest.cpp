// Values between host variables and columns: conversions by the bound type in both
// directions, NULL in its three input forms, truncation indicators, blank-padded char, and
// declared types and lengths kept on write.
#include "Cursors.h"

#include <algorithm>
#include <charconv>

namespace dblibtest {
namespace {

using dblib::Tsqldatetime;

// Builds a date and time record for binding. The month is given as 1 to 12 and stored from 0, so
// February becomes 1; month 0 stays 0, which suits records that carry only a time. Nothing is
// range-checked, so month 13 is stored as 12 and reaches the engine as an invalid record. Weekday
// and day of the year are not filled in.
Tsqldatetime Record(int year, int month, int day, int hour = 0, int minute = 0, int second = 0,
                    int micro = 0) {
  Tsqldatetime r{};
  r.year = static_cast<uint16_t>(year);
  r.month = static_cast<uint8_t>(month > 0 ? month - 1 : 0);
  r.day = static_cast<uint8_t>(day);
  r.hour = static_cast<uint8_t>(hour);
  r.minute = static_cast<uint8_t>(minute);
  r.second = static_cast<uint8_t>(second);
  r.microsecond = micro;
  return r;
}

// Adds a one-row fetch to the cursor fixture. C and S work on the same connection, which is why a
// failed call through C is explained with S.Error().
class ValuesTest : public CursorFixture {
protected:
  // Fetches the first row of a query into variables bound as given.
  int32_t FetchInto(const std::string& sql, HostArea& area,
                    std::initializer_list<std::pair<int16_t, int16_t>> bound) {
    // Binding starts again at index 0 on each call, so one area can serve several queries with
    // different types. The fetch code is returned and not asserted, which lets a test expect an
    // error, and the cursor is closed in either case.
    int i = 0;
    for (auto [type, length] : bound)
      area.Bind(i++, type, length);
    // sqld says how many variables take part. It is set to the number just bound because the area
    // may have been allocated for more, as with the four-column fetches into an area of twelve.
    area.Get()->sqld = static_cast<int16_t>(i);
    std::string cursor = C.OpenQuery(sql);
    EXPECT_FALSE(cursor.empty()) << sql << ": " << S.Error();
    int32_t code = C.FetchArray(cursor, 1, 1, area.Get(), 1);
    C.Close(cursor);
    return code;
  }
};

TEST_F(ValuesTest, HostValuesRoundTripThroughEveryBoundType) {
  Run({"create table v(i int, bi bigint, d double, s varchar(20), dt date, tm time, ts timestamp,"
       " bin binary(8), b bit, ns nvarchar(4), dec numeric(10,2), ui unsigned int)"});
  int16_t insert = C.Prepare("insert into v values(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
  ASSERT_NE(insert, 0) << S.Error();
  HostArea in(FLib, 12);
  uint8_t bit = 1;
  // Above 2147483647, so treating it as a signed 32-bit number anywhere on the way would show as a
  // negative value.
  uint32_t unsignedValue = 4000000000u;
  std::string national = "\xc3\xa4\xc3\xb6\xc3\xbc"; // three letters, six bytes
  // Each call fills the next variable, so the chain has to follow the column order. The date
  // column is given a time, 10:11:12, which must be dropped. The binary value begins with a zero
  // byte and has an explicit length of 3, so handling it as terminated text would lose it.
  in.Int(-7)
      .Int64(int64_t{1} << 40)
      .Double(2.5)
      .Text("hello")
      .Record(Record(2024, 2, 29, 10, 11, 12))
      .Record(Record(0, 0, 0, 13, 14, 15, 250000))
      .Record(Record(2024, 12, 31, 23, 59, 58, 1))
      .Binary(std::string("\0\1\xff", 3))
      .Raw(624, 1, &bit, 1)
      .Raw(628, static_cast<int16_t>(national.size() + 1), national.c_str(), national.size() + 1)
      .Double(12.5)
      .Raw(612, 4, &unsignedValue, 4);
  ASSERT_EQ(C.Execute(insert, in.Get(), nullptr), 0) << S.Error();
  EXPECT_EQ(C.Errd2(), 1);

  // Read as text, the values show their column's form: 12.5 gains a second decimal from
  // numeric(10,2), and the time and timestamp show six digits of fraction. The binary column is
  // left out and checked through its own bound type below.
  EXPECT_EQ(C.Query("select i, bi, d, s, dt, tm, ts, b, ns, dec, ui from v"),
            (Rows{{"-7", "1099511627776", "2.5", "hello", "2024-02-29", "13:14:15.250000",
                   "2024-12-31 23:59:58.000001", "1", national, "12.50", "4000000000"}}));

  HostArea out(FLib, 12);
  // The lengths leave room for the longest value of each column: 21 is varchar(20) and a
  // terminator, 10 is binary(8) and a two-byte length, 17 is four characters of up to four bytes
  // and a terminator.
  ASSERT_EQ(FetchInto("select * from v", out,
                      {{496, 4},
                       {608, 8},
                       {480, 8},
                       {460, 21},
                       {390, 14},
                       {390, 14},
                       {390, 14},
                       {524, 10},
                       {624, 1},
                       {628, 17},
                       {480, 8},
                       {612, 4}}),
            0)
      << S.Error();
  EXPECT_EQ(out.ValueAt<int32_t>(0), -7);
  EXPECT_EQ(out.ValueAt<int64_t>(1), int64_t{1} << 40);
  EXPECT_EQ(out.ValueAt<double>(2), 2.5);
  EXPECT_EQ(out.TextAt(3), "hello");
  auto date = out.ValueAt<Tsqldatetime>(4);
  // Month and day of the year count from 0, the day of the month from 1. February is therefore 1,
  // and 29 February, the 60th day, is 59. Weekday 4 is a Thursday, with Monday as 1.
  EXPECT_EQ(std::vector<int>({date.year, date.month, date.day, date.day_of_week, date.day_of_year,
                              date.hour, date.minute, date.second, date.microsecond}),
            (std::vector<int>{2024, 1, 29, 4, 59, 0, 0, 0, 0}))
      << "a date column has no time, and its weekday and day of the year are the date's";
  auto time = out.ValueAt<Tsqldatetime>(5);
  EXPECT_EQ(std::vector<int>({time.year, time.month, time.day, time.day_of_week, time.day_of_year,
                              time.hour, time.minute, time.second, time.microsecond}),
            (std::vector<int>{0, 0, 0, 0, 0, 13, 14, 15, 250000}));
  auto stamp = out.ValueAt<Tsqldatetime>(6);
  // The last day of a leap year is day 366, thus 365 when counted from 0.
  EXPECT_EQ(std::vector<int>({stamp.year, stamp.month, stamp.day, stamp.day_of_week,
                              stamp.day_of_year, stamp.second, stamp.microsecond}),
            (std::vector<int>{2024, 11, 31, 2, 365, 58, 1}));
  // Three bytes come back from a binary(8) column, so binary values are not padded to the declared
  // length as char values are.
  EXPECT_EQ(out.TextAt(7), std::string("\0\1\xff", 3));
  EXPECT_EQ(out.ValueAt<uint8_t>(8), 1);
  EXPECT_EQ(out.TextAt(9), national);
  EXPECT_EQ(out.ValueAt<double>(10), 12.5);
  EXPECT_EQ(out.ValueAt<uint32_t>(11), 4000000000u);

  // The bound type decides: text into numbers, numbers into text.
  ASSERT_EQ(FetchInto("select s, i, '42', d from v", out, {{480, 8}, {460, 5}, {496, 4}, {608, 8}}),
            dblib::kConversionError)
      << "'hello' is no number";
  ASSERT_EQ(
      FetchInto("select i, '42', d, ui from v", out, {{460, 5}, {496, 4}, {608, 8}, {608, 8}}), 0)
      << S.Error();
  EXPECT_EQ(out.TextAt(0), "-7");
  EXPECT_EQ(out.ValueAt<int32_t>(1), 42);
  EXPECT_EQ(out.ValueAt<int64_t>(2), 2) << "a floating value into an integer is cut";
  EXPECT_EQ(out.ValueAt<int64_t>(3), 4000000000);
  // Three refusals with separate causes: 1099511627776 does not fit 32 bits, -7 has no unsigned
  // form, and 700 is not a type the fetch accepts.
  EXPECT_EQ(FetchInto("select bi from v", out, {{496, 4}}), dblib::kValueOutOfRange);
  EXPECT_EQ(FetchInto("select i from v", out, {{612, 4}}), dblib::kValueOutOfRange);
  EXPECT_EQ(FetchInto("select i from v", out, {{700, 8}}), dblib::kBadHostType);
  // Packed decimals: digits and a sign nibble, precision | scale << 8 in sqllen.
  ASSERT_EQ(FetchInto("select dec, -dec from v", out, {{484, 5 | 2 << 8}, {484, 5 | 2 << 8}}), 0);
  // 12.50 with precision 5 and scale 2 has the digits 01250. With the sign nibble that makes six
  // nibbles, or three bytes: 01 25 0c. The negative value differs only in its last nibble, d.
  EXPECT_EQ(std::string(static_cast<char*>(out.Var(0).sqldata), 3), "\x01\x25\x0c");
  EXPECT_EQ(std::string(static_cast<char*>(out.Var(1).sqldata), 3), "\x01\x25\x0d");
  // Precision 3 and scale 1 leave two digits before the point, while 12500 needs five.
  EXPECT_EQ(FetchInto("select dec * 1000 from v", out, {{484, 3 | 1 << 8}}),
            dblib::kValueOutOfRange);
  HostArea packed(FLib, 1);
  // The input direction of the same format: digits 00753, scale 2 and sign nibble d give -7.53.
  packed.Raw(484, 5 | 2 << 8, "\x00\x75\x3d", 3);
  int16_t update = C.Prepare("update v set dec = ?");
  ASSERT_EQ(C.Execute(update, packed.Get(), nullptr), 0) << S.Error();
  EXPECT_EQ(C.Query("select dec from v"), (Rows{{"-7.53"}}));
  EXPECT_EQ(FetchInto("select s from v", out, {{390, 14}}), dblib::kConversionError);

  // A program that fetches with the described types into buffers fill_sqlda made gets every
  // value whole.
  int16_t all = C.Prepare("select i, d, s, dt, tm, ts, bin, dec from v");
  Tsqlda* area = FLib.Alloc(8);
  // Describe has to come before fill_sqlda, which makes the buffers from the types and lengths
  // found in the area.
  ASSERT_EQ(C.Describe(all, area, 1), 0);
  ASSERT_EQ(FLib.Get<Tsqlda* (*)(Tsqlda*)>("fill_sqlda")(area), area);
  ASSERT_EQ(C.Declare("described", all, 2), 0);
  ASSERT_EQ(C.Open("described", all, nullptr), 0);
  EXPECT_EQ(C.FetchArray("described", 1, 1, area, 1), 0) << S.Error();
  // An indicator of 0 means the value arrived whole. A cut value would leave its full length
  // there, and a NULL a negative number.
  for (int i = 0; i < 8; ++i)
    EXPECT_EQ(*area->sqlvar[i].sqlind, 0) << "variable " << i << " was cut";
  EXPECT_STREQ(static_cast<char*>(area->sqlvar[5].sqldata), "2024-12-31 23:59:58.000001");
  // This is the counterpart of fill_sqlda: it releases the data buffers together with the area.
  FLib.Get<void (*)(Tsqlda*)>("free_filled_sqlda")(area);
}

TEST_F(ValuesTest, NullInItsThreeInputFormsAndOnOutput) {
  Run({"create table n(k int primary key, a int, b varchar(5), c double)"});
  int16_t insert = C.Prepare("insert into n values(?, ?, ?, ?)");
  // The form number is also the key, so a wrong row in the result below tells which form of NULL
  // was misread.
  for (int form = 1; form <= 3; ++form) {
    HostArea in(FLib, 4);
    in.Int(form).Null(form, 496).Null(form, 460).Null(form, 480);
    ASSERT_EQ(C.Execute(insert, in.Get(), nullptr), 0) << form << ": " << S.Error();
  }
  EXPECT_EQ(C.Query("select k, a, b, c from n order by k"), (Rows{{"1", "NULL", "NULL", "NULL"},
                                                                  {"2", "NULL", "NULL", "NULL"},
                                                                  {"3", "NULL", "NULL", "NULL"}}));

  // NULL leaves the data as it was; without indicators nothing is written at all.
  HostArea out(FLib, 2);
  // The low bit of a type code marks a variable that can be NULL, so 497 and 461 are the nullable
  // forms of 496 and 460.
  out.Bind(0, 497, 4);
  out.Bind(1, 461, 6);
  // Known bytes go into both buffers first, so that a write made for a NULL would show. The second
  // copy is six bytes long, five letters and the terminator.
  std::memset(out.Var(0).sqldata, 'Z', 4);
  std::memcpy(out.Var(1).sqldata, "ZZZZZ", 6);
  out.Get()->sqld = 2;
  std::string cursor = C.OpenQuery("select a, b from n");
  ASSERT_EQ(C.FetchArray(cursor, 1, 1, out.Get(), 1), 0);
  EXPECT_EQ(out.Indicator(0), -1);
  EXPECT_EQ(out.TextAt(1), "ZZZZZ");
  // An area from alloc_sqlda_noind has no indicators, so a NULL cannot be reported to the program.
  // The fetch must still succeed and leave the buffers alone. Such an area goes back through
  // free_sqlda_noind, not through the call for ordinary areas.
  Tsqlda* bare = FLib.Get<Tsqlda* (*)(unsigned)>("alloc_sqlda_noind")(2);
  char buffer[2][8] = {"keep", "keep"};
  for (int i = 0; i < 2; ++i) {
    bare->sqlvar[i].sqltype = 461;
    bare->sqlvar[i].sqllen = 8;
    bare->sqlvar[i].sqldata = buffer[i];
  }
  bare->sqld = 2;
  EXPECT_EQ(C.FetchArray(cursor, 2, 1, bare, 1), 0);
  EXPECT_STREQ(buffer[1], "keep");
  bare->sqlvar[0].sqldata = nullptr;
  EXPECT_EQ(C.FetchArray(cursor, 2, 0, bare, 1), 0) << "a nil data pointer is never written";
  FLib.Get<void (*)(Tsqlda*)>("free_sqlda_noind")(bare);
}

TEST_F(ValuesTest, CutValuesCarryTheirFullLengthInTheIndicator) {
  // The last statement fills lv with 40000 letters, more than a 16-bit indicator can express. The
  // other values are short, but longer than the variables they are fetched into, except for ch.
  Run({"create table cut(s varchar(20), bin varbinary(8), ns nvarchar(3), lv long varchar,"
       " ch char(6))",
       "insert into cut values('abcdefgh', x'010203040506', 'äöü', '', 'ab')",
       "update cut set lv = (select group_concat('x', '') from (with recursive r(i) as (select 1"
       " union all select i + 1 from r where i < 40000) select i from r))"});
  HostArea out(FLib, 6);
  // The first four variables are too small on purpose. Length 5 holds four characters and a
  // terminator. Length 4 holds a two-byte length and two bytes of data. Length 6 leaves five bytes
  // for national text, and as each letter takes two, only two letters fit.
  ASSERT_EQ(FetchInto("select s, bin, ns, lv, ch, ch from cut", out,
                      {{460, 5}, {524, 4}, {628, 6}, {460, 32767}, {460, 10}, {452, 8}}),
            0)
      << S.Error();
  EXPECT_EQ(out.TextAt(0), "abcd");
  EXPECT_EQ(out.Indicator(0), 8);
  EXPECT_EQ(out.TextAt(1), "\1\2");
  EXPECT_EQ(out.Indicator(1), 6);
  EXPECT_EQ(out.TextAt(2), "äö") << "national text is cut between characters";
  EXPECT_EQ(out.Indicator(2), 6);
  // The buffer of 32767 bytes gives one byte to the terminator, which leaves 32766 letters out of
  // 40000.
  EXPECT_EQ(out.TextAt(3), std::string(32766, 'x'));
  EXPECT_EQ(out.Indicator(3), 32767) << "the length is capped at 32767";
  EXPECT_EQ(out.TextAt(4), "ab    ") << "char(6) is blank-padded";
  EXPECT_EQ(out.Indicator(4), 0);
  // The column's own padding makes six characters and the variable adds two more. There is no
  // terminator, so all 8 bytes are text.
  EXPECT_EQ(out.TextAt(5), "ab      ") << "a fixed-length variable is padded to its length";
  // The same cut in two other layouts. Of the 6 bytes in the first, two hold the length and four
  // hold both letters. Of the 5 in the second, four hold the letters, and the byte left over
  // becomes a blank because half a letter must not be written.
  ASSERT_EQ(FetchInto("select ns, ns from cut", out, {{636, 6}, {632, 5}}), 0) << S.Error();
  EXPECT_EQ(out.TextAt(0), "äö");
  EXPECT_EQ(out.Indicator(0), 6);
  EXPECT_EQ(out.TextAt(1), "äö ") << "cut between characters and padded";
  EXPECT_EQ(FetchInto("select lv from cut", out, {{456, 100}}), dblib::kBadHostType);
  // Padding is added when a char column is fetched, not when it is stored, so an expression over
  // the column and a comparison with 'ab' both work on the bare two letters.
  EXPECT_EQ(C.Query("select ch || '|', s from cut where ch = 'ab'"), (Rows{{"ab|", "abcdefgh"}}))
      << "values are kept without the padding";
}

TEST_F(ValuesTest, FixedLengthTextIsBlankPaddedInBothKinds) {
  Run({"create table fx(c char(4), n nchar(4))", "insert into fx values('ab', 'äb')"});
  // The second value is three bytes but two characters, so it gets two blanks and ends up five
  // bytes long. Counting bytes would give only one blank.
  EXPECT_EQ(C.Query("select c, n from fx"), (Rows{{"ab  ", "äb  "}}))
      << "nchar(4) pads to four characters";
  HostArea out(FLib, 2);
  ASSERT_EQ(FetchInto("select n, n from fx", out, {{628, 17}, {632, 17}}), 0) << S.Error();
  EXPECT_EQ(out.TextAt(0), "äb  ");
  // Compared with an explicit length because this form has no terminator: three bytes of text and
  // 14 blanks make up all 17.
  EXPECT_EQ(std::string(static_cast<char*>(out.Var(1).sqldata), 17), "äb" + std::string(14, ' '))
      << "the fixed form fills the rest with blanks too";
  std::string cursor = C.OpenQuery("select n from fx");
  // GetData reads from the current row, so the cursor has to be placed on a row first, here by a
  // fetch that takes no variables.
  ASSERT_EQ(C.Fetch(cursor, 1, 1), 0);
  HostArea piece(FLib, 1);
  piece.Bind(0, 460, 40);
  piece.Get()->sqld = 1;
  ASSERT_EQ(C.GetData(cursor, 1, 0, piece.Get()), 0) << S.Error();
  EXPECT_EQ(piece.TextAt(0), "äb  ") << "also in pieces";
  C.Close(cursor);
}

TEST_F(ValuesTest, UnsignedBigintHoldsItsWholeRange) {
  Run({"create table u(k int primary key, v unsigned bigint)"});
  // The values sit on the edges of the signed and unsigned ranges. They are deliberately not in
  // ascending order, and each index becomes a key, so the ordered query below cannot pass just by
  // returning rows in key order.
  const uint64_t kValues[] = {0u, 9223372036854775807u, 9223372036854775808u, 18446744073709551615u,
                              10000000000000000000u};
  int16_t insert = C.Prepare("insert into u values(?, ?)");
  for (int k = 0; k < 5; ++k) {
    HostArea in(FLib, 2);
    in.Int(k).Raw(620, 8, &kValues[k], 8);
    ASSERT_EQ(C.Execute(insert, in.Get(), nullptr), 0) << k << ": " << S.Error();
  }
  HostArea text(FLib, 2);
  text.Int(5).Text("12345678901234567890");
  ASSERT_EQ(C.Execute(insert, text.Get(), nullptr), 0) << "a text of the digits: " << S.Error();
  // An order by signed 64-bit value would put the four numbers above 9223372036854775807 before 0.
  EXPECT_EQ(C.Query("select v from u order by v"), (Rows{{"0"},
                                                         {"9223372036854775807"},
                                                         {"9223372036854775808"},
                                                         {"10000000000000000000"},
                                                         {"12345678901234567890"},
                                                         {"18446744073709551615"}}))
      << "in the order of their values";

  HostArea out(FLib, 2);
  ASSERT_EQ(FetchInto("select v, v from u where k = 3", out, {{620, 8}, {480, 8}}), 0) << S.Error();
  EXPECT_EQ(out.ValueAt<uint64_t>(0), 18446744073709551615u);
  // A double cannot hold this number exactly. The literal rounds to the same double, 2 to the
  // power of 64, so an exact comparison is still right.
  EXPECT_EQ(out.ValueAt<double>(1), 18446744073709551615.0);
  // Row 2 holds 9223372036854775808, one more than a signed 64-bit variable can take.
  EXPECT_EQ(FetchInto("select v from u where k = 2", out, {{608, 8}}), dblib::kValueOutOfRange)
      << "beyond a signed host variable, never wrapped";
  HostArea key(FLib, 1);
  key.Raw(620, 8, &kValues[2], 8);
  EXPECT_EQ(C.Query("select k from u where v = ?", 2, key.Get()), (Rows{{"2"}}));
  // The rows with keys 2, 3, 4 and 5 lie above the signed maximum. Key 1 equals it and is not
  // counted.
  EXPECT_EQ(C.Query("select count(*) from u where v > 9223372036854775807"), (Rows{{"4"}}));
  HostArea packed(FLib, 1);
  ASSERT_EQ(FetchInto("select v from u where k = 3", packed, {{484, 20}}), 0) << S.Error();
  // Twenty digits and a sign are 21 nibbles, so a zero nibble is put in front to fill 11 bytes.
  EXPECT_EQ(std::string(static_cast<char*>(packed.Var(0).sqldata), 11),
            "\x01\x84\x46\x74\x40\x73\x70\x95\x51\x61\x5c")
      << "every digit in a packed decimal";

  int16_t described = C.Prepare("select v from u");
  HostArea area(FLib, 1);
  ASSERT_EQ(C.Describe(described, area.Get(), 1), 0);
  EXPECT_EQ(area.Var(0).sqltype & ~1, 620);
  // Values beginning with x go into the statement bare, as blob literals, and the others are
  // quoted and arrive as text. They are one past the maximum, a negative number, a fraction and a
  // blob. Key 9 can be used each time because no insert succeeds.
  for (const char* value :
       {"18446744073709551616", "-1", "1.5", "x'3030303030303030303030303030303030303035'"})
    EXPECT_EQ(S.Exec(std::string("insert into u values(9, ") +
                     (value[0] == 'x' ? value : "'" + std::string(value) + "'") + ")"),
              dblib::kWrongType)
        << value;
}

TEST_F(ValuesTest, UnsignedBigintLiteralsActAsTheSameHostValues) {
  Run({"create table u(k int primary key, v unsigned bigint)"});
  struct Case {
    const char* literal;
    const char* stored; // what the column then shows; nullptr: the write is refused
  };
  // The cases cover both sides of the signed and unsigned limits, and the spellings with a plus
  // sign or parentheses, which must not change the value or its type.
  const Case kCases[] = {
      {"9223372036854775807", "9223372036854775807"},
      {"9223372036854775808", "9223372036854775808"},
      {"+9223372036854775808", "9223372036854775808"},
      {"18446744073709551615", "18446744073709551615"},
      {"+18446744073709551615", "18446744073709551615"},
      {"(18446744073709551615)", "18446744073709551615"},
      {"18446744073709551616", nullptr},
      {"-18446744073709551615", nullptr},
      {"-1", nullptr},
      {"+1", "1"},
  };
  // The value as a host variable: 620 where it fits one, a signed 608 below zero, else text.
  auto bind = [&](HostArea& area, const std::string& literal) {
    // from_chars accepts neither a plus sign nor parentheses, so they are removed first. A minus
    // sign stays, which makes the unsigned attempt fail: -1 then fits the signed type, while
    // -18446744073709551615 fits neither and is bound as text.
    std::string value = literal;
    value.erase(std::remove_if(value.begin(), value.end(),
                               [](char c) { return c == '+' || c == '(' || c == ')'; }),
                value.end());
    // The end has to be checked as well as the error, since from_chars stops at the first
    // character that is no digit and still reports success.
    auto whole = [&](auto& number) {
      auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
      return error == std::errc() && end == value.data() + value.size();
    };
    uint64_t n = 0;
    int64_t negative = 0;
    if (whole(n))
      area.Raw(620, 8, &n, 8);
    else if (whole(negative))
      area.Int64(negative);
    else
      area.Text(value);
  };
  // Each statement once with the literal in its text, once with "?" and the host variable;
  // what both do must be the same.
  const char* const kStatements[] = {
      "insert into u values(1, %)",
      "update u set v = % where k = 2",
      "insert into u select 3, % from u where k = 2",
      "insert into u values(4, 0) on conflict(k) do update set v = %",
      "select k from u where v = % order by k",
      "select k from u where % = v order by k",
      "select k from u where v <> % order by k",
      "select k from u where v < % order by k",
      "select k from u where v >= % order by k",
      "select k from u where v between 9223372036854775807 and % order by k",
      "select k from u where v not in (1, %) order by k",
      "select k from u where v in (%) order by k",
      "select a.k from u a join u b on b.v = % and b.k = a.k order by a.k",
  };
  for (const Case& c : kCases) {
    std::vector<Rows> seen[2];
    for (int form = 0; form < 2; ++form) {
      // Both forms start from the same rows. Key 2 is the target of the update and the source of
      // the insert from a select, key 4 causes the conflict for the upsert, and key 5 is never
      // written, so it shows that other rows stay as they are.
      Run({"delete from u", "insert into u values(2, 0)", "insert into u values(4, 5)",
           "insert into u values(5, 10000000000000000000)"});
      // Taken by value, because the placeholder is replaced in the copy and the list is needed
      // again for the next form. Each statement contains exactly one percent sign.
      for (std::string sql : kStatements) {
        size_t at = sql.find('%');
        sql.replace(at, 1, form == 0 ? c.literal : "?");
        HostArea in(FLib, 1);
        bind(in, c.literal);
        if (sql.rfind("select", 0) == 0) {
          seen[form].push_back(C.Query(sql, 0x2, form == 0 ? nullptr : in.Get()));
          continue;
        }
        int32_t code = form == 0 ? S.Exec(sql) : C.Execute(C.Prepare(sql), in.Get(), nullptr);
        // A write is recorded as its verb and its code, in the same shape as query rows, so
        // refusals are compared between the forms as well. Both verbs used here have six letters.
        seen[form].push_back({{sql.substr(0, 6), std::to_string(code)}});
      }
      // typeof reveals a difference in storage that the printed value would hide. The plain query
      // must stay last, because the check after the loop reads it with back().
      seen[form].push_back(C.Query("select k, v, typeof(v) from u order by v, k"));
      seen[form].push_back(C.Query("select k, v from u order by k"));
    }
    EXPECT_EQ(seen[0], seen[1]) << c.literal;
    std::string rows;
    // For the literal +1 this builds 1=1 2=1 3=1 4=1 followed by the untouched row 5. The four
    // keys stand for insert, update, insert from a select, and upsert.
    for (const auto& row : seen[0].back())
      rows += row[0] + "=" + row[1] + " ";
    // For a refused value only the first insert's code is checked here; the comparison above
    // already ties the other statements to their host variable form.
    if (c.stored)
      EXPECT_EQ(rows, std::string("1=") + c.stored + " 2=" + c.stored + " 3=" + c.stored +
                          " 4=" + c.stored + " 5=10000000000000000000 ")
          << c.literal << ": " << rows;
    else
      EXPECT_EQ(seen[0][0], (Rows{{"insert", std::to_string(dblib::kWrongType)}})) << c.literal;
  }
}

TEST_F(ValuesTest, UnsignedBigintLiteralsKeepTheirValueInDefaultsAndProcedures) {
  Run({"create table u(k int primary key, v unsigned bigint, w unsigned bigint default"
       " (+9223372036854775808), d double default 18446744073709551615)",
       "create table defaults(k int, v unsigned bigint default 18446744073709551615)",
       "create trigger copied after insert on defaults begin insert into u(k, v) values(new.k,"
       " 18446744073709551614); end",
       "insert into defaults(k) values(1)"});
  // The single row comes from the trigger. It supplies k and v, while w and d are left to their
  // defaults, so one insert covers a literal in a trigger body and two in column defaults.
  EXPECT_EQ(C.Query("select k, v, w, typeof(d) from u"),
            (Rows{{"1", "18446744073709551614", "9223372036854775808", "real"}}))
      << "a trigger's writes and defaults keep the value whole; a double column takes a float";
  EXPECT_EQ(C.Query("select v from defaults"), (Rows{{"18446744073709551615"}}));

  // Each source has its own number, so a wrong row points to where digits were lost: x starts at
  // ...809 and later becomes ...612, a defaults to 10000000000000000001, and limit_value ends in
  // 613. The literal ending in 615 is needed again by the exists test and by the update, which
  // both find the row only if it was stored exactly.
  Run({"create variable limit_value unsigned bigint", "set limit_value = 18446744073709551613",
       "create procedure fill(in n int, in a unsigned bigint default 10000000000000000001)"
       " begin"
       "  declare x unsigned bigint default 9223372036854775809;"
       "  insert into u(k, v) values(n, 18446744073709551615);"
       "  if exists (select 1 from u where k = n and v = 18446744073709551615) then"
       "    insert into u(k, v) values(n + 1, x);"
       "  end if;"
       "  set x = 18446744073709551612;"
       "  insert into u(k, v) values(n + 2, x), (n + 3, a), (n + 4, limit_value);"
       "  update u set v = 9223372036854775810 where k = n and v >= 18446744073709551615;"
       "  select v into x from u where k = n;"
       "  insert into u(k, v) values(n + 5, x);"
       " end"});
  ASSERT_EQ(S.Exec("call fill(10)"), 0) << S.Error();
  // The second call passes its own value for a, so apart from the keys only the fourth row
  // differs: row 13 has the default and row 23 the argument.
  ASSERT_EQ(S.Exec("call fill(20, 18446744073709551611)"), 0) << S.Error();
  EXPECT_EQ(C.Query("select k, v from u where k >= 10 order by k"),
            (Rows{{"10", "9223372036854775810"},
                  {"11", "9223372036854775809"},
                  {"12", "18446744073709551612"},
                  {"13", "10000000000000000001"},
                  {"14", "18446744073709551613"},
                  {"15", "9223372036854775810"},
                  {"20", "9223372036854775810"},
                  {"21", "9223372036854775809"},
                  {"22", "18446744073709551612"},
                  {"23", "18446744073709551611"},
                  {"24", "18446744073709551613"},
                  {"25", "9223372036854775810"}}))
      << "bodies, variables, parameters and arguments keep every digit";
  EXPECT_EQ(S.Exec("call fill(30, 18446744073709551616)"), dblib::kValueOutOfRange)
      << "beyond the type, as from a host variable";

  // Elsewhere such a literal is the floating value SQLite makes of it.
  EXPECT_EQ(C.Query("select count(*) from u where k = 1 and d = 18446744073709551615 and"
                    " d = 18446744073709551615 + 0"),
            (Rows{{"1"}}));
  int16_t described = C.Prepare("select 9223372036854775808 + 0, 18446744073709551616");
  HostArea area(FLib, 2);
  ASSERT_EQ(C.Describe(described, area.Get(), 1), 0) << S.Error();
  EXPECT_EQ(area.Var(0).sqltype & ~1, 480);
  EXPECT_EQ(area.Var(1).sqltype & ~1, 480) << "not a bigint a host variable could not take";
}

TEST_F(ValuesTest, DecimalsAreRoundedToTheirScaleAndHeldToTheirPrecision) {
  Run({"create table m(k int primary key, a numeric(12,2), b decimal(5), c numeric(4,2))"});
  // Rounding goes to the column's scale, with halves away from zero: 1.239 becomes 1.24, 2.5
  // becomes 3 in a decimal without scale, and 99.994 becomes 99.99, which still fits numeric(4,2).
  ASSERT_EQ(S.Exec("insert into m values(1, 1.239, 2.5, 99.994)"), 0) << S.Error();
  HostArea in(FLib, 4);
  in.Int(2).Double(-7.006).Text("41.6").Double(0.126);
  int16_t insert = C.Prepare("insert into m values(?, ?, ?, ?)");
  ASSERT_EQ(C.Execute(insert, in.Get(), nullptr), 0) << S.Error();
  // Computed values are rounded as well: 1.24 * 3.333 is 4.13292 and is kept as 4.13, and -7.01 *
  // 3.333 becomes -23.36.
  EXPECT_EQ(S.Exec("insert into m select k + 10, a * 3.333, b, c from m"), 0) << S.Error();
  EXPECT_EQ(S.Exec("update m set c = c / 3 where k = 11"), 0) << S.Error();
  EXPECT_EQ(C.Query("select k, a, b, c from m order by k"), (Rows{{"1", "1.24", "3", "99.99"},
                                                                  {"2", "-7.01", "42", "0.13"},
                                                                  {"11", "4.13", "3", "33.33"},
                                                                  {"12", "-23.36", "42", "0.13"}}));
  EXPECT_EQ(C.Query("select count(*) from m where a = 1.24 and c = 99.99"), (Rows{{"1"}}))
      << "the rounded values are what is stored";
  HostArea inputs(FLib, 4);
  // The last argument 2 asks for the statement's input variables, where 1 asks for the result
  // columns. Variable 1 belongs to column a, and its length combines precision 12 and scale 2 as
  // 12 + 512 = 524.
  ASSERT_EQ(C.Describe(insert, inputs.Get(), 2), 0);
  EXPECT_EQ(inputs.Var(1).sqltype & ~1, 484) << "a host variable has its column's type";
  EXPECT_EQ(inputs.Var(1).sqllen, 12 | 2 << 8);

  // Defaults, upserts, row values and the writes of triggers keep the scale too; a value no
  // write rounds is refused rather than kept.
  Run({"create table n(k int primary key, v numeric(6,1) default 2.25, w numeric(6,1) default"
       " (10 / 4.0))",
       "create table log(v numeric(6,1))",
       "create trigger logged after insert on n begin insert into log values(new.v * 1.01);"
       " insert into log select new.w / 3; end",
       "insert into n(k) values(1)",
       "insert into n values(1, 7.77, 0) on conflict(k) do update set (v, w) = (excluded.v,"
       " excluded.v * 2)"});
  EXPECT_EQ(S.Exec("update n set w = case when k = 1 then w / 7 else w end"), 0) << S.Error();
  // After the upsert w is near 15.5, and a seventh of that rounds to 2.2.
  EXPECT_EQ(C.Query("select k, v, w from n"), (Rows{{"1", "7.8", "2.2"}}));
  // Both log rows come from the first insert: 2.3 * 1.01 is 2.323 and is kept as 2.3, and 2.5 / 3
  // is kept as 0.8. The upsert took its update branch, so the insert trigger did not run again.
  EXPECT_EQ(C.Query("select v from log order by v"), (Rows{{"0.8"}, {"2.3"}}));
  // Both values have two decimals where the columns allow one. The message names the first
  // offending column.
  EXPECT_EQ(S.Exec("update n set (v, w) = (select 1.25, 1.35)"), dblib::kValueOutOfRange);
  EXPECT_NE(S.Error().find("the scale of the column \"v\""), std::string::npos) << S.Error();

  struct Case {
    const char* values;
    const char* column; // empty: accepted
  };
  // The limit applies after rounding. 9999999999.99 is the largest value of numeric(12,2), but
  // -9999999999.996 rounds to a number with eleven digits before the point. In the same way
  // 99999.4 becomes 99999 and fits, while 99999.5 becomes 100000 and does not. Keys 20 and 21 are
  // refused first and accepted next, so a refusal leaves no row behind.
  const Case kCases[] = {
      {"(20, 1e15, null, null)", "a"},
      {"(20, 9999999999.99, null, null)", ""},
      {"(21, -9999999999.996, null, null)", "a"},
      {"(21, null, 99999.4, null)", ""},
      {"(22, null, 99999.5, null)", "b"},
      {"(22, null, null, -99.996)", "c"},
      {"(22, null, null, 'many')", "c"},
  };
  for (const auto& c : kCases) {
    std::string sql = std::string("insert into m values") + c.values;
    int32_t code = S.Exec(sql);
    if (*c.column == 0) {
      EXPECT_EQ(code, 0) << sql << ": " << S.Error();
      continue;
    }
    // Only the sign is checked, as a text that is no number need not give the same code as a
    // number out of range.
    EXPECT_LT(code, 0) << sql;
    EXPECT_NE(S.Error().find(std::string("the column \"") + c.column + "\""), std::string::npos)
        << sql << ": " << S.Error();
  }
  EXPECT_EQ(S.Exec("update m set a = a * 1e12"), dblib::kValueOutOfRange);

  int16_t described = C.Prepare("select a, b, c from m");
  HostArea area(FLib, 3);
  ASSERT_EQ(C.Describe(described, area.Get(), 1), 0);
  EXPECT_EQ(area.Var(0).sqllen, 12 | 2 << 8);
  EXPECT_EQ(area.Var(1).sqllen, 5 | 0 << 8);
  EXPECT_EQ(area.Var(2).sqllen, 4 | 2 << 8);
  EXPECT_EQ(C.Query("select column_name, width, scale from sys.syscolumn c, sys.systable t"
                    " where c.table_id = t.table_id and table_name = 'm' and column_id > 1"
                    " order by column_id"),
            (Rows{{"a", "12", "2"}, {"b", "5", "0"}, {"c", "4", "2"}}));
  // The three declarations fail at creation: a precision that is too large, a scale above the
  // precision, and a precision of zero.
  for (const char* type : {"numeric(200,2)", "decimal(5,7)", "numeric(0)"})
    EXPECT_EQ(S.Exec(std::string("create table bad(x ") + type + ")"), dblib::kBadArgument) << type;
  // Dropping b moves the later columns forward and the rename changes a name, so a scale
  // remembered by position or by the old name would now be wrong.
  Run({"alter table m add column d numeric(6,3)", "alter table m rename column a to amount",
       "alter table m drop column b"});
  EXPECT_EQ(S.Exec("update m set d = 2.00049, amount = 0.006 where k = 1"), 0) << S.Error();
  EXPECT_EQ(C.Query("select amount, d from m where k = 1"), (Rows{{"0.01", "2.000"}}))
      << "the columns keep their scale through changes of the table";
  Run({"drop table m"});
}

TEST_F(ValuesTest, WritesKeepTheDeclaredTypesAndLengths) {
  Run({"create table w(k int primary key, vc varchar(3), bin binary(2), nv nvarchar(2),"
       " i int, ti tinyint, dt date, tm time, ts timestamp, b bit, d double, nn int not null"
       " default 0)"});
  struct Case {
    const char* values;
    int32_t code;
  };
  // Only the first case and the one with 'äö' succeed. Key 2 is refused three times before it is
  // accepted, so a refused insert does not use up its key. nvarchar(2) counts characters, which
  // lets in four bytes, the text '12' is taken as an integer, and 1.5 is refused for an int and
  // not rounded. An explicit NULL for nn fails although the column has a default.
  const Case kCases[] = {
      {"(1, 'abc', null, null, null, null, null, null, null, null, null, 0)", 0},
      {"(2, 'abcd', null, null, null, null, null, null, null, null, null, 0)",
       dblib::kValueTooLong},
      {"(2, null, x'010203', null, null, null, null, null, null, null, null, 0)",
       dblib::kValueTooLong},
      {"(2, null, null, 'äöü', null, null, null, null, null, null, null, 0)", dblib::kValueTooLong},
      {"(2, null, null, 'äö', '12', 255, '2024-02-29', '23:59:59', '2024-01-02', 1, 1, 0)", 0},
      {"(3, null, null, null, 'abc', null, null, null, null, null, null, 0)", dblib::kWrongType},
      {"(3, null, null, null, 3000000000, null, null, null, null, null, null, 0)",
       dblib::kWrongType},
      {"(3, null, null, null, 1.5, null, null, null, null, null, null, 0)", dblib::kWrongType},
      {"(3, null, null, null, null, 256, null, null, null, null, null, 0)", dblib::kWrongType},
      {"(3, null, null, null, null, null, '2024-02-30', null, null, null, null, 0)",
       dblib::kWrongType},
      {"(3, null, null, null, null, null, null, '25:00:00', null, null, null, 0)",
       dblib::kWrongType},
      {"(3, null, null, null, null, null, null, null, 'soon', null, null, 0)", dblib::kWrongType},
      {"(3, null, null, null, null, null, null, null, null, 2, null, 0)", dblib::kWrongType},
      {"(3, null, null, null, null, null, null, null, null, null, 'x', 0)", dblib::kWrongType},
      {"(3, null, null, null, null, null, null, null, null, null, null, null)", dblib::kNotNull},
      {"(1, null, null, null, null, null, null, null, null, null, null, 0)", dblib::kNotUnique},
      {"(null, null, null, null, null, null, null, null, null, null, null, 0)", dblib::kNotNull},
  };
  for (const auto& c : kCases) {
    std::string sql = std::string("insert into w values") + c.values;
    EXPECT_EQ(S.Exec(sql), c.code) << sql << ": " << S.Error();
  }
  // Only row 1 breaks the limit, with the four characters 'abcx'; in row 2 NULL stays NULL. The
  // statement is refused as a whole, and the query at the end still finds 'abc'.
  EXPECT_EQ(S.Exec("update w set vc = vc || 'x'"), dblib::kValueTooLong);
  // Host values are held to the same rules.
  int16_t insert = C.Prepare("insert into w(k, vc, dt) values(?, ?, ?)");
  HostArea long_(FLib, 3), date(FLib, 3);
  long_.Int(5).Text("four").Null(1);
  EXPECT_EQ(C.Execute(insert, long_.Get(), nullptr), dblib::kValueTooLong);
  // Record stores this month as 12, one past the highest valid value of 11.
  date.Int(5).Text("ok").Record(Record(2024, 13, 1));
  EXPECT_EQ(C.Execute(insert, date.Get(), nullptr), dblib::kConversionError)
      << "a record with month 13";
  // The timestamp was written as a date alone and reads back that way, with no midnight added.
  EXPECT_EQ(
      C.Query("select k, vc, i, dt, ts from w order by k"),
      (Rows{{"1", "abc", "NULL", "NULL", "NULL"}, {"2", "NULL", "12", "2024-02-29", "2024-01-02"}}))
      << "the failures changed nothing";
}

TEST_F(ValuesTest, DefaultsFillWhatAnInsertLeavesOut) {
  Run({"create table a(id int default autoincrement primary key, name varchar(5),"
       " at timestamp default current timestamp, d date default current date, n int default 7)"});
  // Only the name is given, so the key, both clock columns and n come from their defaults; the ids
  // 1 and 2 show the counter advancing.
  for (const char* name : {"x", "y"}) {
    ASSERT_EQ(S.Exec(std::string("insert into a(name) values('") + name + "')"), 0) << S.Error();
    EXPECT_EQ(C.Errd2(), 1);
  }
  // The clock's values cannot be predicted, so only their presence is tested, and for d the ten
  // characters of a year-month-day text.
  EXPECT_EQ(C.Query("select id, name, n, at is not null, length(d) from a order by id"),
            (Rows{{"1", "x", "7", "1", "10"}, {"2", "y", "7", "1", "10"}}));
  HostArea out(FLib, 2);
  std::string cursor = C.OpenQuery("select at, d from a");
  out.Bind(0, 390, 14);
  out.Bind(1, 390, 14);
  out.Get()->sqld = 2;
  ASSERT_EQ(C.FetchArray(cursor, 1, 1, out.Get(), 1), 0) << "the clock's texts read as records";
  EXPECT_GE(out.ValueAt<Tsqldatetime>(0).year, 2000);
  EXPECT_EQ(out.ValueAt<Tsqldatetime>(1).hour, 0);
  int16_t n = C.Prepare("select id from a");
  HostArea described(FLib, 1);
  ASSERT_EQ(C.Describe(n, described.Get(), 1), 0);
  // Compared without masking the low bit, unlike the other type checks, because the even code
  // itself is the point: a nullable integer would be described as 497.
  EXPECT_EQ(described.Var(0).sqltype, 496) << "the key stays an integer that is never NULL";
}

} // namespace
} // namespace dblibtest
