// The pass loop's phase order, run on scripted passes: each pass answers
// from a script and every call and phase report is logged, so the gates of
// the sweeps (level bits, effort limits, the extra sweep, the ends) can be
// checked call by call.
#include <gtest/gtest.h>

#include <deque>
#include <utility>
#include <map>
#include <string>
#include <vector>

#include "mip_work.h"
#include "mipbase/bbipdata.h"
#include "mipbase/bblpdata.h"
#include "pnplib/mip/mippre_passes.h"
#include "pnplib/mip/mippre_schedule.h"

namespace {

struct Script {
  std::map<std::string, std::deque<int>> answers;  // per pass, in call order; then 0
  std::vector<std::string> calls;                  // every pass call
  std::vector<std::string> reports;                // every phase report
  std::vector<int32_t> codes;                      // the phase code of each report
  std::map<std::string, std::vector<int>> args;    // first int argument per call
  int hint_once = 0;                               // column pass reports a slack candidate
  int stop_at_report = -1;                         // report index answering 5
  int progress_checks = 0;                         // progress checks between phases
};
Script* g = nullptr;

PassResult answer(const char* name, int arg = 0) {
  g->calls.push_back(name);
  g->args[name].push_back(arg);
  auto& q = g->answers[name];
  if (q.empty()) return PASS_UNCHANGED;
  const int r = q.front();
  q.pop_front();
  return as_pass_result(r);
}

using A = const MipprePassArgs&;
PassResult no_upkeep(MippreCall*, A) { return PASS_UNCHANGED; }
// The scripted passes: each answers from the script under its key; the
// names are the library's, since the phases report under them, and each
// row's phase code is kCode plus its id. The upkeep leaves the copy alone;
// the report logs the reported pass's row and the progress check counts.
constexpr int32_t kCode = 1000;
constexpr MipprePass kMockPasses[] = {
    {MIPPRE_PASS_SCALE, "sca", kCode + MIPPRE_PASS_SCALE,
     [](MippreCall*, A) { return answer("sca"); }},
    {MIPPRE_PASS_INTEGRAL_ROWS, "sp0", kCode + MIPPRE_PASS_INTEGRAL_ROWS,
     [](MippreCall*, A a) { return answer("integralize", a.scaling); }},
    {MIPPRE_PASS_IMPLIED_INTEGERS, "spi", kCode + MIPPRE_PASS_IMPLIED_INTEGERS,
     [](MippreCall*, A) { return answer("spi"); }},
    {MIPPRE_PASS_ROWS, "sp1", kCode + MIPPRE_PASS_ROWS,
     [](MippreCall*, A a) { return answer("row", a.allow_doubletons); }},
    {MIPPRE_PASS_COLUMNS, "sp1", kCode + MIPPRE_PASS_COLUMNS,
     [](MippreCall* c, A) {
       if (g->hint_once != 0) {
         c->state.column_pass_hint = 1;
         g->hint_once = 0;
       }
       return answer("column", c->state.extra_sweep);
     }},
    {MIPPRE_PASS_NORMALIZE, "normalize", kCode + MIPPRE_PASS_NORMALIZE,
     [](MippreCall*, A a) { return answer("normalize", a.integral_only); }},
    {MIPPRE_PASS_BOUNDS, "spb", kCode + MIPPRE_PASS_BOUNDS,
     [](MippreCall*, A a) { return answer(a.coefficients != 0 ? "propagate-coe" : "propagate"); }},
    {MIPPRE_PASS_IMPLIED_BOUNDS, "spb", kCode + MIPPRE_PASS_IMPLIED_BOUNDS,
     [](MippreCall*, A) { return answer("implied"); }},
    {MIPPRE_PASS_KNAPSACK, "spk", kCode + MIPPRE_PASS_KNAPSACK,
     [](MippreCall*, A) { return answer("knapsack"); }},
    {MIPPRE_PASS_GUB_ROWS, "spg", kCode + MIPPRE_PASS_GUB_ROWS,
     [](MippreCall*, A a) { return answer("spg", a.limit); }},
    {MIPPRE_PASS_EQUALITIES, "spe", kCode + MIPPRE_PASS_EQUALITIES,
     [](MippreCall*, A a) { return answer("spe", a.direction); }},
    {MIPPRE_PASS_DUAL, "spd", kCode + MIPPRE_PASS_DUAL,
     [](MippreCall*, A) { return answer("spd"); }},
    {MIPPRE_PASS_DUPLICATE_COLUMNS, "dcp", kCode + MIPPRE_PASS_DUPLICATE_COLUMNS,
     [](MippreCall*, A a) { return answer("dcp", a.idle); }},
    {MIPPRE_PASS_DUPLICATE_ROWS, "drp", kCode + MIPPRE_PASS_DUPLICATE_ROWS,
     [](MippreCall*, A) { return answer("drp"); }},
    {MIPPRE_PASS_AGGREGATION, "sp4", kCode + MIPPRE_PASS_AGGREGATION,
     [](MippreCall*, A) { return answer("sp4"); }},
    {MIPPRE_PASS_ELIMINATION, "eli", kCode + MIPPRE_PASS_ELIMINATION,
     [](MippreCall*, A a) { return answer("eli", a.allow_vub_rows); }},
    {MIPPRE_PASS_PROBING, "pro", kCode + MIPPRE_PASS_PROBING,
     [](MippreCall*, A a) { return answer("pro", a.lift_mode); }},
    {MIPPRE_PASS_VARIABLE_BOUND_ROWS, "coe", kCode + MIPPRE_PASS_VARIABLE_BOUND_ROWS,
     [](MippreCall*, A) { return answer("vbr"); }},
    {MIPPRE_PASS_COEFFICIENTS, "coe", kCode + MIPPRE_PASS_COEFFICIENTS,
     [](MippreCall*, A) { return answer("coe"); }},
    {MIPPRE_PASS_GUB_CONFLICT, "sgc", kCode + MIPPRE_PASS_GUB_CONFLICT,
     [](MippreCall*, A) { return answer("sgc"); }},
    {MIPPRE_PASS_GUB_MEMBERSHIP, "sg2", kCode + MIPPRE_PASS_GUB_MEMBERSHIP,
     [](MippreCall*, A) { return answer("sg2"); }},
    {MIPPRE_PASS_GUB_SET_ROWS, "sg3", kCode + MIPPRE_PASS_GUB_SET_ROWS,
     [](MippreCall*, A) { return answer("sg3"); }},
    {MIPPRE_PASS_VARIABLE_BOUNDS, "sp3", kCode + MIPPRE_PASS_VARIABLE_BOUNDS,
     [](MippreCall*, A) { return answer("sp3"); }},
    {MIPPRE_PASS_VARIABLE_BOUNDS_END, "sp3", kCode + MIPPRE_PASS_VARIABLE_BOUNDS_END,
     [](MippreCall*, A) { return answer("sp3-finish"); }},
    {MIPPRE_PASS_UNIT_RANGES, "unit ranges", kCode + MIPPRE_PASS_UNIT_RANGES,
     [](MippreCall*, A) { return answer("shift"); }},
    {MIPPRE_UPKEEP_COMPACT_COLUMNS, "compact columns", 0, no_upkeep},
    {MIPPRE_UPKEEP_COMPACT_ROWS, "compact rows", 0, no_upkeep},
    {MIPPRE_UPKEEP_TRANSPOSE_ROWS, "transpose rows", 0, no_upkeep},
    {MIPPRE_UPKEEP_CLASSIFY_ROWS, "classify rows", 0, no_upkeep},
    {MIPPRE_UPKEEP_CLASSIFY_COLUMNS, "classify columns", 0, no_upkeep},
    {MIPPRE_UPKEEP_RECOMPUTE_STALE_ROWS, "recompute stale rows", 0, no_upkeep},
    {MIPPRE_UPKEEP_CLEAR_GUB_MARKS, "clear GUB marks", 0, no_upkeep},
    {MIPPRE_UPKEEP_REPORT, "report", 0,
     [](MippreCall* c, A a) {
       g->reports.push_back(c->schedule[a.reported].name);
       g->codes.push_back(c->schedule[a.reported].code);
       return static_cast<int>(g->reports.size()) - 1 == g->stop_at_report ? PASS_STOP_TIME
                                                                            : PASS_UNCHANGED;
     }},
    {MIPPRE_UPKEEP_PROGRESS, "progress", 0,
     [](MippreCall*, A) {
       ++g->progress_checks;
       return PASS_UNCHANGED;
     }},
};
static_assert(mippre_pass_table_in_order(kMockPasses, sizeof kMockPasses / sizeof kMockPasses[0]));

struct LoopRun {
  PassResult result = PASS_UNCHANGED;
  int32_t changed = 0;
  MippreSweepState state{};
};

LoopRun run(Script* s, int32_t level, int first_run = 0, int final_run = 1,
            int first_of_two_runs = 0,
            const std::vector<MippreSweepPhase>* phases = nullptr) {
  g = s;
  MipPresolveWork work{};
  PresolveCounts stats{10, 10, 5, 0, 30};
  int32_t gub_stale = 1;
  LoopRun out;
  MippreCall c{kMockPasses, &work, nullptr, nullptr, nullptr, nullptr, level, 100, 0, -1,
               &out.changed, &stats, 0, nullptr, Timestamp{}, first_run, &gub_stale, 1,
               final_run, first_of_two_runs, 1};
  if (phases != nullptr) {
    c.phases = phases->data();
    c.nphases = static_cast<int32_t>(phases->size());
  }
  out.result = runMIPPresolvePasses(&c);
  out.state = c.state;
  g = nullptr;
  return out;
}

std::vector<std::string> calls_of(const Script& s, const std::vector<std::string>& names) {
  std::vector<std::string> out;
  for (const std::string& c : s.calls)
    for (const std::string& n : names)
      if (c == n) out.push_back(c);
  return out;
}

// With only integer rows on and nothing found, two sweeps run: the first
// switches the GUB stage on and runs the integer-row step once, the second
// sees both settled. Every phase of a sweep appears in its order.
TEST(MipPassLoop, QuietModelRunsTwoSweepsInOrder) {
  Script s;
  const LoopRun r = run(&s, MIPPRE_LEVEL_INT_ROWS);
  EXPECT_EQ(r.result, 0);
  EXPECT_EQ(r.state.sweep, 2);
  const std::vector<std::string> sweep0 = {"row",  "column", "propagate", "knapsack",
                                           "spe",  "spe",    "integralize", "sp4", "sp3"};
  const std::vector<std::string> sweep1 = {"row", "column", "implied", "knapsack", "spe",
                                           "spe", "sp4",    "sp3"};
  std::vector<std::string> want = {"integralize", "normalize"};
  want.insert(want.end(), sweep0.begin(), sweep0.end());
  want.insert(want.end(), sweep1.begin(), sweep1.end());
  want.push_back("sp3-finish");
  want.push_back("normalize");
  EXPECT_EQ(s.calls, want);
  EXPECT_TRUE(s.reports.empty());
}

// The sweep runs the phases of its table in table order: two rows swapped
// run swapped, a row left out does not run, and the library's table is the
// one a call without its own walks.
TEST(MipPassLoop, SweepFollowsItsPhaseTable) {
  struct Case {
    const char* first;
    const char* second;  // swapped with first; nullptr: first left out
    std::vector<std::string> sweep;  // the calls of each of the two sweeps
  };
  const Case cases[] = {
      {nullptr, nullptr, {"bound", "knapsack", "spe", "spe", "sp4", "sp3"}},
      {"sp4", "sp3", {"bound", "knapsack", "spe", "spe", "sp3", "sp4"}},
      {"spb", "spe", {"spe", "spe", "bound", "knapsack", "sp4", "sp3"}},
      {"spe", nullptr, {"bound", "knapsack", "sp4", "sp3"}},
  };
  const MippreSweepPhase* library = mippre_sweep_phases();
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(k.first != nullptr ? k.first : "library") + " " +
                 (k.second != nullptr ? k.second : "-"));
    std::vector<MippreSweepPhase> table(library, library + mippre_sweep_phase_count());
    auto row = [&table](const char* name) {
      for (size_t i = 0; i < table.size(); ++i)
        if (std::string(table[i].name) == name) return i;
      ADD_FAILURE() << "no phase " << name;
      return size_t{0};
    };
    if (k.first != nullptr && k.second != nullptr)
      std::swap(table[row(k.first)], table[row(k.second)]);
    if (k.first != nullptr && k.second == nullptr) table.erase(table.begin() + row(k.first));
    Script s;
    run(&s, MIPPRE_LEVEL_INT_ROWS, 0, 1, 0, k.first != nullptr ? &table : nullptr);
    std::vector<std::string> got;
    const std::vector<std::string> watched = {"propagate", "implied", "knapsack", "spe", "sp4", "sp3"};
    for (const std::string& c : calls_of(s, watched))
      got.push_back(c == "propagate" || c == "implied" ? "bound" : c);
    std::vector<std::string> want = k.sweep;
    want.insert(want.end(), k.sweep.begin(), k.sweep.end());
    EXPECT_EQ(got, want);
  }
}

