// The multistart search state and its trial points: the generator, the three
// seeds, the max-min diversification of the reference set over the working
// box and the combination of reference pairs into the trial pool.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <new>

#include "clib/base/callback.h"
#include "clib/base/model_numbers.h"
#include "clib/base/qverr.h"
#include "clib/base/nlp_params.h"
#include "clib/nlpsolve/mswquest.h"

namespace {

// Park-Miller modulus 2^31 - 1; the draw is two multiplicative steps, each
// computed by Schrage's method so that no product leaves 32 bits.
constexpr int32_t kModulus = 2147483647;
struct SchrageStep {
  int32_t multiplier;
  int32_t quotient;
  int32_t remainder;
};
constexpr SchrageStep kFirstStep{21309, 100778, 5245};
constexpr SchrageStep kSecondStep{34865, 61594, 8837};
constexpr double kUniformScale = 4.656612875e-10;
constexpr uint32_t kInitialState = 1109;

std::atomic<uint32_t> g_state{kInitialState};

int32_t schrage(int32_t x, const SchrageStep& s) {
  const int32_t hi = x / s.quotient;
  const int32_t lo = x % s.quotient;
  int32_t next = s.multiplier * lo - s.remainder * hi;
  if (next < 0) next += kModulus;
  return next;
}

uint32_t advance(uint32_t state) {
  return static_cast<uint32_t>(
      schrage(schrage(static_cast<int32_t>(state), kFirstStep), kSecondStep));
}

// Distance of seed values from a finite bound, and the stand-in for an
// infinite one (the square root of n).
constexpr double kSeedOffset = 100000.0;
// Progress-check location of the search's inner loops.
constexpr int32_t kInnerLocation = -999;
// Pairs closer than this (distance over n) give no combined points.
constexpr double kPairTolerance = 0.001;
constexpr int32_t kMinCandidatesPerPoint = 25;
// The max-min choice's mark of a chosen candidate, and where the farthest
// distance of each round starts: below every distance.
constexpr double kChosen = -1.0;

// Candidates per block of the max-min choice.
constexpr int32_t kCandidateBlock = 64;

bool sampled(const int32_t* designatedRow, int32_t j) {
  return designatedRow == nullptr || designatedRow[j] == MSW_SAMPLED;
}

double distance(const double* a, const double* b, int32_t n) {
  double sum = 0.0;
  for (int32_t j = 0; j < n; ++j) sum += (a[j] - b[j]) * (a[j] - b[j]);
  return std::sqrt(sum);
}

// The progress check of the inner loops: 0, 2023 on a stop request, 2017
// when the time limit is reached.
int inner_progress(QuorvModel* m) {
  const Timestamp start = m->sol != nullptr ? m->sol->startTime : Timestamp{};
  const int answer = runctl_check_progress(m, start, -1, kInnerLocation, 0);
  if (answer < 0) return QVERR_INTERRUPT;
  if (answer == CB_PROGRESS_TIME_UP) return QVERR_TIME_LIMIT;
  return QVERR_OK;
}

void add_pool_point(MswTrialPool* pool, const double* base, const double* d,
                    const int32_t* designatedRow, int32_t n) {
  if (pool->count >= pool->capacity) return;
  std::vector<double>& p = pool->points[pool->count];
  for (int32_t j = 0; j < n; ++j) {
    const double r = sampled(designatedRow, j) ? mswquest_draw_uniform() : 0.0;
    p[j] = base[j] + r * d[j];
  }
  ++pool->count;
}

}  // namespace

double mswquest_draw_uniform() {
  uint32_t old = g_state.load(std::memory_order_relaxed);
  uint32_t next = advance(old);
  while (!g_state.compare_exchange_weak(old, next, std::memory_order_relaxed)) next = advance(old);
  return static_cast<double>(next) * kUniformScale;
}

uint32_t mswquest_random_state() { return g_state.load(std::memory_order_relaxed); }

int mswquest_init_best_point(MswBestPoint* best, int32_t n) {
  best->value = MODEL_NUMBER_INFINITY;
  best->evaluations = 0;
  best->maxViolation = 0.0;
  try {
    best->point.assign(static_cast<size_t>(std::max(n, 0)), 0.0);
  } catch (const std::bad_alloc&) {
    return QVERR_NO_MEMORY;
  }
  return QVERR_OK;
}

int mswquest_clear_best_point(MswBestPoint* best) {
  best->value = MODEL_NUMBER_INFINITY;
  std::vector<double>().swap(best->point);
  return QVERR_OK;
}

