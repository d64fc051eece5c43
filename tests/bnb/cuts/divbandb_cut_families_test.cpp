// The cut table drives the runs: the separation stages, the integer-row
// dispatcher and the row entries run the families of their stage in the
// table's order, under the rules of their rows, so a reordered or shortened
// table reorders or drops the runs; rows that share a tag agree on what the
// tag means.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "bnb/cuts/divbandb_add_cut.h"
#include "bnb/cuts/divbandb_cut_families.h"
#include "bnb/cuts/divbandb_disaggregation_pass.h"
#include "bnb/cuts/divbandb_integer_row.h"
#include "bnb/cuts/divbandb_row_cut_entry.h"
#include "bnb/cuts/divbandb_separation_stages.h"
#include "bnb/cuts/divbandb_tree_cut_pass.h"
#include "bnb/cuts/divbandb_workspace.h"
#include "bnb/search/bandb_state.h"
#include "bnb_test_model.h"
#include "clib/base/model.h"
#include "mipbase/bblpdata.h"
#include "mipbase/mip_level_bits.h"

namespace {

using bnbtest::Col;
using bnbtest::Lp;
using bnbtest::Row;

constexpr int32_t kAllCutBits = 0x7ffe;

// What the stubs saw: the family's name, the row of the walk and the round.
thread_local std::vector<std::string> g_runs;
// The family whose stub reports a filed cut.
thread_local const char* g_takes = nullptr;

CutRunResult record(BnbState*, CutFamilyCall* call) {
  std::string run = call->row->name;
  if (call->lp_row >= 0) run += "@" + std::to_string(call->lp_row);
  if (call->repeat_index != 0) run += "#" + std::to_string(call->repeat_index);
  g_runs.push_back(run);
  const bool takes = g_takes != nullptr && std::strcmp(call->row->name, g_takes) == 0;
  if (takes && call->int_row != nullptr) {
    // An integer-row builder: the cut sum x <= 0.5 over the row, which the
    // dispatcher's point (every entry 0.5) violates.
    IntRowCall& r = *call->int_row;
    for (int32_t i = 0; i < r.n; ++i) r.cut[i] = 1.0;
    r.rhs = 0.5;
    r.dir = 1;
  }
  return takes ? CUT_RUN_TAKEN : CUT_RUN_NOTHING;
}

// The library's rows with every family replaced by the recorder, in the
// order given by reorder (which may also drop rows).
struct StubTable {
  std::vector<CutFamilyRow> rows;
  CutFamilyTable before{};
  template <class F>
  explicit StubTable(F reorder) {
    const CutFamilyTable t = divbandb_default_cut_family_table();
    rows.assign(t.rows, t.rows + t.count);
    for (CutFamilyRow& r : rows)
      if (r.run != nullptr) r.run = record;
    reorder(rows);
    before = divbandb_use_cut_family_table({rows.data(), static_cast<int32_t>(rows.size())});
    g_runs.clear();
    g_takes = nullptr;
  }
  ~StubTable() { (void)divbandb_use_cut_family_table(before); }
};

void keep(std::vector<CutFamilyRow>&) {}
void reverse(std::vector<CutFamilyRow>& rows) { std::reverse(rows.begin(), rows.end()); }
auto drop(const char* name) {
  return [name](std::vector<CutFamilyRow>& rows) {
    std::erase_if(rows, [name](const CutFamilyRow& r) { return std::strcmp(r.name, name) == 0; });
  };
}

std::vector<std::string> reversed(std::vector<std::string> v) {
  std::reverse(v.begin(), v.end());
  return v;
}

// Two rows of two binaries each.
Lp two_binary_rows() {
  const Col B{0, 1, 0, 'B'};
  Lp lp;
  lp.cols = {B, B, B, B};
  lp.rows = {Row{'L', 1, {{0, 1.0}, {1, 1.0}}}, Row{'L', 1, {{2, 1.0}, {3, 1.0}}}};
  return lp;
}

// A state over a model with the given point and row classes, with a
// workspace whose row order is the rows' own (unless the test reorders
// it). By default the model of two_binary_rows: row 0 is visited by stage
// A, row 1 (a mixed row) ends its walk and is left to stage B.
struct PassState {
  bnbtest::ModelHolder h;
  BnbState s{};
  CutWorkspace ws{};
  CutFamilyCounts counts{};
  BestCutSlot slot{};
  std::vector<int32_t> slot_index = std::vector<int32_t>(100);
  std::vector<double> slot_value = std::vector<double>(100);
  std::vector<double> x;
  std::vector<int32_t> iwork = std::vector<int32_t>(16);
  std::vector<double> dwork = std::vector<double>(16);
  std::vector<uint8_t> row_type;
  bool ok = false;
  PassState() : PassState(two_binary_rows(), {0.5, 0.5, 0.5, 0.5}, {RC_UNCLASSIFIED, RC_MIXED}) {}
  PassState(const Lp& lp, std::vector<double> point, std::vector<uint8_t> classes)
      : x(std::move(point)), row_type(std::move(classes)) {
    EXPECT_EQ(bnbtest::load(h.get(), lp), 0);
    EXPECT_EQ(bandb_state_init(&s, h.get(), nullptr, h.get()->MIPPam, Timestamp{0, 0}, 0, 0,
                               Timestamp{0, 0}, nullptr),
              0);
    ok = divbandb_cut_workspace_init(&ws, &s, 10) == 1;
    if (!ok) return;
    for (int32_t i = 0; i < s.lp.nrows; ++i) ws.row_order[i] = i;
    if (s.lp.row_type != nullptr)
      std::copy(row_type.begin(), row_type.end(), s.lp.row_type);
    else
      s.lp.row_type = row_type.data();
    slot.index = slot_index.data();
    slot.value = slot_value.data();
    slot.capacity = 100;
  }
  ~PassState() {
    if (s.lp.row_type == row_type.data()) s.lp.row_type = nullptr;
    if (ok) divbandb_cut_workspace_free(&ws);
    bandb_state_free(&s);
  }
  SeparationStageArgs args() {
    SeparationStageArgs a{};
    a.ctx.ws = &ws;
    a.ctx.counts = &counts;
    a.ctx.holder = &slot;
    a.ctx.x = x.data();
    a.ctx.threshold = 0.01;
    a.ctx.cut_level = kAllCutBits;
    a.room = 100;
    a.knap_rows = 1;
    a.gub_allowed = 1;
    a.at_root = 1;
    a.agg_limit = -1;
    a.iwork = iwork.data();
    a.dwork = dwork.data();
    return a;
  }
  std::vector<std::string> stage_a(int32_t cut_level = kAllCutBits) {
    SeparationStageArgs a = args();
    a.ctx.cut_level = cut_level;
    int32_t added = 0;
    int error = 0;
    EXPECT_EQ(divbandb_separation_stage_a(&s, &a, &added, &error), 1);
    EXPECT_EQ(error, 0);
    return g_runs;
  }
};

// Stage A on row 0, the families after its rows, then stage B on row 1 and
// its two repeat rounds (the first is skipped: no aggregate was met).
const std::vector<std::string> kStructure = {"GUB covers", "cliques", "dominance"};
const std::vector<std::string> kRowA = {"one-binary rows@0", "binary rows@0",
                                        "plant location@0", "row candidates@0"};
const std::vector<std::string> kAfterRows = {"disaggregation rows", "disaggregation columns"};
const std::vector<std::string> kRowB = {"one-binary rows@1", "row entry@1", "aggregation@1"};

std::vector<std::string> join(std::initializer_list<std::vector<std::string>> parts) {
  std::vector<std::string> all;
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

TEST(CutFamilyTable, SeparationStagesRunTheTableInOrder) {
  const std::vector<std::string> repeats = {"aggregation@1#2", "aggregation@1#3"};
  {
    StubTable t(keep);
    PassState p;
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.stage_a(),
              join({kStructure, kRowA, kAfterRows, {"flow paths"}, kRowB, repeats}));
  }
  {
    // Reversed rows: every stage runs its families the other way round.
    StubTable t(reverse);
    PassState p;
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.stage_a(), join({reversed(kStructure), reversed(kRowA), reversed(kAfterRows),
                                 {"flow paths"}, reversed(kRowB), repeats}));
  }
  {
    // A dropped row no longer runs.
    StubTable t(drop("plant location"));
    PassState p;
    ASSERT_TRUE(p.ok);
    const std::vector<std::string> runs = p.stage_a();
    EXPECT_EQ(std::count(runs.begin(), runs.end(), "plant location@0"), 0);
    EXPECT_EQ(std::count(runs.begin(), runs.end(), "row candidates@0"), 1);
  }
}

