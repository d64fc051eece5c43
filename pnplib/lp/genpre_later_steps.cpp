// Steps of the presolve that are not part of the library yet: the reduced
// costs of a nonlinear model and the row classification of the MIP presolve
// copy answer "not available".
#include "clib/base/qverr.h"
#include "pnplib/lp/genpre_passes.h"
#include "pnplib/lp/mippresl_matrix.h"

int genpre_nlp_reduced_costs(QuorvModel*, const double*, double*, const double*) {
  return QVERR_NOT_AVAILABLE;
}

int mippresl_classify_rows(MipPresolveWork*, MipParamBlock*, int32_t, int32_t, int32_t*) {
  return QVERR_NOT_AVAILABLE;
}
