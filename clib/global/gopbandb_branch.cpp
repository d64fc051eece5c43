// Branching, the last step of a box pass: the box is put back unsplit,
// processed once more, set aside as a solution box when it is too narrow
// to split, or split on one variable into children that go into the store.
#include <algorithm>
#include <cmath>

#include "clib/base/model.h"
#include "clib/base/model_numbers.h"
#include "clib/base/qverr.h"
#include "clib/global/gop_tol.h"
#include "clib/global/gopbandb_state.h"
#include "clib/global/gopbbman_box_measure.h"
#include "clib/global/gopbbman_box_store.h"
#include "clib/global/gopbbman_branch.h"
#include "clib/nlp/instr_data.h"
#include "quorv.h"

namespace {

// Repeats of one box by the reduce-ratio and linearized-relaxation rules.
constexpr int32_t kMaxRepeats = 100;

// The ceiling of a box set aside without a known point: the upper end of
// the objective over the box, else its value at the point, else 1e30.
double box_ceiling(GopRunState* s) {
  GopBoxStore* b = s->curr_box;
  double value = 0.0, lo = 0.0, hi = 0.0;
  if (QVexecuteInstruct(s->Om, 3, 0, 0, 0, 0, 0, b->point, b->lower, b->upper, &value, nullptr,
                        &lo, &hi) == QVERR_OK)
    return s->obj_sign > 0 ? hi : -lo;
  if (QVexecuteInstruct(s->Om, 1, 0, 0, 0, 0, 0, b->point, nullptr, nullptr, &value, nullptr,
                        nullptr, nullptr) == QVERR_OK)
    return s->obj_sign * value;
  return MODEL_NUMBER_INFINITY;
}

// A box too narrow to split becomes a solution box. It keeps its
// own floor, which the final bound takes into account.
GopStep solution_box(GopRunState* s) {
  GopBoxStore* b = s->curr_box;
  if (b->mptype[0] != GOP_BOX_SOLUTION) {
    b->ceiling[0] = box_ceiling(s);
    b->mptype[0] = GOP_BOX_SOLUTION;
  }
  if (s->bestin) gopbandb_put_incumbent_in_box(s);
  s->n_incumbent_sol += 1;
  s->tag_close = 4;
  s->errorcode = gopbbman_box_push(s->solution_box_store, b, 0);
  if (s->errorcode != QVERR_OK) return GopStep::kEndLoop;
  if (s->opt_model_mode == 2 && b->floorval[0] <= -MODEL_NUMBER_INFINITY) {
    s->flg_nonc_sol = 0;
    s->GOPstatus = QV_STATUS_UNBOUNDED;
    return GopStep::kEndLoop;
  }
  if (s->om_feas && s->bestin) {
    s->opt_gap = std::min(s->opt_gap, gopbandb_sd(s, b->ceiling[0], b->floorval[0]));
    if (s->Imodel->gopsol != nullptr) s->Imodel->gopsol->opt_gap = s->opt_gap;
  }
  return GopStep::kNextBox;
}

// The branching rule weighs each variable's width against its width in the
// root box. A root side at or beyond the bound limit (a free, half-infinite
// or huge bound, or the limit put in its place) says nothing about where the
// variable's values lie: against it the variable's share of the box looks
// vanishingly small, so the search splits only the other variables, down to
// the width tolerance, and a coercive model with one open side never ends.
// When the root node is first split its own bounds, tightened by its first
// pass, stand in for those sides. The unboundedness check keeps the open
// root box, whose branch points it reads.
void close_open_root_sides(GopRunState* s) {
  if (s->root_sides_closed || s->opt_model_mode == 2) return;
  s->root_sides_closed = 1;
  GopBoxStore* root = s->orig_box;
  const GopBoxStore* b = s->curr_box;
  for (int32_t j = 0; j < std::min(root->n, b->n); ++j) {
    if (root->lower[j] > -s->BNDLIM && root->upper[j] < s->BNDLIM) continue;
    root->lower[j] = b->lower[j];
    root->upper[j] = b->upper[j];
  }
}

}  // namespace

