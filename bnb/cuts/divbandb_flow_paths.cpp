// Flow path cuts.
//
// The running aggregate is a valid row dir * sum a_j x_j <= dir * b over
// structural columns and at most one slack (the nonnegative slack of the
// start row, divbandb_slack_entry.h). A column is eliminated through an
// equality row, or through an inequality row whose multiplier leaves the
// row's slack with the sign the direction may drop (t > 0 below); the
// aggregate stays valid at every step, so every family may read it as it
// stands.
//
// The link words of the workspace at a slack position n + r name the binary
// that bounds the row's bounding column (divbandb_mark_variable_bound_rows);
// the pass reads them as "the slack carries a link" (1) or not (0).
#include "bnb/cuts/divbandb_aggregate_columns.h"
#include "bnb/cuts/divbandb_cut_families.h"
#include "bnb/cuts/divbandb_flow_paths.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "bnb/cuts/divbandb_add_cut.h"
#include "bnb/cuts/divbandb_column_coefs.h"
#include "bnb/cuts/divbandb_aggregate_rows.h"
#include "bnb/cuts/divbandb_finish_cut_row.h"
#include "bnb/cuts/divbandb_integer_row.h"
#include "bnb/cuts/divbandb_pass_context.h"
#include "bnb/cuts/divbandb_rounding_kernel.h"
#include "bnb/cuts/divbandb_row_cut_entry.h"
#include "bnb/cuts/divbandb_row_rewrite.h"
#include "bnb/cuts/divbandb_simplify_aggregate.h"
#include "bnb/cuts/divbandb_slack_entry.h"
#include "bnb/cuts/divbandb_substitute_slacks.h"
#include "bnb/cuts/divbandb_workspace.h"
#include "bnb/search/bandb_state.h"
#include "clib/base/callback.h"
#include "clib/base/lmatrix.h"
#include "clib/base/model.h"
#include "clib/base/qverr.h"
#include "mipbase/bblpdata.h"

namespace {

constexpr double kHuge = 1e8;        // coefficients and right-hand sides beyond are unusable
constexpr double kLeast = 1e-6;      // least movable weight a violation is scaled by
constexpr double kViolated = 1e-6;   // rows violated by this much start or join no path
constexpr double kPivotTol = 1e-5;   // least pivot coefficient in a row (with the cut tolerance)
constexpr int32_t kDefaultSteps = 12;
constexpr int32_t kLongRow = 100;    // rows of this many entries are never used
constexpr int32_t kLongSkip = 50;    // rows from here on of some classes are skipped
constexpr int32_t kTwoEntryLimit = 20;
constexpr int32_t kContinuousExcess = 1000;
constexpr int32_t kProgressEvery = 100;
constexpr int32_t kProgressLocation = 5;
constexpr uint8_t kPathMark = 2;     // done mark of a row while it is on the path
constexpr double kSimplifyTol = 0.01;  // "near the lower bound" of the simplification rounds
constexpr double kAcceptScore = 0.1;   // a scored aggregate at least this violated ends the path
constexpr double kAcceptFirst = 0.25;  // ... and this much in the first iteration

using divbandb_agg::is_fixed;
using divbandb_agg::is_integer;
using divbandb_agg::lower_link;
using divbandb_agg::upper_link;
double bound_distance(const CutWorkspace* ws, int32_t j) {
  return ws->bound_distance != nullptr ? ws->bound_distance[j] : 1e30;
}
int32_t row_class(const BnbState* s, int32_t r) {
  return s->lp.row_type != nullptr ? s->lp.row_type[r] : 0;
}
int32_t row_len(const BnbState* s, int32_t r) {
  const LMatrix* rm = s->lp.row_matrix;
  return rm->start[r + 1] - rm->start[r];
}
// The rows of a column come from the model's column-wise matrix, their
// coefficients from the search's own rows.
const QuorvModel* column_source(const BnbState* s) {
  const QuorvModel* model = s->lp.model_back != nullptr ? s->lp.model_back : s->model;
  return model != nullptr && model->colStart != nullptr && model->rowIndex != nullptr ? model
                                                                                       : nullptr;
}
int32_t col_len(const BnbState* s, int32_t j) {
  const QuorvModel* model = column_source(s);
  if (model == nullptr) return 0;
  return model->colLen != nullptr ? model->colLen[j] : model->colStart[j + 1] - model->colStart[j];
}
double slack_value(const double* slacks, int32_t r) {
  return slacks != nullptr ? std::fabs(slacks[r]) : 0.0;
}

// What a column of the aggregate is to the path.
enum class Kind { kNone, kPlain, kMarked };

class FlowPath {
 public:
  FlowPath(BnbState* s, const FlowPathCall& c, FlowPathScratch* w)
      : s_(s), c_(c), ws_(c.ws), n_(s->lp.ncols), m_(s->lp.nrows), K_(w->K) {
    pos_ = w->ints;
    cand_ = pos_ + n_;
    idx_ = cand_ + K_;
    copy_idx_ = idx_ + K_;
    down_i_ = copy_idx_ + K_;
    down_i_len_ = static_cast<int32_t>(w->ints_len - (down_i_ - w->ints));
    coef_ = w->doubles;
    copy_coef_ = coef_ + K_;
    down1_ = copy_coef_ + K_;
    down1_len_ = 4 * K_ + 64;
    down2_ = down1_ + down1_len_;
    down2_len_ = 2 * K_ + 64;
    r_val_ = down2_ + down2_len_;
    range_ = r_val_ + K_;
    cut_ = range_ + K_;
    cut_val_ = cut_ + K_;
    lw_ = cut_val_ + K_;
    xw_ = lw_ + n_;
    work_ = xw_ + n_;
    work_len_ = static_cast<int32_t>(w->doubles_len - (work_ - w->doubles));
    r_idx_ = down_i_ + down_i_len_ - 2 * K_;
    cut_idx_ = r_idx_ + K_;
    down_i_len_ -= 2 * K_;
    coefs_ = divbandb_column_coefs_for(w->column_coefs, s->lp.row_matrix, m_, n_, &own_coefs_);
  }
  int run();

