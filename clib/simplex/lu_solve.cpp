// FTRAN and BTRAN with the LU factor and its product-form updates.
//
// Sparse inputs stay sparse: the triangular solves visit the reached entries
// in a topological order found by counting, and the updates are applied
// through the records (FTRAN) or the per-position row node chains (BTRAN).
// The update phase turns dense once a vector is dense relative to the
// factor. Each triangular stage chooses between its topological path and
// its dense loop from the density its own results have had so far: the
// topological order pays for its counting pass on every entry it reaches,
// which loses to a plain loop over all pivots once the results fill a fair
// share of m. A dense loop on a sparse input that reaches few pivots visits
// only those. A dense result with few entries goes on as a list. Work arrays
// are zero on entry and are cleared entry by entry on the way out, so a
// sparse solve never touches all m entries.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "lu_factor.h"

namespace {

// A stage takes its dense loop once its results have averaged more than this
// share of m entries, or its input alone is that dense. Measured as the dual
// simplex's processor time per iteration on 25fv47, greenbea, d2q06c and
// 80bau3b with all four shares scaled by 0.3, 0.6, 1, 2 and 100 (the last is
// the topological path alone): 0.6 to 1 times these values were best; twice
// them cost greenbea and d2q06c 50% to 100% more per iteration, and the
// topological path alone 80% to 140% more; 0.3 times them cost 25fv47 and
// d2q06c 20% to 40% more. On the optimal bases alone (lu_bench --switch,
// each solve held to one path) the break-even result density runs from
// about 0.01 of m (bases with long pivot rows: maros-r7, d2q06c, 25fv47)
// to beyond 0.3 (80bau3b, woodw); a share derived from the factor's
// entries per pivot (2.7 / length^2 within [0.01, 0.3]) doubled the
// solves per second of the first group there, but in the dual simplex it
// cost d2q06c 50% to 170% more time per iteration. Timed again inside the
// dual simplex (25fv47, 80bau3b, d2q06c, greenbea, fit2p), both paths on
// every solve of a stage: the break-even result density lies between 0.003
// and 0.05 of m by stage and model, and the results of one stage mix a
// handful of entries with a fifth to a half of m, so no running average
// predicts them well; replayed over the recorded solves, the best share per
// stage (0.02 to 0.05 against the input, 0.05 to 0.3 against the average)
// saves only 3% to 10% of the stage's time. The topological path adds each
// entry's terms in another order than the dense loop, so a changed share
// changes the last bits of the solves and with them the pivots of most
// models: these values stay.
constexpr double kStageDenseShare[LU_STAGE_COUNT] = {
    0.15,  // FTRAN with the multiplier columns
    0.10,  // FTRAN with the pivot rows
    0.10,  // BTRAN with the pivot rows
    0.15,  // BTRAN with the multiplier rows
};
// A dense loop on a sparse input visits only the steps the input reaches
// while they are at most this share of m; beyond it, every step. Measured
// with cachegrind (instructions and cache misses of a 1 MB second level)
// over the dual simplex on 25fv47, 80bau3b, greenbea, d2q06c and fit2p at
// 0 (every step), 0.01, 0.03, 0.05 and 0.1: 0.03 cut greenbea's and
// 80bau3b's solves by about 1%, left 25fv47 and d2q06c even and cost fit2p
// 0.6% (its results are either a handful of entries or half of m, and the
// walk towards the limit is lost on the second kind).
constexpr double kDenseReachShare = 0.03;
// Weight of the newest result in a stage's running density.
constexpr double kDensityWeight = 0.05;
// A dense result with at most this share of m nonzeros is handed on as a
// list, so that the next stage and the simplex can work on its entries.
constexpr double kGatherShare = 0.10;

bool stage_dense(const LuFactor* lu, LuSolveStage stage, int32_t inputCount) {
  const double share = kStageDenseShare[stage];
  return lu->stageDensity[stage] > share ||
         static_cast<double>(inputCount) > share * static_cast<double>(lu->m);
}

void note_result(LuFactor* lu, LuSolveStage stage, int32_t nonzeros, bool dense) {
  const double density = static_cast<double>(nonzeros) / static_cast<double>(lu->m);
  lu->stageDensity[stage] = (1.0 - kDensityWeight) * lu->stageDensity[stage] +
                            kDensityWeight * density;
  ++(dense ? lu->stageDenseSolves : lu->stageSparseSolves)[stage];
}

// Lists the nonzeros of a dense vector in place (ascending index) when they
// are few; entries below the drop tolerance were zeroed by the dense loops.
void gather_if_sparse(SpxVector* v, int32_t m, int32_t nonzeros) {
  if (v->count >= 0 || static_cast<double>(nonzeros) > kGatherShare * m) return;
  int32_t count = 0;
  for (int32_t i = 0; i < m && count < nonzeros; ++i) {
    const double x = v->value[i];
    if (x != 0.0) {
      v->index[count] = i;
      v->value[count] = x;
      ++count;
    }
  }
  v->count = count;
}

// The steps a sparse input reaches in a dense loop: their run positions are
// marked in stepMark, from `first` to `last`.
struct ReachedSteps {
  int32_t count;
  int32_t first;
  int32_t last;
};

// Finds the steps of a dense loop that a sparse input reaches: its indices
// and, step by step, the indices they feed. stepOf maps an index to its
// pivot step k, the loop runs it at position base + sign * k. False, with
// nothing marked, when more than `limit` steps are reached: the loop then
// runs over all steps.
template <class Step, class InputOf>
bool reach_steps(LuFactor* lu, const Step* steps, InputOf input_of, const int32_t* stepOf,
                 int32_t base, int32_t sign, const SpxVector* in, int32_t limit,
                 ReachedSteps* reached) {
  const int32_t* idx = lu->file.idx;
  int32_t* mark = lu->solveMark;
  int32_t* list = lu->solveList;  // run positions of the reached steps
  int32_t listed = 0;
  bool within = true;
  for (int32_t k = 0; k < in->count && within; ++k) {
    const int32_t i = in->index[k];
    if (mark[i] == 0) {
      mark[i] = 1;
      list[listed++] = base + sign * stepOf[i];
      within = listed <= limit;
    }
  }
  int64_t walked = 0;
  for (int32_t p = 0; p < listed && within; ++p) {
    const Step& st = steps[list[p]];
    walked += st.end - st.begin;
    for (int32_t s = st.begin; s < st.end; ++s) {
      const int32_t j = idx[s];
      if (mark[j] == 0) {
        mark[j] = 1;
        list[listed++] = base + sign * stepOf[j];
      }
    }
    within = listed <= limit;
  }
  lu->solveOps += walked;
  uint8_t* onStep = lu->stepMark;
  int32_t first = lu->m;
  int32_t last = -1;
  for (int32_t p = 0; p < listed; ++p) {
    const int32_t t = list[p];
    list[p] = 0;
    mark[input_of(steps[t])] = 0;
    if (within) {
      onStep[t] = 1;
      first = std::min(first, t);
      last = std::max(last, t);
    }
  }
  if (!within) return false;
  *reached = {listed, first, last};
  return true;
}

// Most steps a sparse input of a dense loop may reach for the loop to visit
// those steps alone.
int32_t dense_reach_limit(const LuFactor* lu) {
  return static_cast<int32_t>(kDenseReachShare * static_cast<double>(lu->m));
}

bool can_solve(const LuFactor* lu) {
  if (lu->status == LU_STATUS_STALE) return false;
  return lu->solveFlag != 0 || lu->status == LU_STATUS_FACTORED;
}

void clear_values(SpxVector* v, int32_t m) {
  if (m > 0) std::memset(v->value, 0, sizeof(double) * static_cast<size_t>(m));
}

// Adds a sparse vector into a cleared dense array.
void scatter_dense(const SpxVector* in, double* x) {
  for (int32_t k = 0; k < in->count; ++k) x[in->index[k]] += in->value[k];
}

// x[idx[s]] -= val[s] * v (Subtract) or += val[s] * v for s in
// begin..end-1. The entries of one vector name distinct indices, so four
// are read before any is written; every x[j] still gets the same single
// product, so the results are those of the plain loop.
template <bool Subtract>
inline void scatter_products(double* x, const int32_t* idx, const double* val, int32_t begin,
                             int32_t end, double v) {
  auto apply = [v](double xj, double a) { return Subtract ? xj - a * v : xj + a * v; };
  int32_t s = begin;
  for (; s + 4 <= end; s += 4) {
    const int32_t i0 = idx[s];
    const int32_t i1 = idx[s + 1];
    const int32_t i2 = idx[s + 2];
    const int32_t i3 = idx[s + 3];
    const double y0 = apply(x[i0], val[s]);
    const double y1 = apply(x[i1], val[s + 1]);
    const double y2 = apply(x[i2], val[s + 2]);
    const double y3 = apply(x[i3], val[s + 3]);
    x[i0] = y0;
    x[i1] = y1;
    x[i2] = y2;
    x[i3] = y3;
  }
  for (; s < end; ++s) x[idx[s]] = apply(x[idx[s]], val[s]);
}

// One step of the dense loop with the multipliers: x[i] -= l * v for every
// multiplier (i, l) of the step when its value v passes the drop tolerance,
// the value cleared otherwise. Returns whether v was kept.
inline bool mult_step(const LuMultStep& st, double* x, const int32_t* idx, const double* val,
                      double tau, int64_t* ops) {
  const double v = x[st.row];
  if (std::fabs(v) > tau) {
    scatter_products<true>(x, idx, val, st.begin, st.end, v);
    *ops += st.end - st.begin;
    return true;
  }
  x[st.row] = 0.0;
  return false;
}

// One step of the dense loop with the pivot rows: v = x[from] / pivot goes
// to y[to] and is eliminated from x when it passes the drop tolerance before
// and after the division. Returns whether v was kept.
inline bool pivot_step(const LuPivotStep& st, double* x, double* y, const int32_t* idx,
                       const double* val, double tau, int64_t* ops) {
  double v = x[st.from];
  if (std::fabs(v) <= tau) return false;
  if (st.pivot != 0.0) v /= st.pivot;
  if (std::fabs(v) <= tau) return false;
  y[st.to] = v;
  scatter_products<true>(x, idx, val, st.begin, st.end, v);
  *ops += st.end - st.begin + 1;
  return true;
}

// Runs `step` on every run position t of a dense loop, or, with `reached`
// (the count of marked positions in stepMark, first..last), on the marked
// positions alone, clearing their marks. The other steps of a sparse input
// hold exact zeros and do nothing but confirm them, so both give the same
// result and leave the same arrays behind.
template <class StepFn>
int32_t run_steps(LuFactor* lu, const ReachedSteps* reached, StepFn step) {
  int32_t kept = 0;
  if (reached == nullptr) {
    for (int32_t t = 0; t < lu->m; ++t) kept += step(t) ? 1 : 0;
    return kept;
  }
  uint8_t* onStep = lu->stepMark;
  int32_t t = reached->first;
  const int32_t last = reached->last;
  while (t <= last) {
    if (t + 8 <= last + 1) {
      uint64_t word;
      std::memcpy(&word, onStep + t, sizeof word);
      if (word == 0) {
        t += 8;
        continue;
      }
    }
    if (onStep[t] != 0) {
      onStep[t] = 0;
      kept += step(t) ? 1 : 0;
    }
    ++t;
  }
  return kept;
}

// The dense multiplier loop in the order of `steps` (FTRAN: the multiplier
// columns in pivot order; BTRAN: the multiplier rows backward), over all
// steps or the reached ones. Returns the nonzeros of the result.
int32_t mult_dense(LuFactor* lu, const LuMultStep* steps, double* x, double tau,
                   const ReachedSteps* reached = nullptr) {
  const int32_t* idx = lu->file.idx;
  const double* val = lu->file.val;
  int64_t ops = 0;
  const int32_t nonzeros = run_steps(
      lu, reached, [&](int32_t t) { return mult_step(steps[t], x, idx, val, tau, &ops); });
  lu->solveOps += ops;
  return nonzeros;
}

// The updates, oldest first, on a dense vector.
void ftran_etas_dense(LuFactor* lu, double* x, double tau) {
  const int32_t* idx = lu->file.idx;
  const double* val = lu->file.val;
  int64_t ops = 0;
  for (int32_t k = 0; k < lu->etaCount; ++k) {
    const EtaRecord& rec = lu->etas[k];
    const double t = x[rec.pos];
    if (std::fabs(t) > tau) {
      const int32_t* ri = idx + rec.start;
      const double* rv = val + rec.start;
      const int32_t len = rec.len;
      x[rec.pos] = rv[0] * t;
      scatter_products<false>(x, ri, rv, 1, len, t);
      ops += len;
    } else {
      x[rec.pos] = 0.0;
    }
  }
  lu->solveOps += ops;
}

// The transposed updates, newest first, on a dense vector.
void btran_etas_dense(LuFactor* lu, double* x, double tau) {
  const int32_t* idx = lu->file.idx;
  const double* val = lu->file.val;
  int64_t ops = 0;
  for (int32_t k = lu->etaCount - 1; k >= 0; --k) {
    const EtaRecord& rec = lu->etas[k];
    const int32_t* ri = idx + rec.start;
    const double* rv = val + rec.start;
    const int32_t len = rec.len;
    double sum = 0.0;
    for (int32_t e = 0; e < len; ++e) sum += rv[e] * x[ri[e]];
    ops += len;
    x[rec.pos] = std::fabs(sum) > tau ? sum : 0.0;
  }
  lu->solveOps += ops;
}

// The updates, oldest first, on a sparse vector, into out.
void ftran_etas_sparse(LuFactor* lu, const SpxVector* in, SpxVector* out, double tau) {
  const int32_t* idx = lu->file.idx;
  const double* val = lu->file.val;
  double* work = lu->solveWork;
  int32_t* mark = lu->solveMark;
  int32_t* list = lu->solveList;
  int32_t listed = 0;
  for (int32_t k = 0; k < in->count; ++k) {
    const int32_t i = in->index[k];
    if (mark[i] == 0) {
      mark[i] = 1;
      list[listed++] = i;
    }
    work[i] += in->value[k];
  }
  int64_t ops = 0;
  for (int32_t k = 0; k < lu->etaCount; ++k) {
    const EtaRecord& rec = lu->etas[k];
    const double t = work[rec.pos];
    if (t == 0.0) continue;
    const int32_t* ri = idx + rec.start;
    const double* rv = val + rec.start;
    const int32_t len = rec.len;
    work[rec.pos] = rv[0] * t;
    for (int32_t e = 1; e < len; ++e) {
      const int32_t j = ri[e];
      work[j] += rv[e] * t;
      if (mark[j] == 0) {
        mark[j] = 1;
        list[listed++] = j;
      }
    }
    ops += len;
  }
  int32_t count = 0;
  for (int32_t p = 0; p < listed; ++p) {
    const int32_t i = list[p];
    const double v = work[i];
    work[i] = 0.0;
    mark[i] = 0;
    list[p] = 0;
    if (std::fabs(v) >= tau) {
      out->index[count] = i;
      out->value[count] = v;
      ++count;
    }
  }
  out->count = count;
  lu->solveOps += ops;
}

// Queue of row nodes on the ring of the factor object.
struct NodeQueue {
  int32_t* ring;
  int32_t size;
  int32_t head = 0;
  int32_t tail = 0;
  int32_t held = 0;

