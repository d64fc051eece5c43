// The heuristics table and its runner: the rows of a phase run in table
// order behind their gates, a row that ends the phase leaves the rest out,
// and in whole solves the runs follow the table when its rows are reordered
// or held back.
#include "bnb/heur/bnbheu_schedule.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "bnb/search/bandb_state.h"
#include "bnb_test_model.h"
#include "clib/base/model.h"
#include "quorv.h"

namespace {

// ---------------------------------------------------------------------------
// The runner on a table of its own.

// What the rows of the fixture table did, in order.
std::vector<std::string> g_runs;

struct FakeRow {
  const char* name;
  BnbheuPhase phase;
  bool open;
  bool ends_phase;
};
// The fixture table's rows, by position; the thunks below read them.
std::vector<FakeRow> g_fake;

template <size_t I>
bool fake_gate(BnbheuPhaseContext*) {
  return g_fake[I].open;
}

template <size_t I>
BnbheuRun fake_run(BnbheuPhaseContext* c) {
  g_runs.push_back(std::string(g_fake[I].name) + "#" + std::to_string(c->ran));
  return g_fake[I].ends_phase ? BnbheuRun::kEndPhase : BnbheuRun::kGoOn;
}

template <size_t... I>
std::vector<BnbheuScheduleRow> fake_table(std::index_sequence<I...>) {
  return {BnbheuScheduleRow{g_fake[I].name, g_fake[I].phase, fake_gate<I>, fake_run<I>}...};
}

struct ScheduleScope {
  explicit ScheduleScope(const std::vector<BnbheuScheduleRow>& rows)
      : before(bnbheu_use_schedule(BnbheuSchedule{rows.data(), rows.size()})) {}
  ~ScheduleScope() { bnbheu_use_schedule(before); }
  BnbheuSchedule before;
};

TEST(HeuristicSchedule, RowsOfAPhaseRunInTableOrder) {
  constexpr auto kPoint = BnbheuPhase::kCutPassPoint;
  constexpr auto kRoot = BnbheuPhase::kRootLp;
  struct Case {
    const char* name;
    std::vector<FakeRow> rows;  // exactly four
    BnbheuPhase phase;
    std::vector<std::string> want;  // each run with the rows that ran before it
  };
  const Case cases[] = {
      {"table order",
       {{"a", kPoint, true, false}, {"b", kPoint, true, false}, {"c", kPoint, true, false},
        {"d", kRoot, true, false}},
       kPoint,
       {"a#1", "b#2", "c#3"}},
      {"reordered rows run reordered",
       {{"c", kPoint, true, false}, {"a", kPoint, true, false}, {"b", kPoint, true, false},
        {"d", kRoot, true, false}},
       kPoint,
       {"c#1", "a#2", "b#3"}},
      {"another phase's rows stay out",
       {{"a", kPoint, true, false}, {"d", kRoot, true, false}, {"b", kPoint, true, false},
        {"e", kRoot, true, false}},
       kRoot,
       {"d#1", "e#2"}},
      {"a closed gate skips its row only",
       {{"a", kPoint, false, false}, {"b", kPoint, true, false}, {"c", kPoint, false, false},
        {"d", kPoint, true, false}},
       kPoint,
       {"b#1", "d#2"}},
      {"a row that ends the phase leaves the rest out",
       {{"a", kPoint, true, false}, {"b", kPoint, true, true}, {"c", kPoint, true, false},
        {"d", kPoint, true, false}},
       kPoint,
       {"a#1", "b#2"}},
      {"a closed row's end does not count",
       {{"a", kPoint, false, true}, {"b", kPoint, true, false}, {"c", kPoint, true, false},
        {"d", kRoot, true, true}},
       kPoint,
       {"b#1", "c#2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_fake = c.rows;
    const std::vector<BnbheuScheduleRow> table = fake_table(std::make_index_sequence<4>{});
    ScheduleScope scope(table);
    g_runs.clear();
    BnbheuPhaseContext ctx;
    bnbheu_run_phase(c.phase, &ctx);
    EXPECT_EQ(g_runs, c.want);
    EXPECT_EQ(ctx.ran, static_cast<int32_t>(c.want.size()));
  }
}

// What one phase leaves in the context is its own: the next phase starts
// with clear outputs and counts the LP point's fractional columns afresh.
TEST(HeuristicSchedule, EachPhaseStartsWithClearOutputs) {
  g_fake = {{"a", BnbheuPhase::kRootLp, true, false},
            {"b", BnbheuPhase::kRootLp, true, false},
            {"c", BnbheuPhase::kRootLp, true, false},
            {"d", BnbheuPhase::kRootLp, true, false}};
  const std::vector<BnbheuScheduleRow> table = fake_table(std::make_index_sequence<4>{});
  ScheduleScope scope(table);
  BnbheuPhaseContext ctx;
  ctx.err = 2001;
  ctx.result = 3;
  ctx.leave = true;
  ctx.lp_changed = true;
  ctx.fractional = 7;
  ctx.ran = 9;
  ctx.tree.runs = 2;
  ctx.rounding_found = 1;
  g_runs.clear();
  bnbheu_run_phase(BnbheuPhase::kTreeRestart, &ctx);
  EXPECT_TRUE(g_runs.empty());
  EXPECT_EQ(ctx.err, 0);
  EXPECT_EQ(ctx.result, 0);
  EXPECT_FALSE(ctx.leave);
  EXPECT_FALSE(ctx.lp_changed);
  EXPECT_EQ(ctx.fractional, -1);
  EXPECT_EQ(ctx.ran, 0);
  // What the phases of one cut loop share stays.
  EXPECT_EQ(ctx.tree.runs, 2);
  EXPECT_EQ(ctx.rounding_found, 1);
}

TEST(HeuristicSchedule, AnEmptyTableBringsTheBuiltInOneBack) {
  const BnbheuSchedule builtin = bnbheu_default_schedule();
  g_fake = {{"a", BnbheuPhase::kRootLp, true, false},
            {"b", BnbheuPhase::kRootLp, true, false},
            {"c", BnbheuPhase::kRootLp, true, false},
            {"d", BnbheuPhase::kRootLp, true, false}};
  const std::vector<BnbheuScheduleRow> table = fake_table(std::make_index_sequence<4>{});
  const BnbheuSchedule before = bnbheu_use_schedule(BnbheuSchedule{table.data(), table.size()});
  EXPECT_EQ(before.rows, builtin.rows);
  const BnbheuSchedule mine = bnbheu_use_schedule(BnbheuSchedule{});
  EXPECT_EQ(mine.rows, table.data());
  EXPECT_EQ(bnbheu_use_schedule(BnbheuSchedule{}).rows, builtin.rows);
}

// ---------------------------------------------------------------------------
// The built-in rows in whole solves.

struct PhaseRun {
  BnbheuPhase phase;
  std::string name;
};
// The built-in rows in the order under test, and what the search's own
// level (not a heuristic's sub-MIP) ran of them.
std::vector<BnbheuScheduleRow> g_real;
std::vector<PhaseRun> g_real_runs;

template <size_t I>
BnbheuRun recording_run(BnbheuPhaseContext* c) {
  if (c->state->is_sub_mip == 0) g_real_runs.push_back({g_real[I].phase, g_real[I].name});
  return g_real[I].run(c);
}

bool closed_gate(BnbheuPhaseContext*) { return false; }

constexpr size_t kMaxRows = 24;

template <size_t... I>
std::vector<BnbheuScheduleRow> recording_table(std::index_sequence<I...>) {
  std::vector<BnbheuScheduleRow> t;
  ((I < g_real.size() ? t.push_back({g_real[I].name, g_real[I].phase, g_real[I].gate,
                                     recording_run<I>})
                      : void()),
   ...);
  return t;
}

struct Solved {
  int status = -1;
  double objective = 0.0;
  std::vector<PhaseRun> runs;
  std::string log;
};

int collect_log(QuorvModel*, char* text, void* data) {
  static_cast<std::string*>(data)->append(text);
  return 0;
}

// p0033 solved with `rows` (the built-in rows, reordered or held back) in
// place of the built-in table.
Solved solve_p0033(std::vector<BnbheuScheduleRow> rows) {
  Solved out;
  g_real = std::move(rows);
  EXPECT_LE(g_real.size(), kMaxRows);
  const std::vector<BnbheuScheduleRow> table = recording_table(std::make_index_sequence<kMaxRows>{});
  g_real_runs.clear();
  bnbtest::ModelHolder h;
  QuorvModel* m = h.get();
  const std::string path = std::string(QUORV_SAMPLE_DIR) + "/p0033.mps";
  EXPECT_EQ(QVreadMPSFile(m, path.c_str(), 1), 0);
  QVsetModelLogfunc(m, collect_log, &out.log);
  QVsetModelIntParameter(m, QV_IPARAM_MIP_PRINTLEVEL, 2);
  {
    ScheduleScope scope(table);
    EXPECT_EQ(QVsolveMIP(m, &out.status), 0);
  }
  QVgetInfo(m, QV_DINFO_MIP_OBJ, &out.objective);
  out.runs = g_real_runs;
  return out;
}

std::vector<BnbheuScheduleRow> builtin_rows() {
  const BnbheuSchedule t = bnbheu_default_schedule();
  return std::vector<BnbheuScheduleRow>(t.rows, t.rows + t.count);
}

std::vector<std::string> runs_in(const std::vector<PhaseRun>& runs, BnbheuPhase phase) {
  std::vector<std::string> out;
  for (const PhaseRun& r : runs)
    if (r.phase == phase) out.push_back(r.name);
  return out;
}

size_t row_of(const std::vector<BnbheuScheduleRow>& rows, BnbheuPhase phase, const char* name) {
  for (size_t i = 0; i < rows.size(); ++i)
    if (rows[i].phase == phase && std::string(rows[i].name) == name) return i;
  ADD_FAILURE() << "no row " << name;
  return 0;
}

// The root LP's enumeration and rounding run in the table's order, and
// swapping their rows swaps the runs; the answer stays the optimum.
TEST(HeuristicSchedule, SwappedRowsSwapTheRunsOfAWholeSolve) {
  const Solved plain = solve_p0033(builtin_rows());
  EXPECT_EQ(plain.status, QV_STATUS_GLOBAL_OPTIMUM);
  EXPECT_NEAR(plain.objective, 3089.0, 1e-6);
  const std::vector<std::string> root = runs_in(plain.runs, BnbheuPhase::kRootLp);
  ASSERT_GE(root.size(), 2u);
  EXPECT_EQ(root[0], "enumeration");
  EXPECT_EQ(root[1], "rounding");

  std::vector<BnbheuScheduleRow> swapped = builtin_rows();
  std::swap(swapped[row_of(swapped, BnbheuPhase::kRootLp, "enumeration")],
            swapped[row_of(swapped, BnbheuPhase::kRootLp, "rounding")]);
  const Solved other = solve_p0033(swapped);
  EXPECT_EQ(other.status, QV_STATUS_GLOBAL_OPTIMUM);
  EXPECT_NEAR(other.objective, 3089.0, 1e-6);
  const std::vector<std::string> root2 = runs_in(other.runs, BnbheuPhase::kRootLp);
  ASSERT_GE(root2.size(), 2u);
  EXPECT_EQ(root2[0], "rounding");
  EXPECT_EQ(root2[1], "enumeration");
}

// A row held back by its gate never runs, in any phase; the others still do
// and the search still ends at the optimum. p0033's first incumbent is the
// rounding heuristic's ("(*SRH)") on the root LP: held back, it comes from
// elsewhere.
TEST(HeuristicSchedule, ARowHeldBackNeverRuns) {
  const Solved plain = solve_p0033(builtin_rows());
  EXPECT_NE(plain.log.find("(*SRH)"), std::string::npos) << plain.log;
  std::vector<BnbheuScheduleRow> rows = builtin_rows();
  for (BnbheuScheduleRow& r : rows)
    if (std::string(r.name) == "rounding") r.gate = closed_gate;
  const Solved s = solve_p0033(rows);
  EXPECT_EQ(s.status, QV_STATUS_GLOBAL_OPTIMUM);
  EXPECT_NEAR(s.objective, 3089.0, 1e-6);
  EXPECT_FALSE(s.runs.empty());
  for (const PhaseRun& r : s.runs) EXPECT_NE(r.name, "rounding");
  EXPECT_EQ(s.log.find("(*SRH)"), std::string::npos) << s.log;
  EXPECT_FALSE(runs_in(s.runs, BnbheuPhase::kRootLp).empty());
}

// The component split and the quick finish of the root relaxation run
// from the table too: on p0033 each runs, and held back it does not while
// the search still ends at the optimum.
TEST(HeuristicSchedule, RootFinishesRunFromTheTable) {
  struct Case {
    BnbheuPhase phase;
    const char* name;
  };
  const std::vector<Case> cases = {
      {BnbheuPhase::kComponentSplit, "component split"},
      {BnbheuPhase::kQuickFinish, "candidate"},
      {BnbheuPhase::kShortSearch, "short search"},
  };
  const Solved plain = solve_p0033(builtin_rows());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::string> ran = runs_in(plain.runs, c.phase);
    EXPECT_FALSE(ran.empty());
    for (const std::string& r : ran) EXPECT_EQ(r, c.name);
    std::vector<BnbheuScheduleRow> rows = builtin_rows();
    rows[row_of(rows, c.phase, c.name)].gate = closed_gate;
    const Solved s = solve_p0033(rows);
    EXPECT_EQ(s.status, QV_STATUS_GLOBAL_OPTIMUM);
    EXPECT_NEAR(s.objective, 3089.0, 1e-6);
    EXPECT_TRUE(runs_in(s.runs, c.phase).empty());
    EXPECT_FALSE(runs_in(s.runs, BnbheuPhase::kRootLp).empty());
  }
}

}  // namespace
