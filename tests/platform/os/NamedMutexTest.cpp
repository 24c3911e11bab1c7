/*
 * Checks a mutex that processes share by name and that is backed by a lock file in the runtime
 * folder, or in the temporary folder when there is none. The fixture gives each test a runtime
 * folder of its own, so the names cannot meet mutexes outside the test. Exclusion between
 * processes is tested with a forked child that reports through one pipe and is released through
 * another; the other tests use several objects or handles within one process.
 */
#include "platform/os/NamedMutex.h"

#include "platform/os/Library.h"
#include "platform/os/Paths.h"
#include "tests/platform/os/TempFolder.h"

#include <cerrno>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace vcl;
using ostest::EnvironmentScope;
using ostest::TempFolder;

namespace {

const String MutexName = u"ASA_CONNECTION_TIMING_MUTEX";

class NamedMutexTest : public testing::Test {
protected:
  TempFolder runtime;
  // Reads runtime, so it must stay declared after it.
  EnvironmentScope runtimeDir{"XDG_RUNTIME_DIR", runtime.Path().string()};
};

// A child process that takes the mutex, tells the parent through a pipe, and then either
// dies while holding it or releases it when the parent writes a byte.
class Holder {
public:
  // Returns only when the child has reported or has ended, so TookIt is settled and a test can
  // count on the lock being held.
  explicit Holder(bool dies) {
    int ready[2], go[2];
    if (pipe(ready) != 0 || pipe(go) != 0)
      throw std::runtime_error("pipe failed");
    FChild = fork();
    if (FChild == 0) {
      // Created after the fork, so the parent inherits no open lock file that could keep the lock
      // alive.
      TNamedMutex mutex(MutexName);
      char byte = mutex.WaitFor(INFINITE) == WAIT_OBJECT_0 ? 'y' : 'n';
      (void)!write(ready[1], &byte, 1);
      if (!dies && read(go[0], &byte, 1) == 1)
        mutex.Release();
      // _exit runs no destructors, so a dying child really ends with the mutex unreleased. It also
      // keeps the child out of the parent's remaining tests and exit handlers.
      _exit(dies ? 3 : 0);
    }
    // Without this the parent would hold a write end itself, and the read below would block for
    // good if the child ended without reporting.
    close(ready[1]);
    close(go[0]);
    char byte = 0;
    FTookIt = read(ready[0], &byte, 1) == 1 && byte == 'y';
    close(ready[0]);
    FGo = go[1];
  }
  ~Holder() {
    close(FGo);
    // Collects the child so that no zombie process stays behind.
    waitpid(FChild, nullptr, 0);
  }
  bool TookIt() const { return FTookIt; }
  void LetGo() { (void)!write(FGo, "g", 1); }

private:
  pid_t FChild = -1;
  int FGo = -1;
  bool FTookIt = false;
};

TEST_F(NamedMutexTest, ExcludesAnotherProcessUntilItReleases) {
  Holder holder(false);
  ASSERT_TRUE(holder.TookIt());
  TNamedMutex mutex(MutexName);
  ASSERT_TRUE(mutex.Valid());
  EXPECT_EQ(mutex.WaitFor(0), WAIT_TIMEOUT);
  EXPECT_EQ(mutex.WaitFor(50), WAIT_TIMEOUT);
  holder.LetGo();
  // The child wakes and releases in its own time, so this waits with a generous limit instead of
  // trying once.
  EXPECT_EQ(mutex.WaitFor(10000), WAIT_OBJECT_0);
  EXPECT_TRUE(mutex.Release());
}

TEST_F(NamedMutexTest, AHolderThatDiesReleasesIt) {
  Holder holder(true);
  ASSERT_TRUE(holder.TookIt());
  TNamedMutex mutex(MutexName);
  // The child reports before it exits and may still be alive here, hence the timed wait.
  EXPECT_EQ(mutex.WaitFor(10000), WAIT_OBJECT_0);
}

TEST_F(NamedMutexTest, OwnershipCountsWaitsAndReleases) {
  // Two objects with one name in one process exclude each other: ownership belongs to the object,
  // not to the process.
  TNamedMutex first(MutexName), second(MutexName);
  EXPECT_FALSE(first.Release());
  EXPECT_EQ(GetLastError(), Cardinal(EPERM));

  // Two waits on first succeed, so it takes two releases before second can get the mutex.
  ASSERT_EQ(first.WaitFor(0), WAIT_OBJECT_0);
  EXPECT_EQ(first.WaitFor(0), WAIT_OBJECT_0);
  EXPECT_EQ(second.WaitFor(0), WAIT_TIMEOUT);
  EXPECT_TRUE(first.Release());
  EXPECT_EQ(second.WaitFor(0), WAIT_TIMEOUT) << "one wait is still unmatched";
  EXPECT_TRUE(first.Release());
  EXPECT_EQ(second.WaitFor(0), WAIT_OBJECT_0);
}

TEST_F(NamedMutexTest, TheNameGivesOneFileInTheRuntimeFolder) {
  const String folder = IncludeTrailingPathDelimiter(runtime.Name());
  // Names that could leave the folder, name the folder itself, hold characters outside ASCII or
  // exceed the usual limit for a file name. Each must still give one usable file directly in the
  // runtime folder.
  for (const String& name : {String(u"../../etc/passwd"), String(u"a/b"), String(u"."),
                             String(u"\u00e9t\u00e9 %"), String(2000, u'n')}) {
    SCOPED_TRACE(StringToUtf8(name));
    const String file = TNamedMutex::LockFileName(name);
    EXPECT_EQ(ExtractFilePath(file), folder);
    EXPECT_LT(ExtractFileName(file).size(), 255u);
    TNamedMutex mutex(name);
    EXPECT_TRUE(mutex.Valid());
    EXPECT_TRUE(FileExists(file));
  }
  // Replacing the slash by an underscore or just cutting long names would make different mutexes
  // share a file.
  EXPECT_NE(TNamedMutex::LockFileName(u"a/b"), TNamedMutex::LockFileName(u"a_b"));
  EXPECT_NE(TNamedMutex::LockFileName(String(2000, u'n')),
            TNamedMutex::LockFileName(String(2001, u'n')));

  EnvironmentScope noRuntime("XDG_RUNTIME_DIR", std::nullopt);
  EXPECT_EQ(ExtractFilePath(TNamedMutex::LockFileName(MutexName)), GetTempDir());
}

TEST_F(NamedMutexTest, HandleRoutines) {
  const THandle handle = CreateMutex(MutexName);
  ASSERT_NE(handle, 0u);
  EXPECT_EQ(WaitForSingleObject(handle, 10000), WAIT_OBJECT_0);
  {
    TNamedMutex other(MutexName);
    EXPECT_EQ(other.WaitFor(0), WAIT_TIMEOUT);
  }
  EXPECT_TRUE(ReleaseMutex(handle));
  // One wait was matched by one release, so a second release finds nothing held.
  EXPECT_FALSE(ReleaseMutex(handle));
  EXPECT_TRUE(CloseHandle(handle));

  // A closed handle is refused by each routine tried here instead of reaching the old mutex.
  EXPECT_FALSE(CloseHandle(handle));
  EXPECT_EQ(WaitForSingleObject(handle, 0), WAIT_FAILED);
  EXPECT_FALSE(ReleaseMutex(0));

  // With no runtime folder and a temporary folder that does not exist, the lock file has nowhere
  // to go.
  EnvironmentScope unusable("XDG_RUNTIME_DIR", std::nullopt);
  EnvironmentScope noTemp("TMPDIR", (runtime.Path() / "missing").string());
  EXPECT_EQ(CreateMutex(MutexName), 0u);
  EXPECT_EQ(GetLastError(), Cardinal(ENOENT));
}

} // namespace
