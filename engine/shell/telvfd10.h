/* The engine library's exports for hosts: the context record and the run
 * entry, the log file, output diversion, the work-array memory manager and
 * the numbered messages. Every argument is passed by reference; texts are
 * NUL-terminated unless a length goes with them.
 *
 * A host allocates SIZEOFTLVTYPE() bytes, calls INIT once on them, runs any
 * number of TELVAR calls and ends the instance with DELETEQUORV before it
 * frees the bytes. Lines written to a stream are ended by a line feed; blank
 * lines are written empty. */
#ifndef TELVAR_TELVFD10_H
#define TELVAR_TELVFD10_H

#include <stdint.h>

#if defined(__GNUC__)
#define TLV_EXPORT __attribute__((visibility("default")))
#else
#define TLV_EXPORT
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The engine context record; its contents are the engine's own. */
typedef struct TLVTYPE TLVTYPE;

TLV_EXPORT int32_t SIZEOFTLVTYPE(void);
TLV_EXPORT void INIT(TLVTYPE *record);
/* Runs one script: the banner, the configuration file, AUTOTV.DAT and the
 * command loop. hostHandleAddress points at the host's handle, which every
 * host service receives back by address. 1 when the run took place, 0 when
 * no work array could be allocated. */
TLV_EXPORT int32_t TELVAR(TLVTYPE *record, void **hostHandleAddress);
/* Ends the instance: frees the library environment and the engine's state. */
TLV_EXPORT void DELETEQUORV(TLVTYPE *record);
/* Database credentials: mode 1 stores the user id and password (each at
 * most 127 characters, NUL-terminated; a longer one is refused with result
 * 1 and nothing changes); any other mode copies both out. */
TLV_EXPORT int32_t DBUSER(TLVTYPE *record, int32_t *mode, char *userId, char *password);
/* The status box's percentage; hosts without one ignore it. */
TLV_EXPORT void QVBUPDT(int32_t *percent);
/* Removes the status box; hosts without one ignore it. */
TLV_EXPORT void QVBREMV(void);
TLV_EXPORT void COMMND(int32_t *work, TLVTYPE *record, void **hostHandleAddress);
TLV_EXPORT void LINKTOTELV(int32_t *work, TLVTYPE *record, int32_t *mode, int32_t *selector,
                           double *realValue, int32_t *intValue);

/* The host's log file: status 0 opened, 1 not opened (or a log is current). */
TLV_EXPORT void DVRTOUT(TLVTYPE *record, const char *fileName, int32_t *status);
TLV_EXPORT void RVRTOUT(TLVTYPE *record);
TLV_EXPORT void GETMODELSIZE(int32_t *work, TLVTYPE *record, int32_t *size);
TLV_EXPORT void GETMODEL(int32_t *work, TLVTYPE *record, char *buffer);

/* Output diversion: nameLength > 0 gives the name's first nameLength
 * characters, else the name is read from the input line; mode is the open
 * mode ("wt"). */
TLV_EXPORT void DODIVE(TLVTYPE *record, int32_t *nameLength, const char *name, const char *mode,
                       int32_t *status);
TLV_EXPORT void DORVRT(TLVTYPE *record);

/* The work-array memory manager. */
TLV_EXPORT void INTMEM(int32_t *work, TLVTYPE *record);
TLV_EXPORT void SETBLK(int32_t *type, int32_t *count, int32_t *work, TLVTYPE *record,
                       int32_t *handle, int32_t *status);
TLV_EXPORT void RLSBLK(TLVTYPE *record, int32_t *handle);
TLV_EXPORT void RECOVR(int32_t *work, TLVTYPE *record);

/* Prints numbered message `code` and hands it to the host's error service. */
TLV_EXPORT void ERRMSH(int32_t *work, TLVTYPE *record, int32_t *code);

/* Reports and tools of a run. DORANGE: the RANGE command; DODEBUG: the
 * DEBUG command. LOADMPS: reads an MPS file (format 1 fixed, 0 free; the
 * name ends at its first NUL within fileNameLength characters) and installs
 * it as the model text; status 0, 1 no library model, 2 the data could not
 * be read back, 3 an error in the file, 4 the file could not be opened,
 * 5 no memory. GETNOPT: the names of the generated model's columns (which
 * 1) or rows (which 0) packed in work-array blocks: characters in chars,
 * the end of each name in ends; failed 1 when a block cannot be had. */
TLV_EXPORT void DORANGE(int32_t *work, TLVTYPE *record);
TLV_EXPORT void DODEBUG(int32_t *work, TLVTYPE *record);
TLV_EXPORT void LOADMPS(int32_t *work, TLVTYPE *record, const char *fileName,
                        int32_t *fileNameLength, int32_t *format, int32_t *status);
TLV_EXPORT void GETNOPT(int32_t *work, TLVTYPE *record, int32_t *which, int32_t *chars,
                        int32_t *ends, int32_t *count, int32_t *longest, int32_t *failed);

/* The configuration file TELVAR.CNF in folder 2, else in folder 1 (texts
 * that end at their first NUL within maxLength + 1 characters; empty for the
 * current folder). GETCONFIG: found -1 when a file existed, error > 0 when a
 * line was unusable. PUTCONFIG: status 0 written, -1 not written. */
TLV_EXPORT void GETCONFIG(TLVTYPE *record, char *folder1, char *folder2, int32_t *maxLength,
                          int32_t *found, int32_t *error);
TLV_EXPORT void PUTCONFIG(TLVTYPE *record, const char *folder1, const char *folder2,
                          int32_t *maxLength, int32_t *status);
/* The 101 options: kinds (0 real that may be unset, 1 integer, 2 real),
 * current values, defaults and bounds (a high bound of -1 is none), in
 * arrays of at least 101 elements; count and the result are 101. */
TLV_EXPORT int32_t RETTOLS(TLVTYPE *record, int32_t *count, int32_t *kinds, double *realValues,
                           double *realDefaults, double *realLows, double *realHighs,
                           int32_t *intValues, int32_t *intDefaults, int32_t *intLows,
                           int32_t *intHighs);
/* New option values (the first count of each array); not range-checked. */
TLV_EXPORT void RECTOLS(TLVTYPE *record, int32_t *count, const double *realValues,
                        const int32_t *intValues);

/* Lists model lines first to last on the current output: scramble 1 writes
 * the hidden form with the 8-character password, whole 1 frames a partial
 * range, truncate 1 cuts long lines (else message 113 stops the listing). */
TLV_EXPORT void LOOK2(int32_t *work, TLVTYPE *record, int32_t *first, int32_t *last,
                      int32_t *scramble, const char *password, int32_t *whole,
                      int32_t *truncate);

#ifdef __cplusplus
}
#endif

#endif
