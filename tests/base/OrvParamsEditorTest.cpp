// The parameter editors of queries and stored procedures: the dialogs' layouts from their form
// resources, and each dialog driven through the modal handler as a user would, OK against
// Cancel, with the designer told only after OK.
#include "OrvDesignSupport.h"

#include "base/design/OrvPrcEd.h"
#include "base/design/OrvPrmEd.h"
#include "platform/designide/Registration.h"

using namespace vcl;
using namespace orv;
using namespace designtest;

namespace {

// A component that publishes a parameter list, as the datasets do; Reset rebuilds it from a
// statement of its own.
class TParamsHolder : public TComponent {
  VCL_CLASS(TParamsHolder, TComponent)
  static TParamsHolder* Create(TComponent* owner) { return Construct(new TParamsHolder(owner)); }
  void Destroy() override {
    // FreeAndNil leaves the pointer null, so the C++ destructor, which frees the same field, does
    // not release the list a second time.
    FreeAndNil(FParams);
    inherited::Destroy();
  }
  TOrvaneParams* Params() const { return FParams; }
  // Creating a parameter with the list as its first argument is enough to add it, so after Clear
  // the list holds exactly a and b, in that order. Neither gets a value or a data type.
  void ResetParamsList() {
    FParams->Clear();
    for (const char16_t* name : {u"a", u"b"})
      TOrvaneParam::Create(FParams, name)->SetAlias(name);
  }

protected:
  explicit TParamsHolder(TComponent* owner)
      : TComponent(owner), FParams(TOrvaneParams::Create(this)) {}
  ~TParamsHolder() override { vcl::Free(FParams); }

private:
  TOrvaneParams* FParams;
};

// A stored procedure's stand-in: a procedure name and the list it takes through SetParamsList.
class TProcHolder : public TParamsHolder {
  VCL_CLASS(TProcHolder, TParamsHolder)
  static TProcHolder* Create(TComponent* owner) { return Construct(new TProcHolder(owner)); }
  // Empty unless a test sets it. The dialog gets it through the second callback registered in
  // SetUp, and a name that is not empty disables New and Delete.
  String ProcName;
  // Counts the write-backs, so a test can tell a cancelled edit from one that assigned an equal
  // list.
  Integer SetParamsListCalls = 0;

protected:
  using TParamsHolder::TParamsHolder;
};

// Adds a parameter whose alias starts equal to its name. No data type is set here: SetAsInteger
// gives the parameter otInteger along with the value, which the test of repeated names relies on.
TOrvaneParam* AddParam(TOrvaneParams* list, const char16_t* name, TOrvaneParamType role,
                       Integer value) {
  TOrvaneParam* param = TOrvaneParam::Create(list, name);
  param->SetAlias(name);
  param->SetParamType(role);
  param->SetAsInteger(value);
  return param;
}

// Copies the lines out of the list box, so that they can be compared after the dialog has changed
// or closed.
std::vector<String> Lines(TCustomForm* form) {
  std::vector<String> lines;
  TStrings* items = Ctl<TListBox>(form, u"lbParamNames")->Items();
  for (Integer i = 0; i < items->Count(); ++i)
    lines.push_back(items->Strings(i));
  return lines;
}

// Select stands for a mouse click: the tests expect the dialog to show the chosen parameter in its
// edits and combo boxes afterwards.
void ClickLine(TCustomForm* form, Integer line) {
  Ctl<TListBox>(form, u"lbParamNames")->Select(line);
}

class ParamsEditor : public DesignTest {
protected:
  void SetUp() override {
    DesignTest::SetUp();
    // What is registered while the scope lives belongs to kModule, so one UnRegisterModule call in
    // TearDown removes both editors.
    TRegistrationModuleScope scope(kModule);
    // The callback is what the dialog's Reset button runs; for this holder it gives a and b
    // whatever the list held before.
    RegisterParamsEditor(TParamsHolder::StaticClass(),
                         [](TComponent* c) { As<TParamsHolder>(c)->ResetParamsList(); });
    // The three callbacks in order: copy the component's parameters into the dialog's list, read
    // the procedure name, and hand the edited list back. Only the last one changes the component,
    // and it counts its calls.
    RegisterProcParamsEditor(
        TProcHolder::StaticClass(),
        {[](TComponent* c, TOrvaneParams* into) { into->Assign(As<TProcHolder>(c)->Params()); },
         [](TComponent* c) { return As<TProcHolder>(c)->ProcName; },
         [](TComponent* c, TOrvaneParams* value) {
           auto* proc = As<TProcHolder>(c);
           ++proc->SetParamsListCalls;
           proc->Params()->Assign(value);
         }});
    // The root owns both components, so the fixture keeps plain pointers that are valid until the
    // base TearDown frees the root.
    FQuery = TParamsHolder::Create(FRoot.get());
    FQuery->SetName(u"Query1");
    FProc = TProcHolder::Create(FRoot.get());
    FProc->SetName(u"Proc1");
  }
  void TearDown() override {
    // The registry outlives a test, so the registrations must go or they would carry over to the
    // next one.
    UnRegisterModule(kModule);
    DesignTest::TearDown();
  }
  // The editor the registry gives for the component's Params.
  Owned<TPropertyEditor> EditorOf(TComponent* component) {
    // Asks the registry rather than creating an editor directly, so every edit made through this
    // fixture also depends on the registration.
    return GetPropertyEditor({component}, FDesigner.get(), u"Params");
  }
  // Edits the component's Params with a user who plays, then presses the button.
  void Edit(TComponent* component, const std::function<void(TCustomForm*)>& play, Word key) {
    // The handler takes the user's place while the dialog is modal. It refers to this call's
    // arguments, so it is of use only until editor->Edit() returns.
    Application()->SetModalHandler([&](TCustomForm* form) {
      FCaption = form->Caption();
      play(form);
      // The key decides how the dialog ends, VK_RETURN for OK and VK_ESCAPE for Cancel; the
      // handler itself returns mrNone so as not to impose a result.
      form->DialogKey(key);
      return mrNone;
    });
    Owned<TPropertyEditor> editor = EditorOf(component);
    // A failed ASSERT leaves only this helper; the calling test runs on and fails at its own
    // checks.
    ASSERT_NE(editor, nullptr);
    editor->Edit();
  }

