// The statement pool alone, and the numbers the cursor's prepares take from it.
#include "AsaCursorSupport.h"

using namespace vcl;
using namespace orv;
using namespace asatest;

namespace {

class TVersionSession : public TAsaSession {
public:
  static TVersionSession* Create(Byte version) {
    auto* session = Construct(new TVersionSession());
    session->sql_lib_version = version;
    return session;
  }

protected:
  TVersionSession() : TAsaSession(nullptr) {}
};

class TTestPool : public TAsaStatementPool {
public:
  static TTestPool* Create(TAsaSession* owner) { return Construct(new TTestPool(owner)); }
  using TAsaStatementPool::Clear;
  using TAsaStatementPool::Drop;
  using TAsaStatementPool::Find;
  using TAsaStatementPool::Next;
  using TAsaStatementPool::Use;
  size_t Count() const { return FItems.size(); }

protected:
  explicit TTestPool(TAsaSession* owner) : TAsaStatementPool(owner, 32767) {}
};

struct PoolFixture {
  explicit PoolFixture(Byte version)
      : Session(TVersionSession::Create(version)), Pool(TTestPool::Create(Session.get())) {}
  Owned<TVersionSession> Session;
  Owned<TTestPool> Pool;
};

TEST(OrvAsaStatementPool, OffersTheFirstFreeNumberAndReusesItsEntry) {
  PoolFixture f(6);
  EXPECT_EQ(f.Pool->Next(), 0);
  f.Pool->Use(5);
  EXPECT_EQ(f.Pool->Next(), 0);
  f.Pool->Drop(5);
  EXPECT_EQ(f.Pool->Next(), 5);
  f.Pool->Use(5);
  EXPECT_EQ(f.Pool->Count(), 1u);
  EXPECT_TRUE(f.Pool->Find(5)->Taken());

  f.Pool->Use(3);
  f.Pool->Use(4);
  f.Pool->Drop(4);
  f.Pool->Drop(3);
  EXPECT_EQ(f.Pool->Next(), 3) << "the entry added first";
  f.Pool->Drop(99);
  EXPECT_EQ(f.Pool->Count(), 3u);

  f.Pool->Clear();
  f.Pool->Drop(5);
  EXPECT_EQ(f.Pool->Next(), 0);
  EXPECT_EQ(f.Pool->Count(), 0u);
}

TEST(OrvAsaStatementPool, KeepsNothingBelowVersionSix) {
  PoolFixture f(5);
  f.Pool->Use(7);
  f.Pool->Drop(7);
  EXPECT_EQ(f.Pool->Count(), 0u);
  EXPECT_EQ(f.Pool->Next(), 0);
}

TEST(OrvAsaStatementPool, ComparesSignExtendedNumbers) {
  PoolFixture f(17);
  const SmallInt number = -2;
  f.Pool->Use(number);
  f.Pool->Drop(number);
  EXPECT_EQ(f.Pool->Next(), -2);
  EXPECT_EQ(f.Pool->Find(65534), nullptr);
}

class StatementNumbers : public AsaCursorTest {};

TEST_F(StatementNumbers, APrepareReusesTheNumberAnUnprepareLeft) {
  auto first = NewCursor(FSession.get());
  ASSERT_TRUE(first->Prepare(u"select 1"));
  const SmallInt number = first->StmtOpen();
  EXPECT_EQ(first->StmtExec(), number) << "one prepare serves both sides";
  first->Unprepare();

  auto second = NewCursor(FSession.get());
  ASSERT_TRUE(second->PrepareOpen(u"select 2"));
  EXPECT_EQ(second->StmtOpen(), number);
  auto third = NewCursor(FSession.get());
  ASSERT_TRUE(third->PrepareOpen(u"select 3"));
  EXPECT_NE(third->StmtOpen(), number) << "a taken number is not offered";
  ASSERT_TRUE(second->OpenReadPrepared({}));
  EXPECT_EQ(second->GetFieldValue(0).AsInteger(), 2) << "its statement was not replaced";

  // A failed prepare leaves the offered number free.
  second->Unprepare();
  EXPECT_FALSE(first->PrepareOpen(u"select from nowhere"));
  ASSERT_TRUE(first->PrepareOpen(u"select 4"));
  EXPECT_EQ(first->StmtOpen(), number);
}

TEST_F(StatementNumbers, VersionFivePreparesWithoutThePool) {
  auto session = Connect(u"dbl50t.dll");
  auto cursor = NewCursor(session.get());
  for (int round = 0; round < 2; ++round) {
    ASSERT_TRUE(cursor->OpenRead(u"select 7", {})) << Utf8(cursor->LastError());
    EXPECT_EQ(cursor->GetFieldValue(0).AsInteger(), 7);
    cursor->Unprepare();
  }
}

} // namespace
