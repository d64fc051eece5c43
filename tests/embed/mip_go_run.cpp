/*
 * Writes a model text to a file, has the engine take and solve it by script, and gathers return
 * code, error numbers, host doubles and log into one result.
 */
#include "mip_go_run.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "telvd10.h"

namespace mipgo {
namespace {

int record_error(TlvEnv*, void* data, int number, const char*) {
  static_cast<std::vector<int>*>(data)->push_back(number);
  return 0;
}

}  // namespace

GoResult run_go(const std::string& model, int values, const std::string& folder,
                const std::string& name, const std::string& before) {
  GoResult r;
  const std::string model_path = folder + "/" + name + ".tlv";
  const std::string log_path = folder + "/" + name + ".log";
  // The temporary stream closes when this statement ends, so the whole text is written before the
  // script takes the file.
  std::ofstream(model_path) << model;
  std::remove(log_path.c_str());
  TlvEnv* env = QVcreateEnvTlv();
  if (env == nullptr) return r;
  QVopenLogFileTlv(env, log_path.c_str());
  // Sized before any address is registered, since growing the vector later could move the doubles
  // and leave the engine with stale pointers.
  r.values.assign(static_cast<size_t>(values), std::nan(""));
  int registered = 0;
  for (double& d : r.values) QVsetPointerTlv(env, &d, &registered);
  QVsetCallbackErrorTlv(env, record_error, &r.errors);
  const std::string script = before + "take " + model_path + "\nGO\nQUIT\n";
  r.rc = QVexecuteScriptTlv(env, script.c_str());
  QVcloseLogFileTlv(env);
  QVdeleteEnvTlv(env);
  std::ifstream in(log_path);
  std::stringstream text;
  text << in.rdbuf();
  r.log = text.str();
  std::remove(log_path.c_str());
  std::remove(model_path.c_str());
  return r;
}

}  // namespace mipgo
