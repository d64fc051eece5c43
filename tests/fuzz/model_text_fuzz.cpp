// Fuzz target (libFuzzer) of the Quorv text and instruction-list (MPI)
// readers: every input is read in both formats. A read may fail with any
// code but must not crash, leak or touch memory it does not own; a model it
// reads is written back in its format, and a write that returns 0 must read
// back to a model of the same shape.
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
  MemFile() : fd_(memfd_create("text", 0)) {}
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

using ReadFn = int (*)(QuorvModel*, const char*);
using WriteFn = int (*)(QuorvModel*, const char*);

QuorvModel* read_model(ReadFn read, const std::string& path, int* rc) {
  int code = 0;
  QuorvModel* m = QVcreateModel(environment(), &code);
  if (m == nullptr) return nullptr;
  // Instruction lists are kept, so that an MPI model can be written back.
  QVsetModelIntParameter(m, QV_IPARAM_INSTRUCT_LOADTYPE, 1);
  *rc = read(m, path.c_str());
  return m;
}

void check_round_trip(QuorvModel* m, ReadFn read, WriteFn write, const char* format) {
  static MemFile out;
  if (write(m, out.path().c_str()) != 0) return;
  int rc = -1;
  QuorvModel* back = read_model(read, out.path(), &rc);
  if (back == nullptr) return;
  if (rc != 0 || back->numRows != m->numRows || back->numCols != m->numCols ||
      back->nnz != m->nnz) {
    std::fprintf(stderr, "%s round trip: read back %d, rows %d/%d, columns %d/%d\n", format, rc,
                 m->numRows, back->numRows, m->numCols, back->numCols);
    __builtin_trap();
  }
  QVdeleteModel(&back);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static MemFile in;
  if (environment() == nullptr || !in.fill(data, size)) return 0;
  // The readers report bad text on the standard streams; the fuzzer's own
  // output stays readable without them.
  std::FILE* quiet = std::freopen("/dev/null", "w", stdout);
  (void)quiet;
  struct Format {
    const char* name;
    ReadFn read;
    WriteFn write;
  };
  for (const Format f : {Format{"Quorv text", QVreadQuorvFile, QVwriteQuorvFile},
                         Format{"MPI", QVreadMPIFile, QVwriteMPIFile}}) {
    int rc = -1;
    QuorvModel* m = read_model(f.read, in.path(), &rc);
    if (m == nullptr) continue;
    if (rc == 0) check_round_trip(m, f.read, f.write, f.name);
    QVdeleteModel(&m);
  }
  return 0;
}
