// The SET command and the option table: setting by name and by number, the
// range checks, NONE for the hurdle, defaults, and the prompts that read the
// next script line.
#include "engine_fixture.h"

#include <cstring>

#include "engine/shell/options.h"

namespace enginetest {
namespace {

using SetCommand = EngineTest;

// The case runs two scripts in one context. The second run reports an old value of 1, so a setting
// has to outlive the QUIT that ends the first script.
TEST_F(SetCommand, PromptTakesTheNextScriptLine) {
  const auto lines = run("SET TERSEO\n1\nQUIT\n");
  const int header = findLine(lines, "   Parameter        Old Value     New Value");
  // At least 1 rather than 0, because the blank line before the header is read at header - 1.
  ASSERT_GE(header, 1);
  EXPECT_EQ(lines[static_cast<std::size_t>(header - 1)], "");
  EXPECT_EQ(lines[static_cast<std::size_t>(header + 1)], "    TERSEO             0             1");
  EXPECT_EQ(ctx().opt.TERSEO, 1);
  const auto second = run("SET TERSEO\n0\nQUIT\n");
  EXPECT_TRUE(hasLine(second, "    TERSEO             1             0"));
}

}  // namespace
}  // namespace enginetest

namespace enginetest {
namespace {

struct SetCase {
  const char *script;        // a script ending at a prompt gives that prompt an empty answer
  std::vector<int32_t> errors;
  const char *reportLine;    // a line the log must hold, or nullptr
};

class SetCases : public EngineTest, public ::testing::WithParamInterface<SetCase> {};

// The whole list of error numbers is compared in order, so a repeated, missing or extra error
// fails the case even when the report line is right.
TEST_P(SetCases, ReportsAndErrors) {
  const SetCase &c = GetParam();
  const auto lines = run(c.script);
  std::vector<int32_t> got;
  for (const ErrorCall &e : fakeHost().errors) got.push_back(e.number);
  EXPECT_EQ(got, c.errors) << c.script;
  if (c.reportLine != nullptr) {
    EXPECT_TRUE(hasLine(lines, c.reportLine)) << c.script;
  }
}

// Names count to six characters: ECHOINXYZ sets ECHOIN and DEFAUL restores the defaults, while
// ECHO and DEFAU are unknown. An unknown name or a bad index asks for the parameter again, where
// an empty answer adds error 61; a bad value asks for a value, where an empty answer adds nothing.
// An integer above the range is cut to 2147483640, but 1E400, which no double can hold, is
// refused.
const SetCase kSetCases[] = {
    {"SET ECHOIN 1\nQUIT\n", {}, "    ECHOIN             0             1"},
    {"SET 33 1\nQUIT\n", {}, "    ECHOIN             0             1"},
    {"SET ECHOINXYZ 1\nQUIT\n", {}, "    ECHOIN             0             1"},
    {"SET ECHO 1\n", {130, 61}, " The following parameter name was not recognized: ECHO 1"},
    {"SET DEFAULT\nQUIT\n", {}, " Default parameter values restored."},
    {"SET DEFAULTS\nQUIT\n", {}, " Default parameter values restored."},
    {"SET DEFAUL\nQUIT\n", {}, " Default parameter values restored."},
    {"SET DEFAU\n", {130, 61}, nullptr},
    {"SET 0 1\nTERSEO 1\nQUIT\n", {128}, " The parameter index must be between 1 and101."},
    {"SET 102 1\n", {128, 61}, nullptr},
    {"SET 33.5 1\n", {128, 61}, nullptr},
    {"SET TIMLIM 1.5\n", {129}, "  An integer value was expected in the range of:"},
    {"SET TIMLIM 3000000000\nQUIT\n", {}, "    TIMLIM             0    2147483640"},
    {"SET TIMLIM -5\n", {129}, " 0 to +inf."},
    {"SET ILFTOL 0\n", {129}, "    1e-16 to +inf."},
    {"SET INFTOL 0\nQUIT\n", {}, "    INFTOL         0.100000E-02   0.00000"},
    {"SET INFTOL 1E400\n", {129}, nullptr},
    {"SET LINLEN 0\n", {129}, " 64 to 200"},
    {"SET HURDLE NONE\nQUIT\n", {}, "    HURDLE              NONE          NONE"},
    {"SET HURDLE -5\nQUIT\n", {}, "    HURDLE              NONE      -5.00000"},
    {"SET TIMLIM NONE\n", {129}, nullptr},
    {"SET ECHOIN\n", {}, " Current value for parameter ECHOIN is: 0"},
    {"SET ECHOIN\n1\nQUIT\n", {}, "    ECHOIN             0             1"},
    {"SET HURDLE\n", {}, " Current value for parameter HURDLE is: NONE"},
    {"SET\n", {61}, nullptr},
    {"SET TIMLIM 1.5\n7\nQUIT\n", {129}, "    TIMLIM             0             7"},
};

INSTANTIATE_TEST_SUITE_P(Options, SetCases, ::testing::ValuesIn(kSetCases));

// Option numbers start at 1 and table entries at 0, so HURDLE in entry 15 is option 16.
TEST(OptionTable, CountsNamesAndDefaults) {
  EXPECT_EQ(telvar::kOptionCount, 101);
  EXPECT_STREQ(telvar::kOptionTable[0].name, "ILFTOL");
  EXPECT_STREQ(telvar::kOptionTable[15].name, "HURDLE");
  EXPECT_EQ(telvar::kOptionTable[15].kind, telvar::kOptNone);
  EXPECT_STREQ(telvar::kOptionTable[100].name, "BIGMVL");
  EXPECT_EQ(telvar::kOptionTable[100].realLow, 10.0);
  for (int32_t k = 1; k <= telvar::kOptionCount; ++k) {
    EXPECT_EQ(std::strlen(telvar::kOptionTable[k - 1].name), 6u);
    // Getting k back for each name also shows that no two entries share a name, since the lookup
    // can answer just one number for a name.
    EXPECT_EQ(telvar::GETPARAMX(telvar::kOptionTable[k - 1].name), k);
  }
  // The lookup itself does not fold case, and 0 is its answer for an unknown name.
  EXPECT_EQ(telvar::GETPARAMX("echoin"), 0);
}

using OptionRoutines = EngineTest;

// Options live twice, as fields in opt and as the vectors optInt and optReal. LOADPVECTOR copies
// fields to vectors and RESETAPARAM copies back, so a field changed without a LOADPVECTOR would be
// lost at the next reset.
TEST_F(OptionRoutines, VectorsAndFieldsStayInStep) {
  telvar::TlvContext &t = ctx();
  t.opt.TIMLIM = 60;
  t.opt.CUTOFF = 0.5;
  telvar::LOADPVECTOR(t);
  EXPECT_EQ(t.optInt[telvar::kOpt_TIMLIM], 60);
  EXPECT_EQ(t.optReal[telvar::kOpt_CUTOFF], 0.5);
  t.optInt[telvar::kOpt_TIMLIM] = 5;
  telvar::RESETAPARAM(t, 0);  // nothing reset, fields reloaded
  EXPECT_EQ(t.opt.TIMLIM, 5);
  telvar::RESETAPARAM(t, telvar::kOpt_TIMLIM);
  EXPECT_EQ(t.opt.TIMLIM, 0);
  // 102 is one past the last option, so nothing is reset and CUTOFF keeps the 0.5 that CHOPOFF
  // uses next.
  telvar::RESETAPARAM(t, 102);
  EXPECT_EQ(t.opt.CUTOFF, 0.5);
  double v = 0.4;
  // CHOPOFF compares magnitudes with CUTOFF: 0.4 is below 0.5 and becomes 0, while -0.6 is kept
  // with its sign.
  telvar::CHOPOFF(t, v);
  EXPECT_EQ(v, 0.0);
  v = -0.6;
  telvar::CHOPOFF(t, v);
  EXPECT_EQ(v, -0.6);
  int32_t status = -1;
  telvar::SETPAM(t, "HURDLE", 2, 1.0, status);
  EXPECT_EQ(status, 2);
  telvar::SETPAM(t, "HURDLE", 1, 7.5, status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(t.opt.HURDLE, 7.5);
  // HURDLESET tells a hurdle that was given from NONE, so setting a value must raise it and
  // restoring defaults must clear it.
  EXPECT_EQ(t.opt.HURDLESET, 1);
  telvar::SETPAM(t, "NOSUCH", 1, 1.0, status);
  EXPECT_EQ(status, 1);
  telvar::DEFPARAM(t);
  EXPECT_EQ(t.opt.HURDLESET, 0);
  EXPECT_EQ(t.opt.CUTOFF, 1e-9);
}

}  // namespace
}  // namespace enginetest
