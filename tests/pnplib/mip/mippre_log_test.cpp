// The MIP presolve's phase log: the row written (or not), the binaries
// counted once, the sizes and phase code published for the progress
// callback, the callback's location and its answer stopping the presolve.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "clib/base/model.h"
#include "clib/base/timer.h"
#include "mip_work.h"
#include "pnplib/mip/mippre_passes.h"

namespace {

using presolvetest::MipWork;
using presolvetest::WorkLp;

int log_sink(QuorvModel*, char* text, void* data) {
  *static_cast<std::string*>(data) += text;
  return 0;
}

struct Progress {
  std::vector<int> locations;
  int answer = 0;
};

int progress(QuorvModel*, int location, void* data) {
  auto* p = static_cast<Progress*>(data);
  p->locations.push_back(location);
  return p->answer;
}

// Two integer columns: y with bounds [0, 1] from the start, x [0, 3].
WorkLp two_integers() {
  return {1, "L", {4}, {{1, 0, 3, {{0, 1}}}, {1, 0, 1, {{0, 1}}}}};
}

TEST(MipPhaseLog, RowCountsAndModelFields) {
  MipWork m(two_integers(), {0, 1});
  QuorvModel* model = m.pw.model();
  std::string log;
  QVsetModelLogfunc(model, log_sink, &log);
  m.counts = PresolveCounts{1, 2, 2, 0, 2};
  const Timestamp start = timer_now();
  EXPECT_EQ(mippre_log_phase(&m.w, &m.counts, model, "sp1", 2, -1, start, 1), 0);
  EXPECT_EQ(log, "\n sp1           1          2            2         2        1 ");
  EXPECT_EQ(model->presolvePasses, 1);
  EXPECT_EQ(model->presolveCount5, 2);
  // x tightened to [0, 1] by a later phase: counted once, however often
  // the log runs; a code of 0 is published but not counted.
  m.w.intdata->int_upper[0] = 1;
  log.clear();
  EXPECT_EQ(mippre_log_phase(&m.w, &m.counts, model, "spb", 0, -1, start, 0), 0);
  EXPECT_EQ(mippre_log_phase(&m.w, &m.counts, model, "spb", 0, -1, start, 0), 0);
  EXPECT_EQ(m.counts.bin_cols, 2);
  EXPECT_EQ(log, "");
  EXPECT_EQ(model->presolvePasses, 1);
  EXPECT_EQ(model->presolveCount5, 0);
  EXPECT_EQ(model->presolveCounts[0], 1);
  EXPECT_EQ(model->presolveCounts[1], 2);
  EXPECT_EQ(model->presolveCounts[2], 2);
  EXPECT_EQ(model->presolveCounts[3], 2);
}

TEST(MipPhaseLog, ProgressCheck) {
  struct Case {
    const char* name;
    int32_t running;
    int answer;
    int expected;
    std::vector<int> locations;
  };
  const std::vector<Case> cases = {
      {"a reporting presolve forces location 12", 1, 0, 0, {12}},
      {"a stop asked at location 12 is an interrupt", 1, 1, PASS_STOP_INTERRUPT, {12}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MipWork m(two_integers(), {0, 1});
    QuorvModel* model = m.pw.model();
    Progress p;
    p.answer = c.answer;
    QVsetCallback(model, progress, &p);
    model->presolveRunning = c.running;
    EXPECT_EQ(mippre_log_phase(&m.w, &m.counts, model, "sp1", 2, -1, timer_now(), 0),
              c.expected);
    EXPECT_EQ(p.locations, c.locations);
    model->presolveRunning = 0;
  }
  // Not reporting: the MIP location, at the callback's usual frequency;
  // a time limit already spent stops the presolve.
  MipWork m(two_integers(), {0, 1});
  Progress p;
  QVsetCallback(m.pw.model(), progress, &p);
  const Timestamp past{timer_now().seconds - 5, 0};
  EXPECT_EQ(mippre_log_phase(&m.w, &m.counts, m.pw.model(), "sp1", 2, 1, past, 0),
            PASS_STOP_TIME);
  for (int location : p.locations) EXPECT_EQ(location, 5);
}

}  // namespace
