#pragma once
// The exception hierarchy of the run-time library.
//
// Exceptions are thrown by value and caught by reference. Every class reports its own name
// and can raise or clone a copy of itself with its dynamic type, so that an exception kept
// for later (or made through a class reference) is raised as what it is.
#include "platform/rtl/String.h"

#include <exception>

namespace vcl {

class Exception : public std::exception {
public:
  explicit Exception(String message = String());
  Exception(const Exception&) = default;
  Exception& operator=(const Exception&) = default;
  ~Exception() override = default;

  const String& Message() const { return FMessage; }
  void SetMessage(const String& message);

  // The message in UTF-8.
  const char* what() const noexcept override { return FWhat.c_str(); }

  virtual String ClassName() const { return u"Exception"; }
  [[noreturn]] virtual void Raise() const { throw *this; }
  virtual Exception* Clone() const { return new Exception(*this); }

private:
  String FMessage;
  std::string FWhat;
};

// Declares an exception class that adds no members to its base.
#define VCL_DECLARE_EXCEPTION(Name, Base)                                                          \
  class Name : public Base {                                                                       \
  public:                                                                                          \
    using Base::Base;                                                                              \
    ::vcl::String ClassName() const override { return u"" #Name; }                                 \
    [[noreturn]] void Raise() const override { throw *this; }                                      \
    ::vcl::Exception* Clone() const override { return new Name(*this); }                           \
  };

// Raised silently: the application's exception handler does not report it.
VCL_DECLARE_EXCEPTION(EAbort, Exception)
// An abstract method that a descendant did not fill was called.
VCL_DECLARE_EXCEPTION(EAbstractError, Exception)
// An index outside 0 .. Count - 1, or another misuse of a list.
VCL_DECLARE_EXCEPTION(EListError, Exception)
VCL_DECLARE_EXCEPTION(EStringListError, EListError)
// An object is not of the class a cast asked for.
VCL_DECLARE_EXCEPTION(EInvalidCast, Exception)
// A text that is not a number, date or Boolean; an assignment between unsupported classes.
VCL_DECLARE_EXCEPTION(EConvertError, Exception)
// An interface value that does not support the interface asked for.
VCL_DECLARE_EXCEPTION(EIntfCastError, Exception)
VCL_DECLARE_EXCEPTION(EInvalidOperation, Exception)
VCL_DECLARE_EXCEPTION(EInvalidPointer, Exception)
VCL_DECLARE_EXCEPTION(EOutOfMemory, Exception)
VCL_DECLARE_EXCEPTION(EComponentError, Exception)

// Integer and floating-point errors.
VCL_DECLARE_EXCEPTION(EIntError, Exception)
VCL_DECLARE_EXCEPTION(ERangeError, EIntError)
VCL_DECLARE_EXCEPTION(EIntOverflow, EIntError)
VCL_DECLARE_EXCEPTION(EDivByZero, EIntError)
VCL_DECLARE_EXCEPTION(EMathError, Exception)
VCL_DECLARE_EXCEPTION(EOverflow, EMathError)
VCL_DECLARE_EXCEPTION(EZeroDivide, EMathError)
VCL_DECLARE_EXCEPTION(EInvalidOp, EMathError)

// Variant errors: a value that cannot be converted, is out of range, or an array misused.
VCL_DECLARE_EXCEPTION(EVariantError, Exception)
VCL_DECLARE_EXCEPTION(EVariantTypeCastError, EVariantError)
VCL_DECLARE_EXCEPTION(EVariantOverflowError, EVariantError)
VCL_DECLARE_EXCEPTION(EVariantInvalidArgError, EVariantError)
VCL_DECLARE_EXCEPTION(EVariantBadIndexError, EVariantError)
VCL_DECLARE_EXCEPTION(EVariantArrayCreateError, EVariantError)
VCL_DECLARE_EXCEPTION(EVariantInvalidOpError, EVariantError)

// Streams and form files.
VCL_DECLARE_EXCEPTION(EStreamError, Exception)
VCL_DECLARE_EXCEPTION(EFileStreamError, EStreamError)
VCL_DECLARE_EXCEPTION(EFOpenError, EFileStreamError)
VCL_DECLARE_EXCEPTION(EFCreateError, EFileStreamError)
VCL_DECLARE_EXCEPTION(EFilerError, EStreamError)
VCL_DECLARE_EXCEPTION(EReadError, EFilerError)
VCL_DECLARE_EXCEPTION(EWriteError, EFilerError)
VCL_DECLARE_EXCEPTION(EClassNotFound, EFilerError)

// An operating-system call failed; ErrorCode is the system's error number.
class EOSError : public Exception {
public:
  explicit EOSError(String message = String(), Integer errorCode = 0)
      : Exception(std::move(message)), FErrorCode(errorCode) {}
  Integer ErrorCode() const { return FErrorCode; }
  String ClassName() const override { return u"EOSError"; }
  [[noreturn]] void Raise() const override { throw *this; }
  Exception* Clone() const override { return new EOSError(*this); }

private:
  Integer FErrorCode;
};

// Runs body, then final, also when body raises; the body's exception then goes on (unless final
// raises one of its own).
template <class Body, class Final>
void TryFinally(Body&& body, Final&& final) {
  try {
    body();
  } catch (...) {
    final();
    throw;
  }
  final();
}

// Raises the abstract-method error; the base body of every abstract slot.
[[noreturn]] void AbstractError();
// Raises the silent EAbort ("Operation aborted").
[[noreturn]] void Abort();

} // namespace vcl
