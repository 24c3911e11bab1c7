// Qt SQL's scan: a forward-only QSqlQuery, each column read through value.
#include "BenchPeers.h"

#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <memory>
#include <stdexcept>

namespace orvbench {

namespace {

TScanTotals ScanWithQt(const std::string& file, const char* query) {
  // The driver plugins need an application object.
  static int argc = 1;
  static char name[] = "bench_asa_dataset";
  static char* argv[] = {name, nullptr};
  static const auto application = std::make_unique<QCoreApplication>(argc, argv);
  TScanTotals totals;
  {
    QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "bench");
    db.setDatabaseName(QString::fromStdString(file));
    db.setConnectOptions("QSQLITE_OPEN_READONLY");
    if (!db.open())
      throw std::runtime_error(db.lastError().text().toStdString());
    QSqlQuery rows(db);
    rows.setForwardOnly(true);
    if (!rows.exec(QString::fromUtf8(query)))
      throw std::runtime_error(rows.lastError().text().toStdString());
    while (rows.next()) {
      totals.Sum += rows.value(0).toInt();
      totals.Length += static_cast<size_t>(rows.value(1).toString().size());
      totals.Sum += rows.value(2).toDouble();
      ++totals.Rows;
    }
  }
  QSqlDatabase::removeDatabase("bench");
  return totals;
}

const bool Registered = RegisterPeerScan({"qt", ScanWithQt});

} // namespace

} // namespace orvbench
