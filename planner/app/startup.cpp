#include "planner/app/startup.h"

#include "planner/app/frmconnect.h"
#include "planner/app/frmmain.h"
#include "planner/app/prompter.h"
#include "planner/app/scriptmode.h"
#include "planner/core/gpublic.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLockFile>
#include <QThread>
#include <QThreadPool>
#include <QTranslator>

#include <cstdio>
#include <memory>

namespace tolk {
namespace {
bool g_ending = false;

// Whether a thread of Qt's pool still runs: Qt names them, and the kernel
// lists a thread until it has ended, its thread-local teardown included.
bool PoolThreadsRunning() {
  const QDir tasks(QStringLiteral("/proc/self/task"));
  for (const QString& id : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    QFile name(tasks.filePath(id + QStringLiteral("/comm")));
    if (name.open(QIODevice::ReadOnly) && name.readAll().trimmed() == "Thread (pooled)") return true;
  }
  return false;
}
}  // namespace

void EndProgram(int status) {
  g_ending = true;
  QCoreApplication::exit(status);
}

bool ProgramEnding() { return g_ending; }

bool CreateBakupFolder(const QString& programFolder) {
  QDir folder(programFolder);
  const QFileInfo entry(folder.filePath(QStringLiteral("bakup")));
  if (entry.exists() || entry.isSymLink()) return entry.isDir();
  return folder.mkdir(QStringLiteral("bakup"));
}

QTranslator* InstallQtTranslations() {
  auto* qt = new QTranslator(QCoreApplication::instance());
  if (!qt->load(QStringLiteral("qtbase_zh_CN"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)) ||
      !QCoreApplication::installTranslator(qt)) {
    delete qt;
    return nullptr;
  }
  return qt;
}

void EndThreadPool() {
  // The application's end stops the pool's threads without waiting for them
  // to end. A thread that a loaded machine holds back then ends after Qt's
  // own teardown has removed its thread-local storage, and its thread record
  // is never released (LeakSanitizer reports 152 bytes from libQt6Core). So
  // the pool goes here, waiting for its work, and the program waits until
  // each of its threads has released its own record.
  delete QThreadPool::globalInstance();
  constexpr int kMostWaits = 10000;  // milliseconds: a bound, not a schedule
  for (int i = 0; i < kMostWaits && PoolThreadsRunning(); ++i) QThread::msleep(1);
}

int TolkdeskMain(int argc, char** argv) {
  QApplication app(argc, argv);
  // The program speaks Chinese; so do the dialogs that Qt draws for it.
  InstallQtTranslations();
  QFont font = QApplication::font();
  font.setPointSizeF(9);
  QApplication::setFont(font);

  QString scriptPath, outPath;
  const QStringList args = QCoreApplication::arguments();
  for (qsizetype i = 1; i < args.size(); ++i) {
    if (args[i] == QLatin1String("--script") && i + 1 < args.size()) scriptPath = args[++i];
    else if (args[i] == QLatin1String("--out") && i + 1 < args.size()) outPath = args[++i];
  }

  // The program folder holds coal.dat, config.ini, bakup and the templates.
  const QString folder = gPublic::ResolveProgramFolder(QCoreApplication::applicationDirPath());
  gPublic::SetProgramFolder(folder);
  gPublic::SetDatabasePath(folder + QStringLiteral("/coal.dat"));

  std::unique_ptr<ScriptRunner> runner;
  if (!scriptPath.isEmpty()) {
    runner = std::make_unique<ScriptRunner>();
    QString error;
    if (!runner->open(scriptPath, outPath, &error)) {
      std::fprintf(stderr, "tolkdesk: %s\n", error.toUtf8().constData());
      return 2;
    }
    SetPrompter(runner->prompter());
  }

  // One instance per program folder. The lock names the running process, so
  // a lock left by a crash is taken over; age alone never makes it stale.
  QLockFile lock(folder + QStringLiteral("/tolkdesk.lock"));
  lock.setStaleLockTime(0);
  if (!lock.tryLock(0) && lock.error() == QLockFile::LockFailedError) {
    CurrentPrompter().message(QStringLiteral("错误！"), MsgIcon::Error, QStringLiteral("程序已经运行！"));
    SetPrompter(nullptr);
    return 0;
  }

  CreateBakupFolder(folder);

  std::unique_ptr<FrmMain> mainWindow;
  auto* splash = new FrmConnect([&] {
    mainWindow = std::make_unique<FrmMain>();
    if (runner) QObject::connect(mainWindow.get(), &FrmMain::firstShown, runner.get(), &ScriptRunner::start);
    mainWindow->showMaximized();
  });
  splash->show();
  const int status = app.exec();
  mainWindow.reset();
  // The windows opened beside the main window go before the application:
  // their fonts belong to its font database.
  QApplication::closeAllWindows();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EndThreadPool();
  SetPrompter(nullptr);
  return status;
}

}  // namespace tolk
