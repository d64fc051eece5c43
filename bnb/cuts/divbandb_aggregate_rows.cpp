// Aggregation of rows along continuous columns.
//
// The aggregate is kept as an exact equality over structural columns and
// row slacks: sum a_j x_j + sum c_r s_r = b, where s_r >= 0 is the slack of
// an inequality row r (s_r = rhs - a x for a <= row, a x - rhs for a >= row)
// and c_r = e_r * lambda_r with e_r the row's sense and lambda_r the row's
// multiplier in the aggregate. Read in direction d, the structural part alone
// is a valid row only when d * c_r >= 0 for every slack left out; a slack
// term of the other sign is kept in every row handed to a cut family.
#include "bnb/cuts/divbandb_aggregate_columns.h"
#include "bnb/cuts/divbandb_aggregate_rows.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "bnb/cuts/divbandb_add_cut.h"
#include "bnb/cuts/divbandb_column_coefs.h"
#include "bnb/cuts/divbandb_integer_row.h"
#include "bnb/cuts/divbandb_refused_rows.h"
#include "bnb/cuts/divbandb_row_cut_entry.h"
#include "bnb/cuts/divbandb_row_rewrite.h"
#include "bnb/cuts/divbandb_workspace.h"
#include "bnb/search/bandb_state.h"
#include "clib/base/lmatrix.h"
#include "clib/base/model.h"
#include "mipbase/bblpdata.h"

namespace {

constexpr double kHuge = 1e8;         // coefficients and right-hand sides beyond are unusable
constexpr double kViolated = 1e-6;    // rows violated by this much are left alone
constexpr double kCandidateTol = 1e-5;
constexpr int32_t kDefaultSteps = 6;
constexpr int32_t kMaxPath = 1000;
constexpr int32_t kLongRow = 100;     // rows of this many entries are never used
constexpr int32_t kLongSkip = 50;     // rows from here on of some classes count as long
constexpr int32_t kRowsPerColumn = 101;
constexpr int32_t kLongPivot = 99;
constexpr uint8_t kInPath = 0x4;      // row_agg_flags: the row is on the current path

using divbandb_agg::is_fixed;
using divbandb_agg::is_integer;
using divbandb_agg::lower_link;
using divbandb_agg::upper_link;

int32_t row_len(const BnbState* s, int32_t r) {
  const LMatrix* rm = s->lp.row_matrix;
  return rm->start[r + 1] - rm->start[r];
}
// The search keeps no column copy of its LP: the rows of a column come from
// the model's column-wise matrix, and their coefficients from the search's
// own rows (which the search may have tightened).
const QuorvModel* column_source(const BnbState* s) {
  const QuorvModel* model = s->lp.model_back != nullptr ? s->lp.model_back : s->model;
  return model != nullptr && model->colStart != nullptr && model->rowIndex != nullptr ? model
                                                                                       : nullptr;
}
int32_t col_begin(const QuorvModel* model, int32_t j) { return model->colStart[j]; }
int32_t col_len(const BnbState* s, int32_t j) {
  const QuorvModel* model = column_source(s);
  if (model == nullptr) return 0;
  return model->colLen != nullptr ? model->colLen[j] : model->colStart[j + 1] - model->colStart[j];
}
bool is_equality(const BnbState* s, int32_t r) { return s->lp.row_sense[r] == BB_SENSE_E; }
int32_t row_class(const BnbState* s, int32_t r) {
  return s->lp.row_type != nullptr ? s->lp.row_type[r] : 0;
}
double bound_distance(const CutWorkspace* ws, int32_t j) {
  return ws->bound_distance != nullptr ? ws->bound_distance[j] : 1e30;
}

// The marking rule: a continuous column is marked for elimination when no
// bound can stand in for it on the side the aggregate's sign needs.
bool marked(const BnbState* s, const CutWorkspace* ws, const double* x, int32_t j, double a,
            int32_t dir, int32_t mode) {
  const double tau = std::max(s->cuts.tol, kCandidateTol);
  const bool need_lower = dir * a > 0.0;
  const double lo = ws->lower[j], up = ws->upper[j];
  const int32_t lu = upper_link(ws, j), ll = lower_link(ws, j);
  if (lu == 0 && ll == 0) {
    if (need_lower) return lo <= -BB_INF_SUMS || x[j] - lo >= tau;
    return up >= BB_INF_SUMS || up - x[j] >= tau;
  }
  if (mode <= 1 && bound_distance(ws, j) > tau) return true;
  const bool side_link = need_lower ? ll != 0 : lu != 0;
  const bool side_bound = need_lower ? lo > -BB_INF_SUMS : up < BB_INF_SUMS;
  return !side_link && !side_bound;
}

// The value of the slack of row r in the aggregate's terms (never negative).
double slack_value(const double* slacks, int32_t r) {
  return slacks != nullptr ? std::fabs(slacks[r]) : 0.0;
}

class Aggregation {
 public:
  Aggregation(BnbState* s, const AggregationCall& c) : s_(s), c_(c), ws_(c.ws) {
    n_ = s->lp.ncols;
    m_ = s->lp.nrows;
    K_ = n_ + std::min(m_, kMaxPath) + 1;
    // Ints: position map | downstream (zero map, then work) | candidates |
    // aggregate | copy | refused row | refused pivots. Doubles: aggregate | slack
    // coefficients | copy | downstream first and second scratch | refused
    // row | the pivot's column by row.
    pos_ = c.iscratch;
    down_i_ = c.iscratch + n_;
    down_i_len_ = 2 * n_ + 4 * K_;
    cand_ = down_i_ + down_i_len_;
    idx_ = cand_ + n_;
    copy_idx_ = idx_ + K_;
    coef_ = c.dscratch;
    mult_ = coef_ + K_;
    copy_coef_ = mult_ + m_;
    down1_ = copy_coef_ + K_;
    down1_len_ = 4 * K_ + 64;
    down2_ = down1_ + down1_len_;
    down2_len_ = 2 * K_ + 64;
    refused_idx_ = copy_idx_ + K_;
    asked_ = refused_idx_ + K_;
    asked_cap_ = 2 * n_;
    refused_coef_ = down2_ + down2_len_;
    pivot_column_ = refused_coef_ + K_;
    coefs_ = divbandb_column_coefs_for(c.column_coefs, s->lp.row_matrix, m_, n_, &own_coefs_);
  }

