// Callback thunks: page layout, the pools' free lists, and each stub delivering the library's
// arguments to the handler as its argument record.
#include "sqlanywhere/OrvAsa.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <latch>
#include <thread>
#include <vector>

using namespace orv;

namespace {

uintptr_t OffsetInPage(const void* slot, const void* page) {
  return reinterpret_cast<uintptr_t>(slot) - reinterpret_cast<uintptr_t>(page);
}

// A pool of the test's own, freed at the end.
struct Pool : TCallbackThunkPool {
  ~Pool() { FreeCallbackThunkPages(PageList); }
  void* Acquire(void* data, TCallbackHandler code, const void* stub) {
    return AcquireCallbackThunk(FreeList, PageList, stub, data, code);
  }
};

void Ignore(void*, void*) {}

const void* Stub(void (*stub)()) {
  return reinterpret_cast<const void*>(stub);
}

TEST(OrvAsaThunks, PagesAreHandedOutFromTheirLastSlotAndChainedNewestFirst) {
  Pool pool;
  void* first = pool.Acquire(nullptr, Ignore, Stub(NotifyCallbackStub));
  ASSERT_NE(first, nullptr);
  void* page = pool.PageList;
  const uintptr_t last =
      CallbackThunkFirstSlot + (CallbackThunkSlotsPerPage - 1) * CallbackThunkSlotSize;
  EXPECT_EQ(OffsetInPage(first, page), last);
  EXPECT_EQ(OffsetInPage(pool.Acquire(nullptr, Ignore, Stub(NotifyCallbackStub)), page),
            last - CallbackThunkSlotSize);

  for (size_t i = 2; i < CallbackThunkSlotsPerPage; ++i)
    pool.Acquire(nullptr, Ignore, Stub(NotifyCallbackStub));
  EXPECT_EQ(pool.PageList, page);
  EXPECT_EQ(pool.FreeList, nullptr);
  // One more than a page holds: a second page, linked in front of the first.
  void* next = pool.Acquire(nullptr, Ignore, Stub(NotifyCallbackStub));
  ASSERT_NE(pool.PageList, page);
  EXPECT_EQ(OffsetInPage(next, pool.PageList), last);
  void* link;
  std::memcpy(&link, pool.PageList, sizeof link);
  EXPECT_EQ(link, page);

  FreeCallbackThunkPages(pool.PageList);
  EXPECT_EQ(pool.PageList, nullptr);
}

TEST(OrvAsaThunks, PagesHoldTheHeaderAndSlotsOfTheirPlatform) {
  Pool pool;
  auto* slot = static_cast<const uint8_t*>(pool.Acquire(nullptr, Ignore, Stub(NotifyCallbackStub)));
  const auto* page = static_cast<const uint8_t*>(pool.PageList);
  auto int32At = [](const uint8_t* at) {
    int32_t value;
    std::memcpy(&value, at, sizeof value);
    return value;
  };
  const auto address = [](const void* p) { return reinterpret_cast<intptr_t>(p); };
#if defined(__i386__)
  static_assert(CallbackThunkSlotsPerPage == 314);
  EXPECT_EQ(slot - page, 4079);
  EXPECT_EQ(page[4], 0x59) << "pop ecx";
  EXPECT_EQ(page[5], 0xE9) << "jmp rel32 to the stub";
  EXPECT_EQ(int32At(page + 6), address(Stub(NotifyCallbackStub)) - address(page) - 10);
#else
  static_assert(CallbackThunkSlotsPerPage == 193);
  EXPECT_EQ(slot - page, 24 + 192 * 21);
  EXPECT_EQ(std::vector<uint8_t>(page + 8, page + 16),
            (std::vector<uint8_t>{0x41, 0x5B, 0xFF, 0x25, 0, 0, 0, 0}))
      << "pop r11; jmp [rip]";
  const void* stub;
  std::memcpy(&stub, page + 16, sizeof stub);
  EXPECT_EQ(stub, Stub(NotifyCallbackStub));
#endif
  // Each slot calls the header, which follows the page's link word.
  EXPECT_EQ(slot[0], 0xE8);
  EXPECT_EQ(int32At(slot + 1), address(page) + intptr_t(sizeof(void*)) - address(slot) - 5);
}

TEST(OrvAsaThunks, ReleasedSlotsComeBackLastReleasedFirst) {
  Pool pool;
  void* a = pool.Acquire(nullptr, Ignore, Stub(NotifyCallbackStub));
  void* b = pool.Acquire(nullptr, Ignore, Stub(NotifyCallbackStub));
  void* free = pool.FreeList;
  ReleaseCallbackThunk(pool.FreeList, nullptr);
  EXPECT_EQ(pool.FreeList, free);
  ReleaseCallbackThunk(pool.FreeList, a);
  ReleaseCallbackThunk(pool.FreeList, b);
  EXPECT_EQ(pool.Acquire(nullptr, Ignore, Stub(NotifyCallbackStub)), b);
  EXPECT_EQ(pool.Acquire(nullptr, Ignore, Stub(NotifyCallbackStub)), a);
  EXPECT_EQ(pool.FreeList, free);
}

TEST(OrvAsaThunks, OffsetIsThatOfAFiveByteInstruction) {
  char bytes[64] = {};
  EXPECT_EQ(CallbackThunkOffset(bytes, bytes + 40), 35);
  EXPECT_EQ(CallbackThunkOffset(bytes + 40, bytes), -45);
}

// Each handler call reports the data word it was bound to.
thread_local void* tReached = nullptr;
void Reach(void* data, void*) {
  tReached = data;
}

TEST(OrvAsaThunks, ThreadsAcquireAndReleaseFromOnePool) {
  constexpr int kThreads = 12;
  constexpr int kRounds = 300;
  // Enough slots per thread that the threads together need several pages.
  constexpr size_t kHeld = CallbackThunkSlotsPerPage / 4;
  Pool pool;
  std::atomic<int> wrong{0};
  std::latch start(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&] {
      std::vector<int> marks(kHeld);
      std::vector<void*> slots(kHeld);
      start.arrive_and_wait();
      for (int round = 0; round < kRounds; ++round) {
        for (size_t i = 0; i < kHeld; ++i)
          slots[i] = pool.Acquire(&marks[i], Reach, Stub(NotifyCallbackStub));
        // A slot handed to two threads at once reaches the other thread's data.
        for (size_t i = 0; i < kHeld; ++i) {
          tReached = nullptr;
          reinterpret_cast<dblib::NotifyCallback>(slots[i])(nullptr);
          wrong += tReached != &marks[i];
        }
        for (void* slot : slots)
          ReleaseCallbackThunk(pool.FreeList, slot);
      }
    });
  for (auto& thread : threads)
    thread.join();
  EXPECT_EQ(wrong, 0);
  size_t free = 0;
  for (const void* slot = pool.FreeList; slot; ++free)
    std::memcpy(&slot, static_cast<const uint8_t*>(slot) + 5, sizeof slot);
  size_t pages = 0;
  for (const void* page = pool.PageList; page; ++pages)
    std::memcpy(&page, page, sizeof page);
  EXPECT_EQ(free, pages * CallbackThunkSlotsPerPage) << "every slot is back in the free list";
}

