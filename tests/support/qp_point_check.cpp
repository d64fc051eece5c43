/*
 * Recomputes a point's objective and worst violation from data read back out of the model,
 * independent of any values a solver reported. Sizes come first, then the linear data, then the
 * quadratic terms; row activities and the objective are summed from these before bounds and rows
 * are compared. A failed call or a point of the wrong length returns early with read still false.
 */
#include "qp_point_check.h"

#include <algorithm>
#include <cmath>

#include "quorv.h"

namespace mpstest {

PointCheck check_qp_point(QuorvModel* model, const std::vector<double>& x) {
  PointCheck out;
  int m = 0, n = 0, nz = 0, qnz = 0;
  if (QVgetInfo(model, QV_IINFO_NUM_CONS, &m) != 0 || QVgetInfo(model, QV_IINFO_NUM_VARS, &n) != 0 ||
      QVgetInfo(model, QV_IINFO_NUM_NONZ, &nz) != 0 ||
      QVgetInfo(model, QV_IINFO_NUM_QC_NONZ, &qnz) != 0)
    return out;
  if (static_cast<int>(x.size()) != n) return out;
  int sense = 1;
  double cst = 0.0;
  // At least one element, so that data() is a usable pointer even without nonzeros.
  std::vector<double> c(n), b(m), lo(n), up(n), val(std::max(nz, 1));
  std::vector<char> types(m + 1);
  std::vector<int> begin(n + 1), len(n), rows(std::max(nz, 1));
  if (QVgetLPData(model, &sense, &cst, c.data(), b.data(), types.data(), begin.data(), len.data(),
                  val.data(), rows.data(), lo.data(), up.data()) != 0)
    return out;
  std::vector<int> qr(std::max(qnz, 1)), q1(std::max(qnz, 1)), q2(std::max(qnz, 1));
  std::vector<double> qv(std::max(qnz, 1));
  if (qnz > 0 && QVgetQCData(model, qr.data(), q1.data(), q2.data(), qv.data()) != 0) return out;
  std::vector<double> act(m, 0.0);
  double obj = cst;
  for (int j = 0; j < n; ++j) {
    obj += c[j] * x[j];
    for (int e = begin[j]; e < begin[j] + len[j]; ++e) act[rows[e]] += val[e] * x[j];
  }
  // Terms of the upper triangle: ½q for a square, q for a product.
  for (int k = 0; k < qnz; ++k) {
    // A square with q = 2 at x = 3 adds 0.5 * 2 * 9 = 9. A negative row index marks an objective
    // term.
    const double t = qv[k] * x[q1[k]] * x[q2[k]] * (q1[k] == q2[k] ? 0.5 : 1.0);
    if (qr[k] < 0) obj += t;
    else act[qr[k]] += t;
  }
  double viol = 0.0;
  for (int j = 0; j < n; ++j) {
    // Infinite bounds are skipped. A lower bound of 100 with x = 99 counts as 0.01, one of 0.5
    // with x = 0 as 0.5.
    if (lo[j] > -1e30) viol = std::max(viol, (lo[j] - x[j]) / std::max(1.0, std::fabs(lo[j])));
    if (up[j] < 1e30) viol = std::max(viol, (x[j] - up[j]) / std::max(1.0, std::fabs(up[j])));
  }
  for (int i = 0; i < m; ++i) {
    const double d = act[i] - b[i], scale = std::max(1.0, std::fabs(b[i]));
    if (types[i] == 'E') viol = std::max(viol, std::fabs(d) / scale);
    else if (types[i] == 'L') viol = std::max(viol, d / scale);
    else if (types[i] == 'G') viol = std::max(viol, -d / scale);
  }
  out.read = true;
  out.violation = viol;
  out.objective = obj;
  return out;
}

}  // namespace mpstest
