/* Loads a small production-planning LP into a model, solves it with the
 * dual simplex method and prints the status, the objective, the production
 * plan and the value of each plant's capacity.
 *
 *   maximise 3 x0 + 5 x1
 *   subject to  x0         <=  4   (plant 1)
 *                    2 x1  <= 12   (plant 2)
 *             3 x0 + 2 x1  <= 18   (plant 3)
 *             x0, x1 >= 0 */
#include <stdio.h>

#include "quorv.h"

int main(void) {
  static const double cost[2] = {3.0, 5.0};
  static const double rhs[3] = {4.0, 12.0, 18.0};
  static const char types[4] = "LLL";
  static const int colStart[3] = {0, 2, 4};
  static const int rowIndex[4] = {0, 2, 1, 2};
  static const double coef[4] = {1.0, 3.0, 2.0, 2.0};
  static const char *plants[3] = {"plant 1", "plant 2", "plant 3"};
  double x[2], duals[3], objective = 0.0;
  int code = 0, status = 0, i;
  char text[256];
  QuorvModel *model;
  QuorvEnv *env = QVcreateEnv(&code, NULL);
  if (env == NULL) {
    printf("QVcreateEnv failed with %d\n", code);
    return 1;
  }
  model = QVcreateModel(env, &code);
  if (model == NULL) {
    QVgetErrorMessage(env, code, text);
    printf("QVcreateModel: %s\n", text);
    return 1;
  }
  code = QVloadLPData(model, 3, 2, -1, 0.0, cost, rhs, types, 4, colStart, NULL, coef, rowIndex,
                      NULL, NULL);
  if (code == 0) code = QVoptimize(model, 2, &status);
  if (code == 0) code = QVgetInfo(model, QV_DINFO_POBJ, &objective);
  if (code == 0) code = QVgetPrimalSolution(model, x);
  if (code == 0) code = QVgetDualSolution(model, duals);
  if (code != 0) {
    QVgetErrorMessage(env, code, text);
    printf("error %d: %s\n", code, text);
    return 1;
  }
  printf("status %d, profit %g\n", status, objective);
  printf("produce %g of product 1 and %g of product 2\n", x[0], x[1]);
  for (i = 0; i < 3; ++i) printf("one more hour at %s is worth %g\n", plants[i], duals[i] + 0.0);
  QVdeleteModel(&model);
  QVdeleteEnv(&env);
  return status == QV_STATUS_OPTIMUM ? 0 : 1;
}
