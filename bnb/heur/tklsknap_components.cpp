// The component split (see tklsknap_components.h). Every component solution
// is checked against the component's rows before its columns are fixed, and
// integer values are taken only when integral within the integer tolerance
// (then rounded everywhere); a component that fails either stays unsolved.
#include "bnb/heur/tklsknap_components.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "bnb/heur/bnbheu_family.h"
#include "bnb/heur/tklsknap_frontier_dp.h"
#include "bnb/heur/tklsknap_knapsack_structure.h"
#include "bnb/search/bandb_state.h"
#include "bnb/search/bandb_trees.h"
#include "bnb/search/mip_neighbours.h"
#include "bnb/search/search_lp.h"
#include "clib/base/callback.h"
#include "clib/base/lmatrix.h"
#include "clib/base/model.h"
#include "clib/base/qverr.h"
#include "clib/base/timer.h"
#include "mipbase/bblpdata.h"
#include "quorv.h"

namespace {

constexpr int32_t kSmallContinuousCap = 1000;
constexpr int32_t kStoreFactor = 150000;

// Runs a solver that may build the column-wise copy of the LP and drops that
// copy again when it was not there before: a copy left behind goes stale
// once the search adds rows.
template <typename F>
int without_lasting_col_matrix(BnbState* s, F&& solve) {
  const bool had = s->lp.col_matrix != nullptr;
  const int rc = solve();
  if (!had && s->lp.col_matrix != nullptr) {
    bblpdata_drop_matrix(&s->lp.col_matrix);
    s->lp.has_col_matrix = 0;
  }
  return rc;
}

// The current bounds of every column: integer columns from the search's
// integer bounds, the others from its column bounds.
void current_bounds(const BnbState* s, std::vector<double>& lo, std::vector<double>& up) {
  const int32_t n = s->lp.ncols;
  for (int32_t j = 0; j < n; ++j) {
    const int32_t k = s->ip.col_to_int != nullptr ? s->ip.col_to_int[j] : -1;
    if (k >= 0) {
      const int32_t l = s->ip.int_lower[k], u = s->ip.int_upper[k];
      lo[j] = l <= BB_INT_LO_INFINITE ? -BB_INF : l;
      up[j] = u >= BB_INT_UP_INFINITE ? BB_INF : u;
    } else {
      lo[j] = s->col_lower[j];
      up[j] = s->col_upper[j];
    }
  }
}

bool is_integer(const BnbState* s, int32_t j) {
  return s->ip.col_to_int != nullptr && s->ip.col_to_int[j] >= 0;
}

// Whether the split may run at all: a linear model whose every column is
// continuous or integer and whose rows carry no ranges (the component
// solvers see neither semicontinuous marks, sets nor ranges).
bool splittable(BnbState* s) {
  const QuorvModel* m = s->model;
  if (s->nonlinear != 0 || s->lp.qc_nnz != 0 || s->lp.cone_members != 0 ||
      s->lp.has_nonlinear != 0)
    return false;
  if (m->numSets != 0 || s->semicont.count != 0) return false;
  if (m->colTypes != nullptr)
    for (int32_t j = 0; j < m->numCols; ++j) {
      const char t = m->colTypes[j];
      if (t != 'C' && t != 'I' && t != 'B') return false;
    }
  if (m->rowRanges != nullptr)
    for (int32_t i = 0; i < m->numRows; ++i)
      if (m->rowRanges[i] != 0.0 && std::fabs(m->rowRanges[i]) < BB_INF) return false;
  return s->lp.row_matrix != nullptr || bblpdata_ensure_row_matrix(&s->lp) == 1;
}

// Whether x keeps every listed row of the model (the row's columns at x)
// within the feasibility tolerance scaled by 1 + |rhs|.
bool rows_hold(const BnbState* s, const std::vector<int32_t>& rows, const double* x) {
  const LMatrix* a = s->lp.row_matrix;
  const QuorvModel* m = s->model;
  for (int32_t i : rows) {
    const int32_t sense = s->lp.row_sense[i];
    if (sense == BB_SENSE_FREE) continue;
    double act = 0.0;
    for (int32_t e = a->start[i]; e < a->start[i + 1]; ++e) act += a->value[e] * x[a->index[e]];
    const double b = m->rhs[i];
    const double tol = s->feas_tol * (1.0 + std::fabs(b));
    if (!std::isfinite(act)) return false;
    if ((sense == BB_SENSE_L || sense == BB_SENSE_E) && act > b + tol) return false;
    if ((sense == BB_SENSE_G || sense == BB_SENSE_E) && act < b - tol) return false;
  }
  return true;
}

// Time left for a sub-solve in whole seconds, -1 without a limit.
int32_t seconds_left(const BnbState* s, int32_t time_limit) {
  if (time_limit < 0) return -1;
  const int32_t spent = timer_diff(bandb_clock(s), s->start_time).seconds;
  return std::max(time_limit - spent, 0);
}

// Adds the sub-model's counts to the working model's MIP record words.
struct CountWords {
  int32_t lp, branch, sim, bar, nlp;
};

}  // namespace

