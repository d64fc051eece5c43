// The file error of the model-file calls and the clean-up of a failed read.
#include "clib/io/model_file.h"

#include <locale.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "clib/base/mem.h"

namespace {

constexpr size_t kShownNameLength = 40;

}  // namespace

void modelfile_record_line(QuorvModel* m, int32_t line, const char* text, size_t length) {
  // QVgetFileError copies the text into the caller's buffer of a line
  // record: 255 characters and the NUL.
  length = std::min(length, static_cast<size_t>(kModelFileErrorTextCap));
  mem_release(&m->fileErrText);
  m->fileErrLine = line;
  if (mem_malloc_bytes(&m->fileErrText, static_cast<int64_t>(length) + 1, "modelfile",
                       __LINE__) != QVERR_OK)
    return;
  if (length > 0) std::memcpy(m->fileErrText, text, length);
  m->fileErrText[length] = '\0';
}

void modelfile_record_refusal(QuorvModel* m, const std::string& text) {
  const size_t len = std::min(text.size(), static_cast<size_t>(kModelFileErrorTextCap));
  modelfile_record_line(m, 0, text.data(), len);
}

void modelfile_clear_error(QuorvModel* m) {
  mem_release(&m->fileErrText);
  m->fileErrLine = 0;
}

std::string modelfile_shown_name(const char* name) {
  std::string text = name != nullptr ? name : "";
  if (text.size() > kShownNameLength) text = text.substr(0, kShownNameLength) + "...";
  return "\"" + text + "\"";
}

double modelfile_strtod_c(const char* text) {
  static locale_t c_locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  if (c_locale == static_cast<locale_t>(nullptr)) return std::strtod(text, nullptr);
  return strtod_l(text, nullptr, c_locale);
}

void modelfile_drop_failed_read(QuorvModel* m, bool opened) {
  if (m->loadState != QV_STATUS_UNLOADED || m->numRows > 0 || m->numCols > 0) {
    const int32_t errLine = m->fileErrLine;
    char* errText = m->fileErrText;
    m->fileErrText = nullptr;
    model_reset(m);
    mem_release(&m->fileErrText);
    m->fileErrText = errText;
    m->fileErrLine = errLine;
  }
  if (opened) m->fileReadFailed = 1;
}
