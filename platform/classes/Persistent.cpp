/*
 * Supplies the fallbacks for assigning, naming and storing persistent objects: Assign passes the
 * copy to the source's AssignTo, which raises an error unless a descendant overrides it.
 */
#include "platform/classes/Persistent.h"

#include "platform/rtl/Format.h"

namespace vcl {

VCL_IMPLEMENT_CLASS(TPersistent)
VCL_IMPLEMENT_CLASS(TFiler)

void TPersistent::Assign(TPersistent* source) {
  if (!source)
    AssignError(nullptr);
  source->AssignTo(this);
}

void TPersistent::AssignTo(TPersistent* dest) {
  // Raised on dest, so that its ClassName() gives the target of the message and this object the
  // source.
  dest->AssignError(this);
}

void TPersistent::AssignError(TPersistent* source) {
  String sourceName = source ? source->ClassName() : String(u"nil");
  throw EConvertError(Format(u"Cannot assign a %s to a %s", {sourceName, ClassName()}));
}

void TPersistent::DefineProperties(TFiler*) {}

void TPersistent::Destroy() {
  RemoveFixupReferences(this);
  inherited::Destroy();
}

String TPersistent::GetNamePath() {
  String path = ClassName();
  if (TPersistent* owner = GetOwner()) {
    String ownerPath = owner->GetNamePath();
    // An owner with an empty path adds nothing, which avoids a leading dot.
    if (!ownerPath.empty())
      path = ownerPath + u"." + path;
  }
  return path;
}

void TFiler::DefineProperty(const String&, TReaderProc, TWriterProc, bool) {
  AbstractError();
}

void TFiler::DefineBinaryProperty(const String&, TStreamProc, TStreamProc, bool) {
  AbstractError();
}

} // namespace vcl
