// The multistart search: local solves from the model's start point, from the
// best repaired trial point of a first scatter round, and then from trial
// points that pass the distance and merit filters, until the local-solve
// budget, the round or trial-point limits, or a run of rounds without a new
// local solution ends it. The best stored solution becomes the model's.
#include <algorithm>
#include <cmath>
#include <new>
#include <optional>
#include <vector>

#include "clib/base/callback.h"
#include "clib/base/model.h"
#include "clib/base/model_numbers.h"
#include "clib/base/qverr.h"
#include "clib/nlp/devhescal_program.h"
#include "clib/nlpsolve/mswquest.h"

namespace {

// Search sizes by column count: reference set h, trial-point limit, round
// limit.
struct MswSizes {
  int32_t minColumns;
  int32_t h;
  int32_t trialLimit;
  int32_t roundLimit;
};
constexpr MswSizes kSizes[] = {
    {501, 10, 2000, 20},
    {251, 15, 6000, 60},
    {126, 20, 10000, 600},
    {0, 25, 100000, 6000},
};

constexpr int32_t kSolverLocal = 7;
constexpr int32_t kStatusCutoff = 10;
constexpr int32_t kStatusFeasible = 5;
constexpr int32_t kStatusLocalOptimum = 8;
constexpr int32_t kStatusInfeasible = 3;
constexpr int32_t kStatusLocalInfeasible = 9;
constexpr int32_t kStatusUnbounded = 4;
constexpr int32_t kStatusSolverError = 11;
constexpr int32_t kStatusUnknown = 12;
constexpr int32_t kStatusNumeric = 14;
// Merit filter: waits before the threshold grows, and the growth factor.
constexpr int32_t kThresholdWait = 25;
constexpr double kThresholdGrowth = 0.2;
// Rounds without a new local solution before the search stops.
constexpr int32_t kIdleRounds = 10;
// A change of the reference set's average merit that counts as movement.
constexpr double kAverageMoved = 0.01;

// The progress check at the search's own location: 0, 2023 on a stop
// request, 2017 when the limit is reached.
int check(QuorvModel* m, Timestamp start, int32_t timeLimit, int32_t force) {
  const int answer = runctl_check_progress(m, start, timeLimit, CB_LOC_NLP_FRAME, force);
  if (answer < 0) return QVERR_INTERRUPT;
  if (answer == CB_PROGRESS_TIME_UP) return QVERR_TIME_LIMIT;
  return QVERR_OK;
}

// The forced check after a local solve, made only for a caller who watches.
int check_watched(QuorvModel* m, Timestamp start) {
  return m->callback != nullptr && check(m, start, -1, 1) == QVERR_INTERRUPT ? QVERR_INTERRUPT
                                                                              : QVERR_OK;
}

double distance(const double* a, const double* b, int32_t n) {
  double sum = 0.0;
  for (int32_t j = 0; j < n; ++j) sum += (a[j] - b[j]) * (a[j] - b[j]);
  return std::sqrt(sum);
}

// Whether x lies inside the distance-filter ball of a stored solution.
bool near_stored(const MswSolutionStore* store, const double* x, int32_t n) {
  for (int32_t k = 0; k < store->count; ++k) {
    const std::vector<double>& y = store->solutions[k]->x;
    if (static_cast<int32_t>(y.size()) < n) continue;
    if (distance(x, y.data(), n) <= store->distanceFactor * store->radius[k]) return true;
  }
  return false;
}

// The working data of one search, released together.
struct Work {
  MswSolutionStore* store = nullptr;
  MswSearch* search = nullptr;
  std::vector<double> lower, upper;  // 2n each: working box, then the model's bounds
  std::vector<double> centre;
  std::vector<double> seeds[3];
  ~Work() {
    mswquest_free_search(search);
    mswquest_free_store(store);
  }
};

int diversify_from(Work& w, const double* around, int32_t n) {
  double* seeds[3] = {w.seeds[0].data(), w.seeds[1].data(), w.seeds[2].data()};
  int32_t count = 0;
  if (around != nullptr)
    (void)mswquest_make_seed_points(seeds[0], seeds[1], seeds[2], &count, w.lower.data(),
                                    w.upper.data(), around, n);
  return mswquest_diversify(w.search, around != nullptr ? seeds : nullptr, count, w.lower.data(),
                            w.upper.data());
}

// Offers the best point to the store when it meets the rows within t.
int offer_best(Work& w, QuorvModel* m, double t) {
  if (!(w.search->best.maxViolation < t)) return QVERR_OK;
  const int rc = mswquest_store_feasible_point(w.store, m, w.search->best.point.data());
  return rc == QVERR_NUMERIC ? QVERR_OK : rc;
}

// Installs the best stored solution in the model, or the status the counted
// outcomes give when nothing was stored.
int install_result(QuorvModel* m, const Work& w, const MswOutcomeCounts& out, int answer) {
  LpSolution* sol = m->sol;
  if (sol == nullptr) return answer;
  const MswSolutionStore* store = w.store;
  if (store != nullptr && store->best >= 0) {
    const MswStoredSolution& s = *store->solutions[store->best];
    const LpSolution& b = s.words;
    sol->pobj = b.pobj;
    sol->mswPobj = b.pobj;
    sol->pinfeas = b.pinfeas;
    sol->dinfeas = b.dinfeas;
    sol->dobj = b.dobj;
    sol->model_status = b.model_status;
    sol->basicStatus = b.basicStatus;
    sol->primalStatus = b.primalStatus;
    sol->dualStatus = b.dualStatus;
    sol->errorRow = b.errorRow;
    sol->method = b.method;
    const size_t n = std::min(s.x.size(), static_cast<size_t>(std::max(sol->colCap, 0)));
    const size_t rows = std::min(s.duals.size(), static_cast<size_t>(std::max(sol->rowCap, 0)));
    std::copy(s.x.begin(), s.x.begin() + n, sol->x);
    std::copy(s.redcosts.begin(), s.redcosts.begin() + n, sol->redcosts);
    std::copy(s.duals.begin(), s.duals.begin() + rows, sol->duals);
    std::copy(s.slacks.begin(), s.slacks.begin() + rows, sol->slacks);
    (void)QVloadVarStartPoint(m, sol->x);
    int32_t errors = 0;
    (void)mswquest_compute_slacks(m, sol->x, sol->slacks, &errors);
    return answer;
  }
  // Only a local solve that proved infeasibility gives status 3; local
  // infeasibility alone is reported as such.
  int32_t status = kStatusUnknown;
  if (out.provenInfeasible > 0) {
    status = kStatusInfeasible;
  } else if (out.infeasible > 0) {
    status = kStatusLocalInfeasible;
  } else if (out.unbounded > 0) {
    status = kStatusUnbounded;
  } else if (out.numeric > 0) {
    status = kStatusNumeric;
    m->lastError = QVERR_NUMERIC;
    answer = QVERR_NUMERIC;
  } else if (out.solverError > 0) {
    status = kStatusSolverError;
    m->lastError = QVERR_OK;
    answer = QVERR_OK;
  }
  sol->model_status = status;
  sol->localStatus = status == kStatusSolverError ? kStatusSolverError : sol->primalStatus;
  return answer;
}

}  // namespace

