// The planner's process-wide values: where its files live and whether ratios
// count shovels.
#pragma once

#include <QString>

namespace tolk::gPublic {

// The title of message boxes that have none of their own.
inline const QString AppTitle = QStringLiteral("Tolkan软件");
// The program's version text, shown in the main window's caption and the
// about box.
QString VersionText();
// The program's web site (ends with "/"); the help page is its "help".
QString SiteAddress();

// The program folder: TOLKDESK_HOME when set, else the given folder of the
// executable.
QString ResolveProgramFolder(const QString& executableFolder);
void SetProgramFolder(const QString& folder);
QString ProgramFolder();

// Full path of coal.dat, fixed at start-up.
QString DatabasePath();
void SetDatabasePath(const QString& path);

// Ratios are counted in shovels (true) or by weight (false).
bool ChanMode();
void SetChanMode(bool on);

}  // namespace tolk::gPublic
