// Input of set members and values while the model is compiled: the readers
// of the text-file link (@TEXT, GETEXTD2) and of the host-memory link
// (@POINTER, GETPNTRD), and the routines that store what any link or the
// data sections deliver: set members (LOADSET), values of one object
// (LOADATTR, PUTVAL) and of several objects (LOADEM2).
#ifndef TELVAR_LINKINPUT_H
#define TELVAR_LINKINPUT_H

#include <cstdint>

#include "data/linkargs.h"
#include "shell/tlvcontext.h"

namespace telvar {

// The number of members of a set whose count is not known yet.
inline constexpr int32_t kCountUnknown = 2147483640;

// The set that owns attribute a (0 when none does).
int32_t attributeOwner(const TlvContext &t, int32_t a);
// Puts variable v on the list of values asked for at run time (data list
// when `data`, else the starting-value list): 0, or 1 when memory ran out.
int32_t ADDASK(TlvContext &t, bool data, int32_t v);

// Stores value x in variable v. dataMode odd (DATA): result 1 when v is
// already given by data (errNum2 := v); even (INIT): stored only while v is
// not known.
void PUTVAL(int32_t *work, TlvContext &t, int32_t v, double x, int32_t dataMode, int32_t &result);
// single odd: variable `index` takes values[0]; else attribute `index`
// takes one value per member of its set, member by member.
void LOADATTR(int32_t *work, TlvContext &t, int32_t index, int32_t single, const double *values,
              int32_t dataMode, int32_t &result);
// The values of a block of doubles (all of object 1, then object 2, ...)
// into the objects (codes below 4 scalar variables, else attributes).
void LOADEM2(int32_t *work, TlvContext &t, const int32_t &valueBlock, const int32_t *numbers,
             const int32_t *codes, int32_t count, int32_t dataSection, int32_t initSection,
             int32_t &result);
// Members of set s from names first .. first + count - 1 of a block of
// 32-character names: 0; 1 memory; 2 s has members; 3 count not a multiple
// of the dimension; 4 a name not a member of its component set (the name
// in errorText) or a tuple not a member of the parent; 5 the set could not
// be completed.
void LOADSET(int32_t *work, TlvContext &t, int32_t s, const int32_t &nameBlock, int32_t first,
             int32_t count, int32_t &result);
// LOADSET with the allocation at the end optional; `notInParent` tells
// the two causes of result 4 apart (true: the tuple is not a member of a
// sparse parent).
void loadSetMembers(int32_t *work, TlvContext &t, int32_t s, const int32_t &nameBlock,
                    int32_t first, int32_t count, bool allocate, bool &notInParent,
                    int32_t &result);
// Reads an @TEXT input file: token t belongs to column (t mod objectCount)
// + 1; columns of class 4 or 5 read member names, the others numbers.
// Names and numbers land in blocks of their own (made or replaced here).
// result 0; 1 no file; 2 read error; 3 invalid token (the line in
// inputLine); 4 wrong number of values (errNum1 found, errNum2 needed);
// 5 too many values; 6 memory.
void GETEXTD2(int32_t *work, TlvContext &t, const char *fileName, int32_t objectCount,
              int32_t needed, const int32_t *classes, int32_t &numberBlock, int32_t &nameBlock,
              int32_t &count, int32_t &result);
// Reads an @POINTER input into valueBlock (all values of object 1, then
// object 2, ...): 0; 1 bad pointer argument or host refusal; 2 memory;
// 3 objects of different parent sets.
void GETPNTRD(int32_t *work, TlvContext &t, int32_t objectCount, const LinkTextList &texts,
              const int32_t *numbers, const int32_t *codes, int32_t &valueBlock,
              int32_t &result);

}  // namespace telvar

#endif
