// The dataset's database error and its messages.
#include "base/OrvBasDS.h"

using namespace vcl;

namespace orv {

EOrvaneDatasetError::EOrvaneDatasetError(const String& Msg, Integer ErrorCode, Integer /*Reserved*/)
    : EDatabaseError(Msg), FErrorCode(ErrorCode) {}

void OrvaneCheckError(const String& Msg, Integer Code) {
  if (Code < 0)
    throw EOrvaneDatasetError(Msg, Code, 0);
}

#define ORV_RESOURCE_STRING(Ident, Id, Text) const TResStringRec Ident = {Id, #Ident, Text};

ORV_RESOURCE_STRING(SOrvEmptySQLStatement, 65511, u"No SQL statement available")
ORV_RESOURCE_STRING(SOrvDataSetPrepared, 65512,
                    u"Cannot perform this operation on an open or prepared dataset")
ORV_RESOURCE_STRING(SOrvRowChanged, 65513,
                    u"Couldn't perform the edit because another user changed the record")
ORV_RESOURCE_STRING(SOrvFieldUndefinedType, 65514, u"Field '%s' is of unknown type")
ORV_RESOURCE_STRING(SOrvNoStoredProcName, 65515, u"Empty or missing Stored Procedure name")
ORV_RESOURCE_STRING(SOrvTooManyResultProcParams, 65516,
                    u"Too many Stored Function result parameters")
ORV_RESOURCE_STRING(SOrvStoredProcCompleted, 65517, u"The Stored Procedure has completed")
ORV_RESOURCE_STRING(SOrvNoParameterType, 65518, u"No parameter type for parameter '%s'")
ORV_RESOURCE_STRING(SOrvStoredProcRefresh, 65519,
                    u"Cannot perform this operation on a Stored Procedure")
ORV_RESOURCE_STRING(SOrvNoFieldAccess, 65488, u"Cannot access field '%s' in a filter")
ORV_RESOURCE_STRING(SOrvNoMissingOrderBy, 65489,
                    u"Missing or unsupported ORDER BY clause to build index")
ORV_RESOURCE_STRING(SOrvInvalidProcName, 65490, u"Invalid stored procedure name '%s'")
ORV_RESOURCE_STRING(SOrvInvalidProcParamName, 65491,
                    u"Invalid stored procedure parameter name '%s'")

void OrvBasDSInitialization() {
  // The datasets' master link in a form file goes through a data source.
  RegisterClass(TDataSource::StaticClass());
}

} // namespace orv
