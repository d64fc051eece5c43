/*
 * Checks the input, then stores a plan whose solutions come from one engine run for each ratio
 * total from 2 up. RunPlan holds one database transaction over the whole run: the plan row goes in
 * first because its id links the solutions and coals, the coals go in last, and only a run with at
 * least one solution commits. The connection, the model file and the transaction are each released
 * by a destructor, which covers the early returns too. The text helpers build the description
 * stored with the plan.
 */
#include "planner/blend/blendrun.h"

#include "planner/blend/blendmodel.h"
#include "planner/core/commonfunction.h"
#include "planner/core/dbconnection.h"
#include "planner/core/gridcheck.h"
#include "planner/core/gridrows.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <cmath>

#include <sqlite3.h>

namespace tolk::BlendRun {
namespace {

// Labels of the fifteen indices in the plan description.
const char* const kLabels[kQualityCount] = {"内水",       "全水",     "热量",   "高位热量", "分析基",
                                            "硫分",       "灰分",     "挥发分", "挥发分vdaf", "粘结指数",
                                            "胶质层",     "固定碳",   "可磨性", "灰熔点",   "回收率"};

// The order is that of the pointers in BindTexts. A further column needs its text there, a higher
// loop count and new parameter numbers in both inserts.
const char* const kTextColumns =
    "Name, NeiShui, ShuiFen, ReLiang, GaoWeiReLiang, fenxiji, Liu, HuiFen, HuiFaFen, HuiFaFenvdaf, "
    "G, Y, GuDingTan, KeMoXing, HuiRongDian, huishoulv, kucun, meichan";

// The eighteen texts of a record in the order of kTextColumns.
void BindTexts(DbStatement& st, int first, const Mei& m) {
  const QString* texts[] = {&m.MingCheng, &m.neishui, &m.ShuiFen,     &m.ReLiang,   &m.GaoWeiReLiang,
                            &m.fenxiji,   &m.Liu,     &m.HuiFen,      &m.HuiFaFen,  &m.HuiFaFenVdaf,
                            &m.G,         &m.Y,       &m.gudingtan,   &m.kemoxing,  &m.huirongdian,
                            &m.Huishou,   &m.Kucun,   &m.MeiChan};
  for (int k = 0; k < 18; ++k) st.bind(first + k, *texts[k]);
}

bool Exec(const char* sql) {
  DbStatement st(sql);
  return st.exec();
}

// The plan's rows live in one transaction: committed when the plan is
// complete, rolled back on every other path.
class PlanTransaction {
 public:
  // IMMEDIATE takes SQLite's write lock at once; it is held through all engine runs, so other
  // connections cannot write meanwhile.
  bool begin() { return open_ = Exec("BEGIN IMMEDIATE"); }
  bool commit() {
    if (!open_) return false;
    if (!Exec("COMMIT")) return false;  // still open: rolled back at the end
    open_ = false;
    return true;
  }
  ~PlanTransaction() {
    if (open_) Exec("ROLLBACK");
  }