// A row of a scripted table: notes its name, whether its gate was open and
// the progress checks so far; the first row asks for another sweep once.
int g_again_asked = 0;
PassResult note_phase(MippreCall* c, const char* name, bool open) {
  g->calls.push_back(std::string(name) + (open ? "" : " shut") + " " +
                     std::to_string(g->progress_checks));
  if (std::string(name) == "asks again" && g_again_asked++ == 0) c->state.again = 1;
  return MIPPRE_PHASE_GO_ON;
}

// The gate of a row: its level bit and its rules. A quiet row stands aside
// once an earlier row asked for another sweep, an upkeep row is then called
// with its gate shut, a row whose bit the level lacks does not run, and a
// progress check follows a row that asks for one whether it ran or not.
TEST(MipPassLoop, PhaseRowsFollowTheirGates) {
  constexpr uint32_t kQuiet = MIPPRE_PHASE_QUIET;
  const std::vector<MippreSweepPhase> table = {
      {"asks again", 0, 0, [](MippreCall* c, bool o) { return note_phase(c, "asks again", o); }},
      {"quiet", 0, kQuiet, [](MippreCall* c, bool o) { return note_phase(c, "quiet", o); }},
      {"upkeep", 0, kQuiet | MIPPRE_PHASE_UPKEEP,
       [](MippreCall* c, bool o) { return note_phase(c, "upkeep", o); }},
      {"gub", MIPPRE_LEVEL_GUB, 0, [](MippreCall* c, bool o) { return note_phase(c, "gub", o); }},
      {"coefficients", MIPPRE_LEVEL_COEFFICIENTS, kQuiet | MIPPRE_PHASE_CHECK_AFTER,
       [](MippreCall* c, bool o) { return note_phase(c, "coefficients", o); }},
      {"last", 0, 0, [](MippreCall* c, bool o) { return note_phase(c, "last", o); }},
  };
  Script s;
  g_again_asked = 0;
  run(&s, MIPPRE_LEVEL_COEFFICIENTS, 0, 1, 0, &table);
  std::vector<std::string> got;
  for (const std::string& c : s.calls)
    if (c.find(' ') != std::string::npos) got.push_back(c);
  const std::vector<std::string> want = {
      "asks again 0", "upkeep shut 0", "last 1",                          // the first sweep
      "asks again 1", "quiet 1", "upkeep 1", "coefficients 1", "last 2",  // the second
  };
  EXPECT_EQ(got, want);
}

