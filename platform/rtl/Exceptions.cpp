/*
 * Keeps an exception's message and its UTF-8 copy in step and raises two stock errors.
 */
#include "platform/rtl/Exceptions.h"

namespace vcl {

// FWhat is converted from FMessage, so FMessage must stay declared first.
Exception::Exception(String message)
    : FMessage(std::move(message)), FWhat(StringToUtf8(FMessage)) {}

void Exception::SetMessage(const String& message) {
  FMessage = message;
  FWhat = StringToUtf8(FMessage);
}

void AbstractError() {
  throw EAbstractError(u"Abstract Error");
}

void Abort() {
  throw EAbort(u"Operation aborted");
}

} // namespace vcl
