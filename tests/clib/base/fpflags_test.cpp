// The flag clearing after a solve: whichever unit raised a flag (the SSE
// arithmetic of the solvers, the x87 unit of long double code, or the
// library call), no flag survives, and the exception masks stay as they were.
#include <gtest/gtest.h>

#include <cfenv>
#include <string>

#include "clib/base/fpflags.h"

namespace {

// One parameter case: `name` becomes the test's suffix, so it must be unique and alphanumeric, and
// `raise` is also compared by address with `nothing`.
struct Raise {
  const char* name;
  void (*raise)();
};

void sse_divide_by_zero() {
  // The volatile operands keep the compiler from folding the division, so it runs and raises the
  // flag.
  volatile double zero = 0.0;
  volatile double r = 1.0 / zero;
  (void)r;
}

void x87_divide_by_zero() {
  volatile long double zero = 0.0L;
  volatile long double r = 1.0L / zero;
  (void)r;
}

void x87_inexact_and_sse_overflow() {
  volatile long double third = 1.0L / 3.0L;
  (void)third;
  volatile double big = 1e308;
  // 1e308 * 10 passes the largest double, about 1.8e308, so the product overflows to infinity.
  volatile double r = big * 10.0;
  (void)r;
}

void library_raise() { std::feraiseexcept(FE_INVALID | FE_UNDERFLOW | FE_INEXACT); }

void nothing() {}

const Raise kRaises[] = {
    {"SseDivideByZero", sse_divide_by_zero},
    {"X87DivideByZero", x87_divide_by_zero},
    {"BothUnits", x87_inexact_and_sse_overflow},
    {"LibraryRaise", library_raise},
    {"NoFlag", nothing},
};

class FpClearFlags : public ::testing::TestWithParam<Raise> {};

TEST_P(FpClearFlags, NoFlagSurvivesAndTheMasksStay) {
  std::fenv_t before;
  ASSERT_EQ(std::fegetenv(&before), 0);
  // Starts from no flags, so the check after the raise sees only what this case raised.
  std::feclearexcept(FE_ALL_EXCEPT);
  GetParam().raise();
  if (GetParam().raise != nothing) {
    ASSERT_NE(std::fetestexcept(FE_ALL_EXCEPT), 0);
  }
#if defined(__x86_64__) && defined(__GNUC__)
  unsigned short cw0 = 0, cw1 = 0;
  unsigned mx0 = 0, mx1 = 0;
  // Read after the raise and just before the call, so any difference later comes from the call.
  __asm__ volatile("fnstcw %0" : "=m"(cw0));
  __asm__ volatile("stmxcsr %0" : "=m"(mx0));
#endif
  fp_clear_flags();
  EXPECT_EQ(std::fetestexcept(FE_ALL_EXCEPT), 0);
#if defined(__x86_64__) && defined(__GNUC__)
  unsigned short sw = 0;
  __asm__ volatile("fnstsw %0" : "=am"(sw));
  EXPECT_EQ(sw & 0x3f, 0) << "x87 status word";
  __asm__ volatile("fnstcw %0" : "=m"(cw1));
  __asm__ volatile("stmxcsr %0" : "=m"(mx1));
  EXPECT_EQ(cw1, cw0) << "x87 control word";
  // MXCSR keeps its flags in bits 0 to 5 beside the masks, so those bits are left out: 0x1f84
  // before and 0x1f80 after compare equal.
  EXPECT_EQ(mx1 & ~0x3fu, mx0 & ~0x3fu) << "SSE control and masks";
#endif
  ASSERT_EQ(std::fesetenv(&before), 0);
}

INSTANTIATE_TEST_SUITE_P(Units, FpClearFlags, ::testing::ValuesIn(kRaises),
                         [](const ::testing::TestParamInfo<Raise>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
