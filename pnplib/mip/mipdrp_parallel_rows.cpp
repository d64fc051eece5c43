// The pairwise step of the duplicate-row pass over one pattern group: rows
// whose common parts are scalar multiples form classes whose pairs are
// reduced by their senses and right-hand sides; two inequalities that are
// not multiples are tested for dominance over nonnegative columns. Every
// reduction is primal: a removed row holds at every point of the row kept
// for it, and a range pair becomes an equality whose appended slack spans
// exactly the range.
#include <cmath>
#include <cstdint>
#include <utility>

#include "clib/base/bnbsolve_params.h"
#include "clib/base/lmatrix.h"
#include "mipbase/bbipdata.h"
#include "mipbase/bblpdata.h"
#include "pnplib/lp/mippresl_reduce.h"
#include "pnplib/mip/mipdrp.h"

// Appends a continuous column [0, upper] at cost 0 whose single entry sits
// in row P; false when the copy may take no further column or has no room.
bool mipdrp_can_append_slack(const MipPresolveWork* work, const PresolveRecord* record) {
  const BbLpData* lp = work->lp;
  const int32_t j = lp->ncols;
  if (j >= record->orig_cols + lp->col_extra_cap) return false;
  const LMatrix* cm = lp->col_matrix;
  if (j + 1 > cm->vec_cap || cm->start[j] + 1 > cm->nnz_cap ||
      cm->start[j] + 1 > lp->row_matrix->nnz_cap)
    return false;
  const BbIpData* ip = work->intdata;
  if (ip != nullptr && ip->col_to_int != nullptr && j > ip->map_cap) return false;
  return true;
}

bool mipdrp_append_slack(MipPresolveWork* work, PresolveCounts* stats, int32_t P, double coef,
                   double upper) {
  BbLpData* lp = work->lp;
  LMatrix* cm = lp->col_matrix;
  const int32_t j = lp->ncols;
  if (lmatrix_extend_vectors(cm, j + 1) == 0) return false;
  const int32_t s = cm->start[j];
  cm->index[s] = P;
  cm->value[s] = coef;
  cm->start[j + 1] = s + 1;
  work->col_nrows[j] = 1;
  work->cost[j] = 0.0;
  work->col_lower[j] = 0.0;
  work->col_upper[j] = upper;
  BbIpData* ip = work->intdata;
  if (ip != nullptr && ip->col_to_int != nullptr) ip->col_to_int[j] = -1;
  if (work->col_mark != nullptr) work->col_mark[j] = 0;
  if (work->col_flag != nullptr) work->col_flag[j] = 0;
  if (lp->col_class != nullptr) lp->col_class[j] = CC_UNCLASSIFIED;
  if (lp->col_flags != nullptr) lp->col_flags[j] = 0;
  lp->ncols = j + 1;
  ++stats->cols;
  ++stats->nonzeros;
  return true;
}

