/*
 * Keeps an ordered list of items and reports its changes through Notify and Update. Membership
 * changes run through the item's SetCollection, which calls RemoveItem and InsertItem, so the list
 * and the item's back pointer change together. Freeing an item takes it out by the same path,
 * which is what empties the list in Clear. An open update bracket, counted in FUpdateCount, holds
 * back Update but not Notify.
 */
#include "platform/classes/Collections.h"

#include "platform/rtl/Convert.h"
#include "platform/rtl/Format.h"

#include <algorithm>

namespace vcl {

VCL_IMPLEMENT_CLASS(TCollectionItem)
VCL_IMPLEMENT_CLASS(TCollection)
VCL_IMPLEMENT_CLASS(TOwnedCollection)

void TCollectionItem::AfterConstruction() {
  inherited::AfterConstruction();
  if (FPendingCollection)
    SetCollection(FPendingCollection);
}

void TCollectionItem::Destroy() {
  // Set before the item leaves, so that RemoveItem reports cnDeleting and not cnExtracting.
  FDestroying = true;
  SetCollection(nullptr);
  inherited::Destroy();
}

void TCollectionItem::SetCollection(TCollection* value) {
  if (FCollection == value)
    return;
  if (FCollection)
    FCollection->RemoveItem(this);
  if (value)
    value->InsertItem(this);
}

Integer TCollectionItem::Index() const {
  if (!FCollection)
    return -1;
  auto& items = FCollection->FItems;
  return static_cast<Integer>(std::find(items.begin(), items.end(), this) - items.begin());
}

void TCollectionItem::SetIndex(Integer value) {
  Integer current = Index();
  if (current < 0 || value == current)
    return;
  auto& items = FCollection->FItems;
  // Count - 1 is the last valid place once the item is taken out: moving A in A, B, C to 5 gives
  // 2, the erase leaves B, C, and the insert at 2 makes B, C, A.
  value = std::clamp<Integer>(value, 0, FCollection->Count() - 1);
  items.erase(items.begin() + current);
  items.insert(items.begin() + value, this);
  Changed(true);
}

String TCollectionItem::DisplayName() const {
  return ClassName();
}

void TCollectionItem::SetDisplayName(const String&) {
  Changed(false);
}

String TCollectionItem::GetNamePath() {
  if (!FCollection)
    return ClassName();
  return FCollection->GetNamePath() + u"[" + IntToStr(Index()) + u"]";
}

void TCollectionItem::Changed(bool allItems) {
  if (FCollection && FCollection->FUpdateCount == 0)
    FCollection->Update(allItems ? nullptr : this);
}

TPersistent* TCollectionItem::GetOwner() {
  return FCollection;
}

TCollection::~TCollection() {
  // Only when Destroy did not run to its end: the items must not point here any more.
  for (TCollectionItem* item : FItems)
    item->FCollection = nullptr;
}

void TCollection::Destroy() {
  // Keeps the count above zero for good: the bracket in Clear goes from 1 to 2 and back to 1, so
  // no Update reaches a collection that is being destroyed.
  FUpdateCount = 1;
  Clear();
  inherited::Destroy();
}

TCollectionItem* TCollection::Items(Integer index) const {
  if (index < 0 || index >= Count())
    throw EListError(Format(u"List index out of bounds (%d)", {index}));
  return FItems[static_cast<size_t>(index)];
}

TCollectionItem* TCollection::Add() {
  TObject* object = FItemClass->CreateInstance();
  TCollectionItem* item = dynamic_cast<TCollectionItem*>(object);
  if (!item) {
    object->Free();
    InvalidCast();
  }
  item->SetCollection(this);
  return item;
}

TCollectionItem* TCollection::Insert(Integer index) {
  TCollectionItem* item = Add();
  // Add has put the item at the end, so an index of Count is clamped to the place it already has.
  // For a lower index outside a bracket, Update runs twice: for the join and for the move.
  item->SetIndex(index);
  return item;
}

void TCollection::Delete(Integer index) {
  Items(index)->Free();
}

void TCollection::Clear() {
  if (FItems.empty())
    return;
  BeginUpdate();
  try {
    while (!FItems.empty())
      FItems.back()->Free();
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

TCollectionItem* TCollection::FindItemID(Integer id) const {
  auto found = std::find_if(FItems.begin(), FItems.end(),
                            [id](TCollectionItem* item) { return item->FID == id; });
  return found == FItems.end() ? nullptr : *found;
}

void TCollection::BeginUpdate() {
  ++FUpdateCount;
}

void TCollection::EndUpdate() {
  if (FUpdateCount > 0 && --FUpdateCount == 0)
    Changed();
}

void TCollection::Assign(TPersistent* source) {
  auto* other = dynamic_cast<TCollection*>(source);
  if (!other) {
    inherited::Assign(source);
    return;
  }
  if (other == this)
    return;
  // This bracket spans Clear and each Add, so at most one Update follows. A copy that fails part
  // way keeps the items made so far.
  BeginUpdate();
  try {
    Clear();
    for (TCollectionItem* item : other->FItems)
      Add()->Assign(item);
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

String TCollection::GetNamePath() {
  if (TPersistent* owner = GetOwner()) {
    String ownerPath = owner->GetNamePath();
    if (!ownerPath.empty() && !FPropName.empty())
      return ownerPath + u"." + FPropName;
  }
  return inherited::GetNamePath();
}

void TCollection::Update(TCollectionItem*) {}

void TCollection::Notify(TCollectionItem*, TCollectionNotification) {}

void TCollection::Changed() {
  if (FUpdateCount == 0)
    Update(nullptr);
}

void TCollection::InsertItem(TCollectionItem* item) {
  FItems.push_back(item);
  item->FCollection = this;
  item->FID = FNextID++;
  Notify(item, cnAdded);
  Changed();
}

void TCollection::RemoveItem(TCollectionItem* item) {
  // The item still has its collection and index at this point, so a Notify override can read them.
  Notify(item, item->FDestroying ? cnDeleting : cnExtracting);
  std::erase(FItems, item);
  item->FCollection = nullptr;
  Changed();
}

} // namespace vcl
