// The multistart's store of distinct local solutions (local optima of the
// nested solves and feasible trial points), with hit counts, radii for the
// distance filter and learned row weights for the filter merit; the two
// accessors of a search state and the search's summary report.
#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <locale.h>
#include <new>
#include <numeric>

#include "clib/base/callback.h"
#include "clib/base/filerepl.h"
#include "clib/base/model_numbers.h"
#include "clib/base/qverr.h"
#include "clib/nlpsolve/mswquest.h"

namespace {

// Solutions closer than this are one solution.
constexpr double kSameSolution = 1e-5;
// Primal infeasibility above this is priced before a result is stored.
constexpr double kPricedInfeasibility = 0.001;
// Upper limit on the digit count that priced_out takes from an objective, so the penalty exponent
// stops growing once the objective reaches 100000.
constexpr int kMaxDigits = 6;
// Growing by a step rather than doubling: the capacity goes 0, 10, 20 and so on.
constexpr int32_t kGrowth = 10;
constexpr int32_t kStatusFeasible = 5;
constexpr int32_t kStatusUnknown = 12;
constexpr int32_t kStatusLocalOptimum = 8;

// Plain Euclidean distance, unscaled, so columns with large values dominate both the duplicate
// test and the radii.
double distance(const double* a, const double* b, int32_t n) {
  double sum = 0.0;
  for (int32_t j = 0; j < n; ++j) sum += (a[j] - b[j]) * (a[j] - b[j]);
  return std::sqrt(sum);
}

// Multiplying an objective by this makes smaller better in both directions. An objSense other than
// -1 counts as minimization.
double sense_of(const QuorvModel* m) { return m->objSense == -1 ? -1.0 : 1.0; }

// Index of a stored solution within 1e-5 of x, or -1.
int32_t find_near(const MswSolutionStore* store, const double* x, int32_t n, double* dist) {
  // Only the first count records are searched. Slots beyond them may be empty or half filled. The
  // first match in storage order wins, even if a later one is closer.
  for (int32_t k = 0; k < store->count; ++k) {
    const std::vector<double>& y = store->solutions[k]->x;
    if (static_cast<int32_t>(y.size()) < n) continue;
    const double d = distance(y.data(), x, n);
    if (d <= kSameSolution) {
      if (dist != nullptr) *dist = d;
      return k;
    }
  }
  return -1;
}

// The slot for the next solution, growing the store by ten zero-filled
// records when it is full; its arrays are sized for the model.
MswStoredSolution* next_slot(MswSolutionStore* store, int32_t n, int32_t rows) {
  // The count is not raised here. The caller does that once the record is complete, so a slot
  // given up midway is simply handed out again.
  if (store->count >= store->capacity) {
    const int32_t cap = store->capacity + kGrowth;
    store->hits.resize(static_cast<size_t>(cap), 0);
    store->radius.resize(static_cast<size_t>(cap), 0.0);
    // Reserving first means push_back cannot throw on reallocation and lose the record just
    // allocated.
    store->solutions.reserve(static_cast<size_t>(cap));
    while (static_cast<int32_t>(store->solutions.size()) < cap)
      store->solutions.push_back(new MswStoredSolution);
    // Set last: if an allocation above throws, the capacity still shows the old size and the next
    // call resumes the growth where it stopped.
    store->capacity = cap;
  }
  // The slot may hold remains of an abandoned store, so everything in it is reset before use.
  MswStoredSolution* s = store->solutions[store->count];
  s->words = LpSolution{};
  s->x.assign(static_cast<size_t>(n), 0.0);
  s->redcosts.assign(static_cast<size_t>(n), 0.0);
  s->duals.assign(static_cast<size_t>(rows), 0.0);
  s->slacks.assign(static_cast<size_t>(rows), 0.0);
  return s;
}

// The source must hold at least to.size() values. A null source leaves the zeros that next_slot
// wrote.
void copy_array(std::vector<double>& to, const double* from) {
  if (from != nullptr) std::copy(from, from + to.size(), to.begin());
}

// Iteration counts and the words after them, and the method word, of a
// solution record.
void copy_run_words(LpSolution& to, const LpSolution& from) {
  to.barIter = from.barIter;
  to.simIter = from.simIter;
  to.nlpIter = from.nlpIter;
  to.carryNlpIter = from.carryNlpIter;
  to.carryBarIter = from.carryBarIter;
  to.carrySimIter = from.carrySimIter;
  to.rowsHeld = from.rowsHeld;
  to.colsHeld = from.colsHeld;
  to.method = from.method;
}

// The strict comparison keeps the earlier solution on a tie. When maximizing with objectives 5 and
// 7, -7 < -5 makes 7 the best. A negative best means none has been chosen yet.
void make_best_if_better(MswSolutionStore* store, int32_t k, double sense) {
  if (store->best < 0 ||
      sense * store->solutions[k]->words.pobj < sense * store->solutions[store->best]->words.pobj)
    store->best = k;
}

// Only a negative answer from the progress check counts, as a stop request. Without a callback
// nothing is checked.
int forced_progress(QuorvModel* m) {
  if (m->callback == nullptr) return QVERR_OK;
  const Timestamp start = m->sol != nullptr ? m->sol->startTime : Timestamp{};
  return runctl_check_progress(m, start, -1, CB_LOC_MULTISTART, 1) < 0 ? QVERR_INTERRUPT
                                                                        : QVERR_OK;
}

// Whether an infeasible local result is priced out: its infeasibility p,
// scaled by a power of ten that grows with the digits of the objective f,
// must not make it worse than the best objective so far.
bool priced_out(double pobjBest, double f, double p, double sense) {
  // Without digits of f the scale is unbounded: the result is never kept.
  if (f == 0.0 || !std::isfinite(f)) return true;
  // For f = 250 and p = 0.02, a = 3 and b = -1, so k = min(1, -1) = -1 and e = -1 + (3 + 1) / 2 =
  // 1. The penalty is 0.02 * 10 = 0.2, and a minimizing search drops the result if its best is
  // below 250.2.
  const int a = std::min(static_cast<int>(std::floor(std::log10(std::fabs(f)))) + 1, kMaxDigits);
  const int b = static_cast<int>(std::floor(std::log10(p))) + 1;
  const int k = std::min(a / 2, b);
  // The floor of zero keeps the penalty from falling below p itself.
  const int e = std::max(k + (std::abs(a) + std::abs(k)) / 2, 0);
  return sense * pobjBest < p * std::pow(10.0, e) + sense * f;
}

}  // namespace

