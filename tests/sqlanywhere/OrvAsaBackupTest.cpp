// The session's backup of every type, its progress and abort, the wait for other connections'
// work before the log's rename, and a restore from a copy and the logs that followed it.
#include "AsaCursorSupport.h"
#include "dblib/engine/Status.h"
#include "dblib/engine/TransactionLog.h"
#include "platform/os/Library.h"

#include <ctime>
#include <fstream>
#include <set>
#include <thread>

using namespace vcl;
using namespace orv;
using namespace asatest;

namespace {

namespace fs = std::filesystem;

std::set<std::string> FilesIn(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder))
    if (entry.is_regular_file())
      names.insert(entry.path().filename().string());
  return names;
}

// The server's renamed logs: main.<time>.log.
std::set<std::string> RenamedLogs(const fs::path& folder) {
  std::set<std::string> names;
  for (const std::string& name : FilesIn(folder))
    if (name.rfind("main.", 0) == 0 && name != "main.log" && name != "main.db" && name.size() > 8 &&
        name.compare(name.size() - 4, 4, ".log") == 0)
      names.insert(name);
  return names;
}

class OrvAsaBackup : public AsaCursorTest {
protected:
  void SetUp() override {
    AsaCursorTest::SetUp();
    MakeNumbers(3);
  }
  // The numbers of t in a database file, read through a connection of its own to a copy of
  // the file (named after the test's folder, so that it runs beside "main"), with the log
  // given beside it.
  std::vector<int> Numbers(const fs::path& file, const fs::path& log = {}) {
    fs::path copy = FDir / ("copy" + std::to_string(++FCopies) + ".db");
    fs::copy_file(file, copy);
    if (!log.empty())
      fs::copy_file(log, fs::path(copy).replace_extension(".log"));
    Owned<TTestSession> session = DatabaseSession();
    session->SetLoginDatabase(Utf8ToString(copy.string()));
    session->Open();
    Owned<TTestSQL> cursor = NewCursor(session.get());
    EXPECT_TRUE(cursor->Open(u"select n from t order by n", {}, true));
    std::vector<int> numbers = Rest(cursor.get());
    cursor.reset();
    session->Close();
    return numbers;
  }
  fs::path Folder(const std::string& name) {
    fs::path folder = FDir / name;
    fs::create_directories(folder);
    return folder;
  }
  int FCopies = 0;
};

TEST_F(OrvAsaBackup, EveryTypeCopiesAndTreatsTheLogAsItSays) {
  struct Case {
    TBackupType type;
    bool database;  // main.db copied
    int localLog;   // 0 none, 1 under the log's name, 2 under the server's new name
    bool renamed;   // the server keeps a renamed log
    bool restarted; // the server's log starts again
  } cases[] = {
      {btFull, true, 1, false, false},          {btFullRenameLog, true, 1, true, true},
      {btRenameLog, false, 0, true, true},      {btFullRenameLocalLog, true, 2, true, true},
      {btRenameLocalLog, false, 2, true, true}, {btFullRestartLog, true, 1, false, true},
      {btRestartLog, false, 0, false, true},
  };
  int round = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << int(c.type));
    Run({"insert into t values(" + std::to_string(10 + round) + ")"});
    fs::path folder = Folder("b" + std::to_string(++round));
    std::set<std::string> before = RenamedLogs(FDir);
    auto logSize = fs::file_size(FDir / "main.log");
    std::vector<std::string> progress;
    FSession->SetOnBackup(
        [&](TObject* sender, const String& file, Integer page, Integer pages, bool&) {
          EXPECT_EQ(sender, FSession.get());
          progress.push_back(Utf8(file) + " " + std::to_string(page) + "/" + std::to_string(pages));
        });
    // "\" stands for the delimiter.
    String path = Utf8ToString(FDir.string() + "\\" + folder.filename().string());
    ASSERT_TRUE(FSession->Backup(path, c.type)) << Utf8(FSession->LastError());

    std::set<std::string> local = FilesIn(folder);
    std::set<std::string> renamed = RenamedLogs(FDir);
    std::vector<std::string> added;
    std::set_difference(renamed.begin(), renamed.end(), before.begin(), before.end(),
                        std::back_inserter(added));
    EXPECT_EQ(local.count("main.db"), c.database ? 1u : 0u);
    EXPECT_EQ(local.count("main.log"), c.localLog == 1 ? 1u : 0u);
    EXPECT_EQ(added.size(), c.renamed ? 1u : 0u);
    if (c.localLog == 2) {
      EXPECT_EQ(local.size(), (c.database ? 2u : 1u));
      EXPECT_EQ(local.count(added.empty() ? std::string() : added[0]), 1u);
    }
    EXPECT_EQ(fs::file_size(FDir / "main.log") < logSize, c.restarted);
    // Every page was reported, the log's too, also where nothing is written locally.
    ASSERT_FALSE(progress.empty());
    EXPECT_NE(progress.back().find((folder / "main.log").string()), std::string::npos)
        << progress.back();
    if (c.database) {
      std::vector<int> expected = {1, 2, 3};
      for (int i = 0; i < round; ++i)
        expected.push_back(10 + i);
      fs::path log = c.localLog == 1 ? folder / "main.log" : fs::path();
      EXPECT_EQ(Numbers(folder / "main.db", log), expected);
    }
  }
}

