// The file a library writer replaces its target with; see filerepl.h.
#include "clib/base/filerepl.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <vector>

namespace {

// Links followed before a name counts as a loop, as the system counts them.
constexpr int kMaxLinks = 40;
// Names tried for the new file before giving up.
constexpr int kAttempts = 100;
// The part of the target's own name that the new file's name repeats, so
// that the new name stays within what a folder entry can hold.
constexpr size_t kNameKept = 200;

// Makes the new files of all threads of the process differ.
std::atomic<unsigned> serial{0};

// The file a name finally stands for: each symbolic link on the way is
// followed, relative ones from the link's own folder, so that a link whose
// file does not exist yet names where the file is to be made. A link of the
// process file system (/proc/self/fd/..., which /dev/stdout names) stands for
// an open file, whatever its text says: the name is then written in place.
// False on a loop of links or a link that cannot be read.
bool final_target(const std::string& name, std::string* out, bool* in_place) {
  std::string path = name;
  for (int depth = 0; depth < kMaxLinks; ++depth) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
      *out = path;
      return true;
    }
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string(".") : path.substr(0, slash == 0 ? 1 : slash);
    struct statfs where {};
    if (::statfs(folder.c_str(), &where) == 0 && where.f_type == PROC_SUPER_MAGIC) {
      *in_place = true;
      return true;
    }
    std::vector<char> text(static_cast<size_t>(st.st_size > 0 ? st.st_size : 255) + 1);
    ssize_t n = 0;
    for (;;) {
      n = ::readlink(path.c_str(), text.data(), text.size());
      if (n < 0) return false;
      if (static_cast<size_t>(n) < text.size()) break;
      text.resize(text.size() * 2);
    }
    const std::string link(text.data(), static_cast<size_t>(n));
    path = (!link.empty() && link[0] == '/') || slash == std::string::npos ? link : path.substr(0, slash + 1) + link;
  }
  errno = ELOOP;
  return false;
}

// Makes a rename in a folder last: the folder's entry is synced too. The
// file is already whole where this fails, so a failure is not reported.
void sync_folder(const std::string& target) {
  const size_t slash = target.rfind('/');
  const std::string folder =
      slash == std::string::npos ? std::string(".") : target.substr(0, slash == 0 ? 1 : slash);
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  (void)::fsync(fd);
  ::close(fd);
}

}  // namespace

ReplacedFile::~ReplacedFile() { abandon(); }

bool ReplacedFile::open_in_place(const std::string& target) {
  file_ = std::fopen(target.c_str(), "w");
  target_ = target;
  return file_ != nullptr;
}

bool ReplacedFile::open(const char* name) {
  abandon();
  failed_ = false;
  if (name == nullptr || *name == '\0') return false;
  std::string target;
  bool in_place = false;
  if (!final_target(name, &target, &in_place)) return false;
  if (in_place) return open_in_place(name);
  struct stat st {};
  const bool exists = ::stat(target.c_str(), &st) == 0;
  // A link whose text names another file than the one it opens (the links
  // of /proc/self/fd to files without a name) is written as fopen writes
  // it, in place.
  struct stat named {};
  if (target != name && ::stat(name, &named) == 0 &&
      (!exists || named.st_dev != st.st_dev || named.st_ino != st.st_ino))
    return open_in_place(name);
  // Devices and FIFOs take the text where they are; whatever else is not
  // a plain file refuses it there as fopen refuses it.
  if (exists && !S_ISREG(st.st_mode)) return open_in_place(target);
  // A file that may not be written is not replaced either.
  if (exists && ::access(target.c_str(), W_OK) != 0) return false;
  const size_t slash = target.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
  const std::string own = target.substr(folder.size()).substr(0, kNameKept);
  const std::string stem = folder + own + ".~" + std::to_string(::getpid()) + "-";
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    const std::string temp = stem + std::to_string(++serial);
    // Made as fopen makes a file: the umask decides its rights.
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      if (exists && (errno == EACCES || errno == EPERM)) return open_in_place(target);
      return false;
    }
    if (exists) {
      // The replacement keeps the owner where it may and then the rights
      // (a change of owner clears the set-id bits).
      if (st.st_uid != ::geteuid() || st.st_gid != ::getegid()) (void)::fchown(fd, st.st_uid, st.st_gid);
      (void)::fchmod(fd, st.st_mode & 07777);
    }
    file_ = ::fdopen(fd, "w");
    if (file_ == nullptr) {
      ::close(fd);
      ::unlink(temp.c_str());
      return false;
    }
    target_ = target;
    temp_ = temp;
    return true;
  }
  errno = EEXIST;
  return false;
}

bool ReplacedFile::write(const void* data, size_t size) {
  if (file_ == nullptr) return false;
  if (size > 0 && std::fwrite(data, 1, size, file_) != size) failed_ = true;
  return !failed_;
}

bool ReplacedFile::sync() {
  if (file_ == nullptr) return false;
  if (std::fflush(file_) != 0 || std::ferror(file_) != 0) failed_ = true;
  // A device or FIFO has nothing to sync.
  if (!failed_ && !temp_.empty() && ::fsync(::fileno(file_)) != 0) failed_ = true;
  return !failed_;
}

bool ReplacedFile::commit() {
  if (file_ == nullptr) return false;
  bool ok = sync();
  std::FILE* f = file_;
  file_ = nullptr;
  ok = std::fclose(f) == 0 && ok;
  if (temp_.empty()) return ok;
  const std::string temp = temp_;
  temp_.clear();
  if (ok && std::rename(temp.c_str(), target_.c_str()) == 0) {
    sync_folder(target_);
    return true;
  }
  ::unlink(temp.c_str());
  return false;
}

void ReplacedFile::abandon() {
  if (file_ != nullptr) {
    std::fclose(file_);
    file_ = nullptr;
  }
  if (!temp_.empty()) {
    ::unlink(temp_.c_str());
    temp_.clear();
  }
}