int32_t tklsknap_label_components(BnbState* s, int32_t* label, int32_t* queue, int32_t work_len,
                                  const double* lower, const double* upper,
                                  const int32_t* row_mask) {
  const int32_t n = s->lp.ncols, m = s->lp.nrows;
  if (work_len < 2 * m) return 0;
  if (s->lp.qc_nnz != 0 || s->lp.cone_members != 0) return 0;
  const QuorvModel* model = s->model;
  int32_t* row_label = label + n;
  int32_t* comp_rows = label + n + m;
  int32_t* marks = queue + m;
  std::fill(label, label + n + m + n, 0);
  std::fill(marks, marks + m, 0);
  int32_t comps = 0;
  const auto take_rows = [&](int32_t j, int32_t c, int32_t& tail) {
    for (int32_t e = model->colStart[j]; e < model->colStart[j] + model->colLen[j]; ++e) {
      const int32_t i = model->rowIndex[e];
      if (i < 0 || i >= m || marks[i] != 0) continue;
      if (s->lp.row_sense[i] < -1) continue;  // free
      if (row_mask != nullptr && row_mask[i] != 0) continue;
      marks[i] = c;
      row_label[i] = c;
      queue[tail++] = i;
    }
  };
  for (int32_t j = 0; j < n; ++j) {
    if (lower[j] == upper[j]) {
      label[j] = -1;
      continue;
    }
    if (label[j] != 0) continue;
    const int32_t c = ++comps;
    label[j] = c;
    int32_t head = 0, tail = 0;
    take_rows(j, c, tail);
    while (head < tail) {
      const int32_t i = queue[head++];
      const LMatrix* a = s->lp.row_matrix;
      for (int32_t e = a->start[i]; e < a->start[i + 1]; ++e) {
        const int32_t q = a->index[e];
        if (q < 0 || q >= n || label[q] != 0 || lower[q] == upper[q]) continue;
        label[q] = c;
        take_rows(q, c, tail);
      }
    }
    comp_rows[c - 1] = tail;
  }
  return comps;
}

bool tklsknap_component_is_small(const ComponentCounts& c, int32_t presolved) {
  const int32_t general = c.n - c.nc - c.nb;
  const bool few = (general < 2 && c.nb < 16) || (c.n - c.nc < 6 && c.r < 6) ||
                   (c.small_ranges != 0 && c.range + c.nb < 16);
  return few && c.nc <= kSmallContinuousCap && (presolved != 0 || c.nc == 0);
}

int tklsknap_submip_progress_callback(QuorvModel* sub, int /*location*/, void* data) {
  BnbState* s = static_cast<BnbState*>(data);
  QuorvModel* w = s->model;
  MipSolution* rec = w->mipsol;
  if (rec == nullptr) return bandb_check_progress(s, w, -1, 5, 1);
  const CountWords kept{rec->LP_count, rec->Branch_count, rec->sim_iter, rec->bar_iter,
                        rec->nlp_iter};
  int v = 0;
  if (QVgetInfo(sub, QV_IINFO_MIP_LPCOUNT, &v) == 0) rec->LP_count += v;
  if (QVgetInfo(sub, QV_IINFO_MIP_BRANCHCOUNT, &v) == 0) rec->Branch_count += v;
  if (QVgetInfo(sub, QV_IINFO_MIP_SIM_ITER, &v) == 0) rec->sim_iter += v;
  if (QVgetInfo(sub, QV_IINFO_MIP_BAR_ITER, &v) == 0) rec->bar_iter += v;
  if (QVgetInfo(sub, QV_IINFO_MIP_NLP_ITER, &v) == 0) rec->nlp_iter += v;
  const int answer = bandb_check_progress(s, w, -1, 5, 1);
  rec->LP_count = kept.lp;
  rec->Branch_count = kept.branch;
  rec->sim_iter = kept.sim;
  rec->bar_iter = kept.bar;
  rec->nlp_iter = kept.nlp;
  return answer;
}