void mswquest_search_sizes(int32_t n, int32_t* h, int32_t* trialLimit, int32_t* roundLimit) {
  const MswSizes* size = &kSizes[0];
  while (n < size->minColumns) ++size;
  *h = size->h;
  *trialLimit = size->trialLimit;
  *roundLimit = size->roundLimit;
}

int mswquest_local_solve(QuorvModel* m) {
  int prelevel = 0, solver = 0, iterLimit = 0, timeLimit = -1;
  (void)QVgetModelIntParameter(m, QV_IPARAM_NLP_PRELEVEL, &prelevel);
  (void)QVgetModelIntParameter(m, QV_IPARAM_NLP_SOLVER, &solver);
  (void)QVgetModelIntParameter(m, QV_IPARAM_NLP_ITRLMT, &iterLimit);
  (void)QVgetModelIntParameter(m, QV_IPARAM_SOLVER_TIMLMT, &timeLimit);
  LpSolution* sol = m->sol;
  // The search's iteration budget: what the earlier local solves left of it,
  // never negative (the setter would refuse that and keep the full limit).
  const int32_t used = sol != nullptr ? sol->localNlpIter : 0;
  const int remaining = std::max(iterLimit - used, 0);
  (void)QVsetModelIntParameter(m, QV_IPARAM_NLP_PRELEVEL, 0);
  (void)QVsetModelIntParameter(m, QV_IPARAM_NLP_SOLVER, kSolverLocal);
  (void)QVsetModelIntParameter(m, QV_IPARAM_NLP_ITRLMT, remaining);
  (void)QVsetModelIntParameter(m, QV_IPARAM_SOLVER_TIMLMT, timeLimit);
  const int rc = QVoptimize(m, 0, nullptr);
  (void)QVsetModelIntParameter(m, QV_IPARAM_NLP_PRELEVEL, prelevel);
  (void)QVsetModelIntParameter(m, QV_IPARAM_NLP_SOLVER, solver);
  (void)QVsetModelIntParameter(m, QV_IPARAM_NLP_ITRLMT, iterLimit);
  (void)QVsetModelIntParameter(m, QV_IPARAM_SOLVER_TIMLMT, timeLimit);
  sol = m->sol;
  if (sol != nullptr) {
    sol->localBarIter += sol->barIter;
    sol->localSimIter += sol->simIter;
    sol->localNlpIter += sol->nlpIter;
  }
  return rc;
}

