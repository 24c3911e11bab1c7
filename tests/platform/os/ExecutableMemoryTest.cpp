#include "platform/os/ExecutableMemory.h"

#include <cstring>
#include <gtest/gtest.h>

using namespace vcl;

namespace {

TEST(ExecutableMemory, CodeWrittenIntoAPageRuns) {
#if defined(__x86_64__) || defined(__i386__)
  const size_t size = 4096;
  void* page = AllocExecutableMemory(size);
  ASSERT_NE(page, nullptr);
  // mov eax, 42; ret, the same bytes in both x86 modes
  const unsigned char code[] = {0xB8, 0x2A, 0x00, 0x00, 0x00, 0xC3};
  std::memcpy(page, code, sizeof code);
  EXPECT_EQ(reinterpret_cast<int (*)()>(page)(), 42);
  EXPECT_EQ(static_cast<unsigned char*>(page)[size - 1], 0) << "the rest of the page is zero";
  EXPECT_TRUE(FreeExecutableMemory(page, size));
#else
  GTEST_SKIP() << "the test's machine code is x86";
#endif
}

TEST(ExecutableMemory, Failures) {
  EXPECT_EQ(AllocExecutableMemory(0), nullptr);
  EXPECT_FALSE(FreeExecutableMemory(nullptr, 4096));
}

} // namespace
