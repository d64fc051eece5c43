/*
 * Runs the whole blend plan with a scripted engine and looks at what ends up in the database.
 * RunPlan tries one ratio total after another from 2 up to the limit, writes a model file for each
 * and passes it to the runner; solutions are kept under one plan id, and a failure or a run
 * without solutions leaves no rows. TableRunner reads the total back out of the model file, so
 * answers are keyed by what was really written. The fixture supplies two coals and a sulfur
 * target, which tests adjust before the run.
 */
#include "planner/blend/blendrun.h"

#include "plandb.h"

#include <QFile>
#include <QRegularExpression>

#include <functional>
#include <map>

namespace tolk {
namespace {

using namespace BlendRun;

// An engine that answers each ratio total from a table: the ratios of the
// coals, the cost, or a failure of the engine library.
class TableRunner : public EngineRunner {
 public:
  std::map<int, std::vector<double>> answers;  // total -> X1 .. Xn, objective
  std::map<int, QString> failures;             // total -> reason
  std::vector<int> totals;                     // the totals that were run
  QStringList models;

  EngineResult RunEngine(const QString& modelPath, int n) override {
    QFile f(modelPath);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << modelPath.toStdString();
    const QString text = QString::fromUtf8(f.readAll());
    models << text;
    // Finds the row that ends in = and digits, such as X1+X2=4;. The objective and the @pointer
    // lines end in names and the other rows use < or >, so the total is the one match. Weighted
    // rows like 2.5*X1+3*X2=2; fit as well.
    const auto m = QRegularExpression("\r\n[^\r\n]*=(\\d+);\r\n").match(text);
    EXPECT_TRUE(m.hasMatch()) << text.toStdString();
    const int total = m.captured(1).toInt();
    totals.push_back(total);
    EngineResult r;
    // Failures win over answers. A total found in neither table returns a default EngineResult,
    // which RunPlan takes as no solution.
    if (auto it = failures.find(total); it != failures.end()) {
      r.kind = EngineResult::Failed;
      r.reason = it->second;
    } else if (auto a = answers.find(total); a != answers.end()) {
      EXPECT_EQ(a->second.size(), static_cast<size_t>(n) + 1);
      r.kind = EngineResult::Solution;
      r.values = a->second;
    }
    return r;
  }
};

class BlendRunTest : public PlanDbTest {
 protected:
  // Two coals A (price 10) and B (price 20) with sulfur, a sulfur target.
  void SetUp() override {
    PlanDbTest::SetUp();
    setCoal(0, "A", "10", "0.5");
    setCoal(1, "B", "20", "0.9");
    input.setTargetMax(5, "0.8");
  }
  void setCoal(int row, const char* name, const char* price, const char* sulfur) {
    input.setCell(row, ColMingcheng, name);
    input.setCell(row, ColJiage, price);
    input.setCell(row, ColLiu, sulfur);
  }
  Outcome run(bool chanMode = false) { return RunPlan(input, chanMode, runner, dir.path(), &coals); }
  bool nothingKept() {
    return count("lishi_fangan") == 0 && count("lishi_peibibiao") == 0 && count("lishi_meitan") == 0;
  }

