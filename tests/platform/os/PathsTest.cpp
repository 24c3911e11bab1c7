/*
 * Checks how file names are taken apart, and how files are tested, deleted and renamed. The name
 * functions work on text alone and run from a table, while the rest act on real files in a
 * temporary folder. Failing calls return false and leave the reason in the last error code.
 */
#include "platform/os/Paths.h"

#include "platform/os/Library.h"
#include "tests/platform/os/TempFolder.h"

#include <cerrno>
#include <gtest/gtest.h>

using namespace vcl;
using ostest::EnvironmentScope;
using ostest::TempFolder;

namespace {

TEST(Paths, TakesFileNamesApart) {
  // The cut is after the last slash, so path and name joined give the file again. The extension
  // starts at the last dot of the name: a.tar.gz gives .gz, while the dot in /opt/d.b/lib belongs
  // to the folder and gives none. A backslash is an ordinary character here.
  struct Case {
    String file, path, name, ext;
  } cases[] = {
      {u"/opt/db/dblib7.dll", u"/opt/db/", u"dblib7.dll", u".dll"},
      {u"dblib7.dll", u"", u"dblib7.dll", u".dll"},
      {u"/opt/db/", u"/opt/db/", u"", u""},
      {u"/opt/d.b/lib", u"/opt/d.b/", u"lib", u""},
      {u"a.tar.gz", u"", u"a.tar.gz", u".gz"},
      {u"C:\\db\\x.dll", u"", u"C:\\db\\x.dll", u".dll"},
      {u"", u"", u"", u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(StringToUtf8(c.file));
    EXPECT_EQ(ExtractFilePath(c.file), c.path);
    EXPECT_EQ(ExtractFileName(c.file), c.name);
    EXPECT_EQ(ExtractFileExt(c.file), c.ext);
  }
  EXPECT_EQ(IncludeTrailingPathDelimiter(u"/opt/db"), u"/opt/db/");
  EXPECT_EQ(IncludeTrailingPathDelimiter(u"/opt/db/"), u"/opt/db/");
}

TEST(Paths, FilesAndFolders) {
  TempFolder folder;
  const String file = Utf8ToString(folder.MakeFile("a.dll").string());
  EXPECT_TRUE(FileExists(file));
  EXPECT_FALSE(DirectoryExists(file));
  EXPECT_TRUE(DirectoryExists(folder.Name()));
  EXPECT_FALSE(FileExists(folder.Name()));

  EXPECT_TRUE(DeleteFile(file));
  EXPECT_FALSE(FileExists(file));
  EXPECT_FALSE(DeleteFile(file));
  EXPECT_EQ(GetLastError(), Cardinal(ENOENT));
}

// A plain POSIX rename silently replaces an existing target, so a taken name has to be refused
// with EEXIST.
TEST(Paths, RenamingNeverReplacesAFile) {
  TempFolder folder;
  const String from = Utf8ToString(folder.MakeFile("from", "new").string());
  const String taken = Utf8ToString(folder.MakeFile("taken", "old").string());
  const String free = Utf8ToString((folder.Path() / "free").string());
  EXPECT_FALSE(RenameFile(from, taken));
  EXPECT_EQ(GetLastError(), Cardinal(EEXIST));
  std::string content;
  // Reads the file back, since a target that was replaced would now hold "new".
  std::getline(std::ifstream(StringToUtf8(taken)), content);
  EXPECT_EQ(content, "old");
  EXPECT_TRUE(RenameFile(from, free));
  EXPECT_FALSE(FileExists(from));
  EXPECT_TRUE(FileExists(free));
}

TEST(Paths, TemporaryFolder) {
  {
    EnvironmentScope tmp("TMPDIR", "/var/tmp");
    EXPECT_EQ(GetTempDir(), u"/var/tmp/");
  }
  // The braces above end the first scope before this one starts, so each saves and restores the
  // true old value.
  EnvironmentScope tmp("TMPDIR", std::nullopt);
  EXPECT_EQ(GetTempDir(), u"/tmp/");
}

} // namespace
