#include "planner/core/databackup.h"

#include "planner/core/dbconnection.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <sqlite3.h>

namespace tolk::DataBackup {
namespace {

// The tables every coal database holds.
constexpr const char* kTables[] = {"meitan", "lishi_fangan", "lishi_peibibiao", "lishi_meitan"};

// Copies source over target through QSaveFile: a temporary file in target's
// folder, flushed to disk and renamed over target only when complete.
bool CopyOver(const QString& source, const QString& target) {
  if (!QFileInfo(QFileInfo(target).absolutePath()).isDir()) return false;
  QFile in(source);
  if (!in.open(QIODevice::ReadOnly)) return false;
  QSaveFile out(target);
  out.setDirectWriteFallback(false);
  if (!out.open(QIODevice::WriteOnly)) return false;
  char buf[1 << 16];
  for (;;) {
    const qint64 n = in.read(buf, sizeof buf);
    if (n < 0) {
      out.cancelWriting();
      return false;
    }
    if (n == 0) break;
    if (out.write(buf, n) != n) {
      out.cancelWriting();
      return false;
    }
  }
  return out.commit();
}

}  // namespace

QString BackupPath(const QString& programFolder, const QDate& day) {
  return QDir(programFolder).filePath(QStringLiteral("bakup/") + day.toString(QStringLiteral("yyyy-MM-dd")) +
                                      QStringLiteral(".bak"));
}

bool Backup(const QString& databasePath, const QString& target) {
  // The file is copied whole; a connection held open could be writing it.
  if (Dbconnection::IsOpen()) return false;
  // A day's backup may be the only good copy left: a damaged or foreign
  // database never takes its place.
  if (!IsCoalDatabase(databasePath)) return false;
  return CopyOver(databasePath, target);
}

bool IsCoalDatabase(const QString& path) {
  if (!QFileInfo(path).isFile()) return false;
  sqlite3* db = nullptr;
  const QByteArray name = path.toUtf8();
  if (sqlite3_open_v2(name.constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    return false;
  }
  bool sound = true;
  for (const char* table : kTables) {
    sqlite3_stmt* st = nullptr;
    sound = sqlite3_prepare_v2(db, "select 1 from sqlite_master where type='table' and lower(name)=?", -1, &st,
                               nullptr) == SQLITE_OK;
    if (sound) {
      sqlite3_bind_text(st, 1, table, -1, SQLITE_STATIC);
      sound = sqlite3_step(st) == SQLITE_ROW;
    }
    sqlite3_finalize(st);
    if (!sound) break;
  }
  if (sound) {
    // One row "ok" is a sound file; anything else lists its faults.
    sqlite3_stmt* st = nullptr;
    sound = sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &st, nullptr) == SQLITE_OK &&
            sqlite3_step(st) == SQLITE_ROW &&
            QByteArray(reinterpret_cast<const char*>(sqlite3_column_text(st, 0))) == "ok" &&
            sqlite3_step(st) == SQLITE_DONE;
    sqlite3_finalize(st);
  }
  sqlite3_close(db);
  return sound;
}

bool Restore(const QString& source, const QString& databasePath) {
  if (Dbconnection::IsOpen()) return false;
  if (!IsCoalDatabase(source)) return false;
  return CopyOver(source, databasePath);
}

}  // namespace tolk::DataBackup
