// The database link telvdb3, loaded on the engine's first database call: an
// engine that never reaches a data source never loads it, nor the ODBC
// driver manager under it. Each routine of engine/data/telvdb3.h is defined
// here, hidden inside the engine, and hands its arguments to telvdb3's
// routine of the same name; telvdb3 is looked for in the engine library's
// own folder. Without it, a connection fails as one to a data source that
// cannot be reached, with the loader's words on the standard error and,
// from the file's name on, as the link's message (the engine's message 38
// shows them): ODBCINIT hands out a handle of its own
// that every routine here answers for as the link does for a connection
// not made.
#include <algorithm>
#include <cstring>

#include "load/telvlink_load.h"
#include "data/telvdb3.h"

namespace {

TELVLINK_LIBRARY(telvdb3, TELVDB3_FILE)

// telvdb3's answer to a routine called with a handle never made: status 1
// (a failure with its text) and the text in the caller's message buffer,
// blank-padded.
void unconnected(int32_t* status, char* message, int32_t length,
                 const char* text = "Not connected to a data source.") {
  if (status != nullptr) *status = 1;
  if (message == nullptr || length < 1) return;
  const std::size_t n = std::min(std::strlen(text), static_cast<std::size_t>(length));
  std::memset(message, ' ', static_cast<std::size_t>(length));
  std::memcpy(message, text, n);
}

// The counts a routine clears before it looks at its handle.
void zeroed(int32_t* a, int32_t* b = nullptr) {
  for (int32_t* p : {a, b})
    if (p != nullptr) *p = 0;
}

// The message buffer of ODBCPUT.
constexpr int32_t kPutMessage = 200;

// The handle that ODBCINIT hands out without the library.
char no_library = 0;

bool unlinked(void** h) { return h != nullptr && *h == &no_library; }

}  // namespace

// A routine of telvdb3 that answers MISSING without the library or for
// ODBCINIT's handle of its own.
#define TELVDB3_CALL(result, name, params, args, missing) \
  result name params {                                    \
    LAZYLIB_REAL(telvdb3, name);                          \
    if (real == nullptr || unlinked(h)) missing;          \
    return real args;                                     \
  }

void ODBCINIT(void** h) {
  LAZYLIB_REAL(telvdb3, ODBCINIT);
  if (real != nullptr) return real(h);
  if (h != nullptr) *h = &no_library;
}

void ODBCDSRC(void** h, const char* dataSource, int32_t dataSourceLength, const char* userId,
              int32_t userIdLength, const char* password, int32_t passwordLength, int32_t* status,
              char* message, int32_t messageLength) {
  static std::atomic<void*> slot{nullptr};
  std::string why;
  const auto real =
      reinterpret_cast<decltype(&::ODBCDSRC)>(lazylib_symbol(telvdb3, "ODBCDSRC", slot, &why));
  if (real == nullptr || unlinked(h)) {
    // Found by now after all: the handle is still one of a link never made.
    if (why.empty()) return unconnected(status, message, messageLength,
                                        "Could not initialize database object.");
    // The loader's words go whole to the standard error; the link's message,
    // which the engine shows as far as its line has room, gives them from
    // the file's name on, so that a long folder never cuts the name off.
    lazylib_tell(why);
    std::string words = why;
    const std::size_t kind = words.find(": ");
    if (kind != std::string::npos) words.erase(0, kind + 2);
    const std::size_t file = words.find(": ");
    const std::size_t slash = words.rfind('/', file);
    if (file != std::string::npos && slash != std::string::npos) words.erase(0, slash + 1);
    return unconnected(status, message, messageLength, words.c_str());
  }
  real(h, dataSource, dataSourceLength, userId, userIdLength, password, passwordLength, status,
       message, messageLength);
}
TELVDB3_CALL(void, ODBCGETD,
             (void** h, double* values, const int32_t* capacity, const char* table,
              int32_t tableLength, const char* columns, int32_t columnsLength, int32_t* rows,
              int32_t* count, int32_t* available, int32_t* status, char* message,
              int32_t messageLength),
             (h, values, capacity, table, tableLength, columns, columnsLength, rows, count,
              available, status, message, messageLength),
             return void((zeroed(count, available), unconnected(status, message, messageLength))))
TELVDB3_CALL(void, ODBCGETS,
             (void** h, char* names, const int32_t* capacity, const int32_t* width,
              const char* table, int32_t tableLength, const char* columns, int32_t columnsLength,
              int32_t* rows, int32_t* count, int32_t* available, int32_t* status, char* message,
              int32_t messageLength),
             (h, names, capacity, width, table, tableLength, columns, columnsLength, rows, count,
              available, status, message, messageLength),
             return void((zeroed(count, available), unconnected(status, message, messageLength))))
TELVDB3_CALL(void, ODBCPUTD,
             (void** h, const double* values, const int32_t* valueCount, const char* table,
              int32_t tableLength, const char* columns, int32_t columnsLength, const int32_t* rows,
              int32_t* written, const char* text1, int32_t text1Length, const char* text2,
              int32_t text2Length, const int32_t* fileOut, int32_t* status, char* message,
              int32_t messageLength),
             (h, values, valueCount, table, tableLength, columns, columnsLength, rows, written,
              text1, text1Length, text2, text2Length, fileOut, status, message, messageLength),
             return void((zeroed(written), unconnected(status, message, messageLength))))
TELVDB3_CALL(void, ODBCPUTS,
             (void** h, const char* names, const int32_t* nameCount, const int32_t* width,
              const char* table, int32_t tableLength, const char* columns, int32_t columnsLength,
              const int32_t* rows, int32_t* written, const char* text1, int32_t text1Length,
              const char* text2, int32_t text2Length, const int32_t* fileOut, int32_t* status,
              char* message, int32_t messageLength),
             (h, names, nameCount, width, table, tableLength, columns, columnsLength, rows, written,
              text1, text1Length, text2, text2Length, fileOut, status, message, messageLength),
             return void((zeroed(written), unconnected(status, message, messageLength))))
TELVDB3_CALL(int32_t, ODBCPUT,
             (void** h, const char* table, const int32_t* columnCount, const char* columns,
              const int32_t* itemCount, const int32_t* kinds, const void* const* items,
              const int32_t* fileOut, int32_t* tableRows, int32_t* written, char* message),
             (h, table, columnCount, columns, itemCount, kinds, items, fileOut, tableRows, written,
              message),
             return (zeroed(written, tableRows), unconnected(nullptr, message, kPutMessage), 0))

// The engine ends its connection at the end of every run, made or not: a
// handle never made needs nothing of telvdb3, which then does nothing, and
// ODBCINIT's own handle nothing but forgetting.
void ODBCEND(void** h) {
  if (h == nullptr || *h == nullptr) return;
  if (unlinked(h)) {
    *h = nullptr;
    return;
  }
  LAZYLIB_REAL(telvdb3, ODBCEND);
  if (real != nullptr) real(h);
}
