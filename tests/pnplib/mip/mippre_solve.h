// A model of the presolve tests solved with the MIP presolve at a level,
// its answer classed for the random-model judge and the presolve log kept.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "bnb/bnb_lp.h"
#include "bnb/mip_random.h"
#include "quorv.h"

namespace mippretest {

struct Outcome {
  miprand::Answer a;
  std::string log;
};

inline int keep_log(QuorvModel*, char* text, void* data) {
  static_cast<std::string*>(data)->append(text);
  return 0;
}

inline Outcome solve(const bnbtest::Lp& lp, int prelevel) {
  Outcome o;
  int code = 0;
  QuorvEnv* env = QVcreateEnv(&code, nullptr);
  QuorvModel* model = QVcreateModel(env, &code);
  EXPECT_EQ(bnbtest::load(model, lp), 0);
  QVsetModelLogfunc(model, keep_log, &o.log);
  QVsetModelIntParameter(model, QV_IPARAM_MIP_PREPRINTLEVEL, 1);
  QVsetModelIntParameter(model, QV_IPARAM_MIP_PRELEVEL, prelevel);
  QVsetModelIntParameter(model, QV_IPARAM_MIP_BRANCH_LIMIT, miprand::kBranchLimit);
  o.a.rc = QVsolveMIP(model, &o.a.status);
  if (o.a.rc == 0 && (o.a.status == QV_STATUS_GLOBAL_OPTIMUM || o.a.status == QV_STATUS_OPTIMUM)) {
    o.a.kind = miprand::Answer::kOptimal;
    o.a.x.assign(lp.cols.size(), 0.0);
    EXPECT_EQ(QVgetMIPSolution(model, &o.a.obj, o.a.x.data()), 0);
  } else if (o.a.rc == 0 && o.a.status == QV_STATUS_INFEASIBLE) {
    o.a.kind = miprand::Answer::kInfeasible;
  } else {
    o.a.kind = miprand::Answer::kOther;
  }
  QVdeleteModel(&model);
  QVdeleteEnv(&env);
  return o;
}

}  // namespace mippretest
