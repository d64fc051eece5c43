// A filing-door audit for whole solves: every filed cut and derived bound is
// checked against a list of feasible points, the first fault is kept, and
// the cuts are counted by tag. Install with divbandb_set_audit_hook and a
// CutAuditHook{cut_audit_cut, cut_audit_bound, &audit}.
#pragma once

#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace bnbtest {

struct PointAudit {
  std::vector<std::vector<double>> points;
  std::map<std::string, int> filed;  // cuts filed per tag
  std::string fault;
};

inline void cut_audit_cut(void* user, const char* tag, int32_t sense, double rhs, int32_t nnz,
                          const int32_t* index, const double* value) {
  auto* a = static_cast<PointAudit*>(user);
  const std::string t = tag != nullptr ? tag : "?";
  ++a->filed[t];
  for (const auto& p : a->points) {
    double act = 0.0;
    for (int32_t k = 0; k < nnz; ++k) {
      // A cut over columns past the points' (slack or auxiliary) is not judged.
      if (index[k] >= static_cast<int32_t>(p.size())) return;
      act += value[k] * p[index[k]];
    }
    const double slack = 1e-6 * (1.0 + std::fabs(rhs));
    const bool ok = sense > 0 ? act <= rhs + slack
                              : (sense < 0 ? act >= rhs - slack : std::fabs(act - rhs) <= slack);
    if (!ok && a->fault.empty()) a->fault = t + " cut cuts off a feasible point";
  }
}

inline void cut_audit_bound(void* user, int32_t column, int32_t is_upper, double bound) {
  auto* a = static_cast<PointAudit*>(user);
  for (const auto& p : a->points) {
    if (column >= static_cast<int32_t>(p.size())) continue;
    const bool ok = is_upper != 0 ? p[column] <= bound + 1e-6 : p[column] >= bound - 1e-6;
    if (!ok && a->fault.empty()) a->fault = "a derived bound cuts off a feasible point";
  }
}

}  // namespace bnbtest
