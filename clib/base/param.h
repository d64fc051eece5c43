// Setting and reading parameters by id on a model or an environment.
#pragma once

#include <cstdint>

#include "quorv.h"

int param_set_model(QuorvModel* model, int32_t id, void* value);
int param_get_model(QuorvModel* model, int32_t id, void* value);
int param_set_env(QuorvEnv* env, int32_t id, void* value);
int param_get_env(QuorvEnv* env, int32_t id, void* value);
