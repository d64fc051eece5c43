// The program's start: program folder and database path, one instance per
// program folder, the backup folder, the splash and then the main window.
#pragma once

#include <QString>

class QTranslator;

namespace tolk {

// Ends the program at once with the given status: every event loop returns
// and no further events run.
void EndProgram(int status);
bool ProgramEnding();

// Creates "bakup" under the program folder when it is missing; false when it
// cannot be made (the start goes on).
bool CreateBakupFolder(const QString& programFolder);

// Installs Qt's own Chinese texts (the buttons of message boxes, the file
// dialogs) from Qt's translations folder; the translator belongs to the
// application. nullptr when the folder has none: Qt's texts stay English.
QTranslator* InstallQtTranslations();

// Ends Qt's global thread pool, whose threads run Qt's image conversions,
// and waits until every one of its threads has ended. Called once the
// windows are gone, before the application object goes.
void EndThreadPool();

// The whole program: tolkdesk [--script FILE [--out FILE]].
int TolkdeskMain(int argc, char** argv);

}  // namespace tolk
