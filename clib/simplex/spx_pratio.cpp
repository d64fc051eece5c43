// One iteration of the primal simplex: the entering variable (the start-value
// list first, then devex or the candidate lists), the FTRAN of its column,
// the two-pass ratio test that lets basic variables overshoot their bounds by
// at most reps1 in exchange for a larger pivot, bound flips of boxed entering
// variables, the handling of steps that nothing blocks, and the bookkeeping of
// a basis change or a bound flip. The basic values move in the next loop turn
// (after the driver has updated the factor): spx_primal_update_values and its
// devex twin recompute them after a factorization, or move them along alpha,
// reclassify the positions by their state letters and collect the changes of
// the bigM costs that the infeasibility term gives to basic variables outside
// their bounds.
//
// alpha (vecA) is stored negated when the entering variable decreases, so a
// step t >= 0 always changes the basic values by -t alpha.
//
// Also here: a few routines the solver keeps without callers (objective sum,
// devex choice over its list, the FTRAN pair of dual weight rule 1, and a
// depth-first walk of the row/column graph).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "clib/base/mem.h"
#include "clib/base/rng.h"
#include "clib/base/timer.h"
#include "clib/simplex/spx_log.h"
#include "clib/simplex/spx_work.h"

namespace {

// Refactorization reasons of the primal iteration.
constexpr int32_t kRefacUnboundedCandidate = 7;  // no blocking row with LU updates held
constexpr int32_t kRefacPerturbEnd = 9;          // many updates and no step
constexpr int32_t kRefacRecompute = 5;           // value update: recompute after a basis change

// Pricing schemes.
constexpr int32_t kWeightDevex = 2;
constexpr int32_t kWeightLists = 0;
constexpr int32_t kVariantBuckets = 3;

// A reduced cost counts as clearly attractive above max(ceps, this).
constexpr double kAttractiveFloor = 1e-6;
// The pivot tolerance of a singleton column is lowered towards this.
constexpr double kSingletonPivTol = 1e-9;
constexpr double kPivTolStep = 10.0;
// Random choices of the ratio tests: attempts per candidate, and the pivot
// size a random choice needs, in pivot tolerances.
constexpr int32_t kRandomAttemptsPerCandidate = 10;
constexpr double kRandomPivotFactor = 100.0;
constexpr double kRandomScale = 32768.0;
// A leaving variable whose step moved it less than this many reps stays at
// the bound it started from.
constexpr double kDegenerateReps = 2.0;
// Weight increases of an infeasible run whose candidates all went unblocked.
constexpr double kBigMTimes1000Below = 1e8;
constexpr double kBigMTimes100Below = 1e15;
constexpr double kBigMTimes10Below = 1e20;
// Update count against the factor's update limit that ends a stepless
// iteration with a refactorization: 5 u > 4 limit.
constexpr int32_t kUpdateShareNum = 5;
constexpr int32_t kUpdateShareDen = 4;

// Profile slots of the dual's FTRANs (as the dual iteration keeps them).
constexpr int kProfileEnteringFtran = 9;
constexpr int kProfileTauFtran = 10;
constexpr int kProfileStartOffset = 100;

// Results of spx_primal_iterate.
constexpr int kIterContinue = 0;
constexpr int kIterFinal = 1;
constexpr int kIterEmptySingleton = 3;
constexpr int kIterDecided = 5;

bool lower_infinite(const SimplexWork* w, int32_t j) { return w->lower[j] <= -w->infinity; }
bool upper_infinite(const SimplexWork* w, int32_t j) { return w->upper[j] >= w->infinity; }

bool infeasible_letter(char s) { return s == 'B' || s == 'A'; }

// Cost the infeasibility term adds to a basic variable in state s.
double big_m_term(char s, double bigM) {
  if (s == 'B') return -bigM;
  if (s == 'A') return bigM;
  return 0.0;
}

// State letter of a basic value x (from its finite lower bound) with range R.
char classify(double x, double range, double reps) {
  if (x < -reps) return 'B';
  if (x >= reps) {
    if (x - range < -reps) return 'N';
    if (x - range >= reps) return 'A';
    return 'U';
  }
  return range != 0.0 ? 'L' : 'X';
}

// Value of a nonbasic variable at its status (0 free at zero).
double nonbasic_value(const SimplexWork* w, int32_t j, int32_t status) {
  if (status == SPX_AT_UPPER || status == SPX_FIXED) return w->upper[j];
  if (status == SPX_AT_LOWER) return w->lower[j];
  return 0.0;
}

// A basic value as the basis keeps it: from the finite lower bound.
double from_lower(const SimplexWork* w, int32_t j, double value) {
  return lower_infinite(w, j) ? value : value - w->lower[j];
}

// d_q = c_q - a_q'y with the current multipliers.
double reduced_cost(const SimplexWork* w, int32_t q) {
  const SpxMatVec& col = w->columns->vec[q];
  double d = w->cost[q];
  for (int32_t k = 0; k < col.count; ++k) d -= col.value[k] * w->duals[col.index[k]];
  return d;
}

// Position of entry k of alpha.
int32_t entry_position(const SpxVector* alpha, int32_t k) {
  return alpha->count < 0 ? k : alpha->index[k];
}

// Among the k candidates (places in alpha with their ratios) those within
// the bound compete: at random while ties are broken at random, else the
// largest |alpha| (the first of equal ones). The used scratch entries are
// cleared.
int32_t choose_candidate(const SpxVector* alpha, int32_t k, double bound, double pivTol,
                         int32_t* ratioPos, double* ratioVal, double* step, int randomRatio) {
  int32_t winner = -1;
  if (randomRatio != 0) {
    const int64_t attempts = static_cast<int64_t>(kRandomAttemptsPerCandidate) * k;
    for (int64_t a = 0; a < attempts; ++a) {
      const double u = qv_rand() / kRandomScale;
      const int32_t c = std::min(static_cast<int32_t>(std::floor(k * u)), k - 1);
      if (ratioVal[c] <= bound &&
          std::fabs(alpha->value[ratioPos[c]]) > kRandomPivotFactor * pivTol) {
        winner = c;
        break;
      }
    }
  }
  if (winner < 0) {
    double best = -1.0;
    for (int32_t c = 0; c < k; ++c) {
      if (ratioVal[c] > bound) continue;
      const double a = std::fabs(alpha->value[ratioPos[c]]);
      if (a > best) {
        best = a;
        winner = c;
      }
    }
  }
  const int32_t entry = ratioPos[winner];
  *step = ratioVal[winner];
  for (int32_t c = 0; c < k; ++c) {
    ratioPos[c] = 0;
    ratioVal[c] = 0.0;
  }
  return entry;
}

// Pass 1 of both ratio tests over the entries of alpha: `limit` gives the
// ratio and the relaxed ratio of an entry, or false when it does not block.
// Returns the candidate count and leaves the bound in *bound.
template <typename Limit>
int32_t collect_candidates(int32_t numRows, const SpxVector* alpha, double pivTol,
                           double infinity, int32_t* ratioPos, double* ratioVal, double* bound,
                           Limit limit) {
  const int32_t entries = alpha->count < 0 ? numRows : alpha->count;
  int32_t k = 0;
  *bound = infinity;
  for (int32_t e = 0; e < entries; ++e) {
    const double a = alpha->value[e];
    if (std::fabs(a) <= pivTol) continue;
    double ratio = 0.0;
    double relaxed = 0.0;
    if (!limit(entry_position(alpha, e), a, &ratio, &relaxed)) continue;
    if (ratio < *bound) {
      ratioPos[k] = e;
      ratioVal[k] = ratio;
      ++k;
      if (relaxed < *bound) *bound = relaxed;
    }
  }
  return k;
}

// The weight increase of an infeasible run whose candidates all went
// unblocked (workStatus 5 asks the driver to restart), or 7 when bigM is at
// its end (the driver then runs its feasibility phase).
int raise_big_m_or_give_up(SimplexWork* w) {
  if (w->bigM < kBigMTimes1000Below) {
    w->bigM *= 1000.0;
  } else if (w->bigM < kBigMTimes100Below) {
    w->bigM *= 100.0;
  } else if (w->bigM < kBigMTimes10Below) {
    w->bigM *= 10.0;
  } else {
    spx_primal_note_big_m_limit(w);
    w->workStatus = SPX_STATUS_SWITCH_METHOD;
    return kIterFinal;
  }
  w->workStatus = SPX_STATUS_UNBOUNDED;
  return kIterContinue;
}

// The list choice once the full scan has run in this iteration: the largest
// attractive |d| among candidates[candStart .. candCount), taken out of the
// short list. Sets enterVar and enterDecrease; returns d.
double choose_from_list(SimplexWork* w) {
  const double ceps = w->optTol;
  int32_t bestAt = -1;
  double best = 0.0;
  for (int32_t k = std::max(w->candStart, 0); k < w->candCount; ++k) {
    const int32_t j = w->candidates[k];
    const int32_t st = w->basisStatus[j];
    const double d = w->dValues[j];
    double size = 0.0;
    if (st == SPX_AT_LOWER && d < -ceps) {
      size = -d;
    } else if (st == SPX_AT_UPPER && d > ceps) {
      size = d;
    } else if (st == SPX_FREE_AT_ZERO && std::fabs(d) > ceps) {
      size = std::fabs(d);
    } else {
      continue;
    }
    if (size > best) {
      best = size;
      bestAt = k;
    }
  }
  if (bestAt < 0) return 0.0;
  const int32_t q = w->candidates[bestAt];
  w->candidates[bestAt] = w->candidates[w->candCount - 1];
  w->candCount -= 1;
  w->candidates[w->candCount] = q;
  w->enterVar = q;
  double d = w->dValues[q];
  // A free candidate's stored value may be -|d|: its direction comes from a
  // fresh reduced cost (the multipliers are current after the full scan).
  if (w->basisStatus[q] == SPX_FREE_AT_ZERO && w->duals != nullptr) d = reduced_cost(w, q);
  w->enterDecrease = d > 0.0 ? 1 : 0;
  return d;
}

// The entering variable of this turn of the choice: enterVar (-1 none), with
// enterDecrease and enterRedCost (d_q, its true sign) set.
void choose_entering(SimplexWork* w, int* fullScan) {
  w->enterVar = -1;
  if (w->startCount > 0) {
    const int32_t q = w->startIdx[w->startCount - 1];
    // An excluded list entry is not taken again in this iteration.
    if (w->basisStatus[q] < SPX_FIXED) return;
    if (w->dualState != 1) spx_refresh_duals(w);
    const double d = reduced_cost(w, q);
    w->enterVar = q;
    w->enterRedCost = d;
    w->enterDecrease = d > 0.0 ? 1 : 0;
    return;
  }
  double d = 0.0;
  if (w->weightMode == kWeightDevex) {
    if (w->dualState == 2) {
      spx_devex_price_update(w);
    } else if (w->dualState == 1) {
      spx_devex_price_full(w);
    } else {
      if (w->printLevel >= 2) spx_log("something wrong\n");
      return;
    }
    const int32_t q = w->devexChoice;
    if (q < 0) return;
    w->enterVar = q;
    w->enterRedCost = w->dValues[q];
    return;
  }
  if (*fullScan != 0) {
    d = choose_from_list(w);
  } else {
    switch (w->primalPartial) {
      case 1:
        d = spx_pprice_list(w, fullScan);
        break;
      case 2:
        d = spx_pprice_short_list(w, fullScan);
        break;
      case 3:
        d = spx_pprice_buckets(w);
        break;
      default:
        w->enterVar = -1;
        return;
    }
  }
  if (w->enterVar >= 0) w->enterRedCost = d;
}

// Excludes q from the rest of this iteration; `excluded` remembers it.
void exclude(SimplexWork* w, int32_t q, std::vector<int32_t>& excluded) {
  w->basisStatus[q] -= SPX_EXCLUDED_SHIFT;
  excluded.push_back(q);
}

// Gives every excluded variable its status back.
void restore_excluded(SimplexWork* w, std::vector<int32_t>& excluded) {
  for (int32_t j : excluded) {
    if (w->basisStatus[j] < SPX_FIXED - 1) w->basisStatus[j] += SPX_EXCLUDED_SHIFT;
  }
  excluded.clear();
}

// The largest |alpha_i| above the pivot tolerance at a position not in state
// F: the pivot of an entering variable that nothing blocks. -1 none.
int32_t largest_non_free_entry(const SimplexWork* w) {
  const SpxVector* alpha = &w->vecA;
  const int32_t entries = alpha->count < 0 ? w->numRows : alpha->count;
  int32_t best = -1;
  double size = w->pivZeroTol;
  for (int32_t e = 0; e < entries; ++e) {
    const double a = std::fabs(alpha->value[e]);
    if (a > size && w->basicMark[entry_position(alpha, e)] != 'F') {
      size = a;
      best = e;
    }
  }
  return best;
}

// Status of the leaving variable at position r after a step t with pivot
// entry a (stored sign: a > 0 when the variable decreases).
int32_t leaving_status(const SimplexWork* w, int32_t p, char state, double a, double t) {
  const bool decreasing = a > 0.0;
  const bool smallStep = t * std::fabs(a) < kDegenerateReps * w->feasTol;
  const bool fixedBounds = w->lower[p] == w->upper[p];
  switch (state) {
    case 'N':
      return decreasing ? SPX_AT_LOWER : SPX_AT_UPPER;
    case 'L':
      if (decreasing) return SPX_AT_LOWER;
      return smallStep ? SPX_AT_LOWER : SPX_AT_UPPER;
    case 'U':
      if (decreasing) return smallStep ? SPX_AT_UPPER : SPX_AT_LOWER;
      return SPX_AT_UPPER;
    case 'X':
      return SPX_FIXED;
    case 'A':
      if (!decreasing) return SPX_FREE_AT_ZERO;
      if (fixedBounds) return SPX_FIXED;
      return upper_infinite(w, p) ? SPX_AT_LOWER : SPX_AT_UPPER;
    case 'B':
      if (decreasing) return SPX_FREE_AT_ZERO;
      return fixedBounds ? SPX_FIXED : SPX_AT_LOWER;
    default:
      return SPX_FREE_AT_ZERO;
  }
}

// Removes entry k from alpha and returns its value.
double take_entry(SpxVector* alpha, int32_t k) {
  const double v = alpha->value[k];
  if (alpha->count < 0) {
    alpha->value[k] = 0.0;
  } else {
    alpha->index[k] = alpha->index[alpha->count - 1];
    alpha->value[k] = alpha->value[alpha->count - 1];
    alpha->count -= 1;
  }
  return v;
}

// Value of the entering variable before its step: its start value, or its
// value at the status it had.
double entering_old_value(const SimplexWork* w, int32_t q) {
  const int32_t kind = w->leaveBoundKind;
  if (kind >= 0) return w->startVal[kind];
  return nonbasic_value(w, q, kind);
}

void add_cost_delta(SpxVector* delta, int32_t position, double change) {
  if (change == 0.0) return;
  delta->index[delta->count] = position;
  delta->value[delta->count] = change;
  delta->count += 1;
}

// The full recomputation right after a factorization: the basic values from
// the right-hand side (shifted while perturbed), the nonbasic values and the
// start-value list; all letters anew; the degeneracy rule. Returns the flag.
int recompute_values(SimplexWork* w) {
  const int32_t m = w->numRows;
  const int32_t total = m + w->numCols;
  SpxVector* in = &w->vecB;
  SpxVector* out = &w->vecC;
  for (int32_t i = 0; i < m; ++i) {
    in->value[i] = w->rhs[i] + (w->perturbActive != 0 ? w->rowShift[i] : 0.0);
  }
  auto subtract = [&](int32_t j, double v) {
    if (v == 0.0) return;
    const SpxMatVec& col = w->columns->vec[j];
    for (int32_t k = 0; k < col.count; ++k) in->value[col.index[k]] -= v * col.value[k];
  };
  for (int32_t j = 0; j < total; ++j) {
    const int32_t st = w->basisStatus[j];
    if (st >= 0 || st == SPX_FREE_AT_ZERO) continue;
    subtract(j, nonbasic_value(w, j, st));
  }
  // A listed variable stands at its start value instead of its bound.
  for (int32_t k = 0; k < w->startCount; ++k) {
    const int32_t j = w->startIdx[k];
    const int32_t st = w->basisStatus[j];
    if (st >= 0) continue;
    subtract(j, w->startVal[k] - (st == SPX_FREE_AT_ZERO ? 0.0 : nonbasic_value(w, j, st)));
  }
  in->count = m > 0 ? SPX_VECTOR_DENSE : 0;
  if (spx_ftran(w, in, out, 0) != 0) {
    // No usable factor: ask for one before anything uses the values.
    w->wfact = SPX_REFAC_UPDATE_FAILED;
    return 0;
  }
  for (int32_t i = 0; i < m; ++i) w->basicValues[i] = 0.0;
  if (out->count < 0) {
    for (int32_t i = 0; i < m; ++i) w->basicValues[i] = out->value[i];
  } else {
    for (int32_t k = 0; k < out->count; ++k) w->basicValues[out->index[k]] = out->value[k];
  }
  w->basicShifted = 1;

  const double reps = w->feasTol;
  int32_t npinf = 0;
  for (int32_t p = 0; p < m; ++p) {
    const int32_t j = w->basisHead[p];
    if (lower_infinite(w, j)) {
      w->basicMark[p] = 'F';
      continue;
    }
    w->basicValues[p] -= w->lower[j];
    const char s = classify(w->basicValues[p], w->rangeOfBasic[p], reps);
    w->basicMark[p] = s;
    if (infeasible_letter(s)) ++npinf;
  }
  w->npinf = npinf;

  spx_primal_degeneracy_rule(w);
  const int flag =
      (w->npinf > 0 && w->wfact == kRefacRecompute && w->perturbActive == 0) ? 3 : 0;
  w->wfact = 0;
  return flag;
}

// The incremental move after a basis change or a bound flip. Fills costDelta
// with the entering variable's reduced cost at the pivot position and the
// bigM changes of reclassified positions. *leavingOld gets the letter the
// leaving variable had ('\0' for a bound flip).
void move_values(SimplexWork* w, char* leavingOld) {
  const int32_t q = w->enterVar;
  const int32_t r = w->leaveRow;
  const double reps = w->feasTol;
  const double bigM = w->bigM;
  const bool decreasing = w->enterDecrease != 0;
  SpxVector* delta = &w->costDelta;
  delta->count = 0;
  *leavingOld = '\0';
  int32_t npinfChange = 0;

  double theta = 0.0;
  if (r >= 0) {
    // The leaving variable reaches the value of its new status.
    const int32_t p = w->leaveVar;
    const int32_t st = w->basisStatus[p];
    double b = 0.0;
    if (st == SPX_AT_UPPER || st == SPX_FIXED) {
      b = w->upper[p] - w->lower[p];
    } else if (st == SPX_FREE_AT_ZERO) {
      b = lower_infinite(w, p) ? 0.0 : -w->lower[p];
    }
    theta = (w->basicValues[r] - b) / w->pivotElement;
    const double start = from_lower(w, q, entering_old_value(w, q));
    const double xq = theta + start;
    const char old = w->basicMark[r];
    const char now = lower_infinite(w, q) ? 'F' : classify(xq, w->rangeOfBasic[r], reps);
    *leavingOld = old;
    w->basicValues[r] = xq;
    w->basicMark[r] = now;
    add_cost_delta(delta, r, w->enterRedCost + big_m_term(now, bigM));
    npinfChange += (infeasible_letter(now) ? 1 : 0) - (infeasible_letter(old) ? 1 : 0);
  } else {
    // Bound flip: from the old value to the bound of the new status.
    const int32_t st = w->basisStatus[q];
    theta = nonbasic_value(w, q, st) - entering_old_value(w, q);
  }
  const double c = decreasing ? -theta : theta;

  const SpxVector* alpha = &w->vecA;
  const bool dense = alpha->count < 0;
  const int32_t entries = dense ? w->numRows : alpha->count;
  for (int32_t e = 0; e < entries; ++e) {
    const double a = alpha->value[e];
    if (dense && std::fabs(a) <= w->aijZeroTol) continue;
    const int32_t i = entry_position(alpha, e);
    if (i == r) continue;
    w->basicValues[i] -= c * a;
    const char old = w->basicMark[i];
    if (old == 'F') continue;
    const char now = classify(w->basicValues[i], w->rangeOfBasic[i], reps);
    if (now == old) continue;
    w->basicMark[i] = now;
    add_cost_delta(delta, i, big_m_term(now, bigM) - big_m_term(old, bigM));
    npinfChange += (infeasible_letter(now) ? 1 : 0) - (infeasible_letter(old) ? 1 : 0);
  }
  w->npinf += npinfChange;
}

// Entry k of the dual's profile timing.
void profile_start(SpxProfile* prof, int slot) {
  if (prof != nullptr) prof->seconds[slot + kProfileStartOffset] = timer_cpu_seconds();
}
void profile_stop(SpxProfile* prof, int slot) {
  if (prof != nullptr) {
    prof->seconds[slot] += timer_cpu_seconds() - prof->seconds[slot + kProfileStartOffset];
  }
}

// Depth-first walk of the bipartite graph of columns 0..numCols-1 and the
// rows: from each unvisited column in index order, tree edges in the order
// they are found. `emit` receives (column, row). Returns the edge count, -1
// when the work arrays cannot be had.
template <typename Emit>
int32_t graph_dfs(const SpxMatrix* columns, const SpxMatrix* rows, int32_t numCols,
                  int32_t numRows, Emit emit) {
  if (columns == nullptr || rows == nullptr || numCols <= 0) return 0;
  const int64_t vertices = static_cast<int64_t>(numCols) + numRows;
  char* seen = nullptr;
  int32_t* stack = nullptr;
  int32_t* cursor = nullptr;
  if (mem_calloc(&seen, vertices) != 0 || mem_malloc(&stack, vertices) != 0 ||
      mem_calloc(&cursor, vertices) != 0) {
    mem_free(seen);
    mem_free(stack);
    return -1;
  }
  // Vertex v < numCols is column v, else row v - numCols.
  int32_t edges = 0;
  for (int32_t root = 0; root < numCols; ++root) {
    if (seen[root]) continue;
    seen[root] = 1;
    int64_t top = 0;
    stack[top++] = root;
    while (top > 0) {
      const int32_t v = stack[top - 1];
      const bool isCol = v < numCols;
      const SpxMatVec& list = isCol ? columns->vec[v] : rows->vec[v - numCols];
      int32_t next = -1;
      while (cursor[v] < list.count && next < 0) {
        const int32_t other = list.index[cursor[v]++];
        // Rows list every variable: only the first numCols columns belong.
        const int64_t u = isCol ? static_cast<int64_t>(numCols) + other : other;
        if (other < 0 || (isCol && other >= numRows) || (!isCol && other >= numCols)) continue;
        if (!seen[u]) next = static_cast<int32_t>(u);
      }
      if (next < 0) {
        --top;
        continue;
      }
      seen[next] = 1;
      if (isCol) {
        emit(edges, v, next - numCols);
      } else {
        emit(edges, next, v - numCols);
      }
      ++edges;
      stack[top++] = next;
    }
  }
  mem_free(cursor);
  mem_free(stack);
  mem_free(seen);
  return edges;
}

}  // namespace

