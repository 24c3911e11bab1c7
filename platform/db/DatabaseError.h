#pragma once
// The database errors of the dataset framework and the routines that raise them.
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Format.h"

#include <memory>

namespace vcl {

class TComponent;

VCL_DECLARE_EXCEPTION(EDatabaseError, Exception)

// An error met while applying an update, with the exception that caused it.
class EUpdateError : public EDatabaseError {
public:
  // The original exception is copied with its dynamic type; nil when there is none.
  EUpdateError(const String& message, const String& context, Integer errorCode,
               Integer previousError, const Exception* originalException);

  const String& Context() const { return FContext; }
  Integer ErrorCode() const { return FErrorCode; }
  Integer PreviousError() const { return FPreviousError; }
  const Exception* OriginalException() const { return FOriginalException.get(); }

  String ClassName() const override { return u"EUpdateError"; }
  [[noreturn]] void Raise() const override { throw *this; }
  Exception* Clone() const override { return new EUpdateError(*this); }

private:
  String FContext;
  Integer FErrorCode;
  Integer FPreviousError;
  std::shared_ptr<const Exception> FOriginalException;
};

// Raises EDatabaseError with the message, prefixed by the component's name and ": " when the
// component has a name.
[[noreturn]] void DatabaseError(const String& message, TComponent* component = nullptr);
[[noreturn]] void DatabaseErrorFmt(const String& format, const TVarRecs& args,
                                   TComponent* component = nullptr);
// The same with a resource string, whose text is looked up now.
[[noreturn]] void DatabaseError(const TResStringRec& message, TComponent* component = nullptr);
[[noreturn]] void DatabaseErrorFmt(const TResStringRec& format, const TVarRecs& args,
                                   TComponent* component = nullptr);

} // namespace vcl