MswSearch* mswquest_new_search(QuorvModel* model, int32_t h, int32_t candidates,
                               int32_t poolCapacity, int* code) {
  if (model == nullptr) {
    if (code != nullptr) *code = QVERR_NULL_POINTER;
    return nullptr;
  }
  MswSearch* s = new (std::nothrow) MswSearch;
  if (s == nullptr) {
    if (code != nullptr) *code = QVERR_NO_MEMORY;
    return nullptr;
  }
  s->model = model;
  s->rows = model->numRows;
  s->cols = model->numCols;
  s->sense = model->objSense == -1 ? -1 : 1;
  const double base = model->NLPPam != nullptr ? model->NLPPam->NLP_CRASH_PENALTY : 256.0;
  s->penaltyWeight = 10.0 * base;
  if (model->sol != nullptr)
    s->penaltyWeight = std::max(s->penaltyWeight, 10.0 * std::fabs(model->sol->pobj));
  const size_t n = static_cast<size_t>(s->cols);
  int answer = QVERR_OK;
  try {
    s->ref.count = h;
    s->ref.candidates = std::max(candidates, kMinCandidatesPerPoint * h);
    s->ref.points.resize(MSW_REF_SLOTS);
    for (int32_t i = 0; i < h && i < MSW_REF_SLOTS; ++i) s->ref.points[i].assign(n, 0.0);
    s->pool.capacity = poolCapacity;
    s->pool.points.assign(static_cast<size_t>(poolCapacity), std::vector<double>(n, 0.0));
    s->pool.objective.assign(static_cast<size_t>(poolCapacity), MODEL_NUMBER_INFINITY);
    s->pool.merit.assign(static_cast<size_t>(poolCapacity), MswMeritEntry{});
    s->pool.maxViolation.assign(static_cast<size_t>(poolCapacity), 0.0);
    s->pool.scratch.assign(static_cast<size_t>(s->rows) + 5 * n, 0.0);
    s->designatedCol.assign(static_cast<size_t>(s->rows) + 1, -1);
    s->rowOrder.assign(static_cast<size_t>(s->rows) + 1, -1);
    s->designatedRow.assign(n + 1, MSW_SAMPLED);
    answer = mswquest_init_best_point(&s->best, s->cols);
  } catch (const std::bad_alloc&) {
    answer = QVERR_NO_MEMORY;
  }
  if (code != nullptr) *code = answer;
  return s;
}

int mswquest_free_search(MswSearch* search) {
  if (search == nullptr) return QVERR_OK;
  mswquest_clear_best_point(&search->best);
  search->model = nullptr;
  delete search;
  return QVERR_OK;
}

int mswquest_make_seed_points(double* seed0, double* seed1, double* seed2, int32_t* count,
                              const double* lower, const double* upper, const double* centre,
                              int32_t n) {
  const double root = std::sqrt(static_cast<double>(n));
  for (int32_t j = 0; j < n; ++j) {
    const double r1 = mswquest_draw_uniform();
    const double r2 = mswquest_draw_uniform();
    seed0[j] = lower[j] > -MODEL_NUMBER_INFINITY ? lower[j] + r1 / kSeedOffset : -root;
    seed1[j] = centre[j];
    seed2[j] = upper[j] < MODEL_NUMBER_INFINITY ? upper[j] - r2 / kSeedOffset : root;
  }
  *count = 3;
  return QVERR_OK;
}