// ---------------------------------------------------------------------------
// Entering column and ratio tests

int spx_primal_ftran_entering(SimplexWork* w, int32_t q) {
  SpxVector* in = spx_column_input(w, q);
  SpxVector* alpha = &w->vecA;
  const int rc = spx_ftran(w, in, alpha, 1);
  if (rc != 0) {
    alpha->count = 0;
    w->luMode = 0;
    return rc;
  }

  // The start-value list's entry moves the way its reduced cost asks.
  const bool listed = w->startCount > 0 && w->startIdx[w->startCount - 1] == q;
  const int32_t st = w->basisStatus[q];
  if (!listed) {
    if (st == SPX_AT_UPPER) {
      w->enterDecrease = 1;
    } else if (st == SPX_AT_LOWER) {
      w->enterDecrease = 0;
    }
  }

  int32_t nnz = 0;
  if (alpha->count < 0) {
    for (int32_t i = 0; i < w->numRows; ++i) {
      if (std::fabs(alpha->value[i]) > w->aijZeroTol) ++nnz;
    }
  } else {
    nnz = alpha->count;
  }
  w->luMode = nnz;

  if (w->enterDecrease != 0) {
    const int32_t entries = alpha->count < 0 ? w->numRows : alpha->count;
    for (int32_t e = 0; e < entries; ++e) alpha->value[e] = -alpha->value[e];
  }
  return 0;
}

