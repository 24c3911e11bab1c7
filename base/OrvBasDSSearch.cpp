// Searching the result set row by row through the cursor: Locate and its variants, Lookup,
// FindKey and FindNearest, the one search loop behind them, and the two field lists it uses,
// the leading ORDER BY fields and the fields that find an inserted row again.
//
// Keys and rows are compared in the driver's row format. Texts are equal by the user's locale
// and ordered by their bytes: the engine sorts text columns by the code points of their UTF-8
// text, and the ORDER BY shortcut must stop where the engine's order says.
#include "base/OrvBasDS.h"
#include "base/OrvUtil.h"
#include "platform/db/DBConsts.h"
#include "platform/os/Locale.h"
#include "platform/rtl/Convert.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

using namespace vcl;

namespace orv {

namespace {

template <class T>
Integer Order(T Key, T Row) {
  return Key < Row ? -1 : (Row < Key ? 1 : 0);
}

// The zero-terminated text in a column of Size bytes.
std::string_view TextAt(const Byte* Place, Integer Size) {
  const char* text = reinterpret_cast<const char*>(Place);
  return {text, strnlen(text, static_cast<size_t>(std::max(Size, 0)))};
}

// The bytes of the first Units UTF-16 code units of a UTF-8 text.
std::string_view Utf8Prefix(std::string_view Text, Integer Units) {
  size_t end = 0;
  while (end < Text.size() && Units > 0) {
    const auto lead = static_cast<unsigned char>(Text[end]);
    const size_t length = lead < 0xC0 ? 1 : (lead < 0xE0 ? 2 : (lead < 0xF0 ? 3 : 4));
    Units -= length == 4 ? 2 : 1;
    end += length;
  }
  return Text.substr(0, std::min(end, Text.size()));
}

// Texts of printable ASCII alone differ by the user's locale exactly where their bytes differ
// (with case ignored, where their bytes folded to one case differ); no collator is needed.
bool PrintableAscii(std::string_view Text) {
  return std::all_of(Text.begin(), Text.end(), [](char c) { return c >= 0x20 && c < 0x7F; });
}

bool SameAsciiIgnoringCase(std::string_view A, std::string_view B) {
  const auto fold = [](char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; };
  return A.size() == B.size() && std::equal(A.begin(), A.end(), B.begin(),
                                            [&](char a, char b) { return fold(a) == fold(b); });
}

// A wild key is a partial one, with case ignored when asked.
TLocateOptions WildOptions(bool CaseInsensitive) {
  TLocateOptions options{loPartialKey};
  if (CaseInsensitive)
    options.Include(loCaseInsensitive);
  return options;
}

bool IsTextField(const TField* Field) {
  return Field->DataType() == ftString || Field->DataType() == ftWideString;
}

// What the comparison of every row needs of one key field.
struct TKeyPart {
  TOrvaneFieldDef* Def;
  TFieldType Type;
  Integer Size;
  Integer Column;
  bool KeyPresent;
  bool Descending;
};

} // namespace

// The field lists

void TOrvaneDataset::UpdateIndexFields() {
  FIndexFields->Clear();
  String directions;
  const String items = OrvGetOrderByFromSQL(TrimSQL(FText), directions);
  for (Integer i = 1;; ++i) {
    // An item by column number names no field; the rows are not in the order of the items after
    // it alone, so the index fields end there.
    const String item = OrvExtractField(items, u";", i);
    if (item.empty() || !FindField(item))
      break;
    FIndexFields->Add(item, OrvExtractField(directions, u";", i) == u"DESC");
  }
}

void TOrvaneDataset::UpdateKeyFields() {
  FKeyFields->Clear();
  if (ComponentState().Contains(csDesigning) || !FSyncInserts || !CanModify())
    return;
  Owned<TOrvaneSQL> keys(CreateOrvaneSQL());
  keys->SetSession(GetSession());
  String query;
  QueryUniqueFields(query);
  const String table = FOrvaneSQL->TableName();
  if (!table.empty() && !query.empty()) {
    // A catalogue query that fails gives no key fields, not an error.
    try {
      for (bool row = keys->OpenRead(query, {table}); row; row = keys->Next()) {
        const String name = TrimRight(VarToStr(keys->GetFieldValue(u"column_name")));
        if (TField* field = FindField(name))
          FKeyFields->Add(field);
      }
      keys->Close();
    } catch (const Exception&) {
      FKeyFields->Clear();
    }
  }
  if (FKeyFields->Count() == 0)
    for (Integer i = 0; i < FieldCount(); ++i)
      FKeyFields->Add(Fields()->Fields(i));
}

// Comparing keys with rows

bool TOrvaneDataset::MapsToIndex(TList* KeyFields, bool Wild) {
  if (!FIndexedLocate || KeyFields->Count() > FIndexFields->Count())
    return false;
  for (Integer i = 0; i < KeyFields->Count(); ++i) {
    const auto* field = static_cast<TField*>(KeyFields->Items(i));
    if (!AnsiSameText(field->FieldName(), FIndexFields->GetItem(i)->Name()))
      return false;
    if (Wild && IsTextField(field))
      return false;
  }
  return true;
}

Integer TOrvaneDataset::CompareNulls(Byte* KeyNulls, Byte* RowNulls, Integer FieldNo) {
  const bool keyPresent = !FOrvaneSQL->GetNullIndicator(KeyNulls, FieldNo);
  const bool rowPresent = !FOrvaneSQL->GetNullIndicator(RowNulls, FieldNo);
  return keyPresent == rowPresent ? 0 : (keyPresent ? 1 : -1);
}

Integer TOrvaneDataset::CompareStringValue(const String& S1, const String& S2, Integer Len,
                                           bool CaseInsensitive, bool Wild) {
  if (Wild) {
    if (CaseInsensitive)
      return AnsiUpperCase(S2).find(AnsiUpperCase(S1)) != String::npos ? 0 : 1;
    return S2.find(S1) != String::npos ? 0 : 1;
  }
  const Cardinal flags = SORT_STRINGSORT | (CaseInsensitive ? NORM_IGNORECASE : 0);
  const auto length = [Len](const String& s) {
    return Len < 0 ? Integer(-1) : std::min(Len, static_cast<Integer>(s.size()));
  };
  return CompareStringW(LOCALE_USER_DEFAULT, flags, S1.c_str(), length(S1), S2.c_str(),
                        length(S2)) -
         2;
}

Integer TOrvaneDataset::CompareValues(Byte* Key, Byte* Row, Integer Size, TOrvaneFieldDef* Def,
                                      TFieldType FieldType, bool CaseInsensitive, bool Wild) {
  switch (FieldType) {
  case ftString:
  case ftWideString: {
    const auto decode = [FieldType](std::string_view text) {
      return FieldType == ftString ? AnsiToString(text) : Utf8ToString(text);
    };
    const std::string_view key = TextAt(Key, Def->Size());
    std::string_view row = TextAt(Row, Def->Size());
    if (Wild)
      return CompareStringValue(decode(key), decode(row), -1, CaseInsensitive, true);
    if (Size >= 0)
      row = Utf8Prefix(row, Size);
    if (key == row)
      return 0;
    const Integer order = Order(key, row);
    if (PrintableAscii(key) && PrintableAscii(row))
      return CaseInsensitive && SameAsciiIgnoringCase(key, row) ? 0 : order;
    // A failed comparison counts as unequal.
    return CompareStringValue(decode(key), decode(row), -1, CaseInsensitive, false) == 0 ? 0
                                                                                         : order;
  }
  case ftSmallint:
  case ftInteger:
  case ftWord:
  case ftAutoInc:
    return Order(ReadValue<Integer>(Key), ReadValue<Integer>(Row));
  case ftLargeint:
    return Order(ReadValue<Int64>(Key), ReadValue<Int64>(Row));
  case ftFloat:
  case ftCurrency:
  case ftBCD:
    return Order(ReadValue<double>(Key), ReadValue<double>(Row));
  case ftBoolean:
    return Order(Key[0], Row[0]);
  case ftDate:
  case ftTime:
  case ftDateTime: {
    TDateTimeRec key{};
    TDateTimeRec row{};
    RecBufToField(Def, Key, &key);
    RecBufToField(Def, Row, &row);
    return FieldType == ftDateTime ? Order(key.DateTime, row.DateTime) : Order(key.Date, row.Date);
  }
  case ftBytes:
  case ftVarBytes: {
    // Equal when the row's bytes begin the key and the key holds only zeros after them: a
    // value of a fixed-size bytes field comes padded with zeros. Varying bytes are equal only
    // with their length.
    const Integer most = std::max(Size - 2, 0);
    const Integer keyLength = std::min<Integer>(ReadValue<uint16_t>(Key), most);
    const Integer rowLength = std::min<Integer>(ReadValue<uint16_t>(Row), most);
    if (rowLength > keyLength || !std::equal(Row + 2, Row + 2 + rowLength, Key + 2) ||
        (FieldType == ftVarBytes && rowLength != keyLength))
      return 1;
    return std::all_of(Key + 2 + rowLength, Key + 2 + keyLength, [](Byte b) { return b == 0; }) ? 0
                                                                                                : 1;
  }
  default:
    // Long values are not in the row image: the search loop matches NULL with NULL only.
    return 0;
  }
}

// The search loop

bool TOrvaneDataset::LocateRecordForKey(TList* KeyFields, TRecordBuffer Buffer,
                                        bool CaseInsensitive, bool Partial, bool Wild, bool Nearest,
                                        bool MoveCursor, bool CheckIndex, bool StartAtCurrent,
                                        bool NoRewind) {
  if (!KeyFields || KeyFields->Count() == 0 || !Buffer)
    return false;
  // A case-insensitive text key does not follow the engine's order of texts, which keeps the
  // cases apart.
  const bool useIndex = !CheckIndex || MapsToIndex(KeyFields, Wild || CaseInsensitive);
  TOrvaneSQL* cursor = FOrvaneSQL;
  Byte* keyNulls = Buffer + FNullsBufferOfs;
  std::vector<TKeyPart> parts;
  for (Integer i = 0; i < KeyFields->Count(); ++i) {
    auto* field = static_cast<TField*>(KeyFields->Items(i));
    TOrvaneFieldDef* def = field->FieldNo() > 0 ? ColumnOf(field) : nullptr;
    if (!def)
      return false;
    TKeyPart part{def,
                  field->DataType(),
                  def->Size(),
                  field->FieldNo() - 1,
                  false,
                  useIndex && i < FIndexFields->Count() && FIndexFields->GetItem(i)->Descending()};
    part.KeyPresent = !cursor->GetNullIndicator(keyNulls, part.Column);
    if (IsTextField(field)) {
      const std::string_view key = TextAt(Buffer + def->Offset(), def->Size());
      part.Size = Partial ? static_cast<Integer>(Utf8ToString(key).size()) : -1;
    }
    parts.push_back(part);
  }

  Integer found = -1;
  bool ended = false;
  bool fetched = StartAtCurrent && cursor->Curr();
  if (!fetched) {
    StartAtCurrent = false;
    if (!NoRewind)
      cursor->MoveToFirst();
    fetched = cursor->Next();
  }
  while (fetched) {
    Byte* row = cursor->CurrBuffer();
    Byte* rowNulls = cursor->CurrNullsBuffer();
    for (size_t i = 0; i < parts.size(); ++i) {
      const TKeyPart& part = parts[i];
      Integer cmp = CompareNulls(keyNulls, rowNulls, part.Column);
      const bool rowPresent = cmp == 0 ? part.KeyPresent : cmp < 0;
      if (cmp == 0) {
        const Integer offset = part.Def->Offset();
        cmp = IsBlobType(part.Type) ? (rowPresent ? 1 : 0)
                                    : CompareValues(Buffer + offset, row + offset, part.Size,
                                                    part.Def, part.Type, CaseInsensitive, Wild);
      }
      if (part.Descending)
        cmp = -cmp;
      if (cmp < 0 && rowPresent) {
        // The row sorts after the key.
        if (Nearest)
          found = cursor->RowPos();
        else if (useIndex && !StartAtCurrent)
          ended = true;
        break;
      }
      if (cmp != 0)
        break;
      if (i + 1 == parts.size())
        found = cursor->RowPos();
    }
    if (found >= 0 || ended)
      break;
    if (StartAtCurrent) {
      cursor->MoveToFirst();
      StartAtCurrent = false;
    }
    fetched = cursor->Next();
  }
  if (found < 0)
    return false;
  if (MoveCursor)
    return cursor->MoveTo(found);
  CopyCursorToRecord(Buffer);
  return true;
}

bool TOrvaneDataset::LocateRecord(const String& KeyFields, const Variant& KeyValues,
                                  TLocateOptions Options, bool Wild, bool MoveCursor,
                                  bool NoRewind) {
  CheckBrowseMode();
  CursorPosChanged();
  if (MoveCursor)
    UpdateCursorPos();
  TRecordBuffer buffer = TempBuffer();
  Owned<TList> fields(TList::Create());
  GetFieldList(fields.get(), KeyFields);
  const TDataSetState saved = SetTempState(dsFilter);
  FFilterBuffer = buffer;
  TryFinally(
      [&] {
        InitRecord(buffer);
        const Integer count = fields->Count();
        const Integer low = count == 1 ? 0 : VarArrayLowBound(KeyValues, 1);
        for (Integer i = 0; i < count; ++i) {
          auto* field = static_cast<TField*>(fields->Items(i));
          Variant value = count == 1 ? KeyValues : VarArrayGet(KeyValues, {low + i});
          // The key is NULL already; a long field could not even be given NULL here.
          if (VarIsNull(value) || VarIsEmpty(value))
            continue;
          // A 64-bit integer stays exact; other numbers arrive as doubles.
          if (field->DataType() == ftLargeint) {
            try {
              value = VarIsOrdinal(value) ? VarAsType(value, varInt64) : Variant(value.AsDouble());
            } catch (const EVariantError&) {
              DatabaseErrorFmt(SFieldValueError, {field->DisplayName()}, this);
            }
          }
          field->SetValue(value);
        }
      },
      [&] { RestoreState(saved); });
  return LocateRecordForKey(fields.get(), buffer, Options.Contains(loCaseInsensitive),
                            Options.Contains(loPartialKey), Wild, false, MoveCursor, true,
                            !NoRewind, NoRewind);
}

// The public searches

bool TOrvaneDataset::LocateAndScroll(const String& KeyFields, const Variant& KeyValues,
                                     TLocateOptions Options, bool Wild, bool NoRewind) {
  DoBeforeScroll();
  const bool found = LocateRecord(KeyFields, KeyValues, Options, Wild, true, NoRewind);
  if (found) {
    Resync({rmExact, rmCenter});
    DoAfterScroll();
  } else if (FIsLast) {
    FOrvaneSQL->MoveToLast();
  }
  return found;
}

bool TOrvaneDataset::Locate(const String& KeyFields, const Variant& KeyValues,
                            TLocateOptions Options) {
  return LocateAndScroll(KeyFields, KeyValues, Options, false, false);
}

bool TOrvaneDataset::LocateNext(const String& KeyFields, const Variant& KeyValues,
                                TLocateOptions Options) {
  return LocateAndScroll(KeyFields, KeyValues, Options, false, true);
}

bool TOrvaneDataset::LocateWild(const String& KeyFields, const Variant& KeyValues,
                                bool CaseInsensitive) {
  return LocateAndScroll(KeyFields, KeyValues, WildOptions(CaseInsensitive), true, false);
}

bool TOrvaneDataset::LocateNextWild(const String& KeyFields, const Variant& KeyValues,
                                    bool CaseInsensitive) {
  return LocateAndScroll(KeyFields, KeyValues, WildOptions(CaseInsensitive), true, true);
}

Variant TOrvaneDataset::Lookup(const String& KeyFields, const Variant& KeyValues,
                               const String& ResultFields) {
  Variant result = Null();
  if (LocateRecord(KeyFields, KeyValues, {}, false, false, false)) {
    const TDataSetState saved = SetTempState(dsCalcFields);
    TryFinally(
        [&] {
          CalculateFields(TempBuffer());
          result = GetFieldValue(ResultFields);
        },
        [&] { RestoreState(saved); });
  }
  if (FIsLast)
    FOrvaneSQL->MoveToLast();
  return result;
}

void TOrvaneDataset::SetKeyFields(const VarArgs& KeyValues) {
  if (FIndexFields->Count() == 0)
    DatabaseError(SOrvNoMissingOrderBy, this);
  FIndexBuffer = TempBuffer();
  const TDataSetState saved = SetTempState(dsFilter);
  FFilterBuffer = FIndexBuffer;
  TryFinally(
      [&] {
        InitRecord(FIndexBuffer);
        const Integer count =
            std::min(FIndexFields->Count(), static_cast<Integer>(KeyValues.size()));
        for (Integer i = 0; i < count; ++i) {
          const Variant& value = KeyValues[static_cast<size_t>(i)];
          if (!VarIsNull(value) && !VarIsEmpty(value))
            FIndexFields->Fields()->Items(i)->AssignValue(value);
        }
      },
      [&] { RestoreState(saved); });
}

bool TOrvaneDataset::GotoKey() {
  CheckBrowseMode();
  CursorPosChanged();
  const bool found = LocateRecordForKey(FIndexFields->Fields(), FIndexBuffer, false, false, false,
                                        false, true, false, false, false);
  if (found)
    Resync({rmExact, rmCenter});
  else if (FIsLast)
    FOrvaneSQL->MoveToLast();
  return found;
}

void TOrvaneDataset::GotoNearest() {
  CheckBrowseMode();
  CursorPosChanged();
  LocateRecordForKey(FIndexFields->Fields(), FIndexBuffer, false, false, false, true, true, false,
                     false, false);
  Resync({rmCenter});
}

bool TOrvaneDataset::FindKey(const VarArgs& KeyValues) {
  CheckBrowseMode();
  SetKeyFields(KeyValues);
  return GotoKey();
}

void TOrvaneDataset::FindNearest(const VarArgs& KeyValues) {
  CheckBrowseMode();
  SetKeyFields(KeyValues);
  GotoNearest();
}

} // namespace orv
