#include "planner/blend/tv.h"

#include "planner/core/gpublic.h"

#include <QDir>
#include <QFileInfo>

#include <dlfcn.h>

namespace tolk {
namespace Tv {

QByteArray BlendScript(const QString& modelPath) {
  // The engine resolves the take path itself, so it gets the whole absolute
  // path of the model file.
  const QString path = QFileInfo(modelPath).absoluteFilePath();
  return QByteArrayLiteral("SET ECHOIN 1\n") + QByteArrayLiteral("take ") + QFile::encodeName(path) +
         QByteArrayLiteral("\nGO\nQUIT\n");
}

Library::Library(QString folder) : folder_(std::move(folder)) {}

// The library stays loaded for the rest of the program: it is never closed.
Library::~Library() = default;

namespace {

QString LoaderReason() {
  const char* e = dlerror();
  return e ? QString::fromLocal8Bit(e) : QStringLiteral("unknown reason");
}

template <typename Fn>
bool Lookup(void* handle, const char* name, Fn* fn, QString* reason) {
  if (*fn) return true;
  dlerror();
  void* sym = dlsym(handle, name);
  if (!sym) {
    *reason = QStringLiteral("计算引擎库 %1 中找不到函数 %2：%3")
                  .arg(QString::fromLatin1(kLibraryName), QString::fromLatin1(name), LoaderReason());
    return false;
  }
  *fn = reinterpret_cast<Fn>(sym);
  return true;
}

}  // namespace

bool Library::Bind(QString* reason) {
  if (!handle_) {
    const QString local = QDir(folder_).filePath(QString::fromLatin1(kLibraryName));
    if (!folder_.isEmpty() && QFileInfo(local).isFile())
      handle_ = dlopen(QFile::encodeName(local).constData(), RTLD_NOW | RTLD_LOCAL);
    else
      handle_ = dlopen(kLibraryName, RTLD_NOW | RTLD_LOCAL);
    if (!handle_) {
      *reason = QStringLiteral("无法加载计算引擎库 %1：%2").arg(QString::fromLatin1(kLibraryName), LoaderReason());
      return false;
    }
  }
  return Lookup(handle_, "QVcreateEnvTlv", &QVcreateEnvTlv, reason) &&
         Lookup(handle_, "QVsetPointerTlv", &QVsetPointerTlv, reason) &&
         Lookup(handle_, "QVexecuteScriptTlv", &QVexecuteScriptTlv, reason) &&
         Lookup(handle_, "QVcloseLogFileTlv", &QVcloseLogFileTlv, reason) &&
         Lookup(handle_, "QVdeleteEnvTlv", &QVdeleteEnvTlv, reason);
}

Library& ProgramLibrary() {
  static Library library(gPublic::ProgramFolder());
  return library;
}

}  // namespace Tv

EngineResult TelvdRunner::RunEngine(const QString& modelPath, int coalCount) {
  EngineResult result;
  // Every function is bound before an environment exists, so that a missing
  // one never leaves an environment behind.
  if (!library_.Bind(&result.reason)) {
    result.kind = EngineResult::Failed;
    return result;
  }
  const QByteArray script = Tv::BlendScript(modelPath);
  Tv::Library::Env* env = library_.QVcreateEnvTlv();
  if (!env) return result;  // out of memory: this total gives nothing
  // The engine writes into these doubles until the environment is deleted.
  std::vector<double> values(static_cast<size_t>(coalCount) + 1, 0.0);
  bool registered = true;
  for (double& v : values) {
    int count = 0;
    if (library_.QVsetPointerTlv(env, &v, &count) != 0) {
      registered = false;
      break;
    }
  }
  if (registered) library_.QVexecuteScriptTlv(env, script.constData());
  library_.QVcloseLogFileTlv(env);
  library_.QVdeleteEnvTlv(env);
  // Whether the engine solved is read from the objective alone: it stays 0
  // when nothing was written.
  if (registered && values.back() != 0.0) {
    result.kind = EngineResult::Solution;
    result.values = std::move(values);
  }
  return result;
}

}  // namespace tolk
