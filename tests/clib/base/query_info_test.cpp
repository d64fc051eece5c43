// Information items by id: every id on a fresh model and after a load, the
// items of each solution record filled by hand, the interior-point pairing,
// the MIP status rule, the owner fallbacks, the model class, and the
// information-name table.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "clib/base/info_table.h"
#include "clib/base/model.h"
#include "clib/base/query_solution.h"
#include "clib/base/gop_params.h"
#include "clib/nlp/instr_data.h"
#include "clib/base/spx_params.h"

namespace {

// The sentinels are put in an output before the call, so an untouched output can be told from a
// written one. The double sentinel carries a fraction, so no converted int can equal it, and
// -7777.5 is exact in binary, so comparing with == is sound.
constexpr int32_t SENTINEL = -7777;
constexpr double DSENTINEL = -7777.5;

// The kind comes from the item's table name where the id is listed. Ids without a table entry are
// named by hand in the last return, so a new unnamed double item has to be added there. Otherwise
// ask would pass the address of a 4-byte int for an 8-byte write.
bool is_double_id(int id) {
  int k = info_table_find_id(id);
  if (k >= 0) return std::strstr(INFO_NAME_TABLE[k].name, "DINFO") != nullptr;
  return id == INFO_INSTR_FIRST_NUMBER || id == INFO_GOP_VALUE1 || id == INFO_GOP_VALUE2 ||
         (id >= INFO_SPX_OBJ && id <= INFO_SPX_DINF);
}

// One answer of QVgetInfo: the code and the value written (the sentinel
// when nothing was written).
struct Answer {
  int code;
  double value;
};

// Picks the buffer type by is_double_id and widens an int answer to double. A 32-bit int fits a
// double exactly, so one Answer type serves both kinds without losing digits. Text items must not
// come here, since their characters would be written over a number.
Answer ask(QuorvModel* model, int id) {
  if (is_double_id(id)) {
    double v = DSENTINEL;
    int rc = QVgetInfo(model, id, &v);
    return {rc, v};
  }
  int v = SENTINEL;
  int rc = QVgetInfo(model, id, &v);
  return {rc, static_cast<double>(v)};
}

// Every id the library knows, named or not, and a few it does not.
std::vector<int> all_ids() {
  // The table's ids come first, then ids that it does not hold. Several of the latter sit right
  // beside a known range: 1199 before 1200, 1337 after 1336, 1712 after 1711, 21000 and 21006
  // around 21001 to 21005. An off-by-one range test in the query would show up there.
  std::vector<int> ids;
  for (const InfoNameEntry& e : INFO_NAME_TABLE) ids.push_back(e.id);
  for (int id : {1232, 1233, 1667, 1668, 1852, 1862, 1900, 1901, 1902, 1903, 1904, 1905, 2002,
                 21001, 21002, 21003, 21004, 21005, 22001, 22002, 22003, 22004, 22005, 0, -1,
                 1199, 1234, 1337, 1669, 1699, 1712, 1805, 1998, 2003, 21000, 21006, 99999})
    ids.push_back(id);
  return ids;
}

class InfoTest : public ::testing::Test {
 protected:
  // A failed ASSERT in SetUp makes GoogleTest skip the test body, so the tests use model_ without
  // checking it again.
  void SetUp() override {
    int code = -1;
    env_ = QVcreateEnv(&code, nullptr);
    ASSERT_NE(env_, nullptr);
    model_ = QVcreateModel(env_, &code);
    ASSERT_NE(model_, nullptr);
  }
  // model_ gets no delete of its own. The environment is deleted with the model still in it and
  // must report 0, so a test that makes the model impossible to release fails here.
  void TearDown() override { EXPECT_EQ(QVdeleteEnv(&env_), 0); }

  // Three rows, four columns (binary, integer and two continuous), named.
  void load() {
    // Packed by column: starts {0, 2, 3, 4, 5} give column 0 the rows 0 and 1, column 1 row 2,
    // column 2 row 0 and column 3 row 1, five nonzeros in all. No lengths or bounds are passed.
    const double c[] = {1, 2, 3, 4};
    const double b[] = {1, 2, 3};
    const int starts[] = {0, 2, 3, 4, 5};
    const int rows[] = {0, 1, 2, 0, 1};
    const double a[] = {1, 1, 1, 1, 1};
    ASSERT_EQ(QVloadLPData(model_, 3, 4, 1, 0.0, c, b, "LLG", 5, starts, nullptr, a, rows,
                           nullptr, nullptr),
              0);
    ASSERT_EQ(QVloadVarType(model_, "BICC"), 0);
    // The names are writable arrays because QVloadNameData takes char** and not pointers to const
    // text.
    char r0[] = "r0", r1[] = "row1", r2[] = "r2";
    char c0[] = "x", c1[] = "yy", c2[] = "zzz", c3[] = "w";
    char* rowNames[] = {r0, r1, r2};
    char* colNames[] = {c0, c1, c2, c3};
    ASSERT_EQ(QVloadNameData(model_, "t", nullptr, nullptr, nullptr, nullptr, rowNames, colNames,
                             nullptr),
              0);
  }

