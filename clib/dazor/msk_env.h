// The environment calls of the interior-point kit that the library makes: the
// library environment makes and initialises one kit environment and deletes it
// with itself. The barrier method creates its tasks in it.
#pragma once

#include <cstdint>

// A function that receives the text the kit writes on a stream.
using KitStreamFunc = void (*)(void* handle, const char* text);

// Streams of the kit: 1 messages, 2 warnings and errors.
constexpr int KIT_STREAM_COUNT = 2;

// The kit's environment: its state word and the functions linked to its
// streams, which the tasks made in it write to when their own stream has no
// function. The barrier method's tasks are made in it.
struct KitEnv {
  int32_t initialised;  // set by MSK_initenv
  KitStreamFunc stream[KIT_STREAM_COUNT];
  void* streamHandle[KIT_STREAM_COUNT];
};

// Response codes of the kit's environment calls.
constexpr int MSK_RES_OK = 0;
constexpr int MSK_RES_ERR_NO_MEMORY = 1001;
constexpr int MSK_RES_ERR_NULL_ARGUMENT = 1002;

int MSK_makeenv(KitEnv** env, void* reserved1, void* reserved2, void* reserved3,
                const char* reserved4);
int MSK_initenv(KitEnv* env);
int MSK_deleteenv(KitEnv** env);
// The environment a library environment keeps: made and initialised; null
// when the kit refuses one (the library environment works without it).
KitEnv* msk_env_make_ready();

// Makes the following MSK_makeenv calls answer the given nonzero response
// code without a handle, as the kit does when it cannot start; 0 returns to
// normal working. Lets the library's handling of a missing kit be exercised.
void msk_env_set_refusal(int responseCode);