 private:
  bool open_ = false;
};

// Parameter 1 is the plan id, then come n ratios, 18 texts and the price: for n = 3 the ratios
// take 2 to 4, the texts 5 to 22 and the price 23. x must hold at least n values; an objective
// behind them is not stored.
bool InsertSolution(int32_t planId, const std::vector<double>& x, int n, const Mei& blend) {
  QByteArray sql = "insert into lishi_peibibiao (followid";
  for (int i = 1; i <= n; ++i) sql += ", d" + QByteArray::number(i);
  sql += QByteArray(", ") + kTextColumns + ", JiaGe) values (?";
  for (int i = 0; i < n + 18 + 1; ++i) sql += ", ?";
  sql += ")";
  DbStatement st(sql.constData());
  st.bindInt(1, planId);
  for (int i = 0; i < n; ++i) st.bind(2 + i, x[i]);
  BindTexts(st, 2 + n, blend);
  st.bind(2 + n + 18, blend.JiaGe());
  return st.exec();
}

bool InsertCoal(int32_t planId, const Mei& coal) {
  const QByteArray sql = QByteArray("insert into lishi_meitan (followid, ") + kTextColumns +
                         ", JiaGe) values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
  DbStatement st(sql.constData());
  st.bindInt(1, planId);
  BindTexts(st, 2, coal);
  st.bind(20, coal.JiaGe());
  return st.exec();
}

// A stored solution of the plan with this (rounded) price.
bool PriceStored(int32_t planId, double price, bool* failed) {
  DbStatement st("select 1 from lishi_peibibiao where followid=? and jiage=? limit 1");
  st.bindInt(1, planId);
  st.bind(2, price);
  // A false result alone does not tell a new price from a failed query, so the caller must look at
  // *failed first.
  const bool found = st.next();
  *failed = !st.ok();
  return found;
}

}  // namespace

QString BoundText(const QString& lower, const QString& upper, const QString& label) {
  if (!lower.isEmpty() && !upper.isEmpty()) return lower + QStringLiteral("<=") + label + QStringLiteral("<=") + upper + u' ';
  if (!lower.isEmpty()) return label + QStringLiteral("=>") + lower + u' ';
  if (!upper.isEmpty()) return label + QStringLiteral("<=") + upper + u' ';
  return QString();
}

// An upper limit of 1 on 硫分, 500 tons and a must-use coal A give "硫分<=1  配500吨 A必选".
QString BuildPlanText(const PlanInput& input, bool chanMode) {
  QString text = chanMode ? kShovelMark : QString();
  for (int q = 0; q < kQualityCount; ++q)
    text += BoundText(input.targetMin(q), input.targetMax(q), QString::fromUtf8(kLabels[q]));
  if (!input.tons().isEmpty()) text += QStringLiteral(" 配") + input.tons() + QStringLiteral("吨");
  const int last = GridCheck::LastRowIndex(input);
  for (int i = 0; i <= last; ++i)
    if (input.mustUse(i)) text += u' ' + input.cell(i, ColMingcheng) + QStringLiteral("必选");
  return text;
}

// As text, "500" and "500.0" differ, and RunPlan then drops repeated prices. A single row counts
// as equal.
bool AllPricesEqual(const PlanInput& input) {
  const QString first = input.cell(0, ColJiage);
  const int last = GridCheck::LastRowIndex(input);
  for (int i = 1; i <= last; ++i)
    if (input.cell(i, ColJiage) != first) return false;
  return true;
}

// A result below 2 leaves the loop in RunPlan without a pass.
int MaxRatioTotal(const PlanInput& input) {
  const QString t = input.ratioTotal();
  if (!CommonFunction::IsNumeric(t)) return 100;
  return CommonFunction::NumToLong(t);
}

Outcome RunPlan(PlanInput& input, bool chanMode, EngineRunner& runner, const QString& modelFolder,
                std::vector<Mei>* meiArray, std::vector<TotalTimes>* times) {
  Outcome out;
  // Compacting comes first, so that a row index means the same coal in the must-use marks and in
  // the coals read below.
  GridRows::CompactRows(input);
  out.message = GridCheck::CheckNamesPrices(input);
  if (out.message.isEmpty()) out.message = GridCheck::CheckInput(input, chanMode);
  if (!out.message.isEmpty()) return out;

  const bool allPricesEqual = AllPricesEqual(input);
  *meiArray = GridRows::ReadRows(input);
  const std::vector<Mei>& coals = *meiArray;
  const int n = static_cast<int>(coals.size());
  const QString planText = BuildPlanText(input, chanMode);

  // Set ahead, so that an early return below reports Failed unless it sets another kind.
  out.kind = Outcome::Failed;
  auto dbFailure = [&] {
    out.message = Dbconnection::FailureMessage();
    return out;
  };
  if (!Dbconnection::OpenConn()) return dbFailure();
  // Locals go in reverse order: the rollback, the model file, then the connection, which the
  // rollback still needs. The guard stands after OpenConn, so a failed opening closes nothing.
  struct CloseAtEnd {
    ~CloseAtEnd() { Dbconnection::CloseConn(); }
  } closeAtEnd;
  QString modelPath;
  struct RemoveModel {
    QString* path;
    ~RemoveModel() {
      if (!path->isEmpty()) QFile::remove(*path);
    }
  } removeModel{&modelPath};
  PlanTransaction tx;  // declared after the model file: rolled back before it goes
  if (!tx.begin()) return dbFailure();
  {
    DbStatement st("insert into lishi_fangan (xinxi) values (?)");
    st.bind(1, planText);
    if (!st.exec()) return dbFailure();
  }
  // Read before any other insert, which would replace the connection's last row id.
  const int32_t planId = static_cast<int32_t>(sqlite3_last_insert_rowid(Dbconnection::Handle()));

  const int last = MaxRatioTotal(input);
  QElapsedTimer clock;
  TotalTimes spent;
  auto recordTotal = [&] {
    if (times) times->push_back(spent);
  };
  for (int total = 2; total <= last; ++total) {
    spent = TotalTimes{};
    spent.total = total;
    clock.start();
    modelPath = BlendModel::WriteModelFile(coals, total, input, chanMode, modelFolder);
    spent.modelSeconds = clock.nsecsElapsed() * 1e-9;
    if (modelPath.isEmpty()) {
      out.message = QStringLiteral("无法写入模型文件：") + QDir(modelFolder).filePath(BlendModel::kModelFileName);
      return out;
    }
    clock.start();
    EngineResult r = runner.RunEngine(modelPath, n);
    spent.engineSeconds = clock.nsecsElapsed() * 1e-9;
    if (r.kind == EngineResult::Failed) {
      out.message = r.reason;
      return out;
    }
    if (r.kind != EngineResult::Solution) {
      recordTotal();
      continue;
    }
    // The ratios are whole parts of the total: the engine's integer values
    // come back with rounding noise (2.9999999999999987 for 3), so the blend,
    // its price and the stored ratios are all taken from the nearest whole
    // numbers. The objective stays as the engine returned it.
    for (int i = 0; i < n && i < static_cast<int>(r.values.size()); ++i) r.values[i] = std::nearbyint(r.values[i]);
    spent.solved = true;
    // A runner that reports Solution has to return the n ratios followed by the objective: back()
    // reads the last value and InsertSolution the first n.
    spent.objective = r.values.back();
    clock.start();
    ++out.solutionsFound;
    const Mei blend = GridRows::BlendQuality(coals, r.values, chanMode);
    bool failed = false;
    const bool stored = PriceStored(planId, blend.JiaGe(), &failed);
    if (failed) return dbFailure();
    // If totals 2 and 4 blend to the same price, as 1:1 and 2:2 can, the second raises
    // solutionsFound but not solutionsStored. When all coals cost the same, the price cannot tell
    // blends apart, so each solution is kept.
    if (!(stored && !allPricesEqual)) {
      if (!InsertSolution(planId, r.values, n, blend)) return dbFailure();
      ++out.solutionsStored;
    }
    spent.databaseSeconds = clock.nsecsElapsed() * 1e-9;
    recordTotal();
  }
  if (out.solutionsFound == 0) {
    out.kind = Outcome::NoPlan;
    out.message = kNoPlanMessage;
    return out;  // the transaction rolls back: the plan row goes too
  }
  // The coals are written in the order of the ratio columns d1 to dn.
  for (const Mei& coal : coals)
    if (!InsertCoal(planId, coal)) return dbFailure();
  if (!tx.commit()) return dbFailure();
  out.kind = Outcome::Stored;
  out.message.clear();
  // The id is handed out only after the commit, since a rolled-back id names no plan.
  out.planId = planId;
  return out;
}

}  // namespace tolk::BlendRun