  bool empty() const { return held == 0; }
  void push(int32_t node) {
    ring[tail] = node;
    if (++tail == size) tail = 0;
    ++held;
  }
  int32_t pop() {
    const int32_t node = ring[head];
    ring[head] = 0;
    if (++head == size) head = 0;
    --held;
    return node;
  }
};

}  // namespace

void lu_solve_unit_sparse(LuFactor* lu, const LuVec* vecs, const SpxVector* in, SpxVector* out,
                          double tau) {
  const int32_t* idx = lu->file.idx;
  const double* val = lu->file.val;
  double* work = lu->solveWork;
  int32_t* mark = lu->solveMark;
  int32_t* list = lu->solveList;

  // Symbolic phase: every reached index counts the reached indices feeding it,
  // plus one when it is an input index.
  int32_t listed = 0;
  for (int32_t k = 0; k < in->count; ++k) {
    const int32_t i = in->index[k];
    if (mark[i] == 0) {
      mark[i] = 1;
      list[listed++] = i;
    }
  }
  const int32_t inputs = listed;
  for (int32_t p = 0; p < listed; ++p) {
    const LuVec& v = vecs[list[p]];
    for (int32_t s = v.start + 1; s < v.start + v.len; ++s) {
      const int32_t j = idx[s];
      if (mark[j] == 0) list[listed++] = j;
      ++mark[j];
    }
  }

  // Numeric phase in topological order. The ready queue runs ahead in out's
  // index array; results are written behind it.
  for (int32_t k = 0; k < in->count; ++k) work[in->index[k]] += in->value[k];
  int32_t* ready = out->index;
  int32_t head = 0;
  int32_t tail = 0;
  for (int32_t p = 0; p < inputs; ++p) {
    const int32_t i = list[p];
    if (--mark[i] == 0) ready[tail++] = i;
  }
  int32_t count = 0;
  int64_t ops = 0;
  while (head < tail) {
    const int32_t i = ready[head++];
    const double v = work[i];
    work[i] = 0.0;
    const bool keep = std::fabs(v) >= tau;
    if (keep) {
      out->index[count] = i;
      out->value[count] = v;
      ++count;
    }
    const LuVec& vec = vecs[i];
    for (int32_t s = vec.start + 1; s < vec.start + vec.len; ++s) {
      const int32_t j = idx[s];
      if (keep) work[j] -= val[s] * v;
      if (--mark[j] == 0) ready[tail++] = j;
    }
    ops += vec.len;
  }
  for (int32_t p = 0; p < listed; ++p) list[p] = 0;
  out->count = count;
  lu->solveOps += ops;
}