  int run();

 private:
  // Aggregate.
  void append(int32_t j, double a) {
    idx_[len_] = j;
    coef_[len_] = a;
    pos_[j] = ++len_;
  }
  bool continuous(int32_t j) const { return !is_integer(s_, j); }

  // Candidates.
  int32_t cand_col(int32_t i) const { return cand_[i] >= 0 ? cand_[i] : -1 - cand_[i]; }
  bool cand_marked(int32_t i) const { return cand_[i] < 0; }
  void add_candidate(int32_t j, bool mark) { cand_[cand_n_++] = mark ? -1 - j : j; }
  int32_t find_candidate(int32_t j) const {
    for (int32_t i = 0; i < cand_n_; ++i)
      if (cand_col(i) == j) return i;
    return -1;
  }
  void remove_candidate(int32_t i) {
    if (i >= cand_n_ - parked_) --parked_;
    std::copy(cand_ + i + 1, cand_ + cand_n_, cand_ + i);
    --cand_n_;
  }
  void park_candidate(int32_t i) {
    const int32_t v = cand_[i];
    std::copy(cand_ + i + 1, cand_ + cand_n_, cand_ + i);
    cand_[cand_n_ - 1] = v;
    ++parked_;
  }

  int32_t choose_column();
  int32_t choose_row(int32_t j, double p, bool second, bool* long_rows);
  int32_t choose_plain_row(int32_t j, double p, bool* long_rows);
  bool row_filters(int32_t r, double ar, double p) const;
  int32_t eliminate(int32_t j, int32_t r);
  void separate(bool first_round);
  bool slack_terms(int32_t* k, bool* need_slacks);
  void run_integer_row(int32_t k, double b, const int32_t* idx, double* coef);
  bool refused_before(int32_t k, double b, const int32_t* idx, const double* coef) const;
  bool holder_has_cut(double v) const {
    return c_.holder->sense != 0 && c_.holder->violation > v;
  }
  void clear_marks();
  // Whether the rewritten row is, bit for bit, the first rewrite's row that
  // the families ran on.
  bool same_as_first(int32_t k, const int32_t* idx, const double* coef, double b) const {
    if (first_idx_.empty() || static_cast<size_t>(k) != first_idx_.size()) return false;
    if (std::memcmp(&b, &first_rhs_, sizeof b) != 0) return false;
    return std::equal(idx, idx + k, first_idx_.begin()) &&
           std::memcmp(coef, first_coef_.data(), sizeof(double) * k) == 0;
  }
  // Coefficient of column j in LP row r (0 when absent).
  double row_coef(int32_t r, int32_t j) const { return divbandb_column_coef(*coefs_, r, j); }

  BnbState* s_;
  const AggregationCall& c_;
  CutWorkspace* ws_;
  int32_t n_ = 0, m_ = 0, K_ = 0;
  int32_t* pos_;
  int32_t* down_i_;
  int32_t down_i_len_;
  int32_t* cand_;
  int32_t* idx_;
  int32_t* copy_idx_;
  double* coef_;
  double* mult_;
  double* copy_coef_;
  double* down1_;
  int32_t down1_len_;
  double* down2_;
  int32_t down2_len_;
  // The last row the integer-row families ran on, when they left the holder
  // as it was (refused_k_ -1: none): within one aggregation nothing they
  // read changes but the row, so the same row again is refused again. The
  // flow rewrites often give back the row unchanged.
  int32_t* refused_idx_;
  double* refused_coef_;
  int32_t refused_k_ = -1;
  double refused_b_ = 0.0;
  uint32_t refused_writes_ = 0;
  // The pivots the plain row choice refused since the last elimination, as
  // (column, equality rule before, equality rule after | long rows << 1):
  // the choice reads nothing else that moves, so a parked column tried again
  // is refused again.
  int32_t* asked_;
  int32_t asked_cap_ = 0;
  // The LP coefficients of the pivot column by row, while the row choice
  // walks the column (0 between uses).
  double* pivot_column_;
  int32_t asked_n_ = 0;
  const LpColumnCoefs* coefs_;
  LpColumnCoefs own_coefs_;

