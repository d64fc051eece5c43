// The structural analyzer on compiled models: the rows it generates, the
// variables it fixes and the orders it leaves; the row executor and the
// CALC statements as the compiler runs them.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "compile_fixture.h"
#include "engine/blkmem.h"
#include "engine/struck.h"

namespace enginetest {
namespace {

using Lines = std::vector<std::string>;

class Analyzer : public CompileTest {
 protected:
  // Compiles the model and runs the analyzer over it; the analyzer's result.
  int32_t analyse(const std::string &text) {
    setModel(text);
    EXPECT_TRUE(compile());
    int32_t result = -1;
    telvar::STRUCK(ctx().work, ctx(), 0, nullptr, result);
    return result;
  }
  int32_t var(const char *name) {
    int32_t kind = 0, index = 0;
    char padded[32];
    std::snprintf(padded, sizeof padded, "%-31s", name);
    telvar::FNDNMM(ctx(), padded, kind, index);
    EXPECT_EQ(kind, 5) << name;
    return index;
  }
  double value(const char *name) {
    return telvar::RealBlock(ctx().work, ctx().blocks, model().varValue).get(var(name));
  }
  int32_t status(const char *name) {
    return telvar::IntBlock(ctx().work, ctx().blocks, model().varState).get(var(name));
  }
  int32_t rowInt(int32_t &handle, int32_t i) {
    return telvar::IntBlock(ctx().work, ctx().blocks, handle).get(i);
  }
  int32_t positionToVar(int32_t c) {
    int32_t v = 0;
    telvar::GETINT(ctx().positionToVar, c, v);
    return v;
  }
  // The variables of generated row r.
  std::vector<int32_t> rowVars(int32_t r) {
    std::vector<int32_t> v;
    for (int32_t p = rowInt(model().rowVarStartBlock(), r); p < rowInt(model().rowVarStartBlock(), r + 1); ++p)
      v.push_back(rowInt(model().rowVarBlock, p));
    return v;
  }
};

TEST_F(Analyzer, EqualityFixingAVariableStandsFirst) {
  ASSERT_EQ(analyse("MIN = 2*X + 3*Y + Z; X + Y >= 2; Z = 5;"), 0);
  telvar::TlvContext &t = ctx();
  EXPECT_EQ(t.rowCount, 3);
  EXPECT_EQ(model().objectiveRow, 1);
  EXPECT_EQ(t.fixedVarCount, 1);
  EXPECT_DOUBLE_EQ(value("Z"), 5.0);
  EXPECT_EQ(status("Z"), 4);
  // The fixing row and the fixed variable in front; the rest in index order.
  EXPECT_EQ(rowInt(model().positionToRow(), 1), 3);
  EXPECT_EQ(rowInt(model().positionToRow(), 2), 1);
  EXPECT_EQ(rowInt(model().positionToRow(), 3), 2);
  EXPECT_EQ(positionToVar(1), var("Z"));
  EXPECT_EQ(positionToVar(2), var("X"));
  EXPECT_EQ(positionToVar(3), var("Y"));
  EXPECT_EQ(rowInt(model().rowKindBlock(), 2), -1);
  EXPECT_EQ(rowVars(1), (std::vector<int32_t>{var("X"), var("Y"), var("Z")}));
}

TEST_F(Analyzer, NoReductionWithSuboutZero) {
  ctx().opt.SUBOUT = 0;
  ASSERT_EQ(analyse("MIN = 2*X + 3*Y + Z; X + Y >= 2; Z = 5;"), 0);
  EXPECT_EQ(ctx().fixedVarCount, 0);
  EXPECT_NE(status("Z"), 4);
  EXPECT_EQ(rowInt(model().positionToRow(), 1), 1);
}

}  // namespace
}  // namespace enginetest