  static constexpr HMODULE kModule = 0x5151;
  TParamsHolder* FQuery = nullptr;
  TProcHolder* FProc = nullptr;
  // Taken while the dialog is up, because the form belongs to the editor and is not at hand after
  // Edit.
  String FCaption;
};

TEST(ParamsDialogs, TheLayoutsComeFromTheFormResources) {
  // The dialogs are built without an owner, so Owned alone frees them. No designer or modal loop
  // is needed to check a layout.
  Owned<TOrvaneParamsDlg> query(TOrvaneParamsDlg::Create(nullptr));
  EXPECT_EQ(query->Name(), u"OrvaneParamsDlg");
  EXPECT_EQ(query->Caption(), u"Parameters");
  EXPECT_EQ(query->ClientWidth(), 400);
  EXPECT_EQ(query->ClientHeight(), 240);
  EXPECT_EQ(query->BorderStyle(), bsDialog);
  EXPECT_EQ(query->Position(), poScreenCenter);
  EXPECT_EQ(query->PixelsPerInch(), 96);
  EXPECT_EQ(query->Font()->Name(), u"MS Sans Serif");
  const char16_t* gb = u"gbParams";
  const char16_t* form = u"OrvaneParamsDlg";
  // Positions are relative to the parent in the second column: edParamName at 240 inside gbParams,
  // itself at 8, sits at 248 on the form. The right edges line up inside the group, 240 + 129 =
  // 304 + 65 = 369, so moving one control of a row calls for a look at the others.
  ExpectPlacements(query.get(), {
                                    {u"gbParams", form, 8, 8, 385, 177, u"Declare Parameters", 0},
                                    {u"lblParamNames", gb, 16, 24, 80, 13, u"&Parameter name:", -1},
                                    {u"lblParamName", gb, 160, 41, 31, 13, u"&Name:", -1},
                                    {u"lblDataType", gb, 160, 65, 49, 13, u"&Data type:", -1},
                                    {u"lblParamValue", gb, 160, 89, 30, 13, u"&Value:", -1},
                                    {u"lbParamNames", gb, 16, 40, 121, 121, u"", 0},
                                    {u"edParamName", gb, 240, 40, 129, 21, u"", 1},
                                    {u"cbDataType", gb, 240, 64, 129, 21, u"", 2},
                                    {u"edParamValue", gb, 240, 88, 129, 21, u"", 3},
                                    {u"cbNull", gb, 160, 112, 97, 17, u"&Null Value", 4},
                                    {u"btnNew", gb, 160, 138, 65, 24, u"New", 5},
                                    {u"btnDelete", gb, 232, 138, 65, 24, u"Delete", 6},
                                    {u"btnReset", gb, 304, 138, 65, 24, u"Reset", 7},
                                    {u"btnOK", form, 72, 200, 73, 25, u"OK", 1},
                                    {u"btnCancel", form, 160, 200, 73, 25, u"Cancel", 2},
                                    {u"btnHelp", form, 248, 200, 73, 25, u"&Help", 3},
                                });
  EXPECT_EQ(Ctl<TListBox>(query.get(), u"lbParamNames")->ItemHeight(), 13);
  EXPECT_FALSE(Ctl<TButton>(query.get(), u"btnDelete")->Enabled());
  EXPECT_TRUE(Ctl<TButton>(query.get(), u"btnOK")->Default());
  EXPECT_EQ(Ctl<TButton>(query.get(), u"btnCancel")->ModalResult(), mrCancel);
  auto* types = Ctl<TComboBox>(query.get(), u"cbDataType");
  EXPECT_EQ(types->Style(), csDropDownList);
  // The enum's values serve as item indexes, so the combo box must list every name in the order of
  // the enum. The count is asserted first because the checks below index into the items.
  ASSERT_EQ(types->Items()->Count(), Integer(TOrvaneParamDataTypeInfo().Names.size()));
  EXPECT_EQ(types->Items()->Strings(0), u"otUnknown");
  EXPECT_EQ(types->Items()->Strings(otInteger), u"otInteger");
  EXPECT_EQ(types->Items()->Strings(types->Items()->Count() - 1), u"otBlob");

  Owned<TOrvaneProcParamsDlg> proc(TOrvaneProcParamsDlg::Create(nullptr));
  EXPECT_EQ(proc->Name(), u"OrvaneProcParamsDlg");
  // A newly created dialog still has its own name as caption; the property editor gives it another
  // one, which the procedure test checks.
  EXPECT_EQ(proc->Caption(), u"OrvaneProcParamsDlg");
  // The row for the parameter type makes this dialog 24 taller than the other: 240 + 24 = 264. The
  // group grows from 177 to 201, the list box from 121 to 145, and the bottom buttons move from
  // 200 to 224.
  EXPECT_EQ(proc->ClientHeight(), 264);
  form = u"OrvaneProcParamsDlg";
  ExpectPlacements(proc.get(), {
                                   {u"gbParams", form, 8, 8, 385, 201, u"Declare Parameters", 0},
                                   {u"lbParamNames", gb, 16, 40, 121, 145, u"", 0},
                                   {u"edParamName", gb, 240, 40, 129, 21, u"", 1},
                                   {u"lblParamType", gb, 160, 65, 74, 13, u"&Parameter type:", -1},
                                   {u"cbParamType", gb, 240, 64, 129, 21, u"", 2},
                                   {u"lblDataType", gb, 160, 89, 49, 13, u"&Data type:", -1},
                                   {u"cbDataType", gb, 240, 88, 129, 21, u"", 3},
                                   {u"lblParamValue", gb, 160, 113, 30, 13, u"&Value:", -1},
                                   {u"edParamValue", gb, 240, 112, 129, 21, u"", 4},
                                   {u"cbNull", gb, 160, 136, 97, 17, u"&Null Value", 5},
                                   {u"btnNew", gb, 184, 162, 65, 24, u"New", 6},
                                   {u"btnDelete", gb, 272, 162, 65, 24, u"Delete", 7},
                                   {u"btnOK", form, 72, 224, 73, 25, u"OK", 1},
                                   {u"btnCancel", form, 160, 224, 73, 25, u"Cancel", 2},
                                   {u"btnHelp", form, 248, 224, 73, 25, u"&Help", 3},
                               });
  // A procedure's list has no statement to be rebuilt from in this dialog, so the Reset button
  // must be absent, not merely disabled.
  EXPECT_EQ(proc->FindComponent(u"btnReset"), nullptr);
  TStrings* roles = Ctl<TComboBox>(proc.get(), u"cbParamType")->Items();
  // The tests of the procedure editor pick and check roles by these indexes: 0 for input, 1 for
  // input/output, 2 for output.
  ASSERT_EQ(roles->Count(), 4);
  EXPECT_EQ(roles->Strings(1), u"Input/Output");
  EXPECT_EQ(roles->Strings(3), u"Result");

  // The data kinds are filled at run time; the resource holds none.
  for (TCustomForm* dialog : std::initializer_list<TCustomForm*>{query.get(), proc.get()})
    Ctl<TComboBox>(dialog, u"cbDataType")->Clear();
  // The whole text is compared, so a change to a dialog must be made in its .dfm file as well,
  // down to the order of the properties.
  EXPECT_EQ(WrittenText(query.get()), SourceFile("base/design/OrvPrmEd.dfm"));
  EXPECT_EQ(WrittenText(proc.get()), SourceFile("base/design/OrvPrcEd.dfm"));
}

TEST_F(ParamsEditor, TheEditorsAreRegisteredForTheListsOfTheirClasses) {
  Owned<TPropertyEditor> query = EditorOf(FQuery);
  ASSERT_NE(query, nullptr);
  // Compares the exact class, so an editor derived from the expected one would not pass.
  EXPECT_EQ(query->ClassType(), TOrvaneParamsProperty::StaticClass());
  EXPECT_EQ(query->GetAttributes(), TPropertyAttributes{paDialog});
  Owned<TPropertyEditor> proc = EditorOf(FProc);
  EXPECT_EQ(proc->ClassType(), TOrvaneProcParamsProperty::StaticClass());
  EXPECT_EQ(proc->GetAttributes(), TPropertyAttributes{paDialog});
}

TEST_F(ParamsEditor, CancelPutsTheQueryListBackAndOkKeepsTheEdits) {
  AddParam(FQuery->Params(), u"a", optInput, 7);
  AddParam(FQuery->Params(), u"b", optInput, 8);
  // An independent copy, since the dialog changes the query's own list and a pointer to it would
  // compare the list with itself.
  Owned<TOrvaneParams> before(TOrvaneParams::Create(nullptr));
  before->Assign(FQuery->Params());
  auto play = [&](TCustomForm* form) {
    // The dialog works on the live list.
    Ctl<TButton>(form, u"btnNew")->Click();
    ClickLine(form, 0);
    Ctl<TEdit>(form, u"edParamName")->SetText(u"renamed");
    ClickLine(form, 1);
    Ctl<TButton>(form, u"btnDelete")->Click();
    // Two plus one new minus one deleted, seen in the component while the dialog is still open.
    EXPECT_EQ(FQuery->Params()->Count(), 2);
  };
  Edit(FQuery, play, VK_ESCAPE);
  EXPECT_EQ(FCaption, u"Query1.TOrvaneParams Parameters");
  EXPECT_TRUE(FQuery->Params()->IsEqual(before.get()));
  EXPECT_EQ(FDesigner->ModifiedCount(), 0);

  // Works as a second run only because the cancelled one restored a and b; the line numbers used
  // by play depend on that start.
  Edit(FQuery, play, VK_RETURN);
  EXPECT_EQ(FDesigner->ModifiedCount(), 1);
  ASSERT_EQ(FQuery->Params()->Count(), 2);
  // Renaming changes the alias only: the name still finds it.
  EXPECT_EQ(FQuery->Params()->GetParam(0)->Alias(), u"renamed");
  EXPECT_EQ(FQuery->Params()->ParamByName(u"a")->AsInteger(), 7);
  // With a and b in the list the new parameter is p3, not p1, so the number is not simply the
  // first one free.
  EXPECT_EQ(FQuery->Params()->GetParam(1)->Name(), u"p3");
}

// Drives the list buttons in one session and takes a snapshot of the lines after each stage; the
// snapshots are compared once the dialog has closed.
TEST_F(ParamsEditor, NewDeleteAndReset) {
  std::vector<std::vector<String>> seen;
  String helped;
  // Returning true reports the request as handled, and the keyword is kept for the check at the
  // end. The fixture's TearDown removes the hook.
  Application()->SetOnHelp([&](const String& keyword) {
    helped = keyword;
    return true;
  });
  Edit(
      FQuery,
      [&](TCustomForm* form) {
        auto* newButton = Ctl<TButton>(form, u"btnNew");
        newButton->Click();
        newButton->Click();
        // The query's list starts empty, so two clicks give p1 and p2.
        seen.push_back(Lines(form));
        // Deleting p1 of p1, p2: the next new parameter takes a name the list does not hold.
        ClickLine(form, 0);
        Ctl<TButton>(form, u"btnDelete")->Click();
        newButton->Click();
        seen.push_back(Lines(form));
        EXPECT_EQ(Ctl<TListBox>(form, u"lbParamNames")->ItemIndex(), 1);
        EXPECT_EQ(Ctl<TEdit>(form, u"edParamName")->Text(), u"p3");
        // Discards p2 and p3 and runs the registered callback, which builds a and b.
        Ctl<TButton>(form, u"btnReset")->Click();
        seen.push_back(Lines(form));
        // The rebuilt parameters were given no value, so the selected one has no known type yet.
        EXPECT_EQ(Ctl<TComboBox>(form, u"cbDataType")->ItemIndex(), otUnknown);
        Ctl<TButton>(form, u"btnHelp")->Click();
        // Deleting the last parameter leaves no line selected and the controls disabled.
        ClickLine(form, 0);
        Ctl<TButton>(form, u"btnDelete")->Click();
        ClickLine(form, 0);
        Ctl<TButton>(form, u"btnDelete")->Click();
        EXPECT_EQ(Ctl<TListBox>(form, u"lbParamNames")->ItemIndex(), -1);
        for (const char16_t* name :
             {u"btnDelete", u"edParamName", u"cbDataType", u"edParamValue", u"cbNull"})
          EXPECT_FALSE(Ctl<TControl>(form, name)->Enabled()) << StringToUtf8(name);
      },
      VK_ESCAPE);
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0], (std::vector<String>{u"p1", u"p2"}));
  EXPECT_EQ(seen[1], (std::vector<String>{u"p2", u"p3"}));
  EXPECT_EQ(seen[2], (std::vector<String>{u"a", u"b"}));
  EXPECT_EQ(helped, u"Params_Property");

  // No more than 255 parameters.
  for (Integer i = 0; i < 255; ++i)
    TOrvaneParam::Create(FQuery->Params(), Format(u"x%d", {i}));
  // The list was empty after the session above, so x0 to x254 fill it exactly to the limit. Enter
  // is pressed, not Escape, because a cancelled edit would undo a 256th parameter and hide it from
  // the count.
  Edit(
      FQuery, [](TCustomForm* form) { Ctl<TButton>(form, u"btnNew")->Click(); }, VK_RETURN);
  EXPECT_EQ(FQuery->Params()->Count(), 255);
}

