// config.ini in the program folder: a private-profile text file with the
// section "config". Read and written here, line by line, so that lines the
// program does not know stay as they are.
#pragma once

#include <QString>

#include <optional>

namespace tolk::iniFunction {

// Longest value a read gives back; longer values come back cut.
constexpr int kMaxValueLength = 1024;

// The value of key in section ("" when the file, section or key is missing).
// Section and key match without regard to case.
QString ReadIniFile(const QString& path, const QString& section, const QString& key);
// Sets key = value in section, creating file, section or key as needed.
// False when the file cannot be written.
bool WriteIniFile(const QString& path, const QString& section, const QString& key,
                  const QString& value);

// The same on config.ini in the program folder.
QString ConfigPath();
QString ReadIni(const QString& section, const QString& key);
void WriteIni(const QString& section, const QString& key, const QString& value);

// A hide key of the history window ("neishui", "G", ...): only a value that
// reads as the number 1 hides its columns; missing or other values do not.
bool ReadHideKey(const QString& key);

// The key "chan": a number other than 0 or the text true (any case) counts
// shovels, 0 or false counts weight; nothing for a missing or other value.
std::optional<bool> ReadChanKey();

// The eight hide keys of the history window, in the order they are written.
inline constexpr const char* kHideKeys[] = {"neishui", "fenxiji", "G", "Y",
                                            "gudingtan", "kemoxing", "huirongdian", "huishoulv"};

}  // namespace tolk::iniFunction