// If only the weights fail to allocate, the store is still returned along with the error code, so
// the caller must free it in that case too.
MswSolutionStore* mswquest_new_store(int32_t rows, int* code) {
  MswSolutionStore* store = new (std::nothrow) MswSolutionStore;
  int answer = store == nullptr ? QVERR_NO_MEMORY : QVERR_OK;
  if (store != nullptr) {
    try {
      store->rowWeight.assign(static_cast<size_t>(std::max(rows, 0)), 0.0);
    } catch (const std::bad_alloc&) {
      answer = QVERR_NO_MEMORY;
    }
  }
  if (code != nullptr) *code = answer;
  return store;
}

int mswquest_free_store(MswSolutionStore* store) {
  if (store == nullptr) return QVERR_OK;
  // Walks all allocated records, including the spare ones beyond count.
  for (MswStoredSolution* s : store->solutions) delete s;
  delete store;
  return QVERR_OK;
}

// Files the result now in model->sol. A result that is priced out or already stored also answers
// QVERR_OK, so the caller learns of a new solution only from the count.
int mswquest_store_local_solution(MswSolutionStore* store, QuorvModel* model) {
  if (store == nullptr || model == nullptr || model->sol == nullptr) return QVERR_NULL_POINTER;
  LpSolution* S = model->sol;
  if (S->x == nullptr) return QVERR_NOT_AVAILABLE;
  const int32_t n = model->numCols;
  const int32_t rows = model->numRows;
  const double sense = sense_of(model);
  const double f = S->pobj;
  if (S->pinfeas > kPricedInfeasibility && priced_out(S->mswPobj, f, S->pinfeas, sense))
    return QVERR_OK;
  // The radius is measured from the start point as the model holds it at this call, so the point
  // the solve began from must not be replaced before filing.
  const double* x0 = model->startPoint;
  double near = 0.0;
  const int32_t same = find_near(store, S->x, n, &near);
  // A repeat hit keeps the stored values and widens the radius to the farthest start seen: starts
  // 2 and then 5 away give radius 5, and the distance filter rejects more trial points around this
  // solution.
  if (same >= 0) {
    ++store->hits[same];
    if (x0 != nullptr)
      store->radius[same] = std::max(store->radius[same], distance(x0, S->x, n));
    return QVERR_OK;
  }
  MswStoredSolution* s = nullptr;
  try {
    s = next_slot(store, n, rows);
  } catch (const std::bad_alloc&) {
    return QVERR_NO_MEMORY;
  }
  // Words are copied one by one so that the record does not share the model's array pointers; the
  // arrays go into the record's own vectors below.
  LpSolution& w = s->words;
  w.pobj = S->pobj;
  w.pinfeas = S->pinfeas;
  w.dinfeas = S->dinfeas;
  w.dobj = S->dobj;
  w.model_status = S->model_status;
  w.basicStatus = S->basicStatus;
  w.primalStatus = S->primalStatus;
  w.dualStatus = S->dualStatus;
  copy_run_words(w, *S);
  w.errorRow = S->errorRow;
  copy_array(s->x, S->x);
  copy_array(s->redcosts, S->redcosts);
  copy_array(s->duals, S->duals);
  copy_array(s->slacks, S->slacks);

  if (!(sense * f > sense * S->mswPobj)) S->mswPobj = f;
  // Once a local optimum has been recorded, later and weaker results no longer change this status.
  if (S->localStatus != kStatusLocalOptimum) S->localStatus = S->primalStatus;
  // The answer is held until the record is counted, so a stop request does not lose the solution
  // just found. During the callback mswNsol still shows the old count.
  const int answer = forced_progress(model);

  const int32_t k = store->count;
  store->hits[k] = 1;
  // Without a start point the distance from the origin stands in.
  store->radius[k] = x0 != nullptr ? distance(x0, s->x.data(), n)
                                   : std::sqrt(std::inner_product(s->x.begin(), s->x.end(),
                                                                  s->x.begin(), 0.0));
  make_best_if_better(store, k, sense);
  // Each weight is the largest absolute multiplier seen so far: duals -3 and then 2 leave 3.
  // Weights never shrink, and the filter merit of later trial points uses them.
  for (int32_t r = 0; r < rows && r < static_cast<int32_t>(store->rowWeight.size()); ++r)
    store->rowWeight[r] = std::max(store->rowWeight[r], std::fabs(s->duals[r]));
  // Raising the count makes the record visible to find_near and closes its slot to next_slot.
  ++store->count;
  S->mswNsol = store->count;
  return answer;
}

