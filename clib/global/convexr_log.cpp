// The relaxer of the logarithms LOG and LN: tangents of the concave
// logarithm from above and, where the range starts inside the domain, the
// secant from below.
#include <cmath>

#include "clib/base/model.h"
#include "clib/base/qverr.h"
#include "clib/base/gop_params.h"
#include "convexr_relax.h"
#include "clib/nlp/instr_data.h"
#include "linearz_univariate.h"
#include "quorv.h"

namespace {

// Smallest cut point of LN; LOG's is this over ln 10.
constexpr double kLogFloor = 1e-29;
// A range ending at the bound limit's default is cut a tenth beyond it.
constexpr double kDefaultBoundLimit = 1e10;
constexpr double kBeyondBoundLimit = 1.1e10;

int log_rows(ConvexrFrame* f) {
  QuorvModel* m = f->model;
  const GopParamBlock* gop = m->GOPPam;
  const double F = gop->fltTol;
  const double B = gop->boxTol;
  const CodeBuffer* list = f->which == 0 ? &m->instr->objective : &m->instr->constraints;
  const bool natural = list->words[f->pos] == EP_LN;
  const int32_t x = f->operand[0].var;
  const double tableLower = f->operand[0].lower;
  double lx = tableLower;
  const double ux = f->operand[0].upper;
  // In a model with conditions the logarithm may stand in a branch that is
  // not taken where its operand leaves the domain: no cut, z keeps its range.
  if (lx < F && m->relaxConditional != 0) return QVERR_OK;
  // The domain starts at F.
  if (lx < F && ux >= F) lx = F;
  if (lx < 0.0) {
    if (ux < 0.0) {
      // No point of the box lies in the domain.
      CodeBuffer* c = &m->instr->constraints;
      int rc = linearz_list_append(c, EP_PUSH_VAR, x);
      if (rc == QVERR_OK) rc = linearz_end_row(c, 'G');
      return rc;
    }
    lx = 0.0;
  }
  const double bigM = (1.0 + F) * gop->bndLim;
  if (gop->opt_model_mode == 2 && !(std::fabs(lx) < bigM && std::fabs(ux) < bigM))
    return QVERR_OK;
  double p = lx;
  double q = ux;
  const double floor = natural ? kLogFloor : kLogFloor / std::log(10.0);
  if (p < floor && floor < ux) p = floor;
  if (ux == kDefaultBoundLimit) q = kBeyondBoundLimit;
  // The secant underestimates only over the whole range of x: not when the
  // cut range starts above x's lower bound, where the logarithm falls
  // below it.
  const int32_t secant = p == tableLower ? 1 : 0;
  return linearz_emit_univariate_cuts(m, f->z, f->which, B, x, p, q, f->start, f->pos + 1,
                                      secant, 0, 1);
}

}  // namespace

int convexr_relax_logarithm(QuorvModel* model, int32_t which, int32_t row, int32_t pos,
                            WorkStack* stack, int32_t* top, int32_t mode) {
  return convexr_run_frame(model, which, row, pos, stack, top, mode, 1, 'C', nullptr, log_rows);
}
