// The simplex's log; see spx_log.h.
#include "clib/simplex/spx_log.h"

#include <cstdarg>

namespace {

// Where the log goes.
FILE* log_stream() { return stdout; }

}  // namespace

// The text may wait in stdio's buffer until a later flush.
void spx_log(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vfprintf(log_stream(), format, args);
  va_end(args);
}

// Flushing last also pushes out whatever earlier spx_log calls left buffered.
void spx_log_flushed(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vfprintf(log_stream(), format, args);
  va_end(args);
  std::fflush(log_stream());
}

void spx_log_flush() { std::fflush(log_stream()); }

// The file is neither flushed nor closed here; both stay with the caller, and spx_log_flush
// reaches only the log's stream.
void spx_log_to(FILE* file, const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vfprintf(file != nullptr ? file : log_stream(), format, args);
  va_end(args);
}
