#include "planner/core/daofunction.h"
#include "planner/core/dbconnection.h"
#include "planner/core/gpublic.h"

#include <QFile>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <gtest/gtest.h>

namespace tolk {
namespace {

// A fresh coal.dat from the delivered schema in a temporary folder.
class CoalDbTest : public ::testing::Test {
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
  }
  void TearDown() override { Dbconnection::CloseConn(); }

  // Runs one statement on a connection of its own.
  void sql(const char* text) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
    char* err = nullptr;
    EXPECT_EQ(sqlite3_exec(db, text, nullptr, nullptr, &err), SQLITE_OK) << (err ? err : "");
    sqlite3_free(err);
    sqlite3_close(db);
  }
  int64_t count(const char* where = "1=1") {
    sqlite3* db = nullptr;
    sqlite3_open(path.toUtf8().constData(), &db);
    sqlite3_stmt* st = nullptr;
    const std::string q = std::string("select count(*) from meitan where ") + where;
    sqlite3_prepare_v2(db, q.c_str(), -1, &st, nullptr);
    int64_t n = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int64(st, 0) : -1;
    sqlite3_finalize(st);
    sqlite3_close(db);
    return n;
  }

  static Mei Sample() {
    Mei m;
    m.MingCheng = QStringLiteral("焦煤'; drop table meitan; --");
    m.HuiFen = "12.5";
    m.Liu = "0";
    m.ReLiang = "0.00";
    m.neishui = "";
    m.MeiChan = "2.5";
    m.Kucun = "3000";
    m.setJiaGe(12.345);
    m.Riqi = QDateTime(QDate(2026, 3, 1), QTime(8, 30, 5));
    return m;
  }

  QTemporaryDir dir;
  QString path;
};

TEST_F(CoalDbTest, SaveWithIdZeroAddsEveryTime) {
  Mei m = Sample();
  ASSERT_TRUE(DaoFunction::SaveMei(m));
  EXPECT_EQ(m.id, 0);
  ASSERT_TRUE(DaoFunction::SaveMei(m));
  EXPECT_EQ(count(), 2);
  // The name went in as text, not as statement.
  EXPECT_EQ(count("Name like '焦煤%' and riqi='2026-03-01 08:30:05' and JiaGe=12.345"), 2);
  EXPECT_FALSE(Dbconnection::IsOpen());
}

TEST_F(CoalDbTest, LoadGivesDisplayForm) {
  ASSERT_TRUE(DaoFunction::SaveMei(Sample()));
  sql("update meitan set G=NULL, Y='abc', GuDingTan=' 7 '");
  Mei m;
  ASSERT_TRUE(DaoFunction::LoadMei(1, &m));
  EXPECT_EQ(m.MingCheng, Sample().MingCheng);
  EXPECT_EQ(m.HuiFen, "12.50");
  EXPECT_EQ(m.Liu, "0");
  EXPECT_EQ(m.ReLiang, "0");
  EXPECT_EQ(m.neishui, "");
  EXPECT_EQ(m.G, "");
  EXPECT_EQ(m.Y, "");
  EXPECT_EQ(m.gudingtan, "7.00");
  EXPECT_EQ(m.Kucun, "3000.00");
  EXPECT_EQ(m.MeiChan, "2.50");
  EXPECT_EQ(m.JiaGe(), 12.35);
  // Key and date are not read back.
  EXPECT_EQ(m.id, 0);
  EXPECT_EQ(m.Riqi, Mei::ZeroDate());
}

TEST_F(CoalDbTest, PriceEmptyOrNotANumberLoadsZero) {
  ASSERT_TRUE(DaoFunction::SaveMei(Sample()));
  ASSERT_TRUE(DaoFunction::SaveMei(Sample()));
  sql("update meitan set JiaGe=NULL where id=1");
  sql("update meitan set JiaGe='abc' where id=2");
  Mei m;
  ASSERT_TRUE(DaoFunction::LoadMei(1, &m));
  EXPECT_EQ(m.JiaGe(), 0.0);
  ASSERT_TRUE(DaoFunction::LoadMei(2, &m));
  EXPECT_EQ(m.JiaGe(), 0.0);
}

TEST_F(CoalDbTest, SaveWithIdOverwritesEveryColumn) {
  ASSERT_TRUE(DaoFunction::SaveMei(Sample()));
  Mei m;
  m.id = 1;
  m.MingCheng = "B";
  m.setJiaGe(7);
  m.Riqi = QDateTime(QDate(2027, 1, 2), QTime(3, 4, 5));
  ASSERT_TRUE(DaoFunction::SaveMei(m));
  EXPECT_EQ(count(), 1);
  EXPECT_EQ(count("id=1 and Name='B' and HuiFen='' and kucun='' and JiaGe=7 and riqi='2027-01-02 03:04:05'"), 1);
}

