// Libraries loaded on first use; see lazylib.h.
#include "clib/load/lazylib.h"

#include <dlfcn.h>
#include <errno.h>
#include <unistd.h>

#include <cstdio>

namespace {

// What the program loader prints, and its status, for a library or a symbol
// it cannot find; what the program printed before goes out first.
[[noreturn]] void lazylib_fail(const char* kind, const char* what) {
  std::fflush(nullptr);
  std::fprintf(stderr, "%s: %s: %s\n", program_invocation_name, kind,
               what != nullptr ? what : "unknown failure");
  std::fflush(stderr);
  _exit(127);
}

}  // namespace

std::string lazylib_beside(const void* anchor, const char* file) {
  Dl_info info{};
  if (dladdr(anchor, &info) == 0 || info.dli_fname == nullptr) return file;
  std::string path = info.dli_fname;
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return file;
  return path.substr(0, slash + 1) + file;
}

void* lazylib_open(const std::string& file) {
  void* library = dlopen(file.c_str(), RTLD_NOW | RTLD_GLOBAL);
  if (library == nullptr) lazylib_fail("error while loading shared libraries", dlerror());
  return library;
}

void* lazylib_symbol(void* library, const char* name) {
  dlerror();
  void* address = dlsym(library, name);
  if (address == nullptr) lazylib_fail("symbol lookup error", dlerror());
  return address;
}