 private:
  bool continuous(int32_t j) const { return !is_integer(s_, j); }
  double agg(int32_t j) const { return pos_[j] > 0 ? coef_[pos_[j] - 1] : 0.0; }
  Kind classify(int32_t j, double a, bool* linked) const;
  void insert_candidate(int32_t code) {
    if (cand_n_ >= K_) {
      // The entries before the list position are spent.
      std::copy(cand_ + list_pos_, cand_ + cand_n_, cand_);
      cand_n_ -= list_pos_;
      list_pos_ = 0;
      if (cand_n_ >= K_) return;
    }
    // New candidates go before the parked tail.
    const int32_t at = cand_n_ - parked_;
    std::copy_backward(cand_ + at, cand_ + cand_n_, cand_ + cand_n_ + 1);
    cand_[at] = code;
    ++cand_n_;
  }
  void drop_candidate_of(int32_t j) {
    for (int32_t i = list_pos_; i < cand_n_; ++i) {
      const int32_t code = cand_[i] >= 0 ? cand_[i] : -1 - cand_[i];
      if (code != j) continue;
      if (i >= cand_n_ - parked_) --parked_;
      std::copy(cand_ + i + 1, cand_ + cand_n_, cand_ + i);
      --cand_n_;
      return;
    }
  }
  void classify_into_list(int32_t j, double a) {
    bool linked = false;
    const Kind k = classify(j, a, &linked);
    if (k == Kind::kPlain) insert_candidate(j);
    else if (k == Kind::kMarked) insert_candidate(-1 - j);
  }
  int32_t count_linked() const;
  int32_t choose_pivot();
  bool row_qualifies(int32_t r, double ar, double p) const;
  int32_t choose_row(int32_t j, double p, bool second, int32_t* skipped);
  int32_t eliminate(int32_t j, int32_t r, double c);
  int32_t compact();
  double scaled_violation(int32_t sense, int32_t nnz, const int32_t* idx, const double* val,
                          double rhs) const;
  void rounding_attempt();
  bool simplified_aggregate(bool first);
  void separate();
  void join_path(int32_t r);
  void restore();
  // Coefficient of column j in LP row r (0 when absent).
  double row_coef(int32_t r, int32_t j) const { return divbandb_column_coef(*coefs_, r, j); }

  BnbState* s_;
  const FlowPathCall& c_;
  CutWorkspace* ws_;
  int32_t n_, m_, K_;
  int32_t* pos_;   // n: 0 absent, p + 1 at position p, -1 eliminated
  int32_t* cand_;  // j plain, -1 - j marked; n + r a slack
  int32_t* idx_;
  int32_t* copy_idx_;
  int32_t* down_i_;
  int32_t down_i_len_;
  double* coef_;
  double* copy_coef_;
  double* down1_;
  int32_t down1_len_;
  double* down2_;
  int32_t down2_len_;
  // The rounding attempt's row, widths, cut, and the mirrored bounds and
  // values of its columns.
  double* r_val_;
  double* range_;
  double* cut_;
  double* cut_val_;
  double* lw_;
  double* xw_;
  double* work_;
  int32_t work_len_;
  int32_t* r_idx_;
  int32_t* cut_idx_;
  const LpColumnCoefs* coefs_;
  LpColumnCoefs own_coefs_;

