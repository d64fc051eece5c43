// Root passes: the variable-bound row pass (loosened bounds in the model,
// equality rows given back their inequality type, fixed columns left alone)
// and the conditions under which the short search runs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bnb/search/bandb_state.h"
#include "bnb_test_model.h"
#include "clib/base/model.h"
#include "mipbase/bblpdata.h"
#include "quorv.h"

namespace {

using bnbtest::Col;
using bnbtest::Lp;
using bnbtest::ModelHolder;
using bnbtest::Row;

const Col BIN{0, 1, 0, 'B'};

struct PassState {
  ModelHolder h;
  BnbState s{};
  explicit PassState(const Lp& lp) {
    EXPECT_EQ(bnbtest::load(h.get(), lp), 0);
    EXPECT_EQ(bandb_state_init(&s, h.get(), nullptr, h.get()->MIPPam, Timestamp{0, 0}, 0, 0,
                               Timestamp{0, 0}, nullptr),
              0);
    s.start_time = timer_now();
  }
  ~PassState() { bandb_state_free(&s); }
  double model_upper(int j) const { return h.get()->upper[j]; }
};

// Row 0: x <= 10 y in the given form; row 1: y + z + w <= 1 (three terms,
// no variable bound).
Lp vub_model(char type, double x_upper, char x_type = 'C') {
  Lp lp;
  lp.cols = {Col{0, x_upper, 1, x_type}, BIN, Col{0, 1, 0, 'C'}, Col{0, 1, 0, 'C'}};
  if (type == 'L')
    lp.rows = {Row{'L', 0, {{0, 1}, {1, -10}}}};
  else
    lp.rows = {Row{'G', 0, {{0, -1}, {1, 10}}}};
  lp.rows.push_back(Row{'L', 1, {{1, 1}, {2, 1}, {3, 1}}});
  return lp;
}

TEST(VubRowPass, LoosensContinuousBoundInEitherForm) {
  for (char type : {'L', 'G'}) {
    PassState t(vub_model(type, 10.0));
    EXPECT_EQ(bandb_vub_row_pass(&t.s, 1), 1) << type;
    // 10 + max(10 x feasibility tolerance, 1e-5).
    EXPECT_DOUBLE_EQ(t.model_upper(0), 10.0 + std::max(10.0 * t.s.feas_tol, 1e-5)) << type;
    // The LP copy keeps the bound the search restores.
    EXPECT_DOUBLE_EQ(t.s.col_upper[0], 10.0);
    bandb_restore_model(&t.s);
    EXPECT_DOUBLE_EQ(t.model_upper(0), 10.0);
  }
}

TEST(VubRowPass, RowsThatAreNoVariableBoundStayAlone) {
  struct Case {
    const char* what;
    double x_upper;
    double y_upper;
  } cases[] = {
      {"bound below what y = 1 allows", 10.0, 1.0},  // control: changes
      {"y fixed at 0", 10.0, 0.0},
      {"bound looser than the row", 1e30, 1.0},
  };
  for (const Case& c : cases) {
    PassState t(vub_model('L', c.x_upper));
    t.s.col_upper[1] = c.y_upper;
    const double before = t.model_upper(0);
    const int changed = bandb_vub_row_pass(&t.s, 1);
    const bool control = c.y_upper == 1.0 && c.x_upper < 1e30;
    EXPECT_EQ(changed, control ? 1 : 0) << c.what;
    if (!control) {
      EXPECT_EQ(t.model_upper(0), before) << c.what;
    }
  }
}

TEST(VubRowPass, StrictRowGivesEqualityRowsTheirTypeBack) {
  PassState t(vub_model('L', 10.0));
  // y only switches the bound of x and costs nothing: the strict form.
  t.s.lp.col_class[1] = 14;
  t.s.lp.row_flags[1] |= BB_ROW_MAKE_EQUAL;
  const char e = 'E';
  int32_t row = 1;
  QVmodifyConstraintType(t.h.get(), 1, &row, &e);
  EXPECT_EQ(bandb_vub_row_pass(&t.s, 0), 1);
  EXPECT_EQ(t.h.get()->rowTypes[1], 'L');
  EXPECT_EQ(t.s.lp.row_flags[1] & BB_ROW_MAKE_EQUAL, 0);
  // Mode 0 changes no bound.
  EXPECT_DOUBLE_EQ(t.model_upper(0), 10.0);
  // Nothing flagged any more: the next pass changes nothing.
  EXPECT_EQ(bandb_vub_row_pass(&t.s, 0), 0);
}

TEST(VubRowPass, StrictRowWithIntegerColumnAddsOne) {
  PassState t(vub_model('L', 10.0, 'I'));
  t.s.lp.col_class[1] = 14;
  EXPECT_EQ(bandb_vub_row_pass(&t.s, 1), 1);
  EXPECT_DOUBLE_EQ(t.model_upper(0), 11.0);
  // Without the strict form an integer x is left alone.
  PassState u(vub_model('L', 10.0, 'I'));
  EXPECT_EQ(bandb_vub_row_pass(&u.s, 1), 0);
  EXPECT_DOUBLE_EQ(u.model_upper(0), 10.0);
}

TEST(ShortSearch, DoesNothingWithCutoffIncumbentOrOtherSolver) {
  struct Case {
    const char* what;
    int32_t use_cutoff, status, solver_type;
  } cases[] = {{"cutoff", 1, 0, 0}, {"incumbent", 0, BNB_HAS_INCUMBENT, 0}, {"solver", 0, 0, 2},
               {"runs, finds nothing complete", 0, 0, 0}};
  for (const Case& c : cases) {
    PassState t(vub_model('L', 10.0));
    t.s.use_cutoff_obj = c.use_cutoff;
    t.s.status = c.status;
    t.s.solver_type = c.solver_type;
    t.s.has_time_limit = 1;
    t.s.time_limit = 500;
    int error = -1;
    EXPECT_EQ(bandb_try_short_search(&t.s, &error), 0) << c.what;
    EXPECT_EQ(error, 0) << c.what;
    EXPECT_EQ(t.s.status, c.status) << c.what;
    EXPECT_EQ(t.s.time_limit, 500) << c.what;
  }
}

}  // namespace
