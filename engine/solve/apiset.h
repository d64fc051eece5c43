// Library parameters set by number with APISET or by a model: a list of
// (parameter number, type, value) kept for one engine run and passed to the
// library's environment and model before every generation and solve.
#ifndef TELVAR_APISET_H
#define TELVAR_APISET_H

#include <cstdint>

#include "quorv.h"
#include "shell/tlvcontext.h"

namespace telvar {

inline constexpr int32_t kApiInt = 0;
inline constexpr int32_t kApiDouble = 1;

// The APISET command.
void SETAPICOM(TlvContext &t);
// Stores or replaces one entry; status 0, or 1 when the list cannot grow.
void STOREAPIPARAM(TlvContext &t, int32_t number, int32_t type, double value, int32_t &status);
void CLEARAPIPARAMS(TlvContext &t);
// Lists the entries on the screen output; nothing when there are none.
void DISPAPIPARAMS(TlvContext &t);
// Passes every entry to the library environment and model; an entry that
// both refuse gives messages 231 and 191.
void PASSAPISETPARAMS(TlvContext &t);

// The library's parameter setters over the handles the engine holds; the
// library's result code.
int32_t APIENVINTPARAM(QuorvEnv *env, int32_t number, int32_t value);
int32_t APIENVDOUPARAM(QuorvEnv *env, int32_t number, double value);
int32_t APIMODELINTPARAM(QuorvModel *model, int32_t number, int32_t value);
int32_t APIMODELDOUPARAM(QuorvModel *model, int32_t number, double value);

}  // namespace telvar

#endif
