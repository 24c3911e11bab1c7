/*
 * Checks the life of components: ownership, notifications, names, the designing state and the
 * loading bracket. Small descendants write what happens to them into one shared log, and the tests
 * compare the whole log, so the order of events and the absence of others are checked together.
 * The fixture empties the log before each test, and tests empty it again once their components are
 * set up. Other descendants ignore notifications, raise while being constructed or put off work
 * until loading ends.
 */
#include "platform/classes/Component.h"
#include "platform/rtl/Convert.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace vcl;

namespace {

std::vector<std::string> gLog;

std::string Utf8(const String& s) {
  return StringToUtf8(s);
}

// Logs what happens to it, under its name.
class TLogged : public TComponent {
  VCL_CLASS(TLogged, TComponent)

  static TLogged* Create(TComponent* owner, const String& name = String()) {
    TLogged* c = Construct(new TLogged(owner));
    // The name is set only after construction, so the owner's insert notification still sees an
    // empty name.
    c->SetName(name);
    return c;
  }
  void Destroy() override {
    // The owner's state and the name are read before the inherited Destroy, which takes the
    // component apart.
    bool ownerDestroying = Owner() && Owner()->ComponentState().Contains(csDestroying);
    gLog.push_back("destroy " + Utf8(Name()) + (ownerDestroying ? " with owner" : ""));
    inherited::Destroy();
  }

protected:
  using TComponent::TComponent;
  void Notification(TComponent* component, TOperation operation) override {
    // The inherited call runs first and passes the notification on to owned components, so their
    // entries come before this component's own.
    inherited::Notification(component, operation);
    if (component != this)
      gLog.push_back(Utf8(Name()) + (operation == opInsert ? " insert " : " remove ") +
                     (Is<TLogged>(component) ? "logged " : "plain ") + Utf8(component->Name()));
  }
};

// Does not pass notifications on, as a careless descendant might.
class TDeaf : public TComponent {
  VCL_CLASS(TDeaf, TComponent)

  static TDeaf* Create(TComponent* owner) { return Construct(new TDeaf(owner)); }

protected:
  using TComponent::TComponent;
  // The inherited method is left out on purpose, so this class never drops a link in answer to a
  // notification.
  void Notification(TComponent*, TOperation) override {}
};

class TBrokenConstructor : public TComponent {
  VCL_CLASS(TBrokenConstructor, TComponent)

  static TBrokenConstructor* Create(TComponent* owner) {
    return Construct(new TBrokenConstructor(owner));
  }

protected:
  explicit TBrokenConstructor(TComponent* owner) : TComponent(owner) {
    // By now the base constructor has already run with the owner, so its work has to be undone
    // when this raises.
    throw EOutOfMemory(u"no room");
  }
};

// Stores its setting while loading and acts on it in Loaded, as a session does.
class TLoadable : public TComponent {
  VCL_CLASS(TLoadable, TComponent)

  static TLoadable* Create(TComponent* owner, const String& name) {
    TLoadable* c = Construct(new TLoadable(owner));
    c->SetName(name);
    return c;
  }
  void SetConnected(bool value) {
    // During loading the value is only kept; Loaded calls again with it once the state is cleared.
    if (ComponentState().Contains(csLoading)) {
      FStreamedConnected = value;
      return;
    }
    gLog.push_back((value ? "connect " : "disconnect ") + Utf8(Name()));
  }
  bool FailInLoaded = false;

protected:
  using TComponent::TComponent;
  void Loaded() override {
    // The state is copied before the inherited Loaded changes it. The log then adds "reading" if
    // that flag was still set on entry and "loading" if that one outlasted the inherited call; a
    // plain entry means neither.
    TComponentState state = ComponentState();
    inherited::Loaded();
    gLog.push_back("loaded " + Utf8(Name()) + (state.Contains(csReading) ? " reading" : "") +
                   (ComponentState().Contains(csLoading) ? " loading" : ""));
    // Raises after the log entry but before connecting, so a failed component leaves "loaded"
    // without "connect".
    if (FailInLoaded)
      throw EInvalidOperation(u"no server");
    if (FStreamedConnected)
      SetConnected(true);
  }

private:
  bool FStreamedConnected = false;
};

// Declares no Create of its own: it only inherits TDeaf's.
class TDeafDescendant : public TDeaf {
  VCL_CLASS(TDeafDescendant, TDeaf)

protected:
  using TDeaf::TDeaf;
};

} // namespace

