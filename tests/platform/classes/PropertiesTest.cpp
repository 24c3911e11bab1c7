/*
 * Exercises property tables that component classes register through VCL_IMPLEMENT_CLASS, and the
 * functions that look up entries by name and then read, write or judge values through them. The
 * test classes carry one property of each tested kind; a derived class redeclares one of them, so
 * that inheritance and replacement can be told apart. Values travel as a TPropValue, a variant
 * whose alternative has to suit the property, and go in and out through the accessors named in the
 * table. The second half adds events, which are bound to registered methods by name, and integers
 * that have identifiers.
 */
#include "platform/classes/Component.h"
#include "platform/classes/Strings.h"

#include <gtest/gtest.h>

#include <vector>

using namespace vcl;

namespace {

// The ordinals 0 to 2 index the names in SmallKindInfo, so the order here and there has to agree.
// The set type below holds the same three members.
enum TSmallKind : uint8_t { skNone, skOne, skTwo };
using TSmallOptions = Set<TSmallKind, 3>;

// Returns the same object on each call. The tests compare EnumType by address, so a fresh
// TEnumInfo per call would make them fail.
const TEnumInfo& SmallKindInfo() {
  static const TEnumInfo info{u"TSmallKind", {u"skNone", u"skOne", u"skTwo"}};
  return info;
}

// Carries one property of each simple kind, plus a list it owns and a reference to another
// component that it does not own. The member initialisers and the WithDefault values in its table
// have to agree.
class TSmall : public TComponent {
  VCL_CLASS(TSmall, TComponent)

  static TSmall* Create(TComponent* owner) { return Construct(new TSmall(owner)); }
  void Destroy() override {
    // The list is made in the constructor and belongs to this object, so it is freed here, before
    // the inherited part goes. FBuddy is only a reference and is left alone.
    FreeAndNil(FLines);
    inherited::Destroy();
  }

  Integer Count() const { return FCount; }
  void SetCount(Integer value) { FCount = value; }
  SmallInt Level() const { return FLevel; }
  void SetLevel(SmallInt value) { FLevel = value; }
  double Ratio() const { return FRatio; }
  void SetRatio(double value) { FRatio = value; }
  const String& Caption() const { return FCaption; }
  void SetCaption(const String& value) { FCaption = value; }
  bool Active() const { return FActive; }
  void SetActive(bool value) { FActive = value; }
  TSmallKind Kind() const { return FKind; }
  void SetKind(TSmallKind value) { FKind = value; }
  TSmallOptions Options() const { return FOptions; }
  void SetOptions(TSmallOptions value) { FOptions = value; }
  TStringList* Lines() const { return FLines; }
  TComponent* Buddy() const { return FBuddy; }
  void SetBuddy(TComponent* value) { FBuddy = value; }
  // Stored test named in the table: a caption of "computed" counts as not to be stored, and other
  // captions count as stored.
  bool IsCaptionStored() const { return FCaption != u"computed"; }

protected:
  explicit TSmall(TComponent* owner) : TComponent(owner), FLines(TStringList::Create()) {}

  // Protected rather than private because TSmaller's constructor gives it another starting value.
  Integer FCount = 0;

private:
  SmallInt FLevel = 0;
  double FRatio = 1;
  String FCaption;
  bool FActive = false;
  TSmallKind FKind = skOne;
  TSmallOptions FOptions{skOne};
  TStringList* FLines;
  TComponent* FBuddy = nullptr;
};

// Changes the default of Count and adds a property.
class TSmaller : public TSmall {
  VCL_CLASS(TSmaller, TSmall)

  static TSmaller* Create(TComponent* owner) { return Construct(new TSmaller(owner)); }
  const String& Extra() const { return FExtra; }
  void SetExtra(const String& value) { FExtra = value; }

protected:
  // Runs after TSmall has set FCount to 0. The 5 has to match the WithDefault(5) of the redeclared
  // Count, or a new object would no longer report its Count as default.
  explicit TSmaller(TComponent* owner) : TSmall(owner) { FCount = 5; }

private:
  String FExtra;
};

} // namespace

