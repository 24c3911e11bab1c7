// The status check: success, warnings, errors, a connection that is gone, the saved error,
// transactions, and a close that waits for the operation that met the lost connection.
#include "AsaTestSupport.h"

#include <cstdio>
#include <cstring>

using namespace vcl;
using namespace orv;
using namespace asatest;

namespace {

struct CheckCase {
  int32_t code;
  const char* state;
  const char* parameter;
  bool adopted; // the status lies in an adopted area, so the session counts as connected
  bool result;
  const char16_t* lastError;
  int errorEvents;
  bool terminated;
};

void FillStatus(Tsqlca& area, const CheckCase& c) {
  area.sqlcode = c.code;
  std::memcpy(area.sqlstate, c.state, 6);
  std::snprintf(area.sqlerrmc, sizeof area.sqlerrmc, "%s", c.parameter);
}

TEST(OrvAsaCheck, TurnsTheStatusIntoTheLastError) {
  const CheckCase cases[] = {
      {0, "00000", "", true, true, u"", 0, false},
      {122, "00000", "", true, true, u"", 0, false},
      {100, "02000", "", true, false, u"Warning: No row was found there (02000)", 0, false},
      {-1012, "42000", "near x", true, false, u"Error -1012: Syntax error: near x (42000)", 1,
       false},
      {-101, "08003", "", true, false,
       u"Error -101: There is no connection on this communication area", 1, true},
      {-308, "08006", "", true, false, u"Error -308: The connection was ended by the engine", 1,
       true},
      {-101, "08003", "", false, false,
       u"Error -101: There is no connection on this communication area (08003)", 1, false},
  };
  for (const bool raise : {false, true})
    for (const CheckCase& c : cases) {
      SCOPED_TRACE(std::to_string(c.code) + (raise ? " raising" : ""));
      Owned<TTestSession> session = NewSession();
      Tsqlca adopted{};
      std::memcpy(adopted.sqlcaid, "SQLCA", 6);
      if (c.adopted) {
        session->SetHandle(&adopted);
        FillStatus(adopted, c);
      } else {
        session->InternalNeedLibrary();
        FillStatus(*session->OwnArea(), c);
      }
      int errors = 0, terminated = 0;
      String errorSeen;
      session->SetOnError([&](TObject* sender) {
        EXPECT_EQ(sender, session.get());
        errorSeen = session->LastError();
        ++errors;
      });
      session->SetOnConnectionTerminated([&](TObject*) {
        EXPECT_FALSE(session->Connected());
        ++terminated;
      });
      bool result = !c.result;
      bool raised = false;
      try {
        result = session->Check(nullptr, 0, 0, raise);
      } catch (const EAsaException& e) {
        raised = true;
        EXPECT_EQ(e.Message(), c.lastError);
        EXPECT_EQ(e.ErrorCode(), c.code);
      }
      EXPECT_EQ(raised, raise && c.code < 0);
      if (!raised) {
        EXPECT_EQ(result, c.result);
      }
      EXPECT_EQ(session->LastError(), c.lastError);
      EXPECT_EQ(session->LastErrorCode(), c.code);
      EXPECT_EQ(errors, c.errorEvents);
      if (errors) { // OnError sees the full text, state included
        EXPECT_TRUE(errorSeen.ends_with(u")")) << Utf8(errorSeen);
      }
      EXPECT_EQ(terminated, c.terminated ? 1 : 0);
      EXPECT_EQ(session->Connected(), c.adopted && !c.terminated);
    }
}

TEST(OrvAsaCheck, CheckPopErrorRestoresTheSavedError) {
  Owned<TTestSession> session = NewSession();
  session->InternalNeedLibrary();
  Tsqlca& area = *session->OwnArea();
  area.sqlcode = 100;
  std::memcpy(area.sqlstate, "02000", 6);
  session->CheckPushError();
  area.sqlcode = 0;
  EXPECT_TRUE(session->Check(nullptr, 0, 0, false));
  EXPECT_FALSE(session->CheckPopError(true)) << "a saved warning gives false, raising nothing";
  EXPECT_EQ(session->LastError(), u"Warning: No row was found there (02000)");
  EXPECT_EQ(session->LastErrorCode(), 100);

  area.sqlcode = -1012;
  std::memcpy(area.sqlstate, "42000", 6);
  session->CheckPushError();
  area.sqlcode = 0;
  session->Check(nullptr, 0, 0, false);
  EXPECT_FALSE(session->CheckPopError(false));
  EXPECT_EQ(session->LastErrorCode(), -1012);
  EXPECT_THROW(session->CheckPopError(true), EAsaException);

  session->CheckPushError();
  EXPECT_TRUE(session->CheckPopError(true));
}

// A warning's text is made when it is read, from the status of its check: what changed the
// area or the last error since then shows instead.
TEST(OrvAsaCheck, AWarningReadsAsTheStatusOfItsCheck) {
  Owned<TTestSession> session = NewSession();
  session->InternalNeedLibrary();
  Tsqlca& area = *session->OwnArea();
  auto warn = [&] {
    area.sqlcode = 100;
    std::memcpy(area.sqlstate, "02000", 6);
    EXPECT_FALSE(session->Check(nullptr, 0, 0, false));
  };
  const String warning = u"Warning: No row was found there (02000)";

  warn();
  area.sqlcode = -1012;
  std::memcpy(area.sqlstate, "42000", 6);
  EXPECT_EQ(session->LastError(), warning);
  EXPECT_EQ(session->LastError(), warning) << "read twice";

  warn();
  session->SetLastError(u"set by hand");
  EXPECT_EQ(session->LastError(), u"set by hand");

  warn();
  area.sqlcode = -1012;
  std::memcpy(area.sqlstate, "42000", 6);
  std::snprintf(area.sqlerrmc, sizeof area.sqlerrmc, "%s", "near x");
  EXPECT_FALSE(session->Check(nullptr, 0, 0, false));
  EXPECT_EQ(session->LastError(), u"Error -1012: Syntax error: near x (42000)");

  warn();
  area.sqlcode = 0;
  EXPECT_TRUE(session->Check(nullptr, 0, 0, false));
  EXPECT_EQ(session->LastError(), u"");

  // A parameter that fills sqlerrmc, and a library freed before the reading.
  warn();
  std::memset(area.sqlerrmc, 'p', sizeof area.sqlerrmc);
  area.sqlcode = 100;
  EXPECT_FALSE(session->Check(nullptr, 0, 0, false));
  std::memset(area.sqlerrmc, 0, sizeof area.sqlerrmc);
  area.sqlcode = -1012;
  EXPECT_EQ(session->LastError(), warning);
  warn();
  session->SetLibraryFile(u"another library");
  EXPECT_EQ(session->LastError(), warning);
}

TEST(OrvAsaCheck, TransactionsReportThroughTheCheck) {
  Owned<TTestSession> session = NewSession();
  session->InternalNeedLibrary();
  session->Rollback();
  EXPECT_EQ(session->LastErrorCode(), -101);
  session->SetWantExceptions(true);
  EXPECT_THROW(session->Commit(), EAsaException);
  EXPECT_THROW(session->Rollback(), EAsaException);
}

class OrvAsaCheckTerminated : public AsaEngineTest {
protected:
  // Stops the main database under its connections, through a session of its own.
  void StopMainDatabase() {
    Owned<TTestSession> stopper = DatabaseSession();
    ASSERT_TRUE(stopper->StopDatabase(UtilityParams().c_str())) << Utf8(stopper->LastError());
  }
};

TEST_F(OrvAsaCheckTerminated, ASessionWhoseDatabaseStopsClosesCleanly) {
  Owned<TTestSession> session = DatabaseSession();
  std::vector<std::string> events;
  session->SetOnConnectionDropped([&](TObject*) { events.push_back("Dropped"); });
  session->SetOnError([&](TObject*) { events.push_back("Error"); });
  session->SetBeforeDisconnect([&](TObject*) { events.push_back("BeforeDisconnect"); });
  session->SetAfterDisconnect([&](TObject*) { events.push_back("AfterDisconnect"); });
  session->SetOnConnectionTerminated([&](TObject*) { events.push_back("Terminated"); });
  session->Open();
  StopMainDatabase();

  String value;
  EXPECT_FALSE(session->GetOption(u"row_counts", value));
  EXPECT_EQ(events, (std::vector<std::string>{"Dropped", "Error", "BeforeDisconnect",
                                              "AfterDisconnect", "Terminated"}));
  EXPECT_FALSE(session->Connected());
  EXPECT_EQ(session->LastErrorCode(), -308);
  EXPECT_EQ(session->LastError(), u"Error -308: The connection was ended by the engine");

  session->Open(); // the server type starts the database again
  EXPECT_TRUE(session->GetOption(u"row_counts", value));
}

// A cursor whose prepare keeps working on its own buffer after a check that meets the lost
// connection; unpreparing it frees that buffer.
class TProbeSQL : public TOrvaneSQL {
  VCL_CLASS(TProbeSQL, TOrvaneSQL)

