// Sizing of a run's work array, and the text helper of the banner.
#ifndef TELVAR_WORKARRAY_H
#define TELVAR_WORKARRAY_H

#include <cstdint>
#include <functional>

namespace telvar {

// Words of the work array for an MXMEMB of `megabytes`: the target when it
// fits, else the largest size a bisection finds (to within 10000 words)
// times the single-precision 0.9; a multiple of 8. 0 when not even 64000
// words fit. `fits` tries an allocation of that many words and frees it.
int32_t workArraySize(int32_t megabytes, const std::function<bool(int64_t)> &fits);

// Appends source (up to its NUL) to destination (after its NUL), NUL after
// it; characters past the destination's length are dropped. The new length.
int32_t STRAPP(char *destination, int32_t destinationLength, const char *source, int32_t sourceLength);

}  // namespace telvar

#endif