int mswquest_classify_local_result(QuorvModel* m, MswSolutionStore* store, int code,
                                   MswOutcomeCounts* counts) {
  if (code != QVERR_OK) {
    if (code == QVERR_NUMERIC) {
      ++counts->numeric;
      return QVERR_OK;
    }
    return code;
  }
  const int32_t last = m->lastError;
  if (last == QVERR_NO_MEMORY) return QVERR_NO_MEMORY;
  const LpSolution* sol = m->sol;
  if (sol == nullptr) return QVERR_OK;
  if (sol->model_status == kStatusCutoff) return QVERR_OK;
  if (last == QVERR_TIME_LIMIT || last == QVERR_ITER_LIMIT || last == QVERR_INTERRUPT) return last;
  switch (sol->model_status) {
    case 1:
    case 2:
    case kStatusFeasible:
    case kStatusLocalOptimum:
      return mswquest_store_local_solution(store, m);
    case kStatusInfeasible:
      ++counts->provenInfeasible;
      ++counts->infeasible;
      return QVERR_OK;
    case kStatusLocalInfeasible:
      ++counts->infeasible;
      return QVERR_OK;
    case kStatusUnbounded:
      ++counts->unbounded;
      return QVERR_OK;
    case kStatusSolverError:
      ++counts->solverError;
      return QVERR_OK;
    default:
      return QVERR_OK;
  }
}

namespace {

// The lists compiled for the search's own pricing of trial points, which
// evaluates every row and the objective at thousands of points between two
// local solves. The program is lent only while the search prices: a local
// solve compiles and lends its own, as it does outside the search, so that
// nothing it computes depends on the search around it. The replay's values
// are the interpreter's to the bit, so the prices are the same either way.
class TrialPricing {
 public:
  explicit TrialPricing(QuorvModel* m) : m_(m) {}
  void begin() {
    if (!scope_) scope_.emplace(m_);
  }
  void end() { scope_.reset(); }

 private:
  QuorvModel* m_;
  std::optional<DevhescalProgramScope> scope_;
};

// One search run: everything between the set-up of the solution words and
// the ending. Every return leads to the ending with the answer given.
class SearchRun {
 public:
  SearchRun(QuorvModel* m, int32_t n, int32_t rows, int32_t maxLocal, double cap)
      : m_(m),
        n_(n),
        rows_(rows),
        maxLocal_(maxLocal),
        cap_(cap),
        start_(timer_now()),
        pricing_(m) {}

  int run();
  const Work& work() const { return w_; }
  const MswOutcomeCounts& outcomes() const { return out_; }
  Timestamp start() const { return start_; }

 private:
  int allocate();
  int working_bounds();
  int local_solve_from(const double* x);
  int stage_one();
  int stage_two();
  int one_round(int32_t* trials, bool* done);
  double feasibility_tolerance(int* rc) {
    double t = 0.0;
    *rc = QVgetModelDouParameter(m_, QV_DPARAM_NLP_FEASTOL, &t);
    return t;
  }