  int32_t len_ = 0;
  double b_ = 0.0;
  int32_t cand_n_ = 0;
  int32_t list_pos_ = 0;
  int32_t parked_ = 0;
  bool retry_ = false;
  int32_t path_[FLOWPATH_MAX_ROWS];
  uint8_t path_old_[FLOWPATH_MAX_ROWS];
  int32_t path_n_ = 0;
  int32_t plain_elims_ = 0;
  int32_t second_elims_ = 0;
  bool scored_ = false;  // the holder holds a simplified aggregate's cut
};

Kind FlowPath::classify(int32_t j, double a, bool* linked) const {
  const double tau = s_->cuts.tol;
  const double sa = c_.dir * a;
  const int32_t lu = upper_link(ws_, j), ll = lower_link(ws_, j);
  const double lo = ws_->lower[j], up = ws_->upper[j];
  const double bd = bound_distance(ws_, j);
  const bool tight = c_.tight != 0;
  *linked = false;
  if (lu == 0 && ll == 0) {
    if ((sa > 0.0 && lo > -BB_INF_SUMS && bd < tau && tight) || (sa < 0.0 && up < BB_INF_SUMS))
      return Kind::kPlain;
    return Kind::kMarked;
  }
  const bool side_link = sa > 0.0 ? ll != 0 : (sa < 0.0 ? lu != 0 : false);
  if (side_link) {
    *linked = true;
    return tight || bd < tau ? Kind::kPlain : Kind::kNone;
  }
  const bool no_side_bound = sa > 0.0 ? lo <= -BB_INF_SUMS : up >= BB_INF_SUMS;
  if (bd <= tau || !tight || no_side_bound) return Kind::kMarked;
  return Kind::kPlain;
}

int32_t FlowPath::count_linked() const {
  int32_t k = 0;
  for (int32_t i = 0; i < len_; ++i) {
    const int32_t j = idx_[i];
    if (j >= n_ || pos_[j] <= 0 || std::fabs(coef_[i]) <= s_->zero_tol) continue;
    if (!continuous(j) || is_fixed(ws_, j)) continue;
    const double sa = c_.dir * coef_[i];
    if ((sa > 0.0 && lower_link(ws_, j) != 0) || (sa < 0.0 && upper_link(ws_, j) != 0)) ++k;
  }
  return k;
}

// The candidate to eliminate next, moved to the list position; -1 when none.
int32_t FlowPath::choose_pivot() {
  const double zeta = s_->zero_tol;
  const int32_t end = retry_ ? cand_n_ : cand_n_ - parked_;
  int32_t best = -1;
  bool best_marked = false, best_slack = false;
  double best_v = 0.0;
  int32_t best_len = 0;
  for (int32_t i = list_pos_; i < end; ++i) {
    const int32_t code = cand_[i];
    const int32_t j = code >= 0 ? code : -1 - code;
    if (j >= n_) continue;
    if (pos_[j] <= 0) continue;
    const bool mk = code < 0;
    const double d = mk ? std::fabs(bound_distance(ws_, j)) : bound_distance(ws_, j);
    const int32_t cl = col_len(s_, j);
    bool take;
    if (best < 0) take = true;
    else if (mk != best_marked) take = mk;
    else take = d > best_v || (d == best_v && cl > best_len);
    if (!take) continue;
    best = i;
    best_marked = mk;
    best_v = d;
    best_len = cl;
  }
  for (int32_t i = list_pos_; i < end; ++i) {
    const int32_t j = cand_[i];
    if (j < n_) continue;
    const int32_t r = j - n_;
    double a = 0.0;
    for (int32_t e = 0; e < len_; ++e)
      if (idx_[e] == j) a = coef_[e];
    if (!(std::fabs(a) > zeta)) continue;
    const double sv = slack_value(c_.slacks, r);
    if (best < 0 || (!best_marked && !best_slack && best_len < 2 && best_v < sv)) {
      best = i;
      best_slack = true;
      best_marked = false;
      best_v = sv;
    }
  }
  if (best < 0) return -1;
  std::swap(cand_[best], cand_[list_pos_]);
  return list_pos_;
}

bool FlowPath::row_qualifies(int32_t r, double ar, double p) const {
  const double tau = s_->cuts.tol;
  if (r < 0 || r >= m_ || r == c_.start_row) return false;
  if (ws_->row_bytes != nullptr && ws_->row_bytes[r] == kPathMark) return false;
  if (!(std::fabs(ar) > std::max(tau, kPivotTol) && std::fabs(ar) <= kHuge)) return false;
  if (!(std::fabs(ws_->row_rhs[r]) < kHuge)) return false;
  if (c_.slacks != nullptr && !(divbandb_row_violation(s_, c_.slacks, r) < kViolated))
    return false;
  const int32_t sense = s_->lp.row_sense[r];
  if (sense == BB_SENSE_E) return true;
  if (sense != BB_SENSE_L && sense != BB_SENSE_G) return false;
  // The row's slack enters with the sign -dir * mu * sense; only a positive
  // t lets the aggregate drop it.
  const double t = -c_.dir * p / (sense * ar);
  const bool tight = c_.slacks != nullptr && std::fabs(c_.slacks[r]) < tau;
  return t > 0.0 && tight;
}

int32_t FlowPath::choose_row(int32_t j, double p, bool second, int32_t* skipped) {
  const QuorvModel* model = column_source(s_);
  if (model == nullptr) return -1;
  const bool int_pivot = is_integer(s_, j);
  int32_t best = -1, best_len = 0;
  AggregationScore bs{};
  const int32_t from = model->colStart[j], to = from + col_len(s_, j);
  for (int32_t e = from; e < to; ++e) {
    const int32_t r = model->rowIndex[e];
    if (r < 0 || r >= m_) continue;
    const double ar = row_coef(r, j);
    if (!row_qualifies(r, ar, p)) continue;
    const int32_t cls = row_class(s_, r);
    const int32_t L = row_len(s_, r);
    if (second) {
      if (cls != RC_CONT && cls != RC_CONT_EQUAL && cls != RC_DISAGG_LOOSE &&
          cls != RC_DISAGG_EXACT && cls != RC_DISAGG)
        continue;
      if (L >= kLongRow || (best >= 0 && L >= best_len)) continue;
    } else {
      if (cls == RC_NLP || cls == RC_SWITCH) continue;
      if (cls == RC_DISAGG_EXACT || cls == RC_DISAGG) {
        ++*skipped;
        continue;
      }
      if (L < kLongSkip) {
        if (int_pivot && (cls == RC_BIN_MIN_TIGHT || cls == RC_BIN_MAX_TIGHT ||
                          cls == RC_DISAGG_LOOSE || cls == RC_INT_CONT || cls == RC_MIXED))
          continue;
      } else {
        if (cls == RC_BIN_MIN_TIGHT || cls == RC_DISAGG_LOOSE || cls == RC_BIN_MAX_TIGHT ||
            cls == RC_MIXED_BIN) {
          ++*skipped;
          continue;
        }
        if (int_pivot && (cls == RC_INT_CONT || cls == RC_MIXED)) continue;
      }
      if (L >= kLongRow || (best >= 0 && L > best_len)) continue;
    }
    AggregationScore sc{};
    if (divbandb_evaluate_aggregation(s_, ws_, c_.x, pos_, coef_, r, j, p / ar, 0, 0, c_.dir,
                                      &sc) == 0)
      continue;
    if (!second && sc.integers == 0) continue;
    bool take;
    if (best < 0) {
      take = true;
    } else {
      const int32_t nc = sc.new_continuous, bn = bs.new_continuous;
      const double f = second ? 2.0 : 0.25;
      take = (nc < bn && sc.score < bs.score) || (nc < bn + 4 && sc.score < f * bs.score);
    }
    if (!take) continue;
    best = r;
    best_len = L;
    bs = sc;
  }
  return best;
}

void FlowPath::join_path(int32_t r) {
  for (int32_t i = 0; i < path_n_; ++i)
    if (path_[i] == r) return;
  path_[path_n_] = r;
  path_old_[path_n_] = ws_->row_bytes != nullptr ? ws_->row_bytes[r] : 0;
  ++path_n_;
  if (ws_->row_bytes != nullptr) ws_->row_bytes[r] = kPathMark;
}

// Subtracts mu = p / c times row r (c the pivot's coefficient in r; the
// slack pivot's row carries its slack); the number of new columns.
int32_t FlowPath::eliminate(int32_t j, int32_t r, double c) {
  const LMatrix* rm = s_->lp.row_matrix;
  const double zeta = s_->zero_tol;
  int32_t at = -1;
  for (int32_t i = 0; i < len_; ++i)
    if (idx_[i] == j) at = i;
  if (at < 0) return 0;
  const double p = coef_[at];
  const double mu = p / c;
  coef_[at] = 0.0;
  if (j < n_) pos_[j] = -1;
  b_ -= mu * ws_->row_rhs[r];
  int32_t added = 0;
  for (int32_t e = rm->start[r]; e < rm->start[r + 1]; ++e) {
    const int32_t k = rm->index[e];
    if (k == j || is_fixed(ws_, k) || rm->value[e] == 0.0) continue;
    const double d = -mu * rm->value[e];
    if (pos_[k] == 0) {
      if (len_ >= K_) continue;  // every column fits once
      idx_[len_] = k;
      coef_[len_] = d;
      pos_[k] = ++len_;
      ++added;
      if (continuous(k)) classify_into_list(k, d);
      continue;
    }
    double* a;
    if (pos_[k] < 0) {
      // An eliminated column comes back at its old place.
      int32_t p0 = -1;
      for (int32_t i = 0; i < len_; ++i)
        if (idx_[i] == k) p0 = i;
      if (p0 < 0) continue;
      pos_[k] = p0 + 1;
      a = &coef_[p0];
    } else {
      a = &coef_[pos_[k] - 1];
    }
    const double old = *a;
    *a += d;
    if (!continuous(k)) continue;
    if (old * *a < 0.0 || std::fabs(*a) < zeta || old == 0.0) {
      drop_candidate_of(k);
      if (std::fabs(*a) >= zeta) classify_into_list(k, *a);
    }
  }
  return added;
}

// Copies the aggregate's entries above the zero tolerance into the copy
// arrays; their count.
int32_t FlowPath::compact() {
  const double zeta = s_->zero_tol;
  int32_t k = 0;
  for (int32_t i = 0; i < len_; ++i) {
    if (std::fabs(coef_[i]) < zeta) coef_[i] = 0.0;
    if (coef_[i] == 0.0) continue;
    copy_idx_[k] = idx_[i];
    copy_coef_[k] = coef_[i];
    ++k;
  }
  return k;
}

// sense * (sum val x - rhs) over the largest weight that can move against
// it. A slack entry counts at its absolute slack value, weighted by its
// row's largest coefficient.
double FlowPath::scaled_violation(int32_t sense, int32_t nnz, const int32_t* idx,
                                  const double* val, double rhs) const {
  const double sg = sense < 0 ? -1.0 : 1.0;
  double act = 0.0, big = 0.0;
  for (int32_t e = 0; e < nnz; ++e) {
    const double a = val[e];
    if (!(std::fabs(a) > 1e-10)) continue;
    const int32_t j = idx[e];
    if (j >= n_) {
      const int32_t r = j - n_;
      if (r >= m_) continue;
      const double v = slack_value(c_.slacks, r);
      act += a * v;
      const double w = s_->row_max_coef != nullptr ? s_->row_max_coef[r] : 1.0;
      if (sg * a < 0.0 || v > 0.0) big = std::max(big, std::fabs(a) * w);
      continue;
    }
    act += a * c_.x[j];
    const bool moves = sg * a > 0.0 ? c_.x[j] > ws_->lower[j] : c_.x[j] < ws_->upper[j];
    if (moves) big = std::max(big, std::fabs(a));
  }
  const double v = sg * (act - rhs);
  return big > kLeast ? v / big : v;
}

// The rounding kernel on the aggregate read as sum (-dir a) x >= -dir b,
// each column measured from its lower bound (mirrored below a finite upper
// bound when it has none); a cut more violated than the aggregate is scored
// under "FLOP". An aggregate holding a slack is not tried.
void FlowPath::rounding_attempt() {
  const double zeta = s_->zero_tol;
  int32_t ne = 0;
  for (int32_t i = 0; i < len_; ++i) {
    if (!(std::fabs(coef_[i]) > zeta)) continue;
    if (idx_[i] >= n_ || ne >= K_) return;
    r_idx_[ne] = idx_[i];
    r_val_[ne] = coef_[i];
    ++ne;
  }
  if (ne == 0) return;
  const double v0 = scaled_violation(c_.dir, ne, r_idx_, r_val_, b_);
  if (v0 > 0.0) return;
  double beta = -c_.dir * b_;
  for (int32_t e = 0; e < ne; ++e) {
    const int32_t j = r_idx_[e];
    const double a = -c_.dir * r_val_[e];
    const double l = ws_->lower[j], u = ws_->upper[j];
    if (l > -BB_INF_SUMS) {
      beta -= a * l;
      r_val_[e] = a;
      lw_[j] = l;
      xw_[j] = c_.x[j];
      range_[e] = u >= BB_INF_SUMS ? BB_INF : u - l;
    } else if (l <= -BB_INF && u < BB_INF_SUMS) {
      beta -= a * u;
      r_val_[e] = -a;
      lw_[j] = -u;
      xw_[j] = -c_.x[j];
      range_[e] = BB_INF;
    } else {
      return;
    }
  }
  int32_t csense = 0;
  double crhs = 0.0;
  divbandb_strengthening_kernel_cut(s_, nullptr, ne, beta, r_val_, xw_, nullptr, lw_, -1, range_,
                                    cut_, &crhs, r_idx_, &csense, s_->cuts.tol, c_.min_violation,
                                    work_, work_len_, 1, 0);
  if (csense == 0) return;
  // Back to the columns' own values.
  int32_t nc = 0;
  for (int32_t e = 0; e < ne; ++e) {
    const int32_t j = r_idx_[e];
    double cv = cut_[e];
    const double l = ws_->lower[j];
    if (l > -BB_INF_SUMS) {
      crhs += cv * l;
    } else {
      crhs -= cv * ws_->upper[j];
      cv = -cv;
    }
    if (std::fabs(cv) <= zeta) continue;
    cut_idx_[nc] = j;
    cut_val_[nc] = cv;
    ++nc;
  }
  if (nc == 0) return;
  double v1 = scaled_violation(csense, nc, cut_idx_, cut_val_, crhs);
  if (!(v1 > v0 && v1 > 0.0 && v1 > c_.min_violation)) return;
  if (divbandb_finish_cut_row(nc, cut_val_, nullptr, &crhs, cut_idx_, csense, 1e-6, s_, ws_) != 0)
    v1 = scaled_violation(csense, nc, cut_idx_, cut_val_, crhs);
  if (!(v1 > 0.0)) return;
  (void)divbandb_score_cut(c_.holder, csense, nc, crhs, cut_idx_, cut_val_, CUT_TAG_FLOP, v1,
                           c_.min_violation, zeta, s_->int_tol, ws_->lower, ws_->upper, c_.x,
                           nullptr, n_, 1, s_);
}

// The simplification rounds on a copy of the aggregate: the running
// aggregate keeps the continuous columns the path is still to eliminate,
// the copy gives them way to their bounds and tightens the integer
// coefficients. A copy violated by more than the thresholds, rewritten in
// structural columns, is scored under "FLOP". True when the holder's cut
// now ends the path.
bool FlowPath::simplified_aggregate(bool first) {
  const double tau = s_->cuts.tol;
  // The entries above the zero tolerance, in order, into the cut arrays
  // (in place when the source is the cut arrays themselves).
  auto keep_nonzero = [&](const int32_t* idx, const double* val, int32_t n) {
    int32_t kept = 0;
    for (int32_t i = 0; i < n; ++i) {
      if (!(std::fabs(val[i]) > s_->zero_tol)) continue;
      cut_idx_[kept] = idx[i];
      cut_val_[kept] = val[i];
      ++kept;
    }
    return kept;
  };
  const int32_t k = keep_nonzero(idx_, coef_, len_);
  if (k == 0) return false;
  double rhs = b_;
  bool changed = false;
  // One round: a second run when the first dropped entries.
  auto round = [&](int32_t mode, double tol) {
    int32_t dropped = 0, again = 0;
    int32_t got = divbandb_simplify_aggregate(s_, ws_->lower, ws_->upper, c_.x, c_.slacks, c_.dir,
                                              k, cut_idx_, cut_val_, &rhs, nullptr, &dropped,
                                              mode, tol);
    int32_t drops = dropped;
    if (dropped > 0) {
      got += divbandb_simplify_aggregate(s_, ws_->lower, ws_->upper, c_.x, c_.slacks, c_.dir, k,
                                         cut_idx_, cut_val_, &rhs, nullptr, &again, mode, tol);
      drops += again;
    }
    if (mode == SIMPLIFY_ALL ? got > 0 : got > drops) changed = true;
  };
  if (c_.substitute != 0) {
    round(SIMPLIFY_AT_LOWER, kSimplifyTol);
    round(SIMPLIFY_ALL, kSimplifyTol);
  } else {
    round(SIMPLIFY_ALL, tau);
  }
  if (!changed) return false;
  int32_t nc = keep_nonzero(cut_idx_, cut_val_, k);
  if (nc == 0) return false;
  const int32_t sense = c_.dir < 0 ? -1 : 1;
  double v = scaled_violation(sense, nc, cut_idx_, cut_val_, rhs);
  if (!(v > tau && v > c_.min_violation)) return false;
  // In structural columns (through the finisher), measured again.
  if (divbandb_substitute_slacks(s_, ws_, &nc, cut_idx_, cut_val_, &rhs, sense, K_, down_i_) == 0 ||
      nc == 0)
    return false;
  v = scaled_violation(sense, nc, cut_idx_, cut_val_, rhs);
  if (!(v > tau && v > c_.min_violation)) return false;
  if (divbandb_score_cut(c_.holder, sense, nc, rhs, cut_idx_, cut_val_, CUT_TAG_FLOP, v,
                         c_.min_violation, s_->zero_tol, s_->int_tol, ws_->lower, ws_->upper,
                         c_.x, nullptr, n_, 1, s_) != 1)
    return false;
  scored_ = true;
  const double got = c_.holder->violation;
  return got > kAcceptScore && (!first || got > kAcceptFirst);
}

void FlowPath::separate() {
  const int32_t k = compact();
  if (k <= 0 || !(2 * k < down1_len_) || down_i_len_ <= 2 * n_) return;
  // The aggregate is no equality in general: no source row is claimed.
  (void)divbandb_separate_integer_row(c_.dir, copy_coef_, copy_idx_, k, b_,
                                      const_cast<double*>(c_.x), c_.slacks, down1_, down1_ + k,
                                      down1_len_ - k, down_i_ + n_, down_i_len_ - n_,
                                      c_.cut_level, c_.min_violation, 1e-6, n_, s_, c_.holder, 0,
                                      0, -1, ws_, 8);
}

void FlowPath::restore() {
  for (int32_t i = 0; i < len_; ++i)
    if (idx_[i] < n_) pos_[idx_[i]] = 0;
  for (int32_t i = 0; i < path_n_; ++i)
    if (ws_->row_bytes != nullptr) ws_->row_bytes[path_[i]] = path_old_[i];
}

int FlowPath::run() {
  const double tau = s_->cuts.tol;
  const double zeta = s_->zero_tol;
  BestCutSlot* h = c_.holder;
  // 1. Nothing to do.
  if (c_.agg_limit == 0 || !(std::fabs(c_.b) < kHuge) || c_.nnz <= 0 || c_.nnz > K_) return 0;
  if (c_.start_row >= 0 && c_.slacks != nullptr &&
      divbandb_row_violation(s_, c_.slacks, c_.start_row) > kViolated)
    return 0;
  // 2. An empty holder; the start row opens the path.
  h->nnz = 0;
  h->sense = 0;
  h->violation = 0.0;
  if (c_.start_row >= 0) join_path(c_.start_row);
  // 3. The aggregate and its candidates.
  b_ = c_.b;
  int32_t continuous_count = 0;
  for (int32_t i = 0; i < c_.nnz; ++i) {
    const int32_t j = c_.index[i];
    if (j >= n_) {
      if (j >= n_ + m_) {
        restore();
        return 0;
      }
      idx_[len_] = j;
      coef_[len_] = c_.coef[i];
      ++len_;
      if (slack_value(c_.slacks, j - n_) > tau) insert_candidate(j);
      continue;
    }
    if (pos_[j] > 0) {
      coef_[pos_[j] - 1] += c_.coef[i];
      continue;
    }
    idx_[len_] = j;
    coef_[len_] = c_.coef[i];
    pos_[j] = ++len_;
  }
  for (int32_t i = 0; i < len_; ++i) {
    const int32_t j = idx_[i];
    if (j >= n_ || !continuous(j) || is_fixed(ws_, j)) continue;
    ++continuous_count;
    classify_into_list(j, coef_[i]);
  }
  // 4. Nothing to follow.
  int32_t linked = count_linked();
  if (cand_n_ == 0 || continuous_count == 0 || linked == 0) {
    restore();
    return 0;
  }
  // 5. The loop.
  int32_t limit = c_.agg_limit < 0 ? kDefaultSteps : 2 * c_.agg_limit;
  int32_t steps = 0, fails = 0, elims = 0, substitutions = 0;
  bool first = true;
  bool dirty = true;  // the aggregate changed since its last simplification
  while (steps < limit && fails < 2 * limit + steps) {
    // 6. Linked columns.
    bool substituted = false;
    if (linked > 0 && (c_.substitute != 0 || c_.tight != 0)) {
      const int32_t got = divbandb_path_substitute_links(s_, ws_, c_.x, c_.dir, &len_, idx_,
                                                         coef_, &b_, pos_, K_, c_.tight);
      if (got > 0) {
        substitutions += got;
        substituted = true;
        linked = count_linked();
        rounding_attempt();
      }
    }
    if ((substituted || dirty) && simplified_aggregate(first)) break;
    dirty = false;
    bool used_row = false;
    int32_t new_cols = 0;
    if (!first) {
      // 7. The pivot.
      if (!retry_ && parked_ > 0 && parked_ == cand_n_ - list_pos_) retry_ = true;
      const int32_t ci = choose_pivot();
      if (ci < 0) break;
      const int32_t code = cand_[ci];
      const int32_t j = code >= 0 ? code : -1 - code;
      const bool pivot_marked = code < 0;
      double p = 0.0;
      for (int32_t i = 0; i < len_; ++i)
        if (idx_[i] == j) p = coef_[i];
      if (!(std::fabs(p) > zeta && std::fabs(p) < kHuge)) {
        ++list_pos_;
        continue;
      }
      // 8, 9. The row.
      int32_t r = -1;
      double c = 0.0;
      bool second = false;
      if (j >= n_) {
        r = j - n_;
        c = divbandb_slack_entry_coef(s_, j, 1.0);
        if (c == 0.0) r = -1;
      } else {
        int32_t skipped = 0;
        r = choose_row(j, p, false, &skipped);
        if (r < 0) {
          ++fails;
          const bool may_second =
              retry_ && skipped > 0 && continuous(j) &&
              (pivot_marked || plain_elims_ == 0);
          if (may_second) {
            r = choose_row(j, p, true, &skipped);
            second = r >= 0;
          }
          if (r < 0) {
            if (skipped == 0 || !retry_) {
              if (retry_) {
                ++list_pos_;
              } else {
                const int32_t v = cand_[list_pos_];
                std::copy(cand_ + list_pos_ + 1, cand_ + cand_n_, cand_ + list_pos_);
                cand_[cand_n_ - 1] = v;
                ++parked_;
              }
            } else {
              ++list_pos_;
            }
            continue;
          }
          retry_ = false;
          parked_ = 0;
        }
        if (r >= 0) c = row_coef(r, j);
      }
      if (r < 0) {
        ++list_pos_;
        ++fails;
        continue;
      }
      // 10. The elimination.
      if (path_n_ >= FLOWPATH_MAX_ROWS) break;
      join_path(r);
      if (second) ++second_elims_;
      else ++plain_elims_;
      const int32_t L = row_len(s_, r);
      if (L < 4 && (limit < kTwoEntryLimit || L == 2)) ++limit;
      ++list_pos_;
      new_cols = eliminate(j, r, c);
      used_row = true;
      dirty = true;
      ++elims;
      linked = count_linked();
      if (new_cols == 0 && !substituted && elims % 10 != 0) continue;
    }
    first = false;
    // 11. Integer-row cuts on the aggregate, until an aggregate was scored.
    if (!scored_) separate();
    if (used_row && new_cols > 0) ++steps;
  }
  // 12. Finish.
  if (c_.path != nullptr && c_.path_count != nullptr) {
    std::copy(path_, path_ + path_n_, c_.path);
    *c_.path_count = path_n_;
  }
  const bool has_cut = h->sense != 0 && h->violation > c_.min_violation;
  if (scored_) {
    // A scored aggregate: the holder's cut is filed as it stands.
    restore();
    if (!has_cut) return 0;
    return divbandb_file_holder_cut(s_, ws_, h, c_.limit, c_.count, c_.counts, down2_,
                                    down2_len_, down_i_, down_i_len_) == 2
               ? FLOWPATH_FILED
               : 0;
  }
  if (has_cut || elims > 0 || substitutions > 0) {
    const int32_t k = compact();
    restore();
    if (k <= 0) return 0;
    const int got = divbandb_separate_row_flow_and_integer(
        s_, ws_, c_.dir, b_, k, copy_idx_, copy_coef_, const_cast<double*>(c_.x), c_.slacks,
        down1_, down1_len_, down2_, down2_len_, down_i_, down_i_len_, 0, c_.min_violation,
        c_.cut_level, c_.limit, c_.count, c_.counts, h, 1, 0);
    return got == 2 ? FLOWPATH_FILED : (got < 0 ? 0 : got);
  }
  restore();
  return 0;
}

}  // namespace

