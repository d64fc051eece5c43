// Fuzz target of the MPS reader (libFuzzer): every input is read in the
// free, the fixed and the binary-default layouts. A read may fail with any
// code but must not crash, leak or touch memory it does not own; a model it
// reads is written back in the layout it came in, and a write that returns
// 0 must read back to a model of the same shape.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "clib/base/model.h"
#include "quorv.h"

namespace {

// An anonymous file that the library opens by name.
class MemFile {
 public:
  MemFile() : fd_(memfd_create("mps", 0)) {}
  ~MemFile() {
    if (fd_ >= 0) close(fd_);
  }
  MemFile(const MemFile&) = delete;
  MemFile& operator=(const MemFile&) = delete;
  bool fill(const uint8_t* data, size_t size) {
    if (fd_ < 0 || ftruncate(fd_, 0) != 0) return false;
    size_t done = 0;
    while (done < size) {
      const ssize_t n = pwrite(fd_, data + done, size - done, static_cast<off_t>(done));
      if (n <= 0) return false;
      done += static_cast<size_t>(n);
    }
    return true;
  }
  std::string path() const { return "/proc/self/fd/" + std::to_string(fd_); }

 private:
  int fd_;
};

QuorvEnv* environment() {
  static QuorvEnv* env = [] {
    int code = 0;
    return QVcreateEnv(&code, nullptr);
  }();
  return env;
}

QuorvModel* read_model(const std::string& path, int format, bool keepFree, int* rc) {
  int code = 0;
  QuorvModel* m = QVcreateModel(environment(), &code);
  if (m == nullptr) return nullptr;
  *rc = keepFree ? QVreadMPSFileFR(m, path.c_str(), format, 0, 1)
                 : QVreadMPSFile(m, path.c_str(), format);
  return m;
}

void check_round_trip(QuorvModel* m, int format, bool keepFree) {
  static MemFile out;
  if (QVwriteMPSFile(m, out.path().c_str(), format) != 0) return;
  int rc = -1;
  QuorvModel* back = read_model(out.path(), format, keepFree, &rc);
  if (back == nullptr) return;
  if (rc != 0 || back->numRows != m->numRows || back->numCols != m->numCols ||
      back->nnz != m->nnz || back->numQcNonzeros != m->numQcNonzeros ||
      back->numSets != m->numSets || back->numSemiCont != m->numSemiCont ||
      back->numCones != m->numCones) {
    std::fprintf(stderr, "round trip in format %d: read back %d, rows %d/%d, columns %d/%d\n",
                 format, rc, m->numRows, back->numRows, m->numCols, back->numCols);
    __builtin_trap();
  }
  QVdeleteModel(&back);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static MemFile in;
  if (environment() == nullptr || !in.fill(data, size)) return 0;
  const std::string path = in.path();
  struct Read {
    int format;
    bool keepFree;
  };
  for (const Read r : {Read{1, false}, Read{0, true}, Read{2, false}}) {
    int rc = -1;
    QuorvModel* m = read_model(path, r.format, r.keepFree, &rc);
    if (m == nullptr) continue;
    if (rc == 0) check_round_trip(m, r.format, r.keepFree);
    QVdeleteModel(&m);
  }
  return 0;
}
