// Pricing of the primal simplex: the simplex multipliers of the composite
// objective, reduced costs, the choice of the entering variable and the
// decision taken when no variable is attractive.
//
// Two schemes, chosen and switched by the driver:
// - candidate lists (weightMode 0) in three variants (primalPartial): 1 a
//   permutation scanned from candStart, 2 a short list at the front of the
//   permutation, 3 lists per pricing key ("buckets") scanned from the most
//   attractive key down. The full pass after each factorization prices every
//   variable (variant 2 possibly only a prefix) and orders the candidates by
//   a key made from the binary exponent of the reduced cost; between passes
//   the scans keep the order up to date themselves.
// - devex (weightMode 2): reference weights w, scores d^2 / w, and a list of
//   the candidates of the highest score level reached (tolBuckets).
//
// A nonbasic variable is attractive when it is at its lower bound with
// d < -optTol, at its upper bound with d > optTol, or free with
// |d| > optTol. Comparisons use the signed form d' (d negated at the upper
// bound), so that d' < 0 means attractive for every bound variable.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <new>
#include <vector>

#include "clib/base/mem.h"
#include "clib/simplex/spx_log.h"
#include "clib/simplex/spx_work.h"

namespace {

// Refactorization reasons asked for by the pricing decisions.
constexpr int32_t kReasonOptimalCandidate = 4;  // looks optimal, confirm on a fresh factor
constexpr int32_t kReasonRecompute = 5;         // infeasible basis, recompute
constexpr int32_t kReasonPerturbationEnd = 9;   // values must drop the bound shifts

// A free candidate enters instead of the best bound candidate, in an
// infeasible run, once its |d| passes max(optTol, this) (scans of variants 1
// and 3, devex) ...
constexpr double kFreeEnterTol = 1e-4;
// ... or max(optTol, this) after the scan of the short list.
constexpr double kShortFreeEnterTol = 1e-6;
// ... and in every run once its |d| reaches this share of the best |d'|.
constexpr double kFreeShareDivisor = 100.0;

// Keys of the full passes.
constexpr int32_t kKeyFreeAttractive = 100;
constexpr int32_t kKeyFreeIdle = 99;
constexpr int32_t kKeyMax = SPX_PRICE_KEYS - 1;
// Variants 1 and 2: exponents of |d| clamped to [-25, 25].
constexpr int kListMaxExp = 25;
constexpr int kListMinExp = -25;
constexpr int kListAttractiveMinExp = -24;  // complete short pass: below maps to -25
constexpr int32_t kListKeyNegative = 75;
constexpr int32_t kListKeyPositive = 25;
// Variant 3: |d| at or above 2^34 counts as exponent 34, below 2^-15 / 10
// as -15.
constexpr double kBucketHuge = 1.71795e10;
constexpr double kBucketTiny = 3.051758e-6;
constexpr int kBucketMaxExp = 34;
constexpr int kBucketTinyExp = -15;
constexpr int32_t kBucketKeyNegative = 65;
constexpr int32_t kBucketKeyPositive = 35;
// A variable a scan visited without choosing it goes back this many keys
// lower.
constexpr int32_t kBucketReinsertDrop = 2;
// Key of a leaving variable: 20 - e of |d_q / alpha_r|, 45 when tiny.
constexpr int32_t kLeavingKeyBase = 20;
constexpr int32_t kLeavingTinyKey = 45;
// The short list keeps the keys within this distance of the highest.
constexpr int32_t kShortKeyWindow = 7;
constexpr int64_t kShortTargetFactor = 3;

// Devex.
constexpr int32_t kDevexLevels = 60;       // entries of tolBuckets
constexpr int32_t kDevexFreeLevel = 58;    // level a free candidate raises the list to
constexpr int32_t kDevexPivotWork = 40;    // work counted per pivot
constexpr int64_t kDevexColWork = 10;      // reset after 10 n + 40 m work
constexpr int64_t kDevexRowWork = 40;
constexpr double kDevexRowDropFactor = 10.0;  // row entries below 10 aijZeroTol are noise

// bigM raises of the weight test.
constexpr double kBigMSmall = 1e8;      // below: times 1000
constexpr double kBigMMedium = 1e15;    // below: times 100; at or above: give up
constexpr double kBigMRaiseSmall = 1000.0;
constexpr double kBigMRaiseMedium = 100.0;
constexpr double kBigMCostTest = 1e10;  // below it the cost test is ten times stricter

// Scratch of the scans and the pivot row, kept per thread like a solve.
struct Scratch {
  std::vector<int32_t> list;
  std::vector<int32_t> list2;
  std::vector<uint8_t> mark;    // by variable, zero between uses
  std::vector<double> value;    // by variable, zero between uses
  std::vector<double> dense;    // by row, zero between uses
  std::vector<int32_t> collect; // by variable, the devex collection
};

Scratch& scratch(int32_t vars, int32_t rows) {
  thread_local Scratch s;
  const size_t nv = static_cast<size_t>(std::max(vars, 0));
  const size_t nr = static_cast<size_t>(std::max(rows, 0));
  if (s.mark.size() < nv) {
    s.mark.resize(nv, 0);
    s.value.resize(nv, 0.0);
  }
  if (s.dense.size() < nr) s.dense.resize(nr, 0.0);
  if (s.collect.size() < nv) s.collect.resize(nv, 0);
  return s;
}

int32_t variable_count(const SimplexWork* w) { return w->numCols + w->numRows; }

// Statuses that pricing looks at: at lower, at upper, free. Basic (>= 0),
// fixed and excluded (below fixed) variables never enter.
bool is_priced(int32_t st) {
  return st == SPX_AT_LOWER || st == SPX_AT_UPPER || st == SPX_FREE_AT_ZERO;
}

bool is_bound(int32_t st) { return st == SPX_AT_LOWER || st == SPX_AT_UPPER; }

// d in the signed form: negated at the upper bound.
double signed_rc(double d, int32_t st) { return st == SPX_AT_UPPER ? -d : d; }

bool attractive(double d, int32_t st, double ceps) {
  if (st == SPX_FREE_AT_ZERO) return std::fabs(d) > ceps;
  if (is_bound(st)) return signed_rc(d, st) < -ceps;
  return false;
}

// a_j'y, four entries at a time into one sum (the order of the additions is
// that of the column).
double column_dot(const SpxMatVec& col, const double* y) {
  const int32_t cnt = col.count;
  const int32_t* idx = col.index;
  const double* val = col.value;
  double sum = 0.0;
  int32_t k = 0;
  for (; k + 4 <= cnt; k += 4) {
    sum += val[k] * y[idx[k]];
    sum += val[k + 1] * y[idx[k + 1]];
    sum += val[k + 2] * y[idx[k + 2]];
    sum += val[k + 3] * y[idx[k + 3]];
  }
  for (; k < cnt; ++k) sum += val[k] * y[idx[k]];
  return sum;
}

double column_reduced_cost(const SpxMatVec& col, double c, const double* y) {
  return c - column_dot(col, y);
}

double reduced_cost(const SimplexWork* w, int32_t j) {
  return column_reduced_cost(w->columns->vec[j], w->cost[j], w->duals);
}

// out[j] = a_j'y for every variable, through the store's columns grouped by
// length (the same sums as column_dot's, to the last bit).
void dense_row_products(const SimplexWork* w, const double* y, double* out) {
  const int32_t nv = variable_count(w);
  const SpxLengthPack* pack = spx_matrix_length_pack(w->columns, nv);
  if (pack != nullptr) {
    spx_length_pack_products(*pack, w->columns->vec, y, out);
    return;
  }
  for (int32_t j = 0; j < nv; ++j) out[j] = column_dot(w->columns->vec[j], y);
}

// Free-variable rule: the free candidate replaces the best bound candidate
// (most negative d' bestDp) when there is none, when the run is infeasible
// and |d_free| passes max(optTol, tinyTol), or when |d_free| reaches 1/100
// of |bestDp|.
bool free_wins(const SimplexWork* w, bool haveBound, double bestDp, double freeAbs,
               double tinyTol) {
  if (!haveBound) return true;
  if (w->npinf > 0 && freeAbs > std::max(w->optTol, tinyTol)) return true;
  return freeAbs >= std::fabs(bestDp) / kFreeShareDivisor;
}

// Best bound candidate and best free candidate of a scan.
struct Choice {
  int32_t bound = -1;
  double boundD = 0.0;   // its d
  double boundDp = 0.0;  // its d'
  int32_t free = -1;
  double freeD = 0.0;
  double freeAbs = 0.0;
};

// Settles the choice with the free-variable rule: sets enterVar and
// enterDecrease and returns the chosen d (0 without a choice).
double settle(SimplexWork* w, const Choice& c, double tinyTol) {
  if (c.free >= 0 && free_wins(w, c.bound >= 0, c.boundDp, c.freeAbs, tinyTol)) {
    w->enterVar = c.free;
    w->enterDecrease = c.freeD > 0.0 ? 1 : 0;
    return c.freeD;
  }
  if (c.bound >= 0) {
    w->enterVar = c.bound;
    w->enterDecrease = w->basisStatus[c.bound] == SPX_AT_UPPER ? 1 : 0;
    return c.boundD;
  }
  w->enterVar = -1;
  return 0.0;
}

// Moves the marked positions (ascending, inside [start, last]) of the
// permutation behind the unmarked ones of that window, both in their order.
// Returns the first position of the marked entries.
int32_t move_marked_to_window_end(int32_t* perm, int32_t start, int32_t last,
                                  const std::vector<int32_t>& markedPos,
                                  std::vector<int32_t>& buffer) {
  buffer.clear();
  for (int32_t p : markedPos) buffer.push_back(perm[p]);
  int32_t write = start;
  size_t mi = 0;
  for (int32_t p = start; p <= last; ++p) {
    if (mi < markedPos.size() && markedPos[mi] == p) {
      ++mi;
      continue;
    }
    perm[write++] = perm[p];
  }
  const int32_t first = write;
  for (int32_t v : buffer) perm[write++] = v;
  return first;
}

// --- Keys -------------------------------------------------------------------

// Key of variants 1 and 2. `complete` is the short list's pass over every
// variable, which keeps exponents down to optTol and maps those of
// attractive variables below -24 to -25.
int32_t list_key(double d, int32_t st, double ceps, bool complete) {
  if (!is_priced(st)) return 0;
  const double a = std::fabs(d);
  if (st == SPX_FREE_AT_ZERO) return a > ceps ? kKeyFreeAttractive : kKeyFreeIdle;
  const double dp = signed_rc(d, st);
  const double tiny = complete ? std::min(ceps, std::ldexp(1.0, kListMinExp))
                               : std::ldexp(1.0, kListMinExp);
  int e = 0;
  if (a >= std::ldexp(1.0, kListMaxExp)) {
    e = kListMaxExp;
  } else if (a < tiny) {
    e = kListMinExp;
  } else {
    std::frexp(a, &e);
    if (complete && dp < -ceps && e < kListAttractiveMinExp) e = kListMinExp;
  }
  const int32_t key = dp < 0.0 ? kListKeyNegative + e : kListKeyPositive - e;
  // Tolerances far below 2^-25 would push the keys of tiny reduced costs
  // past the top key.
  return std::clamp(key, 0, kKeyMax);
}

int bucket_exponent(double a) {
  if (a >= kBucketHuge) return kBucketMaxExp;
  if (!(a >= kBucketTiny)) return kBucketTinyExp;
  int e = 0;
  std::frexp(a, &e);
  return e;
}

// Key of variant 3 from the signed reduced cost ds.
int32_t bucket_key_signed(double ds) {
  const int e = bucket_exponent(std::fabs(ds));
  return ds < 0.0 ? kBucketKeyNegative + e : kBucketKeyPositive - e;
}

int32_t bucket_key(double d, int32_t st) {
  if (!is_priced(st)) return 0;
  if (st == SPX_FREE_AT_ZERO) {
    return std::fabs(d) >= kBucketTiny ? kKeyFreeAttractive : kKeyFreeIdle;
  }
  return bucket_key_signed(signed_rc(d, st));
}

// --- Bucket lists -------------------------------------------------------------

void bucket_clear(SimplexWork* w, int32_t key) {
  w->bucketHead[key] = -1;
  w->bucketTail[key] = -1;
}

void bucket_append(SimplexWork* w, int32_t key, int32_t j) {
  int32_t* link = w->candidates;
  // Already the last entry of that list: appending again would link it to
  // itself.
  if (w->bucketTail[key] == j) return;
  link[j] = -1;
  if (w->bucketHead[key] < 0) {
    w->bucketHead[key] = j;
  } else {
    link[w->bucketTail[key]] = j;
  }
  w->bucketTail[key] = j;
}

// Highest non-empty key in [1, top]; 0 when all are empty.
int32_t bucket_next_key(const SimplexWork* w, int32_t top) {
  for (int32_t k = top; k >= 1; --k) {
    if (w->bucketHead[k] >= 0) return k;
  }
  return 0;
}

// --- Devex ----------------------------------------------------------------------

void devex_reset_weights(SimplexWork* w) {
  const int32_t nv = variable_count(w);
  for (int32_t j = 0; j < nv; ++j) w->varWeights[j] = w->basisStatus[j] >= 0 ? 0.0 : 1.0;
}

double devex_score(const SimplexWork* w, int32_t j, double d) { return d * d / w->varWeights[j]; }

// Largest level L >= from with tolBuckets[L] < score.
int32_t devex_level_for(const SimplexWork* w, double score, int32_t from) {
  int32_t level = from;
  while (level + 1 < kDevexLevels && w->tolBuckets[level + 1] < score) ++level;
  return level;
}

// The choice over the devex list: the bound candidate with the largest
// score, unless the free candidate with the largest |d| wins.
void devex_choose(SimplexWork* w) {
  const int32_t len = w->luStatus;
  int32_t best = -1;
  double bestScore = 0.0;
  int32_t freeBest = -1;
  double freeAbs = 0.0;
  double freeD = 0.0;
  for (int32_t k = 0; k < len; ++k) {
    const int32_t j = w->candidates[k];
    const int32_t st = w->basisStatus[j];
    const double d = w->dValues[j];
    if (st == SPX_FREE_AT_ZERO) {
      if (freeBest < 0 || std::fabs(d) > freeAbs) {
        freeBest = j;
        freeAbs = std::fabs(d);
        freeD = d;
      }
    } else if (is_bound(st)) {
      const double score = devex_score(w, j, d);
      if (best < 0 || score > bestScore) {
        best = j;
        bestScore = score;
      }
    }
  }
  int32_t choice = best;
  if (freeBest >= 0 &&
      (best < 0 || freeAbs > bestScore / kFreeShareDivisor ||
       (w->npinf > 0 && freeAbs > std::max(w->optTol, kFreeEnterTol)))) {
    choice = freeBest;
    w->enterDecrease = freeD > 0.0 ? 1 : 0;
  } else if (best >= 0) {
    w->enterDecrease = w->basisStatus[best] == SPX_AT_UPPER ? 1 : 0;
  }
  w->devexChoice = choice;
  w->dualState = 1;
}

// --- Multipliers ------------------------------------------------------------------

// Solves with the records given back to their owners afterwards; `take`
// reads the result.
template <typename Take>
int btran_and_take(SimplexWork* w, SpxVector* in, SpxVector* out, Take take) {
  const int32_t* inIndex = in->index;
  const int rc = spx_btran(w, in, out);
  if (rc == 0) take(*out);
  if (in->index != inIndex) spx_vector_swap(in, out);
  return rc;
}

// Adds the components of v above aijZeroTol to the multipliers.
void add_to_duals(SimplexWork* w, const SpxVector& v) {
  const double tol = w->aijZeroTol;
  double* y = w->duals;
  if (v.count < 0) {
    for (int32_t i = 0; i < w->numRows; ++i) {
      if (std::fabs(v.value[i]) > tol) y[i] += v.value[i];
    }
    return;
  }
  for (int32_t k = 0; k < v.count; ++k) {
    if (std::fabs(v.value[k]) > tol) y[v.index[k]] += v.value[k];
  }
}

// y from scratch: the basic costs, minus bigM below the lower bound (B),
// plus bigM above the upper bound (A). False when the factor cannot solve.
bool recompute_duals(SimplexWork* w) {
  const int32_t m = w->numRows;
  SpxVector* in = &w->btranIn;
  int32_t count = 0;
  for (int32_t i = 0; i < m; ++i) {
    double c = w->cost[w->basisHead[i]];
    if (w->basicMark[i] == 'B') {
      c -= w->bigM;
    } else if (w->basicMark[i] == 'A') {
      c += w->bigM;
    }
    if (c != 0.0) {
      in->index[count] = i;
      in->value[count] = c;
      ++count;
    }
  }
  in->count = count;
  double* y = w->duals;
  if (count == 0) {
    std::fill(y, y + m, 0.0);
    return true;
  }
  const int rc = btran_and_take(w, in, &w->btranOut, [&](const SpxVector& out) {
    if (out.count < 0) {
      std::copy(out.value, out.value + m, y);
    } else {
      std::fill(y, y + m, 0.0);
      for (int32_t k = 0; k < out.count; ++k) y[out.index[k]] = out.value[k];
    }
  });
  return rc == 0;
}

// --- Full passes --------------------------------------------------------------------

// Prices variable j for a full pass: stores d (0 for basic and fixed ones)
// and returns whether it is attractive.
bool price_for_pass(SimplexWork* w, int32_t j, double* d) {
  const int32_t st = w->basisStatus[j];
  if (!is_priced(st)) {
    w->dValues[j] = 0.0;
    *d = 0.0;
    return false;
  }
  *d = reduced_cost(w, j);
  w->dValues[j] = *d;
  return attractive(*d, st, w->optTol);
}

// Orders the variables flagged in `mark` by priceKey, highest first, ties by
// higher index first, into perm[0..); clears the flags.
void order_by_key(SimplexWork* w, std::vector<uint8_t>& mark, int32_t* perm) {
  const int32_t nv = variable_count(w);
  int32_t start[SPX_PRICE_KEYS + 1] = {};
  for (int32_t j = 0; j < nv; ++j) {
    if (mark[j] != 0) ++start[w->priceKey[j]];
  }
  int32_t at = 0;
  for (int32_t k = kKeyMax; k >= 0; --k) {
    const int32_t c = start[k];
    start[k] = at;
    at += c;
  }
  for (int32_t j = nv - 1; j >= 0; --j) {
    if (mark[j] == 0) continue;
    mark[j] = 0;
    perm[start[w->priceKey[j]]++] = j;
  }
}

// True when some nonbasic variable's stored reduced cost is attractive.
bool stored_attractive_exists(const SimplexWork* w) {
  const int32_t nv = variable_count(w);
  for (int32_t j = 0; j < nv; ++j) {
    if (attractive(w->dValues[j], w->basisStatus[j], w->optTol)) return true;
  }
  return false;
}

// Ends an active bound perturbation: the values are recomputed without the
// shifts after the refactorization asked for here.
void end_perturbation(SimplexWork* w) {
  if (w->printLevel > 0) spx_log("Ending primal perturbation\n");
  w->perturbActive = 0;
  w->wfact = kReasonPerturbationEnd;
}

// Whether the costs outweigh the infeasibility term so much that a basis
// without improving variables says nothing of feasibility.
bool costs_outweigh_big_m(const SimplexWork* w) {
  const double g = w->optTol * w->bigM;
  return w->maxAbsCost > g / 10.0 || (w->bigM < kBigMCostTest && w->maxAbsCost > g / 100.0);
}

// Whether the weight test may still raise bigM, and the raise.
bool weight_raise_allowed(const SimplexWork* w) {
  return costs_outweigh_big_m(w) && w->bigM < kBigMMedium;
}

// The weight test's end without a raise.
void weight_test_fails(SimplexWork* w, int32_t failStatus) {
  if (costs_outweigh_big_m(w)) spx_primal_note_big_m_limit(w);
  w->workStatus = failStatus;
}

void weight_raise(SimplexWork* w) {
  w->bigM *= w->bigM < kBigMSmall ? kBigMRaiseSmall : kBigMRaiseMedium;
  w->workStatus = SPX_STATUS_UNBOUNDED;  // the driver restarts with the new weight
}

}  // namespace

