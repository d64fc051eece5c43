// The user-function library: libmyuser.so, whose function MYUSER serves the
// modeling language's @USER. Loaded when an engine instance starts and again
// at the start of a run after the previous run released it.
#include <dlfcn.h>

#include <cstring>

#include "shell/engine.h"
#include "shell/fmtfield.h"
#include "analyze/mathfn.h"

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
  CFREEUSER(t.userLibrary);
  t.userLibrary = nullptr;
  t.userFunction = nullptr;
}

void CFREEUSER(void *library) {
  if (library != nullptr) dlclose(library);
}

// The user function's contract: three pointers (the argument count, the
// first of the argument values, the result), its own return value unused.
void CCALLUSER(void *function, int32_t n, double *values, double &result) {
  using UserFunction = void (*)(int32_t *, double *, double *);
  int32_t count = n;
  double dummy = 0.0;
  reinterpret_cast<UserFunction>(function)(&count, values != nullptr ? values : &dummy, &result);
}

double USER(TlvContext &t, int32_t n, double *values) {
  if (t.userFunction != nullptr) {
    double result = 0.0;
    CCALLUSER(t.userFunction, n, values, result);
    return result;
  }
  if (t.userValueSet) return t.userValue;
  if (t.opt.TERSEO == 0) {
    const int32_t out = t.currentOutput;
    BLANKL(t, out, 1);
    LPRINT(t, out, "  Call To @USER Function");
    LPRINT(t, out, "  ----------------------");
    LPRINT(t, out, "  The  @USER function may be replaced by a function of your");
    LPRINT(t, out, "  own design.  This  provides  you  with the ability to add");
    LPRINT(t, out, "  your own custom functions to the TELVAR language. For more");
    LPRINT(t, out, "  information, please see the TELVAR documentation.");
    BLANKL(t, out, 1);
    LPRINT(t, out, "   Number of arguments:" + fmtInt(n, 4));
    BLANKL(t, out, 1);
    LPRINT(t, out, "  Argument Values:");
    for (int32_t k = 0; k < n; ++k) LPRINT(t, out, "   " + fmtG(values[k], 12, 4));
    BLANKL(t, out, 1);
    PRINTB();
  }
  t.userCallFlag = -1;
  GETRSP(t, "Please input a value for @USER to return for this run:", 27);
  double sign = GETSGN(t);
  if (sign == 0.0) sign = 1.0;
  int32_t flag = 0;
  const double number = GETNUM(t, flag);
  const double value = flag != 1 ? sign * number : 0.0;
  t.userCallFlag = 0;
  t.userValueSet = -1;
  t.userValue = value;
  return value;
}

}  // namespace telvar