void lu_solve_tables(LuFactor* lu) {
  const int32_t m = lu->m;
  const double* val = lu->file.val;
  for (int32_t k = 0; k < m; ++k) {
    const int32_t r = lu->pivotRowSeq[k];
    const int32_t c = lu->pivotColSeq[k];
    lu->rowStep[r] = k;
    lu->colStep[c] = k;
    const LuVec& mc = lu->multCols[r];
    lu->ftranMultSteps[k] = {r, mc.start + 1, mc.start + mc.len};
    const LuVec& mr = lu->multRows[r];
    lu->btranMultSteps[m - 1 - k] = {r, mr.start + 1, mr.start + mr.len};
    const LuVec& pc = lu->pivCols[c];
    lu->ftranPivSteps[m - 1 - k] = {pc.len > 0 ? val[pc.start] : 0.0, r, c, pc.start + 1,
                                    pc.start + pc.len};
    const LuVec& pr = lu->pivRows[r];
    lu->btranPivSteps[k] = {pr.len > 0 ? val[pr.start] : 0.0, c, r, pr.start + 1,
                            pr.start + pr.len};
  }
  lu->stepTablesValid = 1;
}

void lu_solve_pivot_sparse(LuFactor* lu, int transposed, const SpxVector* in, SpxVector* out,
                           double tau) {
  const int32_t m = lu->m;
  const int32_t* idx = lu->file.idx;
  const double* val = lu->file.val;
  double* work = lu->solveWork;
  int32_t* mark = lu->solveMark;
  int32_t* list = lu->solveList;
  // The step of index i: FTRAN walks the column copy backward, BTRAN the
  // pivot rows forward.
  const LuPivotStep* steps = transposed ? lu->btranPivSteps : lu->ftranPivSteps;
  const int32_t* stepOf = transposed ? lu->colStep : lu->rowStep;
  const int32_t base = transposed ? 0 : m - 1;
  const int32_t sign = transposed ? 1 : -1;
  auto step_of = [&](int32_t i) -> const LuPivotStep& { return steps[base + sign * stepOf[i]]; };

  int32_t listed = 0;
  for (int32_t k = 0; k < in->count; ++k) {
    const int32_t i = in->index[k];
    if (mark[i] == 0) {
      mark[i] = 1;
      list[listed++] = i;
    }
  }
  const int32_t inputs = listed;
  for (int32_t p = 0; p < listed; ++p) {
    const LuPivotStep& st = step_of(list[p]);
    for (int32_t s = st.begin; s < st.end; ++s) {
      const int32_t j = idx[s];
      if (mark[j] == 0) list[listed++] = j;
      ++mark[j];
    }
  }

  for (int32_t k = 0; k < in->count; ++k) work[in->index[k]] += in->value[k];
  int32_t* ready = out->index;
  int32_t head = 0;
  int32_t tail = 0;
  for (int32_t p = 0; p < inputs; ++p) {
    const int32_t i = list[p];
    if (--mark[i] == 0) ready[tail++] = i;
  }
  int32_t count = 0;
  int64_t ops = 0;
  while (head < tail) {
    const int32_t i = ready[head++];
    const LuPivotStep& st = step_of(i);
    const double v = work[i] / st.pivot;
    work[i] = 0.0;
    const bool keep = std::fabs(v) >= tau;
    if (keep) {
      out->index[count] = st.to;
      out->value[count] = v;
      ++count;
    }
    for (int32_t s = st.begin; s < st.end; ++s) {
      const int32_t j = idx[s];
      if (keep) work[j] -= val[s] * v;
      if (--mark[j] == 0) ready[tail++] = j;
    }
    ops += st.end - st.begin + 1;
  }
  for (int32_t p = 0; p < listed; ++p) list[p] = 0;
  out->count = count;
  lu->solveOps += ops;
}