// ---------------------------------------------------------------------------
// Multipliers and reduced costs

void spx_refresh_duals(SimplexWork* w) {
  if (w->dualState == 1) return;
  if (w->dualState == 2) {
    SpxVector* delta = &w->costDelta;
    if (delta->count != 0) {
      const int rc = btran_and_take(w, delta, &w->btranOut,
                                    [&](const SpxVector& out) { add_to_duals(w, out); });
      if (rc != 0) return;
    }
    delta->count = 0;
  } else if (!recompute_duals(w)) {
    return;
  }
  w->dualState = 1;
}

void spx_devex_refresh_duals(SimplexWork* w) {
  if (w->dualState == 1) return;
  if (w->dualState == 2) {
    // The devex value update has solved the cost changes already.
    add_to_duals(w, w->costDelta);
    w->costDelta.count = 0;
  } else if (!recompute_duals(w)) {
    return;
  }
  w->dualState = 1;
}

void spx_compute_reduced_costs(int32_t numCols, int32_t numRows, const double* costs,
                               const SpxMatrix* columns, const int32_t* status, double ceps,
                               double* redCost, const double* duals, int32_t* count) {
  const int32_t nv = numCols + numRows;
  int32_t attractiveCount = 0;
  for (int32_t j = 0; j < nv; ++j) {
    const int32_t st = status[j];
    if (!is_priced(st)) {
      redCost[j] = 0.0;
      continue;
    }
    const double d = column_reduced_cost(columns->vec[j], costs[j], duals);
    redCost[j] = d;
    if (attractive(d, st, ceps)) ++attractiveCount;
  }
  *count = attractiveCount;
}

