// The numerical kernels behind the modeling language's functions: random
// numbers, the inverse normal, the status code, the probability and special
// functions, and the user function of the user library. Every evaluator of
// model code calls them with operands it has already checked to be finite.
#ifndef TELVAR_MATHFN_H
#define TELVAR_MATHFN_H

#include <cstdint>

#include "shell/tlvcontext.h"

namespace telvar {

// ---- random numbers, inverse normal, status code ----
// @RAND(seed): a pure function of the seed, in (0, 1); the seed becomes its
// fractional part.
void RANDLF(double &seed, double &result);
// Standard normal quantile (the rational approximation; z(0.5) is not 0).
double CNORMSINV(double p);
int32_t CNORMINV(double p, double mean, double deviation, double &result);
// The @STATUS() code of the last solve.
void STATUS(const TlvContext &t, int32_t &code);
// Small text routines kept with the family.
int32_t ISNAN(double x);
int32_t FINDLASTBLANKINRANGE(const int32_t *work, const TlvContext &t, const int32_t &block,
                             int32_t from, int32_t to);
void LOADSTR(const char *source, int32_t n, char *target);

// ---- probability and special functions ----
// Each writes its result and an auxiliary value (where the argument lies
// relative to the centre of the distribution); a domain violation is a
// negative result whose size tells how far outside the arguments lie.
void PSNRML(double x, double &result, double &aux);
void LOGAMA(double x, double &result, double &violation);
void CUMPOI(double a, double x, double &dist, double &loss, double &aux);
void ERLNGL(double a, double x, double &result, double &aux);
void ERLNGB(double a, double x, double &result, double &aux);
void CUMBIN(double n, double p, double x, double &result, double &aux);
double CUMBOK(double n, double p, double x);
void CUMHYG(double pop, double g, double n, double x, double &result, double &aux);
void CUMHOK(double pop, double g, double n, double x, double &result, double &aux);
void FINSRC(double s, double c, double a, double &result, double &aux);
double SRCFIN(double s, double c, double a, double k);
void QVRPTD(double x, double n, double &result, double &aux);
double QVIPTD(double x, double n);
void QVRPCX(double n, double x, double &result, double &aux);
double QVIPCX(double n, double x);
void QVRPFD(double n, double d, double x, double &result, double &aux);
void QVIPFD(double m, double n, double x, double &result, double &second);
// Standard normal linear loss from Φ(x): φ(x) - x (1 - Φ(x)).
double normalLoss(double x, double cdf);

// ---- user functions ----
// Calls MYUSER(&n, values, &result) of the user library.
void CCALLUSER(void *function, int32_t n, double *values, double &result);
// The value of @USER: the user function, else the value the user entered
// once for this context (asked for at the first call).
double USER(TlvContext &t, int32_t n, double *values);
void CFREEUSER(void *library);

}  // namespace telvar

#endif