int32_t lu_solve_pivot_dense(LuFactor* lu, const LuPivotStep* steps, SpxVector* in,
                             SpxVector* out, double tau) {
  const int32_t m = lu->m;
  const int32_t* idx = lu->file.idx;
  const double* val = lu->file.val;
  ReachedSteps reach;
  const ReachedSteps* reached = nullptr;
  if (in->count >= 0) {
    // FTRAN runs the column copy backward from rows, BTRAN the pivot rows
    // forward from positions.
    const bool backward = steps == lu->ftranPivSteps;
    if (reach_steps(lu, steps, [](const LuPivotStep& st) { return st.from; },
                    backward ? lu->rowStep : lu->colStep, backward ? m - 1 : 0,
                    backward ? -1 : 1, in, dense_reach_limit(lu), &reach)) {
      reached = &reach;
    }
    clear_values(out, m);
    scatter_dense(in, out->value);
    spx_vector_swap(in, out);
    in->count = SPX_VECTOR_DENSE;
  }
  clear_values(out, m);
  double* x = in->value;
  double* y = out->value;
  int64_t ops = 0;
  const int32_t nonzeros = run_steps(
      lu, reached, [&](int32_t t) { return pivot_step(steps[t], x, y, idx, val, tau, &ops); });
  out->count = SPX_VECTOR_DENSE;
  lu->solveOps += ops;
  return nonzeros;
}

