// Linking binaries: a few binary columns that alone join the model's blocks,
// each switching a group of continuous columns on or off through
// disaggregated or plant-location rows. The detection records them once,
// before the root relaxation; with few of them the model is settled by
// enumerating their values (tklsknap_subsolve_with_fixings).
#pragma once

#include <cstdint>

struct BnbState;

// Degree a binary column counts with: its nonzeros plus, for each of its
// disaggregated rows (row classes 7 and 19), that row's other nonzeros.
constexpr int32_t TKLSKNAP_LINK_MIN_DEGREE = 51;

// The class of one block left after the linking binaries are taken out.
enum class LinkBlockKind { kEasy, kMedium, kHard };

// s columns, of them nc continuous and nb binary, r rows; nint the
// integer columns of the whole model.
LinkBlockKind tklsknap_link_block_kind(int32_t s, int32_t nc, int32_t nb, int32_t r,
                                       int32_t nint);
// Whether K blocks with `medium` medium and `hard` hard ones count as easy.
bool tklsknap_link_blocks_easy(int32_t k, int32_t medium, int32_t hard);

// Records the linking binaries in the state (link_count, link_list,
// link_easy) and returns their count, 0 when nothing is recorded. *easy
// (may be null) receives the state's easy flag. The branch-and-bound bound
// copies are given back as they were.
int32_t tklsknap_detect_binary_bound_structure(BnbState* state, int32_t* easy);
