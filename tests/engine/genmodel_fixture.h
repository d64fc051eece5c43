// A compiled scalar model whose generated rows are recorded the way the
// structural analyzer records them (one row per row statement, in statement
// order, fixing rows and fixed variables in front when a case names them),
// and an empty library model of the test's own environment.
#ifndef TELVAR_TESTS_ENGINE_GENMODEL_FIXTURE_H
#define TELVAR_TESTS_ENGINE_GENMODEL_FIXTURE_H

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "compile_fixture.h"
#include "engine/solve/apicall.h"
#include "engine/memory/blkgrow.h"
#include "engine/generate/scalarize.h"
#include "engine/generate/scalarlist.h"

namespace enginetest {

using namespace telvar;

class GeneratedModelTest : public CompileTest {
 protected:
  void SetUp() override {
    CompileTest::SetUp();
    int err = 0;
    env_ = QVcreateEnv(&err, nullptr);
    ASSERT_NE(env_, nullptr);
  }
  void TearDown() override {
    TlvContext &t = ctx();
    FREESCALARLISTS(t);
    if (t.libModel != nullptr) QVdeleteModel(&t.libModel);
    t.libEnv = nullptr;
    QVdeleteEnv(&env_);
    for (void **a : {&t.positionToVar, &t.varToPosition})
      if (*a != nullptr) cfreemem(*a);
    CompileTest::TearDown();
  }

  // Compiles the model and records one generated row per row statement, in
  // statement order, the way the analyzer leaves them; every variable free
  // and in index order unless `fixed` names variables (with their values)
  // that the analyzer fixed, with their rows (statement numbers) in front.
  void generate(const std::string &text, const std::vector<std::pair<int32_t, int32_t>> &fixed = {},
                const std::vector<double> &fixedValues = {}) {
    TlvContext &t = ctx();
    ModelStore &m = t.model;
    // The library environment is the test's own, so the compiler makes none.
    t.libEnv = env_;
    setModel(text);
    ASSERT_TRUE(compile()) << text;
    const int32_t rows = m.expressionCount;
    int32_t status = 0;
    GRWROW(t, rows + 1, status);
    ASSERT_EQ(status, 0);
    int32_t n = 8;
    setblk(kTypeInt, n, t.work, t.blocks, m.rowIndexList, status);
    IntBlock code(t.work, t.blocks, m.modelCode), starts(t.work, t.blocks, m.expressionIndex);
    m.objectiveRow = 0;
    for (int32_t r = 1; r <= rows; ++r) {
      int32_t begin = starts.get(r);
      while (code.get(begin) != -1) begin += code.get(begin) == -16 ? 2 : 1;
      const int32_t end = starts.get(r + 1) - 2;
      ASSERT_EQ(code.get(end), 0);
      const int32_t kind = code.get(end + 1);
      int32_t name = 0, at = begin;
      if (code.get(begin + 1) == -7) {
        name = code.get(begin + 2);
        at = begin + 3;  // the instruction after the name
      }
      IntBlock(t.work, t.blocks, m.rowKindBlock()).put(r, kind);
      IntBlock(t.work, t.blocks, m.rowNameBlock()).put(r, name);
      IntBlock(t.work, t.blocks, m.rowCodeBlock()).put(r, at);
      IntBlock(t.work, t.blocks, m.rowIndexStartBlock()).put(r, 1);
      if (kind == 2 || kind == -2) m.objectiveRow = r;
    }
    IntBlock(t.work, t.blocks, m.rowIndexStartBlock()).put(rows + 1, 1);
    t.rowCount = rows;
    // Orders: the fixing rows and fixed variables first.
    const int32_t vars = t.scalarVarCount;
    std::vector<int32_t> rowOrder, varOrder;
    for (const auto &[row, var] : fixed) {
      rowOrder.push_back(row);
      varOrder.push_back(var);
    }
    for (int32_t r = 1; r <= rows; ++r)
      if (std::find(rowOrder.begin(), rowOrder.end(), r) == rowOrder.end()) rowOrder.push_back(r);
    for (int32_t v = 1; v <= vars; ++v)
      if (std::find(varOrder.begin(), varOrder.end(), v) == varOrder.end()) varOrder.push_back(v);
    for (int32_t p = 1; p <= rows; ++p) {
      IntBlock(t.work, t.blocks, m.positionToRow()).put(p, rowOrder[p - 1]);
      IntBlock(t.work, t.blocks, m.rowToPosition()).put(rowOrder[p - 1], p);
    }
    ASSERT_EQ(cresizemem(t.positionToVar, 4 * std::size_t(vars + 1)), 0);
    ASSERT_EQ(cresizemem(t.varToPosition, 4 * std::size_t(vars + 1)), 0);
    for (int32_t p = 1; p <= vars; ++p) {
      PUTINT(t.positionToVar, p, varOrder[p - 1]);
      PUTINT(t.varToPosition, varOrder[p - 1], p);
    }
    t.fixedVarCount = static_cast<int32_t>(fixed.size());
    t.explicitVarCount = vars - t.fixedVarCount;
    for (int32_t *h : {&m.varValue, &m.varLowerBlock, &m.varUpperBlock}) {
      n = vars + 1;
      setblk(kTypeReal, n, t.work, t.blocks, *h, status);
    }
    for (int32_t *h : {&m.varState, &m.varIntegerBlock}) {
      n = vars + 1;
      setblk(kTypeInt, n, t.work, t.blocks, *h, status);
    }
    for (int32_t v = 1; v <= vars; ++v) {
      RealBlock(t.work, t.blocks, m.varValue).put(v, 0.0);
      RealBlock(t.work, t.blocks, m.varLowerBlock).put(v, 0.0);
      RealBlock(t.work, t.blocks, m.varUpperBlock).put(v, t.infinity);
      IntBlock(t.work, t.blocks, m.varState).put(v, 1);
      IntBlock(t.work, t.blocks, m.varIntegerBlock).put(v, 0);
    }
    for (std::size_t k = 0; k < fixed.size(); ++k) {
      RealBlock(t.work, t.blocks, m.varValue).put(fixed[k].second, fixedValues[k]);
      IntBlock(t.work, t.blocks, m.varState).put(fixed[k].second, 4);
    }
    int err = 0;
    if (t.libModel != nullptr) QVdeleteModel(&t.libModel);
    t.libModel = QVcreateModel(env_, &err);
    ASSERT_EQ(err, 0);
  }

