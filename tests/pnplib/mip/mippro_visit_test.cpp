// The probing pass's per-column memory: which columns it probes again, the
// marks a visit leaves, the effort limit and the give-up rule.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <vector>

#include "pnplib/mip/mippro.h"

namespace {

// One column's probe memory as raw bytes: flags in byte 0, the recorded range in bytes 2 and 3,
// the recorded row count in bytes 4 and 5, the rest zero. Both numbers are 16 bits wide, which is
// why ranges are capped at 32767.
struct State {
  uint8_t b[PROBE_STATE_BYTES] = {};
  State(uint8_t flags, int16_t range, int16_t nrows) {
    b[0] = flags;
    // Copied bytewise because a uint8_t array need not be aligned for an int16_t.
    std::memcpy(b + 2, &range, 2);
    std::memcpy(b + 4, &nrows, 2);
  }
};

struct SelectCase {
  const char* name;
  uint8_t flags;
  int16_t rec_range, rec_nrows;
  // lo and hi are the integer bounds, lower and upper the same bounds as doubles; an infinite side
  // is written INT_MIN or INT_MAX in one pair and -1e30 or 1e30 in the other, and the two must
  // agree.
  int32_t nrows, lo, hi;
  double lower, upper;
  int first_sweep, restricted, more_effort, lifting, apply;
  int want;
};

// A done column is taken again only for a reason: a moved range or row count, a mark from its last
// visit, or the kind of pass in a first sweep. With 10 and 3 recorded, bounds [0, 9] give a range
// of 9 and the column is probed again. The "never" cases switch on some of those reasons as well,
// to show that the refusal wins.
TEST(ProbeSelectsColumn, Table) {
  const uint8_t D = PROBE_DONE;
  const std::vector<SelectCase> cases = {
      {"never probed", 0, 0, 0, 3, 0, 10, 0, 10, 0, 0, 0, 0, 0, 1},
      {"probed, nothing moved, later sweep", D, 10, 3, 3, 0, 10, 0, 10, 0, 0, 0, 0, 0, 0},
      {"probed, nothing moved, first sweep", D, 10, 3, 3, 0, 10, 0, 10, 1, 0, 0, 0, 0, 0},
      {"first sweep of a restricted pass", D, 10, 3, 3, 0, 10, 0, 10, 1, 1, 0, 0, 0, 1},
      {"first sweep with more effort", D, 10, 3, 3, 0, 10, 0, 10, 1, 0, 1, 0, 0, 1},
      {"a later sweep ignores the pass kind", D, 10, 3, 3, 0, 10, 0, 10, 0, 1, 1, 0, 0, 0},
      {"its row count moved", D, 10, 3, 2, 0, 10, 0, 10, 0, 0, 0, 0, 0, 1},
      {"its range moved", D, 10, 3, 3, 0, 9, 0, 9, 0, 0, 0, 0, 0, 1},
      {"a range past the cap never counts as moved", D, 32767, 3, 3, 0, 40000, 0, 40000, 0, 0,
       0, 0, 0, 0},
      {"an infinite range never counts as moved", D, 32767, 3, 3, 0, INT_MAX, 0, 1e30, 0, 0, 0,
       0, 0, 0},
      {"its last probe found something", D | PROBE_AGAIN, 10, 3, 3, 0, 10, 0, 10, 0, 0, 0, 0, 0,
       1},
      {"a waiting reduction with lifting", D | PROBE_REDUCIBLE, 10, 3, 3, 0, 10, 0, 10, 0, 0, 0,
       1, 0, 1},
      {"a waiting reduction in an applying second run", D | PROBE_REDUCIBLE, 10, 3, 3, 0, 10, 0,
       10, 0, 0, 0, 0, 11, 1},
      {"a waiting reduction alone is not enough", D | PROBE_REDUCIBLE, 10, 3, 3, 0, 10, 0, 10,
       0, 0, 0, 0, 10, 0},
      {"substituted: never", PROBE_SUBSTITUTED, 0, 0, 3, 0, 10, 0, 10, 1, 1, 1, 1, 11, 0},
      {"fixed: never", 0, 0, 0, 3, 4, 4, 4, 4, 1, 0, 0, 0, 0, 0},
      {"removed: never", 0, 0, 0, -1, 0, 10, 0, 10, 1, 0, 0, 0, 0, 0},
      {"in 32767 rows: never", 0, 0, 0, 32767, 0, 10, 0, 10, 1, 0, 0, 0, 0, 0},
      {"restricted needs a finite upper bound", 0, 0, 0, 3, 0, INT_MAX, 0, 1e30, 1, 1, 0, 0, 0,
       0},
      {"restricted needs a finite lower bound", 0, 0, 0, 3, INT_MIN, 0, -1e30, 0, 1, 1, 0, 0, 0,
       0},
      {"unrestricted takes infinite bounds", 0, 0, 0, 3, INT_MIN, INT_MAX, -1e30, 1e30, 1, 0, 0,
       0, 0, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const State s(c.flags, c.rec_range, c.rec_nrows);
    EXPECT_EQ(probe_selects_column(s.b, c.nrows, c.lo, c.hi, c.lower, c.upper, c.first_sweep,
                                   c.restricted, c.more_effort, c.lifting, c.apply),
              c.want);
  }
}

struct VisitCase {
  const char* name;
  uint8_t flags;
  int32_t nrows, lo, hi;
  int found;
  // s is the step width of the probe, fixings the count of one-sided fixings so far; both are
  // passed by pointer and may be reset.
  int32_t s, fixings;
  // Expected:
  uint8_t flags_after;
  int32_t s_after, fixings_after, range_after, nrows_after;
};

// Three outcomes. A removed column resets s to 1 and fixings to 0 and records nothing, even with
// fixings at 2. On a live column a nonzero fixings leaves everything as it was. Otherwise range
// and row count are stored and the width returns to 1, but only a visit at width 1 earns
// PROBE_DONE; one at width 4 leaves just PROBE_AGAIN.
TEST(ProbeRecordVisit, Table) {
  const std::vector<VisitCase> cases = {
      {"unit step, nothing found: probed", 0, 4, 0, 10, 0, 1, 0, PROBE_DONE, 1, 0, 10, 4},
      {"unit step, found: probed and again", 0, 4, 0, 10, 1, 1, 0, PROBE_DONE | PROBE_AGAIN, 1,
       0, 10, 4},
      {"a wider step only asks again", 0, 4, 0, 10, 0, 4, 0, PROBE_AGAIN, 1, 0, 10, 4},
      {"a range past the cap is stored as the cap", 0, 4, 0, 100000, 0, 1, 0, PROBE_DONE, 1, 0,
       32767, 4},
      {"an infinite range is stored as the cap", 0, 4, 0, INT_MAX, 0, 1, 0, PROBE_DONE, 1, 0,
       32767, 4},
      {"a one-sided fixing leaves everything", 0, 4, 0, 10, 1, 4, 2, 0, 4, 2, 0, 0},
      {"a removed column only starts over", 0, -1, 0, 10, 1, 4, 2, 0, 1, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The record starts at zero, so an expected range and row count of 0 mean that nothing was
    // stored.
    State st(c.flags, 0, 0);
    int32_t s = c.s, fixings = c.fixings;
    probe_record_visit(st.b, c.nrows, c.lo, c.hi, c.found, &s, &fixings);
    EXPECT_EQ(st.b[0], c.flags_after);
    EXPECT_EQ(s, c.s_after);
    EXPECT_EQ(fixings, c.fixings_after);
    EXPECT_EQ(probe_state_range(st.b), c.range_after);
    EXPECT_EQ(probe_state_nrows(st.b), c.nrows_after);
  }
}

// The waiting reduction is dropped under the conditions that make probe_selects_column act on it:
// a nonzero second argument, or 11 as the third. The 10 given to the first column is not enough in
// either function.
TEST(ProbeVisitFlags, ClearingKeepsTheSubstitutionMarkAndTheWaitingReductionUnlessUsed) {
  const uint8_t all = PROBE_FORCED_NONZERO | PROBE_FORCED_ZERO | PROBE_SUBSTITUTED | PROBE_DONE |
                      PROBE_AGAIN | PROBE_REDUCIBLE;
  State a(all, 0, 0), b(all, 0, 0), c(all, 0, 0);
  probe_clear_visit_flags(a.b, 0, 10);
  probe_clear_visit_flags(b.b, 1, 0);
  probe_clear_visit_flags(c.b, 0, 11);
  EXPECT_EQ(a.b[0], PROBE_SUBSTITUTED | PROBE_DONE | PROBE_REDUCIBLE);
  EXPECT_EQ(b.b[0], PROBE_SUBSTITUTED | PROBE_DONE);
  EXPECT_EQ(c.b[0], PROBE_SUBSTITUTED | PROBE_DONE);
}

TEST(ProbeLimits, WideColumnsEffortAndGivingUp) {
  // Too wide takes both at least 100 rows and at least a quarter of all m rows: 250 of 1000 is,
  // 249 is not, and 99 of 100 fails on the count alone. In the last case four times the row count
  // would be 4000000000, past 32 bits.
  struct Wide {
    int32_t nrows, m;
    int more_effort, want;
  };
  for (const Wide& w : std::vector<Wide>{{100, 400, 0, 1},
                                         {99, 400, 0, 0},
                                         {99, 100, 0, 0},
                                         {100, 100, 0, 1},
                                         {250, 1000, 0, 1},
                                         {249, 1000, 0, 0},
                                         {100, 400, 1, 0},
                                         {1000000000, 2000000000, 0, 1}}) {
    SCOPED_TRACE(std::to_string(w.nrows) + " of " + std::to_string(w.m));
    EXPECT_EQ(probe_column_too_wide(w.nrows, w.m, w.more_effort), w.want);
  }
  // The limit falls as implications per probe rise: 400 on average still gives 1000, 4001 over 10
  // probes gives 100, and 1000 on average gives 50. No probes yet means the full limit, with no
  // division by zero.
  struct Effort {
    int64_t probes, implications;
    int32_t level, want;
  };
  for (const Effort& e : std::vector<Effort>{{0, 5000, 0, 1000},
                                             {10, 4000, 0, 1000},
                                             {10, 4001, 0, 100},
                                             {10, 9999, 0, 100},
                                             {10, 10000, 0, 50},
                                             {10, 10000, 0x400, 1000}}) {
    SCOPED_TRACE(std::to_string(e.probes) + " probes, " + std::to_string(e.implications));
    EXPECT_EQ(probe_effort_limit(e.probes, e.implications, e.level), e.want);
  }
  // 300300 implications over 1001 probes are exactly 300 each, which is not yet enough; one more
  // is. Any change, rewrite or substitution keeps the pass going.
  struct GiveUp {
    int64_t probes, implications;
    int32_t level;
    int changed, rewritten;
    int32_t subst;
    int want;
  };
  for (const GiveUp& g : std::vector<GiveUp>{{1001, 300301, 0, 0, 0, 0, 1},
                                             {1000, 300301, 0, 0, 0, 0, 0},
                                             {1001, 300300, 0, 0, 0, 0, 0},
                                             {1001, 300301, 0x400, 0, 0, 0, 0},
                                             {1001, 300301, 0, 1, 0, 0, 0},
                                             {1001, 300301, 0, 0, 1, 0, 0},
                                             {1001, 300301, 0, 0, 0, 1, 0}}) {
    EXPECT_EQ(probe_gives_up(g.probes, g.implications, g.level, g.changed, g.rewritten, g.subst),
              g.want);
  }
}

}  // namespace

namespace {

// Two separate triggers. Falling below 85% of the last count is enough by itself, despite 5000
// free slots. A drop of more than 1000 counts only when room is short: 98999 of 100000 is about
// 99%, so there 99 free slots decide for compaction and 100 against.
TEST(ProbeCompaction, Table) {
  struct Case {
    const char* name;
    int64_t nnz, last, free_slots;
    // Overrides both triggers: 10 nonzeros left of 100000 would otherwise call for compaction.
    int32_t pending;
    int want;
  };
  for (const Case& c : std::vector<Case>{
           {"fell below 85%", 849, 1000, 5000, 0, 1},
           {"exactly 85% is not below", 850, 1000, 5000, 0, 0},
           {"fell by more than 1000 with little room", 98999, 100000, 99, 0, 1},
           {"fell by 1000 exactly", 99000, 100000, 99, 0, 0},
           {"fell by more than 1000 with room left", 98999, 100000, 100, 0, 0},
           {"never while substitutions wait", 10, 100000, 0, 1, 0},
           {"counts past 32 bits", 3000000000LL, 4000000000LL, 1000, 0, 1},
       }) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(probe_wants_compaction(c.nnz, c.last, c.free_slots, c.pending), c.want);
  }
}

}  // namespace

namespace {

// Once one fixing has been counted, the next doubles s and puts the count back to 1, so a run of
// them widens the step 1, 2, 4. For bounds 60 and 100 an eighth of the range is 5: width 4 still
// becomes 8, while width 5 stays and the count goes on to 2.
TEST(ProbeAfterOneSided, Table) {
  struct Case {
    const char* name;
    int32_t lo, hi, s, fixings;
    int32_t s_after, fixings_after;
  };
  for (const Case& c : std::vector<Case>{
           {"the first fixing of a visit only counts", 1, 100, 1, 0, 1, 1},
           {"the second doubles the width", 2, 100, 1, 1, 2, 1},
           {"and doubles again", 4, 100, 2, 1, 4, 1},
           {"not once the width reaches an eighth of the range", 60, 100, 5, 1, 5, 2},
           {"just below an eighth it still doubles", 60, 100, 4, 1, 8, 1},
           {"an infinite range doubles", 5, INT_MAX, 1024, 1, 2048, 1},
           {"an infinite range never overflows the width", 5, INT_MAX, 1 << 29, 1, 1 << 29, 2},
       }) {
    SCOPED_TRACE(c.name);
    int32_t s = c.s, fixings = c.fixings;
    probe_after_one_sided(c.lo, c.hi, &s, &fixings);
    EXPECT_EQ(s, c.s_after);
    EXPECT_EQ(fixings, c.fixings_after);
  }
}

}  // namespace
