// The kit's environment calls. The kit environment is a small record that only
// remembers whether it was initialised; the barrier method's tasks are made in
// it.
#include "msk_env.h"

#include "clib/base/mem.h"

namespace {
// Response code that MSK_makeenv gives instead of a handle; 0: none.
int makeenvRefusal = MSK_RES_OK;
}  // namespace

void msk_env_set_refusal(int responseCode) { makeenvRefusal = responseCode; }

int MSK_makeenv(KitEnv** env, void*, void*, void*, const char*) {
  if (env == nullptr) return MSK_RES_ERR_NULL_ARGUMENT;
  *env = nullptr;
  if (makeenvRefusal != MSK_RES_OK) return makeenvRefusal;
  KitEnv* made = nullptr;
  if (mem_calloc(&made, 1) != 0) return MSK_RES_ERR_NO_MEMORY;
  *env = made;
  return MSK_RES_OK;
}

int MSK_initenv(KitEnv* env) {
  if (env == nullptr) return MSK_RES_ERR_NULL_ARGUMENT;
  env->initialised = 1;
  return MSK_RES_OK;
}

int MSK_deleteenv(KitEnv** env) {
  if (env == nullptr) return MSK_RES_ERR_NULL_ARGUMENT;
  mem_release(env);
  return MSK_RES_OK;
}

KitEnv* msk_env_make_ready() {
  KitEnv* kit = nullptr;
  MSK_makeenv(&kit, nullptr, nullptr, nullptr, nullptr);
  if (kit != nullptr) MSK_initenv(kit);
  return kit;
}
