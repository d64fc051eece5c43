// The solution-box filter and the objective variable's bounds.
#include "gopbbman_filter.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "clib/base/model.h"
#include "clib/base/model_numbers.h"
#include "clib/base/qverr.h"
#include "clib/nlp/instr_data.h"
#include "gop_tol.h"
#include "gopbbman_box_store.h"

namespace {

// Widens the objective interval a little at both ends: with g = 1, incumbent 5 and floor 3 it runs
// from 3 - 1e-10 to 5 + 1e-10, so both values stay inside.
constexpr double kNudge = 1e-10;

// RMS over the coordinates of the differences scaled by max(1, |p|, |q|).
double point_distance(const GopBoxStore* s, int32_t a, int32_t b) {
  // Points lie back to back, n values per slot; the 64-bit product keeps the offset of a high slot
  // from overflowing.
  const int64_t pa = static_cast<int64_t>(a) * s->n;
  const int64_t pb = static_cast<int64_t>(b) * s->n;
  double sum = 0.0;
  for (int32_t j = 0; j < s->n; ++j) {
    const double p = s->point[pa + j];
    const double q = s->point[pb + j];
    const double d = (p - q) / std::max({1.0, std::fabs(p), std::fabs(q)});
    sum += d * d;
  }
  return s->n > 0 ? std::sqrt(sum / s->n) : 0.0;
}

void copy_slot(GopBoxStore* s, int32_t from, int32_t to) {
  if (from == to) return;
  s->tag[to] = s->tag[from];
  s->floorval[to] = s->floorval[from];
  s->ceiling[to] = s->ceiling[from];
  s->selkey[to] = s->selkey[from];
  s->mptype[to] = s->mptype[from];
  const int64_t f = static_cast<int64_t>(from) * s->n;
  const int64_t t = static_cast<int64_t>(to) * s->n;
  std::copy(s->lower + f, s->lower + f + s->n, s->lower + t);
  std::copy(s->upper + f, s->upper + f + s->n, s->upper + t);
  std::copy(s->point + f, s->point + f + s->n, s->point + t);
}

// Moves only the end that the incumbent limits, the upper one for g > 0 and the lower one
// otherwise. The move can only tighten, and it stops at the opposite bound so that an ordered
// range stays ordered.
void move_bounds(double* lo, double* hi, double g, double h) {
  if (g > 0) {
    if (h < *hi) *hi = std::max(h, *lo);
  } else if (h > *lo) {
    *lo = std::min(h, *hi);
  }
}

}  // namespace

int gopbbman_filter_solution_boxes(GopBoxStore* store, int32_t* count, double z, int32_t mode,
                                   double t, double q, double c) {
  const int32_t k = *count;
  std::vector<int32_t> kept;
  try {
    // With room for all k candidates reserved here, no later push_back allocates, so running out
    // of memory leaves every slot untouched.
    kept.reserve(static_cast<size_t>(std::max(k, 0)));
  } catch (const std::bad_alloc&) {
    return QVERR_NO_MEMORY;
  }
  const auto df = [&](int32_t i) { return std::fabs(gopbbman_scaled_diff(mode, store->floorval[i], z, c)); };
  const auto dc = [&](int32_t i) { return std::fabs(gopbbman_scaled_diff(mode, store->ceiling[i], z, c)); };
  // An infinite floor is the removal mark that the compaction below looks for.
  const auto remove = [&](int32_t i) { store->floorval[i] = MODEL_NUMBER_INFINITY; };
  int32_t i = 0;
  for (; i < k; ++i) {
    // The first box kept gets c added to both limits; the boxes after it must meet t and 10 * t
    // alone.
    if (df(i) <= t + c && dc(i) <= 10 * t + c && store->mptype[i] == GOP_BOX_SOLUTION) {
      kept.push_back(i);
      ++i;
      break;
    }
    remove(i);
  }
  for (; i < k; ++i) {
    if (df(i) > t || dc(i) > 10 * t || store->mptype[i] != GOP_BOX_SOLUTION) {
      remove(i);
      continue;
    }
    bool near = false;
    // Only the first kept box within q is compared. On equal ceilings the earlier box stays;
    // otherwise i takes over its entry through the reference.
    for (int32_t& j : kept) {
      if (point_distance(store, i, j) >= q) continue;
      near = true;
      if (store->ceiling[j] <= store->ceiling[i]) {
        remove(i);
      } else {
        remove(j);
        j = i;
      }
      break;
    }
    if (!near) kept.push_back(i);
  }
  // Compaction: the boxes still held move to the front, in slot order.
  int32_t next = 0;
  // next never passes s, so a copy cannot overwrite a held slot that is still to be read.
  for (int32_t s = 0; s < k; ++s)
    if (store->floorval[s] < MODEL_NUMBER_INFINITY) copy_slot(store, s, next++);
  store->last = next - 1;
  *count = next;
  return QVERR_OK;
}

int gopbbman_tighten_objective_bounds(GopBoxStore* box, QuorvModel* a, QuorvModel* b,
                                      QuorvModel* c, int32_t k, double g, double v, double f,
                                      double d) {
  if (k < 0) return QVERR_OK;
  const double F = std::max(f, box->floorval[0]);
  const double h = g * (v + kNudge);
  const double l = g * (F - kNudge);
  if (k < box->n) {
    double& L = box->lower[k];
    double& U = box->upper[k];
    if (g > 0) {
      // With L = 0, U = 50, l = 10 and d = 1e-4 the lower bound becomes 9.999. The upper bound is
      // then clamped against this new L, so the order of the two lines matters.
      if (l > L) L = l > U ? U - d * std::fabs(U) : l - d * std::fabs(l);
      if (h < U) U = std::max(h, L);
    } else {
      if (h > L) L = std::min(U, h);
      if (l < U) U = l >= L ? l + d * std::fabs(l) : L + d * std::fabs(L);
    }
  }
  // The models take the incumbent side only, in both the instruction variables and the linear
  // columns. A model that is passed must have instruction data.
  for (QuorvModel* m : {a, b, c}) {
    if (m == nullptr) continue;
    VariableTable& vt = m->instr->variables;
    if (k < vt.count) move_bounds(&vt.lower[k], &vt.upper[k], g, h);
    if (k < m->numCols) move_bounds(&m->lower[k], &m->upper[k], g, h);
  }
  return QVERR_OK;
}
