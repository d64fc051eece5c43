// The READMEs of the MIP search, the presolve, the records below both and the
// solve frame are maps: every file and routine they name must exist in the tree. A map that
// names a file since moved or a routine since renamed sends its reader
// nowhere; this test fails then, with the README line of each stale name.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "readme_names.h"

namespace {

namespace fs = std::filesystem;
using readme_names::index_sources;
using readme_names::SourceIndex;
using readme_names::stale_names;
using readme_names::StaleName;

std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string describe(const fs::path& readme, const std::vector<StaleName>& stale) {
  std::string out;
  for (const StaleName& s : stale)
    out += readme.string() + ":" + std::to_string(s.line) + ": `" + s.name + "`: " + s.why + "\n";
  return out;
}

std::vector<std::string> names_of(const std::vector<StaleName>& stale) {
  std::vector<std::string> names;
  for (const StaleName& s : stale) names.push_back(s.name);
  return names;
}

// The folders whose READMEs are maps: each folder's README and those of its
// direct subfolders. A folder not in the tree (yet) is skipped.
std::vector<fs::path> mapped_readmes(const fs::path& root) {
  std::vector<fs::path> readmes;
  for (const char* top : {"bnb", "pnplib", "mipbase", "solve"}) {
    std::error_code ec;
    if (!fs::is_directory(root / top, ec)) continue;
    if (fs::is_regular_file(root / top / "README.md", ec)) readmes.push_back(fs::path(top) / "README.md");
    std::vector<fs::path> subs;
    for (const auto& entry : fs::directory_iterator(root / top, ec))
      if (entry.is_directory() && fs::is_regular_file(entry.path() / "README.md", ec))
        subs.push_back(fs::relative(entry.path() / "README.md", root));
    std::sort(subs.begin(), subs.end());
    readmes.insert(readmes.end(), subs.begin(), subs.end());
  }
  return readmes;
}

TEST(ReadmeNames, EveryNameInTheMapsExists) {
  const fs::path root = QUORV_SOURCE_DIR;
  const SourceIndex index =
      index_sources(root, {"include", "clib", "bnb", "pnplib", "mipbase", "solve"});
  const std::vector<fs::path> readmes = mapped_readmes(root);
  ASSERT_GE(readmes.size(), 4u) << "the READMEs of bnb/ and pnplib/ were not found under " << root;
  std::string report;
  for (const fs::path& readme : readmes)
    report += describe(readme, stale_names(index, readme.parent_path(), read_text(root / readme)));
  EXPECT_EQ(report, "") << "names in the READMEs that the tree lacks";
}

// What the check takes as a name and how it resolves it, on a small tree:
// pkg/alpha.cpp, pkg/alpha.h, pkg/sub/beta.cpp, other/gamma.h; the README
// sits in pkg/.
struct NameCase {
  const char* what;
  const char* text;
  std::vector<std::string> stale;
};

void PrintTo(const NameCase& c, std::ostream* os) { *os << c.what; }

class ReadmeNameCases : public ::testing::TestWithParam<NameCase> {};

TEST_P(ReadmeNameCases, ReportsExactlyTheMissingNames) {
  const fs::path root = LAYOUT_FIXTURE_DIR;
  const SourceIndex index = index_sources(root, {"pkg", "other"});
  const NameCase& c = GetParam();
  EXPECT_EQ(names_of(stale_names(index, "pkg", c.text)), c.stale) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Fixture, ReadmeNameCases,
    ::testing::Values(
        NameCase{"file beside the README", "`alpha.cpp` and alpha.h", {}},
        NameCase{"file in a subfolder, from the README's folder", "`sub/beta.cpp`", {}},
        NameCase{"path from the root", "other/gamma.h and `pkg/sub/beta.cpp`", {}},
        NameCase{"path up and over", "`../other/gamma.h`", {}},
        NameCase{"bare name of a file elsewhere in the tree", "`gamma.h`", {}},
        NameCase{"a file's every extension", "`alpha.*`", {}},
        NameCase{"folders", "`sub/`, other/ and `../other/`", {}},
        NameCase{"missing file, backticked", "`alpha_old.cpp`", {"alpha_old.cpp"}},
        NameCase{"missing file in plain text", "see pkg/sub/gone.cpp.", {"pkg/sub/gone.cpp"}},
        NameCase{"file in the wrong folder", "`sub/alpha.cpp`", {"sub/alpha.cpp"}},
        NameCase{"missing stem", "`delta.*`", {"delta.*"}},
        NameCase{"missing folder", "`gone/`", {"gone/"}},
        NameCase{"line inside the file", "alpha.cpp:10", {}},
        NameCase{"line past the file's end", "`alpha.cpp:75`", {"alpha.cpp:75"}},
        NameCase{"routine, record, field, constant", "`alpha_run` `alpha_run()` `AlphaRecord::field` `PRE_ONE`",
                 {}},
        NameCase{"prefix pattern and routine prefix", "`PRE_*`, `alpha_*` and `alpha_`", {}},
        NameCase{"routine prefix of nothing", "`omega_`", {"omega_"}},
        NameCase{"folder named without its slash", "# pkg/sub and `pkg/sub`", {}},
        NameCase{"missing routine", "`alpha_run_old`", {"alpha_run_old"}},
        NameCase{"missing field", "`AlphaRecord::weight`", {"AlphaRecord::weight"}},
        NameCase{"pattern that matches nothing", "`POST_*`", {"POST_*"}},
        NameCase{"expressions, commands and prose are no names",
                 "`level & 0x80`, `x = a * y + b`, `ctest -R Alpha`, rows/columns, e.g. 0.5", {}},
        NameCase{"names in a fenced block are files only", "```\npkg/alpha.cpp gone.h\nalpha_gone\n```",
                 {"gone.h"}},
        NameCase{"each stale name once per mention, in order", "`gone_a` x.cpp `alpha_run` y.h",
                 {"gone_a", "x.cpp", "y.h"}}),
    [](const ::testing::TestParamInfo<NameCase>& info) { return std::to_string(info.index); });

// A whole README read from the fixture tree, as the tree's READMEs are: the
// one stale row is reported with its line, the good rows are not.
TEST(ReadmeNames, FixtureReadmeNamingAMissingFileFails) {
  const fs::path root = LAYOUT_FIXTURE_DIR;
  const SourceIndex index = index_sources(root, {"pkg", "other"});
  const std::vector<StaleName> stale = stale_names(index, "pkg", read_text(root / "pkg/README.md"));
  ASSERT_EQ(stale.size(), 2u) << describe("pkg/README.md", stale);
  EXPECT_EQ(stale[0].line, 6);
  EXPECT_EQ(stale[0].name, "alpha_old.cpp");
  EXPECT_EQ(stale[1].line, 6);
  EXPECT_EQ(stale[1].name, "alpha_run_old");
}

}  // namespace
