// The one way the MIP data and node store write text: through the model's
// log function, or to standard output when the model has none.
#include <cstdio>
#include <string>

#include "clib/base/model.h"
#include "mipbase/bblpdata_terms.h"

void bb_log_text(QuorvModel* model, const char* text) {
  if (text == nullptr) return;
  if (model != nullptr && model->logDispatch != nullptr) {
    try {
      // The log function takes a writable text.
      std::string line(text);
      model->logDispatch(model, line.data(), model->logData);
    } catch (...) {
      // A line that cannot be copied is dropped.
    }
    return;
  }
  std::fputs(text, stdout);
  std::fflush(stdout);
}