  static TProbeSQL* Create() { return Construct(new TProbeSQL(nullptr)); }

  std::vector<int>* Work = nullptr;
  size_t WorkAfterCheck = 0;
  bool ConnectedAfterCheck = false;

protected:
  explicit TProbeSQL(TComponent* owner) : TOrvaneSQL(owner) {}
  ~TProbeSQL() override { delete Work; }

  void InternalLoadLibraryProcs() override {}
  void InternalClose() override {}
  void InternalUnprepareExecute() override {}
  void InternalUnprepareOpen() override {
    delete Work;
    Work = nullptr;
    FIsPreparedOpen = false;
  }
  bool InternalPrepareOpen(const String&) override {
    auto* session = static_cast<TAsaSession*>(Session());
    const TAsaSessionOperation operation(session);
    Work = new std::vector<int>{1, 2, 3};
    FIsPreparedOpen = true;
    String value;
    session->GetOption(u"row_counts", value);
    ConnectedAfterCheck = session->Connected();
    WorkAfterCheck = Work ? Work->size() : 0;
    return false;
  }
};

VCL_IMPLEMENT_CLASS(TProbeSQL)

TEST_F(OrvAsaCheckTerminated, TheCloseWaitsForTheOperationThatMetTheLostConnection) {
  Owned<TTestSession> session = DatabaseSession();
  int terminated = 0;
  session->SetOnConnectionTerminated([&](TObject*) { ++terminated; });
  session->Open();
  Owned<TProbeSQL> cursor(TProbeSQL::Create());
  cursor->SetSession(session.get());
  StopMainDatabase();

  EXPECT_FALSE(cursor->PrepareOpen(u"select 1"));
  EXPECT_TRUE(cursor->ConnectedAfterCheck);
  EXPECT_EQ(cursor->WorkAfterCheck, 3u) << "the operation's buffer survived its check";
  // When the operation ended, the session closed and the cursor was unprepared.
  EXPECT_FALSE(session->Connected());
  EXPECT_EQ(cursor->Work, nullptr);
  EXPECT_EQ(terminated, 1);
  EXPECT_EQ(session->LastErrorCode(), -308);
  EXPECT_EQ(session->LastError(), u"Error -308: The connection was ended by the engine");
}

} // namespace
