#pragma once
// The messages of the dataset framework.
#include "platform/rtl/Format.h"

namespace vcl {

extern const TResStringRec SNotEditing;
extern const TResStringRec SFieldReadOnly;   // field's display name
extern const TResStringRec SFieldValueError; // field's display name
extern const TResStringRec SCircularDataLink;
extern const TResStringRec SDataSetOpen;
extern const TResStringRec SDataSetClosed;
extern const TResStringRec SFieldNotFound; // field name
extern const TResStringRec SDataSetEmpty;
extern const TResStringRec SDataSetReadOnly;
extern const TResStringRec SRecordNotFound;
extern const TResStringRec SFieldRequired;        // field's display name
extern const TResStringRec SFieldTypeMismatch;    // field name, expected type, actual type
extern const TResStringRec SFieldAccessError;     // field's display name, type asked for
extern const TResStringRec SFieldRangeError;      // value, field's display name, lowest, highest
extern const TResStringRec SFieldTooLong;         // field's display name, length, most allowed
extern const TResStringRec SInvalidIntegerValue;  // text, field's display name
extern const TResStringRec SInvalidFloatValue;    // text, field's display name
extern const TResStringRec SInvalidBoolValue;     // text, field's display name
extern const TResStringRec SInvalidDateTimeValue; // text, field's display name
extern const TResStringRec SDuplicateFieldName;   // field name
extern const TResStringRec SFieldNameMissing;
extern const TResStringRec SNoDataSet; // field's display name
extern const TResStringRec SFieldIndexError;
extern const TResStringRec SNotCalculatedKind; // field's display name
extern const TResStringRec SNoFieldClass;      // field name, type
extern const TResStringRec SNotABlob;          // field's display name
extern const TResStringRec SDataSourceChange;
extern const TResStringRec SParameterNotFound;    // parameter name
extern const TResStringRec SIndexNotFound;        // index name
extern const TResStringRec SDuplicateIndexName;   // index name
extern const TResStringRec SProviderNotSupported; // operation
extern const TResStringRec SLookupInfoError;      // field's display name
extern const TResStringRec SBookmarkNotAvailable;

} // namespace vcl