// ---------------------------------------------------------------------------
// Decisions

int spx_primal_weight_test(SimplexWork* w, int32_t failStatus) {
  if (weight_raise_allowed(w)) {
    weight_raise(w);
    return 0;
  }
  weight_test_fails(w, failStatus);
  return 1;
}

void spx_primal_note_big_m_limit(SimplexWork* w) {
  if (w->npinf > 0) w->bigMExhausted = 1;
}

bool spx_primal_infeasibility_proved(SimplexWork* w) {
  const int32_t m = w->numRows;
  std::vector<int32_t> position;
  std::vector<double> weight;
  for (int32_t i = 0; i < m; ++i) {
    const char mark = w->basicMark[i];
    if (mark != 'B' && mark != 'A') continue;
    position.push_back(i);
    weight.push_back(mark == 'B' ? -1.0 : 1.0);
  }
  // No infeasible basic variable: nothing proved.
  return spx_positions_prove_infeasible(w, position.data(), weight.data(),
                                        static_cast<int32_t>(position.size()));
}

int spx_primal_price_all(SimplexWork* w) {
  w->dualState = 0;
  if (w->weightMode == 2) {
    spx_devex_refresh_duals(w);
    spx_compute_reduced_costs(w->numCols, w->numRows, w->cost, w->columns, w->basisStatus,
                              w->optTol, w->dValues, w->duals, &w->ndual);
  } else {
    for (int pass = 0; pass < 2; ++pass) {
      spx_refresh_duals(w);
      switch (w->primalPartial) {
        case 1:
          spx_pprice_sort_all(w);
          w->candStart = 0;
          break;
        case 2:
          spx_pprice_sort_short(w);
          if (w->ndual > 0) w->candStart = 0;
          break;
        case 3:
          spx_pprice_sort_buckets(w);
          if (w->ndual > 0) {
            w->candStart = 0;
            w->candCount = w->ndual;
          }
          break;
        default:
          spx_compute_reduced_costs(w->numCols, w->numRows, w->cost, w->columns,
                                    w->basisStatus, w->optTol, w->dValues, w->duals, &w->ndual);
          break;
      }
      // A partial pass may have missed attractive variables that an earlier
      // pass saw: price everything once more.
      if (pass == 0 && w->ndual == 0 && w->npinf > 0 && stored_attractive_exists(w)) {
        w->candStart = 0;
        continue;
      }
      break;
    }
  }

  if (w->ndual == 0 && w->startCount == 0) {
    if (w->perturbActive != 0) {
      end_perturbation(w);
      return 0;
    }
    if (spx_update_count(w) > 0) {
      w->wfact = w->npinf > 0 ? kReasonRecompute : kReasonOptimalCandidate;
      return 0;
    }
    if (w->npinf <= 0) {
      w->workStatus = SPX_STATUS_OPTIMAL;
      return 1;
    }
    return spx_primal_weight_test(w, SPX_STATUS_PRIMAL_INFEASIBLE);
  }
  if (w->startCount > 0 && w->leaveRow == -2 && w->npinf > 0 && w->ndual > 0) {
    if (w->perturbActive != 0) end_perturbation(w);
    return spx_primal_weight_test(w, SPX_STATUS_SWITCH_METHOD);
  }
  return 0;
}

