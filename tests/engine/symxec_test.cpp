// The result codes of symbolic execution: executor codes to analyzer codes,
// the internal faults, and the message each analyzer code prints.
#include "engine_fixture.h"

#include "engine/analyze/symxec.h"
#include "engine/shell/tlverror.h"

namespace enginetest {
namespace {

using telvar::symxecAnalyzerCode;
using telvar::symxecMessage;

class Symxec : public EngineTest {};

TEST_F(Symxec, ExecutorCodesBecomeAnalyzerCodes) {
  struct Case {
    int32_t executor, analyzer;
  };
  // Most codes keep their number, but some move: 4 becomes 14 while 14 becomes 3, and 7 becomes 3
  // too, so the executor code cannot be recovered from the result.
  const Case cases[] = {
      {0, 0},   {-1, -1}, {1, 2},   {2, 7},   {3, 8},   {4, 14},  {6, 4},   {7, 3},
      {8, 13},  {10, 10}, {11, 11}, {12, 12}, {13, 1},  {14, 3},  {15, 5},  {16, 16},
      {18, 18}, {20, 20}, {21, 21}, {22, 22}, {23, 23}, {24, 24}, {25, 25}, {26, 26},
      {27, 27}, {28, 28}, {29, 29}, {30, 30}, {31, 31}, {32, 32}, {33, 33}, {34, 34},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.executor);
    ctx().errNum1 = -77;
    EXPECT_EQ(symxecAnalyzerCode(ctx(), c.executor, 9), c.analyzer);
    EXPECT_EQ(ctx().errNum1, -77);  // only undefined arithmetic names the expression
  }
  // 5 and 19 are gaps in the table above, and 35 and 1000 lie past its end; all four become 6 and
  // store the third argument, 12, in errNum1.
  for (int32_t undefined : {5, 19, 35, 1000}) {
    SCOPED_TRACE(undefined);
    ctx().errNum1 = 0;
    EXPECT_EQ(symxecAnalyzerCode(ctx(), undefined, 12), 6);
    EXPECT_EQ(ctx().errNum1, 12);
  }
}

TEST_F(Symxec, CodesCompiledCodeCannotGiveAreInternalFaults) {
  for (int32_t code : {9, 17}) {
    try {
      symxecAnalyzerCode(ctx(), code, 1);
      // Reached only if the call returns; both codes must throw instead of giving a result.
      ADD_FAILURE() << code << " returned";
    } catch (const telvar::InternalError &e) {
      EXPECT_STREQ(e.what(), "unexpected error code");
    }
  }
}

TEST_F(Symxec, MessagePerAnalyzerCode) {
  // Indexed by analyzer code, 0 to 34. Entry 22 is 0, so that code has no message number of its
  // own, though its text is still printed.
  const int32_t want[35] = {172, 64,  65,  66,  67,  68,  69,  70,  71,  72,  73,  74,
                            75,  85,  67,  147, 87,  75,  225, 172, 140, 221, 0,   217,
                            184, 222, 236, 216, 212, 257, 258, 261, 90,  109, 262};
  for (int32_t code = 0; code <= 34; ++code) EXPECT_EQ(symxecMessage(code), want[code]) << code;
  // Codes outside the table on either side get 172, the same message as code 0.
  EXPECT_EQ(symxecMessage(35), 172);
  EXPECT_EQ(symxecMessage(-3), 172);
}

TEST_F(Symxec, PrintsThroughTheNumberedMessages) {
  telvar::SYMXEC_EMESS(nullptr, ctx(), 5);
  telvar::SYMXEC_EMESS(nullptr, ctx(), 22);
  // The indexing below needs both entries, so a wrong count ends the test here.
  ASSERT_EQ(fakeHost().errors.size(), 2u);
  EXPECT_EQ(fakeHost().errors[0].number, 68);
  EXPECT_NE(fakeHost().errors[0].text.find(" Multiple objective functions in model."),
            std::string::npos);
  EXPECT_EQ(fakeHost().errors[1].number, 0);
  EXPECT_NE(fakeHost().errors[1].text.find(" The model generator ran out of memory."),
            std::string::npos);
}

}  // namespace
}  // namespace enginetest
