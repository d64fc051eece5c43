/*
 * Decides from plain numbers whether the tree heuristic runs at the root. Before the first
 * cut-pass call, quick accept and reject tests come first and leave open cases to the size and
 * time rules. Between calls a separate gate weighs new cuts, time spent and the gap. No state is
 * kept, so the first matching test settles a case.
 */
#include "bnb/heur/divbandb_root_tree_gate.h"

#include <cmath>
#include <cstdlib>

namespace {

constexpr int32_t kSmallIntegerCount = 20;
constexpr int32_t kManyIntegers = 50;

// The size rules, in order; the time rules close them.
bool size_rules(const RootTreeGateShape& g) {
  const int32_t n = g.n, m = g.m, q = g.nint;
  const bool some_two_sided = g.oneway_int < q;
  if (q <= kSmallIntegerCount) return true;
  if (n < m && g.lp_seconds < 2.0 && m < 1000) return true;
  if (std::abs(n - m) < 100 && q > 100 && 2 * q < n) return true;
  if (g.rounding_found != 0) return true;
  // With some two-sided integer column, a main search skips both shape tests and a sub-MIP tries
  // only the wide one.
  bool time_rules = g.is_sub_mip == 0 && some_two_sided;
  if (!time_rules) {
    if (3LL * m < n && m < g.disagg_allowance) return true;
    time_rules = g.is_sub_mip != 0 && some_two_sided;
    if (!time_rules && 2LL * n < m) return true;
  }
  if (g.lp_seconds > 100.0) return true;
  if (g.lp_seconds <= 10.0 || g.presolve_seconds <= 10.0) return false;
  return true;
}

}  // namespace

bool divbandb_root_tree_considered(const RootTreeGateShape& g) {
  if (g.is_sub_mip == 0 && g.heu_level >= 5) return true;
  if (g.has_incumbent != 0 && g.rounding_found == 0 && g.plant_late == 0 &&
      g.oneway_int < g.nint)
    return false;
  if (g.is_sub_mip != 0) {
    if (g.bar_iter != 0 || (g.secs_left >= 0 && g.secs_left <= 1)) return true;
  } else {
    if (g.bar_iter != 0 || g.plant_late != 0) return true;
    if (g.nint >= kManyIntegers && g.nint >= g.switch_rows) return false;
  }
  return size_rules(g);
}

bool divbandb_root_tree_gap_open(double cutoff_internal, double bound, double rel) {
  return std::fabs(cutoff_internal - bound) > (std::fabs(bound) + 1.0) * rel;
}

bool divbandb_root_tree_between(const RootTreeBetweenState& g) {
  if (g.is_sub_mip != 0 && g.runs > 0) return false;
  if (g.calls == 0) {
    if (g.found != 0 && g.cuts_since <= 0) return false;
  } else {
    if (g.calls != 1 || g.is_sub_mip != 0 || g.cuts_since <= 0) return false;
    // An LP time of 5 s allows under 60 s of heuristic time; up to 2 s the floor of 30 holds.
    if (!(g.heu_seconds < std::fmax(30.0, 10.0 * g.lp_seconds + 10.0))) return false;
  }
  if (((g.has_incumbent != 0 && g.last_on_budget == 0) || (g.has_cutoff != 0 && g.found != 0)) &&
      !divbandb_root_tree_gap_open(g.cutoff_internal, g.bound, 0.01)) {
    // Before any completed call and with no point found, a finer gap suffices: bound 99 and cutoff
    // 99.5 fail against 1.0 but pass against 0.1.
    if (g.found != 0 || g.calls != 0) return false;
    if (!divbandb_root_tree_gap_open(g.cutoff_internal, g.bound, 0.001)) return false;
  }
  return true;
}
