// The knapsack-row heuristic (see bandb_knapsack_row.h).
//
// The rows it reads are the root's filed rows: the rows the implied-integer
// detection files after moving the fixed columns into the right-hand sides.
// On a pure-binary model that detection tries every inequality row once
// (its slack is the row's only continuous variable) and files it only when
// the reduced right-hand side and the coefficients are whole; equality rows
// are filed untried. A row is filed as a full row when it holds every
// integer column, else by its class (GUB, GLB, plant location, IKNAP,
// KNAP); rows of other classes are not filed.
#include "bnb/search/bandb_knapsack_row.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "bnb/heur/bnbheu_family.h"
#include "bnb/search/bandb_state.h"
#include "clib/base/lmatrix.h"
#include "clib/base/model.h"
#include "mipbase/bblpdata.h"
#include "mipbase/bblpdata_terms.h"
#include "mipbase/tklsknap_knapsack.h"
#include "quorv.h"

namespace {

constexpr int32_t kMaxColumns = 1000;  // larger models are left to the search
constexpr int32_t kSourceRounding = 4;  // incumbent source of the point

bool whole_from_below(double q, double tol) { return q - std::floor(q) < tol; }

// The filed rows in the list's order: full rows, GUB equality rows, other
// GUB rows, GLB, plant-location, IKNAP and KNAP rows (ascending within
// each segment).
std::vector<int32_t> filed_rows(const BnbState* s) {
  const BbLpData& lp = s->lp;
  const LMatrix* rm = lp.row_matrix;
  const int32_t m = lp.nrows;
  const double tol = s->zero_tol;
  std::vector<int32_t> seg[7];
  for (int32_t i = 0; i < m; ++i) {
    const int32_t sense = lp.row_sense[i];
    if (sense == BB_SENSE_FREE || (lp.row_flags[i] & (BB_ROW_DROPPED | BB_ROW_NONLINEAR)) != 0)
      continue;
    double b = s->model->rhs[i];
    int32_t on_int = 0;
    bool whole = true;
    for (int32_t k = rm->start[i]; k < rm->start[i + 1]; ++k) {
      const double a = rm->value[k];
      if (!bb_nonzero(a)) continue;
      const int32_t j = bb_entry_column(rm->index[k]);
      if (s->ip.col_to_int[j] >= 0) ++on_int;
      if (s->col_lower[j] == s->col_upper[j]) {
        b -= a * s->col_lower[j];
        continue;
      }
      const double q = std::fabs(a);
      if (q - std::floor(q) > tol) whole = false;
    }
    if (sense != BB_SENSE_E && !(whole && whole_from_below(std::fabs(b), tol))) continue;
    int32_t k = -1;
    if (on_int == s->ip.nint) {
      k = 0;
    } else {
      switch (lp.row_type[i]) {
        case RC_GUB:
        case RC_GUB_REV: k = sense == BB_SENSE_E ? 1 : 2; break;
        case RC_GLB:
        case RC_GLB_REV: k = 3; break;
        case RC_PLANTLOC:
        case RC_PLANTLOC_REV: k = 4; break;
        case RC_IKNAP: k = 5; break;
        case RC_KNAP:
        case RC_KNAP_ONE: k = 6; break;
        default: break;
      }
    }
    if (k >= 0) seg[k].push_back(i);
  }
  std::vector<int32_t> rows;
  for (const auto& part : seg) rows.insert(rows.end(), part.begin(), part.end());
  return rows;
}

// A column the improvement may move: its vote count, a score, and whether
// it was tried.
struct MoveRecord {
  int32_t col;
  int32_t count;
  float score;
};

// Whether row i (slack = rhs - activity) keeps its sides within tol.
bool row_holds(char type, double slack, double tol) {
  if (type == 'L') return slack >= -tol;
  if (type == 'G') return slack <= tol;
  if (type == 'E') return std::fabs(slack) <= tol;
  return true;
}

// The rows' worst violation at x, or +inf when the rows cannot be
// evaluated; slacks receives rhs - activity per row.
double point_violation(BnbState* s, const double* x, double* slacks) {
  int errors = 0;
  if (QVcalSlacks(s->model, x, slacks, &errors, 0, 0) != 0 || errors != 0) return HUGE_VAL;
  return mippre_max_row_violation(slacks, &s->lp, 0);
}

class KnapsackRowHeuristic {
 public:
  explicit KnapsackRowHeuristic(BnbState* s)
      : s_(s), lp_(s->lp), model_(s->model), n_(s->lp.ncols), m_(s->lp.nrows),
        sm_(s->lp.sense_mult) {}

