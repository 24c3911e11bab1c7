#pragma once
// Values between SQLite and host variables: a view of one value, owned copies, binding, the
// delivery into a host variable by the variable's type, and the reading of host values in the
// forms callers write them (NULL in its three forms, type 600 naming a connection variable).
#include "dblib/client/SqlRecords.h"
#include "dblib/engine/Types.h"

#include <sqlite3.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace dblib {

// One value, not owned: type is SQLITE_NULL, SQLITE_INTEGER, SQLITE_FLOAT, SQLITE_TEXT or
// SQLITE_BLOB; text and bytes are data/size.
struct ValueView {
  int type = SQLITE_NULL;
  int64_t integer = 0;
  double real = 0;
  const char* data = nullptr;
  size_t size = 0;
};

// A view of a value SQLite holds, read through the value's own accessors, which take no lock.
inline ValueView ValueOf(sqlite3_value* value) {
  ValueView v;
  v.type = sqlite3_value_type(value);
  switch (v.type) {
  case SQLITE_INTEGER:
    v.integer = sqlite3_value_int64(value);
    break;
  case SQLITE_FLOAT:
    v.real = sqlite3_value_double(value);
    break;
  case SQLITE_TEXT:
    v.data = reinterpret_cast<const char*>(sqlite3_value_text(value));
    v.size = static_cast<size_t>(sqlite3_value_bytes(value));
    break;
  case SQLITE_BLOB:
    v.data = static_cast<const char*>(sqlite3_value_blob(value));
    v.size = static_cast<size_t>(sqlite3_value_bytes(value));
    break;
  default:
    break;
  }
  return v;
}
// One call for the column, then the value's own accessors.
inline ValueView ColumnValue(sqlite3_stmt* statement, int column) {
  return ValueOf(sqlite3_column_value(statement, column));
}
// Binds without copying: the value's bytes must stay until the statement is reset. Inline, as
// a prepared insert binds each of its values through it.
inline void BindValue(sqlite3_stmt* statement, int index, const ValueView& value) {
  switch (value.type) {
  case SQLITE_INTEGER:
    sqlite3_bind_int64(statement, index, value.integer);
    break;
  case SQLITE_FLOAT:
    sqlite3_bind_double(statement, index, value.real);
    break;
  case SQLITE_TEXT:
    sqlite3_bind_text64(statement, index, value.data ? value.data : "", value.size, SQLITE_STATIC,
                        SQLITE_UTF8);
    break;
  case SQLITE_BLOB:
    sqlite3_bind_blob64(statement, index, value.data ? value.data : "", value.size, SQLITE_STATIC);
    break;
  default:
    sqlite3_bind_null(statement, index);
    break;
  }
}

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
  int32_t padTo = 0; // char(n), nchar(n): text blank-padded to n bytes or characters
  int scale = -1;    // decimal: numbers as text with this many decimals
  bool national = false;
  bool padsCharacters = false; // nchar(n): padTo counts characters
  bool unsignedBig = false;    // unsigned bigint: a byte string holds the digits of its value
};
ColumnDelivery DeliveryOf(const SqlType& type);

// The bytes a text takes once blank-padded as the column pads it.
size_t PaddedLength(const ValueView& value, std::string_view text, const ColumnDelivery& column);
// A value as the column delivers it: an unsigned bigint beyond the integers as the text of its
// digits; any other value as it is.
ValueView DeliveredForm(const ValueView& value, const ColumnDelivery& column);

// Writes the value into the host variable as its sqltype says, within its sqllen; sets the
// indicator (when there is one) to -1 for NULL, 0, or the full length when the value was cut.
// Nothing is written through a nil pointer. SqlError when the value does not convert.
void DeliverConverted(const ValueView& value, const ColumnDelivery& column, Tsqlvar& var);

