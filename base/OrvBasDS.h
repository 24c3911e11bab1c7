#pragma once
// The dataset's database error and its messages.
#include "platform/db/DatabaseError.h"
#include "platform/rtl/Format.h"

namespace orv {

// A cursor failure that a dataset reports, with the database's code.
class EOrvaneDatasetError : public vcl::EDatabaseError {
public:
  // Reserved is ignored.
  EOrvaneDatasetError(const vcl::String& Msg, vcl::Integer ErrorCode, vcl::Integer Reserved = 0);

  vcl::Integer ErrorCode() const { return FErrorCode; }

  vcl::String ClassName() const override { return u"EOrvaneDatasetError"; }
  [[noreturn]] void Raise() const override { throw *this; }
  vcl::Exception* Clone() const override { return new EOrvaneDatasetError(*this); }

protected:
  vcl::Integer FErrorCode;
};

// Raises EOrvaneDatasetError for a negative code; 0 and above (warnings) pass.
void OrvaneCheckError(const vcl::String& Msg, vcl::Integer Code);

extern const vcl::TResStringRec SOrvEmptySQLStatement;
extern const vcl::TResStringRec SOrvDataSetPrepared;
extern const vcl::TResStringRec SOrvRowChanged;
extern const vcl::TResStringRec SOrvFieldUndefinedType;
extern const vcl::TResStringRec SOrvNoStoredProcName;
extern const vcl::TResStringRec SOrvTooManyResultProcParams;
extern const vcl::TResStringRec SOrvStoredProcCompleted;
extern const vcl::TResStringRec SOrvNoParameterType;
extern const vcl::TResStringRec SOrvStoredProcRefresh;
extern const vcl::TResStringRec SOrvNoFieldAccess;
extern const vcl::TResStringRec SOrvNoMissingOrderBy;

} // namespace orv
