// The model-code interpreter XECUTE and the services its instructions read:
// member indexing (GETVX2, GETRX2), solution values (GETXVAL, GETRVAL), range
// values, set-member names, and the small heap and hint routines of the
// same family.
#ifndef TELVAR_XECUTE_H
#define TELVAR_XECUTE_H

#include <cstdint>
#include <string>

#include "shell/tlvcontext.h"

namespace telvar {

// Kinds of an evaluation-stack entry.
inline constexpr int32_t KIND_NUMBER = -16000;
inline constexpr int32_t KIND_TEXT = -16001;
inline constexpr int32_t KIND_ROW = -16002;
inline constexpr int32_t KIND_VARIABLE = -16003;
inline constexpr int32_t KIND_UNKNOWN = -16004;
inline constexpr int32_t KIND_ERROR = -100;

// Fixed limits of one run.
inline constexpr int32_t kStackEntries = 512;
inline constexpr int32_t kIndexValuesMax = 60;
inline constexpr int32_t kLoopFramesMax = 20;
inline constexpr int32_t kTempTextsMax = 256;
inline constexpr int32_t kRealWords = 2;
inline constexpr int32_t kRunToEnd = 2147483640;

// Instruction codes and markers of model code.
enum XecCode : int32_t {
  kCodeLinemark = -16, kCodeSkipOne = -15, kCodeEndRow = 0,
  kCodePushn = 1, kCodePushv, kCodePushs, kCodePushx, kCodePushz, kCodeSetup, kCodeGetnext,
  kCodeGoto, kCodeIfgoto, kCodePopset, kCodePushInf, kCodePushAtx, kCodePushStr, kCodeWritefor,
  kCodePushsetn, kCodePushsr, kCodeSolve,
  kCodeNegate = 21, kCodeNot,
  kCodeAdd = 31, kCodeSub, kCodeMul, kCodeDiv, kCodePow, kCodeCmpeq, kCodeCmpne, kCodeCmple,
  kCodeCmpge, kCodeCmplt, kCodeCmpgt, kCodeAnd, kCodeOr, kCodeMax, kCodeMin,
  kCodeAbs = 51, kCodeSin, kCodeCos, kCodeTan, kCodeLog, kCodeExp, kCodeFpa, kCodeFpl, kCodePsn,
  kCodePsl, kCodePbn, kCodePel, kCodePeb, kCodePps, kCodePpl, kCodePfs, kCodePtd, kCodePcx,
  kCodePfd, kCodeLgm, kCodeSign, kCodeFloor, kCodePhg, kCodeWrap, kCodeSmax, kCodeSmin,
  kCodeRand, kCodeUser, kCodeIn, kCodeIf, kCodeSqrt, kCodePow2, kCodeSqr, kCodeMod, kCodeDual,
  kCodeStatus, kCodeRangeu, kCodeRanged, kCodeFormat, kCodeStrlen, kCodeNewline, kCodeIters,
  kCodeName, kCodeWrite, kCodeIndex,
  kCodeNormsinv = 107, kCodeLast = 110
};

// Evaluates the code of the block `codeBlock` from `start` up to `end` (or
// its end marker). Returns true when an instruction read a variable whose
// value is not yet known. status 0 or the run's error status; result the
// value of stack entry 1; auxSum the sum of the functions' auxiliary values.
// An unknown instruction code ends the command (InternalError).
bool XECUTE(int32_t *work, TlvContext &t, const int32_t &codeBlock, int32_t start, int32_t end,
            const int32_t *indexValues, int32_t indexCount, const int32_t *atxValues,
            int32_t &status, double &auxSum, double &result);

// Text comparison, case-blind, "*" matching the rest and "%" one character.
int32_t HSTRCMPW(const int32_t *work, const TlvContext &t, int32_t a, int32_t b);
int32_t HEAPSTRINGLENGTH(const int32_t *work, const TlvContext &t, int32_t text);
inline char UPPER(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

// ---- member indexing ----
// Position of attribute `attribute` of the member of `set` that the index
// values on top of the stack name (attribute 0: the member's position in the
// member list); 0 for an unknown set, -1 no member, -2 (check 1) an index
// value not known yet.
void GETVX2(const int32_t *work, const TlvContext &t, int32_t attribute, int32_t set,
            int32_t check, const double *values, const int32_t *kinds, int32_t top,
            int32_t &result);
// The generated row of a row name with its index sets and the index values
// on top of the stack; 0 when none.
void GETRX2(const int32_t *work, TlvContext &t, int32_t rowName, const int32_t *sets,
            const double *values, int32_t top, int32_t &row);
inline void HINT(double x, double &h) { h = (x < 0 ? -x : x) + 1.0; }
// A max-heap over the index list heap[1..n] by key[heap[i]] (1-based arrays).
void HEAPIT(int32_t n, int32_t *heap, const double *key);
void HEAPFR(int32_t n, int32_t *heap, const double *key);

// ---- solution values and names ----
void GETXVAL(const int32_t *work, const TlvContext &t, int32_t variable, double &value,
             double &reducedCost, int32_t chop);
void GETRVAL(const int32_t *work, const TlvContext &t, int32_t row, double &slack, double &dual,
             int32_t chop);
// The objective coefficient (right-hand side) of a variable (row) with its
// allowable increase and decrease: result 0, 1 when it occurs nonlinearly
// (value 0), 2 when it is not in the solved model (ranges 1e30). Bit 0 of
// flag passes each value through the cutoff.
int32_t GETRANGEVAR(const int32_t *work, const TlvContext &t, int32_t variable, int32_t flag,
                    double &first, double &second, double &third);
int32_t GETRANGEROW(const int32_t *work, const TlvContext &t, int32_t row, int32_t flag,
                    double &first, double &second, double &third);
// A new byte block with the name of the member of `set` that the stack's
// index values select; status 0, 1 (memory), 2 (no member), 3 (not known).
void PRINTSETMEMBERNAME(int32_t *work, TlvContext &t, int32_t set, const double *values,
                        const int32_t *kinds, int32_t top, int32_t check, int32_t &text,
                        int32_t &length, int32_t &status);
// The name of member m of a set (components separated by three blanks).
std::string setMemberName(const TlvContext &t, int32_t set, int32_t member);

}  // namespace telvar

#endif