  QuorvEnv* env_ = nullptr;
  QuorvModel* model_ = nullptr;
};

// The answer of every id on a model that was never loaded nor solved.
Answer fresh_answer(int id) {
  // The two refusals differ in the sentinel alone: ask leaves -7777.5 in a double buffer and -7777
  // in an int one, and the expected value has to match the buffer that was used.
  const Answer NA{2009, DSENTINEL};
  const Answer NAi{2009, SENTINEL};
  bool dbl = is_double_id(id);
  const Answer& none = dbl ? NA : NAi;
  // From here on come the exceptions to a plain refusal. These items succeed even on an empty
  // model, with 0 or, for the time-to-stop item, -1.
  if (id == QV_IINFO_ERR_OPTIM) return {0, 0};
  if (id == QV_IINFO_NUM_NLP_CONS || id == QV_IINFO_NUM_NLP_VARS) return {0, 0};
  if (id == QV_IINFO_MIP_AOPTTIMETOSTOP) return {0, -1};
  // Row-class counts and simplex items are refused with 2009 and yet have their output set to 0.
  // The expected value is therefore 0 and not a sentinel, and a caller must look at the code to
  // tell this from a true zero.
  if (id >= QV_IINFO_MIP_GUB_CONS && id <= QV_IINFO_MIP_CONT_CONS) return {2009, 0};
  if (id >= INFO_SPX_ITER && id <= INFO_SPX_DINF) return {2009, 0};
  // The model class reports missing data with 2015, where the other refused items give 2009.
  if (id == INFO_MODEL_CLASS) return {2015, SENTINEL};
  return none;
}

TEST_F(InfoTest, EveryIdOnAFreshModel) {
  for (int id : all_ids()) {
    // The two text items are left out because ask has just a number to offer as a buffer;
    // ModelTextsAreCopiedWithinTheirFields covers them.
    if (id == QV_SINFO_MODEL_NAME || id == QV_SINFO_MODEL_SOURCE) continue;
    Answer want = fresh_answer(id);
    Answer got = ask(model_, id);
    EXPECT_EQ(got.code, want.code) << "id " << id;
    EXPECT_EQ(got.value, want.value) << "id " << id;
  }
}

// After a load without a solve: the sizes answer, the solution items do not.
TEST_F(InfoTest, EveryIdAfterALoad) {
  load();
  // Pairs an id with its full answer, so the code and the written value are both checked,
  // including the cases where success writes nothing.
  struct Want {
    int id;
    Answer answer;
  };
  // The type string "BICC" gives one binary, one integer and two continuous columns, and with no
  // quadratic, cone or nonlinear terms the class is the mixed-integer linear one. Not every entry
  // differs from a fresh model: QV_IINFO_NUM_RDINT still answers 2009.
  const std::vector<Want> sizes = {
      {QV_IINFO_NUM_CONS, {0, 3}},     {QV_IINFO_NUM_VARS, {0, 4}},
      {QV_IINFO_NUM_NONZ, {0, 5}},     {QV_IINFO_NUM_BIN, {0, 1}},
      {QV_IINFO_NUM_INT, {0, 1}},      {QV_IINFO_NUM_CONT, {0, 2}},
      {QV_IINFO_NUM_QC_NONZ, {0, 0}},  {QV_IINFO_NUM_NLP_NONZ, {0, 0}},
      {QV_IINFO_NUM_NLPOBJ_NONZ, {0, 0}},
      // No solution record: 0 is returned and nothing written.
      {QV_IINFO_NUM_RDCONS, {0, SENTINEL}}, {QV_IINFO_NUM_RDVARS, {0, SENTINEL}},
      {QV_IINFO_NUM_RDNONZ, {0, SENTINEL}}, {QV_IINFO_NUM_RDINT, {2009, SENTINEL}},
      // "x", "yy", "zzz", "w" with terminators; "r0", "row1", "r2".
      {QV_IINFO_LEN_VARNAMES, {0, 11}},  {QV_IINFO_LEN_CONNAMES, {0, 11}},
      {QV_IINFO_NUM_NLP_CONS, {0, 0}},   {QV_IINFO_NUM_NLP_VARS, {0, 0}},
      {QV_IINFO_NUM_CONES, {0, 0}},      {QV_IINFO_NUM_CONE_NONZ, {0, 0}},
      {QV_IINFO_LEN_CONENAMES, {0, 0}},  {INFO_MODEL_CLASS, {0, MODEL_CLASS_MILP}},
  };
  // Remembers which ids were checked against sizes, so that the second loop can hold the remaining
  // ones to fresh_answer. An item whose answer changes through a load must therefore be entered in
  // sizes.
  std::set<int> listed;
  for (const Want& w : sizes) {
    listed.insert(w.id);
    Answer got = ask(model_, w.id);
    EXPECT_EQ(got.code, w.answer.code) << "id " << w.id;
    EXPECT_EQ(got.value, w.answer.value) << "id " << w.id;
  }
  // Everything else answers as on a fresh model: no record holds it yet.
  for (int id : all_ids()) {
    if (listed.count(id) || id == QV_SINFO_MODEL_NAME || id == QV_SINFO_MODEL_SOURCE) continue;
    Answer want = fresh_answer(id);
    Answer got = ask(model_, id);
    EXPECT_EQ(got.code, want.code) << "id " << id;
    EXPECT_EQ(got.value, want.value) << "id " << id;
  }
}

TEST_F(InfoTest, SizesAreRefusedWhileQueriesAreBlocked) {
  load();
  // Written straight into the model to block data queries. The data is still loaded, so the 2009
  // answers below come from this state and not from an empty model.
  model_->queryState = -1;
  EXPECT_EQ(ask(model_, QV_IINFO_NUM_CONS).code, 2009);
  EXPECT_EQ(ask(model_, QV_IINFO_NUM_VARS).code, 2009);
  // The nonlinear row and column counts make no data test.
  EXPECT_EQ(ask(model_, QV_IINFO_NUM_NLP_CONS).code, 0);
  // The last error code is no model data, so the block does not touch it.
  EXPECT_EQ(ask(model_, QV_IINFO_ERR_OPTIM).code, 0);
}

TEST_F(InfoTest, NullArgumentsGive2010) {
  int v = 0;
  EXPECT_EQ(QVgetInfo(nullptr, QV_IINFO_ERR_OPTIM, &v), 2010);
  // A null output is refused even for an item that answers on an empty model, so the 2010 comes
  // from the argument and not from missing data.
  EXPECT_EQ(QVgetInfo(model_, QV_IINFO_ERR_OPTIM, nullptr), 2010);
}

TEST_F(InfoTest, ContinuousSolutionItems) {
  load();
  // model_->sol is dereferenced on the next line, so the record has to exist first; a load alone
  // does not create one, as EveryIdAfterALoad shows.
  ASSERT_EQ(model_ensure_solution(model_), 0);
  LpSolution& s = *model_->sol;
  // The method is stored one higher than it is reported: 3 here is expected as 2 from
  // QV_IINFO_METHOD.
  s.method = 3;
  s.pobj = 1.5;
  s.dobj = 2.5;
  s.pinfeas = 3.5;
  s.dinfeas = 4.5;
  s.model_status = 2;
  s.primalStatus = 5;
  s.dualStatus = 8;
  s.basicStatus = 1;
  s.barIter = 11;
  s.simIter = 12;
  s.nlpIter = 13;
  // The pair holds seconds and thousandths. The item is an int that takes the whole seconds, so
  // 7.9 seconds read as 7 and are not rounded to 8.
  s.elapsed = {7, 900};
  s.mswPobj = 6.5;
  s.mswPass = 14;
  s.mswNsol = 15;
  s.localSimIter = 21;
  s.localBarIter = 22;
  s.localNlpIter = 23;
  s.localStatus = 9;
  // With a record present the reduced sizes are written, while without one they return 0 and leave
  // the output alone. QV_IINFO_NUM_RDINT also changes, from 2009 to a plain 0.
  s.rdCons = 31;
  s.rdVars = 32;
  s.rdNonz = 33;
  const std::vector<std::pair<int, double>> want = {
      {QV_IINFO_METHOD, 2},        {QV_DINFO_POBJ, 1.5},         {QV_DINFO_DOBJ, 2.5},
      {QV_DINFO_PINFEAS, 3.5},     {QV_DINFO_DINFEAS, 4.5},      {QV_IINFO_MODEL_STATUS, 2},
      {QV_IINFO_PRIMAL_STATUS, 5}, {QV_IINFO_DUAL_STATUS, 8},    {QV_IINFO_BASIC_STATUS, 1},
      {QV_IINFO_BAR_ITER, 11},     {QV_IINFO_SIM_ITER, 12},      {QV_IINFO_NLP_ITER, 13},
      {QV_IINFO_ELAPSED_TIME, 7},  {QV_DINFO_MSW_POBJ, 6.5},     {QV_IINFO_MSW_PASS, 14},
      {QV_IINFO_MSW_NSOL, 15},     {INFO_MSW_SIM_ITER, 21},      {INFO_MSW_BAR_ITER, 22},
      {INFO_MSW_NLP_ITER, 23},     {INFO_MSW_STATUS, 9},         {QV_IINFO_NUM_RDCONS, 31},
      {QV_IINFO_NUM_RDVARS, 32},   {QV_IINFO_NUM_RDNONZ, 33},    {QV_IINFO_NUM_RDINT, 0},
  };
  for (const auto& [id, value] : want) {
    Answer got = ask(model_, id);
    EXPECT_EQ(got.code, 0) << "id " << id;
    EXPECT_EQ(got.value, value) << "id " << id;
  }
  // Filling the solution record does not bring this id to life; it keeps answering 2009.
  EXPECT_EQ(ask(model_, 22004).code, 2009);
}

// The five interior-point items follow one pairing: the main values while the
// interior solution is in the main arrays, else the values kept from before
// the crossover; 2009 when neither is there.
TEST_F(InfoTest, InteriorPointItemsFollowOnePairing) {
  load();
  ASSERT_EQ(model_ensure_solution(model_), 0);
  LpSolution& s = *model_->sol;
  // The main values are 1 to 4 with status 2, the kept ones 11 to 14 with status 8. Any mix of the
  // two sources would show in the numbers.
  s.primalStatus = 2;
  s.pobj = 1;
  s.dobj = 2;
  s.pinfeas = 3;
  s.dinfeas = 4;
  s.ipmStatus = 8;
  s.ipmPobj = 11;
  s.ipmDobj = 12;
  s.ipmPinfeas = 13;
  s.ipmDinfeas = 14;
  // The first three numbers choose the source, the rest is the answer expected from the five
  // items. A refused case expects the int sentinel for the status and the double one for the other
  // four.
  struct Case {
    const char* what;
    int ipmSol;
    int32_t qcNonzeros;
    int32_t ipmStatus;
    int code;
    double status, pobj, dobj, pinfeas, dinfeas;
  };
  // ipmSol set or a quadratic count above zero selects the main arrays, so the third row reads
  // pobj 1 even with ipmStatus 13. With neither, the kept values answer (pobj 11), unless
  // ipmStatus is 13, which here stands for nothing kept.
  const Case cases[] = {
      {"kept before crossover", 0, 0, 8, 0, 8, 11, 12, 13, 14},
      {"IPMSOL: main arrays", 1, 0, 8, 0, 2, 1, 2, 3, 4},
      {"quadratic: main arrays", 0, 5, 13, 0, 2, 1, 2, 3, 4},
      {"none kept", 0, 0, 13, 2009, SENTINEL, DSENTINEL, DSENTINEL, DSENTINEL, DSENTINEL},
  };
  for (const Case& c : cases) {
    // All three inputs are set anew in each round, so no case depends on what the one before it
    // left behind.
    model_->LPPam->ipmSol = c.ipmSol;
    model_->numQcNonzeros = c.qcNonzeros;
    s.ipmStatus = c.ipmStatus;
    const std::pair<int, double> items[] = {{QV_IINFO_IPM_STATUS, c.status},
                                            {QV_DINFO_IPM_POBJ, c.pobj},
                                            {QV_DINFO_IPM_DOBJ, c.dobj},
                                            {QV_DINFO_IPM_PINFEAS, c.pinfeas},
                                            {QV_DINFO_IPM_DINFEAS, c.dinfeas}};
    for (const auto& [id, value] : items) {
      Answer got = ask(model_, id);
      EXPECT_EQ(got.code, c.code) << c.what << ", id " << id;
      EXPECT_EQ(got.value, value) << c.what << ", id " << id;
    }
  }
  // The count was set without quadratic arrays behind it, so it returns to 0 before the model is
  // torn down.
  model_->numQcNonzeros = 0;
}

// Adds a loaded model and a MIP record in which the numbered fields hold distinct values, so an
// item that reads a neighbouring field gives a wrong number. MIPstatus is left to the tests,
// because it decides which items answer.
class MipInfoTest : public InfoTest {
 protected:
  void SetUp() override {
    // The base fixture has to run first: load() and the record both need model_.
    InfoTest::SetUp();
    load();
    ASSERT_EQ(model_ensure_mip_solution(model_), 0);
    MipSolution& s = *model_->mipsol;
    s.MIPobjval = 10.5;
    s.altObjval = 20.5;
    s.bestbound = 9.5;
    s.PFEAS = 0.25;
    s.INTFEAS = 0.125;
    s.altPfeas = 0.5;
    s.altIntfeas = 0.75;
    s.sim_iter = 1;
    s.bar_iter = 2;
    s.nlp_iter = 3;
    s.Branch_count = 4;
    s.newIpSol = 5;
    s.LP_count = 6;
    s.activeNodes = 7;
    s.lastLpType = 8;
    s.timeToStop = 9;
    s.heuLevel = 10;
    // Times are pairs of seconds and thousandths: {3, 250} is expected as 3.25, and {0, 70} as
    // 0.07, which would read 0.7 if the second part were taken for decimal digits.
    s.tottime = {3, 250};
    s.opttime = {1, 500};
    s.heutime = {0, 70};
    // The value gives away its index: cut word k holds 100 + k and row class k holds 200 + k. The
    // ninth class is thus expected as 208.
    for (int k = 0; k < MIP_CUT_COUNT_WORDS; ++k) s.cutCounts[k] = 100 + k;
    for (int k = 0; k < 9; ++k) s.rowClassCounts[k] = 200 + k;
  }
};

TEST_F(MipInfoTest, CountersAndTimes) {
  // The objective and feasibility items need a status that stands for a held solution; with status
  // 3 and no incumbents they would answer 2009.
  model_->mipsol->MIPstatus = QV_STATUS_OPTIMUM;
  const std::vector<std::pair<int, double>> want = {
      {QV_IINFO_MIP_STATUS, 2},        {QV_DINFO_MIP_OBJ, 10.5},
      {QV_DINFO_MIP_BESTBOUND, 9.5},   {QV_IINFO_MIP_SIM_ITER, 1},
      {QV_IINFO_MIP_BAR_ITER, 2},      {QV_IINFO_MIP_NLP_ITER, 3},
      {QV_IINFO_MIP_BRANCHCOUNT, 4},   {QV_IINFO_MIP_NEWIPSOL, 5},
      {QV_IINFO_MIP_LPCOUNT, 6},       {QV_IINFO_MIP_ACTIVENODES, 7},
      {QV_IINFO_MIP_LTYPE, 8},         {QV_IINFO_MIP_AOPTTIMETOSTOP, 9},
      {QV_IINFO_MIP_HEU_LEVEL, 10},    {QV_DINFO_MIP_TOT_TIME, 3.25},
      {QV_DINFO_MIP_OPT_TIME, 1.5},    {QV_DINFO_MIP_HEU_TIME, 0.07},
      {QV_DINFO_MIP_PFEAS, 0.25},      {QV_DINFO_MIP_INTPFEAS, 0.125},
      {QV_IINFO_MIP_GUB_CONS, 200},    {QV_IINFO_MIP_CONT_CONS, 208},
  };
  for (const auto& [id, value] : want) {
    Answer got = ask(model_, id);
    EXPECT_EQ(got.code, 0) << "id " << id;
    // Compared with a few units of rounding allowed, because a time such as 0.07 has no exact
    // binary form and is built from two integers.
    EXPECT_DOUBLE_EQ(got.value, value) << "id " << id;
  }
}

// Each cut id reads its own word; the basis cuts are never counted and the
// total is the sum of the fourteen kinds. With a presolved model's record
// the cut and row-class counts come from it.
TEST_F(MipInfoTest, CutCountsAndTheirTotal) {
  // Id 1324 is missing from the list on purpose: fourteen kinds are added up and word 11 is left
  // out. The total is 1494; with the 111 of word 11 it would be 1605.
  const int ids[] = {1313, 1314, 1315, 1316, 1317, 1318, 1319, 1320,
                     1321, 1322, 1323, 1325, 1326, 1327};
  int total = 0;
  for (int id : ids) {
    Answer got = ask(model_, id);
    EXPECT_EQ(got.code, 0);
    EXPECT_EQ(got.value, 100 + (id - 1313)) << "id " << id;
    total += 100 + (id - 1313);
  }
  EXPECT_EQ(ask(model_, QV_IINFO_MIP_CONTRA_CUTS).value, 114);
  EXPECT_EQ(ask(model_, QV_IINFO_MIP_COEF_REDC_CUTS).value, 108);
  // Word 11 and its neighbours are all nonzero in the record, so the 0 is the item's fixed answer
  // and not an empty counter.
  EXPECT_EQ(ask(model_, QV_IINFO_MIP_BASIS_CUTS).value, 0);
  EXPECT_EQ(ask(model_, QV_IINFO_MIP_NUM_TOTAL_CUTS).value, total);

  MipSolution inner{};
  // With a one in every word the total shows how many kinds are added, fourteen, whatever the size
  // of the array.
  for (int k = 0; k < MIP_CUT_COUNT_WORDS; ++k) inner.cutCounts[k] = 1;
  for (int k = 0; k < 9; ++k) inner.rowClassCounts[k] = 300 + k;
  model_->mipsol->inner = &inner;
  EXPECT_EQ(ask(model_, QV_IINFO_MIP_NUM_TOTAL_CUTS).value, 14);
  EXPECT_EQ(ask(model_, QV_IINFO_MIP_GOMORY_CUTS).value, 1);
  // 304 is entry 4 of the inner record's classes; the outer record would have given 204.
  EXPECT_EQ(ask(model_, QV_IINFO_MIP_SB_CONS).value, 304);
  // The other counters stay the record's own.
  EXPECT_EQ(ask(model_, QV_IINFO_MIP_LPCOUNT).value, 6);
  // inner is a local of this test, so the link is cut before TearDown deletes the model and its
  // records.
  model_->mipsol->inner = nullptr;
}

// The MIP status rule and the objective, feasibility and last-branch items
// that depend on a held solution.
TEST_F(MipInfoTest, StatusRuleAndHeldSolution) {
  // Four inputs of the rule followed by what is expected of the status, the objective and the two
  // feasibility items.
  struct Case {
    int altFlag, altStatus, mipStatus, incumbents;
    int status;    // QV_IINFO_MIP_STATUS
    int objCode;   // QV_DINFO_MIP_OBJ, PFEAS, INTPFEAS
    double obj, pfeas, intfeas;
  };
  // With altFlag set, altStatus and the alternative fields answer; otherwise MIPstatus does.
  // Status 3 turns into 5 from two incumbents on, while one leaves it at 3. The last row shows
  // that this step does not apply to the alternative status: it stays 3 in spite of five
  // incumbents. Statuses 1, 2, 5 and 8 give an objective, 3 and 12 do not.
  const Case cases[] = {
      {0, 0, 2, 0, 2, 0, 10.5, 0.25, 0.125},
      {0, 0, 8, 0, 8, 0, 10.5, 0.25, 0.125},
      {0, 0, 12, 0, 12, 2009, DSENTINEL, DSENTINEL, DSENTINEL},
      {0, 0, 3, 2, 5, 0, 10.5, 0.25, 0.125},  // two incumbents read as feasible
      {0, 0, 3, 1, 3, 2009, DSENTINEL, DSENTINEL, DSENTINEL},
      {1, 1, 3, 0, 1, 0, 20.5, 0.5, 0.75},  // the alternative fields
      {1, 3, 2, 5, 3, 2009, DSENTINEL, DSENTINEL, DSENTINEL},
  };
  for (const Case& c : cases) {
    MipSolution& s = *model_->mipsol;
    s.altFlag = c.altFlag;
    s.altStatus = c.altStatus;
    s.MIPstatus = c.mipStatus;
    s.incumbentCount = c.incumbents;
    EXPECT_EQ(ask(model_, QV_IINFO_MIP_STATUS).value, c.status);
    int st = -1;
    // The direct getter must follow the same rule as the information item, so both are held to the
    // same expected status.
    EXPECT_EQ(QVgetMIPSolutionStatus(model_, &st), 0);
    EXPECT_EQ(st, c.status);
    Answer obj = ask(model_, QV_DINFO_MIP_OBJ);
    EXPECT_EQ(obj.code, c.objCode);
    EXPECT_EQ(obj.value, c.obj);
    // The sentinel in c.pfeas and c.intfeas stands for a refused item, so comparing the value also
    // proves that nothing was written.
    EXPECT_EQ(ask(model_, QV_DINFO_MIP_PFEAS).value, c.pfeas);
    EXPECT_EQ(ask(model_, QV_DINFO_MIP_INTPFEAS).value, c.intfeas);
  }
}

TEST_F(MipInfoTest, LastBranchItems) {
  MipSolution& s = *model_->mipsol;
  s.lastBranchObj = 4.25;
  const struct {
    int status;
    int statusCode;
    // Status -1 means that no branch was recorded, and both items are refused. Statuses 1, 2 and 8
    // give both. With 5 and 3 the status answers but the objective does not, which is stricter
    // than the MIP objective above, where 5 is enough.
    int objCode;
  } cases[] = {{-1, 2009, 2009}, {1, 0, 0}, {2, 0, 0}, {8, 0, 0}, {5, 0, 2009}, {3, 0, 2009}};
  for (const auto& c : cases) {
    s.lastBranchStatus = c.status;
    Answer st = ask(model_, QV_IINFO_MIP_SOLSTATUS_LAST_BRANCH);
    EXPECT_EQ(st.code, c.statusCode) << c.status;
    if (c.statusCode == 0) {
      // The value is compared after a success alone; a refused item is judged by its code.
      EXPECT_EQ(st.value, c.status);
    }
    Answer obj = ask(model_, QV_DINFO_MIP_SOLOBJVAL_LAST_BRANCH);
    EXPECT_EQ(obj.code, c.objCode) << c.status;
    if (c.objCode == 0) {
      EXPECT_EQ(obj.value, 4.25);
    }
  }
}

TEST_F(InfoTest, GlobalItemsAndTheOwnerFallback) {
  load();
  // Creates the record that model_->gopsol points to, which the next line dereferences.
  ASSERT_EQ(model_ensure_gop_solution(model_), 0);
  GopSolution& g = *model_->gopsol;
  g.bestobj = 1.5;
  g.bestbound = 0.5;
  g.value1667 = 7.5;
  g.value1668 = 8.5;
  g.GOPstatus = 1;
  g.LP_count = 2;
  g.NLP_count = 3;
  g.MIP_count = 4;
  g.sim_iter = 5;
  g.ipm_iter = 6;
  g.nlp_iter = 7;
  g.mip_branch = 8;
  g.gop_iter = 9;
  g.gop_box = 10;
  g.active_boxes = 11;
  g.new_gop_sol_flag = 12;
  g.max_depth = 13;
  g.GOPtotaltime = 14;
  // QV_IINFO_GOP_SUBITER is expected as 18, a number that no field was given, so it is computed
  // from the record's counters. Changing one of the counters above may change it as well.
  const std::vector<std::pair<int, double>> want = {
      {QV_DINFO_GOP_OBJ, 1.5},        {QV_IINFO_GOP_SIM_ITER, 5},  {QV_IINFO_GOP_BAR_ITER, 6},
      {QV_IINFO_GOP_NLP_ITER, 7},     {QV_DINFO_GOP_BESTBOUND, 0.5}, {QV_IINFO_GOP_STATUS, 1},
      {QV_IINFO_GOP_LPCOUNT, 2},      {QV_IINFO_GOP_NLPCOUNT, 3},  {QV_IINFO_GOP_MIPCOUNT, 4},
      {QV_IINFO_GOP_NEWSOL, 12},      {QV_IINFO_GOP_BOX, 10},      {QV_IINFO_GOP_BBITER, 9},
      {QV_IINFO_GOP_SUBITER, 18},     {QV_IINFO_GOP_MIPBRANCH, 8}, {QV_IINFO_GOP_ACTIVEBOXES, 11},
      {QV_IINFO_GOP_TOT_TIME, 14},    {QV_IINFO_GOP_MAXDEPTH, 13}, {INFO_GOP_VALUE1, 7.5},
      {INFO_GOP_VALUE2, 8.5},
  };
  for (const auto& [id, value] : want) {
    Answer got = ask(model_, id);
    EXPECT_EQ(got.code, 0) << "id " << id;
    EXPECT_EQ(got.value, value) << "id " << id;
  }
  // Status 3 takes away the objective and the two unnamed values, while the status item itself
  // goes on answering.
  g.GOPstatus = 3;
  for (int id : {QV_DINFO_GOP_OBJ, INFO_GOP_VALUE1, INFO_GOP_VALUE2})
    EXPECT_EQ(ask(model_, id).code, 2009) << "id " << id;
  EXPECT_EQ(ask(model_, QV_IINFO_GOP_STATUS).value, 3);
  EXPECT_EQ(ask(model_, 1669).code, 2009);

  // A working model of the global search without a record of its own.
  int code = -1;
  QuorvModel* work = QVcreateModel(env_, &code);
  ASSERT_NE(work, nullptr);
  // Makes model_ the owner of work. That link alone is not enough for the global items: the first
  // question still gives 2009, and the owner's LP count of 2 arrives once in_gop is set.
  model_make_working(work, model_);
  EXPECT_EQ(ask(work, QV_IINFO_GOP_LPCOUNT).code, 2009);  // not inside the global search
  work->GOPPam->in_gop = 1;
  Answer got = ask(work, QV_IINFO_GOP_LPCOUNT);
  EXPECT_EQ(got.code, 0);
  EXPECT_EQ(got.value, 2);
  // The working model is deleted here, while its owner still exists, and the environment later
  // goes with the owner alone.
  EXPECT_EQ(QVdeleteModel(&work), 0);
}

// The analyses answer from the model's own record, else from its owner's;
// the active node is reported only while the search runs.
TEST_F(InfoTest, AnalysisItemsAndTheOwnerFallback) {
  load();
  // Both records are created by hand because no analysis runs in this test; their pointers are
  // dereferenced below.
  ASSERT_EQ(model_new_iis_record(model_), 0);
  ASSERT_EQ(model_new_ius_record(model_), 0);
  IisResult& i = *model_->iisResult;
  i.numSufRows = 1;
  i.numIisRows = 2;
  i.numSufBounds = 3;
  i.numIisBounds = 4;
  i.barIter = 5;
  i.simIter = 6;
  i.nlpIter = 7;
  // Whole seconds are reported, so {8, 999} reads as 8, just short of 9.
  i.totTime = {8, 999};
  i.activeNode = 9;
  i.lpCount = 10;
  i.nlpCount = 11;
  i.mipCount = 12;
  IusResult& u = *model_->iusResult;
  u.numSufCols = 21;
  u.numIusCols = 22;
  u.barIter = 23;
  u.simIter = 24;
  u.nlpIter = 25;
  u.totTime = {26, 1};
  u.activeNode = 27;
  u.lpCount = 28;
  u.nlpCount = 29;
  u.mipCount = 30;
  // The active nodes are stored as 9 and 27 but expected as 0, since neither record has
  // searchRunning set yet.
  const std::vector<std::pair<int, double>> want = {
      {QV_IINFO_NUM_SUF_ROWS, 1}, {QV_IINFO_NUM_IIS_ROWS, 2},  {QV_IINFO_NUM_SUF_BNDS, 3},
      {QV_IINFO_NUM_IIS_BNDS, 4}, {QV_IINFO_IIS_BAR_ITER, 5},  {QV_IINFO_IIS_SIM_ITER, 6},
      {QV_IINFO_IIS_NLP_ITER, 7}, {QV_IINFO_IIS_TOT_TIME, 8},  {QV_IINFO_IIS_ACT_NODE, 0},
      {QV_IINFO_IIS_LPCOUNT, 10}, {QV_IINFO_IIS_NLPCOUNT, 11}, {QV_IINFO_IIS_MIPCOUNT, 12},
      {QV_IINFO_NUM_SUF_COLS, 21}, {QV_IINFO_NUM_IUS_COLS, 22}, {QV_IINFO_IUS_BAR_ITER, 23},
      {QV_IINFO_IUS_SIM_ITER, 24}, {QV_IINFO_IUS_NLP_ITER, 25}, {QV_IINFO_IUS_TOT_TIME, 26},
      {QV_IINFO_IUS_ACT_NODE, 0},  {QV_IINFO_IUS_LPCOUNT, 28},  {QV_IINFO_IUS_NLPCOUNT, 29},
      {QV_IINFO_IUS_MIPCOUNT, 30},
  };
  for (const auto& [id, value] : want) {
    Answer got = ask(model_, id);
    EXPECT_EQ(got.code, 0) << "id " << id;
    EXPECT_EQ(got.value, value) << "id " << id;
  }
  // Both flags stay set to the end of the test, which is why the working model below can read 27
  // as its owner's active node.
  i.searchRunning = 1;
  u.searchRunning = 1;
  EXPECT_EQ(ask(model_, QV_IINFO_IIS_ACT_NODE).value, 9);
  EXPECT_EQ(ask(model_, QV_IINFO_IUS_ACT_NODE).value, 27);

  int code = -1;
  QuorvModel* work = QVcreateModel(env_, &code);
  ASSERT_NE(work, nullptr);
  EXPECT_EQ(ask(work, QV_IINFO_NUM_IIS_ROWS).code, 2009);
  // Here the owner link is enough by itself; unlike the global items, the analyses do not ask for
  // in_gop.
  model_make_working(work, model_);
  EXPECT_EQ(ask(work, QV_IINFO_NUM_IIS_ROWS).value, 2);
  EXPECT_EQ(ask(work, QV_IINFO_IUS_ACT_NODE).value, 27);
  EXPECT_EQ(QVdeleteModel(&work), 0);
}

TEST_F(InfoTest, InstructionListStatisticsNeedLoadedLists) {
  load();
  EXPECT_EQ(ask(model_, QV_DINFO_INST_VAL_MIN_COEF).code, 2009);
  // This flag opens the coefficient statistics. They are read from fields of the model itself, so
  // the test can fill them without any instruction lists.
  model_->instrLoaded = 1;
  model_->minCoefValue = 0.5;
  model_->minCoefVar = 1;
  model_->minCoefRow = 2;
  model_->maxCoefValue = 8.5;
  model_->maxCoefVar = 3;
  // Row 0 is a real position, so the last item must answer it with code 0 and not treat it as
  // missing.
  model_->maxCoefRow = 0;
  const std::vector<std::pair<int, double>> want = {
      {QV_DINFO_INST_VAL_MIN_COEF, 0.5},   {QV_IINFO_INST_VARNDX_MIN_COEF, 1},
      {QV_IINFO_INST_CONNDX_MIN_COEF, 2},  {QV_DINFO_INST_VAL_MAX_COEF, 8.5},
      {QV_IINFO_INST_VARNDX_MAX_COEF, 3},  {QV_IINFO_INST_CONNDX_MAX_COEF, 0},
  };
  for (const auto& [id, value] : want) {
    Answer got = ask(model_, id);
    EXPECT_EQ(got.code, 0) << "id " << id;
    EXPECT_EQ(got.value, value) << "id " << id;
  }
  // The words of the instruction data itself need the data.
  for (int id : {1232, 1233, 1271, 1272, 1273}) EXPECT_EQ(ask(model_, id).code, 2009) << id;
}

// The running simplex and the instruction data answer from their own records.
TEST_F(InfoTest, SimplexAndInstructionWordsComeFromTheirRecords) {
  load();
  // Solved as given, so that the first callback comes from the simplex and
  // its work object stays on the model.
  ASSERT_EQ(QVsetModelIntParameter(model_, QV_IPARAM_LP_PRELEVEL, 0), 0);
  // While the simplex runs, its own words answer and agree with the
  // callback information (which reads them too outside an optimize-level
  // callback); the first call of a solve comes from the simplex.
  struct Seen {
    // The two iteration fields start at different values, -1 and -2. If neither were written, the
    // comparison after the solve would fail instead of passing by accident.
    int calls = 0;
    int firstCode = -1;
    double firstIters = -1;
    int firstFromCallback = -2;
  } seen;
  // The lambda captures nothing, so it converts to a plain function pointer, and its state travels
  // through data. Later calls return at once, because just the first one is known to come from the
  // simplex.
  auto cb = [](QuorvModel* m, int, void* data) {
    Seen* s = static_cast<Seen*>(data);
    if (s->calls++ > 0) return 0;
    const Answer a = ask(m, INFO_SPX_ITER);
    s->firstCode = a.code;
    s->firstIters = a.value;
    QVgetCallbackInfo(m, 0, QV_IINFO_SIM_ITER, &s->firstFromCallback);
    return 0;
  };
  // seen is a local that the model now points to, so it has to outlive the solve, which runs
  // inside this test.
  ASSERT_EQ(QVsetCallback(model_, cb, &seen), 0);
  int status = -1;
  ASSERT_EQ(QVoptimize(model_, 1, &status), 0);
  EXPECT_GT(seen.calls, 0);
  EXPECT_EQ(seen.firstCode, 0);
  EXPECT_EQ(seen.firstIters, seen.firstFromCallback);
  EXPECT_GT(seen.firstIters, 0);
  // After the solve the items are read from the work object that stayed on the model; without it
  // they would give 2009 as on a fresh model.
  ASSERT_NE(model_->spxWork, nullptr);
  for (int id : {INFO_SPX_ITER, INFO_SPX_OBJ, INFO_SPX_DUAL_OBJ, INFO_SPX_PINF, INFO_SPX_DINF})
    EXPECT_EQ(ask(model_, id).code, 0) << id;

  // min x0 * x1 + 2 over one row x0 + x1 >= 1: the number table's first item,
  // the code words of both lists and the evaluation counts.
  QuorvModel* nlp = QVcreateModel(env_, &status);
  ASSERT_NE(nlp, nullptr);
  // Postfix code with operands pushed by index. The first eight words are x0 x1 * numbers[0] +,
  // the next eight x0 x1 + numbers[1] -, a row of type G in the form x0 + x1 - 1. The begin and
  // length arrays below cut the 16 words at 0 and 8, so they must change with the code.
  const int code[] = {EP_PUSH_VAR, 0, EP_PUSH_VAR, 1, EP_MULTIPLY, EP_PUSH_NUM, 0, EP_PLUS,
                      EP_PUSH_VAR, 0, EP_PUSH_VAR, 1, EP_PLUS, EP_PUSH_NUM, 1, EP_MINUS};
  const double numbers[] = {2.0, 1.0};
  const int senses[] = {1}, objBeg[] = {0}, objLen[] = {8}, conBeg[] = {8}, conLen[] = {8};
  const double lo[] = {0, 0}, up[] = {5, 5};
  ASSERT_EQ(QVloadNLPCode(nlp, 1, 1, 2, 2, senses, "G", nullptr, code, 16, nullptr, numbers,
                          nullptr, objBeg, objLen, conBeg, conLen, lo, up),
            0);
  Answer words = ask(nlp, 1232);
  EXPECT_EQ(words.code, 0);
  // Compared with the counts that the model stored and not with the 16 words passed in, so the
  // test does not depend on how the lists are kept.
  EXPECT_EQ(words.value, nlp->instr->objective.wordCount + nlp->instr->constraints.wordCount);
  EXPECT_GT(words.value, 0);
  Answer first = ask(nlp, 1233);
  EXPECT_EQ(first.code, 0);
  EXPECT_EQ(first.value, nlp->instr->numbers.values[0]);
  // The count is taken just before the call and compared as a difference, so evaluations made
  // during loading do not matter.
  const int before = static_cast<int>(ask(nlp, QV_IINFO_NLP_CALL_FUN).value);
  double x[] = {1, 2}, value = 0;
  // Row -1 asks for the objective: at x = (1, 2) it is 1 * 2 + 2 = 4, while the row would give 1 +
  // 2 - 1 = 2.
  ASSERT_EQ(nlp->funcalcFunc(nlp, nullptr, -1, x, -1, 0.0, &value, nullptr), 0);
  EXPECT_EQ(value, 4.0);
  EXPECT_EQ(ask(nlp, QV_IINFO_NLP_CALL_FUN).value, before + 1);
  EXPECT_EQ(ask(nlp, QV_IINFO_NLP_CALL_DEV).code, 0);
  EXPECT_EQ(ask(nlp, QV_IINFO_NLP_CALL_HES).code, 0);
  EXPECT_EQ(QVdeleteModel(&nlp), 0);
}

TEST_F(InfoTest, ModelTextsAreCopiedWithinTheirFields) {
  char text[300];
  // With no terminator left in the buffer, the string comparisons below succeed if the query
  // writes one itself.
  std::memset(text, 'x', sizeof text);
  std::strcpy(model_->modelName, "afiro.mps");
  std::strcpy(model_->modelSource, "./");
  EXPECT_EQ(QVgetInfo(model_, QV_SINFO_MODEL_NAME, text), 0);
  EXPECT_STREQ(text, "afiro.mps");
  EXPECT_EQ(QVgetInfo(model_, QV_SINFO_MODEL_SOURCE, text), 0);
  EXPECT_STREQ(text, "./");
  // A field without its terminator is cut at its own size.
  std::memset(model_->modelName, 'a', MODEL_NAME_CAP);
  EXPECT_EQ(QVgetInfo(model_, QV_SINFO_MODEL_NAME, text), 0);
  EXPECT_EQ(std::strlen(text), static_cast<size_t>(MODEL_NAME_CAP - 1));
}

TEST_F(InfoTest, ModelClassByKindOfTerms) {
  load();
  struct Case {
    const char* types;
    int32_t qc, nlp, nlpObj, cones;
    int cls;
  };
  const Case cases[] = {
      {"CCCC", 0, 0, 0, 0, 10}, {"CCCC", 4, 0, 0, 0, 11}, {"CCCC", 0, 0, 0, 1, 12},
      {"CCCC", 0, 2, 0, 0, 14}, {"CCCC", 0, 0, 3, 0, 14}, {"CCCC", 4, 0, 0, 1, 12},
      {"CCCC", 4, 2, 0, 1, 14}, {"ICCC", 0, 0, 0, 0, 15}, {"BCCC", 4, 0, 0, 0, 16},
      {"CICC", 4, 0, 0, 1, 17}, {"CCCB", 0, 1, 0, 0, 19},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(QVloadVarType(model_, c.types), 0);
    // The classification reads these counts, so setting them is enough and no term arrays are
    // built.
    model_->numQcNonzeros = c.qc;
    model_->numNlpNonzeros = c.nlp;
    model_->numNlpObjNonzeros = c.nlpObj;
    model_->numCones = c.cones;
    int32_t cls = 0;
    EXPECT_EQ(query_model_class(model_, &cls), 0);
    EXPECT_EQ(cls, c.cls) << c.types << " " << c.qc << c.nlp << c.nlpObj << c.cones;
  }
  // Puts back the counts, which had no arrays behind them, and then shows that a blocked model
  // gives 2015 here where the size items give 2009.
  model_->numQcNonzeros = 0;
  model_->numNlpNonzeros = 0;
  model_->numNlpObjNonzeros = 0;
  model_->numCones = 0;
  model_->queryState = -1;
  int32_t cls = 0;
  EXPECT_EQ(query_model_class(model_, &cls), 2015);
  model_->queryState = 0;
}

// The information-name table: 150 entries in the fixed order, each name
// telling the kind of its item, each found by name over 60 bytes.
TEST(InfoTable, HoldsTheNamedIdsInTheirOrder) {
  // The expected ids are rebuilt from their ranges. The order is not ascending: 1271 to 1273 stand
  // before 1250 to 1270. The range sizes add up to 150.
  std::vector<int> order;
  auto range = [&](int a, int b) {
    for (int id = a; id <= b; ++id) order.push_back(id);
  };
  range(1200, 1231);
  range(1271, 1273);
  range(1250, 1270);
  range(1300, 1336);
  range(1347, 1354);
  range(1650, 1666);
  range(1700, 1711);
  range(1800, 1804);
  range(1850, 1851);
  range(1853, 1857);
  range(1860, 1861);
  range(1863, 1867);
  order.push_back(1999);
  // Has to stop the test on a mismatch, since the loop below indexes order by table position.
  ASSERT_EQ(order.size(), static_cast<size_t>(INFO_TABLE_SIZE));
  std::set<std::string> names;
  for (int k = 0; k < INFO_TABLE_SIZE; ++k) {
    const InfoNameEntry& e = INFO_NAME_TABLE[k];
    EXPECT_EQ(e.id, order[k]) << "entry " << k;
    std::string name(e.name);
    // insert reports false in second when the name is already there, so a duplicate fails at its
    // second appearance.
    EXPECT_TRUE(names.insert(name).second) << name;
    EXPECT_EQ(name.rfind("QV_", 0), 0u) << name;
    // is_double_id relies on this: a listed name without DINFO is read through an int buffer.
    bool kind = name.find("IINFO") != std::string::npos || name.find("DINFO") != std::string::npos;
    EXPECT_TRUE(kind) << name;
    // Looking up an entry by its name and by its id must lead back to the same position, which
    // also shows that no earlier entry shares either.
    EXPECT_EQ(info_table_find_name(e.name), k);
    EXPECT_EQ(info_table_find_id(e.id), k);
  }
  EXPECT_EQ(std::string(INFO_NAME_TABLE[0].name), "QV_IINFO_NUM_CONS");
  EXPECT_EQ(std::string(INFO_NAME_TABLE[INFO_TABLE_SIZE - 1].name), "QV_IINFO_ERR_OPTIM");
  EXPECT_EQ(info_table_find_name("QV_IINFO_IIS_NLP_ITER"), -1);
  // This is the beginning of several table names, so the lookup must not accept a prefix.
  EXPECT_EQ(info_table_find_name("QV_IINFO_NUM"), -1);
  EXPECT_EQ(info_table_find_name(nullptr), -1);
  // 1852 falls in the gap between 1850 to 1851 and 1853 to 1857.
  EXPECT_EQ(info_table_find_id(1852), -1);
  // A 60-byte name without a terminator is compared over its 60 bytes only.
  char padded[INFO_NAME_LEN];
  std::memset(padded, 'Q', sizeof padded);
  EXPECT_EQ(info_table_find_name(padded), -1);
}

// The kind in an item's name matches how QVgetInfo writes it: a double item
// never leaves the high half of a double untouched as an int write would.
TEST_F(InfoTest, DoubleItemsAreWrittenAsDoubles) {
  load();
  ASSERT_EQ(model_ensure_solution(model_), 0);
  ASSERT_EQ(model_ensure_mip_solution(model_), 0);
  ASSERT_EQ(model_ensure_gop_solution(model_), 0);
  // Status 2 in the records and instrLoaded open the items that need a held solution or loaded
  // lists. Without them those items would be refused, and the loop would skip them.
  model_->sol->ipmStatus = 2;
  model_->mipsol->MIPstatus = 2;
  model_->gopsol->GOPstatus = 2;
  model_->mipsol->lastBranchStatus = 2;
  model_->instrLoaded = 1;
  for (const InfoNameEntry& e : INFO_NAME_TABLE) {
    if (std::strstr(e.name, "DINFO") == nullptr) continue;
    double v = DSENTINEL;
    // The call gets a double buffer directly, without ask, so the kind told by the name is what is
    // being tested.
    int rc = QVgetInfo(model_, e.id, &v);
    if (rc != 0) continue;  // the callback items
    EXPECT_NE(v, DSENTINEL) << e.name;
  }
}

}  // namespace
