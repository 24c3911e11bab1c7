#pragma once
// Values between SQLite and host variables: a view of one value, owned copies, binding, the
// delivery into a host variable by the variable's type, and the reading of host values in the
// forms callers write them (NULL in its three forms, type 600 naming a connection variable).
#include "dblib/client/SqlRecords.h"
#include "dblib/engine/Types.h"

#include <sqlite3.h>

#include <cstdint>
#include <functional>
#include <string>

namespace dblib {

// One value, not owned: type is SQLITE_NULL, SQLITE_INTEGER, SQLITE_FLOAT, SQLITE_TEXT or
// SQLITE_BLOB; text and bytes are data/size.
struct ValueView {
  int type = SQLITE_NULL;
  int64_t integer = 0;
  double real = 0;
  const char* data = nullptr;
  size_t size = 0;

  static ValueView Text(const std::string& text);
  static ValueView Bytes(const std::string& bytes);
};

ValueView ColumnValue(sqlite3_stmt* statement, int column);
// Binds without copying: the value's bytes must stay until the statement is reset.
void BindValue(sqlite3_stmt* statement, int index, const ValueView& value);

// An owned value.
struct Value {
  int type = SQLITE_NULL;
  int64_t integer = 0;
  double real = 0;
  std::string bytes;

  static Value From(const ValueView& view);
  ValueView View() const;
};

// What a column's type adds to the delivery of its values.
struct ColumnDelivery {
  int32_t padTo = 0; // char(n): text blank-padded to n bytes
  int scale = -1;    // decimal: numbers as text with this many decimals
  bool national = false;
};
ColumnDelivery DeliveryOf(const SqlType& type);

// Writes the value into the host variable as its sqltype says, within its sqllen; sets the
// indicator (when there is one) to -1 for NULL, 0, or the full length when the value was cut.
// Nothing is written through a nil pointer. SqlError when the value does not convert.
void Deliver(const ValueView& value, const ColumnDelivery& column, Tsqlvar& var);

// The text form of a value (numbers in decimal, decimals with the column's scale).
std::string TextOf(const ValueView& value, int scale = -1);

// Finds a connection variable's value by name; nullptr when there is none.
using VariableFinder = std::function<const Value*(const std::string& name)>;

// The value of a host variable for a target of that type (code 0: unknown). scratch holds
// converted text and must live as long as the view. SqlError for unknown host types and values
// that are not valid.
ValueView ReadHost(const Tsqlvar& var, const SqlType& target, std::string& scratch,
                   const VariableFinder& variables);

// Date-time texts: "YYYY-MM-DD", "HH:MM:SS[.ffffff]" and "YYYY-MM-DD HH:MM:SS[.ffffff]".
bool ParseDateTime(const char* text, size_t size, Tsqldatetime& out);
std::string FormatDateTime(const Tsqldatetime& value, int16_t targetCode);

} // namespace dblib
