/*
 * Checks that editors and component classes registered with the designer are found again by the
 * right rule, and that they go away with the module that registered them. Registrations are
 * shared, program-wide state, so tests that register property editors, component editors or
 * palette pages open a TTestModule first, and its destruction takes back what was registered under
 * it. The editor classes declared here mostly differ just in name, and the tests compare class
 * names to see which registration won. The last test works on a TDesignedRoot and needs no
 * registrations.
 */
#include "tests/platform/designide/DesignTestClasses.h"

#include <gtest/gtest.h>

using namespace vcl;
using namespace designtest;

namespace {

// Stamps out a string property editor whose behaviour is all inherited, so its class name is the
// one thing that tells it from its siblings. The static Create matters: registration refuses an
// editor class that has no factory.
#define TEST_PROPERTY_EDITOR(Name)                                                                 \
  class Name : public TStringProperty {                                                            \
    VCL_CLASS(Name, TStringProperty)                                                               \
    static Name* Create(TDesigner* designer, Integer propCount) {                                  \
      return Construct(new Name(designer, propCount));                                             \
    }                                                                                              \
                                                                                                   \
  protected:                                                                                       \
    using inherited::inherited;                                                                    \
  };                                                                                               \
  VCL_IMPLEMENT_CLASS(Name)

// A and B are the rivals in rows where two registrations compete; C stands for the registrations
// made for a whole kind of type.
TEST_PROPERTY_EDITOR(TEditorA)
TEST_PROPERTY_EDITOR(TEditorB)
TEST_PROPERTY_EDITOR(TEditorC)

// Derives without a Create of its own: it has no factory.
class TNoFactoryProperty : public TStringProperty {
  VCL_CLASS(TNoFactoryProperty, TStringProperty)

protected:
  using inherited::inherited;
};
VCL_IMPLEMENT_CLASS(TNoFactoryProperty)

class TVerbEditor : public TComponentEditor {
  // An editor with two verbs that act on the Count property. Register it for TPart or its
  // descendants, since ExecuteVerb uses the result of the cast to TPart straight away.
  VCL_CLASS(TVerbEditor, TComponentEditor)
  static TVerbEditor* Create(TComponent* component, TDesigner* designer) {
    return Construct(new TVerbEditor(component, designer));
  }
  // Must agree with the indexes handled in GetVerb and ExecuteVerb, which are 0 and 1.
  Integer GetVerbCount() override { return 2; }
  // An index past the last verb gives an empty string, which the verb test relies on when it asks
  // for verb 2.
  String GetVerb(Integer index) override {
    return index == 0 ? u"&Count up" : index == 1 ? u"&Reset" : u"";
  }
  // An unknown index returns before the call to Modified, so the designer hears about a change
  // just when Count was set.
  void ExecuteVerb(Integer index) override {
    auto part = As<TPart>(Component());
    if (index == 0)
      part->SetCount(part->Count() + 1);
    else if (index == 1)
      part->SetCount(0);
    else
      return;
    Designer()->Modified();
  }

protected:
  using inherited::inherited;
};
VCL_IMPLEMENT_CLASS(TVerbEditor)

class TSpecialEditor : public TComponentEditor {
  // Overrides nothing, so it acts as the base editor does and serves to show by its name which
  // registration was chosen.
  VCL_CLASS(TSpecialEditor, TComponentEditor)
  static TSpecialEditor* Create(TComponent* component, TDesigner* designer) {
    return Construct(new TSpecialEditor(component, designer));
  }

protected:
  using inherited::inherited;
};
VCL_IMPLEMENT_CLASS(TSpecialEditor)

// A component class that cannot make instances.
TComponentClass NoFactoryClass() {
  // Static because callers get its address and may go on using it after this function returns. The
  // null last argument is what leaves the class without a factory.
  static const TComponentMetaClass meta(u"TNoFactory", TComponent::StaticClass(), nullptr);
  return &meta;
}

// Resolves a property by name on the class, then asks which editor class applies to it. A hidden
// property has a null editor class, which becomes "(none)" so that the table can state it as an
// ordinary expected string.
String EditorName(TClass componentClass, const char16_t* property) {
  TPropertyEditorClass editor =
      GetPropertyEditorClass(componentClass, GetPropInfo(componentClass, property));
  return editor ? editor->ClassName() : u"(none)";
}

// Each row makes its registrations in the listed order, then looks up one property of one
// component class. The rows together fix the precedence: property name first, then component
// class, then how closely the type matches, and among equals the later registration.
TEST(PropertyEditorRegistration, TheMostSpecificRegistrationWins) {
  struct Registration {
    TPropertyType type;
    // Null applies to every component class; otherwise the class itself and its descendants match.
    TClass component;
    // Empty applies to every property of the type; otherwise the name has to match, without regard
    // to case.
    const char16_t* property;
    // Null hides the property instead of giving it an editor.
    TPropertyEditorClass editor;
  };
  struct Case {
    const char* title;
    // Order is part of the case, since a later registration beats an equal earlier one. An empty
    // list tests the built-in editors.
    std::vector<Registration> registrations;
    TClass component;
    const char16_t* property;
    const char16_t* expected;
  };
  const TPropertyType string = TypeInfo<String>();
  const TClass part = TPart::StaticClass(), special = TSpecialPart::StaticClass();
  const TPropertyEditorClass a = TEditorA::StaticClass(), b = TEditorB::StaticClass(),
                             c = TEditorC::StaticClass();
  // Where two matching entries differ in how specific they are, the expected winner comes first in
  // the list, so winning by being later cannot make the row pass. For example, "component class
  // over nearer type" registers TEditorA for TPersistent on TPart, then TEditorB for TPen on no
  // class, and still expects TEditorA for Pen. Rows in which nothing matches expect the built-in
  // editor for the type, such as TStringProperty for Caption.
  const Case cases[] = {
      {"by type", {{string, nullptr, u"", a}}, part, u"Caption", u"TEditorA"},
      {"by type, another kind", {{string, nullptr, u"", a}}, part, u"Count", u"TIntegerProperty"},
      {"name over type",
       {{string, nullptr, u"Caption", b}, {string, nullptr, u"", a}},
       part,
       u"Caption",
       u"TEditorB"},
      {"name ignores case", {{string, nullptr, u"CAPTION", b}}, part, u"Caption", u"TEditorB"},
      {"another name", {{string, nullptr, u"Label", b}}, part, u"Caption", u"TStringProperty"},
      {"component class over none",
       {{string, part, u"", b}, {string, nullptr, u"", a}},
       part,
       u"Caption",
       u"TEditorB"},
      {"ancestor's class applies to the descendant",
       {{string, part, u"", b}},
       special,
       u"Caption",
       u"TEditorB"},
      {"descendant's class over the ancestor's",
       {{string, special, u"", b}, {string, part, u"", a}},
       special,
       u"Caption",
       u"TEditorB"},
      {"descendant's class does not apply to the ancestor",
       {{string, special, u"", b}, {string, part, u"", a}},
       part,
       u"Caption",
       u"TEditorA"},
      {"an unrelated class does not apply",
       {{string, TOtherPart::StaticClass(), u"", a}},
       part,
       u"Caption",
       u"TStringProperty"},
      {"name over component class",
       {{string, nullptr, u"Caption", b}, {string, special, u"", a}},
       special,
       u"Caption",
       u"TEditorB"},
      {"name and class over name alone",
       {{string, part, u"Caption", b}, {string, nullptr, u"Caption", a}},
       special,
       u"Caption",
       u"TEditorB"},
      {"later over earlier",
       {{string, part, u"Caption", a}, {string, part, u"Caption", b}},
       part,
       u"Caption",
       u"TEditorB"},
      {"nearer class type",
       {{TypeInfo<TPen*>(), nullptr, u"", b}, {TypeInfo<TPersistent*>(), nullptr, u"", a}},
       part,
       u"Pen",
       u"TEditorB"},
      {"class type applies to descendant types",
       {{TypeInfo<TPen*>(), nullptr, u"", b}},
       part,
       u"Fancy",
       u"TEditorB"},
      {"class type does not apply to ancestor types",
       {{TypeInfo<TFancyPen*>(), nullptr, u"", b}},
       part,
       u"Pen",
       u"TClassProperty"},
      {"component class over nearer type",
       {{TypeInfo<TPersistent*>(), part, u"", a}, {TypeInfo<TPen*>(), nullptr, u"", b}},
       part,
       u"Pen",
       u"TEditorA"},
      {"enumeration by its identifiers",
       {{EnumTypeInfo(ColourInfo()), nullptr, u"", a}},
       part,
       u"Colour",
       u"TEditorA"},
      {"identifiers of another enumeration",
       {{EnumTypeInfo(ColourInfo()), nullptr, u"", a}},
       part,
       u"Active",
       u"TEnumProperty"},
      {"Boolean", {{TypeInfo<bool>(), nullptr, u"", b}}, part, u"Active", u"TEditorB"},
      {"a kind alone applies to every type of it",
       {{TPropertyType{tkEnumeration}, nullptr, u"", c}},
       part,
       u"Active",
       u"TEditorC"},
      {"identifiers over the kind alone",
       {{EnumTypeInfo(ColourInfo()), nullptr, u"", a},
        {TPropertyType{tkEnumeration}, nullptr, u"", c}},
       part,
       u"Colour",
       u"TEditorA"},
      {"set by its identifiers",
       {{SetTypeInfo(ColourInfo()), nullptr, u"", a}},
       part,
       u"Colours",
       u"TEditorA"},
      {"set identifiers do not apply to the enumeration",
       {{SetTypeInfo(ColourInfo()), nullptr, u"", a}},
       part,
       u"Colour",
       u"TEnumProperty"},
      {"hidden", {{string, part, u"Caption", nullptr}}, part, u"Caption", u"(none)"},
      {"shown again by a later registration",
       {{string, part, u"Caption", nullptr}, {string, part, u"Caption", a}},
       part,
       u"Caption",
       u"TEditorA"},
      {"the component's name", {}, part, u"Name", u"TComponentNameProperty"},
  };
  for (const Case& test : cases) {
    // Adds the row's title to a failure message, as all rows share the same expectation line.
    SCOPED_TRACE(test.title);
    // Declared inside the loop so that its destruction clears this row's registrations before the
    // next row starts. It has to exist before the first RegisterPropertyEditor call.
    TTestModule module;
    for (const Registration& r : test.registrations)
      RegisterPropertyEditor(r.type, r.component, r.property, r.editor);
    EXPECT_EQ(EditorName(test.component, test.property), test.expected);
  }
  // Every registration went with its module.
  EXPECT_EQ(EditorName(part, u"Caption"), u"TStringProperty");
}

TEST(PropertyEditorRegistration, HiddenPropertiesAreNotListed) {
  TTestModule module;
  // The null editor is tied to Caption alone, so Count on the same component still gets its editor
  // below.
  RegisterPropertyEditor(TypeInfo<String>(), TPart::StaticClass(), u"Caption", nullptr);
  Owned<TPart> part(TPart::Create(nullptr));
  EXPECT_FALSE(GetPropertyEditor({part.get()}, nullptr, u"Caption"));
  EXPECT_TRUE(GetPropertyEditor({part.get()}, nullptr, u"Count"));
}

TEST(PropertyEditorRegistration, EditorClassesMustBeCreatable) {
  TTestModule module;
  // A class counts as creatable through its own factory, not an inherited one: TStringProperty can
  // be created, its descendant here cannot.
  EXPECT_FALSE(TNoFactoryProperty::StaticClass()->CanCreate());
  EXPECT_FALSE(TOrdinalProperty::StaticClass()->CanCreate());
  EXPECT_TRUE(TStringProperty::StaticClass()->CanCreate());
  // The refusal comes at registration, not later when an editor is wanted. This entry would have
  // matched every String property, so the lookup after it shows that nothing was kept.
  EXPECT_THROW(
      RegisterPropertyEditor(TypeInfo<String>(), nullptr, u"", TNoFactoryProperty::StaticClass()),
      EInvalidOperation);
  EXPECT_EQ(EditorName(TPart::StaticClass(), u"Caption"), u"TStringProperty");
}

TEST(PropertyEditorRegistration, UnRegisterModuleRemovesOnlyThatModulesRegistrations) {
  // Held by pointer so that the test can destroy it by hand and look at the state afterwards.
  auto first = std::make_unique<TTestModule>();
  RegisterPropertyEditor(TypeInfo<String>(), nullptr, u"", TEditorA::StaticClass());
  {
    TTestModule second;
    RegisterPropertyEditor(TypeInfo<String>(), nullptr, u"Caption", TEditorB::StaticClass());
    // The module opened last is the one that registrations are credited to.
    EXPECT_EQ(RegistrationModule(), second.Module());
    // Removes the outer module's entry while the inner module is still the current one. TEditorB
    // must survive, as it belongs to the inner module.
    UnRegisterModule(first->Module());
    EXPECT_EQ(EditorName(TPart::StaticClass(), u"Caption"), u"TEditorB");
    // The remaining entry is for Caption alone, so Name is answered by its built-in editor.
    EXPECT_EQ(EditorName(TPart::StaticClass(), u"Name"), u"TComponentNameProperty");
  }
  // Leaving the block makes the outer module current again, although its registrations were
  // already removed.
  EXPECT_EQ(RegistrationModule(), first->Module());
  EXPECT_EQ(EditorName(TPart::StaticClass(), u"Caption"), u"TStringProperty");
  first.reset();
  EXPECT_EQ(RegistrationModule(), HMODULE(0));
}

TEST(ComponentEditorRegistration, VerbsOfARegisteredEditor) {
  TTestModule module;
  RegisterComponentEditor(TPart::StaticClass(), TVerbEditor::StaticClass());
  TDesignedRoot design;
  // The editor was registered for TPart but the component is a TSpecialPart, so the lookup has to
  // go through the ancestor.
  auto part = As<TPart>(design.Designer->CreateComponent(TSpecialPart::StaticClass()));
  // Creating a component counts as a modification too, so later checks are made relative to this
  // number.
  const Integer afterCreate = design.Designer->ModifiedCount();

  Owned<TComponentEditor> editor = GetComponentEditor(part, design.Designer.get());
  EXPECT_EQ(editor->ClassName(), u"TVerbEditor");
  EXPECT_EQ(editor->Component(), part);
  EXPECT_EQ(editor->Designer(), design.Designer.get());
  ASSERT_EQ(editor->GetVerbCount(), 2);
  EXPECT_EQ(editor->GetVerb(0), u"&Count up");
  EXPECT_EQ(editor->GetVerb(1), u"&Reset");
  EXPECT_EQ(editor->GetVerb(2), u"");
  // Asking for verbs and their captions leaves the design unmodified.
  EXPECT_EQ(design.Designer->ModifiedCount(), afterCreate);

  editor->ExecuteVerb(0);
  editor->Edit(); // the base runs the first verb
  EXPECT_EQ(part->Count(), 2);
  // No such verb: neither Count nor the modified count moves.
  editor->ExecuteVerb(5);
  editor->ExecuteVerb(1);
  EXPECT_EQ(part->Count(), 0);
  // Three verbs took effect: the count went 0 to 1, 1 to 2 through Edit, then back to 0. The call
  // with index 5 adds nothing.
  EXPECT_EQ(design.Designer->ModifiedCount(), afterCreate + 3);
}

TEST(ComponentEditorRegistration, TheNearestClassWinsThenTheLater) {
  TTestModule module;
  Owned<TPart> part(TPart::Create(nullptr));
  Owned<TSpecialPart> special(TSpecialPart::Create(nullptr));
  Owned<TOtherPart> other(TOtherPart::Create(nullptr));
  // The descendant is registered first on purpose. If the latest matching entry simply won,
  // TSpecialPart would get TVerbEditor from the next line.
  RegisterComponentEditor(TSpecialPart::StaticClass(), TSpecialEditor::StaticClass());
  RegisterComponentEditor(TPart::StaticClass(), TVerbEditor::StaticClass());
  EXPECT_EQ(GetComponentEditor(special.get(), nullptr)->ClassName(), u"TSpecialEditor");
  EXPECT_EQ(GetComponentEditor(part.get(), nullptr)->ClassName(), u"TVerbEditor");

  // Without a registration: the base, which has no verbs and whose Edit does nothing.
  Owned<TComponentEditor> plain = GetComponentEditor(other.get(), nullptr);
  EXPECT_EQ(plain->ClassName(), u"TComponentEditor");
  EXPECT_EQ(plain->GetVerbCount(), 0);
  EXPECT_EQ(plain->GetVerb(0), u"");
  plain->Edit();

  // Same class as an earlier registration, so here the later one decides.
  RegisterComponentEditor(TPart::StaticClass(), TSpecialEditor::StaticClass());
  EXPECT_EQ(GetComponentEditor(part.get(), nullptr)->ClassName(), u"TSpecialEditor");
}

// Copies the palette into page names with their class names, keeping the order of both, so that
// whole palettes can be compared and printed.
std::vector<std::pair<String, std::vector<String>>> Palette() {
  std::vector<std::pair<String, std::vector<String>>> pages;
  for (const TPalettePage& page : GetPalette()) {
    std::vector<String> names;
    for (TComponentClass cls : page.Classes)
      names.push_back(cls->ClassName());
    pages.emplace_back(page.Name, names);
  }
  return pages;
}

TEST(Palette, PagesAndClassesInRegistrationOrder) {
  using Pages = std::vector<std::pair<String, std::vector<String>>>;
  // The palette need not be empty at this point, so the expectation is built on top of what is
  // already there.
  const Pages before = Palette();
  {
    TTestModule module;
    RegisterComponents(u"Parts", {TSpecialPart::StaticClass(), TPart::StaticClass()});
    RegisterComponents(u"Others", {TOtherPart::StaticClass()});
    // A class already on the palette keeps its place.
    RegisterComponents(u"Parts", {TComponent::StaticClass(), TOtherPart::StaticClass()});
    Pages expected = before;
    // Page and class order follow the calls, not the alphabet or the class hierarchy. The second
    // call for Parts extends the existing page with TComponent, while TOtherPart stays on Others
    // and is not repeated.
    expected.push_back({u"Parts", {u"TSpecialPart", u"TPart", u"TComponent"}});
    expected.push_back({u"Others", {u"TOtherPart"}});
    EXPECT_EQ(Palette(), expected);
    EXPECT_EQ(GetPalette().back().Classes.front(), TOtherPart::StaticClass());
  }
  EXPECT_EQ(Palette(), before);
}

TEST(Palette, RegisteredComponentsJoinTheClassRegistry) {
  // Registered before the module is opened, so it is not the module's to remove.
  RegisterClass(TOtherPart::StaticClass());
  {
    TTestModule module;
    RegisterComponents(u"Parts", {TPart::StaticClass(), TOtherPart::StaticClass()});
    EXPECT_EQ(GetClass(u"TPart"), TPart::StaticClass());
  }
  // TPart entered the class registry through the module's RegisterComponents call and leaves it
  // with the module.
  EXPECT_EQ(GetClass(u"TPart"), nullptr);
  // A class registered before keeps its registration.
  EXPECT_EQ(GetClass(u"TOtherPart"), TOtherPart::StaticClass());
  // No module cleans this registration up, so the test does it to keep it from reaching later
  // tests.
  UnRegisterClass(TOtherPart::StaticClass());
}

TEST(Palette, RefusesClassesItCannotCreate) {
  TTestModule module;
  const size_t pages = GetPalette().size();
  // The valid TPart comes first in the list, so a call that registered classes one by one until it
  // failed would leave it behind. The checks below show that neither the page nor the class stays.
  EXPECT_THROW(RegisterComponents(u"Plain", {TPart::StaticClass(), NoFactoryClass()}),
               EInvalidOperation);
  EXPECT_EQ(GetPalette().size(), pages);
  EXPECT_EQ(GetClass(u"TPart"), nullptr);
}

TEST(Designer, DropsComponentsWithUniqueNames) {
  TDesignedRoot design;
  EXPECT_TRUE(design.Root->ComponentState().Contains(csDesigning));
  TComponent* first = design.Designer->CreateComponent(TPart::StaticClass());
  TComponent* second = design.Designer->CreateComponent(TPart::StaticClass());
  TComponent* special = design.Designer->CreateComponent(TSpecialPart::StaticClass());
  // A name is the class name without its leading T plus the first free number, counted separately
  // for each base name, so the first TSpecialPart gets 1 although two parts exist.
  EXPECT_EQ(first->Name(), u"Part1");
  EXPECT_EQ(second->Name(), u"Part2");
  EXPECT_EQ(special->Name(), u"SpecialPart1");
  EXPECT_EQ(first->Owner(), design.Root.get());
  EXPECT_TRUE(first->ComponentState().Contains(csDesigning));
  EXPECT_EQ(design.Designer->ModifiedCount(), 3);

  first->Free();
  // The number of a freed component is used again: Part2 still exists, but Part1 is free, so the
  // answer is not Part3.
  EXPECT_EQ(design.Designer->UniqueName(u"Part"), u"Part1");
  // Component names are found without regard to case.
  EXPECT_EQ(design.Designer->GetComponent(u"part2"), second);
  EXPECT_EQ(design.Designer->GetComponent(u""), nullptr);
  // Asking for TPart also lists components of descendant classes, here SpecialPart1. The freed
  // Part1 is gone.
  EXPECT_EQ(Collect([&](const TGetStrProc& proc) {
              design.Designer->GetComponentNames(TPart::StaticClass(), proc);
            }),
            (std::vector<String>{u"Part2", u"SpecialPart1"}));

  // A component of another root shows with that root's name.
  Owned<TComponent> form(TComponent::Create(nullptr));
  form->SetName(u"Form2");
  TPart* elsewhere = TPart::Create(form.get());
  elsewhere->SetName(u"Far");
  EXPECT_EQ(design.Designer->GetComponentName(elsewhere), u"Form2.Far");
  EXPECT_EQ(design.Designer->GetComponentName(second), u"Part2");
  EXPECT_EQ(design.Designer->GetComponentName(nullptr), u"");

  // A designer cannot exist without a root to design.
  EXPECT_THROW(TDesigner::Create(nullptr), EInvalidOperation);
}

} // namespace