int32_t spx_primal_ratio_phase1(int32_t numRows, const SpxVector* alpha, const double* xB,
                                const double* range, const char* state, double reps1,
                                double pivTol, double infinity, int32_t* ratioPos,
                                double* ratioVal, double* step, int randomRatio) {
  auto limit = [&](int32_t i, double a, double* ratio, double* relaxed) {
    const double x = xB[i];
    const double r = range[i];
    const char s = state[i];
    double num = 0.0;
    double slack = 0.0;
    if (a > 0.0) {
      if (s == 'A') {
        num = x - r;
      } else if (s == 'L' || s == 'X' || s == 'N' || s == 'U') {
        num = x;
      } else {
        return false;
      }
      slack = reps1;
    } else {
      if (s == 'B') {
        num = x;
      } else if (s == 'U' || s == 'X' || ((s == 'L' || s == 'N') && r < infinity)) {
        num = x - r;
      } else {
        return false;
      }
      slack = -reps1;
    }
    *ratio = num / a;
    *relaxed = (num + slack) / a;
    return true;
  };
  double bound = infinity;
  const int32_t k =
      collect_candidates(numRows, alpha, pivTol, infinity, ratioPos, ratioVal, &bound, limit);
  if (k == 0 || bound >= infinity) {
    for (int32_t c = 0; c < k; ++c) {
      ratioPos[c] = 0;
      ratioVal[c] = 0.0;
    }
    return -2;
  }
  return choose_candidate(alpha, k, bound, pivTol, ratioPos, ratioVal, step, randomRatio);
}

