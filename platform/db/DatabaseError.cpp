/*
 * Raises the database exceptions: the overloads load or format their text and all end in the one
 * that takes a plain string, which throws.
 */
#include "platform/db/DatabaseError.h"

#include "platform/classes/Component.h"

namespace vcl {

// Keeps its own clone of the original exception, so it does not depend on the caller's object;
// null stays null.
EUpdateError::EUpdateError(const String& message, const String& context, Integer errorCode,
                           Integer previousError, const Exception* originalException)
    : EDatabaseError(message), FContext(context), FErrorCode(errorCode),
      FPreviousError(previousError),
      FOriginalException(originalException ? originalException->Clone() : nullptr) {}

void DatabaseError(const String& message, TComponent* component) {
  // A component named Orders turns the message Closed into Orders: Closed.
  if (component && !component->Name().empty())
    throw EDatabaseError(component->Name() + u": " + message);
  throw EDatabaseError(message);
}

void DatabaseErrorFmt(const String& format, const TVarRecs& args, TComponent* component) {
  DatabaseError(Format(format, args), component);
}

void DatabaseError(const TResStringRec& message, TComponent* component) {
  DatabaseError(LoadResString(message), component);
}

void DatabaseErrorFmt(const TResStringRec& format, const TVarRecs& args, TComponent* component) {
  DatabaseError(Format(LoadResString(format), args), component);
}

} // namespace vcl