// A productive phase makes the later ones of its sweep stand aside and asks
// for another sweep; its report gives the name and phase code of the pass's
// row.
TEST(MipPassLoop, ProductivePhasesAreReportedAndRepeatTheSweep) {
  struct Case {
    const char* pass;
    const char* phase;
    MipprePassId row;
    int32_t level;
  };
  const Case cases[] = {
      {"propagate", "spb", MIPPRE_PASS_BOUNDS, MIPPRE_LEVEL_INT_ROWS},
      {"knapsack", "spk", MIPPRE_PASS_KNAPSACK, MIPPRE_LEVEL_INT_ROWS},
      {"spe", "spe", MIPPRE_PASS_EQUALITIES, MIPPRE_LEVEL_INT_ROWS},
      {"sp4", "sp4", MIPPRE_PASS_AGGREGATION, MIPPRE_LEVEL_INT_ROWS},
      {"sp3", "sp3", MIPPRE_PASS_VARIABLE_BOUNDS, MIPPRE_LEVEL_INT_ROWS},
      {"dcp", "dcp", MIPPRE_PASS_DUPLICATE_COLUMNS,
       MIPPRE_LEVEL_INT_ROWS | MIPPRE_LEVEL_DUPLICATES},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.pass);
    Script s;
    s.answers[k.pass] = {1};
    const LoopRun r = run(&s, k.level);
    EXPECT_EQ(r.result, 1);
    ASSERT_EQ(s.reports.size(), 1u);
    EXPECT_EQ(s.reports[0], k.phase);
    EXPECT_EQ(s.codes[0], kCode + k.row);
    EXPECT_GE(r.state.sweep, 2);
  }
}

