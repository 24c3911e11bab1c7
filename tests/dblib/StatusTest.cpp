// Status codes, SQL states and messages of statements and bad input.
#include "Harness.h"

#include <cstring>

namespace dblibtest {
namespace {

// Runs statements and engine calls that succeed or fail and reads the outcome back from the
// session's status area: the code, the five-character state, the counters in sqlerrd and the
// rendered message. The area holds at most 69 characters of a message's detail, so the tests
// compare that cut with the full text from Error(). Each test opens its own sessions on the
// fixture's engine, and the cases within a test build on rows and statuses left by earlier ones.
class StatusTest : public EngineFixture {};

TEST_F(StatusTest, StatementsSetTheirStatusAfresh) {
  Session s(FLib);
  EXPECT_EQ(s.Exec("create table t(a int)"), -101);
  EXPECT_EQ(s.State(), "08003");
  ASSERT_EQ(s.Connect(ConnectString()), 0);
  ASSERT_EQ(s.Exec("create table parent(id int primary key, n int not null check (n > 0))"), 0);
  ASSERT_EQ(s.Exec("create table child(p int references parent(id))"), 0);
  ASSERT_EQ(s.Exec("insert into parent values(1, 1)"), 0);
  struct Case {
    const char* sql;
    int32_t code;
    const char* state;
  } cases[] = {
      {"selec 1", dblib::kSyntaxError, "42000"},
      {"create table parent(a int)", dblib::kItemExists, "42S01"},
      {"insert into nowhere values(1)", dblib::kTableNotFound, "42S02"},
      {"update parent set nosuch = 1", dblib::kColumnNotFound, "42S22"},
      {"insert into parent values(1, 1)", dblib::kNotUnique, "23X01"},
      {"insert into parent values(2, null)", dblib::kNotNull, "23502"},
      {"insert into parent values(3, -1)", dblib::kCheckFailed, "23X03"},
      {"insert into child values(42)", dblib::kForeignKey, "23X02"},
      {"insert into parent values(?, 1)", dblib::kHostVariablesNotAllowed, "07X01"},
      {"insert into parent values(:id, 1)", dblib::kHostVariablesNotAllowed, "07X01"},
      {"insert into parent values(5, 1); drop table child", dblib::kSyntaxError, "42000"},
      {"", dblib::kSyntaxError, "42000"},
      {"message 1; drop table child to client", dblib::kSyntaxError, "42000"},
      {"select 'unterminated", dblib::kSyntaxError, "42000"},
      {"select abs(1, 2)", dblib::kGeneralError, "HY000"},
      {"create database 'x.db' dba password 'p'", dblib::kUtilityOnly, "42X03"},
      {"insert into parent values(6, 1);", 0, "00000"},
  };
  for (const auto& c : cases) {
    // Fills the counters with garbage, so the zeros and the row count checked below can only come
    // from this statement. sqlerrd[2] is the number of rows: 1 for the insert that succeeds, 0
    // after a failure.
    std::memset(s.Ca()->sqlerrd, 0x55, sizeof s.Ca()->sqlerrd);
    EXPECT_EQ(s.Exec(c.sql), c.code) << c.sql;
    EXPECT_EQ(s.State(), c.state) << c.sql;
    EXPECT_EQ(s.Ca()->sqlerrd[0], 0) << c.sql;
    EXPECT_EQ(s.Ca()->sqlerrd[2], c.code == 0 ? 1 : 0) << c.sql;
    EXPECT_FALSE(c.code != 0 && s.Error().empty()) << c.sql;
  }
  FLib.Execute(s.Ca(), nullptr);
  EXPECT_EQ(s.Code(), dblib::kNilArgument);
  EXPECT_EQ(s.Exec("insert into parent values(7, 1)"), 0) << "nothing of the errors remains";
}

TEST_F(StatusTest, MessagesCarryTheirWholeDetail) {
  Session s(FLib);
  std::string name(120, 'n');
  EXPECT_EQ(s.Connect("eng=" + name + ";uid=DBA;pwd=x"), -100);
  // 69 characters plus the terminator is all that sqlerrmc takes of the 120-character name.
  EXPECT_EQ(s.Ca()->sqlerrml, 69);
  EXPECT_EQ(std::string(s.Ca()->sqlerrmc).size(), 69u) << "sqlerrmc holds a terminated cut";
  std::string text = s.Error();
  EXPECT_NE(text.find(name), std::string::npos) << "the message renders the whole name";
  // A limit of 16 includes the terminator, so 15 characters come back. rfind from position 0 tests
  // that they are the start of the full message.
  std::string cut = FLib.ErrorMessage(s.Ca(), 16);
  EXPECT_EQ(cut.size(), 15u);
  EXPECT_EQ(text.rfind(cut, 0), 0u);
  FLib.StartEngine(s.Ca(), "orvengine -n");
  EXPECT_EQ(s.Code(), dblib::kBadStartLine);
  FLib.StartEngine(s.Ca(), "");
  EXPECT_EQ(s.Code(), dblib::kBadStartLine);
  Session ok(FLib);
  // Stops the engine the fixture started, so nothing that needs it can follow. The second stop
  // finds no such engine and gives -100.
  FLib.StopEngine(ok.Ca(), "eng=" + FEngine);
  EXPECT_EQ(ok.Code(), 0);
  EXPECT_EQ(ok.Error(), "") << "success renders no text";
  FLib.StopEngine(ok.Ca(), "eng=" + FEngine);
  EXPECT_EQ(ok.Code(), -100);
}

TEST_F(StatusTest, TheMessageIsThatOfTheStatusTheAreaHolds) {
  Session s(FLib);
  ASSERT_EQ(s.Connect(ConnectString()), 0);
  const std::string prefix = "Table or view not found: ";
  const std::string first(100, 'q');
  ASSERT_EQ(s.Exec("insert into " + first + " values(1)"), dblib::kTableNotFound);
  EXPECT_EQ(s.Error(), prefix + first);
  FLib.Get<unsigned (*)(Tsqlca*)>("db_is_working")(s.Ca());
  EXPECT_EQ(s.Error(), prefix + first) << "a call that writes no status keeps the message";

  // A caller saves the area, makes calls of its own and writes the area back.
  const Tsqlca saved = *s.Ca();
  // Puts a failure and then a success over the first status, so the message rendered after the
  // write-back has to belong to the restored area and not to the latest call.
  FLib.StopEngine(s.Ca(), "eng=" + std::string(90, 'e'));
  EXPECT_EQ(s.Code(), -100);
  EXPECT_EQ(s.Exec("create table t(a int)"), 0);
  *s.Ca() = saved;
  // The restored area carries only 69 of the 100 characters, yet the whole name must be rendered.
  EXPECT_EQ(s.Error(), prefix + first);

  // Statuses set afresh replace it, also one whose detail is exactly the cut of the first.
  const std::string second = std::string(69, 'q') + "r";
  const std::string exact(69, 'q');
  // All three names share the same first 69 characters, so sqlerrmc looks alike for each. The
  // message must still end in "r" for the second name and stop at 69 for the last, without the
  // longer detail of an earlier status.
  for (const auto& name : {second, exact}) {
    ASSERT_EQ(s.Exec("insert into " + name + " values(1)"), dblib::kTableNotFound);
    EXPECT_EQ(s.Error(), prefix + name);
  }
  EXPECT_EQ(s.Ca()->sqlerrml, 69);
}

} // namespace
} // namespace dblibtest