TEST(CutFamilyTable, StageRulesFollowTheRows) {
  {
    // A family that files on a row ends the row's families.
    StubTable t(keep);
    g_takes = "binary rows";
    PassState p;
    ASSERT_TRUE(p.ok);
    const std::vector<std::string> runs = p.stage_a();
    EXPECT_EQ(std::count(runs.begin(), runs.end(), "binary rows@0"), 1);
    EXPECT_EQ(std::count(runs.begin(), runs.end(), "plant location@0"), 0);
    EXPECT_EQ(std::count(runs.begin(), runs.end(), "row candidates@0"), 0);
  }
  {
    // With the GUB bit alone the stage ends after the cliques; families
    // whose bit is off do not run.
    StubTable t(keep);
    PassState p;
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.stage_a(MIPCUT_GUB), (std::vector<std::string>{"GUB covers", "cliques"}));
  }
  {
    // Moved to the head of its stage the dominance family runs first, and
    // the cliques keep ending the stage.
    StubTable t([](std::vector<CutFamilyRow>& rows) {
      auto wh = std::find_if(rows.begin(), rows.end(), [](const CutFamilyRow& r) {
        return r.tag != nullptr && std::strcmp(r.tag, CUT_TAG_WH) == 0;
      });
      std::rotate(rows.begin(), wh, wh + 1);
    });
    PassState p;
    ASSERT_TRUE(p.ok);
    const std::vector<std::string> runs = p.stage_a(kAllCutBits);
    ASSERT_GE(runs.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(runs.begin(), runs.begin() + 3),
              (std::vector<std::string>{"dominance", "GUB covers", "cliques"}));
  }
}

