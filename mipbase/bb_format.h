// printf-style texts of the MIP search, formatted in the "C" locale so that
// the log reads the same whatever locale the host program set.
#pragma once

#include <string>

struct QuorvModel;

std::string bb_format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// Formats and hands the text to the model's log function (nothing without one).
// The "+" flag on unsigned conversions of the progress lines is kept as the
// log has always had it (it has no effect), so no format checking here.
void bb_log_format(QuorvModel* model, const char* fmt, ...);
