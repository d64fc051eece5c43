// The probing pass's memory of each column between probes: whether a
// column is worth probing (again), the marks a visit leaves, the effort a
// probe may spend and when probing gives up as fruitless.
#include <cstdint>
#include <cstring>

#include "mipbase/mip_level_bits.h"
#include "pnplib/mip/mippro.h"

namespace {

// The largest value a signed 16-bit field holds; stored ranges and row counts saturate here.
constexpr int32_t kStateCap = 32767;

int16_t read16(const uint8_t* state, int offset) {
  // The state is a plain byte array, so the value is copied out instead of being read through a
  // cast pointer that might be misaligned.
  int16_t v;
  std::memcpy(&v, state + offset, sizeof v);
  return v;
}

void write16(uint8_t* state, int offset, int32_t v) {
  const int16_t w = static_cast<int16_t>(v);
  std::memcpy(state + offset, &w, sizeof w);
}

int32_t capped_range(int32_t lo, int32_t hi) {
  const int64_t range = probe_int_range(lo, hi);
  return range >= kStateCap ? kStateCap : static_cast<int32_t>(range);
}

}  // namespace

int32_t probe_state_range(const uint8_t* state) { return read16(state, 2); }
int32_t probe_state_nrows(const uint8_t* state) { return read16(state, 4); }

// A column not yet done is picked once it passes the exclusions. A done one needs a reason: a
// usable reduction mark, a changed row count or range, PROBE_AGAIN, or a first sweep that is
// restricted or has more effort to spend.
int probe_selects_column(const uint8_t* state, int32_t nrows, int32_t lo, int32_t hi,
                         double lower, double upper, int first_sweep, int restricted,
                         int more_effort, int lifting, int apply) {
  const uint8_t flags = state[0];
  if (nrows < 0 || lower == upper || nrows >= kStateCap || (flags & PROBE_SUBSTITUTED)) return 0;
  if (restricted && (probe_int_lower_infinite(lo) || probe_int_upper_infinite(hi))) return 0;
  if (!(flags & PROBE_DONE)) return 1;
  if ((lifting || apply > 10) && (flags & PROBE_REDUCIBLE)) return 1;
  const int64_t range = probe_int_range(lo, hi);
  // A range at the cap cannot be told from another, so going from 50000 to 40000 is no move, while
  // 40000 to 20 is.
  const int range_moved = range < kStateCap && range != probe_state_range(state);
  const int neighbourhood_moved =
      (flags & PROBE_AGAIN) || probe_state_nrows(state) != nrows || range_moved;
  if (first_sweep) return restricted || more_effort || neighbourhood_moved;
  return neighbourhood_moved;
}

void probe_clear_visit_flags(uint8_t* state, int lifting, int apply) {
  uint8_t clear = PROBE_AGAIN | PROBE_FORCED_NONZERO | PROBE_FORCED_ZERO;
  // Cleared under the same condition that lets probe_selects_column use the mark; otherwise it
  // waits for a later pass.
  if (lifting || apply > 10) clear |= PROBE_REDUCIBLE;
  state[0] &= static_cast<uint8_t>(~clear);
}

// Nothing is recorded while *fixings is positive, so the width in *s carries over. Only a visit at
// width 1 finishes the column; a wider one asks for another.
void probe_record_visit(uint8_t* state, int32_t nrows, int32_t lo, int32_t hi, int found,
                        int32_t* s, int32_t* fixings) {
  if (nrows >= 0 && *fixings == 0) {
    if (*s == 1)
      state[0] |= static_cast<uint8_t>(PROBE_DONE | (found ? PROBE_AGAIN : 0));
    else
      state[0] |= PROBE_AGAIN;
    *s = 1;
    *fixings = 0;
    write16(state, 4, nrows < kStateCap ? nrows : kStateCap);
    write16(state, 2, capped_range(lo, hi));
  } else if (nrows == -1) {
    *s = 1;
    *fixings = 0;
  }
}

int probe_column_too_wide(int32_t nrows, int32_t m, int more_effort) {
  if (more_effort) return 0;
  // With m = 1000 a column of 250 rows is too wide; for m up to 400 the limit is 100 rows.
  const int64_t limit = m > 400 ? m : 400;
  return 4 * static_cast<int64_t>(nrows) >= limit;
}

int32_t probe_effort_limit(int64_t probes, int64_t implications, int32_t level) {
  // The tiers follow the average implications per probe: up to 400 gives 1000, below 1000 gives
  // 100, and the rest 50.
  if (probes <= 0 || (level & MIPPRE_LEVEL_NO_LIMITS) || implications <= 400 * probes) return 1000;
  return implications < 1000 * probes ? 100 : 50;
}

int probe_gives_up(int64_t probes, int64_t implications, int32_t level, int changed,
                   int rewritten, int32_t substitutions) {
  return probes > 1000 && implications > 300 * probes && !(level & MIPPRE_LEVEL_NO_LIMITS) &&
         !changed && !rewritten && substitutions == 0;
}

int probe_wants_compaction(int64_t nnz, int64_t nnz_at_compaction, int64_t free_row_slots,
                           int32_t pending_substitutions) {
  if (pending_substitutions != 0) return 0;
  // With 1000 nonzeros at the last compaction, this asks for another below 850.
  return 100 * nnz < 85 * nnz_at_compaction ||
         (nnz_at_compaction - nnz > 1000 && free_row_slots < 100);
}

void probe_after_one_sided(int32_t lo, int32_t hi, int32_t* s, int32_t* fixings) {
  const int64_t range = probe_int_range(lo, hi);
  // An infinite range lets the width grow only as far as an int holds it.
  const int64_t limit = range == INT64_MAX ? (int64_t{1} << 29) : range / 8;
  // The first call only raises *fixings; later ones double the width. For a range of 100 the limit
  // is 12, so *s goes 2, 4, 8, 16 and then stops.
  if (*fixings > 0 && *s < limit && *s < (int32_t{1} << 29))
    *s *= 2;
  else
    ++*fixings;
}