void divbandb_flow_path_scratch_sizes(int32_t n, int64_t* ints, int64_t* doubles) {
  const int64_t K = static_cast<int64_t>(n) + 2;
  *ints = static_cast<int64_t>(n) + 3 * K + 2 * static_cast<int64_t>(n) + 4 * K + 64 + 2 * K;
  *doubles = 2 * K + (4 * K + 64) + (2 * K + 64) + 4 * K + 2 * static_cast<int64_t>(n) +
             (8 * K + 64);
}

int divbandb_flow_path_from_row(BnbState* state, const FlowPathCall& call,
                                FlowPathScratch* scratch) {
  if (call.path_count != nullptr) *call.path_count = 0;
  if (state == nullptr || call.ws == nullptr || call.holder == nullptr || scratch == nullptr ||
      state->lp.row_matrix == nullptr || column_source(state) == nullptr)
    return 0;
  int64_t ni = 0, nd = 0;
  divbandb_flow_path_scratch_sizes(state->lp.ncols, &ni, &nd);
  if (scratch->n != state->lp.ncols || scratch->ints == nullptr || scratch->doubles == nullptr ||
      scratch->ints_len < ni || scratch->doubles_len < nd)
    return 0;
  FlowPath f(state, call, scratch);
  return f.run();
}

