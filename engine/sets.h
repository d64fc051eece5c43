// Sets and their members: allocation of sets on demand (members of derived
// sets from the product of their parents, filtered by their condition),
// membership tests, member names, implicit member ranges, name
// normalisation and stratified random tables.
#ifndef TELVAR_SETS_H
#define TELVAR_SETS_H

#include <cstdint>
#include <string>
#include <vector>

#include "tlvcontext.h"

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
// The debug display of the set tables on a stream.
void SHOSET(TlvContext &t, int32_t stream);

}  // namespace telvar

#endif
