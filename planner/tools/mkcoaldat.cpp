// Writes the delivered coal.dat: the schema, then the sample coals in the
// display form of values, each saved as the coal entry would save it.
//   mkcoaldat SCHEMA.sql SAMPLE.tsv OUT.dat
#include "planner/core/commonfunction.h"
#include "planner/core/daofunction.h"
#include "planner/core/dbconnection.h"
#include "planner/core/gpublic.h"

#include <QDateTime>
#include <QFile>
#include <QStringList>

#include <sqlite3.h>

#include <cstdio>

// Builds the database in two stages: plain SQLite creates the tables from the schema, then the
// planner's own data layer fills them. Each sample line must carry 17 tab-separated fields: the
// name, fifteen values normalised by FormatNum, and the price. Blank lines and lines starting with
// # are skipped. The first bad line or failed save ends the run with 1, and rows saved before it
// stay in the output file.
int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: mkcoaldat SCHEMA.sql SAMPLE.tsv OUT.dat\n");
    return 2;
  }
  QFile schema(QString::fromLocal8Bit(argv[1])), sample(QString::fromLocal8Bit(argv[2]));
  if (!schema.open(QIODevice::ReadOnly) || !sample.open(QIODevice::ReadOnly)) {
    std::fprintf(stderr, "mkcoaldat: cannot read %s or %s\n", argv[1], argv[2]);
    return 1;
  }
  const QString out = QString::fromLocal8Bit(argv[3]);
  // sqlite3_open would reuse an existing file, so old tables and rows would meet the new schema.
  QFile::remove(out);
  sqlite3* db = nullptr;
  if (sqlite3_open(argv[3], &db) != SQLITE_OK ||
      sqlite3_exec(db, schema.readAll().constData(), nullptr, nullptr, nullptr) != SQLITE_OK) {
    // The message belongs to the connection, so it is read before the close.
    std::fprintf(stderr, "mkcoaldat: %s\n", db ? sqlite3_errmsg(db) : "cannot open");
    sqlite3_close(db);
    return 1;
  }
  // The raw connection is finished before the data layer is pointed at the same file.
  sqlite3_close(db);

  tolk::gPublic::SetDatabasePath(out);
  const QDateTime now = QDateTime::currentDateTime();
  const QStringList lines = QString::fromUtf8(sample.readAll()).split(QLatin1Char('\n'));
  using tolk::CommonFunction::FormatNum;
  for (const QString& line : lines) {
    if (line.trimmed().isEmpty() || line.startsWith(QLatin1Char('#'))) continue;
    const QStringList f = line.split(QLatin1Char('\t'));
    if (f.size() != 17) {
      std::fprintf(stderr, "mkcoaldat: expected 17 fields in: %s\n", line.toUtf8().constData());
      return 1;
    }
    tolk::Mei m;
    m.MingCheng = f[0];
    QString* values[] = {&m.neishui, &m.ShuiFen, &m.ReLiang, &m.GaoWeiReLiang, &m.Liu,
                         &m.HuiFen,  &m.HuiFaFen, &m.HuiFaFenVdaf, &m.G, &m.Y,
                         &m.gudingtan, &m.kemoxing, &m.huirongdian, &m.Kucun, &m.MeiChan};
    for (int i = 0; i < 15; ++i) *values[i] = FormatNum(f[i + 1]);
    // A price that does not parse is stored as 0.
    m.setJiaGe(tolk::CommonFunction::ParseNumber(f[16]).value_or(0.0));
    m.Riqi = now;
    if (!tolk::DaoFunction::SaveMei(m)) {
      std::fprintf(stderr, "mkcoaldat: %s\n", tolk::Dbconnection::LastError().toUtf8().constData());
      return 1;
    }
  }
  return 0;
}