int divbandb_flow_paths_pass(BnbState* s, const FlowPathPass& pass) {
  *pass.error = 0;
  CutWorkspace* ws = pass.ws;
  const int32_t n = s->lp.ncols, m = s->lp.nrows;
  if (ws == nullptr || pass.holder == nullptr || s->lp.row_matrix == nullptr) return 0;
  int64_t ni = 0, nd = 0;
  divbandb_flow_path_scratch_sizes(n, &ni, &nd);
  std::vector<int32_t> ints(static_cast<size_t>(ni), 0);
  std::vector<double> doubles(static_cast<size_t>(nd), 0.0);
  FlowPathScratch w;
  w.n = n;
  w.K = n + 2;
  w.ints = ints.data();
  w.doubles = doubles.data();
  w.ints_len = ni;
  w.doubles_len = nd;
  LpColumnCoefs column_coefs;
  divbandb_build_column_coefs(s->lp.row_matrix, m, n, &column_coefs);
  w.column_coefs = &column_coefs;
  std::vector<int32_t> row_idx(static_cast<size_t>(n) + 1);
  std::vector<double> row_coef(static_cast<size_t>(n) + 1);
  int32_t path[FLOWPATH_MAX_ROWS];
  const LMatrix* rm = s->lp.row_matrix;
  int result = 0;
  int32_t visited = 0;
  const bool multi = s->tree.ntrees > 0 && s->tree.col_tree != nullptr && s->tree.current_tree >= 0;
  for (int32_t p = std::max(pass.from, 0); p < std::min(pass.to, m); ++p) {
    // 1. Progress.
    if (visited > kProgressEvery && visited % kProgressEvery == 0) {
      const int pr = bandb_check_progress(s, s->model, s->has_time_limit ? s->time_limit : -1,
                                           kProgressLocation, 0);
      if (pr != 0) {
        *pass.error = pr > 0 ? QVERR_TIME_LIMIT : QVERR_INTERRUPT;
        return 0;
      }
    }
    ++visited;
    const int32_t r = ws->row_order[p];
    // 2. The classes that close the order end the pass.
    const int32_t cls = row_class(s, r);
    if (cls == RC_NLP || cls == RC_REDUNDANT || cls == RC_SINGLETON || cls == RC_SWITCH) break;
    // 3. Rows already cut, and rows whose slack carries no link.
    if (ws->row_bytes != nullptr && ws->row_bytes[r] != 0) continue;
    const int32_t up = upper_link(ws, n + r) != 0 ? 1 : 0;
    const int32_t lo = lower_link(ws, n + r) != 0 ? 1 : 0;
    if (up == 0 && lo == 0) continue;
    // 4. The row read as at most its right-hand side.
    const int32_t sense = s->lp.row_sense[r];
    if (sense != BB_SENSE_L && sense != BB_SENSE_G && sense != BB_SENSE_E) continue;
    const bool ge = sense == BB_SENSE_G;
    const double rho = ge ? -1.0 : 1.0;
    int32_t k = 0, continuous = 0;
    bool other_tree = false;
    for (int32_t e = rm->start[r]; e < rm->start[r + 1]; ++e) {
      const int32_t j = rm->index[e];
      if (is_fixed(ws, j) || rm->value[e] == 0.0) continue;
      if (multi && s->tree.col_tree[j] != s->tree.current_tree + 1) other_tree = true;
      row_idx[k] = j;
      row_coef[k] = rho * rm->value[e];
      ++k;
      if (!is_integer(s, j)) ++continuous;
    }
    // While the search solves one tree, rows reaching into another are left.
    if (k == 0 || other_tree) continue;
    const double rhs = rho * ws->row_rhs[r];
    // 5. The pass's room.
    if (*pass.count >= pass.limit) break;
    // 6. Rows far longer in continuous columns than their links.
    if (continuous >= std::max(up, lo) + kContinuousExcess) continue;
    const bool equality = sense == BB_SENSE_E;
    FlowPathCall call{};
    call.ws = ws;
    call.start_row = r;
    call.index = row_idx.data();
    call.coef = row_coef.data();
    call.b = rhs;
    call.x = pass.x;
    call.slacks = pass.slacks;
    call.min_violation = pass.min_violation;
    call.cut_level = pass.cut_level;
    call.agg_limit = pass.agg_limit;
    call.holder = pass.holder;
    call.substitute = pass.substitute;
    call.limit = pass.limit;
    call.count = pass.count;
    call.counts = pass.counts;
    call.path = path;
    int32_t path_count = 0;
    call.path_count = &path_count;
    int got = 0;
    // 7. Forward.
    const int32_t fwd_link = ge ? lo : up;
    if (fwd_link != 0) {
      call.dir = 1;
      call.nnz = k;
      call.tight = 1;
      got = divbandb_flow_path_from_row(s, call, &w);
      if (got < FLOWPATH_FILED && k > 2 && fwd_link > 1) {
        call.tight = 0;
        got = divbandb_flow_path_from_row(s, call, &w);
      }
    }
    // 8. Backward: an inequality carries its slack.
    const int32_t back_link = ge ? up : lo;
    if (got != FLOWPATH_FILED && back_link != 0 &&
        (equality || !(pass.min_violation > 10.0 * pass.base_violation))) {
      int32_t kk = k;
      if (!equality) {
        row_idx[kk] = n + r;
        row_coef[kk] = divbandb_slack_entry_coef(s, n + r, rho);
        ++kk;
      }
      call.dir = -1;
      call.nnz = kk;
      call.tight = 1;
      got = divbandb_flow_path_from_row(s, call, &w);
      if (got < FLOWPATH_FILED && equality && k > 2 && back_link > 1) {
        call.tight = 0;
        got = divbandb_flow_path_from_row(s, call, &w);
      }
    }
    // 9. The rows of a path that gave a cut are done.
    if (got == FLOWPATH_FILED) {
      result = 1;
      if (ws->row_bytes != nullptr) {
        ws->row_bytes[r] = 1;
        for (int32_t i = 0; i < path_count; ++i) ws->row_bytes[path[i]] = 1;
      }
    }
  }
  return result;
}

int divbandb_separate_flow_paths(BnbState* state, CutPassContext* ctx, int32_t from, int32_t to,
                                 int32_t agg_limit, int32_t* found) {
  *found = 0;
  if (state == nullptr || ctx == nullptr || ctx->ws == nullptr || ctx->added == nullptr)
    return 0;
  int32_t count = *ctx->added;
  int error = 0;
  FlowPathPass pass{};
  pass.ws = ctx->ws;
  pass.from = from;
  pass.to = to;
  pass.counts = ctx->counts;
  pass.agg_limit = agg_limit;
  pass.cut_level = ctx->cut_level;
  pass.holder = ctx->holder;
  pass.error = &error;
  pass.min_violation = ctx->threshold;
  pass.base_violation = ctx->floor;
  pass.x = ctx->x;
  pass.slacks = state->snapshot.slacks;
  pass.limit = ctx->limit;
  pass.count = &count;
  pass.substitute = 0;
  (void)divbandb_flow_paths_pass(state, pass);
  *found = count - *ctx->added;
  return error;
}
