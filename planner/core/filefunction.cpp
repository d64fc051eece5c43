#include "planner/core/filefunction.h"

#include <QFile>
#include <QFileInfo>

namespace tolk::FileFunction {

bool WriteFile(const QString& fileName, const QString& folder, const QString& text) {
  return WriteFilePath(folder + QLatin1Char('/') + fileName, text);
}

bool WriteFilePath(const QString& path, const QString& text) {
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
  const QByteArray bytes = text.toUtf8() + "\r\n";
  if (f.write(bytes) != bytes.size()) return false;
  return f.flush() && (f.close(), f.error() == QFileDevice::NoError);
}

QString ReadFile(const QString& path, bool allLines) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return QString();
  const QString content = QString::fromUtf8(f.readAll());
  QString result;
  result.reserve(content.size());
  for (qsizetype i = 0; i < content.size(); ++i) {
    const QChar c = content[i];
    if (c == u'\r') {
      if (!allLines) break;
      if (i + 1 < content.size() && content[i + 1] == u'\n') ++i;
      continue;
    }
    result.append(c);
  }
  return result;
}

bool FileExists(const QString& path) {
  if (path.isEmpty()) return false;
  return QFileInfo(path).isFile();
}

}  // namespace tolk::FileFunction