  int run(int* flag_out) {
    const std::vector<int32_t> rows = filed_rows(s_);
    if (rows.empty()) return 0;
    const bool all_rows = static_cast<int32_t>(rows.size()) == m_;
    int32_t F = 0;
    for (int32_t j = 0; j < n_; ++j)
      if (fixed(j) || lp_.col_class[j] == CC_DOWN_FREE || lp_.col_class[j] == CC_UP_FREE) ++F;
    try {
      votes_.assign(static_cast<size_t>(n_), 0);
      dwork_.resize(3 * static_cast<size_t>(n_) + 1000);
      iwork_.resize(2 * static_cast<size_t>(n_) + std::max(m_, n_) + 1000);
      items_.reserve(static_cast<size_t>(n_));
    } catch (const std::bad_alloc&) {
      return 0;
    }
    int32_t solved = 0;
    for (int32_t r : rows) {
      const int32_t cls = lp_.row_type[r];
      if (cls != RC_IKNAP && cls != RC_KNAP) continue;
      const bool eq = lp_.row_sense[r] == BB_SENSE_E;
      if (!eq && !(all_rows && F == n_)) continue;
      int32_t status = 0;
      double value = 0.0, K = 0.0;
      const int rc = solve_row(r, eq, &status, &value, &K);
      if (rc != 0) return rc;
      if (status != KNAP_SOLVED) continue;
      if (eq) {
        take_cutoff(r, K, value);
      } else {
        for (size_t t = 0; t < items_.size(); ++t)
          if (solution_[t] > 0.5) ++votes_[static_cast<size_t>(items_[t])];
        ++solved;
      }
    }
    if (solved != m_) return 0;
    return offer_point(flag_out);
  }

 private:
  bool fixed(int32_t j) const { return s_->col_lower[j] == s_->col_upper[j]; }
  double cost(int32_t j) const { return model_->objCoef != nullptr ? model_->objCoef[j] : 0.0; }

  // The row's knapsack: fixed columns go into the right-hand side and the
  // constant K, every other entry is an item. Costs are in minimisation
  // form for an inequality row (the row's own best choice) and negated for
  // an equality row (the most the row's columns can cost).
  int solve_row(int32_t r, bool eq, int32_t* status, double* value, double* K) {
    const LMatrix* rm = lp_.row_matrix;
    items_.clear();
    weights_.clear();
    profits_.clear();
    double b = model_->rhs[r];
    *K = lp_.obj_const;
    int32_t positive = 0;
    for (int32_t k = rm->start[r]; k < rm->start[r + 1]; ++k) {
      const double a = rm->value[k];
      if (!bb_nonzero(a)) continue;
      const int32_t j = bb_entry_column(rm->index[k]);
      if (fixed(j)) {
        b -= a * s_->col_lower[j];
        *K += cost(j) * s_->col_lower[j];
        continue;
      }
      items_.push_back(j);
      weights_.push_back(a);
      profits_.push_back(eq ? -cost(j) * sm_ : cost(j) * sm_);
      if (a > 0.0) ++positive;
    }
    int32_t dir;
    if (eq)
      dir = positive == 0 ? -1 : 1;
    else
      dir = lp_.row_sense[r] == BB_SENSE_L ? 1 : -1;
    const int32_t k = static_cast<int32_t>(items_.size());
    solution_.assign(static_cast<size_t>(k), 0.0);
    return tklsknap_solve_knapsack(model_, dir, k, weights_.data(), b, profits_.data(), nullptr,
                                   solution_.data(), dwork_.data(), iwork_.data(),
                                   static_cast<int32_t>(dwork_.size()),
                                   static_cast<int32_t>(iwork_.size()), value, status,
                                   s_->time_limit, s_->zero_tol, s_->feas_tol, s_->int_tol,
                                   s_->start_time, 0, 0.0);
  }

  // An equality row bounds the objective from the side the search prunes:
  // no feasible point costs more than the most its row's columns can cost
  // (the knapsack over the row relaxed to one side) plus the most every
  // other column can cost in its box. The columns outside the row count
  // too: a cutoff from the row's columns alone would prune the optimum of
  // a model whose other rows force costly columns in.
  void take_cutoff(int32_t r, double K, double value) {
    std::vector<uint8_t> in_row(static_cast<size_t>(n_), 0);
    const LMatrix* rm = lp_.row_matrix;
    for (int32_t k = rm->start[r]; k < rm->start[r + 1]; ++k)
      if (bb_nonzero(rm->value[k])) in_row[static_cast<size_t>(bb_entry_column(rm->index[k]))] = 1;
    double rest = 0.0;  // minimisation form
    for (int32_t j = 0; j < n_; ++j) {
      if (in_row[static_cast<size_t>(j)] != 0) continue;
      const double c = sm_ * cost(j);
      rest += fixed(j) ? c * s_->col_lower[j]
                       : std::max(c * s_->col_lower[j], c * s_->col_upper[j]);
    }
    const double C = K - sm_ * value + sm_ * rest + 0.5 * sm_ * (s_->obj_step + 0.0001);
    if (s_->use_cutoff_obj == 0 || sm_ * C < sm_ * s_->cutoff_obj) {
      s_->use_cutoff_obj = 1;
      s_->cutoff_obj = C;
      s_->cutoff = sm_ * C;
    }
  }

