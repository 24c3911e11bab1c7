/*
 * Drives library loading, symbol lookup, the last error code, the current directory and the file
 * search against real files on disk. The loading tests use two fixture libraries from
 * ORV_OS_FIXTURE_DIR, while the search tests build temporary folders and point the current
 * directory, LD_LIBRARY_PATH and PATH at them. The free functions answer through the services
 * object that is installed, so a scope object can put in a subclass and restore the former one.
 * The current directory and the environment belong to the whole process, which is why tests change
 * them through scope objects or set them back by hand.
 */
#include "platform/os/Library.h"

#include "platform/os/Paths.h"
#include "tests/platform/os/TempFolder.h"

#include <cerrno>
#include <gtest/gtest.h>
#include <thread>

using namespace vcl;
using ostest::CurrentDirScope;
using ostest::EnvironmentScope;
using ostest::TempFolder;

namespace {

const String FixtureDir = Utf8ToString(ORV_OS_FIXTURE_DIR);
const String FullName = u"libfixture_full.dll";
const String PartialName = u"libfixture_partial.dll";

using VersionProc = int (*)();
using AddProc = int (*)(int, int);

String Text(const std::filesystem::path& path) {
  return Utf8ToString(path.string());
}

TEST(Library, LoadsByFullNameAndFindsExports) {
  const HMODULE full = LoadLibrary(FixtureDir + u"/" + FullName);
  const HMODULE partial = LoadLibrary(FixtureDir + u"/" + PartialName);
  ASSERT_NE(full, 0u);
  ASSERT_NE(partial, 0u);

  // The lookup yields an untyped address, so nothing checks these casts: the aliases must match
  // the signatures the fixture exports.
  auto version = reinterpret_cast<VersionProc>(GetProcAddress(full, "fixture_version"));
  auto add = reinterpret_cast<AddProc>(GetProcAddress(full, "fixture_add"));
  ASSERT_NE(version, nullptr);
  ASSERT_NE(add, nullptr);
  EXPECT_EQ(version(), 1);
  EXPECT_EQ(add(40, 2), 42);
  // Each library answers for itself: RTLD_LOCAL keeps the first one's symbols out of the second.
  EXPECT_EQ(reinterpret_cast<VersionProc>(GetProcAddress(partial, "fixture_version"))(), 2);

  // The full library, which does export this name, is still loaded, so null shows that the lookup
  // stays within the handle's own library. The error text has to name the missing symbol.
  EXPECT_EQ(GetProcAddress(partial, "fixture_add"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_SYMBOL_NOT_FOUND);
  EXPECT_NE(SysErrorMessage(GetLastError()).find(u"fixture_add"), String::npos);

  EXPECT_TRUE(FreeLibrary(partial));
  EXPECT_TRUE(FreeLibrary(full));
}

TEST(Library, BareNameLoadsFromTheCurrentDirectory) {
  // Declared before the directory scopes so that it is destroyed after them, when the process has
  // already left the folder.
  TempFolder elsewhere;
  CurrentDirScope inFixtures(ORV_OS_FIXTURE_DIR);
  const HMODULE module = LoadLibrary(FullName);
  ASSERT_NE(module, 0u);
  EXPECT_NE(GetProcAddress(module, "fixture_add"), nullptr);
  // Released before the next load, so that the failure expected below is not tested while this
  // module is still held.
  FreeLibrary(module);

  // The scopes nest: this one goes back to the fixture folder, then inFixtures goes back to where
  // the test began.
  CurrentDirScope away(elsewhere.Path());
  EXPECT_EQ(LoadLibrary(FullName), 0u);
}

TEST(Library, FailuresCarryTheLoadersText) {
  TempFolder folder;
  const std::filesystem::path notALibrary = folder.MakeFile("dblib7.dll", "not a library");
  // Three ways to fail: a bare name found nowhere, a full name with no file behind it, and a file
  // that exists but holds plain text.
  struct Case {
    String file;
    String inMessage;
  } cases[] = {
      {u"nosuch.dll", u"nosuch.dll"},
      {Text(folder.Path() / "missing.dll"), u"missing.dll"},
      {Text(notALibrary), u"dblib7.dll"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(StringToUtf8(c.file));
    // Cleared in each round, so the code checked below must come from this load and not from the
    // one before.
    SetLastError(0);
    EXPECT_EQ(LoadLibrary(c.file), 0u);
    EXPECT_EQ(GetLastError(), ERROR_LIBRARY_LOAD_FAILED);
    // The code is the same in all three rounds while the text names the file of the current one.
    // The text therefore has to be read before another load fails.
    EXPECT_NE(SysErrorMessage(ERROR_LIBRARY_LOAD_FAILED).find(c.inMessage), String::npos);
  }
}

TEST(Library, NoModuleIsNeverTheRunningProgram) {
  // For dlopen and dlsym a null handle or an empty name can stand for the program itself, where
  // malloc would be found. These calls must fail instead.
  EXPECT_EQ(LoadLibrary(u""), 0u);
  EXPECT_EQ(GetLastError(), Cardinal(ENOENT));
  EXPECT_EQ(GetProcAddress(0, "malloc"), nullptr);
  EXPECT_FALSE(FreeLibrary(0));
}

TEST(Library, LastErrorBelongsToTheThread) {
  SetLastError(5);
  // Neither thread stores 99 as an error code, so reading 0 proves that the new thread starts with
  // its own cleared code and does not see the 5.
  Cardinal seen = 99;
  std::thread([&] {
    seen = GetLastError();
    SetLastError(7);
  }).join();
  // The join makes it valid to read seen here. The 7 set in the thread must not have reached this
  // one, which still holds 5.
  EXPECT_EQ(seen, 0u);
  EXPECT_EQ(GetLastError(), 5u);
  EXPECT_EQ(SysErrorMessage(ENOENT), u"No such file or directory");
}

TEST(Library, CurrentDirectory) {
  TempFolder folder;
  const String before = GetCurrentDir();
  ASSERT_TRUE(SetCurrentDir(folder.Name()));
  // The names can be compared as text because TempFolder keeps its canonical path; a symbolic link
  // in the temporary path would otherwise make them differ.
  EXPECT_EQ(GetCurrentDir(), folder.Name());
  // Leaves the folder before it is deleted, and sets the state that the failing calls below must
  // not change.
  ASSERT_TRUE(SetCurrentDir(before));

  EXPECT_FALSE(SetCurrentDir(folder.Name() + u"/missing"));
  EXPECT_EQ(GetLastError(), Cardinal(ENOENT));
  const String file = Text(folder.MakeFile("plain"));
  EXPECT_FALSE(SetCurrentDir(file));
  EXPECT_EQ(GetLastError(), Cardinal(ENOTDIR));
  EXPECT_EQ(GetCurrentDir(), before);
}

// Gives each test three empty folders, one for each place searched. The members' order matters:
// the scopes are initialised from the folders, and they are destroyed first, so the old directory
// and variables are back before the folders are removed.
class SearchPathTest : public testing::Test {
protected:
  TempFolder current, libraryFolder, pathFolder;
  CurrentDirScope inCurrent{current.Path()};
  // Splits at the colons into a real folder, an empty entry and a relative folder name.
  EnvironmentScope libraryPath{"LD_LIBRARY_PATH", libraryFolder.Path().string() + "::relative"};
  // The first entry does not exist, so the search has to pass over it to reach pathFolder.
  EnvironmentScope path{"PATH", "/nonexistent:" + pathFolder.Path().string()};
};

// Each file is missing from one more folder at the front of the order, so each result pins one
// step: the current folder wins over both lists, and LD_LIBRARY_PATH wins over PATH.
TEST_F(SearchPathTest, SearchesTheFoldersInOrder) {
  for (const TempFolder* folder : {&current, &libraryFolder, &pathFolder})
    folder->MakeFile("everywhere.dll");
  for (const TempFolder* folder : {&libraryFolder, &pathFolder})
    folder->MakeFile("notcurrent.dll");
  pathFolder.MakeFile("onlypath.dll");
  current.MakeFile("relative/inrelative.dll");

  EXPECT_EQ(SearchPath(u"everywhere.dll"), current.Name() + u"/everywhere.dll");
  EXPECT_EQ(SearchPath(u"notcurrent.dll"), libraryFolder.Name() + u"/notcurrent.dll");
  EXPECT_EQ(SearchPath(u"onlypath.dll"), pathFolder.Name() + u"/onlypath.dll");
  // A relative folder of the list is taken from the current one.
  EXPECT_EQ(SearchPath(u"inrelative.dll"), current.Name() + u"/relative/inrelative.dll");

  // Cleared so that ENOENT must come from the failed search.
  SetLastError(0);
  EXPECT_EQ(SearchPath(u"nowhere.dll"), u"");
  EXPECT_EQ(GetLastError(), Cardinal(ENOENT));
  EXPECT_EQ(SearchPath(u""), u"");
}

TEST_F(SearchPathTest, TheProgramsFolderComesFirst) {
  // The link names the running test binary. Files of the same name in the current folder and in
  // PATH are decoys that a wrong order would return.
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe");
  const std::string name = program.filename().string();
  current.MakeFile(name);
  pathFolder.MakeFile(name);
  EXPECT_EQ(SearchPath(Utf8ToString(name)), Text(program));
}

// Services whose system folder is a folder of the test's.
class SystemFolderServices : public TPosixLoaderServices {
public:
  explicit SystemFolderServices(String folder) : FFolder(std::move(folder)) {}
  // Only this answer is replaced; the inherited SearchPath does the searching and has to take the
  // folder from here.
  String SystemFolder() override { return FFolder; }

private:
  String FFolder;
};

TEST_F(SearchPathTest, TheSystemFolderComesAfterTheCurrentOneAndBeforeTheLists) {
  TempFolder system;
  SystemFolderServices services(system.Name());
  // Declared after the services it installs, so it ends first and the former services are back
  // before this object is gone.
  TLoaderServicesScope scope(services);
  // current.dll lies on both sides of the system folder, and system.dll lies everywhere but in the
  // current one. Together the two results fix the system folder's place between them.
  for (const TempFolder* folder : {&current, &system, &libraryFolder})
    folder->MakeFile("current.dll");
  for (const TempFolder* folder : {&system, &libraryFolder, &pathFolder})
    folder->MakeFile("system.dll");
  EXPECT_EQ(SearchPath(u"current.dll"), current.Name() + u"/current.dll");
  EXPECT_EQ(SearchPath(u"system.dll"), system.Name() + u"/system.dll");
}

TEST(SystemFolder, ThereIsNoneInABuildTree) {
  EXPECT_EQ(TPosixLoaderServices().SystemFolder(), u"");
}

TEST_F(SearchPathTest, FindsAFullNameAndNoFolder) {
  const String file = Text(pathFolder.MakeFile("full.dll"));
  EXPECT_EQ(SearchPath(file), file);
  // A folder with the wanted name is no match, even in the first place searched here.
  std::filesystem::create_directory(current.Path() / "folder.dll");
  EXPECT_EQ(SearchPath(u"folder.dll"), u"");
}

TEST_F(SearchPathTest, ResultsThatDoNotFitTheCallersBufferAreNotFound) {
  // Full names of MAX_PATH - 1 and MAX_PATH characters.
  const size_t base = pathFolder.Name().size() + 1;
  // The subtractions below are unsigned and would wrap to a huge length if the folder's name were
  // too long.
  ASSERT_LT(base + 20, MAX_PATH);
  // base counts the folder's name and the slash, so the full name has base + (MAX_PATH - 1 - base)
  // = MAX_PATH - 1 characters. That is the longest that leaves room for a terminator in a buffer
  // of MAX_PATH.
  const std::string fits(MAX_PATH - 1 - base, 'f');
  const std::string tooLong(MAX_PATH - base, 't');
  pathFolder.MakeFile(fits);
  pathFolder.MakeFile(tooLong);
  EXPECT_EQ(SearchPath(Utf8ToString(fits)).size(), MAX_PATH - 1);
  EXPECT_EQ(SearchPath(Utf8ToString(tooLong)), u"");
}

class FakeServices : public TPosixLoaderServices {
public:
  String SearchPath(const String& fileName) override { return u"/fake/" + fileName; }
  bool SetCurrentDir(const String&) override {
    // Fails the way callers expect: the code is set first, then false is returned.
    SetLastError(EACCES);
    return false;
  }
};

TEST(LoaderServices, AFakeStandsInAndIsPutBack) {
  FakeServices fake;
  {
    TLoaderServicesScope scope(fake);
    // Comparing addresses shows that the scope installs the object itself and not a copy.
    EXPECT_EQ(&LoaderServices(), &fake);
    EXPECT_EQ(SearchPath(u"dblib7.dll"), u"/fake/dblib7.dll");
    EXPECT_FALSE(SetCurrentDir(u"/"));
    EXPECT_EQ(SysErrorMessage(GetLastError()), u"Permission denied");
  }
  EXPECT_NE(&LoaderServices(), &fake);
  // The fake refuses every folder, so success here shows that another object answers again.
  EXPECT_TRUE(SetCurrentDir(GetCurrentDir()));
}

} // namespace
