/*
 * Calls the database library's dbpp_ entry points by name and builds the descriptor areas they
 * read from and write to. A statement goes from Prepare, which yields its number, through Declare
 * and Open under a cursor name to the fetches, then Close and Drop; Query runs that whole path.
 * Each entry point reports through the session's Tsqlca, and the wrappers return the code found
 * there, so a result must be read before the next call on that session. A HostArea owns the
 * storage behind its variables and must outlive the calls that use it.
 */
#include "Cursors.h"

namespace dblibtest {

// The nested ifs fold mode and type into one number: with type 0, in gives 1, in and out 2, out 3;
// out with type 4 gives 4, the rest 0. The one host variable is :proc_name.
const char* const kParameterQuery =
    "select parm_name, (if (parm_mode_in='Y' and parm_mode_out='N' and parm_type=0) then 1 else"
    " (if (parm_mode_in='Y' and parm_mode_out='Y' and parm_type=0) then 2 else (if"
    " (parm_mode_in='N' and parm_mode_out='Y' and parm_type=0) then 3 else (if (parm_mode_in='N'"
    " and parm_mode_out='Y' and parm_type=4) then 4 else 0 endif) endif) endif) endif) as"
    " parm_type, domain_id as data_type from sys.sysprocedure pr, sys.sysprocparm pp,"
    " sys.sysuserperms up where pr.proc_id=pp.proc_id and creator=user_id and"
    " proc_name=:proc_name and user_name='DBA' order by pp.proc_id, parm_id";

namespace {

// An array rather than a literal, because the entry points take char*. A statement is identified
// by this name together with its number, so the later calls must pass the same name as Prepare.
char kName[] = "ORV";

// F has to repeat the entry point's parameter list exactly; the compiler cannot check it against a
// name looked up at run time. The check is non-fatal because ASSERT_ macros do not compile in a
// function that returns a value.
template <class F>
auto Entry(const Library& lib, const char* name) {
  auto f = lib.Get<F>(name);
  EXPECT_NE(f, nullptr) << name;
  return f;
}

} // namespace

// The outer vector gets its final size here and does not grow later. A count of 0 serves a
// describe that only needs sqld, as in Query.
HostArea::HostArea(const Library& library, unsigned count)
    : FLib(library), FArea(library.Alloc(count)), FBuffers(count) {}

// The buffers are members, so they are still alive while the library frees the area.
HostArea::~HostArea() {
  FLib.Free(FArea);
}

void* HostArea::Buffer(int i, size_t size) {
  auto& buffer = FBuffers[static_cast<size_t>(i)];
  // At least one byte, so that an empty value still has a non-null sqldata: a null pointer there
  // is one of the forms of NULL.
  buffer.assign(std::max<size_t>(size, 1), 0);
  FArea->sqlvar[i].sqldata = buffer.data();
  return buffer.data();
}

// Appends at FNext, so at most the constructor's count of values fits. The indicator is written
// through sqlind, which must already point to storage from Alloc.
HostArea& HostArea::Raw(int16_t type, int16_t length, const void* data, size_t size) {
  int i = FNext++;
  dblib::Tsqlvar& var = FArea->sqlvar[i];
  var.sqltype = type;
  var.sqllen = length;
  // The buffer takes the larger of size and length, so reading sqllen bytes stays inside it; a
  // negative length counts as 0.
  std::memcpy(Buffer(i, std::max<size_t>(size, static_cast<size_t>(std::max<int16_t>(length, 0)))),
              data, size);
  *var.sqlind = 0;
  FArea->sqld = static_cast<int16_t>(FNext);
  return *this;
}

// The length includes the NUL: "abc" gives sqllen 4.
HostArea& HostArea::Text(const std::string& text) {
  return Raw(460, static_cast<int16_t>(text.size() + 1), text.c_str(), text.size() + 1);
}
HostArea& HostArea::Int(int32_t value) {
  return Raw(496, 4, &value, 4);
}
HostArea& HostArea::Int64(int64_t value) {
  return Raw(608, 8, &value, 8);
}
HostArea& HostArea::Double(double value) {
  return Raw(480, 8, &value, 8);
}
// The image is a two-byte count in host order followed by the bytes, and sqllen covers both: 3
// bytes give 5. Up to 32765 bytes fit a positive sqllen.
HostArea& HostArea::Binary(const std::string& bytes) {
  std::string image(2, '\0');
  uint16_t n = static_cast<uint16_t>(bytes.size());
  std::memcpy(image.data(), &n, 2);
  image += bytes;
  return Raw(524, static_cast<int16_t>(image.size()), image.data(), image.size());
}
HostArea& HostArea::Record(const dblib::Tsqldatetime& value) {
  return Raw(390, 14, &value, sizeof value);
}
// With a length of 0, the NUL copied along with the name is what marks its end.
HostArea& HostArea::VariableName(const std::string& name) {
  Raw(600, 0, name.c_str(), name.size() + 1);
  FArea->sqlvar[FNext - 1].sqllen = 0;
  return *this;
}
HostArea& HostArea::Null(int form, int16_t type) {
  // Starts from a complete non-null value, so that the chosen form is the only sign of NULL.
  Raw(type, 8, "12345678", 8);
  dblib::Tsqlvar& var = FArea->sqlvar[FNext - 1];
  if (form == 1)
    *var.sqlind = -1;
  else if (form == 2)
    var.sqldata = nullptr;
  else
    var.sqltype = 0;
  return *this;
}

HostArea& HostArea::Skip(int count) {
  FNext += count;
  FArea->sqld = static_cast<int16_t>(FNext);
  return *this;
}

// Applies to the value appended last, so one must come before it.
HostArea& HostArea::Named(const std::string& name) {
  dblib::Tsqlname& target = FArea->sqlvar[FNext - 1].sqlname;
  target.length = static_cast<int16_t>(name.size());
  std::memset(target.data, 0, sizeof target.data);
  std::memcpy(target.data, name.data(), std::min(name.size(), sizeof target.data));
  return *this;
}

// Leaves FNext and sqld alone; the caller sets sqld itself, as FetchText does.
void HostArea::Bind(int i, int16_t type, int16_t length) {
  FArea->sqlvar[i].sqltype = type;
  FArea->sqlvar[i].sqllen = length;
  // Types 390, 480 and 608 have a fixed size of 14 or 8 bytes whatever length is declared.
  size_t size = type == 390 ? 14 : (type == 480 || type == 608 ? 8 : static_cast<size_t>(length));
  Buffer(i, size);
}

std::string HostArea::TextAt(int i) const {
  const dblib::Tsqlvar& var = FArea->sqlvar[i];
  const char* data = static_cast<const char*>(var.sqldata);
  // The mask drops the lowest bit, so 461 is read as 460 and 525 as 524.
  int type = var.sqltype & 0x3fe;
  if (type == 524 || type == 448 || type == 636) {
    uint16_t n;
    std::memcpy(&n, data, 2);
    return std::string(data + 2, n);
  }
  if (type == 452)
    return std::string(data, static_cast<size_t>(var.sqllen));
  // Stops at sqllen if the text fills its buffer without a NUL.
  return std::string(data, strnlen(data, static_cast<size_t>(var.sqllen)));
}

int16_t Client::Prepare(const std::string& sql, int16_t number) {
  Tsqlca* ca = FSession.Ca();
  char* text = const_cast<char*>(sql.c_str());
  int version = FLib.Version();
  // Below 7 the call takes the module record; 7 to 11 use the plain prepare_describe, 12 to 15 the
  // _12 entry and 16 upwards the _16 entry, both with one more argument.
  if (version < 7)
    Entry<void (*)(Tsqlca*, Tminfo*, void*, char*, int16_t*, char*, Tsqlda*, unsigned)>(
        FLib, "dbpp_prepare")(ca, &FMinfo, nullptr, kName, &number, text, nullptr, 1);
  else if (version < 12)
    Entry<void (*)(Tsqlca*, void*, char*, int16_t*, char*, Tsqlda*, Tsqlda*, unsigned, unsigned)>(
        FLib, "dbpp_prepare_describe")(ca, nullptr, kName, &number, text, nullptr, nullptr, 1, 0);
  else
    Entry<void (*)(Tsqlca*, void*, char*, int16_t*, char*, Tsqlda*, Tsqlda*, unsigned, unsigned,
                   unsigned)>(FLib, version < 16 ? "dbpp_prepare_describe_12"
                                                 : "dbpp_prepare_describe_16")(
        ca, nullptr, kName, &number, text, nullptr, nullptr, 1, 0, 0);
  // Only negative codes fail; a positive one is a warning and the number stands.
  return Code() < 0 ? 0 : number;
}

// Calls an entry point with the module record inserted below version 7.
#define DBPP_CALL(name, signature, ...)                                                            \
  do {                                                                                             \
    if (FLib.Version() < 7)                                                                        \
      Entry<void (*)(Tsqlca*, Tminfo*, signature)>(FLib, name)(FSession.Ca(), &FMinfo,             \
                                                               __VA_ARGS__);                       \
    else                                                                                           \
      Entry<void (*)(Tsqlca*, signature)>(FLib, name)(FSession.Ca(), __VA_ARGS__);                 \
  } while (0)
// A bare comma would split the signature into several macro arguments. COMMA is expanded only
// after the arguments are separated, so the type list arrives whole.
#define COMMA ,

int32_t Client::Describe(int16_t number, Tsqlda* area, unsigned what) {
  DBPP_CALL("dbpp_describe", void* COMMA char* COMMA int16_t* COMMA Tsqlda* COMMA unsigned, nullptr,
            kName, &number, area, what);
  return Code();
}

int32_t Client::DescribeCursor(const std::string& cursor, Tsqlda* area) {
  DBPP_CALL("dbpp_describe_cursor", char* COMMA Tsqlda* COMMA unsigned,
            const_cast<char*>(cursor.c_str()), area, 1);
  return Code();
}

// Names either a cursor or a statement: with a cursor given, the statement name and number go as
// null.
int32_t Client::DescribeNames(int16_t number, const char* cursor, Tsqlda* area, unsigned kind) {
  DBPP_CALL(
      "dbpp_describe_names",
      void* COMMA char* COMMA int16_t* COMMA char* COMMA Tsqlda* COMMA unsigned COMMA unsigned,
      nullptr, cursor ? nullptr : kName, cursor ? nullptr : &number, const_cast<char*>(cursor),
      area, 5, kind);
  return Code();
}

int32_t Client::Drop(int16_t number) {
  DBPP_CALL("dbpp_dropstmt", void* COMMA char* COMMA int16_t*, nullptr, kName, &number);
  return Code();
}

int32_t Client::Execute(int16_t number, Tsqlda* input, Tsqlda* output) {
  DBPP_CALL("dbpp_execute_into", void* COMMA char* COMMA int16_t* COMMA Tsqlda* COMMA Tsqlda*,
            nullptr, kName, &number, input, output);
  return Code();
}

int32_t Client::Declare(const std::string& cursor, int16_t number, unsigned flags) {
  DBPP_CALL("dbpp_declare", char* COMMA void* COMMA char* COMMA int16_t* COMMA unsigned,
            const_cast<char*>(cursor.c_str()), nullptr, kName, &number, flags);
  return Code();
}

int32_t Client::Open(const std::string& cursor, int16_t number, Tsqlda* bind, unsigned isolation,
                     unsigned flags) {
  DBPP_CALL("dbpp_open",
            char* COMMA void* COMMA char* COMMA int16_t* COMMA
                Tsqlda* COMMA unsigned COMMA unsigned COMMA unsigned,
            const_cast<char*>(cursor.c_str()), nullptr, kName, &number, bind, 0, isolation, flags);
  return Code();
}

// Passes no area, so no values arrive here; GetData takes them column by column.
int32_t Client::Fetch(const std::string& cursor, unsigned op, int32_t offset, unsigned option) {
  DBPP_CALL("dbpp_fetch",
            char* COMMA unsigned COMMA int32_t COMMA Tsqlda* COMMA unsigned COMMA unsigned,
            const_cast<char*>(cursor.c_str()), op, offset, nullptr, 0, option);
  return Code();
}

int32_t Client::FetchArray(const std::string& cursor, unsigned op, int32_t offset, Tsqlda* area,
                           unsigned count) {
  DBPP_CALL(
      "dbpp_fetch_array",
      char* COMMA unsigned COMMA int32_t COMMA Tsqlda* COMMA unsigned COMMA unsigned COMMA unsigned,
      const_cast<char*>(cursor.c_str()), op, offset, area, 0, 0, count);
  return Code();
}

int32_t Client::GetData(const std::string& cursor, unsigned column, int32_t offset, Tsqlda* area) {
  DBPP_CALL("dbpp_get_data", char* COMMA unsigned COMMA int32_t COMMA Tsqlda* COMMA unsigned,
            const_cast<char*>(cursor.c_str()), column, offset, area, 0);
  return Code();
}

int32_t Client::Close(const std::string& cursor) {
  return Call("dbpp_close", cursor);
}

int32_t Client::Call(const char* name, const std::string& cursor) {
  DBPP_CALL(name, char*, const_cast<char*>(cursor.c_str()));
  return Code();
}

int32_t Client::Explain(const std::string& cursor, Tsqlda* area) {
  DBPP_CALL("dbpp_explain", char* COMMA unsigned COMMA Tsqlda*, const_cast<char*>(cursor.c_str()),
            0, area);
  return Code();
}

int32_t Client::Update(const std::string& cursor, Tsqlda* area) {
  DBPP_CALL("dbpp_update", char* COMMA Tsqlda*, const_cast<char*>(cursor.c_str()), area);
  return Code();
}

int32_t Client::PutInto(const std::string& cursor, Tsqlda* input, Tsqlda* output) {
  DBPP_CALL("dbpp_put_into", char* COMMA Tsqlda* COMMA Tsqlda*, const_cast<char*>(cursor.c_str()),
            input, output);
  return Code();
}

int32_t Client::Delete(const std::string& cursor) {
  DBPP_CALL("dbpp_delete", char* COMMA void* COMMA void*, const_cast<char*>(cursor.c_str()),
            nullptr, nullptr);
  return Code();
}

std::string Client::OpenQuery(const std::string& sql, unsigned flags, Tsqlda* bind) {
  int16_t number = Prepare(sql);
  if (number == 0)
    return {};
  // The name carries the number so that Query can recover it for Describe and Drop.
  std::string cursor = "c" + std::to_string(number);
  // Declare must return exactly 0, while Open may return a positive warning.
  if (Declare(cursor, number, flags) != 0 || Open(cursor, number, bind, 0, flags) < 0)
    return {};
  return cursor;
}

Rows Client::FetchText(const std::string& cursor, int columns, unsigned window) {
  Rows rows;
  // One variable per column and row of the window, row after row: with 3 columns, row 2 column 1
  // is variable 2 * 3 + 1 = 7. The product must fit the 16-bit sqld, so 25 rows allow 1310
  // columns.
  HostArea area(FLib, static_cast<unsigned>(columns) * window);
  for (int i = 0; i < columns * static_cast<int>(window); ++i)
    area.Bind(i, 460, 300);
  area.Get()->sqld = static_cast<int16_t>(columns * static_cast<int>(window));
  // Ends at the first code other than 0, whether end of rows or an error.
  while (FetchArray(cursor, 2, 1, area.Get(), window) == 0) {
    // A window may come back short, and the variables past the delivered rows can still hold older
    // ones.
    int delivered = Errd2();
    for (int r = 0; r < delivered; ++r) {
      std::vector<std::string> row;
      for (int c = 0; c < columns; ++c)
        row.push_back(area.Indicator(r * columns + c) < 0 ? "NULL" : area.TextAt(r * columns + c));
      rows.push_back(row);
    }
  }
  return rows;
}

Rows Client::Query(const std::string& sql, unsigned flags, Tsqlda* bind) {
  std::string cursor = OpenQuery(sql, flags, bind);
  // The failure becomes a single row with code and message, so a comparison with expected rows
  // shows the cause.
  if (cursor.empty())
    return {{"<error " + std::to_string(Code()) + ": " + FSession.Error() + ">"}};
  // Skips the leading c: "c12" gives 12.
  int16_t number = static_cast<int16_t>(std::stoi(cursor.substr(1)));
  HostArea described(FLib, 0);
  Describe(number, described.Get(), 1);
  Rows rows = FetchText(cursor, described.Get()->sqld);
  // The cursor is closed before its statement is dropped. Afterwards Code() is that of Drop, no
  // longer that of the fetch.
  Close(cursor);
  Drop(number);
  return rows;
}

} // namespace dblibtest
