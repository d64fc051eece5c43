// Whole text files written and read in one go: the model file, the web-page
// exports and the export templates.
#pragma once

#include <QString>

namespace tolk::FileFunction {

// Writes folder + "/" + fileName: the text and a CR LF line end, replacing
// any earlier content. False when the file cannot be written completely.
bool WriteFile(const QString& fileName, const QString& folder, const QString& text);
bool WriteFilePath(const QString& path, const QString& text);

// The first line, or all lines joined without their line ends (a line ends
// at CR LF or CR). "" for an empty or unreadable file.
QString ReadFile(const QString& path, bool allLines);

// True when the path names an existing file (hidden or not); a folder does
// not count.
bool FileExists(const QString& path);

}  // namespace tolk::FileFunction