int spx_primal_check_optimal(SimplexWork* w) {
  const int32_t nv = variable_count(w);
  int32_t count = 0;
  for (int32_t j = 0; j < nv; ++j) {
    if (attractive(w->dValues[j], w->basisStatus[j], w->optTol)) ++count;
  }
  w->ndual = count;
  const bool infeasible = w->npinf > 0;
  const bool updates = spx_update_count(w) > 0;

  if (count == 0 || w->perturbActive != 0) {
    if (infeasible && weight_raise_allowed(w)) {
      weight_raise(w);
      return 0;
    }
    if (w->perturbActive != 0) {
      end_perturbation(w);
      if (w->dpSwitch != 0) {
        w->workStatus = SPX_STATUS_SWITCH_METHOD;
        return 1;
      }
      return 0;
    }
    if (!updates) {
      if (infeasible) {
        weight_test_fails(w, SPX_STATUS_PRIMAL_INFEASIBLE);
      } else {
        w->workStatus = SPX_STATUS_OPTIMAL;
      }
      return 1;
    }
    w->wfact = infeasible ? kReasonRecompute : kReasonOptimalCandidate;
    return 0;
  }

  // Attractive variables exist, yet none could be used.
  if (!updates) {
    if (infeasible) return spx_primal_weight_test(w, SPX_STATUS_PRIMAL_INFEASIBLE);
    w->workStatus = SPX_STATUS_SWITCH_METHOD;
    w->dpSwitch += 1;
    return 1;
  }
  w->wfact = infeasible ? kReasonRecompute : kReasonOptimalCandidate;
  return 0;
}

// ---------------------------------------------------------------------------
// Candidate lists: per-iteration choices