// The bound slot: the full bound pass on the first call and every tenth,
// the implied-bound step in between; "dcp" finding nothing three times is
// not called again; a productive elimination gives it one more try.
TEST(MipPassLoop, EffortLimits) {
  Script s;
  // Keep the sweeps going with the row pass reporting a removed column.
  s.answers["row"] = std::deque<int>(25, 0);
  for (int i = 0; i < 12; ++i) s.answers["row"][2 * i] = 2;  // each sweep: 2, then 0
  run(&s, MIPPRE_LEVEL_INT_ROWS);
  const auto slot = calls_of(s, {"propagate", "implied"});
  ASSERT_GE(slot.size(), 11u);
  EXPECT_EQ(slot[0], "propagate");
  for (size_t i = 1; i < 10; ++i) EXPECT_EQ(slot[i], "implied") << i;
  EXPECT_EQ(slot[10], "propagate");

  Script d;
  const int32_t dup = MIPPRE_LEVEL_INT_ROWS | MIPPRE_LEVEL_DUPLICATES;
  d.answers["sp3"] = {1, 1, 1, 1, 1};  // five more sweeps
  run(&d, dup);
  EXPECT_EQ(d.args["dcp"], (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(d.args["drp"].size(), 3u);

  Script e;
  e.answers["sp3"] = {1, 1, 1, 1, 1, 1};
  e.answers["eli"] = {0, 0, 0, 0, 0, 0, 1};
  run(&e, dup | MIPPRE_LEVEL_ELIMINATION);
  ASSERT_GE(e.args["dcp"].size(), 4u);
  EXPECT_EQ(e.args["dcp"][3], 1);  // idle count lowered to 1 by the elimination
}

// Results that end the call at once.
TEST(MipPassLoop, StopsAndFailures) {
  struct Case {
    const char* pass;
    int answer;
    int want;
    const char* productive = nullptr;  // a pass answering 1 first
  };
  const Case cases[] = {
      {"column", -1 - 12, -2},  // beyond -n: unbounded
      {"column", -1 - 3, -1},   // a column proves infeasibility
      {"row", -5, -1},
      {"row", -1 - 12, -1},     // row 12 of 10 columns: infeasible, not unbounded
      {"propagate", 3, 3},
      {"spe", -1, -1},
      {"sp3", 3, 3},
      {"shift", 3, 3, "propagate"},  // the unit-range shift's full undo stack
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(k.pass) + " " + std::to_string(k.answer));
    Script s;
    s.answers[k.pass] = {k.answer};
    if (k.productive != nullptr) s.answers[k.productive] = {1};
    EXPECT_EQ(run(&s, MIPPRE_LEVEL_INT_ROWS).result, k.want);
  }
  // A report answering "time limit" ends the sweeps and the call.
  Script t;
  t.answers["propagate"] = {1};
  t.stop_at_report = 0;
  EXPECT_EQ(run(&t, MIPPRE_LEVEL_INT_ROWS).result, PASS_STOP_TIME);
  EXPECT_TRUE(calls_of(t, {"sp3-finish"}).empty());
}

// A slack candidate reported by the column pass earns one extra sweep that
// allows the substitution and forces the full bound pass; "spg" gets the
// effort limit -1 without limits and 10000 before any productive call.
TEST(MipPassLoop, ExtraSweepAndGubLimits) {
  Script s;
  s.hint_once = 1;
  run(&s, MIPPRE_LEVEL_INT_ROWS);
  const std::vector<int>& allow = s.args["column"];
  ASSERT_GE(allow.size(), 2u);
  EXPECT_EQ(allow.front(), 0);
  EXPECT_EQ(allow.back(), 1);
  EXPECT_EQ(calls_of(s, {"propagate"}).size(), 2u);

  Script a;
  run(&a, MIPPRE_LEVEL_INT_ROWS | MIPPRE_LEVEL_GUB | MIPPRE_LEVEL_NO_LIMITS);
  ASSERT_FALSE(a.args["spg"].empty());
  EXPECT_EQ(a.args["spg"][0], -1);
  Script b;
  run(&b, MIPPRE_LEVEL_INT_ROWS | MIPPRE_LEVEL_GUB | MIPPRE_LEVEL_DUPLICATES);
  ASSERT_FALSE(b.args["spg"].empty());
  EXPECT_EQ(b.args["spg"][0], 10000);
}

// Probing, scripted to find nothing, runs at least once; the first run's
// closing stage runs the implied-integer step.
TEST(MipPassLoop, ProbingAndClosingStage) {
  Script s;
  run(&s, MIPPRE_LEVEL_INT_ROWS | MIPPRE_LEVEL_PROBING, 1);
  EXPECT_GE(calls_of(s, {"pro"}).size(), 1u);
  EXPECT_FALSE(calls_of(s, {"spi"}).empty());
  Script q;
  q.answers["spi"] = {0, 1};  // the in-sweep try finds nothing, the closing one a column
  run(&q, MIPPRE_LEVEL_INT_ROWS, 1);
  ASSERT_FALSE(q.reports.empty());
  EXPECT_EQ(q.reports.back(), "spi");
}

// The preparation of the first call on a real copy: x0 integer (its bounds
// and cost from the table) beside a continuous x1 in x0 + x1 >= -10. Integer
// columns with huge bounds stay integer; a column of infinite cost goes to
// the bound it favours when that bound is 0 and proves the model unbounded
// when it is infinite.
TEST(MipPassLoop, PreparationOfColumns) {
  struct Case {
    double cost, lo, up;
    int sense;
    int want;
    bool removed;
  };
  const Case cases[] = {
      {1, 1e8, 1e9, 1, 0, false},
      {1e40, 0, 5, 1, 1, true},       // minimised: sits at its lower bound 0
      {1e40, -1e30, 5, 1, -2, false}, // ... which is infinite
      {1e40, -5, 0, -1, 1, true},     // maximised: its upper bound 0
      {-1e40, 0, 5, 1, 0, true},      // favours 5: the passes fix it there
      {1, 3, 3, 1, 1, true},          // fixed
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.cost);
    SCOPED_TRACE(k.lo);
    presolvetest::MipWork m(
        presolvetest::WorkLp{k.sense, "G", {-10}, {{k.cost, k.lo, k.up, {{0, 1}}}, {1, 0, 10, {{0, 1}}}}},
        {0});
    std::vector<uint8_t> marks(8, 0);
    m.w.col_mark = marks.data();
    std::vector<double> dscratch(64);
    std::vector<int32_t> iscratch(64);
    int32_t changed = 0, gub_stale = 1;
    m.counts.int_cols = 1;
    MippreCall c{mippre_default_schedule(), &m.w, &m.params_, &m.pw.record_, dscratch.data(),
                 iscratch.data(), 0, 100, 0, -1, &changed, &m.counts, 1, m.pw.model(),
                 Timestamp{}, 1, &gub_stale, 0, 1, 0, 1};
    const int r = runMIPPresolvePasses(&c);
    if (k.want < 0) {
      EXPECT_EQ(r, k.want);
      continue;
    }
    EXPECT_GE(r, k.want);
    EXPECT_EQ(m.w.col_nrows[0] < 0, k.removed);
    EXPECT_EQ(m.w.intdata->nint, 1);
    EXPECT_GE(m.w.intdata->col_to_int[0], 0);
  }
}

}  // namespace

