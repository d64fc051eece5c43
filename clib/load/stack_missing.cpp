// A solve that needs a stack which cannot be loaded; see stacks.h.
#include "clib/base/env.h"
#include "clib/base/model.h"
#include "clib/base/qverr.h"
#include "clib/load/lazylib.h"
#include "clib/load/stacks.h"

namespace {

// The loader's words where the caller reads the library's messages.
void tell(QuorvModel* m, const std::string& why) {
  std::string line = why + "\n";
  QuorvEnv* env = m != nullptr ? m->env : nullptr;
  if (m != nullptr && m->logDispatch != nullptr) {
    m->logDispatch(m, line.data(), m->logData);
  } else if (env != nullptr && env->logFunc != nullptr) {
    env->logFunc(env, line.data(), env->logData);
  } else {
    lazylib_tell(why);
  }
}

}  // namespace

int stack_missing(QuorvModel* m, const std::string& why) {
  // No words: the stack was found after all by the time they were asked for.
  if (!why.empty()) tell(m, why);
  if (m != nullptr) m->lastError = QVERR_NOT_SUPPORTED;
  return QVERR_NOT_SUPPORTED;
}
