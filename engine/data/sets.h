// Sets and their members: allocation of sets on demand (members of derived
// sets from the product of their parents, filtered by their condition),
// membership tests, member names, implicit member ranges, name
// normalisation and stratified random tables.
#ifndef TELVAR_SETS_H
#define TELVAR_SETS_H

#include <cstdint>
#include <string>
#include <vector>

#include "shell/tlvcontext.h"

namespace telvar {

inline constexpr int32_t kSetStackMax = 256;

void ALLOCSET(int32_t *work, TlvContext &t, int32_t set, int32_t &status);
void DEFPRNT(int32_t *work, TlvContext &t, int32_t set, int32_t &status);
bool PRNTSPARSE(const int32_t *work, const TlvContext &t, int32_t set);
bool ISPRIM(const int32_t *work, const TlvContext &t, int32_t set);
bool VALIDPRIM(const int32_t *work, const TlvContext &t, int32_t set, int32_t position);
bool VALIDMEMBER(const int32_t *work, const TlvContext &t, int32_t set, int32_t position);
void PSENDX(const int32_t *work, const TlvContext &t, const char *name, int32_t &set,
            int32_t &index);
// Keeps only the non-blank names of a name block (a new block replaces it).
void PACKSETMEMBERS(int32_t *work, TlvContext &t, int32_t &block, int32_t capacity,
                    int32_t &count, int32_t &status);
void FIXANAME2(char *name, int32_t &n, int32_t maximum, bool prefixDigits, bool &unchanged);
void QRANDTABLE(int32_t m, int32_t n, double *table, int32_t &seed, int32_t *grid,
                double *strata);
double QRANDUNIFORM(int32_t &seed);
// The member list of a range as NUL-terminated names back to back: bytes
// needed, or -1 for a range that fits no rule.
int32_t RANGESIZE(const char *first, const char *last);
int32_t RANGEMEMBERS(const char *first, const char *last, char *out);
int32_t DAYINDEX(const char *text);
int32_t MONTHINDEX(const char *text);
void YEARTEXT(int32_t year, char (&text)[5]);
// The members of set s from a range such as 1..12, TANK1..TANK8, MON..FRI
// or JAN2001..DEC2002. An empty first text means the set's first member;
// with firstStored 1 the first name is already the last member name
// stored. status 0; 1 an invalid range; 2 memory.
void IMPLSET(int32_t *work, TlvContext &t, int32_t set, int32_t firstStored, const char *first,
             int32_t firstLength, char *last, int32_t &lastLength, int32_t &status);
// Column kinds of LOADEMX.
inline constexpr int32_t kColumnPrimitive = 4;  // a member name of a primitive set
inline constexpr int32_t kColumnComponent = 5;  // one component of a derived set's member
// What a value of LOADEMX is: a number, nothing (left without a value), or
// the placeholder of a value asked for at run time.
inline constexpr int8_t kValueNumber = 0;
inline constexpr int8_t kValueEmpty = 1;
inline constexpr int8_t kValueAsk = 2;
// Loads records of ncol columns: members of the set named by the set
// columns and the values of its attributes (column set = the attribute's
// number). Names (32 characters each) and values are consumed in reading
// order; valueKinds (may be null) marks empty and asked-for values. status
// 0; 1 memory or parents; 2 a name not in its primitive set (in errorText)
// or a tuple not in its parent.
void LOADEMX(int32_t *work, TlvContext &t, int32_t *colObject, int32_t *colStride,
             const int32_t *colKind, const int32_t *colSet, const char *names,
             const double *values, const int8_t *valueKinds, int32_t records, int32_t ncol,
             bool asData, bool asStart, int32_t &status);
// Reserves the attribute variables of set s when it has none: 0, or 1.
int32_t reserveAttributeVars(TlvContext &t, int32_t s);

// The debug display of the set tables on a stream.
void SHOSET(TlvContext &t, int32_t stream);

}  // namespace telvar

#endif
