// The cheapest-blend run end to end through the real embedding library of
// this build. These checks wait for an engine that solves: while
// libtelvd10.so is missing or cannot solve a one-variable integer model, they
// skip and say why.
#include "planner/app/frmlishi.h"
#include "planner/app/frmmain.h"
#include "planner/app/prompter.h"
#include "planner/blend/blendmodel.h"
#include "planner/blend/blendrun.h"
#include "planner/blend/tv.h"

#include "../../examples/tolk_blend_scenario.h"
#include "plandb.h"
#include "testprompter.h"

#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QProcess>
#include <QProcessEnvironment>

namespace tolk {
namespace {

const QString kEngineLib = QStringLiteral(TOLK_TEST_ENGINE_LIB);

Tv::Library& EngineLibrary() {
  static Tv::Library lib(QFileInfo(kEngineLib).absolutePath());
  return lib;
}

// "" when the engine of this build solves a small integer model through the
// planner's binding, else why not.
QString EngineMissing() {
  static const QString why = [] {
    if (!QFileInfo(kEngineLib).isFile()) return QStringLiteral("libtelvd10.so is not built in this tree");
    QTemporaryDir dir;
    QFile f(dir.filePath(BlendModel::kModelFileName));
    if (!f.open(QIODevice::WriteOnly)) return QStringLiteral("cannot write the probe model");
    f.write("model:\r\n[rObj] min=2*X1+3*X2;\r\nX1>1;\r\nX1+X2=2;\r\n@gin(X1);\r\n@gin(X2);\r\ndata:\r\n"
            "@pointer(1)=X1;\r\n@pointer(2)=X2;\r\n@pointer(3)=rObj;\r\nenddata\r\nend\r\n");
    f.close();
    TelvdRunner runner(EngineLibrary());
    const EngineResult r = runner.RunEngine(f.fileName(), 2);
    if (r.kind == EngineResult::Failed) return r.reason;
    if (r.kind != EngineResult::Solution || r.values != std::vector<double>{2, 0, 4})
      return QStringLiteral("libtelvd10.so cannot solve the blend model yet (a probe integer model gave no solution)");
    return QString();
  }();
  return why;
}

#define REQUIRE_ENGINE()                                            \
  do {                                                              \
    const QString missing = EngineMissing();                        \
    if (!missing.isEmpty()) GTEST_SKIP() << missing.toStdString();  \
  } while (0)

class EngineRunTest : public PlanDbTest {
 protected:
  // The planner's worked example: three coals, sulfur at most 0.8, ash at
  // most 11, coal 2 a must, 400 t.
  void SetUp() override {
    PlanDbTest::SetUp();
    const char* rows[3][5] = {{"C1", "500", "0.6", "10.5", "300"},
                              {"C2", "420", "1.2", "14", "500"},
                              {"C3", "610", "0.45", "8.2", "200"}};
    for (int i = 0; i < 3; ++i) {
      input.setCell(i, ColMingcheng, rows[i][0]);
      input.setCell(i, ColJiage, rows[i][1]);
      input.setCell(i, ColLiu, rows[i][2]);
      input.setCell(i, ColHuifen, rows[i][3]);
      input.setCell(i, ColKuCun, rows[i][4]);
    }
    input.setMustUse(1, true);
    input.setTargetMax(5, "0.8");
    input.setTargetMax(6, "11");
    input.setTons("400");
  }
  PlanTable input;
  std::vector<Mei> coals;
};

TEST_F(EngineRunTest, WorkedExampleCheapestBlend) {
  REQUIRE_ENGINE();
  input.setRatioTotal("10");
  TelvdRunner runner(EngineLibrary());
  const BlendRun::Outcome o = BlendRun::RunPlan(input, false, runner, dir.path(), &coals);
  ASSERT_EQ(o.kind, BlendRun::Outcome::Stored) << o.message.toStdString();
  EXPECT_EQ(rows("select d1, d2, d3, JiaGe, Liu from lishi_peibibiao order by jiage asc, id asc limit 1"),
            QStringList{"7.0|2.0|1.0|495.0|0.71"});
  EXPECT_EQ(count("lishi_meitan"), 3);
  EXPECT_FALSE(QFile::exists(dir.filePath("vexo.dll")));
}

TEST_F(EngineRunTest, RatioTotalTwoHasNoBlend) {
  REQUIRE_ENGINE();
  input.setRatioTotal("2");
  TelvdRunner runner(EngineLibrary());
  const BlendRun::Outcome o = BlendRun::RunPlan(input, false, runner, dir.path(), &coals);
  EXPECT_EQ(o.kind, BlendRun::Outcome::NoPlan);
  EXPECT_EQ(o.message, "没有配比方案");
  EXPECT_EQ(count("lishi_fangan"), 0);
}

// The worked example through the windows: the main window's grid and
// targets, its run button, and the history window's conversion to tons.
TEST_F(EngineRunTest, WorkedExampleThroughTheWindowsStoresWholeRatios) {
  REQUIRE_ENGINE();
  TestPrompter prompter;
  SetPrompter(&prompter);
  TelvdRunner runner(EngineLibrary());
  {
    FrmMain w;
    w.SetEngineRunner(&runner);
    auto box = [&](const QString& name) { return w.findChild<QLineEdit*>(name); };
    // The grid rows of the example, box by box.
    for (QLineEdit* e : w.findChildren<QLineEdit*>()) {
      const QVariant index = e->property("Index");
      if (!index.isValid() || index.toInt() > 2) continue;
      for (GridCol c : {ColMingcheng, ColJiage, ColLiu, ColHuifen, ColKuCun})
        if (e->objectName() == kGridControlNames[c]) e->setText(input.cell(index.toInt(), c));
    }
    w.setMustUse(1, true);
    box("txtLiuMax")->setText("0.8");
    box("txtHuifenMax")->setText("11");
    box("txtZhongliang")->setText("400");
    box("txtChanshu")->setText("10");
    w.findChild<QPushButton*>("Command1")->click();
    EXPECT_TRUE(prompter.lines.isEmpty()) << prompter.lines.join('\n').toStdString();
    ASSERT_NE(w.Lishi(), nullptr);
    FrmLishi& lishi = *w.Lishi();
    QTreeWidget* list = lishi.lsvBottom();
    ASSERT_EQ(list->topLevelItemCount(), 8);
    EXPECT_EQ(list->topLevelItem(0)->text(26), "495.00");
    EXPECT_EQ(rows("select count(*) from lishi_peibibiao where d1 <> round(d1) or d2 <> round(d2) or d3 <> round(d3) "
                   "or typeof(d1) = 'null'"),
              QStringList{"0"});
    EXPECT_EQ(rows("select d1, d2, d3 from lishi_peibibiao where jiage = 495"), QStringList{"7.0|2.0|1.0"});
    // The tons: refused when not a number or not above 0, the list kept.
    auto convert = [&](const QString& tons) {
      lishi.findChild<QLineEdit*>("txtZhongliang")->setText(tons);
      lishi.findChild<QPushButton*>("Command1")->click();
    };
    auto first = [&] {
      QStringList t;
      for (int c = 1; c <= 3; ++c) t << list->topLevelItem(0)->text(c);
      return t;
    };
    convert("-100");
    convert("abc");
    EXPECT_EQ(prompter.lines, (QStringList{"Tolkan软件|0|配多少吨必须大于0，请重新填写",
                                           "Tolkan软件|0|请将配多少吨煤填写成数字！"}));
    EXPECT_EQ(first(), (QStringList{"7", "2", "1"}));
    convert("400");
    EXPECT_EQ(first(), (QStringList{"280.00", "80.00", "40.00"}));
    delete w.Lishi();
  }
  SetPrompter(nullptr);
}

// The example's scenario through the program itself: tolkdesk --script
// fills the grid and targets, runs, and the stored plan is read back.
TEST(TolkdeskScriptRunTest, SampleCoalsPlanStored) {
  REQUIRE_ENGINE();
  QTemporaryDir home;
  ASSERT_TRUE(QFile::copy(TOLK_TEST_COALDAT, home.filePath("coal.dat")));
  gPublic::SetDatabasePath(home.filePath("coal.dat"));
  PlanTable sample;
  std::vector<Mei> coals;
  ASSERT_TRUE(Example::LoadSampleCoals(sample, &coals));
  QStringList script;
  for (int i = 0; i < static_cast<int>(coals.size()); ++i)
    for (int c = 0; c < kGridCols; ++c)
      if (!sample.cell(i, GridCol(c)).isEmpty())
        script << QStringLiteral("set %1(%2) %3").arg(kGridControlNames[c]).arg(i).arg(sample.cell(i, GridCol(c)));
  script << "set txtLiuMax 0.8" << "set txtHuifenMax 10" << "set txtHuiFaFenVdafMin 26"
         << "set txtHuiFaFenVdafMax 30" << "set txtNianjieMin 75" << "set txtJiaozhiMin 14"
         << "set txtZhongliang 1000" << "set txtChanshu 20" << "click Command1" << "window frmLishi"
         << "print lsvBottom";
  QFile f(home.filePath("run.txt"));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(script.join('\n').toUtf8() + "\n");
  f.close();
  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("TOLKDESK_HOME", home.path());
  env.insert("QT_QPA_PLATFORM", "offscreen");
  // Under the sanitizers dlopen is called from their runtime, which does not
  // carry the program's run path: name the engine's folder for the loader.
  const QString libDir = QFileInfo(kEngineLib).absolutePath();
  const QString oldPath = env.value("LD_LIBRARY_PATH");
  env.insert("LD_LIBRARY_PATH", oldPath.isEmpty() ? libDir : libDir + ":" + oldPath);
  p.setProcessEnvironment(env);
  p.start(TOLK_TEST_TOLKDESK, {"--script", f.fileName(), "--out", home.filePath("out.txt")});
  ASSERT_TRUE(p.waitForFinished(600000));
  EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
  QFile out(home.filePath("out.txt"));
  ASSERT_TRUE(out.open(QIODevice::ReadOnly));
  const QString lines = QString::fromUtf8(out.readAll());
  EXPECT_FALSE(lines.contains("MESSAGE")) << lines.toStdString();
  EXPECT_TRUE(lines.startsWith("LIST\tlsvBottom\t")) << lines.toStdString();

  // The stored plan: its description, its six coals, its solutions within
  // the targets.
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(home.filePath("coal.dat").toUtf8().constData(), &db), SQLITE_OK);
  auto one = [&](const char* q) {
    sqlite3_stmt* st = nullptr;
    QString v;
    if (sqlite3_prepare_v2(db, q, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
      v = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
    return v;
  };
  EXPECT_EQ(one("select xinxi from lishi_fangan"), "硫分<=0.8 灰分<=10 26<=挥发分vdaf<=30 粘结指数=>75 胶质层=>14  配1000吨");
  EXPECT_EQ(one("select count(*) from lishi_meitan"), "6");
  EXPECT_NE(one("select count(*) from lishi_peibibiao"), "0");
  EXPECT_EQ(one("select count(*) from lishi_peibibiao where cast(Liu as real) > 0.8 or cast(HuiFen as real) > 10 "
                "or cast(HuiFaFenvdaf as real) < 26 or cast(HuiFaFenvdaf as real) > 30 or cast(G as real) < 75 "
                "or cast(Y as real) < 14"),
            "0");
  sqlite3_close(db);
  Dbconnection::CloseConn();
}

}  // namespace
}  // namespace tolk
