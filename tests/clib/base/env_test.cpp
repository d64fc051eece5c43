// The environment: construction, the kit environment, the message-file
// variable, and deletion with its models.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "clib/base/bnbsolve_params.h"
#include "clib/base/env.h"
#include "clib/base/mem.h"
#include "clib/base/model.h"
#include "clib/dazor/msk_env.h"
#include "clib/base/iisius_params.h"
#include "clib/base/gop_params.h"
#include "clib/base/nlp_params.h"
#include "clib/base/spx_params.h"
#include "solve/solve_frame.h"

namespace {

// Setting code to -1 first means the check for 0 passes only if the constructor really wrote it.
// The check is an EXPECT because a gtest ASSERT can't be used in a function that returns a value,
// so a failed construction still returns here and callers test the pointer themselves.
QuorvEnv* make_env() {
  int code = -1;
  QuorvEnv* env = QVcreateEnv(&code, "not read");
  EXPECT_EQ(code, 0);
  return env;
}

// Walks from the head, so the vector has the order of the list itself; the deletion tests depend
// on that order.
std::vector<QuorvModel*> list_of(const QuorvEnv* env) {
  std::vector<QuorvModel*> models;
  for (ModelListNode* n = env->models; n != nullptr; n = n->next) models.push_back(n->model);
  return models;
}

// Compares raw memory, so padding bytes count as well and a pointer inside a block would compare
// by address, not by what it points to.
template <typename Block>
bool same_bytes(const Block* a, const Block* b) {
  return std::memcmp(a, b, sizeof(Block)) == 0;
}

TEST(Env, ConstructionGivesTheDefaultsTheTableAndAnInitialisedKit) {
  QuorvEnv* env = make_env();
  ASSERT_NE(env, nullptr);
  EXPECT_EQ(env->infinity, 1e30);
  EXPECT_EQ(env->models, nullptr);
  EXPECT_EQ(env->logFunc, nullptr);
  ASSERT_NE(env->msgIndex, nullptr);
  ASSERT_NE(env->msgPool, nullptr);
  EXPECT_EQ(env->msgCap, env->msgLen + 1);
  ASSERT_NE(env->kitEnv, nullptr);
  EXPECT_EQ(env->kitEnv->initialised, 1);

  LpParamBlock* lp = nullptr;
  MipParamBlock* mip = nullptr;
  NlpParamBlock* nlp = nullptr;
  GopParamBlock* gop = nullptr;
  IisParamBlock* iis = nullptr;
  // Each call hands over a newly made block that the test owns and releases with mem_free below;
  // the environment keeps its own blocks until it is deleted.
  ASSERT_EQ(spx_default_params(&lp), 0);
  ASSERT_EQ(bnbsolve_set_mip_defaults(&mip), 0);
  ASSERT_EQ(nlp_default_params(nullptr, &nlp), 0);
  ASSERT_EQ(gopbbman_default_params(&gop), 0);
  ASSERT_EQ(iisius_default_params(&iis), 0);
  ASSERT_NE(env->LPPam, nullptr);
  EXPECT_TRUE(same_bytes(env->LPPam, lp));
  EXPECT_TRUE(same_bytes(env->MIPPam, mip));
  EXPECT_TRUE(same_bytes(env->NLPPam, nlp));
  EXPECT_TRUE(same_bytes(env->GOPPam, gop));
  EXPECT_TRUE(same_bytes(env->IISPam, iis));
  mem_free(lp);
  mem_free(mip);
  mem_free(nlp);
  mem_free(gop);
  mem_free(iis);

  EXPECT_EQ(QVdeleteEnv(&env), 0);
  EXPECT_EQ(env, nullptr);
}

TEST(Env, CodePointerMayBeNull) {
  QuorvEnv* env = QVcreateEnv(nullptr, nullptr);
  ASSERT_NE(env, nullptr);
  EXPECT_EQ(QVdeleteEnv(&env), 0);
}

// Restores the message-file variable as the test found it.
class MessageFileVariable {
 public:
  // The value is copied into a string because the pointer from getenv may stop being valid once
  // setenv or unsetenv runs.
  MessageFileVariable() {
    const char* v = std::getenv("CQUORV");
    if (v != nullptr) saved_ = v;
  }
  // Runs on an early return from a failed ASSERT too. An empty optional means the variable was
  // unset, which is kept apart from a variable set to an empty text.
  ~MessageFileVariable() {
    if (saved_)
      setenv("CQUORV", saved_->c_str(), 1);
    else
      unsetenv("CQUORV");
  }

