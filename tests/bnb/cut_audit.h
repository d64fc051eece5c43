// A filing-door audit for whole solves: every filed cut and derived bound is
// checked against a list of feasible points, the first fault is kept, and
// the cuts are counted by tag. Install with divbandb_set_audit_hook and a
// CutAuditHook{cut_audit_cut, cut_audit_bound, &audit}.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "bnb/cuts/divbandb_add_cut.h"
#include "bnb_lp.h"
#include "bnb_test_model.h"
#include "quorv.h"

namespace bnbtest {

struct PointAudit {
  std::vector<std::vector<double>> points;
  // The points' objective values (minimisation), when known: a point whose
  // value is not below the filing search's cutoff may be cut off, and the
  // cut is counted as an optimality cut instead of a fault. Without them
  // every point must be kept.
  std::vector<double> objective;
  std::map<std::string, int> filed;       // cuts filed per tag
  std::map<std::string, int> optimality;  // of those, cuts that removed only such points
                                          // (or, for "WH", only points that are not optimal)
  std::string fault;
};

// The least objective among the audit's points.
inline double least_objective(const PointAudit& a) {
  double best = HUGE_VAL;
  for (double v : a.objective) best = std::min(best, v);
  return best;
}

// "WH" rows are dominance cuts: they may remove any point that is not
// optimal, and are faults only when they remove an optimal one.
inline void cut_audit_cut(void* user, const char* tag, int32_t sense, double rhs, int32_t nnz,
                          const int32_t* index, const double* value) {
  auto* a = static_cast<PointAudit*>(user);
  const std::string t = tag != nullptr ? tag : "?";
  ++a->filed[t];
  // A disjunction's row holds only in its second child's subtree, which the
  // points here do not describe; whole solves against enumeration judge it.
  if (t == "BRANCH") return;
  const double cutoff = divbandb_audit_cutoff();
  bool removed = false;
  for (size_t i = 0; i < a->points.size(); ++i) {
    const auto& p = a->points[i];
    double act = 0.0;
    for (int32_t k = 0; k < nnz; ++k) {
      // A cut over columns past the points' (slack or auxiliary) is not judged.
      if (index[k] >= static_cast<int32_t>(p.size())) return;
      act += value[k] * p[index[k]];
    }
    const double slack = 1e-6 * (1.0 + std::fabs(rhs));
    const bool ok = sense > 0 ? act <= rhs + slack
                              : (sense < 0 ? act >= rhs - slack : std::fabs(act - rhs) <= slack);
    if (ok) continue;
    const bool no_better = i < a->objective.size() &&
                           (a->objective[i] >= cutoff - 1e-6 * (1.0 + std::fabs(cutoff)) ||
                            (t == "WH" && a->objective[i] > least_objective(*a) + 1e-6));
    if (no_better)
      removed = true;
    else if (a->fault.empty())
      a->fault = t + " cut cuts off a feasible point";
  }
  if (removed) ++a->optimality[t];
}

// A bound derived in a search's cut passes may remove points no better than
// that search's cutoff (it may rest on an optimality row).
inline void cut_audit_bound(void* user, int32_t column, int32_t is_upper, double bound) {
  auto* a = static_cast<PointAudit*>(user);
  const double cutoff = divbandb_audit_cutoff();
  for (size_t i = 0; i < a->points.size(); ++i) {
    const auto& p = a->points[i];
    if (column >= static_cast<int32_t>(p.size())) continue;
    const bool ok = is_upper != 0 ? p[column] <= bound + 1e-6 : p[column] >= bound - 1e-6;
    if (ok) continue;
    if (i < a->objective.size() && a->objective[i] >= cutoff - 1e-6 * (1.0 + std::fabs(cutoff)))
      continue;
    if (a->fault.empty()) a->fault = "a derived bound cuts off a feasible point";
  }
}

// Walks the integer grid of the columns' bounds (every column integral) and
// keeps each point that holds every row in `a->points`; the least objective
// of those points, or 0 when there is none.
inline double enumerate_feasible(const Lp& lp, PointAudit* a) {
  const size_t n = lp.cols.size();
  auto holds = [](const Row& r, const std::vector<double>& p) {
    double act = 0.0;
    for (const auto& e : r.entries) act += e.second * p[e.first];
    if (r.type == 'E') return std::fabs(act - r.rhs) <= 1e-9;
    return r.type == 'G' ? act >= r.rhs - 1e-9 : act <= r.rhs + 1e-9;
  };
  double best = 0.0;
  std::vector<int> at(n, 0);
  for (;;) {
    std::vector<double> p(n);
    for (size_t j = 0; j < n; ++j) p[j] = lp.cols[j].lower + at[j];
    bool ok = true;
    for (const Row& r : lp.rows) ok = ok && holds(r, p);
    if (ok) {
      double obj = 0.0;
      for (size_t j = 0; j < n; ++j) obj += lp.cols[j].cost * p[j];
      if (a->points.empty() || obj < best) best = obj;
      a->points.push_back(p);
      a->objective.push_back(obj);
    }
    size_t j = 0;
    while (j < n && ++at[j] > lp.cols[j].upper - lp.cols[j].lower) at[j++] = 0;
    if (j == n) break;
  }
  return best;
}

// Solves `lp` with the MIP presolve off, the root cut level `cut_level` and
// the audit installed at the filing door; the status (or -1 when the solve
// failed) and the objective in `obj`.
inline int audited_solve(const Lp& lp, PointAudit* audit, int cut_level, bool heuristics,
                         double* obj) {
  ModelHolder h;
  if (load(h.get(), lp) != 0) return -1;
  CutAuditHook hook{cut_audit_cut, cut_audit_bound, audit};
  divbandb_set_audit_hook(&hook);
  QVsetModelIntParameter(h.get(), QV_IPARAM_MIP_PRELEVEL, 0);
  QVsetModelIntParameter(h.get(), QV_IPARAM_MIP_CUTLEVEL_TOP, cut_level);
  // The exact searches before the root would settle these small models
  // before any cut is filed; solver type 1 leaves them to the cut loop.
  QVsetModelIntParameter(h.get(), QV_IPARAM_MIP_SOLVERTYPE, 1);
  if (!heuristics) QVsetModelIntParameter(h.get(), QV_IPARAM_MIP_HEULEVEL, 0);
  int status = -1;
  const int rc = QVsolveMIP(h.get(), &status);
  divbandb_set_audit_hook(nullptr);
  if (rc != 0) return -1;
  std::vector<double> xs(lp.cols.size());
  QVgetMIPSolution(h.get(), obj, xs.data());
  return status;
}

// As audited_solve, with further integer and double parameters set on the
// model before the solve (tree cut settings and the like) and the audit's
// judging left to `hook` when given.
inline int audited_solve_with(const Lp& lp, PointAudit* audit, int cut_level, bool heuristics,
                              const std::vector<std::pair<int, int>>& ints,
                              const std::vector<std::pair<int, double>>& reals, double* obj,
                              const CutAuditHook* hook = nullptr) {
  ModelHolder h;
  if (load(h.get(), lp) != 0) return -1;
  CutAuditHook plain{cut_audit_cut, cut_audit_bound, audit};
  divbandb_set_audit_hook(hook != nullptr ? hook : &plain);
  QVsetModelIntParameter(h.get(), QV_IPARAM_MIP_PRELEVEL, 0);
  QVsetModelIntParameter(h.get(), QV_IPARAM_MIP_CUTLEVEL_TOP, cut_level);
  QVsetModelIntParameter(h.get(), QV_IPARAM_MIP_SOLVERTYPE, 1);
  if (!heuristics) QVsetModelIntParameter(h.get(), QV_IPARAM_MIP_HEULEVEL, 0);
  for (const auto& p : ints) QVsetModelIntParameter(h.get(), p.first, p.second);
  for (const auto& p : reals) QVsetModelDouParameter(h.get(), p.first, p.second);
  int status = -1;
  const int rc = QVsolveMIP(h.get(), &status);
  divbandb_set_audit_hook(nullptr);
  if (rc != 0) return -1;
  std::vector<double> xs(lp.cols.size());
  QVgetMIPSolution(h.get(), obj, xs.data());
  return status;
}

}  // namespace bnbtest
