// An engine instance with a work array of its own and a model text stored
// the way the model commands store it, so that the compiler can be run
// directly; the compiled code decoded into readable instruction lines.
#ifndef TELVAR_TESTS_ENGINE_COMPILE_FIXTURE_H
#define TELVAR_TESTS_ENGINE_COMPILE_FIXTURE_H

#include <string>
#include <vector>

#include "engine/compile/compiler.h"
#include "engine_fixture.h"

namespace enginetest {

class CompileTest : public EngineTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Stores the lines as the model text (syntax 1: row-oriented).
  void setModel(const std::vector<std::string> &lines, int32_t syntax = 0);
  void setModel(const std::string &text, int32_t syntax = 0) { setModel(splitLines(text), syntax); }
  // Compiles the stored text; the log of the compilation is in log().
  bool compile();
  std::vector<std::string> log();
  std::vector<int32_t> errors() const;
  // Instructions of expression i (1-based), or of the whole code (0), one
  // line each: the listing name and its operands ("PUSHN 2", "ENDROW -1").
  std::vector<std::string> code(int32_t expression = 0);
  // The same without line marks.
  std::vector<std::string> codeNoMarks(int32_t expression = 0);
  telvar::ModelStore &model() { return ctx().model; }
  // A scalar variable of the compiled model by name (expects kind 5), its
  // value and its state.
  int32_t var(const char *name);
  double value(const char *name);
  int32_t status(const char *name);

 private:
  std::vector<int32_t> work_;
  std::string logPath_;
  bool logOpen_ = false;
};

// The three-row profit model that the generation tests build.
inline constexpr const char *kM1 = "[PROFIT] MAX = 2*X + 3*Y; X + Y <= 4; X + 3*Y <= 6;";

}  // namespace enginetest

#endif