int32_t spx_primal_ratio_phase2(int32_t numRows, const SpxVector* alpha, const double* xB,
                                const double* range, const char* state, double reps1,
                                double pivTol, double infinity, int32_t* ratioPos,
                                double* ratioVal, double* step, int randomRatio) {
  auto limit = [&](int32_t i, double a, double* ratio, double* relaxed) {
    const double x = xB[i];
    if (a > 0.0) {
      if (state[i] == 'F') return false;
      *ratio = x / a;
      *relaxed = (x + reps1) / a;
      return true;
    }
    const double r = range[i];
    if (!(r < infinity)) return false;
    *ratio = (x - r) / a;
    *relaxed = (x - r - reps1) / a;
    return true;
  };
  double bound = infinity;
  const int32_t k =
      collect_candidates(numRows, alpha, pivTol, infinity, ratioPos, ratioVal, &bound, limit);
  if (k == 0 || bound >= infinity) {
    for (int32_t c = 0; c < k; ++c) {
      ratioPos[c] = 0;
      ratioVal[c] = 0.0;
    }
    return -1;
  }
  return choose_candidate(alpha, k, bound, pivTol, ratioPos, ratioVal, step, randomRatio);
}

// ---------------------------------------------------------------------------
// The iteration

int spx_primal_iterate(SimplexWork* w) {
  const double pivTol = w->pivZeroTol;
  const double inf = w->infinity;
  const double clearCost = std::max(w->optTol, kAttractiveFloor);
  const int32_t updates = spx_update_count(w);
  int32_t excluded = 0;
  int32_t excludedAttractive = 0;
  int fullScan = 0;
  bool emptySingleton = false;
  bool fromStart = false;
  int32_t entry = -1;  // place of the pivot in alpha
  double t = inf;
  int result = kIterContinue;

  // The variables excluded in this iteration, each once (an excluded one is
  // never chosen again in it).
  thread_local std::vector<int32_t> excludedList;
  excludedList.clear();
  auto exclude_q = [&](int32_t q) {
    if (std::fabs(w->enterRedCost) > clearCost) ++excludedAttractive;
    exclude(w, q, excludedList);
    ++excluded;
  };

  // The choice, repeated while a chosen variable turns out unusable.
  for (;;) {
    w->leaveRow = -2;
    entry = -1;
    t = inf;
    fromStart = w->startCount > 0;
    choose_entering(w, &fullScan);
    const int32_t q = w->enterVar;
    if (q < 0) break;

    if (spx_primal_ftran_entering(w, q) != 0) {
      // No usable factor for the column: refactorize before anything else.
      w->enterVar = -1;
      w->wfact = SPX_REFAC_UPDATE_FAILED;
      break;
    }
    const SpxMatVec& col = w->columns->vec[q];
    if (w->luMode == 0 && col.count == 1) emptySingleton = true;

    // Ratio test with the pivot tolerance the iteration started with.
    SpxVector* alpha = &w->vecA;
    double step = inf;
    int32_t found = -1;
    if (w->npinf > 0) {
      found = spx_primal_ratio_phase1(w->numRows, alpha, w->basicValues, w->rangeOfBasic,
                                      w->basicMark, w->reps1, pivTol, inf, w->ratioPos,
                                      w->ratioVal, &step, w->randomRatio);
    } else {
      found = spx_primal_ratio_phase2(w->numRows, alpha, w->basicValues, w->rangeOfBasic,
                                      w->basicMark, w->reps1, pivTol, inf, w->ratioPos,
                                      w->ratioVal, &step, w->randomRatio);
    }
    if (found >= 0) {
      entry = found;
      t = step;
      w->leaveRow = entry_position(alpha, entry);
    } else if (!emptySingleton && col.count == 1) {
      // A singleton column that nothing blocks: its tiny entries may be the
      // pivot after all, so lower the tolerance for what follows.
      const int32_t entries = alpha->count < 0 ? w->numRows : alpha->count;
      auto must_lower = [&]() {
        bool anyAbove = false;
        for (int32_t e = 0; e < entries && !anyAbove; ++e) {
          anyAbove = std::fabs(alpha->value[e]) > w->pivZeroTol;
        }
        return !anyAbove || (w->startCount == 0 && w->pivZeroTol > kSingletonPivTol);
      };
      while (must_lower() && w->pivZeroTol > kPivTolStep * w->pivZeroTolFloor) {
        w->pivZeroTol /= kPivTolStep;
      }
      if (must_lower()) emptySingleton = true;
    }
    w->dualStep = t;

    // Bound flip: the entering variable reaches its other bound first.
    const bool blocked = t < inf;
    if (blocked || !upper_infinite(w, q)) {
      if (!fromStart) {
        if (!upper_infinite(w, q) && w->upper[q] - w->lower[q] < t) {
          w->leaveRow = -1;
          entry = -1;
        }
      } else {
        const double v = w->startVal[w->startCount - 1];
        if ((w->enterDecrease != 0 && v - w->lower[q] < t) ||
            (w->enterDecrease == 0 && w->upper[q] - v < t)) {
          w->leaveRow = -1;
          entry = -1;
        }
      }
    }

    // A pivot below the tolerance is not taken.
    if (w->leaveRow >= 0 && !fromStart && std::fabs(alpha->value[entry]) < w->pivZeroTol) {
      exclude_q(q);
      continue;
    }

    // Nothing blocks and the upper bound is infinite.
    if (w->leaveRow == -2 && !blocked && upper_infinite(w, q)) {
      const bool emptyColumn = col.count == 0;
      if (w->basisStatus[q] == SPX_FREE_AT_ZERO || emptyColumn) {
        const int32_t e = largest_non_free_entry(w);
        if (e >= 0) {
          entry = e;
          w->leaveRow = entry_position(alpha, e);
          break;
        }
        if (emptyColumn && !fromStart) {
          if (w->npinf == 0) {
            w->workStatus = SPX_STATUS_UNBOUNDED;
            break;
          }
          if (w->printLevel > 1) spx_log(" Found an extreme ray at an infeasible basis.\n");
        }
      }
      if (updates > 0) {
        w->wfact = kRefacUnboundedCandidate;
        break;
      }
      const bool clear = std::fabs(w->enterRedCost) > clearCost;
      if (w->npinf == 0) {
        if (clear && !fromStart) {
          w->workStatus = SPX_STATUS_UNBOUNDED;
          break;
        }
        if (fromStart) {
          w->leaveRow = -1;
          break;
        }
        exclude_q(q);
        continue;
      }
      if (!clear || fromStart || excluded < w->ndual) {
        exclude_q(q);
        continue;
      }
      if (spx_primal_weight_test(w, SPX_STATUS_SWITCH_METHOD) != 0) result = kIterFinal;
      break;
    }
    break;
  }

  // End of the choice: the excluded variables come back.
  if (excluded > 0) restore_excluded(w, excludedList);
  if (w->leaveRow == -2 && w->enterVar < 0 && w->workStatus == SPX_STATUS_RUNNING &&
      w->startCount == 0 && excluded > 0) {
    // Every candidate went unblocked.
    if (updates > 0) {
      w->wfact = kRefacUnboundedCandidate;
    } else if (emptySingleton) {
      w->workStatus = SPX_STATUS_SWITCH_METHOD;
      return kIterEmptySingleton;
    } else if (w->npinf == 0) {
      w->workStatus = SPX_STATUS_UNBOUNDED;
      if (excludedAttractive == 0) result = kIterFinal;
    } else if (excludedAttractive > 0) {
      w->workStatus = SPX_STATUS_PRIMAL_INFEASIBLE;
      result = kIterFinal;
    } else {
      result = raise_big_m_or_give_up(w);
    }
  }

  const int32_t q = w->enterVar;
  const int32_t r = w->leaveRow;

  // The leaving variable's new status, and steps that lead nowhere.
  int32_t newStatus = 0;
  char leavingState = 'N';
  if (r >= 0 && q >= 0) {
    const int32_t p = w->basisHead[r];
    leavingState = w->basicMark[r];
    newStatus = leaving_status(w, p, leavingState, w->vecA.value[entry], t);
    w->leaveVar = p;
    if ((newStatus == SPX_AT_LOWER && lower_infinite(w, p)) ||
        (newStatus == SPX_AT_UPPER && upper_infinite(w, p))) {
      w->leaveRow = -2;
      w->enterVar = -1;
      w->workStatus = SPX_STATUS_UNBOUNDED;
    }
  }

  if (w->wfact == 0 && w->leaveRow >= 0 && w->workStatus != SPX_STATUS_UNBOUNDED) {
    // Basis change at position r.
    const int32_t p = w->leaveVar;
    const int32_t oldStatus = w->basisStatus[q];
    w->itersSinceFactor += 1;
    w->pivots += 1;
    double pivot = take_entry(&w->vecA, entry);
    const double moved = t * std::fabs(pivot);
    if (moved > -w->feasTol && moved < w->feasTol && oldStatus != SPX_FREE_AT_ZERO &&
        leavingState != 'X') {
      w->degenerateTotal += 1;
    }
    if (w->enterDecrease != 0) pivot = -pivot;
    w->pivotElement = pivot;
    if (fromStart) {
      w->startCount -= 1;
      w->leaveBoundKind = w->startCount;
    } else {
      w->leaveBoundKind = oldStatus;
    }
    w->rangeOfBasic[r] = upper_infinite(w, q) ? inf : w->upper[q] - w->lower[q];
    w->basisStatus[q] = r;
    w->basisStatus[p] = newStatus;
    if (w->weightMode == kWeightLists && w->primalPartial == kVariantBuckets) {
      spx_pprice_bucket_leaving(w, p, w->dValues[q], w->pivotElement);
    }
    w->basisHead[r] = q;
    if (w->weightMode == kWeightDevex) spx_devex_update_weights(w);
  } else if (w->leaveRow == -1 && q >= 0) {
    // Bound flip of the entering variable: no basis change.
    const int32_t oldStatus = w->basisStatus[q];
    w->itersSinceFactor += 1;
    w->pivots += 1;
    if (fromStart) {
      w->startCount -= 1;
      w->leaveBoundKind = w->startCount;
    } else {
      w->leaveBoundKind = oldStatus;
    }
    if (lower_infinite(w, q) && upper_infinite(w, q)) {
      w->basisStatus[q] = SPX_FREE_AT_ZERO;
    } else if (w->enterDecrease == 0 && !upper_infinite(w, q)) {
      if (oldStatus == SPX_AT_UPPER) w->enterVar = -1;
      w->basisStatus[q] = SPX_AT_UPPER;
    } else if (oldStatus == SPX_AT_LOWER && w->columns->vec[q].count > 0) {
      w->enterVar = -1;
    } else {
      w->basisStatus[q] = SPX_AT_LOWER;
    }
  }

  // No step: decide, or price everything again.
  if (w->leaveRow == -2 && w->wfact == 0 && w->workStatus == SPX_STATUS_RUNNING) {
    if (kUpdateShareNum * updates > kUpdateShareDen * w->luSize) {
      w->wfact = kRefacPerturbEnd;
    } else if (fullScan != 0) {
      if (spx_primal_check_optimal(w) != 0 && w->workStatus != SPX_STATUS_UNBOUNDED) {
        result = kIterDecided;
      }
    } else {
      if (spx_primal_price_all(w) != 0 && w->workStatus != SPX_STATUS_UNBOUNDED) {
        result = kIterFinal;
      }
    }
  }
  return result;
}

