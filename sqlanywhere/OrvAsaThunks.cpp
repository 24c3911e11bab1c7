// Callback thunks: pages of executable slots in pools, and the unit's initialisation and
// finalisation, which empty and release the session's pools.
#include "sqlanywhere/OrvAsa.h"

#include "platform/os/ExecutableMemory.h"

#include <cstdint>
#include <cstring>
#include <mutex>

namespace orv {

namespace {

#if defined(__x86_64__)
// pop r11; jmp qword ptr [rip + 0], followed by the stub's address.
constexpr uint8_t PageHeader[] = {0x41, 0x5B, 0xFF, 0x25, 0x00, 0x00, 0x00, 0x00};
constexpr size_t PageHeaderOffset = 8;
#else
// pop ecx; jmp rel32 (the displacement is written with the page).
constexpr uint8_t PageHeader[] = {0x59, 0xE9};
constexpr size_t PageHeaderOffset = 4;
#endif
// Guards the lists of every pool; held only while a slot is handed out or given back, or
// pages are freed.
std::mutex PoolsLock;

constexpr size_t WordSize = sizeof(void*);
// The slot's call instruction; the code word and the data word follow it.
constexpr size_t SlotCallSize = 5;
constexpr size_t SlotCodeWord = SlotCallSize;
constexpr size_t SlotDataWord = SlotCallSize + WordSize;
static_assert(CallbackThunkSlotSize == SlotCallSize + 2 * WordSize);

void StoreWord(uint8_t* at, const void* value) {
  std::memcpy(at, &value, sizeof value);
}

void* LoadWord(const uint8_t* at) {
  void* value;
  std::memcpy(&value, at, sizeof value);
  return value;
}

void StoreInt32(uint8_t* at, int32_t value) {
  std::memcpy(at, &value, sizeof value);
}

// Formats a new page in front of the page list and pushes its slots onto the free list, so
// that the page's last slot is handed out first. False when the system refuses the page.
bool AddPage(void*& FreeList, void*& PageList, const void* Stub) {
  auto* page = static_cast<uint8_t*>(vcl::AllocExecutableMemory(CallbackThunkPageSize));
  if (!page)
    return false;
  StoreWord(page, PageList);
  std::memcpy(page + PageHeaderOffset, PageHeader, sizeof PageHeader);
#if defined(__x86_64__)
  StoreWord(page + PageHeaderOffset + sizeof PageHeader, Stub);
#else
  StoreInt32(page + PageHeaderOffset + 2, CallbackThunkOffset(page + PageHeaderOffset + 1, Stub));
#endif
  for (size_t offset = CallbackThunkFirstSlot;
       offset + CallbackThunkSlotSize <= CallbackThunkPageSize; offset += CallbackThunkSlotSize) {
    uint8_t* slot = page + offset;
    slot[0] = 0xE8;
    StoreInt32(slot + 1, CallbackThunkOffset(slot, page + PageHeaderOffset));
    StoreWord(slot + SlotCodeWord, FreeList);
    FreeList = slot;
  }
  PageList = page;
  return true;
}

} // namespace

TCallbackThunkPool NotifyCallbackPool;
TCallbackThunkPool MessageCallbackPool;
TCallbackThunkPool DroppedCallbackPool;
TCallbackThunkPool DebugCallbackPool;

vcl::Integer CallbackThunkOffset(const void* From, const void* To) {
  const auto distance = reinterpret_cast<intptr_t>(To) - reinterpret_cast<intptr_t>(From) -
                        static_cast<intptr_t>(SlotCallSize);
  return static_cast<vcl::Integer>(distance);
}

void* AcquireCallbackThunk(void*& FreeList, void*& PageList, const void* Stub, void* Data,
                           TCallbackHandler Code) {
  const std::lock_guard lock(PoolsLock);
  if (!FreeList && !AddPage(FreeList, PageList, Stub))
    return nullptr;
  auto* slot = static_cast<uint8_t*>(FreeList);
  FreeList = LoadWord(slot + SlotCodeWord);
  StoreWord(slot + SlotCodeWord, reinterpret_cast<const void*>(Code));
  StoreWord(slot + SlotDataWord, Data);
  return slot;
}

void ReleaseCallbackThunk(void*& FreeList, void* Slot) {
  if (!Slot)
    return;
  const std::lock_guard lock(PoolsLock);
  StoreWord(static_cast<uint8_t*>(Slot) + SlotCodeWord, FreeList);
  FreeList = Slot;
}

void FreeCallbackThunkPages(void*& PageList) {
  const std::lock_guard lock(PoolsLock);
  while (PageList) {
    void* page = PageList;
    PageList = LoadWord(static_cast<const uint8_t*>(page));
    vcl::FreeExecutableMemory(page, CallbackThunkPageSize);
  }
}

void OrvAsaInitialization() {
  for (TCallbackThunkPool* pool :
       {&NotifyCallbackPool, &MessageCallbackPool, &DroppedCallbackPool, &DebugCallbackPool})
    pool->FreeList = nullptr;
  vcl::RegisterClasses({TAsaSession::StaticClass(), TAsaSQL::StaticClass()});
}

void OrvAsaFinalization() {
  vcl::UnRegisterClass(TAsaSQL::StaticClass());
  vcl::UnRegisterClass(TAsaSession::StaticClass());
  for (TCallbackThunkPool* pool :
       {&NotifyCallbackPool, &MessageCallbackPool, &DroppedCallbackPool, &DebugCallbackPool})
    FreeCallbackThunkPages(pool->PageList);
}

} // namespace orv
