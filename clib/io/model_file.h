// What every model-file reader and writer shares: the file error that
// QVgetFileError hands back, and the frame of a read that leaves no half
// model behind.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "clib/base/model.h"
#include "clib/base/qverr.h"

// Longest refusal text a write keeps for QVgetFileError.
constexpr int32_t kModelFileErrorTextCap = 255;

// Records the file line at fault (number from 1 and its text) for
// QVgetFileError.
void modelfile_record_line(QuorvModel* model, int32_t line, const char* text, size_t length);
// Records why a write was refused (line 0: no line of a file is at fault).
void modelfile_record_refusal(QuorvModel* model, const std::string& text);
// Forgets the last file error: it belongs to the last model-file call.
void modelfile_clear_error(QuorvModel* model);

// The text-to-double conversion in the "C" locale, for the values that
// from_chars reports out of range (it leaves them unset, where the standard
// conversion gives infinity or an underflowed value).
double modelfile_strtod_c(const char* text);

// A name as a refusal text shows it: quoted, cut to a length that keeps the
// text within what QVgetFileError hands back.
std::string modelfile_shown_name(const char* name);

// Runs a read into an empty model. body(&opened) returns the read's code and
// sets opened once the file is open. A read that fails part way keeps none
// of its data (the load calls may have taken some of it) but stays marked:
// a further read into the model gives 2030, as into a model the read had
// partly filled, so that a second attempt cannot pass for a first one. The
// line of a format error stays recorded for QVgetFileError. Only a read
// that could not open its file leaves the model as it found it.
void modelfile_drop_failed_read(QuorvModel* model, bool opened);

template <typename F>
int modelfile_guarded_read(QuorvModel* model, F&& body) noexcept {
  if (model == nullptr) return QVERR_NULL_POINTER;
  if (model->numRows > 0 || model->numCols > 0 || model->fileReadFailed)
    return QVERR_ALREADY_LOADED;
  bool opened = false;
  int rc;
  try {
    rc = body(&opened);
  } catch (const std::bad_alloc&) {
    rc = QVERR_NO_MEMORY;
  } catch (...) {
    rc = QVERR_INTERNAL;
  }
  if (rc != QVERR_OK) modelfile_drop_failed_read(model, opened);
  return rc;
}