  // The point of the votes, improved greedily, offered when it beats the
  // cutoff.
  int offer_point(int* flag_out) {
    const double* root_x = s_->snapshot.x;
    std::vector<double> x(static_cast<size_t>(n_), 0.0);
    std::vector<double> slacks(static_cast<size_t>(std::max(m_, model_->numRows)) + 1);
    std::vector<MoveRecord> records;
    for (int32_t j = 0; j < n_; ++j) {
      const double rx = root_x != nullptr ? root_x[j] : 0.0;
      const int32_t v = votes_[static_cast<size_t>(j)];
      const double c = sm_ * cost(j);
      if (fixed(j)) {
        x[static_cast<size_t>(j)] = s_->col_lower[j];
      } else if (lp_.col_class[j] == CC_UP_FREE) {
        if (v > 0) {
          x[static_cast<size_t>(j)] = 1.0;
          records.push_back({j, m_ - v, static_cast<float>((1.0 - rx) * c)});
        }
      } else if (v == m_) {
        x[static_cast<size_t>(j)] = 1.0;
      } else {
        records.push_back({j, v, static_cast<float>(rx * c)});
      }
    }
    if (!(point_violation(s_, x.data(), slacks.data()) < s_->feas_tol)) return 0;

    // Columns most rows agree on first, then the cheaper move.
    std::sort(records.begin(), records.end(), [](const MoveRecord& a, const MoveRecord& b) {
      if (a.count != b.count) return a.count > b.count;
      if (a.score != b.score) return a.score < b.score;
      return a.col < b.col;
    });
    const double tol = s_->feas_tol;
    for (const MoveRecord& rec : records) {
      const int32_t j = rec.col;
      const double from = x[static_cast<size_t>(j)];
      const double to = lp_.col_class[j] == CC_UP_FREE ? s_->col_lower[j] : s_->col_upper[j];
      const double d = to - from;
      if (d == 0.0) continue;
      const int32_t p0 = model_->colStart[j];
      const int32_t len =
          model_->colLen != nullptr ? model_->colLen[j] : model_->colStart[j + 1] - p0;
      bool ok = true;
      for (int32_t p = p0; ok && p < p0 + len; ++p) {
        const int32_t r = model_->rowIndex[p];
        if (r < 0 || r >= m_ || lp_.row_sense[r] == BB_SENSE_FREE) continue;
        ok = row_holds(model_->rowTypes[r], slacks[r] - d * model_->aValues[p], tol);
      }
      if (!ok) continue;
      for (int32_t p = p0; p < p0 + len; ++p) {
        const int32_t r = model_->rowIndex[p];
        if (r >= 0 && r < m_) slacks[r] -= d * model_->aValues[p];
      }
      x[static_cast<size_t>(j)] = to;
    }

    // The moves kept every row within its sides; the point is measured
    // afresh all the same, so that no drift of the running slacks counts.
    if (!(point_violation(s_, x.data(), slacks.data()) < s_->feas_tol)) return 0;
    int errors = 0;
    const double obj = QVcalObjective(model_, x.data(), &errors);
    if (errors != 0 || !(sm_ * obj < s_->cutoff)) return 0;
    int32_t accepted = 0;
    *flag_out = bnbheu_offer_incumbent(s_, x.data(), obj, kSourceRounding, -1, &accepted);
    return 0;
  }

  BnbState* s_;
  const BbLpData& lp_;
  QuorvModel* model_;
  const int32_t n_, m_;
  const double sm_;
  std::vector<int32_t> votes_;
  std::vector<double> dwork_;
  std::vector<int32_t> iwork_;
  std::vector<int32_t> items_;
  std::vector<double> weights_, profits_, solution_;
};

}  // namespace

int bandb_knapsack_row_heuristic(BnbState* state, int* flag_out) {
  *flag_out = 0;
  BnbState* s = state;
  const BbLpData& lp = s->lp;
  if (s->model == nullptr || s->model->rhs == nullptr || s->model->colStart == nullptr ||
      lp.row_matrix == nullptr || lp.col_class == nullptr)
    return 0;
  if (s->nonlinear != 0 || lp.has_nonlinear != 0 || lp.qc_nnz > 0 || lp.ncones > 0) return 0;
  if (lp.ncols <= 0 || lp.ncols != s->ip.nbin || lp.ncols > kMaxColumns) return 0;
  if (s->cutoff < 1e30) return 0;
  KnapsackRowHeuristic h(s);
  return h.run(flag_out);
}
