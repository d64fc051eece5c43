// The program's start: program folder and database path, one instance per
// program folder, the backup folder, the splash and then the main window.
#pragma once

#include <QString>

namespace tolk {

// Ends the program at once with the given status: every event loop returns
// and no further events run.
void EndProgram(int status);
bool ProgramEnding();

// Creates "bakup" under the program folder when it is missing; false when it
// cannot be made (the start goes on).
bool CreateBakupFolder(const QString& programFolder);

// The whole program: tolkdesk [--script FILE [--out FILE]].
int TolkdeskMain(int argc, char** argv);

}  // namespace tolk
