#include "platform/classes/Lists.h"
#include "platform/rtl/Convert.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace vcl;

namespace {

int gItems[6];
void* P(int i) {
  return &gItems[i];
}

std::vector<void*> Contents(const TList& list) {
  std::vector<void*> items;
  for (Integer i = 0; i < list.Count(); ++i)
    items.push_back(list[i]);
  return items;
}

} // namespace

TEST(ListsTest, EditingKeepsTheOrderAndRemovesFirstOccurrences) {
  Owned<TList> list(TList::Create());
  EXPECT_EQ(list->Add(P(0)), 0);
  list->Add(P(1));
  list->Add(P(0));
  list->Insert(3, P(2));
  list->Insert(0, P(3));
  EXPECT_EQ(Contents(*list), (std::vector<void*>{P(3), P(0), P(1), P(0), P(2)}));
  EXPECT_EQ(list->IndexOf(P(0)), 1);
  EXPECT_EQ(list->Remove(P(0)), 1);
  EXPECT_EQ(Contents(*list), (std::vector<void*>{P(3), P(1), P(0), P(2)}));
  EXPECT_EQ(list->Remove(P(5)), -1);
  EXPECT_EQ(list->Extract(P(1)), P(1));
  EXPECT_EQ(list->Extract(P(1)), nullptr);
  list->Exchange(0, 2);
  EXPECT_EQ(Contents(*list), (std::vector<void*>{P(2), P(0), P(3)}));
  list->Move(0, 2);
  EXPECT_EQ(Contents(*list), (std::vector<void*>{P(0), P(3), P(2)}));
  EXPECT_EQ(list->First(), P(0));
  EXPECT_EQ(list->Last(), P(2));
  list->SetItems(1, nullptr);
  list->Add(nullptr);
  list->Pack();
  EXPECT_EQ(Contents(*list), (std::vector<void*>{P(0), P(2)}));
  list->Delete(0);
  EXPECT_EQ(Contents(*list), (std::vector<void*>{P(2)}));
  list->Clear();
  EXPECT_EQ(list->Count(), 0);
}

TEST(ListsTest, IndexesOutsideTheListRaiseWithTheIndex) {
  Owned<TList> list(TList::Create());
  list->Add(P(0));
  list->Add(P(1));
  struct Case {
    std::function<void()> call;
    Integer index;
  } cases[] = {
      {[&] { list->Items(2); }, 2},
      {[&] { list->Items(-1); }, -1},
      {[&] { list->SetItems(2, nullptr); }, 2},
      {[&] { list->Insert(3, P(2)); }, 3},
      {[&] { list->Delete(2); }, 2},
      {[&] { list->Exchange(0, 5); }, 5},
      {[&] { list->Move(0, 2); }, 2},
      {[&] { list->Move(4, 0); }, 4},
  };
  for (const Case& c : cases) {
    try {
      c.call();
      ADD_FAILURE() << "no exception for " << c.index;
    } catch (const EListError& e) {
      EXPECT_EQ(e.Message(), u"List index out of bounds (" + IntToStr(c.index) + u")");
    }
  }
  EXPECT_EQ(Contents(*list), (std::vector<void*>{P(0), P(1)}));
  list->Clear();
  EXPECT_THROW(list->First(), EListError);
  EXPECT_THROW(list->Last(), EListError);
}

TEST(ListsTest, SortIsStableAndTypedListsSortTheirItems) {
  struct Item {
    int key;
    char tag;
  };
  Item items[] = {{2, 'a'}, {1, 'b'}, {2, 'c'}, {0, 'd'}, {1, 'e'}};
  Owned<TTypedList<Item>> list(TTypedList<Item>::Create());
  for (Item& item : items)
    list->Add(&item);
  list->Sort([](Item* a, Item* b) { return a->key - b->key; });
  std::string order;
  for (Integer i = 0; i < list->Count(); ++i)
    order += (*list)[i]->tag;
  EXPECT_EQ(order, "dbeac");
  EXPECT_EQ(list->First()->key, 0);
  EXPECT_EQ(list->IndexOf(&items[2]), 4);
}