int tklsknap_solve_component_submip(BnbState* s, const int32_t* members, int32_t count,
                                    const double* lower, const double* upper, double* solution,
                                    int32_t* outcome) {
  *outcome = 0;
  QuorvModel* w = s->model;
  const int32_t m = s->lp.nrows;
  const LMatrix* a = s->lp.row_matrix;
  // 1. The component's rows, ascending, with their numbers in the sub-model.
  std::vector<int32_t> rows, sub_row(static_cast<size_t>(m), -1);
  int32_t nnz = 0;
  for (int32_t q = 0; q < count; ++q) {
    const int32_t j = members[q];
    for (int32_t e = w->colStart[j]; e < w->colStart[j] + w->colLen[j]; ++e) {
      const int32_t i = w->rowIndex[e];
      if (i < 0 || i >= m || s->lp.row_sense[i] == BB_SENSE_FREE) continue;
      ++nnz;
      if (sub_row[i] == -1) {
        sub_row[i] = 0;
        rows.push_back(i);
      }
    }
  }
  std::sort(rows.begin(), rows.end());
  for (size_t r = 0; r < rows.size(); ++r) sub_row[rows[r]] = static_cast<int32_t>(r);

  // 2.-3. The sub-model and its settings.
  int err = 0;
  QuorvModel* sub = QVcreateModel(w->env, &err);
  if (sub == nullptr || err != 0) {
    if (sub != nullptr) QVdeleteModel(&sub);
    return 0;
  }
  struct Deleter {
    QuorvModel** p;
    ~Deleter() { QVdeleteModel(p); }
  } deleter{&sub};
  int rc = QVsetProbAllocSizes(sub, count, static_cast<int>(rows.size()), nnz + 1);
  const int zero_levels[5] = {QV_IPARAM_MIP_PREPRINTLEVEL, QV_IPARAM_NLP_PRINTLEVEL,
                              QV_IPARAM_LP_PRINTLEVEL, QV_IPARAM_MIP_PRINTLEVEL,
                              QV_IPARAM_GOP_PRINTLEVEL};
  for (int id : zero_levels)
    if (rc == 0) rc = QVsetModelIntParameter(sub, id, 0);
  if (rc == 0) rc = QVsetModelIntParameter(sub, QV_IPARAM_MIP_HEULEVEL, 1);
  // The sub-model gets the seconds that are left, not a point in time.
  const int32_t left = seconds_left(s, s->has_time_limit ? s->time_limit : -1);
  if (left == 0) return 0;
  if (rc == 0 && left > 0) rc = QVsetModelIntParameter(sub, QV_IPARAM_MIP_TIMLIM, left);
  if (rc == 0) rc = QVsetModelDouParameter(sub, QV_DPARAM_MIP_RELOPTTOL, 1e-8);
  if (rc == 0) rc = QVsetModelDouParameter(sub, QV_DPARAM_MIP_PEROPTTOL, 1e-8);
  if (rc == 0) rc = QVsetModelDouParameter(sub, QV_DPARAM_MIP_INTTOL, 1e-7);
  if (rc == 0) rc = QVsetModelDouParameter(sub, QV_DPARAM_MIP_RELINTTOL, 1e-8);
  if (rc == 0) rc = QVsetCallback(sub, tklsknap_submip_progress_callback, s);
  if (rc == 0)
    rc = QVsetModelIntParameter(sub, QV_IPARAM_OBJSENSE, s->lp.sense_mult == 1.0 ? 1 : -1);
  if (rc != 0) return 0;

  // 4. Rows net of every fixed column outside the component.
  std::vector<char> types(rows.size());
  std::vector<double> rhs(rows.size());
  std::vector<char> member(static_cast<size_t>(s->lp.ncols), 0);
  for (int32_t q = 0; q < count; ++q) member[static_cast<size_t>(members[q])] = 1;
  for (size_t r = 0; r < rows.size(); ++r) {
    const int32_t i = rows[r];
    const int32_t sense = s->lp.row_sense[i];
    types[r] = sense == BB_SENSE_L ? 'L' : (sense == BB_SENSE_G ? 'G' : 'E');
    double b = w->rhs[i];
    for (int32_t e = a->start[i]; e < a->start[i + 1]; ++e) {
      const int32_t j = a->index[e];
      if (member[static_cast<size_t>(j)] != 0) continue;
      // A row of the component touches no other unfixed column.
      if (lower[j] != upper[j]) return 0;
      b -= a->value[e] * lower[j];
    }
    rhs[r] = b;
  }
  if (!rows.empty() && QVaddConstraints(sub, static_cast<int>(rows.size()), types.data(), nullptr,
                                        nullptr, nullptr, nullptr, rhs.data()) != 0)
    return 0;
  // 5. The member columns.
  std::vector<char> ctypes(static_cast<size_t>(count));
  std::vector<int> starts(static_cast<size_t>(count) + 1, 0), sub_rows;
  std::vector<double> coef, cost(static_cast<size_t>(count)), lo(static_cast<size_t>(count)),
      up(static_cast<size_t>(count));
  for (int32_t q = 0; q < count; ++q) {
    const int32_t j = members[q];
    ctypes[q] = is_integer(s, j) ? 'I' : 'C';
    for (int32_t e = w->colStart[j]; e < w->colStart[j] + w->colLen[j]; ++e) {
      const int32_t i = w->rowIndex[e];
      if (i < 0 || i >= m || sub_row[i] < 0 || s->lp.row_sense[i] == BB_SENSE_FREE) continue;
      sub_rows.push_back(sub_row[i]);
      coef.push_back(w->aValues[e]);
    }
    starts[q + 1] = static_cast<int>(sub_rows.size());
    cost[q] = w->objCoef[j];
    lo[q] = lower[j];
    up[q] = upper[j];
  }
  sub_rows.push_back(0);
  coef.push_back(0.0);
  if (QVaddVariables(sub, count, ctypes.data(), nullptr, starts.data(), nullptr, coef.data(),
                     sub_rows.data(), cost.data(), lo.data(), up.data()) != 0)
    return 0;

  // 6. The solve.
  int status = 0;
  rc = QVsolveMIP(sub, &status);
  if (rc == QVERR_INTERRUPT) return QVERR_INTERRUPT;
  if (rc == 0 && QVgetMIPSolutionStatus(sub, &status) == 0) {
    if (status == QV_STATUS_GLOBAL_OPTIMUM) {
      std::vector<double> x(static_cast<size_t>(count));
      double obj = 0.0;
      if (QVgetMIPSolution(sub, &obj, x.data()) == 0) {
        for (int32_t q = 0; q < count; ++q) solution[members[q]] = x[q];
        *outcome = 1;
      }
    } else if (status == QV_STATUS_INFEASIBLE) {
      *outcome = -1;
    }
  }
  int v = 0;
  if (QVgetInfo(sub, QV_IINFO_MIP_LPCOUNT, &v) == 0) s->lp_count += v;
  if (QVgetInfo(sub, QV_IINFO_MIP_BRANCHCOUNT, &v) == 0) s->branch_count += v;
  if (QVgetInfo(sub, QV_IINFO_MIP_SIM_ITER, &v) == 0) s->sim_iter += v;
  if (QVgetInfo(sub, QV_IINFO_MIP_BAR_ITER, &v) == 0) s->bar_iter += v;
  if (QVgetInfo(sub, QV_IINFO_MIP_NLP_ITER, &v) == 0) s->nlp_iter += v;
  return 0;
}

