// Integer duplicates whose rows are all set rows (GUB rows: at most one of
// the oriented literals is 1; GLB rows: at least one is). Two columns whose
// literals lie in the same set rows compete for the same places, so the
// cheaper literal can always stand in for the dearer one (dual).
#include <cmath>

#include "clib/base/bnbsolve_params.h"
#include "clib/base/lmatrix.h"
#include "mipbase/bbipdata.h"
#include "mipbase/bblpdata.h"
#include "mipbase/bnbgraph.h"
#include "pnplib/mip/mipdub.h"

namespace {

bool gub_class(uint8_t c) { return c == RC_GUB || c == RC_GUB_REV; }
bool glb_class(uint8_t c) { return c == RC_GLB || c == RC_GLB_REV; }
double orientation(uint8_t c) { return c == RC_GUB_REV || c == RC_GLB_REV ? -1.0 : 1.0; }
// A set row whose class, sense and unit coefficient agree: GUB rows read
// "at most one" (<= once oriented), GLB rows "at least one" (>=).
bool set_row(const BbLpData* lp, int32_t r, double a) {
  const uint8_t c = lp->row_type[r];
  if (!gub_class(c) && !glb_class(c)) return false;
  if (std::fabs(std::fabs(a) - 1.0) > 1e-9) return false;
  const int32_t s = lp->row_sense[r];
  if (s == BB_SENSE_E) return true;
  const int32_t want = gub_class(c) ? BB_SENSE_L : BB_SENSE_G;
  return static_cast<double>(s) * orientation(c) == static_cast<double>(want);
}

double coef_in(const LMatrix* cm, int32_t j, int32_t r) {
  for (int32_t p = cm->start[j]; p < cm->start[j + 1]; ++p)
    if (cm->index[p] == r) return cm->value[p];
  return 0.0;
}

struct Walk {
  bool ok = false;       // ran to its end with every sign in line
  bool stop_all = false; // a row that is no set row
  int32_t gub = 0, glb = 0, eq = 0;
  double ref = 0.0;      // oriented coefficient in the reference row
};

// Walks column j's live rows; the first set row of the whole step becomes
// the reference row.
Walk walk_column(const MipPresolveWork* w, int32_t j, int32_t* ref_row, double* ref_orient) {
  const BbLpData* lp = w->lp;
  const LMatrix* cm = lp->col_matrix;
  Walk out;
  for (int32_t p = cm->start[j]; p < cm->start[j + 1]; ++p) {
    const int32_t r = cm->index[p];
    if (lp->row_flags[r] & BB_ROW_NONLINEAR) return out;
    if (cm->value[p] == 0.0 || (lp->row_flags[r] & BB_ROW_DROPPED)) continue;
    const uint8_t cls = lp->row_type[r];
    if (!set_row(lp, r, cm->value[p])) {
      out.stop_all = true;
      return out;
    }
    if (*ref_row < 0) {
      *ref_row = r;
      *ref_orient = orientation(cls);
    }
  }
  const double rc = coef_in(cm, j, *ref_row);
  if (rc == 0.0) return out;
  out.ref = rc * *ref_orient;
  for (int32_t p = cm->start[j]; p < cm->start[j + 1]; ++p) {
    const int32_t r = cm->index[p];
    if (cm->value[p] == 0.0 || (lp->row_flags[r] & BB_ROW_DROPPED)) continue;
    const uint8_t cls = lp->row_type[r];
    if (gub_class(cls)) ++out.gub;
    else ++out.glb;
    if (lp->row_sense[r] == BB_SENSE_E) ++out.eq;
    if (cm->value[p] * out.ref * orientation(cls) < 0.0) return out;
  }
  out.ok = true;
  return out;
}

bool binary_column(const MipPresolveWork* w, int32_t j) {
  const BbIpData* ip = w->intdata;
  const int32_t k = ip->col_to_int[j];
  return k >= 0 && ip->int_lower[k] == 0 && ip->int_upper[k] == 1;
}

}  // namespace

PassResult mipdub_reduce_set_row_duplicates(MipPresolveWork* w, PresolveRecord* record,
                                            const MipParamBlock* params, PresolveCounts* counts,
                                            int32_t* count, int32_t* members) {
  if (*count < 2) return PASS_UNCHANGED;
  const double sense = w->lp->obj_sense;
  int32_t ref_row = -1;
  double ref_orient = 1.0;
  bool fixed = false;
  for (int32_t i = 0; i < *count && !fixed; ++i) {
    const int32_t p = members[i];
    if (w->col_nrows[p] < 0 || !binary_column(w, p)) continue;
    const Walk wp = walk_column(w, p, &ref_row, &ref_orient);
    if (wp.stop_all) break;
    if (!wp.ok || ref_row < 0 || wp.gub + wp.glb != w->col_nrows[p]) continue;
    const bool glb_only = wp.gub == 0 && wp.eq == 0;
    int32_t kept = p;
    double kept_ref = wp.ref;
    double kept_score = sense * w->cost[p] * (wp.ref < 0 ? -1.0 : 1.0);
    for (int32_t k = i + 1; k < *count; ++k) {
      const int32_t d = members[k];
      if (w->col_nrows[d] < 0) break;
      if (!binary_column(w, d)) continue;
      const Walk wd = walk_column(w, d, &ref_row, &ref_orient);
      if (wd.stop_all) break;
      if (!wd.ok) continue;
      const double d_score = sense * w->cost[d] * (wd.ref < 0 ? -1.0 : 1.0);
      int32_t x = d;
      double x_ref = wd.ref;
      if (d_score < kept_score) {
        x = kept;
        x_ref = kept_ref;
        kept = d;
        kept_ref = wd.ref;
        kept_score = d_score;
      }
      // Covering rows alone keep a literal of negative cost at 1 beside
      // the cheaper one.
      if (glb_only && x_ref * w->cost[x] * sense < 0.0) continue;
      if (mipdub_fix_integer_at_bound(x, x_ref > 0 ? w->col_lower[x] : w->col_upper[x], w, record,
                                      counts) != PASS_UNCHANGED)
        return PASS_OUT_OF_MEMORY;
      if (std::fabs(w->cost[x] - w->cost[kept]) < params->zeroTol && w->graph != nullptr &&
          kept < w->graph->n)
        bnbgraph_clear_node(w->graph, kept, 1);
      fixed = true;
    }
  }
  if (!fixed) return PASS_UNCHANGED;
  int32_t put = 0;
  for (int32_t k = 0; k < *count; ++k)
    if (w->col_nrows[members[k]] >= 0) members[put++] = members[k];
  *count = put;
  return PASS_CHANGED;
}
