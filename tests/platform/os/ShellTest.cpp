/*
 * Checks that opening a document goes to an installed hook, or by default to the xdg-open program
 * found through PATH. The default runs in the background, so its test puts a script in place of
 * the opener and waits for the record it writes.
 */
#include "platform/os/Shell.h"

#include "tests/platform/os/TempFolder.h"

#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>

using namespace vcl;
using ostest::EnvironmentScope;
using ostest::TempFolder;

namespace {

TEST(ShellOpen, AHookTakesTheDocumentAndTheDefaultComesBack) {
  String opened;
  TShellOpenHook previous = SetShellOpenHook([&](const String& document) { opened = document; });
  ShellOpen(u"https://example.invalid/a b");
  EXPECT_EQ(opened, u"https://example.invalid/a b");

  // Installing returns the hook it replaces. The lambda refers to a local variable, so it must be
  // taken out before the test ends.
  const TShellOpenHook mine = SetShellOpenHook(previous);
  ASSERT_TRUE(mine);
  mine(u"again");
  EXPECT_EQ(opened, u"again");
}

TEST(ShellOpen, TheDefaultStartsTheOpenerWithOneArgumentAndNoShellAndReapsItOnAThread) {
  TempFolder folder;
  const std::filesystem::path record = folder.Path() / "arguments";
  // Writes the argument count and each argument, then renames the finished file, so the waiting
  // loop never sees half a record.
  const std::filesystem::path opener = folder.MakeFile(
      "xdg-open", "#!/bin/sh\nprintf '%s|' \"$#\" \"$@\" > '" + record.string() + ".tmp'\nmv '" +
                      record.string() + ".tmp' '" + record.string() + "'\n");
  chmod(opener.c_str(), 0755);
  // The script's folder comes first to win over a real opener; the others supply mv.
  EnvironmentScope path("PATH", folder.Path().string() + ":/usr/bin:/bin");

  // A shell would split this text or run the commands in it, and touch would leave a file named
  // pwned.
  const String document = u"/tmp/a b; touch $(echo pwned) `id` 'q\"";
  SetShellOpenHook(nullptr);
  ShellOpen(document);
  // Waits at most 500 times 10 ms, about five seconds.
  for (int i = 0; i < 500 && !std::filesystem::exists(record); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::ifstream in(record);
  std::string recorded((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(recorded, "1|" + StringToUtf8(document) + "|");
  EXPECT_FALSE(std::filesystem::exists("pwned"));
}

} // namespace
