// Names longer than 32 characters, in a model's set members and in an
// @FILE token: refused whole with message 36 naming them, never cut into
// two names.
#include <fstream>

#include "engine_fixture.h"

namespace enginetest {
namespace {

using LongNames = EngineTest;

TEST_F(LongNames, AreRefusedWithTheirTextNotCutIntoNames) {
  const std::string fits(32, 'F'), wide = std::string(32, 'M') + "TAIL";
  std::ofstream("members.txt") << std::string(300000, 'A') << " ~\n";
  struct Case {
    std::string members;
    int32_t error;  // 0: solved
    std::string named;
  } cases[] = {
      {"A B " + fits + " C", 0, ""},
      {"A B " + wide + " C", 36, wide},
      {"@FILE(members.txt)", 36, std::string(132, 'A')},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.members.substr(0, 40));
    fakeHost().errors.clear();
    // A terminal wide enough for the whole message line.
    run("WIDTH 200\nMODEL:\nSETS:\nS /" + c.members + "/: X;\nENDSETS\nMAX = @SUM(S: X);\n@FOR(S: X <= 1);\nEND\n"
        "GO\nQUIT\n");
    if (c.error == 0) {
      EXPECT_TRUE(fakeHost().errors.empty());
      continue;
    }
    ASSERT_EQ(fakeHost().errors.size(), 1u);
    EXPECT_EQ(fakeHost().errors[0].number, c.error);
    EXPECT_NE(fakeHost().errors[0].text.find(" Attempt to import invalid primitive set element name: " +
                                             c.named.substr(0, 132)),
              std::string::npos)
        << fakeHost().errors[0].text;
  }
}

}  // namespace
}  // namespace enginetest