// Both lines read a, but only the first holds 42. Deletion has to go by the position of the line:
// a search by name would find the first parameter and leave the one without a value.
TEST_F(ParamsEditor, DeletingARepeatedNameKeepsTheFirstParameter) {
  AddParam(FQuery->Params(), u"a", optInput, 42);
  TOrvaneParam::Create(FQuery->Params(), u"a");
  Edit(
      FQuery,
      [](TCustomForm* form) {
        EXPECT_EQ(Lines(form), (std::vector<String>{u"a", u"a"}));
        ClickLine(form, 1);
        Ctl<TButton>(form, u"btnDelete")->Click();
      },
      VK_RETURN);
  ASSERT_EQ(FQuery->Params()->Count(), 1);
  EXPECT_EQ(FQuery->Params()->GetParam(0)->AsInteger(), 42);
  // The type is a second sign that the right one stayed, as the repeated parameter was created
  // without one.
  EXPECT_EQ(FQuery->Params()->GetParam(0)->DataType(), otInteger);
}

TEST_F(ParamsEditor, TypesValuesAndNull) {
  AddParam(FQuery->Params(), u"a", optInput, 5);
  AddParam(FQuery->Params(), u"b", optInput, 6);
  Edit(
      FQuery,
      [](TCustomForm* form) {
        auto* value = Ctl<TEdit>(form, u"edParamValue");
        auto* types = Ctl<TComboBox>(form, u"cbDataType");
        auto* null = Ctl<TCheckBox>(form, u"cbNull");
        // The dialog opens with the first parameter selected, so its value is shown without a
        // click.
        EXPECT_EQ(value->Text(), u"5");
        // A new data type drops the value.
        types->Select(otString);
        EXPECT_EQ(value->Text(), u"");
        // An empty value is not the same as null: the edit is blank, yet the box stays unchecked.
        EXPECT_FALSE(null->Checked());
        // Null, then not: the empty text by the kind, not the old value.
        ClickLine(form, 1);
        // This line is b, still an integer with the value 6. Both toggles must leave the edit
        // blank, which shows that the 6 is not remembered.
        null->Toggle();
        EXPECT_EQ(value->Text(), u"");
        null->Toggle();
        // A value typed and left with the mouse is taken when the edit loses the focus.
        ClickLine(form, 0);
        // The focus has to be in the edit before it can be lost; the text is taken on leaving, so
        // the order of these three steps matters.
        value->SetFocus();
        value->SetText(u"typed");
        // Only moves the focus. The button is not clicked, so no parameter is added.
        Ctl<TButton>(form, u"btnNew")->SetFocus();
        // One typed into b and closed with Enter, the focus still in the edit.
        ClickLine(form, 1);
        value->SetFocus();
        // No focus change follows, so the OK path itself must take the pending text; otherwise b
        // would keep the blank value left by the toggles.
        value->SetText(u"12");
      },
      VK_RETURN);
  TOrvaneParams* params = FQuery->Params();
  EXPECT_EQ(params->GetParam(0)->DataType(), otString);
  EXPECT_EQ(params->GetParam(0)->AsString(), u"typed");
  EXPECT_FALSE(params->GetParam(1)->IsNull());
  EXPECT_EQ(params->GetParam(1)->AsInteger(), 12);
}

