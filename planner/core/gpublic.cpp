#include "planner/core/gpublic.h"

#include <QDir>

#ifndef TOLKDESK_VERSION
#define TOLKDESK_VERSION "2.0"
#endif
#ifndef TOLKDESK_SITE
#define TOLKDESK_SITE "http://www.tolkan.example/"
#endif

namespace tolk::gPublic {
namespace {
QString g_programFolder;
QString g_databasePath;
bool g_chanMode = false;
}  // namespace

QString VersionText() { return QStringLiteral(TOLKDESK_VERSION); }
QString SiteAddress() { return QStringLiteral(TOLKDESK_SITE); }

QString ResolveProgramFolder(const QString& executableFolder) {
  const QString home = qEnvironmentVariable("TOLKDESK_HOME");
  const QString folder = home.isEmpty() ? executableFolder : home;
  return QDir::cleanPath(QDir(folder).absolutePath());
}

void SetProgramFolder(const QString& folder) { g_programFolder = folder; }
QString ProgramFolder() { return g_programFolder; }

QString DatabasePath() { return g_databasePath; }
void SetDatabasePath(const QString& path) { g_databasePath = path; }

bool ChanMode() { return g_chanMode; }
void SetChanMode(bool on) { g_chanMode = on; }

}  // namespace tolk::gPublic
