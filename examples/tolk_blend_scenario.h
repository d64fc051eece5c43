// The sample blending request of the planner's example, benchmark and
// end-to-end tests: the six sample coals of the delivered coal.dat and the
// targets sulfur at most 0.8, ash at most 10, dry ash-free volatiles 26 to 30,
// caking index G at least 75, plastometric Y at least 14, 1000 t, ratio total
// up to 20.
#pragma once

#include "planner/core/coalgrid.h"
#include "planner/core/daofunction.h"
#include "planner/core/dbconnection.h"
#include "planner/core/gridrows.h"

#include <vector>

namespace tolk::Example {

// The quality indices of the targets.
enum : int { kSulfur = 5, kAsh = 6, kVdaf = 8, kCakingG = 9, kPlastY = 10 };

inline void SetSampleTargets(PlanTable& input, const QString& ratioTotal) {
  input.setTargetMax(kSulfur, "0.8");
  input.setTargetMax(kAsh, "10");
  input.setTargetMin(kVdaf, "26");
  input.setTargetMax(kVdaf, "30");
  input.setTargetMin(kCakingG, "75");
  input.setTargetMin(kPlastY, "14");
  input.setTons("1000");
  input.setRatioTotal(ratioTotal);
}

// The coals of the catalogue at DatabasePath, in key order, into the grid.
inline bool LoadSampleCoals(PlanTable& input, std::vector<Mei>* coals) {
  std::vector<int32_t> ids;
  if (!Dbconnection::OpenConn()) return false;
  {
    DbStatement st("select id from meitan order by id");
    while (st.next()) ids.push_back(static_cast<int32_t>(st.columnInt("id")));
    if (!st.ok()) return false;
  }
  Dbconnection::CloseConn();
  coals->clear();
  for (int32_t id : ids) {
    Mei m;
    if (!DaoFunction::LoadMei(id, &m)) return false;
    coals->push_back(m);
  }
  GridRows::SetTxtValue(input, *coals);
  return true;
}

}  // namespace tolk::Example
