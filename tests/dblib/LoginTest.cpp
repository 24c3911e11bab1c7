// Users, password hashes, logins and the reserved catalogue.
#include "Harness.h"

#include <sqlite3.h>
#include <sys/stat.h>

namespace dblibtest {
namespace {

// gtest builds a new fixture object for each test, so users and files made in one test do not
// reach the next.
class LoginTest : public EngineFixture {};

// The steps build on each other: clerk is created, refused, logged in, limited to its own password
// and then made a DBA, so their order matters.
TEST_F(LoginTest, UsersAreGrantedRevokedAndChecked) {
  Session dba(FLib);
  ASSERT_EQ(dba.Connect(ConnectString()), 0) << dba.Error();
  EXPECT_EQ(dba.Exec("grant connect to clerk identified by 'pw;1'"), 0) << dba.Error();

  Session clerk(FLib);
  // A wrong password and an unknown user must give the same code. The refused area is used again
  // each time, so a failed login has to leave it fit for another.
  EXPECT_EQ(clerk.Connect(ConnectString("clerk", "wrong")), -103);
  EXPECT_EQ(clerk.State(), "28000");
  EXPECT_EQ(clerk.Connect(ConnectString("nobody", "pw;1")), -103);
  EXPECT_EQ(clerk.Connect("eng=" + FEngine + ";dbn=main;pwd=secret"), -103) << "no uid";
  ASSERT_EQ(clerk.Connect(ConnectString("CLERK", "pw;1")), 0) << "user names ignore case";
  // The name comes back as it was granted, not as typed in the login.
  EXPECT_EQ(clerk.Eval("connection_attribute('user')"), "clerk");

  EXPECT_EQ(clerk.Exec("grant connect to intruder identified by 'x'"), dblib::kPermissionDenied);
  EXPECT_EQ(clerk.Exec("grant dba to clerk"), dblib::kPermissionDenied);
  EXPECT_EQ(clerk.Exec("grant connect to clerk identified by 'new'"), 0) << "own password";
  // The temporary Session ends with the statement, so each login check uses a fresh area while
  // clerk stays connected.
  EXPECT_EQ(Session(FLib).Connect(ConnectString("clerk", "new")), 0);
  EXPECT_EQ(Session(FLib).Connect(ConnectString("clerk", "pw;1")), -103)
      << "a remembered login does not outlive a password change";

  EXPECT_EQ(dba.Exec("grant dba to clerk"), 0);
  // Clerk has not reconnected since the grant, so the new right must apply to a connection already
  // open.
  EXPECT_EQ(clerk.Exec("grant connect to helper identified by 'h'"), 0) << "now a DBA";
  EXPECT_EQ(dba.Exec("revoke connect from helper"), 0);
  EXPECT_EQ(Session(FLib).Connect(ConnectString("helper", "h")), -103);
  EXPECT_EQ(dba.Exec("revoke connect from helper"), dblib::kUserNotFound);
  EXPECT_EQ(dba.Exec("revoke connect from dba"), dblib::kBadArgument)
      << "a user cannot remove itself";
  EXPECT_EQ(dba.Exec("grant connect to sys identified by 'x'"), dblib::kPermissionDenied);
  EXPECT_EQ(dba.Exec("grant connect to x identified by ''"), dblib::kBadArgument);
}

TEST_F(LoginTest, PasswordsAreStoredOnlyAsHashesAndTheCatalogueIsReserved) {
  Session dba(FLib);
  ASSERT_EQ(dba.Connect(ConnectString()), 0);
  ASSERT_EQ(dba.Exec("grant connect to clerk identified by 'plain-secret'"), 0);
  for (const char* sql :
       {"update dbsys_user set is_dba = 1", "delete from dbsys_user", "drop table dbsys_user",
        "create table dbsys_mine(a int)", "insert into dbsys_option values(1, 'row_counts', 'ON')",
        "pragma writable_schema = 1", "attach database 'x.db' as x", "pragma quick_check"})
    EXPECT_EQ(dba.Exec(sql), dblib::kPermissionDenied) << sql;
  // count(column) skips nulls, so "0" means that user statements see each hash as null although
  // the rows exist.
  EXPECT_EQ(dba.Eval("(select count(password_hash) from dbsys_user)"), "0")
      << "hashes do not reach user statements";
  dba.Disconnect();

  sqlite3* db = nullptr;
  // Reads the file with SQLite directly, because the engine hides the column being checked.
  ASSERT_EQ(sqlite3_open_v2(FDbFile.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  sqlite3_stmt* s = nullptr;
  ASSERT_EQ(
      sqlite3_prepare_v2(db, "select user_name, password_hash from dbsys_user", -1, &s, nullptr),
      SQLITE_OK);
  int users = 0;
  while (sqlite3_step(s) == SQLITE_ROW) {
    ++users;
    auto hash = reinterpret_cast<const char*>(sqlite3_column_text(s, 1));
    if (!hash)
      continue; // the system user cannot log in
    // rfind from position 0 can match only at the start, making this a prefix test. m is in KiB,
    // so 19456 is 19 MiB.
    EXPECT_EQ(std::string(hash).rfind("$argon2id$v=19$m=19456,t=2,p=1$", 0), 0u) << hash;
    // The passwords of both DBA and clerk contain "secret", so one search covers them.
    EXPECT_EQ(std::string(hash).find("secret"), std::string::npos);
  }
  // The system user, DBA and clerk.
  EXPECT_EQ(users, 3);
  sqlite3_finalize(s);
  sqlite3_close(db);
}

TEST_F(LoginTest, HashesMadeWithOtherParametersStillVerify) {
  {
    // The grant creates the row whose hash is replaced below; the scope ends this session before
    // the file is opened for writing.
    Session dba(FLib);
    ASSERT_EQ(dba.Connect(ConnectString()), 0);
    ASSERT_EQ(dba.Exec("grant connect to elder identified by 'placeholder'"), 0);
  }
  // A hash of "old-secret" made with 64 MiB, as stored by earlier versions.
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(FDbFile.c_str(), &db), SQLITE_OK);
  // m=65536 differs from the 19456 used for new hashes, so the login below works only if the
  // parameters are read from the stored string.
  ASSERT_EQ(sqlite3_exec(db,
                         "update dbsys_user set password_hash = "
                         "'$argon2id$v=19$m=65536,t=2,p=1$qsL+78cwv3ByT1NN+s+YRA$"
                         "G9hIv5/oCqD9HPHXlJGfgaz7jL50n6HC+SyXnbkQosQ' where user_name = 'elder'",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(db);
  EXPECT_EQ(Session(FLib).Connect(ConnectString("elder", "old-secret")), 0);
  EXPECT_EQ(Session(FLib).Connect(ConnectString("elder", "placeholder")), -103);
}

TEST_F(LoginTest, DatabaseFilesAreTheirOwnersAlone) {
  // With no bits masked, the 0600 checked below cannot come from the environment's umask. The mask
  // belongs to the whole process, so it is restored right after creation.
  mode_t old = umask(0);
  std::string file = CreateDatabase("private");
  umask(old);
  Session dba(FLib);
  ASSERT_EQ(dba.Connect("eng=" + FEngine + ";dbf=" + file + ";uid=DBA;pwd=secret"), 0)
      << dba.Error();
  // The write and commit bring the -wal and -shm files into being. SQLite normally removes them
  // when the last connection closes, so dba stays connected during the checks.
  ASSERT_EQ(dba.Exec("create table t(a int)"), 0);
  FLib.Commit(dba.Ca());
  for (const char* suffix : {"", "-wal", "-shm"}) {
    struct stat info {};
    ASSERT_EQ(stat((file + suffix).c_str(), &info), 0) << suffix;
    EXPECT_EQ(info.st_mode & 0777, 0600u) << "the file" << suffix;
  }
}

} // namespace
} // namespace dblibtest