void lu_btran_etas_sparse(LuFactor* lu, const SpxVector* in, SpxVector* out, double tau) {
  const int32_t* idx = lu->file.idx;
  const double* val = lu->file.val;
  double* work = lu->solveWork;
  int32_t* mark = lu->solveMark;
  int32_t* list = lu->solveList;
  int32_t* pending = lu->etaPending;
  double* acc = lu->etaAcc;
  const int32_t* heads = lu->rowEtaHead;
  // At most one node per input chain and one per reached update wait at a
  // time, so the ring of etaCapacity + m + 1 links never overflows.
  NodeQueue queue{lu->queueRing, lu->etaCapacity + lu->m + 1};

  // Counting pass: how many nodes of each update the input reaches. Node 0 of
  // an update opens the rest of its position's chain once the update is
  // reached, since the update then writes that position.
  for (int32_t k = 0; k < in->count; ++k) {
    const int32_t h = heads[in->index[k]];
    if (h >= 0) queue.push(h);
  }
  while (!queue.empty()) {
    const int32_t node = queue.pop();
    const int32_t k = idx[node + 1];
    const EtaRecord& rec = lu->etas[k];
    const int32_t node0 = rec.start + rec.len;
    if (pending[k] == 0 && idx[node0] >= 0) queue.push(idx[node0]);
    if (node != node0 && idx[node] >= 0) queue.push(idx[node]);
    ++pending[k];
  }

  // Value pass: an update's sum is stored when its last reached node is in;
  // only then does the chain behind its node 0 go on, with the new value.
  int32_t listed = 0;
  for (int32_t k = 0; k < in->count; ++k) {
    const int32_t i = in->index[k];
    if (mark[i] == 0) {
      mark[i] = 1;
      list[listed++] = i;
    }
    work[i] += in->value[k];
  }
  for (int32_t k = 0; k < in->count; ++k) {
    const int32_t h = heads[in->index[k]];
    if (h >= 0) queue.push(h);
  }
  int64_t ops = 0;
  while (!queue.empty()) {
    const int32_t node = queue.pop();
    const int32_t k = idx[node + 1];
    const EtaRecord& rec = lu->etas[k];
    const int32_t node0 = rec.start + rec.len;
    const int32_t s = rec.start + ((node - node0) >> 1);
    acc[k] += val[s] * work[idx[s]];
    ++ops;
    if (node != node0 && idx[node] >= 0) queue.push(idx[node]);
    if (--pending[k] == 0) {
      work[rec.pos] = acc[k];
      acc[k] = 0.0;
      if (idx[node0] >= 0) queue.push(idx[node0]);
      if (mark[rec.pos] == 0) {
        mark[rec.pos] = 1;
        list[listed++] = rec.pos;
      }
    }
  }

  int32_t count = 0;
  for (int32_t p = 0; p < listed; ++p) {
    const int32_t i = list[p];
    const double v = work[i];
    work[i] = 0.0;
    mark[i] = 0;
    list[p] = 0;
    if (std::fabs(v) >= tau) {
      out->index[count] = i;
      out->value[count] = v;
      ++count;
    }
  }
  out->count = count;
  lu->solveOps += ops;
}

