// The parameter table, the selection list and the typed id sets.
#include "clib/base/param_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "clib/base/id_index.h"
#include "quorv.h"

namespace {

// The lookup by id answers with the table's entry of the id, and ids between
// and beyond the table's find nothing.
TEST(ParamTable, LookupFindsEveryIdAndNothingElse) {
  const int32_t count = param_table_count();
  int32_t lo = INT32_MAX, hi = INT32_MIN;
  for (int32_t i = 0; i < count; ++i) {
    lo = std::min(lo, param_table[i].id);
    hi = std::max(hi, param_table[i].id);
    EXPECT_EQ(param_table_find(param_table[i].id), &param_table[i]) << param_table[i].name;
  }
  std::set<int32_t> ids;
  for (int32_t i = 0; i < count; ++i) ids.insert(param_table[i].id);
  for (int32_t id = lo - 2; id <= hi + 2; ++id) {
    if (ids.count(id) == 0) {
      EXPECT_EQ(param_table_find(id), nullptr) << id;
    }
  }
  EXPECT_EQ(param_table_find(0), nullptr);
}

// The index keeps the first position of a repeated id, finds ids whose
// hashes collide, and answers -1 for what it does not hold, however full.
TEST(IdIndex, FirstPositionOfEveryIdAndMinusOneOtherwise) {
  struct Case {
    const char* what;
    std::vector<int32_t> ids;
  };
  std::vector<int32_t> many, strided;
  for (int32_t i = 0; i < 300; ++i) many.push_back(3 * i - 100);
  // Multiples of a power of two land on few slots of a multiplicative hash
  // only when the hash is poor; the probing must cope either way.
  for (int32_t i = 0; i < 64; ++i) strided.push_back(i << 20);
  const Case cases[] = {
      {"empty", {}},
      {"repeats", {7, 9, 7, 7, 9, 11}},
      {"negative and extreme", {-1, INT32_MIN, INT32_MAX, 0, 1}},
      {"many", many},
      {"strided", strided},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const IdIndex index(c.ids);
    for (size_t i = 0; i < c.ids.size(); ++i) {
      const auto first = std::find(c.ids.begin(), c.ids.end(), c.ids[i]) - c.ids.begin();
      EXPECT_EQ(index.find(c.ids[i]), first) << c.ids[i];
    }
    for (int32_t id : {-7, 2, 8, 10, 12, 1 << 30, 5 << 20}) {
      if (std::find(c.ids.begin(), c.ids.end(), id) == c.ids.end()) {
        EXPECT_EQ(index.find(id), -1) << id;
      }
    }
  }
}

TEST(ParamTable, EndsAfterOprFreeWhichParameterFilesLeaveOut) {
  ASSERT_EQ(param_table_count(), 175);
  EXPECT_EQ(param_file_count(), 174);
  EXPECT_EQ(param_table[174].id, QV_IPARAM_LP_OPRFREE);
  const ParamTableEntry& end = param_table[175];
  EXPECT_EQ(end.id, 0);
  EXPECT_EQ(end.name, nullptr);
  EXPECT_EQ(end.label, nullptr);
  EXPECT_EQ(end.type, 0);
}

TEST(ParamTable, EntriesAreUniqueAndTypedByTheirNames) {
  std::set<int32_t> ids;
  std::set<std::string> names;
  for (int32_t i = 0; i < param_table_count(); ++i) {
    const ParamTableEntry& e = param_table[i];
    SCOPED_TRACE(e.name);
    ASSERT_NE(e.name, nullptr);
    EXPECT_TRUE(ids.insert(e.id).second);
    EXPECT_TRUE(names.insert(e.name).second);
    if (std::strncmp(e.name, "QV_IPARAM_", 10) == 0) {
      EXPECT_EQ(e.type, PARAM_TYPE_INT);
    } else {
      EXPECT_EQ(std::strncmp(e.name, "QV_DPARAM_", 10), 0);
      EXPECT_EQ(e.type, PARAM_TYPE_DOUBLE);
    }
    EXPECT_EQ(param_table_find(e.id), &e);
  }
  // The cutoff switch and the version ids are answered but have no entry.
  for (int32_t id : {0, 323, 990, 999, 44, -1}) EXPECT_EQ(param_table_find(id), nullptr) << id;
}

TEST(ParamTable, OrderFollowsTheFileLayout) {
  // A few landmarks where the order departs from the id order.
  struct Landmark {
    int32_t position;
    int32_t id;
  };
  const Landmark marks[] = {
      {0, QV_IPARAM_OBJSENSE},
      {22, QV_IPARAM_SOLVER_PRE_ELIM_FILL},
      {23, QV_IPARAM_MIP_PRE_ELIM_FILL},
      {24, QV_IPARAM_SOLVER_IUSOL},
      {46, QV_IPARAM_NLP_STALL_ITRLMT},
      {64, QV_DPARAM_MIP_BIGM_FOR_INTTOL},
      {142, QV_IPARAM_IIS_ANALYZE_LEVEL},
      {148, QV_IPARAM_IIS_USE_GOP},
      {153, QV_IPARAM_IIS_METHOD},
      {154, QV_DPARAM_LP_MIN_FEASTOL},
  };
  for (const Landmark& m : marks) EXPECT_EQ(param_table[m.position].id, m.id) << m.position;
}

TEST(ParamTable, LabelsKeepTheirExactText) {
  struct Case {
    int32_t id;
    const char* label;  // null: the entry has none
  };
  const Case cases[] = {
      {QV_IPARAM_OBJSENSE, nullptr},
      {QV_IPARAM_ALLOW_CNTRLBREAK, "CTRL-C enabled"},
      {QV_IPARAM_PROB_TO_SOLVE, "Using LP model orientation (primal vs dual) "},
      {QV_DPARAM_MIP_ABSOPTTOL, "Using MIP absolute optimality tolerance:"},
      {QV_IPARAM_MIP_USE_ENUM_HEU, "Using MIP enumeration heuristic level  "},
      {QV_IPARAM_IIS_INFEAS_NORM, "Using infeasibility norm :"},
      {QV_IPARAM_MIP_AGGCUTLIM_TOP,
       "Using MIP limit for constraint aggregatation to obtain a cut at root node"},
      {QV_DPARAM_GOP_BOXTOL, "Using GOP minimal box brancing width tolerance"},
      {QV_IPARAM_IIS_PRINT_LEVEL, nullptr},
      {QV_IPARAM_LP_OPRFREE, nullptr},
  };
  for (const Case& c : cases) {
    const ParamTableEntry* e = param_table_find(c.id);
    ASSERT_NE(e, nullptr) << c.id;
    if (c.label == nullptr) {
      EXPECT_EQ(e->label, nullptr) << c.id;
    } else {
      ASSERT_NE(e->label, nullptr) << c.id;
      EXPECT_STREQ(e->label, c.label);
    }
  }
}

TEST(ParamTable, SelectionListHolds118TableIds) {
  std::set<int32_t> seen;
  int n = 0;
  for (const int32_t* p = param_selection_list; *p != -1; ++p, ++n) {
    EXPECT_NE(param_table_find(*p), nullptr) << *p;
    EXPECT_TRUE(seen.insert(*p).second) << *p;
    EXPECT_TRUE(param_is_listed(*p));
  }
  EXPECT_EQ(n, 118);
  for (int32_t id : {QV_IPARAM_OBJSENSE, QV_IPARAM_SPLEX_ITRLMT, QV_IPARAM_NLP_CONVEX,
                     QV_IPARAM_LP_OPRFREE, QV_IPARAM_MIP_USECUTOFFOBJ, -1}) {
    EXPECT_FALSE(param_is_listed(id)) << id;
  }
}

TEST(ParamTable, TypedSetsHoldThePublicIdsOfEachKind) {
  // Every table id below the LP range is in the set of its kind and not in
  // the other; the LP ids are in neither.
  for (int32_t i = 0; i < param_table_count(); ++i) {
    const ParamTableEntry& e = param_table[i];
    bool lp = e.id >= 20060;
    EXPECT_EQ(param_is_int_id(e.id), !lp && e.type == PARAM_TYPE_INT) << e.name;
    EXPECT_EQ(param_is_double_id(e.id), !lp && e.type == PARAM_TYPE_DOUBLE) << e.name;
  }
  for (int32_t id : {323, 990, 991, 992, 993, 999}) {
    EXPECT_TRUE(param_is_int_id(id)) << id;
    EXPECT_FALSE(param_is_double_id(id)) << id;
  }
  for (int32_t id : {0, 21, 44, 50, 60, 227, 356, 365, 369, 426, 549, 562, 994, 998, 1000}) {
    EXPECT_FALSE(param_is_int_id(id)) << id;
    EXPECT_FALSE(param_is_double_id(id)) << id;
  }
}

}  // namespace
