/* A host written against the earlier interface, linked against telvd10 only:
 * it sets the process-wide solver callback with QVsetCallback and reads
 * progress with QVgetCallbackInfo, while the engine inside makes its own
 * calls of the callable library's functions of the same names. Each call
 * must reach its own function, run after run.
 *   oldhost WORKDIR */
#define _GNU_SOURCE
/* The earlier names are declared only on request. */
#define TELVD10_EARLIER_INTERFACE
#include <dlfcn.h>
#include <stdio.h>
#include <string.h>

#include "telvd10.h"

struct Progress {
  int turns;
  int iterationsRead;    /* turns in which QVgetCallbackInfo answered 0 for code 0 */
  int objectiveRead;     /* turns in which code 1 gave the objective */
  double lastObjective;
};

static int onProgress(TlvEnv *env, int reserved, void *data) {
  struct Progress *p = (struct Progress *)data;
  int iterations = -1;
  double objective = 0.0;
  p->turns++;
  if (reserved != 0) return 0;
  if (QVgetCallbackInfo(env, 0, &iterations) == 0 && iterations >= 0) p->iterationsRead++;
  if (QVgetCallbackInfo(env, 1, &objective) == 0) {
    p->objectiveRead++;
    p->lastObjective = objective;
  }
  return 0;
}

static int fail(const char *what, int run) {
  printf("run %d: %s\n", run, what);
  return 1;
}

int main(int argc, char **argv) {
  char model[1024], script[1200];
  FILE *f;
  int run, mode = 4, status;
  void *self, *library;
  struct Progress progress;
  double x, y, profit;
  double *pointers[4];
  TlvScriptRequest request;

  if (argc < 2) return 2;
  /* This program binds telvd10's functions; the library's stay the
   * library's. */
  self = dlopen("libtelvd10.so", RTLD_NOW | RTLD_NOLOAD);
  library = dlopen("libquorv4_1.so", RTLD_NOW | RTLD_NOLOAD);
  if (self == NULL || library == NULL) return fail("libraries not loaded", 0);
  if ((void *)&QVsetCallback != dlvsym(self, "QVsetCallback", "TELVD_10") ||
      (void *)&QVgetCallbackInfo != dlvsym(self, "QVgetCallbackInfo", "TELVD_10"))
    return fail("the host's calls do not reach telvd10", 0);
  if (dlvsym(library, "QVsetCallback", "QUORV_4.1") == dlvsym(self, "QVsetCallback", "TELVD_10"))
    return fail("one QVsetCallback for both libraries", 0);

  snprintf(model, sizeof model, "%s/oldhost.tlv", argv[1]);
  f = fopen(model, "w");
  if (f == NULL) return fail("cannot write the model", 0);
  fputs("MODEL:\n[PROFIT] MAX = 2*X + 3*Y;\nX + Y <= 4;\nX + 3*Y <= 6;\n"
        "DATA:\n@POINTER( 1) = X;\n@POINTER( 2) = Y;\n@POINTER( 3) = PROFIT;\nENDDATA\nEND\n",
        f);
  fclose(f);
  snprintf(script, sizeof script, "TAKE %s\nGO\nQUIT\n", model);

  memset(&progress, 0, sizeof progress);
  QVsetCallback(NULL, onProgress, &progress);
  for (run = 1; run <= 3; ++run) {
    int turnsBefore = progress.turns, readsBefore = progress.objectiveRead;
    x = y = profit = -1.0;
    pointers[0] = &x;
    pointers[1] = &y;
    pointers[2] = &profit;
    pointers[3] = NULL;
    request.script = script;
    request.logFile = NULL;
    request.reserved = NULL;
    request.pointers = pointers;
    status = -1;
    TVCSCRIPT(&request, &mode, &status);
    if (status != 0) return fail("status not 0", run);
    /* The engine's library callback carried the solve's progress to
     * telvd10, and telvd10 to this host's callback. */
    if (x != 3.0 || y != 1.0 || profit != 9.0) return fail("pointers not 3, 1, 9", run);
    if (progress.turns == turnsBefore) return fail("the host's callback got no turn", run);
    if (progress.objectiveRead == readsBefore || progress.lastObjective != 9.0)
      return fail("the objective did not reach QVgetCallbackInfo", run);
  }
  if (progress.iterationsRead != progress.turns) return fail("code 0 not answered", 0);
  QVsetCallback(NULL, NULL, NULL);
  dlclose(self);
  dlclose(library);
  printf("3 runs: %d turns\n", progress.turns);
  return 0;
}