// Lines has no setter, which makes it read-only. Level and Caption have no WithDefault, so they
// have nothing to be compared with. TSmaller's table names Count again, using TSmall's accessors,
// just to change the default.
VCL_IMPLEMENT_CLASS(
    TSmall,
    {
        Property(u"Count", &TSmall::Count, &TSmall::SetCount).WithDefault(0),
        Property(u"Level", &TSmall::Level, &TSmall::SetLevel),
        Property(u"Ratio", &TSmall::Ratio, &TSmall::SetRatio).WithDefault(1),
        Property(u"Caption", &TSmall::Caption, &TSmall::SetCaption)
            .WithStored(&TSmall::IsCaptionStored),
        Property(u"Active", &TSmall::Active, &TSmall::SetActive).WithDefault(false),
        Property(u"Kind", &TSmall::Kind, &TSmall::SetKind, SmallKindInfo()).WithDefault(skOne),
        Property(u"Options", &TSmall::Options, &TSmall::SetOptions, SmallKindInfo())
            .WithDefault(TSmallOptions{skOne}),
        Property(u"Lines", &TSmall::Lines),
        Property(u"Buddy", &TSmall::Buddy, &TSmall::SetBuddy),
    })
VCL_IMPLEMENT_CLASS(TSmaller,
                    {
                        Property(u"Count", &TSmall::Count, &TSmall::SetCount).WithDefault(5),
                        Property(u"Extra", &TSmaller::Extra, &TSmaller::SetExtra),
                    })

TEST(PropertiesTest, TableInheritsTheParentsAndReplacesRedeclaredEntries) {
  std::vector<String> names;
  for (const TPropInfo* p : GetPropList(TSmaller::StaticClass()))
    names.push_back(p->Name);
  // Inherited entries come first, in the ancestors' order. The redeclared Count keeps its old
  // place instead of appearing twice, and only the new Extra is appended.
  EXPECT_EQ(names,
            (std::vector<String>{u"Name", u"Tag", u"Count", u"Level", u"Ratio", u"Caption",
                                 u"Active", u"Kind", u"Options", u"Lines", u"Buddy", u"Extra"}));
  // The lookup ignores case and yields the replacing entry, whose default is 5, not the parent's
  // 0. The parent's own table does not gain Extra.
  const TPropInfo* count = FindPropInfo(TSmaller::StaticClass(), u"COUNT");
  ASSERT_NE(count, nullptr);
  EXPECT_EQ(*count->Default, TPropValue(Int64(5)));
  EXPECT_EQ(FindPropInfo(TSmall::StaticClass(), u"Extra"), nullptr);

  // Tag's kind follows the width of NativeInt: tkInt64 where it has 8 bytes, tkInteger where it
  // has 4. Level is a SmallInt but still reports tkInteger, and a bool reports tkEnumeration with
  // BooleanInfo.
  struct Case {
    const char16_t* name;
    TTypeKind kind;
    const TEnumInfo* enumType;
    TClass propClass;
  } cases[] = {
      {u"Tag", sizeof(NativeInt) > 4 ? tkInt64 : tkInteger, nullptr, nullptr},
      {u"Level", tkInteger, nullptr, nullptr},
      {u"Ratio", tkFloat, nullptr, nullptr},
      {u"Caption", tkString, nullptr, nullptr},
      {u"Active", tkEnumeration, &BooleanInfo(), nullptr},
      {u"Kind", tkEnumeration, &SmallKindInfo(), nullptr},
      {u"Options", tkSet, &SmallKindInfo(), nullptr},
      {u"Lines", tkClass, nullptr, TStringList::StaticClass()},
      {u"Buddy", tkClass, nullptr, TComponent::StaticClass()},
  };
  for (const Case& c : cases) {
    const TPropInfo& p = GetPropInfo(TSmaller::StaticClass(), c.name);
    EXPECT_EQ(p.Kind, c.kind) << StringToUtf8(c.name);
    EXPECT_EQ(p.EnumType, c.enumType) << StringToUtf8(c.name);
    EXPECT_EQ(p.PropClass, c.propClass) << StringToUtf8(c.name);
  }
}

