// The user-function library: libmyuser.so, whose function MYUSER serves the
// modeling language's @USER. Loaded when an engine instance starts and again
// at the start of a run after the previous run released it.
#include <dlfcn.h>

#include <cstring>

#include "engine.h"

namespace telvar {

void CLOADUSER(void *&library, void *&function) {
  library = nullptr;
  function = nullptr;
  void *lib = dlopen("libmyuser.so", RTLD_NOW | RTLD_LOCAL);
  if (lib == nullptr) return;
  void *fn = dlsym(lib, "MYUSER");
  if (fn == nullptr) {
    dlclose(lib);
    static const char kText[] = "TELVAR was unable to locate exported function MYUSER in MYUSER.DLL.";
    int32_t length = static_cast<int32_t>(std::strlen(kText));
    hostServices().SIGBOXF(kText, &length);
    return;
  }
  library = lib;
  function = fn;
}

void FREELIBRARY(TlvContext &t) {
  if (t.userLibrary != nullptr) dlclose(t.userLibrary);
  t.userLibrary = nullptr;
  t.userFunction = nullptr;
}

}  // namespace telvar
