// The engine's internal routines shared between its source files. Positions
// and counts are 1-based; position k of a line buffer is element k - 1.
// Logical results are true (-1) or false (0) where the engine's callers test
// them that way; plain bool elsewhere.
#ifndef TELVAR_ENGINE_H
#define TELVAR_ENGINE_H

#include <cstdint>
#include <string>
#include <string_view>

#include "shell/tlvcontext.h"

namespace telvar {

// ---- host services (the registered table, or the console host) ----
const TlvHostServices &hostServices();

// ---- host input and output ----
// Makes the line hold a word to read; a new line comes from the top TAKE file
// or from the host. At the end of the host's script t.endOfInput is set and
// the line is empty.
void GETTXT(TlvContext &t, const char *prompt, int32_t pairs, char *line, int32_t capacity,
            int32_t &pos, int32_t &len, int32_t flag);
void LPRINTLF(TlvContext &t, int32_t stream, const char *text, int32_t length, bool lineEnd);
// Steps of GETTXT that both builds share. nextWordOnLine: from a position
// on the line, passes the word there and the blanks after it; true when a
// character is left that is not (with flag 1) the comment character.
bool nextWordOnLine(const TlvContext &t, const char *line, int32_t &pos, int32_t len, int32_t flag);
// A line just read: upper-cased with flag > 0, the position on its first
// word; true when that is not (with flag 1) a comment.
bool firstWordOfNewLine(const TlvContext &t, char *line, int32_t &pos, int32_t len, int32_t flag);
// Echoes a line just read on the screen stream: the line alone (lineOnly) or
// the prompt's first pair in front of it; the answer to a password prompt
// and the rest of a HIDE or DBPWD command line are never shown.
void echoLine(TlvContext &t, const char *prompt, int32_t pairs, const char *line, int32_t len,
              bool lineOnly);
// One line of the current TAKE file (at most lineCapacity characters, line
// end dropped); false at the end of the file or on a read error.
bool readTakeLine(TlvContext &t, char *buf, int32_t &n);
// An input line too long for the line buffer, refused whole: message 3,
// and the count that tells GETMOD its text lost a line.
void refuseOverlongLine(TlvContext &t);
// The error-code line " [Error Code:nnnnn]" between two blank lines.
void printErrorCode(TlvContext &t, int32_t stream, int32_t code);
void LPRINT(TlvContext &t, int32_t stream, const char *text, int32_t length);
void LPRINT(TlvContext &t, int32_t stream, std::string_view text);
void BLANKL(TlvContext &t, int32_t stream, int32_t n);
void QVBPOST(TlvContext &t, const char *text, int32_t length);
void DMPSTR(TlvContext &t, int32_t first, int32_t count, int32_t &answer);
void PTEKOD(TlvContext &t, int32_t stream, int32_t code);
void RECORD(TlvContext &t, int32_t flag);
void LUNGET2(TlvContext &t, int32_t &stream, int32_t mode);
int32_t PAWS(TlvContext &t, const char *text, int32_t length, int32_t count);
char GETKCH(const char *line, int32_t &pos, int32_t len);
// PRINTB flushes the host's command window, MORE pauses its paged output
// and is true when the user ended the listing there: each build of the
// engine has its own (empty for the embedding host).
void PRINTB();
bool MORE();
// Empty hooks of hosts with windows.
void STSMEM(int32_t minusFree, int32_t total);
void SETTELVARSTABILITYFLAG(int32_t flag);
void BEEPER();
void EBOX(int32_t code);
void GOTOLF(int32_t line);
void GETRTIC(const char *name, int32_t kind, double &value, int32_t &status, int32_t length);
void HIDESTATUSWINDOW();
void NULLNAME();
void RECVAR(int32_t, int32_t, int32_t, int32_t);
void CLRSOLVETIME();
void SETPANE0LOCK(int32_t, int32_t);
void SETPANE0UNLOCK(int32_t, int32_t);
void CLRSTS(int32_t);
void CLRSTAT(int32_t);
void UPDATESOLVEBUTTONS(int32_t);
void DISPLAYSTATUSBAR(int32_t);

// ---- the context record ----
void RESETSOLVERSTATUS(TlvContext &t);
void CLRDBS(char *text, int32_t &length, int32_t maximum);
void INITFI(TlvContext &t);

// ---- user-function library ----
void CLOADUSER(void *&library, void *&function);
void FREELIBRARY(TlvContext &t);

// ---- command interpreter ----
// The command loop of one run (COMMND).
void commandLoop(TlvContext &t, void **hostHandleAddress);
// Number of the command that the word at `pos` of the line selects (table
// order), 0 for none, -1 when the word is ambiguous.
int32_t matchCommand(const char *line, int32_t pos, int32_t len);
void NXCHAR(TlvContext &t);
void GETRSP(TlvContext &t, const char *prompt, int32_t pairs);
void USHIFT(char *text, int32_t n, char *copy);
void READ2H(TlvContext &t, int32_t &first, int32_t &last);
void READ1R(TlvContext &t, int32_t &n);
char RDCHAR(TlvContext &t, char comment);
int32_t ISFILEOPEN(TlvContext &t, const char *name);
int32_t ADDFILETOLIST(TlvContext &t, const char *name, int32_t &stream);
int32_t MODELISEMPTY(TlvContext &t, bool report);
bool CANOPENFILE(const char *name, int32_t mode);
void DUINCM(TlvContext &t, int32_t flag);
void PAUSE(TlvContext &t);
void DOSTATS(TlvContext &t);
void DOSMP(TlvContext &t, const char *fileName, int32_t format);

// ---- command arguments and listings ----
double GETNUM(TlvContext &t, int32_t &flag);
double GETSGN(TlvContext &t);
char GETCH(TlvContext &t);
void GETCVN(TlvContext &t, char *text, int32_t &count);
void GETCST(TlvContext &t, char *text, int32_t &count);
void LSTCAT(TlvContext &t, int32_t stream, int32_t mode);
void LSTCMD(TlvContext &t, int32_t stream, int32_t category);
int32_t CMPTUP(const int32_t *a, int32_t startA, const int32_t *b, int32_t startB, int32_t length);
void GHEPIT(int32_t count, int32_t tupleLength, int32_t *heap, const int32_t *tuples);
void GHEPFR(int32_t count, int32_t tupleLength, int32_t *heap, const int32_t *tuples);
void GETRTI(TlvContext &t, int32_t kind, int32_t &status);
void GETRTV(TlvContext &t, int32_t variable, int32_t kind, int32_t &status);

// ---- options ----
void SETPCOM(TlvContext &t);
void SETPAM(TlvContext &t, const char *name, int32_t intValue, double realValue, int32_t &status);
void RESETAPARAM(TlvContext &t, int32_t number);
void DEFPARAM(TlvContext &t);
void LOADPVECTOR(TlvContext &t);
void LOADPSCALAR(TlvContext &t);
int32_t GETPARAMX(const char *name);
void CHOPOFF(const TlvContext &t, double &value);

// ---- command files, diversion, clock ----
void DOTAKE(TlvContext &t);
void CLOSETAKEFILES(TlvContext &t);
void AUTOTV(TlvContext &t);
void DODIVE(TlvContext &t, int32_t nameLength, const char *name, const char *mode, int32_t &status);
void DORVRT(TlvContext &t);
void GETBIP(TlvContext &t);
double CUMTIM();
int32_t GETIME();
int32_t QVGTDT();
void DMY2D(int32_t day, int32_t month, int32_t year, int32_t &dayNumber, int32_t &weekDay);

// ---- messages ----
void ERRMSH(TlvContext &t, int32_t code);
// Blank-pads (cuts) a text into a 200-character message argument.
void setTextArg(char (&arg)[kTextArg], std::string_view text);

// ---- memory ----
void MEM(TlvContext &t);
void INTMEM(TlvContext &t);
void RECOVR(TlvContext &t);

// ---- readers shared with the compiler ----
char GETKX2(TlvContext &t, char comment, const char *buffer, int32_t &pos, int32_t len);
void GETTOKEN(TlvContext &t, char (&word)[32]);
void NXBLNK(TlvContext &t, bool move);
void TXT2NP(const TlvContext &t, const char *text, const void *array, int32_t &pos, int32_t end,
            int32_t noExponent, int32_t &status, bool fromArray, double &value);
void TXT2NM(const TlvContext &t, const char *text, int32_t &pos, int32_t end, int32_t &status,
            double &value);
void TXT2INT(const char *text, int32_t &pos, int32_t end, int32_t &status, int32_t &value);
void NM2TXT(double x, char (&field)[16], int32_t &n);
void INT2TXT(int32_t n, char (&text)[10], int32_t &width);

// ---- help texts ----
// Prints help topic n (a command number; 0 or less the general help) on the
// given output.
void HELP(TlvContext &t, int32_t topic, int32_t stream);

// ---- the MPS import (RMPS flag 1, FRMPS flag 0) ----
void DORMPS(TlvContext &t, int32_t flag);
// The file name from the rest of the command line, else asked for.
void GETCOMFIL(TlvContext &t, std::string &name);
// Reads the MPS file (format 1 fixed, 0 free) and installs its model text;
// status 0, 1 no library model, 2 the data could not be read back, 3 an
// error in the file, 4 the file could not be opened, 5 no memory.
int32_t LOADMPS(TlvContext &t, const char *fileName, int32_t format);
// A number of the imported text: 12 significant digits, fixed between 0.1
// and 10^12, else a mantissa below 1 with its exponent; blanks, trailing
// zeros of the fraction and a bare decimal point removed.
std::string PRTNUM(double value);
// ---- the solve side ----
// The solve driver (solver.cpp): GO, GEN, SMPS, STATS, DEBUG, PICTURE and
// SMPI (modes 0 to 7) and the CALC-section solves and displays (8 @SOLVE,
// 9 @GEN, 10 @PIC, 11 @SMPI) with the submodels they name and @SMPI's file.
// True (-1) or false (0): the generation step's result.
int32_t SOLVER(TlvContext &t, int32_t mode, int32_t submodelCount, const int32_t *submodels,
               const char *fileText, int32_t fileLength = 1);
void DODEBUG(TlvContext &t);
void DORANGE(TlvContext &t);
// Display names of variables and rows (the name tables come with the compiler).
std::string VDX2NH(TlvContext &t, int32_t index, int32_t room);
std::string RDX2NH(TlvContext &t, int32_t index, int32_t room);

// ---- small text helpers ----
// Characters of a blank-padded text without its trailing blanks.
int32_t trimmedLength(const char *text, int32_t length);
void fillBlanks(char *text, int32_t length);

}  // namespace telvar

#include "solve/apiset.h"
#include "shell/config.h"
#include "compile/modtext.h"

#endif
