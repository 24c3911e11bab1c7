/*
 * Loads fixture libraries as design packages and checks what their registration adds to the
 * palette, the class registry and the editor lookups, and that unloading takes it away again. The
 * helpers read that global state by name, so the tests need no headers of the fixtures. Because
 * the state is shared by the whole process, the fixture class unloads whatever a test leaves
 * behind. Objects whose classes come from a package have to be freed before its library goes.
 */
#include "tests/platform/designide/DesignTestClasses.h"

#include "platform/rtl/Convert.h"

#include <gtest/gtest.h>

using namespace vcl;
using namespace designtest;

namespace {

// The directory macro must expand to a string literal, since it is joined to the slash at compile
// time.
String FixtureFile(const char* name) {
  return Utf8ToString(std::string(ORV_DESIGNIDE_FIXTURE_DIR "/") + name);
}

// The palette page of that name as class names; empty when there is no such page.
std::vector<String> PageClasses(const String& page) {
  std::vector<String> names;
  for (const TPalettePage& p : GetPalette())
    if (p.Name == page)
      for (TComponentClass cls : p.Classes)
        names.push_back(cls->ClassName());
  return names;
}

TComponentClass PaletteClass(const String& name) {
  for (const TPalettePage& page : GetPalette())
    for (TComponentClass cls : page.Classes)
      if (cls->ClassName() == name)
        return cls;
  return nullptr;
}

// Asks the loaded library itself for its count. The -1 for a missing export keeps that case apart
// from a Register that never ran, which would give 0.
int RegisterCalls(HMODULE module) {
  auto calls = reinterpret_cast<int (*)()>(GetProcAddress(module, "FixtureRegisterCalls"));
  return calls ? calls() : -1;
}

String CaptionEditorOf(TComponent* component) {
  Owned<TPropertyEditor> editor = GetPropertyEditor({component}, nullptr, u"Caption");
  return editor ? editor->ClassName() : u"(none)";
}

class DesignHostTest : public ::testing::Test {
protected:
  // Runs after a failed assertion too, so a test that stops early does not leave its packages to
  // the next one.
  ~DesignHostTest() override { UnloadDesignPackages(); }
};

TEST_F(DesignHostTest, LoadsRegistersUnloadsAndLoadsAgain) {
  // The second round would expose anything the first left behind, such as a doubled palette entry
  // or a call count of 2.
  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE(round);
    const HMODULE module = LoadDesignPackage(FixtureFile("libDesignFixture.so"));
    ASSERT_NE(module, HMODULE(0));
    ASSERT_EQ(DesignPackages().size(), 1u);
    EXPECT_EQ(DesignPackages()[0].Module, module);
    // The library was loaded afresh: its unit initialisation ran, Register ran once.
    EXPECT_NE(GetClass(u"TFixtureHelper"), nullptr);
    EXPECT_EQ(RegisterCalls(module), 1);
    EXPECT_EQ(PageClasses(u"Fixture"), (std::vector<String>{u"TFixtureWidget", u"TFixtureGadget"}));
    EXPECT_EQ(GetClass(u"TFixtureWidget"), PaletteClass(u"TFixtureWidget"));

    // Loading it again while it is loaded registers nothing twice.
    EXPECT_EQ(LoadDesignPackage(FixtureFile("libDesignFixture.so")), module);
    EXPECT_EQ(RegisterCalls(module), 1);
    EXPECT_EQ(PageClasses(u"Fixture").size(), 2u);

    {
      // This block frees the widget and its editors before the package is unloaded. Their code
      // lives in the library, so destroying them afterwards would call into memory that is no
      // longer mapped.
      TDesignedRoot design;
      TComponent* widget = design.Designer->CreateComponent(PaletteClass(u"TFixtureWidget"));
      EXPECT_EQ(widget->Name(), u"FixtureWidget1");
      Owned<TPropertyEditor> caption =
          GetPropertyEditor({widget}, design.Designer.get(), u"Caption");
      ASSERT_TRUE(caption);
      EXPECT_EQ(caption->ClassName(), u"TFixtureCaptionProperty");
      EXPECT_EQ(caption->GetAttributes(), TPropertyAttributes{paDialog});
      caption->Edit();
      EXPECT_EQ(GetPropValue(widget, u"Caption"), TPropValue(String(u"!")));

      Owned<TComponentEditor> editor = GetComponentEditor(widget, design.Designer.get());
      EXPECT_EQ(editor->ClassName(), u"TFixtureWidgetEditor");
      ASSERT_EQ(editor->GetVerbCount(), 2);
      EXPECT_EQ(editor->GetVerb(0), u"&Grow");
      EXPECT_EQ(editor->GetVerb(1), u"&Shrink");
      // Editing the component takes Size to 1, in line with its first verb, &Grow.
      editor->Edit();
      EXPECT_EQ(GetPropValue(widget, u"Size"), TPropValue(Int64(1)));
      // Creating the widget, editing its caption and editing the component make the three changes.
      EXPECT_EQ(design.Designer->ModifiedCount(), 3);
    }

    UnloadDesignPackage(module);
    EXPECT_TRUE(DesignPackages().empty());
    EXPECT_TRUE(PageClasses(u"Fixture").empty());
    EXPECT_EQ(GetClass(u"TFixtureWidget"), nullptr);
    // The unit's finalisation ran: the library is gone.
    EXPECT_EQ(GetClass(u"TFixtureHelper"), nullptr);
  }
}

