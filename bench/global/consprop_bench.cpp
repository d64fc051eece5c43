// Time of the bound propagation on one row of many terms: the row
// sum_j c_j x_j + x_0 x_1 <= b over n variables, through the linear-row
// propagation on the operation model and the nonlinear propagation (with
// and without probing) on the atomic model. Prints one line per size.
#include <chrono>
#include <cstdio>
#include <vector>

#include "clib/base/model.h"
#include "clib/global/consprop.h"
#include "clib/global/gopbbman_box_store.h"
#include "clib/global/convexr_submodel.h"
#include "clib/nlp/instr_data.h"
#include "quorv.h"

namespace {

double seconds_since(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

// Needs n of at least 3, because the objective refers to x_2 and the row to x_0 and x_1 whatever n
// is.
int run(int n) {
  std::vector<int> code;
  std::vector<double> numbers;
  // Appends without looking for duplicates, so the row takes n + 1 entries: one per coefficient
  // and one for the right-hand side.
  const auto num = [&](double v) {
    numbers.push_back(v);
    return static_cast<int>(numbers.size()) - 1;
  };
  // Objective: x_0 x_1 + x_2.
  const int objBeg = 0;
  // Instructions are in postfix order: operands are pushed first, then the operator combines the
  // top two.
  code.insert(code.end(), {EP_PUSH_VAR, 0, EP_PUSH_VAR, 1, EP_MULTIPLY, EP_PUSH_VAR, 2, EP_PLUS});
  const int objLen = static_cast<int>(code.size());
  const int conBeg = objLen;
  // The product goes first so that the stack already holds a value when the first EP_PLUS in the
  // loop runs.
  code.insert(code.end(), {EP_PUSH_VAR, 0, EP_PUSH_VAR, 1, EP_MULTIPLY});
  for (int j = 0; j < n; ++j) {
    code.insert(code.end(), {EP_PUSH_NUM, num(1.0 + (j % 7)), EP_PUSH_VAR, j, EP_MULTIPLY, EP_PLUS});
  }
  // The right-hand side is subtracted inside the row, so the "L" row compares with zero. For n =
  // 100 the row starts at 8 and is 5 + 6 * 100 + 3 = 608 entries long.
  code.insert(code.end(), {EP_PUSH_NUM, num(static_cast<double>(n)), EP_MINUS});
  const int conLen = static_cast<int>(code.size()) - conBeg;
  // All variables at -1 satisfy the row: for n = 100 the coefficients sum to 395, giving 1 - 395 =
  // -394 against 100.
  std::vector<double> lo(static_cast<size_t>(n), -1.0), up(static_cast<size_t>(n), 10.0);
  int rc = 0;
  QuorvEnv* env = QVcreateEnv(&rc, nullptr);
  QuorvModel* user = QVcreateModel(env, &rc);
  const int senses[] = {1};
  rc = QVloadNLPCode(user, 1, 1, n, static_cast<int>(numbers.size()), senses, "L", nullptr,
                     code.data(), static_cast<int>(code.size()), nullptr, numbers.data(), nullptr,
                     &objBeg, &objLen, &conBeg, &conLen, lo.data(), up.data());
  QuorvModel* om = nullptr;
  QuorvModel* am = nullptr;
  if (rc == 0) rc = convexr_build_submodel(&om, user, -1);
  // Built from om, not from user, so this step has to follow the one above.
  if (rc == 0) rc = convexr_build_submodel(&am, om, 1);
  if (rc != 0) {
    std::printf("n %d: load or build failed (%d)\n", n, rc);
    return rc;
  }
  const int32_t nOm = om->instr->variables.count;
  GopBoxStore* box = nullptr;
  gopbbman_box_store_new(&box, 1, nOm);
  gopbbman_box_from_model(om, box);
  const std::vector<double> objCoef(om->objCoef, om->objCoef + om->numCols);
  const std::vector<double> matCoef(om->aValues, om->aValues + om->nnz);
  double incumbent = 1e30;
  int32_t infeasible = 0;
  // The clock starts after the box and the coefficient copies are ready, which keeps setup out of
  // the measured time.
  auto t = std::chrono::steady_clock::now();
  consprop_propagate_lp(om, user, box, objCoef.data(), matCoef.data(), 1.0, &incumbent,
                        &infeasible, 1e-6, timer_now(), 1);
  const double lp = seconds_since(t);
  double nl[2] = {0, 0};
  for (int probing = 0; probing < 2; ++probing) {
    t = std::chrono::steady_clock::now();
    consprop_propagate_nl(am, user, nullptr, nOm, 1.0, &incumbent, &infeasible, 1e-6,
                          timer_now(), probing);
    nl[probing] = seconds_since(t);
  }
  std::printf("terms %5d  linear rows %8.4f s  nonlinear %8.4f s  with probing %8.4f s\n", n, lp,
              nl[0], nl[1]);
  gopbbman_box_store_free(box);
  QVdeleteModel(&am);
  QVdeleteModel(&om);
  QVdeleteModel(&user);
  QVdeleteEnv(&env);
  return 0;
}

}  // namespace

int main() {
  // Linear growth would show as times rising about 5-fold, then 4-fold.
  for (const int n : {100, 500, 2000}) run(n);
  return 0;
}
