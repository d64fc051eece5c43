// The database link telvdb3, loaded on the engine's first database call: an
// engine that never reaches a data source never loads it, nor the ODBC
// driver manager under it. Each routine of engine/data/telvdb3.h is defined
// here, hidden inside the engine, and hands its arguments to telvdb3's
// routine of the same name; telvdb3 is looked for in the engine library's
// own folder.
#include "load/telvlink_load.h"
#include "data/telvdb3.h"

namespace {

TELVLINK_LIBRARY(telvdb3_library, TELVDB3_FILE)

}  // namespace

#define TELVDB3_CALL(result, name, params, args) LAZYLIB_CALL(telvdb3_library, result, name, params, args)

TELVDB3_CALL(void, ODBCINIT, (void** h), (h))
TELVDB3_CALL(void, ODBCDSRC,
             (void** h, const char* dataSource, int32_t dataSourceLength, const char* userId,
              int32_t userIdLength, const char* password, int32_t passwordLength, int32_t* status,
              char* message, int32_t messageLength),
             (h, dataSource, dataSourceLength, userId, userIdLength, password, passwordLength,
              status, message, messageLength))
TELVDB3_CALL(void, ODBCGETD,
             (void** h, double* values, const int32_t* capacity, const char* table,
              int32_t tableLength, const char* columns, int32_t columnsLength, int32_t* rows,
              int32_t* count, int32_t* available, int32_t* status, char* message,
              int32_t messageLength),
             (h, values, capacity, table, tableLength, columns, columnsLength, rows, count,
              available, status, message, messageLength))
TELVDB3_CALL(void, ODBCGETS,
             (void** h, char* names, const int32_t* capacity, const int32_t* width,
              const char* table, int32_t tableLength, const char* columns, int32_t columnsLength,
              int32_t* rows, int32_t* count, int32_t* available, int32_t* status, char* message,
              int32_t messageLength),
             (h, names, capacity, width, table, tableLength, columns, columnsLength, rows, count,
              available, status, message, messageLength))
TELVDB3_CALL(void, ODBCPUTD,
             (void** h, const double* values, const int32_t* valueCount, const char* table,
              int32_t tableLength, const char* columns, int32_t columnsLength, const int32_t* rows,
              int32_t* written, const char* text1, int32_t text1Length, const char* text2,
              int32_t text2Length, const int32_t* fileOut, int32_t* status, char* message,
              int32_t messageLength),
             (h, values, valueCount, table, tableLength, columns, columnsLength, rows, written,
              text1, text1Length, text2, text2Length, fileOut, status, message, messageLength))
TELVDB3_CALL(void, ODBCPUTS,
             (void** h, const char* names, const int32_t* nameCount, const int32_t* width,
              const char* table, int32_t tableLength, const char* columns, int32_t columnsLength,
              const int32_t* rows, int32_t* written, const char* text1, int32_t text1Length,
              const char* text2, int32_t text2Length, const int32_t* fileOut, int32_t* status,
              char* message, int32_t messageLength),
             (h, names, nameCount, width, table, tableLength, columns, columnsLength, rows, written,
              text1, text1Length, text2, text2Length, fileOut, status, message, messageLength))
TELVDB3_CALL(int32_t, ODBCPUT,
             (void** h, const char* table, const int32_t* columnCount, const char* columns,
              const int32_t* itemCount, const int32_t* kinds, const void* const* items,
              const int32_t* fileOut, int32_t* tableRows, int32_t* written, char* message),
             (h, table, columnCount, columns, itemCount, kinds, items, fileOut, tableRows, written,
              message))

// The engine ends its connection at the end of every run, made or not: a
// handle never made needs nothing of telvdb3, which then does nothing.
void ODBCEND(void** h) {
  if (h == nullptr || *h == nullptr) return;
  LAZYLIB_REAL(telvdb3_library, ODBCEND);
  real(h);
}