TEST_F(DesignHostTest, APackageThatRequiresAnother) {
  const HMODULE base = LoadDesignPackage(FixtureFile("libDesignFixture.so"));
  const HMODULE addOn = LoadDesignPackage(FixtureFile("libDesignFixtureAddOn.so"));
  EXPECT_EQ(PageClasses(u"Fixture"),
            (std::vector<String>{u"TFixtureWidget", u"TFixtureGadget", u"TFixtureWidgetPlus"}));
  // Created without an owner, so the Owned pointer alone is responsible for freeing it.
  Owned<TComponent> plus(PaletteClass(u"TFixtureWidgetPlus")->Create(nullptr));
  // The add-on's component gets its caption editor from the base package but its verb from the
  // add-on, which is what separates the two after the base is unloaded.
  EXPECT_EQ(CaptionEditorOf(plus.get()), u"TFixtureCaptionProperty");
  EXPECT_EQ(GetComponentEditor(plus.get(), nullptr)->GetVerb(0), u"&Plus");

  // The base package's registrations go; the library stays, since the add-on needs it.
  UnloadDesignPackage(base);
  EXPECT_EQ(PageClasses(u"Fixture"), (std::vector<String>{u"TFixtureWidgetPlus"}));
  // With the base's editor unregistered, the lookup falls back to the general string editor.
  EXPECT_EQ(CaptionEditorOf(plus.get()), u"TStringProperty");
  EXPECT_EQ(GetComponentEditor(plus.get(), nullptr)->GetVerb(0), u"&Plus");
  EXPECT_NE(GetClass(u"TFixtureHelper"), nullptr);
  // The component must go while the add-on is still loaded, because its destructor is in that
  // library.
  plus.reset();

  ASSERT_EQ(DesignPackages().size(), 1u);
  EXPECT_EQ(DesignPackages()[0].Module, addOn);
  UnloadDesignPackages();
  EXPECT_TRUE(DesignPackages().empty());
  EXPECT_TRUE(PageClasses(u"Fixture").empty());
  EXPECT_EQ(GetClass(u"TFixtureHelper"), nullptr);
}

TEST_F(DesignHostTest, UnloadsAllPackagesLastFirst) {
  // The add-on needs the base, so it is loaded second; unloading last first then removes the
  // dependent package before the one it relies on.
  LoadDesignPackage(FixtureFile("libDesignFixture.so"));
  LoadDesignPackage(FixtureFile("libDesignFixtureAddOn.so"));
  UnloadDesignPackages();
  EXPECT_TRUE(DesignPackages().empty());
  EXPECT_TRUE(PageClasses(u"Fixture").empty());
  EXPECT_EQ(GetClass(u"TFixtureHelper"), nullptr);
}

TEST_F(DesignHostTest, ARegisterThatRaisesLeavesNothingBehind) {
  try {
    LoadDesignPackage(FixtureFile("libDesignFixtureFailing.so"));
    ADD_FAILURE() << "no exception";
  } catch (const EInvalidOperation& e) {
    EXPECT_EQ(e.Message(), u"Broken package");
  }
  // A failed load rolls back fully: no package entry, palette page or class remains.
  EXPECT_TRUE(DesignPackages().empty());
  EXPECT_TRUE(PageClasses(u"Broken").empty());
  EXPECT_EQ(GetClass(u"TFixtureBroken"), nullptr);
}

TEST_F(DesignHostTest, LibrariesThatAreNoPackages) {
  const String noEntry = FixtureFile("libDesignFixtureNoEntry.so");
  try {
    LoadDesignPackage(noEntry);
    ADD_FAILURE() << "no exception";
  } catch (const EPackageError& e) {
    EXPECT_EQ(e.Message(), noEntry + u" is not a design package: it exports no Register");
  }
  const String missing = FixtureFile("libNoSuchPackage.so");
  try {
    LoadDesignPackage(missing);
    ADD_FAILURE() << "no exception";
  } catch (const EPackageError& e) {
    // Searching backwards from position 0 can match at the very start only, which makes this a
    // prefix test. The rest of the message is left open, since it gives the cause of the failed
    // load.
    EXPECT_EQ(e.Message().rfind(u"Cannot load package " + missing + u": ", 0), 0u) << e.what();
  }
  EXPECT_TRUE(DesignPackages().empty());
  // The value 1 is no handle of a loaded package, and unloading it raises instead of being
  // ignored.
  EXPECT_THROW(UnloadDesignPackage(HMODULE(1)), EPackageError);
}

} // namespace
