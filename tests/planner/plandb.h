// A fresh coal.dat from the delivered schema in a temporary folder, for the
// tests of the run, the history window and the list views.
#pragma once

#include "planner/core/dbconnection.h"
#include "planner/core/gpublic.h"

#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <gtest/gtest.h>

// Readable texts in test failures.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace tolk {

class PlanDbTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    path = dir.filePath("coal.dat");
    QFile schema(QStringLiteral(TOLK_TEST_SCHEMA));
    ASSERT_TRUE(schema.open(QIODevice::ReadOnly));
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, schema.readAll().constData(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    gPublic::SetDatabasePath(path);
    gPublic::SetProgramFolder(dir.path());
  }
  void TearDown() override {
    Dbconnection::CloseConn();
    gPublic::SetChanMode(false);
  }

  // Runs statements on a connection of their own.
  void sql(const char* text) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
    char* err = nullptr;
    EXPECT_EQ(sqlite3_exec(db, text, nullptr, nullptr, &err), SQLITE_OK) << (err ? err : "") << " in " << text;
    sqlite3_free(err);
    sqlite3_close(db);
  }
  // The rows of a query, each as its columns joined by "|" (NULL as "-").
  QStringList rows(const char* query) {
    QStringList out;
    sqlite3* db = nullptr;
    sqlite3_open(path.toUtf8().constData(), &db);
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, query, -1, &st, nullptr) != SQLITE_OK) {
      ADD_FAILURE() << sqlite3_errmsg(db) << " in " << query;
    }
    while (st && sqlite3_step(st) == SQLITE_ROW) {
      QStringList cols;
      for (int c = 0; c < sqlite3_column_count(st); ++c) {
        const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(st, c));
        cols << (t ? QString::fromUtf8(t) : QStringLiteral("-"));
      }
      out << cols.join(u'|');
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    return out;
  }
  int count(const char* table) {
    return rows((std::string("select count(*) from ") + table).c_str()).value(0).toInt();
  }

  QTemporaryDir dir;
  QString path;
};

}  // namespace tolk
