// Scratch (removed before hand-in).
#include <gtest/gtest.h>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>
#include "mps_test_reader.h"
#include "quorv.h"
#include "clib/base/model.h"
#include "clib/simplex/spx_params.h"

// Solves the netlib models listed in optima.csv and prints one line for each, comparing the
// objective found with the listed optimum. The DISABLED_ prefix keeps it out of ordinary runs
// until disabled tests are asked for. Wrong results are counted and printed without failing the
// test; just the reading steps assert. One environment serves the whole loop and is deleted after
// it.
TEST(DISABLED_P1Scratch, NetlibPrimal) {
  std::vector<std::pair<std::string, double>> rows;
  std::string error;
  const std::string dir = mpstest::test_data_dir() + "/netlib";
  ASSERT_TRUE(mpstest::read_optima(dir + "/optima.csv", &rows, &error));
  const char* only = std::getenv("P1_ONLY");
  const char* meth = std::getenv("P1_METHOD");
  const int method = meth ? std::atoi(meth) : 1;
  int code = -1;
  QuorvEnv* env = QVcreateEnv(&code, nullptr);
  int bad = 0;
  for (auto& [name, opt] : rows) {
    // Naming a model in P1_ONLY also lifts the skip list below, so a model on that list can still
    // be run by itself.
    if (only && name != only) continue;
    if (!only && (name == "pilot87" || name == "d2q06c" || name=="fit2p" || name=="maros-r7" || name=="greenbea" || name=="dfl001")) continue;
    mpstest::MpsModel lp;
    ASSERT_TRUE(mpstest::read_mps_file(dir + "/" + name + ".mps.gz", &lp, &error)) << error;
    mpstest::ranges_to_slack_columns(&lp);
    QuorvModel* model = QVcreateModel(env, &code);
    mpstest::load_into(model, lp);
    QVsetModelIntParameter(model, QV_IPARAM_LP_PRELEVEL, 0);
    if (getenv("P1_PRINT")) model->LPPam->printFlag = atoi(getenv("P1_PRINT"));
    const auto t0 = std::chrono::steady_clock::now();
    int status = -1;
    int rc = QVoptimize(model, method, &status);
    double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    int it = -1; double obj = NAN;
    QVgetInfo(model, QV_IINFO_SIM_ITER, &it);
    QVgetInfo(model, QV_DINFO_POBJ, &obj);
    // Absolute error below magnitude 1, relative above it: optimum 0.5 with objective 0.5000004
    // gives 4e-7 and passes. An obj still NAN makes the comparison false, so the model counts as
    // BAD.
    double rel = std::fabs(obj - opt) / std::max(1.0, std::fabs(opt));
    bool ok = rc == 0 && status == 2 && rel <= 1e-6;
    if (!ok) ++bad;
    std::printf("%-10s rc %d st %d it %6d obj %.10g opt %.10g rel %.1e %6.2fs %s\n", name.c_str(), rc, status, it, obj, opt, rel, secs, ok ? "" : "BAD");
    std::fflush(stdout);
    QVdeleteModel(&model);
  }
  std::printf("bad=%d\n", bad);
  QVdeleteEnv(&env);
}