  std::vector<int32_t> words(int32_t start, int32_t length) {
    std::vector<int32_t> w;
    for (int32_t p = start + 1; p <= start + length; ++p) w.push_back(scalarWord(ctx(), p));
    return w;
  }
  int32_t rowEntry(void *array, int32_t k) {
    int32_t v = 0;
    GETINT(array, k, v);
    return v;
  }
  char rowTypeOf(int32_t k) {
    char c = 0;
    GETBYTE(ctx().scalar.rowType, k, c);
    return c;
  }

  // Loads the lists with the instruction-list loader, as generation does.
  int32_t loadLists() {
    TlvContext &t = ctx();
    ScalarInstructionList &s = t.scalar;
    const int32_t constraints = libraryConstraintCount(t) + t.extraVarCount;
    const int32_t variables = t.explicitVarCount + t.extraVarCount;
    std::vector<double> start(static_cast<std::size_t>(variables) + 1, 0.0);
    void *startBlock = start.data();
    void *none = nullptr;
    return APILOADNLPCODEH(t.libModel, constraints, 1, variables, s.numberCount,
                           &s.objectiveSense, s.rowType, s.varType, s.words, s.wordCount, 0, none,
                           s.numbers, 1, startBlock, &s.objectiveStart, &s.objectiveLength,
                           s.rowStart, s.rowLength, s.varLowerBound, s.varUpperBound);
  }
  // Solves the library model; its objective and primal values.
  std::vector<double> solve(double &objective) {
    TlvContext &t = ctx();
    int32_t status = 0;
    EXPECT_EQ(APIOPTIMIZE(t.libModel, 0, &status), 0);
    int32_t n = 0;
    QVgetInfo(t.libModel, QV_IINFO_NUM_VARS, &n);
    std::vector<double> x(static_cast<std::size_t>(n));
    EXPECT_EQ(APIGETPRIMALSOLUTION(t.libModel, x.data()), 0);
    QVgetInfo(t.libModel, QV_DINFO_POBJ, &objective);
    return x;
  }

  QuorvEnv *env_ = nullptr;
};

}  // namespace enginetest

#endif