VCL_IMPLEMENT_CLASS(TLogged)
VCL_IMPLEMENT_CLASS(TDeaf)
VCL_IMPLEMENT_CLASS(TDeafDescendant)
VCL_IMPLEMENT_CLASS(TBrokenConstructor)
VCL_IMPLEMENT_CLASS(TLoadable)

class ComponentTest : public ::testing::Test {
protected:
  void SetUp() override { gLog.clear(); }
};

TEST_F(ComponentTest, OwnerFreesItsComponentsLastFirstWithoutNotifyingThem) {
  TLogged* owner = TLogged::Create(nullptr, u"Form");
  TLogged::Create(owner, u"A");
  TLogged* b = TLogged::Create(owner, u"B");
  TLogged::Create(b, u"B1");
  TLogged::Create(owner, u"C");
  gLog.clear();
  owner->Free();
  // C, B and A go in reverse order of creation, and B1 goes inside B's destruction, before A. No
  // "remove" entry appears, although every component here would log one.
  EXPECT_EQ(gLog, (std::vector<std::string>{"destroy Form", "destroy C with owner",
                                            "destroy B with owner", "destroy B1 with owner",
                                            "destroy A with owner"}));
}

TEST_F(ComponentTest, OwnerHearsOfInsertAndRemovalWithTheWholeComponent) {
  Owned<TLogged> owner(TLogged::Create(nullptr, u"Form"));
  TLogged* a = TLogged::Create(owner.get(), u"A");
  TLogged* b = TLogged::Create(owner.get(), u"B");
  EXPECT_EQ(owner->ComponentCount(), 2);
  gLog.clear();
  a->Free();
  EXPECT_EQ(owner->ComponentCount(), 1);
  EXPECT_EQ(owner->Components(0), b);
  EXPECT_EQ(b->ComponentIndex(), 0);
  // Both the sibling and the owner hear of it, and both still see A as a TLogged with its name. B
  // moves from index 1 to 0.
  EXPECT_EQ(gLog,
            (std::vector<std::string>{"destroy A", "B remove logged A", "Form remove logged A"}));
}

TEST_F(ComponentTest, InsertNotificationSeesTheDescendantClass) {
  Owned<TLogged> owner(TLogged::Create(nullptr, u"Form"));
  gLog.clear();
  TLogged::Create(owner.get());
  // The trailing space is the empty name of the new component.
  EXPECT_EQ(gLog, (std::vector<std::string>{"Form insert logged "}));
}

TEST_F(ComponentTest, InsertComponentMovesBetweenOwnersAndRefusesCycles) {
  Owned<TComponent> first(TComponent::Create(nullptr));
  Owned<TComponent> second(TComponent::Create(nullptr));
  TComponent* child = TComponent::Create(first.get());
  TComponent* grandchild = TComponent::Create(child);
  // Inserting into a second owner takes the child out of the first without a separate removal.
  second->InsertComponent(child);
  EXPECT_EQ(first->ComponentCount(), 0);
  EXPECT_EQ(child->Owner(), second.get());
  second->RemoveComponent(child);
  EXPECT_EQ(child->Owner(), nullptr);
  EXPECT_EQ(child->ComponentIndex(), -1);
  // The child already owns the grandchild, so this would close a circle of owners; the next line
  // tries the shortest circle, a component owning itself.
  EXPECT_THROW(grandchild->InsertComponent(child), EComponentError);
  EXPECT_THROW(child->InsertComponent(child), EComponentError);
  // The removal left the child without an owner, so the test has to free it.
  child->Free();
}

TEST_F(ComponentTest, ComponentsOutsideTheListRaiseTheListIndexError) {
  Owned<TComponent> owner(TComponent::Create(nullptr));
  TComponent::Create(owner.get());
  // With one component, only index 0 is valid; these are its nearest neighbours on either side.
  for (Integer index : {-1, 1}) {
    try {
      owner->Components(index);
      ADD_FAILURE() << "no exception for " << index;
    } catch (const EListError& e) {
      EXPECT_EQ(e.Message(), u"List index out of bounds (" + IntToStr(index) + u")");
    }
  }
}