GopStep gopbandb_branch(GopRunState* s) {
  GopBoxStore* b = s->curr_box;
  // The record brought up to date, and the box's widths and gap.
  s->errorcode = gopbandb_update_record(s);
  if (s->errorcode != QVERR_OK) return GopStep::kEndLoop;
  double maxwidth = -MODEL_NUMBER_INFINITY;
  int32_t maxwidthNdx = -1;
  gopbbman_box_max_width_selected(b, s->nl_var_flag.data(), &maxwidth, &maxwidthNdx);
  if (s->rep_rat > 0.0) gopbbman_box_width_ratio_mean(s->Am, b, s->nl_var_flag.data(), &s->bx_redrt);
  const double floor = b->floorval[0];
  s->opt_gap = gopbbman_scaled_diff(2, s->glob_objval, floor, s->FLTTOL);
  const double absGap = s->glob_objval - floor;
  if (s->lgfnc_speedy && s->flg_logfnc && s->opt_gap >= 0.1) {
    s->lgfnc_speedy = 0;
    s->epsx_stage = 0;
  }
  // Without the repeat logic the box goes back whole.
  if (!s->flg_core_repeat) {
    s->errorcode = gopbbman_box_push(s->box_store, b, 1);
    return s->errorcode == QVERR_OK ? GopStep::kNextBox : GopStep::kEndLoop;
  }
  // A narrow box is repeated once, then kept as a solution box.
  if (maxwidth < s->box_width_tol) {
    if (s->repeat_box == 0) {
      s->repeat_box = 1;
      s->lub_repeat = 1;
      return GopStep::kRepeat;
    }
    return solution_box(s);
  }
  // The repeat rules. A box whose floor is never forced up must
  // not be repeated for ever: once the relaxation's delta stages are spent,
  // or after kMaxRepeats repeats, a wide box is split.
  const bool stagesSpent = s->epsx_stage == 2 && s->epsx > 100.0;
  if (s->repeat_count < kMaxRepeats && !stagesSpent) {
    if ((s->lnz_mip_solved && (s->opt_gap < 0.1 || absGap < 10.0)) ||
        (!s->lnz_mip_solved && s->flg_logfnc && s->box_store->last == -1)) {
      s->repeat_count += 1;
      return GopStep::kRepeat;
    }
    if (s->rep_rat >= s->bx_redrt ||
        (gopbandb_sd(s, s->glob_objval, floor) <= 0.01 && s->flg_impvd_lbnd &&
         s->rep_rat2 >= s->bx_redrt)) {
      s->lub_repeat = 1;
      s->repeat_count += 1;
      return GopStep::kRepeat;
    }
  }
  // Split the box.
  close_open_root_sides(s);
  const int32_t bmode = s->opt_model_mode == 2
                            ? GOP_BRANCHMD_ROOT_ALL
                            : (s->branchmd > 2 && s->flg_conv_sol != 1 ? 2 : s->branchmd);
  int32_t type = GOP_BRANCH_NONE;
  const int32_t nint = s->Om->instr->variables.integerCount;
  const int32_t kind = nint > 0 && s->pure_lp_int && s->cm_mip == 1 ? -1
                       : nint > 0 && (!s->flg_impvd_lbnd || s->bx_redrt >= 0.95) ? 1
                                                                                  : 0;
  const int32_t inbox = gopbandb_incumbent_in_box(s);
  int32_t var = maxwidthNdx >= 0 ? maxwidthNdx : 0;
  double point = 0.0;
  s->errorcode = gopbbman_get_branch_direction(b, bmode, s->orig_box, s->work_a.data(),
                                               s->nl_var_flag.data(), s->Om, s->Am,
                                               s->work_b.data(), &var, &type, &point,
                                               s->flg_impvd_lbnd, kind, inbox, s->glob_objval);
  if (s->errorcode != QVERR_OK) return GopStep::kEndLoop;
  QuorvModel* cm = s->Cm;
  if (cm != nullptr && cm->branchHintType > 0 && cm->branchHintVar >= 0 &&
      cm->branchHintVar < b->n) {
    const int32_t h = cm->branchHintVar;
    if (b->upper[h] - b->lower[h] > s->box_width_tol) {
      var = h;
      type = cm->branchHintType;
      point = cm->branchHintPoint;
    }
    cm->branchHintVar = -1;
    cm->branchHintType = 0;
  }
  double x = inbox && s->opt_model_mode == 1 ? s->incumbent[static_cast<size_t>(var)]
                                             : b->point[var];
  const double lo = b->lower[var], up = b->upper[var];
  if (std::fabs(gopbbman_scaled_diff(2, x, lo, s->FLTTOL)) < s->WIDTOL ||
      std::fabs(gopbbman_scaled_diff(2, x, up, s->FLTTOL)) < s->WIDTOL)
    x = 0.5 * (lo + up);
  s->errorcode = gopbbman_branch_box(s->box_store, b, var, type, point, s->pass_decompptmd,
                                     s->box_width_tol, s->FLTTOL, s->DELTATOL, s->Om, s->Am,
                                     s->flg_conv_sol, s->work_a.data(), s->orig_box,
                                     s->nl_var_flag.data(), x);
  return s->errorcode == QVERR_OK ? GopStep::kNextBox : GopStep::kEndLoop;
}
