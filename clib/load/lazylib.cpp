// Libraries loaded on first use; see lazylib.h.
#include "clib/load/lazylib.h"

#include <dlfcn.h>
#include <errno.h>

#include <cstdio>

namespace {

// The loader's words for a failure of `kind`: its message when it gave one.
std::string loader_words(const char* kind) {
  const char* what = dlerror();
  return std::string(kind) + ": " + (what != nullptr ? what : "unknown failure");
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

void* lazylib_open(LazyLib& lib, std::string* why) {
  void* library = lib.handle.load(std::memory_order_acquire);
  if (library != nullptr) return library;
  // One thread loads; the loader's message is read by the thread that
  // failed, before another call of the loader replaces it.
  std::lock_guard<std::mutex> hold(lib.loading);
  library = lib.handle.load(std::memory_order_relaxed);
  if (library != nullptr) return library;
  library = dlopen(lib.where().c_str(), RTLD_NOW | RTLD_GLOBAL);
  if (library == nullptr) {
    const std::string words = loader_words("error while loading shared libraries");
    if (why != nullptr) *why = words;
    return nullptr;
  }
  lib.handle.store(library, std::memory_order_release);
  return library;
}

void* lazylib_symbol(LazyLib& lib, const char* name, std::atomic<void*>& slot, std::string* why) {
  void* address = slot.load(std::memory_order_acquire);
  if (address != nullptr) return address;
  void* library = lazylib_open(lib, why);
  if (library == nullptr) return nullptr;
  std::lock_guard<std::mutex> hold(lib.loading);
  dlerror();
  address = dlsym(library, name);
  if (address == nullptr) {
    const std::string words = loader_words("symbol lookup error");
    if (why != nullptr) *why = words;
    return nullptr;
  }
  slot.store(address, std::memory_order_release);
  return address;
}

void lazylib_tell(const std::string& why) {
  std::fflush(nullptr);
  std::fprintf(stderr, "%s: %s\n", program_invocation_name, why.c_str());
  std::fflush(stderr);
}
