// The stored-procedure dataset: parameters described from the catalogue, the call statement
// built from them, running or opening the procedure, and its output values.
#include "base/OrvBasDS.h"
#include "platform/rtl/Convert.h"

#include <iterator>

using namespace vcl;

namespace orv {

VCL_IMPLEMENT_CLASS(TOrvaneCustomStoredProc)

namespace {

// Letters, digits and the characters names may hold besides; any character outside ASCII
// counts as a letter.
bool IsIdentifierChar(char16_t C) {
  return (C >= u'a' && C <= u'z') || (C >= u'A' && C <= u'Z') || (C >= u'0' && C <= u'9') ||
         C == u'_' || C == u'$' || C == u'#' || C == u'@' || C >= 0x80;
}

bool IsPlainIdentifier(const String& Name) {
  return !Name.empty() && std::all_of(Name.begin(), Name.end(), IsIdentifierChar);
}

// A plain identifier, or a double-quoted one with every quote inside it doubled.
bool IsIdentifier(const String& Name) {
  if (Name.size() < 2 || Name.front() != u'"' || Name.back() != u'"')
    return IsPlainIdentifier(Name);
  for (size_t i = 1; i + 1 < Name.size(); ++i)
    if (Name[i] == u'"' && Name[++i] != u'"')
      return false;
  return Name.size() > 2;
}

// The position of the first full stop outside double quotes, or npos.
size_t OwnerSeparator(const String& Name) {
  bool quoted = false;
  for (size_t i = 0; i < Name.size(); ++i) {
    if (Name[i] == u'"')
      quoted = !quoted;
    else if (Name[i] == u'.' && !quoted)
      return i;
  }
  return String::npos;
}

// A double-quoted name as the catalogue holds it: without its quotes, the doubled ones single.
String Unquoted(const String& Name) {
  if (Name.size() < 2 || Name.front() != u'"' || Name.back() != u'"')
    return Name;
  String result;
  for (size_t i = 1; i + 1 < Name.size(); ++i) {
    result += Name[i];
    if (Name[i] == u'"')
      ++i;
  }
  return result;
}

// The parameter's name in the call statement: its alias less one leading "@".
String CallName(const TOrvaneParam* Param) {
  const String& alias = Param->Alias();
  return alias.starts_with(u'@') ? alias.substr(1) : alias;
}

} // namespace

TOrvaneFieldTypes OrvDomainDataType(Integer Domain) {
  static constexpr TOrvaneFieldTypes kinds[] = {
      otUnknown, otInteger, otInteger, otFloat,   otFloat,  otFloat,    otDate,    otString,
      otString,  otString,  otMemo,    otBinary,  otBlob,   otDateTime, otTime,    otUnknown,
      otUnknown, otUnknown, otUnknown, otInteger, otInt64,  otInteger,  otInteger, otInt64,
      otBoolean, otUnknown, otUnknown, otFloat,   otBinary, otUnknown,  otBoolean, otUnknown,
      otString,  otString,  otString,  otString,  otMemo};
  static_assert(std::size(kinds) == 37);
  return Domain >= 0 && Domain < Integer(std::size(kinds)) ? kinds[Domain] : otUnknown;
}

void TOrvaneCustomStoredProc::SetProcName(const String& Value) {
  if (ComponentState().Contains(csLoading)) {
    FProcName = Value;
    return;
  }
  CheckInactive();
  if (Value == FProcName)
    return;
  FProcName = Trim(Value);
  SetPrepared(false);
  FParams->Clear();
  FSQL->Clear();
}

void TOrvaneCustomStoredProc::Loaded() {
  inherited::Loaded();
  FProcName = Trim(FProcName);
}

void TOrvaneCustomStoredProc::SplitProcName(String& Owner, String& Name) const {
  const size_t stop = OwnerSeparator(FProcName);
  if (stop == String::npos) {
    Owner.clear();
    Name = Unquoted(FProcName);
  } else {
    Owner = Unquoted(Trim(FProcName.substr(0, stop)));
    Name = Unquoted(FProcName.substr(stop + 1));
  }
}

// Described parameters

void TOrvaneCustomStoredProc::CreateParamDesc() {
  TryFinally(
      [this] {
        Owned<TOrvaneSQL> cursor(CreateOrvaneSQL());
        cursor->SetSession(GetSession());
        String owner;
        String name;
        SplitProcName(owner, name);
        // Failures come back by result: the list then stays empty.
        if (!cursor->Open(QuerySPParamList(owner), {Variant(name)}, true))
          return;
        while (cursor->Next()) {
          const Integer role = cursor->GetFieldValue(u"parm_type").AsInteger();
          if (role <= optUnknown || role > optResult)
            continue;
          const String paramName = TrimRight(VarToStr(cursor->GetFieldValue(u"parm_name")));
          TOrvaneParam* param = TOrvaneParam::Create(FParams, paramName);
          param->SetAlias(paramName);
          param->SetDataType(OrvDomainDataType(cursor->GetFieldValue(u"data_type").AsInteger()));
          param->SetParamType(static_cast<TOrvaneParamType>(role));
        }
        cursor->Close();
      },
      [this] { SetServerParams(); });
}

// The procedure name and the parameters' call names go into the statement text, so each must
// be a name: anything else would change what the statement does or where its values go.
void TOrvaneCustomStoredProc::SetServerParams() {
  String resultParam;
  String arguments;
  std::vector<String> callNames;
  for (Integer i = 0; i < FParams->Count(); ++i) {
    const TOrvaneParam* param = FParams->Items(i);
    if (param->ParamType() == optUnknown)
      continue;
    const String name = CallName(param);
    if (!IsPlainIdentifier(name) ||
        std::any_of(callNames.begin(), callNames.end(),
                    [&name](const String& taken) { return SameText(taken, name); }))
      DatabaseErrorFmt(SOrvInvalidProcParamName, {param->Alias()}, this);
    callNames.push_back(name);
    if (param->ParamType() == optResult)
      resultParam = u":" + name;
    else
      arguments += (arguments.empty() ? u":" : u",:") + name;
  }
  FText.clear();
  FSQL->Clear();
  if (FProcName.empty())
    return;
  const size_t stop = OwnerSeparator(FProcName);
  if (!IsIdentifier(FProcName.substr(0, stop)) ||
      (stop != String::npos && !IsIdentifier(FProcName.substr(stop + 1))))
    DatabaseErrorFmt(SOrvInvalidProcName, {FProcName}, this);
  BuildSPCallStatement(resultParam, arguments);
}

void TOrvaneCustomStoredProc::PrepareSQL(const String& Text) {
  Integer results = 0;
  for (Integer i = 0; i < FParams->Count(); ++i) {
    const TOrvaneParam* param = FParams->Items(i);
    if (param->ParamType() == optUnknown)
      DatabaseErrorFmt(SOrvNoParameterType, {param->Alias()}, this);
    if (param->ParamType() == optResult)
      ++results;
  }
  if (results > 1)
    DatabaseError(SOrvTooManyResultProcParams, this);
  inherited::PrepareSQL(Text);
}

void TOrvaneCustomStoredProc::QueryChanged(TObject* /*Sender*/) {
  FText = FSQL->Text();
  if (!FText.empty() && FText.back() == u'\n')
    FText.pop_back();
}

// Running

void TOrvaneCustomStoredProc::CreateCursor(bool IsQuery) {
  if (FProcName.empty())
    DatabaseError(SOrvNoStoredProcName, this);
  SetPrepared(true);
  GetCursor(IsQuery);
}

void TOrvaneCustomStoredProc::GetCursor(bool IsQuery) {
  inherited::GetCursor(IsQuery);
  // An opened call delivers no outputs: the cursor's output variables would still hold those of
  // an earlier execution, which must not overwrite the parameters' values.
  if (!IsQuery)
    GetResults();
}

void TOrvaneCustomStoredProc::GetResults() {
  TOrvaneVariableDefs* outputs = FOrvaneSQL->VariablesExecOut();
  for (Integer i = 0; i < FParams->Count(); ++i) {
    TOrvaneParam* param = FParams->Items(i);
    if (param->ParamType() < optInputOutput)
      continue;
    // The call names the variable by the alias; a name is the older way to find it.
    String name = CallName(param);
    if (!outputs->FieldByName(name)) {
      name = param->Name();
      if (!outputs->FieldByName(name))
        continue;
    }
    const Variant value = FOrvaneSQL->GetOutVar(name);
    if ((param->DataType() == otBinary || param->DataType() == otBlob) &&
        value.VarType() == (varArray | varByte)) {
      const TBytes bytes = value.AsBytes();
      param->SetBlobData(bytes.data(), static_cast<Integer>(bytes.size()));
    } else {
      param->SetAsVariant(value);
    }
  }
}

void TOrvaneCustomStoredProc::ExecProc() {
  CheckInactive();
  SetDBFlag(3, true);
  TryFinally([this] { CreateCursor(false); }, [this] { SetDBFlag(3, false); });
}

void TOrvaneCustomStoredProc::CopyParams(TOrvaneParams* Value) {
  if (FPrepared || FParams->Count() > 0) {
    Value->Assign(FParams);
    return;
  }
  // Described without preparing anything on the server; the mode ends whatever happens.
  FQueryMode = true;
  TryFinally(
      [this, Value] {
        Prepare();
        TryFinally([this, Value] { Value->Assign(FParams); }, [this] { UnPrepare(); });
      },
      [this] { FQueryMode = false; });
}

void TOrvaneCustomStoredProc::SetParamsList(TOrvaneParams* Value) {
  CheckInactive();
  const bool prepared = FPrepared;
  if (prepared)
    SetPrepared(false);
  FParams->Assign(Value);
  if (prepared)
    SetPrepared(true);
}

void TOrvaneCustomStoredProc::PSSetCommandText(const String& CommandText) {
  if (!CommandText.empty())
    SetProcName(CommandText);
}

void TOrvaneCustomStoredProc::PSExecute() {
  ExecProc();
}

String TOrvaneCustomStoredProc::QuerySPParamList(const String& /*Owner*/) {
  AbstractError();
}

void TOrvaneCustomStoredProc::BuildSPCallStatement(const String& /*ResultParam*/,
                                                   const String& /*Arguments*/) {
  AbstractError();
}

} // namespace orv