double spx_pprice_full_scan(SimplexWork* w) {
  spx_refresh_duals(w);
  const int32_t nv = variable_count(w);
  const double ceps = w->optTol;
  int32_t* perm = w->candidates;
  int32_t front = 0;
  int32_t back = nv - 1;
  Choice c;
  for (int32_t j = 0; j < nv; ++j) {
    const int32_t st = w->basisStatus[j];
    if (!is_priced(st)) {
      perm[back--] = j;
      continue;
    }
    const double d = reduced_cost(w, j);
    w->dValues[j] = d;
    if (st == SPX_FREE_AT_ZERO) {
      const double a = std::fabs(d);
      if (a > ceps) {
        perm[front++] = j;
        if (c.free < 0 || a > c.freeAbs) {
          c.free = j;
          c.freeAbs = a;
          c.freeD = d;
          w->dValues[j] = -a;
        }
      } else {
        perm[back--] = j;
      }
      continue;
    }
    const double dp = signed_rc(d, st);
    if (dp < -ceps) {
      perm[front++] = j;
      if (c.bound < 0 || dp < c.boundDp) {
        c.bound = j;
        c.boundDp = dp;
        c.boundD = d;
      }
    } else {
      perm[back--] = j;
    }
  }
  w->candCount = front;
  w->candStart = 0;
  return settle(w, c, kFreeEnterTol);
}

double spx_pprice_list(SimplexWork* w, int* fullScanDone) {
  spx_refresh_duals(w);
  const int32_t nv = variable_count(w);
  const double ceps = w->optTol;
  const int32_t start = w->candStart;
  const int32_t scanMin = w->luStatus;
  int32_t* perm = w->candidates;
  Scratch& s = scratch(nv, w->numRows);
  std::vector<int32_t>& marked = s.list;
  marked.clear();
  Choice c;
  int32_t last = nv - 1;
  bool reachedEnd = true;
  for (int32_t p = std::max(start, 0); p < nv; ++p) {
    const int32_t j = perm[p];
    const int32_t st = w->basisStatus[j];
    if (is_priced(st)) {
      const double d = reduced_cost(w, j);
      if (st == SPX_FREE_AT_ZERO) {
        const double a = std::fabs(d);
        if (a > ceps && (c.free < 0 || a > c.freeAbs)) {
          c.free = j;
          c.freeAbs = a;
          c.freeD = d;
          w->dValues[j] = -a;
        }
      } else {
        const double dp = signed_rc(d, st);
        if (dp < -ceps) {
          // Marked: kept more than half of its former attractiveness, or
          // was not attractive before.
          if (2.0 * dp < signed_rc(w->dValues[j], st)) {
            marked.push_back(p);
            if (c.bound < 0 || dp < c.boundDp) {
              c.bound = j;
              c.boundDp = dp;
              c.boundD = d;
            }
          }
          w->dValues[j] = d;
        }
      }
    }
    if (!marked.empty() && p - start > scanMin) {
      last = p;
      reachedEnd = false;
      break;
    }
  }
  const double d = settle(w, c, kFreeEnterTol);
  if (w->enterVar >= 0) {
    if (reachedEnd) {
      w->candStart = nv;
    } else {
      w->candStart = move_marked_to_window_end(perm, start, last, marked, s.list2);
    }
    return d;
  }
  if (*fullScanDone == 0) {
    *fullScanDone = 1;
    return spx_pprice_full_scan(w);
  }
  return 0.0;
}

double spx_pprice_short_list(SimplexWork* w, int* fullScanDone) {
  spx_refresh_duals(w);
  const int32_t nv = variable_count(w);
  const double ceps = w->optTol;
  const int32_t start = w->candStart;
  const int32_t end = std::min(w->candCount, nv);
  const int32_t scanMin = w->luStatus;
  int32_t* perm = w->candidates;
  Scratch& s = scratch(nv, w->numRows);
  std::vector<int32_t>& marked = s.list;
  marked.clear();
  Choice c;
  int32_t last = end - 1;
  bool stopped = false;
  bool freeAtOnce = false;
  for (int32_t p = std::max(start, 0); p < end; ++p) {
    const int32_t j = perm[p];
    const int32_t st = w->basisStatus[j];
    if (is_priced(st)) {
      const double d = reduced_cost(w, j);
      if (st == SPX_FREE_AT_ZERO) {
        const double a = std::fabs(d);
        w->dValues[j] = d;
        if (a > ceps && (c.free < 0 || a > c.freeAbs)) {
          c.free = j;
          c.freeAbs = a;
          c.freeD = d;
          w->dValues[j] = -a;
          marked.push_back(p);
          const double ref = c.bound >= 0 ? c.boundDp : -ceps;
          if (a > kFreeEnterTol || a >= std::fabs(ref) / kFreeShareDivisor) {
            last = p;
            stopped = true;
            freeAtOnce = true;
            break;
          }
        }
      } else {
        const double dp = signed_rc(d, st);
        if (dp < -ceps && 2.0 * dp < signed_rc(w->dValues[j], st)) {
          marked.push_back(p);
          if (c.bound < 0 || dp < c.boundDp) {
            c.bound = j;
            c.boundDp = dp;
            c.boundD = d;
          }
        }
        w->dValues[j] = d;
      }
    }
    if (!marked.empty() && p - start > scanMin) {
      last = p;
      stopped = true;
      break;
    }
  }
  double d;
  if (freeAtOnce) {
    w->enterVar = c.free;
    w->enterDecrease = c.freeD > 0.0 ? 1 : 0;
    d = c.freeD;
  } else {
    d = settle(w, c, kShortFreeEnterTol);
  }
  if (w->enterVar >= 0) {
    if (!stopped && end == nv) {
      w->candStart = nv;
    } else if (!marked.empty()) {
      // Stopped inside the list, or at the end of a list shorter than the
      // permutation: the marked entries wait at the end of the window and
      // the next scan starts on them.
      w->candStart = move_marked_to_window_end(perm, start, last, marked, s.list2);
    } else {
      w->candStart = last + 1;
    }
    return d;
  }
  if (*fullScanDone == 0) {
    *fullScanDone = 1;
    return spx_pprice_full_scan(w);
  }
  return 0.0;
}

