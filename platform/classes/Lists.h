#pragma once
// The pointer list, and a typed view of it.
#include "platform/classes/Object.h"

#include <functional>
#include <vector>

namespace vcl {

// Raises EListError "List index out of bounds (%d)".
[[noreturn]] void ListIndexError(Integer index);

// The item at index of a list held in a vector; ListIndexError outside it.
template <class T>
const T& ListItem(const std::vector<T>& list, Integer index) {
  if (index < 0 || index >= static_cast<Integer>(list.size()))
    ListIndexError(index);
  return list[static_cast<size_t>(index)];
}

// <0, 0 or >0 as item1 sorts before, with or after item2.
using TListSortCompare = std::function<Integer(void* item1, void* item2)>;

// A list of pointers; it owns nothing it points at. Indexes outside the list raise EListError
// "List index out of bounds (%d)".
class TList : public TObject {
  VCL_CLASS(TList, TObject)

  static TList* Create() { return Construct(new TList()); }

  Integer Count() const { return static_cast<Integer>(FList.size()); }
  void* Items(Integer index) const;
  void SetItems(Integer index, void* item);
  void* operator[](Integer index) const { return Items(index); }

  Integer Add(void* item);
  // index may be Count, to append.
  void Insert(Integer index, void* item);
  void Delete(Integer index);
  // Removes the first occurrence; its former index, or -1.
  Integer Remove(void* item);
  // Removes the first occurrence and returns the item; nil when it is not in the list.
  void* Extract(void* item);
  Integer IndexOf(void* item) const;
  void Clear();
  void Exchange(Integer index1, Integer index2);
  void Move(Integer curIndex, Integer newIndex);
  void* First() const { return Items(0); }
  void* Last() const { return Items(Count() - 1); }
  // Removes the nil items.
  void Pack();
  // A stable sort.
  void Sort(const TListSortCompare& compare);

protected:
  TList() = default;
  void CheckIndex(Integer index, Integer limit) const;

private:
  std::vector<void*> FList;
};

// A TList whose items are T*.
template <class T>
class TTypedList : public TList {
public:
  static TTypedList* Create() { return Construct(new TTypedList()); }

  T* Items(Integer index) const { return static_cast<T*>(TList::Items(index)); }
  void SetItems(Integer index, T* item) { TList::SetItems(index, item); }
  T* operator[](Integer index) const { return Items(index); }
  Integer Add(T* item) { return TList::Add(item); }
  void Insert(Integer index, T* item) { TList::Insert(index, item); }
  Integer Remove(T* item) { return TList::Remove(item); }
  T* Extract(T* item) { return static_cast<T*>(TList::Extract(item)); }
  Integer IndexOf(T* item) const { return TList::IndexOf(item); }
  T* First() const { return Items(0); }
  T* Last() const { return Items(Count() - 1); }
  void Sort(const std::function<Integer(T* item1, T* item2)>& compare) {
    TList::Sort([&](void* a, void* b) { return compare(static_cast<T*>(a), static_cast<T*>(b)); });
  }

protected:
  TTypedList() = default;
};

} // namespace vcl
