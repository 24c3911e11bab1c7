/*
 * Runs each client call as a request: the lambda given to OnConnection finds a statement by number
 * or a cursor by name in the connection's workspace, passes the work on and returns a count or an
 * Outcome. Arguments are checked inside the lambda and refused by throwing SqlError. Descriptions
 * go through a neutral list of Described items, so that statement outputs, cursor columns and
 * statement inputs fill an area through the same code. A statement is prepared before a cursor is
 * declared over its number, and the cursor is opened before its columns can be described.
 */
#include "dblib/engine/CursorApi.h"

#include "dblib/engine/Connection.h"
#include "dblib/engine/Positioned.h"
#include "dblib/engine/Request.h"
#include "dblib/engine/Workspace.h"

#include <algorithm>
#include <cstring>

namespace dblib::api {

namespace {

// Both limits leave out the closing NUL, so a buffer needs 128 bytes for the longest name and 300
// for the longest plan.
constexpr size_t kLongNameBytes = 127;
constexpr size_t kPlanBytes = 299;

struct Described {
  std::string name;
  SqlType type;
  bool nullable;
  uint16_t mode = 0; // an input's parameter mode
};

// The length is that of the whole name even when data is too small for it, so a caller can tell
// that the name was cut. The rest of data is zeroed, but a name that fills data has no NUL after
// it.
void SetName(Tsqlname& target, const std::string& name) {
  target.length = static_cast<int16_t>(std::min<size_t>(name.size(), INT16_MAX));
  std::memset(target.data, 0, sizeof target.data);
  std::memcpy(target.data, name.data(), std::min(name.size(), sizeof target.data));
}

// sqld is the full count; only the variables the area has are filled.
void DescribeInto(Tsqlda* area, const std::vector<Described>& items, int libraryVersion,
                  bool inputs) {
  if (!area)
    throw SqlError(kNilArgument, "descriptor area");
  area->sqld = static_cast<int16_t>(std::min<size_t>(items.size(), INT16_MAX));
  // A negative sqln counts as 0 before the cast, which would otherwise turn it into a huge size.
  // With 5 columns and sqln 3, sqld becomes 5 and three variables are filled; the caller sees from
  // sqld how many it needs.
  size_t n = std::min(items.size(), static_cast<size_t>(std::max<int16_t>(area->sqln, 0)));
  for (size_t i = 0; i < n; ++i) {
    Tsqlvar& var = area->sqlvar[i];
    int16_t sqltype, sqllen;
    DescribeType(items[i].type, libraryVersion, sqltype, sqllen);
    // The lowest bit of sqltype says that the value may be null; the other bits are the type from
    // DescribeType.
    var.sqltype = static_cast<int16_t>(sqltype | (items[i].nullable ? 1 : 0));
    var.sqllen = sqllen;
    SetName(var.sqlname, items[i].name);
    // An input's indicator carries its parameter mode; host variables have none.
    if (inputs && var.sqlind)
      *var.sqlind = static_cast<int16_t>(items[i].mode);
  }
}

std::vector<Described> Outputs(const std::vector<ResultColumn>& columns) {
  std::vector<Described> items;
  for (const auto& c : columns)
    items.push_back({c.name, c.type, c.nullable});
  return items;
}

// Every input is described as nullable, whatever its type.
std::vector<Described> Inputs(const Statement& statement) {
  std::vector<Described> items;
  for (const auto& p : statement.Inputs())
    items.push_back({p.name, p.type, true, p.mode});
  return items;
}

int16_t NumberOf(const int16_t* number) {
  if (!number)
    throw SqlError(kNilArgument, "statement number");
  return *number;
}

// Reads at most 256 bytes, so a buffer without a NUL is not read past that; a longer name is cut
// there.
std::string CursorName(const char* cursor) {
  if (!cursor)
    throw SqlError(kNilArgument, "cursor name");
  return std::string(cursor, strnlen(cursor, 256));
}

// Codes 1 and 9 fill the area alike; they differ only in the number the calling entry point
// returns. The columns are not used for code 2, which takes the inputs from the statement.
void DescribeWhat(Connection& connection, const Statement& statement,
                  const std::vector<ResultColumn>& columns, Tsqlda* area, unsigned what) {
  switch (what) {
  case 1:
  case 9:
    DescribeInto(area, Outputs(columns), connection.LibraryVersion(), false);
    break;
  case 2:
    DescribeInto(area, Inputs(statement), connection.LibraryVersion(), true);
    break;
  default:
    throw SqlError(kBadArgument, "describe " + std::to_string(what));
  }
}

// Texts into the variables' buffers, NUL-terminated, at most most bytes each.
void WriteTexts(Tsqlda* area, const std::vector<std::string>& names, size_t most) {
  if (!area)
    throw SqlError(kNilArgument, "descriptor area");
  // Goes by sqld, the variables in use, where DescribeInto goes by sqln, the variables the area
  // has room for. The caller must therefore have set sqld.
  size_t n = std::min(names.size(), static_cast<size_t>(std::max<int16_t>(area->sqld, 0)));
  for (size_t i = 0; i < n; ++i) {
    Tsqlvar& var = area->sqlvar[i];
    // A variable without a buffer is passed over together with its name; later names keep their
    // own variables.
    if (!var.sqldata || var.sqllen < 1)
      continue;
    // sqllen includes the NUL: a name of 20 bytes into a variable with sqllen 10 gives 9 bytes and
    // the NUL.
    size_t k = std::min({names[i].size(), most, static_cast<size_t>(var.sqllen - 1)});
    std::memcpy(var.sqldata, names[i].data(), k);
    static_cast<char*>(var.sqldata)[k] = 0;
  }
}

} // namespace

void Prepare(Tsqlca* sqlca, int16_t* number, const char* text, Tsqlda* output, Tsqlda* input) {
  OnConnection(sqlca, [&](Connection& connection) -> int64_t {
    int16_t requested = NumberOf(number);
    if (!text)
      throw SqlError(kNilArgument, "statement text");
    // The statement stays local until both describes have succeeded. If one throws, it is never
    // added to the workspace and *number keeps the caller's value.
    auto statement = Statement::Prepare(connection, text);
    if (output)
      DescribeWhat(connection, *statement, statement->Outputs(), output, 1);
    if (input)
      DescribeWhat(connection, *statement, statement->Outputs(), input, 2);
    *number = connection.GetWorkspace().AddStatement(std::move(statement), requested);
    return 0;
  });
}

void Describe(Tsqlca* sqlca, int16_t* number, Tsqlda* area, unsigned what) {
  OnConnection(sqlca, [&](Connection& connection) -> int64_t {
    Statement& statement = connection.GetWorkspace().GetStatement(NumberOf(number));
    DescribeWhat(connection, statement, statement.Outputs(), area, what);
    // 9 tells whether the result set described is the one the open delivers.
    return what == 9 && statement.ResultSetKnown() ? 1 : 0;
  });
}

// Describes what the open cursor delivers, not what its statement promised, which matters for a
// procedure whose result sets differ. The result set is known by then, so code 9 returns 1 without
// asking the statement.
void DescribeCursor(Tsqlca* sqlca, const char* cursor, Tsqlda* area, unsigned what) {
  OnConnection(sqlca, [&](Connection& connection) -> int64_t {
    Cursor& c = connection.GetWorkspace().GetCursor(CursorName(cursor));
    if (!c.IsOpen())
      throw SqlError(kCursorNotOpen, c.Name());
    if (what != 1 && what != 9)
      throw SqlError(kBadArgument, "describe " + std::to_string(what));
    DescribeInto(area, Outputs(c.Columns()), connection.LibraryVersion(), false);
    return what == 9 ? 1 : 0;
  });
}

// Codes 1 and 5 are treated alike; kind alone chooses the names. The number is read only for kind
// 1 without a cursor, so it may be nil in the other cases.
void DescribeNames(Tsqlca* sqlca, int16_t* number, const char* cursor, Tsqlda* area, unsigned what,
                   unsigned kind) {
  OnConnection(sqlca, [&](Connection& connection) -> int64_t {
    if (what != 1 && what != 5)
      throw SqlError(kBadArgument, "describe " + std::to_string(what));
    Workspace& workspace = connection.GetWorkspace();
    std::vector<std::string> names;
    if (kind == 2) {
      if (!cursor)
        throw SqlError(kNilArgument, "cursor name");
      Cursor& c = workspace.GetCursor(CursorName(cursor));
      if (!c.IsOpen())
        throw SqlError(kCursorNotOpen, c.Name());
      if (c.TableName().empty())
        throw SqlError(kRowNotFound);
      names.push_back(c.TableName());
    } else if (kind == 1) {
      // Points at the list the cursor or statement owns, which stays in place until the names are
      // copied below.
      const std::vector<ResultColumn>* columns;
      if (cursor) {
        Cursor& c = workspace.GetCursor(CursorName(cursor));
        if (!c.IsOpen())
          throw SqlError(kCursorNotOpen, c.Name());
        columns = &c.Columns();
      } else {
        columns = &workspace.GetStatement(NumberOf(number)).Outputs();
      }
      for (const auto& column : *columns)
        names.push_back(column.name);
    } else {
      throw SqlError(kBadArgument, "names of kind " + std::to_string(kind));
    }
    WriteTexts(area, names, kLongNameBytes);
    return 0;
  });
}

void DropStatement(Tsqlca* sqlca, int16_t* number) {
  OnConnection(sqlca, [&](Connection& connection) -> int64_t {
    connection.GetWorkspace().DropStatement(NumberOf(number));
    return 0;
  });
}

void ExecuteInto(Tsqlca* sqlca, int16_t* number, Tsqlda* input, Tsqlda* output) {
  OnConnection(sqlca, [&](Connection& connection) -> int64_t {
    return connection.GetWorkspace()
        .GetStatement(NumberOf(number))
        .Execute(connection, input, output);
  });
}

void Declare(Tsqlca* sqlca, const char* cursor, int16_t* number, unsigned flags) {
  OnConnection(sqlca, [&](Connection& connection) -> int64_t {
    connection.GetWorkspace().Declare(CursorName(cursor), NumberOf(number), flags);
    return 0;
  });
}

void Open(Tsqlca* sqlca, const char* cursor, Tsqlda* bind, unsigned isolation, unsigned flags) {
  OnConnection(sqlca, [&](Connection& connection) -> int64_t {
    Workspace& workspace = connection.GetWorkspace();
    Cursor& c = workspace.GetCursor(CursorName(cursor));
    // The cursor keeps only the number of its statement, so the statement itself is looked up on
    // each open.
    return c.Open(connection, workspace.GetStatement(c.StatementNumber()), bind, isolation, flags);
  });
}

void Fetch(Tsqlca* sqlca, const char* cursor, unsigned op, int32_t offset, Tsqlda* area,
           unsigned options) {
  // The lambda returns an Outcome rather than a count because a move off the rows has to report
  // both kRowNotFound and its direction.
  OnConnection(sqlca, [&](Connection& connection) -> Outcome {
    Cursor& c = connection.GetWorkspace().GetCursor(CursorName(cursor));
    return c.Fetch(connection, static_cast<int>(op), offset, area, 1, (options & 8) != 0);
  });
}

void FetchArray(Tsqlca* sqlca, const char* cursor, unsigned op, int32_t offset, Tsqlda* area,
                unsigned count) {
  OnConnection(sqlca, [&](Connection& connection) -> Outcome {
    Cursor& c = connection.GetWorkspace().GetCursor(CursorName(cursor));
    // A nil area is refused here, whereas the single Fetch passes it on and then moves without
    // delivering.
    if (!area)
      throw SqlError(kNilArgument, "descriptor area");
    // Only the low 16 bits of count are the number of rows: 65537 asks for one row.
    return c.Fetch(connection, static_cast<int>(op), offset, area, static_cast<int>(count & 0xffff),
                   false);
  });
}

void GetData(Tsqlca* sqlca, const char* cursor, unsigned column, int32_t offset, Tsqlda* area) {
  OnConnection(sqlca, [&](Connection& connection) -> int64_t {
    Cursor& c = connection.GetWorkspace().GetCursor(CursorName(cursor));
    int32_t code = c.GetData(static_cast<int>(column), offset, area);
    // kMoreData is thrown too, though the piece has been delivered: throwing is how a code other
    // than kOk leaves this lambda. A caller reads a long value by raising the offset until the
    // call ends with kOk.
    if (code != kOk)
      throw SqlError(code);
    return 0;
  });
}

void Resume(Tsqlca* sqlca, const char* cursor) {
  OnConnection(sqlca, [&](Connection& connection) -> int64_t {
    return connection.GetWorkspace().GetCursor(CursorName(cursor)).Resume(connection);
  });
}

void Close(Tsqlca* sqlca, const char* cursor) {
  OnConnection(sqlca, [&](Connection& connection) -> int64_t {
    // Nothing here takes the cursor out of the workspace, so its declaration stays for another
    // open.
    connection.GetWorkspace().GetCursor(CursorName(cursor)).Close();
    return 0;
  });
}

void Explain(Tsqlca* sqlca, const char* cursor, Tsqlda* area) {
  OnConnection(sqlca, [&](Connection& connection) -> int64_t {
    Cursor& c = connection.GetWorkspace().GetCursor(CursorName(cursor));
    std::string plan = c.Explain(connection);
    // A plan too long for the buffer ends after its last whole step.
    if (plan.size() > kPlanBytes) {
      // The search starts at byte 295, which leaves room for the 4 bytes of the ending within 299.
      // A plan of 400 bytes whose last separator up to there is at 280 keeps 280 bytes and becomes
      // 284 long; one without a separator is cut at 295.
      size_t cut = plan.find_last_of(";(", kPlanBytes - 4);
      plan = plan.substr(0, cut == std::string::npos ? kPlanBytes - 4 : cut) + " ...";
    }
    // The plan is a single text, so it goes into the area's first variable and is cut again if
    // that holds less.
    WriteTexts(area, {plan}, kPlanBytes);
    return 0;
  });
}

void Update(Tsqlca* sqlca, const char* cursor, const Tsqlda* area) {
  // Update, PutInto and Delete only find the cursor; the functions of Positioned.h do the work on
  // it and their result is returned as the count.
  OnConnection(sqlca, [&](Connection& connection) -> int64_t {
    return UpdateRow(connection, connection.GetWorkspace().GetCursor(CursorName(cursor)), area);
  });
}

void PutInto(Tsqlca* sqlca, const char* cursor, const Tsqlda* input, Tsqlda* output) {
  OnConnection(sqlca, [&](Connection& connection) -> int64_t {
    return InsertRow(connection, connection.GetWorkspace().GetCursor(CursorName(cursor)), input,
                     output);
  });
}

void Delete(Tsqlca* sqlca, const char* cursor) {
  OnConnection(sqlca, [&](Connection& connection) -> int64_t {
    return DeleteRow(connection, connection.GetWorkspace().GetCursor(CursorName(cursor)));
  });
}

} // namespace dblib::api