TEST_F(CoalDbTest, VanishedRowFailsTheSave) {
  Mei m = Sample();
  m.id = 42;
  EXPECT_FALSE(DaoFunction::SaveMei(m));
  EXPECT_EQ(count(), 0);
  EXPECT_FALSE(Dbconnection::LastError().isEmpty());
}

TEST_F(CoalDbTest, MissingIdLoadsEmptyRecord) {
  Mei m = Sample();
  ASSERT_TRUE(DaoFunction::LoadMei(99, &m));
  EXPECT_EQ(m.MingCheng, "");
  EXPECT_EQ(m.HuiFen, "");
  EXPECT_EQ(m.JiaGe(), 0.0);
}

TEST_F(CoalDbTest, DeleteRemovesOneRow) {
  ASSERT_TRUE(DaoFunction::SaveMei(Sample()));
  ASSERT_TRUE(DaoFunction::SaveMei(Sample()));
  ASSERT_TRUE(DaoFunction::DeleteMei(1));
  EXPECT_EQ(count(), 1);
  EXPECT_EQ(count("id=2"), 1);
}

TEST_F(CoalDbTest, OpenTwiceOpensOnce) {
  ASSERT_TRUE(Dbconnection::OpenConn());
  sqlite3* first = Dbconnection::Handle();
  ASSERT_TRUE(Dbconnection::OpenConn());
  EXPECT_EQ(Dbconnection::Handle(), first);
  Dbconnection::CloseConn();
  EXPECT_FALSE(Dbconnection::IsOpen());
  Dbconnection::CloseConn();  // nothing to close
  ASSERT_TRUE(Dbconnection::OpenConn());
  EXPECT_TRUE(Dbconnection::IsOpen());
}

TEST_F(CoalDbTest, MissingOrDamagedDatabaseFails) {
  gPublic::SetDatabasePath(dir.filePath("none.dat"));
  Mei m;
  EXPECT_FALSE(DaoFunction::LoadMei(1, &m));
  EXPECT_FALSE(QFile::exists(dir.filePath("none.dat")));  // never created
  EXPECT_FALSE(Dbconnection::IsOpen());

  QFile junk(dir.filePath("junk.dat"));
  ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
  junk.write(QByteArray(4096, 'j'));
  junk.close();
  gPublic::SetDatabasePath(junk.fileName());
  EXPECT_FALSE(DaoFunction::SaveMei(Sample()));
  EXPECT_FALSE(Dbconnection::IsOpen());
  EXPECT_TRUE(Dbconnection::FailureMessage().startsWith(QStringLiteral("数据库操作失败：")));
}

TEST_F(CoalDbTest, LockedDatabaseFails) {
  sqlite3* holder = nullptr;
  ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &holder), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(holder, "begin exclusive", nullptr, nullptr, nullptr), SQLITE_OK);
  EXPECT_FALSE(DaoFunction::SaveMei(Sample()));
  EXPECT_FALSE(Dbconnection::IsOpen());
  sqlite3_exec(holder, "rollback", nullptr, nullptr, nullptr);
  sqlite3_close(holder);
  EXPECT_TRUE(DaoFunction::SaveMei(Sample()));
}

TEST(DeliveredCoalDat, SampleCoalsInDisplayForm) {
  gPublic::SetDatabasePath(QStringLiteral(TOLK_TEST_COALDAT));
  Mei m;
  ASSERT_TRUE(DaoFunction::LoadMei(1, &m));
  EXPECT_EQ(m.MingCheng, QStringLiteral("焦煤A"));
  EXPECT_EQ(m.Liu, "0.55");
  EXPECT_EQ(m.HuiFen, "10.20");
  EXPECT_EQ(m.ReLiang, "6900.00");
  EXPECT_EQ(m.fenxiji, "");
  EXPECT_EQ(m.Huishou, "");
  EXPECT_EQ(m.MeiChan, "2.50");
  EXPECT_EQ(m.JiaGe(), 1650.0);
  ASSERT_TRUE(DaoFunction::LoadMei(6, &m));
  EXPECT_EQ(m.MingCheng, QStringLiteral("贫瘦煤F"));
  EXPECT_EQ(m.Y, "5.00");
  EXPECT_EQ(m.JiaGe(), 980.0);
  ASSERT_TRUE(DaoFunction::LoadMei(7, &m));
  EXPECT_EQ(m.MingCheng, "");
}

}  // namespace
}  // namespace tolk
