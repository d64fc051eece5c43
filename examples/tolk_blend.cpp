// The cheapest blend of the six sample coals, computed the way the planner
// computes it: its own model text and run code, the Telvar engine reached
// through the embedding library libtelvd10.so, the plan stored in a copy of
// the delivered coal database. No window is opened.
#include "tolk_blend_scenario.h"

#include "planner/blend/blendrun.h"
#include "planner/blend/tv.h"
#include "planner/core/commonfunction.h"
#include "planner/core/gpublic.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>

using namespace tolk;

namespace {

// The temporary from toUtf8() lives until the printf call ends, so the pointer taken from it stays
// valid for the whole print.
void Print(const QString& text) { std::printf("%s\n", text.toUtf8().constData()); }

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QString programFolder = QCoreApplication::applicationDirPath();
  // The folder and the database copy in it are removed when this object is destroyed, so the
  // stored plan does not outlive the run and the delivered coal.dat is not written to.
  QTemporaryDir work;
  const QString db = work.filePath("coal.dat");
  if (!work.isValid() || !QFile::copy(QDir(programFolder).filePath("coal.dat"), db)) {
    Print("cannot copy coal.dat from " + programFolder);
    return 1;
  }
  // Must come before LoadSampleCoals, which opens the catalogue at this path.
  gPublic::SetDatabasePath(db);

  PlanTable input;
  std::vector<Mei> catalogue;
  if (!Example::LoadSampleCoals(input, &catalogue)) {
    Print(Dbconnection::FailureMessage());
    return 1;
  }
  // The limits, the tonnage and the 20 are repeated as fixed text in the next printf, so change
  // both together.
  Example::SetSampleTargets(input, "20");
  std::printf("Six sample coals; sulfur <= 0.8, ash <= 10, vdaf 26 to 30, G >= 75, Y >= 14; 1000 t; "
              "ratio totals 2 to 20.\n");

  Tv::Library library(programFolder);
  TelvdRunner engine(library);
  std::vector<Mei> coals;
  const BlendRun::Outcome o = BlendRun::RunPlan(input, false, engine, work.path(), &coals);
  if (o.kind != BlendRun::Outcome::Stored) {
    Print(o.message);
    // NoPlan still exits with 0, as a run that ended without a blend; every other outcome except
    // Stored exits with 1.
    return o.kind == BlendRun::Outcome::NoPlan ? 0 : 1;
  }
  std::printf("Totals with a solution: %d, solutions of a new price stored: %d\n", o.solutionsFound,
              o.solutionsStored);

  if (!Dbconnection::OpenConn()) return 1;
  // Lowest price first; among equal prices the smallest id wins, so one row comes back.
  DbStatement st(
      "select d1, d2, d3, d4, d5, d6, Liu, HuiFen, HuiFaFenvdaf, G, Y, JiaGe from lishi_peibibiao "
      "where followid=? order by jiage asc, id asc limit 1");
  st.bindInt(1, o.planId);
  if (!st.next()) return 1;
  std::printf("Cheapest blend:\n");
  double total = 0;
  // Coal i is read from column d(i+1), so coals[0] pairs with d1. The sum is needed before any
  // share can be printed.
  for (size_t i = 0; i < coals.size() && i < 6; ++i) total += CommonFunction::NumToDouble(st.column(QByteArray("d" + QByteArray::number(int(i + 1))).constData()));
  for (size_t i = 0; i < coals.size() && i < 6; ++i) {
    const double parts = CommonFunction::NumToDouble(st.column(QByteArray("d" + QByteArray::number(int(i + 1))).constData()));
    // A coal's share of the 1000 t set in SetSampleTargets: 3 parts of 20 give 3 / 20 * 1000 = 150
    // t. A zero total prints 0 instead of dividing by it.
    std::printf("  %3.0f parts  %7.2f t  %s\n", parts, total > 0 ? parts / total * 1000 : 0.0,
                coals[i].MingCheng.toUtf8().constData());
  }
  // A value that does not hold a string gives an empty text.
  auto text = [&](const char* column) {
    const Value v = st.column(column);
    return std::holds_alternative<QString>(v) ? std::get<QString>(v).toUtf8() : QByteArray();
  };
  std::printf("Quality: sulfur %s, ash %s, vdaf %s, G %s, Y %s\n", text("Liu").constData(), text("HuiFen").constData(),
              text("HuiFaFenvdaf").constData(), text("G").constData(), text("Y").constData());
  std::printf("Price: %s per ton\n", CommonFunction::FormatNum(st.column("JiaGe")).toUtf8().constData());
  Dbconnection::CloseConn();
  return 0;
}