int lu_ftran(LuFactor* lu, SpxVector* in, SpxVector* out) {
  if (in->count == 0) {
    out->count = 0;
    return 0;
  }
  if (!can_solve(lu)) return 4;
  const int32_t m = lu->m;
  const double tau = lu->dropTol;
  if (lu->solveFlag == 0) {
    if (lu->stepTablesValid == 0) lu_solve_tables(lu);
    int32_t nonzeros;
    if (in->count < 0) {
      spx_vector_swap(in, out);
      nonzeros = mult_dense(lu, lu->ftranMultSteps, out->value, tau);
      out->count = SPX_VECTOR_DENSE;
    } else if (stage_dense(lu, LU_STAGE_FTRAN_MULT, in->count)) {
      ReachedSteps reach;
      const bool few = reach_steps(lu, lu->ftranMultSteps, [](const LuMultStep& st) { return st.row; },
                                   lu->rowStep, 0, 1, in, dense_reach_limit(lu), &reach);
      clear_values(out, m);
      scatter_dense(in, out->value);
      nonzeros = mult_dense(lu, lu->ftranMultSteps, out->value, tau, few ? &reach : nullptr);
      out->count = SPX_VECTOR_DENSE;
    } else {
      lu_solve_unit_sparse(lu, lu->multCols, in, out, tau);
      nonzeros = out->count;
    }
    note_result(lu, LU_STAGE_FTRAN_MULT, nonzeros, out->count < 0);
    gather_if_sparse(out, m, nonzeros);
    if (out->count == 0) return 0;
    if (out->count < 0 || stage_dense(lu, LU_STAGE_FTRAN_PIV, out->count)) {
      nonzeros = lu_solve_pivot_dense(lu, lu->ftranPivSteps, out, in, tau);
    } else {
      lu_solve_pivot_sparse(lu, 0, out, in, tau);
      nonzeros = in->count;
    }
    note_result(lu, LU_STAGE_FTRAN_PIV, nonzeros, in->count < 0);
    gather_if_sparse(in, m, nonzeros);
  }

  // The updates, on the vector now in `in`.
  if (in->count == 0) {
    out->count = 0;
  } else if (lu->etaCount == 0) {
    spx_vector_swap(in, out);
  } else if (in->count < 0) {
    spx_vector_swap(in, out);
    ftran_etas_dense(lu, out->value, tau);
    out->count = SPX_VECTOR_DENSE;
  } else if (static_cast<int64_t>(in->count) * lu->sparseLimit > m) {
    clear_values(out, m);
    scatter_dense(in, out->value);
    ftran_etas_dense(lu, out->value, tau);
    out->count = SPX_VECTOR_DENSE;
  } else {
    ftran_etas_sparse(lu, in, out, tau);
  }
  return 0;
}

