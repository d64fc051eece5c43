/* Builds with -std=c99 -pedantic-errors against the public header and runs
 * against the shared library: environments, models, messages, parameters. */
#include <stdio.h>
#include <string.h>

#include "c_check.h"
#include "quorv.h"

/* Failed checks only add to `failures`, which becomes the exit code at the end; a missing
   environment stops the run at once, since the later calls need it. */
int main(void) {
  int code = -1;
  int value = 0;
  double dvalue = 0.0;
  char text[256];
  QuorvModel *model;
  QuorvModel *second;
  QuorvEnv *env = QVcreateEnv(&code, NULL);
  CHECK(env != NULL && code == 0);
  if (env == NULL) return 1;

  CHECK(QVgetErrorMessage(env, 2001, text) == 0);
  CHECK(strcmp(text, "Could not allocate enough memory.") == 0);
  /* Message lookup also works with a null environment. */
  CHECK(QVgetErrorMessage(NULL, 2023, text) == 0);
  CHECK(strcmp(text, "User interrupt.") == 0);
  CHECK(QVgetErrorMessage(env, 2066, text) == 2051);

  CHECK(QVgetEnvIntParameter(env, QV_IPARAM_VER_MAJOR, &value) == 0 && value == 4);
  CHECK(QVgetEnvIntParameter(env, QV_IPARAM_VER_REVISION, &value) == 0 && value == 135);

  model = QVcreateModel(env, &code);
  CHECK(model != NULL && code == 0);
  second = QVcreateModel(env, &code);
  CHECK(second != NULL && code == 0);
  CHECK(QVsetModelDouParameter(model, QV_DPARAM_MIP_INTTOL, 1e-5) == 0);
  CHECK(QVgetModelDouParameter(model, QV_DPARAM_MIP_INTTOL, &dvalue) == 0 && dvalue == 1e-5);
  /* The tolerance belongs to one model: the second still reads 1e-6 after the first was set to
     1e-5. */
  CHECK(QVgetModelDouParameter(second, QV_DPARAM_MIP_INTTOL, &dvalue) == 0 && dvalue == 1e-6);
  CHECK(QVsetModelIntParameter(model, QV_DPARAM_MIP_INTTOL, 1) == 2024);
  /* `value` still holds 135 from the revision query, so reading 0 proves the call wrote it. */
  CHECK(QVgetFileError(model, &value, text) == 0 && value == 0 && text[0] == '\0');

  CHECK(QVdeleteModel(&model) == 0 && model == NULL);
  /* The environment deletes the models still in it. */
  CHECK(QVdeleteEnv(&env) == 0 && env == NULL);
  /* The first delete nulled `env`, so this call passes a null handle and gets 2010. */
  CHECK(QVdeleteEnv(&env) == 2010);
  return failures == 0 ? 0 : 1;
}
