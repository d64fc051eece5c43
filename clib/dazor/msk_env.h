// The environment calls of the interior-point kit that the library makes: the
// library environment makes and initialises one kit environment and deletes it
// with itself. The barrier method creates its tasks in it.
#pragma once

#include <cstdint>

// The kit's environment. Our kit layer keeps only its state word; the barrier
// method's tasks are made in it.
struct KitEnv {
  int32_t initialised;  // set by MSK_initenv
};

// Response codes of the kit's environment calls.
constexpr int MSK_RES_OK = 0;
constexpr int MSK_RES_ERR_NO_MEMORY = 1001;
constexpr int MSK_RES_ERR_NULL_ARGUMENT = 1002;

int MSK_makeenv(KitEnv** env, void* reserved1, void* reserved2, void* reserved3,
                const char* reserved4);
int MSK_initenv(KitEnv* env);
int MSK_deleteenv(KitEnv** env);

// Makes the following MSK_makeenv calls answer the given nonzero response
// code without a handle, as the kit does when it cannot start; 0 returns to
// normal working. Lets the library's handling of a missing kit be exercised.
void msk_env_set_refusal(int responseCode);
