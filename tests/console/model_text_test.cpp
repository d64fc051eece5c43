// The model text as the console build takes it in: the same model entered
// again, a model that lost a line refused as too long, and the lines of
// files included with @FILE.
#include <string>
#include <vector>

#include "consolefixture.h"

namespace {

const std::vector<std::string> kSmallModel = {"MODEL:", "MAX = 2*X + 3*Y;", "X + Y <= 4;",
                                              "X + 3*Y <= 6;", "END"};

// How often the text occurs in the console output.
std::size_t count(const std::string &all, const std::string &text) {
  std::size_t n = 0;
  for (std::size_t p = all.find(text); p != std::string::npos; p = all.find(text, p + 1)) ++n;
  return n;
}

std::vector<std::string> concat(std::initializer_list<std::vector<std::string>> parts) {
  std::vector<std::string> all;
  for (const std::vector<std::string> &p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// The model entered again releases the generated model: the next request
// generates it again instead of solving a library model the engine no
// longer knows.
struct AgainCase {
  const char *name;
  bool fromFile;
};

class SameModelAgain : public ConsoleRun, public ::testing::WithParamInterface<AgainCase> {};

TEST_P(SameModelAgain, SolvesAgainWithItsSolution) {
  std::vector<std::string> entry = kSmallModel;
  if (GetParam().fromFile) {
    std::string text;
    for (const std::string &l : kSmallModel) text += l + "\n";
    writeFile("m.tlv", text);
    entry = {"TAKE m.tlv"};
  }
  run(concat({entry, {"GO"}, entry, {"GO", "SOLU", "GEN"}}));
  const std::string all = host.text();
  // Each GO's summary and report, and SOLU's.
  EXPECT_EQ(count(all, "  Global optimal solution found.\n  Objective value:                   "
                       "           9.000000"),
            3u)
      << all;
  EXPECT_EQ(count(all, "                              X        3.000000"), 3u) << all;
  EXPECT_EQ(count(all, "[Error Code:"), 0u) << all;
  EXPECT_NE(all.find("   [_2] X + Y <= 4 ;"), std::string::npos) << all;
}

INSTANTIATE_TEST_SUITE_P(Entries, SameModelAgain,
                         ::testing::Values(AgainCase{"typed", false}, AgainCase{"taken", true}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(ConsoleRun, AnUnchangedModelIsNotGeneratedAgain) {
  run(concat({kSmallModel, {"GO", "TRACE 2", "GO"}}));
  const std::string all = host.text();
  EXPECT_EQ(count(all, "MODELS COMPARE ... SKIPPING MODEL GENERATION..."), 1u) << all;
  EXPECT_EQ(count(all, "Objective value:                              9.000000"), 2u) << all;
}

// A file whose line 7 is longer than a line may be (327 characters) loses
// that line with message 3; the rest is not the model that was written, and
// no request generates it until a new model is entered.
std::string overlongModelFile(const std::string &request) {
  return "MODEL:\nMAX = 2*X + 3*Y;\nX + Y <= 4;\nX + 3*Y <= 6;\n! the bound below;\n! is lost;\n"
         "X <= 1; !" +
         std::string(317, 'x') + ";\nEND\n" + request + "\n";
}

TEST_F(ConsoleRun, AModelThatLostALineIsNotSolved) {
  const std::string file = overlongModelFile("GO");
  ASSERT_EQ(file.find("X <= 1;"), file.find("! is lost;\n") + 11);
  ASSERT_EQ(file.find(";\nEND") + 1 - file.find("X <= 1;"), 327u);
  writeFile("lost.tlv", file);
  run(concat({{"TAKE lost.tlv"}, kSmallModel, {"GO"}}));
  const std::string all = host.text();
  // Once as the line is read, once as GO refuses the model.
  EXPECT_EQ(count(all, "[Error Code:    3]\n\n  Overlength line, characters may have been lost off end."),
            2u)
      << all;
  EXPECT_EQ(count(all, "solution found"), 1u) << all;
  EXPECT_EQ(count(all, "Objective value:                              9.000000"), 1u) << all;
}

struct RefusedCase {
  const char *request;
  const char *shown;  // what the request shows of a model it generates
};

class DamagedModel : public ConsoleRun, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(DamagedModel, IsRefusedUntilANewOneIsEntered) {
  writeFile("lost.tlv", overlongModelFile(""));
  run(concat({{"TAKE lost.tlv", GetParam().request, "EXT", "Y <= 1;", "END",
               GetParam().request},
              kSmallModel,
              {GetParam().request}}));
  const std::string all = host.text();
  // The line, the request on the text, and the request on the extended
  // text: extending does not bring the lost line back.
  EXPECT_EQ(count(all, "[Error Code:    3]"), 3u) << all;
  EXPECT_EQ(count(all, GetParam().shown), 1u) << all;
}

INSTANTIATE_TEST_SUITE_P(
    Requests, DamagedModel,
    ::testing::Values(RefusedCase{"GO", "Objective value:"}, RefusedCase{"GEN", "   [_2] X + Y <= 4 ;"},
                      RefusedCase{"SMPS out.mps", "Generating nonzero matrix"},
                      RefusedCase{"SMPI out.mpi", "Generating nonzero matrix"}));

// A line of an included file longer than the line buffer comes in pieces;
// the pieces join, so that no number is split where one piece ends.
struct IncludedLine {
  const char *name;
  int32_t ones;     // values 1 before the last value
  int32_t blanks;   // blanks between two values
  int32_t members;  // members of the set
  const char *shown;
};

class IncludedLines : public ConsoleRun, public ::testing::WithParamInterface<IncludedLine> {};

TEST_P(IncludedLines, ReadAsWritten) {
  const IncludedLine &c = GetParam();
  std::string line;
  for (int32_t k = 0; k < c.ones; ++k) line += "1" + std::string(static_cast<std::size_t>(c.blanks), ' ');
  line += "123456";
  writeFile("values.txt", line + "\n");
  run({"MODEL:", "SETS:", "S /1.." + std::to_string(c.members) + "/: C, X;", "ENDSETS", "DATA:",
       "C = @FILE('values.txt');", "ENDDATA", "MIN = @SUM(S(I): C(I) * X(I));",
       "@FOR(S(I): X(I) >= 1);", "END", "GO"});
  EXPECT_NE(host.text().find(c.shown), std::string::npos) << host.text();
}

INSTANTIATE_TEST_SUITE_P(
    Lengths, IncludedLines,
    ::testing::Values(
        // 206 characters, 101 values.
        IncludedLine{"Line206", 100, 1, 101, "Objective value:                              123556.0"},
        IncludedLine{"Line206Last", 100, 1, 101, "C( 101)        123456.0"},
        IncludedLine{"Line206OneMember", 100, 1, 102, "[Error Code:   29]"},
        // 204 characters: the last value starts where the first piece ends.
        IncludedLine{"Split204", 99, 1, 100, "C( 100)        123456.0"},
        // The second piece's end, and a line of several thousand characters.
        IncludedLine{"Split402", 99, 3, 100, "C( 100)        123456.0"},
        IncludedLine{"Line6006", 1000, 5, 1001, "C( 1001)        123456.0"}),
    [](const auto &info) { return std::string(info.param.name); });

}  // namespace
