// Qt SQL: a forward-only QSqlQuery, each column read through value; inserts through a prepared
// query with bound values.
#include "Peers.h"

#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <memory>

namespace peers {

namespace {

// The driver plugins need an application object.
void NeedApplication() {
  static int argc = 1;
  static char name[] = "peers";
  static char* argv[] = {name, nullptr};
  static const auto application = std::make_unique<QCoreApplication>(argc, argv);
}

void Check(bool done, const QSqlQuery& query) {
  if (!done)
    throw std::runtime_error(query.lastError().text().toStdString());
}

// Runs body with a database named file, opened with options, and removes it afterwards.
template <class Body>
double WithDatabase(const std::string& file, const char* options, Body body) {
  NeedApplication();
  double seconds = 0;
  {
    QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "peers");
    db.setDatabaseName(QString::fromStdString(file));
    db.setConnectOptions(options);
    if (!db.open())
      throw std::runtime_error(db.lastError().text().toStdString());
    seconds = body(db);
  }
  QSqlDatabase::removeDatabase("peers");
  return seconds;
}

void Read(const QSqlQuery& rows, TTotals& totals) {
  totals.Add(rows.value(0).toInt(), static_cast<size_t>(rows.value(1).toString().size()),
             rows.value(2).toDouble(), static_cast<size_t>(rows.value(3).toString().size()));
}

double Select(const TFiles& files, const char* sql, bool all) {
  return WithDatabase(files.Data, "QSQLITE_OPEN_READONLY", [&](QSqlDatabase& db) {
    TWatch watch;
    TTotals totals;
    QSqlQuery rows(db);
    rows.setForwardOnly(true);
    Check(rows.exec(QString::fromUtf8(sql)), rows);
    while (rows.next()) {
      Read(rows, totals);
      if (!all)
        break;
    }
    const double seconds = watch.Seconds();
    CheckRows("qt", totals.Rows, all ? files.Rows : 1);
    return seconds;
  });
}

double Scan(const TFiles& files) {
  return Select(files, kScan, true);
}
double First(const TFiles& files) {
  return Select(files, kOrdered, false);
}

double Insert(const TFiles& files) {
  return WithDatabase(files.Scratch + "/qt.db", "", [&](QSqlDatabase& db) {
    QSqlQuery setup(db);
    Check(setup.exec("pragma journal_mode = wal"), setup);
    Check(setup.exec("pragma synchronous = full"), setup);
    Check(setup.exec(kCreateInserts), setup);
    TWatch watch;
    db.transaction();
    QSqlQuery insert(db);
    Check(insert.prepare(kInsert), insert);
    for (int n = 1; n <= files.Rows; ++n) {
      insert.bindValue(0, n);
      insert.bindValue(1, QString::fromStdString(InsertName(n)));
      insert.bindValue(2, InsertAmount(n));
      insert.bindValue(3, QString::fromStdString(InsertNote(n)));
      Check(insert.exec(), insert);
    }
    db.commit();
    const double seconds = watch.Seconds();
    insert.finish();
    Check(setup.exec("drop table ins"), setup);
    return seconds;
  });
}

const bool Registered = RegisterPeer({"Qt SQL, forward only", Scan, Insert, First, {}, {}});

} // namespace

} // namespace peers
