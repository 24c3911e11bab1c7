#pragma once
// The database error of the dataset framework and the routines that raise it.
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Format.h"

namespace vcl {

class TComponent;

VCL_DECLARE_EXCEPTION(EDatabaseError, Exception)

// Raises EDatabaseError with the message, prefixed by the component's name and ": " when the
// component has a name.
[[noreturn]] void DatabaseError(const String& message, TComponent* component = nullptr);
[[noreturn]] void DatabaseErrorFmt(const String& format, const TVarRecs& args,
                                   TComponent* component = nullptr);

} // namespace vcl
