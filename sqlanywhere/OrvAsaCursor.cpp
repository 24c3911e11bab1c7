// The cursor: class, published settings, entry-point binding, the type map of describes and
// host variables, and the blob streams of its long columns.
#include "sqlanywhere/OrvAsa.h"

#include "base/OrvUtil.h"

#include <cstring>
#include <type_traits>
#include <typeinfo>

using namespace vcl;

namespace orv {

namespace {

template <class F>
void BindRequired(F*& target, HMODULE library, const char* name) {
  OrvAssignProcAddress(target, GetProcAddress(library, name), OrvDummyProcOf<F>);
}

// What a described type key becomes: the data kind, the type the library delivers it as, the
// bytes it takes in a row and its display length.
struct TAsaTypeMapping {
  TOrvaneFieldTypes Kind;
  Integer Bound;
  Integer Size;
  Integer DisplayLen;
};

TAsaTypeMapping MapType(Integer Key, Integer Length, Integer LongLen) {
  // A negative length only arises from a length beyond 16 bits: a long value.
  const bool isShort = Length >= 0 && Length <= 8192;
  switch (Key) {
  case 384:
    return {otDate, 390, 14, 10};
  case 388:
    return {otTime, 390, 14, 8};
  case 390:
  case 392:
    return {otDateTime, 390, 14, 19};
  case 448:
  case 452:
  case 460:
    return isShort ? TAsaTypeMapping{otString, 460, Length + 1, Length}
                   : TAsaTypeMapping{otMemo, 460, LongLen, 0};
  case 456:
    return {otMemo, 460, LongLen, 0};
  case 480:
  case 482:
  case 484:
    return {otFloat, 480, 8, 10};
  case 496:
  case 500:
  case 604:
  case 616:
    return {otInteger, 496, 4, 10};
  case 612:
    // Unsigned values above 2^31 - 1 do not fit a signed 32-bit image: read them into 64 bits.
    return {otInt64, 608, 8, 10};
  case 608:
    return {otInt64, 608, 8, 10};
  case 620:
    // Unsigned values above 2^63 - 1 fit no signed 64-bit image nor the mantissa of a floating
    // value: their decimal text keeps every value whole.
    return {otString, 460, 21, 20};
  case 524:
    return {otBinary, 524, Length + 2, Length};
  case 528:
    // Delivered with its length prefix, so that a value read from the row keeps its length.
    return {otBlob, 524, LongLen, 0};
  case 624:
    return {otBoolean, 624, 1, 5};
  case 628:
  case 632:
  case 636:
    return isShort ? TAsaTypeMapping{otWideString, 628, Length + 1, Length / 4}
                   : TAsaTypeMapping{otWideMemo, 628, LongLen, 0};
  case 640:
    return {otWideMemo, 628, LongLen, 0};
  default:
    return {otUnknown, 0, 0, 0};
  }
}

bool IsCurrencyScale(Integer Precision, Integer Decimals) {
  return Decimals == 4 && (Precision == 10 || Precision == 19 || Precision == 20);
}

} // namespace

const TEnumInfo& TAsaCursorTypeInfo() {
  static const TEnumInfo info{u"TAsaCursorType",
                              {u"actDefault", u"actDynamicScroll", u"actFixedScroll",
                               u"actInsensitive", u"actNoScroll", u"actUnique"}};
  return info;
}

VCL_IMPLEMENT_CLASS(
    TAsaSQL,
    {
        TOrvaneSQL::PublishedProperty(u"Session"),
        Property(u"CursorType", &TAsaSQL::CursorType, &TAsaSQL::SetCursorType, TAsaCursorTypeInfo())
            .WithDefault(actDefault),
        Property(u"TransIsolation", &TAsaSQL::TransIsolation, &TAsaSQL::SetTransIsolation,
                 TAsaTransIsolationInfo())
            .WithDefault(atUnchanged),
        TOrvaneSQL::PublishedProperty(u"WantExceptions"),
        Property(u"AfterOpen", &TAsaSQL::AfterOpen, &TAsaSQL::SetAfterOpen),
        Property(u"BeforeOpen", &TAsaSQL::BeforeOpen, &TAsaSQL::SetBeforeOpen),
        Property(u"AfterClose", &TAsaSQL::AfterClose, &TAsaSQL::SetAfterClose),
        Property(u"BeforeClose", &TAsaSQL::BeforeClose, &TAsaSQL::SetBeforeClose),
        Property(u"AfterPrepare", &TAsaSQL::AfterPrepare, &TAsaSQL::SetAfterPrepare),
        Property(u"AfterUnprepare", &TAsaSQL::AfterUnprepare, &TAsaSQL::SetAfterUnprepare),
    })

VCL_IMPLEMENT_CLASS(TAsaBlobStream)

TAsaSQL::TAsaSQL(TComponent* AOwner) : TOrvaneSQL(AOwner) {}

TAsaSession* TAsaSQL::AsaSession() const {
  TOrvaneSession* session = GetSession();
  if (!session)
    throw EOrvaneException(LoadResString(ORV_ERR_SESS_NIL), 0, 0);
  // Every statement call asks for the session: its exact class needs no search of the tree.
  if (typeid(*session) == typeid(TAsaSession))
    return static_cast<TAsaSession*>(session);
  return As<TAsaSession>(session);
}

Tsqlca* TAsaSQL::Area() const {
  return AsaSession()->sqlcaptr;
}

void TAsaSQL::SetCursorType(TAsaCursorType Value) {
  if (Value != FCursorType)
    FCursorType = Value;
}

void TAsaSQL::SetTransIsolation(TAsaTransIsolation Value) {
  if (Value != FTransIsolation)
    FTransIsolation = Value;
}

bool TAsaSQL::GetStillInProc() {
  return FStillInProc;
}

void TAsaSQL::InternalLoadLibraryProcs() {
  TAsaSession* session = AsaSession();
  minfo_ptr = &session->minfo;
  sql_lib_version = session->sql_lib_version;
  const HMODULE library = session->LibraryHandle();
  std::vector<void (*)()>& cache = session->FCursorProcs;
  const bool cached = !cache.empty();
  std::vector<void (*)()> bound;
  size_t next = 0;
  auto BindRequired = [&]<class F>(F*& target, HMODULE module, const char* name) {
    if (cached) {
      target = reinterpret_cast<F*>(cache.at(next++));
      return;
    }
    orv::BindRequired(target, module, name);
    bound.push_back(reinterpret_cast<void (*)()>(target));
  };
  BindRequired(dbpp_prepare, library, "dbpp_prepare");
  const char* prepareDescribe = sql_lib_version >= 16   ? "dbpp_prepare_describe_16"
                                : sql_lib_version >= 12 ? "dbpp_prepare_describe_12"
                                                        : "dbpp_prepare_describe";
  BindRequired(dbpp_prepare_describe, library, prepareDescribe);
  BindRequired(dbpp_dropstmt, library, "dbpp_dropstmt");
  BindRequired(dbpp_execute_into, library, "dbpp_execute_into");
  BindRequired(dbpp_execute_imm, library, "dbpp_execute_imm");
  BindRequired(dbpp_describe, library, "dbpp_describe");
  BindRequired(dbpp_describe_cursor, library, "dbpp_describe_cursor");
  BindRequired(dbpp_describe_names, library, "dbpp_describe_names");
  BindRequired(dbpp_declare, library, "dbpp_declare");
  BindRequired(dbpp_open, library, "dbpp_open");
  BindRequired(dbpp_explain, library, "dbpp_explain");
  BindRequired(dbpp_fetch, library, "dbpp_fetch");
  BindRequired(dbpp_fetch_array, library, "dbpp_fetch_array");
  BindRequired(dbpp_get_data, library, "dbpp_get_data");
  BindRequired(dbpp_put_into, library, "dbpp_put_into");
  BindRequired(dbpp_update, library, "dbpp_update");
  BindRequired(dbpp_delete, library, "dbpp_delete");
  BindRequired(dbpp_resume, library, "dbpp_resume");
  BindRequired(dbpp_close, library, "dbpp_close");
  BindRequired(alloc_sqlda, library, "alloc_sqlda");
  BindRequired(free_sqlda, library, "free_sqlda");
  BindRequired(alloc_sqlda_noind, library, "alloc_sqlda_noind");
  BindRequired(fill_sqlda, library, "fill_sqlda");
  BindRequired(free_sqlda_noind, library, "free_sqlda_noind");
  BindRequired(free_filled_sqlda, library, "free_filled_sqlda");
  BindRequired(dbpp_commit, library, "dbpp_commit");
  BindRequired(dbpp_rollback, library, "dbpp_rollback");
  if (!cached)
    cache = std::move(bound);
}

void TAsaSQL::InternalInitFieldDef(TOrvaneFieldDefs* Defs, bool Unique, Integer Index,
                                   Pointer& Sqlda, Integer LongLen) {
  Tsqlvar& var = AsaSqlVar(static_cast<Tsqlda*>(Sqlda), Index);
  const String name =
      AnsiToString(std::string_view(var.sqlname.data, strnlen(var.sqlname.data, 30)));
  const bool nullable = (var.sqltype & 1) != 0;
  const Integer key = var.sqltype & 0x3FE;
  const Integer length = var.sqllen;
  TAsaTypeMapping map = MapType(key, length, LongLen);
  Integer precision = 0;
  Integer decimals = 0;
  if (key == 484) {
    precision = length & 0xFF;
    decimals = (length >> 8) & 0xFF;
    if (IsCurrencyScale(precision, decimals))
      map.Kind = otCurrency;
  }
  var.sqltype = static_cast<int16_t>(map.Bound | (nullable ? 1 : 0));
  var.sqllen = static_cast<int16_t>(map.Size);
  InternalAddFieldDef(Defs, Unique, name, map.Kind, map.Bound, map.Size, map.DisplayLen, precision,
                      decimals, nullable, kiRegularField);
}

Integer TAsaSQL::InternalGetVariableLength(TOrvaneFieldTypes DataType) {
  switch (DataType) {
  case otString:
  case otWideString:
    return 8193;
  case otInteger:
    return 4;
  case otInt64:
  case otFloat:
  case otCurrency:
    return 8;
  case otDate:
  case otTime:
  case otDateTime:
    return 14;
  case otBoolean:
    return 1;
  case otBinary:
  case otMemo:
  case otBlob:
  case otWideMemo:
    return 32767;
  default:
    return 0;
  }
}

Integer TAsaSQL::InternalGetVariableExtType(TOrvaneFieldTypes& DataType) {
  switch (DataType) {
  case otString:
  case otMemo:
    return 460;
  case otInteger:
    return 496;
  case otInt64:
    return 608;
  case otFloat:
  case otCurrency:
    return 480;
  case otDate:
  case otTime:
  case otDateTime:
    return 390;
  case otBoolean:
    return 624;
  case otBinary:
  case otBlob:
    return 524;
  case otWideString:
  case otWideMemo:
    InternalNeedLibrary();
    if (sql_lib_version >= 10)
      return 628;
    DataType = DataType == otWideString ? otString : otMemo;
    return 460;
  default:
    return 0;
  }
}

TOrvaneBlobStream* TAsaSQL::InternalCreateBlobStream(const String& FieldName) {
  return TAsaBlobStream::Create(FBlobManager, FieldName);
}

} // namespace orv
