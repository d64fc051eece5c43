// Setting and reading parameters by id on a model or an environment.
#pragma once

#include <cstdint>

#include "quorv.h"

int param_set_model(QuorvModel* model, int32_t id, void* value);
int param_get_model(QuorvModel* model, int32_t id, void* value);
int param_set_env(QuorvEnv* env, int32_t id, void* value);
int param_get_env(QuorvEnv* env, int32_t id, void* value);

struct LpParamBlock;
struct MipParamBlock;
struct NlpParamBlock;
struct GopParamBlock;
struct IisParamBlock;

// Stores the parameter table's default of every id that the block keeps.
// Fields without an id are left as they are.
void param_fill_defaults(LpParamBlock* block);
void param_fill_defaults(MipParamBlock* block);
void param_fill_defaults(NlpParamBlock* block);
void param_fill_defaults(GopParamBlock* block);
void param_fill_defaults(IisParamBlock* block);
