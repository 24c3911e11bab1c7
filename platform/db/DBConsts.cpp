/*
 * Builds the table of message records for the dataset framework's errors. Each record joins a
 * number, its own identifier as text and the message itself, and one macro makes them all. The
 * dataset code passes such a record to DatabaseError when the text is complete, or to
 * DatabaseErrorFmt together with the values for its placeholders.
 */
#include "platform/db/DBConsts.h"

namespace vcl {

// #Ident turns the identifier into a string, so name and text key cannot drift apart: the first
// use gives SNotEditing = {65400, "SNotEditing", u"Dataset not in..."}. The macro brings its own
// semicolon. A const at namespace scope is local to its unit unless declared extern first, so a
// new message also needs its line in DBConsts.h.
#define VCL_DB_RESOURCE_STRING(Ident, Id, Text) const TResStringRec Ident = {Id, #Ident, Text};

// The numbers run without a gap from 65400 to 65432, one per message, and a new message must not
// reuse one. Placeholders are filled in the order they stand, so rewording a text must keep their
// order and kind: SFieldTooLong takes a string and then two integers.
VCL_DB_RESOURCE_STRING(SNotEditing, 65400, u"Dataset not in edit or insert mode")
VCL_DB_RESOURCE_STRING(SFieldReadOnly, 65401, u"Field '%s' cannot be modified")
VCL_DB_RESOURCE_STRING(SFieldValueError, 65402, u"Invalid value for field '%s'")
VCL_DB_RESOURCE_STRING(SCircularDataLink, 65403, u"Circular data links are not allowed")
VCL_DB_RESOURCE_STRING(SDataSetOpen, 65404, u"Cannot perform this operation on an open dataset")
VCL_DB_RESOURCE_STRING(SDataSetClosed, 65405, u"Cannot perform this operation on a closed dataset")
VCL_DB_RESOURCE_STRING(SFieldNotFound, 65406, u"Field '%s' not found")
VCL_DB_RESOURCE_STRING(SDataSetEmpty, 65407, u"Cannot perform this operation on an empty dataset")
VCL_DB_RESOURCE_STRING(SDataSetReadOnly, 65408, u"Cannot modify a read-only dataset")
VCL_DB_RESOURCE_STRING(SRecordNotFound, 65409, u"Record not found")
VCL_DB_RESOURCE_STRING(SFieldRequired, 65410, u"Field '%s' must have a value")
VCL_DB_RESOURCE_STRING(SFieldTypeMismatch, 65411,
                       u"Type mismatch for field '%s', expecting %s, found %s")
VCL_DB_RESOURCE_STRING(SFieldAccessError, 65412, u"Cannot access field '%s' as %s")
VCL_DB_RESOURCE_STRING(SFieldRangeError, 65413,
                       u"%s is not a valid value for field '%s'. The allowed range is %s to %s")
VCL_DB_RESOURCE_STRING(SFieldTooLong, 65414,
                       u"Value too long for field '%s': %d units, at most %d allowed")
VCL_DB_RESOURCE_STRING(SInvalidIntegerValue, 65415,
                       u"'%s' is not a valid integer value for field '%s'")
VCL_DB_RESOURCE_STRING(SInvalidFloatValue, 65416,
                       u"'%s' is not a valid floating point value for field '%s'")
VCL_DB_RESOURCE_STRING(SInvalidBoolValue, 65417,
                       u"'%s' is not a valid boolean value for field '%s'")
VCL_DB_RESOURCE_STRING(SInvalidDateTimeValue, 65418,
                       u"'%s' is not a valid date or time for field '%s'")
VCL_DB_RESOURCE_STRING(SDuplicateFieldName, 65419, u"Duplicate field name '%s'")
VCL_DB_RESOURCE_STRING(SFieldNameMissing, 65420, u"Field name missing")
VCL_DB_RESOURCE_STRING(SNoDataSet, 65421, u"Field '%s' has no dataset")
VCL_DB_RESOURCE_STRING(SFieldIndexError, 65422, u"Field index out of range")
VCL_DB_RESOURCE_STRING(SNotCalculatedKind, 65423,
                       u"Field '%s' cannot be a calculated or lookup field")
VCL_DB_RESOURCE_STRING(SNoFieldClass, 65424, u"Field '%s' is of a type without field (%s)")
VCL_DB_RESOURCE_STRING(SNotABlob, 65425, u"Field '%s' is not a blob field")
VCL_DB_RESOURCE_STRING(SDataSourceChange, 65426, u"The data source cannot be changed")
VCL_DB_RESOURCE_STRING(SParameterNotFound, 65427, u"Parameter '%s' not found")
VCL_DB_RESOURCE_STRING(SIndexNotFound, 65428, u"Index '%s' not found")
VCL_DB_RESOURCE_STRING(SDuplicateIndexName, 65429, u"Duplicate index name '%s'")
VCL_DB_RESOURCE_STRING(SProviderNotSupported, 65430, u"The dataset does not support %s")
VCL_DB_RESOURCE_STRING(SLookupInfoError, 65431, u"Lookup information for field '%s' is incomplete")
VCL_DB_RESOURCE_STRING(SBookmarkNotAvailable, 65432, u"No bookmark for the current record")

} // namespace vcl
