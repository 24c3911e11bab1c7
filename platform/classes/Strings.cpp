#include "platform/classes/Strings.h"

#include "platform/classes/Filer.h"

#include "platform/rtl/Format.h"

#include <algorithm>
#include <numeric>

namespace vcl {

VCL_IMPLEMENT_CLASS(TStrings)
VCL_IMPLEMENT_CLASS(TStringList)

namespace {

bool IsBlank(char16_t c) {
  return c <= u' ';
}

bool NeedsQuotes(const String& s) {
  return std::any_of(s.begin(), s.end(),
                     [](char16_t c) { return IsBlank(c) || c == u'"' || c == u','; });
}

String Quoted(const String& s) {
  String result = u"\"";
  for (char16_t c : s) {
    if (c == u'"')
      result += u'"';
    result += c;
  }
  return result + u"\"";
}

} // namespace

String TStrings::Get(Integer) const {
  AbstractError();
}

Integer TStrings::GetCount() const {
  AbstractError();
}

TObject* TStrings::GetObject(Integer) const {
  return nullptr;
}

void TStrings::Put(Integer index, const String& s) {
  TObject* object = GetObject(index);
  Updating([&] {
    Delete(index);
    InsertObject(index, s, object);
  });
}

void TStrings::PutObject(Integer, TObject*) {}

void TStrings::SetUpdateState(bool) {}

Integer TStrings::CompareStrings(const String& s1, const String& s2) const {
  return AnsiCompareText(s1, s2);
}

void TStrings::IndexError(Integer index) const {
  throw EStringListError(Format(u"List index out of bounds (%d)", {index}));
}

void TStrings::CheckIndex(Integer index, Integer limit) const {
  if (index < 0 || index >= limit)
    IndexError(index);
}

Integer TStrings::Add(const String& s) {
  return AddObject(s, nullptr);
}

Integer TStrings::AddObject(const String& s, TObject* object) {
  Integer index = Count();
  InsertObject(index, s, object);
  return index;
}

void TStrings::AddStrings(TStrings* strings) {
  Integer count = strings->Count();
  Updating([&] {
    for (Integer i = 0; i < count; ++i)
      AddObject(strings->Get(i), strings->GetObject(i));
  });
}

void TStrings::Insert(Integer, const String&) {
  AbstractError();
}

void TStrings::InsertObject(Integer index, const String& s, TObject* object) {
  Updating([&] {
    Insert(index, s);
    PutObject(index, object);
  });
}

void TStrings::Delete(Integer) {
  AbstractError();
}

void TStrings::Clear() {
  AbstractError();
}

void TStrings::Exchange(Integer index1, Integer index2) {
  CheckIndex(index1, Count());
  CheckIndex(index2, Count());
  Updating([&] {
    String s = Get(index1);
    TObject* object = GetObject(index1);
    Put(index1, Get(index2));
    PutObject(index1, GetObject(index2));
    Put(index2, s);
    PutObject(index2, object);
  });
}

void TStrings::Move(Integer curIndex, Integer newIndex) {
  if (curIndex == newIndex)
    return;
  CheckIndex(curIndex, Count());
  CheckIndex(newIndex, Count());
  Updating([&] {
    String s = Get(curIndex);
    TObject* object = GetObject(curIndex);
    Delete(curIndex);
    InsertObject(newIndex, s, object);
  });
}

Integer TStrings::IndexOf(const String& s) const {
  for (Integer i = 0; i < Count(); ++i)
    if (CompareStrings(Get(i), s) == 0)
      return i;
  return -1;
}

Integer TStrings::IndexOfName(const String& name) const {
  for (Integer i = 0; i < Count(); ++i) {
    String s = Get(i);
    size_t separator = s.find(u'=');
    if (separator != String::npos && CompareStrings(s.substr(0, separator), name) == 0)
      return i;
  }
  return -1;
}

Integer TStrings::IndexOfObject(TObject* object) const {
  for (Integer i = 0; i < Count(); ++i)
    if (GetObject(i) == object)
      return i;
  return -1;
}

String TStrings::Names(Integer index) const {
  String s = Get(index);
  size_t separator = s.find(u'=');
  return separator == String::npos ? String() : s.substr(0, separator);
}

String TStrings::ValueFromIndex(Integer index) const {
  String s = Get(index);
  size_t separator = s.find(u'=');
  return separator == String::npos ? String() : s.substr(separator + 1);
}

String TStrings::Values(const String& name) const {
  Integer index = IndexOfName(name);
  return index < 0 ? String() : ValueFromIndex(index);
}

void TStrings::SetValues(const String& name, const String& value) {
  Integer index = IndexOfName(name);
  if (!value.empty()) {
    if (index < 0)
      Add(name + u"=" + value);
    else
      Put(index, name + u"=" + value);
  } else if (index >= 0) {
    Delete(index);
  }
}

String TStrings::Text() const {
  String text;
  for (Integer i = 0; i < Count(); ++i) {
    text += Get(i);
    text += u'\n';
  }
  return text;
}

void TStrings::SetText(const String& text) {
  Updating([&] {
    Clear();
    size_t start = 0;
    size_t i = 0;
    while (i < text.size()) {
      char16_t c = text[i];
      if (c != u'\r' && c != u'\n') {
        ++i;
        continue;
      }
      Add(text.substr(start, i - start));
      i += c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n' ? 2 : 1;
      start = i;
    }
    if (start < text.size())
      Add(text.substr(start));
  });
}

String TStrings::CommaText() const {
  if (Count() == 1 && Get(0).empty())
    return u"\"\"";
  String text;
  for (Integer i = 0; i < Count(); ++i) {
    String s = Get(i);
    if (i > 0)
      text += u',';
    text += NeedsQuotes(s) ? Quoted(s) : s;
  }
  return text;
}

void TStrings::SetCommaText(const String& text) {
  Updating([&] {
    Clear();
    size_t n = text.size();
    size_t i = 0;
    auto skipBlanks = [&] {
      while (i < n && IsBlank(text[i]))
        ++i;
    };
    skipBlanks();
    while (i < n) {
      String item;
      if (text[i] == u'"') {
        for (++i; i < n; ++i) {
          if (text[i] == u'"') {
            if (i + 1 >= n || text[i + 1] != u'"') {
              ++i;
              break;
            }
            ++i;
          }
          item += text[i];
        }
      } else {
        size_t start = i;
        while (i < n && !IsBlank(text[i]) && text[i] != u',')
          ++i;
        item = text.substr(start, i - start);
      }
      Add(item);
      skipBlanks();
      if (i < n && text[i] == u',') {
        if (i + 1 == n)
          Add(String());
        ++i;
        skipBlanks();
      }
    }
  });
}

void TStrings::BeginUpdate() {
  if (FUpdateCount == 0)
    SetUpdateState(true);
  ++FUpdateCount;
}

void TStrings::EndUpdate() {
  if (FUpdateCount == 0)
    return;
  if (--FUpdateCount == 0)
    SetUpdateState(false);
}

bool TStrings::Equals(const TStrings* strings) const {
  if (Count() != strings->Count())
    return false;
  for (Integer i = 0; i < Count(); ++i)
    if (Get(i) != strings->Get(i))
      return false;
  return true;
}

void TStrings::DefineProperties(TFiler* filer) {
  inherited::DefineProperties(filer);
  auto ancestor = dynamic_cast<TStrings*>(filer->Ancestor());
  bool hasData = filer->Ancestor() ? !ancestor || !Equals(ancestor) : Count() > 0;
  filer->DefineProperty(
      u"Strings",
      [this](TReader* reader) {
        reader->ReadListBegin();
        Updating([&] {
          Clear();
          while (!reader->EndOfList())
            Add(reader->ReadString());
        });
        reader->ReadListEnd();
      },
      [this](TWriter* writer) {
        writer->WriteListBegin();
        for (Integer i = 0; i < Count(); ++i)
          writer->WriteString(Get(i));
        writer->WriteListEnd();
      },
      hasData);
}

void TStrings::Assign(TPersistent* source) {
  if (auto strings = dynamic_cast<TStrings*>(source)) {
    if (strings == this)
      return;
    Updating([&] {
      Clear();
      AddStrings(strings);
    });
    return;
  }
  inherited::Assign(source);
}

// TStringList

String TStringList::Get(Integer index) const {
  CheckIndex(index, Count());
  return FList[static_cast<size_t>(index)].FString;
}

TObject* TStringList::GetObject(Integer index) const {
  CheckIndex(index, Count());
  return FList[static_cast<size_t>(index)].FObject;
}

void TStringList::CheckUnsorted() const {
  if (FSorted)
    throw EStringListError(u"Operation not allowed on sorted list");
}

void TStringList::Put(Integer index, const String& s) {
  CheckUnsorted();
  CheckIndex(index, Count());
  Changing();
  FList[static_cast<size_t>(index)].FString = s;
  Changed();
}

void TStringList::PutObject(Integer index, TObject* object) {
  CheckIndex(index, Count());
  Changing();
  FList[static_cast<size_t>(index)].FObject = object;
  Changed();
}

Integer TStringList::AddObject(const String& s, TObject* object) {
  Integer index = Count();
  if (FSorted && Find(s, index)) {
    if (FDuplicates == dupIgnore)
      return index;
    if (FDuplicates == dupError)
      throw EStringListError(u"String list does not allow duplicates");
  }
  Changing();
  FList.insert(FList.begin() + index, TStringItem{s, object});
  Changed();
  return index;
}

void TStringList::Insert(Integer index, const String& s) {
  InsertObject(index, s, nullptr);
}

void TStringList::InsertObject(Integer index, const String& s, TObject* object) {
  CheckUnsorted();
  CheckIndex(index, Count() + 1);
  Changing();
  FList.insert(FList.begin() + index, TStringItem{s, object});
  Changed();
}

void TStringList::Delete(Integer index) {
  CheckIndex(index, Count());
  Changing();
  FList.erase(FList.begin() + index);
  Changed();
}

void TStringList::Clear() {
  if (FList.empty())
    return;
  Changing();
  FList.clear();
  Changed();
}

void TStringList::Exchange(Integer index1, Integer index2) {
  CheckIndex(index1, Count());
  CheckIndex(index2, Count());
  Changing();
  std::swap(FList[static_cast<size_t>(index1)], FList[static_cast<size_t>(index2)]);
  Changed();
}

void TStringList::Move(Integer curIndex, Integer newIndex) {
  if (curIndex == newIndex)
    return;
  CheckUnsorted();
  CheckIndex(curIndex, Count());
  CheckIndex(newIndex, Count());
  Changing();
  TStringItem item = std::move(FList[static_cast<size_t>(curIndex)]);
  FList.erase(FList.begin() + curIndex);
  FList.insert(FList.begin() + newIndex, std::move(item));
  Changed();
}

Integer TStringList::IndexOf(const String& s) const {
  if (!FSorted)
    return inherited::IndexOf(s);
  Integer index;
  return Find(s, index) ? index : -1;
}

bool TStringList::Find(const String& s, Integer& index) const {
  auto first = std::partition_point(FList.begin(), FList.end(), [&](const TStringItem& item) {
    return CompareStrings(item.FString, s) < 0;
  });
  index = static_cast<Integer>(first - FList.begin());
  return first != FList.end() && CompareStrings(first->FString, s) == 0;
}

Integer TStringList::CompareItems(TStringList* list, Integer index1, Integer index2) {
  return list->CompareStrings(list->FList[static_cast<size_t>(index1)].FString,
                              list->FList[static_cast<size_t>(index2)].FString);
}

void TStringList::Sort() {
  CustomSort(CompareItems);
}

void TStringList::CustomSort(const TStringListSortCompare& compare) {
  if (FSorted || Count() < 2)
    return;
  Changing();
  SortItems(compare);
  Changed();
}

void TStringList::SortItems(const TStringListSortCompare& compare) {
  // compare sees the list unchanged while the order is worked out.
  std::vector<Integer> order(FList.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(),
                   [&](Integer a, Integer b) { return compare(this, a, b) < 0; });
  std::vector<TStringItem> sorted;
  sorted.reserve(FList.size());
  for (Integer i : order)
    sorted.push_back(std::move(FList[static_cast<size_t>(i)]));
  FList = std::move(sorted);
}

void TStringList::SetSorted(bool value) {
  if (value == FSorted)
    return;
  if (value)
    Sort();
  FSorted = value;
}

void TStringList::SetCaseSensitive(bool value) {
  if (value == FCaseSensitive)
    return;
  if (!FSorted || Count() < 2) {
    FCaseSensitive = value;
    return;
  }
  Changing();
  FCaseSensitive = value;
  SortItems(CompareItems);
  Changed();
}

void TStringList::SetUpdateState(bool updating) {
  if (updating)
    Changing();
  else
    Changed();
}

Integer TStringList::CompareStrings(const String& s1, const String& s2) const {
  return FCaseSensitive ? AnsiCompareStr(s1, s2) : AnsiCompareText(s1, s2);
}

void TStringList::Changed() {
  if (UpdateCount() == 0)
    if (TNotifyEvent handler = FOnChange)
      handler(this);
}

void TStringList::Changing() {
  if (UpdateCount() == 0)
    if (TNotifyEvent handler = FOnChanging)
      handler(this);
}

} // namespace vcl
