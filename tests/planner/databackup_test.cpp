#include "planner/app/frmmain.h"
#include "planner/app/prompter.h"
#include "planner/core/databackup.h"
#include "planner/core/dbconnection.h"

#include "plandb.h"
#include "testprompter.h"

#include <QAction>
#include <QDate>
#include <QDir>
#include <QFile>

#include <functional>
#include <memory>

namespace tolk {
namespace {

QByteArray Bytes(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(missing)");
}

void Write(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(bytes);
}

class BackupTest : public PlanDbTest {
 protected:
  void SetUp() override {
    PlanDbTest::SetUp();
    QDir(dir.path()).mkdir("bakup");
    sql("insert into meitan (Name, JiaGe) values ('焦煤A', 1650)");
    SetPrompter(&prompter);
  }
  void TearDown() override {
    win.reset();
    SetPrompter(nullptr);
    PlanDbTest::TearDown();
  }
  void menu(const char* name) {
    if (!win) win = std::make_unique<FrmMain>();
    win->findChild<QAction*>(name)->trigger();
  }
  QString today() { return DataBackup::BackupPath(dir.path(), QDate::currentDate()); }

  TestPrompter prompter;
  std::unique_ptr<FrmMain> win;
};

TEST_F(BackupTest, TwoBackupsOnOneDayLeaveOneFileWithTheLaterCopy) {
  EXPECT_EQ(DataBackup::BackupPath("/p", QDate(2026, 3, 5)), "/p/bakup/2026-03-05.bak");
  menu("munSJBF");
  sql("insert into meitan (Name, JiaGe) values ('肥煤B', 1580)");
  menu("munSJBF");
  const QString msg = "提示|" + QString::number(int(MsgIcon::Information)) + "|数据已备份到  " + today();
  EXPECT_EQ(prompter.lines, QStringList({msg, msg}));
  EXPECT_EQ(QDir(dir.filePath("bakup")).entryList(QDir::Files | QDir::Hidden), QStringList{QFileInfo(today()).fileName()});
  EXPECT_EQ(Bytes(today()), Bytes(path));
}

TEST_F(BackupTest, BackupFailsWithoutFolderOrWhileTheDatabaseIsHeldOpen) {
  const QString failure = "运行错误|" + QString::number(int(MsgIcon::Exclamation)) + "|不能完成数据备份！";
  ASSERT_TRUE(Dbconnection::OpenConn());
  menu("munSJBF");
  Dbconnection::CloseConn();
  EXPECT_FALSE(QFile::exists(today()));
  // A file where the folder should be.
  ASSERT_TRUE(QDir(dir.path()).rmdir("bakup"));
  Write(dir.filePath("bakup"), "not a folder");
  menu("munSJBF");
  QFile::remove(dir.filePath("bakup"));
  menu("munSJBF");
  EXPECT_EQ(prompter.lines, QStringList({failure, failure, failure}));
}

// The day's backup is often the only good copy: a database that the restore
// would refuse never replaces it, nor does a missing one.
TEST_F(BackupTest, UnsoundDatabaseLeavesTheDaysBackupByteForByte) {
  menu("munSJBF");
  const QByteArray good = Bytes(today());
  ASSERT_EQ(good, Bytes(path));
  ASSERT_GT(good.size(), 5000);
  const QString failure = "运行错误|" + QString::number(int(MsgIcon::Exclamation)) + "|不能完成数据备份！";
  struct Case {
    const char* name;
    std::function<void()> spoil;
  };
  const Case cases[] = {
      {"cut to 5000 bytes", [this] { Write(path, Bytes(path).left(5000)); }},
      {"empty", [this] { Write(path, ""); }},
      {"a text file", [this] { Write(path, "[config]\r\nchan=1\r\n"); }},
      {"a table missing", [this] { sql("drop table lishi_peibibiao"); }},
      {"missing", [this] { QFile::remove(path); }},
  };
  const QByteArray sound = Bytes(path);
  for (const Case& c : cases) {
    Write(path, sound);
    c.spoil();
    prompter.lines.clear();
    menu("munSJBF");
    EXPECT_EQ(prompter.lines, QStringList{failure}) << c.name;
    EXPECT_EQ(Bytes(today()), good) << c.name;
    EXPECT_EQ(QDir(dir.filePath("bakup")).entryList(QDir::Files | QDir::Hidden),
              QStringList{QFileInfo(today()).fileName()})
        << c.name;
  }
}

TEST_F(BackupTest, RestorePutsASoundBackupInPlace) {
  ASSERT_TRUE(QFile::copy(path, dir.filePath("bakup/old.bak")));
  sql("delete from meitan");
  prompter.files = {dir.filePath("bakup/old.bak")};
  prompter.answers = {MsgAnswer::Yes};
  menu("munSJHY");
  EXPECT_EQ(prompter.lines,
            QStringList({"file|选择还原文件|备份卡(*.bak)|*.bak|" + dir.filePath("bakup/"),
                         "?提示|还原后将覆盖原有数据，确定还原吗?",
                         "提示|" + QString::number(int(MsgIcon::Exclamation)) + "|数据已经成功还原！请重新登陆 "}));
  EXPECT_EQ(Bytes(path), Bytes(dir.filePath("bakup/old.bak")));
  EXPECT_EQ(count("meitan"), 1);
}

TEST_F(BackupTest, RestoreLeavesTheDatabaseByteForByteUnlessTheBackupIsSound) {
  const QByteArray sound = Bytes(path);
  Write(dir.filePath("text.bak"), "[config]\r\nchan=1\r\n");
  Write(dir.filePath("half.bak"), sound.left(sound.size() / 2));
  Write(dir.filePath("empty.bak"), "");
  ASSERT_TRUE(QFile::copy(path, dir.filePath("other.bak")));
  {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(dir.filePath("other.bak").toUtf8().constData(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "drop table lishi_meitan", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
  }
  QByteArray damaged = sound;
  ASSERT_GT(damaged.size(), 8192);
  damaged.replace(4096, 100, QByteArray(100, '\x7f'));  // the header of the second page
  Write(dir.filePath("damaged.bak"), damaged);
  const QString failure = "运行错误|" + QString::number(int(MsgIcon::Exclamation)) +
                          "|不能完成数据还原，请进入系统后未做任何操作时进行！";
  for (const char* name : {"text.bak", "half.bak", "empty.bak", "other.bak", "damaged.bak", "missing.bak"}) {
    prompter.lines.clear();
    prompter.files = {dir.filePath(name)};
    prompter.answers = {MsgAnswer::Yes};
    menu("munSJHY");
    EXPECT_EQ(prompter.lines.value(2), failure) << name;
    EXPECT_EQ(Bytes(path), sound) << name;
  }
  EXPECT_FALSE(DataBackup::IsCoalDatabase(dir.filePath("other.bak")));
  EXPECT_TRUE(DataBackup::IsCoalDatabase(path));
  // Held open, cancelled, or answered No: nothing happens to coal.dat.
  ASSERT_TRUE(QFile::copy(path, dir.filePath("good.bak")));
  sql("insert into meitan (Name) values ('new')");
  const QByteArray now = Bytes(path);
  ASSERT_TRUE(Dbconnection::OpenConn());
  prompter.lines.clear();
  prompter.files = {dir.filePath("good.bak")};
  prompter.answers = {MsgAnswer::Yes};
  menu("munSJHY");
  Dbconnection::CloseConn();
  EXPECT_EQ(prompter.lines.value(2), failure);
  prompter.lines.clear();
  menu("munSJHY");
  prompter.files = {dir.filePath("good.bak")};
  prompter.answers = {MsgAnswer::No};
  menu("munSJHY");
  EXPECT_EQ(prompter.lines.size(), 3) << prompter.lines.join("\n").toStdString();
  EXPECT_EQ(Bytes(path), now);
}

}  // namespace
}  // namespace tolk
