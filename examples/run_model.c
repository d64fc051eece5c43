/* A C host runs a model through the embedding interface the way the
 * planner does: it writes the model to a file, registers three doubles as
 * @POINTER(1) to @POINTER(3), runs the script "SET ECHOIN 1", "take" and the
 * model file, "GO", "QUIT", and reads the model's results from its own
 * doubles. The log (the summary and the solution report) is printed after
 * them. Files go to the folder given as the first argument, else to the
 * temporary folder. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "telvd10.h"

static const char *const kModel =
    "MODEL:\n"
    "[PROFIT] MAX = 2*X + 3*Y;\n"
    "X + Y <= 4;\n"
    "X + 3*Y <= 6;\n"
    "DATA:\n"
    "@POINTER( 1) = X;\n"
    "@POINTER( 2) = Y;\n"
    "@POINTER( 3) = PROFIT;\n"
    "ENDDATA\n"
    "END\n";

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
  char folder[900], modelPath[1024], logPath[1024], script[1200];
  double x = -1.0, y = -1.0, profit = -1.0;
  int pointers = 0, rc;
  FILE *f;
  TlvEnv *env;

  if (argc > 1) {
    snprintf(folder, sizeof folder, "%s", argv[1]);
  } else {
    const char *tmp = getenv("TMPDIR");
    snprintf(folder, sizeof folder, "%s", tmp != NULL ? tmp : "/tmp");
  }
  snprintf(modelPath, sizeof modelPath, "%s/run_model.tlv", folder);
  snprintf(logPath, sizeof logPath, "%s/run_model.log", folder);
  f = fopen(modelPath, "w");
  if (f == NULL) {
    printf("cannot write %s\n", modelPath);
    return 1;
  }
  fputs(kModel, f);
  fclose(f);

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
  QVsetPointerTlv(env, &x, &pointers);
  QVsetPointerTlv(env, &y, &pointers);
  QVsetPointerTlv(env, &profit, &pointers);
  snprintf(script, sizeof script, "SET ECHOIN 1\ntake %s\nGO\nQUIT\n", modelPath);
  rc = QVexecuteScriptTlv(env, script);
  QVcloseLogFileTlv(env);
  QVdeleteEnvTlv(env);
  remove(modelPath);

  printf("script run: %d\n", rc);
  printf("X = %g, Y = %g, PROFIT = %g\n", x, y, profit);
  if (printFile(logPath) != 0) return 1;
  /* The run is right when the host's doubles hold the optimum. */
  return (rc == 0 && x == 3.0 && y == 1.0 && profit == 9.0) ? 0 : 1;
}