// What a handler received: its data word and a copy of the record.
struct Received {
  void* data = nullptr;
  std::vector<unsigned char> record;
  int32_t result = -1; // the locate record's result when the handler ran
};
Received gReceived;
int32_t gLocateAnswer = 1;

template <class Record>
void RecordArgs(void* data, void* args) {
  gReceived.data = data;
  auto* record = static_cast<Record*>(args);
  gReceived.record.assign(reinterpret_cast<unsigned char*>(record),
                          reinterpret_cast<unsigned char*>(record) + sizeof(Record));
  if constexpr (std::is_same_v<Record, TAsaLocateCallbackArgs>) {
    gReceived.result = record->result;
    if (gLocateAnswer == 0)
      record->result = 0;
  }
}

template <class Record>
Record ReceivedRecord() {
  Record record;
  EXPECT_EQ(gReceived.record.size(), sizeof record);
  std::memcpy(&record, gReceived.record.data(), sizeof record);
  return record;
}

TEST(OrvAsaThunks, EachStubHandsTheArgumentsToItsHandler) {
  Pool notify, message, text, locate;
  int owner = 0;
  Tsqlca area{};
  const char* words = "hello";

  gReceived = {};
  auto n = reinterpret_cast<dblib::NotifyCallback>(
      notify.Acquire(&owner, RecordArgs<TAsaNotifyCallbackArgs>, Stub(NotifyCallbackStub)));
  n(&area);
  EXPECT_EQ(gReceived.data, &owner);
  EXPECT_EQ(+ReceivedRecord<TAsaNotifyCallbackArgs>().sqlca, &area);

  gReceived = {};
  auto m = reinterpret_cast<dblib::MessageCallback>(
      message.Acquire(&owner, RecordArgs<TAsaMessageCallbackArgs>, Stub(MessageCallbackStub)));
  // Type and length arrive as the low halves of their argument slots.
  m(&area, 0x70002, -42, 0x10005, words);
  const auto got = ReceivedRecord<TAsaMessageCallbackArgs>();
  EXPECT_EQ(+got.sqlca, &area);
  EXPECT_EQ(+got.msgtype, 2);
  EXPECT_EQ(+got.code, -42);
  EXPECT_EQ(+got.length, 5);
  EXPECT_EQ(+got.text, words);

  for (const void* stub : {Stub(DroppedCallbackStub), Stub(DebugCallbackStub)}) {
    gReceived = {};
    Pool pool;
    auto t = reinterpret_cast<dblib::TextCallback>(
        pool.Acquire(&owner, RecordArgs<TAsaTextCallbackArgs>, stub));
    t(&area, words);
    const auto record = ReceivedRecord<TAsaTextCallbackArgs>();
    EXPECT_EQ(+record.sqlca, &area);
    EXPECT_EQ(+record.text, words);
  }

  Tserveraddress server{};
  auto l = reinterpret_cast<dblib::LocateCallback>(
      locate.Acquire(&owner, RecordArgs<TAsaLocateCallbackArgs>, Stub(LocateCallbackStub)));
  for (const int32_t answer : {1, 0}) {
    gReceived = {};
    gLocateAnswer = answer;
    EXPECT_EQ(l(&area, &server, &owner), answer);
    EXPECT_EQ(gReceived.result, 1) << "the result is preset to go on";
    const auto record = ReceivedRecord<TAsaLocateCallbackArgs>();
    EXPECT_EQ(+record.server, &server);
    EXPECT_EQ(+record.userdata, &owner);
  }
}

TEST(OrvAsaThunks, SlotsOfOnePoolReachTheirOwnData) {
  Pool pool;
  int first = 0, second = 0;
  auto a = reinterpret_cast<dblib::NotifyCallback>(
      pool.Acquire(&first, RecordArgs<TAsaNotifyCallbackArgs>, Stub(NotifyCallbackStub)));
  auto b = reinterpret_cast<dblib::NotifyCallback>(
      pool.Acquire(&second, RecordArgs<TAsaNotifyCallbackArgs>, Stub(NotifyCallbackStub)));
  b(nullptr);
  EXPECT_EQ(gReceived.data, &second);
  a(nullptr);
  EXPECT_EQ(gReceived.data, &first);
}

} // namespace