TEST_F(ComponentTest, FreeNotificationTellsPartnersBothWays) {
  Owned<TLogged> watcher(TLogged::Create(nullptr, u"Watcher"));
  TLogged* watched = TLogged::Create(nullptr, u"Watched");
  // The watcher is the one to be told when the watched component is destroyed. The flag on the
  // watcher goes away again with the link.
  watched->FreeNotification(watcher.get());
  EXPECT_TRUE(watcher->ComponentState().Contains(csFreeNotification));
  gLog.clear();
  watched->Free();
  EXPECT_EQ(gLog, (std::vector<std::string>{"destroy Watched", "Watcher remove logged Watched"}));
  EXPECT_FALSE(watcher->ComponentState().Contains(csFreeNotification));

  TLogged* other = TLogged::Create(nullptr, u"Other");
  other->FreeNotification(watcher.get());
  // The link was made from the other component and is undone from the watcher, which works because
  // both ends know of it.
  watcher->RemoveFreeNotification(other);
  gLog.clear();
  other->Free();
  EXPECT_EQ(gLog, (std::vector<std::string>{"destroy Other"}));
}

TEST_F(ComponentTest, APartnerThatIgnoresNotificationsKeepsNoDanglingLink) {
  Owned<TLogged> logged(TLogged::Create(nullptr, u"Logged"));
  TDeaf* deaf = TDeaf::Create(nullptr);
  deaf->FreeNotification(logged.get());
  logged->FreeNotification(deaf);
  TDeaf* second = TDeaf::Create(nullptr);
  // The links cover both cases: one partner linked in both directions and one only from the logged
  // side. Both partners are freed first, so a link left behind would show when the logged
  // component goes.
  logged->FreeNotification(second);
  second->Free();
  deaf->Free();
  gLog.clear();
  logged.reset();
  EXPECT_EQ(gLog, (std::vector<std::string>{"destroy Logged"}));
}

TEST_F(ComponentTest, AConstructorThatRaisesLeavesNoEntryInTheOwner) {
  Owned<TComponent> owner(TComponent::Create(nullptr));
  EXPECT_THROW(TBrokenConstructor::Create(owner.get()), EOutOfMemory);
  EXPECT_EQ(owner->ComponentCount(), 0);
}

TEST_F(ComponentTest, NamesAreIdentifiersUniqueAmongTheOwnersComponents) {
  Owned<TComponent> owner(TComponent::Create(nullptr));
  TComponent* a = TComponent::Create(owner.get());
  TComponent* b = TComponent::Create(owner.get());
  // A leading digit, a space, a dot and a letter outside ASCII are each refused, and the old name,
  // here empty, is kept.
  for (const char16_t* bad : {u"1st", u"with space", u"dot.ted", u"ä"}) {
    EXPECT_THROW(a->SetName(bad), EComponentError) << Utf8(bad);
    EXPECT_EQ(a->Name(), u"");
  }
  a->SetName(u"_Query1");
  a->SetName(u"Query1");
  try {
    // Names are compared without regard to case, and the message quotes the name as it was asked
    // for.
    b->SetName(u"QUERY1");
    FAIL() << "no exception";
  } catch (const EComponentError& e) {
    EXPECT_EQ(e.Message(), u"A component named QUERY1 already exists");
  }
  EXPECT_EQ(b->Name(), u"");
  // A component may change the case of its own name; it does not clash with itself.
  a->SetName(u"query1");
  EXPECT_EQ(owner->FindComponent(u"QUERY1"), a);
  // The other component has no name at this point, yet an empty name must not find it.
  EXPECT_EQ(owner->FindComponent(u""), nullptr);
  b->SetName(u"Query2");
  b->SetName(u"");
  EXPECT_EQ(owner->FindComponent(u"Query2"), nullptr);

  Owned<TComponent> other(TComponent::Create(nullptr));
  TComponent* stranger = TComponent::Create(other.get());
  stranger->SetName(u"Query1");
  EXPECT_THROW(owner->InsertComponent(stranger), EComponentError);
  // The clash is found before the component leaves its old owner, so a refused move changes
  // nothing.
  EXPECT_EQ(stranger->Owner(), other.get());
}