// ---------------------------------------------------------------------------
// Value updates

void spx_primal_update_values(SimplexWork* w, int* flag) {
  *flag = 0;
  if (w->itersSinceFactor == 0) {
    *flag = recompute_values(w);
    return;
  }
  if (w->enterVar < 0 || w->leaveRow < -1) return;
  char leavingOld = '\0';
  move_values(w, &leavingOld);
  if (w->leaveRow == -1 && w->costDelta.count > 0 && w->dualState != 0) w->dualState = 2;
}

void spx_primal_update_values_devex(SimplexWork* w, int* flag) {
  *flag = 0;
  if (w->itersSinceFactor == 0) {
    *flag = recompute_values(w);
    return;
  }
  if (w->enterVar < 0 || w->leaveRow < -1) return;
  char leavingOld = '\0';
  move_values(w, &leavingOld);
  if (w->leaveRow >= 0) {
    // The leaving variable's reduced cost loses the bigM cost it carried as
    // an infeasible basic variable: c_p - a_p'y = -(its bigM term).
    w->dValues[w->leaveVar] = -big_m_term(leavingOld, w->bigM);
  }
  if (w->costDelta.count <= 0) return;
  // The cost changes become multiplier changes, and their row over all
  // variables the changes of the reduced costs.
  if (spx_btran(w, &w->costDelta, &w->btranOut) != 0) {
    w->costDelta.count = 0;
    w->dualState = 0;
    return;
  }
  spx_vector_swap(&w->costDelta, &w->btranOut);
  spx_compute_pivot_row(w, &w->costDelta, &w->alphaVec);
  if (w->dualState != 0) w->dualState = 2;
}

