// The configuration file TELVAR.CNF: the options that differ from their
// defaults, read at the start of every run and written by FREEZE; and the
// option vectors handed to and taken from a host.
#ifndef TELVAR_CONFIG_H
#define TELVAR_CONFIG_H

#include <cstdint>

#include "shell/tlvcontext.h"

namespace telvar {

inline constexpr int32_t kConfigPathMax = 255;
// The file name in its 16-character field.
inline constexpr char kConfigFileField[] = "TELVAR.CNF      ";

// Reads the file from folder 2 and, when it is not there or did not read
// cleanly, from folder 1. found: true (-1) when a file existed; error > 0
// when a line was unusable or the file unreadable.
void GETCONFIG(TlvContext &t, char *folder1, char *folder2, int32_t maxLength, int32_t &found,
               int32_t &error);
void GETCNF(TlvContext &t, const char *path, int32_t &found, int32_t &error);
// Writes the file in folder 2, else in folder 1; status 0 or -1.
void PUTCONFIG(TlvContext &t, const char *folder1, const char *folder2, int32_t maxLength,
               int32_t &status);
// Writes the file at the path; overwrite false writes only over an existing
// file. status true (-1) when the whole file was written.
void PTCONF(TlvContext &t, int32_t overwrite, const char *path, int32_t &status);
// The path of the file name (a 16-character field) in a folder text that
// ends at its first NUL within maxLength + 1 characters.
void MKPATH(const char *folder, int32_t maxLength, const char *fileField, char (&path)[kConfigPathMax + 1]);
// The FREEZE command.
void FREEZECMD(TlvContext &t);

}  // namespace telvar

#endif
