// The ground of the library (clib/base: the model record, memory, matrices,
// parameters, numbers) includes no header of the folders above it: the
// solvers, the searches, the presolve and the solve frame. What it calls above
// itself goes through the table of routines the frame installs
// (clib/base/solver_hooks.h). This test fails with the file and line of each
// include that breaks the rule.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "layer_includes.h"

namespace {

namespace fs = std::filesystem;
using layer_includes::describe;
using layer_includes::included_header;
using layer_includes::upward_includes;
using layer_includes::UpwardInclude;

// The folders above the ground.
const std::vector<std::string> kAboveTheGround = {
    "clib/simplex", "clib/dazor", "clib/nlp", "clib/nlpsolve", "clib/global",
    "clib/io",      "pnplib",     "bnb",      "mipbase",       "solve"};

TEST(LayerIncludes, NoFileOfTheGroundIncludesAHeaderOfALayerAboveIt) {
  const fs::path root = QUORV_SOURCE_DIR;
  ASSERT_TRUE(fs::is_directory(root / "clib/base")) << root;
  EXPECT_EQ(describe(upward_includes(root, "clib/base", kAboveTheGround)), "")
      << "includes of clib/base that reach a layer above it";
}

// A fixture tree whose ground has one include of a solver header among
// includes of its own and of the system: that one is reported, by file and
// line.
TEST(LayerIncludes, FixtureGroundIncludingASolverHeaderFails) {
  const fs::path root = fs::path(LAYOUT_FIXTURE_DIR) / "layers";
  const std::vector<UpwardInclude> found = upward_includes(root, "clib/base", kAboveTheGround);
  ASSERT_EQ(found.size(), 1u) << describe(found);
  EXPECT_EQ(found[0].file, fs::path("clib/base/record.cpp"));
  EXPECT_EQ(found[0].line, 9);
  EXPECT_EQ(describe(found), "clib/base/record.cpp:9: includes \"clib/simplex/spx_work.h\"\n");
  // The solver folder itself may include what it likes.
  EXPECT_EQ(describe(upward_includes(root, "clib/simplex", {"clib/base"})), "");
}

struct LineCase {
  const char* line;
  const char* header;
};

class IncludeLines : public ::testing::TestWithParam<LineCase> {};

TEST_P(IncludeLines, NameTheHeaderOrNothing) {
  EXPECT_EQ(included_header(GetParam().line), GetParam().header) << GetParam().line;
}

INSTANTIATE_TEST_SUITE_P(
    Forms, IncludeLines,
    ::testing::Values(LineCase{"#include \"clib/simplex/spx_work.h\"", "\"clib/simplex/spx_work.h\""},
                      LineCase{"  #  include <bnb/x.h>  // note", "<bnb/x.h>"},
                      LineCase{"#include\t\"solve/solve_class.h\"", "\"solve/solve_class.h\""},
                      LineCase{"// #include \"clib/nlp/instr_data.h\"", ""},
                      LineCase{"#pragma once", ""}, LineCase{"#includes \"x.h\"", ""},
                      LineCase{"#include \"unclosed.h", ""},
                      LineCase{"const char* s = \"#include \\\"x.h\\\"\";", ""}),
    [](const ::testing::TestParamInfo<LineCase>& info) { return std::to_string(info.index); });

}  // namespace