int mswquest_diversify(MswSearch* search, double* const* seeds, int32_t seedCount,
                       const double* lower, const double* upper) {
  MswRefSet& ref = search->ref;
  const int32_t n = search->cols;
  const int32_t h = ref.count;
  const int32_t* designated = search->designatedRow.data();
  seedCount = std::max(seedCount, 3);
  seedCount = std::min(seedCount, std::min(h, MSW_REF_SLOTS));
  try {
    if (seeds != nullptr)
      for (int32_t s = 0; s < seedCount; ++s) std::copy(seeds[s], seeds[s] + n, ref.points[s].begin());

    const int32_t total = ref.candidates;
    std::vector<double> cand(static_cast<size_t>(total) * static_cast<size_t>(n), 0.0);
    for (int32_t c = 0; c < total; ++c)
      for (int32_t j = 0; j < n; ++j)
        if (sampled(designated, j)) cand[static_cast<size_t>(c) * n + j] = mswquest_draw_uniform();

    bool allFixed = true;
    for (int32_t j = 0; j < n; ++j)
      if (lower[j] != upper[j]) allFixed = false;
    if (allFixed) return -1;
    for (int32_t s = 0; s < seedCount; ++s) {
      std::vector<double>& p = ref.points[s];
      for (int32_t j = 0; j < n; ++j) {
        const bool flat = lower[j] == upper[j] || lower[j] <= -MODEL_NUMBER_INFINITY ||
                          lower[j] >= MODEL_NUMBER_INFINITY;
        p[j] = flat ? 0.0 : (p[j] - lower[j]) / (upper[j] - lower[j]);
      }
    }

    // Max-min choice: each round appends the unused candidate farthest from
    // the points already set, the first one on ties. A candidate's smallest
    // distance only falls as points are added, so the one it had when last
    // brought up to date bounds it from above: a round brings a candidate up
    // to date only when that bound beats the farthest found so far in the
    // round (one it does not beat cannot be chosen, being no farther and
    // later), and stops folding points into it as soon as it no longer
    // beats it (the points it has taken in are counted, so a later round
    // goes on from there); a distance brought up to date, folded point by
    // point as a recount does, is the same number. The candidates lie in
    // blocks, each with the largest bound among its members when last
    // looked at: a block whose bound does not beat the round's farthest
    // holds no candidate that the round would look at, and is passed over
    // whole. A chosen candidate's distance becomes kChosen, below every
    // distance, so that no round looks at it.
    std::vector<double> nearest(static_cast<size_t>(total), HUGE_VAL);
    std::vector<int32_t> folded(static_cast<size_t>(total), 0);  // points in `nearest`
    const int32_t blocks = (total + kCandidateBlock - 1) / kCandidateBlock;
    std::vector<double> blockBound(static_cast<size_t>(blocks), HUGE_VAL);
    int32_t set = seedCount;
    while (set < h) {
      int32_t pick = -1;
      double far = kChosen;
      for (int32_t b = 0; b < blocks; ++b) {
        if (blockBound[b] <= far) continue;
        const int32_t last = std::min(total, (b + 1) * kCandidateBlock);
        double bound = kChosen;
        for (int32_t c = b * kCandidateBlock; c < last; ++c) {
          if (nearest[c] > far) {
            const double* pc = &cand[static_cast<size_t>(c) * n];
            int32_t k = folded[c];
            for (; k < set && nearest[c] > far; ++k)
              nearest[c] = std::min(nearest[c], distance(pc, ref.points[k].data(), n));
            folded[c] = k;
            if (nearest[c] > far) {
              far = nearest[c];
              pick = c;
            }
          }
          bound = std::max(bound, nearest[c]);
        }
        blockBound[b] = bound;
      }
      // One check per round: a round is a pass over the candidates, short
      // beside the check itself, which resets the floating-point flags.
      const int progress = inner_progress(search->model);
      if (progress != QVERR_OK) return progress;
      if (pick < 0) break;
      nearest[pick] = kChosen;
      std::copy(&cand[static_cast<size_t>(pick) * n], &cand[static_cast<size_t>(pick) * n] + n,
                ref.points[set].begin());
      ++set;
    }

    for (int32_t k = 0; k < h; ++k) {
      std::vector<double>& p = ref.points[k];
      for (int32_t j = 0; j < n; ++j)
        p[j] = sampled(designated, j) ? lower[j] + (upper[j] - lower[j]) * p[j] : 0.0;
    }
  } catch (const std::bad_alloc&) {
    return QVERR_NO_MEMORY;
  }
  return QVERR_OK;
}

int mswquest_combine_pair(MswTrialPool* pool, const double* x, const double* y,
                          const double* lower, const double* upper,
                          const int32_t* designatedRow, int32_t n) {
  if (distance(x, y, n) / std::max(n, 1) < kPairTolerance) return -1;
  // The half step and the three stretch ends, in one block.
  std::vector<double> block(4 * static_cast<size_t>(n));
  double* d = block.data();
  double* c1 = d + n;
  double* c2 = c1 + n;
  double* c3 = c2 + n;
  double slack1 = HUGE_VAL, slack2 = HUGE_VAL, slack3 = HUGE_VAL;
  for (int32_t j = 0; j < n; ++j) {
    d[j] = sampled(designatedRow, j) ? (y[j] - x[j]) / 2.0 : 0.0;
    c1[j] = x[j] - d[j];
    c2[j] = x[j] + d[j];
    c3[j] = y[j] + d[j];
    slack1 = std::min({slack1, c1[j] - lower[j], upper[j] - c1[j]});
    slack2 = std::min({slack2, c2[j] - lower[j], upper[j] - c2[j]});
    slack3 = std::min({slack3, c3[j] - lower[j], upper[j] - c3[j]});
  }
  if (slack1 >= 0.0) add_pool_point(pool, c1, d, designatedRow, n);
  if (slack2 >= 0.0) {
    add_pool_point(pool, x, d, designatedRow, n);
    add_pool_point(pool, c2, d, designatedRow, n);
  }
  if (slack3 >= 0.0) add_pool_point(pool, y, d, designatedRow, n);
  return QVERR_OK;
}

int mswquest_combine_reference_set(MswSearch* search, const double* lower, const double* upper,
                                   int32_t* poolCount) {
  MswTrialPool& pool = search->pool;
  const int32_t h = search->ref.count;
  const int32_t n = search->cols;
  for (int32_t k = 0; k < h && pool.count < pool.capacity; ++k) {
    std::copy(search->ref.points[k].begin(), search->ref.points[k].end(),
              pool.points[pool.count].begin());
    ++pool.count;
  }
  const int32_t copied = pool.count;
  try {
    for (int32_t i = 0; i < h; ++i) {
      for (int32_t j = i + 1; j < h; ++j) {
        (void)mswquest_combine_pair(&pool, search->ref.points[i].data(),
                                    search->ref.points[j].data(), lower, upper,
                                    search->designatedRow.data(), n);
        const int progress = inner_progress(search->model);
        if (progress != QVERR_OK) return progress;
      }
    }
  } catch (const std::bad_alloc&) {
    return QVERR_NO_MEMORY;
  }
  if (pool.count - copied <= h) return QVERR_INTERRUPT;
  if (poolCount != nullptr) *poolCount = pool.count;
  return QVERR_OK;
}