namespace {

// Work of one split: the current bounds, right-hand sides net of the fixed
// columns, labels and the solution of the component in hand.
struct Split {
  BnbState* s;
  int32_t n, m;
  std::vector<double> lo, up, rhs, x;
  std::vector<int32_t> label, queue;
};

// Fixes the columns of a solved component at x (integers rounded) in the
// search state and the working model; the row sums follow.
void fix_component(Split& w, const std::vector<int32_t>& cols) {
  BnbState* s = w.s;
  for (int32_t j : cols) {
    double v = w.x[j];
    const int32_t k = s->ip.col_to_int[j];
    if (k >= 0) {
      v = std::round(v);
      const int32_t iv = static_cast<int32_t>(v);
      const int32_t ol = s->ip.int_lower[k], ou = s->ip.int_upper[k];
      bblpdata_change_int_lower(&s->lp, j, ol, iv);
      s->ip.int_lower[k] = iv;
      bblpdata_change_int_upper(&s->lp, j, ou, iv);
      s->ip.int_upper[k] = iv;
      ++s->fixed_int_count;
    } else {
      bblpdata_change_lower(&s->lp, j, s->col_lower[j], v);
      bblpdata_change_upper(&s->lp, j, s->col_upper[j], v);
    }
    s->col_lower[j] = v;
    s->col_upper[j] = v;
    w.lo[j] = v;
    w.up[j] = v;
    bnb_modify_lower_bounds(s, 1, &j, &v);
    bnb_modify_upper_bounds(s, 1, &j, &v);
  }
}

// Takes a component's solution only when its integers are integral within
// the integer tolerance and its rows hold at the rounded values.
bool acceptable(Split& w, const std::vector<int32_t>& cols, const std::vector<int32_t>& rows) {
  BnbState* s = w.s;
  std::vector<double> y(w.lo);
  for (int32_t j : cols) {
    double v = w.x[j];
    if (!std::isfinite(v)) return false;
    if (is_integer(s, j)) {
      if (std::fabs(v - std::round(v)) > s->int_tol) return false;
      v = std::round(v);
      if (std::fabs(v) > 2.0e9) return false;
    }
    if (v < w.lo[j] - s->feas_tol * (1.0 + std::fabs(w.lo[j])) ||
        v > w.up[j] + s->feas_tol * (1.0 + std::fabs(w.up[j])))
      return false;
    y[j] = v;
  }
  return rows_hold(s, rows, y.data());
}

// The exact solvers of small models on the bounds and right-hand sides
// given (every column outside what they should solve fixed). On status 0
// w.x holds the point.
int exact_small_model(Split& w, const double* lo, const double* up, const double* rhs,
                      int32_t time_limit, bool try_knapsack, bool* solved) {
  BnbState* s = w.s;
  *solved = false;
  const double* obj = s->model->objCoef;
  const int32_t f = s->solver_type == 2 ? 10 : 1;
  int rc = 0;
  if (try_knapsack) {
    const int64_t wlen = static_cast<int64_t>(f) * kStoreFactor + 2 * w.n;
    std::vector<int32_t> iwork;
    std::vector<double> dwork;
    try {
      iwork.assign(static_cast<size_t>(w.n + w.m + wlen), 0);
      dwork.assign(static_cast<size_t>(wlen + w.n + 3 * w.m), 0.0);
    } catch (const std::bad_alloc&) {
      return QVERR_NO_MEMORY;
    }
    int32_t status = KSTRUCT_GAVE_UP;
    double value = 0.0;
    rc = without_lasting_col_matrix(s, [&] {
      return tklsknap_solve_knapsack_structure(
          s, rhs, obj, lo, up, w.x.data(), &value, dwork.data(), static_cast<int32_t>(dwork.size()),
          iwork.data(), static_cast<int32_t>(iwork.size()), &status, time_limit);
    });
    if (rc != 0) return rc;
    if (status == KSTRUCT_SOLVED) {
      *solved = true;
      return 0;
    }
  }
  int32_t status = FRONTIER_UNSUITED;
  double value = 0.0;
  rc = without_lasting_col_matrix(s, [&] {
    return tklsknap_row_frontier_dp(s, lo, up, rhs, obj, w.x.data(), &value, f, &status,
                                    time_limit);
  });
  if (rc == QVERR_NO_MEMORY) return 0;  // the programme's store only: not solved
  if (rc != 0) return rc;
  *solved = status == FRONTIER_SOLVED;
  return 0;
}

// Offers the point of fixed columns (the current lower bounds) as "(*K)".
// 1 when the incumbent handler took it.
int offer_fixed_point(Split& w, const std::vector<double>& point, int* err) {
  BnbState* s = w.s;
  double obj = s->lp.obj_const;
  const double* c = s->model->objCoef;
  for (int32_t j = 0; j < w.n; ++j) obj += c[j] * point[j];
  const int32_t before = s->incumbent_count;
  int32_t accepted = 0;
  *err = bnbheu_offer_incumbent(s, point.data(), obj, TKLS_SOURCE_COMPONENTS, -1, &accepted);
  return accepted != 0 && s->incumbent_count > before && s->status == BNB_HAS_INCUMBENT ? 1 : 0;
}

// Records the components left unsolved for the search by trees: those with
// integer columns numbered from 1 in component order, the continuous-only
// ones counted and left outside every tree, every fixed column's value.
int record_layout(Split& w, const std::vector<std::vector<int32_t>>& cols,
                  const std::vector<char>& unsolved) {
  BnbState* s = w.s;
  std::vector<int32_t> component(static_cast<size_t>(w.n), -1), members, end;
  std::vector<double> fixed(static_cast<size_t>(w.n), 0.0);
  int32_t k = 0, total = 0, continuous = 0;
  for (size_t c = 0; c < cols.size(); ++c) {
    if (unsolved[c] == 0) continue;
    ++total;
    const bool has_int =
        std::any_of(cols[c].begin(), cols[c].end(), [&](int32_t j) { return is_integer(s, j); });
    if (!has_int) {
      ++continuous;
      continue;
    }
    ++k;
    for (int32_t j : cols[c]) {
      component[static_cast<size_t>(j)] = k;
      members.push_back(j);
    }
    end.push_back(static_cast<int32_t>(members.size()));
  }
  for (int32_t j = 0; j < w.n; ++j)
    if (s->col_lower[j] == s->col_upper[j]) fixed[static_cast<size_t>(j)] = s->col_lower[j];
  if (k < 2) return 0;
  const ComponentLayout layout{k,           total,         continuous,     fixed.data(),
                               component.data(), members.data(), end.data()};
  return bandb_adopt_components(s, layout);
}

// The model as a whole to the exact solvers of small models.
int whole_model(Split& w, int32_t time_limit, int32_t* more) {
  bool solved = false;
  int rc = exact_small_model(w, w.lo.data(), w.up.data(), w.rhs.data(), time_limit, w.m < 5,
                             &solved);
  if (rc != 0 || !solved) return rc;
  std::vector<int32_t> cols, rows;
  for (int32_t j = 0; j < w.n; ++j)
    if (w.lo[j] != w.up[j]) cols.push_back(j);
  for (int32_t i = 0; i < w.m; ++i) rows.push_back(i);
  if (!acceptable(w, cols, rows)) return 0;
  std::vector<double> point(w.lo);
  for (int32_t j : cols) point[j] = is_integer(w.s, j) ? std::round(w.x[j]) : w.x[j];
  int err = 0;
  if (offer_fixed_point(w, point, &err) == 1) *more = 0;
  return err;
}

}  // namespace

