// How far a point of a MIP model is from feasibility, and its rounding to
// integers.
#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "clib/base/model.h"
#include "clib/nlpsolve/nlp_point_eval.h"
#include "pnplib/mip/mippre.h"
#include "quorv.h"

namespace {

// Violation of a row with slack s (rhs minus activity) and type letter t.
double row_violation(char t, double s) {
  switch (t) {
    case 'E': return std::fabs(s);
    case 'L': return std::max(0.0, -s);
    case 'N': return 0.0;
    default: return std::max(0.0, s);
  }
}

// A linear row is evaluated in doubles: its slack carries a rounding error
// of a few units in the last place of its largest terms. A row whose terms
// reach 6e14 cannot show a slack finer than 0.125, so a violation within
// this many units of the row's magnitude is no evidence against the point.
constexpr double kRowRoundingUnits = 8.0;

}  // namespace

void mippre_clear_rounding_noise(const QuorvModel* m, const double* x, double* slacks) {
  if (m->colStart == nullptr || m->rowIndex == nullptr || m->aValues == nullptr) return;
  std::vector<double> magnitude(static_cast<size_t>(m->numRows), 0.0);
  for (int32_t i = 0; i < m->numRows; ++i)
    magnitude[i] = m->rhs != nullptr ? std::fabs(m->rhs[i]) : 0.0;
  for (int32_t j = 0; j < m->numCols; ++j) {
    const int32_t begin = m->colStart[j];
    const int32_t end = m->colLen != nullptr ? begin + m->colLen[j] : m->colStart[j + 1];
    for (int32_t k = begin; k < end; ++k) {
      const int32_t i = m->rowIndex[k];
      if (i >= 0 && i < m->numRows) magnitude[i] += std::fabs(m->aValues[k] * x[j]);
    }
  }
  // Rows with nonlinear or quadratic parts are measured as they are.
  if (m->qcRowIndex != nullptr)
    for (int32_t k = 0; k < m->numQcRows; ++k) {
      const int32_t i = m->qcRowIndex[k];
      if (i >= 0 && i < m->numRows) magnitude[i] = 0.0;
    }
  for (int32_t i = 0; i < m->numRows; ++i) {
    if (m->nlpRowCount != nullptr && m->nlpRowCount[i] > 0) continue;
    const double allowance =
        kRowRoundingUnits * std::numeric_limits<double>::epsilon() * magnitude[i];
    if (std::fabs(slacks[i]) <= allowance) slacks[i] = 0.0;
  }
}

double mippre_round_value(double x) {
  if (std::fabs(x) >= 1e8) return x;
  const double t = std::trunc(x), f = x - t;
  if (f >= 0.5) return t + 1;
  if (f < -0.5) return t - 1;
  return t;
}

double mippre_cone_violation(QuorvModel* model, const double* x, int32_t* members) {
  double worst = 0.0;
  for (int32_t c = 0; c < model->numCones; ++c) {
    char type = 0;
    int nnz = 0;
    if (QVgetConeDatai(model, c, &type, &nnz, members) != 0 || nnz < 1) continue;
    // The head (both heads of a rotated cone) must not be negative: squares
    // alone would accept -w1 >= ||rest||.
    const int heads = type == 'Q' ? 1 : 2;
    double d = 0.0, s = 0.0;
    for (int k = 0; k < nnz; ++k) {
      const double w = x[members[k]];
      if (k < heads) worst = std::max(worst, -w);
      else s += w * w;
    }
    if (type == 'Q') d = x[members[0]] * x[members[0]];
    else d = nnz >= 2 ? 2.0 * x[members[0]] * x[members[1]] : 0.0;
    if (s > d) worst = std::max(worst, std::sqrt(s - d));
  }
  return worst;
}

double mippre_max_row_violation_model(QuorvModel* model, const double* slacks) {
  double v = 0.0;
  for (int32_t i = 0; i < model->numRows; ++i)
    v = std::max(v, row_violation(model->rowTypes[i], slacks[i]));
  return v;
}

double mippre_max_row_violation_norms(QuorvModel* model, const double* slacks, double* norm) {
  double worst = 0.0, sum_v = 0.0, sum_b = 0.0;
  for (int32_t i = 0; i < model->numRows; ++i) {
    const double b = model->rhs != nullptr ? model->rhs[i] : 0.0;
    sum_b += b * b;
    const double v = row_violation(model->rowTypes[i], slacks[i]);
    worst = std::max(worst, v);
    sum_v += v * v;
  }
  if (norm != nullptr) *norm = std::sqrt(sum_v) / (std::sqrt(sum_b) + 1.0);
  return worst;
}

int mippre_round_point_and_measure(QuorvModel* model, const double* x, double* rounded,
                                   double* violation, double* objective, int32_t* errors) {
  if (violation != nullptr) *violation = 0.0;
  const int32_t m = model->numRows, n = model->numCols;
  std::vector<double> slacks(static_cast<size_t>(m) + 1, 0.0), r(static_cast<size_t>(n) + 1);
  for (int32_t j = 0; j < n; ++j) {
    const bool continuous = model->colTypes == nullptr || model->colTypes[j] == 'C';
    if (continuous || std::fabs(x[j]) >= 1e8) {
      r[j] = x[j];
      continue;
    }
    double v = mippre_round_value(x[j]);
    if (v < model->lower[j]) v += 1;
    else if (v > model->upper[j]) v -= 1;
    r[j] = v;
  }
  int32_t errs = 0;
  if (QVcalSlacks(model, r.data(), slacks.data(), &errs, 0, 0) != 0 && errs == 0) errs = 1;
  if (errors != nullptr) *errors = errs;
  if (errs != 0) return 0;
  mippre_clear_rounding_noise(model, r.data(), slacks.data());
  if (violation != nullptr) {
    *violation = mippre_max_row_violation_model(model, slacks.data());
    if (model->numCones > 0) {
      std::vector<int32_t> members(static_cast<size_t>(n) + 1);
      *violation = std::max(*violation, mippre_cone_violation(model, r.data(), members.data()));
    }
  }
  if (objective != nullptr) *objective = QVcalObjective(model, r.data(), nullptr);
  if (rounded != nullptr) std::copy(r.begin(), r.begin() + n, rounded);
  return 1;
}