TEST_F(ComponentTest, DesigningReachesOwnedComponentsAndNewOnes) {
  Owned<TComponent> owner(TComponent::Create(nullptr));
  TComponent* child = TComponent::Create(owner.get());
  owner->SetDesigning(true);
  EXPECT_TRUE(child->ComponentState().Contains(csDesigning));
  // A component created under a designing owner takes the state over at once.
  EXPECT_TRUE(TComponent::Create(owner.get())->ComponentState().Contains(csDesigning));
  // The second argument keeps the change to this component, so the child stays in the designing
  // state.
  owner->SetDesigning(false, false);
  EXPECT_FALSE(owner->ComponentState().Contains(csDesigning));
  EXPECT_TRUE(child->ComponentState().Contains(csDesigning));
}

TEST_F(ComponentTest, LoadingBracketDefersActionsToLoadedInReadingOrder) {
  Owned<TComponent> form(TComponent::Create(nullptr));
  // Created in the opposite order to the reading below, so the log can tell reading order from
  // creation order.
  TLoadable* second = TLoadable::Create(form.get(), u"Second");
  TLoadable* first = TLoadable::Create(form.get(), u"First");
  {
    TComponentLoading loading;
    // The reading state lasts only for the callback; the loading state goes on until Finish, which
    // is why the connection waits.
    loading.Read(first, [&] {
      EXPECT_TRUE(first->ComponentState().Contains(csReading));
      first->SetConnected(true);
    });
    loading.Read(second, [&] { second->SetConnected(true); });
    EXPECT_TRUE(gLog.empty());
    EXPECT_TRUE(first->ComponentState().Contains(csLoading));
    EXPECT_FALSE(first->ComponentState().Contains(csReading));
    loading.Finish();
  }
  EXPECT_EQ(gLog, (std::vector<std::string>{"loaded First", "connect First", "loaded Second",
                                            "connect Second"}));
  EXPECT_FALSE(first->ComponentState().Contains(csLoading));
}

TEST_F(ComponentTest, AFailedLoadLeavesNoComponentInTheLoadingState) {
  Owned<TComponent> form(TComponent::Create(nullptr));
  TLoadable* a = TLoadable::Create(form.get(), u"A");
  TLoadable* b = TLoadable::Create(form.get(), u"B");
  TLoadable* c = TLoadable::Create(form.get(), u"C");
  a->FailInLoaded = true;
  TComponentLoading loading;
  for (TLoadable* x : {a, b})
    loading.Read(x, [&] { x->SetConnected(true); });
  EXPECT_THROW(loading.Finish(), EInvalidOperation);
  // The exception ends the round of Loaded calls, so B gets none, but both components still leave
  // the loading state.
  EXPECT_EQ(gLog, (std::vector<std::string>{"loaded A"}));
  for (TLoadable* x : {a, b})
    EXPECT_FALSE(x->ComponentState().Contains(csLoading)) << Utf8(x->Name());

  {
    // This bracket never reaches Finish: the reading state outlives the exception and is cleared
    // only when the bracket is destroyed at the end of the block.
    TComponentLoading abandoned;
    EXPECT_THROW(abandoned.Read(c, [] { throw EReadError(u"Stream read error"); }), EReadError);
    EXPECT_TRUE(c->ComponentState().Contains(csReading));
  }
  EXPECT_FALSE(c->ComponentState().Contains(csLoading));
  EXPECT_FALSE(c->ComponentState().Contains(csReading));
}

TEST_F(ComponentTest, AClassWithoutACreateOfItsOwnHasNoFactory) {
  EXPECT_TRUE(TDeaf::StaticClass()->CanCreate());
  EXPECT_FALSE(TDeafDescendant::StaticClass()->CanCreate())
      << "the inherited Create would make a TDeaf";
  // Creating through the class reference raises instead of handing back an object of the parent
  // class.
  EXPECT_THROW(TDeafDescendant::StaticClass()->Create(nullptr), EInvalidOperation);
}
