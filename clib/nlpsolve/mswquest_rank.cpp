// Repair and pricing of the multistart's trial points: the row order with a
// designated column per row, the search's slack and objective evaluators,
// the exact-penalty merit, the filter merit priced with learned row weights,
// the best point and the refresh of the reference set from the ranked pool.
#include <algorithm>
#include <cmath>
#include <new>

#include "clib/base/model.h"
#include "clib/base/model_numbers.h"
#include "clib/base/nlp_params.h"
#include "clib/base/qverr.h"
#include "clib/nlpsolve/mswquest.h"
#include "clib/nlpsolve/nlp_point_eval.h"

namespace {

int read_double(QuorvModel* m, int id, double* value) {
  return QVgetModelDouParameter(m, id, value);
}

// The feasibility tolerance, read at every evaluation (a callback between
// two may change it): from the model's block, where the parameter routine
// reads it, without that routine's search for the parameter at every
// trial point.
int read_feastol(QuorvModel* m, double* value) {
  if (m->NLPPam == nullptr) return read_double(m, QV_DPARAM_NLP_FEASTOL, value);
  *value = m->NLPPam->NLP_FEASTOL;
  return QVERR_OK;
}

int32_t column_end(const QuorvModel* m, int32_t j) {
  return m->colLen != nullptr ? m->colStart[j] + m->colLen[j] : m->colStart[j + 1];
}

bool has_matrix(const QuorvModel* m) {
  return m->colStart != nullptr && m->rowIndex != nullptr && m->aValues != nullptr;
}

double coefficient(const QuorvModel* m, int32_t row, int32_t col) {
  if (!has_matrix(m) || col < 0 || col >= m->numCols) return 0.0;
  for (int32_t k = m->colStart[col]; k < column_end(m, col); ++k)
    if (m->rowIndex[k] == row) return m->aValues[k];
  return 0.0;
}

bool row_is_nonlinear(const QuorvModel* m, int32_t row) {
  return m->fdeFunc != nullptr && m->nlpRowCount != nullptr && m->nlpRowCount[row] > 0;
}

// One pass over the rows in the search's order: violated rows with a
// designated column are met by moving that column (x changes in place); the
// rest are priced at `weight` (the penalty weight W) or at the per-row
// weights. Answers 2019 when a row cannot be evaluated or its slack is
// infinite.
int scan_rows(MswSearch* s, double* x, double* slacks, double t, double weight,
              const double* rowWeight, double* penalty, double* maxViolation) {
  QuorvModel* m = s->model;
  *penalty = 0.0;
  *maxViolation = 0.0;
  for (int32_t i = 0; i < s->rows; ++i) {
    const int32_t r = s->rowOrder[i] >= 0 ? s->rowOrder[i] : i;
    const int32_t d = s->designatedCol[i];
    double a = 0.0;
    if (d >= 0) {
      a = coefficient(m, r, d);
      if (row_is_nonlinear(m, r)) {
        int errors = 0;
        slacks[r] = nlp_callback_row_slack(m, x, r, 1, &errors);
        if (errors > 0) return QVERR_NUMERIC;
      }
    }
    if (!(std::fabs(slacks[r]) < MODEL_NUMBER_INFINITY)) return QVERR_NUMERIC;
    const char type = m->rowTypes != nullptr ? m->rowTypes[r] : 'N';
    if (!mswquest_row_violated(type, slacks[r], t)) continue;
    if (d >= 0 && a != 0.0) {
      x[d] += slacks[r] / a;
      slacks[r] = 0.0;
    }
    const double amount = std::fabs(slacks[r]);
    *penalty += (rowWeight != nullptr ? rowWeight[r] : weight) * amount;
    *maxViolation = std::max(*maxViolation, amount);
  }
  return QVERR_OK;
}

// Repairs pool point `index` in place and prices its violated rows at the
// search's weight W (rowWeight null) or at the per-row weights; the objective
// goes into the pool. Answers 0, 2019 when a row or the objective cannot be
// evaluated or is infinite, or the error of reading the tolerance.
int price_point(MswSearch* s, int32_t index, const double* rowWeight, double* penalty,
                double* violation) {
  QuorvModel* m = s->model;
  MswTrialPool& pool = s->pool;
  double t = 0.0;
  const int tolAnswer = read_feastol(m, &t);
  if (tolAnswer != QVERR_OK) return tolAnswer;
  double* x = pool.points[index].data();
  double* slacks = pool.scratch.data();
  int32_t errors = 0;
  if (mswquest_compute_slacks(m, x, slacks, &errors) != QVERR_OK || errors > 0)
    return QVERR_NUMERIC;
  if (scan_rows(s, x, slacks, t, s->penaltyWeight, rowWeight, penalty, violation) != QVERR_OK)
    return QVERR_NUMERIC;
  double f = 0.0;
  mswquest_compute_objective(m, x, &f, &errors);
  pool.objective[index] = f;
  return errors == 0 && f < MODEL_NUMBER_INFINITY ? QVERR_OK : QVERR_NUMERIC;
}

// Ranking order of merit entries: smaller merit first, unordered values
// (not a number) last, ties by pool index, so the sort is a total order.
bool merit_before(const MswMeritEntry& a, const MswMeritEntry& b) {
  const bool an = std::isnan(a.penalty), bn = std::isnan(b.penalty);
  if (an != bn) return bn;
  if (!an && a.penalty != b.penalty) return a.penalty < b.penalty;
  return a.index < b.index;
}

int compare_doubles(double a, double b) {
  if (a < b) return -1;
  if (a > b) return 1;
  return 0;
}

struct IndexedValue {
  int32_t index;
  double value;
};

}  // namespace

