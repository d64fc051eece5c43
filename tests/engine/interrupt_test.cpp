// The interruption state of a request: library limits, the host's stop
// request and the time limit, and that a state once set stays.
#include <gtest/gtest.h>

#include <memory>

#include "engine/shell/interrupt.h"
#include "engine/shell/tlvcontext.h"
#include "engine/shell/tlvhost.h"

namespace telvar {
namespace {

// The stop answer and the call counter are globals because the service is a plain function pointer
// and can carry no test state. SetUp resets both, so no test depends on the one before it.
int32_t gStopAnswer = 0;
int32_t gStopCalls = 0;
void fakeUserInterrupt(void **, int32_t *flag) {
  ++gStopCalls;
  *flag = gStopAnswer;
}

class Interrupt : public ::testing::Test {
 protected:
  void SetUp() override {
    TlvHostServices services{};
    services.USERINTERRUPT = fakeUserInterrupt;
    TLVSETHOSTSERVICES(&services);
    gStopAnswer = 0;
    gStopCalls = 0;
  }
  void TearDown() override { TLVSETHOSTSERVICES(nullptr); }
  std::unique_ptr<TlvContext> t = std::make_unique<TlvContext>();
};

TEST_F(Interrupt, LibraryCodesSetTheStateOnce) {
  struct Case {
    int32_t before, code, after;
  };
  // From state 0, the codes 2016, 2017 and 2023 give 3, 2 and 1, and other codes leave 0. The last
  // three rows start from a set state and offer a code that would change it; the state must win.
  const Case cases[] = {
      {0, 2016, 3}, {0, 2017, 2}, {0, 2023, 1}, {0, 0, 0}, {0, 2001, 0},
      {2, 2016, 2}, {1, 2017, 1}, {3, 2023, 3},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.code);
    t->interruptFlag = c.before;
    EXPECT_EQ(INTERRUPTCHECK_SOLVER(*t, c.code), c.after);
    EXPECT_EQ(t->interruptFlag, c.after);
  }
}

TEST_F(Interrupt, HostStopRequestComesBeforeTheTimeLimit) {
  t->opt.TIMLIM = 10;
  t->solveStartTime = -100000000;  // long past: the limit has passed
  t->lastClock = -1;
  gStopAnswer = -1;
  // Both reasons to stop hold at once, so the user state shows which is tested first.
  EXPECT_EQ(INTERRUPTCHECK_UI(*t), kInterruptUser);
  EXPECT_EQ(interruptMessage(t->interruptFlag), 73);
}

TEST_F(Interrupt, TimeLimitAndNoLimit) {
  t->lastClock = -1;
  t->solveStartTime = -100000000;
  t->opt.TIMLIM = 0;  // no limit: the clock is not even read
  EXPECT_EQ(INTERRUPTCHECK_UI(*t), kInterruptNone);
  EXPECT_EQ(t->lastClock, -1);
  t->opt.TIMLIM = 10;
  EXPECT_EQ(INTERRUPTCHECK_UI(*t), kInterruptTime);
  EXPECT_EQ(interruptMessage(t->interruptFlag), 90);
  // The host was asked once by each check, also by the one without a time limit.
  EXPECT_EQ(gStopCalls, 2);
}

TEST_F(Interrupt, ASetStateStaysWithoutAskingTheHost) {
  t->interruptFlag = kInterruptIterations;
  // The host would say stop if asked, so both the kept state and the zero count prove that it was
  // not.
  gStopAnswer = -1;
  EXPECT_EQ(INTERRUPTCHECK_UI(*t), kInterruptIterations);
  EXPECT_EQ(gStopCalls, 0);
  EXPECT_EQ(interruptMessage(t->interruptFlag), 109);
  EXPECT_EQ(interruptMessage(kInterruptNone), 0);
}

}  // namespace
}  // namespace telvar
