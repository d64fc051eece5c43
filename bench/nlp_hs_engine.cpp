// The engine's side of bench/nlp_hs: one script run through the embedding
// interface.
#include "nlp_hs_engine.h"

#include <chrono>

#include "telvd10.h"

// Times a whole run, environment creation and deletion included; the caller must size *x
// beforehand, since each element's address is registered in order for the script to write through,
// and *rc stays untouched when creation fails.
double nlp_hs_run_script(const std::string& script, const std::string& logPath,
                         std::vector<double>* x, int* rc) {
  const auto t0 = std::chrono::steady_clock::now();
  TlvEnv* env = QVcreateEnvTlv();
  if (env == nullptr) return -1.0;
  QVopenLogFileTlv(env, logPath.c_str());
  int registered = 0;
  for (double& v : *x) QVsetPointerTlv(env, &v, &registered);
  *rc = QVexecuteScriptTlv(env, script.c_str());
  QVcloseLogFileTlv(env);
  QVdeleteEnvTlv(env);
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}
