#include "planner/core/inifunction.h"

#include "planner/core/commonfunction.h"
#include "planner/core/gpublic.h"

#include <QFile>
#include <QSaveFile>
#include <QStringList>

namespace tolk::iniFunction {
namespace {

struct IniText {
  QStringList lines;
  QString lineEnd = QStringLiteral("\r\n");
  bool endsWithLineEnd = true;
};

IniText Load(const QString& path) {
  IniText ini;
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return ini;
  const QString content = QString::fromUtf8(f.readAll());
  if (content.isEmpty()) return ini;
  if (!content.contains(QLatin1String("\r\n")) && content.contains(QLatin1Char('\n')))
    ini.lineEnd = QStringLiteral("\n");
  QString normal = content;
  normal.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  normal.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  ini.endsWithLineEnd = normal.endsWith(QLatin1Char('\n'));
  if (ini.endsWithLineEnd) normal.chop(1);
  ini.lines = normal.split(QLatin1Char('\n'));
  return ini;
}

// The section name of a "[name]" line, or nothing.
bool SectionName(const QString& line, QString* name) {
  const QString t = line.trimmed();
  if (!t.startsWith(QLatin1Char('[')) || !t.endsWith(QLatin1Char(']'))) return false;
  *name = t.mid(1, t.size() - 2).trimmed();
  return true;
}

// The key of a "key=value" line (comments and other lines have none).
bool KeyOf(const QString& line, QString* key, QString* value) {
  const QString t = line.trimmed();
  if (t.isEmpty() || t.startsWith(QLatin1Char(';'))) return false;
  const qsizetype eq = t.indexOf(QLatin1Char('='));
  if (eq <= 0) return false;
  *key = t.left(eq).trimmed();
  *value = t.mid(eq + 1).trimmed();
  return true;
}

bool Same(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

}  // namespace

QString ReadIniFile(const QString& path, const QString& section, const QString& key) {
  const IniText ini = Load(path);
  bool inSection = false;
  for (const QString& line : ini.lines) {
    QString name, k, v;
    if (SectionName(line, &name)) {
      inSection = Same(name, section);
      continue;
    }
    if (!inSection || !KeyOf(line, &k, &v) || !Same(k, key)) continue;
    if (v.size() >= 2 && ((v.front() == u'"' && v.back() == u'"') ||
                          (v.front() == u'\'' && v.back() == u'\'')))
      v = v.mid(1, v.size() - 2);
    // The reader's buffer holds 1024 characters; count whole characters.
    const QList<uint> codePoints = v.toUcs4();  // whole characters
    if (codePoints.size() > kMaxValueLength)
      v = QString::fromUcs4(reinterpret_cast<const char32_t*>(codePoints.constData()), kMaxValueLength);
    return v;
  }
  return QString();
}

bool WriteIniFile(const QString& path, const QString& section, const QString& key,
                  const QString& value) {
  IniText ini = Load(path);
  const QString entry = key + QLatin1Char('=') + value;
  qsizetype sectionLine = -1, lastInSection = -1;
  bool inSection = false;
  for (qsizetype i = 0; i < ini.lines.size(); ++i) {
    QString name, k, v;
    if (SectionName(ini.lines[i], &name)) {
      if (inSection) break;  // the first section of that name holds the keys
      inSection = Same(name, section);
      if (inSection) sectionLine = lastInSection = i;
      continue;
    }
    if (!inSection) continue;
    if (!ini.lines[i].trimmed().isEmpty()) lastInSection = i;
    if (KeyOf(ini.lines[i], &k, &v) && Same(k, key)) {
      ini.lines[i] = entry;
      sectionLine = -2;
      break;
    }
  }
  if (sectionLine == -1) {
    if (!ini.lines.isEmpty() && !ini.lines.back().trimmed().isEmpty()) ini.lines.append(QString());
    ini.lines.append(QLatin1Char('[') + section + QLatin1Char(']'));
    ini.lines.append(entry);
  } else if (sectionLine >= 0) {
    ini.lines.insert(lastInSection + 1, entry);
  }
  QSaveFile f(path);
  if (!f.open(QIODevice::WriteOnly)) return false;
  QString text = ini.lines.join(ini.lineEnd);
  if (ini.endsWithLineEnd || ini.lines.size() > 0) text += ini.lineEnd;
  f.write(text.toUtf8());
  return f.commit();
}

QString ConfigPath() {
  QString folder = gPublic::ProgramFolder();
  if (!folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
  return folder + QStringLiteral("config.ini");
}

QString ReadIni(const QString& section, const QString& key) {
  return ReadIniFile(ConfigPath(), section, key);
}

void WriteIni(const QString& section, const QString& key, const QString& value) {
  WriteIniFile(ConfigPath(), section, key, value);
}

bool ReadHideKey(const QString& key) {
  const auto v = CommonFunction::ParseNumber(ReadIni(QStringLiteral("config"), key));
  return v && *v == 1.0;
}

}  // namespace tolk::iniFunction

namespace tolk::iniFunction {

std::optional<bool> ReadChanKey() {
  const QString chan = ReadIni(QStringLiteral("config"), QStringLiteral("chan")).trimmed();
  if (const auto n = CommonFunction::ParseNumber(chan)) return *n != 0.0;
  if (chan.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0) return true;
  if (chan.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0) return false;
  return std::nullopt;
}

}  // namespace tolk::iniFunction
