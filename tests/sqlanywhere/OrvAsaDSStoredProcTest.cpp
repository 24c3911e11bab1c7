// The driver's stored-procedure dataset over the engine: parameters described from the
// catalogue, the call statement, input, output, in-out and result values, result sets one after
// the other, names with an owner, lists given by the application, and the failures.
#include "AsaCursorSupport.h"

#include "tests/base/OrvBasDSTestTools.h"

#include "platform/classes/Filer.h"
#include "platform/db/DB.h"
#include "platform/rtl/Convert.h"
#include "sqlanywhere/OrvAsaDS.h"

using namespace vcl;
using namespace orv;
using namespace asatest;

namespace {

using basetest::DatabaseErrorOf;

class TProbeProc : public TAsaStoredProc {
  VCL_CLASS(TProbeProc, TAsaStoredProc)

  static TProbeProc* Create(TComponent* owner = nullptr) {
    return Construct(new TProbeProc(owner));
  }

  // Asked after runs and failures alike: a flag that stayed set would affect the next operation.
  bool HasFlags() const { return !FDBFlags.Empty(); }
  // CopyParams has to leave this mode off again, whether it succeeds or raises.
  bool QueryMode() const { return FQueryMode; }
  using TAsaStoredProc::SPNeedsLateDescribe;
  using TAsaStoredProc::SQL;

protected:
  explicit TProbeProc(TComponent* owner) : TAsaStoredProc(owner) {}
};

VCL_IMPLEMENT_CLASS(TProbeProc)

class AsaStoredProc : public AsaCursorTest {
protected:
  void SetUp() override {
    AsaCursorTest::SetUp();
    MakeNumbers(5);
    // Three shapes of routine: plain inputs and outputs, a function with a result, and an in-out
    // value. The tests also count on t holding exactly five rows.
    Run({"create procedure addsub(in a int, in b int, out s int, out d int) "
         "begin set s = a + b; set d = a - b; end",
         "create function twice(in x bigint) returns bigint begin return x * 2; end",
         "create procedure bump(inout v varchar(10), in by_n int) "
         "begin set v = v || '+' || by_n; end"});
    proc.reset(TProbeProc::Create());
    proc->SetSession(FSession.get());
  }

  void TearDown() override {
    // Released before the session it refers to.
    proc.reset();
    AsaCursorTest::TearDown();
  }

  // Each parameter as "name:role:kind".
  std::vector<std::string> Described() const {
    std::vector<std::string> items;
    for (Integer i = 0; i < proc->Params()->Count(); ++i) {
      const TOrvaneParam* p = proc->Params()->Items(i);
      // Role and kind appear as the numbers of their enumerators. "a:1:2" is an input integer,
      // "s:3:2" an output integer, and "twice:4:3" a 64-bit function result.
      items.push_back(Utf8(p->Name()) + ":" + std::to_string(p->ParamType()) + ":" +
                      std::to_string(p->DataType()));
    }
    return items;
  }

