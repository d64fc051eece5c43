/* The engine built for its own console host (libtelvf10): what the library
 * adds to the exports of shell/telvfd10.h, and the eight functions that the
 * host program defines and the engine calls.
 *
 * Every argument is passed by reference. The context record is the one the
 * host made with SIZEOFTLVTYPE and INIT; its block table serves the model
 * text routines, as for SETBLK. A null work array means the work array of
 * the run in progress, so a host calls these routines from inside EVENTLOOP
 * (outside a run there is no work array and they do nothing). */
#ifndef TELVAR_TELVF10_H
#define TELVAR_TELVF10_H

#include <stdint.h>

#include "shell/telvfd10.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Input levels. TAKE opens a command file (the name ends at its NUL, at
 * most 200 characters) as a new input level; DOMEMTAKE starts a level whose
 * lines the host hands over through EVENTLOOP (result 0, or 1 at the level
 * limit); UNDOMEMTAKE ends the top level. */
TLV_EXPORT void TAKE(TLVTYPE *record, const char *name);
TLV_EXPORT void DOMEMTAKE(TLVTYPE *record, int32_t *result);
TLV_EXPORT void UNDOMEMTAKE(TLVTYPE *record);

/* Model text. LOADMODEL stores the first *count characters of text (fewer
 * when a NUL comes first) as the model, one line per CR, CR LF or LF line
 * end; 1 when the stored text already equals it (one extra line end at the
 * end of either aside), else the block manager's status (0 done). GTLINE
 * appends line *line and CR LF to buffer after its first *count characters
 * and adds the characters written to *count; nothing when the line is not
 * 1 to the line count or does not fit in *capacity characters. */
TLV_EXPORT int32_t LOADMODEL(int32_t *work, TLVTYPE *record, const char *text, int32_t *count);
TLV_EXPORT void GTLINE(int32_t *work, TLVTYPE *record, int32_t *line, int32_t *count,
                       char *buffer, int32_t *capacity);
/* Name n of the generated rows, the attributes or the scalar variables
 * (at most 32 characters, no NUL) and its length; length 0 when there is no
 * such name. */
TLV_EXPORT void GTROWN(int32_t *work, TLVTYPE *record, int32_t *n, char *buffer, int32_t *length);
TLV_EXPORT void GTATTR(int32_t *work, TLVTYPE *record, int32_t *n, char *buffer, int32_t *length);
TLV_EXPORT void GTSCLR(int32_t *work, TLVTYPE *record, int32_t *n, char *buffer, int32_t *length);
/* The address of the first word of a work-array block; 0 for a block
 * number outside 1 to 480 or a block not in use. */
TLV_EXPORT intptr_t GETBLKADDR(int32_t *work, TLVTYPE *record, int32_t *block, intptr_t *address);
/* Marks the context as one of a host with a window of its own (its
 * response box then answers the engine's prompts, outside batch mode). */
TLV_EXPORT TLVTYPE *WNDPARAM(TLVTYPE *record);
/* The words of a work array of *bytes bytes (rounded down to a multiple of
 * 8); outside a run it also becomes the context's work-array size. */
TLV_EXPORT int32_t TELVHEAPSZ(TLVTYPE *record, int32_t *bytes);

/* Defined by the host. PRINTB flushes its command window; MORE waits until
 * the user asks for the next page and returns 0, or nonzero when the user
 * ends the listing there (the engine then shows nothing more of the
 * command's output); READCL fills the buffer (blank-filled,
 * *length characters) with what is already typed on the command line.
 * TEXTOUTF writes a NUL-terminated text: output lines with cellLength 1,
 * selector 0 and *lineEnd 1 when the line ends there; prompts with
 * cellLength 2 and selector 1. GETRSPC shows a prompt (two-character cells
 * ending in a NUL cell) and reads the response; EVENTLOOP returns the next
 * line the user entered. Both get the line's room in *length and return the
 * characters written (then a NUL when it fits); a longer line takes
 * several calls. EVENTLOOP sets bit 0 of *flags at the end of input or when the
 * user asks to quit. WARN shows a NUL-terminated text with OK and Cancel
 * and writes 0 (OK, continue) or 1 (Cancel) into *answer. FGETFILENAME2
 * lets the user name a file to read (*mode 1) or write: room in *length
 * (199), the name's length back. */
TLV_EXPORT void PRINTB(void);
TLV_EXPORT int32_t MORE(void);
TLV_EXPORT void READCL(char *buffer, int32_t *length);
TLV_EXPORT void TEXTOUTF(const char *text, int32_t *cellLength, int32_t *lineEnd,
                         int32_t *selector);
TLV_EXPORT void GETRSPC(const char *promptCells, char *line, int32_t *length);
TLV_EXPORT void EVENTLOOP(char *line, int32_t *length, int32_t *flags);
TLV_EXPORT void WARN(const char *text, int32_t *one, int32_t *answer);
TLV_EXPORT void FGETFILENAME2(int32_t *mode, int32_t *length, char *name);

#ifdef __cplusplus
}
#endif

#endif
