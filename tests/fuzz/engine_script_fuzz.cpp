// Fuzz target of the engine (libFuzzer): every input is a script of engine
// commands, model texts among them, run through the embedding interface in
// an environment of its own. A form feed splits the input into scripts that
// run one after another in that environment, as a host that keeps its
// environment runs them. The log goes to the null device; prompts take their
// answers from the script, as the embedding host's script reader gives them.
// No host array is registered: the engine cannot know a host array's length,
// so @POINTER gets the answer of a host that has none. A run may fail with
// any message but must not crash, leak or touch memory it does not own.
#include <cstdint>
#include <string>

#include "include/telvd10.h"

namespace {

constexpr char kRunSeparator = '\f';

int ignoreError(TlvEnv *, void *, int, const char *) { return 0; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  // The engine takes the script as a C string: it ends at the first NUL.
  const std::string input(reinterpret_cast<const char *>(data), size);
  TlvEnv *env = QVcreateEnvTlv();
  if (env == nullptr) return 0;
  QVopenLogFileTlv(env, "/dev/null");
  QVsetCallbackErrorTlv(env, ignoreError, nullptr);
  // The engine sets no iteration limit by default, and a model the solvers
  // cannot finish would then run without end; every run of the fuzzer gets
  // one before its script (a script may still change it), small enough that
  // a multistart over an unbounded model ends in seconds under the sanitizer.
  QVexecuteScriptTlv(env, "SET ITRLIM 300\n");
  std::size_t from = 0;
  for (;;) {
    const std::size_t cut = input.find(kRunSeparator, from);
    const std::string script = input.substr(from, cut == std::string::npos ? cut : cut - from);
    QVexecuteScriptTlv(env, script.c_str());
    if (cut == std::string::npos) break;
    from = cut + 1;
  }
  QVcloseLogFileTlv(env);
  QVdeleteEnvTlv(env);
  return 0;
}