int tklsknap_solve_components(BnbState* s, int32_t* more, int32_t time_limit) {
  *more = 1;
  if (!splittable(s)) return 0;
  Split w{s, s->lp.ncols, s->lp.nrows, {}, {}, {}, {}, {}, {}};
  const int32_t n = w.n, m = w.m;
  if (n <= 0) return 0;
  try {
    w.lo.assign(static_cast<size_t>(n), 0.0);
    w.up.assign(static_cast<size_t>(n), 0.0);
    w.x.assign(static_cast<size_t>(n), 0.0);
    w.rhs.assign(static_cast<size_t>(m), 0.0);
    w.label.assign(static_cast<size_t>(2 * n + m) + 1, 0);
    w.queue.assign(static_cast<size_t>(2 * m) + 1, 0);
  } catch (const std::bad_alloc&) {
    return QVERR_NO_MEMORY;
  }
  current_bounds(s, w.lo, w.up);
  // Right-hand sides net of the fixed columns.
  const LMatrix* a = s->lp.row_matrix;
  for (int32_t i = 0; i < m; ++i) {
    double b = s->model->rhs[i];
    for (int32_t e = a->start[i]; e < a->start[i + 1]; ++e) {
      const int32_t j = a->index[e];
      if (w.lo[j] == w.up[j] && w.lo[j] != 0.0) b -= a->value[e] * w.lo[j];
    }
    w.rhs[i] = b;
  }
  const int32_t comps = tklsknap_label_components(s, w.label.data(), w.queue.data(),
                                                  static_cast<int32_t>(w.queue.size()),
                                                  w.lo.data(), w.up.data(), nullptr);
  const int32_t tl = s->has_time_limit ? time_limit : -1;
  if (comps < 2) return whole_model(w, tl, more);

  // Columns and rows of each component.
  std::vector<std::vector<int32_t>> cols(static_cast<size_t>(comps)),
      rows(static_cast<size_t>(comps));
  for (int32_t j = 0; j < n; ++j)
    if (w.label[j] > 0) cols[static_cast<size_t>(w.label[j] - 1)].push_back(j);
  for (int32_t i = 0; i < m; ++i)
    if (w.label[n + i] > 0) rows[static_cast<size_t>(w.label[n + i] - 1)].push_back(i);

  const int32_t presolved = s->user_model != nullptr ? 1 : 0;
  int32_t unsolved = 0;
  std::vector<char> unsolved_mark(static_cast<size_t>(comps), 0);
  bool infeasible = false, ended = false;
  int error = 0;
  // Bounds and right-hand sides that show one component only: every other
  // column fixed at 0 and every other row with right-hand side 0.
  std::vector<double> clo(static_cast<size_t>(n), 0.0), cup(static_cast<size_t>(n), 0.0),
      crhs(static_cast<size_t>(m), 0.0);
  for (int32_t c = 0; c < comps && !ended; ++c) {
    const std::vector<int32_t>& cc = cols[static_cast<size_t>(c)];
    const std::vector<int32_t>& cr = rows[static_cast<size_t>(c)];
    ComponentCounts k;
    k.n = static_cast<int32_t>(cc.size());
    k.r = static_cast<int32_t>(cr.size());
    for (int32_t j : cc) {
      if (!is_integer(s, j)) {
        ++k.nc;
      } else if (w.lo[j] == 0.0 && w.up[j] == 1.0) {
        ++k.nb;
      } else {
        k.range += static_cast<int64_t>(std::min(w.up[j] - w.lo[j], 1e15));
        if (w.lo[j] < 0.0 || w.up[j] > 100.0) k.small_ranges = 0;
      }
    }
    for (int32_t i : cr) {
      const uint8_t code = s->lp.row_type != nullptr ? s->lp.row_type[i] : 0;
      if (code == RC_GUB || code == RC_GUB_REV) ++k.gub;
    }
    bool done = false;
    if (k.nc == k.n) {
      // Continuous columns only: left to the search.
    } else if (tklsknap_component_is_small(k, presolved)) {
      int32_t outcome = 0;
      const int rc =
          tklsknap_solve_component_submip(s, cc.data(), k.n, w.lo.data(), w.up.data(),
                                          w.x.data(), &outcome);
      if (rc != 0) {
        error = rc;
        ended = true;
      } else if (outcome == -1) {
        infeasible = true;
        ended = true;
      } else {
        done = outcome == 1;
      }
    } else {
      // Every row of a component holds only its own columns and fixed
      // ones, so the other rows read 0 <= 0 (or = 0) at zero bounds.
      for (int32_t j : cc) clo[j] = w.lo[j], cup[j] = w.up[j];
      for (int32_t i : cr) crhs[i] = w.rhs[i];
      const int rc = exact_small_model(w, clo.data(), cup.data(), crhs.data(), tl, k.r < 5, &done);
      for (int32_t j : cc) clo[j] = 0.0, cup[j] = 0.0;
      for (int32_t i : cr) crhs[i] = 0.0;
      if (rc == QVERR_TIME_LIMIT || rc == QVERR_INTERRUPT) {
        error = rc;
        ended = true;
      } else if (rc != 0) {
        done = false;
      }
    }
    if (ended) break;
    if (done && acceptable(w, cc, cr)) {
      fix_component(w, cc);
      ++s->solved_components;
      if (presolved != 0) {
        const char free_type = 'N';
        for (int32_t i : cr) {
          s->lp.row_sense[i] = BB_SENSE_FREE;
          SearchLp(s->model).set_row_types(1, &i, &free_type);
        }
      }
    } else {
      ++unsolved;
      unsolved_mark[static_cast<size_t>(c)] = 1;
    }
  }

  if (ended) {
    *more = infeasible ? 0 : 1;
    return error;
  }
  if (unsolved == 0) {
    int err = 0;
    if (offer_fixed_point(w, w.lo, &err) == 1) *more = 0;
    return err;
  }
  if (unsolved < 2) return 0;
  return record_layout(w, cols, unsolved_mark);
}