TEST(PropertiesTest, ValuesAreReadAndWrittenThroughTheAccessors) {
  Owned<TSmaller> small(TSmaller::Create(nullptr));
  Owned<TComponent> buddy(TComponent::Create(nullptr));
  const TEnumInfo& kinds = SmallKindInfo();
  // Integers, enumerations, booleans and sets all travel as Int64. -32768 is the lowest value a
  // SmallInt can hold, and "tag" and "SKTWO" show that property and enumeration names match
  // without regard to case.
  struct Case {
    const char16_t* name;
    TPropValue value;
  } cases[] = {
      {u"Name", String(u"Small1")},
      {u"tag", Int64(-3)},
      {u"Count", Int64(7)},
      {u"Level", Int64(-32768)},
      {u"Ratio", 0.25},
      {u"Caption", String(u"Hello")},
      {u"Active", Int64(1)},
      {u"Kind", Int64(GetEnumValue(kinds, u"SKTWO"))},
      {u"Options", Int64(TSmallOptions{skNone, skTwo}.Raw())},
      {u"Buddy", buddy.get()},
      {u"Extra", String(u"more")},
  };
  for (const Case& c : cases) {
    SetPropValue(small.get(), c.name, c.value);
    EXPECT_EQ(GetPropValue(small.get(), c.name), c.value) << StringToUtf8(c.name);
  }
  // Reading back through the typed getters proves that the values reached the object and not just
  // that Get and Set agree with each other.
  EXPECT_EQ(small->Name(), u"Small1");
  EXPECT_EQ(small->Count(), 7);
  EXPECT_EQ(small->Kind(), skTwo);
  EXPECT_TRUE(small->Options().Contains(skTwo));
  EXPECT_EQ(small->Buddy(), buddy.get());

  // A float property also takes an integer value and converts it, so Int64(2) arrives as 2.0.
  SetPropValue(small.get(), u"Ratio", Int64(2));
  EXPECT_EQ(small->Ratio(), 2.0);
  // The cast makes the null a TObject*, the alternative that class properties use. Null is
  // accepted and clears the reference.
  SetPropValue(small.get(), u"Buddy", static_cast<TObject*>(nullptr));
  EXPECT_EQ(small->Buddy(), nullptr);

  // Reading a class property hands out the live object, so a read-only list can still be filled
  // through it: the line added here shows up in small->Lines().
  auto lines = std::get<TObject*>(GetPropValue(small.get(), u"Lines"));
  As<TStrings>(lines)->Add(u"filled in place");
  EXPECT_EQ(small->Lines()->Count(), 1);
}

TEST(PropertiesTest, WrongValuesAndUnknownNamesRaise) {
  Owned<TSmall> small(TSmall::Create(nullptr));
  Owned<TStringList> notAComponent(TStringList::Create());
  // The string "7" is not parsed for an integer. 1 << 40 does not fit Integer, 70000 exceeds the
  // SmallInt limit of 32767, ordinals 3 and -1 lie outside 0 to 2, and 8 would need a fourth set
  // member. The list given to Lines has the right class but meets a property without a setter.
  struct Case {
    const char16_t* name;
    TPropValue value;
  } wrong[] = {
      {u"Count", String(u"7")}, {u"Count", Int64(1) << 40}, {u"Level", Int64(70000)},
      {u"Caption", Int64(1)},   {u"Active", Int64(2)},      {u"Kind", Int64(3)},
      {u"Kind", Int64(-1)},     {u"Options", Int64(8)},     {u"Lines", notAComponent.get()},
      {u"Missing", Int64(0)},
  };
  for (const Case& c : wrong)
    EXPECT_THROW(SetPropValue(small.get(), c.name, c.value), EPropertyError)
        << StringToUtf8(c.name);
  // The refused writes must leave the object as it was built.
  EXPECT_EQ(small->Count(), 0);
  EXPECT_EQ(small->Kind(), skOne);
  // An object of the wrong class raises EInvalidCast, unlike the values above, which raise
  // EPropertyError.
  EXPECT_THROW(SetPropValue(small.get(), u"Buddy", notAComponent.get()), EInvalidCast);
  EXPECT_THROW(GetPropValue(small.get(), u"Missing"), EPropertyError);

  // Extra's getter needs a TSmaller. Using that entry on a plain TSmall has to raise instead of
  // reading a field the object does not have.
  const TPropInfo& extra = GetPropInfo(TSmaller::StaticClass(), u"Extra");
  EXPECT_THROW(GetPropValue(small.get(), extra), EInvalidCast);
}