// QVERR_OK does not mean the point was stored: points that fail to evaluate on the rows, violate a
// row or repeat a stored solution are passed over quietly.
int mswquest_store_feasible_point(MswSolutionStore* store, QuorvModel* model, const double* x) {
  if (store == nullptr || model == nullptr || model->sol == nullptr || x == nullptr)
    return QVERR_NULL_POINTER;
  const int32_t n = model->numCols;
  const int32_t rows = model->numRows;
  double t = 0.0;
  const int tolAnswer = QVgetModelDouParameter(model, QV_DPARAM_NLP_FEASTOL, &t);
  if (tolAnswer != QVERR_OK) return tolAnswer;
  std::vector<double> slacks;
  try {
    slacks.assign(static_cast<size_t>(rows), 0.0);
  } catch (const std::bad_alloc&) {
    return QVERR_NO_MEMORY;
  }
  int32_t errors = 0;
  if (mswquest_compute_slacks(model, x, slacks.data(), &errors) != QVERR_OK || errors > 0)
    return QVERR_OK;
  for (int32_t r = 0; r < rows; ++r)
    if (mswquest_row_violated(model->rowTypes != nullptr ? model->rowTypes[r] : 'N', slacks[r], t))
      return QVERR_OK;
  // Unlike a repeated local solve, a repeated feasible point adds no hit and leaves the radius
  // alone.
  if (find_near(store, x, n, nullptr) >= 0) return QVERR_OK;

  MswStoredSolution* s = nullptr;
  try {
    s = next_slot(store, n, rows);
  } catch (const std::bad_alloc&) {
    return QVERR_NO_MEMORY;
  }
  std::copy(x, x + n, s->x.begin());
  s->slacks = slacks;
  double f = 0.0;
  mswquest_compute_objective(model, x, &f, &errors);
  // The slot is already partly filled, but the count has not moved, so the next store reuses it.
  if (errors > 0) return QVERR_NUMERIC;
  LpSolution& w = s->words;
  w.pobj = f;
  w.model_status = kStatusFeasible;
  w.basicStatus = kStatusFeasible;
  w.primalStatus = kStatusFeasible;
  w.dualStatus = kStatusUnknown;
  // No solve produced this point, so its iteration counts carry over from the newest stored
  // record, or from the model when the store is empty.
  copy_run_words(w, store->count > 0 ? store->solutions[store->count - 1]->words : *model->sol);
  w.errorRow = 0;

  const double sense = sense_of(model);
  if (sense * model->sol->mswPobj >= sense * f) model->sol->mswPobj = f;
  const int32_t k = store->count;
  store->hits[k] = 1;
  // With radius zero the distance filter blocks only this exact point, leaving its surroundings
  // open to local solves. A solve that ends here later widens the radius.
  store->radius[k] = 0.0;
  make_best_if_better(store, k, sense);
  const int answer = forced_progress(model);
  ++store->count;
  model->sol->mswNsol = store->count;
  return answer;
}

