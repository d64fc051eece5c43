// A compiled model with a link text list of its own, for the argument
// forms of the data links.
#ifndef TELVAR_TESTS_ENGINE_LINKARGS_FIXTURE_H
#define TELVAR_TESTS_ENGINE_LINKARGS_FIXTURE_H

#include <cstring>
#include <string>
#include <vector>

#include "compile_fixture.h"
#include "engine/data/linkargs.h"

namespace enginetest {

class LinkArgsTest : public CompileTest {
 protected:
  void TearDown() override {
    telvar::rlsblk(ctx().blocks, texts_.textBlock);
    telvar::rlsblk(ctx().blocks, texts_.endBlock);
    CompileTest::TearDown();
  }
  // The number of a name in the table of its kind.
  int32_t number(const char *name) {
    char padded[telvar::kNameLength];
    std::memset(padded, ' ', sizeof padded);
    std::memcpy(padded, name, std::strlen(name));
    int32_t kind = 0, n = 0;
    telvar::FNDNMM(ctx(), padded, kind, n);
    return n;
  }
  // Sets the statement's texts (none: an empty list).
  void setTexts(const std::vector<std::string> &texts) {
    if (texts.empty()) {
      texts_.textCount = 0;
      return;
    }
    ASSERT_EQ(telvar::putLinkTexts(ctx(), texts_, texts), 0);
  }

  telvar::LinkTextList texts_;
};

}  // namespace enginetest

#endif
