// The library's parameter setters as the engine calls them.
#include "apiset.h"

namespace telvar {

// Forwards the arguments as they are and returns the library's own code unchanged, for the caller
// to test.
int32_t APIENVINTPARAM(QuorvEnv *env, int32_t number, int32_t value) {
  return QVsetEnvIntParameter(env, number, value);
}

int32_t APIENVDOUPARAM(QuorvEnv *env, int32_t number, double value) {
  return QVsetEnvDouParameter(env, number, value);
}

int32_t APIMODELINTPARAM(QuorvModel *model, int32_t number, int32_t value) {
  return QVsetModelIntParameter(model, number, value);
}

// An integer value converts to double silently here, so the compiler won't catch a mix-up with the
// int32_t setter.
int32_t APIMODELDOUPARAM(QuorvModel *model, int32_t number, double value) {
  return QVsetModelDouParameter(model, number, value);
}

}  // namespace telvar