  int32_t len_ = 0;
  double b_ = 0.0;
  int32_t cand_n_ = 0;
  int32_t parked_ = 0;
  bool retry_ = false;
  int32_t path_[kMaxPath];
  int32_t path_n_ = 0;
  bool tracking_ = false;
  int32_t plain_elims_ = 0;
  int32_t second_elims_ = 0;
  int32_t equality_only_ = 0;
  // The first rewrite's row of the current separation, when the families
  // ran on it.
  std::vector<int32_t> first_idx_;
  std::vector<double> first_coef_;
  double first_rhs_ = 0.0;
};

bool Aggregation::row_filters(int32_t r, double ar, double p) const {
  const double tau = s_->cuts.tol;
  const double taup = std::max(tau, kCandidateTol);
  if (r >= m_ || r == c_.start_row) return false;
  if (ws_->row_agg_flags != nullptr && (ws_->row_agg_flags[r] & kInPath) != 0) return false;
  const int32_t L = row_len(s_, r);
  if (L > c_.max_row_len || L >= kLongRow) return false;
  if (!(std::fabs(ar) > taup && std::fabs(ar) <= kHuge)) return false;
  if (!(std::fabs(ws_->row_rhs[r]) < kHuge)) return false;
  if (c_.slacks != nullptr && divbandb_row_violation(s_, c_.slacks, r) >= kViolated) return false;
  const int32_t sense = s_->lp.row_sense[r];
  if (sense == BB_SENSE_FREE) return false;
  if (sense != BB_SENSE_E) {
    // t is the sign of the row's slack in the aggregate read in direction
    // d: a positive one may be left out, any other must be tracked.
    const double t = -p * c_.dir / (sense * ar);
    const bool tight = c_.slacks != nullptr && std::fabs(c_.slacks[r]) < tau;
    if (t <= 0.0) {
      // Only the slack of a <= row is tracked (see slack_terms).
      if (sense != BB_SENSE_L || !tracking_ || !tight || path_n_ >= kMaxPath) return false;
      const double range = s_->row_slack_range != nullptr ? s_->row_slack_range[r] : 1e30;
      if (!(range < BB_INF_SUMS)) return false;
    } else {
      if (!tight && !(c_.mode >= 2 && !tracking_)) return false;
      if (tracking_ && path_n_ >= kMaxPath) return false;
    }
  }
  return true;
}

int32_t Aggregation::choose_column() {
  const int32_t end = retry_ ? cand_n_ : cand_n_ - parked_;
  const QuorvModel* model = column_source(s_);
  auto length = [model](int32_t j) -> int32_t {
    if (model == nullptr) return 0;
    return model->colLen != nullptr ? model->colLen[j] : model->colStart[j + 1] - model->colStart[j];
  };
  int32_t best = -1;
  bool best_marked = false;
  double best_d = 0.0;
  int32_t best_len = 0;
  for (int32_t i = 0; i < end; ++i) {
    const bool mk = cand_marked(i);
    // Neither rule lets an unmarked column displace a marked one.
    if (best_marked && !mk) continue;
    const int32_t j = cand_col(i);
    if (pos_[j] <= 0) continue;
    const double a = coef_[pos_[j] - 1];
    double d = bound_distance(ws_, j);
    if (c_.mode <= 3 && mk) {
      if (c_.dir * a > 0.0 && lower_link(ws_, j) == 0) d = c_.x[j] - ws_->lower[j];
      else if (c_.dir * a < 0.0 && upper_link(ws_, j) == 0) d = ws_->upper[j] - c_.x[j];
    }
    // The column's length counts on equal distances only.
    int32_t cl = -1;
    bool take;
    if (c_.mode <= 3) {
      if (best < 0) take = mk || d > 0.0;
      else if (mk != best_marked) take = mk;
      else take = d > best_d || (mk && d == best_d && (cl = length(j)) > best_len);
    } else {
      if (best < 0) take = true;
      else take = d > best_d || (c_.mode >= 5 && d == best_d && (cl = length(j)) > best_len);
    }
    if (!take) continue;
    best = i;
    best_marked = mk;
    best_d = d;
    best_len = cl >= 0 ? cl : length(j);
  }
  return best;
}

int32_t Aggregation::choose_row(int32_t j, double p, bool second, bool* long_rows) {
  const QuorvModel* model = column_source(s_);
  const bool int_pivot = is_integer(s_, j);
  int32_t best = -1, best_len = 0;
  AggregationScore bs{};
  int32_t evaluated = 0;
  bool eq_only = equality_only_ != 0;
  // The pivot's coefficients by row for the walk, each read once instead of
  // searched for in every row the model's column names.
  const int32_t c_from = j < coefs_->ncols ? coefs_->start[j] : 0;
  const int32_t c_to = j < coefs_->ncols ? coefs_->start[j + 1] : 0;
  for (int32_t q = c_from; q < c_to; ++q) pivot_column_[coefs_->row[q]] = coefs_->value[q];
  const int32_t from = col_begin(model, j), to = from + col_len(s_, j);
  for (int32_t e = from; e < to && evaluated < kRowsPerColumn; ++e) {
    const int32_t r = model->rowIndex[e];
    if (r < 0 || r >= m_ || r == c_.start_row) continue;
    const double ar = pivot_column_[r];
    if (!row_filters(r, ar, p)) continue;
    const int32_t cls = row_class(s_, r);
    const int32_t L = row_len(s_, r);
    if (second) {
      if (cls != RC_DISAGG && cls != RC_CONT && cls != RC_DISAGG_EXACT && cls != RC_CONT_EQUAL &&
          cls != RC_DISAGG_LOOSE)
        continue;
      if (best >= 0 && L >= best_len) continue;
    } else {
      if (cls == RC_NLP || cls == RC_DISAGG || cls == RC_DISAGG_EXACT) continue;
      if (cls == RC_CONT || cls == RC_CONT_EQUAL) {
        if (c_.mode < 6) continue;
        // Only through a slack bounded on the side the aggregate needs.
        const double sg = c_.dir * p * ar;
        const int32_t slot = n_ + r;
        const bool up = ws_->vub_link != nullptr && ws_->vub_link[slot] != 0;
        const bool lo = ws_->var_bound_link != nullptr && ws_->var_bound_link[slot] != 0;
        if (!((up && sg < 0.0) || (lo && sg > 0.0))) continue;
      }
      if (int_pivot) {
        if (cls == RC_MIXED || cls == RC_SWITCH || cls == RC_INT_CONT) continue;
        if (L < kLongSkip &&
            (cls == RC_BIN_MIN_TIGHT || cls == RC_BIN_MAX_TIGHT || cls == RC_DISAGG_LOOSE))
          continue;
      }
      if (L >= kLongSkip && (cls == RC_MIXED_BIN || cls == RC_BIN_MIN_TIGHT ||
                             cls == RC_BIN_MAX_TIGHT || cls == RC_DISAGG_LOOSE)) {
        *long_rows = true;
        continue;
      }
      if (best >= 0 && L > best_len) continue;
      if (eq_only && !is_equality(s_, r)) continue;
    }
    ++evaluated;
    AggregationScore sc{};
    if (divbandb_evaluate_aggregation(s_, ws_, c_.x, pos_, coef_, r, j, p / ar, c_.mode,
                                      tracking_ ? 1 : 0, c_.dir, &sc) == 0)
      continue;
    if (!second && sc.integers == 0) continue;
    if (!second && c_.mode >= 3 && !eq_only && is_equality(s_, r)) {
      // The first equality with integer entries restarts the choice; from
      // then on only equalities are taken.
      eq_only = true;
      best = -1;
    }
    bool take;
    if (best < 0) {
      take = true;
    } else if (second) {
      take = (sc.new_continuous < bs.new_continuous && sc.score < bs.score) ||
             (sc.new_continuous < bs.new_continuous + 4 && sc.score < 2.0 * bs.score);
    } else {
      const int32_t nc = sc.new_continuous, bn = bs.new_continuous;
      if ((nc <= 9 && bn <= 9) || (nc >= 11 && bn >= 11))
        take = (nc < bn && sc.score < bs.score) || (nc < bn + 4 && 4.0 * sc.score < bs.score);
      else
        take = nc < 10 && bn > 10;
    }
    if (!take) continue;
    best = r;
    best_len = L;
    bs = sc;
  }
  for (int32_t q = c_from; q < c_to; ++q) pivot_column_[coefs_->row[q]] = 0.0;
  if (eq_only) equality_only_ = 1;
  return best;
}

int32_t Aggregation::choose_plain_row(int32_t j, double p, bool* long_rows) {
  const int32_t eq_in = equality_only_;
  for (int32_t i = 0; i < asked_n_; ++i) {
    const int32_t* a = asked_ + 3 * i;
    if (a[0] != j || a[1] != eq_in) continue;
    equality_only_ = a[2] & 1;
    if ((a[2] & 2) != 0) *long_rows = true;
    return -1;
  }
  bool long_here = false;
  const int32_t r = choose_row(j, p, false, &long_here);
  if (long_here) *long_rows = true;
  if (r < 0 && asked_n_ < asked_cap_) {
    int32_t* a = asked_ + 3 * asked_n_++;
    a[0] = j;
    a[1] = eq_in;
    a[2] = equality_only_ | (long_here ? 2 : 0);
  }
  return r;
}

// Subtracts mu times row r from the aggregate; the new-candidate count of
// the step.
int32_t Aggregation::eliminate(int32_t j, int32_t r) {
  asked_n_ = 0;
  const LMatrix* rm = s_->lp.row_matrix;
  const double ar = row_coef(r, j);
  const double p = coef_[pos_[j] - 1];
  const double mu = p / ar;
  if (path_n_ < kMaxPath) {
    path_[path_n_++] = r;
    if (ws_->row_agg_flags != nullptr) ws_->row_agg_flags[r] |= kInPath;
  }
  b_ -= mu * ws_->row_rhs[r];
  coef_[pos_[j] - 1] = 0.0;
  pos_[j] = -1;
  const int32_t ci = find_candidate(j);
  if (ci >= 0) remove_candidate(ci);
  if (s_->lp.row_sense[r] != BB_SENSE_E) mult_[r] -= mu * s_->lp.row_sense[r];
  int32_t added = 0, removed = 0;
  const double zeta = s_->zero_tol;
  for (int32_t e = rm->start[r]; e < rm->start[r + 1]; ++e) {
    const int32_t k = rm->index[e];
    if (k == j || is_fixed(ws_, k) || rm->value[e] == 0.0) continue;
    const double d = -mu * rm->value[e];
    if (pos_[k] == 0) {
      if (len_ >= K_ - 1) continue;  // cannot happen: every column fits once
      append(k, d);
      if (continuous(k)) {
        add_candidate(k, marked(s_, ws_, c_.x, k, d, c_.dir, c_.mode));
        ++added;
      }
      continue;
    }
    if (pos_[k] < 0) {
      // An eliminated column back in the aggregate: the evaluation refuses
      // such rows, so this only guards the arithmetic.
      continue;
    }
    double& a = coef_[pos_[k] - 1];
    const double old = a;
    a += d;
    if (!continuous(k)) continue;
    const int32_t i = find_candidate(k);
    if (i < 0) continue;
    if (std::fabs(a) < zeta) {
      remove_candidate(i);
      ++removed;
    } else if (old * a < 0.0) {
      const bool mk = marked(s_, ws_, c_.x, k, a, c_.dir, c_.mode);
      cand_[i] = mk ? -1 - k : k;
    }
  }
  return added - removed;
}

// The slack terms of the path rows that a row handed to a family must
// carry; appends them after the aggregate's entries in the copy. k gets
// the count, *need_slacks whether some term cannot be left out.
bool Aggregation::slack_terms(int32_t* k, bool* need_slacks) {
  const double zeta = s_->zero_tol;
  *need_slacks = false;
  bool any = false;
  for (int32_t i = 0; i < path_n_; ++i) {
    const int32_t r = path_[i];
    const double cr = mult_[r];
    if (std::fabs(cr) <= zeta) continue;
    if (c_.dir * cr < 0.0) *need_slacks = true;
    // mult_ holds the coefficient of the row's nonnegative slack, which is
    // what the families read at the entry (divbandb_slack_entry.h).
    if (tracking_ || c_.dir * cr < 0.0) {
      copy_idx_[*k] = n_ + r;
      copy_coef_[*k] = cr;
      ++*k;
      any = true;
    }
  }
  return any;
}

bool Aggregation::refused_before(int32_t k, double b, const int32_t* idx,
                                 const double* coef) const {
  // Compared bit for bit: a row equal only in value (0.0 and -0.0) may be
  // read differently.
  return refused_k_ == k && c_.holder->writes == refused_writes_ &&
         std::memcmp(&refused_b_, &b, sizeof b) == 0 &&
         std::equal(idx, idx + k, refused_idx_) &&
         std::memcmp(coef, refused_coef_, sizeof(double) * static_cast<size_t>(k)) == 0;
}

void Aggregation::run_integer_row(int32_t k, double b, const int32_t* idx, double* coef) {
  if (k <= 0 || 2 * k > down1_len_) return;
  if (refused_before(k, b, idx, coef)) return;
  const RefusedRowKey key{c_.dir,     k, idx, coef, b, c_.cut_level, c_.min_violation,
                          down1_len_ - k, down_i_len_ - n_};
  uint64_t hash = 0;
  if (c_.refused != nullptr && c_.refused->refused(s_->cuts.separation_epoch, key, &hash)) return;
  const bool empty = c_.holder->sense == 0;
  const uint32_t writes = c_.holder->writes;
  (void)divbandb_separate_integer_row(c_.dir, coef, idx, k, b, c_.x, c_.slacks, down1_,
                                      down1_ + k, down1_len_ - k, down_i_ + n_,
                                      down_i_len_ - n_, c_.cut_level, c_.min_violation, 1e-6,
                                      n_, s_, c_.holder, 0, 0, -1, ws_, 0);
  if (c_.holder->writes != writes || k > K_) {
    refused_k_ = -1;
    return;
  }
  if (c_.refused != nullptr && empty) c_.refused->remember(key, hash);
  refused_k_ = k;
  refused_b_ = b;
  refused_writes_ = writes;
  std::copy(idx, idx + k, refused_idx_);
  std::copy(coef, coef + k, refused_coef_);
}

void Aggregation::separate(bool first_round) {
  const double zeta = s_->zero_tol;
  const double tau = s_->cuts.tol;
  int32_t k = 0;
  for (int32_t i = 0; i < len_; ++i) {
    if (std::fabs(coef_[i]) < zeta) coef_[i] = 0.0;
    if (coef_[i] == 0.0) continue;
    copy_idx_[k] = idx_[i];
    copy_coef_[k] = coef_[i];
    ++k;
  }
  const int32_t structural = k;
  bool need_slacks = false;
  const bool with_slacks = slack_terms(&k, &need_slacks);
  if (!first_round) {
    // Without the slack terms only when every left-out term has the sign
    // the direction may drop.
    if (!need_slacks) run_integer_row(structural, b_, copy_idx_, copy_coef_);
    if (with_slacks) run_integer_row(k, b_, copy_idx_, copy_coef_);
  }
  if (4 * k > down1_len_ || down_i_len_ < 2 * n_) return;
  first_idx_.clear();
  first_coef_.clear();
  // Where the two rewrites cannot differ, the second gives the first's row
  // again: after a first that left the holder as it was, it would be refused.
  const uint32_t writes = c_.holder->writes;
  const bool variants_differ =
      divbandb_flow_variants_differ(s_, ws_, k, c_.dir, copy_idx_, copy_coef_);
  for (int32_t variant = 0; variant <= 1; ++variant) {
    if (variant == 1 && !variants_differ && c_.holder->writes == writes) break;
    int32_t* ridx = down_i_ + n_;
    double* rcoef = down1_;
    std::copy(copy_idx_, copy_idx_ + k, ridx);
    std::copy(copy_coef_, copy_coef_ + k, rcoef);
    int32_t rk = k;
    double rb = b_;
    if (divbandb_classify_row_for_flow(s_, ws_, &rk, c_.dir, ridx, rcoef, &rb, c_.x, down_i_,
                                       variant) != ROWREWRITE_DONE ||
        rk == 0)
      continue;
    double act = 0.0;
    for (int32_t i = 0; i < rk; ++i)
      act += rcoef[i] * (ridx[i] < n_ ? c_.x[ridx[i]] : slack_value(c_.slacks, ridx[i] - n_));
    if (c_.dir * (rb - act) < -100.0 * tau * (std::fabs(rb) + 1.0)) continue;
    // The second rewrite differs from the first only where a column takes
    // the bound of its other side's link; on the same row the families would
    // find again what they found on the first (the holder keeps a cut an
    // equal one does not displace), so that row is not run twice.
    if (variant == 0) {
      first_idx_.assign(ridx, ridx + rk);
      first_coef_.assign(rcoef, rcoef + rk);
      first_rhs_ = rb;
    } else if (same_as_first(rk, ridx, rcoef, rb)) {
      continue;
    }
    // The dispatcher takes its cut and work space from down1_, where the
    // rewritten row was built: the row moves into the copy arrays.
    std::copy(ridx, ridx + rk, copy_idx_);
    std::copy(rcoef, rcoef + rk, copy_coef_);
    run_integer_row(rk, rb, copy_idx_, copy_coef_);
    // Restore the copy for the next variant.
    k = 0;
    for (int32_t i = 0; i < len_; ++i) {
      if (coef_[i] == 0.0) continue;
      copy_idx_[k] = idx_[i];
      copy_coef_[k] = coef_[i];
      ++k;
    }
    (void)slack_terms(&k, &need_slacks);
  }
}

void Aggregation::clear_marks() {
  for (int32_t i = 0; i < len_; ++i) pos_[idx_[i]] = 0;
  for (int32_t i = 0; i < path_n_; ++i) {
    const int32_t r = path_[i];
    mult_[r] = 0.0;
    if (ws_->row_agg_flags != nullptr) ws_->row_agg_flags[r] &= static_cast<uint8_t>(~kInPath);
  }
}

int Aggregation::run() {
  const int32_t v = c_.start_row;
  const double tau = s_->cuts.tol;
  const double zeta = s_->zero_tol;
  // 1. Nothing to do.
  if (v >= 0 && ws_->row_agg_flags != nullptr && (ws_->row_agg_flags[v] & AGGFLAG_NOT_WORTH) &&
      c_.restart > 0)
    return AGGREGATE_NOTHING;
  if (!(std::fabs(*c_.rhs) < kHuge)) return AGGREGATE_NOTHING;
  if (v >= 0 && c_.slacks != nullptr && divbandb_row_violation(s_, c_.slacks, v) > kViolated)
    return AGGREGATE_NOTHING;
  if (c_.agg_limit == 0) return AGGREGATE_NOTHING;
  if (*c_.nnz <= 0 || *c_.nnz >= K_) return AGGREGATE_NOTHING;
  // 2. An empty holder and the step limit.
  BestCutSlot* h = c_.holder;
  h->nnz = 0;
  h->sense = 0;
  h->violation = 0.0;
  int32_t limit = c_.agg_limit >= 0 ? c_.agg_limit : kDefaultSteps;
  if (c_.mode >= 2) limit *= 2;
  // 3. The start row and slack tracking.
  tracking_ = c_.slack_permission != 0;
  bool start_equal = v < 0;
  if (v >= 0) {
    const int32_t sense = s_->lp.row_sense[v];
    start_equal = sense == BB_SENSE_E;
    const bool tight = c_.slacks != nullptr && std::fabs(c_.slacks[v]) < tau;
    if (!start_equal) {
      if (!tight) tracking_ = false;
      // The row read against its sense holds only with its slack, which is
      // tracked for a <= row only.
      if (c_.dir * sense < 0 && !(tracking_ && tight && sense == BB_SENSE_L))
        return AGGREGATE_NOTHING;
      mult_[v] = sense;
    }
    path_[path_n_++] = v;
    if (ws_->row_agg_flags != nullptr) ws_->row_agg_flags[v] |= kInPath;
  }
  b_ = *c_.rhs;
  // 4. The aggregate and its candidates.
  const double int_tol = s_->int_tol;
  for (int32_t i = 0; i < *c_.nnz; ++i) {
    const int32_t j = c_.index[i];
    if (j >= n_ || is_fixed(ws_, j)) {
      clear_marks();
      return AGGREGATE_NOTHING;
    }
    if (pos_[j] > 0) {
      coef_[pos_[j] - 1] += c_.coef[i];
      continue;
    }
    append(j, c_.coef[i]);
  }
  const int32_t start_len = len_;
  for (int32_t i = 0; i < len_; ++i) {
    const int32_t j = idx_[i];
    if (continuous(j)) {
      add_candidate(j, marked(s_, ws_, c_.x, j, coef_[i], c_.dir, c_.mode));
    } else if (c_.mode >= 4 && bound_distance(ws_, j) < int_tol) {
      add_candidate(j, false);
    }
  }

  // The loop.
  int32_t steps = 0, long_steps = 0, cum_new = 0, round = 0;
  bool long_rows = false;
  bool stop = false;
  separate(true);
  auto holder_done = [&]() {
    const double v0 = long_steps < 11 ? std::max(0.25, c_.min_violation)
                                      : std::max(0.1, c_.min_violation);
    return holder_has_cut(v0);
  };
  if (holder_done()) stop = true;
  while (!stop && steps < limit) {
    if (v >= 0 && ws_->row_agg_flags != nullptr &&
        (ws_->row_agg_flags[v] & AGGFLAG_NOT_WORTH) != 0)
      break;
    const int32_t ci = choose_column();
    if (ci < 0) {
      if (!retry_ && parked_ > 0 && parked_ == cand_n_) {
        retry_ = true;
        continue;
      }
      break;
    }
    const int32_t j = cand_col(ci);
    const bool pivot_marked = cand_marked(ci);
    const int32_t pivot_len = col_len(s_, j);
    if (pivot_len > kLongPivot && c_.restart != 0) break;
    const double p = coef_[pos_[j] - 1];
    if (!(std::fabs(p) > zeta && std::fabs(p) < kHuge)) {
      remove_candidate(ci);
      continue;
    }
    bool long_here = false;
    int32_t r = choose_plain_row(j, p, &long_here);
    bool second = false;
    if (r < 0 && retry_ && continuous(j)) {
      const bool allowed = pivot_marked ? c_.mode >= 1
                                        : (c_.mode >= 2 && plain_elims_ <= second_elims_);
      if (allowed) {
        r = choose_row(j, p, true, &long_here);
        second = r >= 0;
      }
    }
    if (long_here) long_rows = true;
    if (r < 0) {
      if (!retry_) {
        park_candidate(ci);
        if (parked_ == cand_n_) retry_ = true;
      } else {
        remove_candidate(ci);
        if (cand_n_ == 0 && pivot_len > kLongPivot && v >= 0 && ws_->row_agg_flags != nullptr)
          ws_->row_agg_flags[v] |= AGGFLAG_NOT_WORTH;
      }
      continue;
    }
    if (second) {
      ++second_elims_;
      retry_ = false;
      parked_ = 0;
    } else {
      ++plain_elims_;
    }
    // The elimination.
    if (row_len(s_, r) == 2) ++limit;
    else ++long_steps;
    const int32_t step_new = eliminate(j, r);
    ++steps;
    ++round;
    if (!(step_new > 0 || plain_elims_ % 10 == 0)) continue;
    separate(false);
    if (holder_done()) break;
    if (step_new <= 0) continue;
    cum_new += step_new;
    const bool grown = (steps > 2 && cum_new > 10 * steps) || (steps > 5 && cum_new > 5 * steps) ||
                       step_new > 20;
    if (grown) {
      if (tracking_ || start_equal) break;
      if (c_.agg_limit < 50) {
        (void)divbandb_aggregate_substitute_links(s_, ws_, c_.x, c_.dir, &len_, idx_, coef_, &b_,
                                                  pos_, K_ - 1);
        break;
      }
    }
    if (round >= 3 && step_new > 3 && 2 * step_new > std::max(5, start_len)) {
      const int32_t cap = std::min<int64_t>(
          50, static_cast<int64_t>(std::max(2 * start_len, 10)) * std::max(c_.agg_limit, 5));
      if (cum_new > cap && c_.agg_limit < 6 && h->sense == 0) break;
    }
  }
  if (long_rows && c_.long_rows != nullptr) *c_.long_rows = 1;
  if (c_.path_count != nullptr && c_.path != nullptr) {
    std::copy(path_, path_ + path_n_, c_.path);
    *c_.path_count = path_n_;
  }

  // Finish: the final aggregate with the path's slacks goes to the one-row
  // entry, or comes back to the caller.
  const bool has_cut = holder_has_cut(c_.min_violation);
  int32_t k = 0;
  for (int32_t i = 0; i < len_; ++i) {
    if (std::fabs(coef_[i]) <= zeta) continue;
    copy_idx_[k] = idx_[i];
    copy_coef_[k] = coef_[i];
    ++k;
  }
  const int32_t structural = k;
  bool need_slacks = false;
  const bool appended = steps > 0 && slack_terms(&k, &need_slacks);
  if (steps > 0 && (tracking_ || has_cut) && (appended || has_cut)) {
    clear_marks();
    return divbandb_separate_row_flow_and_integer(
        s_, ws_, c_.dir, b_, k, copy_idx_, copy_coef_, c_.x, c_.slacks, down1_, down1_len_,
        down2_, down2_len_, down_i_, down_i_len_, 0, c_.min_violation, c_.cut_level,
        c_.cut_limit, c_.count, c_.counts, h, 1, 0);
  }
  clear_marks();
  if (steps == 0 || need_slacks || structural > c_.capacity) return AGGREGATE_NOTHING;
  std::copy(copy_idx_, copy_idx_ + structural, c_.index);
  std::copy(copy_coef_, copy_coef_ + structural, c_.coef);
  *c_.nnz = structural;
  *c_.rhs = b_;
  return AGGREGATE_WRITTEN_BACK;
}

}  // namespace

