// Enumeration over linking binaries: a facility-location model whose eight
// open switches alone join fifty customer blocks is settled by walking the
// switches' assignments, without a tree, at the peer's optimum; the walk
// gives back every bound it changed (the continuous bounds a leaf's
// propagation tightened included) and claims nothing when a leaf is not
// solved to the end.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "bnb/heur/tklsknap_linking.h"
#include "bnb/search/mip_neighbours.h"
#include "bnb_state_fixture.h"
#include "clib/base/model.h"
#include "clib/base/spx_params.h"
#include "clib/base/timer.h"
#include "mip_random.h"

namespace {

using bnbtest::Col;
using bnbtest::Lp;
using bnbtest::Row;
using bnbtest::StateFixture;

// F facilities (binaries y_f, first), C customers, x_fc in [0, 1]: each
// customer is served once, a facility serves at most cap units and only
// when open (sum_c d_c x_fc <= cap y_f). Opening costs and service costs
// vary so that the relaxation opens facilities fractionally.
Lp facility_model(int f_count, int c_count, double cap, double open_cost) {
  Lp lp;
  for (int f = 0; f < f_count; ++f)
    lp.cols.push_back(Col{0, 1, open_cost + 13.0 * ((f * 5) % 7), 'B'});
  const auto x = [&](int f, int c) { return f_count + f * c_count + c; };
  for (int f = 0; f < f_count; ++f)
    for (int c = 0; c < c_count; ++c)
      lp.cols.push_back(Col{0, 1, 1.0 + ((f * 7 + c * 3) % 11), 'C'});
  for (int c = 0; c < c_count; ++c) {
    Row r{'E', 1, {}};
    for (int f = 0; f < f_count; ++f) r.entries.push_back({x(f, c), 1.0});
    lp.rows.push_back(r);
  }
  for (int f = 0; f < f_count; ++f) {
    Row r{'L', 0, {{f, -cap}}};
    for (int c = 0; c < c_count; ++c) r.entries.push_back({x(f, c), 2.0});
    lp.rows.push_back(r);
  }
  // A licence binary per customer for being served by one given facility
  // (x_fc <= w_c): binaries of low degree inside the customers' blocks keep
  // the mean degree low.
  for (int c = 0; c < c_count; c += 2) {
    const int w = static_cast<int>(lp.cols.size());
    lp.cols.push_back(Col{0, 1, 0.5 + (c % 5), 'B'});
    lp.rows.push_back(Row{'L', 0, {{x(c % f_count, c), 1.0}, {w, -1.0}}});
  }
  return lp;
}

struct Outcome {
  miprand::Answer ours, peer;
  int branches = -1;
  std::string log;
};

// Both solves read the model's minimisation form from one MPS file (which
// carries no sense); the objectives come back in the model's own sense.
// With a margin, the search gets the peer's optimum plus the margin as its
// cutoff.
Outcome solve_both(const Lp& given, const std::string& name, double cutoff_margin = 0.0) {
  Outcome o;
  Lp lp = given;
  for (Col& c : lp.cols) c.cost *= given.sense;
  lp.sense = 1;
  const std::string mps = "/tmp/tklsknap_enum_" + name + ".mps";
  miprand::write_mps(lp, mps);
  const int n = static_cast<int>(lp.cols.size());
  o.peer = miprand::run_cbc(mps, mps + ".sol", n);
  int code = 0;
  QuorvEnv* env = QVcreateEnv(&code, nullptr);
  QuorvModel* model = QVcreateModel(env, &code);
  EXPECT_EQ(QVreadMPSFile(model, mps.c_str(), 1), 0);
  QVsetModelLogfunc(model, miprand::collect_log, &o.log);
  if (cutoff_margin != 0.0 && o.peer.kind == miprand::Answer::kOptimal)
    QVsetModelDouParameter(model, QV_DPARAM_MIP_CUTOFFOBJ, o.peer.obj + cutoff_margin);
  o.ours.rc = QVsolveMIP(model, &o.ours.status);
  o.ours.x.assign(n, 0.0);
  QVgetMIPSolution(model, &o.ours.obj, o.ours.x.data());
  QVgetInfo(model, QV_IINFO_MIP_BRANCHCOUNT, &o.branches);
  QVdeleteModel(&model);
  QVdeleteEnv(&env);
  o.ours.obj *= given.sense;
  o.peer.obj *= given.sense;
  return o;
}

TEST(LinkingEnumeration, FacilityModelClosesWithoutATreeAtThePeersOptimum) {
  if (!miprand::have_cbc()) GTEST_SKIP() << "cbc is not installed";
  struct Case {
    const char* name;
    double cap, open_cost, cutoff_margin;
  };
  const Case cases[] = {{"exact", 100.0, 30.0, 0.0},
                        {"loose", 150.0, 60.0, 0.0},
                        {"costly", 100.0, 150.0, 0.0},
                        {"cutoff just above the optimum", 100.0, 30.0, 0.5}};
  for (const Case& c : cases) {
    const Lp lp = facility_model(8, 50, c.cap, c.open_cost);
    const Outcome o = solve_both(lp, c.name, c.cutoff_margin);
    ASSERT_EQ(o.peer.kind, miprand::Answer::kOptimal) << c.name;
    EXPECT_EQ(o.ours.rc, 0) << c.name;
    EXPECT_EQ(o.ours.status, QV_STATUS_GLOBAL_OPTIMUM) << c.name;
    EXPECT_EQ(o.branches, 0) << c.name;
    EXPECT_NEAR(o.ours.obj, o.peer.obj, 1e-6 * (1.0 + std::fabs(o.peer.obj))) << c.name;
    EXPECT_EQ(miprand::point_faults(lp, o.ours.x), "") << c.name;
  }
}

// The search state on the facility model after the detection, as the
// driver hands it to the enumeration, with a picture of everything the walk
// may touch.
struct Walk {
  Lp lp;
  StateFixture fx;
  QuorvModel* m;
  std::vector<double> col_lo, col_up, model_lo, model_up, sums_min, sums_max;
  std::vector<int32_t> int_lo, int_up, fin_min, fin_max;
  int32_t settled = -1;

