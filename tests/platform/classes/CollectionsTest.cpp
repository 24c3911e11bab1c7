/*
 * Checks how a collection and its items keep track of each other and what the collection reports
 * on the way. A counting collection turns its Notify and Update calls into a log of short words,
 * and the tests compare that log after items are added, freed, taken out or assigned. Clearing the
 * log between steps keeps each expectation to one action.
 */
#include "platform/classes/Collections.h"
#include "platform/classes/Component.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace vcl;

namespace {

// An item with a value, counting the collection's reports.
class TNumberItem : public TCollectionItem {
  VCL_CLASS(TNumberItem, TCollectionItem)

  static TNumberItem* Create(TCollection* collection = nullptr) {
    return Construct(new TNumberItem(collection));
  }
  Integer Number = 0;
  void Assign(TPersistent* source) override {
    // A null source fails the cast too, so it reaches the inherited Assign like a source of a
    // foreign class.
    if (auto* other = dynamic_cast<TNumberItem*>(source))
      Number = other->Number;
    else
      inherited::Assign(source);
  }

protected:
  using TCollectionItem::TCollectionItem;
};

class TCountingCollection : public TOwnedCollection {
  VCL_CLASS(TCountingCollection, TOwnedCollection)

  static TCountingCollection* Create(TPersistent* owner) {
    return Construct(new TCountingCollection(owner));
  }
  std::vector<std::string> Log;

protected:
  // The item class fixed here is what Add creates, which is why the tests may cast its result to
  // TNumberItem.
  explicit TCountingCollection(TPersistent* owner)
      : TOwnedCollection(owner, TNumberItem::StaticClass()) {}
  // A null item stands for a change to the collection as a whole.
  void Update(TCollectionItem* item) override { Log.push_back(item ? "item" : "all"); }
  void Notify(TCollectionItem*, TCollectionNotification action) override {
    Log.push_back(action == cnAdded ? "added" : action == cnDeleting ? "deleting" : "extracting");
  }
};

VCL_IMPLEMENT_CLASS(TNumberItem)
VCL_IMPLEMENT_CLASS(TCountingCollection)

} // namespace

TEST(CollectionTest, ItemsJoinAndLeaveTheirCollection) {
  Owned<TComponent> owner(TComponent::Create(nullptr));
  owner->SetName(u"Query1");
  Owned<TCountingCollection> list(TCountingCollection::Create(owner.get()));
  auto* a = static_cast<TNumberItem*>(list->Add());
  auto* b = TNumberItem::Create(list.get());
  EXPECT_EQ(list->Count(), 2);
  EXPECT_EQ(b->Index(), 1);
  EXPECT_NE(a->ID(), b->ID());
  EXPECT_EQ(list->FindItemID(b->ID()), b);
  // Add and creating an item with the collection as argument report alike: first the notification,
  // then the update.
  EXPECT_EQ(list->Log, (std::vector<std::string>{"added", "all", "added", "all"}));
  b->SetIndex(0);
  EXPECT_EQ(list->Items(0), b);
  // Without a property name the path falls back on the collection's class name.
  EXPECT_EQ(b->GetNamePath(), u"Query1.TCountingCollection[0]");
  list->SetPropName(u"Params");
  EXPECT_EQ(a->GetNamePath(), u"Query1.Params[1]");
  list->Log.clear();
  a->Free();
  EXPECT_EQ(list->Count(), 1);
  EXPECT_EQ(list->Log, (std::vector<std::string>{"deleting", "all"}));
  list->Log.clear();
  // Taking an item out reports "extracting", not "deleting", and leaves the item alive without an
  // owner, so the test frees it.
  b->SetCollection(nullptr);
  EXPECT_EQ(list->Log, (std::vector<std::string>{"extracting", "all"}));
  EXPECT_EQ(b->Index(), -1);
  b->Free();
  EXPECT_THROW(list->Items(0), EListError);
}

TEST(CollectionTest, UpdatesInABracketAreReportedOnceAndAssignCopiesTheItems) {
  Owned<TCountingCollection> source(TCountingCollection::Create(nullptr));
  for (Integer i = 1; i <= 3; ++i)
    static_cast<TNumberItem*>(source->Add())->Number = i;
  Owned<TCountingCollection> copy(TCountingCollection::Create(nullptr));
  // The copy starts with one item, so a count of 3 after Assign, not 4, shows that the old items
  // are replaced.
  copy->Add();
  copy->Log.clear();
  copy->Assign(source.get());
  ASSERT_EQ(copy->Count(), 3);
  EXPECT_EQ(static_cast<TNumberItem*>(copy->Items(2))->Number, 3);
  // One item removed and three added still make a single update.
  EXPECT_EQ(std::count(copy->Log.begin(), copy->Log.end(), "all"), 1);
  copy->Clear();
  EXPECT_EQ(copy->Count(), 0);
  EXPECT_THROW(copy->Assign(nullptr), EConvertError);
}
