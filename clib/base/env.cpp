// The library environment: construction with its message table, default
// parameter blocks and kit environment; deletion with its models.
#include "env.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "clib/base/bnbsolve_params.h"
#include "clib/base/iisius_params.h"
#include "clib/base/gop_params.h"
#include "clib/base/nlp_params.h"
#include "clib/base/spx_params.h"
#include "clib/base/model_numbers.h"
#include "mem.h"
#include "model.h"
#include "qverr.h"
#include "solver_hooks.h"

namespace {

constexpr const char* MSG_FILE_NAME = "qverr.txt";
constexpr const char* MSG_FILE_VARIABLE = "CQUORV";

// Forms the message-file name: the folder named by CQUORV with the file name
// behind a backslash, or the bare file name. Returns 0 or 2001.
int env_message_file_name(char** name) {
  const char* folder = std::getenv(MSG_FILE_VARIABLE);
  if (folder != nullptr) {
    size_t size = std::strlen(folder) + 12;
    if (mem_malloc_bytes(name, static_cast<int64_t>(size), "env", __LINE__) != QVERR_OK)
      return QVERR_NO_MEMORY;
    std::snprintf(*name, size, "%s\\%s", folder, MSG_FILE_NAME);
  } else {
    if (mem_malloc_bytes(name, 10, "env", __LINE__) != QVERR_OK) return QVERR_NO_MEMORY;
    std::snprintf(*name, 10, "%s", MSG_FILE_NAME);
  }
  return QVERR_OK;
}

// Deletes the models and releases everything the environment holds, the
// record included. The first failing model deletion stops it with its code;
// the environment then stays, holding the models not yet deleted.
int env_destroy(QuorvEnv* env) {
  // A model may release working models of its own; they sit nearer the head
  // of the list than the model itself, so the node in hand survives the call.
  for (ModelListNode* node = env->models; node != nullptr; node = node->next)
    QVfreeSolverMemory(node->model);
  while (env->models != nullptr) {
    int rc = QVdeleteModel(&env->models->model);
    if (rc != QVERR_OK) return rc;
  }
  env_delete_kit_env(&env->kitEnv);
  mem_release(&env->msgPool);
  mem_release(&env->msgIndex);
  mem_release(&env->LPPam);
  mem_release(&env->MIPPam);
  mem_release(&env->NLPPam);
  mem_release(&env->GOPPam);
  mem_release(&env->IISPam);
  mem_free(env);
  return QVERR_OK;
}

}  // namespace

QuorvEnv* env_construct(int* code) {
  QuorvEnv* env = nullptr;
  if (mem_calloc(&env, 1) != QVERR_OK) {
    *code = QVERR_NO_MEMORY;
    return nullptr;
  }
  env->infinity = MODEL_NUMBER_INFINITY;
  env->msgIndex = nullptr;
  env->models = nullptr;

  char* fileName = nullptr;
  int rc = env_message_file_name(&fileName);
  if (rc == QVERR_OK)
    rc = qverr_build_table(&env->msgCap, &env->msgLen, &env->msgIndex, &env->msgPool, fileName);
  if (rc == QVERR_OK) rc = spx_default_params(&env->LPPam);
  if (rc == QVERR_OK) rc = bnbsolve_set_mip_defaults(&env->MIPPam);
  if (rc == QVERR_OK) rc = nlp_default_params(nullptr, &env->NLPPam);
  if (rc == QVERR_OK) rc = gopbbman_default_params(&env->GOPPam);
  if (rc == QVERR_OK) rc = iisius_default_params(&env->IISPam);
  if (rc != QVERR_OK) {
    mem_free(fileName);
    env_destroy(env);  // the model list is empty: nothing can fail
    *code = rc;
    return nullptr;
  }

  // Without a kit environment the barrier method reports its own error when
  // it is asked for; the environment works without it.
  env->kitEnv = env_make_kit_env();
  mem_free(fileName);
  *code = QVERR_OK;
  return env;
}

KitEnv* env_make_kit_env() { return solver_hooks().kit.makeEnv(); }

void env_delete_kit_env(KitEnv** kitEnv) {
  if (kitEnv == nullptr) return;
  if (*kitEnv != nullptr) solver_hooks().kit.deleteEnv(kitEnv);
  *kitEnv = nullptr;
}

int env_copy_infinity(const QuorvEnv* from, QuorvEnv* to) {
  if (from == nullptr || to == nullptr) return QVERR_NULL_POINTER;
  to->infinity = from->infinity;
  return QVERR_OK;
}

extern "C" QV_API QuorvEnv* QVcreateEnv(int* code, const char* /*reserved: not read*/) {
  int local = QVERR_OK;
  int* out = code != nullptr ? code : &local;
  try {
    return env_construct(out);
  } catch (const std::bad_alloc&) {
    *out = QVERR_NO_MEMORY;
  } catch (...) {
    *out = QVERR_INTERNAL;
  }
  return nullptr;
}

extern "C" QV_API int QVdeleteEnv(QuorvEnv** env) {
  if (env == nullptr || *env == nullptr) return QVERR_NULL_POINTER;
  try {
    int rc = env_destroy(*env);
    if (rc != QVERR_OK) return rc;
    *env = nullptr;
    return QVERR_OK;
  } catch (const std::bad_alloc&) {
    return QVERR_NO_MEMORY;
  } catch (...) {
    return QVERR_INTERNAL;
  }
}
