// The program itself, started as a user would, in a program folder of its own.
#include "planner/app/startup.h"

#include <QAtomicInt>
#include <QDir>
#include <QFile>
#include <QCoreApplication>
#include <QSysInfo>
#include <QProcess>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QThreadPool>

#include <gtest/gtest.h>

namespace {

struct ProgramRun {
  int status;
  QByteArray out;
};

ProgramRun RunTolkdesk(const QString& home, const QByteArray& script) {
  QFile s(home + "/script.txt");
  s.open(QIODevice::WriteOnly);
  s.write(script);
  s.close();
  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("TOLKDESK_HOME", home);
  env.insert("QT_QPA_PLATFORM", "offscreen");
  p.setProcessEnvironment(env);
  p.start(QStringLiteral(TOLK_TEST_TOLKDESK), {"--script", home + "/script.txt", "--out", home + "/out.txt"});
  if (!p.waitForFinished(120000)) return {-1, {}};
  QFile out(home + "/out.txt");
  out.open(QIODevice::ReadOnly);
  return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, out.readAll()};
}

// The lock file of a process that has ended, as a crash leaves it.
void WriteStaleLock(const QString& home) {
  QProcess done;
  done.start("true", {});
  ASSERT_TRUE(done.waitForStarted());
  const qint64 pid = done.processId();
  ASSERT_TRUE(done.waitForFinished());
  QFile lock(home + "/tolkdesk.lock");
  ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
  lock.write(QByteArray::number(pid) + "\ntolkdesk\n" + QSysInfo::machineHostName().toUtf8() + "\n");
}

TEST(ProgramStartTest, SecondInstanceIsRefused) {
  QTemporaryDir home;
  // A running instance: the lock held by a live process (this one).
  QFile lock(home.filePath("tolkdesk.lock"));
  ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
  lock.write(QByteArray::number(QCoreApplication::applicationPid()) + "\ntest_planner\n" +
             QSysInfo::machineHostName().toUtf8() + "\n");
  lock.close();
  const ProgramRun r = RunTolkdesk(home.path(), "print frmMain\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, QByteArray("MESSAGE\t错误！\terror\t程序已经运行！\n"));
  EXPECT_FALSE(QDir(home.filePath("bakup")).exists());  // ended before anything else
  EXPECT_TRUE(lock.exists());
}

TEST(ProgramStartTest, StaleLockDoesNotBlockAndBakupIsMade) {
  QTemporaryDir home;
  WriteStaleLock(home.path());
  // A command on a disabled control ends the run with status 2.
  const ProgramRun r = RunTolkdesk(home.path(), "# a comment\n\nprint frmMain\nset txtNeishuiMin 5\nprint frmMain\n");
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, QByteArray("PRINT\tfrmMain\tTolkan软件2.0\t1\t-\nERROR\t4\tset txtNeishuiMin 5\n"));
  EXPECT_TRUE(QDir(home.filePath("bakup")).exists());
  EXPECT_FALSE(QFile::exists(home.filePath("tolkdesk.lock")));  // released at the end
}

}  // namespace

// The program's end: Qt's pool, which runs Qt's image conversions on threads
// of its own, is gone with every one of its threads once EndThreadPool
// returns, and a later use of the pool starts afresh.
TEST(EndThreadPoolTest, ThePoolsThreadsHaveEndedWhenItReturns) {
  auto pooled = [] {
    int n = 0;
    const QDir tasks("/proc/self/task");
    for (const QString& id : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
      QFile name(tasks.filePath(id + "/comm"));
      if (name.open(QIODevice::ReadOnly) && name.readAll().trimmed() == "Thread (pooled)") ++n;
    }
    return n;
  };
  QAtomicInt ran = 0;
  // Work that holds its thread until the thread has been seen: a thread
  // takes its name before it runs its first work.
  QSemaphore running, go;
  QThreadPool::globalInstance()->start([&] {
    running.release();
    go.acquire();
    ran.fetchAndAddRelaxed(1);
  });
  running.acquire();
  ASSERT_GT(pooled(), 0);
  go.release();
  tolk::EndThreadPool();
  EXPECT_EQ(ran.loadRelaxed(), 1);
  EXPECT_EQ(pooled(), 0);
  QThreadPool::globalInstance()->start([&ran] { ran.fetchAndAddRelaxed(1); });
  QThreadPool::globalInstance()->waitForDone();
  EXPECT_EQ(ran.loadRelaxed(), 2);
}
