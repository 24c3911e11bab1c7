#include "platform/classes/Lists.h"

#include "platform/rtl/Format.h"

#include <algorithm>

namespace vcl {

VCL_IMPLEMENT_CLASS(TList)

void ListIndexError(Integer index) {
  throw EListError(Format(u"List index out of bounds (%d)", {index}));
}

void TList::CheckIndex(Integer index, Integer limit) const {
  if (index < 0 || index >= limit)
    ListIndexError(index);
}

void* TList::Items(Integer index) const {
  CheckIndex(index, Count());
  return FList[static_cast<size_t>(index)];
}

void TList::SetItems(Integer index, void* item) {
  CheckIndex(index, Count());
  FList[static_cast<size_t>(index)] = item;
}

Integer TList::Add(void* item) {
  FList.push_back(item);
  return Count() - 1;
}

void TList::Insert(Integer index, void* item) {
  CheckIndex(index, Count() + 1);
  FList.insert(FList.begin() + index, item);
}

void TList::Delete(Integer index) {
  CheckIndex(index, Count());
  FList.erase(FList.begin() + index);
}

Integer TList::Remove(void* item) {
  Integer index = IndexOf(item);
  if (index >= 0)
    FList.erase(FList.begin() + index);
  return index;
}

void* TList::Extract(void* item) {
  return Remove(item) >= 0 ? item : nullptr;
}

Integer TList::IndexOf(void* item) const {
  auto found = std::find(FList.begin(), FList.end(), item);
  return found == FList.end() ? -1 : static_cast<Integer>(found - FList.begin());
}

void TList::Clear() {
  FList.clear();
}

void TList::Exchange(Integer index1, Integer index2) {
  CheckIndex(index1, Count());
  CheckIndex(index2, Count());
  std::swap(FList[static_cast<size_t>(index1)], FList[static_cast<size_t>(index2)]);
}

void TList::Move(Integer curIndex, Integer newIndex) {
  if (curIndex == newIndex)
    return;
  CheckIndex(newIndex, Count());
  void* item = Items(curIndex);
  FList.erase(FList.begin() + curIndex);
  FList.insert(FList.begin() + newIndex, item);
}

void TList::Pack() {
  std::erase(FList, nullptr);
}

void TList::Sort(const TListSortCompare& compare) {
  std::stable_sort(FList.begin(), FList.end(), [&](void* a, void* b) { return compare(a, b) < 0; });
}

} // namespace vcl