 private:
  std::optional<std::string> saved_;
};

TEST(Env, MessageFileVariableDoesNotChangeTheTexts) {
  MessageFileVariable restore;
  // Must come after the guard above has saved the value; the baseline environment is then built
  // with no variable set.
  unsetenv("CQUORV");
  QuorvEnv* plain = make_env();
  ASSERT_NE(plain, nullptr);

  const char* folders[] = {"/no/such/folder", "/tmp", ""};
  for (const char* folder : folders) {
    setenv("CQUORV", folder, 1);
    QuorvEnv* env = make_env();
    ASSERT_NE(env, nullptr) << folder;
    // Equal lengths are asserted first so that the memcmp below stays inside both pools.
    ASSERT_EQ(env->msgLen, plain->msgLen) << folder;
    EXPECT_EQ(std::memcmp(env->msgPool, plain->msgPool, plain->msgLen), 0) << folder;
    // Every number in the range must return 0 and give the same text in both environments.
    for (int code = 1; code <= 2065; ++code) {
      char a[512];
      char b[512];
      ASSERT_EQ(QVgetErrorMessage(env, code, a), 0);
      ASSERT_EQ(QVgetErrorMessage(plain, code, b), 0);
      ASSERT_STREQ(a, b) << folder << " " << code;
    }
    EXPECT_EQ(QVdeleteEnv(&env), 0);
  }
  EXPECT_EQ(QVdeleteEnv(&plain), 0);
}

TEST(Env, ConstructionWithoutKitEnvironmentStillSucceeds) {
  msk_env_set_refusal(MSK_RES_ERR_NO_MEMORY);
  int code = -1;
  QuorvEnv* env = QVcreateEnv(&code, nullptr);
  // The refusal is not tied to an environment, so it is lifted before the first ASSERT; an early
  // return would otherwise leave it on for later tests.
  msk_env_set_refusal(MSK_RES_OK);
  ASSERT_NE(env, nullptr);
  // A missing kit environment isn't reported: the code is 0 and only the null kitEnv shows it.
  EXPECT_EQ(code, 0);
  EXPECT_EQ(env->kitEnv, nullptr);
  EXPECT_EQ(QVdeleteEnv(&env), 0);
}

TEST(Env, DeleteTakesAllModelsNewestFirstAndLeavesThePointerNull) {
  QuorvEnv* env = make_env();
  ASSERT_NE(env, nullptr);
  int code = -1;
  QuorvModel* a = QVcreateModel(env, &code);
  QuorvModel* b = QVcreateModel(env, &code);
  QuorvModel* c = QVcreateModel(env, &code);
  ASSERT_TRUE(a && b && c);
  // Creation puts a model at the head of the list, so a, b, c reads back as c, b, a.
  EXPECT_EQ(list_of(env), (std::vector<QuorvModel*>{c, b, a}));

  EXPECT_EQ(QVdeleteEnv(&env), 0);
  EXPECT_EQ(env, nullptr);
  // The handle is null by now, so this covers a null environment, and the next line a null
  // address; both give 2010.
  EXPECT_EQ(QVdeleteEnv(&env), 2010);
  EXPECT_EQ(QVdeleteEnv(nullptr), 2010);
}

TEST(Env, FailingModelDeletionStopsAndKeepsTheEnvironment) {
  QuorvEnv* env = make_env();
  QuorvEnv* other = make_env();
  ASSERT_TRUE(env && other);
  int code = -1;
  QuorvModel* older = QVcreateModel(env, &code);
  QuorvModel* newer = QVcreateModel(env, &code);
  ASSERT_TRUE(older && newer);

  // The older model claims another environment: its deletion cannot find it.
  older->env = other;
  // Deletion goes through a copy, so env still holds the address to compare with after the
  // failure.
  QuorvEnv* handle = env;
  EXPECT_EQ(QVdeleteEnv(&handle), 2015);
  EXPECT_EQ(handle, env);
  // Deletion runs from the newest model and isn't rolled back: newer is already gone when older
  // fails with 2015, so newer must not be used from here on.
  EXPECT_EQ(list_of(env), std::vector<QuorvModel*>{older});

  // With the right environment back in place, a second call carries on with the one model left.
  older->env = env;
  EXPECT_EQ(QVdeleteEnv(&handle), 0);
  EXPECT_EQ(handle, nullptr);
  EXPECT_EQ(QVdeleteEnv(&other), 0);
}

TEST(Env, DeletionReleasesPresolvedChildrenAndWorkingModels) {
  QuorvEnv* env = make_env();
  ASSERT_NE(env, nullptr);
  int code = -1;
  QuorvModel* parent = QVcreateModel(env, &code);
  QuorvModel* child = QVcreateModel(env, &code);
  QuorvModel* worker = QVcreateModel(env, &code);
  ASSERT_TRUE(parent && child && worker);
  model_make_working(child, parent);
  model_make_working(worker, child);
  // The child can now be reached both from the environment's list and from its parent's solve
  // frame.
  solve_frame_make(parent)->presolvedChild = child;
  // The worker was made from child, yet its owner is parent: ownership leads to the top model, not
  // to the one in between.
  EXPECT_EQ(worker->owner, parent);
  EXPECT_EQ(worker->iterCounters, parent->iterCounters);
  EXPECT_EQ(worker->cbQueryState, -1);
  // Deleting the environment deletes each model once and frees the shared
  // counters once; the sanitizer build checks both.
  EXPECT_EQ(QVdeleteEnv(&env), 0);
}

TEST(Env, ModelsCopyTheDefaultsThatHoldWhenTheyAreCreated) {
  QuorvEnv* env = make_env();
  ASSERT_NE(env, nullptr);
  int code = -1;
  QuorvModel* before = QVcreateModel(env, &code);
  ASSERT_EQ(QVsetEnvIntParameter(env, QV_IPARAM_SPLEX_ITRLMT, 1234), 0);
  QuorvModel* after = QVcreateModel(env, &code);
  ASSERT_TRUE(before && after);
  int value = 0;
  ASSERT_EQ(QVgetModelIntParameter(before, QV_IPARAM_SPLEX_ITRLMT, &value), 0);
  // Setting the parameter on the environment leaves a model that already exists untouched.
  EXPECT_NE(value, 1234);
  ASSERT_EQ(QVgetModelIntParameter(after, QV_IPARAM_SPLEX_ITRLMT, &value), 0);
  EXPECT_EQ(value, 1234);
  EXPECT_EQ(QVdeleteEnv(&env), 0);
}

TEST(Env, CopyInfinity) {
  QuorvEnv* a = make_env();
  QuorvEnv* b = make_env();
  ASSERT_TRUE(a && b);
  EXPECT_EQ(env_copy_infinity(nullptr, b), 2010);
  EXPECT_EQ(env_copy_infinity(a, nullptr), 2010);
  EXPECT_EQ(env_copy_infinity(nullptr, nullptr), 2010);
  // Differs from the 1e30 a new environment starts with, so finding it in b proves the copy went
  // from the first argument to the second.
  a->infinity = 1e20;
  EXPECT_EQ(env_copy_infinity(a, b), 0);
  EXPECT_EQ(b->infinity, 1e20);
  EXPECT_EQ(QVdeleteEnv(&a), 0);
  EXPECT_EQ(QVdeleteEnv(&b), 0);
}

TEST(KitEnv, MakeInitialiseAndDelete) {
  EXPECT_NE(MSK_makeenv(nullptr, nullptr, nullptr, nullptr, nullptr), MSK_RES_OK);
  EXPECT_NE(MSK_initenv(nullptr), MSK_RES_OK);

  KitEnv* kit = nullptr;
  ASSERT_EQ(MSK_makeenv(&kit, nullptr, nullptr, nullptr, nullptr), MSK_RES_OK);
  ASSERT_NE(kit, nullptr);
  // Making a kit environment doesn't initialise it; that takes the separate MSK_initenv call.
  EXPECT_EQ(kit->initialised, 0);
  EXPECT_EQ(MSK_initenv(kit), MSK_RES_OK);
  EXPECT_EQ(kit->initialised, 1);
  EXPECT_EQ(MSK_deleteenv(&kit), MSK_RES_OK);
  EXPECT_EQ(kit, nullptr);

  msk_env_set_refusal(MSK_RES_ERR_NO_MEMORY);
  kit = reinterpret_cast<KitEnv*>(&kit);  // must be overwritten with null
  EXPECT_EQ(MSK_makeenv(&kit, nullptr, nullptr, nullptr, nullptr), MSK_RES_ERR_NO_MEMORY);
  // Needed before env_make_kit_env below, which expects a usable handle.
  msk_env_set_refusal(MSK_RES_OK);
  EXPECT_EQ(kit, nullptr);

  // The library's wrappers: a handle or null, and a null field afterwards.
  KitEnv* made = env_make_kit_env();
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->initialised, 1);
  env_delete_kit_env(&made);
  EXPECT_EQ(made, nullptr);
  // The field is already null here and the next call passes no field at all; both must simply
  // return.
  env_delete_kit_env(&made);
  env_delete_kit_env(nullptr);
}

}  // namespace
