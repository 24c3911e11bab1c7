// The exception class, the entry-point placeholders, the exception hand-over, the library's
// names and the package's messages.
#include "base/OrvBase.h"

using namespace vcl;

namespace orv {

bool EOrvaneExceptionMetaClass::InheritsFrom(EOrvaneExceptionClass cls) const {
  for (EOrvaneExceptionClass c = this; c; c = c->ClassParent())
    if (c == cls)
      return true;
  return false;
}

EOrvaneException::EOrvaneException(const String& Msg, Integer ErrorCode, Integer /*Reserved*/)
    : Exception(Msg), FErrorCode(ErrorCode) {}

EOrvaneExceptionClass EOrvaneException::StaticClass() {
  static const TOrvaneExceptionClassOf<EOrvaneException> meta(u"EOrvaneException", nullptr);
  return &meta;
}

void OrvDummyProc() {
  throw EOrvaneException(LoadResString(ORV_ERR_LIB_WRONG), 0, 0);
}

Integer OrvDummyProcNoExcept() {
  return 0;
}

void OrvApplicationHandleException(TObject* Sender) {
  if (TExceptionHook hook = ApplicationHandleException())
    hook(Sender);
}

const char16_t* const szOrvaneVersion = u"1.98l";
const char16_t* const szOrvaneLibraryName = u"Orvane";
const char16_t* const szOrvaneLibraryShortName = u"ORV";
const char* const szOrvaneLibraryShortAnsiName = "ORV";

#define ORV_RESOURCE_STRING(Ident, Id, Text) const TResStringRec Ident = {Id, #Ident, Text};

ORV_RESOURCE_STRING(ORV_ERR_LIB_PATH_NOT_FOUND, 65520, u"Could not find database library path")
ORV_RESOURCE_STRING(ORV_ERR_LIB_LOAD_FAILED, 65521,
                    u"Could not load the Database Interface library")
ORV_RESOURCE_STRING(ORV_ERR_LIB_INIT_FAILED, 65522, u"Unable to initialize database interface")
ORV_RESOURCE_STRING(ORV_ERR_LIB_WRONG, 65523,
                    u"Function not supported by this version of the Database Interface library")
ORV_RESOURCE_STRING(ORV_ERR_SESS_NIL, 65524, u"The session property is not linked to a session")
ORV_RESOURCE_STRING(ORV_ERR_SESS_TRANS_ACTIVE, 65525, u"A user transaction is already in progress")
ORV_RESOURCE_STRING(ORV_ERR_SESS_CONNECTED, 65526,
                    u"Cannot perform this operation while connected to a database")
ORV_RESOURCE_STRING(ORV_ERR_SESS_INVALID_HANDLE, 65527, u"Invalid database handle")
ORV_RESOURCE_STRING(ORV_ERR_STMT_NOT_PREPARED, 65528, u"The statement is not prepared")
ORV_RESOURCE_STRING(ORV_ERR_CURS_NOT_QUERY, 65529, u"The statement doesn't return a result-set")
ORV_RESOURCE_STRING(ORV_ERR_CURS_NOT_PREPARED, 65532, u"The cursor is not prepared")
ORV_RESOURCE_STRING(ORV_ERR_CURS_NOT_OPENED, 65533, u"The cursor is not opened")
ORV_RESOURCE_STRING(ORV_ERR_CURS_READ_ONLY, 65534, u"The cursor is read-only")
ORV_RESOURCE_STRING(ORV_ERR_FIELD_NOT_FOUND, 65504, u"Field \"%s\" not found")
ORV_RESOURCE_STRING(ORV_ERR_PARAM_NOT_FOUND, 65505, u"Host variable \"%s\" not found")
ORV_RESOURCE_STRING(ORV_ERR_BLOB_REQUIRED, 65506, u"Field \"%s\" is not a blob")
ORV_RESOURCE_STRING(ORV_ERR_BLOB_STREAM_INVALID, 65507, u"Not a valid stream parameter")
ORV_RESOURCE_STRING(ORV_ERR_BLOB_PICTURE_INVALID, 65508, u"Not a valid picture parameter")
ORV_RESOURCE_STRING(ORV_TXT_FALSE, 65509, u"False")
ORV_RESOURCE_STRING(ORV_TXT_TRUE, 65510, u"True")

void OrvBaseInitialization() {
  OrvEmptyParam = Null();
}

void OrvBaseFinalization() {
  OrvEmptyParam.Clear();
}

} // namespace orv
