// The engine's options as the library's parameters, the start point, and the
// library environment that an engine context keeps.
#ifndef TELVAR_PASSPARM_H
#define TELVAR_PASSPARM_H

#include <cstdint>

#include "quorv.h"
#include "shell/tlvcontext.h"

namespace telvar {

// The value in the engine's per-variable values that marks a variable with
// none: the single-precision 1.2345679 widened.
inline constexpr double kNoValueMarker = 1.2345678806304932;

// The four parameter setters that the option pass calls.
struct ParamSetters {
  int32_t (*envInt)(QuorvEnv *, int32_t, int32_t);
  int32_t (*envDou)(QuorvEnv *, int32_t, double);
  int32_t (*modelInt)(QuorvModel *, int32_t, int32_t);
  int32_t (*modelDou)(QuorvModel *, int32_t, double);
};
// The library's own setters.
const ParamSetters &librarySetters();

// Sets every option that matters to the library on the environment and the
// current model, in the fixed order; every setter runs, the first refusal
// is reported as error 191. `now` is the clock in hundredths of a second
// since midnight.
void PASSPARAMSTOAPI(TlvContext &t);
void passParamsToApi(TlvContext &t, const ParamSetters &setters, int32_t now);
// Hands the current values of the library variables to the library as its
// start point when the generated model has nonlinear rows or integer
// variables (kNoValueMarker for variables the library added itself, 0 for
// the placeholder). failed 1 when the array cannot be had, else 0.
void PASSPOINTTOAPI(int32_t *work, TlvContext &t, int32_t &failed);
// Reports a positive library code as error 191 naming the routine, once:
// the flag is set by the first report and silences the rest.
void PARAMERROR(TlvContext &t, int32_t code, bool &failed, const char *routine);
// Whole seconds of the request's time limit that are left at `now`; -1 when
// there is no limit; at least 1.
int32_t remainingSeconds(TlvContext &t, int32_t now);

// Creates the context's library environment, deleting an earlier one;
// 1 on success, 0 when the library refuses (libEnv is then null).
int32_t CREATEQUORV(TlvContext &t);

}  // namespace telvar

#endif