TEST(PropertiesTest, DefaultsAndStoredTestsDecideWhatIsWritten) {
  Owned<TSmaller> small(TSmaller::Create(nullptr));
  // The entry is taken from the object's own class, so Count is judged by TSmaller's default of 5.
  auto isDefault = [&](const char16_t* name) {
    return IsDefaultPropValue(small.get(), GetPropInfo(small->ClassType(), name));
  };
  auto isStored = [&](const char16_t* name) {
    return IsStoredProp(small.get(), GetPropInfo(small->ClassType(), name));
  };
  for (const char16_t* name : {u"Tag", u"Count", u"Ratio", u"Active", u"Kind", u"Options"})
    EXPECT_TRUE(isDefault(name)) << StringToUtf8(name);
  // Both still hold their initial values, but an entry without a declared default never counts as
  // default here.
  EXPECT_FALSE(isDefault(u"Caption"));
  EXPECT_FALSE(isDefault(u"Level"));
  // 0 is the default in TSmall's table only; for a TSmaller it differs from 5. Likewise the empty
  // set differs from {skOne}.
  small->SetCount(0);
  small->SetOptions({});
  EXPECT_FALSE(isDefault(u"Count"));
  EXPECT_FALSE(isDefault(u"Options"));

  EXPECT_FALSE(isStored(u"Name"));
  EXPECT_TRUE(isStored(u"Caption"));
  small->SetCaption(u"computed");
  EXPECT_FALSE(isStored(u"Caption"));
}

TEST(PropertiesTest, EnumerationNamesByOrdinalAndBack) {
  const TEnumInfo& kinds = SmallKindInfo();
  EXPECT_EQ(GetEnumName(kinds, skTwo), u"skTwo");
  // An ordinal past the last name gives an empty string instead of raising.
  EXPECT_EQ(GetEnumName(kinds, 3), u"");
  EXPECT_EQ(GetEnumName(BooleanInfo(), 1), u"True");
  EXPECT_EQ(GetEnumValue(kinds, u"skone"), 1);
  // -1 stands for an unknown name; it cannot be mistaken for an ordinal, since those start at 0.
  EXPECT_EQ(GetEnumValue(kinds, u"skThree"), -1);
}

namespace {

using TResizeEvent = std::function<void(TObject* Sender, Integer& Width)>;

// Publishes an event, a property of its own class and methods to bind events to.
class TEventful : public TComponent {
  VCL_CLASS(TEventful, TComponent)

  static TEventful* Create(TComponent* owner) { return Construct(new TEventful(owner)); }
  const TNotifyEvent& OnChange() const { return FOnChange; }
  void SetOnChange(TNotifyEvent value) { FOnChange = std::move(value); }
  TEventful* Next() const { return FNext; }
  void SetNext(TEventful* value) { FNext = value; }
  Integer Colour() const { return FColour; }
  void SetColour(Integer value) { FColour = value; }

  // Has the signature of TNotifyEvent, so it can be bound to OnChange; the counter shows that the
  // bound handler really ran.
  void Changed(TObject*) { ++Calls; }
  // The extra Integer parameter makes it unfit for OnChange. It is registered so that a test can
  // ask for a method that exists but does not match.
  void Resized(TObject*, Integer&) {}
  Integer Calls = 0;

protected:
  using TComponent::TComponent;

private:
  TNotifyEvent FOnChange;
  TEventful* FNext = nullptr;
  Integer FColour = 0;
};

const TIntIdents& ColourNames() {
  // Each pair gives a value and its identifier. The negative entry matters to the lookup test,
  // where -1 has to be a valid result.
  static const TIntIdents names{{0xFF, u"clRed"}, {-1, u"clNone"}};
  return names;
}

// Registers nothing itself, so lookups on it succeed only by going up to TEventful's tables.
class TEventfulChild : public TEventful {
  VCL_CLASS(TEventfulChild, TEventful)

