// An engine instance with a work array of its own, so that commands run
// through the command loop leave their model text in place for the test to
// read.
#ifndef TELVAR_TESTS_ENGINE_TEXTSTORE_FIXTURE_H
#define TELVAR_TESTS_ENGINE_TEXTSTORE_FIXTURE_H

#include "engine_fixture.h"

namespace enginetest {

class TextStoreTest : public EngineTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Sizes the work array anew (words) and empties it.
  void resizeWork(int32_t words);
  // Runs the script through the command loop; the lines written.
  std::vector<std::string> commands(const std::string &script);
  // The model text, line by line.
  std::vector<std::string> modelText();
  std::vector<int32_t> errorNumbers() const;

  std::vector<int32_t> work_;

 private:
  int logCount_ = 0;
};

}  // namespace enginetest

#endif
