// The query and stored-procedure datasets of the SQL Anywhere driver: their cursor, the
// conversion of one column between the cursor's row image and the framework's field buffer,
// and the catalogue queries they send.
#include "sqlanywhere/OrvAsaDS.h"
#include "base/OrvUtil.h"
#include "platform/designide/Registration.h"
#include "platform/rtl/DateTime.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace vcl;

namespace orv {

VCL_IMPLEMENT_CLASS(TAsaCustomDataset)
VCL_IMPLEMENT_CLASS(
    TAsaDataset,
    {
        Property(u"CursorType", &TAsaDataset::GetCursorType, &TAsaDataset::SetCursorType,
                 TAsaCursorTypeInfo())
            .WithDefault(actDefault),
        Property(u"DataSource", &TAsaDataset::DataSource, &TAsaDataset::SetDataSource),
        Property(u"Params", &TAsaDataset::Params, &TAsaDataset::SetParamsList),
        Property(u"ParamCheck", &TAsaDataset::ParamCheck, &TAsaDataset::SetParamCheck)
            .WithDefault(true),
        Property(u"ReadOnly", &TAsaDataset::ReadOnly, &TAsaDataset::SetReadOnly).WithDefault(true),
        Property(u"Session", &TAsaDataset::Session, &TAsaDataset::SetSession),
        Property(u"SQL", &TAsaDataset::SQL, &TAsaDataset::SetQuery),
        Property(u"SyncInserts", &TAsaDataset::SyncInserts, &TAsaDataset::SetSyncInserts)
            .WithDefault(false),
    })
VCL_IMPLEMENT_CLASS(TAsaCustomStoredProc)
VCL_IMPLEMENT_CLASS(
    TAsaStoredProc,
    {
        Property(u"Params", &TAsaStoredProc::Params, &TAsaStoredProc::SetParamsList),
        Property(u"Session", &TAsaStoredProc::Session, &TAsaStoredProc::SetSession),
        Property(u"StoredProcName", &TAsaStoredProc::StoredProcName, &TAsaStoredProc::SetProcName),
    })

namespace {

// Both datasets' cursor: a TAsaSQL of the dataset that reports failures by its result.
TOrvaneSQL* NewDatasetCursor(TComponent* Owner) {
  TAsaSQL* cursor = TAsaSQL::Create(Owner);
  cursor->SetWantExceptions(false);
  return cursor;
}

bool WantsRowCounts(TOrvaneSession* Session) {
  const auto* session = dynamic_cast<TAsaSession*>(Session);
  return session && session->WantRowCounts();
}

// A binary column's row image holds its length before its bytes, as a varying-bytes field's
// buffer does; a fixed-size field would pad every shorter value.
void UseVaryingBytes(TFieldDefs* Defs) {
  for (Integer i = 0; i < Defs->Count(); ++i)
    if (Defs->Items(i)->DataType() == ftBytes)
      Defs->Items(i)->SetDataType(ftVarBytes);
}

// An SQL string literal of the text.
String QuotedLiteral(const String& Text) {
  String result = u"'";
  for (char16_t c : Text) {
    result += c;
    if (c == u'\'')
      result += c;
  }
  return result + u"'";
}

// The length of Text cut to at most Limit code units without splitting a surrogate pair.
size_t Utf16Cut(std::u16string_view Text, size_t Limit) {
  if (Text.size() <= Limit)
    return Text.size();
  return Limit > 0 && Text[Limit - 1] >= 0xD800 && Text[Limit - 1] <= 0xDBFF ? Limit - 1 : Limit;
}

Integer FieldSizeOf(const TOrvaneFieldDef* Def, Integer Adjust) {
  return std::max(Def->Size() - Adjust, 0);
}

TDateTime RowDateTime(const Byte* RecBuf) {
  return GetAsaTimeStamp(ReadValue<Tsqldatetime>(RecBuf));
}

void PutRowDateTime(Byte* RecBuf, bool WithDate, TDateTime Value) {
  Tsqldatetime stamp{};
  PutAsaTimeStamp(WithDate, Value, stamp);
  WriteValue(RecBuf, stamp);
}

void AsaRecBufToField(const TOrvaneFieldDef* Def, const Byte* RecBuf, void* FieldBuf) {
  auto* field = static_cast<Byte*>(FieldBuf);
  const Integer size = Def->Size();
  switch (Def->DataType()) {
  case otString:
    std::memcpy(field, RecBuf, static_cast<size_t>(size));
    break;
  // Numbers have the sizes of their types: copies of a known size need no call.
  case otInteger:
    std::memcpy(field, RecBuf, 4);
    break;
  case otInt64:
  case otFloat:
  case otCurrency:
    std::memcpy(field, RecBuf, 8);
    break;
  case otDate:
    WriteValue(field, DateTimeToTimeStamp(RowDateTime(RecBuf)).Date);
    break;
  case otTime:
    WriteValue(field, DateTimeToTimeStamp(RowDateTime(RecBuf)).Time);
    break;
  case otDateTime:
    WriteValue(field, TimeStampToMSecs(DateTimeToTimeStamp(RowDateTime(RecBuf))));
    break;
  case otBoolean:
    WriteValue<uint16_t>(field, RecBuf[0] != 0 ? 1 : 0);
    break;
  case otBinary: {
    const uint16_t length =
        static_cast<uint16_t>(std::min<Integer>(ReadValue<uint16_t>(RecBuf), FieldSizeOf(Def, 2)));
    WriteValue(field, length);
    std::memcpy(field + 2, RecBuf + 2, length);
    break;
  }
  case otWideString: {
    const char* text = reinterpret_cast<const char*>(RecBuf);
    const String wide = Utf8ToString(std::string_view(text, strnlen(text, size)));
    const size_t length =
        Utf16Cut(wide, static_cast<size_t>(std::clamp<Integer>(Def->DisplayLen(), 0, 0xFFFF)));
    std::memcpy(field, wide.data(), length * sizeof(char16_t));
    WriteValue<char16_t>(field + length * sizeof(char16_t), 0);
    break;
  }
  default:
    break;
  }
}

// The prefix of the row image that AsaRecBufToField copies as it is.
Integer AsaRecBufFieldSize(const TOrvaneFieldDef* Def) {
  switch (Def->DataType()) {
  case otString:
    return Def->Size();
  case otInteger:
    return 4;
  case otInt64:
  case otFloat:
  case otCurrency:
    return 8;
  default:
    return 0;
  }
}

void AsaFieldToRecBuf(const TOrvaneFieldDef* Def, Byte* RecBuf, const void* FieldBuf) {
  const auto* field = static_cast<const Byte*>(FieldBuf);
  const Integer size = Def->Size();
  switch (Def->DataType()) {
  case otString:
    std::memcpy(RecBuf, field, static_cast<size_t>(FieldSizeOf(Def, 1)));
    break;
  case otInteger:
  case otInt64:
  case otFloat:
  case otCurrency:
    std::memcpy(RecBuf, field, static_cast<size_t>(size));
    break;
  case otDate:
    PutRowDateTime(RecBuf, true, TimeStampToDateTime({0, ReadValue<Integer>(field)}));
    break;
  case otTime:
    PutRowDateTime(RecBuf, false, TimeStampToDateTime({ReadValue<Integer>(field), DateDelta}));
    break;
  case otDateTime:
    // A value that is no time stamp raises the conversion's error: nothing is written.
    PutRowDateTime(RecBuf, true,
                   TimeStampToDateTime(MSecsToTimeStamp(std::nearbyint(ReadValue<double>(field)))));
    break;
  case otBoolean:
    RecBuf[0] = ReadValue<uint16_t>(field) != 0 ? 1 : 0;
    break;
  case otBinary: {
    const uint16_t length =
        static_cast<uint16_t>(std::min<Integer>(ReadValue<uint16_t>(field), FieldSizeOf(Def, 2)));
    WriteValue(RecBuf, length);
    std::memcpy(RecBuf + 2, field + 2, length);
    break;
  }
  case otWideString: {
    const auto* text = reinterpret_cast<const char16_t*>(field);
    const size_t limit = static_cast<size_t>(std::clamp<Integer>(Def->DisplayLen(), 0, 0xFFFF));
    size_t units = 0;
    while (units < limit && ReadValue<char16_t>(field + units * sizeof(char16_t)) != 0)
      ++units;
    String wide(units, u'\0');
    std::memcpy(wide.data(), text, units * sizeof(char16_t));
    const Utf8String utf8 = StringToUtf8(wide);
    const size_t length = vcl::Utf8CutLength(utf8, static_cast<size_t>(FieldSizeOf(Def, 1)));
    std::memcpy(RecBuf, utf8.data(), length);
    if (size > 0)
      RecBuf[std::min<size_t>(length, static_cast<size_t>(size) - 1)] = 0;
    break;
  }
  default:
    break;
  }
}

} // namespace

// The query dataset

TOrvaneSQL* TAsaCustomDataset::CreateOrvaneSQL() {
  return NewDatasetCursor(this);
}

void TAsaCustomDataset::RecBufToField(TOrvaneFieldDef* FieldDef, Byte* RecBuf, void* FieldBuf) {
  AsaRecBufToField(FieldDef, RecBuf, FieldBuf);
}

void TAsaCustomDataset::FieldToRecBuf(TOrvaneFieldDef* FieldDef, Byte* RecBuf,
                                      const void* FieldBuf) {
  AsaFieldToRecBuf(FieldDef, RecBuf, FieldBuf);
}

Integer TAsaCustomDataset::RecBufFieldSize(TOrvaneFieldDef* FieldDef) {
  return AsaRecBufFieldSize(FieldDef);
}

void TAsaCustomDataset::InternalInitFieldDefs() {
  inherited::InternalInitFieldDefs();
  UseVaryingBytes(FieldDefs());
}

bool TAsaCustomDataset::IsSequenced() {
  return inherited::IsSequenced() && WantsRowCounts(GetSession());
}

TAsaCursorType TAsaCustomDataset::GetCursorType() const {
  return static_cast<TAsaSQL*>(FOrvaneSQL)->CursorType();
}

void TAsaCustomDataset::SetCursorType(TAsaCursorType Value) {
  if (Value == GetCursorType())
    return;
  CheckInactive();
  static_cast<TAsaSQL*>(FOrvaneSQL)->SetCursorType(Value);
}

void TAsaCustomDataset::QueryUniqueFields(String& Value) {
  Value = u"select column_name from sys.syscolumn, sys.systable where "
          u"(sys.systable.table_id=sys.syscolumn.table_id) and "
          u"(sys.systable.table_name=:table_name) and (pkey='Y')";
  // Tables of one name may belong to several owners: the key is that of the statement's own.
  const String owner = OrvGetTableOwnerFromSQL(FSQL->Text());
  if (!owner.empty())
    Value += u" and (sys.systable.creator=(select user_id from sys.sysuserperms where "
             u"user_name=" +
             QuotedLiteral(owner) + u"))";
}

Integer TAsaCustomDataset::PSExecuteStatement(const String& ASQL, TParams* AParams,
                                              TDataSet** ResultSet) {
  const bool previous = SetDBFlag(4, true);
  Integer rows = 0;
  TryFinally(
      [&] {
        TAsaCustomDataset* statement = TAsaCustomDataset::Create(nullptr);
        bool handedOver = false;
        TryFinally(
            [&] {
              statement->SetSession(GetSession());
              statement->SQL()->SetText(ASQL);
              // Values go out one per parameter when the text marks its variables with "?",
              // so that two parameters of one name each reach their own marker.
              const bool positional = statement->Params()->Count() == 0;
              if (AParams)
                statement->Params()->Assign(AParams);
              if (positional)
                for (Integer i = 0; i < statement->Params()->Count(); ++i)
                  statement->Params()->Items(i)->SetName(u"?");
              if (ResultSet) {
                statement->Open();
                *ResultSet = statement;
                handedOver = true;
              } else {
                statement->ExecSQL();
              }
              rows = statement->RowsAffected();
            },
            [&] {
              if (!handedOver)
                statement->Free();
            });
      },
      [&] { SetDBFlag(4, previous); });
  return rows;
}

// The stored-procedure dataset

TOrvaneSQL* TAsaCustomStoredProc::CreateOrvaneSQL() {
  return NewDatasetCursor(this);
}

void TAsaCustomStoredProc::RecBufToField(TOrvaneFieldDef* FieldDef, Byte* RecBuf, void* FieldBuf) {
  AsaRecBufToField(FieldDef, RecBuf, FieldBuf);
}

void TAsaCustomStoredProc::FieldToRecBuf(TOrvaneFieldDef* FieldDef, Byte* RecBuf,
                                         const void* FieldBuf) {
  AsaFieldToRecBuf(FieldDef, RecBuf, FieldBuf);
}

Integer TAsaCustomStoredProc::RecBufFieldSize(TOrvaneFieldDef* FieldDef) {
  return AsaRecBufFieldSize(FieldDef);
}

void TAsaCustomStoredProc::InternalInitFieldDefs() {
  inherited::InternalInitFieldDefs();
  UseVaryingBytes(FieldDefs());
}

bool TAsaCustomStoredProc::IsSequenced() {
  return inherited::IsSequenced() && WantsRowCounts(GetSession());
}

String TAsaCustomStoredProc::QuerySPParamList(const String& Owner) {
  String text =
      u"select parm_name, (if (parm_mode_in='Y' and parm_mode_out='N' and parm_type=0) then 1 "
      u"else (if (parm_mode_in='Y' and parm_mode_out='Y' and parm_type=0) then 2 else (if "
      u"(parm_mode_in='N' and parm_mode_out='Y' and parm_type=0) then 3 else (if "
      u"(parm_mode_in='N' and parm_mode_out='Y' and parm_type=4) then 4 else 0 endif) endif) "
      u"endif) endif) as parm_type, domain_id as data_type from sys.sysprocedure pr, "
      u"sys.sysprocparm pp, sys.sysuserperms up where pr.proc_id=pp.proc_id and "
      u"creator=user_id and proc_name=:proc_name ";
  if (!Owner.empty())
    text += u"and user_name=" + QuotedLiteral(Owner) + u" ";
  return text + u"order by pp.proc_id, parm_id";
}

void TAsaCustomStoredProc::BuildSPCallStatement(const String& ResultParam,
                                                const String& Arguments) {
  if (!ResultParam.empty())
    FSQL->Add(Format(u"%s = call %s(%s)", {ResultParam, FProcName, Arguments}));
  else
    FSQL->Add(Format(u"call %s(%s)", {FProcName, Arguments}));
}

void TAsaCustomStoredProc::GetCursor(bool IsQuery) {
  if (IsQuery && SPNeedsLateDescribe())
    static_cast<TAsaSQL*>(FOrvaneSQL)->SetResumable(true);
  inherited::GetCursor(IsQuery);
}

bool TAsaCustomStoredProc::SPNeedsLateDescribe() {
  Owned<TOrvaneSQL> cursor(CreateOrvaneSQL());
  cursor->SetSession(GetSession());
  String owner;
  String name;
  SplitProcName(owner, name);
  String text = u"select proc_defn from sys.sysprocedure, sys.sysuserperms where "
                u"creator=user_id and proc_name=:proc_name";
  if (!owner.empty())
    text += u" and user_name=" + QuotedLiteral(owner) + u" ";
  if (!cursor->OpenRead(text, {Variant(name)}))
    return false;
  const String definition = VarToStr(cursor->GetFieldValue(u"proc_defn"));
  cursor->Close();
  const size_t out = definition.find(u"out");
  const size_t result = definition.find(u"result(");
  return out != String::npos && result != String::npos && out < result;
}

void OrvAsaDSInitialization() {
  RegisterClasses({TAsaDataset::StaticClass(), TAsaStoredProc::StaticClass()});
}

void OrvAsaDSFinalization() {
  UnRegisterClass(TAsaStoredProc::StaticClass());
  UnRegisterClass(TAsaDataset::StaticClass());
}

void OrvAsaDS::Register() {
  RegisterComponents(u"Orvane", {TAsaDataset::StaticClass(), TAsaStoredProc::StaticClass()});
}

} // namespace orv
