/* The host services the engine calls back into its host, and the one
 * engine export through which a host (telvd10, or a test's fake host)
 * hands them over. Every argument is passed by reference; the first
 * argument of every service except SIGBOXF and WINDOZ is the address of
 * the context record's HostHandle field, which holds the host's own
 * handle (for telvd10 its TlvEnv pointer). */
#ifndef TELVAR_TLVHOST_H
#define TELVAR_TLVHOST_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The engine's progress record (32-bit words in this order); the four
 * doubles that go with it travel in a separate array. */
typedef struct TlvProgressBlock {
  int32_t status;
  int32_t flag;
  int32_t solverKind;
  int32_t iterations;
  int32_t branches;        /* -1 when the current solver reports none */
  int32_t stopRequest;     /* written by the host service: 1 stop, else 0 */
  int32_t nonzeros;
  int32_t nlNonzeros;
  int32_t nlRows;
  int32_t nlVars;
  int32_t genPhase;        /* during the generation report: 1 start, 2 processing, 3 end */
  int32_t activeNodes;     /* -1 when the current solver reports none */
  int32_t retrieving;      /* 1 while the solution is read back */
  int32_t reserved13;
  int32_t modelClass;      /* class of the generated model */
  int32_t debugWord;       /* set by the model debugger */
} TlvProgressBlock;

/* The doubles: infeasibility, objective, best bound, best objective,
 * percentage of the generation done, then words the host does not read. */
enum { TLV_PROGRESS_DOUBLES = 16 };

enum { TLV_POINTER_SHORT = 2 };

typedef struct TlvHostServices {
  /* Next script line into buf (count: in capacity, out characters);
   * returns the character that stopped the copy, 0 at the end. */
  int32_t (*GETCALLINPUT)(void **handle, char *buf, int32_t *ignoredLength, int32_t *count);
  /* Lets the host's message queue run once; nonzero when a message waits. */
  int32_t (*WINDOZ)(void);
  /* Copy count doubles from / to host pointer n (1-based): 0 done, 1 no
   * such pointer, TLV_POINTER_SHORT when the host's array is shorter than
   * count (its length then comes back in *count; nothing is copied). */
  int32_t (*GETPTRVALS)(void **handle, int32_t *n, int32_t *count, double *values);
  int32_t (*PUTPTRVALS)(void **handle, int32_t *n, int32_t *count, double *values);
  /* A printed numbered error: its number and its text (NUL-terminated). */
  void (*SIGERROR)(void **handle, int32_t *errorNumber, const char *text, int32_t *ignoredLength);
  /* Shows a text to the user; the message box's result. */
  int32_t (*SIGBOXF)(const char *text, int32_t *ignoredLength);
  /* Progress status: code (TlvStatCode, sign ignored) and value. */
  int32_t (*STATUPD)(void **handle, int32_t *code, int32_t *value);
  int32_t (*WATSUPGEN)(void **handle, TlvProgressBlock *block, double *values);
  int32_t (*NWATSUPC)(void **handle, TlvProgressBlock *block, double *values);
  /* Sets *flag true (-1) when the host latched a stop request. */
  void (*USERINTERRUPT)(void **handle, int32_t *flag);
} TlvHostServices;

/* Registers the host's services with the engine library (process-wide; the
 * table is copied). NULL restores the engine's built-in console host, which
 * reads standard input and answers every other service as "nothing
 * there". */
void TLVSETHOSTSERVICES(const TlvHostServices *services);

#ifdef __cplusplus
}
#endif

#endif
