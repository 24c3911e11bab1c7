// Connection variables: the long-value transfer the driver runs (create, set empty, append
// pieces, read through host entries of type 600, drop), binary safety and NULL operands.
#include "Cursors.h"

namespace dblibtest {
namespace {

// Builds long values in connection variables, moves them through inserts, queries and calls, and
// compares what comes back with what went in. Fill sends a value up in pieces through one prepared
// append, and ReadLong brings one back through a cursor, also in pieces. Both work on the session
// that the fixture holds, so a variable made in one step is there for the next until it is
// dropped. Every test starts with an empty docs table.
class VariablesTest : public CursorFixture {
protected:
  void SetUp() override {
    CursorFixture::SetUp();
    Run({"create table docs(k int primary key, data long binary, memo long varchar)"});
  }
  // Fills a variable as the driver does: empty, then appended piece by piece.
  void Fill(const std::string& name, const std::string& value, size_t piece) {
    ASSERT_EQ(S.Exec("create variable " + name + " long binary"), 0) << S.Error();
    ASSERT_EQ(S.Exec("set " + name + "=''"), 0) << S.Error();
    int16_t append = C.Prepare("set " + name + "=" + name + " || :blob_host");
    ASSERT_NE(append, 0) << S.Error();
    size_t done = 0;
    // The body runs at least once, so an empty value still executes one append. With pieces of
    // 32765, 70000 bytes go as 32765, 32765 and 4470.
    do {
      HostArea chunk(FLib, 1);
      size_t n = std::min(piece, value.size() - done);
      if (n == 0)
        chunk.Null(1, 524);
      else
        chunk.Binary(value.substr(done, n));
      ASSERT_EQ(C.Execute(append, chunk.Get(), nullptr), 0) << S.Error();
      done += n;
    } while (done < value.size());
    C.Drop(append);
  }
  // Reads one column of the first row in pieces, each asked for at the offset already collected.
  // It uses EXPECT throughout, because a fatal ASSERT cannot stand in a function that returns a
  // value.
  std::string ReadLong(const std::string& sql, unsigned column) {
    std::string cursor = C.OpenQuery(sql);
    EXPECT_FALSE(cursor.empty()) << S.Error();
    EXPECT_EQ(C.Fetch(cursor, 1, 1), 0);
    HostArea piece(FLib, 1);
    piece.Bind(0, 524, 32767);
    piece.Get()->sqld = 1;
    std::string value;
    int32_t code;
    // Code 101 means that more of the value follows; 0 ends the loop, as does any error, which the
    // check after it reports.
    do {
      code = C.GetData(cursor, column, static_cast<int32_t>(value.size()), piece.Get());
      value += piece.TextAt(0);
    } while (code == 101);
    EXPECT_EQ(code, 0);
    // NULL comes back as the word NULL, which keeps it apart from an empty value.
    if (piece.Indicator(0) < 0)
      value = "NULL";
    C.Close(cursor);
    return value;
  }
};

TEST_F(VariablesTest, LongValuesTravelThroughVariablesByteForByte) {
  std::string bytes;
  // The bytes run from 0 to 250, so they include zero bytes and values above 127. 251 does not
  // divide the piece size: the second piece starts with 135, and a lost or repeated piece would
  // show.
  for (int i = 0; i < 70000; ++i)
    bytes += static_cast<char>(i % 251);
  Fill("blobparam1", bytes, 32765);
  Fill("blobparam2", "a text\nwith a line", 5);
  Fill("blobparam3", "", 32765);
  int16_t insert = C.Prepare("insert into docs values(?, ?, ?)");
  HostArea in(FLib, 3);
  // The entries carry the variables' names, not their data; the insert takes the values from the
  // variables.
  in.Int(1).VariableName("blobparam1").VariableName("blobparam2");
  ASSERT_EQ(C.Execute(insert, in.Get(), nullptr), 0) << S.Error();
  HostArea empty(FLib, 3);
  empty.Int(2).VariableName("blobparam3").VariableName("blobparam3");
  ASSERT_EQ(C.Execute(insert, empty.Get(), nullptr), 0) << S.Error();
  // The variables go before the reads, so the values compared below can only come from the table.
  for (const char* name : {"blobparam1", "blobparam2", "blobparam3"}) {
    EXPECT_EQ(S.Exec(std::string("drop variable ") + name), 0);
    EXPECT_EQ(C.Errd2(), 0) << "the driver reads the insert's count after the drops";
  }
  FLib.Commit(S.Ca());

  EXPECT_EQ(ReadLong("select data from docs where k = 1", 1), bytes);
  EXPECT_EQ(ReadLong("select memo from docs where k = 1", 1), "a text\nwith a line");
  EXPECT_EQ(C.Query("select typeof(memo), typeof(data) from docs where k = 1"),
            (Rows{{"text", "blob"}}))
      << "bytes become text for a character column";
  EXPECT_EQ(C.Query("select length(data), memo is null, data is null from docs where k = 2"),
            (Rows{{"0", "0", "0"}}))
      << "an empty value appended as NULL stays empty, not NULL";
}

// An output entry of type 600 names a connection variable, which takes the whole value: from
// a query's row and from a call's out parameters, NULL as NULL.
TEST_F(VariablesTest, OutputsNamingAVariableTakeTheWholeValue) {
  std::string bytes;
  for (int i = 0; i < 100000; ++i)
    bytes += static_cast<char>(i % 253);
  Fill("blobparam1", bytes, 32765);
  Run({"create procedure twice(in v long binary, out t long varchar, out n long varchar) "
       "begin set t = v || v; set n = null; end"});
  ASSERT_EQ(S.Exec("create variable blobout1 long binary"), 0) << S.Error();
  ASSERT_EQ(S.Exec("create variable blobout2 long binary"), 0) << S.Error();

  int16_t call = C.Prepare("call twice(blobparam1, :t, :n)");
  ASSERT_NE(call, 0) << S.Error();
  // The input area holds NULLs for :t and :n; blobparam1 is named in the SQL itself and takes no
  // entry.
  HostArea in(FLib, 2);
  in.Null(1).Null(1);
  HostArea out(FLib, 2);
  out.VariableName("blobout1").VariableName("blobout2");
  ASSERT_EQ(C.Execute(call, in.Get(), out.Get()), 0) << S.Error();
  EXPECT_EQ(out.Indicator(0), 0);
  EXPECT_EQ(out.Indicator(1), -1);
  EXPECT_EQ(ReadLong("select blobout1", 1), bytes + bytes);
  EXPECT_EQ(C.Query("select blobout2 is null"), (Rows{{"1"}}));

  int16_t query = C.Prepare("select blobparam1, 'short'");
  HostArea row(FLib, 2);
  // blobout2 is NULL after the call, so the value read from it below must come from this query.
  row.VariableName("blobout2");
  row.Bind(1, 460, 10);
  row.Get()->sqld = 2;
  ASSERT_EQ(C.Execute(query, nullptr, row.Get()), 0) << S.Error();
  EXPECT_EQ(ReadLong("select blobout2", 1), bytes);
  EXPECT_EQ(row.TextAt(1), "short");

  HostArea missing(FLib, 1);
  missing.VariableName("nosuchvariable");
  EXPECT_EQ(C.Execute(query, nullptr, missing.Get()), dblib::kVariableNotFound);
}

TEST_F(VariablesTest, AppendingTreatsNullAsEmptyAndKeepsOtherTypes) {
  ASSERT_EQ(S.Exec("create variable v long binary"), 0);
  EXPECT_EQ(S.Eval("v is null"), "1") << "a new variable is NULL";
  // v starts as NULL, so both it and the literal null count as empty, and 12 is joined as text.
  ASSERT_EQ(S.Exec("set v = v || 'a' || null || 12"), 0) << S.Error();
  EXPECT_EQ(S.Eval("v"), "a12");
  ASSERT_EQ(S.Exec("set v = null"), 0);
  EXPECT_EQ(S.Eval("v is null"), "1");
  ASSERT_EQ(S.Exec("create variable n int"), 0);
  ASSERT_EQ(S.Exec("set n = 40 + 2"), 0);
  EXPECT_EQ(S.Eval("n + 1"), "43") << "a variable can be read in expressions";
  Run({"create table shadow(n int)", "insert into shadow values(7)"});
  EXPECT_EQ(C.Query("select n from shadow"), (Rows{{"7"}})) << "a column comes before a variable";

  Session other(FLib);
  ASSERT_EQ(other.Connect(ConnectString()), 0);
  EXPECT_EQ(other.Exec("set v = 'x'"), dblib::kVariableNotFound) << "variables are per connection";
  EXPECT_EQ(other.Exec("create variable v long binary"), 0);
}

TEST_F(VariablesTest, VariableErrors) {
  ASSERT_EQ(S.Exec("create variable v long binary"), 0);
  // The name differs only in case and still clashes.
  EXPECT_EQ(S.Exec("create variable V long binary"), dblib::kItemExists);
  EXPECT_EQ(S.Exec("create variable w nosuchtype"), 0) << "unknown types take an affinity";
  EXPECT_EQ(S.Exec("create variable x"), dblib::kSyntaxError);
  EXPECT_EQ(S.Exec("drop variable nosuch"), dblib::kVariableNotFound);
  EXPECT_EQ(S.Exec("drop variable if exists nosuch"), 0);
  EXPECT_EQ(S.Exec("set nosuch = 1"), dblib::kVariableNotFound);
  EXPECT_EQ(S.Exec("set v 1"), dblib::kSyntaxError);
  int16_t insert = C.Prepare("insert into docs values(1, ?, null)");
  HostArea in(FLib, 1);
  in.VariableName("nosuch");
  EXPECT_EQ(C.Execute(insert, in.Get(), nullptr), dblib::kVariableNotFound);
  // The refused insert left no row behind.
  EXPECT_EQ(S.Eval("(select count(*) from docs)"), "0");
}

} // namespace
} // namespace dblibtest
