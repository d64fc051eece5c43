// Files a host names for the engine to read or write. A file that replaces
// an existing one (SAVE) is written through ReplacedFile, so that a listing
// that stops half-way, a full disk or a refused line leaves the old file as
// it was.
#include <cstdio>
#include <string>

#include "shell/engine.h"
#include "shell/filerepl.h"

namespace telvar {

std::FILE *openHostFile(TlvContext &t, const std::string &name, int32_t mode) {
  if (mode == 1) return std::fopen(name.c_str(), "r");
  if (mode != kReplaceFile) return std::fopen(name.c_str(), "w");
  return t.replacing.open(name.c_str()) ? t.replacing.file() : nullptr;
}

bool finishReplace(TlvContext &t, int32_t &stream, bool keep) {
  // The stream belongs to the replacement, which closes it.
  if (streamFile(t, stream) == t.replacing.file() && t.replacing.file() != nullptr)
    t.streams[stream] = nullptr;
  stream = 0;
  if (keep) return t.replacing.commit();
  t.replacing.abandon();
  return false;
}

}  // namespace telvar
