// The transaction log, the backup page protocol and the deletion of renamed logs.
#include "Cursors.h"
#include "dblib/engine/TransactionLog.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <map>
#include <thread>

namespace dblibtest {
namespace {

namespace fs = std::filesystem;

// Every table of a database file, its definition and its rows, the log's own state aside.
std::vector<std::string> Dump(const std::string& path) {
  // Reads through a read-only connection of its own, so only committed changes appear. The
  // definitions come first and the rows of each table after them.
  sqlite3* db = nullptr;
  sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  std::vector<std::string> lines;
  std::vector<std::string> tables;
  sqlite3_stmt* s = nullptr;
  // The order by name lets two dumps be compared line by line. Only tables are read, so a
  // difference in an index or a trigger alone does not show.
  sqlite3_prepare_v2(db,
                     "SELECT name, sql FROM sqlite_schema WHERE type = 'table' AND name NOT LIKE "
                     "'sqlite%' AND name <> 'dbsys_log' ORDER BY name",
                     -1, &s, nullptr);
  while (sqlite3_step(s) == SQLITE_ROW) {
    tables.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)));
    lines.push_back(reinterpret_cast<const char*>(sqlite3_column_text(s, 1)));
  }
  sqlite3_finalize(s);
  for (const auto& table : tables) {
    std::vector<std::string> rows;
    sqlite3_prepare_v2(db, ("SELECT * FROM \"" + table + "\"").c_str(), -1, &s, nullptr);
    while (sqlite3_step(s) == SQLITE_ROW) {
      // The row (1, 'uno') of t becomes "t: 1 uno", and a null is written as NULL. The tests
      // search for lines in exactly this form.
      std::string row = table + ":";
      for (int i = 0; i < sqlite3_column_count(s); ++i) {
        auto text = reinterpret_cast<const char*>(sqlite3_column_text(s, i));
        row += std::string(" ") + (text ? text : "NULL");
      }
      rows.push_back(row);
    }
    sqlite3_finalize(s);
    // A select without ORDER BY promises no order, so the rows are sorted. Equal rows are kept, so
    // a row stored twice must be there twice in the other dump too.
    std::sort(rows.begin(), rows.end());
    lines.insert(lines.end(), rows.begin(), rows.end());
  }
  sqlite3_close(db);
  return lines;
}