// The procedure's dialog edits a list of its own, unlike the query's. The same actions are
// cancelled and then accepted, and only the second run may reach the component.
TEST_F(ParamsEditor, TheProcedureTakesItsCopyOnOkOnly) {
  AddParam(FProc->Params(), u"in1", optInput, 1);
  AddParam(FProc->Params(), u"out1", optOutput, 0);
  auto play = [](TCustomForm* form) {
    Ctl<TEdit>(form, u"edParamValue")->SetText(u"9");
    Ctl<TEdit>(form, u"edParamValue")->SetFocus();
    Ctl<TButton>(form, u"btnNew")->Click();
    ClickLine(form, 2);
    Ctl<TComboBox>(form, u"cbParamType")->Select(1);
  };
  Edit(FProc, play, VK_ESCAPE);
  // Without the component's name in front, where the query's dialog shows Query1.
  EXPECT_EQ(FCaption, u"TOrvaneParams Parameters");
  EXPECT_EQ(FProc->Params()->Count(), 2);
  EXPECT_EQ(FProc->SetParamsListCalls, 0);
  EXPECT_EQ(FDesigner->ModifiedCount(), 0);

  Edit(FProc, play, VK_RETURN);
  // One edit gives one write-back and one notice to the designer, however many changes were made
  // in the dialog.
  EXPECT_EQ(FProc->SetParamsListCalls, 1);
  EXPECT_EQ(FDesigner->ModifiedCount(), 1);
  ASSERT_EQ(FProc->Params()->Count(), 3);
  EXPECT_EQ(FProc->Params()->GetParam(2)->ParamType(), optInputOutput);
}

