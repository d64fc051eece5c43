// The database link library telvdb3: the engine's only road to ODBC data
// sources. Every routine takes the address of the engine's database handle
// first; texts are byte arrays followed by their length (a text ends at its
// first NUL or after that many bytes, trailing blanks ignored; texts known
// to end with a NUL pass 1); counts are 32-bit integers passed by address.
// A failure sets a positive status and writes the driver's diagnostics,
// cut to the message length and blank-padded, into the message buffer.
#ifndef TELVAR_TELVDB3_H
#define TELVAR_TELVDB3_H

#include "data/telvlink.h"

#ifdef __cplusplus
extern "C" {
#endif

// Makes the link's object; *handle stays 0 when it cannot.
TELVLINK_API void ODBCINIT(void **handle);
// Connects to a data source with a user id and password (each may be
// empty). Credentials go to the driver manager only.
TELVLINK_API void ODBCDSRC(void **handle, const char *dataSource, int32_t dataSourceLength, const char *userId,
              int32_t userIdLength, const char *password, int32_t passwordLength, int32_t *status,
              char *message, int32_t messageLength);
// Ends the connection and frees the object; *handle becomes 0. Harmless
// on a handle never connected or already ended.
TELVLINK_API void ODBCEND(void **handle);

// Reads the named columns (NUL-separated from `columns`, an empty name
// last) of `table`, rows in row-identifier order, into `values` in row
// order (row r holds one value per column). *count receives the values
// stored, *available the values the table holds; when available exceeds
// capacity nothing is stored and the caller grows and asks again. *rows
// receives the number of rows. A NULL or non-numeric entry fails, naming
// table, column and row.
TELVLINK_API void ODBCGETD(void **handle, double *values, const int32_t *capacity, const char *table,
              int32_t tableLength, const char *columns, int32_t columnsLength, int32_t *rows,
              int32_t *count, int32_t *available, int32_t *status, char *message,
              int32_t messageLength);
// The same for texts: names of `width` characters, blank-padded; a text
// longer than the width fails.
TELVLINK_API void ODBCGETS(void **handle, char *names, const int32_t *capacity, const int32_t *width,
              const char *table, int32_t tableLength, const char *columns, int32_t columnsLength,
              int32_t *rows, int32_t *count, int32_t *available, int32_t *status, char *message,
              int32_t messageLength);

// Writes valueCount doubles (row order, valueCount / rows columns) into
// the named columns: model row i goes to table row i in row-identifier
// order, rows the table lacks are inserted, and with fileOut 1 the named
// columns of further rows become NULL. *written receives the values
// written. The two texts are reserved and passed empty. The whole call is
// one transaction: committed at its end, rolled back when it fails.
TELVLINK_API void ODBCPUTD(void **handle, const double *values, const int32_t *valueCount, const char *table,
              int32_t tableLength, const char *columns, int32_t columnsLength, const int32_t *rows,
              int32_t *written, const char *text1, int32_t text1Length, const char *text2,
              int32_t text2Length, const int32_t *fileOut, int32_t *status, char *message,
              int32_t messageLength);
// The same for names of `width` characters (trailing blanks not written).
TELVLINK_API void ODBCPUTS(void **handle, const char *names, const int32_t *nameCount, const int32_t *width,
              const char *table, int32_t tableLength, const char *columns, int32_t columnsLength,
              const int32_t *rows, int32_t *written, const char *text1, int32_t text1Length,
              const char *text2, int32_t text2Length, const int32_t *fileOut, int32_t *status,
              char *message, int32_t messageLength);
// Writes the items of an output statement, columnCount per row: kind 0 a
// double, kind 1 a NUL-terminated text, at the addresses given. Rows as in
// ODBCPUTD. *tableRows receives the rows of the table after the write,
// *written the values written. Result non-zero on success; on failure 0
// with the message in `message` (200 characters).
TELVLINK_API int32_t ODBCPUT(void **handle, const char *table, const int32_t *columnCount, const char *columns,
                const int32_t *itemCount, const int32_t *kinds, const void *const *items,
                const int32_t *fileOut, int32_t *tableRows, int32_t *written, char *message);

#ifdef __cplusplus
}
#endif

#endif
