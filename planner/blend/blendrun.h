// The cheapest-blend run: checks the grid and targets, stores a new plan, runs
// the engine once per ratio total, keeps every solution of a new price, and
// stores the plan's coals. The windows and the example program both drive it.
#pragma once

#include "planner/blend/tv.h"
#include "planner/core/coalgrid.h"
#include "planner/core/mei.h"

#include <QString>

#include <cstdint>
#include <vector>

namespace tolk::BlendRun {

// The limit text of one index: "L<=B<=U ", "B=>L ", "B<=U " or "".
QString BoundText(const QString& lower, const QString& upper, const QString& label);
// The plan description: shovel-mode mark, the limits, the tons, the
// must-use coals.
QString BuildPlanText(const PlanInput& input, bool chanMode);
// Every row 1 .. LastRowIndex has the price text of row 0 (compared as text).
bool AllPricesEqual(const PlanInput& input);
// The largest ratio total: the box's number rounded half to even, else 100.
int MaxRatioTotal(const PlanInput& input);

// The mark at the start of a shovel-mode plan's description.
inline const QString kShovelMark = QStringLiteral("[铲数配比] ");
inline const QString kNoPlanMessage = QStringLiteral("没有配比方案");

struct Outcome {
  enum Kind {
    CheckFailed,  // a check refused the input; nothing stored
    NoPlan,       // no total gave a solution; nothing kept
    Stored,       // the plan is stored; the history window shows it
    Failed,       // the run broke off; nothing kept
  };
  Kind kind = CheckFailed;
  QString message;          // the one message to show ("" for Stored)
  int32_t planId = 0;       // Stored
  int solutionsFound = 0;   // totals that gave a solution
  int solutionsStored = 0;  // rows of lishi_peibibiao written
};

// Where the time of one ratio total went (for the benchmark).
struct TotalTimes {
  int total = 0;
  double modelSeconds = 0;     // writing the model file
  double engineSeconds = 0;    // the engine run
  double databaseSeconds = 0;  // the price look-up and the stored row
  bool solved = false;
  double objective = 0;        // the engine's objective when solved
};

// Runs the plan on the grid and targets of input (compacting the grid first).
// The model file goes into modelFolder; the coals read from the grid land in
// *meiArray. Every stored row of the plan is written in one transaction.
Outcome RunPlan(PlanInput& input, bool chanMode, EngineRunner& runner, const QString& modelFolder,
                std::vector<Mei>* meiArray, std::vector<TotalTimes>* times = nullptr);

}  // namespace tolk::BlendRun
