/* Creates a library environment and a model, sets and reads parameters on
 * both, and prints the library's version and an error message. */
#include <stdio.h>

#include "quorv.h"

static int report(QuorvEnv *env, const char *what, int code) {
  char text[256];
  if (code != 0) {
    QVgetErrorMessage(env, code, text);
    printf("%s: error %d: %s\n", what, code, text);
  }
  return code;
}

int main(void) {
  int code = 0;
  int major = 0, minor = 0, build = 0, revision = 0;
  int iterLimit = 0;
  double feasTol = 0.0;
  char text[256];
  QuorvModel *model;
  QuorvEnv *env = QVcreateEnv(&code, NULL);
  if (env == NULL) {
    printf("QVcreateEnv failed with %d\n", code);
    return 1;
  }

  QVgetEnvIntParameter(env, QV_IPARAM_VER_MAJOR, &major);
  QVgetEnvIntParameter(env, QV_IPARAM_VER_MINOR, &minor);
  QVgetEnvIntParameter(env, QV_IPARAM_VER_BUILD, &build);
  QVgetEnvIntParameter(env, QV_IPARAM_VER_REVISION, &revision);
  printf("Quorv library %d.%02d.%d (build %d)\n", major, minor, revision, build);

  /* An environment setting reaches the models created after it. */
  if (report(env, "set iteration limit", QVsetEnvIntParameter(env, QV_IPARAM_SPLEX_ITRLMT, 5000)))
    return 1;
  model = QVcreateModel(env, &code);
  if (model == NULL) {
    report(env, "QVcreateModel", code);
    return 1;
  }
  QVgetModelIntParameter(model, QV_IPARAM_SPLEX_ITRLMT, &iterLimit);
  printf("simplex iteration limit of the new model: %d\n", iterLimit);

  if (report(env, "set feasibility tolerance",
             QVsetModelDouParameter(model, QV_DPARAM_SOLVER_FEASTOL, 1e-8)))
    return 1;
  QVgetModelDouParameter(model, QV_DPARAM_SOLVER_FEASTOL, &feasTol);
  printf("feasibility tolerance of the model: %g\n", feasTol);

  /* A value outside the parameter's range is refused and changes nothing. */
  code = QVsetModelIntParameter(model, QV_IPARAM_NLP_CONOPT_VER, 7);
  QVgetErrorMessage(env, code, text);
  printf("setting the nonlinear solver version to 7: error %d: %s\n", code, text);

  QVdeleteModel(&model);
  QVdeleteEnv(&env);
  return 0;
}