  QuorvModel* m_;
  int32_t n_, rows_, maxLocal_;
  double cap_;
  Timestamp start_;
  TrialPricing pricing_;
  Work w_;
  MswOutcomeCounts out_;
  int32_t solves_ = 0;  // local solves started (j)
  int32_t h_ = 0, trialLimit_ = 0, roundLimit_ = 0;
  double threshold_ = 0.0;             // merit filter
  int32_t wait_ = 0;                   // points since the threshold last moved
  double lastAverage_ = MODEL_NUMBER_INFINITY;  // reference merit the set was last kept at
};

int SearchRun::allocate() {
  int rc = QVERR_OK;
  w_.store = mswquest_new_store(rows_, &rc);
  if (rc != QVERR_OK) return QVERR_NO_MEMORY;
  try {
    const size_t n = static_cast<size_t>(n_);
    w_.lower.assign(2 * n, 0.0);
    w_.upper.assign(2 * n, 0.0);
    w_.centre.assign(n, 0.0);
    for (std::vector<double>& s : w_.seeds) s.assign(n, 0.0);
  } catch (const std::bad_alloc&) {
    return QVERR_NO_MEMORY;
  }
  return QVERR_OK;
}

// The search's box: the model's bounds after propagation over the rows,
// each side cut at the bound cap; a column free in the model stays free.
int SearchRun::working_bounds() {
  double* lower = w_.lower.data();
  double* upper = w_.upper.data();
  double* ownLower = lower + n_;
  double* ownUpper = upper + n_;
  int rc = QVgetLPData(m_, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                       nullptr, ownLower, ownUpper);
  if (rc != QVERR_OK) return rc;
  if (rows_ <= 0 || QVgetBestBounds(m_, lower, upper) != QVERR_OK) {
    std::copy(ownLower, ownLower + n_, lower);
    std::copy(ownUpper, ownUpper + n_, upper);
  }
  for (int32_t j = 0; j < n_; ++j) {
    if (ownLower[j] <= -MODEL_NUMBER_INFINITY && ownUpper[j] >= MODEL_NUMBER_INFINITY) {
      lower[j] = -MODEL_NUMBER_INFINITY;
      upper[j] = MODEL_NUMBER_INFINITY;
      w_.centre[j] = 0.0;
      continue;
    }
    lower[j] = std::max(lower[j], -cap_);
    upper[j] = std::min(upper[j], cap_);
    w_.centre[j] = (lower[j] + upper[j]) / 2.0;
  }
  return QVloadVarStartPoint(m_, w_.centre.data());
}

// A local solve from x (the model's own start point when x is null),
// counted and filed.
int SearchRun::local_solve_from(const double* x) {
  pricing_.end();
  if (x != nullptr) {
    const int rc = QVloadVarStartPoint(m_, const_cast<double*>(x));
    if (rc != QVERR_OK) return rc;
  }
  const int code = mswquest_local_solve(m_);
  ++solves_;
  m_->sol->mswPass = solves_;
  const int rc = mswquest_classify_local_result(m_, w_.store, code, &out_);
  if (rc != QVERR_OK) return rc;
  return check_watched(m_, start_);
}

int SearchRun::run() {
  int rc = allocate();
  if (rc != QVERR_OK) return rc;
  if (m_->callback != nullptr && check(m_, start_, -1, 1) == QVERR_INTERRUPT)
    return QVERR_INTERRUPT;
  rc = local_solve_from(nullptr);
  if (rc != QVERR_OK || maxLocal_ < 2) return rc;
  rc = working_bounds();
  if (rc != QVERR_OK) return rc;

  mswquest_search_sizes(n_, &h_, &trialLimit_, &roundLimit_);
  const int32_t candidates =
      static_cast<int32_t>(std::log(static_cast<double>(n_) + 2.0) * 3.0 * h_ * h_);
  w_.search = mswquest_new_search(m_, h_, candidates, 2 * h_ * (h_ - 1), &rc);
  if (rc != QVERR_OK) return rc;
  MswSearch* s = w_.search;
  rc = mswquest_order_rows(m_, w_.lower.data(), w_.upper.data(), s->rowOrder.data(),
                           s->designatedCol.data(), s->designatedRow.data(), &s->designatedCount);
  if (rc != QVERR_OK) return rc;
  rc = stage_one();
  if (rc != QVERR_OK || solves_ >= maxLocal_ || maxLocal_ <= 2) return rc;
  return stage_two();
}

// Diversify, combine, price the whole pool and solve once from its best
// point.
int SearchRun::stage_one() {
  MswSearch* s = w_.search;
  int rc = diversify_from(w_, w_.centre.data(), n_);
  if (rc == -1) return QVERR_OK;
  if (rc != QVERR_OK) return rc;
  int32_t count = 0;
  rc = mswquest_combine_reference_set(s, w_.lower.data(), w_.upper.data(), &count);
  if (rc == QVERR_INTERRUPT) return QVERR_OK;
  if (rc != QVERR_OK) return rc;
  pricing_.begin();
  for (int32_t i = 0; i < s->pool.count; ++i) {
    rc = mswquest_evaluate_trial_point(s, i);
    if (rc != QVERR_OK && rc != QVERR_NUMERIC) return rc;
    rc = check(m_, start_, -1, 0);
    if (rc != QVERR_OK) {
      m_->lastError = rc;
      return rc;
    }
  }
  rc = mswquest_update_best_point(s);
  if (rc != QVERR_OK) return rc;
  double average = 0.0;
  (void)mswquest_refresh_reference_set(s, &average);
  if (!(s->best.value < MODEL_NUMBER_INFINITY))
    return std::isnan(s->best.value) ? QVERR_NUMERIC : QVERR_OK;
  rc = QVloadVarStartPoint(m_, s->best.point.data());
  if (rc != QVERR_OK) return rc;
  const double t = feasibility_tolerance(&rc);
  if (rc != QVERR_OK) return rc;
  rc = offer_best(w_, m_, t);
  if (rc != QVERR_OK) return rc;
  return local_solve_from(nullptr);
}

// Rounds of combination and filtered local solves.
int SearchRun::stage_two() {
  int rc = diversify_from(w_, w_.centre.data(), n_);
  if (rc == -1) return QVERR_OK;
  if (rc != QVERR_OK) return rc;
  MswSearch* s = w_.search;
  if (roundLimit_ <= s->iteration || trialLimit_ < 1) return QVERR_OK;
  threshold_ = m_->sol->pobj;
  wait_ = 0;
  int32_t idle = 0;
  int32_t stored = w_.store->count;
  int32_t trials = 0;
  for (;;) {
    bool done = false;
    rc = one_round(&trials, &done);
    if (rc != QVERR_OK || done) return rc;
    if (w_.store->count > stored)
      idle = 0;
    else
      ++idle;
    stored = w_.store->count;
    if (s->iteration >= roundLimit_ || trials >= trialLimit_ || idle > kIdleRounds)
      return QVERR_OK;
  }
}

// One round: combine the reference set, filter and solve from the pool's
// points, rank the pool and rebuild or keep the reference set. Sets *done
// when the local-solve budget is spent.
int SearchRun::one_round(int32_t* trials, bool* done) {
  MswSearch* s = w_.search;
  MswTrialPool& pool = s->pool;
  int32_t count = 0;
  int rc = mswquest_combine_reference_set(s, w_.lower.data(), w_.upper.data(), &count);
  if (rc == QVERR_INTERRUPT) {
    *done = true;
    return QVERR_OK;
  }
  if (rc != QVERR_OK) return rc;
  ++s->iteration;
  for (int32_t i = 0; i < pool.count; ++i) {
    pricing_.begin();
    const int evaluated = mswquest_evaluate_trial_point(s, i);
    rc = check(m_, start_, -1, 0);
    if (rc != QVERR_OK) return rc;
    if (evaluated == QVERR_NUMERIC) continue;
    if (evaluated != QVERR_OK) return evaluated;
    const double* x = pool.points[i].data();
    const bool distant = !near_stored(w_.store, x, n_);
    if (mswquest_compute_filter_merit(s, i, w_.store->rowWeight.data()) == QVERR_NUMERIC) continue;
    bool promising = false;
    const double merit = pool.merit[i].filter;
    if (merit < threshold_) {
      threshold_ = merit;
      wait_ = 0;
      promising = true;
    } else if (++wait_ >= kThresholdWait) {
      threshold_ += kThresholdGrowth * (std::fabs(threshold_) + 1.0);
      wait_ = 0;
    }
    if (promising && distant && !(pool.objective[i] < MODEL_NUMBER_INFINITY)) continue;
    ++*trials;
    if (!promising || !distant) continue;
    rc = local_solve_from(x);
    if (rc != QVERR_OK) return rc;
    if (solves_ >= maxLocal_) {
      *done = true;
      int tolRc = QVERR_OK;
      const double t = feasibility_tolerance(&tolRc);
      if (tolRc != QVERR_OK) return tolRc;
      return offer_best(w_, m_, t);
    }
  }
  const double t = feasibility_tolerance(&rc);
  if (rc != QVERR_OK) return rc;
  rc = mswquest_update_best_point(s);
  if (rc != QVERR_OK) return rc;
  rc = offer_best(w_, m_, t);
  if (rc != QVERR_OK) return rc;
  double average = 0.0;
  (void)mswquest_refresh_reference_set(s, &average);

  // Keep a reference set that still moves, now and then; otherwise spread a
  // new one: from the old set's first points, around the best point or
  // around the centre.
  const double r = mswquest_draw_uniform();
  if (std::fabs(average - lastAverage_) > kAverageMoved && r > 0.75) {
    lastAverage_ = average;
  } else {
    const double* around = r > 0.5 ? nullptr : r > 0.25 ? s->best.point.data() : w_.centre.data();
    rc = diversify_from(w_, around, n_);
    if (rc == -1) {
      *done = true;
      return QVERR_OK;
    }
    if (rc != QVERR_OK) return rc;
  }
  int timeLimit = -1;
  (void)QVgetModelIntParameter(m_, QV_IPARAM_SOLVER_TIMLMT, &timeLimit);
  return check(m_, start_, timeLimit, 0);
}

}  // namespace

