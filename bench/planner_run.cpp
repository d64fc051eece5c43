// The planner's cheapest-blend run, total by total: the time of the model
// file, the engine run through libtelvd10 and the database, and beside them
// the same model written as an LP file and solved by glpsol and cbc, with the
// objectives compared.
//   planner_run [--quick] [--no-peers] [--random N [--from S]]
// --random N runs N seeded random requests instead of the fixed cases: 2 to
// 10 coals with qualities, stock, shovel weights and prices drawn around the
// sample values, 1 to 6 limits near the coals' average, tons and shovel mode
// drawn, every ratio total up to 10 to 40; it prints each total where the
// engine and the peers disagree and one line per request. --no-peers runs
// the planner alone (no LP file, no glpsol, no cbc, nothing compared), so
// that a profile of the process sees only the planner and its engine.
#include "blend_lp.h"
#include "../tests/support/test_lcg.h"

#include "../examples/tolk_blend_scenario.h"
#include "planner/blend/blendmodel.h"
#include "planner/blend/blendrun.h"
#include "planner/blend/tv.h"
#include "planner/core/gpublic.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

using namespace tolk;

namespace {

struct PeerResult {
  bool solved = false;
  double objective = 0;
  double seconds = 0;
};

std::string ReadAll(const std::string& path) {
  std::ifstream f(path);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

PeerResult RunGlpsol(const std::string& lp, const std::string& dir) {
  PeerResult r;
  QElapsedTimer t;
  t.start();
  const std::string sol = dir + "/glpsol.sol";
  std::remove(sol.c_str());
  const int rc = std::system(("glpsol --lp " + lp + " -w " + sol + " >/dev/null 2>&1").c_str());
  r.seconds = t.nsecsElapsed() * 1e-9;
  if (rc != 0) return r;
  std::istringstream in(ReadAll(sol));
  std::string line;
  while (std::getline(in, line)) {
    int rows, cols;
    char status;
    double obj;
    if (std::sscanf(line.c_str(), "s mip %d %d %c %lf", &rows, &cols, &status, &obj) == 4) {
      r.solved = status == 'o';
      r.objective = obj;
    }
  }
  return r;
}

PeerResult RunCbc(const std::string& lp, const std::string& dir) {
  PeerResult r;
  QElapsedTimer t;
  t.start();
  const std::string sol = dir + "/cbc.sol";
  std::remove(sol.c_str());
  const int rc = std::system(("cbc " + lp + " solve solu " + sol + " >/dev/null 2>&1").c_str());
  r.seconds = t.nsecsElapsed() * 1e-9;
  if (rc != 0) return r;
  const std::string text = ReadAll(sol);
  double obj = 0;
  if (std::sscanf(text.c_str(), "Optimal - objective value %lf", &obj) == 1) {
    r.solved = true;
    r.objective = obj;
  }
  return r;
}

// Records every engine answer by total.
class CountingRunner : public EngineRunner {
 public:
  explicit CountingRunner(EngineRunner* engine) : engine_(engine) {}
  EngineResult RunEngine(const QString& modelPath, int n) override {
    if (!engine_) return {};  // no engine library: every total unsolved
    return engine_->RunEngine(modelPath, n);
  }

 private:
  EngineRunner* engine_;
};

// The ten-coal case: every index filled, one limit on each, shovels.
void TenCoalShovelCase(PlanTable& in) {
  for (int i = 0; i < 10; ++i) {
    in.setCell(i, ColMingcheng, QStringLiteral("煤%1").arg(i + 1));
    for (int q = 0; q < kQualityCount; ++q) {
      const double base[kQualityCount] = {1, 9, 6500, 7200, 1, 0.7, 10, 28, 31, 70, 14, 60, 75, 1400, 80};
      // Values spread around the base, different for every coal and index.
      const double v = base[q] * (0.8 + 0.04 * ((i * 7 + q * 3) % 11));
      in.setCell(i, QualityCol(q), QString::number(v, 'f', 2));
    }
    in.setCell(i, ColKuCun, QString::number(2000 + 300 * i));
    in.setCell(i, ColMeiChan, QString::number(2.0 + 0.1 * i, 'f', 1));
    in.setCell(i, ColJiage, QString::number(900 + 83 * ((i * 5) % 10)));
  }
  const bool upper[kQualityCount] = {true, true, false, false, true, true, true, true, false, false, false, false, false, false, false};
  const double limit[kQualityCount] = {1.1, 9.9, 6400, 7000, 1.1, 0.75, 11, 30, 30, 68, 13.5, 58, 72, 1350, 78};
  for (int q = 0; q < kQualityCount; ++q) {
    if (upper[q]) in.setTargetMax(q, QString::number(limit[q]));
    else in.setTargetMin(q, QString::number(limit[q]));
  }
  in.setTons("1000");
}

// A seeded random request: the values spread around the ten-coal case's.
void RandomCase(uint32_t seed, PlanTable& in, bool* shovel, int* ratioTotal) {
  testlcg::Lcg g{seed * 2654435761u + 31u};
  const double base[kQualityCount] = {1, 9, 6500, 7200, 1, 0.7, 10, 28, 31, 70, 14, 60, 75, 1400, 80};
  const int coals = g.in(2, 10);
  double sum[kQualityCount] = {};
  for (int i = 0; i < coals; ++i) {
    in.setCell(i, ColMingcheng, QStringLiteral("煤%1").arg(i + 1));
    for (int q = 0; q < kQualityCount; ++q) {
      const double v = base[q] * (0.6 + 0.01 * g.in(0, 80));
      sum[q] += v;
      in.setCell(i, QualityCol(q), QString::number(v, 'f', 2));
    }
    in.setCell(i, ColKuCun, QString::number(g.in(1, 60) * 100));
    in.setCell(i, ColMeiChan, QString::number(1.5 + 0.1 * g.in(0, 15), 'f', 1));
    in.setCell(i, ColJiage, QString::number(500 + 10 * g.in(0, 100)));
  }
  const int limits = g.in(1, 6);
  for (int k = 0; k < limits; ++k) {
    const int q = g.in(0, kQualityCount - 1);
    // Around the average: now and then out of reach of every blend.
    const double avg = sum[q] / coals, v = avg * (0.85 + 0.01 * g.in(0, 30));
    if (g.chance(50)) in.setTargetMax(q, QString::number(v, 'f', 2));
    else in.setTargetMin(q, QString::number(v, 'f', 2));
  }
  in.setTons(QString::number(g.in(1, 30) * 100));
  *shovel = g.chance(30);
  *ratioTotal = g.in(10, 40);
  in.setRatioTotal(QString::number(*ratioTotal));
}

// Whether glpsol and cbc run beside the engine.
bool gPeers = true;

struct Case {
  const char* name;
  bool sample;
  bool shovel;
  const char* ratioTotal;
};

}  // namespace

// The planner's catalogue for one request: a copy of the delivered coal.dat.
void UseCatalogueCopy(const QString& programFolder, const QTemporaryDir& work) {
  const QString db = work.filePath("coal.dat");
  QFile::copy(QDir(programFolder).filePath("coal.dat"), db);
  gPublic::SetDatabasePath(db);
}

// Runs one request total by total beside the peers and prints the table
// (all of it when `table`, else only the totals that disagree, and the
// summary lines); returns the number of totals that disagree.
int RunRequest(const char* name, PlanTable& input, std::vector<Mei>& coals, bool shovel,
               bool haveEngine, EngineRunner* telvd, QTemporaryDir& work, bool table) {
  CountingRunner runner(haveEngine ? telvd : nullptr);
  std::vector<BlendRun::TotalTimes> times;
  QElapsedTimer all;
  all.start();
  const BlendRun::Outcome o = BlendRun::RunPlan(input, shovel, runner, work.path(), &coals, &times);
  const double runSeconds = all.nsecsElapsed() * 1e-9;
  std::printf("\n== %s: %s, %d totals solved, %d stored, %.3f s\n", name,
              o.kind == BlendRun::Outcome::Stored ? "plan stored" : o.message.toUtf8().constData(), o.solutionsFound,
              o.solutionsStored, runSeconds);
  if (table)
    std::printf("%6s %10s %10s %10s %14s | %14s %10s | %14s %10s | %s\n", "total", "model s", "engine s",
                "db s", "engine obj", "glpsol obj", "glpsol s", "cbc obj", "cbc s", "agree");
  double sum[5] = {0, 0, 0, 0, 0};
  int disagreements = 0, peerSolved = 0;
  const int n = static_cast<int>(coals.size());
  for (const BlendRun::TotalTimes& t : times) {
    PeerResult g, b;
    if (gPeers) {
      // The same model for the peers, as an LP file.
      QString text = BlendModel::BuildModelText(coals, t.total, input);
      if (shovel) text = BlendModel::ApplyShovelWeights(text, coals);
      text = BlendModel::BreakLongLines(text);
      const std::string lpPath = work.filePath("m.lp").toStdString();
      std::ofstream(lpPath) << blendlp::ToLp(text.toStdString());
      g = RunGlpsol(lpPath, work.path().toStdString());
      b = RunCbc(lpPath, work.path().toStdString());
    }
    const auto same = [](bool s1, double o1, bool s2, double o2) {
      return s1 == s2 && (!s1 || std::fabs(o1 - o2) <= 1e-6 * std::max(1.0, std::fabs(o1)));
    };
    const bool agree = !gPeers || (same(g.solved, g.objective, b.solved, b.objective) &&
                                   (!haveEngine || same(t.solved, t.objective, g.solved, g.objective)));
    if (!agree) ++disagreements;
    peerSolved += g.solved;
    sum[0] += t.modelSeconds, sum[1] += t.engineSeconds, sum[2] += t.databaseSeconds, sum[3] += g.seconds,
        sum[4] += b.seconds;
    const bool show = !agree || (table && (times.size() <= 120 || t.total <= 5 || t.total % 100 == 0));
    if (!show) continue;
    auto obj = [](bool solved, double v) {
      char buf[32];
      if (solved) std::snprintf(buf, sizeof buf, "%.2f", v);
      else std::snprintf(buf, sizeof buf, "-");
      return std::string(buf);
    };
    std::printf("%6d %10.6f %10.6f %10.6f %14s | %14s %10.4f | %14s %10.4f | %s\n", t.total, t.modelSeconds,
                t.engineSeconds, t.databaseSeconds, haveEngine ? obj(t.solved, t.objective).c_str() : "n/a",
                obj(g.solved, g.objective).c_str(), g.seconds, obj(b.solved, b.objective).c_str(), b.seconds,
                agree ? "yes" : "NO");
  }
  std::printf("%6s %10.4f %10.4f %10.4f %14s | %14s %10.3f | %14s %10.3f | %d of %zu disagree\n", "sum", sum[0],
              sum[1], sum[2], "", "", sum[3], "", sum[4], disagreements, times.size());
  const bool ratios = haveEngine && gPeers;
  std::printf("coals %d, totals with a peer solution %d; engine/glpsol time %s, engine/cbc time %s\n", n, peerSolved,
              ratios ? QByteArray::number(sum[1] / std::max(sum[3], 1e-9), 'f', 2).constData() : "n/a",
              ratios ? QByteArray::number(sum[1] / std::max(sum[4], 1e-9), 'f', 2).constData() : "n/a");
  return disagreements;
}

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  bool quick = false;
  int randomCount = 0;
  uint32_t from = 1;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--quick") quick = true;
    else if (a == "--no-peers") gPeers = false;
    else if (a == "--random" && i + 1 < argc) randomCount = std::atoi(argv[++i]);
    else if (a == "--from" && i + 1 < argc) from = static_cast<uint32_t>(std::strtoul(argv[++i], nullptr, 10));
  }
  const QString programFolder = QCoreApplication::applicationDirPath();
  Tv::Library library(programFolder);
  QString why;
  const bool haveEngine = library.Bind(&why);
  TelvdRunner telvd(library);
  if (!haveEngine) std::printf("engine: %s\n", why.toUtf8().constData());

  if (randomCount > 0) {
    int requests = 0, failing = 0;
    for (uint32_t seed = from; seed < from + static_cast<uint32_t>(randomCount); ++seed) {
      QTemporaryDir work;
      UseCatalogueCopy(programFolder, work);
      PlanTable input;
      std::vector<Mei> coals;
      bool shovel = false;
      int total = 0;
      RandomCase(seed, input, &shovel, &total);
      const std::string name = "random request " + std::to_string(seed);
      ++requests;
      if (RunRequest(name.c_str(), input, coals, shovel, haveEngine, &telvd, work, false) > 0) ++failing;
    }
    std::printf("\nrandom requests %u..%u: %d run, %d with a total that disagrees\n", from,
                from + static_cast<uint32_t>(randomCount) - 1, requests, failing);
    return failing == 0 ? 0 : 1;
  }

  const Case cases[] = {{"sample coals, N=100", true, false, "100"},
                        {"sample coals, N=1000", true, false, quick ? "150" : "1000"},
                        {"ten coals, 15 limits, shovels, N=100", false, true, "100"}};
  for (const Case& c : cases) {
    QTemporaryDir work;
    UseCatalogueCopy(programFolder, work);
    PlanTable input;
    std::vector<Mei> coals;
    if (c.sample) {
      Example::LoadSampleCoals(input, &coals);
      Example::SetSampleTargets(input, c.ratioTotal);
    } else {
      TenCoalShovelCase(input);
      input.setRatioTotal(c.ratioTotal);
    }
    RunRequest(c.name, input, coals, c.shovel, haveEngine, &telvd, work, true);
  }
  return 0;
}
