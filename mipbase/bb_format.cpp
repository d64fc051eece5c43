/*
 * Turns a format and its arguments into a text of any length through one shared formatter, which
 * sets the calling thread's locale and puts the old one back; the text is either returned or sent
 * to the model's log. If memory runs out, the text is empty.
 */
#include "mipbase/bb_format.h"

#include <clocale>
#include <cstdarg>
#include <cstdio>
#include <locale.h>

#include "clib/base/model.h"
#include "mipbase/bblpdata_terms.h"

namespace {

std::string vformat(const char* fmt, va_list ap) {
  static locale_t c_locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  locale_t old = c_locale != nullptr ? uselocale(c_locale) : nullptr;
  char small[512];
  va_list copy;
  // The first call uses up its argument list; the second, for texts of 512 bytes or more, needs ap
  // intact.
  va_copy(copy, ap);
  const int n = std::vsnprintf(small, sizeof small, fmt, copy);
  va_end(copy);
  std::string out;
  if (n >= 0 && static_cast<size_t>(n) < sizeof small) {
    out.assign(small, static_cast<size_t>(n));
  } else if (n >= 0) {
    out.resize(static_cast<size_t>(n) + 1);
    std::vsnprintf(out.data(), out.size(), fmt, ap);
    out.resize(static_cast<size_t>(n));
  }
  if (old != nullptr) uselocale(old);
  return out;
}

}  // namespace

std::string bb_format(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  std::string s;
  try {
    s = vformat(fmt, ap);
  } catch (...) {
  }
  va_end(ap);
  return s;
}

void bb_log_format(QuorvModel* model, const char* fmt, ...) {
  if (model == nullptr || model->logDispatch == nullptr) return;
  va_list ap;
  va_start(ap, fmt);
  std::string s;
  try {
    s = vformat(fmt, ap);
  } catch (...) {
  }
  va_end(ap);
  bb_log_text(model, s.c_str());
}
