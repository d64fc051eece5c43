/* Runs a Telvar script through the embedding interface: creates an
 * environment, opens a log, registers a host array and the callbacks, runs
 * "MEM" and "QUIT", then prints the log and the status the engine reported.
 * The log is written to the path given as the first argument, else to
 * telvd10_example.log in the temporary folder. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "telvd10.h"

static int solverTurns = 0;

static int onSolver(TlvEnv *env, int reserved, void *userData) {
  (void)env;
  (void)reserved;
  (void)userData;
  ++solverTurns;
  return 0; /* go on */
}

static int onError(TlvEnv *env, void *userData, int errorNumber, const char *text) {
  (void)env;
  (void)userData;
  printf("engine error %d:\n%s", errorNumber, text);
  return 0;
}

static int printFile(const char *path) {
  char line[512];
  FILE *f = fopen(path, "r");
  if (f == NULL) {
    printf("cannot read %s\n", path);
    return 1;
  }
  while (fgets(line, sizeof line, f) != NULL) fputs(line, stdout);
  fclose(f);
  return 0;
}

int main(int argc, char **argv) {
  char logPath[1024];
  double results[3] = {0.0, 0.0, 0.0};
  double endMark = -1.0;
  int pointerCount = 0;
  int vars = -1;
  double bestBound = 0.0;
  int rc;
  TlvEnv *env;

  if (argc > 1) {
    snprintf(logPath, sizeof logPath, "%s", argv[1]);
  } else {
    const char *tmp = getenv("TMPDIR");
    snprintf(logPath, sizeof logPath, "%s/telvd10_example.log", tmp != NULL ? tmp : "/tmp");
  }

  env = QVcreateEnvTlv();
  if (env == NULL) {
    printf("QVcreateEnvTlv failed\n");
    return 1;
  }
  if (QVopenLogFileTlv(env, logPath) != 0) {
    printf("cannot open the log %s\n", logPath);
    QVdeleteEnvTlv(env);
    return 1;
  }
  /* The model's @POINTER(1) to @POINTER(3) would address results[0..2]; the
   * last registration holds -1 before the run. */
  QVsetPointerTlv(env, &results[0], &pointerCount);
  QVsetPointerTlv(env, &results[1], &pointerCount);
  QVsetPointerTlv(env, &results[2], &pointerCount);
  QVsetPointerTlv(env, &endMark, &pointerCount);
  QVsetCallbackSolverTlv(env, onSolver, NULL);
  QVsetCallbackErrorTlv(env, onError, NULL);

  rc = QVexecuteScriptTlv(env, "MEM\nQUIT\n");
  QVcloseLogFileTlv(env);
  printf("script run: %d, %d host pointers\n", rc, pointerCount);
  if (rc == 0) rc = printFile(logPath);

  QVgetCallbackInfoTlv(env, TLV_INFO_VARS, &vars);
  printf("variables reported: %d, solver callback turns: %d\n", vars, solverTurns);
  if (QVgetCallbackInfoTlv(env, TLV_INFO_BEST_BOUND, &bestBound) == 5) {
    printf("best bound: not available (no solve ran)\n");
  } else {
    printf("best bound: %g\n", bestBound);
  }
  QVdeleteEnvTlv(env);
  return rc;
}