// The violation of the candidate the flow cover stub leaves in the entry's
// record: y + z <= 1.5 over the columns 1 and 2 (0: none).
thread_local double g_flow_violation = 0.0;

CutRunResult flow_candidate(BnbState* s, CutFamilyCall* call) {
  (void)record(s, call);
  if (g_flow_violation <= 0.0) return CUT_RUN_NOTHING;
  BestCutSlot* h = call->row_entry->holder;
  h->nnz = 2;
  h->index[0] = 1;
  h->index[1] = 2;
  h->value[0] = h->value[1] = 1.0;
  h->rhs = 1.5;
  h->sense = 1;
  h->violation = g_flow_violation;
  std::strcpy(h->tag, CUT_TAG_FLOW);
  return CUT_RUN_TAKEN;
}

// Stage A's integer-row step on x + 4 z = 6 (x continuous in [0, 10] at 3,
// its variable upper bound through y at 0.5, z at 0.5), ahead of a mixed
// row that ends the walk: the flow cover entry in the first orientation,
// then the integer-row families on the row rewritten through its bounds in
// each orientation, all into one record, which is filed once. The
// row-as-given stage of the dispatcher runs once per rewritten row (the
// entry's own dispatcher turn is a stub here), so its count tells how many
// orientations were rewritten.
TEST(CutFamilyTable, RowCandidatesShareOneRecord) {
  struct Case {
    const char* name;
    uint8_t row_class;
    double flow_violation;
    bool entry_runs;
    int32_t rewritten;
    int32_t filed;
  };
  const std::vector<Case> cases = {
      {"no candidate: both orientations rewritten", RC_UNCLASSIFIED, 0.0, true, 2, 0},
      {"a candidate at the threshold or below files nothing", RC_UNCLASSIFIED, 0.005, true, 2, 0},
      // The rewrite of the first orientation still runs after the flow
      // cover's candidate, into the same record; the second is left out.
      {"a candidate above the threshold", RC_UNCLASSIFIED, 0.5, true, 1, 1},
      {"no flow cover entry on a pure binary class", RC_GLB, 0.5, false, 2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StubTable t([](std::vector<CutFamilyRow>& rows) {
      for (CutFamilyRow& r : rows) {
        if (std::strcmp(r.name, "row candidates") == 0) r.run = divbandb_run_row_candidates;
        if (r.stage == CUT_STAGE_ROW_ENTRY && std::strcmp(r.name, "flow cover") == 0)
          r.run = flow_candidate;
      }
    });
    g_flow_violation = c.flow_violation;
    Lp lp;
    lp.cols = {Col{0, 10, 0, 'C'}, Col{0, 1, 0, 'B'}, Col{0, 1, 0, 'B'}};
    lp.rows = {Row{'E', 6, {{0, 1}, {2, 4}}}, Row{'L', 12, {{0, 1}, {1, 1}, {2, 1}}}};
    PassState p(lp, {3, 0.5, 0.5}, {c.row_class, RC_MIXED});
    ASSERT_TRUE(p.ok);
    p.ws.row_rhs[0] = 6;
    p.ws.row_rhs[1] = 12;
    p.ws.vub_link[0] = 2;  // y
    std::vector<double> ds(400);
    std::vector<int32_t> is(400);
    SeparationStageArgs a = p.args();
    a.ctx.dscratch = ds.data();
    a.ctx.dscratch_len = 400;
    a.ctx.iscratch = is.data();
    a.ctx.iscratch_len = 400;
    int32_t added = 0;
    int error = 0;
    ASSERT_EQ(divbandb_separation_stage_a(&p.s, &a, &added, &error), 1);
    EXPECT_EQ(error, 0);
    const std::vector<std::string>& runs = g_runs;
    const auto last_flow = std::find(runs.rbegin(), runs.rend(), "flow cover@0");
    const auto first_rewrite = std::find(runs.begin(), runs.end(), "knapsack cover");
    EXPECT_EQ(last_flow != runs.rend(), c.entry_runs);
    if (c.entry_runs && first_rewrite != runs.end()) {
      EXPECT_LT(runs.rend() - last_flow, first_rewrite - runs.begin() + 1);
    }
    EXPECT_EQ(std::count(runs.begin(), runs.end(), "knapsack cover"), c.rewritten);
    EXPECT_EQ(added, c.filed);
    EXPECT_EQ(p.counts.count[CUTF_FLOW], c.filed);
    EXPECT_EQ(p.ws.row_bytes[0], c.filed);
  }
  g_flow_violation = 0.0;
}

// Stage A on x continuous in [0, 10] at 3 and two switch rows x <= 10 y1,
// x <= 10 y2 (y1 at 0.6, y2 at 0.3), behind a mixed row that the walks
// visit first; x's link names y1. With no cut filed the repeat preparation
// moves the link to y2 when the y2 row comes later, and stage B runs once
// more with repeat index 1; with the y2 row first nothing moves.
TEST(CutFamilyTable, AMovedLinkRepeatsStageB) {
  struct Case {
    const char* name;
    bool y2_row_first;
    bool repeats;
    int32_t want_link;
  };
  const std::vector<Case> cases = {
      {"later row with the smaller binary", false, true, 3},
      {"smaller binary in an earlier row", true, false, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Lp lp;
    lp.cols = {Col{0, 10, 0, 'C'}, Col{0, 1, 0, 'B'}, Col{0, 1, 0, 'B'}};
    const Row r1{'L', 0, {{0, 1}, {1, -10}}}, r2{'L', 0, {{0, 1}, {2, -10}}};
    const Row mixed{'L', 5, {{0, 1}, {1, 1}, {2, 1}}};
    lp.rows = c.y2_row_first ? std::vector<Row>{r2, r1, mixed} : std::vector<Row>{r1, r2, mixed};
    StubTable t(keep);
    PassState p(lp, {3, 0.6, 0.3}, {RC_SWITCH, RC_SWITCH, RC_MIXED});
    ASSERT_TRUE(p.ok);
    p.ws.row_order[0] = 2;
    p.ws.row_order[1] = 0;
    p.ws.row_order[2] = 1;
    p.ws.row_rhs[0] = p.ws.row_rhs[1] = 0;
    p.ws.row_rhs[2] = 5;
    p.ws.vub_link[0] = 2;  // y1
    const std::vector<std::string> runs = p.stage_a();
    std::vector<std::string> tail = {"aggregation@2", "aggregation@2#2", "aggregation@2#3"};
    if (c.repeats) tail.push_back("aggregation@2#1");
    ASSERT_GE(runs.size(), tail.size());
    EXPECT_EQ(std::vector<std::string>(runs.end() - static_cast<std::ptrdiff_t>(tail.size()),
                                       runs.end()),
              tail);
    EXPECT_EQ(p.ws.vub_link[0], c.want_link);
  }
}

// The dispatcher on a row of two binaries x0 + x1 <= 1.
std::vector<std::string> dispatch(int32_t mode, int32_t cut_level = kAllCutBits,
                                  int32_t stop_after_strong = 0) {
  PassState p;
  EXPECT_TRUE(p.ok);
  std::vector<int32_t> index = {0, 1};
  std::vector<double> coef = {1.0, 1.0};
  std::vector<double> cut(2), ds(200);
  std::vector<int32_t> is(200);
  (void)divbandb_separate_integer_row(1, coef.data(), index.data(), 2, 1.0, p.x.data(), nullptr,
                                      cut.data(), ds.data(), 200, is.data(), 200, cut_level,
                                      0.01, 1e-6, p.s.lp.ncols, &p.s, &p.slot, mode,
                                      stop_after_strong, -1, &p.ws, 0);
  return g_runs;
}

TEST(CutFamilyTable, IntegerRowFamiliesRunTheTableInOrder) {
  struct Case {
    const char* name;
    int32_t mode;
    std::vector<std::string> want;
  };
  const std::vector<Case> cases = {
      {"mode 0: no lattice, no implication", 0,
       {"knapsack cover", "lifted cover", "rounding", "coefficient reduction", "gcd"}},
      {"mode 1: the late implication turn", 1,
       {"knapsack cover", "lifted cover", "lattice", "rounding", "coefficient reduction", "gcd",
        "implication, late turn"}},
      {"mode 2: the strong implication turn", 2,
       {"knapsack cover", "lifted cover", "lattice", "rounding", "implication, strong turn",
        "coefficient reduction", "gcd"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    {
      StubTable t(keep);
      EXPECT_EQ(dispatch(c.mode), c.want);
    }
    {
      // The row-as-given stage still comes first; the range-form families
      // follow the reversed table.
      StubTable t(reverse);
      std::vector<std::string> want(c.want.begin() + 1, c.want.end());
      want = reversed(want);
      want.insert(want.begin(), c.want.front());
      EXPECT_EQ(dispatch(c.mode), want);
    }
  }
  {
    StubTable t(drop("rounding"));
    EXPECT_EQ(dispatch(0), (std::vector<std::string>{"knapsack cover", "lifted cover",
                                                     "coefficient reduction", "gcd"}));
  }
  {
    // A cut level without the cover bit runs neither cover family.
    StubTable t(keep);
    EXPECT_EQ(dispatch(0, kAllCutBits & ~MIPCUT_LIFT),
              (std::vector<std::string>{"rounding", "coefficient reduction", "gcd"}));
  }
}

// The stubs' cut is taken whole only from a family the finisher does not
// run after (the finisher turns it into bounds), so the rounding family
// takes it here.
TEST(CutFamilyTable, IntegerRowRulesFollowTheTakenCuts) {
  constexpr int32_t kNoCoefficientFamilies = kAllCutBits & ~(MIPCUT_COEF | MIPCUT_GCD);
  struct Case {
    const char* name;
    int32_t mode;
    int32_t cut_level;
    int32_t stop_after_strong;
    std::vector<std::string> want;
  };
  const std::vector<Case> cases = {
      {"a strong cut skips the strong implication turn", 2, kAllCutBits, 0,
       {"knapsack cover", "lifted cover", "lattice", "rounding", "coefficient reduction", "gcd"}},
      {"and, when the caller stops after strong cuts, the coefficient families", 2, kAllCutBits,
       1, {"knapsack cover", "lifted cover", "lattice", "rounding"}},
      {"a cut of violation 0.5 from the last family run skips the late turn", 1,
       kNoCoefficientFamilies, 0, {"knapsack cover", "lifted cover", "lattice", "rounding"}},
      // The violation that counts is the last run's: the coefficient
      // families after the rounding found nothing, so the late turn runs.
      {"a good cut before the last family run does not skip the late turn", 1, kAllCutBits, 0,
       {"knapsack cover", "lifted cover", "lattice", "rounding", "coefficient reduction", "gcd",
        "implication, late turn"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StubTable t(keep);
    g_takes = "rounding";
    EXPECT_EQ(dispatch(c.mode, c.cut_level, c.stop_after_strong), c.want);
  }
}

// The LP row entry on row 0 (x0 + x1 <= 1, tight at the point); with the
// slack pass its second turn carries the row's slack.
std::vector<std::string> lp_row_entry(int32_t slack_pass, int32_t cut_level = kAllCutBits) {
  PassState p;
  EXPECT_TRUE(p.ok);
  std::vector<double> slacks = {0.0, 0.0};
  p.s.snapshot.slacks = slacks.data();
  std::vector<int32_t> cols = {0, 1, 0};
  std::vector<double> coefs = {1.0, 1.0, 0.0};
  std::vector<double> ds(2000);
  std::vector<int32_t> is(2000);
  int32_t count = 0;
  (void)divbandb_separate_flow_cover(&p.s, 0, 100, &count, 1, 2, cols.data(), coefs.data(), 1.0,
                                     p.x.data(), &p.ws, 0.01, cut_level, slack_pass, &p.slot, 1,
                                     nullptr, ds.data(), 2000, is.data(), 2000);
  p.s.snapshot.slacks = nullptr;
  return g_runs;
}

// The handed-over row entry on x0 + x1 <= 1, in both directions.
std::vector<std::string> handed_row_entry(int32_t skip_integer) {
  PassState p;
  EXPECT_TRUE(p.ok);
  std::vector<int32_t> cols = {0, 1};
  std::vector<double> coefs = {1.0, 1.0};
  std::vector<double> d1(200), d2(200);
  std::vector<int32_t> i3(200);
  int32_t count = 0;
  (void)divbandb_separate_row_flow_and_integer(&p.s, &p.ws, 1, 1.0, 2, cols.data(), coefs.data(),
                                               p.x.data(), nullptr, d1.data(), 200, d2.data(),
                                               200, i3.data(), 200, 1, 0.01, kAllCutBits, 100,
                                               &count, nullptr, &p.slot, 0, skip_integer);
  return g_runs;
}

TEST(CutFamilyTable, RowEntriesRunTheTableInOrder) {
  const std::vector<std::string> turn = {"integer rows@0", "flow cover@0",
                                         "knapsack flow cover@0"};
  // The slack's turn gives the knapsack flow cover no run.
  const std::vector<std::string> slack_turn = {"integer rows@0", "flow cover@0"};
  {
    StubTable t(keep);
    EXPECT_EQ(lp_row_entry(0), turn);
    g_runs.clear();
    EXPECT_EQ(lp_row_entry(1), join({turn, slack_turn}));
    g_runs.clear();
    // Without the flow bit the dispatcher runs alone.
    EXPECT_EQ(lp_row_entry(0, kAllCutBits & ~MIPCUT_FLOW),
              (std::vector<std::string>{"integer rows@0"}));
  }
  {
    StubTable t(reverse);
    EXPECT_EQ(lp_row_entry(1), join({reversed(turn), reversed(slack_turn)}));
  }
  {
    // A flow cover taken in a turn leaves the knapsack flow cover out.
    StubTable t(keep);
    g_takes = "flow cover";
    EXPECT_EQ(lp_row_entry(0), slack_turn);
  }
  {
    // Dropped, the dispatcher leaves the flow families alone in the turn.
    StubTable t(drop("integer rows"));
    EXPECT_EQ(lp_row_entry(0), (std::vector<std::string>{"flow cover@0", "knapsack flow cover@0"}));
  }
  const std::vector<std::string> first = {"integer rows", "flow cover", "knapsack flow cover",
                                          "integer rows, rewritten"};
  const std::vector<std::string> back = {"integer rows", "flow cover", "integer rows, rewritten"};
  {
    StubTable t(keep);
    EXPECT_EQ(handed_row_entry(0), join({first, back}));
  }
  {
    StubTable t(reverse);
    EXPECT_EQ(handed_row_entry(0), join({reversed(first), reversed(back)}));
  }
  {
    // Without the integer-row turn the rewritten row still goes through the
    // dispatcher.
    StubTable t(keep);
    EXPECT_EQ(handed_row_entry(1),
              (std::vector<std::string>{"flow cover", "knapsack flow cover",
                                        "integer rows, rewritten", "flow cover",
                                        "integer rows, rewritten"}));
  }
}

// The passes over the listed rows: the root's disaggregation pass, the node
// row families and the cheap node pass, each on the fixture with one row in
// every list and the fractional point.
enum class ListPass { kRoot, kNode, kCheap };

std::vector<std::string> list_pass(ListPass which, int32_t cut_level = kAllCutBits) {
  PassState p;
  EXPECT_TRUE(p.ok);
  const RowClassLists saved = p.s.cuts.row_lists;
  RowCutPair plant{0, 0}, disagg{0, 0};
  int32_t mixed = 1;
  p.s.cuts.row_lists.plant_count = p.s.cuts.row_lists.disagg_count =
      p.s.cuts.row_lists.mixed_count = 1;
  p.s.cuts.row_lists.plant_rows = &plant;
  p.s.cuts.row_lists.disagg_rows = &disagg;
  p.s.cuts.row_lists.mixed_rows = &mixed;
  double* const snapshot_x = p.s.snapshot.x;
  p.s.snapshot.x = p.x.data();
  int32_t added = 0, disagg_cuts = 0, result = 0;
  int err = 0, lp_status = 0;
  switch (which) {
    case ListPass::kRoot:
      EXPECT_EQ(divbandb_disaggregation_pass(&p.s, &added, &disagg_cuts, 10, cut_level, nullptr,
                                             &result),
                0);
      break;
    case ListPass::kNode:
      EXPECT_EQ(divbandb_node_row_family_cuts(&p.s, &added, &disagg_cuts, 10, cut_level), 0);
      break;
    case ListPass::kCheap:
      EXPECT_EQ(divbandb_tree_clique_disaggregation_pass(&p.s, &added, &disagg_cuts, 10, 0, 0,
                                                         cut_level, &err, &lp_status),
                0);
      EXPECT_EQ(err, 0);
      break;
  }
  p.s.snapshot.x = snapshot_x;
  p.s.cuts.row_lists = saved;
  EXPECT_EQ(added, 0);
  return g_runs;
}

TEST(CutFamilyTable, PassesOverListedRowsRunTheTableInOrder) {
  struct Case {
    const char* name;
    ListPass pass;
    std::vector<std::string> want;
  };
  const std::vector<Case> cases = {
      {"root", ListPass::kRoot,
       {"root plant-location rows", "root disaggregation rows", "root mixed rows"}},
      {"node", ListPass::kNode,
       {"node plant-location rows", "node disaggregation rows", "node mixed rows",
        "node disaggregation columns"}},
      {"cheap", ListPass::kCheap,
       {"cheap row families", "cheap cliques", "cheap objective cuts"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    {
      StubTable t(keep);
      EXPECT_EQ(list_pass(c.pass), c.want);
    }
    {
      StubTable t(reverse);
      EXPECT_EQ(list_pass(c.pass), reversed(c.want));
    }
    {
      // The second row dropped; with the plant bit alone only the rows of
      // that bit run.
      StubTable t(drop(c.want[1].c_str()));
      std::vector<std::string> want = c.want;
      want.erase(want.begin() + 1);
      EXPECT_EQ(list_pass(c.pass), want);
    }
  }
  {
    StubTable t(keep);
    EXPECT_EQ(list_pass(ListPass::kRoot, MIPCUT_PLANT),
              (std::vector<std::string>{"root plant-location rows"}));
    g_runs.clear();
    EXPECT_EQ(list_pass(ListPass::kNode, MIPCUT_DISAGG),
              (std::vector<std::string>{"node disaggregation rows", "node mixed rows",
                                        "node disaggregation columns"}));
    g_runs.clear();
    EXPECT_EQ(list_pass(ListPass::kCheap, MIPCUT_GUB),
              (std::vector<std::string>{"cheap cliques", "cheap objective cuts"}));
  }
}

// Two rows of one tag must give it one pool code, score factor and counters,
// or the first row found would decide for both; every run stage row has its
// function and every tag-only row none.
TEST(CutFamilyTable, RowsAgree) {
  const CutFamilyTable t = divbandb_default_cut_family_table();
  for (int32_t i = 0; i < t.count; ++i) {
    const CutFamilyRow& a = t.rows[i];
    SCOPED_TRACE(a.name);
    EXPECT_EQ(a.run == nullptr, a.stage == CUT_STAGE_ELSEWHERE);
    EXPECT_EQ(a.code != 0, a.stage == CUT_STAGE_INTEGER_ROW);
    if (a.tag == nullptr) continue;
    EXPECT_LT(std::strlen(a.tag), sizeof(BestCutSlot{}.tag));
    const CutFamilyRow* first = divbandb_cut_family_by_tag(a.tag);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->pool_code, a.pool_code);
    EXPECT_EQ(first->score_factor, a.score_factor);
    EXPECT_EQ(first->counter, a.counter);
    EXPECT_EQ(first->basis_counter, a.basis_counter);
    EXPECT_EQ(divbandb_cut_type_code(a.tag), a.pool_code);
  }
  EXPECT_EQ(divbandb_cut_family_by_tag("NONE"), nullptr);
  EXPECT_EQ(divbandb_cut_type_code(nullptr), 0);
}

}  // namespace