int mswquest_get_pool_point(MswSearch* search, int32_t index, double* point, double* objective,
                            double* merit, double* slacks) {
  if (search == nullptr) return QVERR_NULL_POINTER;
  // The limit is the capacity, not the count, so a slot the current round has not filled can be
  // read as well.
  if (index < 0 || index >= search->pool.capacity) return QVERR_INDEX_RANGE;
  const MswTrialPool& pool = search->pool;
  if (point != nullptr) std::copy(pool.points[index].begin(), pool.points[index].end(), point);
  if (objective != nullptr) *objective = pool.objective[index];
  if (merit != nullptr) {
    *merit = MODEL_NUMBER_INFINITY;
    // Entries are matched by the slot they name, not by position in the list. Infinity remains
    // when none names this slot.
    for (const MswMeritEntry& e : pool.merit)
      if (e.index == index) *merit = e.penalty;
  }
  // Slacks are computed from the copy in point, so without that buffer they are left untouched and
  // the call still succeeds.
  if (slacks != nullptr && point != nullptr) {
    int32_t errors = 0;
    if (mswquest_compute_slacks(search->model, point, slacks, &errors) != QVERR_OK || errors > 0)
      return QVERR_NUMERIC;
  }
  return QVERR_OK;
}

int mswquest_get_best_point(MswSearch* search, double* point, double* value,
                            double* maxViolation, int32_t* index) {
  if (search == nullptr) return QVERR_NULL_POINTER;
  const MswBestPoint& b = search->best;
  // The buffer must have room for the whole best point; the size is not passed in.
  if (point != nullptr) std::copy(b.point.begin(), b.point.end(), point);
  if (value != nullptr) *value = b.value;
  if (maxViolation != nullptr) *maxViolation = b.maxViolation;
  if (index != nullptr) *index = b.index;
  return QVERR_OK;
}

