// Objective grids: raising node bounds to the next value the objective can
// take, snapping a value onto the grid of the objective step, and the part
// of the global bound that the other subtrees contribute.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "bnb/search/bandb_state.h"
#include "bnb/search/cut_lattice.h"

namespace {

constexpr double kIndexMin = -2147483648.0;
constexpr double kIndexMax = 2147483647.0;

// The step in thousandths must be whole and positive; gives the step used.
bool usable_step(double s, double* used) {
  const double t = s * 1000.0;
  if (!(t > 0.0) || !(t < 9.2e18)) return false;
  if (static_cast<double>(static_cast<int64_t>(t)) != t) return false;
  *used = t / 1000.0;
  return true;
}

double grid_tol(const BnbState* s) { return std::max(s->int_tol, 1e-4); }
double grid_base(const BnbState* s) { return s->lp.obj_const * s->lp.sense_mult; }

// The least integer not below q - tol, computed in double; false when the
// index leaves the 32-bit range (the value is then used as it is).
bool ceil_index(double q, double d, double tol, double* k) {
  double t = d >= 0 ? std::trunc(q) : std::trunc(q - tol);
  if (q - tol > t) t += 1.0;
  if (!(t >= kIndexMin && t <= kIndexMax)) return false;
  *k = t;
  return true;
}

}  // namespace

double node_round_to_objective_step(const BnbState* state, double value, double step) {
  double s = 0.0;
  if (step <= 0.0 || !usable_step(step, &s)) return value;
  const double base = grid_base(state);
  const double d = value - base;
  double k = 0.0;
  if (!ceil_index(d / s, d, grid_tol(state), &k)) return value;
  return std::max(value, base + k * s);
}

double bnb_grid_cutoff(const BnbState* state, double value) {
  double s = 0.0;
  if (state->obj_step <= 0.0 || !usable_step(state->obj_step_divisor, &s)) return value;
  const double base = grid_base(state);
  const double q = (value - base) / s;
  const double k = std::floor(q + grid_tol(state));
  if (!(k >= kIndexMin && k <= kIndexMax)) return value;
  return std::max(value, base + k * s);
}

double bnb_multitree_bound_sum(const BnbState* state, int32_t skip_tree) {
  if (state->tree.ntrees == 0) return 0.0;
  double sum = (state->lp.obj_const + state->tree.fixed_obj_sum) * state->lp.sense_mult;
  for (int32_t i = 0; i < state->tree.ntrees; ++i)
    if (i != skip_tree) sum += state->tree.tree_obj_bound[i];
  return sum;
}

double bnb_round_bound_to_grid(const BnbState* state, double value) {
  if (value < BB_INT_LO_INFINITE || value > BB_INT_UP_INFINITE) return value;
  const double tol = grid_tol(state);
  double result = value;
  double s = 0.0;
  if (state->obj_step > 0.0 && usable_step(state->obj_step_divisor, &s)) {
    const double base = grid_base(state);
    double d = value - base;
    d = d - (std::fabs(d) + 1.0) * 1e-6;
    double r = 0.0;
    if (ceil_index(d / s, d, tol, &r)) result = std::max(base + s * r, value);
  }
  if (state->ip.obj_integral != 0) {
    const double off = (state->lp.obj_const + state->ip.obj_offset) * state->lp.sense_mult;
    const double v = value - off;
    if (v > 0.0) {
      const double w = cut_best_combination_min(state->ip.obj_step[0], state->ip.obj_step[1], v);
      if (w > v) result = std::max(result, off + w);
    }
  }
  return result;
}
