/* A recording stand-in for the embedding library, for the planner's binding
 * tests only: it logs every call to the file that TOLK_FAKE_TELVD10_LOG names
 * and, at each script run, writes the numbers of TOLK_FAKE_TELVD10_VALUES
 * (blank-separated) into host pointers 1, 2, ...; the value "fail" makes the
 * script run fail without writing anything. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define EXPORT __attribute__((visibility("default")))

typedef struct FakeEnv {
  double *pointers[64];
  int count;
} FakeEnv;

static void logLine(const char *line) {
  const char *path = getenv("TOLK_FAKE_TELVD10_LOG");
  if (!path) return;
  FILE *f = fopen(path, "a");
  if (!f) return;
  fprintf(f, "%s\n", line);
  fclose(f);
}

EXPORT FakeEnv *QVcreateEnvTlv(void) {
  logLine("create");
  return (FakeEnv *)calloc(1, sizeof(FakeEnv));
}

EXPORT int QVsetPointerTlv(FakeEnv *env, double *first, int *pointerCount) {
  if (!env || !first || !pointerCount) return 3;
  if (env->count == 64) return 1;
  env->pointers[env->count++] = first;
  *pointerCount = env->count;
  /* The distance from the first registered double, in doubles. */
  char line[64];
  snprintf(line, sizeof line, "pointer %d %ld", env->count, (long)(first - env->pointers[0]));
  logLine(line);
  return 0;
}

EXPORT int QVexecuteScriptTlv(FakeEnv *env, const char *script) {
  if (!env || !script) return 3;
  char escaped[4096];
  size_t k = 0;
  for (const char *p = script; *p && k + 3 < sizeof escaped; ++p) {
    if (*p == '\n') { escaped[k++] = '\\'; escaped[k++] = 'n'; }
    else if (*p == '\r') { escaped[k++] = '\\'; escaped[k++] = 'r'; }
    else escaped[k++] = *p;
  }
  escaped[k] = 0;
  char line[4200];
  snprintf(line, sizeof line, "execute %s", escaped);
  logLine(line);
  const char *values = getenv("TOLK_FAKE_TELVD10_VALUES");
  if (!values) return 0;
  if (strcmp(values, "fail") == 0) return 1;
  char *end = NULL;
  for (int i = 0; i < env->count; ++i) {
    double v = strtod(values, &end);
    if (end == values) break;
    *env->pointers[i] = v;
    values = end;
  }
  return 0;
}

EXPORT int QVcloseLogFileTlv(FakeEnv *env) {
  logLine("close");
  return env ? 0 : 3;
}

EXPORT int QVdeleteEnvTlv(FakeEnv *env) {
  if (!env) return 3;
  logLine("delete");
  free(env);
  return 0;
}