bool mswquest_row_violated(char type, double slack, double t) {
  switch (type) {
    case 'G': return slack > t;
    case 'L': return slack < -t;
    case 'E': return std::fabs(slack) > t;
    default: return false;
  }
}

int mswquest_order_rows(QuorvModel* model, const double* lower, const double* upper,
                        int32_t* rowOrder, int32_t* designatedCol, int32_t* designatedRow,
                        int32_t* designatedCount) {
  const int32_t rows = model->numRows;
  const int32_t cols = model->numCols;
  std::fill(rowOrder, rowOrder + rows + 1, -1);
  std::fill(designatedCol, designatedCol + rows + 1, -1);
  std::fill(designatedRow, designatedRow + cols + 1, MSW_SAMPLED);
  *designatedCount = 0;
  double cap = 0.0;
  const int capAnswer = read_double(model, QV_DPARAM_GOP_BNDLIM, &cap);
  if (capAnswer != QVERR_OK) return capAnswer;
  try {
    // Columns the row repair owns: those whose working box reaches the cap
    // on both sides; each is registered with every row it enters.
    std::vector<std::vector<int32_t>> lists(static_cast<size_t>(rows));
    int32_t entries = 0;
    for (int32_t j = 0; j < cols; ++j) {
      if (!(lower[j] <= -cap && upper[j] >= cap)) continue;
      designatedRow[j] = MSW_NO_ENTRY_ROW;
      if (has_matrix(model)) {
        for (int32_t k = model->colStart[j]; k < column_end(model, j); ++k) {
          const int32_t r = model->rowIndex[k];
          if (r < 0 || r >= rows) continue;
          lists[r].push_back(j);
          designatedRow[j] = r;
          ++entries;
        }
      }
      ++*designatedCount;
    }
    std::vector<char> placed(static_cast<size_t>(rows), 0);
    int32_t pos = 0;
    for (int32_t r = 0; r < rows; ++r) {
      if (!lists[r].empty()) continue;
      rowOrder[pos] = r;
      designatedCol[pos++] = -1;
      placed[r] = 1;
    }
    bool progress = true;
    while (entries > 0 && progress) {
      progress = false;
      for (int32_t r = 0; r < rows; ++r) {
        if (lists[r].size() != 1) continue;
        const int32_t col = lists[r][0];
        rowOrder[pos] = r;
        designatedCol[pos++] = col;
        placed[r] = 1;
        progress = true;
        for (int32_t k = model->colStart[col]; k < column_end(model, col); ++k) {
          const int32_t q = model->rowIndex[k];
          if (q < 0 || q >= rows) continue;
          auto& list = lists[q];
          const auto it = std::find(list.begin(), list.end(), col);
          if (it == list.end()) continue;
          list.erase(it);
          --entries;
        }
      }
    }
    // Rows that lost their last column to another row's repair were never
    // placed; they follow in row order so that every row is priced once.
    for (int32_t r = 0; r < rows; ++r) {
      if (placed[r] || !lists[r].empty()) continue;
      rowOrder[pos] = r;
      designatedCol[pos++] = -1;
      placed[r] = 1;
    }
  } catch (const std::bad_alloc&) {
    return QVERR_NO_MEMORY;
  }
  return QVERR_OK;
}

