// The heuristics' part of the search state (BnbState::heur): the heuristic
// settings the search was given and what the heuristics' phases keep
// between calls. The search driver reads the level to start the phases;
// everything else in it is the heuristics' own.
#pragma once

#include <cstdint>

struct HeuState {
  int32_t level;     // QV_IPARAM_MIP_HEULEVEL, lowered or raised by the driver for a pass
  int32_t use_enum;  // QV_IPARAM_MIP_USE_ENUM_HEU: 0 off, from 1 at the root, 2 and 4 at nodes
  int32_t context;   // the enclosing search's heuristic-context word
  // Linking binaries: binaries that alone tie the model's blocks together,
  // recorded once before the root relaxation (link_list owned, freed with
  // the state); link_easy 1 when the blocks they leave are easy.
  int32_t link_count;
  int32_t* link_list;
  int32_t link_easy;
  int32_t solved_components;  // model blocks the component search solved and fixed
  // Whether the fixing searches can complete the columns they do not fix
  // (the tree's set-up collects the list).
  int32_t unfixed_list_ok;
  // The tree heuristic's fixing budget: nint when first read (0 until
  // then), lowered by passes whose restricted problem was infeasible.
  int32_t tree_fix_budget;
};
