// A program linked against the library's archive alone, as the benchmarks
// are: the routines the ground calls upward, which the solve frame installs
// when the library starts, are in place although the program names none of
// the frame's files. Without them the ground would run on its stand-ins:
// the infeasibility analysis could not solve its sub-models, a model's
// simplex work object and instruction lists would not follow its changes.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "clib/base/solver_hooks.h"
#include "quorv.h"

namespace {

// The table holds function pointers only; read as words, every one must
// differ from its stand-in, whichever member a later change adds.
TEST(ArchiveStart, EveryRoutineOfTheGroundsTableIsInstalled) {
  static_assert(sizeof(SolverHooks) % sizeof(void (*)()) == 0);
  constexpr size_t kWords = sizeof(SolverHooks) / sizeof(void (*)());
  void (*installed[kWords])();
  void (*standIns[kWords])();
  std::memcpy(installed, &solver_hooks(), sizeof(SolverHooks));
  std::memcpy(standIns, &solver_hooks_stand_ins(), sizeof(SolverHooks));
  for (size_t k = 0; k < kWords; ++k) {
    EXPECT_NE(installed[k], nullptr) << "member " << k;
    EXPECT_NE(installed[k], standIns[k]) << "member " << k << " is still its stand-in";
  }
}

// x0 + x1 <= 1 and x0 + x1 >= 2 conflict; x0 <= 5 takes no part.
TEST(ArchiveStart, InfeasibilityAnalysisSolvesItsSubModels) {
  int code = -1;
  QuorvEnv* env = QVcreateEnv(&code, nullptr);
  ASSERT_NE(env, nullptr);
  QuorvModel* model = QVcreateModel(env, &code);
  ASSERT_NE(model, nullptr);
  const double c[] = {1, 1}, b[] = {1, 2, 5}, a[] = {1, 1, 1, 1, 1};
  const int starts[] = {0, 3, 5}, rows[] = {0, 1, 2, 0, 1};
  ASSERT_EQ(QVloadLPData(model, 3, 2, 1, 0.0, c, b, "LGL", 5, starts, nullptr, a, rows, nullptr,
                         nullptr),
            0);
  int status = -1;
  ASSERT_EQ(QVoptimize(model, 0, &status), 0);
  ASSERT_EQ(status, QV_STATUS_INFEASIBLE);
  ASSERT_EQ(QVsetModelIntParameter(model, QV_IPARAM_IIS_PRINT_LEVEL, 0), 0);
  ASSERT_EQ(QVfindIIS(model, 1), 0);
  int sufRows = 0, iisRows = 0, sufCols = 0, iisCols = 0;
  int rowList[3] = {-1, -1, -1};
  ASSERT_EQ(QVgetIIS(model, &sufRows, &iisRows, rowList, &sufCols, &iisCols, nullptr, nullptr), 0);
  EXPECT_EQ(iisRows, 2);
  EXPECT_EQ(rowList[0] + rowList[1], 1);
  QVdeleteModel(&model);
  QVdeleteEnv(&env);
}

}  // namespace