// A copy of the committed state of a database file, as a plain file.
void CopyDatabase(const std::string& from, const std::string& to) {
  // SQLite's backup interface reads through a connection, so it also takes the pages still in the
  // write-ahead log, which a copy of the main file alone would miss.
  sqlite3 *source = nullptr, *target = nullptr;
  sqlite3_open_v2(from.c_str(), &source, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_open_v2(to.c_str(), &target, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  sqlite3_backup* backup = sqlite3_backup_init(target, "main", source, "main");
  // With -1 the single step copies all remaining pages, so anything but SQLITE_DONE means an
  // incomplete copy.
  ASSERT_EQ(sqlite3_backup_step(backup, -1), SQLITE_DONE);
  sqlite3_backup_finish(backup);
  sqlite3_close(source);
  sqlite3_close(target);
}

// Drives the backup calls in their order: 1 starts, 2 opens a file (0 the database, -2 the log), 3
// or 6 reads a page, 4 follows the last page of a file and 5 ends the backup. Results come back in
// the session's communication area, which the next call uses again, so the helpers take what they
// need before going on.
class BackupTest : public CursorFixture {
protected:
  void SetUp() override {
    CursorFixture::SetUp();
    Run({"create table t(a int primary key, b varchar(20))", "insert into t values(1, 'one')",
         "insert into t values(2, 'two')"});
    // A rename by op 6 moves the records written so far to another name, and later transactions go
    // to a new log at this path.
    FLog = (FDir / "main.log").string();
  }
  int32_t Backup(Session& s, int op, int file = 0, int page = 0, Tsqlda* area = nullptr) {
    FLib.Get<void (*)(Tsqlca*, int, int, int, Tsqlda*)>("db_backup")(s.Ca(), op, file, page, area);
    return s.Code();
  }
  int32_t Delete(Session& s, const std::string& name) {
    // The function's own return value is ignored; the tests judge by the code in the communication
    // area. The cast only fits the char* parameter.
    FLib.Get<unsigned (*)(Tsqlca*, char*)>("db_delete_file")(s.Ca(),
                                                             const_cast<char*>(name.c_str()));
    return s.Code();
  }
  std::string Detail(Session& s) {
    // The message is taken by its stored length and not up to a zero byte.
    return std::string(s.Ca()->sqlerrmc, static_cast<size_t>(s.Ca()->sqlerrml));
  }
  // Copies an open file's pages into target; op 6 for the log renames it after its last page.
  void CopyFile(Session& s, int file, const std::string& target, int op = 3) {
    // A failed ASSERT returns from this helper only, which is why it is void; the calling test
    // goes on.
    ASSERT_EQ(Backup(s, 2, file), 0) << s.Error();
    // After op 2 this field is the file's page count, while after op 1 it is the page size. It is
    // saved here because the reads below use the same area.
    int pages = s.Ca()->sqlerrd[2];
    HostArea page(FLib, 1);
    PageArea(page);
    std::ofstream out(target, std::ios::binary);
    for (int p = 0; p < pages; ++p) {
      // The rename waits for other processes' writes, as the driver does, a bounded time.
      for (int tries = 0; Backup(s, op, file, p, page.Get()) == dblib::kLogBusy && tries < 100;
           ++tries)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      // Ends the copy on any failure, including a log still busy after 100 waits of 50 ms, about
      // five seconds.
      ASSERT_EQ(s.Code(), 0) << s.Error();
      uint16_t length;
      // The buffer begins with a two-byte length and the page's bytes follow. Only that many bytes
      // are written, so the target gets no padding from the buffer.
      std::memcpy(&length, page.Var(0).sqldata, 2);
      out.write(static_cast<char*>(page.Var(0).sqldata) + 2, length);
    }
    // After op 6 on the last page the message is the log's new name. It must be read before the
    // next call, which reports in the same area.
    FRenamed = Detail(s);
    Backup(s, 4, file);
  }
  void PageArea(HostArea& area, int16_t type = 524, int extra = 2) {
    // The two extra bytes hold the length prefix: a page size of 4096 gives a buffer of 4098. The
    // sum must fit in 16 bits. Start has to run first, since FPageSize is zero until then.
    area.Bind(0, type, static_cast<int16_t>(FPageSize + extra));
    area.Get()->sqld = 1;
  }
  int32_t Start(Session& s) {
    // The page size is valid only if the returned code is 0, so callers check the code before they
    // copy anything.
    int32_t code = Backup(s, 1);
    FPageSize = s.Ca()->sqlerrd[2];
    return code;
  }

  std::string FLog;
  int32_t FPageSize = 0;
  // Set by each CopyFile from the message of its last page, so it names a renamed log only after a
  // copy with op 6.
  std::string FRenamed;
};

TEST_F(BackupTest, TheLogHoldsEveryCommittedTransactionAndBringsACopyUpToDate) {
  std::string copy = (FDir / "copy.db").string();
  // Taken before the changes below, so the copy can get them only from the log.
  CopyDatabase(FDbFile, copy);
  // The two equal rows of plain have no key, so the log must tell them apart by rowid. Row 2 alone
  // gets w = 8 and row 1 alone gets y = 'b', which ends in "plain: 1 b 7 NULL" and "plain: 1 a 7
  // 8".
  Run({"create table plain(x int, y long varchar)", "insert into plain values(1, 'a')",
       "insert into plain values(1, 'a')", "update t set b = 'uno' where a = 1",
       "delete from t where a = 2", "alter table plain add z", "update plain set z = 7",
       "alter table plain add w int", "update plain set w = 8 where rowid = 2",
       "create index tb on t(b)", "grant connect to clerk identified by 'pw'",
       "update plain set y = 'b' where rowid = 1"});
  // Neither a rolled-back transaction, nor a statement SQLite undid, nor a savepoint's undone
  // work reaches the log.
  ASSERT_EQ(S.Exec("insert into t values(3, 'three')"), 0);
  FLib.Rollback(S.Ca());
  // Key 11 is new but key 1 exists, so the statement fails and SQLite takes back its row 11 as
  // well. The check for "t: 11 uno" further down relies on this.
  EXPECT_EQ(S.Exec("insert into t select a + 10, b from t union all select 1, 'dup'"),
            dblib::kNotUnique);
  // Under OR FAIL the rows before the failing one stay.
  EXPECT_EQ(S.Exec("insert or fail into t values(30, 'kept'), (1, 'dup')"), dblib::kNotUnique);
  // Generated columns have values in a dump but are not assigned by the statements. Setting b = 5
  // in g gives s = 6 and v = 10, so "g: 2 5 6 10". In h the generated column stands between two
  // ordinary ones, so a mistake in column positions would show in "h: 4 -4 8".
  Run({"savepoint s1", "insert into t values(4, 'four')", "rollback to savepoint s1",
       "insert into t values(5, 'five')", "release savepoint s1",
       "create table gone(z int primary key)", "insert into gone values(1)", "drop table gone",
       "create table g(a int primary key, b int, s int generated always as (b + 1) stored,"
       " v int generated always as (b * 2))",
       "insert into g(a, b) values(1, 2), (2, 3)", "update g set b = 5 where a = 2",
       "create table h(b int, v int generated always as (-b), c int)",
       "insert into h(b, c) values(4, 9)", "update h set c = 8",
       "create procedure addrow(in k int)\nbegin\n  insert into t values(k, 'proc');\nend",
       "call addrow(40)"});
  // A procedure's failing statement leaves what it did before.
  EXPECT_EQ(S.Exec("create procedure twice(in k int)\nbegin\n  insert into t values(k, 'a');\n"
                   "  insert into t values(k, 'b');\nend"),
            0);
  // The first insert of key 41 succeeds and the second clashes with it, so the row "t: 41 a"
  // remains.
  EXPECT_EQ(S.Exec("call twice(41)"), dblib::kNotUnique);
  // Without this commit neither the dump, which uses another connection, nor the log would have
  // the uncommitted rows.
  FLib.Commit(S.Ca());
  std::vector<std::string> live = Dump(FDbFile);
  dblib::RecoverDatabase(copy, {FLog});
  EXPECT_EQ(Dump(copy), live);
  // Equal dumps would also result if a change were missing on both sides. These checks fix what
  // the live database itself must and must not hold.
  EXPECT_NE(std::find(live.begin(), live.end(), "t: 5 five"), live.end());
  EXPECT_EQ(std::find(live.begin(), live.end(), "t: 4 four"), live.end());
  EXPECT_NE(std::find(live.begin(), live.end(), "t: 30 kept"), live.end());
  EXPECT_NE(std::find(live.begin(), live.end(), "t: 40 proc"), live.end());
  EXPECT_NE(std::find(live.begin(), live.end(), "g: 2 5 6 10"), live.end());
  EXPECT_NE(std::find(live.begin(), live.end(), "h: 4 -4 8"), live.end());
  EXPECT_NE(std::find(live.begin(), live.end(), "t: 41 a"), live.end());
  EXPECT_EQ(std::find(live.begin(), live.end(), "t: 11 uno"), live.end());
  EXPECT_NE(std::find(live.begin(), live.end(), "plain: 1 b 7 NULL"), live.end());
  EXPECT_NE(std::find(live.begin(), live.end(), "plain: 1 a 7 8"), live.end());
  // Applying the same log again changes nothing.
  dblib::RecoverDatabase(copy, {FLog});
  EXPECT_EQ(Dump(copy), live);
  struct stat info {};
  ASSERT_EQ(stat(FLog.c_str(), &info), 0);
  // The mask leaves the permission bits without the file type. The log carries the values of rows,
  // so only its owner may read or write it.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(BackupTest, AlertsAreSignalsTheLogDoesNotRecord) {
  std::string copy = (FDir / "copy.db").string();
  CopyDatabase(FDbFile, copy);
  Session B{FLib};
  ASSERT_EQ(B.Connect(ConnectString()), 0) << B.Error();
  ASSERT_EQ(B.Exec("call ov_alert_subscribe('news')"), 0) << B.Error();
  // Measured after the subscription, so that whatever the subscription does to the log does not
  // count in the comparison.
  auto size = fs::file_size(FLog);
  Run({"call ov_alert_send('news', 'first', 1)"});
  EXPECT_EQ(fs::file_size(FLog), size) << "a transaction of alerts alone writes no record";
  // A send within a transaction of the database's own changes: the changes are logged.
  Run({"insert into t values(3, 'three')", "call ov_alert_send('news', 'second', 2)",
       "call ov_alert_clear('news')", "call ov_alert_send('news', 'third', 3)"});
  // Read while B is still connected and subscribed. The clear removed the second message, so the
  // third is the one looked for.
  std::vector<std::string> live = Dump(FDbFile);
  ASSERT_TRUE(std::any_of(live.begin(), live.end(), [](const std::string& line) {
    return line.rfind("dbsys_alert_message:", 0) == 0 && line.find("news third 3") != line.npos;
  })) << "the message waits in the live database";
  B.Disconnect();
  dblib::RecoverDatabase(copy, {FLog});
  // Not compared with the live dump as a whole, since the alert rows are meant to differ. The
  // ordinary row 3 must have arrived although its transaction also sent alerts.
  std::vector<std::string> recovered = Dump(copy);
  EXPECT_NE(std::find(recovered.begin(), recovered.end(), "t: 3 three"), recovered.end());
  // The first two checks refuse lines that begin with the table's name, which are rows; the
  // definitions may stay. The last one refuses the word anywhere, definitions included.
  for (const std::string& line : recovered) {
    EXPECT_EQ(line.rfind("dbsys_alert_message:", 0), std::string::npos) << line;
    EXPECT_EQ(line.rfind("dbsys_alert_subscriber:", 0), std::string::npos) << line;
    EXPECT_EQ(line.find("alert_handle"), std::string::npos) << line;
  }
}

TEST_F(BackupTest, AStartCutsAnInterruptedRecordAndAppliesTheTransactionsTheFileLacks) {
  std::string old = (FDir / "old.db").string();
  CopyDatabase(FDbFile, old);
  Run({"insert into t values(3, 'three')"});
  std::vector<std::string> live = Dump(FDbFile);
  // The files are replaced below, so the session ends and the database is stopped first; an engine
  // still holding them would go on with the old contents.
  S.Disconnect();
  FLib.StopDatabase(FAdmin.Ca(), "eng=" + FEngine + ";dbn=main");
  ASSERT_EQ(FAdmin.Code(), 0) << FAdmin.Error();
  // The file as it was before the last transaction, and a log that ends in half a record.
  for (const char* suffix : {"-wal", "-shm"})
    fs::remove(FDbFile + suffix);
  // The -wal and -shm files had to go first: they belong to the newer file, and SQLite could
  // replay their pages into the older one.
  fs::copy_file(old, FDbFile, fs::copy_options::overwrite_existing);
  auto size = fs::file_size(FLog);
  // The explicit length is needed because the text contains zero bytes; without it the string
  // would end at the first of them.
  std::ofstream(FLog, std::ios::binary | std::ios::app) << std::string("C\x40\0\0\0 half", 9);
  ASSERT_EQ(S.Connect(ConnectString()), 0) << S.Error();
  // The size from before the broken tail shows that the start cut exactly the added bytes and
  // wrote no new record for the transaction it applied from the log.
  EXPECT_EQ(fs::file_size(FLog), size);
  EXPECT_EQ(Dump(FDbFile), live);
  // The log must still take records after the cut. Rows 1 and 2 from the setup, 3 from the log and
  // 4 from here make the count of four.
  Run({"insert into t values(4, 'four')"});
  EXPECT_EQ(C.Query("select count(*) from t"), (Rows{{"4"}}));
}

// Writers of other processes killed between their append and their commit, or in their append,
// leave a record no committed transaction wrote, or part of one: the next append replaces it.
// The changesets of the log's records, by sequence number.
std::map<int64_t, std::vector<std::string>> Changesets(const std::string& path) {
  // Each entry is kept as its kind followed by its bytes, in the order read, so comparing two
  // records compares both kind and contents.
  std::map<int64_t, std::vector<std::string>> records;
  dblib::LogReader reader(path);
  while (reader.Next())
    for (const dblib::LogEntry& entry : reader.Entries())
      records[reader.Sequence()].push_back(std::string(1, entry.kind) + entry.bytes);
  return records;
}

// A prepared insert of host values gives the log its row from those values (the hook need not
// unpack it); the records must be those of the same rows inserted through SQLite's own record,
// whatever the kinds of the values, which may change from one execution to the next.
TEST_F(BackupTest, APreparedInsertLogsItsRowAsSqliteStoresIt) {
  // The column types differ from the kinds of many values below, so SQLite's type affinity has to
  // convert them, and the logged row must show the converted value.
  Run({"create table k(a int primary key, r double, f real, b bigint, c varchar(20), d char(4),"
       " x long varchar, t bit)"});
  auto rows = [&](HostArea& h, int row) -> HostArea& {
    switch (row) {
    case 0:
      return h.Int(1)
          .Double(1.0)
          .Double(2.5)
          .Int(-5)
          .Text("\xc3\xa9 \xc3\xbc")
          .Text("ab")
          .Text("")
          .Int(1);
    // Covers negative zero, a very large double, an empty text next to nulls, and the double 3.0
    // for a bigint column, which integer affinity stores as the integer 3.
    case 1:
      return h.Int(2).Double(-0.0).Double(1e300).Double(3.0).Text("").Null(1).Null(2).Int(0);
    case 2:
      return h.Int(3).Int(7).Double(1e19).Int64(1LL << 40).Text("same").Text("abcd").Null(3).Null(
          1, 496);
    // Infinities, an integer and a double for character columns, and a text for the bit column.
    // The text of 300 bytes is longer than 127, the largest number that SQLite's variable-length
    // integers hold in one byte.
    case 3:
      return h.Int(4)
          .Double(HUGE_VAL)
          .Double(-HUGE_VAL)
          .Double(-2.0)
          .Int(5)
          .Double(0.25)
          .Text(std::string(300, 'x'))
          .Text("1");
    default:
      // Numbers arrive as text here, even the key: "12" must be stored as the integer 12.
      return h.Text("12")
          .Text("3.5")
          .Text("7")
          .Text("9")
          .Text("long enough")
          .Text("abc")
          .Text("y")
          .Int(1);
    }
  };
  // Prepares once and executes five times, so the kinds of the values change under the same
  // statement. The single commit at the end makes the five rows one transaction.
  auto insert = [&](const std::string& sql) {
    int16_t number = C.Prepare(sql);
    ASSERT_NE(number, 0) << S.Error();
    for (int row = 0; row < 5; ++row) {
      HostArea values(FLib, 8);
      ASSERT_EQ(C.Execute(number, rows(values, row).Get(), nullptr), 0) << row << ": " << S.Error();
    }
    C.Drop(number);
    FLib.Commit(S.Ca());
  };
  insert("insert into k values (?, ?, ?, ?, ?, ?, ?, ?)");
  std::vector<std::string> live = Dump(FDbFile);
  Run({"delete from k"});
  // The same rows through INSERT ... SELECT serve as the reference for the VALUES form. The table
  // was emptied first, as the keys would clash otherwise.
  insert("insert into k select ?, ?, ?, ?, ?, ?, ?, ?");
  EXPECT_EQ(Dump(FDbFile), live);
  auto records = Changesets(FLog);
  ASSERT_GE(records.size(), 3u);
  auto last = std::prev(records.end());
  // The last three records are insert, delete and insert, so two steps before the last lies the
  // first insert. The size check above keeps the iterator inside the map.
  EXPECT_EQ(std::prev(last, 2)->second, last->second);
}

// A prepared insert goes on logging its rows rightly when the table changes under it between
// executions (SQLite prepares it again) and when a trigger adds rows of its own.
TEST_F(BackupTest, APreparedInsertFollowsTheChangesOfItsTable) {
  std::string copy = (FDir / "copy.db").string();
  CopyDatabase(FDbFile, copy);
  Run({"create table k(a int primary key, b int)", "create table seen(a int)"});
  int16_t number = C.Prepare("insert into k(a, b) values (?, ?)");
  ASSERT_NE(number, 0) << S.Error();
  // Inserts (a, a * 10) and commits, so the changes to the table fall between transactions while
  // the statement stays prepared.
  auto execute = [&](int a) {
    HostArea values(FLib, 2);
    ASSERT_EQ(C.Execute(number, values.Int(a).Int(a * 10).Get(), nullptr), 0) << S.Error();
    FLib.Commit(S.Ca());
  };
  execute(1);
  Run({"alter table k add c int default 7"});
  execute(2);
  // The trigger exists only during execute(3), so seen gets the single row 3, which must reach the
  // log along with the row of k.
  Run({"create trigger kt after insert on k begin insert into seen values(new.a); end"});
  execute(3);
  Run({"drop trigger kt", "alter table k add d varchar(5) default 'dd'"});
  execute(4);
  C.Drop(number);
  std::vector<std::string> live = Dump(FDbFile);
  // Row 2 was inserted when c existed and d did not: 7 is c's default at the insert, and 'dd'
  // comes from the later ALTER TABLE. Row 4 gets both defaults at its insert.
  EXPECT_NE(std::find(live.begin(), live.end(), "k: 2 20 7 dd"), live.end());
  EXPECT_NE(std::find(live.begin(), live.end(), "k: 4 40 7 dd"), live.end());
  EXPECT_NE(std::find(live.begin(), live.end(), "seen: 3"), live.end());
  dblib::RecoverDatabase(copy, {FLog});
  EXPECT_EQ(Dump(copy), live);
}

TEST_F(BackupTest, AnAppendReplacesWhatNoCommittedTransactionWrote) {
  const std::string path = (FDir / "alone.log").string();
  // Makes a transaction of one definition entry. The log is used directly here, without a
  // database, so the texts need not be valid SQL.
  auto sql = [](const char* text) {
    return std::vector<dblib::LogEntry>{{dblib::LogEntry::kDefinition, text}};
  };
  {
    dblib::TransactionLog log(path, std::string(16, '\x07'));
    log.Append(1, sql("one"));
    // The end of record 1, kept to compare with Length(1) after a second record has been added
    // behind it.
    const uint64_t committed = log.Length();
    log.Append(2, sql("two, never committed"));
    EXPECT_EQ(log.Length(1), committed) << "the length up to the transactions committed";
    // Using sequence 2 again means that the earlier record 2 was never committed, so it is
    // replaced and the reader below finds only "two".
    log.Append(2, sql("two"));
    std::ofstream(path, std::ios::binary | std::ios::app) << std::string("C\x40\0\0\0 half", 9);
    // Appending after the half record must drop it first, or the reader would meet the broken
    // bytes before record 3.
    log.Append(3, sql("three"));
  }
  std::vector<std::pair<int64_t, std::string>> records;
  dblib::LogReader reader(path);
  while (reader.Next())
    records.emplace_back(reader.Sequence(), reader.Entries().at(0).bytes);
  EXPECT_EQ(records,
            (std::vector<std::pair<int64_t, std::string>>{{1, "one"}, {2, "two"}, {3, "three"}}));
}

TEST_F(BackupTest, TheBackupServesTheDatabaseAndTheLogAndRenamesTheLog) {
  ASSERT_EQ(Start(S), 0) << S.Error();
  EXPECT_GT(FPageSize, 0);
  // With the two bytes of the length prefix this limit still fits the 16-bit length that PageArea
  // sets.
  EXPECT_LE(FPageSize, 16384);
  std::string copy = (FDir / "copy.db").string(), log = (FDir / "copy.log").string();
  CopyFile(S, 0, copy);
  EXPECT_EQ(Backup(S, 2, 0), 0);
  EXPECT_EQ(Detail(S), "main.db");
  Backup(S, 4);
  // A file number the database does not have gives 100, SQL's code for nothing found, and not an
  // error; the same code answers for a log that is turned off.
  for (int file : {1, 2, 12, -1})
    EXPECT_EQ(Backup(S, 2, file), 100) << file;
  CopyFile(S, -2, log, 6);
  EXPECT_EQ(FRenamed.rfind("main.", 0), 0u) << FRenamed;
  EXPECT_TRUE(fs::exists(FDir / FRenamed));
  // The bytes handed out must be the whole renamed log, so that a backup kept elsewhere can stand
  // in for it.
  EXPECT_EQ(fs::file_size(log), fs::file_size(FDir / FRenamed));
  EXPECT_LT(fs::file_size(FLog), fs::file_size(log)) << "the log starts empty";
  EXPECT_EQ(Backup(S, 5), 0);
  EXPECT_EQ(Backup(S, 2, 0), dblib::kNoBackup) << "the end drops the copy";

  // The copy opens as a database with its rows, and its log brings nothing it lacks.
  EXPECT_EQ(Dump(copy), Dump(FDbFile));
  // The log's transactions are all in the copy already, so recovery has to skip them; running them
  // again would repeat their inserts.
  dblib::RecoverDatabase(copy, {log});
  EXPECT_EQ(Dump(copy), Dump(FDbFile));
  std::vector<fs::path> leftovers;
  for (const auto& entry : fs::directory_iterator(FDir))
    if (entry.path().filename().string().find(".backup-") != std::string::npos)
      leftovers.push_back(entry.path());
  EXPECT_TRUE(leftovers.empty());

  // Only the renamed log can be deleted, by its bare name, once.
  for (const std::string& name : {std::string("main.db"), std::string("main.log"),
                                  "../" + fs::path(FDir).filename().string() + "/" + FRenamed,
                                  (FDir / FRenamed).string(), std::string("")})
    EXPECT_EQ(Delete(S, name), dblib::kPermissionDenied) << name;
  // Two of the refused names lead to this very file by a path, so its presence shows that the
  // refusal came before any deletion.
  EXPECT_TRUE(fs::exists(FDir / FRenamed));
  EXPECT_EQ(Delete(S, FRenamed), 0) << S.Error();
  EXPECT_FALSE(fs::exists(FDir / FRenamed));
  // A name that was deleted is treated like a name never given: permission denied, not a missing
  // file.
  EXPECT_EQ(Delete(S, FRenamed), dblib::kPermissionDenied);
}

TEST_F(BackupTest, ACopyDuringOtherWritesHoldsTheCommittedStateAndTheRenameWaitsForThem) {
  Session B{FLib};
  ASSERT_EQ(B.Connect(ConnectString()), 0) << B.Error();
  // Both rows stay uncommitted until after the backup has started, so neither the dump nor the
  // copy may contain them.
  ASSERT_EQ(B.Exec("insert into t values(10, 'ten')"), 0);
  ASSERT_EQ(B.Exec("insert into t values(11, 'eleven')"), 0);
  std::vector<std::string> before = Dump(FDbFile);
  ASSERT_EQ(Start(S), 0) << S.Error();
  // Committed before the first page is read: the copy's state is fixed by op 1 and not by the
  // reading of the pages.
  FLib.Commit(B.Ca());
  std::string copy = (FDir / "copy.db").string();
  CopyFile(S, 0, copy);
  EXPECT_EQ(Dump(copy), before) << "the copy is the state when the backup started";

  // The log's last page waits for the other connection's uncommitted work.
  ASSERT_EQ(Backup(S, 2, -2), 0);
  // Pages count from 0, so the last is one less than the count. Only this one triggers the rename,
  // which is why the pages before it succeed while B has open work.
  int last = S.Ca()->sqlerrd[2] - 1;
  ASSERT_EQ(B.Exec("insert into t values(12, 'twelve')"), 0);
  HostArea page(FLib, 1);
  PageArea(page);
  for (int p = 0; p < last; ++p)
    ASSERT_EQ(Backup(S, 6, -2, p, page.Get()), 0);
  EXPECT_EQ(Backup(S, 6, -2, last, page.Get()), dblib::kLogBusy);
  FLib.Commit(B.Ca());
  // The same page can be asked for again after a busy answer; the backup is still running and the
  // log still open.
  EXPECT_EQ(Backup(S, 6, -2, last, page.Get()), 0) << S.Error();
  std::string renamed = Detail(S);
  EXPECT_FALSE(renamed.empty());
  Backup(S, 5);
  // The transaction committed after the log was opened went on in the new log.
  dblib::RecoverDatabase(copy, {(FDir / renamed).string(), FLog});
  // The copy lacks rows 10, 11 and 12. The first two are in the renamed log and the last in the
  // new one, so recovery needs both, the older first.
  EXPECT_EQ(Dump(copy), Dump(FDbFile));

  // The connection's own uncommitted work does not hold the rename up.
  ASSERT_EQ(Start(S), 0);
  ASSERT_EQ(S.Exec("insert into t values(20, 'twenty')"), 0);
  // If the rename waited for S itself, it could never succeed, since S is the one asking; CopyFile
  // would give up after its five seconds.
  CopyFile(S, -2, (FDir / "own.log").string(), 6);
  EXPECT_FALSE(FRenamed.empty());
  Backup(S, 5);
}

TEST_F(BackupTest, ADatabaseKeepsItsLogUnderTheNameGivenOrNone) {
  Session utility(FLib);
  ASSERT_EQ(
      utility.Connect("eng=" + FEngine + ";dbn=utility_db;uid=DBA;pwd={" + FUtilityPassword + "}"),
      0);
  auto create = [&](const std::string& name, const std::string& clause) {
    return utility.Exec("CREATE DATABASE '" + (FDir / name).string() + "' DBA PASSWORD 'secret' " +
                        clause);
  };
  ASSERT_EQ(create("quiet.db", "TRANSACTION LOG OFF"), 0) << utility.Error();
  ASSERT_EQ(create("named.db", "TRANSACTION LOG ON 'journal.log'"), 0) << utility.Error();
  // The log's name may not lead out of the database's directory.
  EXPECT_EQ(create("escape.db", "TRANSACTION LOG ON '../escape.log'"), dblib::kBadArgument);
  EXPECT_EQ(create("main.db", ""), dblib::kDatabaseFileExists);
  for (const char* name : {"quiet", "named"}) {
    Session s(FLib);
    std::string file = (FDir / (std::string(name) + ".db")).string();
    ASSERT_EQ(s.Connect("eng=" + FEngine + ";dbf=" + file + ";uid=DBA;pwd=secret"), 0);
    ASSERT_EQ(s.Exec("create table q(a int primary key)"), 0);
    FLib.Commit(s.Ca());
    ASSERT_EQ(Start(s), 0);
    // Without a log op 2 on -2 finds nothing and returns 100, and the code stays in the session
    // for the test that follows.
    EXPECT_EQ(Backup(s, 2, -2), std::string(name) == "quiet" ? 100 : 0) << name;
    if (s.Code() == 0) {
      EXPECT_EQ(Detail(s), "journal.log");
    }
    Backup(s, 5);
  }
  EXPECT_FALSE(fs::exists(FDir / "quiet.log"));
  EXPECT_TRUE(fs::exists(FDir / "journal.log"));
  // The given name replaces the default one, which would have been the database's name with the
  // ending .log.
  EXPECT_FALSE(fs::exists(FDir / "named.log"));
}

TEST_F(BackupTest, OnlyOneBackupOfADatabaseRunsAndOnlyADbaRunsIt) {
  Session B{FLib};
  ASSERT_EQ(B.Connect(ConnectString()), 0);
  ASSERT_EQ(Start(S), 0);
  EXPECT_EQ(Backup(B, 1), dblib::kBackupRunning);
  S.Disconnect();
  EXPECT_EQ(Backup(B, 1), 0) << "a connection's end ends its backup";
  Backup(B, 5);
  ASSERT_EQ(B.Exec("grant connect to clerk identified by 'pw'"), 0);
  Session clerk{FLib};
  ASSERT_EQ(clerk.Connect(ConnectString("clerk", "pw")), 0);
  EXPECT_EQ(Backup(clerk, 1), dblib::kPermissionDenied);
  // A page request without a running backup is refused before the missing area matters.
  EXPECT_EQ(Backup(clerk, 3, 0, 0), dblib::kNoBackup);

  // Start also sets FPageSize, on which the three areas below depend.
  ASSERT_EQ(Start(B), 0);
  ASSERT_EQ(Backup(B, 2, 0), 0);
  int pages = B.Ca()->sqlerrd[2];
  HostArea small(FLib, 1);
  // The buffer is 100 bytes shorter than a page, so even without the length prefix the page would
  // not fit.
  PageArea(small, 524, -100);
  EXPECT_EQ(Backup(B, 3, 0, 0, small.Get()), dblib::kAreaTooSmall);
  HostArea text(FLib, 1);
  PageArea(text, 460);
  EXPECT_EQ(Backup(B, 3, 0, 0, text.Get()), dblib::kBadHostType);
  HostArea page(FLib, 1);
  PageArea(page);
  // Valid page numbers run from 0 to pages - 1, so the count itself is the first one refused.
  EXPECT_EQ(Backup(B, 3, 0, pages, page.Get()), dblib::kBadArgument);
  EXPECT_EQ(Backup(B, 3, 0, pages - 1, page.Get()), 0);
  EXPECT_EQ(Backup(B, 6, 0, 0, page.Get()), dblib::kBadArgument) << "only the log is renamed";
}

// Run in a child process: commits rows one transaction at a time through an engine of its own
// on the parent's database file.
TEST(BackupChild, DISABLED_Writes) {
  // The DISABLED_ prefix keeps this out of ordinary runs. The parent test starts it by name and
  // passes the file in the environment.
  const char* file = std::getenv("DBLIBTEST_FILE");
  ASSERT_TRUE(file);
  Library lib("dblib17.dll");
  Session s(lib);
  ASSERT_EQ(s.Connect(std::string("eng=child;dbf=") + file + ";uid=DBA;pwd=secret"), 0);
  // The keys 1000 to 1149 stay clear of the parent's 100 to 249, so no insert fails for its key.
  for (int i = 0; i < 150; ++i) {
    ASSERT_EQ(s.Exec("insert into t values(" + std::to_string(1000 + i) + ", 'child')"), 0)
        << s.Error();
    lib.Commit(s.Ca());
    ASSERT_EQ(s.Code(), 0) << s.Error();
  }
}

TEST_F(BackupTest, EnginesOfTwoProcessesKeepOneLogInTurn) {
  std::string copy = (FDir / "copy.db").string();
  CopyDatabase(FDbFile, copy);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    setenv("DBLIBTEST_FILE", FDbFile.c_str(), 1);
    // Runs this same test program afresh. SQLite connections and engine threads must not be used
    // across a fork, so the child replaces itself at once.
    execl("/proc/self/exe", "test_dblib", "--gtest_filter=BackupChild.DISABLED_Writes",
          "--gtest_also_run_disabled_tests", static_cast<char*>(nullptr));
    // Reached only if the exec failed. _exit skips the exit handlers and buffers inherited from
    // the parent, and the status 127 makes the parent's check fail.
    _exit(127);
  }
  std::string renamed;
  for (int i = 0; i < 150; ++i) {
    ASSERT_EQ(S.Exec("insert into t values(" + std::to_string(100 + i) + ", 'parent')"), 0)
        << S.Error();
    FLib.Commit(S.Ca());
    // The log is renamed while the other process goes on appending.
    if (i == 75) {
      ASSERT_EQ(Start(S), 0) << S.Error();
      CopyFile(S, -2, (FDir / "half.log").string(), 6);
      renamed = FRenamed;
      Backup(S, 5);
    }
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  // Two rows from the setup and 150 from each process make 302.
  EXPECT_EQ(C.Query("select count(*) from t"), (Rows{{"302"}}));
  ASSERT_FALSE(renamed.empty());
  // Each process's commits are spread over both logs, split at the rename, so equality needs every
  // transaction in exactly one sequence across the two files.
  dblib::RecoverDatabase(copy, {(FDir / renamed).string(), FLog});
  EXPECT_EQ(Dump(copy), Dump(FDbFile));
}

// The peak resident size of the process in kB, and its reset to the present size.
long PeakKilobytes() {
  // The sixth character ends the label, so the number is parsed from what follows; stol skips the
  // blanks and stops before the unit. Without such a line the result is -1.
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0)
      return std::stol(line.substr(6));
  return -1;
}
void ResetPeak() {
  // Writing 5 to this file makes Linux set the peak back to the present resident size. The
  // temporary stream is closed, and so written, at the end of the statement.
  std::ofstream("/proc/self/clear_refs") << "5";
}

TEST(BackupChild, DISABLED_OpensAndRecoversFromALongLog) {
  const char *file = std::getenv("DBLIBTEST_FILE"), *copy = std::getenv("DBLIBTEST_COPY"),
             *out = std::getenv("DBLIBTEST_OUT"), *engine = std::getenv("DBLIBTEST_ENGINE");
  ASSERT_TRUE(file && copy && out && engine);
  Library lib("dblib17.dll");
  Session s(lib);
  // The engine is started before the first measurement, so its own memory does not count as the
  // cost of opening the database.
  lib.StartEngine(s.Ca(), std::string("orvengine -n ") + engine);
  ASSERT_EQ(s.Code(), 0) << s.Error();
  ResetPeak();
  long before = PeakKilobytes();
  lib.StartDatabase(s.Ca(), std::string("eng=") + engine + ";dbf=" + file);
  ASSERT_EQ(s.Code(), 0) << s.Error();
  long opening = PeakKilobytes() - before;
  // The peak never falls by itself, so without a second reset the recovery would be measured
  // against the peak of the opening.
  ResetPeak();
  before = PeakKilobytes();
  dblib::RecoverDatabase(copy, {(fs::path(file).parent_path() / "main.log").string()});
  long recovery = PeakKilobytes() - before;
  std::ofstream(out) << opening << ' ' << recovery;
}

TEST_F(BackupTest, ALongLogIsReadAtOpeningAndRecoveryARecordAtATime) {
  std::string copy = (FDir / "copy.db").string();
  CopyDatabase(FDbFile, copy);
  Run({"create table big(n int primary key, b long binary)"});
  // Each round adds keys i * 1000 + 1 to i * 1000 + 1000 with 1000 random bytes each. The 48
  // transactions give about 48 MB, above the 40 MB required below.
  for (int i = 0; i < 48; ++i) {
    std::string insert = "insert into big with recursive c(x) as (select 1 union all select x + 1"
                         " from c limit 1000) select x + " +
                         std::to_string(i * 1000) + ", randomblob(1000) from c";
    ASSERT_EQ(S.Exec(insert), 0) << S.Error();
    FLib.Commit(S.Ca());
  }
  ASSERT_GT(fs::file_size(FLog), uintmax_t{40} << 20);
  // The database is stopped so that the child's engine opens it anew and reads the log while its
  // memory is measured.
  S.Disconnect();
  FLib.StopDatabase(FAdmin.Ca(), "eng=" + FEngine + ";dbn=main");
  ASSERT_EQ(FAdmin.Code(), 0) << FAdmin.Error();
  std::string out = (FDir / "peaks").string();
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    setenv("DBLIBTEST_FILE", FDbFile.c_str(), 1);
    setenv("DBLIBTEST_COPY", copy.c_str(), 1);
    setenv("DBLIBTEST_OUT", out.c_str(), 1);
    setenv("DBLIBTEST_ENGINE", (FEngine + "child").c_str(), 1);
    // AddressSanitizer would keep what is freed out of use, and resident.
    const char* asan = std::getenv("ASAN_OPTIONS");
    setenv("ASAN_OPTIONS", (std::string(asan ? asan : "") + ":quarantine_size_mb=0").c_str(), 1);
    execl("/proc/self/exe", "test_dblib",
          "--gtest_filter=BackupChild.DISABLED_OpensAndRecoversFromALongLog",
          "--gtest_also_run_disabled_tests", static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  // If the child left no file, both values stay -1, and the check for at least 0 fails instead of
  // passing as a small peak.
  long opening = -1, recovery = -1;
  std::ifstream(out) >> opening >> recovery;
  // A record of the log is about 1 MB, the log near 50 MB.
  EXPECT_GE(opening, 0);
  // The limit is 16384 kB, or 16 MB: room for several records of 1 MB but far less than the whole
  // log.
  EXPECT_LT(opening, 16 << 10) << "kB at the opening";
  EXPECT_LT(recovery, 16 << 10) << "kB at the recovery";
  EXPECT_EQ(Dump(copy), Dump(FDbFile));
}

} // namespace
} // namespace dblibtest