// ---------------------------------------------------------------------------
// Routines kept without callers

double spx_primal_objective(const SimplexWork* w) {
  const int32_t total = w->numCols + w->numRows;
  double e = 0.0;
  for (int32_t j = 0; j < total; ++j) {
    const double c = w->cost[j];
    if (c == 0.0) continue;
    const int32_t st = w->basisStatus[j];
    double x = 0.0;
    if (st >= 0) {
      x = w->basicValues[st];
      if (w->basicShifted != 0 && !lower_infinite(w, j)) x += w->lower[j];
    } else {
      x = nonbasic_value(w, j, st);
    }
    e += c * x;
  }
  for (int32_t k = 0; k < w->startCount; ++k) e += w->cost[w->startIdx[k]] * w->startVal[k];
  return e;
}

void spx_devex_choose_from_list(SimplexWork* w) {
  const double ceps = w->optTol;
  int32_t bound = -1;
  double bestScore = 0.0;
  int32_t free = -1;
  double bestFree = 0.0;
  for (int32_t k = 0; k < w->luStatus; ++k) {
    const int32_t j = w->candidates[k];
    const int32_t st = w->basisStatus[j];
    const double d = w->dValues[j];
    if (st == SPX_FREE_AT_ZERO) {
      if (std::fabs(d) > ceps && std::fabs(d) > bestFree) {
        bestFree = std::fabs(d);
        free = j;
      }
      continue;
    }
    if (!((st == SPX_AT_LOWER && d < -ceps) || (st == SPX_AT_UPPER && d > ceps))) continue;
    const double weight = w->varWeights[j] > 0.0 ? w->varWeights[j] : 1.0;
    const double score = d * d / weight;
    if (score > bestScore) {
      bestScore = score;
      bound = j;
    }
  }
  int32_t choice = bound;
  if (free >= 0 &&
      (bound < 0 || bestFree > bestScore / 100.0 ||
       (w->npinf > 0 && bestFree > std::max(ceps, 1e-4)))) {
    choice = free;
    w->enterDecrease = w->dValues[free] > 0.0 ? 1 : 0;
  }
  w->devexChoice = choice;
}