// The same, with the common cases of a fetch window (a value of the bound type that fits)
// done here.
inline void Deliver(const ValueView& value, const ColumnDelivery& column, Tsqlvar& var) {
  int code = var.sqltype & 0x3fe;
  void* out = var.sqldata;
  bool done = false;
  if (!out) {
  } else if (code == kTypeInt && value.type == SQLITE_INTEGER && value.integer >= INT32_MIN &&
             value.integer <= INT32_MAX) {
    int32_t n = static_cast<int32_t>(value.integer);
    std::memcpy(out, &n, 4);
    done = true;
  } else if (code == kTypeDouble && value.type == SQLITE_FLOAT) {
    std::memcpy(out, &value.real, 8);
    done = true;
  } else if (code == kTypeString && value.type == SQLITE_TEXT && column.padTo == 0 &&
             static_cast<int64_t>(value.size) < var.sqllen) {
    std::memcpy(out, value.data, value.size);
    static_cast<char*>(out)[value.size] = 0;
    done = true;
  }
  if (!done)
    return DeliverConverted(value, column, var);
  if (var.sqlind)
    *var.sqlind = 0;
}

// What a column's host variable takes in the common cases of a delivery; a fetch of several
// rows works it out once for the column of all its rows.
enum class HostKind : uint8_t { kInt, kDouble, kString, kOther };
inline HostKind HostKindOf(const Tsqlvar& var, const ColumnDelivery& column) {
  switch (var.sqltype & 0x3fe) {
  case kTypeInt:
    return HostKind::kInt;
  case kTypeDouble:
    return HostKind::kDouble;
  case kTypeString:
    return column.padTo == 0 ? HostKind::kString : HostKind::kOther;
  default:
    return HostKind::kOther;
  }
}

// Deliver for a value SQLite holds into a variable of that kind: the common cases read only
// what they write, without making a view of the value first.
inline void DeliverValue(sqlite3_value* value, HostKind kind, const ColumnDelivery& column,
                         Tsqlvar& var) {
  void* out = var.sqldata;
  if (!out || kind == HostKind::kOther) {
  } else if (kind == HostKind::kInt) {
    if (sqlite3_value_type(value) == SQLITE_INTEGER) {
      int64_t n = sqlite3_value_int64(value);
      if (n >= INT32_MIN && n <= INT32_MAX) {
        int32_t narrow = static_cast<int32_t>(n);
        std::memcpy(out, &narrow, 4);
        if (var.sqlind)
          *var.sqlind = 0;
        return;
      }
    }
  } else if (kind == HostKind::kDouble) {
    if (sqlite3_value_type(value) == SQLITE_FLOAT) {
      double d = sqlite3_value_double(value);
      std::memcpy(out, &d, 8);
      if (var.sqlind)
        *var.sqlind = 0;
      return;
    }
  } else if (sqlite3_value_type(value) == SQLITE_TEXT) {
    const unsigned char* text = sqlite3_value_text(value);
    int size = sqlite3_value_bytes(value);
    if (size < var.sqllen) {
      std::memcpy(out, text, static_cast<size_t>(size));
      static_cast<char*>(out)[size] = 0;
      if (var.sqlind)
        *var.sqlind = 0;
      return;
    }
  }
  DeliverConverted(ValueOf(value), column, var);
}
inline void DeliverValue(sqlite3_value* value, const ColumnDelivery& column, Tsqlvar& var) {
  DeliverValue(value, HostKindOf(var, column), column, var);
}

// The text form of a value (numbers in decimal, decimals with the column's scale).
std::string TextOf(const ValueView& value, int scale = -1);

// Finds a connection variable's value by name; nullptr when there is none.
class VariableSource {
public:
  virtual const Value* VariableValue(const std::string& name) = 0;

protected:
  ~VariableSource() = default;
};

// The value of a host variable for a target of that type (code 0: unknown). scratch holds
// converted text and must live as long as the view. SqlError for unknown host types and values
// that are not valid.
ValueView ReadHost(const Tsqlvar& var, const SqlType& target, std::string& scratch,
                   VariableSource& variables);

// Date-time texts: "YYYY-MM-DD", "HH:MM:SS[.ffffff]" and "YYYY-MM-DD HH:MM:SS[.ffffff]".
bool ParseDateTime(const char* text, size_t size, Tsqldatetime& out);
std::string FormatDateTime(const Tsqldatetime& value, int16_t targetCode);

} // namespace dblib