TEST_F(OrvAsaBackup, ACopyAndTheLogsThatFollowedItRestoreTheDatabase) {
  fs::path full = Folder("full");
  ASSERT_TRUE(FSession->Backup(Utf8ToString(full.string()), btFullRenameLocalLog));
  Run({"insert into t values(4)", "delete from t where n = 1"});
  ASSERT_TRUE(FSession->Backup(u"", btRenameLog));
  Run({"insert into t values(5)"});
  std::set<std::string> renamed = RenamedLogs(FDir);
  ASSERT_EQ(renamed.size(), 2u);
  std::set<std::string> local = FilesIn(full);
  ASSERT_EQ(local.size(), 2u);
  local.erase("main.db");
  // The copy, its own log, the logs renamed since, and the log in use, in order.
  fs::path restored = Folder("restored") / "main.db";
  fs::copy_file(full / "main.db", restored);
  std::vector<std::string> logs = {(full / *local.begin()).string()};
  for (const std::string& name : renamed)
    if (name != *local.begin())
      logs.push_back((FDir / name).string());
  logs.push_back((FDir / "main.log").string());
  dblib::RecoverDatabase(restored.string(), logs);
  EXPECT_EQ(Numbers(restored), (std::vector<int>{2, 3, 4, 5}));
  // A log left out breaks the sequence: the routine refuses rather than skip transactions.
  fs::path gap = Folder("gap") / "main.db";
  fs::copy_file(full / "main.db", gap);
  EXPECT_THROW(dblib::RecoverDatabase(gap.string(), {(FDir / "main.log").string()}),
               dblib::SqlError);
}

TEST_F(OrvAsaBackup, AnAbortFromOnBackupEndsTheBackup) {
  fs::path folder = Folder("aborted");
  Integer calls = 0;
  FSession->SetOnBackup([&](TObject*, const String&, Integer, Integer, bool& abort) {
    ++calls;
    abort = true;
  });
  EXPECT_FALSE(FSession->Backup(Utf8ToString(folder.string()), btFullRestartLog));
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(FSession->LastErrorCode(), 0);
  EXPECT_EQ(FSession->LastError(), u"User aborted backup operation.");
  EXPECT_TRUE(RenamedLogs(FDir).empty()) << "an aborted backup leaves the log alone";
  // The backup was ended: the next one starts.
  FSession->SetWantExceptions(true);
  try {
    FSession->Backup(Utf8ToString(folder.string()), btFull);
    ADD_FAILURE() << "no exception";
  } catch (const EAsaException&) {
    ADD_FAILURE() << "a driver error, not a database error";
  } catch (const EOrvaneException& e) {
    EXPECT_EQ(e.Message(), u"User aborted backup operation.");
    EXPECT_EQ(e.ErrorCode(), 0);
  }
  FSession->SetOnBackup(nullptr);
  EXPECT_TRUE(FSession->Backup(Utf8ToString(folder.string()), btFull));
  EXPECT_EQ(Numbers(folder / "main.db"), (std::vector<int>{1, 2, 3}));
}

