// Files that replace an existing one (SAVE): the text goes into a new file
// beside the target, which is renamed over the target only once every line
// is written. A listing that stops half-way, a full disk or a refused line
// leaves the old file as it was.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "shell/engine.h"

namespace telvar {
namespace {

// The file a name stands for: a symbolic link is replaced at its end, not
// turned into a plain file.
std::string resolvedTarget(const std::string &name) {
  struct stat st {};
  if (::lstat(name.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return name;
  char *real = ::realpath(name.c_str(), nullptr);
  if (real == nullptr) return name;
  std::string out(real);
  std::free(real);
  return out;
}

}  // namespace

std::FILE *openHostFile(TlvContext &t, const std::string &name, int32_t mode) {
  if (mode == 1) return std::fopen(name.c_str(), "r");
  if (mode != kReplaceFile) return std::fopen(name.c_str(), "w");
  const std::string target = resolvedTarget(name);
  struct stat st {};
  const bool exists = ::stat(target.c_str(), &st) == 0;
  if (exists && !S_ISREG(st.st_mode)) return std::fopen(name.c_str(), "w");
  // The new file gets the umask's rights, or those of the file it replaces.
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string temp = target + ".~" + std::to_string(::getpid()) + "-" +
                             std::to_string(++t.replaceSerial);
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return nullptr;
    }
    if (exists) (void)::fchmod(fd, st.st_mode & 07777);
    std::FILE *f = ::fdopen(fd, "w");
    if (f == nullptr) {
      ::close(fd);
      ::unlink(temp.c_str());
      return nullptr;
    }
    t.replaceTarget = target;
    t.replaceTemp = temp;
    return f;
  }
  return nullptr;
}

bool finishReplace(TlvContext &t, int32_t &stream, bool keep) {
  std::FILE *f = streamFile(t, stream);
  bool ok = f != nullptr && std::fflush(f) == 0 && std::ferror(f) == 0;
  if (f != nullptr) {
    ok = ::fsync(::fileno(f)) == 0 && ok;
    ok = std::fclose(f) == 0 && ok;
    t.streams[stream] = nullptr;
  }
  stream = 0;
  const std::string temp = t.replaceTemp, target = t.replaceTarget;
  t.replaceTemp.clear();
  t.replaceTarget.clear();
  if (temp.empty()) return false;
  if (keep && ok && std::rename(temp.c_str(), target.c_str()) == 0) return true;
  std::remove(temp.c_str());
  return false;
}

}  // namespace telvar
