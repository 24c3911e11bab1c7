#pragma once
// Collections: an owned, ordered list of items of one class, which the form files store as a
// list of items (field definitions, parameters, index definitions).
#include "platform/classes/Persistent.h"

#include <vector>

namespace vcl {

class TCollection;

enum TCollectionNotification : uint8_t { cnAdded, cnExtracting, cnDeleting };

// An item of a collection. Items are made with the collection they join (or none) and free
// themselves out of it; the collection frees the items it still holds.
class TCollectionItem : public TPersistent {
  VCL_CLASS(TCollectionItem, TPersistent)

  static TCollectionItem* Create(TCollection* collection = nullptr) {
    return Construct(new TCollectionItem(collection));
  }
  // Joins the collection given to the constructor.
  void AfterConstruction() override;
  // Leaves the collection.
  void Destroy() override;

  TCollection* Collection() const { return FCollection; }
  // Leaves the former collection and joins the new one (at its end).
  virtual void SetCollection(TCollection* value);
  // The position in the collection, -1 without one.
  Integer Index() const;
  virtual void SetIndex(Integer value);
  // Unique within the collection for its life, never reused.
  Integer ID() const { return FID; }
  // The class name unless a descendant knows better.
  virtual String DisplayName() const;
  virtual void SetDisplayName(const String& value);
  // The collection's name path and "[index]".
  String GetNamePath() override;

protected:
  explicit TCollectionItem(TCollection* collection) : FPendingCollection(collection) {}
  // Tells the collection that this item (or, with allItems, every item) changed.
  void Changed(bool allItems);
  TPersistent* GetOwner() override;

private:
  TCollection* FPendingCollection;
  TCollection* FCollection = nullptr;
  Integer FID = 0;
  bool FDestroying = false;

  friend class TCollection;
};

using TCollectionItemClass = TClass;

class TCollection : public TPersistent {
  VCL_CLASS(TCollection, TPersistent)

  static TCollection* Create(TCollectionItemClass itemClass) {
    return Construct(new TCollection(itemClass));
  }
  // Frees the items.
  void Destroy() override;

  TCollectionItemClass ItemClass() const { return FItemClass; }
  Integer Count() const { return static_cast<Integer>(FItems.size()); }
  // EListError "List index out of bounds (%d)" outside 0 .. Count - 1.
  TCollectionItem* Items(Integer index) const;
  TCollectionItem* operator[](Integer index) const { return Items(index); }

  // A new item of the item class at the end.
  TCollectionItem* Add();
  // A new item at index (0 .. Count).
  TCollectionItem* Insert(Integer index);
  // Frees the item at index.
  void Delete(Integer index);
  // Frees every item, last first.
  virtual void Clear();
  TCollectionItem* FindItemID(Integer id) const;

  // Changes between BeginUpdate and the last EndUpdate are reported once, at the end.
  virtual void BeginUpdate();
  virtual void EndUpdate();
  Integer UpdateCount() const { return FUpdateCount; }

  // Another collection: its items, each assigned to a new item of this collection's class.
  void Assign(TPersistent* source) override;
  // The owner's name path, "." and the property name, when both are known; else as
  // TPersistent.
  String GetNamePath() override;
  // The name of the owner's property that holds this collection.
  const String& PropName() const { return FPropName; }
  void SetPropName(const String& value) { FPropName = value; }

protected:
  explicit TCollection(TCollectionItemClass itemClass) : FItemClass(itemClass) {}
  ~TCollection() override;

  // Called for every change outside an update bracket: item is the changed item, or nil when
  // the whole collection changed.
  virtual void Update(TCollectionItem* item);
  // Called after an item joined (cnAdded) and before it leaves (cnExtracting, cnDeleting).
  virtual void Notify(TCollectionItem* item, TCollectionNotification action);
  // Reports a change through Update unless an update bracket is open.
  void Changed();

private:
  void InsertItem(TCollectionItem* item);
  void RemoveItem(TCollectionItem* item);

  TCollectionItemClass FItemClass;
  std::vector<TCollectionItem*> FItems;
  Integer FUpdateCount = 0;
  Integer FNextID = 0;
  String FPropName;

  friend class TCollectionItem;
};

// A collection whose owner is given at creation.
class TOwnedCollection : public TCollection {
  VCL_CLASS(TOwnedCollection, TCollection)

  static TOwnedCollection* Create(TPersistent* owner, TCollectionItemClass itemClass) {
    return Construct(new TOwnedCollection(owner, itemClass));
  }

protected:
  TOwnedCollection(TPersistent* owner, TCollectionItemClass itemClass)
      : TCollection(itemClass), FOwner(owner) {}
  TPersistent* GetOwner() override { return FOwner; }

private:
  TPersistent* FOwner;
};

} // namespace vcl