  explicit Walk(const Lp& model) : lp(model), fx(lp, false), m(fx.h.get()) {
    EXPECT_EQ(model_ensure_mip_solution(m), 0);
    m->mipsol->MIPstatus = QV_STATUS_UNKNOWN;
    m->LPPam->mipActive = 1;
    QVsetModelIntParameter(m, QV_IPARAM_MIP_PRINTLEVEL, 0);
    fx.s.start_time = timer_now();  // the walk's time mark counts from here
    int32_t easy = 0;
    EXPECT_EQ(tklsknap_detect_binary_bound_structure(&fx.s, &easy), 8);
  }
  void picture() {
    BnbState& s = fx.s;
    const int32_t n = s.lp.ncols, r = s.lp.nrows, k = s.ip.nint;
    col_lo.assign(s.col_lower, s.col_lower + n);
    col_up.assign(s.col_upper, s.col_upper + n);
    model_lo.assign(m->lower, m->lower + n);
    model_up.assign(m->upper, m->upper + n);
    int_lo.assign(s.ip.int_lower, s.ip.int_lower + k);
    int_up.assign(s.ip.int_upper, s.ip.int_upper + k);
    sums_min.assign(s.lp.rhs_minus_min, s.lp.rhs_minus_min + r);
    sums_max.assign(s.lp.rhs_minus_max, s.lp.rhs_minus_max + r);
    fin_min.assign(s.lp.min_finite, s.lp.min_finite + r);
    fin_max.assign(s.lp.max_finite, s.lp.max_finite + r);
  }
  int run(int32_t deadline = 1000) {
    picture();
    return tklsknap_subsolve_with_fixings(&fx.s, deadline, &settled);
  }
  // Everything the walk changed is back, the continuous bounds that a
  // leaf's propagation tightened included.
  void expect_all_back(const char* what) {
    BnbState& s = fx.s;
    const int32_t n = s.lp.ncols, r = s.lp.nrows, k = s.ip.nint;
    EXPECT_EQ(std::vector<double>(s.col_lower, s.col_lower + n), col_lo) << what;
    EXPECT_EQ(std::vector<double>(s.col_upper, s.col_upper + n), col_up) << what;
    EXPECT_EQ(std::vector<double>(m->lower, m->lower + n), model_lo) << what;
    EXPECT_EQ(std::vector<double>(m->upper, m->upper + n), model_up) << what;
    EXPECT_EQ(std::vector<int32_t>(s.ip.int_lower, s.ip.int_lower + k), int_lo) << what;
    EXPECT_EQ(std::vector<int32_t>(s.ip.int_upper, s.ip.int_upper + k), int_up) << what;
    EXPECT_EQ(std::vector<int32_t>(s.lp.min_finite, s.lp.min_finite + r), fin_min) << what;
    EXPECT_EQ(std::vector<int32_t>(s.lp.max_finite, s.lp.max_finite + r), fin_max) << what;
    for (int32_t i = 0; i < r; ++i) {
      EXPECT_NEAR(s.lp.rhs_minus_min[i], sums_min[i], 1e-9) << what << " row " << i;
      EXPECT_NEAR(s.lp.rhs_minus_max[i], sums_max[i], 1e-9) << what << " row " << i;
    }
  }
};

TEST(LinkingEnumeration, EveryLeafSolvedGivesThePeersOptimumAndEveryBoundBack) {
  if (!miprand::have_cbc()) GTEST_SKIP() << "cbc is not installed";
  struct Case {
    const char* name;
    double cap, open_cost;
  };
  for (const Case c : {Case{"exact", 100.0, 30.0}, Case{"costly", 100.0, 150.0}}) {
    const Lp lp = facility_model(8, 50, c.cap, c.open_cost);
    const Outcome peer = solve_both(lp, std::string("walk_") + c.name);
    ASSERT_EQ(peer.peer.kind, miprand::Answer::kOptimal) << c.name;
    Walk w(lp);
    EXPECT_EQ(w.run(), 0) << c.name;
    EXPECT_EQ(w.settled, 1) << c.name;
    w.expect_all_back(c.name);
    ASSERT_EQ(w.m->mipsol->MIPstatus, QV_STATUS_FEASIBLE) << c.name;
    EXPECT_NEAR(w.m->mipsol->MIPobjval, peer.peer.obj, 1e-6 * (1.0 + std::fabs(peer.peer.obj)))
        << c.name;
  }
}

// Cases where the walk must not claim the model settled, or settles it
// without a solve.
TEST(LinkingEnumeration, WalksThatSettleNothingOrSettleWithoutASolve) {
  struct Case {
    const char* name;
    void (*prepare)(Walk&);
    int32_t settled;
    bool point;  // a point was taken
  };
  const Case cases[] = {
      // A listed binary fixed before the walk: it does not run.
      {"listed column already fixed",
       [](Walk& w) {
         BnbState& s = w.fx.s;
         const int32_t k = s.ip.col_to_int[s.heur.link_list[3]];
         bblpdata_change_int_upper(&s.lp, s.heur.link_list[3], s.ip.int_upper[k], 0);
         s.ip.int_upper[k] = 0;
       },
       0, false},
      // No MIP record for the leaf solve: no leaf is solved to the end, so
      // nothing is settled.
      {"leaf solve cannot run", [](Walk& w) { w.m->mipsol->x = nullptr; }, 0, false},
      // Customer 0 can be served by no facility (its columns bounded at
      // 0): no point exists, settled before any fixing and without a solve.
      {"row infeasible before any fixing",
       [](Walk& w) {
         BnbState& s = w.fx.s;
         for (int32_t f = 0; f < 8; ++f) {
           const int32_t j = 8 + f * 50;
           bblpdata_change_upper(&s.lp, j, s.col_upper[j], 0.0);
           s.col_upper[j] = 0.0;
         }
       },
       1, false},
  };
  for (const Case& c : cases) {
    Walk w(facility_model(8, 50, 100.0, 30.0));
    double* kept_x = w.m->mipsol->x;
    c.prepare(w);
    EXPECT_EQ(w.run(), 0) << c.name;
    w.m->mipsol->x = kept_x;
    EXPECT_EQ(w.settled, c.settled) << c.name;
    EXPECT_EQ(w.m->mipsol->MIPstatus == QV_STATUS_FEASIBLE, c.point) << c.name;
    w.expect_all_back(c.name);
  }
}

// Seeded facility models: 4 to 10 switches, 50 to 60 customers with
// demands 1 to 3, capacities at or above the whole demand (so the switch
// rows only switch), random opening and service costs, licence binaries on
// some customers, and either sense (a maximised model carries the negated
// costs). The walk on the state settles each at the peer's optimum.
Lp seeded_facility_model(uint32_t seed) {
  testlcg::Lcg g{seed};
  const int f_count = g.in(4, 10), c_count = g.in(50, 60);
  Lp lp;
  lp.sense = g.chance(50) ? 1 : -1;
  std::vector<int> demand(c_count);
  int total = 0;
  for (int& d : demand) total += (d = g.in(1, 3));
  for (int f = 0; f < f_count; ++f)
    lp.cols.push_back(Col{0, 1, lp.sense * (5.0 + g.in(0, 120)), 'B'});
  const auto x = [&](int f, int c) { return f_count + f * c_count + c; };
  for (int f = 0; f < f_count; ++f)
    for (int c = 0; c < c_count; ++c)
      lp.cols.push_back(Col{0, 1, lp.sense * (0.5 * g.in(1, 30)), 'C'});
  for (int c = 0; c < c_count; ++c) {
    Row r{'E', 1, {}};
    for (int f = 0; f < f_count; ++f) r.entries.push_back({x(f, c), 1.0});
    lp.rows.push_back(r);
  }
  for (int f = 0; f < f_count; ++f) {
    Row r{'L', 0, {{f, -(total + g.in(0, 20))}}};
    for (int c = 0; c < c_count; ++c) r.entries.push_back({x(f, c), double(demand[c])});
    lp.rows.push_back(r);
  }
  for (int c = 0; c < c_count; ++c) {
    if (!g.chance(40)) continue;
    const int w = static_cast<int>(lp.cols.size());
    lp.cols.push_back(Col{0, 1, lp.sense * (0.5 * g.in(0, 8)), 'B'});
    lp.rows.push_back(Row{'L', 0, {{x(g.in(0, f_count - 1), c), 1.0}, {w, -1.0}}});
  }
  return lp;
}

TEST(LinkingEnumeration, SeededFacilityModelsAgreeWithThePeer) {
  if (!miprand::have_cbc()) GTEST_SKIP() << "cbc is not installed";
  int walked = 0;
  for (uint32_t seed = 1; seed <= 12; ++seed) {
    const Lp lp = seeded_facility_model(seed);
    const Outcome o = solve_both(lp, "seed" + std::to_string(seed));
    ASSERT_EQ(o.peer.kind, miprand::Answer::kOptimal) << seed;
    const double tol = 1e-6 * (1.0 + std::fabs(o.peer.obj));
    EXPECT_EQ(o.ours.status, QV_STATUS_GLOBAL_OPTIMUM) << seed;
    EXPECT_NEAR(o.ours.obj, o.peer.obj, tol) << seed;
    EXPECT_EQ(miprand::point_faults(lp, o.ours.x), "") << seed;
    // The walk itself on the search state.
    StateFixture fx(lp, false);
    QuorvModel* m = fx.h.get();
    fx.as_inside_the_search();
    int32_t easy = 0;
    if (tklsknap_detect_binary_bound_structure(&fx.s, &easy) == 0) continue;
    int32_t settled = -1;
    EXPECT_EQ(tklsknap_subsolve_with_fixings(&fx.s, 1000, &settled), 0) << seed;
    if (settled != 1) continue;
    ++walked;
    ASSERT_EQ(m->mipsol->MIPstatus, QV_STATUS_FEASIBLE) << seed;
    EXPECT_NEAR(m->mipsol->MIPobjval, o.peer.obj, tol) << seed;
    const std::vector<double> px(m->mipsol->x, m->mipsol->x + lp.cols.size());
    EXPECT_EQ(miprand::point_faults(lp, px), "") << seed;
  }
  // The models are built for the walk: most of them must reach its end.
  EXPECT_GE(walked, 8);
}

int stop_request(QuorvModel*, int, void*) { return 1; }

// A user's stop or the time mark passed, at a progress check of the walk or
// inside a leaf solve: the code is passed on, nothing is settled and the
// model and the search state are as they were.
TEST(LinkingEnumeration, StopsGiveEverythingBack) {
  struct Case {
    const char* name;
    bool callback;
    int32_t deadline;
    int rc;
  };
  const Case cases[] = {{"user stop", true, 1000, QVERR_INTERRUPT},
                        {"time mark passed", false, 1, QVERR_TIME_LIMIT}};
  for (const Case& c : cases) {
    Walk w(facility_model(8, 50, 100.0, 30.0));
    if (c.callback) QVsetCallback(w.m, stop_request, nullptr);
    if (!c.callback) w.fx.s.start_time = Timestamp{0, 0};  // long past
    std::vector<int> params_before(3), params_after(3);
    const int ids[3] = {QV_IPARAM_MIP_HEUMINTIMLIM, QV_IPARAM_MIP_CUTTIMLIM,
                        QV_IPARAM_MIP_MAXNONIMP_CUTPASS};
    for (int q = 0; q < 3; ++q) QVgetModelIntParameter(w.m, ids[q], &params_before[q]);
    EXPECT_EQ(w.run(c.deadline), c.rc) << c.name;
    for (int q = 0; q < 3; ++q) QVgetModelIntParameter(w.m, ids[q], &params_after[q]);
    EXPECT_EQ(w.settled, 0) << c.name;
    EXPECT_EQ(params_after, params_before) << c.name;
    w.expect_all_back(c.name);
  }
}

}  // namespace
