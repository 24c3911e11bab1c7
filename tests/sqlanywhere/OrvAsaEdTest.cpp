// The stored procedure's name editor over the engine: the procedures of every owner as its
// value list, a chosen value describing that owner's procedure, and a procedure without a
// session.
#include "AsaCursorSupport.h"

#include "sqlanywhere/OrvAsaDS.h"
#include "sqlanywhere/design/OrvAsaEd.h"

using namespace vcl;
using namespace orv;
using namespace asatest;

namespace {

class AsaStoredProcName : public AsaCursorTest {
protected:
  void SetUp() override {
    AsaCursorTest::SetUp();
    FProc.reset(TAsaStoredProc::Create(nullptr));
    FEditor.reset(TAsaStoredProcNameProperty::Create(nullptr, 1));
    FEditor->SetPropEntry(0, FProc.get(), FindPropInfo(FProc->ClassType(), u"StoredProcName"));
  }
  void TearDown() override {
    FEditor.reset();
    FProc.reset();
    AsaCursorTest::TearDown();
  }
  std::vector<String> Values() {
    std::vector<String> values;
    FEditor->GetValues([&](const String& value) { values.push_back(value); });
    return values;
  }

  Owned<TAsaStoredProc> FProc;
  Owned<TAsaStoredProcNameProperty> FEditor;
};

TEST_F(AsaStoredProcName, TheValuesAreEveryOwnersProceduresInOrder) {
  Run({"grant connect to zed identified by 'pw'",
       "create procedure zed.alpha(in x int, out y int) begin set y = x + 1; end",
       "create procedure zeta() begin end", "create procedure addsub(in a int) begin end",
       "create procedure zed.beta() begin end", "create procedure \"padded  \"() begin end"});
  FProc->SetSession(FSession.get());
  EXPECT_EQ(FEditor->GetAttributes(),
            (TPropertyAttributes{paValueList, paSortList, paMultiSelect}));

  const std::vector<String> values = Values();
  std::vector<String> ours;
  for (const String& value : values) {
    EXPECT_EQ(std::count(value.begin(), value.end(), u'.'), 1) << Utf8(value);
    if (value.starts_with(u"DBA.") || value.starts_with(u"zed."))
      ours.push_back(value);
  }
  // Trailing blanks of the names are dropped.
  EXPECT_EQ(ours, (std::vector<String>{u"DBA.addsub", u"DBA.padded", u"DBA.zeta", u"zed.alpha",
                                       u"zed.beta"}));

  // The chosen value names the owner's procedure, which is described from the catalogue.
  FEditor->SetValue(u"zed.alpha");
  EXPECT_EQ(FProc->StoredProcName(), u"zed.alpha");
  FProc->Prepare();
  FProc->ParamByName(u"x")->SetAsInteger(41);
  FProc->ExecProc();
  EXPECT_EQ(FProc->ParamByName(u"y")->AsInteger(), 42);
}

TEST_F(AsaStoredProcName, AProcedureWithoutSessionHasNoValues) {
  std::vector<String> values;
  try {
    FEditor->GetValues([&](const String& value) { values.push_back(value); });
    ADD_FAILURE() << "no exception";
  } catch (const EOrvaneException& e) {
    EXPECT_EQ(e.Message(), LoadResString(ORV_ERR_SESS_NIL));
    EXPECT_EQ(e.ErrorCode(), 0);
  }
  EXPECT_TRUE(values.empty());
}

TEST_F(AsaStoredProcName, AFailedQueryPassesItsError) {
  Owned<TTestSession> broken = DatabaseSession();
  broken->SetLoginPassword(u"wrong");
  FProc->SetSession(broken.get());
  EXPECT_THROW(Values(), EAsaException);
  FProc->SetSession(nullptr);
}

} // namespace