int lu_btran(LuFactor* lu, SpxVector* in, SpxVector* out) {
  if (in->count == 0) {
    out->count = 0;
    return 0;
  }
  if (!can_solve(lu)) return 4;
  const int32_t m = lu->m;
  const double tau = lu->dropTol;

  // The transposed updates, newest first, into out.
  if (lu->etaCount == 0) {
    spx_vector_swap(in, out);
  } else if (in->count < 0) {
    spx_vector_swap(in, out);
    btran_etas_dense(lu, out->value, tau);
    out->count = SPX_VECTOR_DENSE;
  } else if (static_cast<int64_t>(in->count) * lu->sparseLimit <= m) {
    lu_btran_etas_sparse(lu, in, out, tau);
  } else {
    clear_values(out, m);
    scatter_dense(in, out->value);
    btran_etas_dense(lu, out->value, tau);
    out->count = SPX_VECTOR_DENSE;
  }
  if (lu->solveFlag != 0 || out->count == 0) return 0;

  if (lu->stepTablesValid == 0) lu_solve_tables(lu);
  int32_t nonzeros;
  if (out->count < 0 || stage_dense(lu, LU_STAGE_BTRAN_PIV, out->count)) {
    nonzeros = lu_solve_pivot_dense(lu, lu->btranPivSteps, out, in, tau);
  } else {
    lu_solve_pivot_sparse(lu, 1, out, in, tau);
    nonzeros = in->count;
  }
  note_result(lu, LU_STAGE_BTRAN_PIV, nonzeros, in->count < 0);
  gather_if_sparse(in, m, nonzeros);
  if (in->count == 0) {
    out->count = 0;
    return 0;
  }
  if (in->count > 0 && !stage_dense(lu, LU_STAGE_BTRAN_MULT, in->count)) {
    lu_solve_unit_sparse(lu, lu->multRows, in, out, tau);
    nonzeros = out->count;
  } else {
    ReachedSteps reach;
    bool few = false;
    if (in->count > 0) {
      few = reach_steps(lu, lu->btranMultSteps, [](const LuMultStep& st) { return st.row; },
                        lu->rowStep, m - 1, -1, in, dense_reach_limit(lu), &reach);
      clear_values(out, m);
      scatter_dense(in, out->value);
    } else {
      spx_vector_swap(in, out);
    }
    nonzeros = mult_dense(lu, lu->btranMultSteps, out->value, tau, few ? &reach : nullptr);
    out->count = SPX_VECTOR_DENSE;
  }
  note_result(lu, LU_STAGE_BTRAN_MULT, nonzeros, out->count < 0);
  gather_if_sparse(out, m, nonzeros);
  return 0;
}
