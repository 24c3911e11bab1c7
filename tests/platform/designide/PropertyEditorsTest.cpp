/*
 * Exercises the property editors on a component with known values: which editor a property gets,
 * how it shows, parses and lists values, and when the designer hears of a change. The fixture
 * builds the components under a designed root, and its Editor helper looks up an editor as an
 * inspector would. Most checks pair the component's new state with the designer's modification
 * count, because a change must be reported and a mere look or a refused value must not be.
 */
#include "tests/platform/designide/DesignTestClasses.h"

#include "platform/rtl/Convert.h"

#include <gtest/gtest.h>

#include <optional>

using namespace vcl;
using namespace designtest;

namespace {

// A dialog editor whose "dialog" is a function: nullopt is Cancel, a text is OK with that value.
class TDialogProperty : public TStringProperty {
  VCL_CLASS(TDialogProperty, TStringProperty)
  static TDialogProperty* Create(TDesigner* designer, Integer propCount) {
    return Construct(new TDialogProperty(designer, propCount));
  }
  // Static because the editors are created by the framework, which leaves a test no instance to
  // prepare beforehand. It must be set before Edit runs: calling an empty std::function throws.
  static inline std::function<std::optional<String>(const String& current)> Dialog;
  TPropertyAttributes GetAttributes() override { return {paDialog, paRevertable}; }
  void Edit() override {
    // The test is on the optional and not on the text, so an empty string confirmed with OK is
    // still stored.
    if (std::optional<String> chosen = Dialog(GetValue()))
      SetValue(*chosen);
  }

protected:
  using inherited::inherited;
};

VCL_IMPLEMENT_CLASS(TDialogProperty)

class PropertyEditorTest : public ::testing::Test {
protected:
  // The root owns the components, so the raw pointers stay valid as long as Design does. The
  // values are set directly and not through editors, which leaves the modification count at 0 for
  // the tests to start from.
  PropertyEditorTest() {
    Part = TPart::Create(Design.Root.get());
    Part->SetName(u"Part1");
    Other = TPart::Create(Design.Root.get());
    Other->SetName(u"Part2");
    Stranger = TOtherPart::Create(Design.Root.get());
    Stranger->SetName(u"Stranger");
    // Gives the Buddy property a second candidate, so that its value list and a change of buddy
    // can be tested.
    TOtherPart::Create(Design.Root.get())->SetName(u"Stranger2");
    Part->SetCount(7);
    Part->SetBig(Int64(1) << 40);
    Part->SetRatio(2.5);
    Part->SetCaption(u"abc");
    Part->SetActive(true);
    Part->SetColour(ckGreen);
    Part->SetColours({ckRed, ckBlue});
    Part->SetBuddy(Stranger);
  }

  Owned<TPropertyEditor> Editor(const String& name, TDesignerSelections selection = {}) {
    // An empty selection stands for Part alone. A test of a selection that is really empty
    // therefore has to call GetPropertyEditor itself.
    if (selection.empty())
      selection = {Part};
    Owned<TPropertyEditor> editor = GetPropertyEditor(selection, Design.Designer.get(), name);
    EXPECT_TRUE(editor) << StringToUtf8(name);
    return editor;
  }
  Integer Modified() const { return Design.Designer->ModifiedCount(); }