TEST_F(OrvAsaBackup, TheLocalLogsRenameReplacesNoFile) {
  // Files of every name the server may give the renamed log in the next seconds.
  fs::path folder = Folder("taken");
  std::time_t now = std::time(nullptr);
  for (std::time_t t = now; t < now + 30; ++t) {
    std::tm local{};
    localtime_r(&t, &local);
    char name[40];
    std::strftime(name, sizeof name, "main.%Y%m%d%H%M%S.log", &local);
    std::ofstream(folder / name) << "keep";
  }
  EXPECT_FALSE(FSession->Backup(Utf8ToString(folder.string()), btRenameLocalLog));
  EXPECT_EQ(FSession->LastErrorCode(), 0);
  EXPECT_EQ(FSession->LastError(), u"Unable to rename local transaction log.");
  ASSERT_EQ(RenamedLogs(FDir).size(), 1u);
  const std::string renamed = *RenamedLogs(FDir).begin();
  std::ifstream kept(folder / renamed);
  std::string text;
  kept >> text;
  EXPECT_EQ(text, "keep") << "the file of the new name is left alone";
  EXPECT_TRUE(fs::exists(folder / "main.log")) << "the copy keeps its name";
  EXPECT_EQ(fs::file_size(folder / "main.log"), fs::file_size(FDir / renamed));
}

TEST_F(OrvAsaBackup, TheLogsRenameWaitsForTheWorkOfAnotherConnectionOnAThread) {
  Owned<TTestSession> other = Connect(u"dblib17.dll");
  ASSERT_EQ(other->Exec("insert into t values(7)"), 0);
  std::thread committer([&] {
    Sleep(1200);
    other->Commit();
  });
  fs::path folder = Folder("waited");
  auto start = std::chrono::steady_clock::now();
  bool done = FSession->Backup(Utf8ToString(folder.string()), btFullRenameLog);
  committer.join();
  EXPECT_TRUE(done) << Utf8(FSession->LastError());
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000));
  EXPECT_EQ(Numbers(folder / "main.db", folder / "main.log"), (std::vector<int>{1, 2, 3}))
      << "the copy holds what was committed when the backup started";
}

TEST_F(OrvAsaBackup, ADatabaseWithoutALogCopiesItsFileAndHasNoLogToRename) {
  const std::string file = (FDir / "quiet.db").string();
  ASSERT_EQ(FAdmin->Exec("CREATE DATABASE '" + file +
                         "' DBA USER 'DBA' DBA PASSWORD 'sql' TRANSACTION LOG OFF"),
            0)
      << Utf8(FAdmin->Status());
  Owned<TTestSession> quiet = DatabaseSession();
  quiet->SetLoginDatabase(Utf8ToString(file));
  quiet->Open();
  quiet->SetWantExceptions(true);
  fs::path folder = Folder("quiet");
  EXPECT_TRUE(quiet->Backup(Utf8ToString(folder.string()), btFullRestartLog));
  EXPECT_EQ(FilesIn(folder), (std::set<std::string>{"quiet.db"}));
  // The log alone: nothing to copy, told as the warning of the missing file.
  EXPECT_FALSE(quiet->Backup(Utf8ToString(folder.string()), btRenameLog));
  EXPECT_EQ(quiet->LastErrorCode(), 100);
}

TEST_F(OrvAsaBackup, ABackupThatCannotStartReturnsFalse) {
  Run({"grant connect to clerk identified by 'pw'"});
  Owned<TTestSession> clerk = DatabaseSession();
  clerk->SetLoginUser(u"clerk");
  clerk->SetLoginPassword(u"pw");
  clerk->Open();
  fs::path folder = Folder("refused");
  EXPECT_FALSE(clerk->Backup(Utf8ToString(folder.string()), btFull));
  EXPECT_LT(clerk->LastErrorCode(), 0);
  EXPECT_TRUE(FilesIn(folder).empty());
  clerk->SetWantExceptions(true);
  EXPECT_THROW(clerk->Backup(Utf8ToString(folder.string()), btFull), EAsaException);
}

TEST_F(OrvAsaBackup, AnEmptyPathWritesIntoTheCurrentFolder) {
  fs::path folder = Folder("current");
  String previous = GetCurrentDir();
  ASSERT_TRUE(SetCurrentDir(Utf8ToString(folder.string())));
  bool done = FSession->Backup(u"", btFull);
  SetCurrentDir(previous);
  EXPECT_TRUE(done);
  EXPECT_EQ(FilesIn(folder), (std::set<std::string>{"main.db", "main.log"}));
}

} // namespace
