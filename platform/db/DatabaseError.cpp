#include "platform/db/DatabaseError.h"

#include "platform/classes/Component.h"

namespace vcl {

void DatabaseError(const String& message, TComponent* component) {
  if (component && !component->Name().empty())
    throw EDatabaseError(component->Name() + u": " + message);
  throw EDatabaseError(message);
}

void DatabaseErrorFmt(const String& format, const TVarRecs& args, TComponent* component) {
  DatabaseError(Format(format, args), component);
}

} // namespace vcl