// With a procedure name set, New and Delete are off but existing parameters can still be edited.
// The three parameters cover an input, an output and one without a role.
TEST_F(ParamsEditor, ANamedProcedureKeepsItsParametersAndOutputsTakeNoValue) {
  FProc->ProcName = u"sp_orders";
  AddParam(FProc->Params(), u"in1", optInput, 1);
  AddParam(FProc->Params(), u"out1", optOutput, 0);
  TOrvaneParam::Create(FProc->Params(), u"untyped");
  Edit(
      FProc,
      [](TCustomForm* form) {
        auto* role = Ctl<TComboBox>(form, u"cbParamType");
        EXPECT_EQ(role->ItemIndex(), 0);
        EXPECT_FALSE(Ctl<TButton>(form, u"btnNew")->Enabled());
        EXPECT_FALSE(Ctl<TButton>(form, u"btnDelete")->Enabled());
        EXPECT_TRUE(Ctl<TEdit>(form, u"edParamValue")->Enabled());
        ClickLine(form, 1);
        EXPECT_EQ(role->ItemIndex(), 2);
        // An output takes no value, so both the edit and the null box are off, while its name can
        // still be changed.
        EXPECT_FALSE(Ctl<TEdit>(form, u"edParamValue")->Enabled());
        EXPECT_FALSE(Ctl<TCheckBox>(form, u"cbNull")->Enabled());
        EXPECT_TRUE(Ctl<TEdit>(form, u"edParamName")->Enabled());
        // Changing the role from output to input opens the value edit at once, without selecting
        // the line again.
        role->Select(0);
        EXPECT_TRUE(Ctl<TEdit>(form, u"edParamValue")->Enabled());
        ClickLine(form, 2);
        // No role was given to this parameter, and the combo box shows that as no selection
        // instead of falling back to input.
        EXPECT_EQ(role->ItemIndex(), -1);
      },
      VK_RETURN);
  // The role picked for out1 arrives in the component through the write-back on OK.
  EXPECT_EQ(FProc->Params()->GetParam(1)->ParamType(), optInput);
}

} // namespace