namespace {

constexpr double kRhsFloor = 1e-4;     // right-hand sides read as nonzero by the dominance test
constexpr double kRatioLow = 1e-5;     // ratios a range pair may be built for
constexpr double kRatioHigh = 1e5;
constexpr double kNarrowRange = 1e-6;  // a range this narrow but not zero is left as two rows

int32_t row_of(int32_t entry) { return entry < 0 ? -1 - entry : entry; }

bool dropped(const BbLpData* lp, int32_t r) { return (lp->row_flags[r] & BB_ROW_DROPPED) != 0; }

int32_t length(const LMatrix* rm, int32_t r) { return rm->start[r + 1] - rm->start[r]; }

// Whether q's common part is a multiple of tail-free row r's (ratio out).
bool scalar_multiple(const BbLpData* lp, const int32_t* tail, double par_tol, int32_t r,
                     int32_t q, double* ratio) {
  const LMatrix* rm = lp->row_matrix;
  const int32_t len = length(rm, r);
  if (tail[r] != 0 || len == 0 || length(rm, q) - tail[q] != len) return false;
  const int32_t* ir = rm->index + rm->start[r];
  const int32_t* iq = rm->index + rm->start[q];
  const double* ar = rm->value + rm->start[r];
  const double* aq = rm->value + rm->start[q];
  if (ar[0] == 0.0 || aq[0] == 0.0) return false;
  const double f = ar[0] / aq[0], inv = aq[0] / ar[0];
  for (int32_t k = 0; k < len; ++k) {
    if (ir[k] != iq[k] || ar[k] == 0.0 || aq[k] == 0.0) return false;
    if (!(std::fabs(ar[k] - f * aq[k]) <= par_tol) || !(std::fabs(ar[k] * inv - aq[k]) <= par_tol))
      return false;
  }
  *ratio = f;
  return true;
}

enum Dominance { kNone, kRemoveQ, kRemoveR };

// Two tail-free inequalities r and q that are not multiples: over
// nonnegative columns, q scaled by a positive factor to r's oriented
// right-hand side is compared entry by entry with oriented r.
Dominance dominance(const MipPresolveWork* work, const MipParamBlock* params, int32_t r,
                    int32_t q) {
  const BbLpData* lp = work->lp;
  const LMatrix* rm = lp->row_matrix;
  const int32_t sr = lp->row_sense[r], sq = lp->row_sense[q];
  const double br = work->row_rhs[r], bq = work->row_rhs[q];
  const double* ar = rm->value + rm->start[r];
  const double* aq = rm->value + rm->start[q];
  const int32_t* ir = rm->index + rm->start[r];
  const double ratio = std::fabs(ar[0] / aq[0]);
  int set = 0;
  double R = 0.0;
  if (br == 0.0 && bq == 0.0) {
    set = 1;
    R = ratio * sq;
  } else if (std::fabs(br) > kRhsFloor && std::fabs(bq) > kRhsFloor) {
    set = 2;
    R = sr * br / bq;
    // The factor that scales oriented q to r's right-hand side is R / s_q;
    // a negative factor would turn q around and compare unrelated bounds.
    if (!(R * sq > 0.0)) return kNone;
  } else if (br == 0.0 && bq != 0.0 && sq * bq > 0.0) {
    set = 3;
    R = ratio * sq;
  } else if (bq == 0.0 && br != 0.0 && sr * br > 0.0) {
    set = 4;
    R = ratio * sq;
  } else {
    return kNone;
  }
  int32_t less = 0, greater = 0;
  const int32_t len = length(rm, r);
  for (int32_t k = 0; k < len; ++k) {
    const double v = sr * ar[k], w = R * aq[k];
    if (sq * aq[k] * v < 0.0 || work->col_lower[ir[k]] < 0.0) return kNone;
    if (v < w - params->zeroTol) ++less;
    if (v > w + params->zeroTol) ++greater;
  }
  if (less == 0 && set != 4) return kRemoveQ;
  // Set 4: oriented q reads <= 0 and oriented r <= a positive bound, so with
  // equal rows q is the tighter one and r goes.
  if (less == 0 && greater == 0) return kRemoveR;
  if (less > 0 && greater == 0 && set != 3) return kRemoveR;
  return kNone;
}

void mark_stale(BbLpData* lp, int32_t r) {
  if (!(lp->row_flags[r] & BB_ROW_STALE)) ++lp->stale_rows;
  lp->row_flags[r] |= BB_ROW_STALE;
}

// An inequality whose bounds meet the other row's becomes an equality: its
// slack leaves the row's terms.
void make_equality(BbLpData* lp, int32_t P) {
  --lp->row_nnz[P];
  if (lp->row_sense[P] == BB_SENSE_L) --lp->min_finite[P];
  else --lp->max_finite[P];
  lp->row_sense[P] = BB_SENSE_E;
}

void remove_row(MipPresolveWork* work, PresolveCounts* stats, int32_t r) {
  mippresl_remove_row(r, work, stats, 0, 0, nullptr, nullptr, nullptr, 0);
}

struct PairStep {
  MipPresolveWork* work;
  const MipParamBlock* params;
  PresolveCounts* stats;
  PresolveRecord* record;
  int32_t* list;
  int32_t* range_pairs;
  int build_ranges;
  const int32_t* tail;
  bool changed = false;
  bool appended = false;
};

// What the rules decided for one pair.
struct PairOutcome {
  PassResult result = PASS_UNCHANGED;  // negative infeasible, or out of memory
  int32_t removed = -1;    // row to remove
  bool p_ends = false;     // P leaves the class
  bool q_leaves = false;   // Q leaves the class without removal
};

void mark_pair(PairStep& st, int32_t pos_p, int32_t pos_q) {
  int32_t* list = st.list;
  if (list[pos_p] >= 0) list[pos_p] = -1 - list[pos_p];
  if (list[pos_q] >= 0) list[pos_q] = -1 - list[pos_q];
  ++*st.range_pairs;
}

PairOutcome pair_rules(PairStep& st, int32_t P, int32_t Q, int32_t pos_p, int32_t pos_q) {
  PairOutcome out;
  MipPresolveWork* work = st.work;
  BbLpData* lp = work->lp;
  const LMatrix* rm = lp->row_matrix;
  const double* b = work->row_rhs;
  const double tol = std::fmax(std::fmin(st.params->feasTol, 1e-8), st.params->zeroTol);
  const double eps = std::fmin(tol, 1e-8);
  const double ratio = rm->value[rm->start[P]] / rm->value[rm->start[Q]];
  const double d = (ratio * b[Q] - b[P]) / ratio;
  const double e = -d * ratio;
  const int32_t sP = lp->row_sense[P], sQ = lp->row_sense[Q];

  if (st.tail[P] > 0 || st.tail[Q] > 0) {
    int32_t removed = -1, rewritten = -1;
    const PassResult r =
        mipdub_reduce_parallel_pair_singletons(work, st.params, st.stats, st.tail, st.record, P,
                                               Q, ratio, &removed, &rewritten);
    if (pass_ends(r)) {
      out.result = r;
      return out;
    }
    if (r > PASS_UNCHANGED) st.changed = true;
    out.removed = removed;
    if (rewritten == P) out.p_ends = true;
    if (rewritten == Q) out.q_leaves = true;
    // Rows with columns of their own are not parallel as wholes: nothing
    // else applies to them.
    return out;
  }
  if (sP == BB_SENSE_E) {
    const double t = (std::fabs(b[Q]) + 1.0) * tol;
    if ((sQ == BB_SENSE_E && std::fabs(d) > t) || (sQ == BB_SENSE_G && d > t) ||
        (sQ == BB_SENSE_L && d < -t)) {
      out.result = PASS_INFEASIBLE;
      return out;
    }
    out.removed = sQ == BB_SENSE_E && std::fabs(b[P]) < std::fabs(b[Q]) ? P : Q;
    return out;
  }
  if (sQ == BB_SENSE_E) {
    const double t = (std::fabs(b[P]) + 1.0) * tol;
    if ((sP == BB_SENSE_G && e > t) || (sP == BB_SENSE_L && e < -t)) {
      out.result = PASS_INFEASIBLE;
      return out;
    }
    out.removed = P;
    return out;
  }
  const int32_t sgn = ratio > 0 ? 1 : -1;
  if ((sP * sgn == 1 && sQ == 1 && d >= 0) || (sP * sgn == -1 && sQ == -1 && d <= 0)) {
    out.removed = Q;
    return out;
  }
  if ((sQ * sgn == -1 && sP == -1 && e <= 0) || (sQ * sgn == 1 && sP == 1 && e >= 0)) {
    out.removed = P;
    return out;
  }
  if ((sP * sgn == 1 && sQ == -1 && d >= -eps) || (sP * sgn == -1 && sQ == 1 && d <= eps)) {
    const double t = (std::fabs(b[Q]) + 1.0) * tol;
    if ((sQ == 1 && d < -t) || (sQ == -1 && d > t)) {
      out.result = PASS_INFEASIBLE;
      return out;
    }
    make_equality(lp, P);
    st.changed = true;
    out.removed = Q;
    return out;
  }
  // A range pair: the two rows bound one linear form from both sides.
  if (!mipdrp_can_append_slack(work, st.record)) return out;
  if (st.build_ranges == 0) {
    mark_pair(st, pos_p, pos_q);
    return out;
  }
  if (!(ratio >= kRatioLow && ratio <= kRatioHigh)) return out;
  const double w = sP == BB_SENSE_L ? b[P] - ratio * b[Q] : ratio * b[Q] - b[P];
  if (w > st.params->zeroTol && w < kNarrowRange) return out;
  const double upper = w > st.params->zeroTol ? w : 0.0;
  if (!mipdrp_append_slack(work, st.stats, P, sP == BB_SENSE_L ? 1.0 : -1.0, upper)) return out;
  mark_stale(lp, P);
  lp->row_type[P] = RC_MIXED;
  lp->row_sense[P] = BB_SENSE_E;
  st.appended = true;
  st.changed = true;
  out.removed = Q;
  out.p_ends = true;
  return out;
}

// Part B over the class held as list positions in cls[0 .. size-1].
PassResult class_pairs(PairStep& st, int32_t* cls, int32_t size) {
  int32_t* list = st.list;
  for (int32_t p = 0; p < size; ++p) {
    const int32_t P = row_of(list[cls[p]]);
    if (dropped(st.work->lp, P)) continue;
    int32_t q = p + 1;
    while (q < size) {
      const int32_t Q = row_of(list[cls[q]]);
      if (dropped(st.work->lp, Q)) {
        cls[q] = cls[--size];
        continue;
      }
      const PairOutcome o = pair_rules(st, P, Q, cls[p], cls[q]);
      if (o.result != PASS_UNCHANGED) return o.result;
      if (o.removed >= 0) {
        remove_row(st.work, st.stats, o.removed);
        st.changed = true;
      }
      if (o.removed == P || o.p_ends) {
        // Q's own rewrite, if any, does not matter: P's pairs end here.
        if (o.removed == Q) cls[q] = cls[--size];
        break;
      }
      if (o.removed == Q || o.q_leaves) {
        cls[q] = cls[--size];
        continue;
      }
      ++q;
    }
  }
  return PASS_UNCHANGED;
}

}  // namespace

