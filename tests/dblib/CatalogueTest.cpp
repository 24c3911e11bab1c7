// The sys catalogue and the dialect the system's own queries use: owner-qualified and
// three-part names, "if ... endif", the catalogue queries the driver and the framework send.
#include "Cursors.h"

namespace dblibtest {
namespace {

class CatalogueTest : public CursorFixture {
protected:
  void SetUp() override {
    CursorFixture::SetUp();
    Run({"grant connect to clerk identified by 'pw'",
         "create table parts(id int primary key, name varchar(20), price double)",
         "create table orders(no int, line int, part int, primary key(no, line))",
         "create view cheap as select id, name from parts where price < 10"});
    ASSERT_EQ(Clerk.Connect(ConnectString("clerk", "pw")), 0) << Clerk.Error();
    ASSERT_EQ(Clerk.Exec("create table notes(n int)"), 0);
    FLib.Commit(Clerk.Ca());
  }
  Rows WithTable(const std::string& sql, const std::string& table) {
    HostArea host(FLib, 1);
    host.Text(table);
    return C.Query(sql, 2, host.Get());
  }
  Session Clerk{FLib};
};

TEST_F(CatalogueTest, TheCatalogueQueriesOfTheSystem) {
  const char* tables = "select user_name, table_name from sys.systable, sys.sysuserperms where"
                       " creator=user_id and table_type='BASE'";
  EXPECT_EQ(C.Query(std::string(tables) + "\r\n order by 1,2"),
            (Rows{{"clerk", "notes"}, {"DBA", "orders"}, {"DBA", "parts"}}));
  EXPECT_EQ(C.Query(std::string(tables) + "\r\n and creator=1\r\n order by 1,2"),
            (Rows{{"DBA", "orders"}, {"DBA", "parts"}}))
      << "user 1 is the first DBA";

  const char* columns = "select column_name from sys.systable st, sys.syscolumn sc,"
                        " sys.sysuserperms up where st.table_id=sc.table_id and creator=user_id"
                        " and table_name=:table_name ";
  EXPECT_EQ(WithTable(std::string(columns) + "order by column_id", "PARTS"),
            (Rows{{"id"}, {"name"}, {"price"}}))
      << "names compare without regard to case";
  EXPECT_EQ(WithTable(std::string(columns) + "and user_name='clerk' order by column_id", "parts"),
            Rows{});
  EXPECT_EQ(WithTable(std::string(columns) + "order by column_id", "cheap"),
            (Rows{{"id"}, {"name"}}));

  const char* keys = "select column_name from sys.syscolumn, sys.systable where"
                     " (sys.systable.table_id=sys.syscolumn.table_id) and"
                     " (sys.systable.table_name=:table_name) and (pkey='Y')";
  EXPECT_EQ(WithTable(keys, "orders"), (Rows{{"no"}, {"line"}}));
  EXPECT_EQ(WithTable(keys, "parts"), (Rows{{"id"}}));

  EXPECT_EQ(C.Query("select user_name, proc_name from sys.sysprocedure, sys.sysuserperms where"
                    " creator=user_id order by 1,2"),
            (Rows{{"SYS", "ov_alert_clear"},
                  {"SYS", "ov_alert_receive"},
                  {"SYS", "ov_alert_send"},
                  {"SYS", "ov_alert_stop"},
                  {"SYS", "ov_alert_subscribe"},
                  {"SYS", "ov_alert_unsubscribe"}}))
      << "no procedures yet but the system's";
  int16_t parameters = C.Prepare(kParameterQuery);
  ASSERT_NE(parameters, 0) << S.Error();
  HostArea described(FLib, 3);
  ASSERT_EQ(C.Describe(parameters, described.Get(), 1), 0);
  EXPECT_EQ(std::string(described.Var(1).sqlname.data), "parm_type");
  EXPECT_EQ(described.Var(1).sqltype & ~1, 496) << "an integer, typed through the nested ifs";
  EXPECT_EQ(std::string(described.Var(2).sqlname.data), "data_type");

  EXPECT_EQ(C.Query("select user_id, user_name from sys.sysuserperms order by 1"),
            (Rows{{"0", "SYS"}, {"1", "DBA"}, {"2", "clerk"}}));
  EXPECT_EQ(C.Query("select * from sys.sysuserperms where user_id = 1"), (Rows{{"1", "DBA"}}))
      << "no passwords in the catalogue";
  EXPECT_EQ(C.Query("select count(*) from sys.dummy"), (Rows{{"1"}}));
}

TEST_F(CatalogueTest, OwnersQualifyTablesAndThreePartNamesColumns) {
  Run({"insert into parts values(1, 'bolt', 0.5), (2, 'nut', 12)"});
  EXPECT_EQ(C.Query("select DBA.parts.name from dba.parts where DBA.parts.id = 1"),
            (Rows{{"bolt"}}));
  EXPECT_EQ(C.Prepare("select name from clerk.parts"), 0);
  EXPECT_EQ(C.Code(), dblib::kTableNotFound) << "the table belongs to another owner";
  EXPECT_EQ(C.Prepare("select * from nobody.parts"), 0);
  EXPECT_EQ(C.Code(), dblib::kTableNotFound);

  EXPECT_EQ(S.Exec("create table clerk.inbox(m varchar(10))"), 0) << S.Error();
  EXPECT_EQ(Clerk.Exec("create table DBA.stolen(x int)"), dblib::kPermissionDenied);
  FLib.Commit(S.Ca());
  EXPECT_EQ(C.Query("select user_name from sys.systable, sys.sysuserperms where creator=user_id"
                    " and table_name='inbox'"),
            (Rows{{"clerk"}}))
      << "created for its owner";
  EXPECT_EQ(S.Exec("drop table clerk.inbox"), 0);
  FLib.Commit(S.Ca());
  EXPECT_EQ(C.Query("select count(*) from sys.systable where table_name='inbox'"), (Rows{{"0"}}));

  // A definition rolled back leaves the catalogue as it was.
  EXPECT_EQ(S.Exec("create table gone(g int)"), 0);
  FLib.Rollback(S.Ca());
  EXPECT_EQ(C.Query("select count(*) from sys.systable where table_name='gone'"), (Rows{{"0"}}));
}

TEST_F(CatalogueTest, DroppingAViewThatAnotherViewUsesKeepsTheCatalogueWhole) {
  Run({"create view v1 as select id, name from parts", "create view v3 as select name from v1"});
  EXPECT_EQ(S.Exec("drop view v1"), 0) << S.Error();
  FLib.Commit(S.Ca());
  const char* columns = "select column_name from sys.systable st, sys.syscolumn sc where"
                        " st.table_id=sc.table_id and table_name=:table_name order by column_id";
  EXPECT_EQ(WithTable(columns, "parts"), (Rows{{"id"}, {"name"}, {"price"}}));
  EXPECT_EQ(WithTable(columns, "v3"), (Rows{{"name"}})) << "the dangling view keeps its columns";
  EXPECT_EQ(C.Query("select table_name from sys.systable where table_name like 'v%'"),
            (Rows{{"v3"}}));
  EXPECT_EQ(S.Exec("select * from v3"), dblib::kTableNotFound) << "using it fails";
  EXPECT_NE(S.Error().find("v1"), std::string::npos) << S.Error();
  EXPECT_EQ(S.Exec("create table later(x int)"), 0) << "later definitions work: " << S.Error();
  EXPECT_EQ(S.Exec("create table later(y int)"), dblib::kItemExists)
      << "a failed definition takes back only itself";
  FLib.Commit(S.Ca());
  EXPECT_EQ(WithTable(columns, "later"), (Rows{{"x"}}));
  EXPECT_EQ(WithTable(columns, "orders"), (Rows{{"no"}, {"line"}, {"part"}}));
  EXPECT_EQ(S.Exec("drop view v3"), 0);
}

TEST_F(CatalogueTest, IfExpressionsNestAndServeEveryClause) {
  Run({"insert into parts values(1, 'bolt', 0.5), (2, 'nut', 12), (3, 'gear', null)"});
  EXPECT_EQ(C.Query("select id, if price < 1 then 'cheap' elseif price < 20 then 'fair' else"
                    " 'unknown' endif, if price is null then 'none' endif from parts order by"
                    " if id = 3 then 0 else id endif"),
            (Rows{{"3", "unknown", "none"}, {"1", "cheap", "NULL"}, {"2", "fair", "NULL"}}));
  EXPECT_EQ(C.Query("select name from parts where if price > 10 then 1 else 0 endif = 1"),
            (Rows{{"nut"}}));
  EXPECT_EQ(S.Exec("create table if not exists parts(x int)"), 0) << S.Error();
  EXPECT_EQ(S.Exec("drop table if exists absent"), 0) << S.Error();
  EXPECT_EQ(S.Exec("update parts set name = if id = 1 then 'BOLT' else name endif"), 0);
  EXPECT_EQ(C.Query("select name from parts where id = 1"), (Rows{{"BOLT"}}));
}

} // namespace
} // namespace dblibtest