// Params is published with a getter alone, so an editor changes the list it points to and never
// replaces it. TProcHolder adds no properties and inherits this one, which is how the registry
// finds an editor for its list.
VCL_IMPLEMENT_CLASS(TParamsHolder, {Property(u"Params", &TParamsHolder::Params)})
VCL_IMPLEMENT_CLASS(TProcHolder)

namespace {

// A query and a stored procedure of a driver, which publish their parameter lists.
class TPublishingQuery : public TOrvaneCustomDataset {
  // There is no Create, because the test below looks only at class data and needs no instance.
  VCL_CLASS(TPublishingQuery, TOrvaneCustomDataset)

protected:
  using TOrvaneCustomDataset::TOrvaneCustomDataset;
};

class TPublishingProc : public TOrvaneCustomStoredProc {
  VCL_CLASS(TPublishingProc, TOrvaneCustomStoredProc)

protected:
  using TOrvaneCustomStoredProc::TOrvaneCustomStoredProc;
};

// Checks the units' own Register functions, where the fixture above registers its holders by hand.
// It uses another module handle than the fixture, so removing one set leaves the other alone.
TEST(ParamsEditorRegistration, TheUnitsRegisterTheEditorsForTheDatasetClasses) {
  constexpr HMODULE module = 0x5252;
  {
    // The inner block ends the scope before the lookups, so later registrations are not counted to
    // this module.
    TRegistrationModuleScope scope(module);
    OrvPrmEd::Register();
    OrvPrcEd::Register();
  }
  const TPropInfo* query = FindPropInfo(TPublishingQuery::StaticClass(), u"Params");
  const TPropInfo* proc = FindPropInfo(TPublishingProc::StaticClass(), u"Params");
  // Asserted, since both pointers are dereferenced below.
  ASSERT_NE(query, nullptr);
  ASSERT_NE(proc, nullptr);
  EXPECT_EQ(GetPropertyEditorClass(TPublishingQuery::StaticClass(), *query),
            TOrvaneParamsProperty::StaticClass());
  EXPECT_EQ(GetPropertyEditorClass(TPublishingProc::StaticClass(), *proc),
            TOrvaneProcParamsProperty::StaticClass());
  UnRegisterModule(module);
  // With the module gone, the lookup falls back to the general editor for class-typed properties,
  // so the earlier match came from the registration.
  EXPECT_EQ(GetPropertyEditorClass(TPublishingQuery::StaticClass(), *query),
            TClassProperty::StaticClass());
}

} // namespace

// Both classes publish the same getter of their common base. What differs is the class of the
// component, and the registry must choose the editor by that.
VCL_IMPLEMENT_CLASS(TPublishingQuery, {Property(u"Params", &TOrvaneDataset::Params)})
VCL_IMPLEMENT_CLASS(TPublishingProc, {Property(u"Params", &TOrvaneDataset::Params)})
