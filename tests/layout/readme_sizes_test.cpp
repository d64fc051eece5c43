// Every folder README stays a short map: at most kReadmeLimit characters.
// The test fails with each README past the limit and by how much.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "readme_sizes.h"

namespace {

namespace fs = std::filesystem;
using readme_sizes::describe;
using readme_sizes::folder_readmes;
using readme_sizes::kReadmeLimit;
using readme_sizes::long_readmes;
using readme_sizes::LongReadme;

TEST(ReadmeSizes, EveryFolderReadmeIsAShortMap) {
  const fs::path root = QUORV_SOURCE_DIR;
  const std::vector<fs::path> readmes = folder_readmes(root, {LAYOUT_FIXTURE_DIR});
  ASSERT_GE(readmes.size(), 30u) << "the folder READMEs were not found under " << root;
  EXPECT_EQ(describe(long_readmes(root, readmes, kReadmeLimit), kReadmeLimit), "")
      << "READMEs longer than a map needs: move history into commit messages and rules "
         "into comments at the code that keeps them";
}

// A small tree: a README at its root (not a folder map), a short map, one of
// exactly the limit whose Chinese texts take more bytes than the limit, the
// same with one character more, and READMEs in a hidden folder and in a build
// tree, which are not the project's maps. Only the one over the limit fails.
TEST(ReadmeSizes, FixtureReadmeOverTheLimitFails) {
  const fs::path root = fs::path(LAYOUT_FIXTURE_DIR) / "sizes";
  const std::vector<fs::path> readmes = folder_readmes(root, {});
  const std::vector<fs::path> expected = {"at_limit/README.md", "over/README.md",
                                          "short/README.md"};
  EXPECT_EQ(readmes, expected);
  const std::vector<LongReadme> found = long_readmes(root, readmes, kReadmeLimit);
  ASSERT_EQ(found.size(), 1u) << describe(found, kReadmeLimit);
  EXPECT_EQ(found[0].file, fs::path("over/README.md"));
  EXPECT_EQ(found[0].characters, kReadmeLimit + 1);
  EXPECT_EQ(describe(found, kReadmeLimit),
            "over/README.md: 12001 characters, 1 over the limit of 12000\n");
  // A folder left out by the caller is not entered either.
  EXPECT_EQ(folder_readmes(root, {root / "over"}),
            (std::vector<fs::path>{"at_limit/README.md", "short/README.md"}));
}

}  // namespace
