#pragma once
// Readable test failures: a Variant prints as its type and, where it has one, its text.
#include "platform/rtl/Variant.h"

#include <ostream>

namespace vcl {

inline void PrintTo(const Variant& v, std::ostream* os) {
  *os << StringToUtf8(VarTypeAsText(v.VarType()));
  if (VarIsNull(v) || VarIsEmpty(v) || VarIsArray(v) || v.VarType() == varUnknown)
    return;
  *os << " " << StringToUtf8(v.AsString());
}

} // namespace vcl
