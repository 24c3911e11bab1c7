// The dataset's parameters in step with its SQL text, and the detail side of a master-detail
// link: parameters filled from the master's fields, the detail re-opened when the master moves.
#include "base/OrvBasDS.h"
#include "platform/db/DBConsts.h"

using namespace vcl;

namespace orv {

namespace {

// Where a host variable's name ends.
bool IsNameTerminator(char16_t C) {
  return C == u'\n' || C == u'\r' || C == u' ' || C == u')' || C == u',' || C == u';';
}

// The character that closes a quote opened by C, or 0 when C opens none. Each kind of quote
// (a text, a quoted name, a bracketed name) is closed only by its own character.
char16_t QuoteClose(char16_t C) {
  switch (C) {
  case u'\'':
  case u'"':
  case u'`':
    return C;
  case u'[':
    return u']';
  default:
    return 0;
  }
}

// The length of the comment that starts at P ("--" or "//" to the line end, "/*" to "*/"),
// 0 when none starts there. An unclosed comment runs to the end of the text.
size_t CommentLength(const char16_t* P) {
  if ((P[0] == u'-' && P[1] == u'-') || (P[0] == u'/' && P[1] == u'/')) {
    size_t n = 2;
    while (P[n] && P[n] != u'\n')
      ++n;
    return n;
  }
  if (P[0] == u'/' && P[1] == u'*') {
    size_t n = 2;
    while (P[n] && !(P[n] == u'*' && P[n + 1] == u'/'))
      ++n;
    return P[n] ? n + 2 : n;
  }
  return 0;
}

void StripQuotes(String& Name, char16_t Quote) {
  if (!Name.empty() && Name.front() == Quote)
    Name.erase(0, 1);
  if (!Name.empty() && Name.back() == Quote)
    Name.pop_back();
}

// Reads the name of a reference that starts after its colon at P; returns where it ends. A
// name that begins with a quote may hold blanks and terminators and loses its quotes.
const char16_t* ReadReferenceName(const char16_t* P, String& Name) {
  const char16_t* start = P;
  bool quotedName = false;
  char16_t quote = 0;
  for (; *P; ++P) {
    if (quote) {
      if (*P == quote)
        quote = 0;
    } else if (*P == u'\'' || *P == u'"') {
      quote = *P;
      quotedName = quotedName || P == start;
    } else if (IsNameTerminator(*P) || CommentLength(P) > 0) {
      break;
    }
  }
  Name.assign(start, P);
  if (quotedName) {
    StripQuotes(Name, u'\'');
    StripQuotes(Name, u'"');
  }
  return P;
}

} // namespace

// The parser skips what the engine skips (comments, and texts and names in any of their quotes),
// so that it finds exactly the references the engine numbers: the values go out in the order
// of the parameters, and one parameter too many would move every later value onto the wrong
// host variable.
void TOrvaneDataset::CreateParams(TOrvaneParams* List, const char16_t* SQL) {
  if (!SQL)
    return;
  const char16_t* p = SQL;
  char16_t quote = 0;
  while (*p) {
    if (quote) {
      if (*p == quote)
        quote = 0;
      ++p;
    } else if (*p == u':' && p[1] == u':') {
      p += 2;
    } else if (*p == u':') {
      String name;
      p = ReadReferenceName(p + 1, name);
      if (List)
        TOrvaneParam::Create(List, name)->SetAlias(name);
    } else if (const size_t comment = CommentLength(p)) {
      p += comment;
    } else {
      quote = QuoteClose(*p);
      ++p;
    }
  }
}

void TOrvaneDataset::SetQuery(TStrings* Value) {
  if (FSQL->Text() == Value->Text())
    return;
  Disconnect();
  // One change notification, after the whole text is in place.
  FSQL->Assign(Value);
}

// The lines joined by line breaks, without a break after the last one.
void TOrvaneDataset::QueryChanged(TObject* /*Sender*/) {
  FText = FSQL->Text();
  if (!FText.empty() && FText.back() == u'\n')
    FText.pop_back();
  // While loading, the stored list of Params is the one in force.
  if (ComponentState().Contains(csLoading))
    return;
  Disconnect();
  if (FParamCheck || ComponentState().Contains(csDesigning)) {
    TOrvaneParams* list = TOrvaneParams::Create(this);
    try {
      CreateParams(list, FText.c_str());
      list->AssignValues(FParams);
      FreeAndNil(FParams);
      FParams = list;
    } catch (...) {
      // The list in force stays.
      list->Free();
    }
  }
  DataEvent(dePropertyChange, 0);
}

void TOrvaneDataset::SetParamsList(TOrvaneParams* Value) {
  CheckInactive();
  FParams->AssignValues(Value);
}

void TOrvaneDataset::ResetParamsList() {
  CheckInactive();
  FParams->Clear();
  CreateParams(FParams, FText.c_str());
}

// Master and detail

void TOrvaneDataset::SetParamsFromCursor() {
  TDataSource* source = FDataLink->DataSource();
  TDataSet* master = source ? source->DataSet() : nullptr;
  if (!master)
    return;
  master->FieldDefs()->Update();
  for (Integer i = 0; i < FParams->Count(); ++i) {
    TOrvaneParam* param = FParams->GetParam(i);
    if (param->Bound())
      continue;
    // The field's name may differ in case; the parameter keeps its own, so that the values
    // still pass by name when the SQL text changes.
    const String name = param->Name();
    const String alias = param->Alias();
    param->AssignField(master->FieldByName(name));
    param->SetName(name);
    param->SetAlias(alias);
    param->SetBound(false);
  }
}

void TOrvaneDataset::RefreshParams() {
  DisableControls();
  TryFinally(
      [this] {
        TDataSource* source = FDataLink->DataSource();
        TDataSet* master = source ? source->DataSet() : nullptr;
        if (!master || !master->Active() || master->State() == dsSetKey)
          return;
        SetParamsFromCursor();
        // Closing the cursor here must not close the dataset.
        FOrvaneSQL->SetAfterClose(nullptr);
        TryFinally([this] { FOrvaneSQL->Close(); },
                   [this] {
                     FOrvaneSQL->SetAfterClose([this](TObject* Sender) { FDoAfterClose(Sender); });
                   });
        Variant values;
        GetParamValues(values);
        if (FOrvaneSQL->OpenPrepared({values}, !CanModify())) {
          FOrvaneSQL->MoveToFirst();
          Resync({});
          DoAfterOpen();
          DoAfterScroll();
        } else {
          Close();
          Open();
        }
      },
      [this] { EnableControls(); });
}

void TOrvaneDataLink::ActiveChanged() {
  if (FDataset->Active())
    FDataset->RefreshParams();
}

void TOrvaneDataLink::CheckBrowseMode() {
  if (FDataset->Active())
    FDataset->CheckBrowseMode();
}

void TOrvaneDataLink::RecordChanged(TField* Field) {
  if (FDataset->Active() && !Field)
    FDataset->RefreshParams();
}

// Property writers

void TOrvaneDataset::SetReadOnly(bool Value) {
  if (Value == FReadOnly)
    return;
  CheckUnPrepared();
  FReadOnly = Value;
}

void TOrvaneDataset::SetSyncInserts(bool Value) {
  if (Value == FSyncInserts)
    return;
  CheckInactive();
  FSyncInserts = Value;
}

} // namespace orv
