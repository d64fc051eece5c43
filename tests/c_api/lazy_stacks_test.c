/* A barrier solve through the shared library when the CHOLMOD it loads on
 * first use lacks its routines (lazy_stacks_test.sh puts such a library
 * first on the library path; its path is the argument): the call fails with
 * 2029 and the process goes on. The loader's words go to the model's log
 * function, else the environment's, else the standard error, where the
 * script reads them; the simplex method then solves the same model, and a
 * barrier solve after it fails again the same way. */
#include <stdio.h>
#include <string.h>

#include "c_check.h"
#include "quorv.h"

static char modelLog[4096];
static char envLog[4096];

static void keep(char *into, const char *text) {
  strncat(into, text, sizeof modelLog - strlen(into) - 1);
}

static int model_log(QuorvModel *model, char *text, void *data) {
  (void)model;
  (void)data;
  keep(modelLog, text);
  return 0;
}

static int env_log(QuorvEnv *env, char *text, void *data) {
  (void)env;
  (void)data;
  keep(envLog, text);
  return 0;
}

int main(int argc, char **argv) {
  /* maximise 2 x + 3 y: x + y <= 4, x + 3 y <= 6 (optimum 9 at x 3, y 1) */
  static const double cost[2] = {2.0, 3.0};
  static const double rhs[2] = {4.0, 6.0};
  static const char types[3] = "LL";
  static const int colStart[3] = {0, 2, 4};
  static const int rowIndex[4] = {0, 1, 0, 1};
  static const double coef[4] = {1.0, 1.0, 1.0, 3.0};
  /* Which log functions are installed, and which of the two logs then holds
   * the loader's words (none: the standard error). */
  static const struct {
    int modelLog, envLog;
    const char *holder;
  } cases[] = {{1, 1, "model"}, {0, 1, "environment"}, {0, 0, "none"}};
  char words[1024];
  double objective = 0.0;
  int code = 0, status = 0;
  size_t k;
  QuorvModel *model = NULL;
  QuorvEnv *env;
  if (argc != 2) return 2;
  snprintf(words, sizeof words, "symbol lookup error: %s: undefined symbol: cholmod_l_start\n",
           argv[1]);
  env = QVcreateEnv(&code, NULL);
  CHECK(env != NULL && code == 0);
  if (env == NULL) return 1;
  for (k = 0; k < sizeof cases / sizeof cases[0]; ++k) {
    /* A model of its own per case: a presolved copy keeps the log function
     * its model had when the copy was made. */
    model = QVcreateModel(env, &code);
    CHECK(model != NULL && code == 0);
    if (model == NULL) break;
    CHECK(QVloadLPData(model, 2, 2, -1, 0.0, cost, rhs, types, 4, colStart, NULL, coef, rowIndex,
                       NULL, NULL) == 0);
    modelLog[0] = envLog[0] = '\0';
    CHECK(QVsetModelLogfunc(model, cases[k].modelLog ? model_log : NULL, NULL) == 0);
    CHECK(QVsetEnvLogfunc(env, cases[k].envLog ? env_log : NULL, NULL) == 0);
    CHECK(QVoptimize(model, 3, &status) == 2029);
    CHECK(strcmp(modelLog, strcmp(cases[k].holder, "model") == 0 ? words : "") == 0);
    CHECK(strcmp(envLog, strcmp(cases[k].holder, "environment") == 0 ? words : "") == 0);
    if (k == 0) {
      CHECK(QVoptimize(model, 2, &status) == 0);
      CHECK(status == QV_STATUS_OPTIMUM);
      CHECK(QVgetInfo(model, QV_DINFO_POBJ, &objective) == 0 && objective == 9.0);
      modelLog[0] = '\0';
      CHECK(QVoptimize(model, 3, &status) == 2029);
      CHECK(strcmp(modelLog, words) == 0);
    }
    CHECK(QVdeleteModel(&model) == 0);
  }
  CHECK(QVdeleteEnv(&env) == 0);
  return failures == 0 ? 0 : 1;
}