double spx_pprice_buckets(SimplexWork* w) {
  spx_refresh_duals(w);
  const int32_t u = spx_update_count(w);
  const int32_t nv = variable_count(w);
  const double ceps = w->optTol;
  const int32_t scanMin = std::max(w->luStatus, 1);
  int32_t* link = w->candidates;

  const int32_t firstKey = bucket_next_key(w, kKeyMax);
  if (firstKey == 0) {
    w->enterVar = -1;
    return 0.0;
  }

  Scratch& s = scratch(nv, w->numRows);
  std::vector<int32_t>& firstList = s.list;  // entries visited in the first list
  firstList.clear();
  Choice c;
  bool boundFound = false;
  int32_t visited = 0;
  int32_t key = firstKey;
  int32_t j = w->bucketHead[key];
  int32_t listsVisited = 1;
  bool atListStart = true;
  int32_t stopKey = 0;  // 0: the lists were exhausted
  int32_t f = -1;
  bool fOpensSecondList = false;
  for (;;) {
    ++visited;
    if (listsVisited == 1) firstList.push_back(j);
    const int32_t st = w->basisStatus[j];
    if (is_priced(st)) {
      const double d = reduced_cost(w, j);
      w->dValues[j] = d;
      if (st == SPX_FREE_AT_ZERO) {
        const double a = std::fabs(d);
        if (a > ceps && (c.free < 0 || a > c.freeAbs)) {
          c.free = j;
          c.freeAbs = a;
          c.freeD = d;
          w->dValues[j] = -a;
        }
      } else {
        const double dp = signed_rc(d, st);
        if (dp < -ceps) {
          boundFound = true;
          if (c.bound < 0 || dp < c.boundDp) {
            c.bound = j;
            c.boundDp = dp;
            c.boundD = d;
          }
        }
      }
    }
    if (visited > scanMin && boundFound) {
      stopKey = key;
      f = j;
      fOpensSecondList = listsVisited == 2 && atListStart;
      break;
    }
    const int32_t next = link[j];
    if (next >= 0) {
      j = next;
      atListStart = false;
      continue;
    }
    const int32_t lower = bucket_next_key(w, key - 1);
    if (lower == 0) {
      f = j;
      break;
    }
    key = lower;
    j = w->bucketHead[key];
    atListStart = true;
    ++listsVisited;
  }
  const double d = settle(w, c, kFreeEnterTol);

  // The lists after the scan.
  const int32_t n = stopKey;
  for (int32_t k = n + 2; k <= firstKey; ++k) bucket_clear(w, k);
  if (n == kKeyMax) {
    w->bucketHead[n] = link[f];
    if (link[f] < 0) w->bucketTail[n] = -1;
  } else if (n >= 1) {
    const int32_t rest = link[f];
    if (u % scanMin != scanMin - 1) {
      bucket_clear(w, n + 1);
      w->bucketHead[n] = rest;
      if (rest < 0) w->bucketTail[n] = -1;
    } else {
      // Every so many updates the lists below move up one key, so that
      // variables kept low for long get their turn.
      w->bucketHead[n + 1] = rest;
      w->bucketTail[n + 1] = rest < 0 ? -1 : w->bucketTail[n];
      for (int32_t k = n; k >= 1; --k) {
        w->bucketHead[k] = w->bucketHead[k - 1];
        w->bucketTail[k] = w->bucketTail[k - 1];
      }
      bucket_clear(w, 0);
    }
  } else {
    bucket_clear(w, 1);
  }

  // The entries of the first list (and f when it opened the next one) go
  // back in, two keys lower than their reduced cost says.
  if (fOpensSecondList) firstList.push_back(f);
  const int32_t chosen = w->enterVar;
  for (int32_t v : firstList) {
    if (v == chosen || !is_bound(w->basisStatus[v])) continue;
    const int32_t k = std::max(bucket_key_signed(w->dValues[v]) - kBucketReinsertDrop, 1);
    bucket_append(w, k, v);
  }
  return d;
}

void spx_pprice_bucket_leaving(SimplexWork* w, int32_t var, double dq, double pivot) {
  const double ratio = std::fabs(dq / pivot);
  int32_t key;
  if (ratio >= kBucketHuge) {
    key = 1;
  } else if (!(ratio >= kBucketTiny)) {
    key = kLeavingTinyKey;
  } else {
    int e = 0;
    std::frexp(ratio, &e);
    key = std::max(1, kLeavingKeyBase - e);
  }
  bucket_append(w, key, var);
}

// ---------------------------------------------------------------------------
// Candidate lists: full passes

void spx_pprice_sort_all(SimplexWork* w) {
  const int32_t nv = variable_count(w);
  Scratch& s = scratch(nv, w->numRows);
  int32_t count = 0;
  for (int32_t j = 0; j < nv; ++j) {
    double d;
    if (price_for_pass(w, j, &d)) ++count;
    w->priceKey[j] = list_key(d, w->basisStatus[j], w->optTol, false);
    s.mark[j] = 1;
  }
  w->ndual = count;
  order_by_key(w, s.mark, w->candidates);
}

void spx_pprice_sort_short(SimplexWork* w) {
  const int32_t nv = variable_count(w);
  const int32_t m = w->numRows;
  Scratch& s = scratch(nv, m);
  const int32_t k = w->partialRound + 1;
  const int64_t target =
      kShortTargetFactor * static_cast<int64_t>(std::max(w->candStart, m)) * k;
  int32_t* perm = w->candidates;
  int32_t count = 0;
  int32_t priced = 0;
  if (w->candStart == 0 || target > nv) {
    for (int32_t j = 0; j < nv; ++j) {
      double d;
      if (price_for_pass(w, j, &d)) ++count;
      w->priceKey[j] = list_key(d, w->basisStatus[j], w->optTol, true);
      s.mark[j] = 1;
    }
    priced = nv;
    w->partialRound = 1;
  } else {
    while (priced < nv && count < target) {
      const int32_t j = perm[priced++];
      double d;
      if (price_for_pass(w, j, &d)) ++count;
      w->priceKey[j] = list_key(d, w->basisStatus[j], w->optTol, false);
      s.mark[j] = 1;
    }
    w->partialRound = k;
  }
  w->ndual = count;

  int32_t topKey = 0;
  for (int32_t p = 0; p < priced; ++p) topKey = std::max(topKey, w->priceKey[perm[p]]);
  int32_t nearTop = 0;
  for (int32_t p = 0; p < priced; ++p) {
    if (w->priceKey[perm[p]] > topKey - kShortKeyWindow) ++nearTop;
  }
  order_by_key(w, s.mark, perm);
  if (count > 0) w->candCount = std::max(nearTop, m);
}

void spx_pprice_sort_buckets(SimplexWork* w) {
  const int32_t nv = variable_count(w);
  for (int32_t k = 0; k <= kKeyMax; ++k) bucket_clear(w, k);
  int32_t count = 0;
  for (int32_t j = 0; j < nv; ++j) {
    double d;
    if (price_for_pass(w, j, &d)) ++count;
    const int32_t key = bucket_key(d, w->basisStatus[j]);
    w->priceKey[j] = key;
    bucket_append(w, key, j);
  }
  bucket_clear(w, 0);
  w->ndual = count;
}

// ---------------------------------------------------------------------------
// Devex

