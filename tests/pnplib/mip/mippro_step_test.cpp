// The runs of the probing pass one probing step makes, against a scripted
// pass: which rounds, restrictions and apply values, and what the step
// answers for the last run's result and stop request.
#include <gtest/gtest.h>

#include <tuple>
#include <vector>

#include "mip_work.h"
#include "pnplib/mip/mippro.h"

namespace {

using presolvetest::Col;
using presolvetest::MipWork;
using presolvetest::WorkLp;

using Call = std::tuple<int32_t, int, int>;  // round, restricted, apply

// Passed to scripted_pass as its void* context. Everything but calls is set before the step starts
// and tells the runs how to behave; calls is what they leave for the checks. With the defaults
// each run finds nothing and asks for no stop.
struct Script {
  std::vector<int> results;  // per run; 0 past the end
  // Runs count from 0, so -1 matches none of them.
  int32_t stop_at = -1;      // run that asks to stop
  int32_t stop = 0;
  // 0 leaves the caller's status alone, so a case can tell an untouched status from a written one.
  int32_t status = 0;
  std::vector<Call> calls;
};

PassResult scripted_pass(void* ctx, int32_t round, int restricted, int apply, int32_t* status,
                         int32_t* stop) {
  Script* s = static_cast<Script*>(ctx);
  // Taken before the call is recorded, so the first run has index 0; taken afterwards, results and
  // stop_at would be off by one run.
  const size_t i = s->calls.size();
  s->calls.emplace_back(round, restricted, apply);
  if (static_cast<int32_t>(i) == s->stop_at) *stop = s->stop;
  if (s->status != 0) *status = s->status;
  return i < s->results.size() ? as_pass_result(s->results[i]) : PASS_UNCHANGED;
}

struct StepCase {
  const char* name;
  // Makes nint 3 against an nbin of 2, and gives the step an integer whose range is wider than
  // one.
  bool general;  // a general integer in [0, 5] beside the binaries
  int apply, lift_mode;
  int32_t round;
  std::vector<int> results;
  int32_t stop_at, stop, pass_status;
  // Expected:
  std::vector<Call> calls;
  // A stop request takes precedence: the last case's second run returns 1 and asks for stop 4, and
  // the step answers 4.
  int result;
  // In these cases the round ends one past that of the last run: calls at rounds 0, 1, 2 leave 3,
  // and two calls both at round 3 leave 4.
  int32_t round_after, status_after;
};

TEST(ProbeStepRuns, Table) {
  const std::vector<StepCase> cases = {
      {"binaries, applying, round 0: a second applying run", false, 1, 0, 0, {}, -1, 0, 0,
       {{0, 0, 0}, {1, 0, 11}}, 0, 2, 7},
      {"binaries, marking only: one run", false, 0, 0, 0, {}, -1, 0, 0, {{0, 0, 0}}, 0, 1, 7},
      {"binaries, later round: one applying run", false, 1, 1, 2, {}, -1, 0, 0, {{2, 0, 1}}, 0,
       3, 7},
      {"integers, round 0: restricted second and third runs", true, 1, 0, 0, {}, -1, 0, 0,
       {{0, 0, 0}, {1, 1, 11}, {2, 1, 1}}, 0, 3, 7},
      {"integers, round 1: a restricted third run", true, 1, 0, 1, {}, -1, 0, 0,
       {{1, 0, 1}, {2, 1, 1}}, 0, 3, 7},
      {"integers, round 3 without lifting mode 1: one run", true, 1, 2, 3, {}, -1, 0, 0,
       {{3, 0, 1}}, 0, 4, 7},
      {"integers, round 3 with lifting mode 1: the third run stays at 3", true, 1, 1, 3, {}, -1,
       0, 0, {{3, 0, 1}, {3, 1, 1}}, 0, 4, 7},
      {"a reducing first run is the only one", true, 1, 0, 0, {1}, -1, 0, 1, {{0, 0, 0}}, 1, 1,
       1},
      {"a reducing second run ends the step", true, 1, 0, 0, {0, 1}, -1, 0, 0,
       {{0, 0, 0}, {1, 1, 11}}, 1, 2, 7},
      {"infeasible", false, 1, 0, 0, {-2}, -1, 0, -1, {{0, 0, 0}}, -1, 1, -1},
      {"a failure code above 3 stays a failure", false, 1, 0, 0, {5}, -1, 0, 0, {{0, 0, 0}}, 3,
       1, 7},
      {"a stop request in a fruitless run is handed up", true, 1, 0, 0, {}, 0, 5, 0,
       {{0, 0, 0}}, 5, 1, 7},
      {"a stop request in a reducing run is handed up", true, 1, 0, 0, {0, 1}, 1, 4, 0,
       {{0, 0, 0}, {1, 1, 11}}, 4, 2, 7},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Col> cols = {Col{0, 0, 1, {{0, 1}}}, Col{0, 0, 1, {{0, 1}}}};
    std::vector<int32_t> ints = {0, 1};
    if (c.general) {
      cols.push_back(Col{0, 0, 5, {{0, 1}}});
      ints.push_back(2);
    }
    MipWork m(WorkLp{1, "L", {4}, cols}, ints);
    const int32_t nint = static_cast<int32_t>(ints.size()), nbin = 2;
    Script s;
    s.results = c.results;
    s.stop_at = c.stop_at;
    s.stop = c.stop;
    s.status = c.pass_status;
    // No case scripts a status of 7, so finding 7 afterwards means that no run wrote it.
    int32_t round = c.round, status = 7, stop = 0;
    const int r = probe_step_runs(scripted_pass, &s, &m.w, &nint, &nbin, c.apply, c.lift_mode,
                                  &round, &status, &stop);
    EXPECT_EQ(s.calls, c.calls);
    EXPECT_EQ(r, c.result);
    EXPECT_EQ(round, c.round_after);
    EXPECT_EQ(status, c.status_after);
  }
}

// With nint 2 and nbin 1 there is a non-binary integer, so the second run is still restricted, as
// in the table. The restricted third run {2, 1, 1} that a [0, 5] integer gets at round 0 is
// missing, because 3 - 2 = 1, and the round stops at 2.
TEST(ProbeStepRuns, NoThirdRunWhenEveryIntegerHasARangeOfOne) {
  // x2 in [2, 3] is no binary but already has a range of one.
  MipWork m(WorkLp{1, "L", {4}, {Col{0, 0, 1, {{0, 1}}}, Col{0, 2, 3, {{0, 1}}}}}, {0, 1});
  const int32_t nint = 2, nbin = 1;
  Script s;
  int32_t round = 0, status = 0, stop = 0;
  EXPECT_EQ(probe_step_runs(scripted_pass, &s, &m.w, &nint, &nbin, 1, 0, &round, &status, &stop),
            0);
  EXPECT_EQ(s.calls, (std::vector<Call>{{0, 0, 0}, {1, 1, 11}}));
  EXPECT_EQ(round, 2);
}

}  // namespace