  static TEventfulChild* Create(TComponent* owner) { return Construct(new TEventfulChild(owner)); }

protected:
  using TEventful::TEventful;
};

} // namespace

VCL_IMPLEMENT_CLASS(
    TEventful,
    {
        Property(u"OnChange", &TEventful::OnChange, &TEventful::SetOnChange),
        Property(u"Next", &TEventful::Next, &TEventful::SetNext),
        Property(u"Colour", &TEventful::Colour, &TEventful::SetColour).WithIdents(ColourNames()),
    },
    {
        Method(u"Changed", &TEventful::Changed),
        Method(u"Resized", &TEventful::Resized),
    })
VCL_IMPLEMENT_CLASS(TEventfulChild)

TEST(PropertiesTest, EventsBindPublishedMethodsByName) {
  Owned<TEventfulChild> object(TEventfulChild::Create(nullptr));
  const TPropInfo& event = GetPropInfo(object->ClassType(), u"OnChange");
  EXPECT_EQ(event.Kind, tkMethod);
  EXPECT_EQ(GetPropInfo(object->ClassType(), u"Next").PropClass, TEventful::StaticClass());
  // Methods are found in the ancestors' tables too, without regard to case.
  EXPECT_NE(FindMethod(object->ClassType(), u"changed"), nullptr);
  // The search goes up to ancestors, never down: TComponent does not see a method registered by
  // TEventful.
  EXPECT_EQ(FindMethod(TComponent::StaticClass(), u"Changed"), nullptr);

  // Binding needs both the object to call and the method's name. Calling OnChange afterwards has
  // to land in Changed, so Calls becomes 1.
  SetMethodProp(object.get(), event, {object.get(), u"CHANGED"});
  object->OnChange()(object.get());
  EXPECT_EQ(object->Calls, 1);
  TMethod bound = GetMethodProp(object.get(), event);
  EXPECT_EQ(bound.Data, object.get());
  // The name read back is the registered spelling, not the "CHANGED" that was passed in.
  EXPECT_EQ(bound.Name, u"Changed");
  EXPECT_EQ(GetPropValue(object.get(), event), TPropValue(String(u"Changed")));

  // An unknown method, a method with another signature, and a bare name without an object are all
  // refused. The check after them shows that the earlier binding survives.
  EXPECT_THROW(SetMethodProp(object.get(), event, {object.get(), u"Missing"}), EPropertyError);
  EXPECT_THROW(SetMethodProp(object.get(), event, {object.get(), u"Resized"}), EPropertyError);
  EXPECT_THROW(SetPropValue(object.get(), event, String(u"Changed")), EPropertyError);
  EXPECT_TRUE(object->OnChange());
  // An empty string is the one string that this route accepts for an event; it unbinds the
  // handler.
  SetPropValue(object.get(), event, String());
  EXPECT_FALSE(object->OnChange());
  // A handler set in code has no name.
  object->SetOnChange([](TObject*) {});
  // With no registered method behind the lambda, Data is null and the name reads as empty,
  // although the event is set.
  EXPECT_EQ(GetMethodProp(object.get(), event).Data, nullptr);
  EXPECT_EQ(GetPropValue(object.get(), event), TPropValue(String()));
  EXPECT_THROW(GetMethodProp(object.get(), GetPropInfo(object->ClassType(), u"Next")),
               EPropertyError);
}

TEST(PropertiesTest, IntegerIdentifiers) {
  const TPropInfo& colour = GetPropInfo(TEventful::StaticClass(), u"Colour");
  ASSERT_NE(colour.Idents, nullptr);
  EXPECT_EQ(IntToIdent(*colour.Idents, 0xFF), u"clRed");
  EXPECT_EQ(IntToIdent(*colour.Idents, 1), u"");
  Int64 value = 0;
  // Success is the return value and the number comes back through the reference, so the legitimate
  // -1 cannot be confused with a failed lookup.
  EXPECT_TRUE(IdentToInt(*colour.Idents, u"CLNONE", value));
  EXPECT_EQ(value, -1);
  EXPECT_FALSE(IdentToInt(*colour.Idents, u"clBlue", value));
}
