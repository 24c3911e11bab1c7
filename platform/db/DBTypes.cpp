/*
 * Supplies the name tables of three field enumerations, the test for blob types and the splitting
 * of ";"-separated name lists.
 */
#include "platform/db/DBTypes.h"

namespace vcl {

// The names stand in the order of the enumerators; a value added to TFieldType needs its name at
// the same place here.
const TEnumInfo& FieldTypeInfo() {
  static const TEnumInfo info{
      u"TFieldType",
      {u"ftUnknown",  u"ftString",     u"ftSmallint", u"ftInteger", u"ftWord", u"ftBoolean",
       u"ftFloat",    u"ftCurrency",   u"ftBCD",      u"ftDate",    u"ftTime", u"ftDateTime",
       u"ftBytes",    u"ftVarBytes",   u"ftAutoInc",  u"ftBlob",    u"ftMemo", u"ftGraphic",
       u"ftLargeint", u"ftWideString", u"ftWideMemo"}};
  return info;
}

const TEnumInfo& FieldKindInfo() {
  static const TEnumInfo info{u"TFieldKind",
                              {u"fkData", u"fkCalculated", u"fkLookup", u"fkInternalCalc"}};
  return info;
}

const TEnumInfo& FieldAttributeInfo() {
  static const TEnumInfo info{
      u"TFieldAttribute",
      {u"faHiddenCol", u"faReadonly", u"faRequired", u"faLink", u"faUnNamed", u"faFixed"}};
  return info;
}

bool IsBlobType(TFieldType type) {
  switch (type) {
  case ftBlob:
  case ftMemo:
  case ftGraphic:
  case ftWideMemo:
    return true;
  default:
    return false;
  }
}

String ExtractFieldName(const String& fields, Integer& pos) {
  Integer i = pos;
  while (i <= Length(fields) && fields[static_cast<size_t>(i - 1)] != u';')
    ++i;
  // For "A; B" the first call gives "A" and moves pos from 1 to 3; the second gives "B" and leaves
  // pos at 5, past the end.
  String result = Trim(Copy(fields, pos, i - pos));
  if (i <= Length(fields))
    ++i;
  pos = i;
  return result;
}

// A trailing ";" adds no name, but "A;;B" yields an empty one in the middle.
std::vector<String> SplitNames(const String& names) {
  std::vector<String> result;
  Integer pos = 1;
  while (pos <= Length(names))
    result.push_back(ExtractFieldName(names, pos));
  return result;
}

} // namespace vcl