int spx_dual_ftran_pair(SimplexWork* w) {
  SpxProfile* prof = w->logBuffer;
  const int32_t q = w->enterVar;
  if (q < 0) return 0;
  SpxVector* in = spx_column_input(w, q);
  profile_start(prof, kProfileEnteringFtran);
  int rc = spx_ftran(w, in, &w->vecA, 1);
  profile_stop(prof, kProfileEnteringFtran);
  if (rc != 0) return rc;
  profile_start(prof, kProfileTauFtran);
  rc = spx_ftran(w, &w->vecB, &w->vecC, 1);
  profile_stop(prof, kProfileTauFtran);
  return rc;
}

int32_t spx_graph_dfs_edges(const SpxMatrix* columns, const SpxMatrix* rows, int32_t numCols,
                            int32_t numRows, int32_t* edges) {
  return graph_dfs(columns, rows, numCols, numRows, [&](int32_t k, int32_t j, int32_t i) {
    edges[2 * static_cast<int64_t>(k)] = j;
    edges[2 * static_cast<int64_t>(k) + 1] = i;
  });
}

int32_t spx_graph_dfs_edges_split(const SpxMatrix* columns, const SpxMatrix* rows,
                                  int32_t numCols, int32_t numRows, int32_t* edgeCols,
                                  int32_t* edgeRows) {
  return graph_dfs(columns, rows, numCols, numRows, [&](int32_t k, int32_t j, int32_t i) {
    edgeCols[k] = j;
    edgeRows[k] = i;
  });
}
