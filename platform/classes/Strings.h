#pragma once
// Lists of strings with an object beside each string.
#include "platform/classes/Persistent.h"

#include <functional>
#include <vector>

namespace vcl {

// What a sorted string list does with a string it already holds.
enum TDuplicates : uint8_t { dupIgnore, dupAccept, dupError };

// The abstract string list. Descendants store the strings; indexes outside the list raise
// EStringListError "List index out of bounds (%d)".
class TStrings : public TPersistent {
  VCL_CLASS(TStrings, TPersistent)

  Integer Count() const { return GetCount(); }
  String Strings(Integer index) const { return Get(index); }
  void SetStrings(Integer index, const String& s) { Put(index, s); }
  String operator[](Integer index) const { return Get(index); }
  TObject* Objects(Integer index) const { return GetObject(index); }
  void SetObjects(Integer index, TObject* object) { PutObject(index, object); }

  // The index the string got.
  virtual Integer Add(const String& s);
  virtual Integer AddObject(const String& s, TObject* object);
  // Adds the strings and objects of another list.
  virtual void AddStrings(TStrings* strings);
  virtual void Insert(Integer index, const String& s);
  virtual void InsertObject(Integer index, const String& s, TObject* object);
  virtual void Delete(Integer index);
  virtual void Clear();
  virtual void Exchange(Integer index1, Integer index2);
  virtual void Move(Integer curIndex, Integer newIndex);

  virtual Integer IndexOf(const String& s) const;
  // The first line "name=value" whose name compares equal; -1 when there is none.
  virtual Integer IndexOfName(const String& name) const;
  Integer IndexOfObject(TObject* object) const;
  // The name of a "name=value" line; empty for a line without "=".
  String Names(Integer index) const;
  String ValueFromIndex(Integer index) const;
  String Values(const String& name) const;
  // Replaces or adds the line of that name; an empty value deletes it.
  void SetValues(const String& name, const String& value);

  // Every line followed by a line feed, the last one included.
  virtual String Text() const;
  // Replaces the lines by those of the text, split at CR LF, CR or LF.
  virtual void SetText(const String& text);
  // The lines separated by commas; a line holding a blank, a comma or a double quote is quoted,
  // its quotes doubled. Reading also splits at blanks outside quotes.
  String CommaText() const;
  void SetCommaText(const String& text);

  // Changes between BeginUpdate and the matching EndUpdate notify once, at the end.
  void BeginUpdate();
  void EndUpdate();
  // The same strings in the same order.
  bool Equals(const TStrings* strings) const;

  // From another string list: its strings and objects; otherwise as TPersistent.
  void Assign(TPersistent* source) override;

protected:
  TStrings() = default;

  // The lines are stored in form files as the list property "Strings": when there are any, or
  // with an ancestor list, when they differ from its lines. Reading replaces the lines in one
  // update bracket.
  void DefineProperties(TFiler* filer) override;

  virtual String Get(Integer index) const;
  virtual Integer GetCount() const;
  virtual TObject* GetObject(Integer index) const;
  virtual void Put(Integer index, const String& s);
  virtual void PutObject(Integer index, TObject* object);
  // Called when the first BeginUpdate starts (true) and the last EndUpdate ends (false).
  virtual void SetUpdateState(bool updating);
  // The order of IndexOf, IndexOfName and sorting: locale-aware, without regard to case.
  virtual Integer CompareStrings(const String& s1, const String& s2) const;
  Integer UpdateCount() const { return FUpdateCount; }
  [[noreturn]] void IndexError(Integer index) const;
  void CheckIndex(Integer index, Integer limit) const;

  // Runs change inside BeginUpdate / EndUpdate; EndUpdate runs also when change raises.
  template <class F>
  void Updating(F&& change) {
    BeginUpdate();
    try {
      change();
    } catch (...) {
      EndUpdate();
      throw;
    }
    EndUpdate();
  }

private:
  Integer FUpdateCount = 0;
};

class TStringList;
using TStringListSortCompare =
    std::function<Integer(TStringList* list, Integer index1, Integer index2)>;

// The string list that stores its strings. A sorted list keeps the order of CompareStrings,
// refuses Insert and SetStrings, and places a duplicate it accepts before the equal strings.
// OnChanging fires before and OnChange after each change, once for an update bracket.
class TStringList : public TStrings {
  VCL_CLASS(TStringList, TStrings)

  static TStringList* Create() { return Construct(new TStringList()); }

  Integer AddObject(const String& s, TObject* object) override;
  void Insert(Integer index, const String& s) override;
  void InsertObject(Integer index, const String& s, TObject* object) override;
  void Delete(Integer index) override;
  void Clear() override;
  void Exchange(Integer index1, Integer index2) override;
  void Move(Integer curIndex, Integer newIndex) override;
  Integer IndexOf(const String& s) const override;

  // In a sorted list: whether s is there, and the index of the first equal string or of where
  // s would be inserted.
  virtual bool Find(const String& s, Integer& index) const;
  // Sorts an unsorted list by CompareStrings.
  virtual void Sort();
  // Sorts an unsorted list by compare, which gets the indexes of two strings of the list.
  virtual void CustomSort(const TStringListSortCompare& compare);

  bool Sorted() const { return FSorted; }
  void SetSorted(bool value);
  bool CaseSensitive() const { return FCaseSensitive; }
  void SetCaseSensitive(bool value);
  TDuplicates Duplicates() const { return FDuplicates; }
  void SetDuplicates(TDuplicates value) { FDuplicates = value; }

  const TNotifyEvent& OnChange() const { return FOnChange; }
  void SetOnChange(TNotifyEvent handler) { FOnChange = std::move(handler); }
  const TNotifyEvent& OnChanging() const { return FOnChanging; }
  void SetOnChanging(TNotifyEvent handler) { FOnChanging = std::move(handler); }

protected:
  TStringList() = default;

  String Get(Integer index) const override;
  Integer GetCount() const override { return static_cast<Integer>(FList.size()); }
  TObject* GetObject(Integer index) const override;
  void Put(Integer index, const String& s) override;
  void PutObject(Integer index, TObject* object) override;
  void SetUpdateState(bool updating) override;
  Integer CompareStrings(const String& s1, const String& s2) const override;
  virtual void Changed();
  virtual void Changing();

private:
  struct TStringItem {
    String FString;
    TObject* FObject;
  };

  static Integer CompareItems(TStringList* list, Integer index1, Integer index2);
  void CheckUnsorted() const;
  void SortItems(const TStringListSortCompare& compare);

  std::vector<TStringItem> FList;
  bool FSorted = false;
  bool FCaseSensitive = false;
  TDuplicates FDuplicates = dupIgnore;
  TNotifyEvent FOnChange;
  TNotifyEvent FOnChanging;
};

} // namespace vcl
