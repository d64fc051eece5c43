// The SET command and the option table: setting by name and by number, the
// range checks, NONE for the hurdle, defaults, and the prompts that read the
// next script line.
#include "engine_fixture.h"

#include "engine/options.h"

namespace enginetest {
namespace {

using SetCommand = EngineTest;

TEST_F(SetCommand, PromptTakesTheNextScriptLine) {
  const auto lines = run("SET TERSEO\n1\nQUIT\n");
  const int header = findLine(lines, "   Parameter        Old Value     New Value");
  ASSERT_GE(header, 1);
  EXPECT_EQ(lines[static_cast<std::size_t>(header - 1)], "");
  EXPECT_EQ(lines[static_cast<std::size_t>(header + 1)], "    TERSEO             0             1");
  EXPECT_EQ(ctx().opt.TERSEO, 1);
  const auto second = run("SET TERSEO\n0\nQUIT\n");
  EXPECT_TRUE(hasLine(second, "    TERSEO             1             0"));
}

}  // namespace
}  // namespace enginetest