  TDesignedRoot Design;
  TPart* Part;
  TPart* Other;
  TOtherPart* Stranger;
};

TEST_F(PropertyEditorTest, BaseEditorsOfEveryKind) {
  struct Case {
    const char16_t* property;
    const char16_t* editorClass;
    TPropertyAttributes attributes;
    const char16_t* value;
    std::vector<String> values;
  };
  const TPropertyAttributes plain{paMultiSelect, paRevertable};
  const TPropertyAttributes list{paMultiSelect, paValueList, paSortList, paRevertable};
  // Big was set to 1 shifted left by 40, hence 1099511627776, which also shows that the integer
  // editor handles 64 bits. Buddy lists the two TOtherPart components and leaves out Part2, whose
  // class does not fit.
  const Case cases[] = {
      {u"Name", u"TComponentNameProperty", {}, u"Part1", {}},
      {u"Tag", u"TIntegerProperty", plain, u"0", {}},
      {u"Count", u"TIntegerProperty", plain, u"7", {}},
      {u"Big", u"TIntegerProperty", plain, u"1099511627776", {}},
      {u"Ratio", u"TFloatProperty", plain, u"2.5", {}},
      {u"Caption", u"TStringProperty", plain, u"abc", {}},
      {u"Active", u"TEnumProperty", list, u"True", {u"False", u"True"}},
      {u"Colour", u"TEnumProperty", list, u"ckGreen", {u"ckRed", u"ckGreen", u"ckBlue"}},
      {u"Colours",
       u"TSetProperty",
       {paMultiSelect, paSubProperties, paReadOnly, paRevertable},
       u"[ckRed,ckBlue]",
       {}},
      {u"Pen", u"TClassProperty", {paMultiSelect, paSubProperties, paReadOnly}, u"(TPen)", {}},
      {u"Buddy",
       u"TComponentProperty",
       {paMultiSelect, paValueList, paSortList, paRevertable, paReference},
       u"Stranger",
       {u"Stranger", u"Stranger2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(StringToUtf8(c.property));
    Owned<TPropertyEditor> editor = Editor(c.property);
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->ClassName(), c.editorClass);
    EXPECT_EQ(editor->GetName(), c.property);
    // Compares addresses: the editor must refer to the class's own property record, not to an
    // equal one.
    EXPECT_EQ(editor->GetPropInfo(), FindPropInfo(TPart::StaticClass(), c.property));
    EXPECT_EQ(editor->GetComponent(0), Part);
    EXPECT_EQ(editor->PropCount(), 1);
    EXPECT_TRUE(editor->AllEqual());
    EXPECT_EQ(editor->GetAttributes(), c.attributes);
    EXPECT_EQ(editor->GetValue(), c.value);
    EXPECT_EQ(Collect([&](const TGetStrProc& proc) { editor->GetValues(proc); }), c.values);
  }
  // Showing values tells the designer nothing.
  EXPECT_EQ(Modified(), 0);
}

TEST(PropertyAttributes, KeepTheCustomaryBits) {
  // The raw value has one bit per attribute: paDialog is 4 and paRevertable 0x80, together 0x84.
  // In 0x29 the 1 is paValueList, and 8 and 0x20 are the other two.
  EXPECT_EQ(TPropertyAttributes{paValueList}.Raw(), 1u);
  EXPECT_EQ(TPropertyAttributes{paDialog}.Raw(), 4u);
  EXPECT_EQ((TPropertyAttributes{paDialog, paRevertable}.Raw()), 0x84u);
  EXPECT_EQ((TPropertyAttributes{paValueList, paSortList, paMultiSelect}.Raw()), 0x29u);
}

TEST_F(PropertyEditorTest, PropertiesListedForAComponent) {
  std::vector<String> names;
  GetComponentProperties({Part}, Design.Designer.get(), [&](Owned<TPropertyEditor> editor) {
    names.push_back(editor->GetName());
  });
  // Serial has no setter and holds no object: it is not shown.
  const std::vector<String> expected{u"Name",   u"Tag",    u"Count",   u"Big", u"Ratio", u"Caption",
                                     u"Active", u"Colour", u"Colours", u"Pen", u"Fancy", u"Buddy"};
  // The inherited Name and Tag come first, then the properties of TPart in the order they were
  // published. Pen and Fancy have no setter either, but they hold objects whose own properties can
  // be edited.
  EXPECT_EQ(names, expected);
  // A hidden property, an unknown name and an empty selection are answered with an empty pointer,
  // not an exception.
  EXPECT_FALSE(GetPropertyEditor({Part}, Design.Designer.get(), u"Serial"));
  EXPECT_FALSE(GetPropertyEditor({Part}, Design.Designer.get(), u"Missing"));
  EXPECT_FALSE(GetPropertyEditor({}, Design.Designer.get(), u"Count"));
}

TEST_F(PropertyEditorTest, SetValueChangesTheComponentAndTellsTheDesigner) {
  struct Case {
    const char16_t* property;
    const char16_t* text;
    const char16_t* shown;
  };
  // The dollar sign marks hexadecimal, so $10 shows as 16. Enumeration and component names match
  // in any case but are shown as declared, and an empty text clears the buddy. The rows work on
  // one part in sequence, so the later Buddy row undoes the earlier one.
  const Case cases[] = {
      {u"Count", u"-12", u"-12"},
      {u"Count", u"$10", u"16"},
      {u"Big", u"-9223372036854775808", u"-9223372036854775808"},
      {u"Ratio", u"1e3", u"1000"},
      {u"Caption", u"", u""},
      {u"Active", u"false", u"False"},
      {u"Colour", u"CKBLUE", u"ckBlue"},
      {u"Buddy", u"stranger2", u"Stranger2"},
      {u"Buddy", u"", u""},
      {u"Name", u"Renamed", u"Renamed"},
  };
  Integer expected = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(StringToUtf8(c.property) + " = " + StringToUtf8(c.text));
    Owned<TPropertyEditor> editor = Editor(c.property);
    editor->SetValue(c.text);
    EXPECT_EQ(editor->GetValue(), c.shown);
    // Raising the expected count once per row proves that one SetValue reports exactly one change.
    EXPECT_EQ(Modified(), ++expected);
  }
  EXPECT_EQ(Part->Buddy(), nullptr);
  EXPECT_EQ(Part->Name(), u"Renamed");
}

TEST_F(PropertyEditorTest, RejectedValuesChangeNothing) {
  struct Case {
    const char16_t* property;
    const char16_t* text;
    const char* error;
  };
  // The error tells the stages apart: "seven" does not parse, whereas 99999999999 does but exceeds
  // 32 bits. Part2 exists but is of the wrong class for Buddy, and as a name it is already taken
  // by another component of the same owner.
  const Case cases[] = {
      {u"Count", u"seven", "EConvertError"},   {u"Count", u"99999999999", "EPropertyError"},
      {u"Ratio", u"1,5", "EConvertError"},     {u"Colour", u"ckPurple", "EPropertyError"},
      {u"Active", u"maybe", "EPropertyError"}, {u"Buddy", u"Nobody", "EPropertyError"},
      {u"Buddy", u"Part2", "EPropertyError"}, // not a TOtherPart
      {u"Name", u"Part2", "EComponentError"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(StringToUtf8(c.property) + " = " + StringToUtf8(c.text));
    Owned<TPropertyEditor> editor = Editor(c.property);
    const String before = editor->GetValue();
    try {
      editor->SetValue(c.text);
      ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
      EXPECT_EQ(StringToUtf8(e.ClassName()), c.error);
    }
    // Reading back through the same editor shows that a refusal leaves the old value in place and
    // not a partly applied one.
    EXPECT_EQ(editor->GetValue(), before);
  }
  EXPECT_EQ(Modified(), 0);
}

TEST_F(PropertyEditorTest, DialogEditorTellsTheDesignerOnlyWhenConfirmed) {
  // Keeps the registration local to this test: when the module goes, Caption has its usual string
  // editor again. The editor is declared later and so is freed before that.
  TTestModule module;
  RegisterPropertyEditor(TypeInfo<String>(), TPart::StaticClass(), u"Caption",
                         TDialogProperty::StaticClass());
  Owned<TPropertyEditor> editor = Editor(u"Caption");
  ASSERT_EQ(editor->ClassName(), u"TDialogProperty");
  EXPECT_TRUE(editor->GetAttributes().Contains(paDialog));

  String shown;
  // Records the text it is offered, then cancels. That proves the dialog was reached with the
  // current value, so the unchanged caption is not due to Edit doing nothing.
  TDialogProperty::Dialog = [&](const String& current) -> std::optional<String> {
    shown = current;
    return std::nullopt;
  };
  editor->Edit();
  EXPECT_EQ(shown, u"abc");
  EXPECT_EQ(Part->Caption(), u"abc");
  EXPECT_EQ(Modified(), 0);

  TDialogProperty::Dialog = [](const String&) -> std::optional<String> { return u"chosen"; };
  editor->Edit();
  EXPECT_EQ(Part->Caption(), u"chosen");
  EXPECT_EQ(Modified(), 1);
  // Dialog outlives the test because it is static, so it is emptied here for whatever runs next.
  TDialogProperty::Dialog = nullptr;
}

TEST_F(PropertyEditorTest, ModifiedReachesTheDesignersHandler) {
  std::vector<TObject*> senders;
  Design.Designer->SetOnModified([&](TObject* sender) { senders.push_back(sender); });
  // The temporary editor lives until the end of the statement, which is enough for one call.
  Editor(u"Count")->GetValue();
  EXPECT_TRUE(senders.empty());
  Editor(u"Count")->SetValue(u"3");
  // Modified can be called without any change of value and is reported all the same, which makes
  // two events after the SetValue above.
  Editor(u"Caption")->Modified();
  // The sender is the designer, not the editor that made the change.
  EXPECT_EQ(senders, (std::vector<TObject*>{Design.Designer.get(), Design.Designer.get()}));
  EXPECT_EQ(Modified(), 2);

  // Without a designer the editor changes the value and tells nobody.
  Owned<TPropertyEditor> loose(TIntegerProperty::Create(nullptr, 1));
  // An editor created by hand has to be given its component and property for each slot before use;
  // this one was made with a single slot, index 0.
  loose->SetPropEntry(0, Part, FindPropInfo(TPart::StaticClass(), u"Count"));
  loose->SetValue(u"8");
  EXPECT_EQ(Part->Count(), 8);
  EXPECT_EQ(Modified(), 2);
}

TEST_F(PropertyEditorTest, EditStepsThroughAValueList) {
  Owned<TPropertyEditor> active = Editor(u"Active");
  // Active starts as True, the last entry of False and True, so the first step wraps round to
  // False and the second returns to True.
  active->Edit();
  EXPECT_FALSE(Part->Active());
  active->Edit();
  EXPECT_TRUE(Part->Active());
  Part->SetColour(ckBlue);
  Editor(u"Colour")->Edit(); // after the last value: the first
  EXPECT_EQ(Part->Colour(), ckRed);
  // Two steps on Active and one on Colour; the direct SetColour bypasses the editor and is not
  // counted.
  EXPECT_EQ(Modified(), 3);
  Editor(u"Count")->Edit(); // no value list: nothing
  EXPECT_EQ(Modified(), 3);
}

TEST_F(PropertyEditorTest, RevertPutsTheDefaultBack) {
  // Count goes from 7 to the 0 published for it with WithDefault. Caption has no such default, so
  // its Revert neither changes nor reports anything.
  Editor(u"Count")->Revert();
  EXPECT_EQ(Part->Count(), 0);
  EXPECT_EQ(Modified(), 1);
  Editor(u"Caption")->Revert(); // no default
  EXPECT_EQ(Part->Caption(), u"abc");
  EXPECT_EQ(Modified(), 1);
}

TEST_F(PropertyEditorTest, SetMembersAreNestedProperties) {
  Owned<TPropertyEditor> colours = Editor(u"Colours");
  std::vector<Owned<TPropertyEditor>> members;
  // The editors are handed over by ownership and must be moved out, or they would be gone when the
  // callback returns.
  colours->GetProperties([&](Owned<TPropertyEditor> e) { members.push_back(std::move(e)); });
  ASSERT_EQ(members.size(), 3u);
  std::vector<String> shown;
  for (auto& member : members)
    shown.push_back(member->GetName() + u"=" + member->GetValue());
  EXPECT_EQ(shown, (std::vector<String>{u"ckRed=True", u"ckGreen=False", u"ckBlue=True"}));
  EXPECT_EQ(members[1]->ClassName(), u"TSetElementProperty");
  EXPECT_EQ(members[1]->GetAttributes(),
            (TPropertyAttributes{paMultiSelect, paValueList, paSortList}));
  EXPECT_EQ(Collect([&](const TGetStrProc& proc) { members[1]->GetValues(proc); }),
            (std::vector<String>{u"False", u"True"}));

  // Starting from red and blue, adding green and dropping red leaves green and blue. Each member
  // editor has to work from the set as it is now: if the second wrote back a set read earlier,
  // green would be lost again.
  members[1]->SetValue(u"True");
  members[0]->SetValue(u"false");
  EXPECT_EQ(Part->Colours(), (TColours{ckGreen, ckBlue}));
  EXPECT_EQ(colours->GetValue(), u"[ckGreen,ckBlue]");
  EXPECT_EQ(Modified(), 2);
  // The values are those of a Boolean, so "yes" is refused even though it reads as an affirmation.
  EXPECT_THROW(members[2]->SetValue(u"yes"), EPropertyError);
}

TEST_F(PropertyEditorTest, ObjectPropertiesNestTheirObjectsProperties) {
  std::vector<Owned<TPropertyEditor>> nested;
  // The editor for Pen is a temporary and is gone after this statement, so the nested editors must
  // be able to work without it.
  Editor(u"Pen")->GetProperties([&](Owned<TPropertyEditor> e) { nested.push_back(std::move(e)); });
  ASSERT_EQ(nested.size(), 1u);
  EXPECT_EQ(nested[0]->GetName(), u"Width");
  // The nested editor is bound to the pen itself, not to the part that holds it; the change still
  // reaches the same designer.
  EXPECT_EQ(nested[0]->GetComponent(0), Part->Pen());
  nested[0]->SetValue(u"4");
  EXPECT_EQ(Part->Pen()->Width(), 4);
  EXPECT_EQ(Modified(), 1);
  EXPECT_EQ(Editor(u"Pen")->GetObjectValue(), Part->Pen());
}

TEST_F(PropertyEditorTest, SeveralSelectedComponents) {
  Other->SetCaption(u"xyz");
  Owned<TPropertyEditor> caption = Editor(u"Caption", {Part, Other});
  ASSERT_TRUE(caption);
  EXPECT_EQ(caption->PropCount(), 2);
  EXPECT_FALSE(caption->AllEqual());
  // When the values differ, GetValue shows that of the first component, and AllEqual is what tells
  // a caller so.
  EXPECT_EQ(caption->GetValue(), u"abc");
  EXPECT_EQ(caption->GetStrValueAt(1), u"xyz");
  caption->SetValue(u"same");
  EXPECT_EQ(Other->Caption(), u"same");
  EXPECT_TRUE(caption->AllEqual());
  // One SetValue on two components is reported as a single change.
  EXPECT_EQ(Modified(), 1);
  // Two components take the indexes 0 and 1, so 2 is the first one out of range.
  EXPECT_THROW(caption->GetComponent(2), EListError);

  // Names are edited one at a time; classes share the properties of the same name and type.
  EXPECT_FALSE(GetPropertyEditor({Part, Other}, Design.Designer.get(), u"Name"));
  std::vector<String> shared;
  GetComponentProperties({Part, Stranger}, Design.Designer.get(),
                         [&](Owned<TPropertyEditor> e) { shared.push_back(e->GetName()); });
  // Name is shared as well but does not allow multiple selection; the remaining properties of
  // TPart do not exist in TOtherPart.
  EXPECT_EQ(shared, (std::vector<String>{u"Tag", u"Count", u"Caption"}));
}

TEST_F(PropertyEditorTest, SettingSeveralTellsTheDesignerAlsoWhenALaterOneFails) {
  // Renaming two components to one name: the first takes it, the second refuses it.
  Owned<TPropertyEditor> name(TStringProperty::Create(Design.Designer.get(), 2));
  const TPropInfo* nameInfo = FindPropInfo(TPart::StaticClass(), u"Name");
  // The string editor is filled by hand because the regular lookup yields no Name editor for two
  // components. The order of the slots decides which one is renamed first.
  name->SetPropEntry(0, Part, nameInfo);
  name->SetPropEntry(1, Other, nameInfo);
  EXPECT_THROW(name->SetValue(u"Twin"), EComponentError);
  // The first rename is not rolled back. Since the component did change, the designer has to be
  // told before the exception leaves SetValue, hence the count of 1.
  EXPECT_EQ(Part->Name(), u"Twin");
  EXPECT_EQ(Other->Name(), u"Part2");
  EXPECT_EQ(Modified(), 1);
}

} // namespace
