// The record table and a round trip per record: each record is pushed by
// its own pusher below the maps a reduced model would add, and its undo
// brings the reduced model's point back to the original one, on the MIP
// and on the LP stack; the forward maps carry the original point to the
// reduced one, and the evaluation map gives the primal values back alone.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "clib/base/mem.h"
#include "clib/base/model.h"
#include "clib/base/qverr.h"
#include "column_lp.h"
#include "pnplib/lp/genpre.h"
#include "pnplib/lp/genpre_eval.h"
#include "pnplib/lp/mippresl_integral.h"
#include "pnplib/lp/postsolve_records.h"
#include "pnplib/mip/mippre.h"
#include "pnplib/mip/mippre_build.h"
#include "quorv.h"

namespace {

using presolvetest::push;

TEST(RecordTable, EachCodeNamesOneRecordOnEachStack) {
  std::set<std::pair<int, int32_t>> seen;
  std::set<std::string> names;
  for (int32_t k = 0; k < kPostsolveRecordCount; ++k) {
    const RecordKind& r = kPostsolveRecords[k];
    SCOPED_TRACE(r.name);
    EXPECT_TRUE(names.insert(r.name).second);
    // A stack that holds the record can step over it and undo it.
    EXPECT_EQ(r.lp_lengths != nullptr, r.lp_undo != nullptr);
    EXPECT_EQ(r.mip_lengths != nullptr, r.mip_undo != nullptr);
    EXPECT_TRUE(r.lp_lengths != nullptr || r.mip_lengths != nullptr);
    // Only a record of the MIP stack can have written into the caller's
    // model or rewritten a column.
    if (r.give_back != nullptr || r.moved_column != nullptr) {
      EXPECT_NE(r.mip_lengths, nullptr);
    }
    if (r.lp_lengths != nullptr) {
      EXPECT_TRUE(seen.insert({1, r.code}).second);
      EXPECT_EQ(postsolve_record_kind(1, r.code), &r);
    }
    if (r.mip_lengths != nullptr) {
      EXPECT_TRUE(seen.insert({0, r.code}).second);
      EXPECT_EQ(postsolve_record_kind(0, r.code), &r);
    }
  }
  // The codes that stored stacks hold keep their values and meanings.
  const struct {
    int lp;
    int32_t code;
    const char* name;
  } meanings[] = {
      {1, 11, "row map"},         {0, 11, "scaled column"}, {1, 13, "duplicate rows"},
      {0, 13, "literal"},         {1, 8, "merged columns"}, {0, 8, "merged columns"},
      {0, 4, "fixed integer column"}, {0, 7, "bound"},      {1, 16, "quadratic coupling"},
  };
  for (const auto& m : meanings) {
    const RecordKind* kind = postsolve_record_kind(m.lp, m.code);
    ASSERT_NE(kind, nullptr) << m.name;
    EXPECT_STREQ(kind->name, m.name);
  }
  EXPECT_EQ(postsolve_record_kind(1, POSTSOLVE_FIX_INT), nullptr);
  EXPECT_EQ(postsolve_record_kind(0, POSTSOLVE_SPARSE_ROW), nullptr);
  EXPECT_EQ(postsolve_record_kind(0, 99), nullptr);
  EXPECT_EQ(postsolve_record_kind(1, -1), nullptr);
}

// Reduced column i of a model built after the record is original column
// map[i].
void push_column_map(PresolveRecord* rec, const std::vector<int32_t>& map) {
  const int32_t n = static_cast<int32_t>(map.size());
  int32_t* ints = mippresl_reserve_ints(rec, n + 2);
  ASSERT_NE(ints, nullptr);
  for (int32_t i = 0; i < n; ++i) ints[i] = map[i];
  postsolve_write_column_map(ints, n);
}

void push_row_map(PresolveRecord* rec, const std::vector<int32_t>& map) {
  const int32_t m = static_cast<int32_t>(map.size());
  int32_t* ints = mippresl_reserve_ints(rec, m + 2);
  ASSERT_NE(ints, nullptr);
  for (int32_t i = 0; i < m; ++i) ints[i] = map[i];
  postsolve_write_row_map(ints, m);
}

struct RecordGuard {
  PresolveRecord r{};
  RecordGuard() { EXPECT_EQ(mippresl_init_record(&r, 0), 1); }
  ~RecordGuard() { mippresl_free_record(&r); }
};

// Columns x0, x1, x2 of a MIP; the row x0 + 2 x1 + x2 = 9 when a column is
// substituted through it. Each case pushes one record (at the original
// point `x`) and the column map of the columns left; `reduced` is the
// reduced model's point.
TEST(MipRecords, PushAndUndoGiveTheOriginalPointBack) {
  MipPresolveWork work{};
  const double lower[] = {0, 0, 0}, upper[] = {5, 10, 5};
  const int32_t rowCols[] = {0, 1, 2};
  const double rowVals[] = {1, 2, 1};
  const SparseVec row{3, rowCols, rowVals};
  struct Case {
    const char* name;
    std::function<int(PresolveRecord*)> push;
    std::vector<int32_t> map;
    std::vector<double> x;
    std::vector<double> reduced;
  };
  const Case cases[] = {
      {"row removed", [](PresolveRecord* r) { push(r, {POSTSOLVE_ROW_REMOVED}); return 1; },
       {0, 1, 2}, {2, 3, 1}, {2, 3, 1}},
      {"fixed column", [](PresolveRecord* r) { return postsolve_push_fix_value_mip(r, 1, 3.0); },
       {0, 2}, {2, 3, 1}, {2, 1}},
      {"fixed integer column", [](PresolveRecord* r) { return postsolve_push_fix_int(r, 1, 3); },
       {0, 2}, {2, 3, 1}, {2, 1}},
      {"substituted column",
       [&](PresolveRecord* r) {
         return mippresl_push_eliminated_row(&work, r, lower, upper, 9.0, &row, 1, 2.0);
       },
       {0, 2}, {2, 3, 1}, {2, 1}},
      // The split puts the kept column at its upper end of the range the
      // other column's bounds leave, here x1 = 7 - 2 * 0.
      {"merged columns",
       [&](PresolveRecord* r) { return mipdub_push_merge_columns(0, 1, 1, 0, 2.0, lower, upper, r); },
       {1, 2}, {0, 7, 1}, {7, 1}},
      {"shifted column", [](PresolveRecord* r) { return mippresl_push_shift_column(1, 1.5, r); },
       {0, 1, 2}, {2, 3, 1}, {2, 1.5, 1}},
      {"scaled and shifted column",
       [](PresolveRecord* r) { return mippresl_push_scale_shift(1, 1.0, 2.0, r); }, {0, 1, 2},
       {2, 3, 1}, {2, 1, 1}},
      {"scaled column", [](PresolveRecord* r) { push(r, {1, POSTSOLVE_SCALE}, {3.0}); return 1; },
       {0, 1, 2}, {2, 3, 1}, {2, 1, 1}},
      {"literal, complement",
       [&](PresolveRecord* r) { return mippresl_push_substitute_literal(&work, r, 1, 0); },
       {0, 2}, {1, 0, 1}, {1, 1}},
      {"literal, copy",
       [&](PresolveRecord* r) { return mippresl_push_substitute_literal(&work, r, ~1, 0); },
       {0, 2}, {1, 1, 0}, {1, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordGuard g;
    g.r.orig_cols = 3;
    g.r.reduced_cols = static_cast<int32_t>(c.map.size());
    ASSERT_EQ(c.push(&g.r), 1);
    push_column_map(&g.r, c.map);
    int32_t records = 0;
    EXPECT_EQ(mippresl_walk_stack(&g.r, 0, &records), 1);
    EXPECT_EQ(records, 2);
    // Forward: the original point as the reduced model sees it.
    std::vector<double> reduced(c.map.size(), -1), scratch(3, 0.0);
    std::vector<int32_t> positions(8, 0);
    ASSERT_EQ(mippre_map_point_to_reduced(&g.r, reduced.data(), c.x.data(), positions.data(), 8,
                                          scratch.data()),
              1);
    for (size_t i = 0; i < reduced.size(); ++i) EXPECT_DOUBLE_EQ(reduced[i], c.reduced[i]) << i;
    // Back: the undo gives the original point.
    std::vector<double> out(3, -1);
    int err = -1;
    ASSERT_EQ(mippre_postsolve_point(&g.r, nullptr, out.data(), c.reduced.data(), &err), 0);
    EXPECT_EQ(err, 0);
    for (int j = 0; j < 3; ++j) EXPECT_DOUBLE_EQ(out[j], c.x[j]) << j;
  }
}

// A bound the presolve wrote into the caller's model comes back with the
// point and without one, and a failed second reservation leaves the stack
// as it was.
TEST(MipRecords, BoundRecordGivesTheModelItsBoundBack) {
  int code = -1;
  QuorvEnv* env = QVcreateEnv(&code, nullptr);
  ASSERT_NE(env, nullptr);
  QuorvModel* model = QVcreateModel(env, &code);
  ASSERT_NE(model, nullptr);
  ASSERT_EQ(presolvetest::load_columns(model, 1, "L", {4}, {{1, 0, 5, {{0, 1}}}}), 0);
  RecordGuard g;
  g.r.orig_cols = g.r.reduced_cols = 1;
  ASSERT_EQ(postsolve_push_bound(&g.r, 0, 1, 5.0), 1);
  const int idx = 0;
  const double tightened = 4.0;
  ASSERT_EQ(QVmodifyUpperBounds(model, 1, &idx, &tightened), 0);
  double x = 2;
  int err = -1;
  ASSERT_EQ(mippre_postsolve_point(&g.r, model, &x, nullptr, &err), 0);
  EXPECT_EQ(x, 2);
  EXPECT_EQ(model->upper[0], 5.0);

  mippresl_fail_growth_after(2);
  EXPECT_EQ(postsolve_push_bound(&g.r, 0, 0, 1.0), 0);
  mippresl_fail_growth_after(0);
  EXPECT_EQ(g.r.int_count, 2);
  EXPECT_EQ(mippresl_walk_stack(&g.r, 0, nullptr), 1);

  // Without a point: the bounds alone come back, through a record that
  // wrote nothing into the model above the bound record; the stack stays.
  ASSERT_EQ(postsolve_push_fix_value_mip(&g.r, 0, 2.0), 1);
  ASSERT_EQ(QVmodifyUpperBounds(model, 1, &idx, &tightened), 0);
  const int32_t ints = g.r.int_count;
  EXPECT_EQ(mippre_give_bounds_back(&g.r, model), 0);
  EXPECT_EQ(model->upper[0], 5.0);
  EXPECT_EQ(g.r.int_count, ints);
  // A code the table does not know ends the walk as an internal error.
  g.r.int_stack[g.r.int_count - 1] = 31;
  EXPECT_EQ(mippre_give_bounds_back(&g.r, model), QVERR_INTERNAL);
  g.r.int_stack[g.r.int_count - 1] = POSTSOLVE_FIX_VALUE;
  QVdeleteEnv(&env);
}

// One LP case: the original model, the records on top of which the maps of
// the reduced model stand, the reduced model's primal point and row slacks,
// and the original point the replay must give back.
struct LpCase {
  const char* name;
  const char* types;
  std::vector<double> b;
  std::vector<presolvetest::Col> cols;
  int added;  // columns added beyond the model's
  std::function<int(PresolveRecord*)> push;
  std::vector<int32_t> col_map, row_map;
  std::vector<double> rx, rslacks;
  std::vector<double> x;  // the original columns, then the added ones
};

// The LP pushers that take entry lists push their whole record or, when
// the real block cannot grow, nothing: the stack stays walkable.
TEST(LpRecords, EntryListPushesAreAllOrNothing) {
  const auto two = [](auto&& f) {
    f(0, 1.0);
    f(1, 2.0);
  };
  const std::function<int(PresolveRecord*)> pushes[] = {
      [&](PresolveRecord* r) {
        return postsolve_push_fix_value_lp(r, postsolve_entry_list(two), 1, -1, -1, 2, -1, 3, 3,
                                           2, 3);
      },
      [&](PresolveRecord* r) {
        const SubstituteLpTail t{0, 0, 1, 0, 0, 0, 1, 5, 0, 1, 8, 5, 0};
        return postsolve_push_substitute_lp(r, postsolve_entry_list(two),
                                            postsolve_entry_list(two), postsolve_entry_list(two), t);
      },
      [&](PresolveRecord* r) {
        return postsolve_push_spq(r, postsolve_entry_list(two), postsolve_entry_list(two),
                                  SpqTail{0, 0, 1, 0, 0, 0.5, 1, 5, 5, 0});
      },
      [&](PresolveRecord* r) {
        return postsolve_push_sparse_rows(r, 0, postsolve_entry_list(two), 1,
                                          postsolve_entry_list(two));
      },
  };
  for (size_t k = 0; k < std::size(pushes); ++k) {
    SCOPED_TRACE(k);
    RecordGuard g;
    ASSERT_EQ(postsolve_push_row_removed(&g.r, 0), 1);
    const int32_t ints = g.r.int_count, reals = g.r.real_count;
    mippresl_fail_growth_after(2);
    EXPECT_EQ(pushes[k](&g.r), 0);
    mippresl_fail_growth_after(0);
    EXPECT_EQ(g.r.int_count, ints);
    EXPECT_EQ(g.r.real_count, reals);
    ASSERT_EQ(pushes[k](&g.r), 1);
    int32_t records = 0;
    EXPECT_EQ(mippresl_walk_stack(&g.r, 1, &records), 1);
    EXPECT_EQ(records, 2);
  }
}

TEST(LpRecords, PushAndUndoGiveTheOriginalPointBack) {
  const int32_t none[] = {0};
  const LpCase cases[] = {
      {"row removed", "LG", {4, 1}, {{1, 0, 5, {{0, 1}, {1, 1}}}}, 0,
       [](PresolveRecord* r) { return postsolve_push_row_removed(r, 1); }, {0}, {0}, {2}, {2},
       {2}},
      {"fixed column", "L", {10}, {{1, 0, 5, {{0, 1}}}, {2, 3, 3, {{0, 1}}}}, 0,
       [](PresolveRecord* r) {
         const auto entries = [](auto&& f) { f(0, 1.0); };
         return postsolve_push_fix_value_lp(r, postsolve_entry_list(entries), 1, -1, -1, 1, -1, 3,
                                            3, 2, 3);
       },
       {0}, {0}, {2}, {5}, {2, 3}},
      {"substituted column", "E", {8}, {{1, 0, 5, {{0, 1}}}, {1, 0, 5, {{0, 2}}}}, 0,
       [](PresolveRecord* r) {
         const auto row = [](auto&& f) {
           f(0, 1.0);
           f(1, 2.0);
         };
         const SubstituteLpTail t{0, 0, 1, -1, 0, 0, 0, 0, 0, 1, 8, 5, 0};
         return postsolve_push_substitute_lp(r, postsolve_entry_list(row), EntryList{},
                                             EntryList{}, t);
       },
       {0}, {}, {2}, {}, {2, 3}},
      {"merged columns", "E", {5}, {{0, 0, 4, {{0, 1}}}, {0, 2, 2, {{0, 1}}}}, 0,
       [](PresolveRecord* r) { return postsolve_push_merged_columns_lp(r, 0, 1, 0, 0, 4, 2, 2, 1); },
       {1}, {0}, {5}, {0}, {3, 2}},
      {"row kept for postsolve", "L", {4}, {{1, 0, 5, {{0, 1}}}}, 0,
       [](PresolveRecord* r) {
         const auto row = [](auto&& f) { f(0, 1.0); };
         return postsolve_push_sparse_rows(r, 0, postsolve_entry_list(row), -1, EntryList{});
       },
       {0}, {0}, {2}, {2}, {2}},
      {"duplicate rows", "LL", {4, 8}, {{1, 0, 5, {{0, 1}, {1, 2}}}}, 0,
       [&](PresolveRecord* r) { return genpre_record_duplicate_rows(nullptr, r, 0, 1, -1, 2, 0, none); },
       {0}, {0}, {2}, {2}, {2}},
      {"slack column", "L", {4}, {{1, 0, 5, {{0, 1}}}}, 1,
       [](PresolveRecord* r) { return postsolve_push_slack_column(r, 'L', 0, 1); }, {0, 1}, {0},
       {2, 2}, {0}, {2, 2}},
      {"slack folded", "L", {10}, {{0, 0, 10, {{0, 1}}}}, 1,
       [](PresolveRecord* r) { return postsolve_push_slack_folded(r, 'L', 0, 1, 2, 1); }, {0},
       {0}, {6}, {4}, {6, 3}},
      {"quadratic coupling", "E", {5}, {{1, 0, 5, {{0, 1}}}, {1, 0, 5, {{0, 1}}}}, 0,
       [](PresolveRecord* r) {
         const auto row = [](auto&& f) {
           f(0, 1.0);
           f(1, 1.0);
         };
         return postsolve_push_spq(r, postsolve_entry_list(row), EntryList{},
                                   SpqTail{0, 0, 1, 0, 0, 0.5, 1, 5, 5, 0});
       },
       {0}, {}, {2}, {}, {2, 3}},
  };
  int code = -1;
  QuorvEnv* env = QVcreateEnv(&code, nullptr);
  ASSERT_NE(env, nullptr);
  for (const LpCase& c : cases) {
    SCOPED_TRACE(c.name);
    QuorvModel* model = QVcreateModel(env, &code);
    ASSERT_NE(model, nullptr);
    ASSERT_EQ(presolvetest::load_columns(model, 1, c.types, c.b, c.cols), 0);
    RecordGuard g;
    const int n = static_cast<int>(c.cols.size()), m = static_cast<int>(c.b.size());
    g.r.orig_cols = n;
    g.r.orig_rows = m;
    g.r.obj_sense = 1;
    g.r.no_dims = 1;
    g.r.reduced_cols = static_cast<int32_t>(c.col_map.size());
    if (c.added > 0) {
      ASSERT_EQ(mem_calloc(&g.r.added_slack_values, 2 * c.added), 0);
      g.r.n_added_slacks = c.added;
    }
    ASSERT_EQ(c.push(&g.r), 1);
    push_column_map(&g.r, c.col_map);
    push_row_map(&g.r, c.row_map);
    int32_t records = 0;
    EXPECT_EQ(mippresl_walk_stack(&g.r, 1, &records), 1);
    EXPECT_EQ(records, 3);
    std::vector<double> x(n, -9), d(n, -9), y(m, -9), s(m, -9);
    const std::vector<double> rd(c.rx.size(), 0.0), ry(c.row_map.size() + 1, 0.0);
    LpReplayArrays a{};
    a.x = x.data();
    a.slacks = s.data();
    a.y = y.data();
    a.d = d.data();
    a.rx = c.rx.data();
    a.rd = rd.data();
    a.ry = ry.data();
    a.rslacks = c.rslacks.data();
    ASSERT_EQ(genpre_replay_lp_stack(&g.r, model, a), 1);
    for (int j = 0; j < n; ++j) EXPECT_DOUBLE_EQ(x[j], c.x[j]) << j;
    for (int k = 0; k < c.added; ++k) EXPECT_DOUBLE_EQ(g.r.added_slack_values[k], c.x[n + k]) << k;
    // The start-point map carries the original point (and its slacks) to
    // the reduced point.
    std::vector<double> forward(c.rx.size(), -9);
    ASSERT_EQ(genpre_map_start_point(&g.r, forward.data(), x.data(), s.data()), 1);
    for (size_t i = 0; i < forward.size(); ++i) EXPECT_DOUBLE_EQ(forward[i], c.rx[i]) << i;
    // The evaluation callbacks' map gives the primal values back alone.
    GenpreEvalContext ctx;
    ctx.record = &g.r;
    ctx.n = n;
    ctx.point.assign(static_cast<size_t>(n) + 1, -9);
    ctx.rowValues.assign(m, 0.0);
    for (size_t i = 0; i < c.row_map.size(); ++i) ctx.rowValues[c.row_map[i]] = c.rslacks[i];
    ASSERT_EQ(genpre_map_reduced_point(&ctx, c.rx.data()), 1);
    for (int j = 0; j < n; ++j) EXPECT_DOUBLE_EQ(ctx.point[j], c.x[j]) << j;
    for (int k = 0; k < c.added; ++k) EXPECT_DOUBLE_EQ(g.r.added_slack_values[k], c.x[n + k]) << k;
    QVdeleteModel(&model);
  }
  QVdeleteEnv(&env);
}

}  // namespace