int mswquest_compute_slacks(QuorvModel* model, const double* x, double* slacks,
                            int32_t* errors) {
  return QVcalSlacks(model, x, slacks, errors, 0, 0);
}

int mswquest_compute_objective(QuorvModel* model, const double* x, double* value,
                               int32_t* errors) {
  *value = QVcalObjective(model, x, errors);
  return QVERR_OK;
}

int mswquest_evaluate_trial_point(MswSearch* search, int32_t index) {
  double penalty = 0.0, violation = 0.0;
  const int answer = price_point(search, index, nullptr, &penalty, &violation);
  if (answer != QVERR_OK && answer != QVERR_NUMERIC) return answer;
  MswTrialPool& pool = search->pool;
  pool.merit[index].index = index;
  pool.merit[index].penalty =
      answer == QVERR_OK ? penalty + search->sense * pool.objective[index] : MODEL_NUMBER_INFINITY;
  pool.maxViolation[index] = answer == QVERR_OK ? violation : MODEL_NUMBER_INFINITY;
  ++search->best.evaluations;
  return answer;
}

int mswquest_compute_filter_merit(MswSearch* search, int32_t index, const double* rowWeight) {
  double penalty = 0.0, unused = 0.0;
  const int answer = price_point(search, index, rowWeight, &penalty, &unused);
  if (answer != QVERR_OK && answer != QVERR_NUMERIC) return answer;
  if (answer != QVERR_OK) penalty = MODEL_NUMBER_INFINITY;
  // A point that failed before its objective keeps the value of its last
  // evaluation.
  search->pool.merit[index].filter = search->sense * search->pool.objective[index] + penalty;
  return answer;
}

int mswquest_update_best_point(MswSearch* search) {
  if (search == nullptr) return QVERR_NULL_POINTER;
  double t = 0.0;
  const int tolAnswer = read_feastol(search->model, &t);
  if (tolAnswer != QVERR_OK) return tolAnswer;
  MswTrialPool& pool = search->pool;
  if (pool.count <= 0) return QVERR_OK;
  // The ranking is read no further than the reference set's size (the best
  // entry here, the refresh's h best): those come first in their order, as a
  // whole sort puts them, the order being total; the rest stay unordered.
  const int32_t ranked = std::clamp(search->ref.count, int32_t{1}, pool.count);
  std::partial_sort(pool.merit.begin(), pool.merit.begin() + ranked,
                    pool.merit.begin() + pool.count, merit_before);
  const MswMeritEntry& first = pool.merit[0];
  MswBestPoint& best = search->best;
  if (!(first.penalty < best.value) || first.index < 0) return QVERR_OK;
  best.index = first.index;
  best.maxViolation = pool.maxViolation[first.index];
  if (best.maxViolation >= t) {
    best.value = first.penalty;
    // The best point is still infeasible: make violations dearer.
    search->penaltyWeight *= search->penaltyWeight;
  } else {
    best.value = pool.objective[first.index];
  }
  best.point = pool.points[first.index];
  return QVERR_OK;
}

int mswquest_refresh_reference_set(MswSearch* search, double* average) {
  if (search == nullptr) return QVERR_NULL_POINTER;
  MswTrialPool& pool = search->pool;
  MswRefSet& ref = search->ref;
  const int32_t take = std::min(ref.count, pool.count);
  double sum = 0.0;
  for (int32_t k = 0; k < take; ++k) {
    const MswMeritEntry& e = pool.merit[k];
    ref.points[k] = pool.points[e.index];
    sum += e.penalty;
  }
  pool.count = 0;
  ref.averageMerit = take > 0 ? sum / take : 0.0;
  if (average != nullptr) *average = ref.averageMerit;
  return QVERR_OK;
}

int mswquest_compare_merit(const void* a, const void* b) {
  return compare_doubles(static_cast<const MswMeritEntry*>(a)->penalty,
                         static_cast<const MswMeritEntry*>(b)->penalty);
}

int mswquest_compare_value(const void* a, const void* b) {
  return compare_doubles(static_cast<const IndexedValue*>(a)->value,
                         static_cast<const IndexedValue*>(b)->value);
}
