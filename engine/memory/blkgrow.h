// Growth of the model's families of parallel arrays in the work array: the
// per-set, per-variable and per-row arrays. Every array of a family is
// resized in turn; the family's capacity changes only when all of them were.
#ifndef TELVAR_BLKGROW_H
#define TELVAR_BLKGROW_H

#include <cstdint>

namespace telvar {

struct TlvContext;

// Sets grow by this many entries at a time.
inline constexpr int32_t kSetGrowth = 32;
// Variables and rows grow by at least this many entries.
inline constexpr int32_t kMinGrowth = 256;
// The mark of a variable value that is not yet set: the single-precision
// 1.2345679 widened to double precision.
inline constexpr double kUnsetValue = 1.2345678806304932;
// The link of a variable that is not linked yet.
inline constexpr int32_t kUnsetLink = 2147483640;
// The per-row arrays: rowArrays[0..7] hold integers, rowArrays[8..9] reals.
inline constexpr int32_t kRowIntArrays = 8;
inline constexpr int32_t kRowArrays = 10;

// The set name block and the nine per-set arrays grow by 32 sets.
void GRWSET(TlvContext &t, int32_t &status);
// The five per-variable arrays grow by max(n, 256) entries; the attribute
// variables at the top move up to the new top. status 2 when a resize fails.
void GRWVR3(TlvContext &t, int32_t n, int32_t &status);
// The five per-variable arrays sized to n entries.
void SETVARBLOCKS(TlvContext &t, int32_t n, int32_t &status);
// The ten per-row arrays sized to max(n, 256) entries; new real entries 0.0.
void GRWROW(TlvContext &t, int32_t n, int32_t &status);
// The ten per-row arrays sized to n entries.
void SETROWBLOCKS(TlvContext &t, int32_t n, int32_t &status);

}  // namespace telvar

#endif
