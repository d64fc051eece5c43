// Backup and restore of the coal database: whole-file copies of coal.dat
// that never leave a half-written file under the name of either.
#pragma once

#include <QDate>
#include <QString>

namespace tolk::DataBackup {

// programFolder/bakup/yyyy-MM-dd.bak for the day.
QString BackupPath(const QString& programFolder, const QDate& day);

// Copies the database byte for byte to target through a temporary file in
// target's folder, renamed over target. False when the connection is open,
// the database is not a sound coal database (IsCoalDatabase), the folder is
// missing or not a folder, or the copy fails; target is then as it was.
bool Backup(const QString& databasePath, const QString& target);

// True when SQLite opens the file, it holds the four tables of the planner
// and it passes the integrity check.
bool IsCoalDatabase(const QString& path);

// Puts a backup in place of the database: only a sound coal database, while
// the connection is closed, copied to a temporary file beside the database,
// flushed and renamed over it. False otherwise, the database left as it was.
bool Restore(const QString& source, const QString& databasePath);

}  // namespace tolk::DataBackup