int mswquest_write_summary(MswSearch* search, const char* fileName) {
  if (search == nullptr || search->model == nullptr ||
      static_cast<int32_t>(search->best.point.size()) < search->cols)
    return QVERR_NULL_POINTER;
  QuorvModel* m = search->model;
  double t = 0.0;
  const int tolAnswer = QVgetModelDouParameter(m, QV_DPARAM_NLP_FEASTOL, &t);
  if (tolAnswer != QVERR_OK) return tolAnswer;
  // A named file is replaced only by the whole summary.
  ReplacedFile file;
  // File failures answer a plain 1, here and at the commit.
  if (fileName != nullptr && !file.open(fileName)) return 1;
  FILE* out = fileName != nullptr ? file.file() : stdout;
  // The pool's scratch array serves as the slack buffer, so its previous contents are lost.
  double* slacks = search->pool.scratch.data();
  int32_t errors = 0;
  (void)mswquest_compute_slacks(m, search->best.point.data(), slacks, &errors);

  // The report's numbers are written in the "C" form whatever the caller's locale.
  static locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  // uselocale switches the calling thread only. No return may be added before the locale is
  // restored below.
  const locale_t previous = cLocale != static_cast<locale_t>(nullptr) ? uselocale(cLocale)
                                                                       : static_cast<locale_t>(nullptr);
  const char* e = "";
  std::fprintf(out, "\n");
  std::fprintf(out, "\n\n%-22sSummary of Optimization Results\n", e);
  std::fprintf(out, "\n\n%-5sTotal number of function evaluations%-20s%15d", e, e,
               search->best.evaluations);
  std::fprintf(out, "\n\n%-5sObjective function value %-4s%20.10f", e, e, search->best.value);
  std::fprintf(out, "\n\n%-5sEstimated optimal solution vector (components)", e);
  char label[64];
  for (int32_t i = 0; i < search->cols; ++i) {
    std::snprintf(label, sizeof label, "%-s %-d", "Variable", i);
    // The number column counts from 1 and the label from 0, so the first line pairs 1 with
    // "Variable 0".
    std::fprintf(out, "\n%-5s%-6d%-3s%-20s%20.10f", e, i + 1, e, label, search->best.point[i]);
  }
  std::fprintf(out, "\n\n%-5sConstraint function (component) values at optimum estimate", e);
  double violation = 0.0;
  for (int32_t i = 0; i < search->rows; ++i) {
    std::snprintf(label, sizeof label, "%-s %-d", "Constraint", i);
    std::fprintf(out, "\n%-5s%-6d%-3s%-20s%20.10f", e, i + 1, e, label, slacks[i]);
    const char type = m->rowTypes != nullptr ? m->rowTypes[i] : 'N';
    // Only rows that fail the tolerance test count towards the maximum; it stays 0 when none does.
    if (mswquest_row_violated(type, slacks[i], t))
      violation = std::max(violation, std::fabs(slacks[i]));
  }
  std::fprintf(out, "\n");
  if (violation >= t)
    std::fprintf(out, "\n\n%-5sInfeasible solution: maximal constraint violation%-8s%20.10f", e,
                 e, violation);
  else
    std::fprintf(out, "\n\n%-5sAll stated constraints are met within tolerance%-8s%20.10f", e, e,
                 t);
  std::fprintf(out, "\n\n");
  if (previous != static_cast<locale_t>(nullptr)) uselocale(previous);
  if (fileName == nullptr) {
    // Standard output belongs to the caller, so it is flushed and left open.
    std::fflush(out);
    return QVERR_OK;
  }
  return file.commit() ? QVERR_OK : 1;
}
