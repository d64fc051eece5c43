// Working-model copies: a model of the source's environment with the
// source's parameters, callbacks and relaxation fields and a copy of its
// instruction lists, loaded (and so relaxed) in a given mode.
#pragma once

#include <cstdint>

struct QuorvModel;

// Builds the copy into *out (null on failure). Mode -8 loads the open row
// of the source's constraint list alone (its first two words as the
// objective, the rest as one 'E' row), unrelaxed; mode -6 a plain copy;
// any other mode a copy relaxed in that mode (-7 also carries the row moved
// into the objective); these copies take the source's string values along.
// Modes -6 and -7 load with the source's QV_IPARAM_NLP_QUADCHK, the others
// with 0.
// 0 or an error code; a half-built copy is deleted.
int convexr_build_submodel(QuorvModel** out, QuorvModel* source, int32_t mode);
