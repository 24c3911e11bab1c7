#pragma once
// Types and constants shared by the units of the dataset framework.
#include "platform/classes/Properties.h"
#include "platform/rtl/Set.h"
#include "platform/rtl/Types.h"
#include "platform/rtl/Variant.h"

#include <cstring>
#include <functional>
#include <vector>

namespace vcl {

class TDataSet;
class TField;

enum TFieldType : uint8_t {
  ftUnknown,
  ftString,
  ftSmallint,
  ftInteger,
  ftWord,
  ftBoolean,
  ftFloat,
  ftCurrency,
  ftBCD,
  ftDate,
  ftTime,
  ftDateTime,
  ftBytes,
  ftVarBytes,
  ftAutoInc,
  ftBlob,
  ftMemo,
  ftGraphic,
  ftLargeint,
  ftWideString,
  ftWideMemo,
};
constexpr unsigned FieldTypeCount = ftWideMemo + 1;
// "ftUnknown" ... "ftWideMemo".
const TEnumInfo& FieldTypeInfo();
// The types whose values travel through blob streams, not through record buffers.
bool IsBlobType(TFieldType type);

enum TFieldKind : uint8_t { fkData, fkCalculated, fkLookup, fkInternalCalc };
const TEnumInfo& FieldKindInfo();

enum TDataSetState : uint8_t {
  dsInactive,
  dsBrowse,
  dsEdit,
  dsInsert,
  dsSetKey,
  dsCalcFields,
  dsFilter,
  dsNewValue,
  dsOldValue,
  dsBlockRead,
  dsInternalCalc,
  dsOpening,
};
using TDataSetStates = Set<TDataSetState, 16>;
// The states in which a record is being edited, and those in which fields take values.
constexpr TDataSetStates dsEditModes{dsEdit, dsInsert, dsSetKey};
constexpr TDataSetStates dsWriteModes{dsEdit,   dsInsert,   dsSetKey,      dsCalcFields,
                                      dsFilter, dsNewValue, dsInternalCalc};

// The events a dataset sends to its data sources and links. The Info argument of deFieldChange
// and deFocusControl is the field; of deDataSetScroll the number of buffer positions the
// records moved.
enum TDataEvent : uint8_t {
  deFieldChange,
  deRecordChange,
  deDataSetChange,
  deDataSetScroll,
  deLayoutChange,
  deUpdateRecord,
  deUpdateState,
  deCheckBrowseMode,
  dePropertyChange,
  deFieldListChange,
  deFocusControl,
  deParentScroll,
  deConnectChange,
  deReconcileError,
  deDisabledStateChange,
};

enum TGetMode : uint8_t { gmCurrent, gmNext, gmPrior };
enum TGetResult : uint8_t { grOK, grBOF, grEOF, grError };
enum TBookmarkFlag : uint8_t { bfCurrent, bfBOF, bfEOF, bfInserted };

enum TResyncMode : uint8_t { rmExact, rmCenter };
using TResyncModes = Set<TResyncMode, 2>;

enum TLocateOption : uint8_t { loCaseInsensitive, loPartialKey };
using TLocateOptions = Set<TLocateOption, 2>;

enum TBlobStreamMode : uint8_t { bmRead, bmWrite, bmReadWrite };

// The answer of an edit, post or delete error handler.
enum TDataAction : uint8_t { daFail, daAbort, daRetry };

enum TUpdateKind : uint8_t { ukModify, ukInsert, ukDelete };
enum TUpdateAction : uint8_t { uaFail, uaAbort, uaSkip, uaRetry, uaApplied };
enum TUpdateStatus : uint8_t { usUnmodified, usModified, usInserted, usDeleted };

enum TFieldAttribute : uint8_t { faHiddenCol, faReadonly, faRequired, faLink, faUnNamed, faFixed };
using TFieldAttributes = Set<TFieldAttribute, 8>;
const TEnumInfo& FieldAttributeInfo();

enum TProviderFlag : uint8_t { pfInUpdate, pfInWhere, pfInKey, pfHidden };
using TProviderFlags = Set<TProviderFlag, 8>;

enum TPSCommandType : uint8_t {
  ctUnknown,
  ctQuery,
  ctTable,
  ctStoredProc,
  ctSelect,
  ctInsert,
  ctUpdate,
  ctDelete,
  ctDDL,
};

// A record buffer: bytes whose layout belongs to the dataset class that made it.
using TRecordBuffer = Byte*;
// A bookmark as the dataset hands it out: BookmarkSize bytes, or none.
using TBookmark = TBytes;

// The native buffer of date and time fields: the day number of a time stamp (ftDate), the
// milliseconds of the day (ftTime) or the whole time stamp in milliseconds (ftDateTime).
union TDateTimeRec {
  Integer Date;
  Integer Time;
  double DateTime;
};
static_assert(sizeof(TDateTimeRec) == 8);

// Unaligned reads and writes of values in buffers.
template <class T>
T ReadValue(const void* p) {
  T value;
  std::memcpy(&value, p, sizeof(T));
  return value;
}
template <class T>
void WriteValue(void* p, const T& value) {
  std::memcpy(p, &value, sizeof(T));
}

// The next name of a ";"-separated list from the 1-based position pos, without blanks around
// it; pos moves past the ";".
String ExtractFieldName(const String& fields, Integer& pos);
// All names of a ";"-separated list, each without blanks around it.
std::vector<String> SplitNames(const String& names);

// The value of the item one name gives, or for several ";"-separated names a Variant array of
// their values. find gives the item of a name (raising for an unknown one) and get its value;
// every name is found before any value is read.
template <class Find, class Get>
Variant GetNamedValues(const String& names, Find&& find, Get&& get) {
  if (Pos(u";", names) == 0)
    return get(find(Trim(names)));
  std::vector<decltype(find(names))> items;
  for (const String& name : SplitNames(names))
    items.push_back(find(name));
  Variant result = VarArrayCreate({0, static_cast<Integer>(items.size()) - 1}, varVariant);
  for (size_t i = 0; i < items.size(); ++i)
    VarArrayPut(result, get(items[i]), {static_cast<Integer>(i)});
  return result;
}

// Gives the item of one name the value, or the items of several names the elements of the
// array value in order; every name is found before any value is set.
template <class Find, class Set>
void SetNamedValues(const String& names, const Variant& value, Find&& find, Set&& set) {
  if (Pos(u";", names) == 0) {
    set(find(Trim(names)), value);
    return;
  }
  std::vector<decltype(find(names))> items;
  for (const String& name : SplitNames(names))
    items.push_back(find(name));
  for (size_t i = 0; i < items.size(); ++i)
    set(items[i], VarArrayGet(value, {static_cast<Integer>(i)}));
}

} // namespace vcl
