// The optimize dispatcher: QVoptimize (quorv.h) checks a model, prepares its
// solution record and hands it to exactly one solve frame (solve_frames.h)
// by its class and the requested method; the block decomposition solve is
// one of its routes.
#pragma once

struct QuorvModel;

// Tries the block decomposition that QV_IPARAM_DECOMPOSITION_TYPE asks for.
// Returns 0 or an error code; *done is 1 when the model counts as solved.
int optimize_try_decomposition(QuorvModel* model, int method, int* done);
// Solves a linear model block by block and then as a whole. Returns 0 or an
// error code (2010 null model, 2040 a type other than 2). *solved (may be
// null) is 1 when the decomposition settled the model; a model with
// quadratic, cone or nonlinear terms, without row or column names, or with
// fewer than two blocks is left to the frames (0).
int optimize_decompose(QuorvModel* model, int method, int type, int* solved);