void divbandb_aggregation_scratch_sizes(int32_t n, int32_t m, int64_t* ints, int64_t* doubles) {
  const int64_t K = static_cast<int64_t>(n) + std::min(m, kMaxPath) + 1;
  *ints = 10 * static_cast<int64_t>(n) + 7 * K;
  *doubles = 2 * static_cast<int64_t>(m) + 9 * K + 128;
}

int divbandb_separate_aggregated_rows(BnbState* state, const AggregationCall& call) {
  if (state == nullptr || call.ws == nullptr || call.holder == nullptr || call.nnz == nullptr ||
      state->lp.row_matrix == nullptr || column_source(state) == nullptr)
    return AGGREGATE_NOTHING;
  int64_t need_i = 0, need_d = 0;
  divbandb_aggregation_scratch_sizes(state->lp.ncols, state->lp.nrows, &need_i, &need_d);
  if (call.iscratch == nullptr || call.dscratch == nullptr || call.iscratch_len < need_i ||
      call.dscratch_len < need_d)
    return AGGREGATE_NOTHING;
  Aggregation a(state, call);
  return a.run();
}

int divbandb_evaluate_aggregation(const BnbState* state, const CutWorkspace* ws, const double* x,
                                  const int32_t* pos_map, const double* coef, int32_t r,
                                  int32_t pivot, double mu, int32_t mode, int32_t tracking,
                                  int32_t dir, AggregationScore* out) {
  *out = AggregationScore{};
  const LMatrix* rm = state->lp.row_matrix;
  const int32_t n = state->lp.ncols;
  const double zeta = state->zero_tol;
  const double tau = state->cuts.tol;
  for (int32_t e = rm->start[r]; e < rm->start[r + 1]; ++e) {
    const int32_t k = rm->index[e];
    if (k == pivot || k >= n || is_fixed(ws, k) || rm->value[e] == 0.0) continue;
    if (pos_map[k] < 0) return 0;
    const double cur = pos_map[k] > 0 ? coef[pos_map[k] - 1] : 0.0;
    const double c = cur - mu * rm->value[e];
    if (std::fabs(c) > kHuge) return 0;
    const double bd = bound_distance(ws, k);
    if (is_integer(state, k)) {
      ++out->integers;
      if (bd > state->int_tol) {
        ++out->fractional;
        out->score += bd;
      }
      continue;
    }
    if (std::fabs(c) < zeta) {
      --out->new_continuous;
      continue;
    }
    if (mode >= 2) out->score += bd;
    const bool need_lower = dir * c > 0.0;
    const int32_t lu = upper_link(ws, k), ll = lower_link(ws, k);
    const bool links = lu != 0 || ll != 0;
    const bool side_bound = need_lower ? ws->lower[k] > -BB_INF_SUMS : ws->upper[k] < BB_INF_SUMS;
    const bool side_link = need_lower ? ll != 0 : lu != 0;
    if (pos_map[k] == 0) {
      if (!links) {
        ++out->new_continuous;
        if (side_bound) out->score += bd;
        else ++out->marked_change;
      } else if (bd > tau && (side_link || side_bound)) {
        ++out->new_continuous;
        out->score += bd;
      } else {
        ++out->marked_change;
        ++out->new_continuous;
      }
    } else if (cur * c < 0.0) {
      if (marked(state, ws, x, k, c, dir, mode)) ++out->marked_change;
      if (marked(state, ws, x, k, cur, dir, mode)) --out->marked_change;
    }
    const int32_t link = need_lower ? ll : lu;
    if (tracking != 0 && link > 0) {
      const int32_t y = link - 1 >= n ? link - 1 - n : link - 1;
      const double ys = link - 1 >= n ? 1.0 - x[y] : x[y];
      if (ys > tau && ys < 1.0 - tau) {
        ++out->fractional;
        ++out->integers;
        out->score += std::min(ys, 1.0 - ys);
      }
    }
  }
  if (state->lp.row_sense[r] == BB_SENSE_E) out->score *= 2.0;
  return 1;
}