  Owned<TProbeProc> proc;
};

TEST_F(AsaStoredProc, InputAndOutputParametersOfAProcedure) {
  FSession->SetKeepConnection(false);
  proc->SetProcName(u"addsub");
  proc->Prepare();
  EXPECT_EQ(Described(), (std::vector<std::string>{"a:1:2", "b:1:2", "s:3:2", "d:3:2"}));
  // The statement is built from the described list in catalogue order, and outputs get a host
  // variable just as inputs do.
  EXPECT_EQ(proc->Text(), u"call addsub(:a,:b,:s,:d)");
  // Lets the statement and the session go but keeps the described list, which is why values can be
  // given by name straight after.
  proc->UnPrepare();
  EXPECT_FALSE(FSession->Connected());

  proc->ParamByName(u"a")->SetAsInteger(7);
  proc->ParamByName(u"b")->SetAsInteger(3);
  // Prepares by itself, and lets the session go again afterwards. The outputs are already in the
  // parameters by then: 7 + 3 = 10 and 7 - 3 = 4, with the inputs as they were given.
  proc->ExecProc();
  EXPECT_EQ(proc->ParamByName(u"s")->AsInteger(), 10);
  EXPECT_EQ(proc->ParamByName(u"d")->AsInteger(), 4);
  EXPECT_EQ(proc->ParamByName(u"a")->AsInteger(), 7);
  EXPECT_FALSE(proc->HasFlags());
  EXPECT_FALSE(FSession->Connected());
}

TEST_F(AsaStoredProc, AFunctionsResultAndAnInOutParameter) {
  proc->SetProcName(u"twice");
  proc->Prepare();
  // Beyond 32 bits, as its double is, so a value narrowed on the way in or out would show.
  proc->ParamByName(u"x")->SetValue(Variant(Int64(21000000000)));
  EXPECT_EQ(Described(), (std::vector<std::string>{"twice:4:3", "x:1:3"}));
  proc->ExecProc();
  // A function's result is described first, under the function's own name, and stands in front of
  // the call instead of among its arguments.
  EXPECT_EQ(proc->Text(), u":twice = call twice(:x)");
  EXPECT_EQ(proc->ParamByName(u"twice")->Value().AsInt64(), Int64(42000000000));

  proc->UnPrepare();
  proc->SetProcName(u"bump");
  proc->Prepare();
  proc->ParamByName(u"v")->SetAsString(u"x");
  proc->ParamByName(u"by_n")->SetAsInteger(5);
  proc->ExecProc();
  // The in-out value went in as "x" and came back extended by "+5". The plain input next to it is
  // not touched.
  EXPECT_EQ(proc->ParamByName(u"v")->AsString(), u"x+5");
  EXPECT_EQ(proc->ParamByName(u"by_n")->AsInteger(), 5);
}

// Long out parameters come back whole, whatever their length.
TEST_F(AsaStoredProc, LongOutputParametersArriveWhole) {
  Run({"create procedure echo(in ti long varchar, in bi long binary, out t long varchar, "
       "out b long binary) begin set t = ti; set b = bi; end"});
  proc->SetProcName(u"echo");
  proc->Prepare();
  // Empty, then lengths on both sides of 32767, the largest signed 16-bit number, then one
  // mebibyte. All of them run on one prepared statement, so a long value is also followed by a
  // still longer one in the same parameters.
  for (const size_t size :
       {size_t(0), size_t(32765), size_t(32766), size_t(32767), size_t(32768), size_t(1) << 20}) {
    SCOPED_TRACE(size);
    String text(size, u'\0');
    TBytes bytes(size);
    for (size_t i = 0; i < size; ++i) {
      // The division terms shift the repeating pattern, so that a piece lost, doubled or moved
      // changes the content. Byte 0 is 0, but byte 256 is 1, where the product alone would give 0
      // again.
      text[i] = static_cast<char16_t>(u'a' + (i * 7 + i / 100) % 26);
      bytes[i] = static_cast<Byte>(i * 13 + i / 256);
    }
    proc->ParamByName(u"ti")->SetAsMemo(text);
    proc->ParamByName(u"bi")->SetAsBlob(bytes);
    proc->ExecProc();
    // Compared inside EXPECT_TRUE, so that a failure does not print a text of up to a million
    // characters.
    EXPECT_TRUE(proc->ParamByName(u"t")->AsString() == text);
    // An empty binary may come back as null; both count as no bytes here.
    const Variant b = proc->ParamByName(u"b")->Value();
    EXPECT_TRUE((VarIsNull(b) ? TBytes() : b.AsBytes()) == bytes);
  }
}

TEST_F(AsaStoredProc, TheResultSetsOfAProcedureOneAfterTheOther) {
  // The two result sets differ in their columns, so moving on from one to the other has to replace
  // the fields as well.
  Run({"create procedure report(in top int) begin select 'first' as title; "
       "select n, n * n as sq from t where n <= top order by n; end"});
  proc->SetProcName(u"report");
  proc->Prepare();
  proc->ParamByName(u"top")->SetAsInteger(3);
  proc->Open();
  EXPECT_EQ(proc->FieldByName(u"title")->AsString(), u"first");
  EXPECT_TRUE(proc->StillInProc());
  EXPECT_FALSE(proc->CanModify());
  // Goes on with the running procedure to its next result set. The dataset stays open and stands
  // on the first row of the new columns.
  proc->Resume();
  std::vector<Integer> squares;
  for (; !proc->Eof(); proc->Next())
    squares.push_back(proc->FieldByName(u"sq")->AsInteger());
  EXPECT_EQ(squares, (std::vector<Integer>{1, 4, 9}));
  // No result set is left, so the procedure runs to its end and the dataset closes itself.
  proc->Resume();
  EXPECT_FALSE(proc->Active());
  EXPECT_FALSE(proc->StillInProc());
  EXPECT_FALSE(proc->HasFlags());
  // Opened again, the procedure starts over at its first result set.
  proc->Open();
  EXPECT_EQ(proc->FieldByName(u"title")->AsString(), u"first");
}

// An opened call delivers no outputs: the parameters keep the values the application gave
// them, not those an earlier execution left in the cursor.
TEST_F(AsaStoredProc, AnOpenedProcedureKeepsItsParametersValues) {
  Run({"create procedure mark(inout v varchar(20), in top int) "
       "begin set v = v || '!'; select n from t where n <= top order by n; end"});
  proc->SetProcName(u"mark");
  proc->Prepare();
  proc->ParamByName(u"v")->SetAsString(u"a");
  proc->ParamByName(u"top")->SetAsInteger(2);
  // Run first so that the cursor holds an output, "a!", which the Open below could wrongly copy
  // into the parameter.
  proc->ExecProc();
  EXPECT_EQ(proc->ParamByName(u"v")->AsString(), u"a!");
  proc->ParamByName(u"v")->SetAsString(u"b");
  proc->Open();
  EXPECT_EQ(proc->FieldByName(u"n")->AsInteger(), 1);
  EXPECT_EQ(proc->ParamByName(u"v")->AsString(), u"b");
  proc->Close();
  // Executing delivers outputs again. The value "b" was still in place after the Open, so the
  // result is "b!" and not "b!!".
  proc->ExecProc();
  EXPECT_EQ(proc->ParamByName(u"v")->AsString(), u"b!");
}

TEST_F(AsaStoredProc, AnOutputBeforeTheResultClauseNeedsALateDescribe) {
  // The answer is true only for an output parameter together with a result clause. Here late has
  // both, early has the clause but only an input, and addsub has outputs but no clause.
  Run({"create procedure late(out x int) result(a int) begin set x = 1; select 1; end",
       "create procedure early(in y int) result(b int) begin select y; end"});
  // The owner reaches the catalogue query as one literal, quotes and all.
  const std::pair<const char16_t*, bool> cases[] = {
      {u"late", true},    {u"dba.late", true}, {u"other.late", false}, {u"early", false},
      {u"addsub", false}, {u"missing", false}, {u"x'.late", false},
  };
  for (auto [name, late] : cases) {
    proc->SetProcName(name);
    EXPECT_EQ(proc->SPNeedsLateDescribe(), late) << Utf8(name);
  }

  // Executed it gives its output; opened, its result set, and it runs on to its end.
  proc->SetProcName(u"late");
  proc->ExecProc();
  EXPECT_EQ(proc->ParamByName(u"x")->AsInteger(), 1);
  proc->Open();
  EXPECT_TRUE(proc->StillInProc());
  EXPECT_EQ(proc->FieldByName(u"a")->AsInteger(), 1);
  // There is one result set only, so resuming finishes the call and closes the dataset.
  proc->Resume();
  EXPECT_FALSE(proc->Active());
}

TEST_F(AsaStoredProc, TheNameWithItsOwner) {
  proc->SetProcName(u"  dba.addsub ");
  // The blanks around the name are gone at once, and the owner stays part of it.
  EXPECT_EQ(proc->StoredProcName(), u"dba.addsub");
  proc->Prepare();
  proc->ParamByName(u"a")->SetAsInteger(1);
  proc->ParamByName(u"b")->SetAsInteger(2);
  proc->ExecProc();
  EXPECT_EQ(proc->Text(), u"call dba.addsub(:a,:b,:s,:d)");
  EXPECT_EQ(proc->ParamByName(u"s")->AsInteger(), 3);
  proc->UnPrepare();

  // Another owner's procedure has no parameters here; a quote in the owner stays in its
  // literal; the prepare then reports the server's error.
  for (const char16_t* name : {u"other.addsub", u"\"it's\".addsub"}) {
    proc->SetProcName(name);
    EXPECT_THROW(proc->Prepare(), EOrvaneDatasetError) << Utf8(name);
    // Nothing was described, so the list is empty and does not keep the four parameters of
    // dba.addsub from before.
    EXPECT_EQ(proc->Params()->Count(), 0);
  }
  EXPECT_FALSE(proc->HasFlags());
}

TEST_F(AsaStoredProc, TheSameNameKeepsTheDescribedParameters) {
  proc->SetProcName(u"addsub");
  proc->Prepare();
  proc->UnPrepare();
  proc->ParamByName(u"a")->SetAsInteger(5);
  proc->SetProcName(u"addsub");
  // Setting an equal name is no change, so the described list and the value 5 in it survive.
  EXPECT_EQ(proc->ParamByName(u"a")->AsInteger(), 5);
  proc->ExecProc();
  // The leading blank makes this a different name although it trims to the same one. It counts as
  // a change: the statement is released, and the parameters and the SQL text are cleared.
  proc->SetProcName(u" addsub");
  EXPECT_FALSE(proc->Prepared());
  EXPECT_EQ(proc->Params()->Count(), 0);
  EXPECT_EQ(proc->SQL()->Count(), 0);
  EXPECT_FALSE(proc->HasFlags());
}

TEST_F(AsaStoredProc, AGivenListIsNeverDescribedAgain) {
  Run({"create procedure nothing() begin end"});
  proc->SetProcName(u"nothing");
  proc->ExecProc();
  // Without parameters the brackets are still written, only empty.
  EXPECT_EQ(proc->Text(), u"call nothing()");

  // Aliases name the host variables, one leading "@" left out; the outputs come back by them.
  Owned<TOrvaneParams> given(TOrvaneParams::Create(nullptr));
  // Adds an integer parameter to the given list with its name, alias and role, and returns it so
  // that an input can get its value.
  const auto add = [&](const char16_t* name, const char16_t* alias, TOrvaneParamType role) {
    TOrvaneParam* p = TOrvaneParam::Create(given.get(), name);
    p->SetAlias(alias);
    p->SetParamType(role);
    p->SetDataType(otInteger);
    return p;
  };
  add(u"first", u"@a", optInput)->SetAsInteger(9);
  add(u"second", u"b", optInput)->SetAsInteger(4);
  add(u"sum", u"s", optOutput);
  add(u"difference", u"@d", optOutput);
  proc->SetProcName(u"addsub");
  proc->Prepare();
  // Replaces the described list on a prepared dataset. The statement has to follow the new
  // aliases, "@a" becoming ":a", and the dataset stays prepared throughout.
  proc->SetParamsList(given.get());
  EXPECT_TRUE(proc->Prepared());
  EXPECT_EQ(proc->Text(), u"call addsub(:a,:b,:s,:d)");
  proc->ExecProc();
  // Found under the name the application chose, though the value travelled as s: 9 + 4 = 13, and 9
  // - 4 = 5 for d.
  EXPECT_EQ(proc->ParamByName(u"sum")->AsInteger(), 13);
  EXPECT_EQ(proc->ParamByName(u"difference")->AsInteger(), 5);
  proc->UnPrepare();

  // A list that copies out is the dataset's list as it stands.
  Owned<TOrvaneParams> copy(TOrvaneParams::Create(nullptr));
  proc->CopyParams(copy.get());
  EXPECT_TRUE(copy->IsEqual(proc->Params()));
  EXPECT_THROW((proc->Open(), proc->SetParamsList(given.get())), EDatabaseError);
}

TEST_F(AsaStoredProc, CopyParamsDescribesWithoutPreparing) {
  FSession->SetKeepConnection(false);
  proc->SetProcName(u"addsub");
  Owned<TOrvaneParams> copy(TOrvaneParams::Create(nullptr));
  // The parameters are read from the catalogue, so the call connects, describes and lets the
  // session go again. The dataset keeps the four it found and the caller's list receives them too.
  proc->CopyParams(copy.get());
  EXPECT_EQ(copy->Count(), 4);
  EXPECT_EQ(proc->Params()->Count(), 4);
  EXPECT_FALSE(proc->Prepared());
  EXPECT_FALSE(proc->QueryMode());
  EXPECT_FALSE(proc->HasFlags());
  EXPECT_FALSE(FSession->Connected());

  // Without a name the list stays empty and no statement is built.
  Owned<TProbeProc> unnamed(TProbeProc::Create());
  unnamed->SetSession(FSession.get());
  // The list still has four entries from the call above, so a count of 0 shows that the target is
  // emptied and not just left alone.
  unnamed->CopyParams(copy.get());
  EXPECT_EQ(copy->Count(), 0);
  EXPECT_EQ(unnamed->SQL()->Count(), 0);

  // A session that cannot connect leaves the dataset as it was.
  Owned<TTestSession> nowhere = NewSession();
  nowhere->SetLibraryPath(DblibDir());
  nowhere->SetLoginEngineName(u"no_such_engine");
  unnamed->SetSession(nowhere.get());
  unnamed->SetProcName(u"addsub");
  // The kind of exception is left open; what matters is that the query mode and the flags are
  // restored when connecting fails halfway.
  EXPECT_ANY_THROW(unnamed->CopyParams(copy.get()));
  EXPECT_FALSE(unnamed->QueryMode());
  EXPECT_FALSE(unnamed->HasFlags());
}

TEST_F(AsaStoredProc, BinaryOutputsArriveByteForByte) {
  // A zero byte would end the value if it were handled as text, and 0xff could change in a
  // character conversion.
  Run({"create procedure bytes(out b varbinary(8)) begin set b = x'00ff0a'; end"});
  proc->SetProcName(u"bytes");
  proc->ExecProc();
  TOrvaneParam* b = proc->ParamByName(u"b");
  EXPECT_EQ(b->AsBlob(), (TBytes{0x00, 0xff, 0x0a}));
}

TEST_F(AsaStoredProc, Failures) {
  EXPECT_EQ(DatabaseErrorOf([&] { proc->ExecProc(); }), u"Empty or missing Stored Procedure name");
  EXPECT_EQ(DatabaseErrorOf([&] { proc->Open(); }), u"Empty or missing Stored Procedure name");
  EXPECT_FALSE(proc->HasFlags());

  proc->SetProcName(u"missing_proc");
  EXPECT_THROW(proc->ExecProc(), EOrvaneDatasetError);
  EXPECT_EQ(proc->Params()->Count(), 0);
  EXPECT_FALSE(proc->HasFlags());

  Owned<TOrvaneParams> given(TOrvaneParams::Create(nullptr));
  // The alias is set but the role is not. Without a role the call cannot tell an input from an
  // output or a result, so it is refused by name.
  TOrvaneParam::Create(given.get(), u"x")->SetAlias(u"x");
  proc->SetProcName(u"twice");
  proc->SetParamsList(given.get());
  EXPECT_EQ(DatabaseErrorOf([&] { proc->ExecProc(); }), u"No parameter type for parameter 'x'");
  given->Items(0)->SetParamType(optResult);
  TOrvaneParam* second = TOrvaneParam::Create(given.get(), u"y");
  second->SetAlias(u"y");
  // Only one variable can stand in front of the call, so a second result parameter is an error.
  second->SetParamType(optResult);
  proc->SetParamsList(given.get());
  EXPECT_EQ(DatabaseErrorOf([&] { proc->ExecProc(); }),
            u"Too many Stored Function result parameters");
  EXPECT_FALSE(proc->HasFlags());
}

TEST_F(AsaStoredProc, OnlyNamesReachTheCallStatement) {
  // A name or an alias that is no identifier would rewrite the statement or move values.
  for (const char16_t* name :
       {u"addsub(); delete from t; call addsub", u"dba.addsub.x", u"a b", u"\"x\"y\""}) {
    // The four names stand for a second statement smuggled in, one part too many, a blank inside a
    // name, and a quote that ends the identifier early. The message repeats the name as it was
    // given.
    proc->SetProcName(name);
    EXPECT_EQ(DatabaseErrorOf([&] { proc->ExecProc(); }),
              u"Invalid stored procedure name '" + String(name) + u"'");
  }
  // A properly quoted name is an identifier and runs like the plain one.
  proc->SetProcName(u"\"addsub\"");
  proc->Prepare();
  proc->ParamByName(u"a")->SetAsInteger(2);
  proc->ParamByName(u"b")->SetAsInteger(1);
  proc->ExecProc();
  EXPECT_EQ(proc->ParamByName(u"s")->AsInteger(), 3);

  proc->SetProcName(u"addsub");
  Owned<TOrvaneParams> given(TOrvaneParams::Create(nullptr));
  // Supplies the complete described list, so that in the loop the first alias is the only thing
  // out of order.
  proc->CopyParams(given.get());
  // A second parameter of one call name (names compare without regard to case) would share
  // the first one's value.
  for (auto [alias, reported] : {std::pair{u"x,:y", u"x,:y"}, {u"B", u"b"}, {u"", u""}}) {
    // "x,:y" would put an extra variable into the call, "B" meets the parameter b, and the empty
    // one names nothing. In the second case the message names "b", the later of the two.
    given->Items(0)->SetAlias(alias);
    proc->SetParamsList(given.get());
    EXPECT_EQ(DatabaseErrorOf([&] { proc->ExecProc(); }),
              u"Invalid stored procedure parameter name '" + String(reported) + u"'");
  }
  Owned<TTestSQL> count = NewCursor(FSession.get());
  ASSERT_TRUE(count->OpenRead(u"select count(*) as c from t", {}));
  // All five rows are still there, so the delete inside the first refused name never ran.
  EXPECT_EQ(count->GetFieldValue(u"c").AsInteger(), 5);
}

TEST_F(AsaStoredProc, TheProviderRunsTheProcedureItNames) {
  proc->PSSetCommandText(u"addsub");
  // An empty command text leaves the name set before it in place.
  proc->PSSetCommandText(u"");
  EXPECT_EQ(proc->StoredProcName(), u"addsub");
  proc->Prepare();
  proc->ParamByName(u"a")->SetAsInteger(4);
  proc->ParamByName(u"b")->SetAsInteger(4);
  // Runs the procedure as ExecProc does, outputs included: 4 - 4 = 0.
  proc->PSExecute();
  EXPECT_EQ(proc->ParamByName(u"d")->AsInteger(), 0);
}

TEST_F(AsaStoredProc, PublishedPropertiesTravelThroughAFormFile) {
  Owned<TAsaStoredProc> stored(TAsaStoredProc::Create(nullptr));
  stored->SetName(u"Proc");
  stored->SetProcName(u"dba.addsub");
  Owned<TMemoryStream> stream(TMemoryStream::Create());
  stream->WriteComponent(stored.get());
  stream->SetPosition(0);
  // Read without an existing instance, so the reader creates the component from the class name in
  // the stream.
  Owned<TComponent> read(stream->ReadComponent(nullptr));
  auto* copy = dynamic_cast<TAsaStoredProc*>(read.get());
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->StoredProcName(), u"dba.addsub");

  // A name with blanks around it, as a form file may hold it, is trimmed once loaded.
  const std::string text = "object Proc: TAsaStoredProc\n  StoredProcName = ' dba.addsub '\nend\n";
  Owned<TMemoryStream> source(TMemoryStream::Create());
  source->Write(text.data(), static_cast<Integer>(text.size()));
  // Back to the start, since the conversion reads from the current position; the same holds for
  // the binary stream before it is read.
  source->SetPosition(0);
  Owned<TMemoryStream> binary(TMemoryStream::Create());
  ObjectTextToBinary(source.get(), binary.get());
  binary->SetPosition(0);
  Owned<TComponent> loaded(binary->ReadComponent(nullptr));
  EXPECT_EQ(As<TAsaStoredProc>(loaded.get())->StoredProcName(), u"dba.addsub");
}

} // namespace