void spx_devex_price_full(SimplexWork* w) {
  const int32_t nv = variable_count(w);
  const double ceps = w->optTol;
  const int32_t* status = w->basisStatus;
  const double* dv = w->dValues;
  const double* weights = w->varWeights;
  const double* thresholds = w->tolBuckets;
  int32_t level = 0;
  double levelFloor = thresholds[0];
  int32_t len = 0;
  int32_t* list = w->candidates;
  for (int32_t j = 0; j < nv; ++j) {
    const int32_t st = status[j];
    if (st >= 0) continue;
    const double d = dv[j];
    if (st == SPX_AT_LOWER) {
      if (!(d < -ceps)) continue;
    } else if (st == SPX_AT_UPPER) {
      if (!(-d < -ceps)) continue;
    } else {
      if (st != SPX_FREE_AT_ZERO || std::fabs(d) <= ceps) continue;
      if (level < kDevexFreeLevel) {
        level = kDevexFreeLevel;
        levelFloor = thresholds[level];
        len = 0;
      }
      list[len++] = j;
      continue;
    }
    const double score = d * d / weights[j];
    if (!(score > levelFloor)) continue;
    const int32_t up = devex_level_for(w, score, level);
    if (up > level) {
      level = up;
      levelFloor = thresholds[level];
      len = 0;
    }
    list[len++] = j;
  }
  w->devexLevel = level;
  w->luStatus = len;
  devex_choose(w);
}

void spx_devex_price_update(SimplexWork* w) {
  const int32_t nv = variable_count(w);
  const double ceps = w->optTol;
  const double rowTol = kDevexRowDropFactor * w->aijZeroTol;
  spx_devex_refresh_duals(w);

  Scratch& s = scratch(nv, w->numRows);
  int32_t level = std::clamp(w->devexLevel, 0, kDevexFreeLevel);
  int32_t oldLen = std::clamp(w->luStatus, 0, nv);
  int64_t work = static_cast<int64_t>(w->devexWork) + kDevexPivotWork;

  double* dv = w->dValues;
  const int32_t* status = w->basisStatus;
  const double* weights = w->varWeights;
  const double* thresholds = w->tolBuckets;
  int32_t* collected = s.collect.data();
  int32_t collectedCount = 0;
  double levelFloor = thresholds[level];
  double levelCeiling = thresholds[level + 1];
  // Takes row entry v of variable j into the reduced costs and collects j
  // when it became (or stayed) a candidate of the list's level; the tests
  // run cheapest first, since most entries are no candidates.
  auto visit = [&](int32_t j, double v) __attribute__((always_inline)) {
    const double d = dv[j] - v;
    dv[j] = d;
    if (!(std::fabs(v) > rowTol)) return;
    const int32_t st = status[j];
    if (st >= 0) return;
    if (st == SPX_AT_LOWER) {
      if (!(d < -ceps)) return;
    } else if (st == SPX_AT_UPPER) {
      if (!(-d < -ceps)) return;
    } else {
      if (st == SPX_FREE_AT_ZERO && std::fabs(d) > ceps) collected[collectedCount++] = j;
      return;
    }
    const double score = d * d / weights[j];
    if (!(score > levelFloor)) return;
    if (score > levelCeiling) {
      level = devex_level_for(w, score, level);
      levelFloor = thresholds[level];
      levelCeiling = thresholds[level + 1];
      oldLen = 0;
      collectedCount = 0;
    }
    collected[collectedCount++] = j;
  };

  const SpxVector& row = w->alphaVec;
  if (row.count >= 0) {
    work += row.count;
    const int32_t* index = row.index;
    const double* value = row.value;
    for (int32_t k = 0; k < row.count; ++k) visit(index[k], value[k]);
  } else {
    const double* value = row.value;
    for (int32_t j = 0; j < nv; ++j) {
      const double v = value[j];
      if (std::fabs(v) > rowTol) {
        ++work;
        visit(j, v);
      }
    }
  }
  w->devexLevel = level;

  const int64_t limit = kDevexColWork * w->numCols + kDevexRowWork * w->numRows;
  if (work > limit) {
    devex_reset_weights(w);
    w->devexWork = 0;
    spx_devex_price_full(w);
    return;
  }
  w->devexWork = static_cast<int32_t>(work);

  // The old list keeps its entries that were not collected again and still
  // qualify; the collected ones follow.
  int32_t* list = w->candidates;
  for (int32_t c = 0; c < collectedCount; ++c) s.mark[collected[c]] = 1;
  int32_t len = 0;
  for (int32_t k = 0; k < oldLen; ++k) {
    const int32_t j = list[k];
    if (s.mark[j] != 0) continue;
    const int32_t st = w->basisStatus[j];
    const double d = w->dValues[j];
    bool keep = false;
    if (st == SPX_FREE_AT_ZERO) {
      keep = std::fabs(d) > ceps;
    } else if (is_bound(st) && signed_rc(d, st) < -ceps) {
      keep = devex_score(w, j, d) > w->tolBuckets[level];
    }
    if (keep) list[len++] = j;
  }
  for (int32_t c = 0; c < collectedCount; ++c) {
    const int32_t j = collected[c];
    s.mark[j] = 0;
    list[len++] = j;
  }
  w->luStatus = len;
  if (len == 0) {
    spx_devex_price_full(w);
    return;
  }
  devex_choose(w);
}

void spx_devex_update_weights(SimplexWork* w) {
  const int32_t r = w->leaveRow;
  const int32_t m = w->numRows;
  const int32_t nv = variable_count(w);
  if (r < 0 || r >= m) return;
  const double tol = w->aijZeroTol;
  const double alphaR = w->pivotElement;

  // rho = e_r B^-1, then the pivot row over all variables.
  SpxVector* unit = &w->vecC;
  unit->count = 1;
  unit->index[0] = r;
  unit->value[0] = 1.0;
  // The solve may hand its result back in either record: the pivot row is
  // built inside `take`, from the record that holds rho.
  const int rc = btran_and_take(w, unit, &w->vecB, [&](const SpxVector& rho) {
    spx_compute_pivot_row(w, &rho, &w->alphaVec);
  });
  if (rc == 0) {

    double* weights = w->varWeights;
    const int32_t* head = w->basisHead;
    double gamma = 1.0;
    const int32_t leaving = w->leaveVar;
    if (leaving >= 0 && leaving < nv && weights[leaving] > 0.0) gamma += alphaR * alphaR;
    const SpxVector& col = w->vecA;
    const double* colValue = col.value;
    if (col.count < 0) {
      for (int32_t i = 0; i < m; ++i) {
        const double a = colValue[i];
        if (i != r && std::fabs(a) > tol && weights[head[i]] > 0.0) gamma += a * a;
      }
    } else {
      const int32_t* colIndex = col.index;
      for (int32_t k = 0; k < col.count; ++k) {
        const int32_t i = colIndex[k];
        const double a = colValue[k];
        if (i != r && weights[head[i]] > 0.0) gamma += a * a;
      }
    }

    auto raise = [&](int32_t j, double a) __attribute__((always_inline)) {
      const double ratio = a / alphaR;
      weights[j] = std::max(weights[j], gamma * ratio * ratio + 1.0);
    };
    const SpxVector& row = w->alphaVec;
    const double* rowValue = row.value;
    if (row.count < 0) {
      for (int32_t j = 0; j < nv; ++j) {
        const double a = rowValue[j];
        if (std::fabs(a) > tol) raise(j, a);
      }
    } else {
      const int32_t* rowIndex = row.index;
      for (int32_t k = 0; k < row.count; ++k) raise(rowIndex[k], rowValue[k]);
    }
  }
  if (w->enterVar >= 0 && w->enterVar < nv) w->varWeights[w->enterVar] = 1.0;
}