// The elimination pass's fill limit: a model with quadratic or cone data
// gets 100 + (fill - 100) / 10 once the limit exceeds 100.
TEST(MipPassLoop, EliminationFillLimitWithQuadraticData) {
  struct Case {
    int32_t fill, qc_nnz, cones, want;
  };
  const Case cases[] = {{1000, 1, 0, 190}, {1000, 0, 0, 1000}, {1000, 0, 2, 190},
                        {100, 1, 0, 100},  {155, 1, 0, 105}};
  for (const Case& k : cases) {
    SCOPED_TRACE(std::to_string(k.fill) + " " + std::to_string(k.qc_nnz) + " " +
                 std::to_string(k.cones));
    Script s;
    g = &s;
    BbLpData lp{};
    lp.qc_nnz = k.qc_nnz;
    lp.ncones = k.cones;
    MipPresolveWork work{};
    work.lp = &lp;
    PresolveCounts stats{10, 10, 5, 0, 30};
    int32_t gub_stale = 1, changed = 0;
    MippreCall c{kMockPasses, &work, nullptr, nullptr, nullptr, nullptr, MIPPRE_LEVEL_INT_ROWS,
                 k.fill, 0, -1, &changed, &stats, 0, nullptr, Timestamp{}, 0, &gub_stale, 1, 1,
                 0, 1};
    runMIPPresolvePasses(&c);
    g = nullptr;
    EXPECT_EQ(c.fill_used, k.want);
  }
}