int mswquest_solve(QuorvModel* m) {
  if (m == nullptr) return QVERR_NULL_POINTER;
  if (m->sol == nullptr) {
    const int rc = model_ensure_solution(m);
    if (rc != QVERR_OK) return rc;
  }
  int32_t counts[6] = {0, 0, 0, 0, 0, 0};
  const int ids[6] = {QV_IINFO_NUM_VARS,    QV_IINFO_NUM_CONS,        QV_IINFO_NUM_NONZ,
                      QV_IINFO_NUM_QC_NONZ, QV_IINFO_NUM_NLPOBJ_NONZ, QV_IINFO_NUM_NLP_NONZ};
  int queried = QVERR_OK;
  for (int k = 0; k < 6 && queried == QVERR_OK; ++k) queried = QVgetInfo(m, ids[k], &counts[k]);
  LpSolution* sol = m->sol;
  int maxLocal = 0;
  (void)QVgetModelIntParameter(m, QV_IPARAM_NLP_MAXLOCALSEARCH, &maxLocal);

  // A model searched before (and not carrying the MIP search's cuts) only
  // gets a local solve from its current start point.
  if (queried == QVERR_OK && sol->mswActive == 1 && m->cutRowsAttached == 0) {
    sol->localBarIter = sol->barIter;
    sol->localSimIter = sol->simIter;
    sol->localNlpIter = sol->nlpIter;
    m->inMultistart = 1;
    sol->localStatus = sol->model_status;
    sol->mswPass = maxLocal;
    const int code = mswquest_local_solve(m);
    sol = m->sol;
    sol->mswPobj = sol->pobj;
    if (sol->primalStatus == kStatusLocalOptimum)
      sol->localStatus = kStatusLocalOptimum;
    else if (sol->primalStatus == kStatusFeasible && sol->localStatus != kStatusLocalOptimum &&
             sol->localStatus != kStatusFeasible)
      sol->localStatus = kStatusFeasible;
    (void)check(m, sol->startTime, -1, 1);
    sol->barIter = sol->localBarIter;
    sol->simIter = sol->localSimIter;
    sol->nlpIter = sol->localNlpIter;
    sol->localBarIter = sol->localSimIter = sol->localNlpIter = 0;
    m->inMultistart = 0;
    return code;
  }

  m->inMultistart = 1;
  sol->mswPobj = (m->objSense == -1 ? -1.0 : 1.0) * MODEL_NUMBER_INFINITY;
  sol->mswPass = 0;
  sol->mswNsol = 0;
  sol->barIter = sol->simIter = sol->nlpIter = 0;
  sol->carryNlpIter = 0;
  double cap = 0.0;
  (void)QVgetModelDouParameter(m, QV_DPARAM_GOP_BNDLIM, &cap);

  SearchRun run(m, counts[0], counts[1], maxLocal, cap);
  int answer = queried != QVERR_OK ? queried : run.run();

  // Ending: the best stored solution, also after a stop or a time limit.
  sol = m->sol;
  sol->mswActive = 1;
  answer = install_result(m, run.work(), run.outcomes(), answer);
  if (m->callback != nullptr && check(m, run.start(), -1, 1) == QVERR_INTERRUPT)
    answer = QVERR_INTERRUPT;
  m->inMultistart = 0;
  sol->barIter = sol->localBarIter;
  sol->simIter = sol->localSimIter;
  sol->nlpIter = sol->localNlpIter;
  sol->localBarIter = sol->localSimIter = sol->localNlpIter = 0;
  return answer;
}