// ---------------------------------------------------------------------------
// Pivot row and row-wise copy

void spx_compute_pivot_row(SimplexWork* w, const SpxVector* rho, SpxVector* row) {
  const int32_t m = w->numRows;
  const int32_t n = w->numCols;
  const int32_t nv = n + m;
  const double tol = w->aijZeroTol;
  Scratch& s = scratch(nv, m);
  const SpxMatrix* rows = w->rowsOfMatrix;

  // Row-wise while the entries of the rows of rho, three times over for the
  // scatter and the gather, stay below those of a pass over every column: a
  // sparse rho never leads to that pass.
  bool rowWise = rho->count >= 0 && rows != nullptr;
  if (rowWise) {
    const int64_t colWork = static_cast<int64_t>(w->nnz) + nv;
    int64_t rowWork = 0;
    for (int32_t e = 0; e < rho->count && 3 * rowWork < colWork; ++e) {
      if (rho->value[e] != 0.0) rowWork += rows->vec[rho->index[e]].count + 1;
    }
    rowWise = 3 * rowWork < colWork;
  }
  if (rowWise) {
    int32_t touched = 0;
    for (int32_t e = 0; e < rho->count; ++e) {
      const double ri = rho->value[e];
      if (ri == 0.0) continue;
      const SpxMatVec& rv = rows->vec[rho->index[e]];
      for (int32_t p = 0; p < rv.count; ++p) {
        const int32_t j = rv.index[p];
        if (s.mark[j] == 0) {
          s.mark[j] = 1;
          row->index[touched++] = j;
        }
        s.value[j] += ri * rv.value[p];
      }
    }
    int32_t kept = 0;
    for (int32_t t = 0; t < touched; ++t) {
      const int32_t j = row->index[t];
      const double v = s.value[j];
      s.value[j] = 0.0;
      s.mark[j] = 0;
      if (!(std::fabs(v) > tol)) continue;
      row->index[kept] = j;
      row->value[kept] = v;
      ++kept;
    }
    row->count = kept;
    return;
  }

  const double* y = rho->value;
  if (rho->count >= 0) {
    for (int32_t e = 0; e < rho->count; ++e) s.dense[rho->index[e]] = rho->value[e];
    y = s.dense.data();
  }
  dense_row_products(w, y, row->value);
  row->count = SPX_VECTOR_DENSE;
  if (rho->count >= 0) {
    for (int32_t e = 0; e < rho->count; ++e) s.dense[rho->index[e]] = 0.0;
  }
}

int spx_build_row_matrix(int32_t numCols, int32_t numRows, SpxMatrix* columns,
                         const int32_t* colOrder, SpxMatrix** rows) {
  if (columns == nullptr || rows == nullptr || numCols < 0 || numRows < 0) return 2;
  int64_t entries = 0;
  for (int32_t j = 0; j < numCols; ++j) entries += columns->vec[j].count;

  SpxMatrix* r = *rows;
  const bool poolShort = r == nullptr || r->nnz < entries || r->numVec < numRows ||
                         (entries > 0 && r->indexPool == nullptr);
  if (poolShort) {
    // Room for the entries with some to spare; the caller calls again.
    const int64_t room = 45 * static_cast<int64_t>(numRows) + 2 * entries;
    if (r == nullptr && mem_calloc(&r, 1) != 0) return 2;
    *rows = r;
    mem_release(&r->indexPool);
    mem_release(&r->posPool);
    mem_release(&r->valuePool);
    if (r->numVec < numRows) {
      mem_release(&r->vec);
      r->numVec = 0;
    }
    if ((r->vec == nullptr && mem_calloc(&r->vec, numRows) != 0) ||
        mem_malloc(&r->indexPool, room) != 0 || mem_malloc(&r->posPool, room) != 0 ||
        mem_malloc(&r->valuePool, room) != 0) {
      spx_matrix_free(rows);
      return 2;
    }
    r->numVec = numRows;
    r->numRows = numRows;
    r->numCols = columns->numCols;
    r->nnz = room;
    return 1;
  }

  // Row starts inside the pool from the row counts. The fill keeps each
  // row's start and count in arrays of its own: writing the entries through
  // the row records would make every store reload the record's pointers.
  std::vector<int64_t> rowStart;
  std::vector<int32_t> rowFill;
  try {
    rowStart.resize(static_cast<size_t>(numRows));
    rowFill.assign(static_cast<size_t>(numRows), 0);
  } catch (const std::bad_alloc&) {
    return 2;
  }
  const auto rowCount = static_cast<uint32_t>(numRows);
  for (int32_t j = 0; j < numCols; ++j) {
    const SpxMatVec& c = columns->vec[j];
    for (int32_t k = 0; k < c.count; ++k) {
      const int32_t i = c.index[k];
      if (static_cast<uint32_t>(i) < rowCount) ++rowFill[i];
    }
  }
  int64_t at = 0;
  for (int32_t i = 0; i < numRows; ++i) {
    SpxMatVec& v = r->vec[i];
    rowStart[i] = at;
    v.index = r->indexPool + at;
    v.pos = r->posPool + at;
    v.value = r->valuePool + at;
    at += rowFill[i];
    rowFill[i] = 0;
  }
  int32_t* const indexPool = r->indexPool;
  int32_t* const posPool = r->posPool;
  double* const valuePool = r->valuePool;
  for (int32_t t = 0; t < numCols; ++t) {
    const int32_t j = colOrder != nullptr ? colOrder[t] : t;
    SpxMatVec& c = columns->vec[j];
    const int32_t count = c.count;
    const int32_t* const colIndex = c.index;
    const double* const colValue = c.value;
    int32_t* const colPos = c.pos;
    for (int32_t k = 0; k < count; ++k) {
      const int32_t i = colIndex[k];
      if (static_cast<uint32_t>(i) >= rowCount) {
        colPos[k] = -1;  // the cross-reference check reports it
        continue;
      }
      const int32_t p = rowFill[i]++;
      const int64_t q = rowStart[i] + p;
      indexPool[q] = j;
      posPool[q] = k;
      valuePool[q] = colValue[k];
      colPos[k] = p;
    }
  }
  for (int32_t i = 0; i < numRows; ++i) r->vec[i].count = rowFill[i];
  r->numRows = numRows;
  r->numCols = columns->numCols;
  r->numVec = numRows;
  r->nnz = at;
  return 0;
}