PassResult mipdub_reduce_parallel_rows(MipPresolveWork* work, const MipParamBlock* params,
                                       PresolveCounts* stats, PresolveRecord* record, int32_t count,
                                       int32_t* list, int32_t* class_buf, int32_t* range_pairs,
                                       int build_ranges, const int32_t* tail) {
  *range_pairs = 0;
  BbLpData* lp = work->lp;
  const double par_tol = 10.0 * params->zeroTol;
  PairStep st{work, params, stats, record, list, range_pairs, build_ranges, tail};
  int32_t active = count;
  int32_t i = 0;
  while (i < active) {
    const int32_t r = row_of(list[i]);
    int32_t size = 1;
    if (dropped(lp, r) || tail[r] != 0) {
      ++i;
      continue;
    }
    bool r_removed = false;
    int32_t j = i + 1;
    while (j < active) {
      const int32_t q = row_of(list[j]);
      if (dropped(lp, q)) {
        ++j;
        continue;
      }
      double ratio = 0.0;
      if (scalar_multiple(lp, tail, par_tol, r, q, &ratio)) {
        std::swap(list[j], list[i + size]);
        ++size;
        ++j;
        continue;
      }
      if (lp->row_sense[r] != BB_SENSE_E && lp->row_sense[q] != BB_SENSE_E && tail[q] == 0 &&
          length(lp->row_matrix, q) == length(lp->row_matrix, r)) {
        const Dominance dom = dominance(work, params, r, q);
        if (dom == kRemoveQ) {
          remove_row(work, stats, q);
          st.changed = true;
          std::swap(list[j], list[active - 1]);
          --active;
          continue;
        }
        if (dom == kRemoveR) {
          remove_row(work, stats, r);
          st.changed = true;
          r_removed = true;
          break;
        }
      }
      ++j;
    }
    if (!r_removed && size >= 2) {
      for (int32_t k = 0; k < size; ++k) class_buf[k] = i + k;
      const PassResult res = class_pairs(st, class_buf, size);
      if (res != PASS_UNCHANGED) return res;
    }
    i += size;
  }
  if (st.appended) return PASS_AGAIN;
  return st.changed ? PASS_CHANGED : PASS_UNCHANGED;
}