  PlanTable input;
  TableRunner runner;
  std::vector<Mei> coals;
};

TEST_F(BlendRunTest, StoresNewPricesAndTheCoals) {
  input.setRatioTotal("4");
  // The price is objective / total: 30 / 2 = 15, 40 / 3 = 13.33, 60 / 4 = 15. Sulfur is the
  // weighted mean: (0.5 + 0.9) / 2 = 0.70 and (2 * 0.5 + 0.9) / 3 = 0.63.
  runner.answers[2] = {1, 1, 30};   // price 15
  runner.answers[3] = {2, 1, 40};   // price 13.33
  runner.answers[4] = {2, 2, 60};   // price 15 again: skipped
  const Outcome o = run();
  ASSERT_EQ(o.kind, Outcome::Stored) << o.message.toStdString();
  EXPECT_EQ(o.message, "");
  EXPECT_EQ(runner.totals, (std::vector<int>{2, 3, 4}));
  EXPECT_EQ(o.solutionsFound, 3);
  EXPECT_EQ(o.solutionsStored, 2);
  EXPECT_EQ(rows("select id, xinxi from lishi_fangan"), QStringList{QString::number(o.planId) + "|硫分<=0.8 "});
  // Only the first n ratios are set; name, stock and weight per shovel are
  // empty texts; the price rounded to two decimals.
  EXPECT_EQ(rows("select followid, d1, d2, d3, d10, Name, Liu, kucun, meichan, JiaGe from lishi_peibibiao "
                 "order by id"),
            (QStringList{QString::number(o.planId) + "|1.0|1.0|-|-||0.70|||15.0",
                         QString::number(o.planId) + "|2.0|1.0|-|-||0.63|||13.33"}));
  EXPECT_EQ(rows("select followid, Name, Liu, JiaGe from lishi_meitan order by id"),
            (QStringList{QString::number(o.planId) + "|A|0.5|10.0", QString::number(o.planId) + "|B|0.9|20.0"}));
  // The model file is gone after the loop.
  EXPECT_FALSE(QFile::exists(dir.filePath("vexo.dll")));
}

// When all coals cost the same, each blend does too (20 / 2 = 30 / 3 = 40 / 4 = 10), and skipping
// repeated prices would leave one. The skip is therefore off while the price texts are equal; 10
// and 10.0 are different texts, so it applies again.
TEST_F(BlendRunTest, EqualPriceTextsKeepEverySolution) {
  struct Case {
    const char* secondPrice;
    int stored;
  } cases[] = {{"10", 3}, {"10.0", 1}};
  for (const Case& c : cases) {
    input.setCell(1, ColJiage, c.secondPrice);
    input.setRatioTotal("4");
    runner.answers = {{2, {1, 1, 20}}, {3, {2, 1, 30}}, {4, {1, 3, 40}}};
    const Outcome o = run();
    ASSERT_EQ(o.kind, Outcome::Stored) << c.secondPrice;
    EXPECT_EQ(o.solutionsStored, c.stored) << c.secondPrice;
    EXPECT_EQ(rows(("select count(*) from lishi_peibibiao where followid=" + std::to_string(o.planId)).c_str()),
              QStringList{QString::number(c.stored)});
  }
}

TEST_F(BlendRunTest, RatioTotalOneRunsNothingAndKeepsNothing) {
  // The totals start at 2, so a limit of 1 leaves nothing to loop over.
  input.setRatioTotal("1");
  const Outcome o = run();
  EXPECT_EQ(o.kind, Outcome::NoPlan);
  EXPECT_EQ(o.message, "没有配比方案");
  EXPECT_TRUE(runner.totals.empty());
  EXPECT_TRUE(nothingKept());
  EXPECT_FALSE(QFile::exists(dir.filePath("vexo.dll")));
}

TEST_F(BlendRunTest, NoSolutionKeepsNothing) {
  input.setRatioTotal("3");
  const Outcome o = run();
  EXPECT_EQ(o.kind, Outcome::NoPlan);
  EXPECT_EQ(o.message, "没有配比方案");
  EXPECT_EQ(runner.totals, (std::vector<int>{2, 3}));
  EXPECT_TRUE(nothingKept());
  EXPECT_FALSE(QFile::exists(dir.filePath("vexo.dll")));
}

TEST_F(BlendRunTest, RatioTotalDefaultsToHundredAndRoundsHalfToEven) {
  struct Case {
    // Both halves go to the even neighbour 6; rounding half up would turn 6.5 into 7.
    const char* box;
    int last;
  } cases[] = {{"", 100}, {"5.5", 6}, {"6.5", 6}, {"2", 2}};
  for (const Case& c : cases) {
    input.setRatioTotal(c.box);
    EXPECT_EQ(MaxRatioTotal(input), c.last) << c.box;
  }
  input.setRatioTotal("");
  run();
  ASSERT_EQ(runner.totals.size(), 99u);
  EXPECT_EQ(runner.totals.front(), 2);
  EXPECT_EQ(runner.totals.back(), 100);
}

TEST_F(BlendRunTest, EngineLibraryFailureEndsTheRunAndKeepsNothing) {
  input.setRatioTotal("5");
  // The solution for 2 comes before the failure at 3 and is still discarded; totals 4 and 5 aren't
  // tried.
  runner.answers[2] = {1, 1, 30};
  runner.failures[3] = "无法加载计算引擎库 libtelvd10.so：gone";
  const Outcome o = run();
  EXPECT_EQ(o.kind, Outcome::Failed);
  EXPECT_EQ(o.message, "无法加载计算引擎库 libtelvd10.so：gone");
  EXPECT_EQ(runner.totals, (std::vector<int>{2, 3}));
  EXPECT_TRUE(nothingKept());
  EXPECT_FALSE(QFile::exists(dir.filePath("vexo.dll")));
  EXPECT_FALSE(Dbconnection::IsOpen());
}

TEST_F(BlendRunTest, UnwritableModelFileEndsTheRunWithOneMessage) {
  input.setRatioTotal("5");
  // The missing folder makes the very first write fail, before the engine gets a call.
  const QString folder = dir.filePath("missing-folder");
  const Outcome o = RunPlan(input, false, runner, folder, &coals);
  EXPECT_EQ(o.kind, Outcome::Failed);
  EXPECT_EQ(o.message, "无法写入模型文件：" + folder + "/vexo.dll");
  EXPECT_TRUE(runner.totals.empty());
  EXPECT_TRUE(nothingKept());
}

TEST_F(BlendRunTest, DatabaseFailureRollsBackThePlan) {
  // Dropping the coal table makes the store fail inside the plan, and the other two tables must
  // then be empty. nothingKept() can't be used because it counts the dropped table as well.
  sql("drop table lishi_meitan");
  input.setRatioTotal("3");
  runner.answers[2] = {1, 1, 30};
  const Outcome o = run();
  EXPECT_EQ(o.kind, Outcome::Failed);
  EXPECT_TRUE(o.message.startsWith("数据库操作失败：")) << o.message.toStdString();
  EXPECT_EQ(count("lishi_fangan"), 0);
  EXPECT_EQ(count("lishi_peibibiao"), 0);
}

TEST_F(BlendRunTest, FailedCheckStoresNothingButCompactsTheGrid) {
  // Row 1 is emptied and row 4 filled, so finding E in row 1 afterwards shows that the gap was
  // closed even though the check failed.
  input.setCell(1, ColMingcheng, "");
  input.setCell(1, ColJiage, "");
  input.setCell(1, ColLiu, "");
  setCoal(4, "E", "30", "x");  // sulfur not a number
  const Outcome o = run();
  EXPECT_EQ(o.kind, Outcome::CheckFailed);
  EXPECT_FALSE(o.message.isEmpty());
  EXPECT_EQ(input.cell(1, ColMingcheng), "E");
  EXPECT_TRUE(runner.totals.empty());
  EXPECT_TRUE(nothingKept());
}

TEST_F(BlendRunTest, PlanDescription) {
  PlanTable in;
  in.setCell(0, ColMingcheng, "A");
  in.setCell(1, ColMingcheng, "B");
  in.setCell(2, ColMingcheng, "G铲");
  in.setMustUse(0, true);
  in.setMustUse(2, true);
  in.setTargetMax(5, "0.8");
  in.setTargetMax(6, "10");
  in.setTargetMin(7, "28");
  in.setTargetMax(7, "32");
  in.setTons("1000");
  EXPECT_EQ(BuildPlanText(in, false), "硫分<=0.8 灰分<=10 28<=挥发分<=32  配1000吨 A必选 G铲必选");
  in.setTons("");
  in.setMustUse(0, false);
  in.setMustUse(2, false);
  in.setTargetMin(9, "75");
  // Without tons and must-use coals the text stops after the targets, with its trailing blank; a
  // lone lower bound is written =>.
  EXPECT_EQ(BuildPlanText(in, true), "[铲数配比] 硫分<=0.8 灰分<=10 28<=挥发分<=32 粘结指数=>75 ");

  struct Case {
    const char *lower, *upper, *text;
  } cases[] = {{"1", "2", "1<=B<=2 "}, {"1", "", "B=>1 "}, {"", "2", "B<=2 "}, {"", "", ""}};
  for (const Case& c : cases) EXPECT_EQ(BoundText(c.lower, c.upper, "B"), c.text);
}

TEST_F(BlendRunTest, ShovelModeRunMarksThePlanAndWeighsTheModel) {
  input.setCell(0, ColMeiChan, "2.5");
  input.setCell(1, ColMeiChan, "3");
  input.setRatioTotal("2");
  // The objective would make the price 50 / 2 = 25. The stored one comes from the shovel weights
  // instead: (2.5 * 10 + 3 * 20) / 5.5 = 15.45.
  runner.answers[2] = {1, 1, 50};
  const Outcome o = run(true);
  ASSERT_EQ(o.kind, Outcome::Stored) << o.message.toStdString();
  EXPECT_TRUE(rows("select xinxi from lishi_fangan").value(0).startsWith("[铲数配比] "));
  ASSERT_EQ(runner.models.size(), 1);
  EXPECT_TRUE(runner.models[0].contains("\r\n2.5*X1+3*X2=2;\r\n"));
  // Shovels weigh: 2.5 t at 10 and 3 t at 20 give 15.45.
  EXPECT_EQ(rows("select JiaGe from lishi_peibibiao"), QStringList{"15.45"});
}

// 10 and 10.0 count as different here, in line with EqualPriceTextsKeepEverySolution.
TEST_F(BlendRunTest, AllPricesEqualComparesTexts) {
  EXPECT_FALSE(AllPricesEqual(input));
  input.setCell(1, ColJiage, "10");
  EXPECT_TRUE(AllPricesEqual(input));
  input.setCell(1, ColJiage, "10.0");
  EXPECT_FALSE(AllPricesEqual(input));
}

}  // namespace
}  // namespace tolk
